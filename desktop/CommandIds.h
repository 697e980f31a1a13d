#pragma once
// The command and control numbers of the desktop program, in one place: the menus and toolbar
// (the framework's numbers and the display options), the form's frames, headings and buttons,
// and the ranges the Language menu and the recent-file list take. They are the catalogue's keys
// ("%d_TITLE", "%d_INFO"); the rows' controls have none and are reached by row and column
// (FormRow).
enum CommandId {
    // File, View and Help, as the framework numbers them.
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileSave = 57603,
    kFileSaveAs = 57604,
    kRecentFileFirst = 57616,  // the four recent files: 57616 to 57619
    kRecentFileLast = 57631,   // the framework's range of recent-file numbers
    kAppExit = 57665,
    kViewToolBar = 59392,
    kViewStatusBar = 59393,
    kHelpManual = 57670,
    // Edit: undo and redo over the rows' edits and the display options.
    kEditUndo = 57643,
    kEditRedo = 57644,
    kFileSchedule = 57680,
    kFileFleet = 57681,
    kFileBroker = 57682,
    kIdlePrompt = 57345,  // the status bar's idle prompt
    // The Language menu: one command a language.
    kLanguageFirst = 32771,
    kLanguageLast = 32899,
    // The display options.
    kBrightness1 = 32901,
    kBrightness5 = 32905,
    kPixelHeight12 = 32982,
    kPixelHeight16 = 32983,
    kRotate0 = 33000,
    kRotate90 = 33001,
    kRotate180 = 33002,
    kRotate270 = 33003,
    // The form: the table's frame, the bar and preview frames, the column headings.
    kTableBox = 1000,
    kBarBox = 1001,
    kPreviewBox = 1002,
    kPreview = 1508,
    // The bottom bar: the transfer's buttons, and the controls beside them.
    kSendButton = 1509,
    kDownloadButton = 1510,
    kStopButton = 1511,
    kExportButton = 1512,
    kLogoButton = 1513,
    kTimeSyncButton = 1514,
    kProgressBar = 1515,
    kPortList = 1516,
};

// The table's column headings, left to right (the content's spans the font buttons).
inline constexpr int kHeadings[8] = {1500, 1501, 1502, 1503, 1504, 1505, 1506, 1507};

// The most languages the menu holds: commands 32771 to 32899.
constexpr int kMaxLanguages = kLanguageLast - kLanguageFirst + 1;
