// CBasePin: IPin, shared by input and output pins. The pin's reference count is its filter's.
//
// Connecting is prepare-then-commit: Connect (output side) finds a type that CheckMediaType
// accepts and the peer's ReceiveConnection takes, and only then sets the peer and the type, then
// calls CompleteConnect; if that fails, both sides are disconnected again.
//
// A connected pin holds a counted reference to its peer (and so to the peer's filter); the graph
// breaks these cycles by disconnecting every pin when it is destroyed.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "com/comobject.h"
#include "dshow/mediatypes.h"
#include "dshow/strmif.h"

class CBaseFilter;

// A pin with more interfaces lists them: class CMyPin : public WithInterfaces<CBasePin, IAsyncReader>.
class CBasePin : public ComPart<IPin> {
 public:
  CBasePin(CBaseFilter* filter, PIN_DIRECTION dir, std::u16string name);
  ~CBasePin() override;
  CBasePin(const CBasePin&) = delete;
  CBasePin& operator=(const CBasePin&) = delete;

  // IUnknown is ComPart's: AddRef and Release are the filter's.

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // --- for the filter writer ---
  // Whether the pin can connect to this peer at all, before any type is tried (the transport:
  // a push output needs IMemInputPin, a pull input needs IAsyncReader). The base checks that
  // the directions differ; an override calls it first. Both Connect and ReceiveConnection ask.
  [[nodiscard]] virtual HRESULT CheckConnect(IPin* pPin);
  // S_OK when the pin can connect with this type, otherwise a failure code that says why.
  [[nodiscard]] virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) = 0;
  // The types the pin proposes, by position: S_OK, or VFW_S_NO_MORE_ITEMS past the last.
  [[nodiscard]] virtual HRESULT GetMediaType(int position, CMediaType* pmt);
  // Called once the connection is committed (peer and type set); a failure undoes it.
  [[nodiscard]] virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // Called after the peer and type are cleared.
  virtual void BreakConnect() {}
  // The filter goes from Stopped to Paused, or back to Stopped. Called without filter locks.
  [[nodiscard]] virtual HRESULT Active() { return S_OK; }
  [[nodiscard]] virtual HRESULT Inactive() { return S_OK; }

  CBaseFilter* Filter() const { return filter_; }
  PIN_DIRECTION Direction() const { return dir_; }
  const std::u16string& Name() const { return name_; }
  bool IsConnected() const;
  // The peer (a new reference), or null.
  ComPtr<IPin> ConnectedPin() const;
  // A copy of the connection's type.
  CMediaType CurrentMediaType() const;

  // Output pins: connects again with a new type. The peer is asked first (QueryAccept); when it
  // refuses, nothing changes and its result is returned.
  [[nodiscard]] HRESULT ReconnectWithType(const AM_MEDIA_TYPE& mt);

 protected:
  // Tries one complete type with the receiving pin.
  [[nodiscard]] HRESULT AttemptConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt);
  // Clears the peer and the type and calls BreakConnect; the old peer comes back to the caller,
  // to be released outside the lock.
  ComPtr<IPin> ClearConnection();

  mutable std::mutex connectLock_;  // guards peer_ and mt_; never held while calling the peer

 private:
  // The bodies of Connect and ReceiveConnection, which run them through ComBoundary.
  [[nodiscard]] HRESULT ConnectUnguarded(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt);
  [[nodiscard]] HRESULT ReceiveConnectionUnguarded(IPin* pConnector, const AM_MEDIA_TYPE* pmt);

  CBaseFilter* filter_;  // weak: the filter owns the pin
  PIN_DIRECTION dir_;
  std::u16string name_;
  ComPtr<IPin> peer_;
  CMediaType mt_;
};
