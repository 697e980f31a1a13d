#include "core/render/SignImageBuilder.h"

std::array<std::uint8_t, kRowCount> EncodeRowAttributes(const ProjectState& s)
{
    std::array<std::uint8_t, kRowCount> out{};
    for (int i = 0; i < kRowCount; ++i)
        out[i] = PackRowAttributes(s.m_nEffect[i], s.m_nSpeed[i], s.m_bAttrFlag1[i] != 0, s.m_bAttrFlag2[i] != 0);
    return out;
}

std::array<std::uint8_t, kRowCount> EncodeOverlays(const ProjectState& s)
{
    std::array<std::uint8_t, kRowCount> out{};
    for (int i = 0; i < kRowCount; ++i) out[i] = s.m_bRowEnabled[i] ? std::uint8_t(s.m_nOverlay[i]) : 0;
    return out;
}

bool BuildSignImage(const CMessageTable& table, const LogoImages& logoImages, SignImage& out, UserMessage* error)
{
    out = SignImage();
    if (!BuildLogoData(table, logoImages, table.m_byBrightnessThreshold, out.logo, error)) return false;
    if (!BuildMessageData(table, out.message, error)) {
        out = SignImage();
        return false;
    }
    out.rowAttributes = EncodeRowAttributes(table);
    out.overlays = EncodeOverlays(table);
    out.pixelHeight = std::uint8_t(EffectivePixelHeight(table.m_nPixelHeight));
    out.brightness = std::uint8_t(EffectiveBrightness(table.m_nBrightness));
    for (int overlay : table.m_nOverlay)
        if (overlay != 0) out.anyOverlayChosen = true;
    return true;
}

SignImageSource SignImageOf(const CMessageTable& snapshot, const LogoImages& logoImages)
{
    return [snapshot, logoImages](SignImage& out, UserMessage* refusal) {
        return BuildSignImage(snapshot, logoImages, out, refusal);
    };
}
