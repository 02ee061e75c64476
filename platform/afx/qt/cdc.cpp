/*
 * Draws icons and backgrounds for device contexts through a QPainter. A paint context made during
 * a dialog's paint event borrows that event's painter; made at another time for a window with a
 * widget, it draws on a private image that is discarded with it. A context without a painter draws
 * nothing.
 */
#include "afx/win/cdc.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "qt/dialog_impl.h"
#include "qt/icon_table.h"

// The painter a device context draws with: borrowed from a running paint event, or its own
// on an off-screen image.
struct CDCState {
  QPainter* painter = nullptr;
  QWidget* widget = nullptr;
  QImage image;
  // Declared after image so that it is destroyed first: a painter must not outlive the surface it
  // draws on.
  std::unique_ptr<QPainter> ownPainter;
};

// The handle is this object's own address, which FromHandle casts back, so it is valid only while
// the object lives.
CDC::CDC() : m_pState(std::make_unique<CDCState>()) { m_hDC = reinterpret_cast<HDC>(this); }

CDC::~CDC() = default;

CDC* CDC::FromHandle(HDC hDC) { return reinterpret_cast<CDC*>(hDC); }

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
  if (m_pState->painter == nullptr || hIcon == nullptr) return FALSE;
  const QImage image = AfxIconImage(hIcon, GetSystemMetrics(SM_CXICON));
  if (image.isNull()) return FALSE;
  m_pState->painter->drawImage(QPoint(x, y), image);
  return TRUE;
}

void CDC::FillBackground(const RECT& rect) {
  if (m_pState->painter == nullptr) return;
  const QColor colour = m_pState->widget ? m_pState->widget->palette().color(QPalette::Window) : QColor(Qt::lightGray);
  m_pState->painter->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), colour);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr) {
  QWidget* widget = AfxWidgetOf(pWnd);
  m_pState->widget = widget;
  auto* window = dynamic_cast<DialogWindow*>(widget);
  if (window && window->painter) {
    m_pState->painter = window->painter;
  } else if (widget) {
    // A painter cannot open an empty image, so a 0 by 20 widget gets a 1 by 20 one.
    m_pState->image = QImage(widget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    m_pState->image.fill(Qt::transparent);
    m_pState->ownPainter = std::make_unique<QPainter>(&m_pState->image);
    m_pState->painter = m_pState->ownPainter.get();
  }
}

// A borrowed painter belongs to the paint event and is only let go here; a private one is ended.
CPaintDC::~CPaintDC() {
  m_pState->ownPainter.reset();
  m_pState->painter = nullptr;
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon) {
  CDC* dc = CDC::FromHandle(hDC);
  return dc ? dc->DrawIcon(x, y, hIcon) : FALSE;
}

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}
