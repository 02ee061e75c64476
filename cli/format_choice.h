// Choosing a codec's format by what it means: a bit rate, a sample rate and a channel count,
// each optional, with what is left open taken from the source.
//
//   FormatRequest request;
//   if (!ParseFormatRequest(cmd, &request, &error)) ...          // a usage error
//   const int format = ChooseFormat(codec, request, source, 128, &error);
#pragma once

#include <string>

#include "command_line.h"
#include "media/codec_entry.h"

struct FormatRequest {
  unsigned kbps = 0;            // as a label shows it; 0: open
  unsigned rate = 0;            // Hz; 0: open
  bool wholeKilohertz = false;  // "44k": any rate the label shows as 44 kHz
  unsigned channels = 0;        // 1 or 2; 0: open
};

// What the source holds, 0 for what is not known.
struct SourceFacts {
  unsigned rate = 0;
  unsigned channels = 0;
  unsigned bitsPerSample = 0;
};

// --bitrate ("128", "128k"), --rate ("44100", "44.1k", "48k") and --channels ("1", "2", "mono",
// "stereo"); false with *error for a value that is none of these.
bool ParseFormatRequest(const CommandLine& cmd, FormatRequest* out, std::string* error);

// Whether a choice with this request may look at the source at all.
bool NeedsSource(const FormatRequest& request);

// The index of the format chosen, or -1 with *error naming the nearest formats. Among the
// formats that match what was asked: the source's rate, else the nearest above, else the
// highest; its channels (stereo for more than two); for PCM its sample size likewise; then
// defaultKbps, else the nearest above, else the highest. Without a source: 44.1 kHz, stereo,
// 16 bits.
int ChooseFormat(const CCodecEntry& codec, const FormatRequest& request, const SourceFacts& source, unsigned defaultKbps,
                 std::string* error);
