#pragma once
// The commands of a link operation in the order they go out, each with where the progress stands
// once it is taken: the nine commands of a transfer (a chunked command without data left out), a
// clock sync's command 9 alone, or one given command. A chunked command's data is cut into its
// 33-byte payloads as they go out (chunkPayload), and command 9 carries the moment it goes out:
// a plan holds the image's bytes shared, not copied, so a thousand of them cost little.
#include "core/sign/SignImage.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// What a transfer does: the whole image with replies (Download) or without (Send), or the clock.
enum class TransferKind { Send, Download, ClockSync };

struct PlannedCommand {
    std::uint8_t command = 0;
    QByteArray payload;           // the payload, or a chunked command's data; empty when payloadIsClock
    bool chunked = false;         // sent as chunks of payload, one frame each
    bool payloadIsClock = false;  // the date and time of the moment it is first tried
    int progressAfter = -1;       // the progress once it is taken (its last chunk); -1: none
    int chunkBase = 0;            // the progress after chunk k of n bytes: chunkBase + chunkSpan * (k + 1) / n
    unsigned chunkSpan = 0;

    // How many frames the command takes.
    int frameCount() const;
    // The payload of its frame k (a chunk: the chunk's index, then up to 32 bytes of data).
    QByteArray framePayload(int k) const;
    // The progress once its frame k is taken.
    int progressAfterFrame(int k) const;
};

struct TransferPlan {
    std::vector<PlannedCommand> commands;
    bool requireReply = true;          // Download and the clock: a valid reply; Send: written is enough
    int startProgress = -1;            // reported before the first frame; -1: none
    bool announcesBusy = false;        // busyChanged(true) before the first frame, false after the last
    bool resetsProgressAtEnd = false;  // progress 0 once it has ended, however it ended
};

// Commands 1 to 9 for the image (kind Send or Download), progress from 10 to 100.
TransferPlan planTransfer(const SignImage& image, TransferKind kind);
// Command 9 alone, a valid reply required.
TransferPlan planClockSync();
// One command, no progress and no busy state.
TransferPlan planCommand(std::uint8_t command, const QByteArray& payload, bool requireReply);

// The payloads of a chunked command for data of n bytes: 33-byte payloads (the chunk index,
// then 32 bytes), the last one shorter; none for no data.
std::vector<QByteArray> chunkPayloads(const QByteArray& data);
