/*
 * Turns icon names and icon indexes into pictures that fit a requested box, using the icon themes
 * found under the XDG data folders. A name is looked up in the current theme, its parents, hicolor
 * and last the loose icon folders; the file found is drawn as SVG or raster, and an index that
 * yields no picture gets a simple drawn one. The theme chain, the lookups and the finished
 * pictures share one state behind a mutex and belong to one theme name, so a change of name drops
 * them together. Callers fetch the theme name before they lock, because fetching it takes the same
 * non-recursive mutex.
 */
#include "imaging/TLIconTheme.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/xdg/TLXdg.h"

#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSvgRenderer>
#include <QThread>

#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Icon files come from any package or from the user's folder: a broken or
// hostile file must not make us allocate without bound.
constexpr int kAllocationLimitMiB = 64;
// Reading stops at this size, so groups further down a longer index.theme are not seen.
constexpr qint64 kMaxIndexThemeBytes = 4 * 1024 * 1024;
// Unlike an index.theme, an SVG above its limit is refused as a whole, not cut.
constexpr qint64 kMaxSvgBytes = 16 * 1024 * 1024;
// Nobody shows icons larger than this; bounds a size coming from a caller.
constexpr int kMaxIconSize = 1024;
// Rendered pictures kept, in KiB (QCache cost units).
constexpr int kRenderCacheKiB = 64 * 1024;
// Repeated themes are already caught by name; this bounds the recursion over a long line of
// different parents.
constexpr int kMaxInheritDepth = 16;

enum class TDirType
{
    Fixed,
    Scalable,
    Threshold
};

// Kept in a theme only with a positive Size and at least one file.
struct TThemeDir
{
    QString Name; // sub-folder, relative to the theme folder
    int Size = 0;
    int MinSize = 0;
    int MaxSize = 0;
    int Threshold = 2;
    TDirType Type = TDirType::Threshold;
    // File names present in this sub-folder, over all base folders: name ->
    // the sub-folder of the first base folder that has it. The folder text is
    // shared by all its names: a theme has thousands of files, and a path
    // made for each was most of the work of loading it.
    QHash<QString, QString> Files;
};

// Not changed after loading. Dirs keeps the order of the index file, which decides between several
// sub-folders that match a size.
struct TTheme
{
    QString Name;
    QStringList Inherits;
    std::vector<TThemeDir> Dirs;
};

struct TThemeState
{
    // Guards all fields below. It is not recursive: a function that locks it must not be called
    // with it held.
    std::mutex Lock;
    QString ForcedTheme;            // set by tests
    std::optional<QString> UiTheme; // the desktop's theme, read once in the UI thread
    // Built for one theme name; rebuilt when the current theme changes.
    QString ChainFor;
    // Search order: the current theme, its ancestors depth first, then hicolor.
    std::vector<std::shared_ptr<const TTheme>> Chain;
    // Also the mark that the chain is built: it is empty only before the first build and after a
    // reset.
    QStringList PixmapDirs;          // base folders searched for loose icons
    // Misses are kept too, so an icon installed later is not found under a name already asked for
    // until the chain is rebuilt.
    QHash<QString, QString> Lookups; // "size\x1fname" -> file (empty: none)
    // Keyed by the icon index in the high 32 bits and the size in the low 32.
    QCache<quint64, QImage> Rendered{kRenderCacheKiB};
    int ChainLoads = 0;
};

TThemeState &State()
{
    static TThemeState state;
    return state;
}

// The user's folder comes first, so its index files and icons win over the system's.
QStringList IconBaseDirs()
{
    QStringList out{XdgDataHome() + QStringLiteral("/icons")};
    for (const QString &d : XdgDataDirs())
        out << d + QStringLiteral("/icons");
    return out;
}

QStringList LooseIconDirs()
{
    QStringList out = IconBaseDirs();
    out << QStringLiteral("/usr/share/pixmaps");
    return out;
}

// False as well while no application object exists.
bool IsUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Surrounding blanks are accepted, trailing text is not: " 48 " gives 48, while "48x48" or an
// empty value gives the fallback.
int ToInt(const QString &v, int fallback)
{
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// The groups and keys of an index.theme; later duplicates of a key are ignored.
QHash<QString, QHash<QString, QString>> ReadIndexTheme(const QString &path)
{
    QHash<QString, QHash<QString, QString>> groups;
    std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!f)
        return groups;
    const QByteArray data = f->read(kMaxIndexThemeBytes);
    // Points into the hash, whose values may move when a group is added. That happens only on the
    // line that sets the pointer anew, so it stays valid between headers.
    QHash<QString, QString> *current = nullptr;
    for (const QByteArray &rawLine : data.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A header that appears twice continues the same group.
            current = &groups[line.mid(1, line.size() - 2)];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines before the first header and lines without a key. Only the first "="
        // separates: "A=b=c" gives key "A" with value "b=c".
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!current->contains(key))
            current->insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// File names of one folder, "." entries and sub-folders left out. The
// directory tells the kind of most entries, so few are stat'ed.
QStringList ListFiles(const QString &folder)
{
    QStringList out;
    TNativeNameReader reader(folder);
    // An unreadable or absent folder counts as empty; usual here, as a theme's sub-folder need not
    // exist under each base folder.
    if (!reader.IsOpen())
        return out;
    while (reader.Next())
        if (!reader.IsFolder())
            out << reader.Name();
    return out;
}

// The first base folder with an index.theme describes the theme, but the files are gathered from
// all base folders. A user can thus add icons to a system theme without copying its index. Null
// when no index is found.
std::shared_ptr<const TTheme> LoadTheme(const QString &name, const QStringList &baseDirs)
{
    QString indexFile;
    for (const QString &base : baseDirs) {
        const QString candidate = base + u'/' + name + QStringLiteral("/index.theme");
        if (NativeFileExists(candidate)) {
            indexFile = candidate;
            break;
        }
    }
    if (indexFile.isEmpty())
        return nullptr;
    const auto groups = ReadIndexTheme(indexFile);
    const QHash<QString, QString> head = groups.value(QStringLiteral("Icon Theme"));
    auto theme = std::make_shared<TTheme>();
    theme->Name = name;
    for (const QString &p : head.value(QStringLiteral("Inherits")).split(u',', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            theme->Inherits << p.trimmed();
    QStringList dirNames = head.value(QStringLiteral("Directories")).split(u',', Qt::SkipEmptyParts);
    dirNames << head.value(QStringLiteral("ScaledDirectories")).split(u',', Qt::SkipEmptyParts);
    QSet<QString> seen;
    for (QString dirName : dirNames) {
        dirName = dirName.trimmed();
        // A sub-folder name from the file must stay inside the theme folder.
        if (dirName.isEmpty() || dirName.startsWith(u'/') || dirName.split(u'/').contains(QStringLiteral("..")) ||
            seen.contains(dirName) || !groups.contains(dirName))
            continue;
        seen.insert(dirName);
        const QHash<QString, QString> g = groups.value(dirName);
        // Only scale 1 is used, so an entry of ScaledDirectories counts only if its group gives
        // Scale as 1 or leaves it out.
        if (ToInt(g.value(QStringLiteral("Scale")), 1) != 1)
            continue;
        TThemeDir d;
        d.Name = dirName;
        d.Size = ToInt(g.value(QStringLiteral("Size")), 0);
        if (d.Size <= 0)
            continue;
        // Without limits of its own, a Scalable folder matches just its nominal size.
        d.MinSize = ToInt(g.value(QStringLiteral("MinSize")), d.Size);
        d.MaxSize = ToInt(g.value(QStringLiteral("MaxSize")), d.Size);
        d.Threshold = ToInt(g.value(QStringLiteral("Threshold")), 2);
        const QString type = g.value(QStringLiteral("Type"), QStringLiteral("Threshold"));
        d.Type = type == QLatin1String("Fixed")      ? TDirType::Fixed
                 : type == QLatin1String("Scalable") ? TDirType::Scalable
                                                     : TDirType::Threshold;
        // Base folders are visited in order of priority and a name already present is kept, so the
        // user's copy of an icon hides the system's.
        for (const QString &base : baseDirs) {
            const QString folder = base + u'/' + name + u'/' + dirName;
            for (const QString &file : ListFiles(folder))
                if (!d.Files.contains(file))
                    d.Files.insert(file, folder);
        }
        // Sub-folders without files are dropped, which spares each lookup from walking them.
        if (!d.Files.isEmpty())
            theme->Dirs.push_back(std::move(d));
    }
    return theme;
}

// Adds a theme, then each parent with its own ancestors before the next parent. If A inherits B
// and C, and B inherits D, the order is A, B, D, C.
void AddToChain(const QString &name, const QStringList &baseDirs, QSet<QString> &visited,
                std::vector<std::shared_ptr<const TTheme>> &chain, int depth)
{
    // hicolor always comes last, whoever names it as a parent.
    if (depth > kMaxInheritDepth || name.isEmpty() || name.contains(u'/') || name == QLatin1String("hicolor") ||
        visited.contains(name))
        return;
    // Marked before loading, so themes that inherit each other end the recursion and a theme that
    // is not installed is searched for only once.
    visited.insert(name);
    std::shared_ptr<const TTheme> theme = LoadTheme(name, baseDirs);
    if (!theme)
        return;
    chain.push_back(theme);
    for (const QString &parent : theme->Inherits)
        AddToChain(parent, baseDirs, visited, chain, depth + 1);
}

// The caller holds the lock.
void EnsureChain(TThemeState &s, const QString &themeName)
{
    if (s.ChainFor == themeName && !s.PixmapDirs.isEmpty())
        return;
    // Neither the lookup keys nor the picture keys hold the theme name, so old results would be
    // taken for the new theme's if they stayed.
    s.Chain.clear();
    s.Lookups.clear();
    s.Rendered.clear();
    const QStringList baseDirs = IconBaseDirs();
    QSet<QString> visited;
    AddToChain(themeName, baseDirs, visited, s.Chain, 0);
    // Added even when the current theme is not installed. If hicolor itself is the current theme,
    // AddToChain skips it and it is loaded here once.
    if (std::shared_ptr<const TTheme> hicolor = LoadTheme(QStringLiteral("hicolor"), baseDirs))
        s.Chain.push_back(hicolor);
    s.PixmapDirs = LooseIconDirs();
    s.ChainFor = themeName;
    ++s.ChainLoads;
}

// For Threshold, a Size of 48 with the default 2 takes requests from 46 to 50.
bool DirectoryMatchesSize(const TThemeDir &d, int size)
{
    switch (d.Type) {
    case TDirType::Fixed:
        return d.Size == size;
    case TDirType::Scalable:
        return d.MinSize <= size && size <= d.MaxSize;
    case TDirType::Threshold:
        return d.Size - d.Threshold <= size && size <= d.Size + d.Threshold;
    }
    return false;
}

// Zero means a match. A Scalable folder for 16 to 256 is 44 away from a request of 300; a
// Threshold folder of Size 48 is 0 away from 50 but 3 away from 51.
int DirectorySizeDistance(const TThemeDir &d, int size)
{
    switch (d.Type) {
    case TDirType::Fixed:
        return std::abs(d.Size - size);
    case TDirType::Scalable:
        if (size < d.MinSize)
            return d.MinSize - size;
        if (size > d.MaxSize)
            return size - d.MaxSize;
        return 0;
    case TDirType::Threshold:
        // Measured from the nominal size: MinSize and MaxSize mean nothing
        // for this type.
        return DirectoryMatchesSize(d, size) ? 0 : std::abs(d.Size - size);
    }
    return std::numeric_limits<int>::max();
}

// The order is the preference within one folder: PNG before SVG before XPM.
QStringList FileNamesOf(const QString &name)
{
    QStringList out{name + QStringLiteral(".png"), name + QStringLiteral(".svg"), name + QStringLiteral(".xpm")};
    if (name.endsWith(QLatin1String("-symbolic")))
        out << name + QStringLiteral(".symbolic.png");
    return out;
}

// The first pass takes the first matching sub-folder that holds one of the files; the second runs
// only if there is none. Empty when the theme lacks the icon at any size.
QString LookupInTheme(const TTheme &theme, const QStringList &files, int size)
{
    for (const TThemeDir &d : theme.Dirs) {
        if (!DirectoryMatchesSize(d, size))
            continue;
        for (const QString &f : files)
            if (const auto it = d.Files.constFind(f); it != d.Files.constEnd())
                return it.value() + u'/' + f;
    }
    // No exact size: the closest, the larger one on a tie, as pictures are
    // scaled down but never up.
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    int bestSize = 0;
    // A folder counts only if it holds the icon, so an empty-handed closer one does not shut out
    // others. For size 40 with Fixed folders 32 and 48, both are 8 away; 32 is taken first, then
    // 48 replaces it as the larger.
    for (const TThemeDir &d : theme.Dirs) {
        const int distance = DirectorySizeDistance(d, size);
        if (distance > bestDistance || (distance == bestDistance && d.Size <= bestSize))
            continue;
        for (const QString &f : files)
            if (const auto it = d.Files.constFind(f); it != d.Files.constEnd()) {
                best = it.value() + u'/' + f;
                bestDistance = distance;
                bestSize = d.Size;
                break;
            }
    }
    return best;
}

// The caller holds the lock.
QString LookupLocked(TThemeState &s, const QString &name, int size)
{
    const QString key = QString::number(size) + QChar(0x1f) + name;
    if (const auto it = s.Lookups.constFind(key); it != s.Lookups.constEnd())
        return it.value();
    QString found;
    const QStringList files = FileNamesOf(name);
    // A theme is searched at all its sizes before its parent is tried: a distant size in the
    // current theme beats an exact one in a parent, which keeps the look uniform.
    for (const auto &theme : s.Chain) {
        found = LookupInTheme(*theme, files, size);
        if (!found.isEmpty())
            break;
    }
    // Loose icons have no size information, so the first existing file is taken whatever the size
    // asked for.
    if (found.isEmpty()) {
        for (const QString &dir : s.PixmapDirs) {
            for (const QString &f : files) {
                const QString candidate = dir + u'/' + f;
                if (NativeFileExists(candidate)) {
                    found = candidate;
                    break;
                }
            }
            if (!found.isEmpty())
                break;
        }
    }
    // An empty result is stored as well, which saves repeated disk checks for unknown names.
    s.Lookups.insert(key, found);
    return found;
}

// The name becomes part of a file path in the loose icon folders, so it must be a plain file name
// without separators.
bool UsableName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QImage ToPremultiplied(const QImage &img)
{
    return img.format() == QImage::Format_ARGB32_Premultiplied
               ? img
               : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage RenderSvg(QFile &file, int size)
{
    if (file.size() > kMaxSvgBytes)
        return {};
    const QByteArray data = file.read(kMaxSvgBytes);
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    // An SVG without a size of its own is drawn as a square.
    QSize natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = QSize(size, size);
    // The drawing fills the box in one direction and keeps its shape: 24 x 16 at size 48 gives 48
    // x 32. A very thin one, 1 x 100, would come out 0 wide and is raised to 1 x 48.
    const QSize target = natural.scaled(size, size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage img(target, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return {};
    // A new QImage holds uninitialised memory, and the SVG need not cover all of it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(target)));
    p.end();
    return img;
}

QImage RenderRaster(QFile &file, int size)
{
    QImageReader reader(&file);
    // A static setting of QImageReader: it applies to the whole process, not just to this reader.
    reader.setAllocationLimit(kAllocationLimitMiB);
    // Icon files hold several pictures: the smallest that is at least the
    // size, else the largest.
    if (reader.imageCount() > 1 && reader.supportsOption(QImageIOHandler::Size)) {
        int best = -1;
        QSize bestSize;
        // The cap bounds the work on a file that claims a huge number of pictures.
        for (int i = 0; i < reader.imageCount() && i < 256; ++i) {
            if (!reader.jumpToImage(i))
                break;
            const QSize s = reader.size();
            if (s.isEmpty())
                continue;
            const bool big = s.width() >= size && s.height() >= size;
            const bool bestBig = bestSize.width() >= size && bestSize.height() >= size;
            // For size 32 and pictures of 16, 48 and 256: 16 is taken first, 48 replaces it as the
            // first big enough, and 256 loses to 48 by its area. Areas are 64-bit so that large
            // sides cannot overflow.
            const bool better =
                best < 0 || (big && !bestBig) ||
                (big && bestBig && s.width() * qint64(s.height()) < bestSize.width() * qint64(bestSize.height())) ||
                (!big && !bestBig && s.width() * qint64(s.height()) > bestSize.width() * qint64(bestSize.height()));
            if (better) {
                best = i;
                bestSize = s;
            }
        }
        // The scan left the reader on another picture, so it must jump back before reading.
        if (best < 0 || !reader.jumpToImage(best))
            return {};
    }
    QImage img = reader.read();
    if (img.isNull())
        return {};
    // Only shrinks: 64 x 32 at size 48 becomes 48 x 24, while a 16 x 16 picture stays as it is.
    // Callers must accept a result smaller than the box.
    if (img.width() > size || img.height() > size)
        img = img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return ToPremultiplied(img);
}

// Decided by the file name alone; the contents are not examined.
bool IsSvgPath(const QString &path)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

// Picks the folder or the page shape for the bundled icon. Standard indexes are decided by the
// list, registered ones by their theme names.
bool IsFolderLike(int index)
{
    switch (index) {
    case siFolderClosed:
    case siFolderOpen:
    case siNetworkFolder:
    case siNetworkMount:
    case siHome:
    case siDesktop:
    case siDocuments:
    case siDownloads:
    case siMusic:
    case siPictures:
    case siVideos:
    case siTemplates:
    case siPublicShare:
        return true;
    default:
        break;
    }
    if (index < siStandardIconCount)
        return false;
    const TIconSpec spec = TTLIconRegistry::Instance().Spec(index);
    // An icon given by a file has no theme name to judge by, so it gets the page shape.
    if (!spec.FilePath.isEmpty())
        return false;
    QStringList names{spec.ThemeName};
    names << spec.Fallbacks;
    for (const QString &n : names)
        if (n.startsWith(QLatin1String("folder")) || n.startsWith(QLatin1String("user-home")) ||
            n.startsWith(QLatin1String("user-desktop")))
            return true;
    return false;
}

} // namespace

// A theme forced by tests comes first, then the stored desktop theme. Must be called without the
// lock held.
QString CurrentIconThemeName()
{
    TThemeState &s = State();
    std::unique_lock lock(s.Lock);
    if (!s.ForcedTheme.isEmpty())
        return s.ForcedTheme;
    if (s.UiTheme)
        return *s.UiTheme;
    if (!IsUiThread())
        return QStringLiteral("Adwaita");
    // Released so that no foreign code runs under the lock; the value is therefore checked again
    // afterwards.
    lock.unlock();
    QString name = QIcon::themeName();
    // hicolor is only the common last resort of the chain, so as an answer it counts as no theme
    // chosen.
    if (name.isEmpty() || name == QLatin1String("hicolor"))
        name = QStringLiteral("Adwaita");
    lock.lock();
    if (!s.UiTheme)
        s.UiTheme = name;
    return *s.UiTheme;
}

// An empty name returns to the desktop's theme, whose stored name is kept. The load counter is
// kept too, so tests must compare differences.
void ResetIconThemeForTests(const QString &themeName)
{
    TThemeState &s = State();
    std::lock_guard lock(s.Lock);
    s.ForcedTheme = themeName;
    s.ChainFor.clear();
    s.Chain.clear();
    s.PixmapDirs.clear();
    s.Lookups.clear();
    s.Rendered.clear();
}

// Called in the UI thread, this also stores the desktop's theme name, so later calls from other
// threads get it too.
void PreloadIconTheme()
{
    const QString themeName = CurrentIconThemeName();
    TThemeState &s = State();
    std::lock_guard lock(s.Lock);
    EnsureChain(s, themeName);
}

int IconThemeChainLoadsForTests()
{
    TThemeState &s = State();
    std::lock_guard lock(s.Lock);
    return s.ChainLoads;
}

QString IconThemeLookup(const QString &name, int size)
{
    return IconThemeLookup(name, QStringList(), size);
}

QString IconThemeLookup(const QString &name, const QStringList &fallbacks, int size)
{
    size = qBound(1, size, kMaxIconSize);
    const QString themeName = CurrentIconThemeName();
    TThemeState &s = State();
    std::lock_guard lock(s.Lock);
    // A rebuild reads the theme folders with the lock held, so other threads wait for it instead
    // of loading the same chain twice.
    EnsureChain(s, themeName);
    QStringList names{name};
    names << fallbacks;
    // Each name goes through the whole chain and the loose folders before the next fallback is
    // tried.
    for (const QString &n : names) {
        if (!UsableName(n))
            continue;
        const QString found = LookupLocked(s, n, size);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QImage RenderIconFile(const QString &path, int size)
{
    size = qBound(1, size, kMaxIconSize);
    std::unique_ptr<QFile> file = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!file)
        return {};
    return IsSvgPath(path) ? RenderSvg(*file, size) : RenderRaster(*file, size);
}

QImage RenderIconIndex(int index, int size)
{
    size = qBound(1, size, kMaxIconSize);
    // Index 3 at size 48 gives 0x0000000300000030. The cast through quint32 keeps a negative index
    // from spreading its sign over the upper bits.
    const quint64 cacheKey = (quint64(quint32(index)) << 32) | quint32(size);
    const QString themeName = CurrentIconThemeName();
    TThemeState &s = State();
    {
        // Held only for this block: IconThemeLookup below locks again, and drawing would block
        // other threads. Two threads may draw the same picture; the later insert replaces the
        // earlier.
        std::lock_guard lock(s.Lock);
        EnsureChain(s, themeName);
        if (const QImage *hit = s.Rendered.object(cacheKey))
            return *hit;
    }
    const TIconSpec spec = TTLIconRegistry::Instance().Spec(index);
    QImage img;
    if (!spec.FilePath.isEmpty()) {
        img = RenderIconFile(spec.FilePath, size);
    } else {
        const QString file = IconThemeLookup(spec.ThemeName, spec.Fallbacks, size);
        if (!file.isEmpty())
            img = RenderIconFile(file, size);
    }
    if (img.isNull())
        img = BundledFallbackIcon(index, size);
    // The cost is in KiB, at least 1 so that tiny pictures count: 48 x 48 at 4 bytes is 9216
    // bytes, cost 9. The bundled icon is cached like any other.
    std::lock_guard lock(s.Lock);
    // A theme change while drawing: keep the picture out of the new cache.
    if (s.ChainFor == themeName)
        s.Rendered.insert(cacheKey, new QImage(img), qMax<qsizetype>(1, img.sizeInBytes() / 1024));
    return img;
}

// The last resort, which needs no files and fills a square of the full size.
QImage BundledFallbackIcon(int index, int size)
{
    size = qBound(1, size, kMaxIconSize);
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0; // drawn on a 16-unit grid
    // The line is never thinner than one pixel: size 16 gives 0.75, raised to 1, and size 48 gives
    // 2.25.
    const qreal pen = qMax<qreal>(1.0, u * 0.75);
    if (IsFolderLike(index)) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1 * u, 2 * u, 6 * u, 3 * u), u, u);
        QPainterPath body;
        body.addRoundedRect(QRectF(1 * u, 4 * u, 14 * u, 10 * u), u, u);
        p.setPen(QPen(QColor(0x6a, 0x8c, 0xb8), pen));
        p.setBrush(QColor(0x8a, 0xb0, 0xdd));
        // Tab and body overlap; united they get one outline without a line between them.
        p.drawPath(tab.united(body));
        if (index == siFolderOpen) {
            p.setBrush(QColor(0xb5, 0xd0, 0xf0));
            p.drawRect(QRectF(2 * u, 7 * u, 12 * u, 7 * u));
        }
    } else {
        QPainterPath page;
        page.moveTo(3 * u, 1 * u);
        page.lineTo(10 * u, 1 * u);
        page.lineTo(13.5 * u, 4.5 * u);
        page.lineTo(13.5 * u, 15 * u);
        page.lineTo(3 * u, 15 * u);
        page.closeSubpath();
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), pen));
        p.setBrush(Qt::white);
        p.drawPath(page);
        QPainterPath fold;
        fold.moveTo(10 * u, 1 * u);
        fold.lineTo(10 * u, 4.5 * u);
        fold.lineTo(13.5 * u, 4.5 * u);
        // Without this the open path would be filled as a triangle; only the two fold lines are
        // wanted.
        p.setBrush(Qt::NoBrush);
        p.drawPath(fold);
    }
    p.end();
    return img;
}

// Null when the overlay has no name or no file: unlike an icon, it gets no bundled picture. Only
// the lookup is cached, so the file is drawn anew on each call.
QImage RenderOverlay(int overlayIndex, int size)
{
    const QString name = TTLIconRegistry::OverlaySpec(overlayIndex);
    if (name.isEmpty())
        return {};
    const QString file = IconThemeLookup(name, size);
    return file.isEmpty() ? QImage() : RenderIconFile(file, size);
}
