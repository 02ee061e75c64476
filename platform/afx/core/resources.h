// The program's resources: dialog templates, the string table, icon groups and the version
// block, registered as data by the program at start-up and found by id by the library.
//
//   static const DialogItemTemplate kItems[] = {{DLG_BUTTON, IDOK, "OK", 0, 10, 10, 50, 14,
//                                                WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0}};
//   static const DialogTemplate kAbout = {"About", "MS Sans Serif", 8, 0, 0, 100, 40,
//                                         DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0,
//                                         kItems, std::size(kItems)};
//   AfxRegisterDialogTemplate(100, &kAbout);
//
// The registered data is not copied: it must live as long as the program (static tables).
#pragma once

#include <cstddef>

#include "afx/core/afxtypes.h"

// Predefined control classes, as a compiled template names them.
enum DialogControlClass : WORD {
  DLG_BUTTON = 0x0080,  // push button, default push button (BS_DEFPUSHBUTTON), group box
  DLG_EDIT = 0x0081,
  DLG_STATIC = 0x0082,  // text, or an icon with SS_ICON
  DLG_LISTBOX = 0x0083,
};

struct DialogItemTemplate {
  DialogControlClass controlClass;
  int id;              // -1 (IDC_STATIC) for a control without an id of its own
  const char* text;    // may hold '&' mnemonics; unused for icons
  UINT iconId;         // SS_ICON statics: the icon group shown
  short x, y, cx, cy;  // dialog units
  DWORD style;
  DWORD exStyle;
};

struct DialogTemplate {
  const char* caption;
  const char* fontName;  // with DS_SETFONT
  WORD pointSize;
  short x, y, cx, cy;  // dialog units
  DWORD style;
  DWORD exStyle;
  WORD language;  // LANGID of the resource, 0 = neutral
  const DialogItemTemplate* items;
  std::size_t itemCount;
};

// The version block's fixed part and one string table.
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr DWORD VOS__WINDOWS32 = 0x00000004;
constexpr DWORD VFT_APP = 0x00000001;

struct VersionString {
  const char* key;
  const char* value;
};

struct VersionBlock {
  WORD fileVersion[4];
  WORD productVersion[4];
  DWORD fileFlagsMask;
  DWORD fileFlags;
  DWORD fileOS;
  DWORD fileType;
  DWORD fileSubtype;
  DWORD fileDateMS;
  DWORD fileDateLS;
  const char* stringTableKey;  // language and code page, e.g. "040904B0"
  const VersionString* strings;
  std::size_t stringCount;
  WORD translationLanguage;
  WORD translationCodePage;
};

void AfxRegisterDialogTemplate(UINT nID, const DialogTemplate* pTemplate);
void AfxRegisterString(UINT nID, const char* pszText);
// The bytes of a .ico file (an icon directory with its images).
void AfxRegisterIcon(UINT nID, const unsigned char* pIcoFile, std::size_t nBytes);
void AfxRegisterVersionInfo(const VersionBlock* pBlock);

// Lookups; null (or FALSE) when the program registered no such resource.
const DialogTemplate* AfxFindDialogTemplate(UINT nID);
const char* AfxFindString(UINT nID);
BOOL AfxFindIcon(UINT nID, const unsigned char** ppIcoFile, std::size_t* pnBytes);
const VersionBlock* AfxFindVersionInfo();

// Forgets every registration (tests build their own resource sets).
void AfxResetResources();

// Provided by the program (its res/ folder) and called by the framework's entry before
// anything else runs: registers all of the program's resources.
void AfxInstallProgramResources();
