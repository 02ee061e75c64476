// What sonafex-cli was asked to do, read from its arguments.
#pragma once

#include <string>

struct CommandLine {
  enum class Mode { kHelp, kVersion, kList, kEncode };
  Mode mode = Mode::kHelp;
  bool json = false;
  std::string source;  // bytes as given: a path need not be UTF-8
  std::string dest;
  std::string codec;   // an index or a codec name
  std::string format;  // an index or a format label
  bool hasCodec = false;
  bool hasFormat = false;
};

// Fills *out from argv; false with *error set when the arguments make no sense.
bool ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error);

// The usage text printed by --help and after an argument error.
const char* UsageText();
