#pragma once
// The words the sign and this program share about a row: the entry effects, the overlays (what
// an overlay index shows and where), the speed, and the row attribute byte that carries effect,
// speed and the two flags. The encoders, the preview, render, the transfer and the simulator all
// read and write these through here, so a meaning is written down once.
#include <QString>

#include <cstdint>

// The rows a sign holds.
constexpr int kRowCount = 8;

// Entry effects, by their index in a row's effect list and in the attribute byte.
enum SignEffect {
    kEffectMoveUp = 0,
    kEffectMoveDown = 1,
    kEffectMoveLeft = 2,
    kEffectMoveRight = 3,
    kEffectStatic = 4,
    kEffectReserved = 5,
    kEffectSnow = 6,
    kEffectSplit = 7,
};
constexpr int kEffectCount = 8;
constexpr int kSpeedCount = 8;  // speed indices 0..7 are speeds 1..8

// What an overlay index shows: indices 1..15 come in groups of three (left, right, centre).
enum class OverlayKind { None, ClockSeconds, ClockMinutes, DateYearFirst, DateDayFirst, Logo };
enum class OverlayPlace { Left, Right, Centre };
constexpr int kOverlayCount = 16;

struct Overlay {
    OverlayKind kind = OverlayKind::None;
    OverlayPlace place = OverlayPlace::Left;

    constexpr bool isClock() const { return kind == OverlayKind::ClockSeconds || kind == OverlayKind::ClockMinutes; }
    constexpr bool isDate() const { return kind == OverlayKind::DateYearFirst || kind == OverlayKind::DateDayFirst; }
    constexpr bool isText() const { return isClock() || isDate(); }
    constexpr bool isLogo() const { return kind == OverlayKind::Logo; }
};

// The overlay of an index; 0, a negative index (no selection) and anything above 15 are none.
constexpr Overlay decodeOverlay(int index)
{
    if (index < 1 || index >= kOverlayCount) return Overlay();
    return Overlay{OverlayKind((index - 1) / 3 + 1), OverlayPlace((index - 1) % 3)};
}

constexpr bool isClockOverlay(int index) { return decodeOverlay(index).isClock(); }
constexpr bool isDateOverlay(int index) { return decodeOverlay(index).isDate(); }
constexpr bool isLogoOverlay(int index) { return decodeOverlay(index).isLogo(); }

// The text a clock or date overlay measures its width by ("88:88:88", "88:88", "8888-88-88").
QString overlayPlaceholder(OverlayKind kind);
// The QDateTime format of a clock or date overlay. A minutes clock shows its colon or a blank.
QString overlayTimeFormat(OverlayKind kind, bool colonShown = true);
// A short English name ("clock hh:mm:ss right"), for the simulator's and the command line's text.
QString overlayName(int index);
const char* effectName(int effect);

// The row attribute byte: bits 0-2 the effect index, bit 3 the first flag (blink), bits 4-6 the
// speed index, bit 7 the second flag (border).
struct RowAttributes {
    int effect = 0;      // 0..7
    int speedIndex = 0;  // 0..7, speed speedIndex + 1
    bool flag1 = false;
    bool flag2 = false;

    int speed() const { return speedIndex + 1; }
};

constexpr std::uint8_t kAttrFlag1Bit = 0x08;
constexpr std::uint8_t kAttrFlag2Bit = 0x80;

// Packs as the transfer does: the effect index as the whole byte, the speed index shifted left by
// four, then the flags added (values outside 0..7 spill into the neighbouring bits, as they do on
// the wire).
std::uint8_t packRowAttributes(int effect, int speedIndex, bool flag1, bool flag2);
RowAttributes unpackRowAttributes(std::uint8_t byte);
