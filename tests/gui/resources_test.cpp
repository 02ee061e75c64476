// The program's resources as registered: the two dialog templates, the string table, the
// icon built in from the program's .ico file, and the version block.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "afx/afxwin.h"
#include "afx/win/afxtest.h"
#include "res/program_resources.h"
#include "res/resource.h"

namespace {

// Looks up the registered dialog templates, strings, icon and version block and compares them with
// expected values written out here, with the .ico file on disk or with the build's version string.
// The lookups return pointers to registered data, so a test first asserts the pointer, and any
// count it depends on, before reading through it. ExpectItems does the control-by-control
// comparison for both dialog templates.
constexpr DWORD kExAppWindow = 0x00040000;

struct ItemRow {
  DialogControlClass controlClass;
  int id;
  const char* text;
  short x, y, cx, cy;
  DWORD style;  // all of these bits set
  // Compared for equality, unlike the style above, so 0 means that no extended bit may be set.
  DWORD exStyle;
};

void ExpectItems(const DialogTemplate& t, const std::vector<ItemRow>& rows) {
  // Guards the indexing below. A failed ASSERT leaves this helper only, and the calling test goes
  // on. Rows are matched by position, so the order of controls is checked too.
  ASSERT_EQ(t.itemCount, rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Adds the control's index to any failure in this pass, since the checks below don't say which
    // row they were on.
    SCOPED_TRACE("control " + std::to_string(i));
    const DialogItemTemplate& item = t.items[i];
    const ItemRow& row = rows[i];
    EXPECT_EQ(item.controlClass, row.controlClass);
    EXPECT_EQ(item.id, row.id);
    EXPECT_STREQ(item.text, row.text);
    EXPECT_EQ(item.x, row.x);
    EXPECT_EQ(item.y, row.y);
    EXPECT_EQ(item.cx, row.cx);
    EXPECT_EQ(item.cy, row.cy);
    // Extra bits pass this check, and a row with style 0 accepts anything. Button and label types
    // are numbers and not single bits, so the tests check them separately.
    EXPECT_EQ(item.style & row.style, row.style);
    EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(item.exStyle, row.exStyle);
  }
}

TEST(ResourcesTest, TheMainDialogTemplate) {
  const DialogTemplate* t = AfxFindDialogTemplate(IDD_MAIN);
  // Compares addresses, so the lookup must return the registered object itself and not an equal
  // copy. It also stops the test before a null pointer is read.
  ASSERT_EQ(t, &MainDialogTemplate());
  EXPECT_STREQ(t->caption, "Sonafex");
  EXPECT_STREQ(t->fontName, "MS Sans Serif");
  EXPECT_EQ(t->pointSize, 8);
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->y, 0);
  EXPECT_EQ(t->cx, 320);
  EXPECT_EQ(t->cy, 254);
  EXPECT_EQ(t->style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(t->exStyle, kExAppWindow);
  EXPECT_EQ(t->language, 0x040C);
  const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD list = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  // The first eight rows are the controls that Tab visits, in that order, starting with the source
  // path. The group boxes and labels follow with id -1, as no code addresses them by id.
  ExpectItems(*t, {
                      {DLG_EDIT, 1000, "", 16, 32, 273, 14, edit, 0},
                      {DLG_BUTTON, 1001, "...", 291, 32, 15, 14, WS_TABSTOP, WS_EX_CLIENTEDGE},
                      {DLG_EDIT, 1002, "", 16, 64, 273, 14, edit, 0},
                      {DLG_BUTTON, 1003, "...", 291, 64, 15, 14, WS_TABSTOP, WS_EX_CLIENTEDGE},
                      {DLG_LISTBOX, 1004, "", 17, 113, 142, 103, list, 0},
                      {DLG_LISTBOX, 1005, "", 162, 113, 142, 103, list, 0},
                      {DLG_BUTTON, 1006, "&Encode", 207, 233, 50, 14, WS_TABSTOP, 0},
                      {DLG_BUTTON, IDOK, "&Fermer", 263, 233, 50, 14, WS_TABSTOP, 0},
                      {DLG_BUTTON, -1, " Files ", 7, 7, 306, 82, BS_GROUPBOX, 0},
                      {DLG_STATIC, -1, "Wav File :", 16, 21, 33, 8, WS_GROUP, 0},
                      {DLG_STATIC, -1, "Dest File :", 16, 53, 32, 8, WS_GROUP, 0},
                      {DLG_BUTTON, -1, " Encoder Settings ", 7, 97, 306, 126, BS_GROUPBOX, 0},
                  });
  // No default button, no sorted list, editable boxes, left-aligned labels.
  for (std::size_t i = 0; i < t->itemCount; ++i) {
    const DialogItemTemplate& item = t->items[i];
    if (item.controlClass == DLG_BUTTON) {
      // The low four bits hold the button type as a number. BS_GROUPBOX is 7 and BS_DEFPUSHBUTTON
      // is 1, so testing that single bit would wrongly report the group boxes. The whole field is
      // compared instead.
      EXPECT_NE(item.style & 0x0F, BS_DEFPUSHBUTTON);
    }
    if (item.controlClass == DLG_LISTBOX) {
      // A sorted list would break the rule that a row's position is the catalogue index.
      EXPECT_EQ(item.style & LBS_SORT, 0u);
    }
    if (item.controlClass == DLG_EDIT) {
      EXPECT_EQ(item.style & ES_READONLY, 0u);
    }
    if (item.controlClass == DLG_STATIC) {
      // SS_LEFT is 0, so no bit test can find it. The type field has to be masked out and
      // compared.
      EXPECT_EQ(item.style & 0x1F, SS_LEFT);
    }
  }
}

TEST(ResourcesTest, TheAboutDialogTemplate) {
  const DialogTemplate* t = AfxFindDialogTemplate(IDD_ABOUT);
  ASSERT_EQ(t, &AboutDialogTemplate());
  EXPECT_STREQ(t->caption, "A propos de Sonafex");
  EXPECT_STREQ(t->fontName, "MS Sans Serif");
  EXPECT_EQ(t->pointSize, 8);
  EXPECT_EQ(t->cx, 235);
  EXPECT_EQ(t->cy, 55);
  EXPECT_EQ(t->style, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
  EXPECT_EQ(t->exStyle, 0u);
  EXPECT_EQ(t->language, 0x040C);
  ExpectItems(*t, {
                      {DLG_STATIC, -1, "", 11, 17, 20, 20, SS_ICON, 0},
                      {DLG_STATIC, -1, "Sonafex version 1.0", 40, 10, 119, 8, WS_GROUP | SS_NOPREFIX, 0},
                      {DLG_STATIC, -1, "Conversion de fichiers WAV", 40, 25, 119, 8, WS_GROUP, 0},
                      {DLG_BUTTON, IDOK, "OK", 178, 7, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
                  });
  // The icon control has an empty text, and its picture is given by this id.
  EXPECT_EQ(t->items[0].iconId, static_cast<UINT>(IDI_APP));
  // SS_ICON is 3, and the row check would also accept a type such as 7 that contains those bits.
  // This one compares the full type.
  EXPECT_EQ(t->items[0].style & 0x1F, SS_ICON);
}

TEST(ResourcesTest, TheStringTableHoldsOnlyTheAboutItem) {
  EXPECT_STREQ(AfxFindString(IDS_ABOUT_MENU), "&A propos de Sonafex...");
  CString text;
  // Loads the same string through CString, so both the raw lookup and the MFC route are covered.
  EXPECT_TRUE(text.LoadString(IDS_ABOUT_MENU));
  EXPECT_EQ(text, "&A propos de Sonafex...");
  // An unknown id must give a null pointer and not an empty string. The ids are a sample.
  for (UINT id : {0u, 1u, 100u, 102u, 128u, 0xE000u}) EXPECT_EQ(ProgramString(id), nullptr) << id;
}

TEST(ResourcesTest, TheIconIsTheProgramsIcoFileWithA32AndA16PixelImage) {
  // Binary mode keeps the bytes unchanged, which the byte-by-byte comparison below needs.
  std::ifstream file(SONAFEX_ICO_FILE, std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const unsigned char* registered = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(AfxFindIcon(IDI_APP, &registered, &size));
  // Must come before std::equal, which reads as many registered bytes as the file has and knows no
  // end for the second range.
  ASSERT_EQ(size, bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), registered));
  // Two images, 16 colours each (icon directory entries: width, height, colour count).
  ASSERT_GE(size, 6u + 2 * 16u);
  // The header takes 6 bytes, with the image count in bytes 4 and 5, low byte first. Entries are
  // 16 bytes long, so the first starts at 6 and the second at 22. The width is an entry's first
  // byte and the colour count its third, hence offsets 8 and 24.
  EXPECT_EQ(registered[4] | (registered[5] << 8), 2);
  EXPECT_EQ(registered[6], 32);
  EXPECT_EQ(registered[8], 16);
  EXPECT_EQ(registered[22], 16);
  EXPECT_EQ(registered[24], 16);

  const HICON icon = AfxGetApp()->LoadIcon(IDI_APP);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(AfxIconHasImage(icon, 32));
  EXPECT_TRUE(AfxIconHasImage(icon, 16));
}

// The project's version ("1.0.0.76") as the block's four words.
std::vector<WORD> ProjectVersionWords() {
  std::vector<WORD> words;
  std::istringstream in(SONAFEX_VERSION);
  for (std::string part; std::getline(in, part, '.');) words.push_back(static_cast<WORD>(std::stoi(part)));
  return words;
}

TEST(ResourcesTest, TheVersionBlock) {
  const VersionBlock* v = AfxFindVersionInfo();
  ASSERT_EQ(v, &ProgramVersionBlock());
  const std::vector<WORD> words = ProjectVersionWords();
  // Four parts are required before words[3] is read and before the comparison with the block's
  // four-word arrays.
  ASSERT_EQ(words.size(), 4u) << SONAFEX_VERSION;
  // The text form of the version uses commas, as in "1, 0, 0, 76", and is expected under both
  // FileVersion and ProductVersion.
  const std::string commas = std::to_string(words[0]) + ", " + std::to_string(words[1]) + ", " +
                             std::to_string(words[2]) + ", " + std::to_string(words[3]);
  EXPECT_EQ(std::vector<WORD>(v->fileVersion, v->fileVersion + 4), words);
  EXPECT_EQ(std::vector<WORD>(v->productVersion, v->productVersion + 4), words);
  EXPECT_EQ(v->fileFlagsMask, 0x3Fu);
  EXPECT_EQ(v->fileFlags, 0u);
  EXPECT_EQ(v->fileOS, VOS__WINDOWS32);
  EXPECT_EQ(v->fileType, VFT_APP);
  EXPECT_EQ(v->fileSubtype, 0u);
  EXPECT_EQ(v->fileDateMS, 0u);
  EXPECT_EQ(v->fileDateLS, 0u);
  EXPECT_STREQ(v->stringTableKey, "040C04B0");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CompanyName", ""},
      {"FileDescription", "Application MFC Sonafex"},
      {"FileVersion", commas},
      {"InternalName", "Sonafex"},
      {"LegalTrademarks", ""},
      {"OriginalFilename", "Sonafex.EXE"},
      {"ProductName", "Application Sonafex"},
      {"ProductVersion", commas},
  };
  // Strings are compared by position, so their order matters, and the count must match before the
  // loop indexes them.
  ASSERT_EQ(v->stringCount, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(v->strings[i].key, expected[i].first);
    EXPECT_EQ(v->strings[i].value, expected[i].second);
  }
  // The string table key checked above is these two values joined as hexadecimal digits: 040C and
  // 04B0 give "040C04B0". They have to change together.
  EXPECT_EQ(v->translationLanguage, 0x040C);
  EXPECT_EQ(v->translationCodePage, 0x04B0);
}

}  // namespace
