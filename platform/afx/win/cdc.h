// Device contexts: CPaintDC paints a window during WM_PAINT; DrawIcon draws an icon.
//
//   void CMyDialog::OnPaint() {
//     CPaintDC dc(this);
//     dc.DrawIcon(x, y, m_hIcon);
//   }
#pragma once

#include <memory>

#include "afx/afx.h"

struct CDCState;  // the window layer's painter

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  static CDC* FromHandle(HDC hDC);
  HDC GetSafeHdc() const { return m_hDC; }

  BOOL DrawIcon(int x, int y, HICON hIcon);
  BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
  // Fills a rectangle with the window's background colour.
  void FillBackground(const RECT& rect);

  HDC m_hDC = nullptr;

 protected:
  std::unique_ptr<CDCState> m_pState;
  friend struct CDCState;
};

// Paints pWnd: inside a WM_PAINT the window itself, otherwise an off-screen copy of its
// client area (nothing reaches the screen).
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;

 protected:
  HWND m_hWnd;
};

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon);
int GetSystemMetrics(int nIndex);
