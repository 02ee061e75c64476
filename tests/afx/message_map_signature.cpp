// Compiled by the build's tests, not linked: a handler whose signature does not match its
// entry kind must not compile. With MATCHING_SIGNATURE defined the same map compiles.
#include "afx/afx.h"

class CProbe : public CWnd {
 public:
#ifdef MATCHING_SIGNATURE
  void OnBrowse() {}
  void OnSysCommand(UINT, LPARAM) {}
#else
  void OnBrowse(int) {}
  void OnSysCommand(UINT) {}
#endif
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbe, CWnd)
  ON_BN_CLICKED(1001, OnBrowse)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()
