/*
 * Turns argv into a CommandLine in two stages. A loop sorts the arguments into flags, options with
 * values and positional paths, stopping at the first bad one; the checks after it settle on one
 * mode and refuse what does not fit it. Codec and format stay plain text here, to be resolved
 * against the catalogue later.
 */
#include "command_line.h"

#include <cstring>
#include <vector>

namespace {
// "--name=value" or "--name value"; false when the option is not this one.
bool TakeValue(const char* name, int argc, char** argv, int* i, std::string* value, bool* present, std::string* error,
               bool* failed) {
  const char* arg = argv[*i];
  const std::size_t len = std::strlen(name);
  // Matching the prefix is not enough: the character after it decides. For "--codec", "--codec=3"
  // and "--codec" go on, while "--codecs" is left for the caller to report as unknown.
  if (std::strncmp(arg, name, len) != 0) return false;
  if (arg[len] == '=') {
    *value = arg + len + 1;
  } else if (arg[len] == '\0') {
    // The next argument is taken whatever it looks like, so "--codec --format" makes "--format"
    // the codec. Taking it moves the caller's loop index past it.
    if (*i + 1 >= argc) {
      *error = std::string(name) + " needs a value";
      *failed = true;
      // True means the option was recognised, not that it was good: it ends the caller's chain of
      // tests, so this error is not replaced by "unknown option".
      return true;
    }
    *value = argv[++*i];
  } else {
    return false;
  }
  if (*present) {
    *error = std::string(name) + " given twice";
    *failed = true;
  }
  *present = true;
  return true;
}
}  // namespace

const char* UsageText() {
  return "Usage: sonafex-cli SOURCE DEST --codec CODEC --format FORMAT\n"
         "       sonafex-cli --list [--json]\n"
         "       sonafex-cli --help | --version\n"
         "\n"
         "Converts the audio file SOURCE into DEST through one of the installed audio codecs.\n"
         "SOURCE is a WAV file, or any audio file that libavformat reads (FLAC, MP3, Ogg\n"
         "Vorbis, Opus, AIFF, CAF, W64, AU, M4A, WavPack, ...), told by its bytes.\n"
         "CODEC is a codec's index or name (any case), FORMAT a format's index or label, as\n"
         "--list shows them. An existing DEST is replaced. Progress goes to standard error.\n"
         "\n"
         "Exit status: 0 when the conversion completed, 1 when it failed, 2 for a usage error.\n";
}

bool ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error) {
  *out = CommandLine{};
  bool list = false, help = false, version = false, failed = false, optionsEnded = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc && !failed; ++i) {
    const char* arg = argv[i];
    // A lone "-" and an empty argument count as paths; after "--" so does everything, which lets a
    // file name begin with a hyphen.
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      positional.emplace_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(arg, "--list") == 0) {
      list = true;
    } else if (std::strcmp(arg, "--json") == 0) {
      out->json = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      version = true;
    } else if (TakeValue("--codec", argc, argv, &i, &out->codec, &out->hasCodec, error, &failed) ||
               TakeValue("--format", argc, argv, &i, &out->format, &out->hasFormat, error, &failed)) {
    } else {
      *error = std::string("unknown option ") + arg;
      failed = true;
    }
  }
  if (failed) return false;
  // Help comes before version and version before list, and neither looks at the paths or other
  // options given with it. A bad option anywhere has already failed above.
  if (help) {
    out->mode = CommandLine::Mode::kHelp;
    return true;
  }
  if (version) {
    out->mode = CommandLine::Mode::kVersion;
    return true;
  }
  if (list) {
    if (!positional.empty() || out->hasCodec || out->hasFormat) {
      *error = "--list takes no files, --codec or --format";
      return false;
    }
    out->mode = CommandLine::Mode::kList;
    return true;
  }
  // A valid --json with --list has returned by now, so the flag here means --list is absent.
  if (out->json) {
    *error = "--json goes with --list";
    return false;
  }
  if (positional.size() != 2) {
    *error = positional.empty() ? "no SOURCE and DEST given" : "expected exactly one SOURCE and one DEST";
    return false;
  }
  if (!out->hasCodec) {
    *error = "no --codec given";
    return false;
  }
  if (!out->hasFormat) {
    *error = "no --format given";
    return false;
  }
  out->mode = CommandLine::Mode::kEncode;
  out->source = positional[0];
  out->dest = positional[1];
  return true;
}
