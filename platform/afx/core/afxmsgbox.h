// AfxMessageBox: a message for the user. The front end decides how it is shown: the dialog
// program installs a modal box, a console program may print it. Without a handler the text
// goes to standard error as one line and the answer is IDOK.
#pragma once

#include <functional>

#include "afx/core/afxtypes.h"

using AfxMessageBoxHandler = std::function<int(const char* text, UINT type)>;

int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is string nIDPrompt of the program's string table.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));

// Replaces the handler; an empty function restores the default. Returns the previous one.
AfxMessageBoxHandler AfxSetMessageBoxHandler(AfxMessageBoxHandler handler);
