/*
 * Puts the surroundings of a job test in place before its body, takes them down in reverse order,
 * and offers small file helpers.
 */
#include "job_fixture.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "com/combase.h"

void JobFixture::SetUp() {
  EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  baseBlocks = CoTaskMemLiveBlocks();
  ASSERT_FALSE(dir_.path().empty());
  thread_.m_pMainWnd = &window_;
  AfxSetThread(&thread_);
  previous_ = AfxSetMessageBoxHandler([this](const char* text, UINT type) {
    EXPECT_EQ(type, MB_OK);
    messages.emplace_back(text);
    return IDOK;
  });
}

void JobFixture::TearDown() {
  AfxSetMessageBoxHandler(previous_);
  AfxSetThread(nullptr);
  CoUninitialize();
}

void JobFixture::MakeFile(const std::string& path, unsigned long long size) const {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  // The stream above is closed by the end of its block; resize_file needs a file that already
  // exists.
  std::filesystem::resize_file(path, size);
}

bool JobFixture::Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike Exists; -1 tells a failed stat from an empty file, which gives 0.
long long JobFixture::SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
