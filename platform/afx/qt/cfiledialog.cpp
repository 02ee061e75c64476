#include "afx/win/cfiledialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <mutex>

#include "qt/dialog_impl.h"

namespace {

struct ScriptSlot {
  std::mutex lock;
  AfxFileDialogScript script;
};

ScriptSlot& Slot() {
  static ScriptSlot slot;
  return slot;
}

QString Utf8(const CString& s) { return QString::fromUtf8(s.GetString()); }
CString FromQt(const QString& s) { return CString(s.toUtf8().toStdString()); }

// "Desc" and "*.a;*.b" become Qt's "Desc (*.a *.b)"; "*.*" matches every file, as it does on
// the platform, dotted or not.
QString QtNameFilter(const CString& description, const CString& patterns) {
  QStringList list = Utf8(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString& p : list) {
    p = p.trimmed();
    if (p == QLatin1String("*.*")) p = QStringLiteral("*");
  }
  return Utf8(description) + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Qt's file dialog keeps its history, last folder and view in the user's QtProject.conf when
// it closes. The program keeps no settings of any kind: the user's settings of this process
// go to a path that cannot be made, so they are neither read nor written.
void KeepNoSettings() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/sonafex-keeps-no-settings"));
  });
}

}  // namespace

AfxFileDialogScript AfxSetFileDialogScript(AfxFileDialogScript script) {
  std::lock_guard guard(Slot().lock);
  std::swap(Slot().script, script);
  return script;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                         CWnd* pParentWnd)
    : m_ofn{dwFlags, 0, nullptr, nullptr},
      m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt),
      m_strFileName(lpszFileName),
      m_strFilter(lpszFilter),
      m_pParentWnd(pParentWnd) {}

std::vector<std::pair<CString, CString>> CFileDialog::ParseFilter(LPCSTR lpszFilter) {
  std::vector<std::pair<CString, CString>> entries;
  const QStringList parts = QString::fromUtf8(lpszFilter ? lpszFilter : "").split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // the "||" that ends the string
    entries.emplace_back(FromQt(parts[i]), FromQt(parts[i + 1]));
  }
  return entries;
}

INT_PTR CFileDialog::DoModal() {
  const auto filters = ParseFilter(m_strFilter);
  const int selected =
      (m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= filters.size()) ? static_cast<int>(m_ofn.nFilterIndex) - 1 : 0;
  const QString startDir = m_ofn.lpstrInitialDir ? QString::fromUtf8(m_ofn.lpstrInitialDir) : QDir::currentPath();

  AfxFileDialogScript script;
  {
    std::lock_guard guard(Slot().lock);
    script = Slot().script;
  }
  if (script) {
    const AfxFileDialogRequest request{m_bOpenFileDialog, m_strDefExt, m_strFileName, m_ofn.Flags,
                                       filters,           selected,    m_pParentWnd};
    CString name;
    if (script(request, name) != IDOK || name.IsEmpty()) return IDCANCEL;
    // What the dialog does with a typed name: taken from its folder, the default extension
    // added when the name has none.
    QString path = QDir(startDir).absoluteFilePath(Utf8(name));
    if (!m_strDefExt.IsEmpty() && !QFileInfo(path).fileName().contains(QLatin1Char('.')))
      path += QLatin1Char('.') + Utf8(m_strDefExt);
    m_strPathName = FromQt(QDir::cleanPath(path));
    return IDOK;
  }

  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return IDCANCEL;
  KeepNoSettings();
  QWidget* parent = AfxWidgetOf(m_pParentWnd);
  QFileDialog dialog(parent ? parent->window() : nullptr);
  if (m_ofn.lpstrTitle) dialog.setWindowTitle(QString::fromUtf8(m_ofn.lpstrTitle));
  // Qt's own dialog everywhere: the same rules for extensions and existing files on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode((m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST)) ? QFileDialog::ExistingFile
                                                                              : QFileDialog::AnyFile);
  if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDirectory(startDir);
  QStringList nameFilters;
  for (const auto& [description, patterns] : filters) nameFilters << QtNameFilter(description, patterns);
  if (!nameFilters.isEmpty()) {
    dialog.setNameFilters(nameFilters);
    dialog.selectNameFilter(nameFilters[selected]);
  }
  if (!m_strDefExt.IsEmpty()) dialog.setDefaultSuffix(Utf8(m_strDefExt));
  if (!m_strFileName.IsEmpty()) dialog.selectFile(Utf8(m_strFileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
  m_strPathName = FromQt(dialog.selectedFiles().front());
  return IDOK;
}

CString CFileDialog::GetPathName() const { return m_strPathName; }

CString CFileDialog::GetFileName() const { return FromQt(QFileInfo(Utf8(m_strPathName)).fileName()); }

CString CFileDialog::GetFileExt() const { return FromQt(QFileInfo(Utf8(m_strPathName)).suffix()); }

CString CFileDialog::GetFileTitle() const { return FromQt(QFileInfo(Utf8(m_strPathName)).completeBaseName()); }
