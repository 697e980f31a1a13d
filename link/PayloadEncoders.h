#pragma once
// The byte blocks the sign receives: row attributes, overlays, row lengths, date and time.
// The download transfer, the clock synchronisation and the export file all use them.
#include "table/MessageTable.h"

#include <QDateTime>

#include <array>
#include <cstdint>

// Byte i for row i, enabled or not: bits 0-2 the effect index, bit 3 the first flag, bits 4-6
// the speed index, bit 7 the second flag.
std::array<std::uint8_t, 8> EncodeRowAttributes(const ProjectState& state);

// Byte i: the overlay index of row i when the row is enabled, else 0.
std::array<std::uint8_t, 8> EncodeOverlays(const ProjectState& state);

// Each row's bytes per pixel line as a 16-bit big-endian value.
std::array<std::uint8_t, 16> EncodeRowLengths(const std::array<std::uint32_t, 8>& rowLengths);

// Century, year in the century, month, day, hour, minute, second, each as packed BCD
// (tens digit, at most 9, in the high nibble).
std::array<std::uint8_t, 7> EncodeDateTime(const QDateTime& localTime);

// One value as packed BCD.
std::uint8_t ToBcd(int value);
