/*
 * Builds a modal QMessageBox from the platform's type bits and translates the pressed button back
 * to the platform's id. The icon and the button set are picked from separate bit fields of nType.
 * The list of choices then serves both to fill the box and to look up the answer, so a button and
 * its id stay paired.
 */
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "afx/win/afxtest.h"
#include "afx/win/cwinapp.h"
#include "qt/dialog_impl.h"

int AfxQtMessageBox(const char* text, UINT nType) {
  // A QMessageBox needs a QApplication; without one the text goes to stderr and the answer is
  // IDOK, whatever buttons nType asked for.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "%s\n", text ? text : "");
    return IDOK;
  }
  // Over the window the user works in: a modal one if there is one, else the main window.
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = QApplication::activeWindow();
  if (parent == nullptr) parent = AfxWidgetOf(AfxGetMainWnd());

  QMessageBox box(parent);
  box.setWindowTitle(QString::fromUtf8(AfxGetAppName()));
  box.setText(QString::fromUtf8(text ? text : ""));
  switch (nType & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  // The first entry of each list becomes the default button, so the order matters: MB_YESNO starts
  // on Yes.
  box.setDefaultButton(choices.front().button);
  box.exec();
  // clickedButton may be null, which standardButton turns into NoButton; no entry matches that,
  // and the fallbacks below decide.
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const Choice& c : choices)
    if (c.button == pressed) return c.id;
  // Closed without a button: the platform answers IDCANCEL where there is one, else IDOK.
  for (const Choice& c : choices)
    if (c.id == IDCANCEL) return IDCANCEL;
  return choices.size() == 1 ? IDOK : choices.front().id;
}
