// The application object: InitInstance runs the main dialog and returns FALSE with every
// reference of the catalogue released while COM is still on; ExitInstance turns COM off.
#include <gtest/gtest.h>

#include <QTimer>

#include "app/sonafex_app.h"
#include "com/combase.h"
#include "dialog_harness.h"
#include "fake_codecs.h"
#include "res/resource.h"
#include "test_app.h"

namespace {

// Puts the tests' own application object back whatever happens in the test.
struct ProgramAppScope {
  // The tests' own application object has to go before a CSonafexApp is constructed, so a test
  // declares this scope first. Locals are destroyed in reverse order, so the program's object is
  // gone before the destructor puts the tests' one back.
  ProgramAppScope() { RemoveTestApp(); }
  ~ProgramAppScope() { ReinstallTestApp(); }
};

// One way for the user to close the main dialog; each must lead to the same clean shutdown.
struct CloseCase {
  const char* name;
  std::function<void(CWnd&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class AppLifecycleTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(AppLifecycleTest, RunsTheDialogAndReleasesTheCatalogueBeforeCoUninitialize) {
  FakeCodecs codecs;
  codecs.Add("PCM", {Format(2, 44100, 176400), Format(1, 8000, 16000)});
  codecs.Add("MP3", {Format(2, 44100, 16000)});
  codecs.Install();

  ProgramAppScope scope;
  CSonafexApp app;
  std::vector<std::string> listed;
  bool wasMainWindow = false;
  // The zero timer fires once an event loop runs, which here is the dialog's modal loop inside
  // InitInstance. Capturing locals by reference works because InitInstance returns before they go
  // out of scope.
  QTimer::singleShot(0, [&] {
    CWnd* main = AfxGetMainWnd();
    ASSERT_NE(main, nullptr);
    wasMainWindow = dynamic_cast<CMainDialog*>(main) != nullptr;
    // The list is copied while the dialog is open, since its controls are gone by the time
    // InitInstance returns.
    listed = ListItems(*main, IDC_CODEC_LIST);
    GetParam().close(*main);
  });

  EXPECT_FALSE(app.InitInstance());
  // The dialog and its catalogue are gone; COM is still initialised.
  EXPECT_TRUE(wasMainWindow);
  EXPECT_EQ(listed, (std::vector<std::string>{"PCM", "MP3"}));
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  // Checked before ExitInstance, so a reference released only when COM is turned off would be
  // caught. An empty string means that no reference is left over.
  EXPECT_EQ(codecs.sys.world.Unbalanced(), "");
  EXPECT_TRUE(CoIsInitializedOnThread());
  EXPECT_EQ(app.ExitInstance(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, AppLifecycleTest,
                         ::testing::Values(CloseCase{"FermerButton", [](CWnd& d) { ClickButton(d, IDOK); }},
                                           CloseCase{"Escape",
                                                     [](CWnd& d) { PressKey(DialogWidget(d), Qt::Key_Escape); }},
                                           CloseCase{"CloseBox", [](CWnd& d) { DialogWidget(d)->close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppTest, StartsWithAnEmptyCodecListWhenNoCodecIsInstalled) {
  FakeCodecs codecs;
  codecs.Install();
  ProgramAppScope scope;
  CSonafexApp app;
  bool shown = false;
  // Starts non-empty so that an empty list at the end proves that the callback ran and read it.
  std::vector<std::string> listed{"not read"};
  QTimer::singleShot(0, [&] {
    CWnd* main = AfxGetMainWnd();
    ASSERT_NE(main, nullptr);
    shown = DialogWidget(*main)->isVisible();
    listed = ListItems(*main, IDC_CODEC_LIST);
    ClickButton(*main, IDOK);
  });
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(shown);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(app.ExitInstance(), 0);
}

// Exposes the application's command routing.
class CRoutingApp : public CSonafexApp {
 public:
  // The code 0 is the one MFC uses for a menu or button command.
  BOOL Route(UINT nID) { return OnCmdMsg(nID, 0); }
};

// Routing returns TRUE only when a handler is found, so the neighbouring ID and IDOK show that the
// help entry matches a single ID and not a range.
TEST(AppTest, TheHelpCommandIsRoutedToTheFrameworksHandler) {
  ProgramAppScope scope;
  CRoutingApp app;
  EXPECT_TRUE(app.Route(ID_HELP));
  EXPECT_FALSE(app.Route(ID_HELP + 1));
  EXPECT_FALSE(app.Route(IDOK));
  EXPECT_EQ(AfxGetApp(), &app);
}

}  // namespace
