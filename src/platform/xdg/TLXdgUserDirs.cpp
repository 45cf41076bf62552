/*
 * Maps folder names such as DESKTOP to paths by parsing user-dirs.dirs line by line.
 * XdgUserDirsConfigured reads the file and passes each matching value to ParseValue; XdgUserDirMap
 * lays the result over the fallback folders, and XdgUserDir picks one name from that map.
 * XdgUserDirStandardFolder stands apart: it works from a fixed table and HOME, without looking at
 * the file.
 */
#include "platform/xdg/TLXdgUserDirs.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"

#include <QFile>

// XdgUserDirMap walks this list, so a name missing here gets no folder there, even when the user's
// file sets it.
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
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() < 2 || !v.startsWith(u'"') || !v.endsWith(u'"'))
        return {};
    v = v.mid(1, v.size() - 2);
    QString out;
    if (v.startsWith(QLatin1String("$HOME"))) {
        out = home;
        v = v.mid(5);
        // The name must end right after $HOME: "$HOME/Music" and "$HOME" pass, "$HOMEX/Music" is
        // refused.
        if (!v.isEmpty() && v.front() != u'/')
            return {};
    } else if (!v.startsWith(u'/')) {
        // A relative path has no defined base here, so it is refused like any malformed value.
        return {};
    }
    // A backslash is dropped and the character after it taken literally, so /a\"b becomes /a"b; a
    // backslash at the very end has nothing to escape and stays.
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size())
            ++i;
        out += v[i];
    }
    // "$HOME/" thus gives the home folder without a trailing slash, while the root "/" keeps its
    // only character.
    while (out.size() > 1 && out.endsWith(u'/'))
        out.chop(1);
    return out;
}

} // namespace

QHash<QString, QString> XdgUserDirsConfigured()
{
    const QString home = qEnvironmentVariable("HOME");
    QHash<QString, QString> dirs;
    if (auto file = NativeOpenFile(XdgConfigHome() + QStringLiteral("/user-dirs.dirs"), QIODevice::ReadOnly)) {
        // Reads at most 1 MiB, which bounds the memory an oversized file can take.
        const QString text = QString::fromUtf8(file->read(1024 * 1024));
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            if (line.startsWith(u'#'))
                continue;
            // Skips lines without "=" (-1) as well as those with nothing before it (0).
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QStringView key = line.left(eq).trimmed();
            if (!key.startsWith(QLatin1String("XDG_")) || !key.endsWith(QLatin1String("_DIR")))
                continue;
            // Eight is the length of "XDG_" plus "_DIR": XDG_DESKTOP_DIR has 15 characters, so 7
            // are taken from position 4, giving DESKTOP.
            const QString name = key.mid(4, key.size() - 8).toString();
            const QString value = ParseValue(line.mid(eq + 1), home);
            // An unusable value also cancels an earlier good one for the same name, so
            // XdgUserDirMap then uses its fallback.
            if (!value.isEmpty())
                dirs.insert(name, value); // the last assignment wins
            else
                dirs.remove(name);
        }
    }
    return dirs;
}

QString XdgUserDirStandardFolder(const QString &name)
{
    static const QHash<QString, QString> names = {{QStringLiteral("DESKTOP"), QStringLiteral("Desktop")},
                                                  {QStringLiteral("DOWNLOAD"), QStringLiteral("Downloads")},
                                                  {QStringLiteral("TEMPLATES"), QStringLiteral("Templates")},
                                                  {QStringLiteral("PUBLICSHARE"), QStringLiteral("Public")},
                                                  {QStringLiteral("DOCUMENTS"), QStringLiteral("Documents")},
                                                  {QStringLiteral("MUSIC"), QStringLiteral("Music")},
                                                  {QStringLiteral("PICTURES"), QStringLiteral("Pictures")},
                                                  {QStringLiteral("VIDEOS"), QStringLiteral("Videos")}};
    const QString folder = names.value(name.toUpper());
    // The empty check keeps an unknown name from turning into "$HOME/".
    return folder.isEmpty() ? QString() : qEnvironmentVariable("HOME") + u'/' + folder;
}

QHash<QString, QString> XdgUserDirMap()
{
    const QString home = qEnvironmentVariable("HOME");
    const QHash<QString, QString> dirs = XdgUserDirsConfigured();
    QHash<QString, QString> out;
    for (const QString &name : XdgUserDirNames()) {
        const QString found = dirs.value(name);
        if (!found.isEmpty())
            out.insert(name, found);
        else
            out.insert(name, name == QLatin1String("DESKTOP") ? home + QStringLiteral("/Desktop") : home);
    }
    return out;
}

// Each call parses the file again; for several names, one XdgUserDirMap call is cheaper and gives
// a consistent set.
QString XdgUserDir(const QString &name)
{
    return XdgUserDirMap().value(name.toUpper());
}
