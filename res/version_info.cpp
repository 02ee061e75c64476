// The version block (resource 1, "VS_VERSION_INFO"): the project's version, one French string
// table in Unicode ("040C04B0"), and the matching translation.
#include <iterator>

#include "program_resources.h"
#include "res/version.h"

namespace {

constexpr WORD kUnicodeCodePage = 0x04B0;  // 1200

// In the order the block lists them.
const VersionString kStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "Application MFC Sonafex"},
    {"FileVersion", SONAFEX_VERSION_COMMAS},
    {"InternalName", "Sonafex"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Sonafex.EXE"},
    {"ProductName", "Application Sonafex"},
    {"ProductVersion", SONAFEX_VERSION_COMMAS},
};

const VersionBlock kVersion = {
    {SONAFEX_VERSION_MAJOR, SONAFEX_VERSION_MINOR, SONAFEX_VERSION_PATCH, SONAFEX_VERSION_TWEAK},
    {SONAFEX_VERSION_MAJOR, SONAFEX_VERSION_MINOR, SONAFEX_VERSION_PATCH, SONAFEX_VERSION_TWEAK},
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
