/*
 * Locates the manual's files on disk, shows the Markdown one in a dialog and hands the PDF to the
 * system's viewer. find() needs no window, and its result is what the constructor takes; the PDF
 * button is added only when a PDF path was found. A press goes to openInViewer(), which reports
 * failure through a callback that ends in a warning box.
 */
#include "desktop/ManualWindow.h"

#include "desktop/WarningBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

ManualWindow::Manual ManualWindow::find(const QString& locale)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList folders = {dir + QStringLiteral("/manual"), dir + QStringLiteral("/../share/doc/lucebox")};
    QStringList names;
    if (locale.startsWith(QLatin1String("zh"))) names << QStringLiteral("manual.zh.md");
    names << QStringLiteral("manual.md");
    Manual manual;
    manual.lookedFor = folders.first() + QStringLiteral("/manual.md");
    // Folders are the outer loop, so the folder outweighs the language: for zh_CN, a manual.md in
    // the first folder is taken before a manual.zh.md in the second. A path once set is kept.
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            if (manual.markdown.isEmpty() && QFileInfo::exists(folder + u'/' + name))
                manual.markdown = QFileInfo(folder + u'/' + name).absoluteFilePath();
        }
        // The PDF beside the program is tried in the first pass already, so it comes before one in
        // the documentation folder.
        for (const QString& pdf : {folder + QStringLiteral("/readme.pdf"), dir + QStringLiteral("/readme.pdf")})
            if (manual.pdf.isEmpty() && QFileInfo::exists(pdf)) manual.pdf = QFileInfo(pdf).absoluteFilePath();
    }
    return manual;
}

void ManualWindow::openInViewer(const QUrl& url, const std::function<void()>& noViewer)
{
    // xdg-open says by its exit status whether a program took the file (the desktop's opener,
    // or the handler of its MIME type); Qt's own opening only says whether xdg-open started.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open, Qt's answer is the only sign of failure, and noViewer runs before this
    // returns.
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url)) noViewer();
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({url.toLocalFile()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, noViewer](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) noViewer();
        process->deleteLater();
    });
    // A process that fails to start never emits finished, so that case is reported and cleaned up
    // here. Other errors, such as a crash, are left to the finished handler, which keeps noViewer
    // to one call.
    connect(process, &QProcess::errorOccurred, this, [process, noViewer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        noViewer();
        process->deleteLater();
    });
    process->start();
}

ManualWindow::ManualWindow(const Manual& manual, const QString& title, std::function<QString(const QString&)> noViewer,
                           QWidget* parent)
    : QDialog(parent, Qt::Window)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QTextBrowser(this);
    text->setOpenExternalLinks(true);
    // Loaded as a source rather than as plain text, so relative picture paths resolve against the
    // manual's folder.
    text->setSource(QUrl::fromLocalFile(manual.markdown), QTextDocument::MarkdownResource);
    text->setAccessibleName(title);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    if (!manual.pdf.isEmpty()) {
        QPushButton* pdf = buttons->addButton(QStringLiteral("PDF"), QDialogButtonBox::ActionRole);
        const QUrl url = QUrl::fromLocalFile(manual.pdf);
        // Without a program for PDF files the press would do nothing at all: it says so instead.
        connect(pdf, &QPushButton::clicked, this, [this, url, noViewer] {
            openInViewer(url, [this, url, noViewer] {
                showWarningBox(this, noViewer(QDir::toNativeSeparators(url.toLocalFile())));
            });
        });
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(buttons);
    resize(760, 640);
}
