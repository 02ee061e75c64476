/*
 * Looks a display name up in a fixed table and returns a copy of that row's names, or builds a
 * short name from the letters and digits of a name the table lacks. Nothing here changes after
 * start-up, so the order of calls does not matter.
 */
#include "codec_names.h"

#include <cctype>

namespace {
struct NamedCodec {
  const char* displayName;
  // The inner braces of each row fill CodecNames by position: short name, aliases, kbps, cores.
  // Reordering that struct's members would shift the values here.
  CodecNames names;
};

// The segment-parallel codecs (the ADPCMs, MP2, WMA, AC-3) and the "all cores" entries split
// one stream over every core; the others encode on one thread.
// clang-format off
const NamedCodec kCodecs[] = {
    {"PCM",                            {"pcm",     {},                      0,   1}},
    {"IMA ADPCM",                      {"ima",     {"ima-adpcm", "adpcm-ima"}, 0, 0}},
    {"MS ADPCM",                       {"msadpcm", {"ms-adpcm", "adpcm-ms"}, 0,  0}},
    {"A-law (G.711)",                  {"alaw",    {"a-law", "g711a"},      0,   1}},
    {"u-law (G.711)",                  {"ulaw",    {"u-law", "mulaw", "mu-law", "g711u"}, 0, 1}},
    {"GSM 6.10",                       {"gsm",     {"gsm610"},              0,   1}},
    {"G.723.1",                        {"g723",    {"g7231", "g723.1"},     0,   1}},
    {"MPEG Layer-3 (LAME)",            {"mp3",     {"lame", "libmp3lame"},  128, 1}},
    {"MPEG Layer-2 (TwoLAME)",         {"mp2",     {"twolame"},            192, 0}},
    {"WMA Version 1 (FFmpeg)",         {"wma1",    {"wmav1"},               128, 0}},
    {"WMA Version 2 (FFmpeg)",         {"wma2",    {"wmav2"},               128, 0}},
    {"AC-3 (A/52)",                    {"ac3",     {"a52", "ac-3"},         192, 0}},
    {"AAC (ADTS)",                     {"aac",     {"adts"},                128, 1}},
    {"MPEG Layer-3 (LAME, all cores)", {"mp3-all", {"mp3all"},              128, 0}},
    {"AAC (ADTS, all cores)",          {"aac-all", {"aacall"},              128, 0}},
};
// clang-format on
}  // namespace

CodecNames NamesForCodec(const std::string& displayName) {
  // The whole name must match, case included.
  for (const NamedCodec& c : kCodecs)
    if (displayName == c.displayName) return c.names;
  // An unknown "Foo-2 (X)" becomes "foo2x"; the other members keep their defaults: no aliases, 0
  // kbps, one core.
  CodecNames names;
  for (char ch : displayName)
    if (std::isalnum(static_cast<unsigned char>(ch)))
      names.shortName += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return names;
}
