// Draws docs/face-choice.png: a sign's everyday text in the candidate faces at 12 and 16 dots,
// as the sign shows it, so the choice of the default face can be seen.
#include "core/render/DotPicture.h"
#include "core/render/TextRasteriser.h"
#include "docs/tools/DotSheet.h"

#include <QGuiApplication>

// Measures the text in each face and height to size a black canvas, draws the text on it, and
// turns the canvas into a dot picture for one labelled panel. The sheet goes to the path in the
// first argument, or to face-choice.png in the working directory.
int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin while it is
    // constructed. Offscreen needs no display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("face-choice.png");
    const QString text = QStringLiteral("欢迎光临 营业时间 周一至周五 Open 9:00");
    const QStringList faces = {QStringLiteral("Unifont"), QStringLiteral("WenQuanYi Zen Hei Sharp"),
                               QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("DejaVu Sans")};
    const DotStyle style{4, 3, qRgb(16, 16, 16), qRgb(0, 64, 0), qRgb(0, 255, 0)};

    // Ten panels in the order they are appended: the five faces at 16 dots, then the same five at
    // 12.
    QList<QPair<QString, QImage>> panels;
    for (int h : {16, 12}) {
        for (const QString& face : faces) {
            const TextStyle textStyle{face, 400, h, 0};
            QImage canvas(measureTextLine(text, textStyle), h, QImage::Format_RGB32);
            canvas.fill(Qt::black);
            drawTextLine(canvas, text, textStyle);
            const QString label = QStringLiteral("%1, %2 dots%3")
                                      .arg(face)
                                      .arg(h)
                                      .arg(face == defaultSignFace() ? QStringLiteral(" (the default)") : QString());
            panels.append({label, paintDotGrid(dotsFromImage(canvas, 128), style)});
        }
    }
    // QImage takes the format from the file name's suffix, so an unknown suffix ends with status
    // 1, as an unwritable path does.
    return composeDotSheet(panels).save(out) ? 0 : 1;
}
