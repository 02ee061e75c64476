/*
 * Turns a template's font and coordinates into pixels. The font chosen from the template is
 * measured for base units, and these scale each rectangle through MulDiv; the units also carry the
 * pixel limit that the final clamp applies.
 */
#include "qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

QFont DialogFont(const DialogTemplate& t) {
  const QString name = QString::fromUtf8(t.fontName ? t.fontName : "");
  QFont font;
  if (name.isEmpty() || name.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 ||
      name.compare(QLatin1String("MS Shell Dlg"), Qt::CaseInsensitive) == 0 ||
      name.compare(QLatin1String("MS Shell Dlg 2"), Qt::CaseInsensitive) == 0) {
    font.setFamilies(QStringList{QStringLiteral("sans-serif")});
  } else {
    font.setFamilies(QStringList{name, QStringLiteral("sans-serif")});
  }
  font.setStyleHint(QFont::SansSerif);
  // The template's point size counts only with DS_SETFONT and above zero; otherwise 8 is used.
  font.setPointSize((t.style & DS_SETFONT) && t.pointSize > 0 ? t.pointSize : 8);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font, qreal devicePixelRatio) {
  const QFontMetrics fm(font);
  // The platform's average width: the 52 letters' width over 26, halved and rounded.
  const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // With the letters 312 pixels wide, 312 / 26 = 12 and (12 + 1) / 2 = 6. The floor of 1 keeps
  // coordinates from all scaling to zero.
  DialogBaseUnits units{std::max(1, (letters / 26 + 1) / 2), std::max(1, fm.height())};
  // A ratio of 0 (or none at all) leaves nothing to scale down.
  if (std::isfinite(devicePixelRatio) && devicePixelRatio > 1.0)
    units.limit = std::max(1, static_cast<int>(DialogBaseUnits::kMaxDevicePixels / devicePixelRatio));
  return units;
}

// Rounds the magnitude and restores the sign last, since integer division truncates toward zero:
// -7 * 6 / 4 gives 88 / 8 = 11, so -11. A zero divisor yields -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long q = (std::llabs(p) * 2 + std::llabs(c)) / (2LL * std::llabs(c));
  return static_cast<int>(((p < 0) != (c < 0)) ? -q : q);
}

QRect DialogUnitsToPixels(const DialogBaseUnits& u, int x, int y, int cx, int cy) {
  // Positions may be negative, but a negative size becomes 0.
  const auto position = [&u](int v) { return std::clamp(v, -u.limit, u.limit); };
  const auto size = [&u](int v) { return std::clamp(v, 0, u.limit); };
  return QRect(position(MulDiv(x, u.cx, 4)), position(MulDiv(y, u.cy, 8)), size(MulDiv(cx, u.cx, 4)),
               size(MulDiv(cy, u.cy, 8)));
}
