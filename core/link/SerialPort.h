#pragma once
// SerialPort: a serial device on POSIX termios and poll(), the line of the link (LinkPort) and
// the rest of the classic serial class (flow control, events). Opening is exclusive (TIOCEXCL and
// a lock), so a port another program holds fails to open. A read returns as soon as the count has
// arrived, or when the total read time-out has passed with what arrived. On a USB adapter the
// port is put in low-latency mode, so replies are not held back by the adapter's timer.
#include "core/link/LinkPort.h"

#include <cstdint>

struct stat;

class SerialPort : public LinkPort {
public:
    enum FlowControl { kFlowNone = 0, kFlowHardware = 1, kFlowXonXoff = 2 };
    // Events of SetEventMask that can be waited for here.
    static constexpr std::uint32_t kEventRxChar = 0x0001;
    static constexpr std::uint32_t kEventRxFlag = 0x0002;
    static constexpr std::uint32_t kEventTxEmpty = 0x0004;

    SerialPort() = default;
    ~SerialPort() override;

    // Opens a device path: a serial device or a pseudo-terminal, never another kind of file or
    // the controlling terminal. The kernel's queue sizes are fixed: inQueueSize and outQueueSize
    // are accepted and not applied. With overlapped false, reads and writes take no finite waits.
    // The line starts raw (8 data bits, no echo, no translation) and reads non-blocking.
    int Open(const QString& devicePath, std::uint32_t inQueueSize = 0, std::uint32_t outQueueSize = 0,
             bool overlapped = true) override;
    int Close() override;
    int Configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity, std::uint8_t stopBits) override;
    // The event character has no counterpart in the kernel: it is remembered, and waiting for
    // it answers kErrorNotSupported.
    virtual int SetEventCharacter(char character, bool addToMask);
    virtual int SetEventMask(std::uint32_t mask);
    // Waits until a masked event happens (received data, transmitter empty); the events seen are
    // kept in eventWord(). A wait that runs out fails with kErrorTimeout.
    virtual int WaitForCommEvent(std::uint32_t waitMs = kInfinite);
    virtual int SetFlowControl(int kind);
    int SetReadTimeout(std::uint32_t totalMs) override;
    // 0: a read returns at once with what has arrived; kInfinite: a read waits for its count.
    virtual int SetReadMode(std::uint32_t mode);
    virtual int GetBaudRate();
    virtual int GetByteSize();
    virtual int GetParity();
    virtual int GetStopBits();
    virtual int GetFlowControl();
    virtual std::uint32_t GetEventMask();
    virtual char GetEventCharacter();
    virtual int WriteText(const char* text, std::uint32_t* written = nullptr, std::uint32_t waitMs = kInfinite);
    int Write(const void* data, std::uint32_t count, std::uint32_t* written = nullptr,
              std::uint32_t waitMs = kInfinite) override;
    int Read(void* buffer, std::uint32_t count, std::uint32_t* read = nullptr,
             std::uint32_t waitMs = kInfinite) override;
    // Throws away what waits in the driver's receive and transmit buffers.
    int Purge() override;

    bool IsOpen() const override { return m_fd >= 0; }
    std::uint32_t eventWord() const { return m_eventWord; }

    // Why a file cannot be a sign's line (0: it can): not a character device, not a terminal with
    // hardware behind it or a pseudo-terminal, or the program's own controlling terminal.
    static int RefuseAsLine(const struct stat& info);

    // The ioctl() the port calls for the low-latency request; tests put a recorder in its place.
    using IoctlFunction = int (*)(int fd, unsigned long request, void* argument);
    static IoctlFunction SetIoctlForTesting(IoctlFunction function);

private:
    static void RequestLowLatency(int fd);
    bool CheckOpen();
    int WaitFor(short events, int timeoutMs, short* revents);

    int m_fd = -1;
    std::uint32_t m_eventWord = 0;
    std::uint32_t m_eventMask = 0;
    char m_eventChar = 0;
    bool m_readsReturnAtOnce = true;  // SetReadMode(0)
    std::uint32_t m_readTotalMs = 0;  // 0: no total time-out
};
