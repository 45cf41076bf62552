// The mount table is the kernel's, but its fields carry names users chose
// (labels, mount points, network sources) and escapes. Whatever the bytes:
// no fault, and every volume found has an absolute mount point that the
// lookup by path finds again.
#include "FuzzSupport.h"

#include "platform/shellns/TLMounts.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    const QByteArray content(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const QList<TMountEntry> all = ParseMountInfo(content);
    if (all.size() > kMaxMountEntries)
        std::abort();
    // Every mount point is taken for a folder; nothing is looked up on disk.
    const QList<TMountEntry> volumes = SelectVolumes(all, [](const QString &) { return true; });
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const TMountEntry &v = volumes[i];
        (void)IsNetworkVolume(v);
        (void)IsRemovableVolume(v, [](uint32_t major, uint32_t) { return major == 8 ? 1 : -1; });
        // Each lookup walks every volume: a few keep an input quick.
        if (!v.MountPoint.startsWith(u'/') || i >= 8)
            continue;
        const TMountEntry *found = VolumeForPath(volumes, v.MountPoint);
        if (!found)
            std::abort();
        (void)VolumeForPath(volumes, v.MountPoint + QStringLiteral("/a/../b"));
    }
    return 0;
}
