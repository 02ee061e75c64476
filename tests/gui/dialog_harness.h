// Driving the real dialogs with real Qt input events.
//
//   CTestMainDialog dlg;
//   RunModal(dlg, [&] { ClickButton(dlg, IDC_ENCODE); });   // the body runs inside DoModal
//
// The body runs once the modal loop has started; the dialog is cancelled after it unless the
// body ended it. File dialogs and message boxes are answered by scripts (FileDialogScript,
// MessageBoxRecorder), the about box by AboutBoxWatcher.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "afx/afxwin.h"
#include "afx/win/afxtest.h"
#include "ui/main_dialog.h"

// The main dialog with its window title recorded and its fields readable.
class CTestMainDialog : public CMainDialog {
 public:
  void SetWindowText(LPCSTR lpszString) override {
    CMainDialog::SetWindowText(lpszString);
    titles.emplace_back(lpszString);
  }
  std::vector<std::string> titles;

  std::string Source() const { return m_strSource.GetString(); }
  std::string Dest() const { return m_strDest.GetString(); }
  HICON Icon() const { return m_hIcon; }
};

// Runs dlg modally; body runs inside the loop. Returns DoModal's result.
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body);
// True while dlg's window exists and its modal loop has not been ended.
bool IsOpen(CDialog& dlg);

QWidget* DialogWidget(CWnd& dlg);
QWidget* Control(CWnd& dlg, int id);
QListWidget* ListControl(CWnd& dlg, int id);
std::string ControlText(CWnd& dlg, int id);  // an edit box's or a button's text

void ClickButton(CWnd& dlg, int id);                        // a left click on the button
void TypeInto(CWnd& dlg, int id, const std::string& text);  // select all, then type text
void ClickListItem(CWnd& dlg, int listId, int row);         // a left click on the row
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
std::vector<std::string> ListItems(CWnd& dlg, int listId);
int ListSelection(CWnd& dlg, int listId);  // -1 for none

// Records every AfxMessageBox and answers it with IDOK.
class MessageBoxRecorder {
 public:
  struct Box {
    std::string text;
    UINT type;
  };
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  std::vector<Box> boxes;

 private:
  AfxMessageBoxHandler previous_;
};

// Answers file dialogs in turn from a list; records each request. An answer with an empty
// name cancels. Without answers left, a dialog is cancelled.
class FileDialogScript {
 public:
  FileDialogScript();
  ~FileDialogScript();
  void Answer(const std::string& name) { answers_.push_back(name); }
  std::vector<AfxFileDialogRequest> requests;

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  AfxFileDialogScript previous_;
};

// While it lives, any about box that opens is recorded (its caption and its static texts)
// and closed with a click on its OK button.
class AboutBoxWatcher {
 public:
  AboutBoxWatcher();
  ~AboutBoxWatcher();
  int opened = 0;
  std::vector<std::string> captions;
  std::vector<std::string> texts;  // the labels of the last one seen

 private:
  void Poll();
  class QTimer* timer_;
};
