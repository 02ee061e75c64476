// Dialog units: a template's coordinates, scaled by the dialog font's base units as the
// original platform does: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

#include "afx/afx.h"

struct DialogBaseUnits {
  int cx;  // average character width, pixels
  int cy;  // character height, pixels
  // The largest coordinate or size, in pixels, whose device pixels the window system can still
  // allocate: under a huge scale factor (QT_SCALE_FACTOR=1000) a dialog's window would need a
  // buffer of hundreds of gigabytes.
  int limit = kMaxDevicePixels;

  static constexpr int kMaxDevicePixels = 8192;
};

// The template's font: "MS Sans Serif" (and "MS Shell Dlg") become the machine's default
// sans-serif font, other names that family if installed, at the template's point size.
QFont DialogFont(const DialogTemplate& t);
// The font's base units, for a window of that device pixel ratio.
DialogBaseUnits BaseUnitsOf(const QFont& font, qreal devicePixelRatio = 1.0);
// MulDiv: a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);
// Template units in pixels, each coordinate and size kept within the units' limit.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);
