/*
 * Runs encoding jobs inside the test process and checks that each leaves no COM object behind.
 * SetUp builds a class table in which two factories read the globals below, so a test's settings
 * reach the filters a job creates. Encode then runs one job and leaves its messages and titles for
 * the test to read, while TearDown compares live objects with the count from before the catalogue
 * existed.
 */
#include "job_harness.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include "codecs/codecs.h"
#include "codecs/decoder_filter.h"
#include "com/combase.h"
#include "com/refcount.h"
#include "dshow/dshow.h"
#include "filters/file_writer.h"
#include "demux/demux.h"
#include "filters/filters.h"
#include "filters/wav_dest.h"

std::atomic<std::uint64_t> g_wavDestRf64Limit{WavHeaderWriter::kMaxRiffSize};
std::atomic<bool> g_fileWriterNamedTemporary{false};
std::function<void()> g_fileWriterAfterCommit;

namespace {

// CLSID_WavDest's factory in the test's table: the real filter, with the limit of the test.
HRESULT CreateLimitedWavDest(REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The ComPtr holds the creating reference, so a refused interface releases the filter on return
  // instead of leaking it.
  ComPtr<CWavDestFilter> filter = ComPtr<CWavDestFilter>::Adopt(new CWavDestFilter());
  filter->SetRf64LimitForTesting(g_wavDestRf64Limit.load());
  return filter->QueryInterface(iid, ppv);
}

// CLSID_FileWriter's factory in the test's table: the real filter, named temporary file or not.
HRESULT CreateTestFileWriter(REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  ComPtr<CFileWriter> filter = ComPtr<CFileWriter>::Adopt(new CFileWriter());
  filter->SetNamedTemporaryForTesting(g_fileWriterNamedTemporary.load());
  if (g_fileWriterAfterCommit) filter->SetAfterCommitForTesting(g_fileWriterAfterCommit);
  return filter->QueryInterface(iid, ppv);
}

}  // namespace

void CTitleRecorder::SetWindowText(LPCSTR lpszString) {
  CWnd::SetWindowText(lpszString);
  titles.emplace_back(lpszString);
  // Runs after the title is stored, so a callback that aborts the job still finds that title in
  // the list.
  if (onTitle) onTitle(titles.back());
}

void JobHarness::SetUp() {
  RegisterMediaFrameworkClasses(registry_);
  RegisterBuiltInFilters(registry_);
  RegisterAvDemultiplexer(registry_);
  RegisterInstalledCodecs(registry_);
  if (withDecoder_) RegisterAudioDecoder(registry_);
  // Registered after the built-in filters, so that these factories take over the two class
  // identifiers.
  registry_.RegisterClass(CLSID_WavDest, &CreateLimitedWavDest);
  registry_.RegisterClass(CLSID_FileWriter, &CreateTestFileWriter);
  scope_ = std::make_unique<ScopedClassRegistry>(registry_);
  folder_ = std::make_unique<TempDir>();
  ASSERT_FALSE(folder_->path().empty());
  EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  live_.emplace();
  thread_.m_pMainWnd = &window;
  AfxSetThread(&thread_);
  previous_ = AfxSetMessageBoxHandler([this](const char* text, UINT type) {
    EXPECT_EQ(type, static_cast<UINT>(MB_OK));
    messages.emplace_back(text);
    return IDOK;
  });
  catalog = std::make_unique<CCodecCatalog>();
  // Counted with the catalogue alive, so what it holds itself is not taken for a job's leak.
  catalogObjects_ = CoGetLiveObjectCount();
}

void JobHarness::TearDown() {
  // Goes first, because the baseline in live_ was taken before the catalogue was made.
  catalog.reset();
  live_->ExpectUnchanged();
  AfxSetMessageBoxHandler(previous_);
  AfxSetThread(nullptr);
  CoUninitialize();
  // The globals outlive the fixture; a limit of 4096 left here would carry into the next test.
  g_wavDestRf64Limit = WavHeaderWriter::kMaxRiffSize;
  g_fileWriterNamedTemporary = false;
  g_fileWriterAfterCommit = nullptr;
  folder_.reset();
  scope_.reset();
}

int JobHarness::Codec(const char* name) const {
  for (int i = 0; i < catalog->GetSize(); ++i)
    if ((*catalog)[i]->m_strName == name) return i;
  ADD_FAILURE() << "no codec " << name;
  return 0;
}

void JobHarness::Encode(const std::string& source, const std::string& dest, int codec, int format) {
  messages.clear();
  window.titles.clear();
  catalog->Encode(source.c_str(), dest.c_str(), codec, format);
  EXPECT_EQ(catalog->m_pGraph, nullptr);
  EXPECT_EQ(CoGetLiveObjectCount(), catalogObjects_) << "the job left COM objects alive";
}

std::string JobHarness::OnlyMessage() const {
  EXPECT_EQ(messages.size(), 1u);
  return messages.empty() ? std::string() : messages.front();
}

bool JobHarness::Completed() const { return !window.titles.empty() && window.titles.back() == "Complete"; }

long JobHarness::LiveObjects() const { return CoGetLiveObjectCount(); }

void AbortGraph(CCodecCatalog& catalog) {
  ASSERT_NE(catalog.m_pGraph, nullptr);
  ComPtr<IMediaEventSink> sink;
  ASSERT_TRUE(
      SUCCEEDED(catalog.m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(sink.GetAddressOf()))));
  // Only queues the event: the job runs on until it takes it from the queue.
  sink->Notify(EC_USERABORT, 0, 0);
}

// A folder that already exists makes mkdir fail, so nothing is mounted and mounted is false.
ScopedTmpfs::ScopedTmpfs(const std::string& dir)
    : path(dir), mounted(::mkdir(dir.c_str(), 0755) == 0 && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0) {}

ScopedTmpfs::~ScopedTmpfs() {
  // A lazy unmount succeeds even while a file there is still open, where a plain one would fail as
  // busy.
  if (mounted) ::umount2(path.c_str(), MNT_DETACH);
}
