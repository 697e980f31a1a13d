// Draws docs/rendering-choice.png: the same text at 12 and 16 lines, as dots, with each glyph
// rendering option (antialiasing on or off, hinting none or full), so the choice can be seen.
#include "core/render/DotPicture.h"
#include "core/render/TextRasteriser.h"
#include "docs/tools/DotSheet.h"

#include <QGuiApplication>
#include <QPainter>

int main(int argc, char** argv)
{
    // Has to precede the application object, which reads the variable when it is built; a platform
    // chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rendering-choice.png");
    const QString text = QStringLiteral("Lucebox 4.0 - Welcome! 欢迎光临");

    struct Option {
        const char* label;
        bool antialias;
        QFont::HintingPreference hinting;
    };
    // The labels are plain text: if the chosen rendering changes, the word "(chosen)" has to be
    // moved by hand.
    const Option options[] = {
        {"antialiased, no hinting", true, QFont::PreferNoHinting},
        {"antialiased, full hinting", true, QFont::PreferFullHinting},
        {"no antialiasing, no hinting", false, QFont::PreferNoHinting},
        {"no antialiasing, full hinting (chosen)", false, QFont::PreferFullHinting},
    };
    const DotStyle style{4, 3, qRgb(16, 16, 16), qRgb(0, 64, 0), qRgb(0, 255, 0)};

    QList<QPair<QString, QImage>> panels;
    for (int h : {12, 16}) {
        for (const Option& o : options) {
            // The width is fixed at 200 dots for all eight panels, so they line up for comparison;
            // text running past it is cut off.
            QImage canvas(200, h, QImage::Format_RGB32);
            canvas.fill(Qt::black);
            QFont font = makeCellFont(QStringLiteral("DejaVu Sans"), 400, h, false, &canvas);
            // These two calls override whatever strategy and hinting makeCellFont set, so they
            // must follow it.
            font.setStyleStrategy(o.antialias ? QFont::PreferAntialias : QFont::NoAntialias);
            font.setHintingPreference(o.hinting);
            QPainter p(&canvas);
            p.setFont(font);
            p.setPen(Qt::white);
            // The painter's hint is set to agree with the font's strategy, so both ask for the
            // same edges.
            p.setRenderHint(QPainter::TextAntialiasing, o.antialias);
            p.drawText(QRect(0, 0, 200, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            // Painting is finished before the canvas is turned into dots.
            p.end();
            panels.append({QStringLiteral("%1 lines, %2").arg(h).arg(QString::fromLatin1(o.label)),
                           paintDotGrid(dotsFromImage(canvas, 128), style)});
        }
    }

    return composeDotSheet(panels).save(out) ? 0 : 1;
}
