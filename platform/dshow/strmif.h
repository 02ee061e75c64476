// The media framework's interfaces: filters, pins, samples, the graph, its control and events,
// the file sink, stream configuration and the device enumerator.
//
// Threads: unless a comment says otherwise, a method runs on its caller's thread. Receive,
// EndOfStream and the IAsyncReader reads run on a graph's streaming thread.
#pragma once

#include "com/objidl.h"
#include "dshow/mediatypes.h"

struct IBaseFilter;
struct IPin;
struct IFilterGraph;
struct IEnumMediaTypes;

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
using OAFilterState = LONG;

constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

struct PIN_INFO {
  IBaseFilter* pFilter;  // counted reference, released by the caller
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // counted reference (or null), released by the caller
};

struct IReferenceClock : IUnknown {
  SFX_INTERFACE(IReferenceClock, IUnknown, "56a86897-0ad4-11ce-b03a-0020af0ba770");
};

struct IEnumPins : IUnknown {
  SFX_INTERFACE(IEnumPins, IUnknown, "56a86892-0ad4-11ce-b03a-0020af0ba770");
  // Each returned pin is a counted reference owned by the caller. S_OK when celt came back.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) = 0;
};

struct IEnumMediaTypes : IUnknown {
  SFX_INTERFACE(IEnumMediaTypes, IUnknown, "89c31040-846b-11ce-97d3-00aa0055595a");
  // Each returned type is a new record in task memory, freed by the caller with DeleteMediaType.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) = 0;
};

struct IPin : IUnknown {
  SFX_INTERFACE(IPin, IUnknown, "56a86891-0ad4-11ce-b03a-0020af0ba770");
  // Output pins: connect to pReceivePin, with pmt when given (it may be partial), else by
  // negotiation. Prepare, then commit: a failure changes nothing.
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  // Input pins: accept a connection from pConnector with the complete type pmt.
  virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) = 0;
  // Streaming thread.
  virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

struct IMediaSample : IUnknown {
  SFX_INTERFACE(IMediaSample, IUnknown, "56a8689a-0ad4-11ce-b03a-0020af0ba770");
  virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) = 0;
  virtual LONG STDMETHODCALLTYPE GetSize() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) = 0;
  virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) = 0;
  // Media times: for audio, sample frames. The codecs put the source frames a packet covers
  // here, and the WAV destination filter reads them for its 'fact' chunk.
  virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
};

struct IMemInputPin : IUnknown {
  SFX_INTERFACE(IMemInputPin, IUnknown, "56a8689d-0ad4-11ce-b03a-0020af0ba770");
  // Streaming thread. The pin may keep a reference to the sample after it returns.
  virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;
};

// The pull transport that a file source offers its downstream parser.
struct IAsyncReader : IUnknown {
  SFX_INTERFACE(IAsyncReader, IUnknown, "56a868aa-0ad4-11ce-b03a-0020af0ba770");
  // Reads length bytes at position. S_OK when all came, S_FALSE at the end of the file (the
  // rest of the buffer is zero-filled), a failure on an I/O error.
  virtual HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) = 0;
  // The file's size; both values are the same for a file.
  virtual HRESULT STDMETHODCALLTYPE Length(LONGLONG* pTotal, LONGLONG* pAvailable) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
};

struct IMediaFilter : IPersist {
  SFX_INTERFACE(IMediaFilter, IPersist, "56a86899-0ad4-11ce-b03a-0020af0ba770");
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) = 0;
};

struct IBaseFilter : IMediaFilter {
  SFX_INTERFACE(IBaseFilter, IMediaFilter, "56a86895-0ad4-11ce-b03a-0020af0ba770");
  virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) = 0;
  // The graph's pointer is weak: the graph holds the filter, not the other way round.
  virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) = 0;
};

struct IEnumFilters : IUnknown {
  SFX_INTERFACE(IEnumFilters, IUnknown, "56a86893-0ad4-11ce-b03a-0020af0ba770");
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cFilters) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** ppEnum) = 0;
};

struct IFilterGraph : IUnknown {
  SFX_INTERFACE(IFilterGraph, IUnknown, "56a8689f-0ad4-11ce-b03a-0020af0ba770");
  // The graph takes a reference of its own to the filter.
  virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* pFilter) = 0;
  // Most recently added first.
  virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* ppin) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* ppin) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
  SFX_INTERFACE(IGraphBuilder, IFilterGraph, "56a868a9-0ad4-11ce-b03a-0020af0ba770");
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* ppinOut, IPin* ppinIn) = 0;
  virtual HRESULT STDMETHODCALLTYPE Render(IPin* ppinOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                                    IBaseFilter** ppFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLogFile(ULONG_PTR hFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

struct IMediaControl : IUnknown {
  SFX_INTERFACE(IMediaControl, IUnknown, "56a868b1-0ad4-11ce-b03a-0020af0ba770");
  virtual HRESULT STDMETHODCALLTYPE Run() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;
};

struct IMediaEvent : IUnknown {
  SFX_INTERFACE(IMediaEvent, IUnknown, "56a868b6-0ad4-11ce-b03a-0020af0ba770");
  // The next queued event, waiting up to msTimeout; E_ABORT when none came.
  virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) = 0;
  // Waits up to msTimeout for the graph to end: S_OK with EC_COMPLETE, EC_ERRORABORT or
  // EC_USERABORT in *pEvCode; E_ABORT with 0 when the time ran out; VFW_E_WRONG_STATE with 0
  // when the graph is not running.
  virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG msTimeout, LONG* pEvCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG lEvCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG lEvCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

// What filters post their events to; the graph implements it. Any thread.
struct IMediaEventSink : IUnknown {
  SFX_INTERFACE(IMediaEventSink, IUnknown, "56a868a2-0ad4-11ce-b03a-0020af0ba770");
  virtual HRESULT STDMETHODCALLTYPE Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

struct IFileSinkFilter : IUnknown {
  SFX_INTERFACE(IFileSinkFilter, IUnknown, "a2104830-7c70-11cf-8bce-00aa00a3f1a6");
  virtual HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  // *ppszFileName is task memory owned by the caller.
  virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

// The layer's own addition to the File Writer: the size of the file it writes. That file has
// no name at the destination until the stream has ended (it takes the destination's place
// only then), so its size cannot be read by the destination's name while it grows.
struct IFileSinkStatus : IUnknown {
  SFX_INTERFACE(IFileSinkStatus, IUnknown, "f66523db-465b-4bd4-a3cc-d671c7a983a9");
  // S_OK and the bytes written in the current or last run; S_FALSE and 0 before the first.
  virtual HRESULT STDMETHODCALLTYPE GetCurFileSize(ULONGLONG* pcbSize) = 0;
  // S_OK once the current or last run's file is complete at its destination (the end of the
  // stream reached the writer and the file took the destination's name), S_FALSE before that
  // and after a stop that came first. A user abort that meets the end of the stream can arrive
  // after the file was committed: this tells the two apart.
  virtual HRESULT STDMETHODCALLTYPE IsCommitted() = 0;
};

// What RenderFile loads the source path into (the file source, CLSID_AsyncReader).
struct IFileSourceFilter : IUnknown {
  SFX_INTERFACE(IFileSourceFilter, IUnknown, "56a868a6-0ad4-11ce-b03a-0020af0ba770");
  // Opens the file; fails with the reason (missing, a directory, no permission, not a regular file).
  virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

struct AUDIO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG MinimumChannels;
  ULONG MaximumChannels;
  ULONG ChannelsGranularity;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG BitsPerSampleGranularity;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
  ULONG SampleFrequencyGranularity;
};

struct IAMStreamConfig : IUnknown {
  SFX_INTERFACE(IAMStreamConfig, IUnknown, "C6E13340-30AC-11d0-A18C-00A0C9118956");
  // The caller keeps pmt. On a connected pin the downstream peer is reconnected with it.
  virtual HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) = 0;
  // *ppmt is a new record in task memory, owned by the caller.
  virtual HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* piCount, int* piSize) = 0;
  // *ppmt is a new record in task memory, owned by the caller; pSCC receives the caps record.
  virtual HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;
};

struct ICreateDevEnum : IUnknown {
  SFX_INTERFACE(ICreateDevEnum, IUnknown, "29840822-5B84-11D0-BD3B-00A0C911CE86");
  // S_OK with an enumerator owned by the caller, or S_FALSE and null for an empty category.
  virtual HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker,
                                                          DWORD dwFlags) = 0;
};

SFX_DEFINE_IID(IReferenceClock);
SFX_DEFINE_IID(IEnumPins);
SFX_DEFINE_IID(IEnumMediaTypes);
SFX_DEFINE_IID(IPin);
SFX_DEFINE_IID(IMediaSample);
SFX_DEFINE_IID(IMemInputPin);
SFX_DEFINE_IID(IAsyncReader);
SFX_DEFINE_IID(IMediaFilter);
SFX_DEFINE_IID(IBaseFilter);
SFX_DEFINE_IID(IEnumFilters);
SFX_DEFINE_IID(IFilterGraph);
SFX_DEFINE_IID(IGraphBuilder);
SFX_DEFINE_IID(IMediaControl);
SFX_DEFINE_IID(IMediaEvent);
SFX_DEFINE_IID(IMediaEventSink);
SFX_DEFINE_IID(IFileSinkFilter);
SFX_DEFINE_IID(IFileSinkStatus);
SFX_DEFINE_IID(IFileSourceFilter);
SFX_DEFINE_IID(IAMStreamConfig);
SFX_DEFINE_IID(ICreateDevEnum);

// Event codes.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
// The layer's own events, from EC_USER on. Notices: the run goes on.
constexpr LONG EC_USER = 0x8000;
// The source holds less than its header declares, and what it holds is converted. param1: the
// length it holds, param2: the length its header declares, both in 100 ns units.
constexpr LONG EC_SFX_SOURCE_SHORT = EC_USER + 1;

// Class ids.
inline constexpr CLSID CLSID_FilterGraph = GuidFromText("e436ebb3-524f-11ce-9f53-0020af0ba770");
inline constexpr CLSID CLSID_SystemDeviceEnum = GuidFromText("62BE5D10-60EB-11d0-BD3B-00A0C911CE86");
inline constexpr CLSID CLSID_AudioCompressorCategory = GuidFromText("33D9A761-90C8-11D0-BD43-00A0C911CE86");
inline constexpr CLSID CLSID_FileWriter = GuidFromText("8596E5F0-0DA5-11d0-BD21-00A0C911CE86");
inline constexpr CLSID CLSID_WAVEParser = GuidFromText("D51BD5A1-7548-11CF-A520-0080C77EF58A");
inline constexpr CLSID CLSID_AsyncReader = GuidFromText("e436ebb5-524f-11ce-9f53-0020af0ba770");
inline constexpr CLSID CLSID_WavDest = GuidFromText("3C78B8E2-6C4D-11D1-ADE2-0000F8754B99");
