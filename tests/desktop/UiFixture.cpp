/*
 * Runs the desktop program inside the test process and works it through its own controls. start()
 * lays out settings and recent files, builds the DesktopApp and waits until its window is active;
 * the other helpers then act on that window and let the event loop run. A modal window holds up
 * the step that opens it, so whenModal() sets a timer beforehand that acts from within the
 * window's own loop.
 */
#include "tests/desktop/UiFixture.h"

#include "tests/render/BmpWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

void UiTest::SetUp()
{
    TempDirTest::SetUp();
    useOwnRuntimeFolder();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("user-settings"));
}

void UiTest::TearDown()
{
    // The program ends while its folder still exists, since it stores its recent files on the way
    // out.
    m_app.reset();
    TempDirTest::TearDown();
}

bool UiTest::start(const QByteArray& settings, const QStringList& arguments, const QStringList& recentFiles)
{
    if (settings.isEmpty()) {
        QFile shipped(QStringLiteral(LUCEBOX_SOURCE_DIR "/res/Settings.ini"));
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
        useSettings(shipped.readAll());
    } else {
        useSettings(settings);
    }
    m_app.reset();  // an earlier start's program stores its recent files as it ends
    DesktopApp::saveRecentFiles(recentFiles);
    m_app = std::make_unique<DesktopApp>();
    // Set before start-up, whose errors it records; the window's own hooks follow once
    // initInstance() has made the window.
    m_app->showError = [this](const QString& text) { startErrors << text; };
    if (!m_app->initInstance(arguments)) return false;
    frame()->showWarning = [this](const QString& text) { warnings << text; };
    view()->showWarning = [this](const QString& text) { warnings << text; };
    settle();
    frame()->activateWindow();
    QApplication::setActiveWindow(frame());
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame()));
    return true;
}

bool UiTest::waitForTransfer(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (view()->isBusy() && clock.elapsed() < timeoutMs) QTest::qWait(10);
    QCoreApplication::processEvents();
    return !view()->isBusy();
}

bool UiTest::choosePort(const QString& name)
{
    view()->ports()->refresh();
    QComboBox* ports = view()->portList();
    const int index = ports->findText(name);
    if (index < 0) return false;
    ports->setCurrentIndex(index);
    // Setting the index from code does not send the signal of a user's choice, so the choice is
    // passed on here.
    view()->ports()->choose(index);
    return true;
}

void UiTest::settle(int ms)
{
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

bool UiTest::eventually(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tried before the clock, so it is checked once even with a time-out of 0.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

void whenModal(std::function<void(QWidget*)> act, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    QElapsedTimer started;
    started.start();
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), started, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !started.hasExpired(timeoutMs)) return;
        // Stopped before act runs: act may let events run, and the timer would then fire into it
        // again.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(20);
}

QByteArray UiTest::exportThroughWindow(const QString& folder)
{
    QDir().mkpath(folder);
    whenModal([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser) return;
        chooser->setDirectory(folder);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    QTest::mouseClick(control<QPushButton>(kExportButton), Qt::LeftButton);
    return readAll(folder + "/code.bin");
}

void UiTest::showPictureInFirstRow(int width, const QString& fileName)
{
    // A click toggles the box, so the row must be off before this call.
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    tableRow(0).contentType->setCurrentIndex(kContentImage);
    tableRow(0).content->setText(saveFile(path(fileName), makeFilledBmp(width, 16, true)));
}
