/*
 * Loads a picture from disk and copies pixels between images. loadBitmapFile resolves the path,
 * reads the file within a size limit and passes the bytes to decodeBmp; a failure at any step ends
 * in a null image.
 */
#include "core/render/BitmapFile.h"

#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"

#include "core/render/BmpDecoder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QImage loadBitmapFile(const QString& relativePath, const QString& folder)
{
    const QString path = resolvePicturePath(relativePath, folder);
    if (path.isEmpty()) return QImage();
    // Only a regular file is a picture: a FIFO or a device would hold the program up, and a
    // file larger than any picture is not read whole.
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer. The type is then
    // checked on the open descriptor, so the file checked is the file read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QImage();
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxBitmapFileBytes) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        // read may deliver less than asked, so it repeats; a file that shrank meanwhile is
        // truncated to what arrived.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    if (bytes.isEmpty()) return QImage();
    return decodeBmp(bytes).top;
}

void copyPixels(QImage& target, const QImage& source, int x, int y)
{
    // Lines are copied as 32-bit pixels, so target must have a 32-bit format too.
    const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target.width(), x + src.width());
    const int y1 = std::min(target.height(), y + src.height());
    if (x0 >= x1 || y0 >= y1) return;
    for (int ty = y0; ty < y1; ++ty) {
        // With x = -3, x0 is 0 and copying starts at source column 3.
        const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(ty - y)) + (x0 - x);
        QRgb* to = reinterpret_cast<QRgb*>(target.scanLine(ty)) + x0;
        std::copy(from, from + (x1 - x0), to);
    }
}
