#include "dshow/base_pin.h"

#include <algorithm>
#include <cstring>

#include "com/com_boundary.h"
#include "dshow/base_filter.h"
#include "dshow/connect_errors.h"
#include "dshow/enum_snapshot.h"
#include "dshow/errors.h"

namespace {

// A type with GUID_NULL in its major type, subtype or format type only narrows the candidates.
bool IsPartial(const AM_MEDIA_TYPE& mt) {
  return mt.majortype == GUID_NULL || mt.subtype == GUID_NULL || mt.formattype == GUID_NULL;
}

// A GUID_NULL field in the pattern matches anything, and the others must be equal. A pattern with
// only the audio major type set passes every audio candidate and no video one. The pattern's
// format block is not compared.
bool MatchesPartial(const AM_MEDIA_TYPE& pattern, const AM_MEDIA_TYPE& mt) {
  if (pattern.majortype != GUID_NULL && pattern.majortype != mt.majortype) return false;
  if (pattern.subtype != GUID_NULL && pattern.subtype != mt.subtype) return false;
  if (pattern.formattype != GUID_NULL && pattern.formattype != mt.formattype) return false;
  return true;
}

// A refusal that is not itself a failure code (S_FALSE) still has to read as one.
HRESULT AsFailure(HRESULT hr) { return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED; }

}  // namespace

CBasePin::CBasePin(CBaseFilter* filter, PIN_DIRECTION dir, std::u16string name)
    : ComPart(filter), filter_(filter), dir_(dir), name_(std::move(name)) {}

CBasePin::~CBasePin() = default;

bool CBasePin::IsConnected() const {
  std::lock_guard lock(connectLock_);
  return static_cast<bool>(peer_);
}

ComPtr<IPin> CBasePin::ConnectedPin() const {
  std::lock_guard lock(connectLock_);
  return peer_;
}

CMediaType CBasePin::CurrentMediaType() const {
  std::lock_guard lock(connectLock_);
  return mt_;
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION other;
  const HRESULT hr = pPin->QueryDirection(&other);
  if (FAILED(hr)) return hr;
  return other == dir_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

// The base pin proposes nothing, so without an override Connect depends on the caller's complete
// type or on the receiver's list.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

ComPtr<IPin> CBasePin::ClearConnection() {
  ComPtr<IPin> old;
  {
    std::lock_guard lock(connectLock_);
    old = std::move(peer_);
    mt_.Clear();
  }
  // Called after the lock is released, so an override may use IsConnected or CurrentMediaType,
  // which take the same non-recursive mutex.
  BreakConnect();
  return old;
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  return ComBoundary([&] { return ConnectUnguarded(pReceivePin, pmt); });
}

HRESULT CBasePin::ConnectUnguarded(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (pReceivePin == nullptr) return E_POINTER;
  if (dir_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  if (pmt != nullptr && !IsPartial(*pmt)) return AttemptConnection(pReceivePin, *pmt);

  // Negotiation: this pin's own proposals first, then the receiver's. The first specific
  // refusal is kept to report when nothing fits.
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  auto attempt = [&](const AM_MEDIA_TYPE& candidate) {
    if (pmt != nullptr && !MatchesPartial(*pmt, candidate)) return false;
    // Out of memory ends the negotiation: it is no refusal of this type.
    const HRESULT one = ThrowIfOutOfMemory(AttemptConnection(pReceivePin, candidate));
    if (SUCCEEDED(one)) return true;
    if (IsGenericConnectError(result) && !IsGenericConnectError(one)) result = one;
    return false;
  };
  for (int i = 0;; ++i) {
    CMediaType mt;
    if (ThrowIfOutOfMemory(GetMediaType(i, &mt)) != S_OK) break;
    if (attempt(mt)) return S_OK;
  }
  ComPtr<IEnumMediaTypes> types;
  if (SUCCEEDED(ThrowIfOutOfMemory(pReceivePin->EnumMediaTypes(types.GetAddressOf()))) && types) {
    AM_MEDIA_TYPE* p = nullptr;
    while (ThrowIfOutOfMemory(types->Next(1, &p, nullptr)) == S_OK && p != nullptr) {
      CMediaType mt(*p);
      DeleteMediaType(p);
      p = nullptr;
      if (attempt(mt)) return S_OK;
    }
  }
  return result;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt) {
  HRESULT hr = CheckMediaType(&mt);
  if (hr != S_OK) return AsFailure(hr);
  {
    // The peer is set before the receiver is asked, so that it can already call back on this
    // pin (a parser reads its header through the source pin while it connects).
    std::lock_guard lock(connectLock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    peer_ = ComPtr<IPin>(pReceivePin);
    mt_ = mt;
  }
  hr = pReceivePin->ReceiveConnection(this, &mt);
  if (FAILED(hr)) {
    ComPtr<IPin> drop;  // released after the lock
    std::lock_guard lock(connectLock_);
    drop = std::move(peer_);
    mt_.Clear();
    return hr;
  }
  hr = ComBoundary([&] { return CompleteConnect(pReceivePin); });  // undone below when it throws
  if (FAILED(hr)) {
    pReceivePin->Disconnect();
    ClearConnection();
    return hr;
  }
  return S_OK;
}

HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  return ComBoundary([&] { return ReceiveConnectionUnguarded(pConnector, pmt); });
}

HRESULT CBasePin::ReceiveConnectionUnguarded(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  if (dir_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) return hr;
  hr = CheckMediaType(pmt);
  if (hr != S_OK) return AsFailure(hr);
  {
    std::lock_guard lock(connectLock_);
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    peer_ = ComPtr<IPin>(pConnector);
    mt_ = *pmt;
  }
  hr = ComBoundary([&] { return CompleteConnect(pConnector); });  // undone below when it throws
  if (FAILED(hr)) {
    ClearConnection();
    return hr;
  }
  return S_OK;
}

// Clears this side only; the peer keeps its reference until its own Disconnect is called. An
// unconnected pin gives S_FALSE even while the filter is running, because that test comes first.
HRESULT CBasePin::Disconnect() {
  if (!IsConnected()) return S_FALSE;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  ClearConnection();  // the old peer is released here, outside the lock
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin) {
  if (pPin == nullptr) return E_POINTER;
  *pPin = nullptr;
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  *pPin = peer.Detach();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::lock_guard lock(connectLock_);
  if (!peer_) {
    // A zeroed type has no format block, so a caller that frees it regardless has nothing to free.
    std::memset(pmt, 0, sizeof(*pmt));
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &mt_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  (void)ComPtr<IBaseFilter>(filter_).CopyTo(&pInfo->pFilter);  // a reference for the caller
  pInfo->dir = dir_;
  const std::size_t n = std::min<std::size_t>(name_.size(), MAX_PIN_NAME - 1);
  std::memcpy(pInfo->achName, name_.data(), n * sizeof(WCHAR));
  pInfo->achName[n] = 0;
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = dir_;
  return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id) {
  if (Id == nullptr) return E_POINTER;
  // The extra character is the terminator: a name of 5 characters takes 6 WCHARs. The caller frees
  // the block with CoTaskMemFree.
  auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
  *Id = text;
  if (text == nullptr) return E_OUTOFMEMORY;
  std::memcpy(text, name_.data(), name_.size() * sizeof(WCHAR));
  text[name_.size()] = 0;
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  return ComBoundary([&] { return CheckMediaType(pmt) == S_OK ? S_OK : S_FALSE; });
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  return ComBoundary([&] {
    CEnumMediaTypes::Snapshot types;
    for (int i = 0;; ++i) {
      CMediaType mt;
      if (ThrowIfOutOfMemory(GetMediaType(i, &mt)) != S_OK) break;
      types.push_back(std::move(mt));
    }
    return CEnumMediaTypes::Create(std::move(types), ppEnum);
  });
}

HRESULT CBasePin::QueryInternalConnections(IPin** apPin, ULONG* nPin) {
  if (apPin) *apPin = nullptr;
  if (nPin) *nPin = 0;
  return E_NOTIMPL;
}

// These streaming calls succeed without doing anything, so a pin that must react to one has to
// override it.
HRESULT CBasePin::EndOfStream() { return S_OK; }
HRESULT CBasePin::BeginFlush() { return S_OK; }
HRESULT CBasePin::EndFlush() { return S_OK; }
HRESULT CBasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT CBasePin::ReconnectWithType(const AM_MEDIA_TYPE& mt) {
  if (dir_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  ComPtr<IPin> peer = ConnectedPin();
  if (!peer) return VFW_E_NOT_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckMediaType(&mt);
  if (hr != S_OK) return AsFailure(hr);
  // Ask first, so that a refusal leaves the working connection alone.
  hr = peer->QueryAccept(&mt);
  if (hr != S_OK) return AsFailure(hr);
  // Copied now because ClearConnection empties mt_, and the old type is needed if the new one
  // fails.
  const CMediaType old = CurrentMediaType();
  // The peer goes first: if it refuses, for example because its filter is not stopped, this side
  // is still connected and unchanged. The local reference keeps the peer alive once peer_ is
  // cleared.
  hr = peer->Disconnect();
  if (FAILED(hr)) return hr;
  ClearConnection();
  hr = AttemptConnection(peer.Get(), mt);
  if (FAILED(hr)) {
    // The peer said it would take the type but then did not: put the old connection back. At
    // best: the caller hears of the refusal either way, and IsConnected tells whether it worked.
    (void)AttemptConnection(peer.Get(), old);
    return hr;
  }
  return S_OK;
}
