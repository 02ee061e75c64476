// Hooks for tests of programs on this library: the widget behind a window, so that a test
// can send it real input events, and the box a GUI program shows for AfxMessageBox.
#pragma once

#include "afx/afx.h"

class QWidget;

// The Qt widget of a window handle (a dialog or one of its controls); null if none.
QWidget* AfxWidgetFromHandle(HWND hWnd);
// The handler the framework's entry installs for AfxMessageBox: a modal box over the active
// window, with the buttons and icon nType asks for; returns the button pressed.
int AfxQtMessageBox(const char* text, UINT nType);
// The icon group's image of the given size in pixels (width = height); false when none.
bool AfxIconHasImage(HICON hIcon, int nSize);
