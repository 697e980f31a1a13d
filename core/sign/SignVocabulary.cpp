/*
 * Maps overlay kinds and effect indices to text through switches and tables, and packs or unpacks
 * the attribute byte with shifts and masks. The functions keep no state, so they can be called in
 * any order.
 */
#include "core/sign/SignVocabulary.h"

QString overlayPlaceholder(OverlayKind kind)
{
    switch (kind) {
    case OverlayKind::ClockSeconds: return QStringLiteral("88:88:88");
    case OverlayKind::ClockMinutes: return QStringLiteral("88:88");
    case OverlayKind::DateYearFirst:
    case OverlayKind::DateDayFirst: return QStringLiteral("8888-88-88");
    default: return QString();
    }
}

QString overlayTimeFormat(OverlayKind kind, bool colonShown)
{
    switch (kind) {
    case OverlayKind::ClockSeconds: return QStringLiteral("HH:mm:ss");
    // The blank takes the colon's place, so the text keeps five characters in both phases.
    case OverlayKind::ClockMinutes: return colonShown ? QStringLiteral("HH:mm") : QStringLiteral("HH mm");
    case OverlayKind::DateYearFirst: return QStringLiteral("yyyy-MM-dd");
    case OverlayKind::DateDayFirst: return QStringLiteral("dd-MM-yyyy");
    default: return QString();
    }
}

QString overlayName(int index)
{
    const Overlay o = decodeOverlay(index);
    // Both tables are indexed by enum value and must keep the enums' order: index 5 decodes to
    // ClockMinutes and Right, giving "clock hh:mm right".
    static const char* const kinds[] = {"none", "clock hh:mm:ss", "clock hh:mm", "date y-m-d", "date d-m-y", "logo"};
    static const char* const places[] = {"left", "right", "centre"};
    if (o.kind == OverlayKind::None) return QString::fromLatin1(kinds[0]);
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[int(o.kind)]), QLatin1String(places[int(o.place)]));
}

const char* effectName(int effect)
{
    static const char* const names[kEffectCount] = {"move up", "move down", "move left", "move right",
                                                    "static",  "reserved",  "snow",      "split"};
    // The mask keeps the lookup inside the eight names: 8 wraps to "move up".
    return names[effect & 7];
}

// Effect 6, speed index 3 and flag1 alone give 0x06 | 0x30 | 0x08 = 0x3E.
std::uint8_t packRowAttributes(int effect, int speedIndex, bool flag1, bool flag2)
{
    std::uint8_t b = std::uint8_t(effect);
    b |= std::uint8_t(speedIndex << 4);
    if (flag1) b |= kAttrFlag1Bit;
    if (flag2) b |= kAttrFlag2Bit;
    return b;
}

RowAttributes unpackRowAttributes(std::uint8_t byte)
{
    return RowAttributes{byte & 7, (byte >> 4) & 7, (byte & kAttrFlag1Bit) != 0, (byte & kAttrFlag2Bit) != 0};
}
