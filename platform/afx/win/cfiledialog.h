// CFileDialog: the open and save file dialogs.
//
//   CFileDialog dlg(FALSE, "mp3", "newfile", 0, "MP3 File|*.mp3|All|*.*||", this);
//   if (dlg.DoModal() == IDOK) path = dlg.GetPathName();
//
// The filter string alternates descriptions and patterns, separated by '|' and ended by "||";
// the first entry is in effect when the dialog opens. A name typed without an extension gets
// the default extension. Without OFN_OVERWRITEPROMPT an existing file is chosen without a
// question; without OFN_FILEMUSTEXIST the open dialog accepts a name that does not exist.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "afx/afx.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAME {
  DWORD Flags;
  DWORD nFilterIndex;      // 1-based; 0 = the first
  LPCSTR lpstrInitialDir;  // null: the current folder
  LPCSTR lpstrTitle;       // null: "Open" / "Save As"
};

class CFileDialog {
 public:
  CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr, DWORD dwFlags = 0,
              LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
  virtual ~CFileDialog() = default;

  // IDOK with a file chosen, IDCANCEL when cancelled or closed.
  virtual INT_PTR DoModal();
  CString GetPathName() const;   // the full path of the chosen file
  CString GetFileName() const;   // its name with extension
  CString GetFileExt() const;    // its extension without the dot
  CString GetFileTitle() const;  // its name without extension

  OPENFILENAME m_ofn;

  // The filter string's entries as (description, patterns) pairs; patterns are ';'-separated.
  static std::vector<std::pair<CString, CString>> ParseFilter(LPCSTR lpszFilter);

 private:
  BOOL m_bOpenFileDialog;
  CString m_strDefExt;
  CString m_strFileName;
  CString m_strFilter;
  CWnd* m_pParentWnd;
  CString m_strPathName;
};

// What a file dialog was asked to show, for a script answering in place of a person.
struct AfxFileDialogRequest {
  BOOL bOpenFileDialog;
  CString strDefExt;
  CString strFileName;  // the initial file name
  DWORD dwFlags;
  std::vector<std::pair<CString, CString>> filters;
  int nSelectedFilter;  // index into filters of the entry in effect
  CWnd* pParentWnd;
};

// A script answers a file dialog: it returns IDOK with the name typed or chosen in rName
// (relative names are taken from the current folder, the default extension is added as the
// dialog would), or IDCANCEL. An empty function shows real dialogs again. Returns the previous.
using AfxFileDialogScript = std::function<int(const AfxFileDialogRequest& request, CString& rName)>;
AfxFileDialogScript AfxSetFileDialogScript(AfxFileDialogScript script);
