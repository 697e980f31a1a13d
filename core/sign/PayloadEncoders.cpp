/*
 * Turns numbers into fixed-size byte blocks with plain arithmetic and no shared state.
 */
#include "core/sign/PayloadEncoders.h"

#include <algorithm>

std::array<std::uint8_t, 16> encodeRowLengths(const std::array<std::uint32_t, 8>& rowLengths)
{
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 8; ++i) {
        // 300 becomes 0x01, 0x2C; bits above the low 16 are dropped.
        out[2 * i] = std::uint8_t(rowLengths[i] >> 8);
        out[2 * i + 1] = std::uint8_t(rowLengths[i]);
    }
    return out;
}

std::uint8_t toBcd(int value)
{
    // 59 gives 0x59; the cap keeps the tens within one nibble, so 123 gives 0x93.
    const int tens = std::min(value / 10, 9);
    return std::uint8_t((tens << 4) | (value % 10));
}

std::array<std::uint8_t, 7> encodeDateTime(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    return {toBcd(d.year() / 100), toBcd(d.year() % 100), toBcd(d.month()),  toBcd(d.day()),
            toBcd(tm.hour()),      toBcd(tm.minute()),    toBcd(tm.second())};
}
