#pragma once
// The bitmap faces Debian installs drawn for exactly the signs' heights: WenQuanYi Bitmap Song
// (xfonts-wqy, 12 and 16 pixels, the whole of Chinese) and efont's Biwidth
// (xfonts-efont-unicode). fontconfig's default hides bitmap faces from the system's list; the
// strikes found are added to this process's font database once, so that rows can name these
// faces, the font chooser lists them and the 12-dot default can be one of them.
#include <QString>

// Adds the strikes that are installed and not yet known; safe to call from any thread, often.
// Reading a strike costs (Biwidth's are compressed), so a process adds only the faces it uses:
// registerBitmapFace before a face is drawn, registerBitmapFaces where every face is listed.
void registerBitmapFaces();
void registerBitmapFace(const QString& family);  // nothing for a family that is not one of these

// Whether the family can be drawn: one of these strikes is installed, or fontconfig lists it.
bool bitmapFaceInstalled(const QString& family);

// The family of WenQuanYi Bitmap Song, the face drawn for 12 dots that rows default to.
inline const QString kBitmapSongFamily = QStringLiteral("WenQuanYi Bitmap Song");
