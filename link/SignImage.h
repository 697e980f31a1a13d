#pragma once
// Everything a download sends and an export writes, built once from one snapshot of the
// record: the logo data, the message data, the row attributes and overlays, pixel height and
// brightness. Only the date and time are taken later, when they are encoded.
#include "encode/LogoDataBuilder.h"
#include "encode/MessageDataBuilder.h"

#include <array>
#include <cstdint>

struct SignImage {
    LogoData logo;
    MessageData message;
    std::array<std::uint8_t, 8> rowAttributes{};
    std::array<std::uint8_t, 8> overlays{};
    std::uint8_t pixelHeight = 16;
    std::uint8_t brightness = 3;
    // Whether any row (enabled or not) has an overlay chosen.
    bool anyOverlayChosen = false;

    // No message data and no overlay chosen in any row: nothing worth sending.
    bool isEmpty() const { return message.bytes.isEmpty() && !anyOverlayChosen; }
};

// Builds the logo data, then the message data, from the record (a snapshot freshly taken from
// the form) and the logo pictures. Fails with the builders' messages.
bool BuildSignImage(const CMessageTable& table, const LogoImages& logoImages, SignImage& out, UserMessage* error);
