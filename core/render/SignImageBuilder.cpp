#include "core/render/SignImageBuilder.h"

std::array<std::uint8_t, kRowCount> EncodeRowAttributes(const Project& s)
{
    std::array<std::uint8_t, kRowCount> out{};
    for (int i = 0; i < kRowCount; ++i)
        out[i] =
            PackRowAttributes(s.rows[i].effect, s.rows[i].speed, s.rows[i].attrFlag1 != 0, s.rows[i].attrFlag2 != 0);
    return out;
}

std::array<std::uint8_t, kRowCount> EncodeOverlays(const Project& s)
{
    std::array<std::uint8_t, kRowCount> out{};
    for (int i = 0; i < kRowCount; ++i) out[i] = s.rows[i].enabled ? std::uint8_t(s.rows[i].overlay) : 0;
    return out;
}

bool BuildSignImage(const ProjectRecord& table, const LogoImages& logoImages, SignImage& out, UserMessage* error)
{
    out = SignImage();
    if (!BuildLogoData(table, logoImages, table.brightnessThreshold, out.logo, error)) return false;
    if (!BuildMessageData(table, out.message, error)) {
        out = SignImage();
        return false;
    }
    out.rowAttributes = EncodeRowAttributes(table);
    out.overlays = EncodeOverlays(table);
    out.pixelHeight = std::uint8_t(EffectivePixelHeight(table.pixelHeight));
    out.brightness = std::uint8_t(EffectiveBrightness(table.brightness));
    for (const MessageRow& row : table.rows)
        if (row.overlay != 0) out.anyOverlayChosen = true;
    return true;
}

SignImageSource SignImageOf(const ProjectRecord& snapshot, const LogoImages& logoImages)
{
    return [snapshot, logoImages](SignImage& out, UserMessage* refusal) {
        return BuildSignImage(snapshot, logoImages, out, refusal);
    };
}
