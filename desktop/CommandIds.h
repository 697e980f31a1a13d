#pragma once
// The command and control numbers of the desktop program, in one place: the menus and toolbar
// (the framework's numbers and the display options), the form's controls, and the ranges the
// Language menu and the recent-file list take. They double as catalogue keys ("%d_TITLE",
// "%d_INFO").
enum CommandId {
    // File, View and Help, as the framework numbers them.
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FIRST = 57616,  // the four recent files: 57616 to 57619
    ID_FILE_MRU_LAST = 57631,   // the framework's range of recent-file numbers
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_HELP_MANUAL = 57670,
    ID_IDLE_PROMPT = 57345,  // the status bar's idle prompt
    // The Language menu: one command a language.
    ID_LANGUAGE_FIRST = 32771,
    ID_LANGUAGE_LAST = 32899,
    // The display options.
    ID_BRIGHTNESS_1 = 32901,
    ID_BRIGHTNESS_5 = 32905,
    ID_PIXEL_12 = 32982,
    ID_PIXEL_16 = 32983,
    ID_ROTATE_0 = 33000,
    ID_ROTATE_90 = 33001,
    ID_ROTATE_180 = 33002,
    ID_ROTATE_270 = 33003,
    // The form: the table's frame, the bar and preview frames, the column headings.
    IDC_TABLE_BOX = 1000,
    IDC_BAR_BOX = 1001,
    IDC_PREVIEW_BOX = 1002,
    IDC_HEADING_FIRST = 1500,  // 1500 to 1507
    IDC_PREVIEW = 1508,
    // The bottom bar. A transfer's busy mark is the pressed button's number (IDC_SEND + mode).
    IDC_SEND = 1509,
    IDC_DOWNLOAD = 1510,
    IDC_STOP = 1511,
    IDC_EXPORT = 1512,
    IDC_LOGO = 1513,
    IDC_TIME_SYNC = 1514,
    IDC_PROGRESS = 1515,
    IDC_PORT_LIST = 1516,
};

// Control number bases of the per-row controls; the row of a control is its number mod 10.
enum RowControlBase {
    kIdRowEnable = 1010,
    kIdContentType = 1020,
    kIdContent = 1030,
    kIdFontButton = 1040,
    kIdSpeed = 1050,
    kIdEffect = 1060,
    kIdOverlay = 1070,
    kIdAttrFlag1 = 1080,
    kIdAttrFlag2 = 1090,
};

// The most languages the menu holds: commands 32771 to 32899.
constexpr int kMaxLanguages = ID_LANGUAGE_LAST - ID_LANGUAGE_FIRST + 1;

// The busy mark of the clock sync: any non-zero value lets it proceed.
constexpr int kClockSyncBusyMark = 1;
