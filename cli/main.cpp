// sonafex-cli: the codec catalogue and the encoding job from a terminal.
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include "afx/afx.h"
#include "catalog_listing.h"
#include "catalog_selection.h"
#include "com/combase.h"
#include "command_line.h"
#include "dshow/graph_events.h"
#include "media/codec_catalog.h"
#include "media/stop_request.h"
#include "system/system_registry.h"
#include "terminal_window.h"

namespace {
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;  // the shell's status for a job ended by signal N: 128 + N

// The terminal as the job's main window, which also takes a stop request at each of the
// job's progress passes (on the job's own thread, where the running graph may be touched).
class CJobWindow final : public CTerminalWindow {
 public:
  CJobWindow(std::FILE* out, CStopRequest& stop, CCodecCatalog& catalog)
      : CTerminalWindow(out), m_stop(stop), m_catalog(catalog) {}
  void SetWindowText(LPCSTR lpszString) override {
    m_stop.AbortIfRequested(m_catalog);
    CTerminalWindow::SetWindowText(lpszString);
  }

 private:
  CStopRequest& m_stop;
  CCodecCatalog& m_catalog;
};

// 0 when everything written to out reached it, 1 otherwise (a full device, a closed pipe).
int FlushedStatus(std::FILE* out) { return std::fflush(out) == 0 && !std::ferror(out) ? kExitCompleted : kExitFailed; }

int UsageError(const std::string& error) {
  std::fprintf(stderr, "sonafex-cli: %s\n%sTry 'sonafex-cli --help' for the options and examples.\n", error.c_str(),
               UsageSynopsis().c_str());
  return kExitUsage;
}

// What the graph's notices said of the source, printed as warnings once the job has ended.
class CSourceNotices {
 public:
  void Take(LONG code, LONG_PTR param1, LONG_PTR param2) {
    if (code != EC_SFX_SOURCE_SHORT) return;
    std::lock_guard lock(lock_);
    short_ = true;
    held_ = param1;
    declared_ = param2;
  }
  void Print(std::FILE* out) const {
    std::lock_guard lock(lock_);
    constexpr double kUnitsPerSecond = 1e7;
    if (short_)
      std::fprintf(out, "warning: the source ends after %.1f s of the %.1f s its header declares\n",
                   static_cast<double>(held_) / kUnitsPerSecond, static_cast<double>(declared_) / kUnitsPerSecond);
  }

 private:
  mutable std::mutex lock_;  // the notices come on the graph's streaming thread
  bool short_ = false;
  LONG_PTR held_ = 0, declared_ = 0;
};

int RunEncode(CCodecCatalog& catalog, const CommandLine& cmd, CStopRequest& stop) {
  int codec = -1;
  int format = -1;
  std::string error;
  if (!ResolveCodec(catalog, cmd.codec, &codec, &error) ||
      !ResolveFormat(*catalog.GetAt(codec), cmd.format, &format, &error)) {
    std::fprintf(stderr, "sonafex-cli: %s\n", error.c_str());
    return kExitUsage;
  }

  // Asked to stop before the job began: nothing to undo.
  if (stop.Signal() != 0) return kExitSignalBase + stop.Signal();

  // The job reports to the thread's main window and through message boxes: both are the
  // terminal here.
  CJobWindow window(stderr, stop, catalog);
  CWinThread thread;
  thread.m_pMainWnd = &window;
  AfxSetThread(&thread);
  AfxMessageBoxHandler previous =
      AfxSetMessageBoxHandler([&window](const char* text, UINT) { return window.ShowMessage(text); });

  CSourceNotices notices;
  GraphNoticeHandler previousNotices =
      SetGraphNoticeHandler([&notices](LONG code, LONG_PTR p1, LONG_PTR p2) { notices.Take(code, p1, p2); });

  catalog.Encode(CString(cmd.source), CString(cmd.dest), codec, format);

  SetGraphNoticeHandler(std::move(previousNotices));
  AfxSetMessageBoxHandler(previous);
  AfxSetThread(nullptr);
  window.FinishLine();
  notices.Print(stderr);
  // A job that ends without its output shows a message; one that completes writes "Complete".
  const bool completed = window.CompleteShown() && window.MessageCount() == 0;
  if (completed) return kExitCompleted;
  return stop.Signal() != 0 ? kExitSignalBase + stop.Signal() : kExitFailed;
}

// The forms the parser reads that this build does not run yet.
bool Unsupported(const CommandLine& cmd, std::string* error) {
  if (cmd.mode == CommandLine::Mode::kBatch)
    *error = "-o DIR is not supported yet";
  else if (cmd.format.empty())
    *error = "no --format given";
  else if (cmd.json || cmd.noClobber || cmd.quiet)
    *error = "--json, -n and -q are not supported yet";
  return !error->empty();
}

int Run(const CommandLine& cmd, CStopRequest& stop) {
  CCodecCatalog catalog;  // destroyed before COM is uninitialised
  if (cmd.mode == CommandLine::Mode::kList) {
    if (cmd.json)
      PrintCatalogJson(catalog, stdout);
    else
      PrintCatalogText(catalog, stdout);
    return FlushedStatus(stdout);
  }
  return RunEncode(catalog, cmd, stop);
}
}  // namespace

int main(int argc, char** argv) {
  InstallSystemRegistry();  // the machine's class registrations, before anything else
  CommandLine cmd;
  std::string error;
  if (!ParseCommandLine(argc, argv, &cmd, &error) ||
      (cmd.mode != CommandLine::Mode::kList && cmd.mode != CommandLine::Mode::kHelp &&
       cmd.mode != CommandLine::Mode::kVersion && Unsupported(cmd, &error)))
    return UsageError(error);
  if (cmd.mode == CommandLine::Mode::kHelp) {
    std::fputs(UsageText(), stdout);
    return FlushedStatus(stdout);
  }
  if (cmd.mode == CommandLine::Mode::kVersion) {
    std::printf("sonafex-cli %s\n", SONAFEX_VERSION);
    return FlushedStatus(stdout);
  }

  // A job interrupted from the terminal or by the system ends as an aborted job (its own
  // unfinished file removed, the destination kept). Progress written to a closed pipe fails
  // quietly instead of killing the process: the job goes on to its end.
  if (cmd.mode != CommandLine::Mode::kList) std::signal(SIGPIPE, SIG_IGN);
  CStopRequest stop({SIGINT, SIGTERM, SIGHUP});

  // Not tested: without COM the first call that needs it fails and is reported.
  (void)CoInitialize(nullptr);
  const int status = Run(cmd, stop);
  // The job's status is decided (its file committed or not): a late signal changes nothing.
  stop.IgnoreFromNow();
  CoUninitialize();
  return status;
}
