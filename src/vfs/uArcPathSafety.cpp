/*
 * Turns names stored in an archive into paths below a chosen folder, then opens the folders of
 * such a path. The first half works on strings alone: CleanComponents resolves a path and
 * PlaceArchiveEntry decides from its flags what becomes of the entry. The second half walks
 * descriptors on disk, so a link cannot lead a harmless-looking path outside. The Beneath
 * functions expect the path PlaceArchiveEntry returned for the same root, because they compare it
 * by plain prefix.
 */
#include "vfs/uArcPathSafety.h"

#include "platform/nativefs/TLNativePath.h"

#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lexical clean-up of a "/"-separated path: empty and "." components go,
// ".." takes the previous component. climbedOut tells whether a ".." found
// nothing left to take; resolved whether a ".." took one.
QStringList CleanComponents(const QString &path, bool &climbedOut, bool *resolved = nullptr)
{
    // climbedOut is reset on each call, while resolved is only ever raised, so the caller must
    // start it at false.
    climbedOut = false;
    QStringList out;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            // For "a/../../x" the first ".." takes "a" and the second finds nothing, yet the walk
            // goes on and returns "x"; the list means nothing unless the flag is checked.
            if (out.isEmpty())
                climbedOut = true;
            else {
                out.removeLast();
                if (resolved)
                    *resolved = true;
            }
            continue;
        }
        out << p;
    }
    return out;
}

// A ".." at the top is simply dropped here: "/../a" and "a" both give "/a", and an empty path
// gives "/".
QString CleanAbsolute(const QString &path)
{
    bool climbed = false;
    return QLatin1Char('/') + CleanComponents(path, climbed).join(QLatin1Char('/'));
}

// The folder descriptor at the end of the components of relative (below
// root), each opened without following a link.
int OpenBeneath(const QString &root, const QString &relative, bool create)
{
    int dir = ::open(ToNativePath(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const QByteArray name = ToNativePath(p);
        // O_NOFOLLOW does not stop "..", which is a real folder entry, so it is rejected by name.
        if (name == "." || name == "..") {
            ::close(dir);
            errno = EINVAL;
            return -1;
        }
        int next = ::openat(dir, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is no failure: another run may have made the folder since the first openat.
            // The second openat then decides whether it is a real folder.
            if (::mkdirat(dir, name.constData(), 0777) != 0 && errno != EEXIST) {
                const int err = errno;
                ::close(dir);
                errno = err;
                return -1;
            }
            next = ::openat(dir, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        const int err = errno;
        ::close(dir);
        if (next < 0) {
            // A link opened with O_NOFOLLOW | O_DIRECTORY says ENOTDIR or ELOOP.
            errno = err;
            return -1;
        }
        dir = next;
    }
    return dir;
}

QString RelativeBelow(const QString &root, const QString &path)
{
    const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(base))
        return QString();
    return path.mid(base.size());
}

} // namespace

TArchiveEntryPlace PlaceArchiveEntry(const QString &destinationFolder, const QString &entryPath,
                                     int dropLeadingComponents)
{
    TArchiveEntryPlace place;
    if (destinationFolder.isEmpty() || entryPath.startsWith(QLatin1Char('/')))
        return place;
    // The whole path first: a ".." may not climb above the archive's root
    // even where the part extracted would stay inside.
    bool climbedOut = false;
    CleanComponents(entryPath, climbedOut);
    if (climbedOut)
        return place;
    QString rest = entryPath;
    // With one name dropped, "sub/../x" leaves "../x", which climbs and is refused below although
    // the whole path passed above.
    if (dropLeadingComponents > 0) {
        // "." names nothing: "./sub/x" is in "sub" as "sub/x" is.
        QStringList parts = entryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        parts.removeAll(QStringLiteral("."));
        parts = parts.mid(std::min<qsizetype>(dropLeadingComponents, parts.size()));
        rest = parts.join(QLatin1Char('/'));
    }
    bool resolved = false;
    const QStringList inside = CleanComponents(rest, climbedOut, &resolved);
    // An empty entry path has no component and stays Refused; "." has one and goes on to Root.
    if (climbedOut || entryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts).isEmpty())
        return place;
    QString base = CleanAbsolute(destinationFolder);
    if (inside.isEmpty()) {
        place.Path = base;
        place.How = TArchiveEntryPlacement::Root;
        return place;
    }
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    place.Path = base + inside.join(QLatin1Char('/'));
    place.How = resolved ? TArchiveEntryPlacement::Mapped : TArchiveEntryPlacement::Kept;
    return place;
}

// Root gives an empty string too, so a caller that must tell it from a refusal needs
// PlaceArchiveEntry.
QString MapArchivePathInside(const QString &destinationFolder, const QString &entryPath)
{
    const TArchiveEntryPlace place = PlaceArchiveEntry(destinationFolder, entryPath);
    return place.How == TArchiveEntryPlacement::Root ? QString() : place.Path;
}

bool IsPathInsideFolder(const QString &folder, const QString &path)
{
    if (!folder.startsWith(QLatin1Char('/')) || !path.startsWith(QLatin1Char('/')))
        return false;
    const QString f = CleanAbsolute(folder);
    const QString p = CleanAbsolute(path);
    // The prefix test below would look for "//", which no cleaned path starts with.
    if (f == QLatin1String("/"))
        return true;
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

int ArchiveEntryParentBeneath(const QString &root, const QString &path, bool create)
{
    const QString relative = RelativeBelow(CleanAbsolute(root), path);
    if (relative.isEmpty()) {
        errno = EINVAL;
        return -1;
    }
    // An entry directly in root has no slash; the empty remainder makes OpenBeneath return root's
    // own descriptor.
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return OpenBeneath(CleanAbsolute(root), slash < 0 ? QString() : relative.left(slash), create);
}

int ArchiveEntryFolderBeneath(const QString &root, const QString &path, bool create)
{
    const QString relative = RelativeBelow(CleanAbsolute(root), path);
    if (relative.isEmpty()) {
        errno = EINVAL;
        return -1;
    }
    return OpenBeneath(CleanAbsolute(root), relative, create);
}
