// What sonafex-cli was asked to do, read from its arguments.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Mode { kHelp, kVersion, kList, kEncode, kBatch };
  Mode mode = Mode::kHelp;
  bool list = false;
  bool help = false;
  bool version = false;
  bool json = false;
  bool quiet = false;
  bool noClobber = false;
  bool recursive = false;
  std::string codec;     // an index, a codec name or a short name
  std::string format;    // an index or a format label
  std::string bitrate;   // "128", "128k"
  std::string rate;      // "44100", "44.1k"
  std::string channels;  // "1", "2", "mono", "stereo"
  std::string outputDir;
  std::string jobs;
  std::vector<std::string> files;  // the positional arguments, bytes as given
  // Filled for kEncode (files[0] and files[1]) and kBatch (every file).
  std::string source;
  std::string dest;
  std::vector<std::string> sources;
};

// Fills *out from argv; false with *error set when the arguments make no sense.
bool ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error);

// The usage text printed by --help and after an argument error.
const char* UsageText();
// Its first lines, the forms, printed after an argument error.
std::string UsageSynopsis();
