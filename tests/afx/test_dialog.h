// A small dialog of the tests' own: a template, a message map and a log of what reached the
// handlers, with helpers that drive a modal dialog from inside its loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "afx/afxwin.h"

class QWidget;

constexpr UINT IDD_TEST = 900;
constexpr UINT IDD_TEST_DEFAULT = 901;  // the same with a default push button
constexpr UINT IDI_TEST = 128;
constexpr int IDC_PATH = 1000;
constexpr int IDC_BROWSE = 1001;
constexpr int IDC_LIST = 1004;
constexpr int IDC_QUIET_LIST = 1005;
constexpr int IDC_GO = 1006;
constexpr UINT IDM_TEST_ABOUT = 0x0010;

// Registers the templates, the about string and a generated icon (32 and 16 pixels).
void RegisterTestResources();

class CTestDialog : public CDialog {
 public:
  explicit CTestDialog(UINT nIDTemplate = IDD_TEST) : CDialog(nIDTemplate) {}

  CString m_strPath;
  CListBox m_list;
  HICON m_hIcon = nullptr;
  std::vector<std::string> log;
  std::function<void()> onGo;      // extra work of the Go command
  std::function<void()> onBrowse;  // extra work of the browse command

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnBrowse();
  void OnGo();
  void OnListSelChange();
  void OnQuietSelChange();
  void OnPathChange();
  DECLARE_MESSAGE_MAP()
};

// Runs dlg modally; script runs once the modal loop is running. Returns DoModal's result.
// A dialog still open after the script is ended with -2.
INT_PTR RunModal(CDialog& dlg, std::function<void()> script);
// Runs action once the next modal loop or popup menu (opened by the caller right after) runs.
void WhenModal(std::function<void(QWidget* modal)> action);
// Stops every WhenModal action still waiting.
void CancelModalActions();
QWidget* WidgetOf(CWnd* pWnd);
QWidget* ItemWidget(CWnd& dlg, int id);
