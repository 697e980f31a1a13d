#pragma once
// The commands the sign understands and the order of a download: each step's command, its
// payload length, how its reply is judged and where the progress stands after it. The transfer
// walks this table; the simulator checks lengths against it.
#include <array>
#include <cstdint>

enum SignCommand : std::uint8_t {
    kCmdStart = 1,           // mode byte (1 Send, 0 Download) and the guard pattern
    kCmdRowAttributes = 2,   // one attribute byte a row
    kCmdRowLengths = 3,      // bytes per pixel line of each row, 16-bit big-endian
    kCmdMessageData = 4,     // the message data, in chunks
    kCmdDisplayOptions = 5,  // pixel height, brightness, 0
    kCmdOverlays = 6,        // one overlay index a row (0 for a disabled row)
    kCmdLogoWidth = 7,       // the logo's bytes per pixel line, 16-bit big-endian
    kCmdLogoData = 8,        // the logo data, in chunks
    kCmdDateTime = 9,        // the date and time in packed BCD
};
constexpr int kFirstCommand = kCmdStart;
constexpr int kLastCommand = kCmdDateTime;

// Payload lengths of the commands that are not chunked; 0 for the chunked ones.
constexpr int commandPayloadLength(int command)
{
    constexpr int lengths[10] = {0, 5, 8, 16, 0, 3, 8, 2, 0, 7};
    return command >= kFirstCommand && command <= kLastCommand ? lengths[command] : 0;
}
constexpr bool isChunkedCommand(int command) { return command == kCmdMessageData || command == kCmdLogoData; }

// A chunk: its index (the low 8 bits of offset / 32), then up to 32 data bytes.
constexpr int kChunkDataBytes = 32;
constexpr int kChunkPayloadMax = kChunkDataBytes + 1;

// Bytes 1 to 4 of command 1, the same for Send and Download: the sign compares them with its
// own copy before it takes a download. Each byte has four bits set in a different pattern, and
// none is a command number, so a wrong baud rate or a slipped byte cannot pass for it.
inline constexpr std::array<std::uint8_t, 4> kDownloadGuardPattern = {0x5A, 0xA5, 0xC3, 0x3C};

// One step of a download. A chunked step moves the progress from chunkBase by chunkSpan * k / n
// after its k-th full chunk of n bytes, and to progressAfter after its last chunk; it is left out
// when its data is empty.
struct DownloadStep {
    SignCommand command;
    int progressAfter;
    int chunkBase = 0;
    unsigned chunkSpan = 0;
    // In compatible mode a sign that never answers this command ends the download quietly.
    bool quietWhenNeverAnswered = false;
};

inline constexpr std::array<DownloadStep, 9> kDownloadSteps = {{
    {kCmdStart, 15},
    {kCmdRowAttributes, 20},
    {kCmdRowLengths, 25},
    {kCmdMessageData, 65, 25, 1280},
    {kCmdDisplayOptions, 70},
    {kCmdOverlays, 75, 0, 0, true},
    {kCmdLogoWidth, 80},
    {kCmdLogoData, 95, 80, 480},
    {kCmdDateTime, 100},
}};

// The progress position before command 1.
constexpr int kDownloadStartProgress = 10;

// Whether the compatible-mode rule applies to a command (command 6).
constexpr bool quietWhenNeverAnswered(int command)
{
    for (const DownloadStep& s : kDownloadSteps)
        if (s.command == command) return s.quietWhenNeverAnswered;
    return false;
}
