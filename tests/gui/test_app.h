// The tests' own application object (see gui_test_main.cpp). A test that constructs the
// program's application object removes this one first and puts it back afterwards.
#pragma once

#include <optional>

#include "afx/afxwin.h"

void RemoveTestApp();
void ReinstallTestApp();
