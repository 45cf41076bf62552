// Drawings come from anywhere: whatever their bytes claim, reading the
// preview must not crash, read out of bounds or allocate without limit. A
// file that ends before the data it announces is a read error, not a fault.
#include "imaging/DWGView.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TDWGImageHolder holder;
    TDWGView view;
    view.SetTImage(&holder);
    try {
        view.ReadDWGFromBytes(bytes);
    } catch (const EStreamError &) {
        if (view.HasPreview())
            std::abort();
    }
    if (view.VersionLabel().isEmpty())
        std::abort();
    if (view.HasPreview() && (holder.Picture.isNull() || holder.Picture.width() != holder.Width ||
                              holder.Picture.height() != holder.Height))
        std::abort();
    return 0;
}
