// The encoding job in this process, over the real class table (framework, built-in filters,
// installed codecs), as the dialog program runs it: COM initialised, a main window that records
// the titles, and a message box handler that records each message. Everything a job makes must
// be gone when it returns: the fixture compares live COM objects and task-memory blocks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "com/class_registry.h"
#include "hardening_files.h"
#include "live_objects.h"
#include "media/codec_catalog.h"

class CTitleRecorder : public CWnd {
 public:
  void SetWindowText(LPCSTR lpszString) override;
  std::vector<std::string> titles;
  std::function<void(const std::string&)> onTitle;  // runs on the job's thread, inside the job
};

// Every WAV destination filter made while this is set gets it as its RF64 limit.
extern std::atomic<std::uint64_t> g_wavDestRf64Limit;
// While set, every File Writer made writes a named temporary file, as where the file system has
// no unnamed files.
extern std::atomic<bool> g_fileWriterNamedTemporary;
// While set, every File Writer made runs it on the streaming thread between its commit and its
// EC_COMPLETE. Set before the job starts.
extern std::function<void()> g_fileWriterAfterCommit;

class JobHarness : public ::testing::Test {
 protected:
  // withDecoder: the audio decoder is registered too, as the system registers it.
  explicit JobHarness(bool withDecoder = false) : withDecoder_(withDecoder) {}
  void SetUp() override;
  void TearDown() override;

  // The catalogue index of the codec with that display name.
  int Codec(const char* name) const;
  // One job, as the dialog's Encode command runs it. Afterwards m_pGraph is null and every COM
  // object the job made is gone; the messages and titles are those of this job only.
  void Encode(const std::string& source, const std::string& dest, int codec, int format);
  // The message of a job that ended without its output; fails unless there was exactly one.
  std::string OnlyMessage() const;
  bool Completed() const;

  long LiveObjects() const;
  // The test's class table, for a test that registers a class of its own.
  ClassRegistry& Registry() { return registry_; }
  std::string File(const std::string& name) const { return folder_->File(name); }
  const std::string& Folder() const { return folder_->path(); }

  std::unique_ptr<CCodecCatalog> catalog;
  std::vector<std::string> messages;
  CTitleRecorder window;

 private:
  bool withDecoder_;
  ClassRegistry registry_;
  std::unique_ptr<ScopedClassRegistry> scope_;
  std::unique_ptr<TempDir> folder_;
  CWinThread thread_;
  AfxMessageBoxHandler previous_;
  std::optional<LiveObjectCheck> live_;
  long catalogObjects_ = 0;
};

// Posts a user abort to the running job's graph, as a stop from outside would. On the job's
// thread, from CTitleRecorder::onTitle.
void AbortGraph(CCodecCatalog& catalog);

// A 1 MiB tmpfs at dir (made here), unmounted however the test ends; mounted is false where
// mounting is not permitted.
struct ScopedTmpfs {
  explicit ScopedTmpfs(const std::string& dir);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  std::string path;
  bool mounted;
};
