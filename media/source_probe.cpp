// CCodecCatalog::ProbeSource: what the job's graph would hand the codec, learnt by building and
// rendering that graph without running it.
#include <cstring>

#include "com/combase.h"
#include "com/guid.h"
#include "com/strconv.h"
#include "media/codec_catalog.h"
#include "media/codec_route.h"
#include "media/pin_walk.h"

namespace {
constexpr char kWavDestClsidText[] = "3C78B8E2-6C4D-11D1-ADE2-0000F8754B99";
constexpr char kWaveParserClsidText[] = "D51BD5A1-7548-11CF-A520-0080C77EF58A";
constexpr ULONG kWaveFormatBytes = 16;  // a WAVEFORMATEX without its cbSize

// The codec filter's input pin's connection type as a WAVEFORMATEX; false when it has none.
bool CodecInputFormat(IBaseFilter* pCodec, WAVEFORMATEX* pwfx) {
  bool found = false;
  WalkPins(pCodec, PINDIR_INPUT, [&](IPin* pPin) {
    AM_MEDIA_TYPE mt{};
    if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
      if (mt.formattype == FORMAT_WaveFormatEx && mt.pbFormat != nullptr && mt.cbFormat >= kWaveFormatBytes) {
        *pwfx = WAVEFORMATEX{};
        std::memcpy(pwfx, mt.pbFormat, kWaveFormatBytes);
        found = true;
      }
      FreeMediaType(mt);
    }
    pPin->Release();
    return true;  // the codec's one input
  });
  return found;
}
}  // namespace

bool CCodecCatalog::ProbeSource(CString strSource, int nCodec, WAVEFORMATEX* pwfx) {
  if (pwfx == nullptr || m_pGraph != nullptr || nCodec < 0 || nCodec >= GetSize()) return false;
  CLSID clsidWavDest = GUID_NULL;
  CLSID clsidParser = GUID_NULL;
  (void)UuidFromStringA(kWavDestClsidText, &clsidWavDest);
  (void)UuidFromStringA(kWaveParserClsidText, &clsidParser);
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr) || m_pGraph == nullptr) {
    m_pGraph = nullptr;
    return false;
  }
  IBaseFilter* pWavDest = nullptr;
  IBaseFilter* pCodec = nullptr;
  IBaseFilter* pParser = nullptr;
  IBaseFilter* pFileWriter = nullptr;
  // The File Writer gets no name: the graph never runs, so it never opens a file.
  bool found = false;
  hr = AddJobFilters(GetAt(nCodec), clsidWavDest, clsidParser, "", &pWavDest, &pCodec, &pParser, &pFileWriter);
  if (SUCCEEDED(hr) && SUCCEEDED(m_pGraph->RenderFile(Utf8ToWide(static_cast<LPCSTR>(strSource)).c_str(), nullptr)) &&
      CheckStreamThroughCodec(pCodec, pParser) == S_OK)
    found = CodecInputFormat(pCodec, pwfx);
  if (pCodec != nullptr) pCodec->Release();
  if (pWavDest != nullptr) pWavDest->Release();
  if (pParser != nullptr) pParser->Release();
  if (pFileWriter != nullptr) pFileWriter->Release();
  m_pGraph->Release();
  m_pGraph = nullptr;
  return found;
}
