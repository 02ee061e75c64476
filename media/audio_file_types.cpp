/*
 * Keeps one table of lower-case extensions without dots, which both the name test and the dialog's
 * pattern string walk, so an entry added there reaches both.
 */
#include "media/audio_file_types.h"

#include <cctype>
#include <iterator>

namespace {
// clang-format off
const char* const kExtensions[] = {
    "wav", "flac", "mp3", "mp2", "ogg", "oga", "opus", "aif", "aiff", "aifc", "caf", "w64",
    "au", "snd", "m4a", "mp4", "aac", "ac3", "wma", "wv", "mka", "ape", "tta", "spx",
};
// clang-format on
}  // namespace

bool HasAudioFileExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a folder: "a.wav/take" has no extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : kExtensions)
    if (ext == known) return true;
  return false;
}

std::string AudioFilePatterns() {
  std::string patterns;
  for (const char* ext : kExtensions) patterns += std::string(patterns.empty() ? "" : ";") + "*." + ext;
  return patterns;
}
