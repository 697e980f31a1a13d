#pragma once
// Everything a download sends and an export writes, as bytes: the logo data, the message data,
// the row attributes and overlays, pixel height and brightness. Only the date and time are taken
// later, when they are encoded. The link sends an image without knowing how it was made; the
// render layer builds one from a project (SignImageBuilder.h).
#include "core/settings/Catalogue.h"
#include "core/sign/SignVocabulary.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>

using RowLengths = std::array<std::uint32_t, kRowCount>;

struct LogoData {
    QByteArray bytes;                // B x h bytes; empty when no logo is used
    std::uint32_t bytesPerLine = 0;  // B
};

struct MessageData {
    QByteArray bytes;  // T bytes; empty when T is 0
    RowLengths rowLengths{};
};

struct SignImage {
    LogoData logo;
    MessageData message;
    std::array<std::uint8_t, kRowCount> rowAttributes{};
    std::array<std::uint8_t, kRowCount> overlays{};
    std::uint8_t pixelHeight = 16;
    std::uint8_t brightness = 3;
    // Whether any row (enabled or not) has an overlay chosen.
    bool anyOverlayChosen = false;

    // No message data and no overlay chosen in any row: nothing worth sending.
    bool isEmpty() const { return message.bytes.isEmpty() && !anyOverlayChosen; }
};

// Where a transfer gets its image once the port is open: builds it (or hands over one built
// already) into out, or fails with what to tell the user.
using SignImageSource = std::function<bool(SignImage& out, UserMessage* refusal)>;

// The source of an image built already: it hands over image (its bytes shared, not copied), which
// must outlive the source.
inline SignImageSource builtImage(const SignImage& image)
{
    return [&image](SignImage& out, UserMessage*) {
        out = image;
        return true;
    };
}
