// libFuzzer target: the judging of a reply. Whatever 0 to 8 bytes come back for a frame, the
// exchange ends with a defined result, and LINK_OK only for a proper acknowledgement: the echo,
// a status of 0, and the checksum of the bytes that exist.
#include "core/link/TransferSession.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A line held in memory: what is written goes nowhere, what is read comes from the input.
class MemoryLine : public LinkPort {
public:
    QByteArray incoming;
    PortError::Kind open(const QString&) override { return succeed(); }
    PortError::Kind close() override { return succeed(); }
    PortError::Kind configure(std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return succeed(); }
    PortError::Kind setReadTimeout(std::uint32_t) override { return succeed(); }
    PortError::Kind purge() override { return succeed(); }
    PortError::Kind write(const void*, std::uint32_t count, std::uint32_t* written, std::uint32_t) override
    {
        if (written) *written = count;
        return succeed();
    }
    PortError::Kind read(void* buffer, std::uint32_t count, std::uint32_t* read, std::uint32_t) override
    {
        const std::uint32_t n = std::min<std::uint32_t>(count, std::uint32_t(incoming.size()));
        std::memcpy(buffer, incoming.constData(), n);
        incoming.remove(0, n);
        if (read) *read = n;
        return succeed();
    }
    bool isOpen() const override { return true; }
    int descriptor() const override { return -1; }  // nothing to wait on: all of it is there at once
    PortError::Kind writeAvailable(const char*, std::uint32_t count, std::uint32_t* taken) override
    {
        *taken = count;
        return succeed();
    }
    PortError::Kind readAvailable(void* buffer, std::uint32_t count, std::uint32_t* got) override
    {
        return read(buffer, count, got, 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t command = data[0];
    MemoryLine line;
    line.incoming = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(std::min<std::size_t>(size - 1, 8)));
    const QByteArray reply = line.incoming.left(4);
    const LinkResult r = exchangeFrame(line, command, 0, nullptr);
    const auto b = [&reply](int i) { return std::uint8_t(reply[i]); };
    const bool proper =
        reply.size() == 4 && b(0) == command && b(2) == 0 && b(1) <= 2 &&
        b(3) == LinkPort::computeChecksum(b(0), b(1), reinterpret_cast<const std::uint8_t*>(reply.constData()) + 2);
    switch (r) {
    case LINK_OK:
        if (!proper) std::abort();
        break;
    case LINK_NO_REPLY:
        if (!reply.isEmpty()) std::abort();
        break;
    case LINK_BAD_REPLY:
        if (proper || reply.isEmpty()) std::abort();
        break;
    default: std::abort();
    }
    return 0;
}
