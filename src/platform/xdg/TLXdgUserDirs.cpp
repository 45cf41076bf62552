#include "platform/xdg/TLXdgUserDirs.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"

#include <QFile>

QStringList XdgUserDirNames()
{
    return {QStringLiteral("DESKTOP"),     QStringLiteral("DOWNLOAD"),  QStringLiteral("TEMPLATES"),
            QStringLiteral("PUBLICSHARE"), QStringLiteral("DOCUMENTS"), QStringLiteral("MUSIC"),
            QStringLiteral("PICTURES"),    QStringLiteral("VIDEOS")};
}

namespace {

// One value of user-dirs.dirs: "$HOME/..." or an absolute path, in double
// quotes, with backslash escapes. Anything else is ignored.
QString ParseValue(QStringView v, const QString &home)
{
    v = v.trimmed();
    if (v.size() < 2 || !v.startsWith(u'"') || !v.endsWith(u'"'))
        return {};
    v = v.mid(1, v.size() - 2);
    QString out;
    if (v.startsWith(QLatin1String("$HOME"))) {
        out = home;
        v = v.mid(5);
        if (!v.isEmpty() && v.front() != u'/')
            return {};
    } else if (!v.startsWith(u'/')) {
        return {};
    }
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size())
            ++i;
        out += v[i];
    }
    while (out.size() > 1 && out.endsWith(u'/'))
        out.chop(1);
    return out;
}

} // namespace

QString XdgUserDir(const QString &name)
{
    const QString upper = name.toUpper();
    if (!XdgUserDirNames().contains(upper))
        return {};
    const QString home = qEnvironmentVariable("HOME");
    const QString key = QStringLiteral("XDG_") + upper + QStringLiteral("_DIR");
    if (auto file = NativeOpenFile(XdgConfigHome() + QStringLiteral("/user-dirs.dirs"), QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file->read(1024 * 1024));
        QString found;
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            if (line.startsWith(u'#'))
                continue;
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0 || line.left(eq).trimmed() != key)
                continue;
            found = ParseValue(line.mid(eq + 1), home); // the last assignment wins
        }
        if (!found.isEmpty())
            return found;
    }
    if (upper == QLatin1String("DESKTOP"))
        return home + QStringLiteral("/Desktop");
    return home;
}
