// libFuzzer target: network sign addresses as users type them. A text is either refused with a
// reason or parsed into an address whose written form parses back to the same address.
#include "core/link/NetworkAddress.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(size));
    UserMessage why;
    const std::optional<NetworkAddress> address = parseNetworkAddress(text, &why);
    if (!address) {
        if (messageLine(QString(), why).isEmpty()) std::abort();
        return 0;
    }
    if (address->host.isEmpty() || address->port == 0 || !isNetworkAddress(text)) std::abort();
    const std::optional<NetworkAddress> again = parseNetworkAddress(address->toString());
    if (!again || again->host != address->host || again->port != address->port || again->protocol != address->protocol)
        std::abort();
    return 0;
}
