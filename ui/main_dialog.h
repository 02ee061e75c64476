// CMainDialog: the program's working window. The user names a source WAV file and a
// destination file, picks a codec and one of its formats, and presses "&Encode".
//
//   CMainDialog dlg;          // builds the codec catalogue; COM must be initialised
//   dlg.DoModal();
//
// The list positions are the catalogue's indices: codec list line i is catalogue entry i,
// format list line j is format j of the codec selected last.
#pragma once

#include "afx/afxwin.h"
#include "media/codec_catalog.h"
#include "media/stop_request.h"

class CMainDialog : public CDialog {
 public:
  explicit CMainDialog(CWnd* pParent = nullptr);
  ~CMainDialog() override;

  // The title; while a job runs, also where a stop from outside is taken (see OnEncode).
  void SetWindowText(LPCSTR lpszString) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // Window chrome: the about command of the system menu, the icon while minimised.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();

  void OnSourceBrowse();
  void OnDestBrowse();
  void OnEncode();
  void OnCodecSelChange();

  // Members in this order: the catalogue is destroyed first, before the lists it fills.
  CListBox m_formatList;
  CListBox m_codecList;
  CString m_strSource;
  CString m_strDest;
  HICON m_hIcon;  // shared handle of the program's resources; never destroyed here
  CCodecCatalog m_catalog;

 private:
  // The browse commands' common steps: boxes into fields, the file dialog, and on OK the
  // chosen path into rField and the fields back into the boxes.
  void Browse(CFileDialog& dlg, CString& rField);

  CStopRequest* m_pStop = nullptr;  // while a job runs
};
