#pragma once
// The decoding work a signature picture asks for, told from its bytes before any decoder runs:
// the same rule and the same words as the back ends, which refuse such a picture at signing.
// A progressive JPEG is rendered once for every scan it holds, a PNG's pixel data costs for
// every chunk it comes in, a GIF's blocks the same; a file of a few kilobytes can ask for hours.
// Pictures that carry a JPEG or a PNG inside (a BMP, a TIFF) are counted the same.

#include <QByteArray>
#include <QString>

constexpr int kMaxJpegScans = 128;
constexpr int kMaxPngChunks = 32768;
constexpr int kMaxGifBlocks = 262144;

// The back ends' refusal of the picture in bytes, or the empty text when they take it (a file
// cut short or not a picture is left for the reader to refuse).
QString PictureCostRefusal(const QByteArray& bytes);
