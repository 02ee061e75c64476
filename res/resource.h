// Resource ids of the program: dialogs, strings, icons, the controls of the main dialog in
// template order, and the system menu's about command.
#pragma once

#define IDD_ABOUT 100
#define IDS_ABOUT_MENU 101
#define IDD_MAIN 102
#define IDI_APP 128

#define IDC_SOURCE_PATH 1000
#define IDC_SOURCE_BROWSE 1001
#define IDC_DEST_PATH 1002
#define IDC_DEST_BROWSE 1003
#define IDC_CODEC_LIST 1004
#define IDC_FORMAT_LIST 1005
#define IDC_ENCODE 1006

// System menu command of the about item. System commands the window defines itself must
// stay below 0xF000, and their low four bits are the platform's.
#define IDM_ABOUT 0x0010
