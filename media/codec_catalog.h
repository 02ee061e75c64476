// CCodecCatalog: the installed audio codecs (one CCodecEntry each, in enumeration order) and
// the encoding job that runs one of them over a WAV file.
//
//   CCodecCatalog catalog;                        // COM must be initialised; fills itself
//   catalog.Encode(source, dest, codec, format);  // indices into catalog and catalog[codec]
//
// The catalogue owns every CCodecEntry in it. It must be destroyed before COM is uninitialised.
#pragma once

#include <vector>

#include "afx/afx.h"
#include "dshow/strmif.h"
#include "media/codec_entry.h"

// A notice that a job's graph posted on its event queue (EC_USER and up, such as
// EC_SFX_SOURCE_SHORT with the lengths held and declared): the run went on.
struct JobNotice {
  LONG code;
  LONG_PTR param1, param2;
};

class CCodecCatalog : public CArray<CCodecEntry*, CCodecEntry*> {
 public:
  CCodecCatalog();
  ~CCodecCatalog() override;
  CCodecCatalog(const CCodecCatalog&) = delete;
  CCodecCatalog& operator=(const CCodecCatalog&) = delete;

  // Walks the audio compressor category once and appends an entry per codec whose property
  // bag can be bound. Called by the constructor only.
  void EnumerateCodecs();

  // Runs one conversion to its end: the destination file, progress and "Complete" in the
  // main window's title, and one message box when the job ends without its output.
  // The indices are not range-checked: callers pass positions within the arrays.
  void Encode(CString strSource, CString strDest, int nCodec, int nFormat);

  // The format in which the source's audio would reach codec nCodec (its rate, channels and,
  // for PCM, sample size, after any decoder): the job's graph built and rendered as Encode
  // builds it, never run, so no file is written. False when the source cannot be rendered
  // through that codec; *pwfx is then untouched. Not while a job runs.
  bool ProbeSource(CString strSource, int nCodec, WAVEFORMATEX* pwfx);

  // Creates a filter from its CLSID and adds it to the graph under pName. *ppFilter is null
  // when the filter was not created; otherwise the caller owns that reference, whether or not
  // the graph took the filter. *phrCreate, when given, receives the creation's result.
  void AddFilterByClsid(IGraphBuilder* pGraph, LPCWSTR pName, REFCLSID clsid, IBaseFilter** ppFilter,
                        HRESULT* phrCreate = nullptr);

  // Offers pmt to every output pin of pFilter through IAMStreamConfig::SetFormat; true when at
  // least one pin accepted it. The caller keeps pmt.
  bool ApplyFormatToOutputPins(AM_MEDIA_TYPE* pmt, IBaseFilter* pFilter);

  // The job's filter graph: null except while Encode runs.
  IGraphBuilder* m_pGraph;
  // The notices of the last Encode's graph, in the order posted; emptied when Encode starts.
  std::vector<JobNotice> m_notices;

 private:
  // Encode's steps 3 to 7: the four filters into m_pGraph and the output file's name. Each
  // filter obtained is the caller's to release, also on failure; the result is the one that
  // ended the steps early, or S_OK.
  HRESULT AddJobFilters(CCodecEntry* pCodecEntry, REFCLSID clsidWavDest, REFCLSID clsidParser, LPCSTR dest,
                        IBaseFilter** ppWavDest, IBaseFilter** ppCodec, IBaseFilter** ppParser,
                        IBaseFilter** ppFileWriter);
};
