/*
 * Sends window messages to a derived class and its base, neither with a real window, and checks
 * which message map entry answers. Handlers append to the shared g_log, which the parameterised
 * test clears before each send, so a case can demand exactly one entry or none. The other tests
 * check handler results, a CWnd that has no window behind it, and the item list of a CMenu.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afx.h"

namespace {

std::vector<std::string> g_log;

class CBaseWnd : public CWnd {
 public:
  void OnBaseCommand() { g_log.push_back("base:5"); }
  void OnOverridden() { g_log.push_back("base:6"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
  ON_COMMAND(5, OnBaseCommand)
  ON_COMMAND(6, OnOverridden)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
 public:
  void OnClicked() { g_log.push_back("clicked"); }
  void OnSelChange() { g_log.push_back("selchange"); }
  void OnMine() { g_log.push_back("derived:6"); }
  void OnRange(UINT id) { g_log.push_back("range:" + std::to_string(id)); }
  void OnSysCommand(UINT nID, LPARAM lParam) {
    g_log.push_back("sys:" + std::to_string(nID) + "," + std::to_string(lParam));
    Default();
  }
  HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(0x1234); }
  LRESULT OnCustom(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
  DECLARE_MESSAGE_MAP()
};

// Command 6 stands in this map and in the base's, and this one must win; command 5 stands only in
// the base map and is reached through the chain.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
  ON_BN_CLICKED(1001, OnClicked)
  ON_LBN_SELCHANGE(1004, OnSelChange)
  ON_COMMAND(6, OnMine)
  ON_COMMAND_RANGE(100, 110, OnRange)
  ON_WM_SYSCOMMAND()
  ON_WM_QUERYDRAGICON()
  ON_MESSAGE(WM_USER + 1, OnCustom)
END_MESSAGE_MAP()

struct Dispatch {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const char* logged;  // nullptr: nothing
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case; without
// it the struct would be shown as raw bytes.
void PrintTo(const Dispatch& c, std::ostream* os) {
  *os << "message 0x" << std::hex << c.message << " wParam 0x" << c.wParam << std::dec << " lParam " << c.lParam;
}

class MessageMap : public ::testing::TestWithParam<Dispatch> {};

TEST_P(MessageMap, RoutesEachMessageToItsEntryOrTheBaseChain) {
  g_log.clear();
  CDerivedWnd wnd;
  wnd.SendMessage(GetParam().message, GetParam().wParam, GetParam().lParam);
  if (GetParam().logged) {
    // Must be an ASSERT, because the next line reads g_log[0], which does not exist in an empty
    // log.
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], GetParam().logged);
  } else {
    EXPECT_TRUE(g_log.empty());
  }
}

// MAKEWPARAM puts the command id in the low word and the notification code in the high word, so
// the right id with another code must log nothing. The range entry includes both ends: 100 and 110
// are logged, 111 is not. 0xF060 is logged in decimal as 61536.
INSTANTIATE_TEST_SUITE_P(Entries, MessageMap,
                         ::testing::Values(Dispatch{WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0, "clicked"},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(1004, LBN_SELCHANGE), 0, "selchange"},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(1004, LBN_DBLCLK), 0, nullptr},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(1001, LBN_SELCHANGE), 0, nullptr},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(5, 0), 0, "base:5"},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(6, 0), 0, "derived:6"},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(100, 0), 0, "range:100"},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(110, 0), 0, "range:110"},
                                           Dispatch{WM_COMMAND, MAKEWPARAM(111, 0), 0, nullptr},
                                           Dispatch{WM_SYSCOMMAND, 0xF060, 7, "sys:61536,7"},
                                           Dispatch{WM_PAINT, 0, 0, nullptr}));

TEST(MessageMapResults, HandlersThatGiveAResult) {
  CDerivedWnd wnd;
  EXPECT_EQ(wnd.SendMessage(WM_QUERYDRAGICON), 0x1234);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 40, 2), 42);
  // Not in the map and no window behind it: the default gives 0.
  EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 1, 1), 0);
  EXPECT_TRUE(wnd.OnCmdMsg(5, 0));
  EXPECT_FALSE(wnd.OnCmdMsg(9, 0));
  // WM_SETTEXT's default reaches SetWindowText.
  wnd.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("via message"));
  EXPECT_STREQ(wnd.GetWindowText(), "via message");
}

TEST(MessageMapResults, WindowWithoutWindowSystemIsInert) {
  CWnd wnd;
  EXPECT_EQ(wnd.GetSystemMenu(FALSE), nullptr);
  EXPECT_FALSE(wnd.IsIconic());
  // Starts non-zero, so that a zero in r.right proves GetClientRect wrote to it.
  RECT r{1, 2, 3, 4};
  wnd.GetClientRect(&r);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(wnd.GetDlgItem(1000), nullptr);
  EXPECT_FALSE(wnd.PostMessage(WM_CLOSE));
  EXPECT_TRUE(wnd.UpdateData(TRUE));
}

TEST(CMenuItems, AppendFindAndRemove) {
  CMenu menu;
  menu.AppendMenu(MF_STRING, SC_MOVE, "&Move");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 0x0010, "&About...");
  EXPECT_EQ(menu.GetMenuItemCount(), 3u);
  EXPECT_EQ(menu.GetMenuItemID(1), 0u);
  EXPECT_EQ(menu.GetMenuItemID(2), 0x0010u);
  // Index 3 is one past the last of three items, and gives -1 where the separator gives 0.
  EXPECT_EQ(menu.GetMenuItemID(3), static_cast<UINT>(-1));
  CString text;
  // The length counts the ampersand and the three dots: 1 + 5 + 3 = 9.
  EXPECT_EQ(menu.GetMenuString(0x0010, text, MF_BYCOMMAND), 9);
  EXPECT_STREQ(text, "&About...");
  EXPECT_TRUE(menu.DeleteMenu(0, MF_BYPOSITION));
  // The call before removed position 0, which was SC_MOVE, so the same item can't be found by its
  // id.
  EXPECT_FALSE(menu.DeleteMenu(SC_MOVE, MF_BYCOMMAND));
  EXPECT_EQ(menu.GetMenuItemCount(), 2u);
}

}  // namespace
