#include "ui/main_dialog.h"

#include "media/audio_file_types.h"
#include "media/format_label.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CMainDialog, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_SOURCE_BROWSE, OnSourceBrowse)
  ON_BN_CLICKED(IDC_DEST_BROWSE, OnDestBrowse)
  ON_BN_CLICKED(IDC_ENCODE, OnEncode)
  ON_LBN_SELCHANGE(IDC_CODEC_LIST, OnCodecSelChange)
END_MESSAGE_MAP()

CMainDialog::CMainDialog(CWnd* pParent) : CDialog(IDD_MAIN, pParent) {
  m_strSource = "";
  m_strDest = "";
  m_hIcon = AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(IDI_APP) : nullptr;
}

CMainDialog::~CMainDialog() = default;

void CMainDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_FORMAT_LIST, m_formatList);
  DDX_Control(pDX, IDC_CODEC_LIST, m_codecList);
  DDX_Text(pDX, IDC_SOURCE_PATH, m_strSource);
  DDX_Text(pDX, IDC_DEST_PATH, m_strDest);
}

BOOL CMainDialog::OnInitDialog() {
  CDialog::OnInitDialog();

  // The about item goes at the end of the window's own system menu.
  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUT_MENU);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUT, strAboutMenu);
    }
  }

  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  const int nCodecs = static_cast<int>(m_catalog.GetSize());
  for (int i = 0; i < nCodecs; ++i) m_codecList.AddString(m_catalog.GetAt(i)->m_strName);

  return TRUE;  // the focus goes to the first tab stop, the source path
}

void CMainDialog::Browse(CFileDialog& dlg, CString& rField) {
  UpdateData(TRUE);
  if (dlg.DoModal() == IDOK) {
    rField = dlg.GetPathName();
    UpdateData(FALSE);
  }
}

void CMainDialog::OnSourceBrowse() {
  // The WAV filter stays the one in effect; the audio files the demultiplexer reads are one
  // choice away.
  const CString filter = CString("WAV File|*.wav|Audio files|") + AudioFilePatterns().c_str() + "|All|*.*||";
  CFileDialog dlg(TRUE, nullptr, nullptr, 0, filter, this);
  Browse(dlg, m_strSource);
}

void CMainDialog::OnDestBrowse() {
  // No overwrite prompt: a job that completes replaces an existing destination without asking
  // (one that does not complete leaves it as it was).
  CFileDialog dlg(FALSE, "mp3", "newfile", 0, "MP3 File|*.mp3|WAV File|*.wav|All|*.*||", this);
  Browse(dlg, m_strDest);
}

void CMainDialog::OnCodecSelChange() {
  const int nCodec = m_codecList.GetCurSel();
  m_formatList.ResetContent();
  if (nCodec < 0) return;

  const CCodecEntry* pCodec = m_catalog.GetAt(nCodec);
  const int nFormats = static_cast<int>(pCodec->GetSize());
  for (int j = 0; j < nFormats; ++j) m_formatList.AddString(FormatLabel(*pCodec->GetAt(j)));
}

void CMainDialog::OnEncode() {
  // The job works on the paths the boxes show: text typed since the last browse counts too.
  UpdateData(TRUE);

  const int nCodec = m_codecList.GetCurSel();
  if (nCodec < 0) {
    AfxMessageBox("You MUST select a codec...", MB_OK, 0);
    return;
  }
  const int nFormat = m_formatList.GetCurSel();
  if (nFormat < 0) {
    AfxMessageBox("You MUST select a format...", MB_OK, 0);
    return;
  }
  // SIGTERM or SIGINT while the job runs stop it as an abort would (the destination stays as
  // it was), then close the dialog. No message box waits for an answer once a stop came.
  CStopRequest stop({SIGINT, SIGTERM});
  const AfxMessageBoxHandler box = AfxSetMessageBoxHandler({});
  if (box)
    AfxSetMessageBoxHandler([&](const char* text, UINT type) { return stop.Signal() != 0 ? IDOK : box(text, type); });
  m_pStop = &stop;
  m_catalog.Encode(m_strSource, m_strDest, nCodec, nFormat);
  m_pStop = nullptr;
  AfxSetMessageBoxHandler(box);
  if (stop.Signal() != 0) EndDialog(IDCANCEL);
}

void CMainDialog::SetWindowText(LPCSTR lpszString) {
  // The job's progress passes write the title: its thread takes a stop request there.
  if (m_pStop != nullptr) m_pStop->AbortIfRequested(m_catalog);
  CDialog::SetWindowText(lpszString);
}
