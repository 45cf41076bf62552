// QOI pictures are decoded by our own code for thumbnails and the viewer:
// whatever the bytes, a picture of exactly the header's size in the
// promised format, or none; never a read outside the data.
#include "FuzzSupport.h"

#include "imaging/TLQoi.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(bytes), qsizetype(size));
    TQoiHeader header;
    const bool headerOk = QoiReadHeader(input, header);
    // A small allowance keeps every input quick; the decoder's own limit
    // is checked against it too.
    const QImage image = QoiDecode(input, 4 * 1024 * 1024);
    if (image.isNull())
        return 0;
    // RGB pictures come out opaque, as RGB32.
    const QImage::Format format = header.Channels == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (!headerOk || image.width() != int(header.Width) || image.height() != int(header.Height) ||
        image.format() != format || image.sizeInBytes() > 4 * 1024 * 1024)
        std::abort();
    return 0;
}
