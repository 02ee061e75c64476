// The program's resources as data, and their registration with the class library.
//
//   AfxInstallProgramResources();   // the framework's entry does this before InitInstance
//
// Tests register the same tables, or a variant of one of them, themselves.
#pragma once

#include <cstddef>

#include "afx/afx.h"

// French (France): the language of every resource of the program.
constexpr WORD kResourceLanguage = 0x040C;

const DialogTemplate& MainDialogTemplate();   // IDD_MAIN
const DialogTemplate& AboutDialogTemplate();  // IDD_ABOUT
const VersionBlock& ProgramVersionBlock();
// The text of string nID of the string table; null for an id the table does not hold.
const char* ProgramString(UINT nID);
// The bytes of res/icons/sonafex.ico, built into the program.
const unsigned char* ProgramIconBytes();
std::size_t ProgramIconSize();
