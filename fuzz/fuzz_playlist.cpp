// Playlists come from anywhere: a download, a mail, a shared folder. The
// input's first byte picks the file's extension (so every reader and the
// detection by name are reached), the rest is the file. Opening it through
// the user's road, and through each reader directly, never crashes or
// hangs; every entry it yields is a streaming address, an absolute path, or
// a Windows path kept as written; nothing from outside the file (an
// external entity) ends up in it.
#include "FuzzSupport.h"

#include "media/MMProtocols.h"
#include "media/TLPlayListsMngr.h"
#include "platform/core/TLExceptions.h"

#include <cstdint>
#include <cstdlib>

namespace {

const char *const kExtensions[] = {".m3u", ".m3u8", ".bsl",   ".pls", ".asx", ".wax", ".wvx", ".xspf",
                                   ".wpl", ".zpl",  ".mpcpl", ".lap", ".xml", "",     ".txt", "."};

bool WindowsForm(const QString &e)
{
    return e.startsWith(QStringLiteral("\\\\")) || (e.size() >= 3 && e[1] == u':' && (e[2] == u'\\' || e[2] == u'/') &&
                                                    e[0].unicode() < 0x80 && e[0].isLetter());
}

void Check(const TTLPlaylistManager &m)
{
    for (int32_t i = 0; i < m.Count(); ++i) {
        const PTLPlaylistItem item = m.PlayListItem(i);
        if (!item || item->FilePath.trimmed().isEmpty())
            std::abort();
        const QString &e = item->FilePath;
        if (!IsMMProtocol(e) && !e.startsWith(u'/') && !WindowsForm(e))
            std::abort();
        if (e.contains(QStringLiteral("fuzz-secret")))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const QString folder = fuzzsupport::WorkFolder();
    // A file an external entity could name: its text must never show up.
    static const bool secret = fuzzsupport::WriteBytes(folder + QStringLiteral("/secret"), "fuzz-secret", 11);
    if (!secret)
        std::abort();
    const char *ext = kExtensions[bytes[0] % (sizeof(kExtensions) / sizeof(kExtensions[0]))];
    const QString path = folder + QStringLiteral("/list") + QString::fromLatin1(ext);
    if (!fuzzsupport::WriteBytes(path, reinterpret_cast<const char *>(bytes) + 1, size - 1))
        std::abort();

    TTLPlaylistManager m;
    try {
        m.LoadFromAnyFile(path);
    } catch (const Exception &) {
        // the readers that report their errors
    }
    Check(m);
    m.DetectPlaylistType(path);
    using TReader = bool (TTLPlaylistManager::*)(const QString &);
    for (const TReader reader :
         {&TTLPlaylistManager::LoadFromM3U, &TTLPlaylistManager::LoadFromASX, &TTLPlaylistManager::LoadFromPLS,
          &TTLPlaylistManager::LoadFromXSPF, &TTLPlaylistManager::LoadFromWPL, &TTLPlaylistManager::LoadFromMPCPL,
          &TTLPlaylistManager::LoadFromLAP, &TTLPlaylistManager::LoadFromiTunesXML}) {
        TTLPlaylistManager one;
        try {
            (one.*reader)(path);
        } catch (const Exception &) {
        }
        Check(one);
    }
    return 0;
}
