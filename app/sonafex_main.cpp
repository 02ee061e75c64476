// The application object. The framework's entry (sonafex_afx_main) finds it and runs it.
#include "app/sonafex_app.h"

CSonafexApp theApp;
