// Desktop entries are written by every installed package and by users: any
// bytes must read without fault, and what the reader makes of the Exec line
// must split without fault too.
#include "FuzzSupport.h"

#include "platform/xdg/TLXdg.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/fuzz.desktop");
    if (!fuzzsupport::WriteBytes(path, reinterpret_cast<const char *>(bytes), size))
        std::abort();
    TXdgDesktopEntry entry;
    const bool read = XdgReadDesktopEntry(path, entry);
    const auto group = XdgReadKeyFileGroup(path, QStringLiteral("Desktop Entry"));
    if (read != !group.isEmpty())
        std::abort();
    if (read) {
        const QStringList argv = XdgSplitExec(XdgUnescapeValue(entry.Exec));
        for (const QString &a : argv)
            (void)a.size();
        (void)XdgSplitExec(entry.Exec);
        (void)XdgExecProgramPath(entry.Exec);
        for (const QString &m : entry.MimeTypes)
            if (m.isEmpty())
                std::abort(); // empty items are dropped
    }
    return 0;
}
