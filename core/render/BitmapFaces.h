#pragma once
// The bitmap faces Debian installs drawn for exactly the signs' heights: WenQuanYi Bitmap Song
// (xfonts-wqy, 12 and 16 pixels, the whole of Chinese) and efont's Biwidth
// (xfonts-efont-unicode). fontconfig's default hides bitmap faces from the system's list; the
// strikes found are added to this process's font database once, so that rows can name these
// faces, the font chooser lists them and the 12-dot default can be one of them.
#include <QString>

// Adds the strikes that are installed and not yet known; safe to call from any thread, often.
void registerBitmapFaces();

// The family of WenQuanYi Bitmap Song, the face drawn for 12 dots that rows default to.
inline const QString kBitmapSongFamily = QStringLiteral("WenQuanYi Bitmap Song");
