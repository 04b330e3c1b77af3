// Numbers of the main window's dialog template and its controls. Included by
// the resource script, so it holds plain #defines only.
#pragma once

#define IDD_MAIN_WINDOW 101

#define IDC_SOURCE_FOLDERS 1000
#define IDC_MENU_STRUCTURE 1001
#define IDC_DESTINATION 1002
#define IDC_SYNCHRONIZE 1009
#define IDC_VIEW_LOG 1010
#define IDC_SET_DESTINATION 1011
#define IDC_ADD_SOURCE 1012
#define IDC_STATUS 1014
#define IDC_ABOUT 1015
#define IDC_RECURSE 1016
#define IDC_STRIP_TRACK 1017
#define IDC_STRIP_ARTIST 1018
#define IDC_DEFAULTS 1019
#define IDC_VERBOSE_LOG 1020
#define IDC_INCREMENTAL 1021
#define IDC_CONVERT 1022
#define IDC_PREVIEW_MENUS 1023
#define IDC_FILL_DRIVE 1024
#define IDC_CONVERT_KBPS 1025

#define SILENT_MODE_TIMER 1
