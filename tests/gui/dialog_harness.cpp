/*
 * Drives dialogs written against the CWnd interface with Qt input events, by turning a window
 * handle or a control id into its QWidget. Input and query helpers go through Control, and so need
 * the dialog's window to exist, which is why they are called from the body that RunModal queues
 * into the modal loop. The recorder and script classes install a handler for their lifetime and
 * put the previous one back, so nested instances must end in reverse order.
 */
#include "dialog_harness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body) {
  // Posted now, run by the dialog's own modal loop once it starts.
  QTimer::singleShot(0, [&dlg, &body] {
    body();
    // A failed ASSERT in the body only leaves the body, so this still runs and DoModal is not left
    // waiting for input.
    if (IsOpen(dlg)) dlg.EndDialog(IDCANCEL);
  });
  return dlg.DoModal();
}

bool IsOpen(CDialog& dlg) {
  QWidget* w = DialogWidget(dlg);
  return w != nullptr && w->isVisible();
}

QWidget* DialogWidget(CWnd& dlg) { return dlg.GetSafeHwnd() ? AfxWidgetFromHandle(dlg.GetSafeHwnd()) : nullptr; }

QWidget* Control(CWnd& dlg, int id) {
  CWnd* item = dlg.GetDlgItem(id);
  return item ? AfxWidgetFromHandle(item->GetSafeHwnd()) : nullptr;
}

QListWidget* ListControl(CWnd& dlg, int id) { return qobject_cast<QListWidget*>(Control(dlg, id)); }

// The casts yield null for a null widget, so a missing control reads as "", just like an empty
// one.
std::string ControlText(CWnd& dlg, int id) {
  QWidget* w = Control(dlg, id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  return {};
}

void ClickButton(CWnd& dlg, int id) {
  QWidget* w = Control(dlg, id);
  // On failure this returns from the helper only; the calling test goes on with the failure
  // recorded.
  ASSERT_NE(w, nullptr) << "no control " << id;
  QTest::mouseClick(w, Qt::LeftButton);
}

void TypeInto(CWnd& dlg, int id, const std::string& text) {
  QWidget* w = Control(dlg, id);
  ASSERT_NE(w, nullptr) << "no control " << id;
  w->setFocus(Qt::TabFocusReason);
  // Ctrl+A selects the old text, so the first typed character replaces it.
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w, QString::fromStdString(text));
}

void ClickListItem(CWnd& dlg, int listId, int row) {
  QListWidget* list = ListControl(dlg, listId);
  ASSERT_NE(list, nullptr) << "no list " << listId;
  ASSERT_LT(row, list->count());
  QListWidgetItem* item = list->item(row);
  // visualItemRect is in viewport coordinates, so the row must be scrolled into view before its
  // centre can be clicked.
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
}

std::vector<std::string> ListItems(CWnd& dlg, int listId) {
  std::vector<std::string> items;
  if (QListWidget* list = ListControl(dlg, listId))
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

int ListSelection(CWnd& dlg, int listId) {
  QListWidget* list = ListControl(dlg, listId);
  // -2 keeps a missing list apart from -1, a list without a selection.
  if (list == nullptr) return -2;
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

MessageBoxRecorder::MessageBoxRecorder() {
  previous_ = AfxSetMessageBoxHandler([this](const char* text, UINT type) {
    boxes.push_back({text ? text : "", type});
    return IDOK;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { AfxSetMessageBoxHandler(std::move(previous_)); }

FileDialogScript::FileDialogScript() {
  previous_ = AfxSetFileDialogScript([this](const AfxFileDialogRequest& request, CString& rName) {
    requests.push_back(request);
    // next_ advances on a cancel too, so answer i belongs to dialog i: with "a", "", "b" the
    // second dialog is cancelled and the third gets "b".
    if (next_ >= answers_.size() || answers_[next_].empty()) {
      ++next_;
      return IDCANCEL;
    }
    rName = answers_[next_++].c_str();
    return IDOK;
  });
}

FileDialogScript::~FileDialogScript() { AfxSetFileDialogScript(std::move(previous_)); }

AboutBoxWatcher::AboutBoxWatcher() : timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
  timer_->start(5);
}

// Deleting the timer also drops its connection, so Poll cannot run on a destroyed watcher.
AboutBoxWatcher::~AboutBoxWatcher() { delete timer_; }

void AboutBoxWatcher::Poll() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QDialog*>(w);
    if (box == nullptr || !box->isVisible() || QApplication::activeModalWidget() != box) continue;
    // The main dialog, whatever its title reads now, is the one with "&Fermer".
    bool isMainDialog = false;
    for (QPushButton* button : box->findChildren<QPushButton*>())
      isMainDialog = isMainDialog || button->text() == QLatin1String("&Fermer");
    if (isMainDialog) continue;
    ++opened;
    captions.push_back(box->windowTitle().toStdString());
    // Captions accumulate, but texts restart with each box; both are read before the click, which
    // may destroy the labels.
    texts.clear();
    for (QLabel* label : box->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    for (QPushButton* button : box->findChildren<QPushButton*>())
      if (button->text() == QLatin1String("OK")) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    box->reject();  // no OK button: still close it, the test then fails on the caption
    return;
  }
}
