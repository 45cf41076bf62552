/*
 * Makes shortcuts and reads them back. For writing, CreateShellLink chooses between a symbolic
 * link and a desktop entry, and the entries go through WriteLinkEntry, which escapes the values
 * and hands the text to WriteNewFile. For reading, ReadLink sorts a file into a TReadLink, from
 * which the public readers take the target or, through PidlOfRead, an item-ID list. Nothing is
 * kept between calls. The writers' own checks report their reason in errno.
 */
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/xdg/TLXdg.h"

#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kEntryGroup = QStringLiteral("Desktop Entry");

// "/a/b" gives "/a"; "/a" gives "/", since a slash at position 0 must not leave an empty folder
// name.
QString ParentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool HasDesktopSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

// The result starts with "::{", the prefix PidlOfUrl tests for, so a virtual folder without a URI
// can still be read back.
QString GuidName(const QUuid &guid)
{
    return QStringLiteral("::") + guid.toString(QUuid::WithBraces).toUpper();
}

// Virtual folders that other file managers know under a URI of their own:
// writing those keeps a link usable outside this program.
struct TVirtualUri
{
    const QUuid *Guid;
    const char *Uri;
    const char *Scheme;
    const char *Icon;
};

// Used in both directions: CreateShellLink goes from Guid to Uri and Icon, PidlOfUrl from Scheme
// back to Guid. A new row needs a Scheme that matches its Uri, or the written link cannot be
// resolved again.
const TVirtualUri kVirtualUris[] = {
    {&CLSID_RecycleBin, "trash:///", "trash", "user-trash"},
    {&CLSID_MyComputer, "computer:///", "computer", "computer"},
    {&CLSID_NetworkPlaces, "network:///", "network", "network-workgroup"},
};

// Desktop-entry string escapes; a leading blank would be trimmed by readers.
QString EscapeValue(const QString &value)
{
    // " a b " becomes "\sa b\s": inner blanks stay as they are. Escaping line breaks also keeps a
    // value from starting a new key line in the entry.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u' ' && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    // A trailing blank would be trimmed too.
    if (out.endsWith(u' '))
        out = out.left(out.size() - 1) + QLatin1String("\\s");
    return out;
}

bool WriteNewFile(const QString &path, const QByteArray &content)
{
    // A new entry made exclusively and removed when its write fails: no old file is at stake.
    // writer: a new file of its own, and this layer lies below the safe writer
    const int fd = NativeOpen(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    bool ok = NativeWriteAll(fd, content.constData(), size_t(content.size()));
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        // A half-written entry is no shortcut: leave nothing behind.
        const int err = errno;
        NativeDeleteFile(path);
        errno = err;
    }
    return ok;
}

bool WriteLinkEntry(const QString &linkFile, const QString &name, const QString &comment, const QString &url,
                    const QString &icon)
{
    // The suffix is required because ReadLink recognises entries by it; a link written under
    // another name could not be read back.
    if (linkFile.isEmpty() || !linkFile.startsWith(u'/') || !HasDesktopSuffix(linkFile) || url.isEmpty()) {
        errno = EINVAL;
        return false;
    }
    QString text = QStringLiteral("[Desktop Entry]\nVersion=1.0\nType=Link\n");
    text += QStringLiteral("Name=") + EscapeValue(name.isEmpty() ? url : name) + u'\n';
    if (!comment.isEmpty())
        text += QStringLiteral("Comment=") + EscapeValue(comment) + u'\n';
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + icon + u'\n';
    text += QStringLiteral("URL=") + EscapeValue(url) + u'\n';
    return WriteNewFile(linkFile, text.toUtf8());
}

// The absolute target of a symlink, relative targets taken from the link's
// folder; empty when path is no symlink.
QString SymlinkTarget(const QString &path)
{
    // A link /home/u/l holding "../x" is resolved from "/home/u/../x". Only the text of this one
    // link is read, so a dangling link still yields its target.
    if (!NativeIsSymlink(path))
        return {};
    const QString target = NativeReadLink(path);
    if (target.isEmpty())
        return {};
    if (target.startsWith(u'/'))
        return target;
    return LexicallyNormalAbsolutePath(ParentOf(path) + u'/' + target);
}

// A "file:" URL to its local path; non-UTF-8 names travel percent-encoded.
QString LocalPathOfFileUrl(const QString &url)
{
    const QUrl u(url);
    // A file URL naming another host has no local path; the empty answer makes ReadLink keep it as
    // a URL.
    if (!u.isValid() || u.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 ||
        !(u.host().isEmpty() || u.host() == QLatin1String("localhost")))
        return {};
    // The path is taken still encoded and decoded to raw bytes, so "%E9" arrives as the single
    // byte E9 instead of being forced through UTF-8.
    const QString path = FromNativePath(QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1()));
    return path.startsWith(u'/') ? path : QString();
}

PItemIDList PidlOfUrl(const QString &url)
{
    // A parsing name is no URL, so it is handled before any QUrl parsing.
    if (url.startsWith(QLatin1String("::{")))
        return ShellParseAbsoluteName(url);
    const QString local = LocalPathOfFileUrl(url);
    if (!local.isEmpty())
        return GetPIDLFromPath(local);
    const QString scheme = QUrl(url).scheme();
    for (const TVirtualUri &v : kVirtualUris)
        if (scheme.compare(QLatin1String(v.Scheme), Qt::CaseInsensitive) == 0)
            return ShellParseAbsoluteName(GuidName(*v.Guid));
    return nullptr;
}

// Words of an Exec line back into one text, quoted where needed.
QString JoinArguments(const QStringList &words)
{
    // The words "a b" and c become the text "a b" c, with the quotes kept. An empty word is
    // written as a pair of quotes, otherwise it would vanish from the list.
    QStringList out;
    for (const QString &w : words) {
        if (!w.isEmpty() && !w.contains(u' ') && !w.contains(u'\t') && !w.contains(u'"') && !w.contains(u'\\'))
            out << w;
        else
            out << u'"' + QString(w).replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\"")) + u'"';
    }
    return out.join(u' ');
}

enum TLinkKind
{
    lkNone,
    lkSymlink,
    lkDesktopLink,
    lkDesktopApp
};

// Target stays empty whenever Kind is lkNone, although the descriptive fields may already be
// filled. GetLinkTarget relies on this, as it does not look at Kind.
struct TReadLink
{
    TLinkKind Kind = lkNone;
    QString Target; // path or URL
    QString Arguments, Description, WorkingDirectory, Icon;
};

TReadLink ReadLink(const QString &linkFile)
{
    TReadLink r;
    // Nothing changes the current folder, so a relative name resolves to nothing.
    if (!linkFile.startsWith(u'/'))
        return r;
    // Tested before the suffix, so a symlink named "x.desktop" counts as a symlink and the entry
    // behind it is not parsed.
    if (NativeIsSymlink(linkFile)) {
        r.Target = SymlinkTarget(linkFile);
        r.Kind = r.Target.isEmpty() ? lkNone : lkSymlink;
        return r;
    }
    // A pipe or device named *.desktop must not block the reader.
    if (!HasDesktopSuffix(linkFile) || !NativeIsRegularFile(linkFile))
        return r;
    TXdgDesktopEntry e;
    if (!XdgReadDesktopEntry(linkFile, e))
        return r;
    // Path and URL are taken from the raw group, so they are unescaped here.
    const QHash<QString, QString> g = XdgReadKeyFileGroup(linkFile, kEntryGroup);
    r.Description = e.Comment;
    r.Icon = e.Icon;
    r.WorkingDirectory = XdgUnescapeValue(g.value(QStringLiteral("Path")));
    if (e.Type == QLatin1String("Link")) {
        const QString url = XdgUnescapeValue(g.value(QStringLiteral("URL")));
        if (url.isEmpty())
            return r;
        const QString local = LocalPathOfFileUrl(url);
        r.Target = local.isEmpty() ? url : local;
        r.Kind = lkDesktopLink;
    } else if (e.Type == QLatin1String("Application")) {
        QStringList words = XdgSplitExec(XdgUnescapeValue(e.Exec));
        if (words.isEmpty())
            return r;
        // A program that is not found keeps the name written in Exec. If that is a bare name,
        // PidlOfRead answers null for it.
        const QString program = XdgExecProgramPath(e.Exec);
        r.Target = program.isEmpty() ? words.first() : program;
        words.removeFirst();
        r.Arguments = JoinArguments(words);
        r.Kind = lkDesktopApp;
    }
    return r;
}

// Only absolute paths are looked up as files; for link entries everything else is tried as a URL
// or parsing name. The caller owns the list.
PItemIDList PidlOfRead(const TReadLink &r)
{
    switch (r.Kind) {
    case lkSymlink:
    case lkDesktopApp:
        return r.Target.startsWith(u'/') ? GetPIDLFromPath(r.Target) : nullptr;
    case lkDesktopLink:
        return r.Target.startsWith(u'/') ? GetPIDLFromPath(r.Target) : PidlOfUrl(r.Target);
    case lkNone:
        break;
    }
    return nullptr;
}

} // namespace

// Must stay the exact opposite of the symlink test in CreateShellLink. If they differ, a caller
// may choose a name without ".desktop", which WriteLinkEntry refuses with EINVAL.
bool ShellLinkNeedsDesktopEntry(PCItemIDList target)
{
    if (!target)
        return false;
    return !(IsFileSystem(target) && GetPathNameFromAbsoluteID(target).startsWith(u'/'));
}

bool CreateShellLink(PCItemIDList target, const QString &description, const QString &linkFile)
{
    if (!target || linkFile.isEmpty() || !linkFile.startsWith(u'/')) {
        errno = EINVAL;
        return false;
    }
    const QString parsing = GetPathNameFromAbsoluteID(target);
    if (parsing.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    if (IsFileSystem(target) && parsing.startsWith(u'/'))
        return NativeCreateSymlink(parsing, linkFile);

    QString url = parsing, icon;
    const QUuid guid = ILElementGuid(ILFindLastID(target));
    if (ILGetCount(target) == 1 && !guid.isNull()) {
        for (const TVirtualUri &v : kVirtualUris)
            if (guid == *v.Guid) {
                url = QString::fromLatin1(v.Uri);
                icon = QString::fromLatin1(v.Icon);
            }
    }
    const QString name = description.isEmpty() ? GetDisplayNameFromAbsoluteID(target) : description;
    return WriteLinkEntry(linkFile, name, description, url, icon);
}

// The URL is trimmed before it is checked, so one made of blanks only is refused as empty.
bool CreateDesktopLinkFile(const QString &url, const QString &name, const QString &description, const QString &linkFile)
{
    return WriteLinkEntry(linkFile, name, description, url.trimmed(), QString());
}

// On failure info is left untouched. On success PIDL may still be null, and UsePIDLWhenSet keeps
// the caller's value.
bool GetShellLinkInfo(const QString &linkFile, TShellLinkInfo &info)
{
    const TReadLink r = ReadLink(linkFile);
    if (r.Kind == lkNone)
        return false;
    info.PathName = r.Target;
    info.Arguments = r.Arguments;
    info.Description = r.Description;
    info.WorkingDirectory = r.WorkingDirectory;
    info.IconLocation = r.Icon;
    info.IconIndex = 0;
    info.ShowCmd = 1;
    info.HotKey = 0;
    info.PIDL = PidlOfRead(r);
    return true;
}

QString GetLinkTarget(const QString &linkFile)
{
    return ReadLink(linkFile).Target;
}

PItemIDList GetLinkPIDL(const QString &linkFile)
{
    return PidlOfRead(ReadLink(linkFile));
}

PItemIDList GetLinkPIDL(PCItemIDList absoluteLink)
{
    if (!absoluteLink)
        return nullptr;
    const QString path = GetPathNameFromAbsoluteID(absoluteLink);
    return path.isEmpty() ? nullptr : GetLinkPIDL(path);
}

// Narrower than ReadLink: symlinks to other names and entries of type Application are shortcuts
// there, but answer false here.
bool IsDesktopLinkFile(const QString &path)
{
    if (!HasDesktopSuffix(path) || !NativeIsRegularFile(path))
        return false;
    TXdgDesktopEntry e;
    return XdgReadDesktopEntry(path, e) && e.Type == QLatin1String("Link");
}
