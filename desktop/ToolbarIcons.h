#pragma once
// The toolbar's pictures: the desktop icon theme's where it has one, else the program's own,
// drawn at 16 x 15 pixels and twice that for screens of high density, in the palette's colours.
// Which it is is worked out when the icon is first drawn.
#include <QIcon>
#include <QPalette>

// The icon of a toolbar command: open, Save, Save As, the four rotations, the user manual. An
// unknown command gets an empty icon.
QIcon toolbarIcon(int command, const QPalette& palette);

// The program's own icon (window, desktop entry).
QIcon applicationIcon();
