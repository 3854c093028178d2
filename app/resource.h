// Resource and control identifiers of the setup program.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_OXSETUPNEW_DIALOG 102

#define IDC_BANNER 1000
#define IDC_MAIN_TEXT 1001
#define IDC_BTN_INSTALL 1002
#define IDC_BTN_CANCEL 1003
#define IDC_BTN_UNINSTALL 1004
#define IDC_BTN_FINISH 1005
#define IDC_PROGRESS 1008
