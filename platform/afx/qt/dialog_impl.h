// The Qt half of a dialog: the window (DialogWindow, a QDialog) with one widget per template
// control, and the CWndImpl objects that connect the dialog's CWnd and its controls' CWnds
// to them. Control signals and window events become messages sent through the dialog's
// message map; messages no entry takes come back here as the window's default processing.
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "afx/afx.h"

class QPainter;
class QtDialogImpl;

// One control of the template and the CWnd that stands for it.
struct ControlRecord {
  int id;
  DialogControlClass controlClass;
  DWORD style;
  CString text;  // as the program last set it (a static's '&' mnemonics kept)
  QPointer<QWidget> widget;
  CWnd* wrapper = nullptr;             // the attached member or ownedWrapper
  std::unique_ptr<CWnd> ownedWrapper;  // made by GetDlgItem when nothing was attached
  HICON icon = nullptr;                // SS_ICON statics
};

class DialogWindow : public QDialog {
 public:
  DialogWindow(QtDialogImpl* impl, QWidget* parent);

  QPainter* painter = nullptr;  // set while a WM_PAINT runs

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool HandleKey(QWidget* focus, QKeyEvent* event);
  QtDialogImpl* m_impl;
};

class QtDialogImpl final : public CWndImpl {
 public:
  QtDialogImpl(CWnd* owner, const DialogTemplate& t, CWnd* parentWnd);
  ~QtDialogImpl() override;

  CWnd* Owner() const override { return m_owner; }
  void SetText(const CString& text) override;
  CString GetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  CMenu* GetSystemMenu(BOOL bRevert) override;
  BOOL IsIconic() const override;
  void GetClientRect(RECT* pRect) const override;
  void GetWindowRect(RECT* pRect) const override;
  CWnd* GetDlgItem(int nID) const override;
  BOOL AttachDlgItem(int nID, CWnd& rControl) override;
  int GetDlgCtrlID() const override { return 0; }
  CWnd* GetParent() const override { return m_parentWnd; }
  BOOL EnableWindow(BOOL bEnable) override;
  BOOL IsWindowEnabled() const override;
  BOOL ShowWindow(int nCmdShow) override;
  BOOL IsWindowVisible() const override;
  void SetFocus() override;
  void Invalidate(BOOL bErase) override;
  void UpdateWindow() override;

  DialogWindow* Window() const { return m_window.data(); }
  // Runs the modal loop unless EndDialog came first; returns the result.
  int RunModal();
  void End(int result);
  void FocusFirstTabStop();

  // From the widgets: a control's notification, the keys and the close box.
  void Notify(int id, UINT code);
  void OnEnter(QWidget* focus);
  void OnEscape();
  void OnCloseBox();
  void ShowSystemMenu(const QPoint& globalPos);
  // The record of a control widget, or null.
  ControlRecord* RecordOf(const QWidget* widget) const;
  ControlRecord* RecordOf(int id) const;
  void ForgetWrapper(ControlRecord* record, CWnd* wrapper) const;

 private:
  // The controls: one widget per template item, made by its class's factory, then one pass
  // that places them, chains the tab order and links the mnemonics.
  void BuildControls(const DialogTemplate& t);
  QWidget* MakeButton(const DialogItemTemplate& item);
  QWidget* MakeEdit(const DialogItemTemplate& item);
  QWidget* MakeListBox(const DialogItemTemplate& item);
  QWidget* MakeStatic(const DialogItemTemplate& item, ControlRecord& record);
  void LayOutControls(const DialogTemplate& t);
  void LinkMnemonics();
  void ResetSystemMenu();
  CWnd* WrapperFor(ControlRecord& record) const;

  CWnd* m_owner;
  CWnd* m_parentWnd;
  QPointer<DialogWindow> m_window;
  std::vector<std::unique_ptr<ControlRecord>> m_controls;
  bool m_hasSysMenu;
  CMenu m_sysMenu;
  bool m_ended = false;
  bool m_inModalLoop = false;
  int m_result = 0;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
};

// The Qt half of one control's CWnd.
class QtControlImpl final : public CWndImpl {
 public:
  QtControlImpl(const QtDialogImpl* dialog, ControlRecord* record, CWnd* owner)
      : m_dialog(dialog), m_record(record), m_owner(owner) {}
  ~QtControlImpl() override;

  CWnd* Owner() const override { return m_owner; }
  void SetText(const CString& text) override;
  CString GetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  CMenu* GetSystemMenu(BOOL) override { return nullptr; }
  BOOL IsIconic() const override { return FALSE; }
  void GetClientRect(RECT* pRect) const override;
  void GetWindowRect(RECT* pRect) const override;
  CWnd* GetDlgItem(int) const override { return nullptr; }
  BOOL AttachDlgItem(int, CWnd&) override { return FALSE; }
  int GetDlgCtrlID() const override { return m_record->id; }
  CWnd* GetParent() const override { return m_dialog->Owner(); }
  BOOL EnableWindow(BOOL bEnable) override;
  BOOL IsWindowEnabled() const override;
  BOOL ShowWindow(int nCmdShow) override;
  BOOL IsWindowVisible() const override;
  void SetFocus() override;
  void Invalidate(BOOL bErase) override;
  void UpdateWindow() override;

  ControlRecord* Record() const { return m_record; }

 private:
  const QtDialogImpl* m_dialog;
  ControlRecord* m_record;
  CWnd* m_owner;
};

// The dialog half behind a CWnd, if it is a dialog made by this library.
QtDialogImpl* AfxDialogImplOf(const CWnd* pWnd);
// The widget behind any window of this library.
QWidget* AfxWidgetOf(const CWnd* pWnd);
