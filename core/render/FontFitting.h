#pragma once
// Fitting a face to the sign's cell takes a few milliseconds a face (its glyphs are drawn to see
// where their ink falls). The window has that done for the project it opens on the other core
// while it builds its form, so that its first drawing of the project finds the faces fitted;
// with the process's fitting store on, the results of earlier runs are read instead, and new
// ones are saved there.
#include <QString>

#include <thread>

class FontFitting {
public:
    // Starts fitting, on a thread of its own, the faces the project at projectPath draws in (its
    // text rows at its pixel height, a text logo at both heights); for an empty path, those of a
    // new project. Returns at once. A project that cannot be read is left for the window to
    // report. The application object must outlive this one.
    explicit FontFitting(const QString& projectPath);
    // Waits for the fitting to end: fonts are not to be touched once the application goes.
    ~FontFitting();

    FontFitting(const FontFitting&) = delete;
    FontFitting& operator=(const FontFitting&) = delete;

private:
    std::thread m_thread;
};
