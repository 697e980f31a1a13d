#pragma once
// CSerialPort: the one contact with the serial device, on POSIX termios and poll().
// Opening is exclusive (TIOCEXCL and a lock), so a port another program holds fails to open.
// A read returns as soon as the count has arrived, or when the total read time-out has passed
// with what arrived. Every operation returns 0 or an error code, also kept in lastError():
// the class's own codes below, or an errno value for what the system refused.
// The frame operations (checksum, write a frame, read and judge a reply) are members too.
#include "link/LinkResult.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>

class CSerialPort {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    // The class's own error codes.
    static constexpr int kErrorInvalidFunction = 1;        // a finite wait on a port opened without it
    static constexpr int kErrorInvalidHandle = 6;          // the port is closed
    static constexpr int kErrorNotSupported = 50;          // no counterpart on this platform
    static constexpr int kErrorAlreadyInitialized = 1247;  // Open on an open port
    static constexpr int kErrorTimeout = 1460;             // a wait ran out; the I/O was given up
    static constexpr int kErrorInvalidArg = int(0x80070057u);

    // Parity and stop bit codes of Configure.
    enum Parity { kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4 };
    enum StopBits { kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2 };
    enum FlowControl { kFlowNone = 0, kFlowHardware = 1, kFlowXonXoff = 2 };
    // Events of SetEventMask that can be waited for here.
    static constexpr std::uint32_t kEventRxChar = 0x0001;
    static constexpr std::uint32_t kEventRxFlag = 0x0002;
    static constexpr std::uint32_t kEventTxEmpty = 0x0004;

    CSerialPort() = default;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;
    virtual ~CSerialPort();

    // Opens a device path. The kernel's queue sizes are fixed: inQueueSize and outQueueSize are
    // accepted and not applied. With overlapped false, reads and writes take no finite waits.
    // The line starts raw (8 data bits, no echo, no translation) and reads non-blocking.
    virtual int Open(const QString& devicePath, std::uint32_t inQueueSize = 0, std::uint32_t outQueueSize = 0,
                     bool overlapped = true);
    virtual int Close();
    virtual int Configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity, std::uint8_t stopBits);
    // The event character has no counterpart in the kernel: it is remembered, and waiting for
    // it answers kErrorNotSupported.
    virtual int SetEventCharacter(char character, bool addToMask);
    virtual int SetEventMask(std::uint32_t mask);
    // Waits until a masked event happens (received data, transmitter empty); the events seen are
    // kept in eventWord(). A wait that runs out fails with kErrorTimeout.
    virtual int WaitForCommEvent(std::uint32_t waitMs = kInfinite);
    virtual int SetFlowControl(int kind);
    // A read ends when its count has arrived or totalMs after it began (0 and 1 both mean 1 ms).
    virtual int SetReadTimeout(std::uint32_t totalMs);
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
    // Writes all count bytes or reports why not; written receives what went out.
    virtual int Write(const void* data, std::uint32_t count, std::uint32_t* written = nullptr,
                      std::uint32_t waitMs = kInfinite);
    // Reads up to count bytes by the read time-out rules; read receives how many arrived.
    virtual int Read(void* buffer, std::uint32_t count, std::uint32_t* read = nullptr,
                     std::uint32_t waitMs = kInfinite);
    // Throws away what waits in the driver's receive and transmit buffers.
    int Purge();

    bool IsOpen() const { return m_fd >= 0; }
    int lastError() const { return m_lastError; }
    // The last error as words: the system's text for an errno value, else the class's own.
    QString lastErrorText() const;
    bool lastErrorIsSystem() const { return m_lastErrorIsSystem; }
    std::uint32_t eventWord() const { return m_eventWord; }

    // Frames: command, length, payload, checksum; the reply is always 4 bytes.
    static std::uint8_t ComputeChecksum(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload);
    LinkResult WriteFrame(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload,
                          std::uint8_t checksum);
    LinkResult ReadReply(std::uint8_t command);
    // Purge, write the frame, read and judge the reply.
    LinkResult ExchangeFrame(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload);

    // Called with every frame written (outgoing) and every reply read, for tracing.
    std::function<void(bool outgoing, QByteArrayView bytes)> trace;

private:
    int Succeed();
    int Fail(int code, bool system);
    int FailErrno() { return Fail(errno, true); }
    bool CheckOpen();
    int WaitFor(short events, int timeoutMs, short* revents);

    int m_lastError = 0;
    bool m_lastErrorIsSystem = false;
    int m_fd = -1;
    bool m_overlapped = false;
    std::uint32_t m_eventWord = 0;
    std::uint32_t m_eventMask = 0;
    char m_eventChar = 0;
    bool m_readsReturnAtOnce = true;  // SetReadMode(0)
    std::uint32_t m_readTotalMs = 0;  // 0: no total time-out
};
