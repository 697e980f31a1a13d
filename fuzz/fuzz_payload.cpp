// libFuzzer target: an image payload as it arrives from the broker (an envelope or a bare
// code.bin). Any bytes are taken or refused with a reason, without a crash; an image taken is
// written back as code.bin into the same header and message data (the reserved bytes, the logo
// area's fill and the moment aside), and its envelope is taken again.
#include "core/fleet/ImagePayload.h"
#include "core/sign/ExportFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ImagePayload p;
    UserMessage why;
    if (!decodeImagePayload(payload, now, p, &why)) {
        if (messageLine(QString(), why).isEmpty()) std::abort();  // a refusal names its reason
        return 0;
    }
    const QByteArray again = buildExportFile(p.image, QDateTime::currentDateTime());
    if (again.size() != p.code.size() || again.left(20) != p.code.left(20) || again.mid(24, 16) != p.code.mid(24, 16) ||
        again.mid(175) != p.code.mid(175))
        std::abort();
    ImagePayload q;
    if (!decodeImagePayload(encodeImagePayload(p.code, p.published), now, q, &why) || q.sha256 != p.sha256)
        std::abort();
    return 0;
}
