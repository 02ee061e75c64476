#include "single_job.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <sys/stat.h>

#include "afx/afx.h"
#include "catalog_selection.h"
#include "codec_names.h"
#include "dshow/strmif.h"
#include "exit_status.h"
#include "format_choice.h"
#include "job_report.h"
#include "media/format_label.h"
#include "terminal_window.h"

namespace {
// The terminal as the job's main window, which also takes a stop request at each of the
// job's progress passes (on the job's own thread, where the running graph may be touched).
class CJobWindow final : public CTerminalWindow {
 public:
  CJobWindow(std::FILE* out, bool quiet, CStopRequest& stop, CCodecCatalog& catalog)
      : CTerminalWindow(out, quiet), m_stop(stop), m_catalog(catalog) {}
  void SetWindowText(LPCSTR lpszString) override {
    m_stop.AbortIfRequested(m_catalog);
    CTerminalWindow::SetWindowText(lpszString);
  }

 private:
  CStopRequest& m_stop;
  CCodecCatalog& m_catalog;
};

// What the graph's notices said of the source, printed as warnings once the job has ended.
class CSourceNotices {
 public:
  void Take(LONG code, LONG_PTR param1, LONG_PTR param2) {
    if (code != EC_SFX_SOURCE_SHORT) return;
    short_ = true;
    held_ = param1;
    declared_ = param2;
  }
  void Print(std::FILE* out) const {
    constexpr double kUnitsPerSecond = 1e7;
    if (short_)
      std::fprintf(out, "warning: the source ends after %.1f s of the %.1f s its header declares\n",
                   static_cast<double>(held_) / kUnitsPerSecond, static_cast<double>(declared_) / kUnitsPerSecond);
  }

 private:
  bool short_ = false;
  LONG_PTR held_ = 0, declared_ = 0;
};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

unsigned long long SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
}

// The extensions of other containers: a WAV file under such a name opens in few players.
void WarnOfExtension(const std::string& dest, const std::string& codec) {
  static const char* const kOther[] = {".mp3", ".m4a", ".ogg", ".flac", ".opus", ".aac", ".wma", ".ac3", ".mp2"};
  const std::size_t dot = dest.rfind('.');
  if (dot == std::string::npos || dest.find('/', dot) != std::string::npos) return;
  std::string ext = dest.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* other : kOther) {
    if (ext != other) continue;
    std::fprintf(stderr, "warning: %s will be a WAV file holding %s audio, not a %s file; a .wav name opens everywhere\n",
                 dest.c_str(), codec.c_str(), ext.c_str() + 1);
    return;
  }
}

// The codec and format asked for: indices, or a usage error's text.
bool Choose(CCodecCatalog& catalog, const CommandLine& cmd, int* codec, int* format, std::string* error) {
  if (!ResolveCodec(catalog, cmd.codec, codec, error)) return false;
  const CCodecEntry& entry = *catalog.GetAt(*codec);
  if (!cmd.format.empty()) return ResolveFormat(entry, cmd.format, format, error);
  FormatRequest request;
  if (!ParseFormatRequest(cmd, &request, error)) return false;
  SourceFacts facts;
  WAVEFORMATEX wfx{};
  // A source that cannot be read decides nothing; the job then says what is wrong with it.
  if (NeedsSource(request) && catalog.ProbeSource(CString(cmd.source), *codec, &wfx))
    facts = {wfx.nSamplesPerSec, wfx.nChannels, wfx.wBitsPerSample};
  *format = ChooseFormat(entry, request, facts, NamesForCodec(static_cast<LPCSTR>(entry.m_strName)).defaultKbps, error);
  return *format >= 0;
}

// Runs the job with the terminal as its window; the report's status and message.
void RunJob(CCodecCatalog& catalog, const CommandLine& cmd, CStopRequest& stop, int codec, int format,
            JobReport* report) {
  CJobWindow window(stderr, cmd.quiet, stop, catalog);
  CWinThread thread;
  thread.m_pMainWnd = &window;
  AfxSetThread(&thread);
  AfxMessageBoxHandler previous =
      AfxSetMessageBoxHandler([&window](const char* text, UINT) { return window.ShowMessage(text); });
  catalog.Encode(CString(cmd.source), CString(cmd.dest), codec, format);
  // What the job's graph noticed on the way, from its event queue.
  CSourceNotices notices;
  for (const JobNotice& n : catalog.m_notices) notices.Take(n.code, n.param1, n.param2);

  AfxSetMessageBoxHandler(previous);
  AfxSetThread(nullptr);
  window.FinishLine();
  if (!cmd.quiet) notices.Print(stderr);
  // A job that ends without its output shows a message; one that completes writes "Complete".
  const bool completed = window.CompleteShown() && window.MessageCount() == 0;
  report->status = completed ? JobReport::Status::kComplete : JobReport::Status::kFailed;
  report->message = completed ? "" : window.LastMessage();
  if (!completed && report->message.empty() && stop.Signal() != 0) report->message = "stopped by a signal";
}
}  // namespace

int RunSingleJob(CCodecCatalog& catalog, const CommandLine& cmd, CStopRequest& stop) {
  int codec = -1, format = -1;
  std::string error;
  if (!Choose(catalog, cmd, &codec, &format, &error)) {
    std::fprintf(stderr, "sonafex-cli: %s\n", error.c_str());
    return kExitUsage;
  }
  JobReport report;
  report.source = cmd.source;
  report.destination = cmd.dest;
  report.codec = static_cast<LPCSTR>(catalog.GetAt(codec)->m_strName);
  report.format = static_cast<LPCSTR>(FormatLabel(*catalog.GetAt(codec)->GetAt(format)));
  const auto start = std::chrono::steady_clock::now();
  if (cmd.noClobber && Exists(cmd.dest)) {
    report.status = JobReport::Status::kSkipped;
    report.message = "the destination exists (-n)";
    if (!cmd.quiet) std::fprintf(stderr, "sonafex-cli: skipped %s: %s\n", cmd.source.c_str(), report.message.c_str());
  } else if (stop.Signal() == 0) {  // asked to stop before the job began: nothing to undo
    if (!cmd.quiet) WarnOfExtension(cmd.dest, report.codec);
    RunJob(catalog, cmd, stop, codec, format, &report);
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (report.status == JobReport::Status::kComplete) report.outputBytes = SizeOf(cmd.dest);
  if (cmd.json) std::fputs(JobReportJson(report).c_str(), stdout);
  if (report.status == JobReport::Status::kComplete) return kExitCompleted;
  return stop.Signal() != 0 ? kExitSignalBase + stop.Signal() : kExitFailed;
}
