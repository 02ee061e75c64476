/*
 * Implements the window half of a dialog's child controls on top of Qt widgets. Each object ties
 * one CWnd to one control record of the dialog, and the record holds the widget, text, style and
 * icon. Calls from the CWnd act on the widget directly, while control messages arrive through
 * DefWindowProc and are translated there. Methods check that the record still has a widget before
 * they use it. The two lookup functions at the end lead from a CWnd or handle to its widget.
 */
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <cstring>

#include "afx/win/cdc.h"
#include "afx/win/controls.h"
#include "qt/dialog_impl.h"
#include "qt/icon_table.h"
#include "qt/list_box_widget.h"

namespace {

QString Utf8(const CString& s) { return QString::fromUtf8(s.GetString()); }
CString FromQt(const QString& s) { return CString(s.toUtf8().toStdString()); }

}  // namespace

// The record outlives this object, so its pointer to the CWnd has to be cleared here or it would
// dangle.
QtControlImpl::~QtControlImpl() { m_dialog->ForgetWrapper(m_record, m_owner); }

void QtControlImpl::SetText(const CString& text) {
  QWidget* w = m_record->widget;
  if (w == nullptr) return;
  // The program's writes raise no change notification.
  const QSignalBlocker blocker(w);
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    edit->setText(Utf8(text));
  else if (auto* button = qobject_cast<QPushButton*>(w))
    button->setText(Utf8(text));
  else if (auto* box = qobject_cast<QGroupBox*>(w))
    box->setTitle(Utf8(text));
  else if (auto* label = qobject_cast<QLabel*>(w)) {
    // With a buddy the label interprets '&' itself, and with SS_NOPREFIX the '&' is meant to be
    // seen. Otherwise QLabel would show the marker, so it is taken out.
    if ((m_record->style & SS_NOPREFIX) || label->buddy()) {
      label->setText(Utf8(text));
    } else {
      QString plain = Utf8(text);
      // Doubled marks are parked on a control character while single ones are removed: "Fish &&
      // &Chips" becomes "Fish & Chips".
      plain.replace(QLatin1String("&&"), QLatin1String("\x01"));
      plain.remove(QLatin1Char('&'));
      plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
      label->setText(plain);
    }
  }
  // Keeps the text as the program gave it, since a label may now show it without its marks.
  m_record->text = text;
}

CString QtControlImpl::GetText() const {
  QWidget* w = m_record->widget;
  if (w == nullptr) return CString();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQt(edit->text());
  if (auto* button = qobject_cast<QPushButton*>(w)) return FromQt(button->text());
  if (auto* box = qobject_cast<QGroupBox*>(w)) return FromQt(box->title());
  // Labels answer from the record, so the caller gets back its '&' marks too.
  return m_record->text;
}

LRESULT QtControlImpl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* w = m_record->widget;
  if (w == nullptr) return 0;
  switch (message) {
    // Goes through the owner's SetWindowText, the same route a direct call takes.
    case WM_SETTEXT: m_owner->SetWindowText(reinterpret_cast<LPCSTR>(lParam)); return TRUE;
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      const CString text = GetText();
      // wParam counts the terminator: with room for 5, "Dialog" is cut to "Dial" and 4 is
      // returned.
      const size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, text.GetString(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return GetText().GetLength();
    case EM_SETSEL:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // The cast through a signed type brings back a -1 that was widened into the unsigned
        // wParam.
        const int start = static_cast<int>(static_cast<std::intptr_t>(wParam));
        const int end = static_cast<int>(lParam);
        // A negative start clears the selection and a negative end means the end of the text. In
        // "hello", 1 and -1 select 4 characters, "ello".
        if (start < 0)
          edit->deselect();
        else
          edit->setSelection(start, (end < 0 ? static_cast<int>(edit->text().size()) : end) - start);
      }
      return 0;
    case EM_SETREADONLY:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setReadOnly(wParam != 0);
      return TRUE;
    case STM_SETICON: {
      HICON previous = m_record->icon;
      m_record->icon = reinterpret_cast<HICON>(wParam);
      if (auto* label = qobject_cast<QLabel*>(w))
        label->setPixmap(QPixmap::fromImage(AfxIconImage(m_record->icon, GetSystemMetrics(SM_CXICON))));
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(m_record->icon);
    default:
      // The list box widget answers its own LB_ messages; other controls return 0 for a message
      // not listed above.
      if (auto* list = dynamic_cast<ListBoxWidget*>(w)) return list->HandleMessage(message, wParam, lParam);
      return 0;
  }
}

BOOL QtControlImpl::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* w = m_record->widget;
  if (w == nullptr) return FALSE;
  CWnd* owner = m_owner;
  // The widget is the context object, so Qt drops the queued call if the widget is destroyed
  // first.
  QMetaObject::invokeMethod(
      w, [owner, message, wParam, lParam] { owner->SendMessage(message, wParam, lParam); }, Qt::QueuedConnection);
  return TRUE;
}

void QtControlImpl::GetClientRect(RECT* pRect) const {
  const QSize size = m_record->widget ? m_record->widget->size() : QSize();
  *pRect = RECT{0, 0, size.width(), size.height()};
}

void QtControlImpl::GetWindowRect(RECT* pRect) const {
  QWidget* w = m_record->widget;
  // RECT edges are exclusive while QRect::right() is the last pixel, so the edges are summed: left
  // 10 and width 50 give 60, not 59.
  const QRect r = w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
  *pRect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Returns whether the control was disabled before the call, not whether the call succeeded.
BOOL QtControlImpl::EnableWindow(BOOL bEnable) {
  QWidget* w = m_record->widget;
  const BOOL wasDisabled = w && !w->isEnabled();
  if (w) w->setEnabled(bEnable);
  return wasDisabled;
}

BOOL QtControlImpl::IsWindowEnabled() const { return m_record->widget && m_record->widget->isEnabled(); }

BOOL QtControlImpl::ShowWindow(int nCmdShow) {
  QWidget* w = m_record->widget;
  if (!w) return FALSE;
  // isHidden() reads the control's own state; isVisible() would be false for every control until
  // the dialog is shown.
  const BOOL wasVisible = !w->isHidden();
  w->setVisible(nCmdShow != SW_HIDE);
  return wasVisible;
}

BOOL QtControlImpl::IsWindowVisible() const { return m_record->widget && m_record->widget->isVisible(); }

void QtControlImpl::SetFocus() {
  if (m_record->widget) m_record->widget->setFocus(Qt::OtherFocusReason);
}

void QtControlImpl::Invalidate(BOOL) {
  if (m_record->widget) m_record->widget->update();
}

void QtControlImpl::UpdateWindow() {
  if (m_record->widget) m_record->widget->repaint();
}

// Null for a null CWnd and for one without a window, so callers must check the result.
QWidget* AfxWidgetOf(const CWnd* pWnd) {
  if (pWnd == nullptr) return nullptr;
  CWndImpl* impl = pWnd->Impl();
  if (auto* dialog = dynamic_cast<QtDialogImpl*>(impl)) return dialog->Window();
  if (auto* control = dynamic_cast<QtControlImpl*>(impl)) return control->Record()->widget;
  return nullptr;
}

QWidget* AfxWidgetFromHandle(HWND hWnd) { return AfxWidgetOf(CWnd::FromHandle(hWnd)); }
