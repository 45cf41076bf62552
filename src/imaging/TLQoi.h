// A decoder for QOI pictures ("Quite OK Image" format). Qt has no reader for
// them, and the format is small enough to decode ourselves. The bytes come
// from files on disk, so every size is checked before it is trusted.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

struct TQoiHeader
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t Channels = 0;   // 3 RGB, 4 RGBA
    uint8_t Colorspace = 0; // 0 sRGB with linear alpha, 1 all linear
};

constexpr int kQoiHeaderSize = 14;
// Past this the picture is refused, however much memory the caller allows.
constexpr uint64_t kQoiMaxPixels = 400'000'000;

// Reads the 14-byte header; false when data is too short, the magic is wrong
// or a field is out of range (zero width or height, channels not 3 or 4,
// colour space not 0 or 1).
bool QoiReadHeader(const QByteArray &data, TQoiHeader &header);

// Decodes a whole file's bytes into Format_ARGB32 (straight alpha), or
// Format_RGB32 for RGB pictures. A null image when the header is invalid, the
// picture has more than kQoiMaxPixels or needs more than maxImageBytes, or
// the data ends before every pixel is known. Never reads outside data.
QImage QoiDecode(const QByteArray &data, qint64 maxImageBytes = qint64(256) * 1024 * 1024);
