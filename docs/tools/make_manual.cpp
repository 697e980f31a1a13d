// Turns the user manual (Markdown files in docs/) into readme.pdf with Qt's own text document
// and PDF writer: make_manual OUT.pdf MANUAL.md [MORE.md ...]. Pictures are found beside the
// Markdown files and scaled down to the page width; each file starts on a new page.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>

namespace {

// Shrinks every picture wider than the page to the page's width.
void fitImages(QTextDocument& doc, qreal pageWidth)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QImage picture = doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
            if (picture.isNull() || picture.width() <= pageWidth) continue;
            image.setWidth(pageWidth);
            image.setHeight(picture.height() * pageWidth / picture.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: make_manual OUT.pdf MANUAL.md [MORE.md ...]\n", stderr);
        return 2;
    }
    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Lucebox 4.0 User Manual"));
    writer.setCreator(QStringLiteral("Lucebox"));
    QPainter painter(&writer);
    const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());

    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "make_manual: cannot read %s\n", argv[i]);
            return 1;
        }
        QTextDocument doc;
        doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/')));
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPointSizeF(10);
        doc.setDefaultFont(body);
        doc.setMarkdown(QString::fromUtf8(file.readAll()));
        // Lay the document out in points, then paint it scaled to the writer's resolution.
        const qreal scale = writer.resolution() / 72.0;
        const QSizeF pagePoints(page.width() / scale, page.height() / scale);
        doc.setPageSize(pagePoints);
        fitImages(doc, pagePoints.width() - 2 * doc.documentMargin());
        if (i > 2) writer.newPage();
        const int pages = doc.pageCount();
        for (int p = 0; p < pages; ++p) {
            if (p > 0) writer.newPage();
            painter.save();
            painter.scale(scale, scale);
            painter.translate(0, -p * pagePoints.height());
            doc.drawContents(&painter, QRectF(0, p * pagePoints.height(), pagePoints.width(), pagePoints.height()));
            painter.restore();
        }
    }
    return 0;
}
