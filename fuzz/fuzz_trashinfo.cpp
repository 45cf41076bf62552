// A .trashinfo is written by whichever program trashed the item, or by
// anyone who can write to a volume's trash folder. The listing reads it
// through the same road the panel takes; whatever the bytes, the original
// path it yields (where a restore would write) is absolute and never climbs
// with "..", and a path stored relative stays on its volume.
#include "FuzzSupport.h"

#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLTrash.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// A volume in the work folder with its own trash folder holding one item.
const QString &Volume()
{
    static const QString volume = [] {
        const QString top = fuzzsupport::WorkFolder() + QStringLiteral("/vol");
        // Only this volume's trash is listed: no home trash.
        qputenv("XDG_DATA_HOME", QFile::encodeName(fuzzsupport::WorkFolder() + QStringLiteral("/nohome")));
        const QString trash = top + QStringLiteral("/.Trash-") + QString::number(::getuid());
        if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")) ||
            !fuzzsupport::WriteBytes(trash + QStringLiteral("/files/item"), "x", 1))
            std::abort();
        return top;
    }();
    return volume;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    const QString top = Volume();
    const QString info =
        top + QStringLiteral("/.Trash-") + QString::number(::getuid()) + QStringLiteral("/info/item.trashinfo");
    if (!fuzzsupport::WriteBytes(info, reinterpret_cast<const char *>(bytes), size))
        std::abort();
    const QList<TTrashEntry> entries = ListTrash({top});
    if (entries.size() != 1)
        std::abort();
    const TTrashEntry &e = entries.first();
    if (e.OriginalPath.isEmpty()) {
        if (e.DeletionDate.isValid())
            std::abort();
        return 0;
    }
    const QByteArray path = ToNativePath(e.OriginalPath);
    if (!path.startsWith('/') || path.contains('\0'))
        std::abort();
    for (const QByteArray &part : path.split('/'))
        if (part == "..")
            std::abort();
    return 0;
}
