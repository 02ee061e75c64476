// What the pipeline tests compare outputs by: a file decoded by ffmpeg to 16-bit stereo at a
// rate, and the SNR of one decode against another once aligned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit stereo samples at rate, as ffmpeg decodes path (raw: a scratch file);
// empty when ffmpeg fails.
std::vector<std::int16_t> DecodeStereo(const std::string& path, const std::string& raw, int rate = 44100);

// The SNR of ours against ref (both interleaved stereo) at the best lag of ref within
// [-maxLag, maxLag] frames; the edges, where trimming and priming differ, are left out.
double AlignedSnrDb(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& ref, long maxLag);
