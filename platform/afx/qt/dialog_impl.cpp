/*
 * Builds a Qt window with its child widgets from a dialog template and translates between Qt
 * events and the framework's messages. Keys, clicks, the close box and menu choices become
 * messages to the owner CWnd, and what its map leaves comes back to DefWindowProc here. A
 * ControlRecord ties a template item to its widget and to the CWnd that stands for it, made on
 * demand or attached by the program. Controls are created, then laid out, then linked to
 * mnemonics, because the later steps read what the earlier ones set. RunModal and End work
 * together through m_ended, m_result and m_inModalLoop.
 */
#include "qt/dialog_impl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "afx/win/cdc.h"
#include "afx/win/controls.h"
#include "qt/dialog_units.h"
#include "qt/icon_table.h"
#include "qt/list_box_widget.h"

namespace {

// Depth of the window-system flushes that SetWindowText runs while the program is busy.
thread_local int t_flushDepth = 0;

QString Utf8(const char* s) { return QString::fromUtf8(s ? s : ""); }

bool IsPushButton(const ControlRecord& r) {
  // Button types are numbers within the BS_TYPEMASK field, not separate bits, so the masked value
  // is compared whole. Any type but the group box counts as a push button.
  return r.controlClass == DLG_BUTTON && (r.style & BS_TYPEMASK) != BS_GROUPBOX;
}
bool IsGroupBox(const ControlRecord& r) { return r.controlClass == DLG_BUTTON && (r.style & BS_TYPEMASK) == BS_GROUPBOX; }
bool IsIcon(const ControlRecord& r) { return r.controlClass == DLG_STATIC && (r.style & SS_TYPEMASK) == SS_ICON; }
// Push buttons, edits and list boxes take the focus; statics and group boxes never do.
bool TakesFocus(const ControlRecord& r) {
  return IsPushButton(r) || r.controlClass == DLG_EDIT || r.controlClass == DLG_LISTBOX;
}
bool IsBordered(const DialogItemTemplate& item) {
  return (item.style & WS_BORDER) || (item.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
}

// Text without its '&' mnemonics ("&&" stands for one '&').
QString StripMnemonics(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips the mark and copies the next character unexamined, so "&Name" gives "Name" and "A&&B"
    // gives "A&B". A '&' at the very end has nothing to mark and stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DialogWindow

DialogWindow::DialogWindow(QtDialogImpl* impl, QWidget* parent) : QDialog(parent), m_impl(impl) {}

// True means the key is used up. Both the event filter and keyPressEvent call this, and focus may
// be null when no widget has the focus.
bool DialogWindow::HandleKey(QWidget* focus, QKeyEvent* event) {
  // The keypad flag is dropped so that it cannot spoil the exact comparison with Alt below.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter with Alt or Ctrl is not the dialog's default action and is left to Qt.
      if (mods & (Qt::AltModifier | Qt::ControlModifier)) return false;
      m_impl->OnEnter(focus);
      return true;
    case Qt::Key_Escape: m_impl->OnEscape(); return true;
    case Qt::Key_Menu: {
      // The menu opens at the left edge of the focused widget, halfway down, or of the dialog when
      // nothing has the focus.
      const QWidget* at = focus ? focus : this;
      m_impl->ShowSystemMenu(at->mapToGlobal(QPoint(0, at->height() / 2)));
      return true;
    }
    case Qt::Key_Space:
      if (mods == Qt::AltModifier) {
        m_impl->ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
        return true;
      }
      return false;
    default: return false;
  }
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // BuildControls installs this filter on the controls, so the dialog gets Enter and Escape before
  // an edit or button can act on them. The widget test makes the cast valid.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType())
    if (HandleKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(focusWidget(), event)) return;
  QDialog::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The close box is a system command; the program's map decides what it does.
  event->ignore();
  m_impl->OnCloseBox();
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
  m_impl->ShowSystemMenu(event->globalPos());
  event->accept();
}

void DialogWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The painter lives only for this call. SendMessage returns after WM_PAINT has been handled, so
  // the pointer is set just around it and never outlives the object.
  painter = &p;
  m_impl->Owner()->SendMessage(WM_PAINT);
  painter = nullptr;
}

// ---------------------------------------------------------------------------------------------
// QtDialogImpl

QtDialogImpl::QtDialogImpl(CWnd* owner, const DialogTemplate& t, CWnd* parentWnd)
    : m_owner(owner), m_parentWnd(parentWnd), m_hasSysMenu((t.style & WS_SYSMENU) != 0) {
  QWidget* parent = AfxWidgetOf(parentWnd);
  // The parent given may be a control; the dialog belongs to the top-level window around it.
  if (parent) parent = parent->window();
  m_window = new DialogWindow(this, parent);
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (m_hasSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (t.style & WS_MINIMIZEBOX && !(t.style & DS_MODALFRAME)) flags |= Qt::WindowMinimizeButtonHint;
  m_window->setWindowFlags(flags);
  m_window->setWindowTitle(Utf8(t.caption));

  const QFont font = DialogFont(t);
  // LayOutControls measures with the window's font, so it is set before BuildControls runs;
  // otherwise the client size and the controls would be scaled by different units.
  m_window->setFont(font);
  const DialogBaseUnits units = BaseUnitsOf(font, m_window->devicePixelRatioF());
  const QRect client = DialogUnitsToPixels(units, t.x, t.y, t.cx, t.cy);
  if (t.style & WS_THICKFRAME)
    m_window->resize(client.size());
  else
    m_window->setFixedSize(client.size());

  // Position: template units from the owner's client area, or from the screen's work area.
  QPoint origin;
  if (parent)
    origin = parent->mapToGlobal(QPoint(0, 0));
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    origin = screen->availableGeometry().topLeft();
  // With DS_CENTER the template's x and y are not used. A 300 by 200 client centred on (960, 540)
  // is moved to (810, 440).
  if (t.style & DS_CENTER) {
    const QRect area = parent ? parent->geometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect(0, 0, 800, 600));
    m_window->move(area.center() - QPoint(client.width() / 2, client.height() / 2));
  } else {
    m_window->move(origin + client.topLeft());
  }

  ResetSystemMenu();
  BuildControls(t);
}

QtDialogImpl::~QtDialogImpl() {
  // The attached members outlive the window: detach them (their m_hWnd becomes null).
  for (auto& record : m_controls) {
    // A record's wrapper is either its own ownedWrapper or a member attached through
    // AttachDlgItem. The comparison leaves the owned one to the next line.
    if (record->wrapper && record->wrapper != record->ownedWrapper.get()) record->wrapper->AttachImpl(nullptr);
    if (record->ownedWrapper) record->ownedWrapper->AttachImpl(nullptr);
  }
  // The records go while the widgets they point to still exist; deleting the window then deletes
  // its child widgets.
  m_controls.clear();
  delete m_window.data();
}

// Makes one record for each template item, in template order. LayOutControls relies on that when
// it pairs m_controls[i] with t.items[i].
void QtDialogImpl::BuildControls(const DialogTemplate& t) {
  for (std::size_t i = 0; i < t.itemCount; ++i) {
    const DialogItemTemplate& item = t.items[i];
    auto record = std::make_unique<ControlRecord>();
    record->id = item.id;
    record->controlClass = item.controlClass;
    record->style = item.style;
    record->text = CString(item.text ? item.text : "");
    QWidget* widget = nullptr;
    switch (item.controlClass) {
      case DLG_BUTTON: widget = MakeButton(item); break;
      case DLG_EDIT: widget = MakeEdit(item); break;
      case DLG_LISTBOX: widget = MakeListBox(item); break;
      case DLG_STATIC:
      // A class not listed here becomes a static, so widget is never null below.
      default: widget = MakeStatic(item, *record); break;
    }
    widget->setEnabled(!(item.style & WS_DISABLED));
    // A child hidden explicitly stays hidden when the dialog itself is shown.
    widget->setVisible(item.style & WS_VISIBLE);
    widget->installEventFilter(m_window);
    record->widget = widget;
    m_controls.push_back(std::move(record));
  }
  LayOutControls(t);
  LinkMnemonics();
}

QWidget* QtDialogImpl::MakeButton(const DialogItemTemplate& item) {
  if ((item.style & BS_TYPEMASK) == BS_GROUPBOX) {
    auto* box = new QGroupBox(Utf8(item.text), m_window);
    // Mouse events pass through the frame to whatever lies under it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
  }
  auto* button = new QPushButton(Utf8(item.text), m_window);
  // Qt would otherwise make a focused button in a dialog the default one. OnEnter makes that
  // choice here, from the record's style.
  button->setAutoDefault(false);
  button->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
  // Keeps a right click on the button from passing to the dialog, whose contextMenuEvent would
  // open the system menu.
  button->setContextMenuPolicy(Qt::PreventContextMenu);
  const int id = item.id;
  // The window is the context object, so the connection ends when it is deleted and the lambda
  // cannot run with a dead impl. The id is captured by value.
  QObject::connect(button, &QPushButton::clicked, m_window, [this, id] { Notify(id, BN_CLICKED); });
  return button;
}

QWidget* QtDialogImpl::MakeEdit(const DialogItemTemplate& item) {
  auto* edit = new QLineEdit(Utf8(item.text), m_window);
  edit->setFrame(IsBordered(item));
  edit->setReadOnly(item.style & ES_READONLY);
  if (item.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  if (item.style & ES_RIGHT)
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else if (item.style & ES_CENTER)
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // Only the user's typing is a change; the program's writes raise no notification.
  const int id = item.id;
  QObject::connect(edit, &QLineEdit::textEdited, m_window, [this, id] { Notify(id, EN_CHANGE); });
  return edit;
}

QWidget* QtDialogImpl::MakeListBox(const DialogItemTemplate& item) {
  auto* list = new ListBoxWidget(m_window, item.style);
  list->setFrameShape(IsBordered(item) ? QFrame::StyledPanel : QFrame::NoFrame);
  list->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  list->setContextMenuPolicy(Qt::PreventContextMenu);
  const int id = item.id;
  list->notify = [this, id](UINT code) { Notify(id, code); };
  return list;
}

QWidget* QtDialogImpl::MakeStatic(const DialogItemTemplate& item, ControlRecord& record) {
  auto* label = new QLabel(m_window);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setFocusPolicy(Qt::NoFocus);
  const DWORD kind = item.style & SS_TYPEMASK;
  if (kind == SS_ICON) {
    record.icon = AfxLoadIconGroup(item.iconId);
    const int size = GetSystemMetrics(SM_CXICON);
    if (record.icon) label->setPixmap(QPixmap::fromImage(AfxIconImage(record.icon, size)));
    return label;
  }
  // Any '&' is kept for now; LinkMnemonics decides whether it becomes a shortcut or is removed.
  label->setText(Utf8(item.text));
  // Plain text keeps something like "<b>" from being read as markup.
  label->setTextFormat(Qt::PlainText);
  // SS_LEFT, SS_CENTER and SS_RIGHT are kinds 0, 1 and 2 and wrap their text; higher kinds stay on
  // one line.
  label->setWordWrap(kind <= SS_RIGHT);
  label->setAlignment((kind == SS_CENTER  ? Qt::AlignHCenter
                       : kind == SS_RIGHT ? Qt::AlignRight
                                          : Qt::AlignLeft) |
                      Qt::AlignTop);
  return label;
}

void QtDialogImpl::LayOutControls(const DialogTemplate& t) {
  // The same font and pixel ratio as in the constructor, so the controls fit the client size
  // computed there.
  const DialogBaseUnits units = BaseUnitsOf(m_window->font(), m_window->devicePixelRatioF());
  QWidget* previousFocusable = nullptr;
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    const DialogItemTemplate& item = t.items[i];
    ControlRecord& record = *m_controls[i];
    QWidget* widget = record.widget;
    const QRect geometry = DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
    if (IsIcon(record)) {
      // An icon static takes the icon's size, as the platform sizes it.
      const int size = GetSystemMetrics(SM_CXICON);
      widget->setGeometry(QRect(geometry.topLeft(), QSize(size, size)));
    } else if (item.controlClass == DLG_LISTBOX && !(item.style & LBS_NOINTEGRALHEIGHT)) {
      // The list is shortened to a whole number of items.
      const int frame = IsBordered(item) ? 2 * static_cast<ListBoxWidget*>(widget)->frameWidth() : 0;
      // At least 1, as the next line divides by it.
      const int itemHeight = std::max(1, widget->fontMetrics().height());
      // For 100 pixels of height, a frame total of 2 and 16-pixel rows, 98 / 16 gives 6 rows, and
      // the list becomes 6 * 16 + 2 = 98 pixels high. One row is kept even if none fits.
      const int rows = std::max(1, (geometry.height() - frame) / itemHeight);
      widget->setGeometry(QRect(geometry.topLeft(), QSize(geometry.width(), rows * itemHeight + frame)));
    } else {
      widget->setGeometry(geometry);
    }
    if (TakesFocus(record)) {
      // Without WS_TABSTOP a control still takes the focus by a click, but Tab passes over it.
      widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
      // Chains each focusable control to the one before it, so Tab moves in template order.
      if (previousFocusable) QWidget::setTabOrder(previousFocusable, widget);
      previousFocusable = widget;
    }
  }
  // Group boxes frame other controls: keep them underneath.
  for (auto& r : m_controls)
    if (IsGroupBox(*r)) r->widget->lower();
}

void QtDialogImpl::LinkMnemonics() {
  // A static text's mnemonic moves the focus to the next control that takes it; a text
  // with no such control, or with SS_NOPREFIX, shows its '&' literally or not at all.
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    ControlRecord& r = *m_controls[i];
    if (r.controlClass != DLG_STATIC || IsIcon(r) || (r.style & SS_NOPREFIX)) continue;
    auto* label = static_cast<QLabel*>(r.widget.data());
    QWidget* buddy = nullptr;
    // The first later control whose focus policy accepts focus wins, whether or not it is a tab
    // stop. LayOutControls has to run first, as it sets these policies.
    for (std::size_t j = i + 1; j < m_controls.size() && !buddy; ++j)
      if (m_controls[j]->widget && m_controls[j]->widget->focusPolicy() != Qt::NoFocus) buddy = m_controls[j]->widget;
    // QLabel treats '&' as a mnemonic only when it has a buddy, so without one the marks are taken
    // out by hand.
    if (buddy && label->text().contains(QLatin1Char('&')))
      label->setBuddy(buddy);
    else
      label->setText(StripMnemonics(label->text()));
  }
}

void QtDialogImpl::ResetSystemMenu() {
  // Drops what the program appended as well. The CMenu object stays the same one, so a pointer
  // from GetSystemMenu still points to the menu, now with the default items.
  m_sysMenu.RemoveAll();
  m_sysMenu.AppendMenu(MF_STRING, SC_MOVE, "&Move");
  // Qt shows the part after the tab in the menu's shortcut column.
  m_sysMenu.AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
}

void QtDialogImpl::SetText(const CString& text) {
  if (!m_window) return;
  m_window->setWindowTitle(QString::fromUtf8(text.GetString()));
  // A hidden window has no title on screen to refresh, so no events are run for it.
  if (!m_window->isVisible()) return;
  // The program may be busy in a long job that runs no event loop: hand the new title to the
  // window system now. User input stays queued until the program returns to its loop.
  ++t_flushDepth;
  // This can run timers and posted messages in the middle of the caller's work, and their handlers
  // may set text again. Hence a depth count and not a flag; OnCloseBox reads it to put off
  // closing.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  --t_flushDepth;
}

CString QtDialogImpl::GetText() const {
  return m_window ? CString(m_window->windowTitle().toUtf8().toStdString()) : CString();
}

static LRESULT CopyText(const CString& text, WPARAM wParam, LPARAM lParam) {
  char* buffer = reinterpret_cast<char*>(lParam);
  // A size of 0 must be turned away here, since the subtraction below would wrap to a huge count.
  if (buffer == nullptr || wParam == 0) return 0;
  // wParam is the buffer size with its terminator. "Hello" into 4 bytes copies min(5, 3) = 3
  // bytes, stores "Hel" and returns 3.
  const size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(wParam) - 1);
  std::memcpy(buffer, text.GetString(), n);
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT QtDialogImpl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved by the platform and masked off: 0xF063
      // is handled as SC_CLOSE, 0xF060. Ids that match no case do nothing.
      switch (wParam & 0xFFF0) {
        // Sent as WM_CLOSE to the owner, so its map can take the close before it turns into a
        // Cancel command below.
        case SC_CLOSE: m_owner->SendMessage(WM_CLOSE); break;
        case SC_MOVE:
          // windowHandle() is null until Qt has made the native window.
          if (m_window && m_window->windowHandle()) m_window->windowHandle()->startSystemMove();
          break;
        case SC_SIZE:
          if (m_window && m_window->windowHandle())
            m_window->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
          break;
        case SC_MINIMIZE:
          if (m_window) m_window->showMinimized();
          break;
        case SC_MAXIMIZE:
          if (m_window) m_window->showMaximized();
          break;
        case SC_RESTORE:
          if (m_window) m_window->showNormal();
          break;
        default: break;
      }
      return 0;
    case WM_CLOSE: {
      // A dialog's close is its Cancel command.
      CWnd* cancel = GetDlgItem(IDCANCEL);
      // Looks like a click on the Cancel button, with the button's handle in lParam; it is sent
      // with a null handle when the template has no such button.
      m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                           reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
      return 0;
    }
    // Passing through the owner keeps its stored text current and reaches an override. It ends in
    // SetText, which sends no WM_SETTEXT, so there is no loop.
    case WM_SETTEXT: m_owner->SetWindowText(reinterpret_cast<LPCSTR>(lParam)); return TRUE;
    case WM_GETTEXT: return CopyText(GetText(), wParam, lParam);
    case WM_GETTEXTLENGTH: return GetText().GetLength();
    case WM_SETICON: {
      // A reference, so the assignment below changes the member itself. Any value but ICON_BIG
      // selects the small icon.
      HICON& slot = wParam == ICON_BIG ? m_bigIcon : m_smallIcon;
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      if (m_window) {
        // Rebuilt from both handles each time, as Qt keeps one icon for the window. The small
        // icon's images are added only if it is a different handle.
        QIcon icon = AfxIconToQIcon(m_bigIcon);
        if (m_smallIcon && m_smallIcon != m_bigIcon)
          for (const QImage& image : AfxIconGroupFromHandle(m_smallIcon)->images)
            icon.addPixmap(QPixmap::fromImage(image));
        m_window->setWindowIcon(icon);
      }
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? m_bigIcon : m_smallIcon);
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(m_bigIcon);
    case WM_ICONERASEBKGND:
      if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
        RECT rect;
        GetClientRect(&rect);
        dc->FillBackground(rect);
        return TRUE;
      }
      return 0;
    default: return 0;
  }
}

BOOL QtDialogImpl::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_window) return FALSE;
  CWnd* owner = m_owner;
  // The call waits in the event queue of the window's thread and is dropped if the window is
  // deleted first. TRUE therefore means queued, not handled.
  QMetaObject::invokeMethod(
      m_window.data(), [owner, message, wParam, lParam] { owner->SendMessage(message, wParam, lParam); },
      Qt::QueuedConnection);
  return TRUE;
}

CMenu* QtDialogImpl::GetSystemMenu(BOOL bRevert) {
  // A dialog without WS_SYSMENU has no menu to give, so callers must expect null here too.
  if (!m_hasSysMenu) return nullptr;
  if (bRevert) {
    ResetSystemMenu();
    return nullptr;
  }
  return &m_sysMenu;
}

BOOL QtDialogImpl::IsIconic() const { return m_window && m_window->isMinimized(); }

void QtDialogImpl::GetClientRect(RECT* pRect) const {
  const QSize size = m_window ? m_window->size() : QSize();
  *pRect = RECT{0, 0, size.width(), size.height()};
}

void QtDialogImpl::GetWindowRect(RECT* pRect) const {
  // A RECT's right and bottom lie one past the last pixel, while QRect::right() is left + width -
  // 1. Adding the width gives 110 for left 10 and width 100, not 109.
  const QRect r = m_window ? m_window->frameGeometry() : QRect();
  *pRect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The first match in template order wins, so for an id shared by several items, such as -1, the
// later ones cannot be reached this way.
ControlRecord* QtDialogImpl::RecordOf(int id) const {
  for (auto& r : m_controls)
    if (r->id == id) return r.get();
  return nullptr;
}

ControlRecord* QtDialogImpl::RecordOf(const QWidget* widget) const {
  // Climbs from the widget towards the dialog, because the focus may be on a widget inside the
  // control. Null, or a widget outside any control, gives null.
  for (const QWidget* w = widget; w && w != m_window; w = w->parentWidget())
    for (auto& r : m_controls)
      if (r->widget == w) return r.get();
  return nullptr;
}

// Makes the CWnd on first request and returns the same one from then on. The record keeps
// ownership, so callers must not delete it.
CWnd* QtDialogImpl::WrapperFor(ControlRecord& record) const {
  if (record.wrapper) return record.wrapper;
  std::unique_ptr<CWnd> wrapper;
  switch (record.controlClass) {
    case DLG_LISTBOX: wrapper = std::make_unique<CListBox>(); break;
    case DLG_EDIT: wrapper = std::make_unique<CEdit>(); break;
    case DLG_BUTTON: wrapper = std::make_unique<CButton>(); break;
    default: wrapper = std::make_unique<CStatic>(); break;
  }
  // The impl keeps the record's address. That stays valid because the records are separate heap
  // objects, which growth of the vector does not move.
  wrapper->AttachImpl(std::make_unique<QtControlImpl>(this, &record, wrapper.get()));
  record.wrapper = wrapper.get();
  record.ownedWrapper = std::move(wrapper);
  return record.wrapper;
}

CWnd* QtDialogImpl::GetDlgItem(int nID) const {
  ControlRecord* record = RecordOf(nID);
  return record ? WrapperFor(*record) : nullptr;
}

BOOL QtDialogImpl::AttachDlgItem(int nID, CWnd& rControl) {
  ControlRecord* record = RecordOf(nID);
  if (record == nullptr) return FALSE;
  // Attaching the same member again changes nothing, so an exchange that runs repeatedly is
  // harmless.
  if (record->wrapper == &rControl) return TRUE;
  if (record->ownedWrapper) {
    // The CWnd loses its half while it is still whole, then is destroyed. A pointer GetDlgItem
    // gave earlier for this id is invalid from here on.
    record->ownedWrapper->AttachImpl(nullptr);
    record->ownedWrapper.reset();
  } else if (record->wrapper) {
    record->wrapper->AttachImpl(nullptr);  // a member attached before gives way
  }
  rControl.AttachImpl(std::make_unique<QtControlImpl>(this, record, &rControl));
  record->wrapper = &rControl;
  return TRUE;
}

void QtDialogImpl::ForgetWrapper(ControlRecord* record, CWnd* wrapper) const {
  // Compared first, because the record may already name a newer wrapper, which must stay.
  if (record->wrapper == wrapper) record->wrapper = nullptr;
}

BOOL QtDialogImpl::EnableWindow(BOOL bEnable) {
  const BOOL wasDisabled = m_window && !m_window->isEnabled();
  if (m_window) m_window->setEnabled(bEnable);
  // Follows the platform's rule: TRUE if the window was disabled before the call, not whether the
  // call worked.
  return wasDisabled;
}

BOOL QtDialogImpl::IsWindowEnabled() const { return m_window && m_window->isEnabled(); }

static BOOL ShowWidget(QWidget* w, int nCmdShow) {
  if (!w) return FALSE;
  const BOOL wasVisible = w->isVisible();
  switch (nCmdShow) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_RESTORE: w->showNormal(); break;
    default: w->show(); break;
  }
  // The visibility before the call, as the platform's ShowWindow reports it.
  return wasVisible;
}

BOOL QtDialogImpl::ShowWindow(int nCmdShow) { return ShowWidget(m_window, nCmdShow); }

BOOL QtDialogImpl::IsWindowVisible() const { return m_window && m_window->isVisible(); }

void QtDialogImpl::SetFocus() {
  if (m_window) m_window->activateWindow();
}

void QtDialogImpl::Invalidate(BOOL) {
  // Only schedules a paint, and several calls may merge into one. UpdateWindow paints before it
  // returns.
  if (m_window) m_window->update();
}

void QtDialogImpl::UpdateWindow() {
  if (m_window) m_window->repaint();
}

int QtDialogImpl::RunModal() {
  // If End was called before the loop, the dialog is never run and the stored result is returned.
  if (!m_ended && m_window) {
    m_inModalLoop = true;
    const int r = m_window->exec();
    m_inModalLoop = false;
    // The loop ended without End, so Qt's own result is translated to a button id.
    if (!m_ended) return r == QDialog::Accepted ? IDOK : IDCANCEL;
  }
  return m_result;
}

void QtDialogImpl::End(int result) {
  m_ended = true;
  m_result = result;
  // done() is called only from inside the loop it has to stop. Before that, the two fields set
  // above are enough, since RunModal checks them first.
  if (m_window && m_inModalLoop) m_window->done(result);
}

void QtDialogImpl::FocusFirstTabStop() {
  // Tests isHidden() and not isVisible(), because children of a dialog not yet shown are not
  // visible although none of them was hidden.
  for (auto& r : m_controls)
    if ((r->style & WS_TABSTOP) && r->widget && !r->widget->isHidden() && r->widget->isEnabled() &&
        r->widget->focusPolicy() != Qt::NoFocus) {
      r->widget->setFocus(Qt::TabFocusReason);
      // Selects the content so that typing replaces it.
      if (auto* edit = qobject_cast<QLineEdit*>(r->widget.data())) edit->selectAll();
      return;
    }
}

void QtDialogImpl::Notify(int id, UINT code) {
  // IDC_STATIC is shared by controls without an id of their own, so no single control can be named
  // and the handle is null.
  CWnd* control = id == IDC_STATIC ? nullptr : GetDlgItem(id);
  // The id goes in the low word and the code in the high word: id 2 with BN_CLICKED, which is 0,
  // gives wParam 2.
  m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                       reinterpret_cast<LPARAM>(control ? control->GetSafeHwnd() : nullptr));
}

void QtDialogImpl::OnEnter(QWidget* focus) {
  // The platform's default button: the push button with the focus, else the template's
  // default push button, else IDOK.
  if (ControlRecord* r = RecordOf(focus); r && IsPushButton(*r)) {
    // A disabled button with the focus swallows Enter; the default button does not step in for it.
    if (r->widget->isEnabled()) Notify(r->id, BN_CLICKED);
    return;
  }
  for (auto& r : m_controls)
    if (IsPushButton(*r) && (r->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      if (r->widget && r->widget->isEnabled()) Notify(r->id, BN_CLICKED);
      return;
    }
  // Sent even if the template has no IDOK button, so the owner's map can still act on Enter.
  Notify(IDOK, BN_CLICKED);
}

// Sent whether or not the template has a Cancel button, and without looking at its enabled state.
void QtDialogImpl::OnEscape() { Notify(IDCANCEL, BN_CLICKED); }

void QtDialogImpl::OnCloseBox() {
  if (m_ended) return;
  // True while SetText is running events. If the timer fires in another such flush, this test
  // simply queues the call again.
  if (t_flushDepth > 0) {
    // The close box was used while the program is busy: it takes effect once the program is
    // back in its event loop, as a queued click would.
    QTimer::singleShot(0, m_window.data(), [this] { OnCloseBox(); });
    return;
  }
  // With nothing mapped, the close runs from WM_SYSCOMMAND to DefWindowProc, then WM_CLOSE, then
  // an IDCANCEL command. The owner's map can step in at each stage.
  m_owner->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void QtDialogImpl::ShowSystemMenu(const QPoint& globalPos) {
  if (!m_hasSysMenu || !m_window) return;
  QMenu menu(m_window);
  for (const CMenu::Item& item : m_sysMenu.Items()) {
    if (item.flags & MF_SEPARATOR) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromUtf8(item.text.GetString()));
    // The id travels with the action, so the choice is identified without relying on its position
    // or text.
    action->setData(QVariant::fromValue<qulonglong>(item.id));
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
  }
  // Blocks in the menu's own loop; null means it was dismissed without a choice.
  QAction* chosen = menu.exec(globalPos);
  if (chosen == nullptr) return;
  const WPARAM id = static_cast<WPARAM>(chosen->data().toULongLong());
  // Appended ids and the standard ones take the same path. lParam packs the position with x low
  // and y high: (100, 50) gives 0x00320064.
  m_owner->SendMessage(
      WM_SYSCOMMAND, id,
      static_cast<LPARAM>(MAKEWPARAM(static_cast<WORD>(globalPos.x()), static_cast<WORD>(globalPos.y()))));
}

// Null for a null window, for one without an impl, and for one whose impl is not a dialog's, such
// as a control.
QtDialogImpl* AfxDialogImplOf(const CWnd* pWnd) { return pWnd ? dynamic_cast<QtDialogImpl*>(pWnd->Impl()) : nullptr; }
