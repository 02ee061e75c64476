// The dialog framework driven through real Qt events: layout, data exchange, commands,
// list notifications, the keyboard, the close box, the system menu, file dialogs, message
// boxes, icons, painting and the title.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <fstream>

#include "afx/win/afxtest.h"
#include "temp_dir.h"
#include "test_dialog.h"

namespace {

using Log = std::vector<std::string>;

// Gives each test fresh resources and an installed thread object. The resources must be registered
// before a dialog is run, because DoModal looks its template up by id.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxResetResources();
    RegisterTestResources();
    AfxSetThread(&thread_);
  }
  void TearDown() override {
    // Modal actions, scripts and handlers may hold references to a test's locals, so none may
    // remain for the next test. The thread is uninstalled here while the member object still
    // exists.
    CancelModalActions();
    AfxSetThread(nullptr);
    AfxSetFileDialogScript({});
    AfxSetMessageBoxHandler({});
    AfxResetResources();
  }
  CWinThread thread_;
};

// Converts dialog units to pixels, rounding to the nearest for the non-negative values used here.
// With a base height of 13, 14 units give (14 * 13 + 4) / 8 = 23, where plain division would give
// 22.
int Mul(int a, int b, int c) { return (a * b + c / 2) / c; }

TEST_F(DialogTest, LaysOutControlsInDialogUnitsOfTheTemplateFont) {
  // The base units, worked out here from the machine's sans-serif font at 8 points.
  QFont font;
  font.setFamilies(QStringList{QStringLiteral("sans-serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  const QFontMetrics fm(font);
  // The average letter width, rounded: the text has 52 letters, so the width is divided by 26,
  // raised by one and halved. A width of 340 gives 13, then 14 / 2 = 7.
  const int bx =
      (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  const int by = fm.height();

  CTestDialog dlg;
  // The checks run while the dialog is open, because the window and its controls exist only during
  // the modal call.
  RunModal(dlg, [&] {
    QWidget* window = WidgetOf(&dlg);
    EXPECT_EQ(window->size(), QSize(Mul(200, bx, 4), Mul(120, by, 8)));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Test dialog"));
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.Width(), Mul(200, bx, 4));
    EXPECT_EQ(client.Height(), Mul(120, by, 8));

    struct Expect {
      int id;
      int x, y, cx, cy;
    } expected[] = {{IDC_PATH, 50, 5, 120, 14},
                    {IDC_BROWSE, 175, 5, 20, 14},
                    {IDC_LIST, 10, 35, 100, 55},
                    {IDC_GO, 120, 70, 50, 14},
                    {IDOK, 145, 100, 50, 14}};
    for (const Expect& e : expected) {
      QWidget* w = ItemWidget(dlg, e.id);
      ASSERT_NE(w, nullptr) << e.id;
      // Position and size are each converted on their own. Converting the right edge and
      // subtracting the left could differ by a pixel through rounding.
      EXPECT_EQ(w->geometry(), QRect(Mul(e.x, bx, 4), Mul(e.y, by, 8), Mul(e.cx, bx, 4), Mul(e.cy, by, 8))) << e.id;
    }
    EXPECT_NE(qobject_cast<QLineEdit*>(ItemWidget(dlg, IDC_PATH)), nullptr);
    EXPECT_NE(qobject_cast<QListWidget*>(ItemWidget(dlg, IDC_LIST)), nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(ItemWidget(dlg, IDC_GO))->text(), QStringLiteral("&Go"));

    // The icon static takes the icon's size; the group box and the label are there too.
    auto* icon = window->findChildren<QLabel*>().value(1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(32, 32));
    EXPECT_FALSE(icon->pixmap().isNull());
    ASSERT_EQ(window->findChildren<QGroupBox*>().size(), 1);
    EXPECT_EQ(window->findChildren<QGroupBox*>().front()->title(), QStringLiteral("&Items"));
    // A label's buddy is the control that its mnemonic letter moves the focus to, here the edit
    // box.
    EXPECT_EQ(window->findChildren<QLabel*>().front()->buddy(), ItemWidget(dlg, IDC_PATH));

    // The first tab stop has the focus; Tab walks the controls in template order.
    EXPECT_EQ(window->focusWidget(), ItemWidget(dlg, IDC_PATH));
    // The walk starts from the path box, which already has the focus, so that box comes last, when
    // Tab wraps round.
    const int order[] = {IDC_BROWSE, IDC_LIST, IDC_QUIET_LIST, IDC_GO, IDOK, IDC_PATH};
    for (int id : order) {
      QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(window->focusWidget(), ItemWidget(dlg, id)) << id;
    }
  });
}

TEST_F(DialogTest, DataExchangeGoesBothWaysAndWritesRaiseNoChange) {
  CTestDialog dlg;
  dlg.m_strPath = "start.wav";
  // Runs when Go is pressed. UpdateData(TRUE) copies the controls into the fields and
  // UpdateData(FALSE) copies the fields back, so the log entry between them shows what the user
  // typed.
  dlg.onGo = [&] {
    dlg.UpdateData(TRUE);
    dlg.log.push_back("field:" + std::string(dlg.m_strPath));
    dlg.m_strPath = "from the field \xC3\xA9";
    dlg.UpdateData(FALSE);
  };
  const INT_PTR result = RunModal(dlg, [&] {
    auto* edit = qobject_cast<QLineEdit*>(ItemWidget(dlg, IDC_PATH));
    EXPECT_EQ(edit->text(), QStringLiteral("start.wav"));  // OnInitDialog's exchange
    edit->clear();
    QTest::keyClicks(edit, "typed");
    EXPECT_STREQ(dlg.m_strPath, "start.wav");  // typing changes only the box
    QTest::mouseClick(ItemWidget(dlg, IDC_GO), Qt::LeftButton);
    EXPECT_EQ(edit->text(), QString::fromUtf8("from the field \xC3\xA9"));
    // The member list box was attached to its control at the first exchange.
    EXPECT_EQ(WidgetOf(&dlg.m_list), ItemWidget(dlg, IDC_LIST));
    EXPECT_EQ(dlg.GetDlgItem(IDC_LIST), &dlg.m_list);
    edit->clear();
    QTest::keyClicks(edit, "last");
    QTest::mouseClick(ItemWidget(dlg, IDOK), Qt::LeftButton);  // OnOK: controls to fields
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(dlg.m_strPath, "last");
  // Only keystrokes log "change": five for "typed" and four for "last". Clearing the box from code
  // and writing it through UpdateData(FALSE) add no entries.
  const Log expected = {"init", "change",      "change", "change", "change", "change",
                        "go",   "field:typed", "change", "change", "change", "change"};
  EXPECT_EQ(dlg.log, expected);
  // After the window is gone the member is detached again.
  EXPECT_EQ(dlg.m_list.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(DialogTest, ButtonsAndListSelectionsReachTheirHandlers) {
  CTestDialog dlg;
  RunModal(dlg, [&] {
    QTest::mouseClick(ItemWidget(dlg, IDC_BROWSE), Qt::LeftButton);
    auto* list = qobject_cast<QListWidget*>(ItemWidget(dlg, IDC_LIST));
    EXPECT_EQ(dlg.m_list.GetCount(), 3);
    EXPECT_EQ(dlg.m_list.GetCurSel(), LB_ERR);
    // The click has to land on the item's own rectangle, in the coordinates of the viewport, which
    // is the widget that receives a list's mouse events.
    const QPoint second = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    // Clicking an item that is already selected notifies again, so the log holds "sel:1" twice
    // before the Down key adds "sel:2".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);  // the same item again
    QTest::keyClick(list, Qt::Key_Down);
    // The program's own changes notify nobody.
    EXPECT_EQ(dlg.m_list.SetCurSel(0), 0);
    EXPECT_EQ(dlg.m_list.GetCurSel(), 0);
    CString text;
    dlg.m_list.GetText(0, text);
    EXPECT_STREQ(text, "alpha");
    // The message returns the new item's index: with three items present, "delta" becomes number
    // 3. The selection stays on item 0.
    EXPECT_EQ(dlg.m_list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("delta")), 3);
    EXPECT_EQ(dlg.m_list.SendMessage(LB_GETCURSEL), 0);
    dlg.m_list.SendMessage(LB_RESETCONTENT);
    EXPECT_EQ(dlg.m_list.SendMessage(LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(dlg.m_list.GetCount(), 0);
    // A list box without LBS_NOTIFY sends nothing.
    auto* quiet = qobject_cast<QListWidget*>(ItemWidget(dlg, IDC_QUIET_LIST));
    QTest::mouseClick(quiet->viewport(), Qt::LeftButton, {}, quiet->visualItemRect(quiet->item(0)).center());
    // The click does select the item; only the notification is missing, as the expected log shows.
    EXPECT_EQ(static_cast<CListBox*>(dlg.GetDlgItem(IDC_QUIET_LIST))->GetCurSel(), 0);
    // Alt and the letter after '&' presses the button (in the active window).
    WidgetOf(&dlg)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(&dlg)));
    QTest::keyClick(WidgetOf(&dlg), Qt::Key_G, Qt::AltModifier);
    // The press may be delivered after the key event returns, so the check retries while events
    // are processed. No earlier step logs "go", so a match can come only from the shortcut.
    QTRY_COMPARE(dlg.log.back(), std::string("go"));
  });
  const Log expected = {"init", "browse", "sel:1", "sel:1", "sel:2", "go"};
  EXPECT_EQ(dlg.log, expected);
}

struct KeyCase {
  const char* name;
  UINT templ;
  int focusId;
  Qt::Key key;
  INT_PTR result;  // -2: still open (ended by the harness)
  const char* lastLog;
  const char* path;  // the field afterwards
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Combines the dialog fixture's set-up and clean-up with a key case as parameter.
class DialogKeys : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, EndOrCommandAsThePlatformDoes) {
  const KeyCase& c = GetParam();
  CTestDialog dlg(c.templ);
  const INT_PTR result = RunModal(dlg, [&] {
    auto* edit = qobject_cast<QLineEdit*>(ItemWidget(dlg, IDC_PATH));
    // Typing first makes the field show how the dialog ended: it becomes "typed" only if the
    // controls were copied to the fields, and stays empty after a cancel or while the dialog is
    // still open.
    QTest::keyClicks(edit, "typed");
    QWidget* focus = ItemWidget(dlg, c.focusId);
    focus->setFocus();
    QTest::keyClick(focus, c.key);
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(dlg.log.back(), c.lastLog);
  EXPECT_STREQ(dlg.m_strPath, c.path);
}

// Enter depends on focus and template. On a button it presses that button; elsewhere it presses
// the default button if the template has one, as IDD_TEST_DEFAULT does, and otherwise acts as OK.
// Escape cancels from the edit box and the list alike.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeys,
    ::testing::Values(KeyCase{"EnterInEditIsOK", IDD_TEST, IDC_PATH, Qt::Key_Return, IDOK, "change", "typed"},
                      KeyCase{"EnterInListIsOK", IDD_TEST, IDC_LIST, Qt::Key_Enter, IDOK, "change", "typed"},
                      KeyCase{"EnterOnButtonPressesIt", IDD_TEST, IDC_BROWSE, Qt::Key_Return, -2, "browse", ""},
                      KeyCase{"EnterGoesToTheDefaultButton", IDD_TEST_DEFAULT, IDC_PATH, Qt::Key_Return, -2, "go", ""},
                      KeyCase{"EscapeCancelsWithoutExchange", IDD_TEST, IDC_PATH, Qt::Key_Escape, IDCANCEL, "change", ""},
                      KeyCase{"EscapeInListCancels", IDD_TEST, IDC_LIST, Qt::Key_Escape, IDCANCEL, "change", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, CloseBoxIsTheSystemCloseCommand) {
  CTestDialog dlg;
  // Closing the widget goes through the dialog's system command handler as 0xf060, SC_CLOSE, and
  // the default handling of that command ends the dialog with IDCANCEL.
  const INT_PTR result = RunModal(dlg, [&] { WidgetOf(&dlg)->close(); });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dlg.log, (Log{"init", "sys:0xf060"}));
}

// Picks the menu item with the given text by keyboard, once the popup shows.
void ChooseMenuItem(const QString& text, QStringList* seen) {
  // The action is queued before the menu opens, because the popup blocks its caller until it
  // closes. The seen list is filled at that later moment, so it must outlive this call.
  WhenModal([text, seen](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) *seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
    for (QAction* a : menu->actions()) {
      // Down is pressed once for each real item passed over; separators take no keystroke because
      // the keyboard selection skips them.
      if (a->text() != text) {
        if (!a->isSeparator()) QTest::keyClick(menu, Qt::Key_Down);
        continue;
      }
      menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
      return;
    }
    // With no matching text the menu is closed, so a wrong caption fails the test instead of
    // leaving it waiting in the popup.
    menu->close();
  });
}

TEST_F(DialogTest, SystemMenuHoldsMoveCloseAndTheProgramsItem) {
  CTestDialog dlg;
  QStringList first, second;
  const INT_PTR result = RunModal(dlg, [&] {
    QWidget* window = WidgetOf(&dlg);
    ChooseMenuItem(QStringLiteral("&About the test..."), &first);
    // A right click near the top left corner of the window itself opens the system menu.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2), window->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(window, &rightClick);
    // The context-menu key opens it as well; Close ends the dialog through the default.
    ChooseMenuItem(QStringLiteral("&Close\tAlt+F4"), &second);
    QTest::keyClick(ItemWidget(dlg, IDC_LIST), Qt::Key_Menu);
  });
  EXPECT_EQ(first, (QStringList{"&Move", "&Close\tAlt+F4", "-", "&About the test..."}));
  EXPECT_EQ(second, first);
  EXPECT_EQ(result, IDCANCEL);
  // The program's own item arrives as a system command and leaves the dialog open, so the menu can
  // be opened a second time; the close command then ends it.
  EXPECT_EQ(dlg.log, (Log{"init", "sys:0x10", "sys:0xf060"}));
}

TEST_F(DialogTest, SystemMenuRevertsToItsDefault) {
  CTestDialog dlg;
  RunModal(dlg, [&] {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // The separator counts as an item: Move, Close, separator and about make four, which puts the
    // about item at index 3.
    EXPECT_EQ(menu->GetMenuItemCount(), 4u);
    EXPECT_EQ(menu->GetMenuItemID(3), IDM_TEST_ABOUT);
    // TRUE discards the changes and returns null, so the menu is fetched again afterwards instead
    // of using the earlier pointer.
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr);
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 2u);
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemID(0), SC_MOVE);
  });
}

TEST_F(DialogTest, ScriptedFileDialogsCompleteTheTypedName) {
  TempDir dir;
  std::vector<AfxFileDialogRequest> requests;
  // Stands in for the user by request number: the first answer is a name without extension, the
  // second a full file name, the third a cancel. The request is recorded before the count is
  // tested, so the count starts at 1.
  AfxSetFileDialogScript([&](const AfxFileDialogRequest& r, CString& name) {
    requests.push_back(r);
    if (requests.size() == 3) return IDCANCEL;
    name = requests.size() == 1 ? CString(dir.File("song").c_str()) : CString(dir.File("take.wav").c_str());
    return IDOK;
  });
  CTestDialog dlg;
  std::vector<std::string> paths;
  dlg.onBrowse = [&] {
    CFileDialog save(FALSE, "mp3", "newfile", 0, "MP3 File|*.mp3|WAV File|*.wav|All|*.*||", &dlg);
    CFileDialog open(TRUE, nullptr, nullptr, 0, "WAV File|*.wav|All|*.*||", &dlg);
    CFileDialog cancelled(TRUE, nullptr, nullptr, 0, "WAV File|*.wav|All|*.*||", &dlg);
    EXPECT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // The results are copied out here because the three file dialog objects end with this handler.
    paths = {std::string(save.GetPathName()), std::string(open.GetPathName()), std::string(open.GetFileTitle())};
  };
  RunModal(dlg, [&] { QTest::mouseClick(ItemWidget(dlg, IDC_BROWSE), Qt::LeftButton); });
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].bOpenFileDialog);
  EXPECT_STREQ(requests[0].strDefExt, "mp3");
  EXPECT_STREQ(requests[0].strFileName, "newfile");
  // The filter string alternates captions and patterns separated by bars and ends with two bars,
  // so three pairs come out of it.
  ASSERT_EQ(requests[0].filters.size(), 3u);
  EXPECT_STREQ(requests[0].filters[0].first, "MP3 File");
  EXPECT_STREQ(requests[0].filters[2].second, "*.*");
  EXPECT_EQ(requests[0].nSelectedFilter, 0);
  EXPECT_EQ(requests[0].pParentWnd, &dlg);
  EXPECT_TRUE(requests[1].bOpenFileDialog);
  EXPECT_TRUE(requests[1].strFileName.IsEmpty());
  // The default extension is added only where the name has none: "song" becomes "song.mp3". The
  // file title drops both the folder and the extension.
  EXPECT_EQ(paths, (std::vector<std::string>{dir.File("song.mp3"), dir.File("take.wav"), "take"}));
}

TEST_F(DialogTest, RealSaveDialogAddsTheExtensionAndAsksNothingForAnExistingFile) {
  TempDir dir;
  std::ofstream(dir.File("old.mp3")) << "x";
  struct Step {
    const char* typed;
    // The first name needs the extension added. The second names the file created above, so it
    // would bring up an overwrite question if the dialog asked one.
    std::string expected;
  } steps[] = {{"fresh", dir.File("fresh.mp3")}, {"old.mp3", dir.File("old.mp3")}};
  for (const Step& step : steps) {
    QStringList filters;
    QString selected;
    QString initialName;
    CString chosen;
    CFileDialog save(FALSE, "mp3", "newfile", 0, "MP3 File|*.mp3|WAV File|*.wav|All|*.*||");
    OPENFILENAME& ofn = save.m_ofn;
    // The dialog structure stores only a pointer to the folder name, so the string needs a name of
    // its own that lasts until DoModal has finished.
    const std::string folder = dir.path();
    ofn.lpstrInitialDir = folder.c_str();
    // Queued before DoModal, which does not return until this action has typed a name and pressed
    // Return.
    WhenModal([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      filters = dialog->nameFilters();
      selected = dialog->selectedNameFilter();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      initialName = name->text();
      name->setText(QString::fromUtf8(step.typed));
      QTest::keyClick(name, Qt::Key_Return);
      // A confirmation box would be a second modal window: answer it with No so the test sees it.
      WhenModal([](QWidget* box) {
        if (auto* question = qobject_cast<QMessageBox*>(box)) question->reject();
      });
    });
    ASSERT_EQ(save.DoModal(), IDOK);
    // When no confirmation box appears, the inner action is still waiting. It has to be dropped
    // here, or it would be spent on the file dialog of the next step.
    CancelModalActions();
    // The pattern "*.*" is turned into "*", since Qt would otherwise match only names that contain
    // a dot.
    EXPECT_EQ(filters, (QStringList{"MP3 File (*.mp3)", "WAV File (*.wav)", "All (*)"}));
    EXPECT_EQ(selected, QStringLiteral("MP3 File (*.mp3)"));
    EXPECT_EQ(initialName, QStringLiteral("newfile"));
    EXPECT_EQ(std::string(save.GetPathName()), step.expected);
  }
}

TEST_F(DialogTest, MessageBoxesAreRecordedOrShownOverTheDialog) {
  std::vector<std::pair<std::string, UINT>> recorded;
  // Takes the place of a visible box for AfxMessageBox. AfxQtMessageBox below shows a real one
  // without passing through this handler, which is why only one text is recorded.
  AfxSetMessageBoxHandler([&](const char* text, UINT type) {
    recorded.emplace_back(text, type);
    return IDOK;
  });
  CTestDialog dlg;
  QString shownText;
  QWidget* shownParent = nullptr;
  QWidget* dialogWidget = nullptr;
  int answer = 0;
  dlg.onGo = [&] {
    dialogWidget = WidgetOf(&dlg);
    AfxMessageBox("You MUST select a codec...", MB_OK, 0);
    // The box the GUI entry installs: modal, over the dialog, one OK button.
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      shownText = box->text();
      shownParent = box->parentWidget();
      ASSERT_EQ(box->buttons().size(), 1);
      // The box blocks the Go handler until its button is clicked, so this click has to be
      // arranged before the box is shown.
      QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    answer = AfxQtMessageBox("Graph failed", MB_OK);
  };
  RunModal(dlg, [&] { QTest::mouseClick(ItemWidget(dlg, IDC_GO), Qt::LeftButton); });
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], std::make_pair(std::string("You MUST select a codec..."), MB_OK));
  EXPECT_EQ(shownText, QStringLiteral("Graph failed"));
  EXPECT_EQ(shownParent, dialogWidget);
  EXPECT_EQ(answer, IDOK);
}

TEST_F(DialogTest, TitleReachesTheWindowWhileNoEventLoopRuns) {
  CTestDialog dlg;
  // The job finds the dialog through the thread's main window, so it must be set before Go is
  // pressed.
  thread_.m_pMainWnd = &dlg;
  std::vector<QString> widgetTitles, windowTitles;
  dlg.onGo = [&] {
    // A job: no return to the event loop between the title writes.
    for (int percent : {0, 50, 100}) {
      CString title;
      title.Format("%d %%", percent);
      AfxGetThread()->GetMainWnd()->SetWindowText(title);
      widgetTitles.push_back(WidgetOf(&dlg)->windowTitle());
      windowTitles.push_back(WidgetOf(&dlg)->windowHandle()->title());
    }
    AfxGetThread()->GetMainWnd()->SetWindowText("Complete");
  };
  RunModal(dlg, [&] {
    QTest::mouseClick(ItemWidget(dlg, IDC_GO), Qt::LeftButton);
    EXPECT_STREQ(dlg.GetWindowText(), "Complete");
  });
  const std::vector<QString> expected = {"0 %", "50 %", "100 %"};
  EXPECT_EQ(widgetTitles, expected);
  EXPECT_EQ(windowTitles, expected);
  // The main window setting ends with the window.
  EXPECT_EQ(thread_.m_pMainWnd, nullptr);
}

TEST_F(DialogTest, CloseBoxDuringABusyCommandTakesEffectAfterIt) {
  CTestDialog dlg;
  thread_.m_pMainWnd = &dlg;
  bool openAfterFlush = false;
  bool flushed = false;
  QObject marker;
  dlg.onGo = [&] {
    // The window system asks to close while the job runs; the job's title flush sees it
    // (the marker, posted after it, shows the flush got that far).
    QCoreApplication::postEvent(WidgetOf(&dlg), new QCloseEvent);
    QMetaObject::invokeMethod(
        &marker, [&] { flushed = true; }, Qt::QueuedConnection);
    dlg.SetWindowText("50 %");
    // Setting the title processes pending events, and the marker was posted after the close event,
    // so that event has been handled by now.
    EXPECT_TRUE(flushed);
    dlg.SetWindowText("Complete");
    // Sampled inside the handler: the dialog must still be visible and "go" must be the last
    // entry, meaning that the close request was held back and not carried out in the middle of the
    // job.
    openAfterFlush = WidgetOf(&dlg)->isVisible() && dlg.log.back() == "go";
  };
  const INT_PTR result = RunModal(dlg, [&] {
    QTest::mouseClick(ItemWidget(dlg, IDC_GO), Qt::LeftButton);
    // The postponed close arrives only once events are processed again, so this waits for it.
    // Otherwise the harness could end the dialog first and the result would not be IDCANCEL.
    QTRY_VERIFY(!WidgetOf(&dlg)->isVisible());
  });
  EXPECT_TRUE(openAfterFlush);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dlg.log, (Log{"init", "go", "sys:0xf060"}));
}

TEST_F(DialogTest, IconsAndPaintingWhileMinimised) {
  CTestDialog dlg;
  RunModal(dlg, [&] {
    QWidget* window = WidgetOf(&dlg);
    ASSERT_NE(dlg.m_hIcon, nullptr);
    EXPECT_TRUE(AfxIconHasImage(dlg.m_hIcon, 32));
    EXPECT_TRUE(AfxIconHasImage(dlg.m_hIcon, 16));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(dlg.SendMessage(WM_GETICON, ICON_BIG), reinterpret_cast<LRESULT>(dlg.m_hIcon));
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon));
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);

    // Not minimised: the default painting, no icon.
    EXPECT_FALSE(dlg.IsIconic());
    // Grabbing the window forces a paint at once, so the count that follows covers a real painting
    // pass.
    window->grab();
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "paint-icon"), 0);

    window->showMinimized();
    ASSERT_TRUE(dlg.IsIconic());
    // The dialog's own painting, without its controls on top.
    QImage painted(window->size(), QImage::Format_ARGB32);
    // A white background ensures that red found later was drawn by the dialog.
    painted.fill(Qt::white);
    window->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "paint-icon"), 1);
    // The icon's corner is at (size - 32 + 1) / 2 on each axis, and 16 more reaches its middle. A
    // width of 350 gives 159 and then 175.
    const QPoint centre((window->width() - 32 + 1) / 2 + 16, (window->height() - 32 + 1) / 2 + 16);
    EXPECT_EQ(painted.pixelColor(centre), QColor(255, 0, 0));
    // From the middle the 32-pixel icon reaches 15 pixels right and down, so an offset of 17 lies
    // just beyond it.
    EXPECT_NE(painted.pixelColor(centre + QPoint(17, 17)), QColor(255, 0, 0));  // outside the icon
    window->showNormal();
  });
}

TEST_F(DialogTest, MissingTemplateAndEarlyEnd) {
  CTestDialog missing(4242);
  // With no template registered under the id, DoModal returns -1 without running a dialog.
  EXPECT_EQ(missing.DoModal(), -1);

  class CEndsAtOnce : public CTestDialog {
   protected:
    BOOL OnInitDialog() override {
      CTestDialog::OnInitDialog();
      // The dialog is ended before its modal loop has begun, and the result must still come
      // through. Running the same object twice shows that the ended state does not carry over.
      EndDialog(7);
      return TRUE;
    }
  } early;
  EXPECT_EQ(early.DoModal(), 7);
  // The same object runs again.
  EXPECT_EQ(early.DoModal(), 7);
}

TEST_F(DialogTest, EmptyAboutStringAddsNoMenuItem) {
  AfxRegisterString(101, "");
  CTestDialog dlg;
  // An empty text leaves out the separator along with the item, so only Move and Close remain,
  // against four entries when the text is present.
  RunModal(dlg, [&] { EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 2u); });
}

}  // namespace
