// QT_SCALE_FACTOR, the user's scale for every window of the program, kept within what Qt can
// paint: at 0, a negative or a non-number factor Qt's style code crashes painting the first
// group box, and at 1000 a dialog's window buffer alone would need hundreds of gigabytes.
#pragma once

#include <optional>
#include <string>

// The factor Qt should see for the environment's value: nullopt when the value is no usable
// factor (Qt then uses its default of 1), the value itself when it lies within the range, or
// the nearest end of the range.
std::optional<std::string> SaneScaleFactor(const char* value);

// Applies SaneScaleFactor to the process's environment; call it before the QApplication exists.
void KeepScaleFactorSane();
