#include "platform/xdg/TLXdg.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

QString EnvPath(const char *name)
{
    return qEnvironmentVariable(name);
}

QStringList EnvPathList(const char *name, const QStringList &fallback)
{
    const QString v = qEnvironmentVariable(name);
    QStringList out;
    for (const QString &p : v.split(u':', Qt::SkipEmptyParts))
        if (p.startsWith(u'/'))
            out << p;
    return out.isEmpty() ? fallback : out;
}

QString Home()
{
    return qEnvironmentVariable("HOME");
}

// key -> value of one group of a key file; keys keep their locale suffix.
QHash<QString, QString> ReadGroup(const QString &path, const QString &group)
{
    QHash<QString, QString> out;
    auto file = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!file)
        return out;
    const QString text = QString::fromUtf8(file->read(4 * 1024 * 1024));
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == QString(u'[' + group + u']');
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (!out.contains(key))
            out.insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return out;
}

QString UnescapeValue(const QString &v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar e = v[++i];
            switch (e.unicode()) {
            case u's': out += u' '; break;
            case u'n': out += u'\n'; break;
            case u't': out += u'\t'; break;
            case u'r': out += u'\r'; break;
            default: out += e; break;
            }
        } else {
            out += v[i];
        }
    }
    return out;
}

QString Localised(const QHash<QString, QString> &g, const QString &key)
{
    const QLocale loc;
    const QString full = loc.name();            // de_DE
    const QString lang = full.section(u'_', 0, 0); // de
    for (const QString &k : {key + u'[' + full + u']', key + u'[' + lang + u']', key}) {
        auto it = g.constFind(k);
        if (it != g.cend())
            return UnescapeValue(*it);
    }
    return {};
}

bool IsTrue(const QString &v)
{
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

QStringList SplitList(const QString &v)
{
    return UnescapeValue(v).split(u';', Qt::SkipEmptyParts);
}

QStringList ApplicationDirs()
{
    QStringList out{XdgDataHome() + QStringLiteral("/applications")};
    for (const QString &d : XdgDataDirs())
        out << d + QStringLiteral("/applications");
    return out;
}

QStringList MimeAppsListFiles()
{
    QStringList desktops;
    for (const QString &d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList configDirs{XdgConfigHome()};
    configDirs << XdgConfigDirs();
    QStringList out;
    for (const QString &dir : configDirs) {
        for (const QString &d : desktops)
            out << dir + u'/' + d + QStringLiteral("-mimeapps.list");
        out << dir + QStringLiteral("/mimeapps.list");
    }
    for (const QString &dir : ApplicationDirs()) {
        for (const QString &d : desktops)
            out << dir + u'/' + d + QStringLiteral("-mimeapps.list");
        out << dir + QStringLiteral("/mimeapps.list");
    }
    return out;
}

QString DefaultFor(const QString &mime)
{
    const QStringList lists = MimeAppsListFiles();
    QStringList removed;
    for (const QString &f : lists) {
        const auto defaults = ReadGroup(f, QStringLiteral("Default Applications"));
        for (const QString &id : SplitList(defaults.value(mime)))
            if (!XdgFindDesktopFile(id).isEmpty())
                return id;
    }
    for (const QString &f : lists) {
        removed << SplitList(ReadGroup(f, QStringLiteral("Removed Associations")).value(mime));
        for (const QString &id : SplitList(ReadGroup(f, QStringLiteral("Added Associations")).value(mime)))
            if (!removed.contains(id) && !XdgFindDesktopFile(id).isEmpty())
                return id;
    }
    for (const QString &dir : ApplicationDirs()) {
        const auto cache = ReadGroup(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"));
        for (const QString &id : SplitList(cache.value(mime)))
            if (!removed.contains(id) && !XdgFindDesktopFile(id).isEmpty())
                return id;
    }
    return {};
}

} // namespace

QString XdgConfigHome()
{
    const QString v = EnvPath("XDG_CONFIG_HOME");
    return v.startsWith(u'/') ? v : Home() + QStringLiteral("/.config");
}

QStringList XdgConfigDirs()
{
    return EnvPathList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

QString XdgDataHome()
{
    const QString v = EnvPath("XDG_DATA_HOME");
    return v.startsWith(u'/') ? v : Home() + QStringLiteral("/.local/share");
}

QStringList XdgDataDirs()
{
    return EnvPathList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QString XdgMimeTypeForFileName(const QString &fileName)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

QString XdgMimeTypeComment(const QString &mimeType)
{
    static const QMimeDatabase db;
    const QMimeType t = db.mimeTypeForName(mimeType);
    return t.isValid() ? t.comment() : QString();
}

QString XdgFolderTypeName()
{
    return XdgMimeTypeComment(QStringLiteral("inode/directory"));
}

bool XdgReadDesktopEntry(const QString &path, TXdgDesktopEntry &entry)
{
    const auto g = ReadGroup(path, QStringLiteral("Desktop Entry"));
    if (g.isEmpty())
        return false;
    entry = TXdgDesktopEntry{};
    entry.FilePath = path;
    entry.Id = path.section(u'/', -1);
    entry.Type = g.value(QStringLiteral("Type"));
    entry.Name = Localised(g, QStringLiteral("Name"));
    entry.GenericName = Localised(g, QStringLiteral("GenericName"));
    entry.Comment = Localised(g, QStringLiteral("Comment"));
    entry.Exec = g.value(QStringLiteral("Exec"));
    entry.TryExec = UnescapeValue(g.value(QStringLiteral("TryExec")));
    entry.Icon = UnescapeValue(g.value(QStringLiteral("Icon")));
    entry.MimeTypes = SplitList(g.value(QStringLiteral("MimeType")));
    entry.NoDisplay = IsTrue(g.value(QStringLiteral("NoDisplay")));
    entry.Hidden = IsTrue(g.value(QStringLiteral("Hidden")));
    entry.Terminal = IsTrue(g.value(QStringLiteral("Terminal")));
    return true;
}

QString XdgFindDesktopFile(const QString &desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(u'/'))
        return {};
    for (const QString &dir : ApplicationDirs()) {
        const QString direct = dir + u'/' + desktopId;
        if (NativeFileExists(direct))
            return direct;
        // "vendor-app.desktop" may live in "vendor/app.desktop".
        QString nested = desktopId;
        for (qsizetype dash = nested.indexOf(u'-'); dash > 0; dash = nested.indexOf(u'-', dash + 1)) {
            QString candidate = nested;
            candidate[dash] = u'/';
            if (NativeFileExists(dir + u'/' + candidate))
                return dir + u'/' + candidate;
        }
    }
    return {};
}

QString XdgDefaultApplicationId(const QString &mimeType)
{
    static const QMimeDatabase db;
    QStringList candidates{mimeType};
    const QMimeType t = db.mimeTypeForName(mimeType);
    if (t.isValid())
        candidates << t.allAncestors();
    for (const QString &m : candidates) {
        const QString id = DefaultFor(m);
        if (!id.isEmpty()) {
            TXdgDesktopEntry e;
            if (XdgReadDesktopEntry(XdgFindDesktopFile(id), e) && !e.Hidden)
                return id;
        }
    }
    return {};
}

QStringList XdgSplitExec(const QString &exec)
{
    // Reserved characters are quoted with double quotes; inside quotes a
    // backslash escapes the next character.
    QStringList args;
    QString cur;
    bool inQuotes = false, have = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            have = true;
        } else if (c == u' ' || c == u'\t') {
            if (have || !cur.isEmpty())
                args << cur;
            cur.clear();
            have = false;
        } else {
            cur += c;
        }
    }
    if (have || !cur.isEmpty())
        args << cur;
    return args;
}

QString XdgExecProgramPath(const QString &exec)
{
    const QStringList args = XdgSplitExec(UnescapeValue(exec));
    if (args.isEmpty())
        return {};
    const QString program = args.first();
    if (program.startsWith(u'/'))
        return NativeFileExists(program) ? program : QString();
    return QStandardPaths::findExecutable(program);
}

QString XdgUnescapeValue(const QString &value)
{
    return UnescapeValue(value);
}

QHash<QString, QString> XdgReadKeyFileGroup(const QString &path, const QString &group)
{
    return ReadGroup(path, group);
}
