#include "ui/about_dialog.h"

#include "res/resource.h"

// OK and Esc end the box through CDialog's OnOK and OnCancel.
BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
END_MESSAGE_MAP()

CAboutDialog::CAboutDialog() : CDialog(IDD_ABOUT) {}

CAboutDialog::~CAboutDialog() = default;

// Nothing to exchange: the box only shows its template's texts.
void CAboutDialog::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
