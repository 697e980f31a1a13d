#pragma once
// A BMP/DIB decoder of our own, so that every picture gives defined dots: a file either decodes
// to exactly the pixels an image viewer shows, or it is unreadable. Nothing is ever taken from
// memory the decoder did not write.
//
// read: the Windows headers (12-byte OS/2 core, 40-byte info, the 52/56-byte variants, V4, V5);
// 1, 4 and 8 bits with a palette (a palette shorter than the depth allows is taken as it is;
// an index past its end is black); 16 and 32 bits plain or with BITFIELDS masks of any width
// (each channel scaled to 8 bits); 24 bits; RLE8 and RLE4. pixels an RLE stream skips (a delta,
// an early end of line or of the picture) take palette colour 0, as viewers show them. Alpha is
// ignored: the sign has none.
//
// unreadable: no BM signature, a header or palette cut short, a size of 0 or beyond the limits
// below, pixel data shorter than the size needs, an RLE run that leaves its line or the picture,
// an RLE stream that ends without its end mark, a compression or depth of another kind.
#include "core/settings/Catalogue.h"

#include <QByteArray>
#include <QImage>
#include <QString>

struct DecodedBitmap {
    QImage top;     // the top lines (at most keepLines), RGB32; null when unreadable
    int width = 0;  // the picture's width and height as declared; 0 when unreadable
    int height = 0;
    UserMessage error;  // why it is unreadable

    bool ok() const { return width > 0; }
};

// The largest picture taken: wider or taller than this is unreadable. Checked before anything is
// allocated, as is the pixel data's size against the file's.
constexpr int kMaxBitmapSide = 65535;
// The largest file read as a picture.
constexpr qint64 kMaxBitmapFileBytes = 64 * 1024 * 1024;

// Decodes the file's bytes, keeping the top keepLines lines (the sign shows at most 16).
DecodedBitmap decodeBmp(const QByteArray& file, int keepLines = 16);
