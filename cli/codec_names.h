// The names people type for the installed codecs: a short name per catalogue entry, a few
// other spellings, and what each codec's entry means for a batch and for a bit rate left open.
// The catalogue knows its codecs by display name only; this table maps display names to the
// rest.
#pragma once

#include <string>
#include <vector>

struct CodecNames {
  std::string shortName;             // "mp3"
  std::vector<std::string> aliases;  // other spellings: "lame"
  int defaultKbps = 0;               // with several bit rates left open; 0: the lowest
  int coresPerJob = 1;               // how many cores one encode keeps busy (0: all of them)
};

// The names for a display name ("MPEG Layer-3 (LAME)"); an entry the table does not know gets
// its display name in lower case without spaces or punctuation as its short name.
CodecNames NamesForCodec(const std::string& displayName);
