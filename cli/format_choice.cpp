/*
 * Turns the typed bit rate, rate and channels into numbers and picks one format of a codec by
 * narrowing a list. Candidates flattens the codec's formats, ChooseFormat drops those that miss an
 * asked value, and KeepNearest then settles the open values in turn. KeepNearest never empties a
 * list that has entries, so one that survives the first filter yields an answer. Otherwise NoMatch
 * ranks the full list by Remoteness for the error message.
 */
#include "format_choice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "media/format_label.h"

namespace {
constexpr unsigned kDefaultRate = 44100;
constexpr unsigned kDefaultChannels = 2;
constexpr unsigned kDefaultBits = 16;
// Both limits are tested before the casts to unsigned, so that a huge number is refused rather
// than overflowing.
constexpr unsigned kMaxKbps = 100000;
constexpr unsigned kMaxRate = 1000000;
constexpr int kNearestShown = 3;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A decimal number followed by one of the suffixes (or none): "44.1k" -> 44.1 and "k".
bool SplitNumber(const std::string& text, double* value, std::string* suffix) {
  std::size_t end = 0;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
  // A second dot is refused because strtod would read "1.2.3" as 1.2 and drop the rest. A lone "."
  // passes as 0; both callers refuse values below 1.
  if (end == 0 || std::count(text.begin(), text.begin() + static_cast<long>(end), '.') > 1) return false;
  *value = std::strtod(text.substr(0, end).c_str(), nullptr);
  *suffix = Lower(text.substr(end));
  return true;
}

bool ParseKbps(const std::string& text, unsigned* kbps) {
  double value = 0;
  std::string suffix;
  if (!SplitNumber(text, &value, &suffix) || (suffix != "" && suffix != "k" && suffix != "kbps")) return false;
  if (value < 1 || value > kMaxKbps || value != std::floor(value)) return false;
  *kbps = static_cast<unsigned>(value);
  return true;
}

// "44100" in Hz; "44.1k", "44.1", "44k" or "44" in kHz (a number below 1000 is kHz).
bool ParseRate(const std::string& text, unsigned* rate, bool* wholeKilohertz) {
  double value = 0;
  std::string suffix;
  if (!SplitNumber(text, &value, &suffix)) return false;
  // "44" is 44000 Hz and "8000" stays 8000 Hz; "500hz" is 500 Hz, since a suffix overrides the
  // limit of 1000.
  const bool kilo = suffix == "k" || suffix == "khz" || (suffix.empty() && value < 1000);
  if (!kilo && suffix != "" && suffix != "hz") return false;
  const double hz = kilo ? value * 1000 : value;
  if (hz < 1 || hz > kMaxRate || std::fabs(hz - std::round(hz)) > 1e-6) return false;
  *rate = static_cast<unsigned>(std::lround(hz));
  *wholeKilohertz = kilo && value == std::floor(value);
  return true;
}

bool ParseChannels(const std::string& text, unsigned* channels) {
  const std::string lower = Lower(text);
  if (lower == "1" || lower == "mono")
    *channels = 1;
  else if (lower == "2" || lower == "stereo")
    *channels = 2;
  else
    return false;
  return true;
}

struct Candidate {
  // The position in the codec's own list, which stays right when candidates are erased or sorted.
  int index;
  unsigned rate, channels, kbps, bits, tag;
};

std::vector<Candidate> Candidates(const CCodecEntry& codec) {
  std::vector<Candidate> all;
  for (int i = 0; i < codec.GetSize(); ++i) {
    const CFormatEntry& f = *codec.GetAt(i);
    WAVEFORMATEX wfx{0, f.GetChannels(), f.GetSamplesPerSec(), f.GetAvgBytesPerSec(), 0, 0, 0};
    f.GetWaveFormat(&wfx);
    // Channels above two count as stereo. The division cuts the fraction: 176400 bytes per second
    // is 1411 kbps, and a request must name that number.
    all.push_back({i, wfx.nSamplesPerSec, wfx.nChannels >= 2 ? 2u : 1u, (wfx.nAvgBytesPerSec * 8u) / 1000u,
                   wfx.wBitsPerSample, wfx.wFormatTag});
  }
  return all;
}

bool RateMatches(const Candidate& c, const FormatRequest& r) {
  // "44" asks for 44000 Hz yet matches 44100, as both divide to 44; "44.1k" has no such flag and
  // needs 44100 exactly.
  return c.rate == r.rate || (r.wholeKilohertz && c.rate / 1000 == r.rate / 1000);
}

// Keeps the candidates whose value is the target; else those with the nearest value above it;
// else those with the highest value.
void KeepNearest(std::vector<Candidate>& list, unsigned target, const std::function<unsigned(const Candidate&)>& value) {
  bool exact = false, above = false;
  unsigned lowestAbove = 0, highest = 0;
  for (const Candidate& c : list) {
    const unsigned v = value(c);
    exact = exact || v == target;
    if (v > target && (!above || v < lowestAbove)) lowestAbove = v, above = true;
    highest = std::max(highest, v);
  }
  // With target 128, the values 96, 160 and 192 keep 160, and 64 and 96 keep 96. A target of 0
  // keeps the lowest value.
  const unsigned best = exact ? target : above ? lowestAbove : highest;
  std::erase_if(list, [&](const Candidate& c) { return value(c) != best; });
}

// How far a format is from what was asked: channels count most, then the rate's ratio, then
// the bit rate's.
double Remoteness(const Candidate& c, const FormatRequest& r) {
  // A wrong channel count weighs as much as a factor of 1024 in rate. Adding 1 avoids the
  // logarithm of 0; 64 kbps for an asked 128 adds about 0.99.
  double d = 0;
  if (r.channels != 0 && c.channels != r.channels) d += 10;
  if (r.rate != 0 && !RateMatches(c, r)) d += std::fabs(std::log2(static_cast<double>(c.rate + 1) / (r.rate + 1)));
  if (r.kbps != 0) d += std::fabs(std::log2(static_cast<double>(c.kbps + 1) / (r.kbps + 1)));
  return d;
}

std::string Asked(const FormatRequest& r) {
  std::string asked;
  if (r.kbps != 0) asked.append(" ").append(std::to_string(r.kbps)).append(" kbps");
  if (r.rate != 0) asked.append(" ").append(std::to_string(r.rate)).append(" Hz");
  if (r.channels != 0) asked.append(r.channels == 1 ? " mono" : " stereo");
  return asked;
}

std::string NoMatch(const CCodecEntry& codec, std::vector<Candidate> all, const FormatRequest& r) {
  // A stable sort keeps formats of equal distance in the codec's order. all is a copy, so the
  // caller's list is not reordered.
  std::stable_sort(all.begin(), all.end(),
                   [&](const Candidate& a, const Candidate& b) { return Remoteness(a, r) < Remoteness(b, r); });
  std::string nearest;
  for (int i = 0; i < kNearestShown && i < static_cast<int>(all.size()); ++i)
    nearest += std::string(i ? ", " : "") + "\"" + static_cast<LPCSTR>(FormatLabel(*codec.GetAt(all[i].index))) + "\"";
  std::string text = "no format of " + std::string(static_cast<LPCSTR>(codec.m_strName)) + " has" + Asked(r);
  return all.empty() ? text : text + "; the nearest: " + nearest;
}
}  // namespace

// The parsers never store 0, so a typed value cannot be mistaken for an open one.
bool ParseFormatRequest(const CommandLine& cmd, FormatRequest* out, std::string* error) {
  *out = FormatRequest{};
  if (!cmd.bitrate.empty() && !ParseKbps(cmd.bitrate, &out->kbps)) {
    *error = "--bitrate \"" + cmd.bitrate + "\" is not a bit rate in kbps (128, 128k)";
    return false;
  }
  if (!cmd.rate.empty() && !ParseRate(cmd.rate, &out->rate, &out->wholeKilohertz)) {
    *error = "--rate \"" + cmd.rate + "\" is not a sample rate (44100, 44.1k)";
    return false;
  }
  if (!cmd.channels.empty() && !ParseChannels(cmd.channels, &out->channels)) {
    *error = "--channels \"" + cmd.channels + "\" is not 1, 2, mono or stereo";
    return false;
  }
  return true;
}

// With all three values given, ChooseFormat uses none of the source's facts, so the caller can
// skip the probe.
bool NeedsSource(const FormatRequest& request) { return request.rate == 0 || request.channels == 0 || request.kbps == 0; }

int ChooseFormat(const CCodecEntry& codec, const FormatRequest& request, const SourceFacts& source, unsigned defaultKbps,
                 std::string* error) {
  const std::vector<Candidate> all = Candidates(codec);
  std::vector<Candidate> list = all;
  std::erase_if(list, [&](const Candidate& c) {
    return (request.channels != 0 && c.channels != request.channels) || (request.rate != 0 && !RateMatches(c, request)) ||
           (request.kbps != 0 && c.kbps != request.kbps);
  });
  if (list.empty()) {
    *error = NoMatch(codec, all, request);
    return -1;
  }
  // What is left open, in this order: the rate (no resampling where the codec allows), the
  // channels, a PCM sample size, the bit rate.
  const unsigned rate = source.rate != 0 ? source.rate : kDefaultRate;
  // Capped at two to agree with Candidates.
  const unsigned channels = source.channels == 0 ? kDefaultChannels : std::min(source.channels, 2u);
  const unsigned bits = source.bitsPerSample != 0 ? source.bitsPerSample : kDefaultBits;
  // Earlier steps win: for a 48000 Hz source, a 48000 Hz format at 96 kbps beats a 44100 Hz one at
  // 128 even if defaultKbps is 128.
  if (request.rate == 0) KeepNearest(list, rate, [](const Candidate& c) { return c.rate; });
  if (request.channels == 0) {
    // Fewer channels than the source only where the codec has no more.
    KeepNearest(list, channels, [](const Candidate& c) { return c.channels; });
  }
  // The sample size must be settled first: a defaultKbps of 0 keeps the lowest bit rate, which
  // could drop 16 bits for 8.
  if (request.kbps == 0 && list.front().tag == WAVE_FORMAT_PCM)
    KeepNearest(list, bits, [](const Candidate& c) { return c.bits; });
  if (request.kbps == 0) KeepNearest(list, defaultKbps, [](const Candidate& c) { return c.kbps; });
  return list.front().index;
}
