/*
 * Carries list box messages over to QListWidget calls and turns Qt's selection signal and mouse
 * events into notification codes. HandleMessage raises m_programmatic while it works, and the
 * selection handler stays silent as long as that counter is above zero. Notify is the one exit for
 * codes and drops them without LBS_NOTIFY or a callback. Text crosses the message boundary as
 * UTF-8.
 */
#include "qt/list_box_widget.h"

#include <QMouseEvent>
#include <cstring>

ListBoxWidget::ListBoxWidget(QWidget* parent, DWORD style) : QListWidget(parent), m_style(style) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (m_programmatic == 0) Notify(LBN_SELCHANGE);
  });
}

void ListBoxWidget::Notify(UINT code) {
  if ((m_style & LBS_NOTIFY) && notify) notify(code);
}

int ListBoxWidget::CurSel() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? LB_ERR : row(selected.front());
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
  // Read before the base handler runs, since that handler may move the selection; comparing both
  // values keeps a click that does change it from being reported twice.
  const int before = CurSel();
  const QModelIndex hit = indexAt(event->position().toPoint());
  QListWidget::mousePressEvent(event);
  // A click on the item that stays selected changes nothing in Qt's model, but the platform
  // reports it as a selection change all the same.
  if (event->button() == Qt::LeftButton && hit.isValid() && hit.row() == before && CurSel() == before)
    Notify(LBN_SELCHANGE);
}

void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) Notify(LBN_DBLCLK);
}

// Scans past items that compare less or equal, so equal texts keep their insertion order: adding
// "b" to "a", "B" gives position 2.
int ListBoxWidget::AddSorted(const QString& text) {
  int pos = 0;
  while (pos < count() && item(pos)->text().compare(text, Qt::CaseInsensitive) <= 0) ++pos;
  insertItem(pos, text);
  return pos;
}

LRESULT ListBoxWidget::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A counter rather than a flag, so nested calls work; the destructor lowers it on each return
  // path.
  struct Guard {
    int& n;
    explicit Guard(int& c) : n(c) { ++n; }
    ~Guard() { --n; }
  } guard(m_programmatic);
  // Goes through the pointer-sized signed type so that a WPARAM carrying -1 arrives as -1.
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (message) {
    case LB_ADDSTRING: {
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(lParam));
      if (m_style & LBS_SORT) return AddSorted(text);
      addItem(text);
      return count() - 1;
    }
    case LB_INSERTSTRING: {
      if (index < -1 || index > count()) return LB_ERR;
      const int pos = index == -1 ? count() : index;
      insertItem(pos, QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
      return pos;
    }
    case LB_DELETESTRING:
      if (index < 0 || index >= count()) return LB_ERR;
      delete takeItem(index);
      return count();
    case LB_RESETCONTENT: clear(); return 0;
    case LB_GETCOUNT: return count();
    case LB_GETCURSEL: return CurSel();
    case LB_SETCURSEL:
      if (index == -1) {
        clearSelection();
        setCurrentRow(-1);
        return LB_ERR;
      }
      if (index < 0 || index >= count()) return LB_ERR;
      setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
      scrollToItem(item(index));
      return index;
    case LB_GETTEXTLEN:
      if (index < 0 || index >= count()) return LB_ERR;
      return item(index)->text().toUtf8().size();
    case LB_GETTEXT: {
      if (index < 0 || index >= count() || lParam == 0) return LB_ERR;
      const QByteArray text = item(index)->text().toUtf8();
      // The extra byte copies QByteArray's terminating zero, so the caller's buffer needs
      // LB_GETTEXTLEN's result plus one; both count UTF-8 bytes, not characters.
      std::memcpy(reinterpret_cast<char*>(lParam), text.constData(), static_cast<size_t>(text.size()) + 1);
      return text.size();
    }
    default: return 0;
  }
}
