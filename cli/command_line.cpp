/*
 * Turns argv into a CommandLine in two stages: ReadArguments sorts the arguments into options and
 * files by the table kOptions, then ParseCommandLine picks the mode and, for a conversion, has
 * CheckEncode test which options go together. Values stay as typed text; whether a bit rate or a
 * job count is a sensible number is not checked here. The first error ends the parse with *error
 * set and *out partly filled.
 */
#include "command_line.h"

#include <cstring>

namespace {
// One option: its long name, its one-letter name (0 for none) and where its value goes; a flag
// has no value member and sets its bool.
struct OptionSpec {
  const char* longName;
  char shortName;
  // Each row sets exactly one of value and flag. TakeLong and TakeShort test flag first, and Store
  // then uses value without a null check.
  std::string CommandLine::*value;
  bool CommandLine::*flag;
};

// clang-format off
constexpr OptionSpec kOptions[] = {
    {"codec",       'c', &CommandLine::codec,     nullptr},
    {"format",      'f', &CommandLine::format,    nullptr},
    {"bitrate",     'b', &CommandLine::bitrate,   nullptr},
    {"rate",        'r', &CommandLine::rate,      nullptr},
    {"channels",    0,   &CommandLine::channels,  nullptr},
    {"output-dir",  'o', &CommandLine::outputDir, nullptr},
    {"jobs",        'j', &CommandLine::jobs,      nullptr},
    {"no-clobber",  'n', nullptr, &CommandLine::noClobber},
    {"quiet",       'q', nullptr, &CommandLine::quiet},
    {"recursive",   'R', nullptr, &CommandLine::recursive},
    {"json",        0,   nullptr, &CommandLine::json},
    {"list",        0,   nullptr, &CommandLine::list},
    {"help",        'h', nullptr, &CommandLine::help},
    {"version",     0,   nullptr, &CommandLine::version},
};
// clang-format on

const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& o : kOptions)
    if (name == o.longName) return &o;
  return nullptr;
}

// Rows with shortName 0 can be reached by their long name only.
const OptionSpec* FindShort(char c) {
  for (const OptionSpec& o : kOptions)
    if (o.shortName != 0 && o.shortName == c) return &o;
  return nullptr;
}

// Messages from Store use the long name even when the letter was typed: "-c a -c b" reports
// "--codec given twice".
std::string Shown(const OptionSpec& o) { return std::string("--") + o.longName; }

// Stores an option's value; a value option given twice is an error.
bool Store(const OptionSpec& o, std::string value, std::vector<bool>& seen, CommandLine* out, std::string* error) {
  // The row's address gives its slot, so o must refer to an element of kOptions, not to a copy.
  const std::size_t slot = static_cast<std::size_t>(&o - kOptions);
  if (seen[slot]) {
    *error = Shown(o) + " given twice";
    return false;
  }
  seen[slot] = true;
  out->*o.value = std::move(value);
  return true;
}

// "--name", "--name=value" or "--name value".
bool TakeLong(int argc, char** argv, int* i, std::vector<bool>& seen, CommandLine* out, std::string* error) {
  const std::string arg = argv[*i] + 2;
  // "--rate=44100" gives eq 4, the name "rate" and the value "44100"; without '=', substr takes
  // the whole argument as the name.
  const std::size_t eq = arg.find('=');
  const OptionSpec* o = FindLong(arg.substr(0, eq));
  if (o == nullptr) {
    *error = std::string("unknown option ") + argv[*i];
    return false;
  }
  if (o->flag != nullptr) {
    if (eq != std::string::npos) {
      *error = Shown(*o) + " takes no value";
      return false;
    }
    out->*o->flag = true;
    return true;
  }
  if (eq != std::string::npos) return Store(*o, arg.substr(eq + 1), seen, out, error);
  if (*i + 1 >= argc) {
    *error = Shown(*o) + " needs a value";
    return false;
  }
  // The next argument is taken whatever it looks like: "--codec -q" stores "-q". Moving *i keeps
  // ReadArguments from reading it again.
  return Store(*o, argv[++*i], seen, out, error);
}

// "-x", "-xVALUE", "-x VALUE", and flags together ("-nq").
bool TakeShort(int argc, char** argv, int* i, std::vector<bool>& seen, CommandLine* out, std::string* error) {
  const char* arg = argv[*i];
  for (std::size_t k = 1; arg[k] != '\0'; ++k) {
    const OptionSpec* o = FindShort(arg[k]);
    if (o == nullptr) {
      *error = std::string("unknown option -") + arg[k];
      return false;
    }
    if (o->flag != nullptr) {
      out->*o->flag = true;
      continue;
    }
    // The first value option ends the cluster: "-nqj4" sets two flags and stores "4" for jobs,
    // while "-jn" stores "n".
    if (arg[k + 1] != '\0') return Store(*o, arg + k + 1, seen, out, error);
    if (*i + 1 >= argc) {
      *error = std::string("-") + arg[k] + " needs a value";
      return false;
    }
    return Store(*o, argv[++*i], seen, out, error);
  }
  return true;
}

bool ReadArguments(int argc, char** argv, CommandLine* out, std::string* error) {
  // One set for the whole command line, so "-c" and "--codec" count as the same option.
  std::vector<bool> seen(std::size(kOptions), false);
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" and an empty argument count as files, and so does everything after "--".
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      out->files.emplace_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (arg[1] == '-' ? !TakeLong(argc, argv, &i, seen, out, error)
                             : !TakeShort(argc, argv, &i, seen, out, error)) {
      return false;
    }
  }
  return true;
}

// json is left out because --list accepts it. A new conversion option must be added here to be
// refused beside --list.
bool AnyEncodeOption(const CommandLine& c) {
  return !c.codec.empty() || !c.format.empty() || !c.bitrate.empty() || !c.rate.empty() || !c.channels.empty() ||
         !c.outputDir.empty() || !c.jobs.empty() || c.noClobber || c.quiet || c.recursive;
}

// The conversion forms: SOURCE DEST, or -o DIR SOURCE...
bool CheckEncode(CommandLine* out, std::string* error) {
  if (!out->outputDir.empty()) {
    if (out->files.empty()) {
      *error = "no SOURCE given";
      return false;
    }
    out->mode = CommandLine::Mode::kBatch;
    out->sources = out->files;
  } else {
    if (out->files.size() != 2) {
      *error = out->files.empty() ? "no SOURCE and DEST given"
                                  : "expected exactly one SOURCE and one DEST (or -o DIR before several sources)";
      return false;
    }
    if (!out->jobs.empty() || out->recursive) {
      *error = std::string(out->recursive ? "-R" : "-j") + " goes with -o DIR";
      return false;
    }
    out->mode = CommandLine::Mode::kEncode;
    out->source = out->files[0];
    out->dest = out->files[1];
  }
  if (out->codec.empty()) {
    *error = "no --codec given";
    return false;
  }
  if (!out->format.empty() && (!out->bitrate.empty() || !out->rate.empty() || !out->channels.empty())) {
    *error = "--format names one format: give it, or --bitrate, --rate and --channels, not both";
    return false;
  }
  return true;
}
}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error) {
  *out = CommandLine{};
  if (!ReadArguments(argc, argv, out, error)) return false;
  // Help and version come before the checks, so they work without a codec or files; an unknown
  // option has already failed above.
  if (out->help) {
    out->mode = CommandLine::Mode::kHelp;
    return true;
  }
  if (out->version) {
    out->mode = CommandLine::Mode::kVersion;
    return true;
  }
  if (out->list) {
    if (!out->files.empty() || AnyEncodeOption(*out)) {
      *error = "--list takes no files and no option but --json";
      return false;
    }
    out->mode = CommandLine::Mode::kList;
    return true;
  }
  return CheckEncode(out, error);
}
