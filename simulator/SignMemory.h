#pragma once
// What the sign keeps: everything a download delivers, command by command. Each command
// overwrites its own part; a download that stops part-way rolls nothing back, and the next
// one starts again with command 1. Chunks of commands 4 and 8 are put together by their
// wrapping index. Command 9 alone sets the clock, which then runs on its own.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

#include <array>
#include <cstdint>

// The most message or logo data the simulated sign keeps.
constexpr qsizetype kSignMemoryBytes = 1 << 20;

struct SignMemory {
    int lastMode = -1;  // command 1's first byte: 1 Send, 0 Download; -1 before any download
    std::array<std::uint8_t, 8> rowAttributes{};
    std::array<std::uint32_t, 8> rowLengths{};  // bytes per pixel line of each row (command 3)
    QByteArray messageData;                     // put together from command 4
    int pixelHeight = 16;
    int brightness = 5;
    std::array<std::uint8_t, 8> overlays{};
    std::uint32_t logoBytesPerLine = 0;  // command 7
    QByteArray logoData;                 // put together from command 8
    // The clock: the time command 9 set, and when (on this machine's monotonic clock).
    QDateTime clockSetTo;
    qint64 clockSetAtMs = 0;
    int downloads = 0;  // command 1 frames seen
    // Chunks of the running command 4 or 8 put in place so far; -1 while none runs.
    int messageChunks = -1;
    int logoChunks = -1;

    // Whether row i has anything to show: data or an overlay.
    bool rowShown(int row) const { return rowLengths[row] > 0 || overlays[row] != 0; }
    // The sign's own clock now (nowMs on the same monotonic clock as clockSetAtMs); the
    // machine's local time while no command 9 has come.
    QDateTime clockAt(qint64 nowMs) const;

    QJsonObject toJson() const;
};

// The reply statuses of the simulated sign (0 accepts).
enum SignStatus {
    kStatusOk = 0,
    kStatusBadChecksum = 1,
    kStatusUnknownCommand = 2,
    kStatusBadLength = 3,
    kStatusBadGuard = 4,
    kStatusBadChunk = 5,
};

// Applies one frame with a good checksum. Returns the status to answer with.
int applyFrame(SignMemory& memory, int command, const QByteArray& payload, qint64 nowMs);
