// Entry names inside an archive come from whoever made it. Every extraction
// maps them through one rule, and whatever the name, the place it gives is
// inside the folder the user chose (or the name is refused): checked here
// lexically on the bytes the kernel will see, independently of the rule.
#include "FuzzSupport.h"

#include "platform/nativefs/TLNativePath.h"
#include "vfs/uArcPathSafety.h"

#include <cstdint>
#include <cstdlib>

namespace {

const size_t kMaxInput = 4096;

const char *const kDestinations[] = {"/tmp/dest", "/tmp/dest/", "/", "/tmp/./x/../dest", "/tmp//dest//sub"};

[[noreturn]] void Fail(const char *why, const QString &dest, const QString &entry, const QString &path)
{
    std::fprintf(stderr, "%s\n  destination %s\n  entry %s\n  path %s\n", why,
                 ToNativePath(dest).toHex(' ').constData(),
                 QByteArray(reinterpret_cast<const char *>(entry.utf16()), entry.size() * 2).toHex(' ').constData(),
                 ToNativePath(path).toHex(' ').constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const uint8_t control = bytes[0];
    const char *data = reinterpret_cast<const char *>(bytes + 1);
    const qsizetype length = qsizetype(size - 1);
    // 7-Zip hands names over as UTF-16; tar and zip names are bytes.
    const QString entry =
        (control & 0x80) ? QString(reinterpret_cast<const QChar *>(data), length / 2) : FromNativePath(data, length);
    const int drop = control & 3;
    const QString dest = QString::fromLatin1(kDestinations[(control >> 2) % std::size(kDestinations)]);
    const QString cleanDest = LexicallyNormalAbsolutePath(dest);

    const TArchiveEntryPlace place = PlaceArchiveEntry(dest, entry, drop);
    switch (place.How) {
    case TArchiveEntryPlacement::Refused:
        if (!place.Path.isEmpty())
            Fail("refused with a path", dest, entry, place.Path);
        return 0;
    case TArchiveEntryPlacement::Root:
        if (place.Path != cleanDest)
            Fail("root is not the destination", dest, entry, place.Path);
        return 0;
    case TArchiveEntryPlacement::Kept:
    case TArchiveEntryPlacement::Mapped:
        break;
    }
    // Strictly below the destination, on the bytes the kernel will see:
    // the destination's bytes, then components none of which is empty, "."
    // or "..".
    const QByteArray native = ToNativePath(place.Path);
    QByteArray base = ToNativePath(cleanDest);
    if (!base.endsWith('/'))
        base += '/';
    if (!native.startsWith(base) || native.size() == base.size())
        Fail("not below the destination", dest, entry, place.Path);
    for (const QByteArray &component : native.mid(base.size()).split('/'))
        if (component.isEmpty() || component == "." || component == "..")
            Fail("a component climbs or is empty", dest, entry, place.Path);
    if (!IsPathInsideFolder(dest, place.Path))
        Fail("the containment test disagrees", dest, entry, place.Path);
    if (MapArchivePathInside(dest, entry) != PlaceArchiveEntry(dest, entry).Path &&
        PlaceArchiveEntry(dest, entry).How != TArchiveEntryPlacement::Root)
        Fail("the two roads differ", dest, entry, place.Path);
    return 0;
}
