// Stored item-ID lists come from ini files that users and other programs may
// edit: the text form must never crash or yield a list that reads out of
// bounds, and every list it accepts must round-trip.
#include "foundation/libTLPIDLFcts.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    PItemIDList pidl = StringToPIDL(text);
    if (pidl) {
        // Walk it the way every caller does.
        int n = 0;
        for (PCItemIDList p = pidl; !ILIsEmpty(p); p = ILGetNext(p))
            n += ILElementKind(p);
        (void)n;
        PItemIDList again = StringToPIDL(PIDLToString(pidl));
        if (!ILIsEqual(pidl, again))
            std::abort();
        ILFree(again);
        ILFree(pidl);
    }
    PItemIDList raw = ILFromBytes(text);
    if (raw && ILToBytes(raw) != text)
        std::abort();
    ILFree(raw);
    return 0;
}
