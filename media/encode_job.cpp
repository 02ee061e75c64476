// CCodecCatalog::Encode and its two companions: one conversion through a graph of the WAV
// destination filter, the chosen codec, the WAVE parser and the File Writer.
//
// The job's steps, as the comments below number them:
//   1 the two CLSIDs from text          9 (none: the destination is left alone, see below)
//   2 create the graph                 10 render the source
//   3 add the WAV destination filter   11 apply the chosen format to the codec's output
//   4 bind and add the codec's filter  12 the graph's media control
//   5 add the WAVE parser              13 run
//   6 add the File Writer              14 wait, with the progress in the title, then stop
//   7 name the output file             15 release the media control
//   8 estimate the output size         16 release the filters and the graph
// Before step 1 the job refuses a destination that is the source itself.
//
// Step 8 is mended: the size of the source at 176000 bytes a second fits CD audio only (an
// 8 kHz mono WAV or an MP3 showed 1129 %, a 48 kHz 24-bit WAV stopped at 62 % before
// "Complete"). Once the render has built the graph, the duration that the source states
// (IStreamLength: the WAVE parser's frame count or 'fact', the demultiplexer's stream duration)
// at the format's byte rate is the estimate; the formula stays for a source that states none,
// and agrees with the duration within 0.3 % on CD audio.
//
// A stop asked for from outside (CStopRequest) while the graph is built ends the job after the
// render, before the graph runs: nothing is written.
//
// The job never deletes the destination. The File Writer writes the new file beside it and
// puts it in the destination's place only when the stream has reached its end, so a job that
// ends without its output leaves an existing destination exactly as it was, and a job that
// completes replaces it (without asking) in one step.
#include <cstdio>

#include "com/combase.h"
#include "com/guid.h"
#include "com/strconv.h"
#include "dshow/errors.h"
#include "media/codec_catalog.h"
#include "media/codec_route.h"
#include "media/file_identity.h"
#include "media/pin_walk.h"
#include "media/progress_estimate.h"
#include "media/stop_request.h"

namespace {

constexpr char kWavDestClsidText[] = "3C78B8E2-6C4D-11D1-ADE2-0000F8754B99";
constexpr char kWaveParserClsidText[] = "D51BD5A1-7548-11CF-A520-0080C77EF58A";
constexpr LONG kWaitMilliseconds = 1000;
constexpr DWORD kErrorTextLength = 1024;
constexpr char kSameFileText[] = "The source and the destination are the same file.";

// The filters one job holds; each starts null, and each one obtained is released once.
struct JobFilters {
  IBaseFilter* pWavDest = nullptr;
  IBaseFilter* pCodec = nullptr;
  IBaseFilter* pParser = nullptr;
  IBaseFilter* pFileWriter = nullptr;
};

// The current thread's main window gets the text; without a thread or a window, nothing.
void SetMainWindowTitle(LPCSTR text) {
  CWinThread* pThread = AfxGetThread();
  if (pThread == nullptr) return;
  CWnd* pWnd = pThread->GetMainWnd();
  if (pWnd == nullptr) return;
  pWnd->SetWindowText(text);
}

// The one message box of a job that ends without its output: the platform's text for hr.
void ShowErrorText(HRESULT hr) {
  char text[kErrorTextLength] = {};
  if (AMGetErrorTextA(hr, text, kErrorTextLength) == 0 || text[0] == '\0')
    std::snprintf(text, sizeof text, "Error 0x%08X.", static_cast<unsigned>(hr));
  AfxMessageBox(text, MB_OK, 0);
}

// The one message of a render that went round the codec (see CheckStreamThroughCodec).
void ShowCodecRefusal(HRESULT reason) {
  char detail[kErrorTextLength] = {};
  char text[kErrorTextLength + 64] = {};
  if (HRESULT_FACILITY(reason) == FACILITY_SONAFEX_COMPRESSED && AMGetErrorTextA(reason, detail, kErrorTextLength) > 0)
    std::snprintf(text, sizeof text, "The chosen codec cannot take this source. %s", detail);
  else
    std::snprintf(text, sizeof text, "The chosen codec cannot take this source's audio format.");
  AfxMessageBox(text, MB_OK, 0);
}

ULONGLONG FileSize(LPCSTR path) {
  CFileStatus status;
  status.m_size = 0;
  if (!CFile::GetStatus(path, status)) return 0;  // unreadable: counts as nothing written
  return status.m_size;
}

// The bytes written so far. The File Writer's file has no name at the destination until the
// stream ends, so its writer tells the size; a writer that cannot tell leaves it to the name.
ULONGLONG WrittenSize(IBaseFilter* pFileWriter, LPCSTR dest) {
  IFileSinkStatus* pStatus = nullptr;
  ULONGLONG size = 0;
  HRESULT hr = pFileWriter->QueryInterface(IID_IFileSinkStatus, reinterpret_cast<void**>(&pStatus));
  if (FAILED(hr) || pStatus == nullptr) return FileSize(dest);
  hr = pStatus->GetCurFileSize(&size);
  pStatus->Release();
  return hr == S_OK ? size : FileSize(dest);
}

// Whether the File Writer's file replaced the destination; false for a writer that cannot tell.
bool OutputCommitted(IBaseFilter* pFileWriter) {
  IFileSinkStatus* pStatus = nullptr;
  HRESULT hr = pFileWriter->QueryInterface(IID_IFileSinkStatus, reinterpret_cast<void**>(&pStatus));
  if (FAILED(hr) || pStatus == nullptr) return false;
  hr = pStatus->IsCommitted();
  pStatus->Release();
  return hr == S_OK;
}

// Empties the graph's event queue: the layer's notices (EC_USER and up, such as a short source)
// go into *notices; the result an aborted run ended with, which an error abort carries as its
// first parameter, is returned (E_FAIL when none says).
HRESULT TakeEvents(IMediaEvent* pEvent, std::vector<JobNotice>* notices) {
  HRESULT result = E_FAIL;
  LONG code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  while (pEvent->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    if (code == EC_ERRORABORT && result == E_FAIL && FAILED(static_cast<HRESULT>(param1)))
      result = static_cast<HRESULT>(param1);
    if (code >= EC_USER) notices->push_back({code, param1, param2});
    pEvent->FreeEventParams(code, param1, param2);
  }
  return result;
}

// Step 14: one pass a second until the graph completes or ends otherwise; each pass writes its
// percentage. Then the graph is stopped. S_OK when the graph completed.
HRESULT WaitForGraph(IMediaControl* pControl, IMediaEvent* pEvent, IBaseFilter* pFileWriter, LPCSTR dest,
                     ULONGLONG estimate, std::vector<JobNotice>* notices) {
  HRESULT result = S_OK;
  LONG evCode = 0;
  for (;;) {
    const HRESULT hrWait = pEvent->WaitForCompletion(kWaitMilliseconds, &evCode);
    SetMainWindowTitle(ProgressTitle(WrittenSize(pFileWriter, dest), estimate));
    if (evCode == EC_COMPLETE) break;
    if (evCode == EC_ERRORABORT || evCode == EC_USERABORT) {
      result = TakeEvents(pEvent, notices);
      if (evCode == EC_USERABORT) result = E_ABORT;
      break;
    }
    // A wait that fails (not a time-out) would fail every pass: the run is over.
    if (hrWait != S_OK && hrWait != E_ABORT) {
      result = FAILED(hrWait) ? hrWait : E_FAIL;
      break;
    }
  }
  if (result == S_OK) (void)TakeEvents(pEvent, notices);
  pControl->Stop();
  // A stop asked for from outside can meet the end of the stream: the abort is then seen first
  // although the File Writer had already committed. The destination was replaced, whole: the
  // job completed, and says so (the stopped graph tells it for good).
  if (result == E_ABORT && OutputCommitted(pFileWriter)) result = S_OK;
  if (result == S_OK) SetMainWindowTitle("Complete");
  return result;
}

// Steps 12 to 15: start the graph and watch it to its end. Each way it ends without its output
// shows one message, at the point where it ends.
void RunAndWatch(IGraphBuilder* pGraph, IBaseFilter* pFileWriter, LPCSTR dest, ULONGLONG estimate,
                 std::vector<JobNotice>* notices) {
  IMediaControl* pControl = nullptr;
  HRESULT hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  if (FAILED(hr) || pControl == nullptr) {
    ShowErrorText(FAILED(hr) ? hr : E_NOINTERFACE);
    return;
  }
  hr = pControl->Run();
  if (FAILED(hr)) {
    ShowErrorText(hr);  // the title stays as it was
  } else {
    IMediaEvent* pEvent = nullptr;
    hr = pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
    if (FAILED(hr) || pEvent == nullptr) {
      // No way to learn of completion: stop at once rather than guess.
      pControl->Stop();
      ShowErrorText(FAILED(hr) ? hr : E_NOINTERFACE);
    } else {
      hr = WaitForGraph(pControl, pEvent, pFileWriter, dest, estimate, notices);
      if (FAILED(hr)) ShowErrorText(hr);
      pEvent->Release();
    }
  }
  pControl->Release();
}

// Steps 10 to 15, from the render on.
void RenderAndRun(CCodecCatalog& catalog, LPCSTR source, LPCSTR dest, AM_MEDIA_TYPE* pmt, const JobFilters& filters,
                  ULONGLONG estimate, DWORD avgBytesPerSec) {
  HRESULT hr = catalog.m_pGraph->RenderFile(Utf8ToWide(source).c_str(), nullptr);
  if (FAILED(hr)) {
    ShowErrorText(hr);
    return;
  }
  LONGLONG duration = 0;  // what the source states, found on the way (step 8, mended)
  if (FAILED(hr = CheckStreamThroughCodec(filters.pCodec, filters.pParser, &duration))) {
    // A render that passed the codec by would copy the source: a failed render.
    ShowCodecRefusal(hr);
    return;
  }
  if (CStopRequest::Requested()) {
    ShowErrorText(E_ABORT);  // asked to stop while the graph was built: nothing written
    return;
  }
  // Step 8, mended (see the top): the duration the source states, where it states one.
  if (duration > 0) estimate = EstimateOutputSizeFromDuration(duration, avgBytesPerSec);
  // Step 11: after the render, never before it; if no pin takes the format, the graph runs as
  // rendered.
  catalog.ApplyFormatToOutputPins(pmt, filters.pCodec);
  // A run that ends without its output (a full disk, a source cut short, an abort) leaves
  // nothing to clean up: the File Writer removed its own unfinished file when the graph stopped,
  // and what is at the destination's name is not this job's.
  RunAndWatch(catalog.m_pGraph, filters.pFileWriter, dest, estimate, &catalog.m_notices);
}

}  // namespace

void CCodecCatalog::AddFilterByClsid(IGraphBuilder* pGraph, LPCWSTR pName, REFCLSID clsid, IBaseFilter** ppFilter,
                                     HRESULT* phrCreate) {
  *ppFilter = nullptr;
  const HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
  if (phrCreate != nullptr) *phrCreate = hr;
  if (FAILED(hr)) {
    *ppFilter = nullptr;
    return;
  }
  if (*ppFilter != nullptr) pGraph->AddFilter(*ppFilter, pName);  // the graph takes its own reference
}

bool CCodecCatalog::ApplyFormatToOutputPins(AM_MEDIA_TYPE* pmt, IBaseFilter* pFilter) {
  bool accepted = false;
  // No pin enumerator: no pin is offered the format, and the result stays false.
  WalkPins(pFilter, PINDIR_OUTPUT, [&](IPin* pPin) {
    IAMStreamConfig* pConfig = nullptr;
    if (SUCCEEDED(pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig))) && pConfig != nullptr) {
      if (SUCCEEDED(pConfig->SetFormat(pmt))) accepted = true;
      pConfig->Release();
    }
    pPin->Release();
    return false;  // every output pin is offered the format
  });
  return accepted;
}

HRESULT CCodecCatalog::AddJobFilters(CCodecEntry* pCodecEntry, REFCLSID clsidWavDest, REFCLSID clsidParser, LPCSTR dest,
                                     IBaseFilter** ppWavDest, IBaseFilter** ppCodec, IBaseFilter** ppParser,
                                     IBaseFilter** ppFileWriter) {
  // Step 3.
  AddFilterByClsid(m_pGraph, u"WavDest", clsidWavDest, ppWavDest);

  // Step 4.
  if (pCodecEntry->m_pMoniker == nullptr) return E_POINTER;
  HRESULT hr =
      pCodecEntry->m_pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppCodec));
  if (FAILED(hr) || *ppCodec == nullptr) {
    *ppCodec = nullptr;
    return FAILED(hr) ? hr : E_FAIL;
  }
  // Not tested: a codec the graph did not take is one the render cannot lead the stream
  // through, and CheckStreamThroughCodec reports that after the render.
  m_pGraph->AddFilter(*ppCodec, u"ACM Codec");

  // Steps 5 and 6.
  AddFilterByClsid(m_pGraph, u"Parser", clsidParser, ppParser);
  AddFilterByClsid(m_pGraph, u"File Writer", CLSID_FileWriter, ppFileWriter, &hr);
  if (*ppFileWriter == nullptr) return FAILED(hr) ? hr : E_FAIL;

  // Step 7.
  IFileSinkFilter* pSink = nullptr;
  hr = (*ppFileWriter)->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&pSink));
  if (FAILED(hr) || pSink == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
  // Not tested: a File Writer without a name refuses to run (SFX_E_NO_FILE_NAME), and Run's
  // failure is the job's one message.
  pSink->SetFileName(Utf8ToWide(dest).c_str(), nullptr);
  pSink->Release();
  return S_OK;
}

void CCodecCatalog::Encode(CString strSource, CString strDest, int nCodec, int nFormat) {
  m_notices.clear();
  // Replacing the destination would replace the source: refuse before anything is touched.
  if (IsSameExistingFile(strSource, strDest)) {
    AfxMessageBox(kSameFileText, MB_OK, 0);
    return;
  }

  // Step 1: both texts are constant and well formed.
  CLSID clsidWavDest = GUID_NULL;
  CLSID clsidParser = GUID_NULL;
  (void)UuidFromStringA(kWavDestClsidText, &clsidWavDest);
  (void)UuidFromStringA(kWaveParserClsidText, &clsidParser);

  // Step 2.
  m_pGraph = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr) || m_pGraph == nullptr) {
    m_pGraph = nullptr;
    ShowErrorText(FAILED(hr) ? hr : E_FAIL);
    return;
  }

  CCodecEntry* pCodecEntry = GetAt(nCodec);
  CFormatEntry* pFormatEntry = pCodecEntry->GetAt(nFormat);
  JobFilters filters;

  // Steps 3 to 7.
  hr = AddJobFilters(pCodecEntry, clsidWavDest, clsidParser, strDest, &filters.pWavDest, &filters.pCodec,
                     &filters.pParser, &filters.pFileWriter);
  if (FAILED(hr)) {
    ShowErrorText(hr);
  } else {
    // Step 8: whole source seconds at the format's byte rate (until the render tells the
    // source's duration, see RenderAndRun). No byte rate, no estimate.
    WAVEFORMATEX wfx{};
    const DWORD avgBytesPerSec = pFormatEntry->GetWaveFormat(&wfx) ? wfx.nAvgBytesPerSec : 0;
    const ULONGLONG estimate = EstimateOutputSize(FileSize(strSource), avgBytesPerSec);

    // Step 9 would delete the destination here; it stays until the File Writer replaces it.

    // Step 10.
    RenderAndRun(*this, strSource, strDest, pFormatEntry->m_pmt, filters, estimate, avgBytesPerSec);
  }

  // Step 16, in this order.
  if (filters.pCodec != nullptr) filters.pCodec->Release();
  if (filters.pWavDest != nullptr) filters.pWavDest->Release();
  if (filters.pParser != nullptr) filters.pParser->Release();
  if (filters.pFileWriter != nullptr) filters.pFileWriter->Release();
  m_pGraph->Release();
  m_pGraph = nullptr;
}
