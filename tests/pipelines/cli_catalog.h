// The catalogue as `sonafex-cli --list --json` prints it, read back for the tests.
#pragma once

#include <string>
#include <vector>

struct CliFormat {
  int index = 0;
  std::string label;
  unsigned formatTag = 0, channels = 0, samplesPerSec = 0, avgBytesPerSec = 0, blockAlign = 0, bitsPerSample = 0;
};

struct CliCodec {
  int index = 0;
  std::string name;
  std::string shortName;
  std::vector<CliFormat> formats;
};

// Reads the JSON that sonafex-cli writes (its own layout, not JSON in general).
std::vector<CliCodec> ParseCliCatalog(const std::string& json);

// The path of the built sonafex-cli, and its catalogue (read once).
const char* CliPath();
const std::vector<CliCodec>& InstalledCatalog();
