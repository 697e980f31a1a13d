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

bool buildSignImage(const ProjectRecord& table, const LogoImages& logoImages, SignImage& out, UserMessage* error)
{
    out = SignImage();
    if (!buildLogoData(table, logoImages, table.brightnessThreshold, out.logo, error)) return false;
    if (!buildMessageData(table, out.message, error)) {
        out = SignImage();
        return false;
    }
    out.rowAttributes = encodeRowAttributes(table);
    out.overlays = encodeOverlays(table);
    out.pixelHeight = std::uint8_t(effectivePixelHeight(table.pixelHeight));
    out.brightness = std::uint8_t(effectiveBrightness(table.brightness));
    for (const MessageRow& row : table.rows)
        if (row.overlay != 0) out.anyOverlayChosen = true;
    return true;
}

SignImageSource signImageOf(const ProjectRecord& snapshot, const LogoImages& logoImages)
{
    return [snapshot, logoImages](SignImage& out, UserMessage* refusal) {
        return buildSignImage(snapshot, logoImages, out, refusal);
    };
}
