#pragma once
// A project's sign image: the logo data, the message data, the row attributes and overlays,
// pixel height and brightness, built once from one snapshot of the record.
#include "core/render/LogoDataBuilder.h"
#include "core/render/MessageDataBuilder.h"
#include "core/sign/SignImage.h"

#include <array>
#include <cstdint>

// Byte i for row i, enabled or not: bits 0-2 the effect index, bit 3 the first flag, bits 4-6
// the speed index, bit 7 the second flag.
std::array<std::uint8_t, kRowCount> encodeRowAttributes(const Project& state);

// Byte i: the overlay index of row i when the row is enabled, else 0.
std::array<std::uint8_t, kRowCount> encodeOverlays(const Project& state);

// Builds the logo data, then the message data, from the record (a snapshot freshly taken from
// the form) and the logo pictures. Fails with the builders' messages.
bool buildSignImage(const ProjectRecord& record, const LogoImages& logoImages, SignImage& out, UserMessage* error);

// A source that builds the image from copies of the snapshot and the logo pictures when the
// transfer asks for it (on the transfer's own thread).
SignImageSource signImageOf(const ProjectRecord& snapshot, const LogoImages& logoImages);
