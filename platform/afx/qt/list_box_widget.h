// The list box control: a single-selection QListWidget that reports the user's selection
// changes (LBN_SELCHANGE, also for a click on the item already selected, as the platform
// does) and double clicks, and none of the program's own changes.
#pragma once

#include <QListWidget>
#include <functional>

#include "afx/afx.h"

class ListBoxWidget : public QListWidget {
 public:
  ListBoxWidget(QWidget* parent, DWORD style);

  // Called with LBN_SELCHANGE / LBN_DBLCLK; only for LBS_NOTIFY list boxes.
  std::function<void(UINT code)> notify;

  // The list box messages (LB_...); results as the platform gives them.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  int CurSel() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Notify(UINT code);
  int AddSorted(const QString& text);

  DWORD m_style;
  int m_programmatic = 0;  // >0 while the program changes the list
};
