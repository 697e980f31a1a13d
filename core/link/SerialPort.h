#pragma once
// SerialPort: a serial device on POSIX termios and poll(), the line of the link (LinkPort).
// Opening is exclusive (TIOCEXCL and a lock), so a port another program holds fails to open. A read returns as soon as the count has
// arrived, or when the total read time-out has passed with what arrived. On a USB adapter the
// port is put in low-latency mode, so replies are not held back by the adapter's timer.
#include "core/link/LinkPort.h"

#include <cstdint>

struct stat;

class SerialPort : public LinkPort {
public:
    SerialPort() = default;
    ~SerialPort() override;

    // Opens a device path: a serial device or a pseudo-terminal, never another kind of file or
    // the controlling terminal.
    // The line starts raw (8 data bits, no echo, no translation) and reads non-blocking.
    PortError::Kind open(const QString& devicePath) override;
    PortError::Kind close() override;
    PortError::Kind configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                              std::uint8_t stopBits) override;
    PortError::Kind setReadTimeout(std::uint32_t totalMs) override;
    PortError::Kind write(const void* data, std::uint32_t count, std::uint32_t* written = nullptr,
                          std::uint32_t waitMs = kInfinite) override;
    PortError::Kind read(void* buffer, std::uint32_t count, std::uint32_t* read = nullptr,
                         std::uint32_t waitMs = kInfinite) override;
    // Throws away what waits in the driver's receive and transmit buffers.
    PortError::Kind purge() override;

    bool isOpen() const override { return m_fd >= 0; }
    int descriptor() const override { return m_fd; }
    PortError::Kind writeAvailable(const char* bytes, std::uint32_t count, std::uint32_t* taken) override;
    PortError::Kind readAvailable(void* buffer, std::uint32_t count, std::uint32_t* got) override;

    // why a file cannot be a sign's line (0: it can): not a character device, not a terminal with
    // hardware behind it or a pseudo-terminal, or the program's own controlling terminal.
    // ownTerminal: the device of the program's controlling terminal (0: none).
    static PortError::Kind refuseAsLine(const struct stat& info, dev_t ownTerminal);

    // The ioctl() the port calls for the low-latency request; tests put a recorder in its place.
    using IoctlFunction = int (*)(int fd, unsigned long request, void* argument);
    static IoctlFunction setIoctlForTesting(IoctlFunction function);

private:
    static void requestLowLatency(int fd);
    bool checkOpen();
    int waitFor(short events, int timeoutMs, short* revents);

    int m_fd = -1;
    bool m_readsReturnAtOnce = true;  // no read time-out set yet
};
