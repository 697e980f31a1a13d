#pragma once
// The toolbar's pictures, drawn by the program: 16 x 15 pixels, and twice that for screens of
// high density, so they stay sharp at both.
#include <QIcon>

// The icon of a toolbar command: 57601 Open, 57603 Save, 57604 Save As, 33000 to 33003 the
// rotations, 57670 the user manual. An unknown command gets an empty icon.
QIcon ToolbarIcon(int command);

// The program's own icon (window, desktop entry).
QIcon ApplicationIcon();
