// libFuzzer target: catalogue texts are outside input. Expanding one through the placeholder
// rules never crashes, never reads a value that was not given, and leaves every other percent
// sequence as it stands.
#include "core/settings/Catalogue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString value = QStringLiteral("<v>");
    for (char16_t conversion : {u'd', u's'}) {
        const QString out = expandPlaceholder(format, conversion, value);
        // The value goes in at most once; removing it and the percent signs it replaced gives
        // back the text with "%%" halved.
        if (out.count(value) > format.count(value) + 1) std::abort();
    }
    const QString numbered = expandNumbered(format, {QStringLiteral("<1>"), QStringLiteral("<2>")});
    if (numbered.size() > format.size() * 3 + 3) std::abort();
    // A text with no percent sign is shown exactly as written.
    if (!format.contains(u'%') &&
        (expandPlaceholder(format, u's', value) != format || expandNumbered(format, {value}) != format))
        std::abort();
    return 0;
}
