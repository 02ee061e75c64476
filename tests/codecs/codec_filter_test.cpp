// The codec filters: registration in the audio compressor category, IAMStreamConfig, the input
// types they take, and streaming through a harness (bytes, media times, reconnection).
#include "codecs/codec_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "codecs/encoder_core.h"
#include "codecs/format_media_type.h"
#include "dshow/dshow.h"
#include "com_fixture.h"
#include "filter_harness.h"
#include "pcm_synthesis.h"

namespace {

using harness::CCollectSink;
using harness::CPushSource;

// Fixture that creates the codec filters through the class registry, as a program would, and not
// by calling their constructors.
class CodecFilterTest : public ComFixture {
 protected:
  // A smaller set than InstallSystemRegistry installs: the built-in filters, the demultiplexer and
  // the audio decoder are left out, so these tests cannot create them by class id.
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterInstalledCodecs(registry);
  }

  // A failed creation is recorded but does not stop the test; the caller gets the pointer as it is
  // and has to check it before use.
  static ComPtr<IBaseFilter> Create(const CodecDescriptor& codec) {
    ComPtr<IBaseFilter> f;
    EXPECT_EQ(CoCreateInstance(codec.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(f.GetAddressOf())), S_OK);
    return f;
  }
  // Returns null when the filter has no output pin. The interface carries its own reference, so it
  // outlives the local pin pointer.
  static ComPtr<IAMStreamConfig> Config(IBaseFilter* f) {
    ComPtr<IAMStreamConfig> config;
    ComPtr<IPin> out = harness::FindPin(f, PINDIR_OUTPUT);
    if (out) {
      EXPECT_EQ(out.As(&config), S_OK);
    }
    return config;
  }
  // Frees a media type the way the catalogue's teardown does.
  static void FreeLikeTheCatalogue(AM_MEDIA_TYPE* mt) {
    // This works only if the structure and its format block are two separate allocations of the
    // COM task allocator. A type with cbFormat 0 has no block to free, and a null pUnk is skipped.
    if (mt->cbFormat != 0) {
      CoTaskMemFree(mt->pbFormat);
      mt->cbFormat = 0;
      mt->pbFormat = nullptr;
    }
    if (mt->pUnk) {
      mt->pUnk->Release();
      mt->pUnk = nullptr;
    }
    CoTaskMemFree(mt);
  }
};

TEST_F(CodecFilterTest, EveryCodecIsACategoryMemberInListOrderWithItsName) {
  const auto members = registry_.CategoryMembers(CLSID_AudioCompressorCategory);
  // Equal sizes are asserted first because the loop uses one index for both lists.
  ASSERT_EQ(members.size(), CodecTable().size()) << "every encoder of the catalogue is in this libavcodec";
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].clsid, CodecTable()[i].clsid);
    ASSERT_TRUE(members[i].friendlyName.has_value());
    EXPECT_EQ(*members[i].friendlyName, std::u16string(CodecTable()[i].friendlyName));
    EXPECT_TRUE(members[i].hasPropertyBag);
  }

  // And the device enumerator gives them back the same way, binding a new filter each time.
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(devices.GetAddressOf())),
            S_OK);
  ComPtr<IEnumMoniker> monikers;
  // For an empty category CreateClassEnumerator returns S_FALSE, a success code, with a null
  // enumerator. Asking for exactly S_OK keeps the loop from calling through null.
  ASSERT_EQ(devices->CreateClassEnumerator(CLSID_AudioCompressorCategory, monikers.GetAddressOf(), 0), S_OK);
  std::size_t n = 0;
  for (;;) {
    ComPtr<IMoniker> m;
    // Next gives S_FALSE at the end of the list. The moniker pointer is local to the loop body, so
    // its reference is dropped on each turn.
    if (monikers->Next(1, m.GetAddressOf(), nullptr) != S_OK) break;
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf())), S_OK);
    VARIANT v;
    // Read takes the incoming vt as the type the caller wants, so the variant has to start as
    // VT_EMPTY and not as stack garbage.
    VariantInit(&v);
    ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), std::u16string(CodecTable()[n].friendlyName));
    // Frees the string, so it has to come after the comparison that copies it.
    EXPECT_EQ(VariantClear(&v), S_OK);
    ComPtr<IBaseFilter> a, b;
    ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(a.GetAddressOf())), S_OK);
    ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(b.GetAddressOf())), S_OK);
    // Both filters are still held here, so two distinct objects cannot be confused by one reusing
    // the other's freed memory.
    EXPECT_FALSE(IsSameObject(a.Get(), b.Get())) << "each bind makes a new instance";
    CLSID clsid{};
    a->GetClassID(&clsid);
    EXPECT_EQ(clsid, CodecTable()[n].clsid);
    ++n;
  }
  // Catches an enumeration that stops early, which the checks inside the loop would let through.
  EXPECT_EQ(n, CodecTable().size());
}

// The parameter is an index into CodecTable(). WithParamInterface adds the parameter alone;
// TestWithParam would bring in a second ::testing::Test base beside the fixture's.
class EveryCodec : public CodecFilterTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCodec, OffersEachFormatThroughIAMStreamConfig) {
  const CodecDescriptor& codec = CodecTable()[GetParam()];
  ComPtr<IBaseFilter> filter = Create(codec);
  ASSERT_TRUE(filter);
  // One input pin, one output pin; only the output pin has a stream configuration.
  ComPtr<IPin> in = harness::FindPin(filter.Get(), PINDIR_INPUT);
  ASSERT_TRUE(in);
  ComPtr<IAMStreamConfig> none;
  EXPECT_EQ(in.As(&none), E_NOINTERFACE);
  ComPtr<IAMStreamConfig> config = Config(filter.Get());
  ASSERT_TRUE(config);

  // Neither -1 is a possible answer, so an output the call leaves unwritten fails the checks
  // below.
  int count = -1, size = -1;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, static_cast<int>(codec.formats.size()));
  EXPECT_EQ(size, static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)));

  for (int i = 0; i < count; ++i) {
    const FormatDescriptor& f = codec.formats[i];
    SCOPED_TRACE(f.label);
    AM_MEDIA_TYPE* mt = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->majortype, MEDIATYPE_Audio);
    EXPECT_EQ(mt->subtype, MediaSubtypeFromTag(codec.formatTag));
    EXPECT_EQ(mt->formattype, FORMAT_WaveFormatEx);
    EXPECT_EQ(mt->pUnk, nullptr);
    // 18 is the packed size of the wave header: 2 + 2 + 4 + 4 + 2 + 2 + 2 bytes. The cbSize extra
    // bytes follow directly at offset 18.
    ASSERT_EQ(mt->cbFormat, 18u + f.wave.cbSize);
    ASSERT_NE(mt->pbFormat, nullptr);
    // The block, decoded field by field from its little-endian bytes.
    const BYTE* b = mt->pbFormat;
    // Reading bytes keeps the check independent of struct padding and alignment. For 44100 Hz the
    // bytes at offset 4 are 44 AC 00 00 in hex: le16 gives 0xAC44 and le32 adds 0 << 16.
    const auto le16 = [&](int at) { return unsigned(b[at] | (b[at + 1] << 8)); };
    const auto le32 = [&](int at) { return le16(at) | (le16(at + 2) << 16); };
    EXPECT_EQ(le16(0), f.wave.wFormatTag);
    EXPECT_EQ(le16(2), f.wave.nChannels);
    EXPECT_EQ(le32(4), f.wave.nSamplesPerSec);
    EXPECT_EQ(le32(8), f.wave.nAvgBytesPerSec);
    EXPECT_EQ(le16(12), f.wave.nBlockAlign);
    EXPECT_EQ(le16(14), f.wave.wBitsPerSample);
    EXPECT_EQ(le16(16), f.wave.cbSize);
    EXPECT_EQ(std::vector<BYTE>(b + 18, b + mt->cbFormat), std::vector<BYTE>(f.extra.begin(), f.extra.end()));
    EXPECT_EQ(caps.guid, MEDIATYPE_Audio);
    EXPECT_EQ(caps.MinimumChannels, f.wave.nChannels);
    EXPECT_EQ(caps.MaximumSampleFrequency, f.wave.nSamplesPerSec);
    FreeLikeTheCatalogue(mt);
  }

  // The valid indexes run from 0 to count - 1, so count itself is the first one past the end.
  for (int bad : {-1, count, count + 5}) {
    // A non-null start value, not to be dereferenced, shows that the failing call itself resets
    // the pointer.
    AM_MEDIA_TYPE* mt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    AUDIO_STREAM_CONFIG_CAPS caps{};
    EXPECT_EQ(config->GetStreamCaps(bad, &mt, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
    EXPECT_EQ(mt, nullptr);
  }
  EXPECT_EQ(config->GetStreamCaps(0, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(config->GetNumberOfCapabilities(nullptr, &size), E_POINTER);
}

// Until SetFormat, the first format; SetFormat takes a type equal to one of the formats (not
// the same pointer) and refuses anything else.
TEST_P(EveryCodec, SetFormatTakesOnlyItsOwnFormats) {
  const CodecDescriptor& codec = CodecTable()[GetParam()];
  ComPtr<IBaseFilter> filter = Create(codec);
  ComPtr<IAMStreamConfig> config = Config(filter.Get());
  ASSERT_TRUE(config);

  AM_MEDIA_TYPE* current = nullptr;
  ASSERT_EQ(config->GetFormat(&current), S_OK);
  EXPECT_TRUE(MediaTypeIsFormat(*current, codec.formats[0]));
  // GetFormat hands the caller an allocated type, so each successful call here is paired with a
  // DeleteMediaType.
  DeleteMediaType(current);

  // The last format differs from the default first one wherever a codec has more than one, so the
  // GetFormat below shows that the choice took effect.
  const int last = static_cast<int>(codec.formats.size()) - 1;
  CMediaType copy = MediaTypeForFormat(codec.formats[last]);
  EXPECT_EQ(config->SetFormat(&copy), S_OK);
  ASSERT_EQ(config->GetFormat(&current), S_OK);
  EXPECT_TRUE(MediaTypeIsFormat(*current, codec.formats[last]));
  DeleteMediaType(current);

  // Another codec's format, or this format with one byte changed.
  const CodecDescriptor& other = CodecTable()[(GetParam() + 1) % CodecTable().size()];
  // A format of the next codec in the table; the modulo makes the last codec use the first one's.
  CMediaType foreign = MediaTypeForFormat(other.formats[0]);
  EXPECT_EQ(config->SetFormat(&foreign), SFX_E_FORMAT_NOT_OFFERED);
  CMediaType changed = MediaTypeForFormat(codec.formats[0]);
  // Flips the lowest bit of the little-endian field at offset 8, so a rate of 16000 would become
  // 16001 while the rest of the block still matches.
  changed.pbFormat[8] ^= 1;  // nAvgBytesPerSec
  EXPECT_EQ(config->SetFormat(&changed), SFX_E_FORMAT_NOT_OFFERED);
  EXPECT_EQ(config->SetFormat(nullptr), E_POINTER);
  ASSERT_EQ(config->GetFormat(&current), S_OK);
  EXPECT_TRUE(MediaTypeIsFormat(*current, codec.formats[last])) << "a refused SetFormat changes nothing";
  DeleteMediaType(current);
}

// Range leaves out its end, so indexes 0 to 14 run. The bound is a literal and has to follow the
// size of CodecTable().
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryCodec, ::testing::Range(0, 15));

TEST_F(CodecFilterTest, TakesPcmAndFloatInputAndRefusesCompressedAudio) {
  ComPtr<IBaseFilter> filter = Create(CodecTable()[7]);
  // CheckInputType is not part of IBaseFilter, so the test goes to the concrete class; the cast
  // holds because Create made one of the codec filters. Nothing needs to be connected for these
  // checks.
  auto* codec = static_cast<CCodecFilter*>(filter.Get());
  using harness::PcmType;
  // Integer samples of 8, 16, 24 and 32 bits and floats of 32 and 64 are taken, with one, two and
  // six channels.
  for (const CMediaType& mt : {PcmType(2, 44100, 16), PcmType(1, 8000, 8), PcmType(2, 48000, 24), PcmType(2, 48000, 32),
                               PcmType(2, 96000, 32, true), PcmType(1, 22050, 64, true),
                               PcmType(6, 48000, 16, false, true, 0x3F), PcmType(2, 44100, 32, true, true, 0x3)}) {
    EXPECT_EQ(codec->CheckInputType(&mt), S_OK);
  }
  // Compressed audio, and the codec's own output.
  CMediaType alaw = MediaTypeForFormat(CodecTable()[3].formats[0]);
  // Compressed audio has an error of its own, apart from the VFW_E_TYPE_NOT_ACCEPTED that the
  // malformed or non-audio types below get.
  EXPECT_EQ(codec->CheckInputType(&alaw), SFX_E_INPUT_NOT_PCM);
  CMediaType mp3 = MediaTypeForFormat(CodecTable()[7].formats[0]);
  EXPECT_EQ(codec->CheckInputType(&mp3), SFX_E_INPUT_NOT_PCM);
  // Not audio, or not a wave format block.
  CMediaType stream = PcmType(2, 44100, 16);
  stream.majortype = MEDIATYPE_Stream;
  EXPECT_EQ(codec->CheckInputType(&stream), VFW_E_TYPE_NOT_ACCEPTED);
  CMediaType noBlock = PcmType(2, 44100, 16);
  noBlock.formattype = FORMAT_None;
  EXPECT_EQ(codec->CheckInputType(&noBlock), VFW_E_TYPE_NOT_ACCEPTED);
  // A float of 16 bits, and an inconsistent block size.
  CMediaType float16 = PcmType(2, 44100, 16, true);
  EXPECT_EQ(codec->CheckInputType(&float16), VFW_E_TYPE_NOT_ACCEPTED);
  CMediaType badAlign = PcmType(2, 44100, 16);
  // Offset 12 is the low byte of nBlockAlign. Two channels of 16 bits need 2 * 2 = 4 bytes, so 3
  // contradicts the other fields.
  badAlign.pbFormat[12] = 3;
  EXPECT_EQ(codec->CheckInputType(&badAlign), VFW_E_TYPE_NOT_ACCEPTED);
}

// The harness graph: push source -> codec -> collecting sink, all connected by hand.
struct Chain {
  ComPtr<CPushSource> source = ComPtr<CPushSource>::Adopt(new CPushSource());
  ComPtr<CCollectSink> sink = ComPtr<CCollectSink>::Adopt(new CCollectSink());
  ComPtr<IBaseFilter> codec;
  ComPtr<IPin> codecIn, codecOut;

  explicit Chain(ComPtr<IBaseFilter> filter) : codec(std::move(filter)) {
    codecIn = harness::FindPin(codec.Get(), PINDIR_INPUT);
    codecOut = harness::FindPin(codec.Get(), PINDIR_OUTPUT);
  }
  // Also runs when a failed ASSERT leaves the test early. The filters stop first because a pin may
  // refuse to disconnect while its filter is active. Both links are then undone, since connected
  // pins hold references to each other and would keep the filters alive.
  ~Chain() {
    Stop();
    harness::Unplug(&source->Out(), codecIn.Get());
    harness::Unplug(codecOut.Get(), &sink->In());
  }
  // The input link is forced to the given type; the output link names none, so the pins settle on
  // what the codec offers. If the second step fails, the first link stays until the destructor.
  HRESULT Connect(const AM_MEDIA_TYPE& input) {
    HRESULT hr = source->Out().Connect(codecIn.Get(), &input);
    if (FAILED(hr)) return hr;
    return codecOut->Connect(&sink->In(), nullptr);
  }
  // Goes from the sink up to the source, so a filter is ready to receive before the one above it
  // can send. The first failure ends the sequence and is returned.
  HRESULT Pause() {
    HRESULT hr = sink->Pause();
    if (SUCCEEDED(hr)) hr = codec->Pause();
    if (SUCCEEDED(hr)) hr = source->Pause();
    return hr;
  }
  // Runs in the opposite order to Pause, so the supply of data ends first. A test may call it
  // before the destructor does, so the filters get stopped twice.
  void Stop() {
    source->Stop();
    codec->Stop();
    sink->Stop();
  }
};

// 440 Hz left, 1000 Hz right, s16.
std::vector<BYTE> TwoTone(int frames, int rate) {
  // An amplitude of 16000 / 32767 is a little under half of full scale, which leaves headroom in
  // 16 bits.
  return PcmBytes(Tones(2, rate, frames, 16000 / 32767.0), SampleType::S16);
}

// What the filter delivers is what the core makes of the same input, and the media times run
// without gaps from 0 to the frames consumed.
TEST_F(CodecFilterTest, StreamsTheCoresBytesWithContiguousMediaTimes) {
  // Half a second: 22050 frames of 4 bytes are 88200 bytes, which the loops below cut into ten
  // pieces of 8192 and one of 6280, with no frame split.
  const std::vector<BYTE> pcm = TwoTone(22050, 44100);
  for (int codecIndex : {0, 1, 5, 7, 9, 12}) {
    const CodecDescriptor& codec = CodecTable()[codecIndex];
    const FormatDescriptor& format = codec.formats.back();
    SCOPED_TRACE(format.label);
    std::vector<BYTE> expected;
    long long expectedFrames = 0;
    {
      PcmFormat in;
      in.channels = 2;
      in.sampleRate = 44100;
      in.blockAlign = 4;
      // The reference run: the encoder core is driven directly, with no filter or pins around it.
      EncoderCore core;
      ASSERT_EQ(core.Open(in, codec, format), S_OK);
      // The cut matches the one used for the filter below, so both runs see the same buffer
      // boundaries.
      for (std::size_t at = 0; at < pcm.size(); at += 8192) {
        ASSERT_EQ(core.Write(pcm.data() + at, std::min<std::size_t>(8192, pcm.size() - at)), S_OK);
      }
      ASSERT_EQ(core.Finish(), S_OK);
      // Copied out because the core ends with this block, while the bytes are compared after the
      // filter has run.
      expected.assign(core.Output().begin(), core.Output().end());
      expectedFrames = core.FramesConsumed();
    }

    Chain chain(Create(codec));
    ComPtr<IAMStreamConfig> config = Config(chain.codec.Get());
    CMediaType want = MediaTypeForFormat(format);
    // Set before connecting, so that the output link is made with this format and not with the
    // codec's first one.
    ASSERT_EQ(config->SetFormat(&want), S_OK);
    ASSERT_EQ(chain.Connect(harness::PcmType(2, 44100, 16)), S_OK);
    EXPECT_TRUE(MediaTypeIsFormat(chain.sink->In().CurrentMediaType(), format));
    ASSERT_EQ(chain.Pause(), S_OK);
    // In units of 100 ns: 22050 * 10,000,000 / 44100 = 5,000,000, or half a second. Multiplying
    // first keeps the division from cutting the result to 0, and the product needs 64 bits.
    const REFERENCE_TIME length = static_cast<REFERENCE_TIME>(pcm.size() / 4) * 10'000'000 / 44100;
    ASSERT_EQ(chain.source->Out().DeliverNewSegment(0, length, 1.0), S_OK);
    for (std::size_t at = 0; at < pcm.size(); at += 8192) {
      ASSERT_EQ(chain.source->Push(pcm.data() + at, std::min<std::size_t>(8192, pcm.size() - at)), S_OK);
    }
    // Plays the part of Finish in the reference run: the bytes can only match if the codec sends
    // on what it still holds at the end of the stream.
    ASSERT_EQ(chain.source->Out().DeliverEndOfStream(), S_OK);
    // Stops the chain before the sink's records are read, so nothing is still being delivered.
    chain.Stop();
    EXPECT_EQ(chain.sink->segmentStop, length) << "the stream's length goes on downstream";
    EXPECT_EQ(chain.sink->endOfStreams, 1);
    EXPECT_EQ(chain.sink->bytes, expected);
    ASSERT_FALSE(chain.sink->mediaTimes.empty());
    LONGLONG at = 0;
    // A buffer starts where the one before it ended. An empty span is allowed, as for output that
    // no new input frames belong to.
    for (const auto& [start, end] : chain.sink->mediaTimes) {
      EXPECT_EQ(start, at);
      EXPECT_GE(end, start);
      at = end;
    }
    EXPECT_EQ(at, expectedFrames);
  }
}

// SetFormat on a connected pin reconnects the peer with the new type; a peer that refuses it
// keeps the old connection, and the call fails.
TEST_F(CodecFilterTest, SetFormatReconnectsAndKeepsTheOldConnectionWhenThePeerRefuses) {
  const CodecDescriptor& codec = CodecTable()[7];
  Chain chain(Create(codec));
  ASSERT_EQ(chain.Connect(harness::PcmType(2, 44100, 16)), S_OK);
  // No SetFormat has been called yet, so the link carries the codec's first format.
  EXPECT_TRUE(MediaTypeIsFormat(chain.sink->In().CurrentMediaType(), codec.formats[0]));
  ComPtr<IAMStreamConfig> config = Config(chain.codec.Get());

  CMediaType second = MediaTypeForFormat(codec.formats[17]);
  ASSERT_EQ(config->SetFormat(&second), S_OK);
  // The sink's pin reports the new type although the test did not reconnect anything itself.
  EXPECT_TRUE(MediaTypeIsFormat(chain.sink->In().CurrentMediaType(), codec.formats[17]));

  // Refuses this one format and takes the others, so going back to the previous format remains
  // possible.
  chain.sink->accept = [&](const AM_MEDIA_TYPE& mt) { return !MediaTypeIsFormat(mt, codec.formats[3]); };
  CMediaType refused = MediaTypeForFormat(codec.formats[3]);
  EXPECT_TRUE(FAILED(config->SetFormat(&refused)));
  EXPECT_TRUE(chain.sink->In().IsConnected());
  EXPECT_TRUE(MediaTypeIsFormat(chain.sink->In().CurrentMediaType(), codec.formats[17]));
  AM_MEDIA_TYPE* current = nullptr;
  ASSERT_EQ(config->GetFormat(&current), S_OK);
  // The refusal leaves the pin's own choice at the previous format as well, so GetFormat and the
  // connection still agree.
  EXPECT_TRUE(MediaTypeIsFormat(*current, codec.formats[17]));
  DeleteMediaType(current);

  // Not while the filter runs.
  ASSERT_EQ(chain.Pause(), S_OK);
  CMediaType first = MediaTypeForFormat(codec.formats[0]);
  // A paused filter counts as not stopped. The codec offers this format and the sink would take
  // it, so the state is what makes the call fail.
  EXPECT_EQ(config->SetFormat(&first), VFW_E_NOT_STOPPED);
}

}  // namespace
