/*
 * Starts and runs the application object. Its constructor records it during static initialisation;
 * AfxWinMain then creates the QApplication, settles the program's names, and calls InitInstance
 * followed by Run or ExitInstance. The exit code comes from ExitInstance on both paths.
 */
#include "afx/win/cwinapp.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>

#include "afx/win/afxtest.h"
#include "qt/icon_table.h"
#include "qt/scale_factor.h"

namespace {
CWinApp* g_pApp = nullptr;  // set by the one application object's constructor
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName) {
  g_pApp = this;
  AfxSetThread(this);  // constructed during static initialisation, on the main thread
  if (lpszAppName) {
    m_strAppName = lpszAppName;
    // Points into m_strAppName's buffer, so it must be assigned again whenever that string
    // changes.
    m_pszAppName = m_strAppName;
  }
}

CWinApp::~CWinApp() {
  if (g_pApp == this) g_pApp = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

HICON CWinApp::LoadIcon(UINT nIDResource) const { return AfxLoadIconGroup(nIDResource); }

HICON AfxLoadIcon(UINT nIDResource) { return AfxLoadIconGroup(nIDResource); }

BOOL CWinApp::Enable3dControls() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // A program whose work was one modal dialog has no visible window left here; entering the loop
    // then would wait for a close that never comes.
    bool anyVisible = false;
    for (QWidget* w : QApplication::topLevelWidgets()) anyVisible = anyVisible || w->isVisible();
    if (anyVisible) {
      QApplication::setQuitOnLastWindowClosed(true);
      app->exec();
    }
  }
  return ExitInstance();
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_pApp; }

// Never null: without an application or a name it yields an empty string.
LPCSTR AfxGetAppName() { return g_pApp && g_pApp->m_pszAppName ? g_pApp->m_pszAppName : ""; }

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

int AfxWinMain(int& argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    std::fprintf(stderr, "no application object\n");
    return 1;
  }
  // Stays ahead of the QApplication, which takes up Qt's scale settings while it is constructed.
  KeepScaleFactorSane();
  // QApplication keeps references to argc and argv, so both must live as long as it does.
  QApplication qapp(argc, argv);
  // Dialogs end their own loops; closing one is no reason to quit.
  QApplication::setQuitOnLastWindowClosed(false);
  app->m_strExeName =
      QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).completeBaseName().toUtf8().toStdString();
  app->m_pszExeName = app->m_strExeName;
  // A name given to the constructor wins, then the title string resource, then the executable's
  // name.
  if (app->m_pszAppName == nullptr) {
    const char* title = AfxFindString(AFX_IDS_APP_TITLE);
    app->m_strAppName = title ? CString(title) : app->m_strExeName;
    app->m_pszAppName = app->m_strAppName;
  }
  QCoreApplication::setApplicationName(QString::fromUtf8(app->m_pszAppName));

  // Installed once the QApplication exists and before any program code runs in InitInstance; the
  // previous handler is put back afterwards.
  AfxMessageBoxHandler previous = AfxSetMessageBoxHandler(AfxQtMessageBox);
  const int code = app->InitInstance() ? app->Run() : app->ExitInstance();
  AfxSetMessageBoxHandler(std::move(previous));
  return code;
}
