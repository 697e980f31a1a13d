#pragma once
// The byte blocks of the sign's commands that are worked out from numbers: the row lengths and
// the date and time. The download transfer, the clock sync and the export file use them.

#include <QDateTime>

#include <array>
#include <cstdint>

// Each row's bytes per pixel line as a 16-bit big-endian value.
std::array<std::uint8_t, 16> encodeRowLengths(const std::array<std::uint32_t, 8>& rowLengths);

// Century, year in the century, month, day, hour, minute, second, each as packed BCD
// (tens digit, at most 9, in the high nibble).
std::array<std::uint8_t, 7> encodeDateTime(const QDateTime& localTime);

// One value as packed BCD.
std::uint8_t toBcd(int value);
