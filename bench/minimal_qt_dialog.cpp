// minimal_qt_dialog: the smallest dialog program on Qt 6 Widgets that also links libavcodec,
// the yardstick for the start-up of the Sonafex dialog. It shows one modal dialog with a
// label (naming the libavcodec version, so the library is really loaded) and a close button,
// and runs until the dialog is closed. bench/run.sh times it from outside, to its first
// mapped window, exactly as it times the Sonafex dialog.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

extern "C" {
#include <libavcodec/avcodec.h>
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Minimal dialog"));
  auto* layout = new QVBoxLayout(&dialog);
  const unsigned version = avcodec_version();
  layout->addWidget(new QLabel(
      QStringLiteral("libavcodec %1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xFF).arg(version & 0xFF)));
  auto* close = new QPushButton(QStringLiteral("Close"));
  layout->addWidget(close);
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.exec();
  return 0;
}
