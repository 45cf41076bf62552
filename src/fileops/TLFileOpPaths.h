// Path pieces as the copy engine sees them: "/" is the only separator (a
// back-slash is an ordinary character of a Linux name), and every name goes
// to the system in its native bytes.
#pragma once

#include "platform/nativefs/TLNativePath.h"

#include <QByteArray>
#include <QString>

namespace fileops {

inline QByteArray N(const QString &path)
{
    return ToNativePath(path);
}

inline QString WithSeparator(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

inline QString WithoutSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// "/" for an item of the root (and for a name without any separator).
inline QString ParentOf(const QString &path)
{
    const qsizetype at = path.lastIndexOf(u'/');
    return at <= 0 ? QStringLiteral("/") : path.left(at);
}

inline QString NameOf(const QString &path)
{
    const QString p = WithoutSeparator(path);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

} // namespace fileops
