// The main dialog's window chrome: the about item of the system menu and its command, the
// about box, the window and drag icons, and the icon painted while the dialog is minimised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "dialog_harness.h"
#include "fake_codecs.h"
#include "res/program_resources.h"
#include "res/resource.h"
#include "ui/about_dialog.h"

namespace {

// Opens the main dialog or the about box over a set of fake codecs and drives it through real
// messages, keys and clicks. RunModal runs a callback while the dialog is open; the callback acts
// on the window and copies out what it sees, and the test checks the copies and the dialog's
// result afterwards. Painting is tested by rendering the window into images and comparing pixels.
// String table entries are shared by all the tests, so one that changes an entry has to put it
// back.
class ChromeTest : public ::testing::Test {
 protected:
  // The fake codecs are in place before a test body creates its dialog.
  void SetUp() override {
    codecs.Add("PCM", {Format(2, 44100, 176400)});
    codecs.Install();
  }
  FakeCodecs codecs;
  MessageBoxRecorder boxes;
};

// FALSE asks for the window's own modifiable menu; TRUE would reset it to the default one. The
// items are returned by value, so they stay usable after the dialog has closed.
std::vector<CMenu::Item> SystemMenuOf(CWnd& dlg) {
  CMenu* menu = dlg.GetSystemMenu(FALSE);
  return menu ? menu->Items() : std::vector<CMenu::Item>{};
}

TEST_F(ChromeTest, TheSystemMenuEndsWithASeparatorAndTheAboutItem) {
  CTestMainDialog dlg;
  std::vector<CMenu::Item> items;
  RunModal(dlg, [&] { items = SystemMenuOf(dlg); });
  // Stops the test here if the menu is too short, because size() - 2 would wrap round to a huge
  // index.
  ASSERT_GE(items.size(), 2u);
  const CMenu::Item& separator = items[items.size() - 2];
  const CMenu::Item& about = items.back();
  EXPECT_TRUE(separator.flags & MF_SEPARATOR);
  EXPECT_FALSE(about.flags & MF_SEPARATOR);
  EXPECT_EQ(about.id, static_cast<UINT_PTR>(IDM_ABOUT));
  EXPECT_EQ(about.text, "&A propos de Sonafex...");
}

// Compares the menus of two dialogs, one run with the normal string and one with an empty string,
// so the expected difference is exactly the separator and the item.
TEST_F(ChromeTest, AnEmptyAboutStringAddsNeitherTheSeparatorNorTheItem) {
  std::vector<CMenu::Item> withItem;
  std::vector<CMenu::Item> withoutItem;
  {
    CTestMainDialog dlg;
    RunModal(dlg, [&] { withItem = SystemMenuOf(dlg); });
  }
  AfxRegisterString(IDS_ABOUT_MENU, "");
  {
    CTestMainDialog dlg;
    RunModal(dlg, [&] { withoutItem = SystemMenuOf(dlg); });
  }
  // Restored before the first assertion, because a failed ASSERT leaves the test at once and later
  // tests would then see the empty string.
  AfxRegisterString(IDS_ABOUT_MENU, ProgramString(IDS_ABOUT_MENU));
  // Adding 2 on the left avoids an unsigned subtraction that could wrap.
  ASSERT_EQ(withoutItem.size() + 2, withItem.size());
  for (const CMenu::Item& item : withoutItem) {
    EXPECT_NE(item.id, static_cast<UINT_PTR>(IDM_ABOUT));
    EXPECT_FALSE(item.flags & MF_SEPARATOR);
  }
}

TEST_F(ChromeTest, TheAboutItemChosenFromTheSystemMenuOpensTheAboutBox) {
  AboutBoxWatcher about;
  CTestMainDialog dlg;
  bool menuShown = false;
  RunModal(dlg, [&] {
    // Alt+Space opens the system menu; the item is then clicked in it.
    QTimer::singleShot(0, [&] {
      // This timer is queued before the key is pressed: a popup menu can run its own event loop,
      // and PressKey would then not return until the menu has closed.
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      menuShown = true;
      for (QAction* action : menu->actions())
        if (action->text() == QLatin1String("&A propos de Sonafex...")) {
          QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
          return;
        }
      // Reached when no action has the expected text. Closing the menu lets the test go on and
      // fail on the about box count instead of waiting for a click.
      menu->close();
    });
    PressKey(DialogWidget(dlg), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(IsOpen(dlg));
  });
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(about.opened, 1);
  ASSERT_EQ(about.captions.size(), 1u);
  EXPECT_EQ(about.captions[0], "A propos de Sonafex");
  EXPECT_NE(std::find(about.texts.begin(), about.texts.end(), "Sonafex version 1.0"), about.texts.end());
}

// In WM_SYSCOMMAND Windows keeps the low four bits of the command for itself, so programs compare
// the value masked with 0xFFF0. All sixteen commands here mask to the same one: 0x001F & 0xFFF0 =
// 0x0010.
TEST_F(ChromeTest, EverySystemCommandFrom0x10To0x1FOpensTheAboutBox) {
  AboutBoxWatcher about;
  CTestMainDialog dlg;
  RunModal(dlg, [&] {
    for (UINT id = 0x0010; id <= 0x001F; ++id) {
      // Counting from the previous value makes each command answer for exactly one box, so a
      // failure names the command at fault.
      const int before = about.opened;
      dlg.SendMessage(WM_SYSCOMMAND, id, 0);
      EXPECT_EQ(about.opened, before + 1) << "command 0x" << std::hex << id;
    }
    EXPECT_TRUE(IsOpen(dlg));
  });
}

TEST_F(ChromeTest, OtherSystemCommandsGetTheDefaultProcessing) {
  AboutBoxWatcher about;
  CTestMainDialog dlg;
  bool minimised = false;
  bool openAfterOthers = false;
  const INT_PTR result = RunModal(dlg, [&] {
    // 0x000F and 0x0020 stand just outside the about range. 0x0110 shares its low byte with
    // 0x0010, so a handler that looked at the low byte alone would wrongly open the box.
    for (UINT id : {0x0000u, 0x000Fu, 0x0020u, 0x0110u, 0xE000u}) dlg.SendMessage(WM_SYSCOMMAND, id, 0);
    // Sampled before SC_CLOSE, which ends the dialog and gives the result checked below.
    openAfterOthers = IsOpen(dlg);
    dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    minimised = dlg.IsIconic();
    dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box's command: Cancel
  });
  EXPECT_EQ(about.opened, 0);
  EXPECT_TRUE(openAfterOthers);
  EXPECT_TRUE(minimised);
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(ChromeTest, TheDialogTakesTheProgramIconAsItsBigSmallAndDragIcon) {
  CTestMainDialog dlg;
  RunModal(dlg, [&] {
    const HICON icon = dlg.Icon();
    ASSERT_NE(icon, nullptr);
    // Equality of handles means that loading the same icon resource again yields the same handle.
    EXPECT_EQ(icon, AfxGetApp()->LoadIcon(IDI_APP));
    EXPECT_EQ(dlg.GetIcon(TRUE), icon);
    EXPECT_EQ(dlg.GetIcon(FALSE), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), icon);
    EXPECT_TRUE(AfxIconHasImage(icon, 32));
    EXPECT_TRUE(AfxIconHasImage(icon, 16));
    EXPECT_FALSE(DialogWidget(dlg)->windowIcon().isNull());
  });
}

// --- The about box on its own ---------------------------------------------------------------

struct AboutEndCase {
  const char* name;
  std::function<void(CAboutDialog&)> end;
  INT_PTR result;
};

void PrintTo(const AboutEndCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter from WithParamInterface because ChromeTest already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class AboutBoxTest : public ChromeTest, public ::testing::WithParamInterface<AboutEndCase> {};

TEST_P(AboutBoxTest, ShowsTheNameVersionAndIconAndEnds) {
  CAboutDialog dlg;
  std::vector<std::string> texts;
  bool iconShown = false;
  const INT_PTR result = RunModal(dlg, [&] {
    QWidget* window = DialogWidget(dlg);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "A propos de Sonafex");
    for (QLabel* label : window->findChildren<QLabel*>()) {
      // The label that carries the icon has no text, so it is left out of the list. The other
      // texts are later compared in order, which follows the order of the child widgets.
      if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
      iconShown = iconShown || !label->pixmap().isNull();
    }
    auto* ok = qobject_cast<QPushButton*>(Control(dlg, IDOK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text().toStdString(), "OK");
    EXPECT_TRUE(ok->isDefault());
    // Comes last because it closes the dialog, and the widgets read above go with it.
    GetParam().end(dlg);
  });
  EXPECT_EQ(result, GetParam().result);
  EXPECT_TRUE(iconShown);
  EXPECT_EQ(texts, (std::vector<std::string>{"Sonafex version 1.0", "Conversion de fichiers WAV"}));
}

// The OK button and Enter must both give IDOK, Escape and the close box both IDCANCEL.
INSTANTIATE_TEST_SUITE_P(
    Ways, AboutBoxTest,
    ::testing::Values(AboutEndCase{"OkButton", [](CAboutDialog& d) { ClickButton(d, IDOK); }, IDOK},
                      AboutEndCase{"Enter", [](CAboutDialog& d) { PressKey(DialogWidget(d), Qt::Key_Return); }, IDOK},
                      AboutEndCase{"Escape", [](CAboutDialog& d) { PressKey(DialogWidget(d), Qt::Key_Escape); },
                                   IDCANCEL},
                      AboutEndCase{"CloseBox", [](CAboutDialog& d) { DialogWidget(d)->close(); }, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Painting -------------------------------------------------------------------------------

// What the dialog itself paints (no child controls) at the given client size.
QImage PaintDialogAlone(QWidget* window, int width, int height) {
  // A fixed size overrides the window's minimum, so a client area smaller than the icon can be
  // had.
  window->setFixedSize(width, height);
  QImage image(width, height, QImage::Format_ARGB32);
  // The fill shows through wherever the window paints nothing.
  image.fill(Qt::magenta);
  // DrawWindowBackground without DrawChildren leaves the controls out of the image.
  window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  return image;
}

TEST_F(ChromeTest, WhileNotMinimisedTheDialogPaintsNothingOfItsOwn) {
  CTestMainDialog dlg;
  RunModal(dlg, [&] {
    QWidget* window = DialogWidget(dlg);
    // Any pixel that differs from the corner would be something drawn over the plain background.
    const QImage image = PaintDialogAlone(window, 80, 80);
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
  });
}

// Client size minus icon size, and where the icon goes: (d + 1) / 2, truncated toward zero.
struct PaintCase {
  int delta;
  int position;
};

TEST_F(ChromeTest, WhileMinimisedTheIconIsCentredWithTruncatingDivision) {
  // A delta of -2 gives (-2 + 1) / 2 = -0.5, truncated to 0, where rounding down would give -1. A
  // delta of -3 gives -2 / 2 = -1, and 9 gives 10 / 2 = 5.
  const PaintCase cases[] = {{0, 0}, {-1, 0}, {-2, 0}, {-3, -1}, {1, 1}, {2, 1}, {-4, -1}, {-5, -2}, {9, 5}};
  CTestMainDialog dlg;
  RunModal(dlg, [&] {
    QWidget* window = DialogWidget(dlg);
    dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(dlg.IsIconic());
    const int icon = GetSystemMetrics(SM_CXICON);
    // One size serves for both directions below, so the icon has to be square.
    ASSERT_EQ(icon, GetSystemMetrics(SM_CYICON));

    // The icon as painted, taken from a client area with a margin of 20 all round.
    const QImage reference = PaintDialogAlone(window, icon + 40, icon + 40);
    // With a delta of 40 the formula gives 41 / 2 = 20 after truncation, so the icon starts at
    // (20, 20) and is copied out whole.
    const QImage sprite = reference.copy(20, 20, icon, icon);
    const QRgb background = reference.pixel(0, 0);
    // Without this check a dialog that paints no icon would yield a blank sprite, and every
    // comparison below would pass.
    ASSERT_NE(sprite.pixel(icon / 2, icon / 2), background) << "no icon painted";

    for (const PaintCase& c : cases) {
      // One dimension at a time, the other wide enough for position 20.
      for (bool horizontal : {true, false}) {
        // A negative delta makes the client area narrower or lower than the icon, so its edges are
        // cut off.
        const int width = horizontal ? icon + c.delta : icon + 40;
        const int height = horizontal ? icon + 40 : icon + c.delta;
        const QImage painted = PaintDialogAlone(window, width, height);
        QImage expected(width, height, QImage::Format_ARGB32);
        expected.fill(background);
        QPainter p(&expected);
        // The painter clips what falls outside the image, so a position of -1 loses the first
        // column or row, just as in the window.
        p.drawImage(QPoint(horizontal ? c.position : 20, horizontal ? 20 : c.position), sprite);
        // Painting must be finished before the image is compared.
        p.end();
        EXPECT_EQ(painted, expected) << (horizontal ? "width" : "height") << " delta " << c.delta;
      }
    }
    dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  });
}

}  // namespace
