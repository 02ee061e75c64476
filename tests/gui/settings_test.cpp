// The program keeps no settings: the real file dialogs of both browse buttons, opened and
// closed in a run of this test program of its own whose HOME and XDG_CONFIG_HOME are empty
// temporary folders, leave nothing there (Qt's dialog would write QtProject.conf).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dialog_harness.h"
#include "fake_codecs.h"
#include "process_runner.h"
#include "res/resource.h"
#include "temp_dir.h"

namespace {

constexpr char kChildVariable[] = "SONAFEX_SETTINGS_CHILD";

// Opens each browse dialog and closes it; how many file dialogs opened.
int BrowseAndClose() {
  FakeCodecs codecs;
  codecs.Install();
  CTestMainDialog dlg;
  int opened = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&opened] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* files = qobject_cast<QFileDialog*>(w); files && files->isVisible()) {
        ++opened;
        files->reject();
      }
  });
  closer.start(50);
  AfxGetThread()->m_pMainWnd = &dlg;
  RunModal(dlg, [&] {
    ClickButton(dlg, IDC_SOURCE_BROWSE);
    ClickButton(dlg, IDC_DEST_BROWSE);
  });
  AfxGetThread()->m_pMainWnd = nullptr;
  return opened;
}

std::string Contents(const std::string& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names += entry.path().string().substr(folder.size()) + " ";
  return names;
}

TEST(SettingsTest, BrowseDialogsWriteNothingInTheUsersFolders) {
  if (std::getenv(kChildVariable)) {
    EXPECT_EQ(BrowseAndClose(), 2);
    return;
  }
  TempDir home, config;
  ASSERT_FALSE(home.path().empty());
  ASSERT_FALSE(config.path().empty());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const ProcessResult child =
      RunShell("HOME=" + ShellQuote(home.path()) + " XDG_CONFIG_HOME=" + ShellQuote(config.path()) + " " +
                   kChildVariable + "=1 exec " + ShellQuote(self) + " --gtest_filter=SettingsTest.*",
               {.seconds = 60});
  ASSERT_FALSE(child.timedOut);
  ASSERT_EQ(child.status, 0) << child.out << child.err;
  EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
  EXPECT_EQ(Contents(home.path()), "");
  EXPECT_EQ(Contents(config.path()), "");
}

}  // namespace
