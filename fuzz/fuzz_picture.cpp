// libFuzzer target: a file as a picture row and as an image logo. Any bytes are read or refused
// without a crash, and the same input gives the same message and logo bytes twice: nothing is
// taken from memory the decoder never wrote.
#include "core/render/LogoDataBuilder.h"
#include "core/render/MessageDataBuilder.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Bytes {
    QByteArray message, logo;
};

Bytes build(const QString& file)
{
    ProjectRecord record;
    record.rows[0].enabled = 1;
    record.rows[0].contentType = kContentImage;
    record.rows[0].content = file;
    record.rows[1].enabled = 1;
    record.rows[1].overlay = 13;
    record.pixelHeight = 16;
    LogoSettings logo;
    logo.isImage = 1;
    logo.content = file;
    Bytes out;
    MessageData data;
    if (buildMessageData(record, data, nullptr)) out.message = data.bytes;
    LogoData logoData;
    if (buildLogoData(record, rebuildLogoImages(logo), 128, logoData, nullptr)) out.logo = logoData.bytes;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Never destroyed: torn down among the statics, after the font cache's thread storage, the
    // application would crash at exit removing the fonts it added.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.bmp"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const Bytes first = build(path);
    const Bytes second = build(path);
    if (first.message != second.message || first.logo != second.logo) std::abort();
    return 0;
}
