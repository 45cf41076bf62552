/*
 * Turns theme icon names, image paths, MIME types and desktop entry icon values into int indexes,
 * and an index back into the spec behind it. The lookups reduce their input to a key that Register
 * finds or appends, so equal requests share one index. The constructor fills the first slots with
 * the standard icons. One shared mutex guards the spec table and both hashes.
 */
#include "platform/shellns/TLIconRegistry.h"

#include <QDir>
#include <QMimeDatabase>
#include <QMimeType>

#include <mutex>

namespace {

// Indexed by TStandardIcon.
const char *const KStandardIconNames[siStandardIconCount] = {
    "application-x-generic",
    "text-x-generic",
    "application-x-executable",
    "folder",
    "folder-open",
    "computer",
    "drive-harddisk",
    "drive-removable-media",
    "drive-optical",
    "network-workgroup",
    "folder-remote",
    "user-trash",
    "user-trash-full",
    "user-home",
    "user-desktop",
    "folder-documents",
    "folder-download",
    "folder-music",
    "folder-pictures",
    "folder-videos",
    "folder-templates",
    "folder-publicshare",
};

// Indexed by TOverlayIcon, so both must keep the same order; OverlaySpec reads it.
const char *const KOverlayNames[oiOverlayCount] = {"emblem-shared", "emblem-symbolic-link", "emblem-unreadable"};

// NUL never occurs in a usable name, so it separates the parts of a key.
const QChar KSep = QChar(0);

// Theme names come from desktop entries and MIME data read from disk; one that
// could climb out of a theme folder or is no name at all is never registered.
bool IsThemeName(const QString &name)
{
    // A NUL is refused because ThemeKey joins with it: the single name "a NUL b" would otherwise
    // get the key of "a" with fallback "b".
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(KSep);
}

QString ThemeKey(const QString &name, const QStringList &fallbacks)
{
    // The "t:" prefix keeps theme keys apart from the "f:" keys of image files, which share
    // FByKey.
    QString key = QStringLiteral("t:") + name;
    for (const QString &f : fallbacks)
        key += KSep + f;
    return key;
}

} // namespace

TTLIconRegistry &TTLIconRegistry::Instance()
{
    static TTLIconRegistry registry;
    return registry;
}

TTLIconRegistry::TTLIconRegistry()
{
    // Runs in table order, so each index equals its TStandardIcon value. The keys carry no
    // fallbacks: asking for plain "folder" finds 3, while "folder" with a fallback gets an entry
    // of its own.
    FSpecs.reserve(siStandardIconCount);
    for (const char *name : KStandardIconNames) {
        TIconSpec spec;
        spec.ThemeName = QString::fromLatin1(name);
        FByKey.insert(ThemeKey(spec.ThemeName, {}), int(FSpecs.size()));
        FSpecs.push_back(std::move(spec));
    }
}

int TTLIconRegistry::Register(const QString &key, TIconSpec spec)
{
    {
        // Most asks find a known key, so a shared lock is tried first. It cannot be upgraded,
        // hence the second lookup under the exclusive lock.
        std::shared_lock lock(FLock);
        const auto it = FByKey.constFind(key);
        if (it != FByKey.cend())
            return it.value();
    }
    std::unique_lock lock(FLock);
    // Another thread may have registered the same key between the two locks.
    const auto it = FByKey.constFind(key);
    if (it != FByKey.cend())
        return it.value();
    // The size before the append is the new entry's index; both containers change under the same
    // lock.
    const int index = int(FSpecs.size());
    FSpecs.push_back(std::move(spec));
    FByKey.insert(key, index);
    return index;
}

int TTLIconRegistry::IndexOfThemeIcon(const QString &name, const QStringList &fallbacks)
{
    QStringList chain;
    chain.reserve(fallbacks.size() + 1);
    // Dropping repeats also keeps them out of the key, so a chain with a doubled name shares the
    // index of the same chain without it.
    auto add = [&chain](const QString &n) {
        if (IsThemeName(n) && !chain.contains(n))
            chain.append(n);
    };
    add(name);
    for (const QString &f : fallbacks)
        add(f);
    if (chain.isEmpty())
        return siUnknownFile;

    TIconSpec spec;
    spec.ThemeName = chain.takeFirst();
    spec.Fallbacks = std::move(chain);
    const QString key = ThemeKey(spec.ThemeName, spec.Fallbacks);
    return Register(key, std::move(spec));
}

int TTLIconRegistry::IndexOfIconFile(const QString &absolutePath)
{
    if (!absolutePath.startsWith(QLatin1Char('/')) || absolutePath.contains(KSep))
        return siUnknownFile;
    TIconSpec spec;
    // Purely textual: "/a/../b.png" becomes "/b.png", symbolic links are not resolved and the file
    // need not exist.
    spec.FilePath = QDir::cleanPath(absolutePath);
    const QString key = QStringLiteral("f:") + spec.FilePath;
    return Register(key, std::move(spec));
}

int TTLIconRegistry::IndexForMimeType(const QString &mimeName)
{
    const QString key = mimeName.trimmed().toLower();
    if (key.isEmpty())
        return siUnknownFile;
    {
        // The lock ends with this block because IndexOfThemeIcon below locks FLock itself through
        // Register, and the mutex is not recursive.
        std::shared_lock lock(FLock);
        const auto it = FByMimeType.constFind(key);
        if (it != FByMimeType.cend())
            return it.value();
    }

    const QString media = key.section(QLatin1Char('/'), 0, 0);
    const QString lastResort =
        media == QLatin1String("text") ? QStringLiteral("text-x-generic") : QStringLiteral("application-x-generic");
    int index;
    const QMimeType type = QMimeDatabase().mimeTypeForName(key);
    if (type.isValid())
        index = IndexOfThemeIcon(type.iconName(), {type.genericIconName(), lastResort});
    else
        index = IndexOfThemeIcon(lastResort);

    std::unique_lock lock(FLock);
    FByMimeType.insert(key, index); // a racing thread computed the same index
    return index;
}

int TTLIconRegistry::IndexForDesktopIcon(const QString &iconKey)
{
    const QString key = iconKey.trimmed();
    if (key.startsWith(QLatin1Char('/')))
        return IndexOfIconFile(key);
    QString name = key;
    for (const char *ext : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) {
            // Each listed extension is four characters long, and one is removed at most. A bare
            // ".png" leaves an empty name, which yields siUnknownFile.
            name.chop(4);
            break;
        }
    }
    return IndexOfThemeIcon(name);
}

TIconSpec TTLIconRegistry::Spec(int index) const
{
    std::shared_lock lock(FLock);
    if (index < 0 || size_t(index) >= FSpecs.size())
        return FSpecs[siUnknownFile];
    // Returned by value: a later Register may reallocate the vector, so a reference would not
    // outlive the lock.
    return FSpecs[size_t(index)];
}

int TTLIconRegistry::Count() const
{
    std::shared_lock lock(FLock);
    return int(FSpecs.size());
}

QString TTLIconRegistry::OverlaySpec(int overlayIndex)
{
    if (overlayIndex < 0 || overlayIndex >= oiOverlayCount)
        return QString();
    return QString::fromLatin1(KOverlayNames[overlayIndex]);
}
