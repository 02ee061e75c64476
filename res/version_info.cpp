// The version block (resource 1, "VS_VERSION_INFO"): version 1.0.0.76, one French string
// table in Unicode ("040C04B0"), and the matching translation.
#include <iterator>

#include "program_resources.h"

namespace {

constexpr WORD kUnicodeCodePage = 0x04B0;  // 1200

// In the order the block lists them.
const VersionString kStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "Application MFC Sonafex"},
    {"FileVersion", "1, 0, 0, 76"},
    {"InternalName", "Sonafex"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Sonafex.EXE"},
    {"ProductName", "Application Sonafex"},
    {"ProductVersion", "1, 0, 0, 76"},
};

const VersionBlock kVersion = {
    {1, 0, 0, 76},
    {1, 0, 0, 76},
    VS_FFI_FILEFLAGSMASK,
    0,
    VOS__WINDOWS32,
    VFT_APP,
    0,
    0,
    0,
    "040C04B0",
    kStrings,
    std::size(kStrings),
    kResourceLanguage,
    kUnicodeCodePage,
};

}  // namespace

const VersionBlock& ProgramVersionBlock() { return kVersion; }
