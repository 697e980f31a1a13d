/*
 * Waits for a burst of changes to the sign's memory to end, then takes copies of that memory and
 * turns them into text on stdout and, when a folder is given, PNG files. Each change the peer
 * reports restarts one timer, and settled() runs when that timer runs out. describe() and
 * writePictures() use only what they are handed, so they also work without a view. Failures to
 * write go to stderr, which leaves stdout to the description.
 */
#include "simulator/HeadlessView.h"

#include "core/base/AtomicFile.h"
#include "core/settings/FileMessages.h"
#include "core/sign/SignVocabulary.h"

#include <QBuffer>
#include <QDir>

#include <cstdio>

namespace {

void say(const QString& text) { std::fprintf(stderr, "lucebox-display: %s\n", text.toLocal8Bit().constData()); }

// A picture written whole or not at all; a failure is said on stderr.
bool savePicture(const QImage& picture, const QString& file)
{
    // The PNG is encoded in memory first, so a picture that cannot be encoded leaves an existing
    // file as it was.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    FileFault fault;
    if (!picture.save(&buffer, "PNG")) {
        say(QStringLiteral("%1 cannot be written: the picture cannot be encoded").arg(file));
        return false;
    }
    if (writeFileAtomically(file, png, &fault)) return true;
    say(messageLine(QString(), fileMessage(MessageKey::FileNotWritten, {file}, fault)));
    return false;
}

}  // namespace

// The peer is held by reference and read again in settled(), so it must outlive the view. The
// animator and the configuration are copies, so later changes to the caller's configuration do not
// reach the pictures.
HeadlessView::HeadlessView(DisplayPeer& peer, SignAnimator animator, const Configuration& configuration,
                           QString pngFolder, int effectFrames, QObject* parent)
    : QObject(parent), m_peer(peer), m_animator(animator), m_configuration(configuration),
      m_pngFolder(std::move(pngFolder)), m_effectFrames(effectFrames)
{
    // Each change starts the 300 ms again: changes at 0, 200 and 400 ms give one output, at about
    // 700 ms.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(300);
    connect(&m_peer, &DisplayPeer::memoryChanged, &m_quiet, qOverload<>(&QTimer::start));
    connect(&m_quiet, &QTimer::timeout, this, &HeadlessView::settled);
}

QString HeadlessView::describe(const SignMemory& m, int widthDots)
{
    QString out = QStringLiteral("Sign: %1 lines, brightness %2, clock %3, %4 download(s)\n")
                      .arg(m.pixelHeight)
                      .arg(m.brightness)
                      .arg(m.clockSetTo.isValid() ? m.clockSetTo.toString(Qt::ISODate) : QStringLiteral("not set"))
                      .arg(m.downloads);
    for (int i = 0; i < 8; ++i) {
        if (!m.rowShown(i)) continue;
        const RowAttributes a = unpackRowAttributes(m.rowAttributes[i]);
        out += QStringLiteral("Row %1: %2 columns, %3, speed %4, overlay %5%6%7\n")
                   .arg(i + 1)
                   .arg(m.rowLengths[i] * 8)
                   .arg(QLatin1String(effectName(a.effect)))
                   .arg(a.speed())
                   .arg(overlayName(m.overlays[i]))
                   .arg(a.flag1 ? QStringLiteral(", blinking") : QString())
                   .arg(a.flag2 ? QStringLiteral(", border") : QString());
        // At most the sign's width is printed: the rest would scroll by on the sign.
        if (m.rowLengths[i] > 0) {
            // A row's length counts groups of eight columns: with length 15 and a width of 96, 96
            // of the 120 columns are printed and the note below says 24 more.
            out += unpackMessageData(m.messageData, m.rowLengths, m.pixelHeight, i, widthDots).toText();
            if (m.rowLengths[i] * 8 > std::uint32_t(widthDots))
                out += QStringLiteral("(%1 more columns)\n").arg(m.rowLengths[i] * 8 - std::uint32_t(widthDots));
        }
    }
    return out;
}

QStringList HeadlessView::writePictures(const SignMemory& m, const SignAnimator& animator,
                                        const Configuration& configuration, const QString& folder, int frames)
{
    QStringList written;
    // A folder that is a link another user planted in a shared folder is not written into.
    if (const FileFault fault = unsafeLink(folder)) {
        say(messageLine(QString(), fileMessage(MessageKey::FileNotWritten, {folder}, fault)));
        return written;
    }
    // This also succeeds when the folder is already there: pictures of the same name are then
    // replaced and other files in it stay.
    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("the folder %1 cannot be made").arg(folder));
        return written;
    }
    const DotStyle style = dotStyleFor(configuration, 4, 3);
    for (int i = 0; i < 8; ++i) {
        if (!m.rowShown(i)) continue;
        if (m.rowLengths[i] > 0) {
            const QString file = QDir(folder).filePath(QStringLiteral("row-%1.png").arg(i + 1));
            const DotGrid dots = unpackMessageData(m.messageData, m.rowLengths, m.pixelHeight, i, kSignMaxRowColumns);
            if (savePicture(paintDotGrid(dots, style), file)) written << file;
        }
        // Frames of the row's entry: the row alone, a step apart.
        SignMemory single = m;
        for (int j = 0; j < 8; ++j) {
            if (j == i) continue;
            single.rowLengths[j] = 0;
            single.overlays[j] = 0;
        }
        // Frame k is taken k steps into the entry: at speed 5 a step is 40 ms, so frame 3 shows
        // the row at 120 ms.
        const qint64 step = SignAnimator::stepMs(m, i);
        // One clock reading serves all frames of the row, so a time overlay does not tick from
        // picture to picture.
        const QDateTime clock = m.clockAt(0);
        for (int k = 0; k < frames; ++k) {
            const QString file =
                QDir(folder).filePath(QStringLiteral("row-%1-frame-%2.png").arg(i + 1).arg(k, 3, 10, QLatin1Char('0')));
            if (savePicture(paintSignFrame(animator.frameAt(single, k * step, clock), style), file)) written << file;
        }
    }
    return written;
}

void HeadlessView::settled()
{
    // The pictures first: the text on the terminal says the sign has shown everything.
    if (!m_pngFolder.isEmpty())
        writePictures(m_peer.memory(), m_animator, m_configuration, m_pngFolder, m_effectFrames);
    const QString text = describe(m_peer.memory(), m_animator.width());
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}
