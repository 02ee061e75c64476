// The catalogue table: counts, order, and every field recomputed from the codecs' rules.
#include "codecs/codec_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The BYTE casts keep the low eight bits, so bytes come out lowest first whatever the host's
// order: Le16(320) gives 40 01. A value over 65535 would lose its upper half silently.
std::vector<BYTE> Le16(unsigned v) { return {BYTE(v), BYTE(v >> 8)}; }
std::vector<BYTE> Le32(unsigned v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Reads two digits per byte in the order written; an odd last digit is dropped, and a pair that
// does not start with a hex digit makes std::stoi throw.
std::vector<BYTE> Hex(const std::string& h) {
  std::vector<BYTE> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(BYTE(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

bool IsMpeg1Rate(unsigned r) { return r == 32000 || r == 44100 || r == 48000; }

// The WAVEFORMATEX the rules give for a format: everything but the rate, channels and bit rate
// follows from those three.
struct Expected {
  unsigned align, avg, bits;
  std::vector<BYTE> extra;
};

// Never reads the block align, byte rate, bits or extra bytes of the format under test, so
// comparing against them is a real check. PCM is the one kind that also needs the encoder name, to
// tell 8 bits from 16.
Expected Compute(const CodecDescriptor& codec, const FormatDescriptor& f) {
  const unsigned ch = f.wave.nChannels, rate = f.wave.nSamplesPerSec;
  const unsigned br = static_cast<unsigned>(f.settings.bitRate);
  // The block doubles with each rate step and scales with the channels: 44100 Hz stereo gives 1024
  // * 2 = 2048 bytes.
  const auto adpcmAlign = [&] { return (rate <= 11025 ? 256u : rate <= 22050 ? 512u : 1024u) * ch; };
  switch (codec.kind) {
    case CodecKind::Pcm: {
      const unsigned bits = std::string(f.settings.encoder) == "pcm_u8" ? 8 : 16;
      return {ch * bits / 8, rate * ch * bits / 8, bits, {}};
    }
    case CodecKind::ImaAdpcm: {
      // Each channel spends 4 header bytes, which already hold one sample; the rest is two samples
      // a byte. For 2048 bytes in stereo that is 2040 + 1 = 2041 samples, and 44100 * 2048 / 2041
      // truncates to 44251 bytes a second.
      const unsigned a = adpcmAlign(), spb = (a - 4 * ch) * 2 / ch + 1;
      return {a, rate * a / spb, 4, Le16(spb)};
    }
    case CodecKind::MsAdpcm: {
      // Here the header takes 7 bytes a channel and holds two samples, so the same 2048-byte
      // stereo block carries 2034 + 2 = 2036.
      const unsigned a = adpcmAlign(), spb = (a - 7 * ch) * 2 / ch + 2;
      return {a, rate * a / spb, 4,
              Cat({Le16(spb), Hex("0700000100000002"
                                  "00ff00000000c000"
                                  "4000f0000000cc01"
                                  "30ff880118ff")})};
    }
    case CodecKind::ALaw:
    case CodecKind::MuLaw: return {ch, rate * ch, 8, {}};
    // 65 bytes carry 320 samples. Multiplying before dividing matters in integers: 8000 * 65 / 320
    // is 1625, while 65 / 320 first would be 0.
    case CodecKind::Gsm: return {65, rate * 65 / 320, 0, Le16(320)};
    case CodecKind::G7231: return {24, 800, 0, Hex("0200ce9a32f7a2aedeac")};
    case CodecKind::Mp3: {
      // A frame has 1152 samples at the MPEG-1 rates and 576 below them; divided by 8 bits that
      // gives 144 or 72. At 128000 bit/s and 44100 Hz the frame size is 417 bytes, the fraction
      // dropped.
      const unsigned k = IsMpeg1Rate(rate) ? 144 : 72;
      return {1, br / 8, 0, Cat({Le16(1), Le32(0), Le16(k * br / rate), Le16(1), Le16(1105)})};
    }
    case CodecKind::Mp2:
      return {1, br / 8, 0,
              Cat({Le16(2), Le32(br), Le16(ch == 2 ? 1 : 8), Le16(0), Le16(1), Le16(IsMpeg1Rate(rate) ? 0x10 : 0),
                   Le32(0), Le32(0)})};
    case CodecKind::Wma1:
    case CodecKind::Wma2: {
      const bool v1 = codec.kind == CodecKind::Wma1;
      // The versions differ at 32000 Hz only: 1024 samples for version 1, 2048 for version 2.
      const unsigned frame = rate <= 16000 ? 512 : (rate <= 22050 || (v1 && rate == 32000)) ? 1024 : 2048;
      // The bytes one frame takes at the bit rate, rounded down: 64000 bit/s at 44100 Hz gives
      // 371. Version 2 repeats this value in its extra bytes.
      const unsigned a = static_cast<unsigned>(1ull * br * frame / (8ull * rate));
      return {a, br / 8, 16, v1 ? Cat({Le16(frame), Le16(1)}) : Cat({Le32(frame), Le16(1), Le32(a)})};
    }
    // 16 bits for the decoded samples, as FFmpeg writes them; FFmpeg's reader needs it to trust 'fact'.
    case CodecKind::Ac3: return {rate == 44100 ? 2u : br * 1536 / (8 * rate), br / 8, 16, {}};
    case CodecKind::Aac: return {1, br / 8, 16, {}};
  }
  return {};
}

TEST(CodecTable, HoldsTheThirteenCodecsThenTheAllCoresTwinsInListOrder) {
  const auto table = CodecTable();
  // Fatal on purpose: the loops below index the table up to 14, and the expected arrays have 15
  // entries.
  ASSERT_EQ(table.size(), 15u);
  const std::size_t counts[] = {20, 10, 10, 10, 10, 4, 1, 26, 25, 10, 15, 16, 15, 26, 15};
  const char16_t* names[] = {u"PCM",
                             u"IMA ADPCM",
                             u"MS ADPCM",
                             u"A-law (G.711)",
                             u"u-law (G.711)",
                             u"GSM 6.10",
                             u"G.723.1",
                             u"MPEG Layer-3 (LAME)",
                             u"MPEG Layer-2 (TwoLAME)",
                             u"WMA Version 1 (FFmpeg)",
                             u"WMA Version 2 (FFmpeg)",
                             u"AC-3 (A/52)",
                             u"AAC (ADTS)",
                             u"MPEG Layer-3 (LAME, all cores)",
                             u"AAC (ADTS, all cores)"};
  const WORD tags[] = {0x0001, 0x0011, 0x0002, 0x0006, 0x0007, 0x0031, 0x0042, 0x0055,
                       0x0050, 0x0160, 0x0161, 0x2000, 0x00FF, 0x0055, 0x00FF};
  std::size_t total = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].index, static_cast<int>(i));
    EXPECT_EQ(table[i].formats.size(), counts[i]);
    EXPECT_EQ(std::u16string(table[i].friendlyName), std::u16string(names[i]));
    EXPECT_EQ(table[i].formatTag, tags[i]);
    total += table[i].formats.size();
  }
  // The first thirteen codecs give 172 formats, and the twins count theirs again: 26 + 15 = 41.
  EXPECT_EQ(total, 213u);

  // The twins offer exactly their serial codec's formats; only the twins and the codecs whose
  // segments splice into the serial encode's equal are cut into segments.
  for (const auto& [twin, serial] : {std::pair{13, 7}, std::pair{14, 12}}) {
    // Compares pointers, so a twin must share its serial codec's array; an equal copy would fail.
    EXPECT_EQ(table[twin].formats.data(), table[serial].formats.data());
    EXPECT_EQ(table[twin].formats.size(), table[serial].formats.size());
    EXPECT_EQ(table[twin].kind, table[serial].kind);
    EXPECT_TRUE(table[twin].splice.enabled);
    EXPECT_FALSE(table[serial].splice.enabled);
  }
  EXPECT_STREQ(table[13].options, "reservoir=0");
  EXPECT_EQ(table[7].options, nullptr);
  for (int i : {0, 1, 2, 3, 4, 8, 9, 10, 11}) EXPECT_TRUE(table[i].splice.enabled) << i;
  for (int i : {5, 6}) EXPECT_FALSE(table[i].splice.enabled) << i;
  // PCM and G.711 cost less to encode than to cut: serial unless a test or benchmark asks.
  for (int i : {0, 3, 4}) EXPECT_TRUE(table[i].splice.serialByDefault) << i;
  for (int i : {1, 2, 8, 9, 10, 11, 13, 14}) EXPECT_FALSE(table[i].splice.serialByDefault) << i;
}

// Labels need to differ only within one codec, hence the fresh set per codec; twins share labels
// and are told apart by class id.
TEST(CodecTable, ClassIdsAndLabelsAreUnique) {
  std::set<std::string> clsids;
  for (const CodecDescriptor& c : CodecTable()) {
    clsids.insert(GuidToString(c.clsid));
    std::set<std::string> labels;
    for (const FormatDescriptor& f : c.formats) labels.insert(f.label);
    EXPECT_EQ(labels.size(), c.formats.size()) << c.index;
  }
  EXPECT_EQ(clsids.size(), CodecTable().size());
}

TEST(CodecTable, EveryFormatFollowsItsCodecsRules) {
  for (const CodecDescriptor& c : CodecTable()) {
    for (std::size_t i = 0; i < c.formats.size(); ++i) {
      const FormatDescriptor& f = c.formats[i];
      SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(i) + " " + f.label);
      const Expected e = Compute(c, f);
      EXPECT_EQ(f.wave.wFormatTag, c.formatTag);
      EXPECT_EQ(f.wave.nBlockAlign, e.align);
      EXPECT_EQ(f.wave.nAvgBytesPerSec, e.avg);
      EXPECT_EQ(f.wave.wBitsPerSample, e.bits);
      EXPECT_EQ(f.wave.cbSize, f.extra.size());
      EXPECT_EQ(std::vector<BYTE>(f.extra.begin(), f.extra.end()), e.extra);
      // The label is made from the fields the way the dialog makes it.
      char label[64];
      // Both divisions truncate: 44100 Hz shows as 44 kHz, and 176400 bytes a second as 1411 kbps.
      std::snprintf(label, sizeof label, "%s - %d kHz - %d kbps", f.wave.nChannels == 1 ? "Mono" : "Stereo",
                    int(f.wave.nSamplesPerSec / 1000), int(f.wave.nAvgBytesPerSec * 8 / 1000));
      EXPECT_STREQ(f.label, label);
      // The encoder is one of the codec's, and only the bit-rate codecs get a bit rate.
      bool known = false;
      // Null entries in the encoder list are skipped first, because building a std::string from
      // null is undefined.
      for (const char* encoder : c.encoders) known |= encoder != nullptr && std::string(encoder) == f.settings.encoder;
      EXPECT_TRUE(known);
      const bool bitRateCodec = c.kind == CodecKind::Mp3 || c.kind == CodecKind::Mp2 || c.kind == CodecKind::Wma1 ||
                                c.kind == CodecKind::Wma2 || c.kind == CodecKind::Ac3 || c.kind == CodecKind::Aac;
      // G.723.1 needs its own value: its 800 bytes a second would give 6400, not 6300.
      const long long bitRate = bitRateCodec ? 8ll * f.wave.nAvgBytesPerSec : c.kind == CodecKind::G7231 ? 6300 : 0;
      EXPECT_EQ(f.settings.bitRate, bitRate);
      const bool adpcm = c.kind == CodecKind::ImaAdpcm || c.kind == CodecKind::MsAdpcm;
      EXPECT_EQ(f.settings.blockSize, adpcm ? f.wave.nBlockAlign : 0);
      const bool strict = c.kind == CodecKind::Gsm && f.wave.nSamplesPerSec != 8000;
      EXPECT_EQ(f.settings.strict, strict ? -1 : kStrictDefault);
      // Findings: AAC with blocks of 1 must stay at or below 8 x rate bits a second.
      if (c.kind == CodecKind::Aac) {
        EXPECT_LE(f.settings.bitRate, 8ll * f.wave.nSamplesPerSec);
      }
    }
  }
}

}  // namespace
