/*
 * Provides small DirectShow filters for tests: a source that pushes patterned samples, a file
 * source that is read on demand, a parser that turns pulled bytes into samples, a transform that
 * copies, and a renderer that records what arrives. Settings on them make chosen steps fail, block
 * or run slowly. The pushing source and the parser stream on a thread started in OnRun and stopped
 * in OnInactive, sending each buffer with Deliver and then the end of stream. RegisterTestFilters
 * makes the filters available by CLSID, and ChainFrom spells out how a graph was connected.
 */
#include "test_filters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace sfx_test {

CMediaType PcmType(GUID subtype, WORD channels, DWORD rate) {
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = channels;
  fmt.nSamplesPerSec = rate;
  fmt.wBitsPerSample = 16;
  // The derived fields must agree with the basic ones: 2 channels at 44100 Hz give 4 bytes a frame
  // and 176400 bytes a second.
  fmt.nBlockAlign = static_cast<WORD>(channels * 2);
  fmt.nAvgBytesPerSec = rate * fmt.nBlockAlign;
  CMediaType mt = CMediaType::ForWaveFormat(&fmt, sizeof fmt);
  // Set after the type is built from the format, so the caller's subtype wins while the format
  // block still describes 16-bit PCM.
  mt.subtype = subtype;
  return mt;
}

CMediaType StreamType() {
  CMediaType mt;
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_WAVE;
  mt.formattype = FORMAT_None;
  return mt;
}

// A sub of GUID_NULL accepts every subtype, but the major type must always be equal. A null type
// never matches.
bool TypePattern::Matches(const AM_MEDIA_TYPE* mt) const {
  if (mt == nullptr || mt->majortype != major) return false;
  return sub == GUID_NULL || mt->subtype == sub;
}

// ---------------------------------------------------------------- source

class CTestSource::Pin final : public CBaseOutputPin {
 public:
  explicit Pin(CTestSource* owner) : CBaseOutputPin(owner, u"Out"), owner_(owner) {}
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
    // Only the major type and subtype count. The format block is not compared, so a type with
    // another sample rate is accepted too.
    for (const auto& t : owner_->types_)
      if (pmt->majortype == t.majortype && pmt->subtype == t.subtype) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    // Types are offered in the order of types_. The end of the list is a success code, so callers
    // have to compare with S_OK rather than test SUCCEEDED.
    if (position < 0 || position >= static_cast<int>(owner_->types_.size())) return VFW_S_NO_MORE_ITEMS;
    *pmt = owner_->types_[position];
    return S_OK;
  }

 private:
  CTestSource* owner_;
};

CTestSource::CTestSource() : CBaseFilter(CLSID_TestSource), pin_(std::make_unique<Pin>(this)) {
  types_.push_back(PcmType());
}
// The thread runs Stream on this object and uses pin_, so it has to end before the members are
// destroyed.
CTestSource::~CTestSource() { thread_.Stop(); }
CBasePin* CTestSource::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }
CBaseOutputPin& CTestSource::Output() { return *pin_; }
void CTestSource::SetTypes(std::vector<CMediaType> types) { types_ = std::move(types); }
void CTestSource::SetSamples(int count, LONG size) {
  count_ = count;
  size_ = size;
}
// index counts from 0: with 2, samples 0 and 1 go out first and then EC_ERRORABORT carries hr. The
// failure is reached only if the sample count is greater than index.
void CTestSource::FailBeforeSample(int index, HRESULT hr) {
  failAt_ = index;
  failHr_ = hr;
}

HRESULT CTestSource::OnRun() {
  thread_.Stop();  // a thread that ended on its own is joined before the next one starts
  // Reset after the old thread has ended, so that thread cannot add to the new run's count.
  delivered_.store(0);
  return thread_.Start([this] { Stream(); }) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTestSource::OnInactive() {
  thread_.Stop();
  return S_OK;
}

void CTestSource::Stream() {
  for (int i = 0; i < count_ && !thread_.StopRequested(); ++i) {
    if (i == failAt_) {
      NotifyEvent(EC_ERRORABORT, failHr_, 0);
      return;
    }
    ComPtr<IMediaSample> sample;
    HRESULT hr = pin_->GetDeliveryBuffer(size_, &sample);
    if (SUCCEEDED(hr)) {
      BYTE* p = nullptr;
      sample->GetPointer(&p);
      // Byte b of sample i is i + b modulo 256, so sample 3 starts 3, 4, 5 and wraps to 0 at byte
      // 253. Neighbouring samples differ, which lets a test notice a lost or swapped one.
      for (LONG b = 0; b < size_; ++b) p[b] = static_cast<BYTE>((i + b) & 0xFF);
      sample->SetActualDataLength(size_);
      // The media time is the sample's index, not a clock time: sample 5 spans 5 to 6.
      LONGLONG start = i, stop = i + 1;
      sample->SetMediaTime(&start, &stop);
      hr = pin_->Deliver(sample.Get());
    }
    lastResult_.store(hr);
    if (FAILED(hr)) {
      // Once a stop is requested, a failed delivery is a normal part of shutting down and must not
      // be reported as an error of the run.
      if (!thread_.StopRequested()) NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
    delivered_.fetch_add(1);
  }
  // Downstream reports its own failure to finish, as the real sources leave it to.
  if (!thread_.StopRequested()) (void)pin_->DeliverEndOfStream();
}

// ---------------------------------------------------------------- transform

CTestTransform::CTestTransform() : CTestTransform(CLSID_TestTransform) {}
CTestTransform::CTestTransform(const CLSID& clsid) : CTransformFilter(clsid) {}

HRESULT CTestTransform::CheckInputType(const AM_MEDIA_TYPE* mt) {
  // A failure code here overrides the pattern, so a test can choose the exact error the connection
  // attempt sees.
  if (FAILED(refuseInput)) return refuseInput;
  return accept.Matches(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestTransform::GetOutputType(int position, CMediaType* mt) {
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  // The output type starts as a copy of the connected input's type. Only the subtype and major
  // type can be replaced; the format block stays that of the input.
  CMediaType out = Input().CurrentMediaType();
  if (outputSubtype != GUID_NULL) out.subtype = outputSubtype;
  if (outputMajor != GUID_NULL) out.majortype = outputMajor;
  *mt = out;
  return S_OK;
}

HRESULT CTestTransform::CheckOutputType(const AM_MEDIA_TYPE* mt) {
  CMediaType expected;
  // Asking GetOutputType keeps the accepted type in step with the offered one. The comparison is
  // with S_OK because the end of the list is also a success code.
  if (GetOutputType(0, &expected) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return mt->majortype == expected.majortype && mt->subtype == expected.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestTransform::OnInputConnected() { return failConnect; }

HRESULT CTestTransform::ProcessInput(IMediaSample* in) {
  // fetch_add returns the count before this sample, and the failing sample is counted as well:
  // with failAtSample at 2, processed_ is 3 after the failure.
  const int index = processed_.fetch_add(1);
  if (index == failAtSample) return failHr;
  const LONG len = in->GetActualDataLength();
  ComPtr<IMediaSample> out;
  HRESULT hr = Output().GetDeliveryBuffer(len, &out);
  if (FAILED(hr)) return hr;
  BYTE *src = nullptr, *dst = nullptr;
  in->GetPointer(&src);
  out->GetPointer(&dst);
  if (len > 0) std::memcpy(dst, src, static_cast<std::size_t>(len));
  out->SetActualDataLength(len);
  LONGLONG start = 0, stop = 0;
  // Times are passed on only when the input sample has them, so the zeros above are never sent as
  // if they were real.
  if (SUCCEEDED(in->GetMediaTime(&start, &stop))) out->SetMediaTime(&start, &stop);
  return Output().Deliver(out.Get());
}

HRESULT CTestTransform::ProcessEndOfStream() { return failEndOfStream; }

HRESULT CTestTransform::ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  // Records the stop time that arrived, while downstream is told announceStop if one is set. With
  // tStop 100 and announceStop 50, segmentStop_ holds 100 and the next filter sees 50.
  segmentStop_.store(tStop);
  return CTransformFilter::ProcessNewSegment(tStart, announceStop.value_or(tStop), dRate);
}

// Differs from the plain transform only in the subtype it puts on its output; the bytes are still
// copied unchanged.
CTestEncoder::CTestEncoder() : CTestTransform(CLSID_TestEncoder) { outputSubtype = kCodedSubtype; }

// ---------------------------------------------------------------- renderer

class CTestRenderer::Pin final : public CBaseInputPin {
 public:
  explicit Pin(CTestRenderer* owner) : CBaseInputPin(owner, u"In"), owner_(owner) {}
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
    return owner_->accept.Matches(pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CompleteConnect(IPin*) override { return owner_->refuseConnect; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
    const HRESULT hr = CheckStreaming();
    if (FAILED(hr)) return hr;
    return owner_->Received(sample);
  }
  HRESULT STDMETHODCALLTYPE EndOfStream() override {
    const HRESULT hr = CheckStreaming();
    if (FAILED(hr)) return hr;
    // Set before the event is sent, so whoever reacts to EC_COMPLETE already finds the flag true.
    owner_->eos_.store(true);
    return owner_->NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
  HRESULT Inactive() override {
    CBaseInputPin::Inactive();
    // Releases a Receive held by blockInReceive. Without it the upstream streaming thread would
    // stay inside that call and could not be joined.
    owner_->Unblock();
    return S_OK;
  }

 private:
  CTestRenderer* owner_;
};

CTestRenderer::CTestRenderer() : CBaseFilter(CLSID_TestRenderer), pin_(std::make_unique<Pin>(this)) {}
CTestRenderer::~CTestRenderer() = default;
CBasePin* CTestRenderer::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }
CBaseInputPin& CTestRenderer::Input() { return *pin_; }

HRESULT CTestRenderer::OnActive() {
  std::lock_guard lock(lock_);
  // Cleared on each activation; left true from an earlier stop, it would let a blocking Receive
  // return at once.
  stopped_ = false;
  return failPause;
}

HRESULT CTestRenderer::OnRun() { return failRun; }

HRESULT CTestRenderer::OnInactive() {
  if (askGraphOnStop) {
    FILTER_INFO info{};
    // QueryFilterInfo hands out a reference on the graph, which has to be given back or the graph
    // would never be freed.
    if (SUCCEEDED(QueryFilterInfo(&info)) && info.pGraph) info.pGraph->Release();
  }
  return S_OK;
}

HRESULT CTestRenderer::Received(IMediaSample* sample) {
  BYTE* p = nullptr;
  sample->GetPointer(&p);
  const LONG len = sample->GetActualDataLength();
  {
    std::unique_lock lock(lock_);
    ++samples_;
    bytes_.insert(bytes_.end(), p, p + len);
    // Wakes WaitForSamples before any blocking, so a test can wait until a sample is held here and
    // then stop the graph. That sample is already recorded, although its Receive ends with
    // VFW_E_WRONG_STATE.
    cv_.notify_all();
    if (blockInReceive) {
      cv_.wait(lock, [&] { return stopped_; });
      return VFW_E_WRONG_STATE;
    }
  }
  // Sleeps after the lock is released, so Samples and Bytes do not have to wait out the delay.
  if (slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
  return S_OK;
}

void CTestRenderer::Unblock() {
  std::lock_guard lock(lock_);
  // Changed under the lock, so a Receive that has just tested stopped_ but is not yet waiting
  // cannot miss the wake-up.
  stopped_ = true;
  cv_.notify_all();
}

int CTestRenderer::Samples() const {
  std::lock_guard lock(lock_);
  return samples_;
}

std::vector<BYTE> CTestRenderer::Bytes() const {
  std::lock_guard lock(lock_);
  return bytes_;
}

// Has no time limit, so n must be a count that the stream really reaches.
void CTestRenderer::WaitForSamples(int n) const {
  std::unique_lock lock(lock_);
  cv_.wait(lock, [&] { return samples_ >= n; });
}

// ---------------------------------------------------------------- pull file source

class CTestFileSource::Pin final : public WithInterfaces<CBasePin, IAsyncReader> {
 public:
  explicit Pin(CTestFileSource* owner) : WithInterfaces(owner, PINDIR_OUTPUT, u"Output"), owner_(owner) {}

  // Pull only: a pin that wants samples pushed at it cannot be fed from here.
  HRESULT CheckConnect(IPin* peer) override {
    const HRESULT hr = CBasePin::CheckConnect(peer);
    if (FAILED(hr)) return hr;
    ComPtr<IMemInputPin> push;
    if (SUCCEEDED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(push.GetAddressOf()))))
      return VFW_E_NO_TRANSPORT;
    return S_OK;
  }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
    return pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = StreamType();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG pos, LONG length, BYTE* buffer) override {
    if (buffer == nullptr) return E_POINTER;
    if (pos < 0 || length < 0) return E_INVALIDARG;
    std::lock_guard lock(owner_->lock_);
    const auto size = static_cast<LONGLONG>(owner_->data_.size());
    // A read across the end is filled up with zeros and returns S_FALSE: from 10 bytes, 4 at
    // position 8 give 2 real bytes and 2 zeros. Testing pos against size first keeps avail from
    // going negative.
    const LONGLONG avail = pos >= size ? 0 : std::min<LONGLONG>(length, size - pos);
    if (avail > 0) std::memcpy(buffer, owner_->data_.data() + pos, static_cast<std::size_t>(avail));
    std::memset(buffer + avail, 0, static_cast<std::size_t>(length - avail));
    return avail == length ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
    if (total == nullptr || available == nullptr) return E_POINTER;
    std::lock_guard lock(owner_->lock_);
    *total = *available = static_cast<LONGLONG>(owner_->data_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

 private:
  CTestFileSource* owner_;
};

CTestFileSource::CTestFileSource() : WithInterfaces(CLSID_AsyncReader), pin_(std::make_unique<Pin>(this)) {}
CTestFileSource::~CTestFileSource() = default;
CBasePin* CTestFileSource::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }

// Replaces only the bytes; GetCurFile goes on reporting the path of the last successful Load.
void CTestFileSource::SetData(std::vector<BYTE> data) {
  std::lock_guard lock(lock_);
  data_ = std::move(data);
}

HRESULT CTestFileSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (pszFileName == nullptr) return E_POINTER;
  const std::string path = WideToUtf8(pszFileName);
  struct stat st {};
  // The kind of file is checked before opening, since opening a FIFO for reading would block until
  // a writer came.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (errno == ENOTDIR) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    return errno == EACCES ? E_ACCESSDENIED : E_FAIL;
  }
  if (S_ISDIR(st.st_mode)) return SFX_E_SOURCE_IS_DIRECTORY;
  if (!S_ISREG(st.st_mode)) return SFX_E_SOURCE_NOT_REGULAR;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? E_ACCESSDENIED : E_FAIL;
  std::vector<BYTE> data;
  BYTE chunk[65536];
  HRESULT hr = S_OK;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal that interrupts the read is no error of the source, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      hr = SFX_E_SOURCE_READ;
      break;
    }
    if (n == 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  ::close(fd);
  // Nothing has been stored up to here, so a failed load leaves the earlier data and path in
  // place.
  if (FAILED(hr)) return hr;
  SetData(std::move(data));
  // Taken only now because SetData locks the same mutex itself; holding it across that call would
  // lock it twice on one thread.
  std::lock_guard lock(lock_);
  path_ = pszFileName;
  return S_OK;
}

HRESULT CTestFileSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (ppszFileName == nullptr) return E_POINTER;
  std::lock_guard lock(lock_);
  // The caller owns this string and frees it with CoTaskMemFree. The extra element holds the
  // terminating zero.
  auto* s = static_cast<OLECHAR*>(CoTaskMemAlloc((path_.size() + 1) * sizeof(OLECHAR)));
  if (s == nullptr) return E_OUTOFMEMORY;
  std::memcpy(s, path_.c_str(), (path_.size() + 1) * sizeof(OLECHAR));
  if (pmt) {
    CMediaType t = StreamType();
    const HRESULT hr = CopyMediaType(pmt, &t);
    if (FAILED(hr)) {
      // The output pointer has not been written yet, so the caller is not left with the address of
      // freed memory.
      CoTaskMemFree(s);
      return hr;
    }
  }
  *ppszFileName = s;
  return S_OK;
}

// ---------------------------------------------------------------- parser

class CTestParser::InPin final : public CBasePin {
 public:
  explicit InPin(CTestParser* owner) : CBasePin(owner, PINDIR_INPUT, u"input pin") {}
  HRESULT CheckConnect(IPin* peer) override {
    const HRESULT hr = CBasePin::CheckConnect(peer);
    if (FAILED(hr)) return hr;
    ComPtr<IAsyncReader> reader;
    if (FAILED(peer->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.GetAddressOf()))))
      return VFW_E_NO_TRANSPORT;
    return S_OK;
  }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
    return pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CompleteConnect(IPin* peer) override {
    ComPtr<IAsyncReader> reader;
    if (FAILED(peer->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.GetAddressOf()))))
      return VFW_E_NO_TRANSPORT;
    BYTE magic[4];
    // A source that begins with BAD! makes the connection fail at its last step, after the types
    // were agreed. One shorter than four bytes does not return S_OK and is accepted.
    if (reader->SyncRead(0, 4, magic) == S_OK && std::memcmp(magic, "BAD!", 4) == 0) return SFX_E_NO_FMT_CHUNK;
    reader_ = reader;
    return S_OK;
  }
  // Gives up the reference kept by CompleteConnect, which would otherwise outlast the connection.
  void BreakConnect() override { reader_ = nullptr; }
  ComPtr<IAsyncReader> reader_;  // set while connected; read by the streaming thread
};

class CTestParser::OutPin final : public CBaseOutputPin {
 public:
  explicit OutPin(CTestParser* owner) : CBaseOutputPin(owner, u"output") {}
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
    return pmt->majortype == MEDIATYPE_Audio && pmt->subtype == MEDIASUBTYPE_PCM ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = PcmType();
    return S_OK;
  }
};

CTestParser::CTestParser()
    : CBaseFilter(CLSID_TestParser), in_(std::make_unique<InPin>(this)), out_(std::make_unique<OutPin>(this)) {}
CTestParser::~CTestParser() { thread_.Stop(); }
CBasePin* CTestParser::GetPin(int n) {
  // Pin 0 is the input and pin 1 the output. The cast gives the conditional one common pointer
  // type.
  return n == 0 ? static_cast<CBasePin*>(in_.get()) : n == 1 ? out_.get() : nullptr;
}

HRESULT CTestParser::OnRun() {
  thread_.Stop();
  return thread_.Start([this] { Stream(); }) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTestParser::OnInactive() {
  thread_.Stop();
  return S_OK;
}

void CTestParser::Stream() {
  // The thread holds its own reference, so the reader stays alive for the whole loop even if the
  // pin lets go of it.
  ComPtr<IAsyncReader> reader = in_->reader_;
  if (!reader) {
    NotifyEvent(EC_ERRORABORT, VFW_E_NOT_CONNECTED, 0);
    return;
  }
  LONGLONG total = 0, avail = 0;
  reader->Length(&total, &avail);
  constexpr LONG kChunk = 4096;
  for (LONGLONG pos = 0; pos < total && !thread_.StopRequested(); pos += kChunk) {
    // The last chunk is cut to what remains: 10000 bytes go out as 4096, 4096 and 1808. The bytes
    // are sent as read, with any file header included.
    const LONG len = static_cast<LONG>(std::min<LONGLONG>(kChunk, total - pos));
    ComPtr<IMediaSample> sample;
    HRESULT hr = out_->GetDeliveryBuffer(len, &sample);
    BYTE* p = nullptr;
    // Each step runs only if the one before it succeeded, so the single check below sees the first
    // failure.
    if (SUCCEEDED(hr)) hr = sample->GetPointer(&p);
    if (SUCCEEDED(hr)) hr = reader->SyncRead(pos, len, p);
    if (SUCCEEDED(hr)) hr = sample->SetActualDataLength(len);
    if (SUCCEEDED(hr)) hr = out_->Deliver(sample.Get());
    if (FAILED(hr)) {
      if (!thread_.StopRequested()) NotifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
  }
  // Downstream reports its own failure to finish, as the real sources leave it to.
  if (!thread_.StopRequested()) (void)out_->DeliverEndOfStream();
}

// ---------------------------------------------------------------- registry and helpers

void RegisterTestFilters(ClassRegistry& registry) {
  RegisterMediaFrameworkClasses(registry);
  // Code that creates the file source by this CLSID gets the in-memory one defined here.
  registry.RegisterClass(CLSID_AsyncReader, &CreateComInstance<CTestFileSource>);
  registry.RegisterClass(CLSID_TestSource, &CreateComInstance<CTestSource>);
  registry.RegisterClass(CLSID_TestTransform, &CreateComInstance<CTestTransform>);
  registry.RegisterClass(CLSID_TestRenderer, &CreateComInstance<CTestRenderer>);
  registry.RegisterClass(CLSID_TestParser, &CreateComInstance<CTestParser>);
  registry.RegisterClass(CLSID_TestEncoder, &CreateComInstance<CTestEncoder>);
}

std::string FilterName(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (filter == nullptr || FAILED(filter->QueryFilterInfo(&info))) return "?";
  if (info.pGraph) info.pGraph->Release();
  return WideToUtf8(info.achName);
}

std::string ChainFrom(IBaseFilter* filter) {
  std::string chain = FilterName(filter);
  ComPtr<IBaseFilter> current(filter);
  // Limits the walk to 32 steps, so filters connected in a circle cannot keep it going for ever.
  for (int guard = 0; guard < 32; ++guard) {
    ComPtr<IEnumPins> pins;
    if (FAILED(current->EnumPins(pins.GetAddressOf()))) break;
    ComPtr<IBaseFilter> next;
    for (;;) {
      ComPtr<IPin> pin;
      if (pins->Next(1, pin.GetAddressOf(), nullptr) != S_OK) break;
      PIN_DIRECTION dir;
      pin->QueryDirection(&dir);
      ComPtr<IPin> peer;
      // Passes over input pins and unconnected outputs. The first connected output is followed, so
      // a branching graph shows just one branch.
      if (dir != PINDIR_OUTPUT || FAILED(pin->ConnectedTo(peer.GetAddressOf()))) continue;
      PIN_INFO info{};
      peer->QueryPinInfo(&info);
      // QueryPinInfo returns the filter with a reference already added; Adopt takes that one over,
      // so it is released exactly once.
      next = ComPtr<IBaseFilter>::Adopt(info.pFilter);
      break;
    }
    if (!next) break;
    chain += " -> " + FilterName(next.Get());
    current = next;
  }
  return chain;
}

}  // namespace sfx_test
