// The floor of a command that draws a project and then keeps or sends what it drew: a windowless
// GUI application that draws each text it is given with its face, as a sign's row is drawn (the
// row's height in pixels, no antialiasing, full hinting), and then
//   --write FILE SIZE          writes SIZE bytes to FILE as a whole-file write does (a temporary
//                              file beside it, synced, renamed over it), or
//   --send PORT FRAMES         sends the frames of FRAMES (one a line, in hexadecimal) over the
//                              serial line PORT as a minimal host does: each frame written, its
//                              four-byte reply awaited, nothing checked.
// Nothing else is loaded, checked or fitted: what is left of a command's time above this is its own.
//   lucebox_floor_draw [--height N] [--text FAMILY WEIGHT TEXT]... [--write FILE SIZE | --send PORT FRAMES]
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

void drawText(const QString& family, int weight, const QString& text, int height)
{
    QFont font(family);
    font.setWeight(QFont::Weight(weight));
    font.setPixelSize(height);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    QImage canvas(height * (int(text.size()) + 1), height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(canvas.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
}

bool writeSafely(const std::string& file, std::size_t size)
{
    const std::string temp = file + ".floor";
    const std::string bytes(size, 'x');
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return written && ::rename(temp.c_str(), file.c_str()) == 0;
}

bool sendFrames(const char* port, const char* framesFile)
{
    QFile list(QString::fromLocal8Bit(framesFile));
    if (!list.open(QIODevice::ReadOnly)) return false;
    QList<QByteArray> frames;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) frames.append(QByteArray::fromHex(line));
    const int fd = ::open(port, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio = {};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B115200);
    ::tcsetattr(fd, TCSANOW, &tio);
    for (const QByteArray& frame : frames) {
        ::tcflush(fd, TCIOFLUSH);
        if (::write(fd, frame.constData(), std::size_t(frame.size())) != frame.size()) return false;
        char reply[4];
        for (std::size_t got = 0; got < sizeof reply;) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1) return false;
            const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
            if (n <= 0) return false;
            got += std::size_t(n);
        }
    }
    ::close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int height = 16;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc) {
            height = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--text") == 0 && i + 3 < argc) {
            drawText(QString::fromUtf8(argv[i + 1]), std::atoi(argv[i + 2]), QString::fromUtf8(argv[i + 3]), height);
            i += 3;
        } else if (std::strcmp(argv[i], "--write") == 0 && i + 2 < argc) {
            ok = writeSafely(argv[i + 1], std::size_t(std::atol(argv[i + 2])));
            i += 2;
        } else if (std::strcmp(argv[i], "--send") == 0 && i + 2 < argc) {
            ok = sendFrames(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            std::fprintf(stderr, "lucebox_floor_draw: unknown argument %s\n", argv[i]);
            ok = false;
        }
    }
    // Ended as the command line's drawing commands end: nothing is taken down.
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}
