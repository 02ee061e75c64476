// sonafex-cli: the codec catalogue and the encoding job from a terminal.
#include <cstdio>
#include <string>

#include "afx/afx.h"
#include "catalog_listing.h"
#include "catalog_selection.h"
#include "com/combase.h"
#include "command_line.h"
#include "media/codec_catalog.h"
#include "system/system_registry.h"
#include "terminal_window.h"

namespace {
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& error) {
  std::fprintf(stderr, "sonafex-cli: %s\n%s", error.c_str(), UsageText());
  return kExitUsage;
}

int RunEncode(CCodecCatalog& catalog, const CommandLine& cmd) {
  int codec = -1;
  int format = -1;
  std::string error;
  if (!ResolveCodec(catalog, cmd.codec, &codec, &error) ||
      !ResolveFormat(*catalog.GetAt(codec), cmd.format, &format, &error)) {
    std::fprintf(stderr, "sonafex-cli: %s\n", error.c_str());
    return kExitUsage;
  }

  // The job reports to the thread's main window and through message boxes: both are the
  // terminal here.
  CTerminalWindow window(stderr);
  CWinThread thread;
  thread.m_pMainWnd = &window;
  AfxSetThread(&thread);
  AfxMessageBoxHandler previous =
      AfxSetMessageBoxHandler([&window](const char* text, UINT) { return window.ShowMessage(text); });

  catalog.Encode(CString(cmd.source), CString(cmd.dest), codec, format);

  AfxSetMessageBoxHandler(previous);
  AfxSetThread(nullptr);
  window.FinishLine();
  // A job that ends without its output shows a message; one that completes writes "Complete".
  return window.CompleteShown() && window.MessageCount() == 0 ? kExitCompleted : kExitFailed;
}

int Run(const CommandLine& cmd) {
  CCodecCatalog catalog;  // destroyed before COM is uninitialised
  if (cmd.mode == CommandLine::Mode::kList) {
    if (cmd.json)
      PrintCatalogJson(catalog, stdout);
    else
      PrintCatalogText(catalog, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitCompleted : kExitFailed;
  }
  return RunEncode(catalog, cmd);
}
}  // namespace

int main(int argc, char** argv) {
  InstallSystemRegistry();  // the machine's class registrations, before anything else
  CommandLine cmd;
  std::string error;
  if (!ParseCommandLine(argc, argv, &cmd, &error)) return UsageError(error);
  if (cmd.mode == CommandLine::Mode::kHelp) {
    std::fputs(UsageText(), stdout);
    return kExitCompleted;
  }
  if (cmd.mode == CommandLine::Mode::kVersion) {
    std::printf("sonafex-cli %s\n", SONAFEX_VERSION);
    return kExitCompleted;
  }

  CoInitialize(nullptr);
  const int status = Run(cmd);
  CoUninitialize();
  return status;
}
