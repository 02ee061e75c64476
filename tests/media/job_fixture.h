// What an encoding job test needs around the job: COM, a main window that records the titles,
// a message box handler that records the messages, and a temporary folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afx.h"
#include "temp_dir.h"

class CRecordingWnd : public CWnd {
 public:
  void SetWindowText(LPCSTR lpszString) override {
    CWnd::SetWindowText(lpszString);
    titles.emplace_back(lpszString);
  }
  std::vector<std::string> titles;
};

class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_.File(name); }
  // A file of that many bytes (sparse: only its size matters).
  void MakeFile(const std::string& path, unsigned long long size) const;
  static bool Exists(const std::string& path);  // the name itself, links not followed
  static long long SizeOf(const std::string& path);

  const std::vector<std::string>& titles() const { return window_.titles; }
  std::vector<std::string> messages;
  long baseBlocks = 0;

 private:
  TempDir dir_;
  CRecordingWnd window_;
  CWinThread thread_;
  AfxMessageBoxHandler previous_;
};
