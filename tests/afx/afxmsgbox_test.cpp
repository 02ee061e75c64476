/*
 * Checks where message box text goes and how the current thread object is found. The message tests
 * swap the handler with AfxSetMessageBoxHandler and compare what AfxMessageBox prints, passes on
 * and returns; the thread test writes titles through the main window of an installed CWinThread.
 * Handler, string table and current thread outlive a single call, so the tests clear what they
 * installed.
 */
#include "afx/core/afxmsgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "afx/core/cwinthread.h"
#include "afx/core/resources.h"

namespace {

TEST(AfxMessageBox, DefaultPrintsOneLineToStandardError) {
  AfxSetMessageBoxHandler({});
  ::testing::internal::CaptureStderr();
  const int answer = AfxMessageBox("You MUST select a codec...");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "You MUST select a codec...\n");
  EXPECT_EQ(answer, IDOK);
}

TEST(AfxMessageBox, GoesToTheInstalledHandler) {
  std::vector<std::pair<std::string, UINT>> shown;
  AfxSetMessageBoxHandler([&](const char* text, UINT type) {
    shown.emplace_back(text, type);
    return IDCANCEL;
  });
  EXPECT_EQ(AfxMessageBox("first", MB_OK, 0), IDCANCEL);
  EXPECT_EQ(AfxMessageBox("second", MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
  AfxResetResources();
  AfxRegisterString(7, "from the table");
  AfxMessageBox(7u);
  AfxResetResources();
  // The handler holds a reference to the local vector, so it must be removed before the test
  // returns. That the old one comes back non-empty shows that AfxResetResources leaves handlers
  // alone.
  const AfxMessageBoxHandler previous = AfxSetMessageBoxHandler({});
  EXPECT_TRUE(static_cast<bool>(previous));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], std::make_pair(std::string("first"), MB_OK));
  EXPECT_EQ(shown[1], std::make_pair(std::string("second"), MB_OKCANCEL | MB_ICONERROR));
  EXPECT_EQ(shown[2].first, "from the table");
}

class CTitleWnd : public CWnd {
 public:
  // Calls the base first so GetWindowText still returns the latest title, then keeps the whole
  // sequence.
  void SetWindowText(LPCSTR s) override {
    CWnd::SetWindowText(s);
    titles.emplace_back(s);
  }
  std::vector<std::string> titles;
};

TEST(AfxGetThread, FindsTheInstalledThreadAndItsMainWindow) {
  EXPECT_EQ(AfxGetThread(), nullptr);
  {
    CWinThread thread;
    CTitleWnd wnd;
    AfxSetThread(&thread);
    ASSERT_EQ(AfxGetThread(), &thread);
    EXPECT_EQ(AfxGetThread()->GetMainWnd(), nullptr);
    thread.m_pMainWnd = &wnd;
    AfxGetThread()->GetMainWnd()->SetWindowText("50 %");
    AfxGetThread()->GetMainWnd()->SetWindowText("Complete");
    EXPECT_EQ(wnd.titles, (std::vector<std::string>{"50 %", "Complete"}));
    EXPECT_STREQ(wnd.GetWindowText(), "Complete");
    CString t;
    wnd.GetWindowText(t);
    EXPECT_EQ(t.GetLength(), 8);
    // No window was ever created; the title lives in the object alone.
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(thread.Run(), 0);
  }
  // A thread object uninstalls itself when it goes.
  EXPECT_EQ(AfxGetThread(), nullptr);
}

}  // namespace
