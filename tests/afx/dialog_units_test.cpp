// Dialog units in pixels: the rounding of the platform, and a limit on every coordinate and size
// that keeps a window's device pixels within what the window system can allocate.
#include <gtest/gtest.h>

#include <QFont>
#include <limits>

#include "qt/dialog_units.h"

namespace {

TEST(DialogUnits, TemplateUnitsBecomePixelsAtTheFontsBaseUnits) {
  const DialogBaseUnits units{6, 13};
  EXPECT_EQ(DialogUnitsToPixels(units, 7, 8, 50, 14), QRect(11, 13, 75, 23));  // 10.5 and 22.75 round up
  EXPECT_EQ(DialogUnitsToPixels(units, -4, -8, 0, 0), QRect(-6, -13, 0, 0));
}

TEST(DialogUnits, EveryCoordinateAndSizeStaysWithinTheDevicePixelLimit) {
  struct Case {
    qreal ratio;
    int limit;  // pixels per side at that device pixel ratio
  };
  const QFont font;
  for (const Case c : {Case{1.0, 8192}, Case{2.0, 4096}, Case{1000.0, 8}, Case{0.0, 8192},
                       Case{std::numeric_limits<qreal>::quiet_NaN(), 8192}}) {
    const DialogBaseUnits units = BaseUnitsOf(font, c.ratio);
    EXPECT_EQ(units.limit, c.limit) << c.ratio;
    EXPECT_GE(units.cx, 1);
    EXPECT_GE(units.cy, 1);
    const int big = std::numeric_limits<int>::max() / 64;
    EXPECT_EQ(DialogUnitsToPixels(units, big, -big, big, big), QRect(c.limit, -c.limit, c.limit, c.limit)) << c.ratio;
    EXPECT_EQ(DialogUnitsToPixels(units, 0, 0, -big, -5).size(), QSize(0, 0)) << c.ratio;
  }
}

}  // namespace
