#include "core/render/PictureFile.h"

#include "core/base/SystemReason.h"

#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"

#include "core/render/BmpDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The top lines of a picture Qt reads (PNG, JPEG, GIF), in the same form as a decoded BMP; null
// when Qt knows no reader for it. reason says why a known kind could not be read.
QImage readWithQt(const QByteArray& bytes, bool* known, UserMessage* reason)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    *known = format == "png" || format == "jpeg" || format == "jpg" || format == "gif";
    if (!*known) return QImage();
    const QSize size = reader.size();
    if (size.width() > kMaxBitmapSide || size.height() > kMaxBitmapSide) {
        *reason = UserMessage(MessageKey::PictureTooBig, {QString::number(size.width()), QString::number(size.height()),
                                                          QString::number(kMaxBitmapSide)});
        return QImage();
    }
    QImage image;
    if (!reader.read(&image)) {
        // Qt's reader says why only in English ("Unable to read image data"), which says no more
        // than the message: none in any language.
        *reason = UserMessage(MessageKey::PictureDamaged);
        return QImage();
    }
    // Only the colour channels count, as in a BMP: alpha is dropped, not blended (from straight,
    // not premultiplied, colours, RGB32 only marks every pixel opaque).
    return image.copy(0, 0, image.width(), std::min(image.height(), 16))
        .convertToFormat(QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QImage loadPictureFile(const QString& relativePath, const QString& folder, UserMessage* problem)
{
    auto fail = [problem, &relativePath](MessageKey key, const QString& detail = QString()) {
        if (problem) *problem = UserMessage(key, {relativePath}, detail);
        return QImage();
    };
    auto damaged = [problem, &relativePath](const UserMessage& why) {
        if (problem) {
            *problem = UserMessage(MessageKey::PictureDamaged, {relativePath});
            problem->notes.push_back(why);
        }
        return QImage();
    };
    auto failErrno = [problem, &fail](int error) {
        fail(MessageKey::PictureNotRead, systemReason(error));
        if (problem) problem->detailKey = systemReasonKey(error);
        return QImage();
    };
    const QString path = resolvePicturePath(relativePath, folder);
    if (path.isEmpty()) return fail(MessageKey::PictureMissing);
    // Only a regular file is a picture: a FIFO or a device would hold the program up, and a
    // file larger than any picture is not read whole.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return fail(MessageKey::PictureMissing);
        return failErrno(error);
    }
    struct stat st;
    QByteArray bytes;
    int readError = 0;
    if (::fstat(fd, &st) != 0) {
        readError = errno;
    } else if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    } else if (st.st_size > kMaxBitmapFileBytes) {
        ::close(fd);
        return fail(MessageKey::PictureTooLarge);
    } else {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = errno;
            if (n <= 0) break;
            done += n;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    if (readError) return failErrno(readError);
    if (bytes.startsWith("BM")) {
        DecodedBitmap decoded = decodeBmp(bytes);
        if (!decoded.ok()) return damaged(decoded.error);
        return decoded.top;
    }
    bool known = false;
    UserMessage reason;
    QImage image = readWithQt(bytes, &known, &reason);
    if (!known) return fail(MessageKey::PictureUnknown);
    if (image.isNull()) {
        if (reason.key == MessageKey::PictureTooBig) return damaged(reason);
        return fail(MessageKey::PictureDamaged);
    }
    return image;
}

void copyPixels(QImage& target, const QImage& source, int x, int y)
{
    const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target.width(), x + src.width());
    const int y1 = std::min(target.height(), y + src.height());
    if (x0 >= x1 || y0 >= y1) return;
    for (int ty = y0; ty < y1; ++ty) {
        const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(ty - y)) + (x0 - x);
        QRgb* to = reinterpret_cast<QRgb*>(target.scanLine(ty)) + x0;
        std::copy(from, from + (x1 - x0), to);
    }
}
