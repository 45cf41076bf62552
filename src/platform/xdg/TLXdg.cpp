#include "platform/xdg/TLXdg.h"

#include "platform/nativefs/TLNativeFS.h"

#include "platform/nativefs/TLNativePath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <mutex>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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
    // As much as the file holds, up to the cap: a buffer of the cap's size
    // for every group read made each look-up slow.
    const QString text = QString::fromUtf8(file->read(std::min<qint64>(file->size(), 4 * 1024 * 1024)));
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
            case u's':
                out += u' ';
                break;
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'r':
                out += u'\r';
                break;
            default:
                out += e;
                break;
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
    const QString full = loc.name();               // de_DE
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

namespace {

// The database matches a name against every glob that is not a plain
// "*.suffix" by compiling it to a regular expression at each ask: 40 us a
// name, which a sort by type pays for every item of a folder. A name that no
// such glob can match gets its type from the plain suffix globs alone, and
// those see only what follows the name's first dot: names alike there share
// one answer, kept here. The other globs are checked first, all in one
// expression compiled once and blind to case (a false match only means the
// database is asked).
class TMimeByName
{
public:
    QString TypeOf(const QString &fileName)
    {
        std::call_once(FBuilt, [this] { Build(); });
        if (!FOthers.isValid() || FOthers.match(fileName).hasMatch())
            return FDb.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
        const qsizetype dot = fileName.indexOf(u'.');
        const QString key = dot < 0 ? QString() : fileName.mid(dot);
        {
            std::lock_guard guard(FLock);
            const auto it = FBySuffix.constFind(key);
            if (it != FBySuffix.constEnd())
                return *it;
        }
        // The first name of a key is asked for as itself, never the key
        // alone: ".bashrc" as a name could meet a glob the name does not.
        const QString type = FDb.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
        std::lock_guard guard(FLock);
        FBySuffix.insert(key, type);
        return type;
    }

private:
    static bool PlainSuffix(const QString &glob)
    {
        if (!glob.startsWith(QLatin1String("*.")))
            return false;
        for (qsizetype i = 2; i < glob.size(); ++i)
            if (glob[i] == u'*' || glob[i] == u'?' || glob[i] == u'[' || glob[i] == u'\\')
                return false;
        return true;
    }
    void Build()
    {
        QStringList globs;
        if (!XdgReadMimeGlobFiles(globs)) {
            // Each type reads its own XML file for its globs: hundreds of
            // files, which the glob files spare where they are.
            globs.clear();
            for (const QMimeType &t : FDb.allMimeTypes())
                globs << t.globPatterns();
        }
        QStringList others;
        for (const QString &glob : globs)
            if (!PlainSuffix(glob))
                others << QRegularExpression::wildcardToRegularExpression(glob);
        others.removeDuplicates();
        // Without such globs every name takes the suffix road.
        FOthers = QRegularExpression(others.isEmpty() ? QStringLiteral("(?!)")
                                                      : QStringLiteral("(?:") + others.join(u'|') + u')',
                                     QRegularExpression::CaseInsensitiveOption);
        FOthers.optimize();
    }

    const QMimeDatabase FDb;
    std::once_flag FBuilt;
    QRegularExpression FOthers;
    std::mutex FLock;
    QHash<QString, QString> FBySuffix;
};

} // namespace

bool XdgReadMimeGlobFiles(QStringList &globs, QStringList *typesOfGlobs)
{
    // The folders the MIME database itself reads, the user's first.
    const QStringList dirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                       QStandardPaths::LocateDirectory);
    if (dirs.isEmpty())
        return false; // the database falls back on the copy built into Qt
    for (const QString &dir : dirs) {
        // "weight:type:glob[:flags]" in globs2, "type:glob" in the older globs.
        bool weighted = true;
        auto file = NativeOpenFile(dir + QStringLiteral("/globs2"), QIODevice::ReadOnly);
        if (!file) {
            weighted = false;
            file = NativeOpenFile(dir + QStringLiteral("/globs"), QIODevice::ReadOnly);
        }
        if (!file) {
            // A folder of sources the glob files were never made from: only
            // the types themselves know its globs.
            if (QFileInfo::exists(dir + QStringLiteral("/mime.cache")) ||
                QFileInfo::exists(dir + QStringLiteral("/packages")))
                return false;
            continue;
        }
        const QString text = QString::fromUtf8(file->readAll());
        for (QStringView line : QStringView(text).split(u'\n')) {
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const qsizetype typeAt = weighted ? line.indexOf(u':') + 1 : 0;
            qsizetype at = line.indexOf(u':');
            if (weighted && at >= 0)
                at = line.indexOf(u':', at + 1);
            if (at < 0)
                continue;
            const QStringView rest = line.mid(at + 1);
            if (rest.isEmpty() || rest == QLatin1String("__NOGLOBS__"))
                continue;
            const QString type = typesOfGlobs ? line.mid(typeAt, at - typeAt).toString() : QString();
            globs << rest.toString();
            if (typesOfGlobs)
                *typesOfGlobs << type;
            // The flags follow the glob after a colon; a glob holding a colon
            // of its own is kept whole as well (one glob too many only costs
            // a question to the database).
            const qsizetype colon = rest.indexOf(u':');
            if (weighted && colon > 0) {
                globs << rest.left(colon).toString();
                if (typesOfGlobs)
                    *typesOfGlobs << type;
            }
        }
    }
    return true;
}

QString XdgMimeTypeForFileName(const QString &fileName)
{
    static TMimeByName byName;
    return byName.TypeOf(fileName);
}

void XdgPreloadMimeDatabase()
{
    // The shared database loads its files on the first question of any kind.
    static const QMimeDatabase db;
    db.mimeTypeForFile(QStringLiteral("preload.txt"), QMimeDatabase::MatchExtension);
}

QString XdgMimeTypeComment(const QString &mimeType)
{
    // A type's comment is read from its XML file at every ask, which a sort
    // by type or a large folder's first screen would pay per item: kept per
    // type and language for the life of the process.
    static std::mutex lock;
    static QHash<QString, QString> comments;
    const QString key = QLocale().name() + u'\n' + mimeType;
    {
        std::lock_guard guard(lock);
        const auto it = comments.constFind(key);
        if (it != comments.constEnd())
            return *it;
    }
    static const QMimeDatabase db;
    const QMimeType t = db.mimeTypeForName(mimeType);
    const QString comment = t.isValid() ? t.comment() : QString();
    std::lock_guard guard(lock);
    comments.insert(key, comment);
    return comment;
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

namespace {

// The file of a desktop-file id inside one applications folder: directly, or
// "vendor-app.desktop" as "vendor/app.desktop".
QString DesktopFileInDir(const QString &dir, const QString &desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(u'/') || desktopId.startsWith(u'.'))
        return {};
    const QString direct = dir + u'/' + desktopId;
    if (NativeIsRegularFile(direct))
        return direct;
    for (qsizetype dash = desktopId.indexOf(u'-'); dash > 0; dash = desktopId.indexOf(u'-', dash + 1)) {
        QString candidate = desktopId;
        candidate[dash] = u'/';
        if (NativeIsRegularFile(dir + u'/' + candidate))
            return dir + u'/' + candidate;
    }
    return {};
}

} // namespace

QString XdgFindDesktopFile(const QString &desktopId)
{
    for (const QString &dir : ApplicationDirs()) {
        const QString found = DesktopFileInDir(dir, desktopId);
        if (!found.isEmpty())
            return found;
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

// ---- applications of a MIME type, the application list, the user's default ----

namespace {

bool IsExecutableFile(const QString &path)
{
    return NativeIsRegularFile(path) && ::access(ToNativePath(path).constData(), X_OK) == 0;
}

// A program named in TryExec or Exec, as the desktop finds it: an absolute
// path must be an executable file, a bare name is searched in PATH.
bool ProgramFound(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (program.startsWith(u'/'))
        return IsExecutableFile(program);
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// One folder taking part in the association lookup: a configuration folder
// (mimeapps.list only) or an applications folder.
struct TAssocDir
{
    QString Path;
    bool HasApps = false;
    QHash<QString, QStringList> Added, Removed;
    QHash<QString, QStringList> MimeMap; // type -> ids, from the cache or the entries
    bool MimeMapRead = false;
};

void AppendUnique(QStringList &list, const QStringList &items)
{
    for (const QString &i : items)
        if (!list.contains(i))
            list << i;
}

void ReadMimeappsOf(TAssocDir &d)
{
    QStringList names;
    for (const QString &desk : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        names << desk.toLower() + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    for (const QString &n : names) {
        const QString file = d.Path + u'/' + n;
        const auto added = ReadGroup(file, QStringLiteral("Added Associations"));
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            AppendUnique(d.Added[it.key()], SplitList(*it));
        const auto removed = ReadGroup(file, QStringLiteral("Removed Associations"));
        for (auto it = removed.cbegin(); it != removed.cend(); ++it)
            AppendUnique(d.Removed[it.key()], SplitList(*it));
    }
}

// Every .desktop file below an applications folder as id -> path; nested
// folders give "vendor-app.desktop" ids. Depth-limited against link loops.
void CollectDesktopFiles(const QString &dir, const QString &prefix, int depth, QHash<QString, QString> &out)
{
    if (depth > 6)
        return;
    TNativeDirReader reader(dir);
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd)) {
        const QString path = dir + u'/' + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CollectDesktopFiles(path, prefix + fd.cFileName + u'-', depth + 1, out);
        } else if (fd.cFileName.endsWith(QLatin1String(".desktop"))) {
            const QString id = prefix + fd.cFileName;
            if (!out.contains(id))
                out.insert(id, path);
        }
    }
}

void ReadMimeMapOf(TAssocDir &d)
{
    if (d.MimeMapRead)
        return;
    d.MimeMapRead = true;
    const QString cache = d.Path + QStringLiteral("/mimeinfo.cache");
    if (NativeIsRegularFile(cache)) {
        const auto g = ReadGroup(cache, QStringLiteral("MIME Cache"));
        for (auto it = g.cbegin(); it != g.cend(); ++it)
            d.MimeMap.insert(it.key(), SplitList(*it));
        return;
    }
    // Nobody ran update-desktop-database here (a user's own folder often):
    // the entries' MimeType keys say the same thing.
    static const QMimeDatabase db;
    QHash<QString, QString> files;
    CollectDesktopFiles(d.Path, QString(), 0, files);
    QStringList ids = files.keys();
    ids.sort();
    for (const QString &id : ids) {
        const auto g = ReadGroup(files.value(id), QStringLiteral("Desktop Entry"));
        if (IsTrue(g.value(QStringLiteral("Hidden"))))
            continue;
        for (const QString &m : SplitList(g.value(QStringLiteral("MimeType")))) {
            const QMimeType t = db.mimeTypeForName(m);
            AppendUnique(d.MimeMap[t.isValid() ? t.name() : m], {id});
        }
    }
}

QList<TAssocDir> AssocDirs()
{
    QList<TAssocDir> dirs;
    dirs << TAssocDir{XdgConfigHome(), false, {}, {}, {}, false};
    for (const QString &c : XdgConfigDirs())
        dirs << TAssocDir{c, false, {}, {}, {}, false};
    for (const QString &a : ApplicationDirs())
        dirs << TAssocDir{a, true, {}, {}, {}, false};
    for (TAssocDir &d : dirs)
        ReadMimeappsOf(d);
    return dirs;
}

// An earlier applications folder has its own file for the id: that one wins,
// and what later folders say about the id does not count.
bool IsMasked(const QList<TAssocDir> &dirs, qsizetype index, const QString &id)
{
    for (qsizetype i = 0; i < index; ++i)
        if (dirs[i].HasApps && !DesktopFileInDir(dirs[i].Path, id).isEmpty())
            return true;
    return false;
}

QHash<QString, QStringList> ReadSubclasses()
{
    QHash<QString, QStringList> parents;
    QStringList dataDirs{XdgDataHome()};
    dataDirs << XdgDataDirs();
    for (const QString &d : dataDirs) {
        auto file = NativeOpenFile(d + QStringLiteral("/mime/subclasses"), QIODevice::ReadOnly);
        if (!file)
            continue;
        const QString text = QString::fromUtf8(file->read(4 * 1024 * 1024));
        for (QStringView line : QStringView(text).split(u'\n')) {
            const QList<QStringView> parts = line.trimmed().split(u' ', Qt::SkipEmptyParts);
            if (parts.size() == 2)
                AppendUnique(parents[parts[0].toString()], {parts[1].toString()});
        }
    }
    return parents;
}

QString Unalias(const QString &mimeType)
{
    static const QMimeDatabase db;
    const QMimeType t = db.mimeTypeForName(mimeType);
    return t.isValid() ? t.name() : mimeType;
}

bool MakePath(const QString &dir)
{
    if (dir.isEmpty() || NativeDirectoryExists(dir))
        return true;
    const qsizetype slash = dir.lastIndexOf(u'/');
    if (slash > 0 && !MakePath(dir.left(slash)))
        return false;
    return NativeCreateDir(dir, 0700) || NativeDirectoryExists(dir);
}

QByteArray ReadWholeFile(const QString &path, bool *exists)
{
    auto file = NativeOpenFile(path, QIODevice::ReadOnly);
    *exists = file != nullptr;
    return file ? file->readAll() : QByteArray();
}

bool WriteFileAtomically(const QString &path, const QByteArray &data)
{
    const QByteArray native = ToNativePath(path);
    QByteArray tmpl = native + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    mode_t mode;
    if (::stat(native.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const bool ok =
        ::fchmod(fd, mode) == 0 && NativeWriteAll(fd, data.constData(), size_t(data.size())) && ::fsync(fd) == 0;
    ::close(fd);
    const QString tmpPath = FromNativePath(tmpl);
    if (!ok || !NativeRename(tmpPath, path)) {
        NativeDeleteFile(tmpPath);
        return false;
    }
    return true;
}

// Sets or edits one key of one group of a key file's text, keeping every
// other line as it is; a missing group is added at the end. A group written
// twice is one group to its readers, whose first line of a key counts: that
// line is the one edited.
void EditKeyFileValue(QStringList &lines, const QString &group, const QString &key,
                      const std::function<QString(const QString &)> &edit)
{
    const QString header = u'[' + group + u']';
    qsizetype groupAt = -1, groupEnd = lines.size();
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(u'[')) {
            if (inGroup && groupEnd == lines.size())
                groupEnd = i; // the end of the group's first run of lines
            inGroup = t == header;
            if (inGroup && groupAt < 0)
                groupAt = i;
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        if (!inGroup || eq <= 0 || t.startsWith(u'#') || t.left(eq).trimmed() != key)
            continue;
        const QString value = edit(t.mid(eq + 1).trimmed());
        if (value.isNull())
            lines.removeAt(i);
        else
            lines[i] = key + u'=' + value;
        return;
    }
    if (groupAt < 0) {
        const QString value = edit(QString());
        if (value.isNull())
            return;
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << header << key + u'=' + value;
        return;
    }
    const QString value = edit(QString());
    if (value.isNull())
        return;
    // After the group's last non-blank line.
    qsizetype at = groupEnd;
    while (at > groupAt + 1 && lines[at - 1].trimmed().isEmpty())
        --at;
    lines.insert(at, key + u'=' + value);
}

} // namespace

QStringList XdgMimeTypeAndParents(const QString &mimeType)
{
    const QHash<QString, QStringList> parents = ReadSubclasses();
    QStringList out{Unalias(mimeType)};
    for (qsizetype i = 0; i < out.size(); ++i)
        for (const QString &p : parents.value(out[i]))
            AppendUnique(out, {Unalias(p)});
    return out;
}

bool XdgIsRunnableApplication(const TXdgDesktopEntry &entry)
{
    if (entry.Type != QLatin1String("Application") || entry.Hidden)
        return false;
    if (!entry.TryExec.isEmpty() && !ProgramFound(entry.TryExec))
        return false;
    const QStringList argv = XdgSplitExec(UnescapeValue(entry.Exec));
    return !argv.isEmpty() && ProgramFound(argv.first());
}

bool XdgReadApplication(const QString &desktopId, TXdgDesktopEntry &entry)
{
    for (const QString &dir : ApplicationDirs()) {
        const QString file = DesktopFileInDir(dir, desktopId);
        if (file.isEmpty())
            continue;
        if (!XdgReadDesktopEntry(file, entry))
            return false;
        entry.Id = desktopId;
        return true;
    }
    return false;
}

QStringList XdgApplicationsForMimeType(const QString &mimeType, int *recommendedCount)
{
    QList<TAssocDir> dirs = AssocDirs();
    const QStringList types = XdgMimeTypeAndParents(mimeType);
    QStringList hits, blocked;
    int recommended = 0;
    auto consider = [&](qsizetype dirIndex, const QString &id, QStringList &into) {
        if (!IsMasked(dirs, dirIndex, id) && !blocked.contains(id) && !hits.contains(id))
            into << id;
    };
    for (qsizetype t = 0; t < types.size(); ++t) {
        for (qsizetype i = 0; i < dirs.size(); ++i) {
            TAssocDir &d = dirs[i];
            for (const QString &id : d.Added.value(types[t]))
                consider(i, id, hits);
            for (const QString &id : d.Removed.value(types[t]))
                consider(i, id, blocked);
            if (d.HasApps) {
                ReadMimeMapOf(d);
                for (const QString &id : d.MimeMap.value(types[t]))
                    consider(i, id, hits);
            }
        }
        if (t == 0)
            recommended = int(hits.size());
    }
    QStringList out;
    int recommendedOut = 0;
    for (qsizetype i = 0; i < hits.size(); ++i) {
        TXdgDesktopEntry e;
        if (!XdgReadApplication(hits[i], e) || !XdgIsRunnableApplication(e))
            continue;
        out << hits[i];
        if (i < recommended)
            ++recommendedOut;
    }
    if (recommendedCount)
        *recommendedCount = recommendedOut;
    return out;
}

QList<TXdgDesktopEntry> XdgAllApplications()
{
    QList<TXdgDesktopEntry> out;
    QSet<QString> seen;
    for (const QString &dir : ApplicationDirs()) {
        QHash<QString, QString> files;
        CollectDesktopFiles(dir, QString(), 0, files);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (seen.contains(it.key()))
                continue;
            seen.insert(it.key());
            TXdgDesktopEntry e;
            if (!XdgReadDesktopEntry(*it, e) || !XdgIsRunnableApplication(e) || e.NoDisplay)
                continue;
            e.Id = it.key();
            out << e;
        }
    }
    return out;
}

bool XdgSetDefaultApplication(const QString &mimeType, const QString &desktopId)
{
    if (mimeType.isEmpty() || desktopId.isEmpty() || desktopId.contains(u'/') || desktopId.contains(u';') ||
        desktopId.contains(u'\n') || mimeType.contains(u'\n') || mimeType.contains(u'='))
        return false;
    const QString dir = XdgConfigHome();
    if (!MakePath(dir))
        return false;
    const QString path = dir + QStringLiteral("/mimeapps.list");
    bool exists = false;
    const QByteArray old = ReadWholeFile(path, &exists);
    if (!exists && NativePathExists(path))
        return false; // there but unreadable: never replace what we cannot keep
    // Read and written with the bytes of file names, so lines that are no
    // UTF-8 (a comment in Latin-1) come back as they were.
    QStringList lines = FromNativePath(old).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    EditKeyFileValue(lines, QStringLiteral("Default Applications"), mimeType,
                     [&](const QString &) { return desktopId; });
    // The lists are edited as written: unescaping them would write an
    // escaped line break ("\\n") as a real one.
    EditKeyFileValue(lines, QStringLiteral("Added Associations"), mimeType, [&](const QString &v) {
        QStringList ids = v.split(u';', Qt::SkipEmptyParts);
        if (!ids.contains(desktopId))
            ids << desktopId;
        return ids.join(u';') + u';';
    });
    EditKeyFileValue(lines, QStringLiteral("Removed Associations"), mimeType, [&](const QString &v) {
        if (v.isNull())
            return QString();
        QStringList ids = v.split(u';', Qt::SkipEmptyParts);
        ids.removeAll(desktopId);
        return ids.isEmpty() ? QString() : ids.join(u';') + u';';
    });
    return WriteFileAtomically(path, ToNativePath(lines.join(u'\n') + u'\n'));
}
