// The main dialog's window chrome: the system menu's about command, the icon painted while
// the dialog is minimised, and the icon shown while it is dragged.
#include "res/resource.h"
#include "ui/about_dialog.h"
#include "ui/main_dialog.h"

void CMainDialog::OnSysCommand(UINT nID, LPARAM) {
  // The low four bits of a system command are the platform's.
  if ((nID & 0xFFF0) == IDM_ABOUT) {
    CAboutDialog dlgAbout;
    dlgAbout.DoModal();
  } else {
    Default();
  }
}

void CMainDialog::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

  // The icon centred in the client area; signed division, so a client area narrower than
  // the icon gives a position left of or above the origin.
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  CRect rect;
  GetClientRect(&rect);
  const int x = (static_cast<int>(rect.Width()) - cxIcon + 1) / 2;
  const int y = (static_cast<int>(rect.Height()) - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CMainDialog::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
