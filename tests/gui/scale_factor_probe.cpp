// The program's entry (AfxWinMain, which keeps QT_SCALE_FACTOR sane before Qt starts) under the
// environment's scale factor, with the main dialog's own template: once the dialog shows, every
// window is painted (QWidget::grab paints at the current scale, where Qt's style code crashed at
// a factor of 0 and a factor of 1000 needed a buffer of hundreds of gigabytes) and the dialog
// ends. Prints "painted:N scale:F." for the test to check, and ends on its own.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "afx/afxwin.h"
#include "res/resource.h"

namespace {

class CPaintingDialog : public CDialog {
 public:
  CPaintingDialog() : CDialog(IDD_MAIN) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    QTimer::singleShot(0, [this] {
      int painted = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->grab().isNull()) ++painted;
      const char* scale = std::getenv("QT_SCALE_FACTOR");
      std::printf("painted:%d scale:%s.\n", painted, scale ? scale : "unset");
      EndDialog(IDOK);
    });
    return TRUE;
  }
};

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CPaintingDialog dlg;
    m_pMainWnd = &dlg;
    (void)dlg.DoModal();
    return FALSE;
  }
};

CProbeApp theApp;

}  // namespace
