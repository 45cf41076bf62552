#include "vfs/uArcPathSafety.h"

#include <QStringList>

namespace {

// Lexical clean-up of a "/"-separated path: empty and "." components go,
// ".." takes the previous component. climbedOut tells whether a ".." found
// nothing left to take.
QStringList CleanComponents(const QString &path, bool &climbedOut)
{
    climbedOut = false;
    QStringList out;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (out.isEmpty())
                climbedOut = true;
            else
                out.removeLast();
            continue;
        }
        out << p;
    }
    return out;
}

QString CleanAbsolute(const QString &path)
{
    bool climbed = false;
    return QLatin1Char('/') + CleanComponents(path, climbed).join(QLatin1Char('/'));
}

} // namespace

QString MapArchivePathInside(const QString &destinationFolder, const QString &entryPath)
{
    if (destinationFolder.isEmpty() || entryPath.startsWith(QLatin1Char('/')))
        return {};
    bool climbedOut = false;
    const QStringList inside = CleanComponents(entryPath, climbedOut);
    if (climbedOut || inside.isEmpty())
        return {};
    QString base = CleanAbsolute(destinationFolder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + inside.join(QLatin1Char('/'));
}

bool IsPathInsideFolder(const QString &folder, const QString &path)
{
    if (!folder.startsWith(QLatin1Char('/')) || !path.startsWith(QLatin1Char('/')))
        return false;
    const QString f = CleanAbsolute(folder);
    const QString p = CleanAbsolute(path);
    if (f == QLatin1String("/"))
        return true;
    return p == f || p.startsWith(f + QLatin1Char('/'));
}
