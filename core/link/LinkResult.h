#pragma once
// The results of the link: of one frame exchange, of the retry loop and of a whole transfer.
enum LinkResult {
    LINK_OK = 0,         // acknowledged (or, when no reply is required, written)
    LINK_STOPPED = 1,    // Stop was pressed, or command 6 went unanswered in compatible mode
    LINK_NO_REPLY = 2,   // no byte arrived within the read time-out
    LINK_BAD_REPLY = 3,  // 1 to 3 bytes arrived, or the echo, status or checksum was wrong
    LINK_IO_ERROR = 4,   // the write failed or was short, or the read failed
};
