/*
 * Supplies the dialog that the tests run, and the means to drive it while its modal loop blocks
 * the caller. RegisterTestResources builds the templates and an icon in memory and has to run
 * before a CTestDialog is created from them. The dialog's handlers record what reaches them in its
 * log, and some then call a hook the test has set. RunModal and WhenModal put work on zero-delay
 * timers, which fire from inside the modal loop; the waiting WhenModal timers are kept in one
 * shared list so that they can be cancelled.
 */
#include "test_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "afx/win/afxtest.h"

namespace {

const DialogItemTemplate kItems[] = {
    {DLG_STATIC, IDC_STATIC, "&Path:", 0, 7, 7, 40, 8, WS_CHILD | WS_VISIBLE, 0},
    {DLG_EDIT, IDC_PATH, "", 0, 50, 5, 120, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {DLG_BUTTON, IDC_BROWSE, "...", 0, 175, 5, 20, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0},
    {DLG_BUTTON, IDC_STATIC, "&Items", 0, 5, 24, 190, 70, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0},
    {DLG_LISTBOX, IDC_LIST, "", 0, 10, 35, 100, 55,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, WS_EX_CLIENTEDGE},
    {DLG_LISTBOX, IDC_QUIET_LIST, "", 0, 10, 95, 60, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE},
    {DLG_STATIC, IDC_STATIC, nullptr, IDI_TEST, 120, 35, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0},
    {DLG_BUTTON, IDC_GO, "&Go", 0, 120, 70, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0},
    {DLG_BUTTON, IDOK, "&Close", 0, 145, 100, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0},
};
const DialogTemplate kTemplate = {"Test dialog",
                                  "MS Sans Serif",
                                  8,
                                  0,
                                  0,
                                  200,
                                  120,
                                  DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                                  0,
                                  0x040C,
                                  kItems,
                                  std::size(kItems)};

// Writable copies of the constant template, filled by RegisterTestResources; they have static
// storage, so the pointers registered for them stay valid.
DialogItemTemplate kDefaultItems[std::size(kItems)];
DialogTemplate kDefaultTemplate;

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(QByteArray& b, int v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, int v) {
  Put16(b, v & 0xFFFF);
  Put16(b, (v >> 16) & 0xFFFF);
}

// One icon image as the .ico format stores it: a bitmap header of twice the height, 32-bit
// BGRA rows bottom-up, then the 1-bit AND mask (all opaque).
QByteArray IconImage(int size, QRgb colour) {
  QByteArray b;
  Put32(b, 40);
  Put32(b, size);
  Put32(b, size * 2);
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, 0);
  // Size of the pixel data at four bytes a pixel, 4096 for the 32-pixel image.
  Put32(b, size * size * 4);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  for (int i = 0; i < size * size; ++i) {
    b.append(static_cast<char>(qBlue(colour)));
    b.append(static_cast<char>(qGreen(colour)));
    b.append(static_cast<char>(qRed(colour)));
    b.append(static_cast<char>(0xFF));
  }
  // Mask rows are one bit a pixel, padded to whole 32-bit units: for 16 pixels (16 + 31) / 32 is
  // 1, so 4 bytes a row and 64 for the mask.
  const int maskRow = ((size + 31) / 32) * 4;
  b.append(QByteArray(maskRow * size, '\0'));
  return b;
}

QByteArray MakeIcon() {
  // Two images: a red 32 x 32 and a blue 16 x 16 square.
  const QByteArray big = IconImage(32, qRgb(255, 0, 0));
  const QByteArray small = IconImage(16, qRgb(0, 0, 255));
  QByteArray file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 2);
  // Image data begins after the 6-byte header and two 16-byte directory entries, at 38. The first
  // image takes 40 + 4096 + 128 = 4264 bytes, so the second begins at 4302.
  int offset = 6 + 2 * 16;
  // The order here must match the order in which the images are appended below, or the offsets
  // would point at the wrong data.
  for (const auto& [size, data] : {std::pair<int, const QByteArray*>{32, &big}, {16, &small}}) {
    file.append(static_cast<char>(size));
    file.append(static_cast<char>(size));
    file.append('\0');
    file.append('\0');
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, static_cast<int>(data->size()));
    Put32(file, offset);
    offset += static_cast<int>(data->size());
  }
  file.append(big);
  file.append(small);
  return file;
}

}  // namespace

void RegisterTestResources() {
  // Static, so that the bytes behind the pointer given to AfxRegisterIcon outlive this call.
  static const QByteArray icon = MakeIcon();
  std::copy(std::begin(kItems), std::end(kItems), std::begin(kDefaultItems));
  // Index 7 is the Go button; inserting an item before it in kItems means changing this index.
  kDefaultItems[7].style |= BS_DEFPUSHBUTTON;
  kDefaultTemplate = kTemplate;
  // The copied template still points at kItems, so without this line the default-button style
  // would have no effect.
  kDefaultTemplate.items = kDefaultItems;
  AfxRegisterDialogTemplate(IDD_TEST, &kTemplate);
  AfxRegisterDialogTemplate(IDD_TEST_DEFAULT, &kDefaultTemplate);
  AfxRegisterString(101, "&About the test...");
  AfxRegisterIcon(IDI_TEST, reinterpret_cast<const unsigned char*>(icon.constData()), static_cast<size_t>(icon.size()));
}

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_GO, OnGo)
  ON_LBN_SELCHANGE(IDC_LIST, OnListSelChange)
  ON_LBN_SELCHANGE(IDC_QUIET_LIST, OnQuietSelChange)
  ON_EN_CHANGE(IDC_PATH, OnPathChange)
END_MESSAGE_MAP()

void CTestDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST, m_list);
  DDX_Text(pDX, IDC_PATH, m_strPath);
}

BOOL CTestDialog::OnInitDialog() {
  // The base call comes first because it runs DoDataExchange, which attaches m_list to its
  // control; the list is filled through m_list below.
  CDialog::OnInitDialog();
  if (CMenu* menu = GetSystemMenu(FALSE)) {
    CString about;
    about.LoadString(101);
    if (!about.IsEmpty()) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, IDM_TEST_ABOUT, about);
    }
  }
  m_hIcon = AfxLoadIcon(IDI_TEST);
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  for (const char* name : {"alpha", "beta", "gamma"}) m_list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  static_cast<CListBox*>(GetDlgItem(IDC_QUIET_LIST))->AddString("quiet");
  log.push_back("init");
  return TRUE;
}

void CTestDialog::OnSysCommand(UINT nID, LPARAM lParam) {
  char text[32];
  std::snprintf(text, sizeof text, "sys:%#x", nID);
  log.push_back(text);
  // The low four bits of a system command belong to the system, so they are masked off: 0x0013
  // would still match 0x0010. The about command ends here, while others such as closing go on to
  // the default handling.
  if ((nID & 0xFFF0) == IDM_TEST_ABOUT) return;
  Default();
  (void)lParam;
}

void CTestDialog::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  CRect rect;
  GetClientRect(&rect);
  // Centres the icon, rounding an odd remainder up: a width of 37 with a 32-pixel icon gives (37 -
  // 32 + 1) / 2 = 3.
  const int x = (rect.Width() - cxIcon + 1) / 2;
  const int y = (rect.Height() - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
  log.push_back("paint-icon");
}

HCURSOR CTestDialog::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CTestDialog::OnBrowse() {
  log.push_back("browse");
  if (onBrowse) onBrowse();
}

void CTestDialog::OnGo() {
  log.push_back("go");
  if (onGo) onGo();
}

void CTestDialog::OnListSelChange() { log.push_back("sel:" + std::to_string(m_list.GetCurSel())); }

void CTestDialog::OnQuietSelChange() { log.push_back("quiet"); }

void CTestDialog::OnPathChange() { log.push_back("change"); }

// The timer is set before DoModal and can fire only when an event loop runs, so the script sees
// the open dialog. Capturing dlg by reference works because this function does not return until
// DoModal does.
INT_PTR RunModal(CDialog& dlg, std::function<void()> script) {
  QTimer::singleShot(0, [&dlg, script] {
    script();
    // A script may have closed the dialog already; the checks then skip EndDialog, and the result
    // the script chose is kept.
    if (dlg.GetSafeHwnd() && WidgetOf(&dlg) && WidgetOf(&dlg)->isVisible()) dlg.EndDialog(-2);
  });
  return dlg.DoModal();
}

namespace {
// A QPointer turns null when its timer is deleted, so an action that has already run leaves an
// empty entry here and not a dangling pointer.
std::vector<QPointer<QTimer>>& PendingActions() {
  static std::vector<QPointer<QTimer>> pending;
  return pending;
}
}  // namespace

void CancelModalActions() {
  for (QPointer<QTimer>& t : PendingActions())
    if (t) {
      t->stop();
      t->deleteLater();
    }
  PendingActions().clear();
}

void WhenModal(std::function<void(QWidget* modal)> action) {
  // Polls until a new modal window or a popup menu shows up, then acts on it.
  QWidget* current = QApplication::activeModalWidget();
  auto* timer = new QTimer;
  timer->setInterval(0);
  // The modal widget present at the time of the call is remembered in current, so a dialog that is
  // already open does not count as the new one. Popups are looked at first, since a menu can open
  // above a modal dialog.
  QObject::connect(timer, &QTimer::timeout, [timer, action, current] {
    QWidget* w = QApplication::activePopupWidget();
    if (w == nullptr) w = QApplication::activeModalWidget();
    if (w == nullptr || w == current || !w->isVisible()) return;
    // Stopped before the action runs, because the action may start a loop of its own in which the
    // timer would fire again. Deletion is deferred because this lambda belongs to the timer's
    // connection.
    timer->stop();
    timer->deleteLater();
    action(w);
  });
  PendingActions().emplace_back(timer);
  timer->start();
}

// Null passes through, so ItemWidget gives nullptr for an id that the dialog does not have.
QWidget* WidgetOf(CWnd* pWnd) { return pWnd ? AfxWidgetFromHandle(pWnd->GetSafeHwnd()) : nullptr; }

QWidget* ItemWidget(CWnd& dlg, int id) { return WidgetOf(dlg.GetDlgItem(id)); }
