#pragma once
// What the agent sends that no topic carried as bytes: a dark sign, and the identity of an image
// it made (a text drawn, a brightness of the sign's own), so that a sign that confirmed an image
// is not sent it again, also after a restart.
#include "core/sign/SignImage.h"

#include <QString>

// One static row of dark dots, nothing over it: what a sign switched off shows.
SignImage darkSignImage(int pixelHeight);

// The SHA-256 (hexadecimal) of the image's code.bin at a fixed moment: the same bytes, the same identity.
QString signImageIdentity(const SignImage& image);
