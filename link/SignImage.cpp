/*
 * Gathers the parts of a sign image from one record, running the two builders that can fail before
 * the plain encoders.
 */
#include "link/SignImage.h"

#include "link/PayloadEncoders.h"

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
    // Read from the record, not from out.overlays, where a disabled row's overlay is already 0.
    for (int overlay : table.m_nOverlay)
        if (overlay != 0) out.anyOverlayChosen = true;
    return true;
}
