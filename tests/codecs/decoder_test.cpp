// The audio decoder: which tags and streams it takes, the graph the render builds with it, and
// what a compressed source decodes to through that graph.
#include <gtest/gtest.h>

#include <set>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "wav_builder.h"
#include "dshow/av_stream_format.h"
#include "codecs/codec_table.h"
#include "codecs/codecs.h"
#include "codecs/decoder_filter.h"
#include "codecs/decoder_tags.h"
#include "com_fixture.h"
#include "dshow/dshow.h"
#include "filters/byte_source.h"
#include "demux/demux.h"
#include "filters/filters.h"
#include "filters/wave_header_parser.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

using wavetest::Bytes;
using wavetest::operator+;

// --- the tag table ---

TEST(DecoderTags, EachTagIsTheCodecLibavformatReadsItAs) {
  // av_codec_get_id walks its tables until it meets a null pointer, so the list must end with one.
  // With only the RIFF audio tags in it, an id is looked up as a WAV file's tag would be.
  const AVCodecTag* const riff[] = {avformat_get_riff_audio_tags(), nullptr};
  std::set<WORD> seen;
  for (const DecoderTag& t : DecoderTags()) {
    SCOPED_TRACE(t.tag);
    EXPECT_TRUE(seen.insert(t.tag).second) << "listed twice";
    // Both sides must name the same codec id: a tag that libavformat's table lacks comes back as
    // AV_CODEC_ID_NONE and fails here unless the entry says the same.
    EXPECT_EQ(av_codec_get_id(riff, t.tag), t.codecId);
    EXPECT_NE(t.codecId, AV_CODEC_ID_PCM_S16LE);
  }
  // Every format the catalogue writes is among them.
  for (const CodecDescriptor& c : CodecTable()) {
    // Plain PCM is the one catalogue format left out, since it needs no decoding; the lookups
    // after the loop check that its tag finds no codec.
    if (c.formatTag == WAVE_FORMAT_PCM) continue;
    EXPECT_NE(DecoderCodecForTag(c.formatTag), AV_CODEC_ID_NONE) << c.formatTag;
  }
  EXPECT_EQ(DecoderCodecForTag(WAVE_FORMAT_PCM), AV_CODEC_ID_NONE);
  EXPECT_EQ(DecoderCodecForTag(WAVE_FORMAT_IEEE_FLOAT), AV_CODEC_ID_NONE);
  EXPECT_EQ(DecoderCodecForTag(0x566F), AV_CODEC_ID_NONE);  // Vorbis: no packets in a WAV file
}

// Ties the decoder's table to the parser: each tag goes into a small WAV file built in memory,
// with 64 zero bytes of data, and the parser must read it and mark it as compressed. A tag added
// to the table but unknown to the parser fails here under its own trace.
TEST(DecoderTags, TheWaveParserOffersEveryTagTheDecoderTakes) {
  for (const DecoderTag& t : DecoderTags()) {
    SCOPED_TRACE(t.tag);
    const Bytes file = wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(t.tag, 1, 8000, 1, 4, true)) +
                                      wavetest::Chunk("data", wavetest::Zeros(64)));
    CMemoryByteSource src(file.data(), file.size());
    WaveStreamInfo info;
    ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
    EXPECT_TRUE(info.compressed);
  }
}

// --- the types it takes ---

class DecoderTypes : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterAudioDecoder(registry);
  }
  // Makes a new filter for each question, so no answer depends on an earlier type, and asks
  // CheckInputType directly without connecting a pin.
  HRESULT Check(const AM_MEDIA_TYPE& mt) {
    ComPtr<IBaseFilter> f;
    EXPECT_EQ(CoCreateInstance(CLSID_AudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(f.GetAddressOf())), S_OK);
    // The cast is unchecked: it holds only while CLSID_AudioDecoder is registered to make a
    // CAudioDecoderFilter.
    auto* decoder = static_cast<CAudioDecoderFilter*>(f.Get());
    return decoder->CheckInputType(&mt);
  }
};

CMediaType WaveType(const Bytes& fmt) {
  CMediaType mt;
  mt.majortype = MEDIATYPE_Audio;
  // The tag is the first two bytes of the format block, low byte first: 0x55, 0x00 gives 0x0055.
  // The block must therefore hold at least two bytes. An extensible format gets its subtype from
  // 0xFFFE itself, not from the format inside it.
  mt.subtype = MediaSubtypeFromTag(static_cast<WORD>(fmt[0] | (fmt[1] << 8)));
  mt.formattype = FORMAT_WaveFormatEx;
  EXPECT_EQ(mt.SetFormat(fmt.data(), static_cast<ULONG>(fmt.size())), S_OK);
  return mt;
}

CMediaType AvStreamType(AVCodecID id, int channels, int rate, const Bytes& extradata = {}) {
  // The braces zero whatever is not set below, so the block's contents do not depend on what was
  // on the stack.
  AV_STREAM_FORMAT f{};
  f.wfx.nChannels = static_cast<WORD>(channels);
  f.wfx.nSamplesPerSec = static_cast<DWORD>(rate);
  f.codecId = id;
  f.format = -1;
  f.durationSamples = -1;
  f.extradataSize = static_cast<uint32_t>(extradata.size());
  // The extradata follows the structure directly in one block, and extradataSize tells the reader
  // how much to expect: with 34 bytes of it the block is sizeof f + 34 bytes long.
  Bytes block(reinterpret_cast<const BYTE*>(&f), reinterpret_cast<const BYTE*>(&f) + sizeof f);
  block.insert(block.end(), extradata.begin(), extradata.end());
  CMediaType mt;
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = AvStreamSubtype(id);
  mt.formattype = FORMAT_AvStream;
  EXPECT_EQ(mt.SetFormat(block.data(), static_cast<ULONG>(block.size())), S_OK);
  return mt;
}

TEST_F(DecoderTypes, TakesCompressedWaveFormatsAndNeverPlainPcm) {
  // The extra bytes are 0x03F9, or 1017, the samples in an IMA ADPCM block: 1024 bytes less 4 of
  // header for each of 2 channels leaves 1016, which is 1016 samples a channel at 4 bits, plus the
  // one in the header.
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x0011, 2, 22050, 1024, 4, true, {0xF9, 0x03}))), S_OK);
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x0006, 1, 8000, 1, 8, true))), S_OK);
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x0055, 2, 44100, 1, 0, true))), S_OK);
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x00FF, 2, 44100, 1, 0, true))), S_OK);
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x0001, 2, 44100, 4, 16, true))), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x0003, 2, 44100, 8, 32, true))), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0xFFFE, 2, 44100, 4, 16, true, wavetest::ExtensibleExtra(16, 3, 1, {})))),
            VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x4321, 1, 8000, 1, 8, true))), VFW_E_TYPE_NOT_ACCEPTED);
  // G.723.1 at a rate its decoder does not open with.
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x0042, 1, 8000, 24, 0, true))), S_OK);
  // Only the channel count differs from the accepted type above, 1 against 0, so the refusal comes
  // from the count and not from the tag.
  EXPECT_EQ(Check(WaveType(wavetest::Fmt(0x0042, 0, 8000, 24, 0, true))), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST_F(DecoderTypes, TakesTheDemultiplexersStreamsOfAnyDecodableCodec) {
  // Uncompressed samples are accepted here though the plain PCM wave tag is refused: big-endian
  // and signed 8-bit data still have to be converted.
  EXPECT_EQ(Check(AvStreamType(AV_CODEC_ID_PCM_S24BE, 2, 48000)), S_OK);
  EXPECT_EQ(Check(AvStreamType(AV_CODEC_ID_PCM_S8, 1, 8000)), S_OK);
  EXPECT_EQ(Check(AvStreamType(AV_CODEC_ID_PCM_F32BE, 2, 44100)), S_OK);
  EXPECT_EQ(Check(AvStreamType(AV_CODEC_ID_MP3, 2, 44100)), S_OK);
  EXPECT_EQ(Check(AvStreamType(AV_CODEC_ID_NONE, 2, 44100)), VFW_E_TYPE_NOT_ACCEPTED);
  // A subtype that does not name the block's codec.
  CMediaType mismatched = AvStreamType(AV_CODEC_ID_MP3, 2, 44100);
  // Only the subtype changes; the block goes on naming MP3, so the two disagree.
  mismatched.subtype = AvStreamSubtype(AV_CODEC_ID_FLAC);
  EXPECT_EQ(Check(mismatched), VFW_E_TYPE_NOT_ACCEPTED);
  // A block that claims more extradata than it holds.
  CMediaType cut = AvStreamType(AV_CODEC_ID_FLAC, 2, 44100, Bytes(34, 0));
  // The block still states 34 bytes of extradata but now ends after 24 of them. The allocation
  // itself is not touched.
  cut.cbFormat -= 10;
  EXPECT_EQ(Check(cut), VFW_E_TYPE_NOT_ACCEPTED);
  // Puts the size back so that it matches the allocation again before the media type is destroyed.
  cut.cbFormat += 10;
}

// --- through the graph ---

// The job's graph on the real filters, with the decoder registered as the system has it.
class DecoderGraph : public ComFixture {
 protected:
  // Filters are created by class id, so both those that Convert adds and those that the render
  // brings in must be registered here. The decoder is registered for the PCM test as well, which
  // makes its absence from that chain the graph's choice.
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterBuiltInFilters(registry);
    RegisterAvDemultiplexer(registry);
    RegisterInstalledCodecs(registry);
    RegisterAudioDecoder(registry);
  }

  // Gives null when the class cannot be created, and the graph is then left as it was.
  static ComPtr<IBaseFilter> Add(IGraphBuilder* graph, const CLSID& clsid, const char16_t* name) {
    ComPtr<IBaseFilter> f;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(f.GetAddressOf())))) return nullptr;
    graph->AddFilter(f.Get(), name);
    return f;
  }

  // Gives the first pin of the wanted direction, connected or not, or null when the filter has
  // none. A filter with several outputs is therefore followed through its first one only.
  static ComPtr<IPin> PinOf(IBaseFilter* f, PIN_DIRECTION wanted) {
    ComPtr<IEnumPins> pins;
    f->EnumPins(pins.GetAddressOf());
    // Next stores a new reference over the pointer, so the pin of the previous round has to be
    // released first.
    for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
      PIN_DIRECTION dir;
      pin->QueryDirection(&dir);
      if (dir == wanted) return pin;
    }
    return nullptr;
  }

  // The classes along the connections from a filter, downstream.
  static std::vector<CLSID> ChainFrom(IBaseFilter* first) {
    std::vector<CLSID> chain;
    ComPtr<IBaseFilter> f(first);
    // Each class is recorded before its output is looked at, so the last filter is in the list
    // too. The walk ends at a filter with no output pin or with an unconnected one.
    while (f) {
      CLSID clsid{};
      f->GetClassID(&clsid);
      chain.push_back(clsid);
      ComPtr<IPin> out = PinOf(f.Get(), PINDIR_OUTPUT), peer;
      if (!out || FAILED(out->ConnectedTo(peer.GetAddressOf()))) break;
      PIN_INFO info{};
      peer->QueryPinInfo(&info);
      // QueryPinInfo hands back the filter with a reference that the caller owns. Adopt takes it
      // over without adding another, which would never be released.
      f = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    }
    return chain;
  }

  // The job's four filters, the render, the run to completion. The chain comes back.
  std::vector<CLSID> Convert(const std::string& source, const std::string& dest, const CodecDescriptor& codec,
                             HRESULT* result) {
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(graph.GetAddressOf())),
              S_OK);
    // The filters are in the graph before RenderFile is called, so the render can connect these
    // instances instead of making its own.
    ComPtr<IBaseFilter> wavDest = Add(graph.Get(), CLSID_WavDest, u"WavDest");
    ComPtr<IBaseFilter> codecFilter = Add(graph.Get(), codec.clsid, u"ACM Codec");
    ComPtr<IBaseFilter> parser = Add(graph.Get(), CLSID_WAVEParser, u"Parser");
    ComPtr<IBaseFilter> writer = Add(graph.Get(), CLSID_FileWriter, u"File Writer");
    ComPtr<IFileSinkFilter> sink;
    EXPECT_EQ(writer.As(&sink), S_OK);
    // Each byte becomes one UTF-16 unit, which is right for ASCII paths only.
    const std::u16string wideDest(dest.begin(), dest.end()), wideSource(source.begin(), source.end());
    sink->SetFileName(wideDest.c_str(), nullptr);
    *result = graph->RenderFile(wideSource.c_str(), nullptr);
    if (FAILED(*result)) return {};
    // RenderFile adds the source filter itself, so nothing here holds a pointer to it. It is found
    // backwards, as the filter whose pin feeds the parser's input.
    ComPtr<IPin> parserIn = PinOf(parser.Get(), PINDIR_INPUT), sourcePin;
    EXPECT_EQ(parserIn->ConnectedTo(sourcePin.GetAddressOf()), S_OK);
    PIN_INFO info{};
    sourcePin->QueryPinInfo(&info);
    const ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    const std::vector<CLSID> chain = ChainFrom(source.Get());

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    EXPECT_EQ(graph.As(&control), S_OK);
    EXPECT_EQ(graph.As(&events), S_OK);
    *result = control->Run();
    // Run may return S_FALSE when the graph is still on its way to running, so any success code
    // goes on to the wait.
    if (SUCCEEDED(*result)) {
      LONG code = 0;
      // Waits for at most 30 seconds. On a timeout the code is not EC_COMPLETE, so the result
      // becomes E_FAIL.
      events->WaitForCompletion(30000, &code);
      *result = code == EC_COMPLETE ? S_OK : E_FAIL;
      // An abort carries its HRESULT as the event's first parameter. The queue is read for it, and
      // the general E_FAIL stays only if no such event is found.
      if (code == EC_ERRORABORT) {
        LONG c;
        LONG_PTR p1, p2;
        while (events->GetEvent(&c, &p1, &p2, 0) == S_OK) {
          if (c == EC_ERRORABORT) *result = static_cast<HRESULT>(p1);
          // Event parameters can own memory or references, so each event fetched is freed,
          // whatever its code.
          events->FreeEventParams(c, p1, p2);
        }
      }
      control->Stop();
    }
    return chain;
  }

  // The name must match friendlyName exactly; when none does, the first codec of the table is
  // returned and the test goes on with that one.
  static const CodecDescriptor& CodecNamed(const char16_t* name) {
    for (const CodecDescriptor& c : CodecTable())
      if (std::u16string(c.friendlyName) == name) return c;
    return CodecTable()[0];
  }

  // Counts the frames of a WAV file: its stream time base is one sample, so duration_ts is the
  // length in frames. A failed ffprobe gives -1, which is below every length the tests accept.
  static long long Samples(const std::string& path) {
    const ProcessResult r = RunProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "stream=duration_ts", "-of", "csv=p=0", path});
    return r.status == 0 ? std::atoll(r.out.c_str()) : -1;
  }

  TempDir dir_;
};

TEST_F(DecoderGraph, TheRenderPutsTheDecoderBetweenParserAndCodec) {
  const std::string source = dir_.File("ima.wav"), dest = dir_.File("out.wav");
  ASSERT_EQ(
      RunProcess({"sox", "-n", "-r", "22050", "-c", "2", "-e", "ima-adpcm", source, "synth", "0.5", "sine", "440"}).status,
      0);
  const CodecDescriptor& mp3 = CodecNamed(u"MPEG Layer-3 (LAME)");
  HRESULT hr = E_FAIL;
  const std::vector<CLSID> chain = Convert(source, dest, mp3, &hr);
  EXPECT_EQ(hr, S_OK);
  const std::vector<CLSID> expected = {CLSID_AsyncReader, CLSID_WAVEParser, CLSID_AudioDecoder,
                                       mp3.clsid,         CLSID_WavDest,    CLSID_FileWriter};
  ASSERT_EQ(chain.size(), expected.size());
  // Comparing the ids as text makes a failure print both classes, with the position in the chain.
  for (std::size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(GuidToString(chain[i]), GuidToString(expected[i])) << i;
  // 0.5 s at the codec's first format's rate, plus the encoder's priming and framing.
  const FormatDescriptor& f = mp3.formats[0];
  const long long expectedFrames = f.wave.nSamplesPerSec / 2;
  const long long got = Samples(dest);
  EXPECT_GE(got, expectedFrames);
  // For a first format at 44100 Hz the bounds would be 22050 and 22050 + 1105 + 1152 = 24307
  // frames.
  EXPECT_LE(got, expectedFrames + 1105 + 1152);
}

TEST_F(DecoderGraph, APcmSourceGetsNoDecoder) {
  const std::string source = dir_.File("pcm.wav"), dest = dir_.File("out.wav");
  ASSERT_EQ(RunProcess({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", source, "synth", "0.2", "sine", "440"}).status,
            0);
  const CodecDescriptor& alaw = CodecNamed(u"A-law (G.711)");
  HRESULT hr = E_FAIL;
  const std::vector<CLSID> chain = Convert(source, dest, alaw, &hr);
  EXPECT_EQ(hr, S_OK);
  // Five filters: reader, parser, codec, WavDest and writer. Index 2 is the place right after the
  // parser, where a decoder would stand.
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(GuidToString(chain[2]), GuidToString(alaw.clsid));
}

// A WAV file with the 'fact' count decodes to exactly that many frames, whatever its last
// block holds beyond it.
TEST_F(DecoderGraph, TheFactCountIsTheDecodedLength) {
  const std::string source = dir_.File("ms.wav"), dest = dir_.File("out.wav");
  ASSERT_EQ(
      RunProcess({"sox", "-n", "-r", "11025", "-c", "1", "-e", "ms-adpcm", source, "synth", "0.3", "sine", "440"}).status,
      0);
  HRESULT hr = E_FAIL;
  Convert(source, dest, CodecNamed(u"PCM"), &hr);  // PCM's first format: 8 kHz mono 8-bit
  EXPECT_EQ(hr, S_OK);
  // 0.3 s at 8000 Hz is 2400 frames. The 2 frames either way leave room for rounding in the
  // conversion from 11025 Hz, while padding decoded from the last block would add more.
  EXPECT_NEAR(static_cast<double>(Samples(dest)), 0.3 * 8000, 2.0);
}

// Compressed data that no frame can be found in fails the run with one code naming the format.
TEST_F(DecoderGraph, AStreamWithNothingDecodableFailsNamingItsFormat) {
  const std::string source = dir_.File("noise.wav"), dest = dir_.File("out.wav");
  Bytes noise(20000);
  std::uint32_t x = 12345;
  // The shift binds before the mask, so each byte is 0 to 15, and an MPEG frame header needs a
  // byte of 0xFF. The fixed seed gives the same data on every run.
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24 & 0x0F);  // no sync word
  wavetest::WriteFile(source, wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(0x0055, 2, 44100, 1, 0, true)) +
                                             wavetest::Chunk("data", noise)));
  // Starts as success, so the failure expected below can only have come from Convert, which
  // reports a failed render and a failed run through the same result.
  HRESULT hr = S_OK;
  Convert(source, dest, CodecNamed(u"PCM"), &hr);
  EXPECT_EQ(hr, SfxUndecodableSource(0x0055));
}

}  // namespace
