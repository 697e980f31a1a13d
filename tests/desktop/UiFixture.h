#pragma once
// The desktop program started for a test as a user starts it: its own settings file (the shipped
// one unless the test gives another), its own recent-file store and runtime folder, the main
// window shown and active on the offscreen platform. Warnings are recorded instead of shown.
#include "desktop/DesktopApp.h"
#include "desktop/MainWindow.h"
#include "desktop/MessageForm.h"
#include "desktop/ProjectDocument.h"
#include "tests/TestSupport.h"

#include <QStringList>

#include <functional>

class QWidget;

// Runs act on the modal window as soon as one is open (polled on the event loop, for at most
// timeoutMs; then act gets nullptr). Call it before the step that opens the window.
void whenModal(std::function<void(QWidget*)> act, int timeoutMs = 10000);

class UiTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program; false when start-up ended it.
    bool start(const QByteArray& settings = QByteArray(), const QStringList& arguments = {},
               const QStringList& recentFiles = {});
    // Lets posted work run (the language application, the port list, a reopening).
    static void settle(int ms = 50);
    // Lets events run until done() holds; false when it still does not after timeoutMs. (QtTest's
    // QTRY_ macros return without a failure gtest would see.)
    static bool eventually(const std::function<bool()>& done, int timeoutMs = 5000);
    // Lets the running transfer or clock sync end (it runs on its own thread); false when it
    // is still running after timeoutMs.
    bool waitForTransfer(int timeoutMs = 30000);
    // Chooses the port listed under name, as the user does.
    bool choosePort(const QString& name);
    // Turns the first row on as a picture row showing fileName, a white picture of width columns
    // at 16 lines written into the test's folder, as the user does.
    void showPictureInFirstRow(int width, const QString& fileName = QStringLiteral("wide.bmp"));
    // Presses Export and picks folder (made first) in the folder chooser, as the user does;
    // returns the code.bin written there.
    QByteArray exportThroughWindow(const QString& folder);

    MainWindow* frame() const { return m_app->frame(); }
    MessageForm* view() const { return frame()->view(); }
    ProjectDocument* doc() const { return m_app->document(); }
    // A control outside the rows, by its number; a row's controls by row and column.
    template <typename T>
    T* control(int id) const
    {
        return qobject_cast<T*>(view()->control(id));
    }
    const FormRow& tableRow(int i) const { return view()->row(i); }

    std::unique_ptr<DesktopApp> m_app;
    QStringList warnings;
    QStringList startErrors;
};
