/*
 * Assembles a sign's image from one project record; the logo and message steps can fail, so they
 * run before the row bytes, height and brightness are filled in.
 */
#include "core/render/SignImageBuilder.h"

std::array<std::uint8_t, kRowCount> encodeRowAttributes(const Project& s)
{
    std::array<std::uint8_t, kRowCount> out{};
    for (int i = 0; i < kRowCount; ++i)
        out[i] = packRowAttributes(s.rows[i].effect, s.rows[i].speed, s.rows[i].blink != 0, s.rows[i].border != 0);
    return out;
}

std::array<std::uint8_t, kRowCount> encodeOverlays(const Project& s)
{
    std::array<std::uint8_t, kRowCount> out{};
    for (int i = 0; i < kRowCount; ++i) out[i] = s.rows[i].enabled ? std::uint8_t(s.rows[i].overlay) : 0;
    return out;
}

bool buildSignImage(const ProjectRecord& record, const LogoImages& logoImages, SignImage& out, UserMessage* error)
{
    // Clears what an earlier build left in out: anyOverlayChosen is only ever set to true below,
    // so a stale true would survive.
    out = SignImage();
    if (!buildLogoData(record, logoImages, record.brightnessThreshold, out.logo, error)) return false;
    if (!buildMessageData(record, out.message, error)) {
        // The logo data is already in out by now; the reset keeps a half-built image from the
        // caller.
        out = SignImage();
        return false;
    }
    out.rowAttributes = encodeRowAttributes(record);
    out.overlays = encodeOverlays(record);
    out.pixelHeight = std::uint8_t(effectivePixelHeight(record.pixelHeight));
    out.brightness = std::uint8_t(effectiveBrightness(record.brightness));
    // Looks at the record, not out.overlays, so disabled rows count: a disabled row with overlay 3
    // gives byte 0 yet still sets the flag.
    for (const MessageRow& row : record.rows)
        if (row.overlay != 0) out.anyOverlayChosen = true;
    return true;
}

SignImageSource signImageOf(const ProjectRecord& snapshot, const LogoImages& logoImages)
{
    // Captured by value, so the source can outlive both arguments.
    return [snapshot, logoImages](SignImage& out, UserMessage* refusal) {
        return buildSignImage(snapshot, logoImages, out, refusal);
    };
}
