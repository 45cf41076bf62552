/*
 * Builds, walks, compares and checks item-ID lists held as single heap blocks. The walkers step
 * from one byte count to the next until they read a zero count; they take no length, so a list
 * must be well formed before it reaches them. ILFromBytes makes that check for outside data.
 * Functions that return a non-const list allocate a new block for the caller to free with ILFree,
 * except ILGetNext and ILFindLastID, which point into their argument.
 */
#include "platform/shellns/TLItemIDList.h"

#include <cstdlib>
#include <cstring>

namespace {

inline const uint8_t *Bytes(PCItemIDList p)
{
    // Counts are read bytewise, since an element of odd length puts the next one at an odd
    // address.
    return reinterpret_cast<const uint8_t *>(p);
}

inline uint16_t ReadCb(const uint8_t *b)
{
    // Low byte first on any machine: bytes 13 00 (hex) give 19.
    return uint16_t(b[0] | (b[1] << 8));
}

inline void WriteCb(uint8_t *b, uint16_t cb)
{
    b[0] = uint8_t(cb & 0xFF);
    b[1] = uint8_t(cb >> 8);
}

PItemIDList Alloc(size_t size)
{
    return static_cast<PItemIDList>(std::malloc(size));
}

// Size of the list up to (not including) its terminator.
uint32_t ContentSize(PCItemIDList pidl)
{
    uint32_t size = 0;
    for (const uint8_t *b = Bytes(pidl); ReadCb(b) != 0; b += ReadCb(b))
        size += ReadCb(b);
    return size;
}

} // namespace

uint16_t ILElementSize(PCItemIDList pidl)
{
    return pidl ? ReadCb(Bytes(pidl)) : 0;
}

PCItemIDList ILGetNext(PCItemIDList pidl)
{
    const uint16_t cb = ILElementSize(pidl);
    if (cb == 0)
        return nullptr;
    // May point at the terminator, which is an empty list and not nullptr.
    return reinterpret_cast<PCItemIDList>(Bytes(pidl) + cb);
}

PItemIDList ILGetNext(PItemIDList pidl)
{
    return const_cast<PItemIDList>(ILGetNext(static_cast<PCItemIDList>(pidl)));
}

uint32_t ILGetSize(PCItemIDList pidl)
{
    return pidl ? ContentSize(pidl) + 2 : 0;
}

int ILGetCount(PCItemIDList pidl)
{
    int n = 0;
    // ILElementSize answers 0 for nil too, so nil counts as no elements.
    for (PCItemIDList p = pidl; ILElementSize(p) != 0; p = ILGetNext(p))
        ++n;
    return n;
}

bool ILIsEmpty(PCItemIDList pidl)
{
    return ILElementSize(pidl) == 0;
}

PItemIDList ILClone(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    const uint32_t size = ILGetSize(pidl);
    PItemIDList copy = Alloc(size);
    std::memcpy(copy, pidl, size);
    return copy;
}

PItemIDList ILCreateEmpty()
{
    PItemIDList p = Alloc(2);
    WriteCb(reinterpret_cast<uint8_t *>(p), 0);
    return p;
}

PItemIDList ILCloneFirst(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    const uint16_t cb = ILElementSize(pidl);
    // For an empty list cb is 0 and the copy is just the terminator.
    PItemIDList copy = Alloc(size_t(cb) + 2);
    std::memcpy(copy, pidl, cb);
    WriteCb(reinterpret_cast<uint8_t *>(copy) + cb, 0);
    return copy;
}

PItemIDList ILCombine(PCItemIDList parent, PCItemIDList child)
{
    if (!parent && !child)
        return nullptr;
    if (!parent)
        return ILClone(child);
    if (!child)
        return ILClone(parent);
    // The parent goes in without its terminator and the child brings its own: a 7-byte parent (one
    // 5-byte element) and a 6-byte child give 5 + 6 = 11 bytes.
    const uint32_t a = ContentSize(parent);
    const uint32_t b = ILGetSize(child);
    PItemIDList out = Alloc(size_t(a) + b);
    std::memcpy(out, parent, a);
    std::memcpy(reinterpret_cast<uint8_t *>(out) + a, child, b);
    return out;
}

PCItemIDList ILFindLastID(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    PCItemIDList last = pidl;
    for (PCItemIDList p = pidl; ILElementSize(p) != 0; p = ILGetNext(p))
        last = p;
    return last;
}

PItemIDList ILFindLastID(PItemIDList pidl)
{
    return const_cast<PItemIDList>(ILFindLastID(static_cast<PCItemIDList>(pidl)));
}

bool ILRemoveLastID(PItemIDList pidl)
{
    if (ILIsEmpty(pidl))
        return false;
    // Overwriting the last element's count with zero makes it the new terminator. The block keeps
    // its size; ILGetSize reports the shorter list.
    WriteCb(reinterpret_cast<uint8_t *>(ILFindLastID(pidl)), 0);
    return true;
}

bool ILIsEqual(PCItemIDList a, PCItemIDList b)
{
    // Two nils are equal, but nil differs from the empty list.
    if (!a || !b)
        return a == b;
    const uint32_t sa = ILGetSize(a);
    return sa == ILGetSize(b) && std::memcmp(a, b, sa) == 0;
}

bool ILIsParent(PCItemIDList parent, PCItemIDList child, bool immediate)
{
    if (!parent || !child)
        return false;
    PCItemIDList p = parent, c = child;
    while (ILElementSize(p) != 0) {
        const uint16_t cb = ILElementSize(p);
        // A child that ends first shows size 0 here and fails the test. An empty parent skips the
        // loop, so the Desktop is an ancestor of every non-empty list.
        if (cb != ILElementSize(c) || std::memcmp(p, c, cb) != 0)
            return false;
        p = ILGetNext(p);
        c = ILGetNext(c);
    }
    if (ILIsEmpty(c))
        return false; // equal lists: not a parent
    // c is now the first element beyond the parent; a direct child has nothing after it.
    return !immediate || ILIsEmpty(ILGetNext(c));
}

void ILFree(PItemIDList pidl)
{
    std::free(pidl);
}

PItemIDList ILCreateElement(TItemKind kind, const QByteArray &payload)
{
    const size_t cb = 2 + 1 + size_t(payload.size());
    // The count must fit 16 bits, which leaves at most 65532 payload bytes after the count and the
    // kind.
    if (cb > 0xFFFF)
        return nullptr;
    PItemIDList p = Alloc(cb + 2);
    auto *b = reinterpret_cast<uint8_t *>(p);
    WriteCb(b, uint16_t(cb));
    b[2] = kind;
    if (!payload.isEmpty())
        std::memcpy(b + 3, payload.constData(), size_t(payload.size()));
    WriteCb(b + cb, 0);
    return p;
}

PItemIDList ILCreateVirtualFolder(const QUuid &guid)
{
    return ILCreateElement(ikVirtualFolder, guid.toRfc4122());
}

TItemKind ILElementKind(PCItemIDList element)
{
    return ILElementSize(element) >= 3 ? TItemKind(Bytes(element)[2]) : TItemKind(0);
}

QByteArray ILElementPayload(PCItemIDList element)
{
    const uint16_t cb = ILElementSize(element);
    if (cb < 3)
        return {};
    return QByteArray(reinterpret_cast<const char *>(Bytes(element) + 3), cb - 3);
}

QUuid ILElementGuid(PCItemIDList element)
{
    // 2 count bytes, 1 kind byte and 16 GUID bytes: other sizes give a null GUID.
    if (ILElementKind(element) != ikVirtualFolder || ILElementSize(element) != 3 + 16)
        return {};
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(Bytes(element) + 3), 16));
}

QByteArray ILToBytes(PCItemIDList pidl)
{
    if (!pidl)
        return {};
    return QByteArray(reinterpret_cast<const char *>(pidl), qsizetype(ILGetSize(pidl)));
}

bool ILIsValidBytes(const char *data, size_t size)
{
    const auto *b = reinterpret_cast<const uint8_t *>(data);
    size_t pos = 0;
    for (;;) {
        // pos never passes size, because each count is checked against the rest before it is
        // added; the subtraction cannot wrap.
        if (size - pos < 2)
            return false; // no room for a count or the terminator
        const uint16_t cb = ReadCb(b + pos);
        if (cb == 0)
            return pos + 2 == size; // the terminator must end the data
        if (cb < 2 || cb > size - pos)
            return false;
        pos += cb;
    }
}

PItemIDList ILFromBytes(const QByteArray &bytes)
{
    // Empty input fails this check as well: even the empty list needs its two terminator bytes.
    if (!ILIsValidBytes(bytes.constData(), size_t(bytes.size())))
        return nullptr;
    PItemIDList p = Alloc(size_t(bytes.size()));
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    return p;
}

void ILFreeArray(TIDListArray &lists)
{
    for (PItemIDList p : lists)
        ILFree(p);
    lists.clear();
}
