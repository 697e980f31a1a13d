#pragma once
// The user manual in a window of the program's own: the Markdown manual of the language in force
// (English, or Chinese for a zh locale), with its pictures, and a button that opens the PDF
// manual in the system's viewer when there is one.
#include <QDialog>
#include <QUrl>

#include <functional>

class ManualWindow : public QDialog {
    Q_OBJECT
public:
    struct Manual {
        QString markdown;   // the manual's Markdown file; "" when none was found
        QString pdf;        // readme.pdf; "" when none was found
        QString lookedFor;  // where the manual was looked for, for the message when it is missing
    };

    // Looks beside the program (manual/ of the build) and in the installed documentation folder.
    static Manual find(const QString& locale);

    // noViewer: what to say, in the language, when no program shows the PDF file given.
    ManualWindow(const Manual& manual, const QString& title, std::function<QString(const QString&)> noViewer,
                 QWidget* parent = nullptr);

private:
    // Opens url in the system's viewer; noViewer is called when none takes it (at once, or when
    // the opener has ended: the window never waits for it).
    void openInViewer(const QUrl& url, const std::function<void()>& noViewer);
};
