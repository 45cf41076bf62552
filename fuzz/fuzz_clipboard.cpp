// Files pasted or dropped from other programs arrive as text/uri-list,
// x-special/gnome-copied-files and our own item-ID list type, written by
// whoever owns the clipboard. Whatever the bytes: read without fault, and
// every item taken is a list the rest of the program can walk and free.
#include "FuzzSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/uClipboardFiles.h"

#include <QMimeData>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1 || size > 16 * 1024)
        return 0;
    const uint8_t control = bytes[0];
    const QByteArray input(reinterpret_cast<const char *>(bytes + 1), qsizetype(size - 1));
    QMimeData data;
    switch (control % 3) {
    case 0:
        data.setData(QStringLiteral("text/uri-list"), input);
        break;
    case 1: {
        // "copy" or "cut", then the URIs, one a line.
        data.setData(QStringLiteral("x-special/gnome-copied-files"), input);
        const qsizetype nl = input.indexOf('\n');
        data.setData(QStringLiteral("text/uri-list"), nl < 0 ? QByteArray() : input.mid(nl + 1));
        break;
    }
    default:
        data.setData(QString::fromLatin1(kTLPIDLListMimeType), input);
        break;
    }
    (void)UriListLines(input);
    TIDListArray lists;
    bool cut = false;
    const bool any = ReadFilesMimeData(data, lists, &cut);
    if (any != !lists.empty())
        std::abort();
    for (PItemIDList p : lists) {
        if (!p)
            std::abort();
        int n = 0;
        for (PCItemIDList q = p; !ILIsEmpty(q); q = ILGetNext(q))
            n += ILElementKind(q);
        (void)n;
    }
    ILFreeArray(lists);
    return 0;
}
