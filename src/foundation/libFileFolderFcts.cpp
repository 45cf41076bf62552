/*
 * Turns paths, sizes, dates and file types into the text the program shows, and does the plain
 * file work behind it: creating folders, temporary files, copying, deleting, listing and
 * comparing. The path functions at the top are pure text work, and nearly everything below builds
 * on them, so a change in how they treat a trailing delimiter or an empty path spreads widely.
 * Disk access goes through the native file functions or direct system calls, and most failures
 * come back as an empty string, false or a special number; only the content comparison throws. The
 * state kept here is the translatable texts, which are loaded once over built-in defaults, and the
 * temporary folder path, which has a lock.
 */
#include "foundation/libFileFolderFcts.h"

#include "foundation/CEVersionInfo.h"
#include "foundation/uOnlineStorageStatus.h"
#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/nativefs/TLPathMatch.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/shellns/TLTrash.h"
#include "platform/xdg/TLXdg.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

// English defaults, used until LoadFileFolderFctsTexts replaces them. They are plain strings
// without a lock, so the loading has to be finished before other threads format sizes or read the
// operation names.
QString TLUnitByte = QStringLiteral("B");
QString TLUnitKB = QStringLiteral("KB");
QString TLUnitMB = QStringLiteral("MB");
QString TLUnitGB = QStringLiteral("GB");
QString TLUnitTB = QStringLiteral("TB");
QString TLUnitPB = QStringLiteral("PB");
QString TLOpsTrdCopy = QStringLiteral("Copy");
QString TLOpsTrdDelete = QStringLiteral("Delete");
QString TLOpsTrdMove = QStringLiteral("Move");
QString TLOpsTrdRename = QStringLiteral("Renaming");

void LoadFileFolderFctsTexts()
{
    TLUnitByte = TLText("TLUnitByte");
    TLUnitKB = TLText("TLUnitKB");
    TLUnitMB = TLText("TLUnitMB");
    TLUnitGB = TLText("TLUnitGB");
    TLUnitTB = TLText("TLUnitTB");
    TLUnitPB = TLText("TLUnitPB");
    TLOpsTrdCopy = TLText("TLOpsTrdCopy");
    TLOpsTrdDelete = TLText("TLOpsTrdDelete");
    TLOpsTrdMove = TLText("TLOpsTrdMove");
    TLOpsTrdRename = TLText("TLOpsTrdRename");
}

namespace {

// Held for the whole of GetTLTempFolder, not just for the assignment, so two threads cannot
// interleave the check, the creation and the update of the stored path.
QMutex gTempLock;
// Stored without a trailing delimiter, while GetTLTempFolder returns it with one. Empty means that
// no folder has passed the check yet, or that the last attempt failed.
QString gTLTempDir; // guarded by gTempLock

// A forward slash anywhere wins; the backslash is the delimiter only when the path has backslashes
// and no slash. So "/x/a\b" splits at the slashes and keeps "a\b" as one name, while "x\a" splits
// at the backslash. Text with neither gets the slash.
QChar PathDelimiterOf(const QString &path)
{
    return path.contains(u'/') || !path.contains(u'\\') ? u'/' : u'\\';
}

} // namespace

// ---------------------------------------------------------------------------
// Paths and names

QString IncludeTrailingPathDelimiter(const QString &path)
{
    // An empty path becomes "/", the root. Callers that could receive an empty folder have to test
    // for it first, as GetTempFileName does.
    const QChar d = PathDelimiterOf(path);
    return path.endsWith(d) ? path : path + d;
}

QString ExcludeTrailingPathDelimiter(const QString &path)
{
    const QChar d = PathDelimiterOf(path);
    // The size test keeps the root "/" intact. One delimiter is removed, not a run of them: "/a//"
    // becomes "/a/".
    if (path.size() > 1 && path.endsWith(d))
        return path.chopped(1);
    return path;
}

// The result keeps its final delimiter, so folder plus name gives the original path again: "/a/b"
// gives "/a/" and "b". A bare name has an empty folder part.
QString ExtractFilePath(const QString &path)
{
    const qsizetype i = path.lastIndexOf(PathDelimiterOf(path));
    return i < 0 ? QString() : path.left(i + 1);
}

// A path that ends with a delimiter has an empty name: "/a/b/" gives nothing. Strip the delimiter
// first when the last component is wanted, as TLFileOperation does with its sources.
QString ExtractFileName(const QString &path)
{
    const qsizetype i = path.lastIndexOf(PathDelimiterOf(path));
    return i < 0 ? path : path.mid(i + 1);
}

// The dot is part of the result, and only the last one counts: "a.tar.gz" gives ".gz" and "name."
// gives ".". The search is limited to the name, so a dot in a folder such as "/a.d/file" is not
// taken for an extension.
QString ExtractFileExt(const QString &path)
{
    const QString name = ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot marks a hidden name on Linux, not an extension: ".bashrc"
    // has none, ".config.bak" has ".bak".
    if (dot <= 0)
        return {};
    return name.mid(dot);
}

QString GetLongName(const QString &path)
{
    // Linux has no 8.3 names: the long name is the name.
    return path;
}

QString GetShortName(const QString &path)
{
    return path;
}

// Resolves "." and ".." by text alone: the disk is not read, links are not followed, and a
// relative path stays relative instead of being joined to the current folder. "/a/b/../c" becomes
// "/a/c".
QString GetabsolutePath(const QString &path)
{
    if (path.trimmed().isEmpty())
        return {};
    const QChar d = PathDelimiterOf(path);
    const QString dotDelim = QString(u'.') + d;
    const QString delimDot = QString(d) + u'.';
    QString result;
    // A quick way out for paths without dot components. The test is broad, so "/a/.hidden" also
    // takes the long way, where the component ".hidden" matches neither "." nor ".." and is kept.
    if (!path.contains(dotDelim) && !path.contains(delimDot)) {
        result = path;
    } else {
        const QStringList parts = path.split(d);
        QStringList out;
        // An empty first component is the root of an absolute path: ".." right
        // after it stays at the root instead of turning the path relative.
        const bool absolute = parts.size() > 1 && parts.first().isEmpty();
        for (const QString &c : parts) {
            if (c == QLatin1String("."))
                continue;
            if (c == QLatin1String("..")) {
                if (absolute && out.size() == 1)
                    continue; // at the root
                // A ".." cancels the component before it, unless there is none or that one is
                // itself a ".." that could not be cancelled. "a/../../b" thus becomes "../b": the
                // first ".." removes "a", the second has nothing to remove and stays.
                if (!out.isEmpty() && out.last() != QLatin1String("..")) {
                    out.removeLast();
                    continue;
                }
            }
            out << c;
        }
        result = out.join(d);
        // With only the empty root component left, the join yields an empty string, as for
        // "/a/..", so the root has to be put back.
        if (absolute && result.isEmpty())
            result = d;
    }
    // A pair of double quotes with nothing between them counts as no path.
    if (result == QLatin1String("\"\""))
        return {};
    return result;
}

bool IsPathAbsolute(const QString &path)
{
    return path.startsWith(u'/');
}

// Replaces %NAME%, $NAME and ${NAME} with the variable's value in one pass from left to right.
// Inserted values are not scanned again, so a value containing "$" or "%" cannot expand further or
// loop. The result is trimmed at both ends in either case.
QString ExpandEnvironmentStrings(const QString &path)
{
    if (!path.contains(u'%') && !path.contains(u'$'))
        return path.trimmed();
    // A name has ASCII letters, digits and underscores and cannot start with a digit, so "$1" is
    // left as it stands.
    auto isNameChar = [](QChar c, bool first) {
        return c == u'_' || (c.unicode() < 128 && (c.isLetter() || (!first && c.isDigit())));
    };
    QString out;
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = path[i];
        if (c == u'%') {
            const qsizetype end = path.indexOf(u'%', i + 1);
            // Demands at least one character between the signs, so "%%" is not taken as a variable
            // with an empty name.
            if (end > i + 1) {
                const QString name = path.mid(i + 1, end - i - 1);
                if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
                    out += qEnvironmentVariable(name.toLocal8Bit().constData());
                    // Continues after the closing sign. When the name is unknown, only the first
                    // "%" is copied and the scan goes on behind it, so the second "%" may still
                    // open a variable: with FOO unset and HOME set, "%FOO%HOME%" gives "%FOO" and
                    // the value of HOME.
                    i = end;
                    continue;
                }
            }
            out += c; // unknown variables stay as written
        } else if (c == u'$' && i + 1 < n) {
            qsizetype start = i + 1, end;
            const bool braced = path[start] == u'{';
            if (braced) {
                end = path.indexOf(u'}', start + 1);
                // Without a closing brace the "$" is ordinary text, and the characters after it
                // are handled one by one as usual.
                if (end < 0) {
                    out += c;
                    continue;
                }
                const QString name = path.mid(start + 1, end - start - 1);
                if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
                    out += qEnvironmentVariable(name.toLocal8Bit().constData());
                    i = end;
                    continue;
                }
                out += c;
                continue;
            }
            end = start;
            while (end < n && isNameChar(path[end], end == start))
                ++end;
            const QString name = path.mid(start, end - start);
            if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
                out += qEnvironmentVariable(name.toLocal8Bit().constData());
                // One less than the end, because there is no closing sign to swallow and the loop
                // adds one: in "$HOME/x" the next character read is the slash.
                i = end - 1;
                continue;
            }
            out += c;
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

QString RemoveInvalidCharFromName(const QString &name, QChar substitute)
{
    // Linux refuses only NUL and the separator in a name.
    QString out = name;
    for (QChar &c : out)
        if (c == u'/' || c.isNull())
            c = substitute;
    return out;
}

QString RemoveInvalideCharsForPath(const QString &text)
{
    return RemoveInvalidCharFromName(text, u'_');
}

QString ApplyMaskToFileName(const QString &fileName, const QString &mask)
{
    const QString name = ExtractFileName(fileName);
    const QString ext = ExtractFileExt(name);
    const QString body = name.left(name.size() - ext.size());
    const QString maskFolder = ExtractFilePath(mask);
    QString newName = ExtractFileName(mask);

    // The ".*" has to be replaced before the single stars. Otherwise "*.*" would fill both stars
    // with the body and give "photo.photo". The extension brings its own dot, so a file without
    // one leaves no dot behind.
    const qsizetype starExt = newName.indexOf(QLatin1String(".*"));
    if (starExt >= 0)
        newName.replace(starExt, 2, ext);
    newName.replace(u'*', body);
    QString out;
    qsizetype next = 0;
    for (QChar c : newName) {
        // Each "?" takes the next unused character of the body, counted from its start and not
        // from the position in the mask. Marks beyond the end of the body add nothing.
        if (c == u'?') {
            if (next < body.size())
                out += body[next++];
        } else {
            out += c;
        }
    }
    const QChar d = PathDelimiterOf(mask);
    return ExcludeTrailingPathDelimiter(maskFolder) + d + out;
}

QString SystemErrorMessage(int errorCode)
{
    return SysErrorText(errorCode);
}

bool IsRunAsAdmin()
{
    // The effective user counts, so a process started by another user but running with root rights
    // is also reported.
    return ::geteuid() == 0;
}

// ---------------------------------------------------------------------------
// Folders and sizes

TCreateDirResult TLForceDirectories(const QString &fullPath)
{
    // Without this, ExtractFilePath would return the same folder again for a path ending in a
    // delimiter instead of moving up to its parent.
    const QString path = ExcludeTrailingPathDelimiter(fullPath);
    if (path.isEmpty())
        return cdrErrorAccessDenied;
    if (NativeFileExists(path))
        return cdrErrorFileExists;
    // An existing folder gets its own result, distinct from cdrDone. Callers that accept only
    // cdrDone therefore test for the folder first, as CopyOrMoveOne does.
    if (NativeDirectoryExists(path))
        return cdrAlreadyExists;
    // Create every missing parent from the top down.
    QStringList missing;
    QString p = path;
    // Climbs until something exists. With only "/a" present, "/a/b/c" collects "/a/b" and then
    // "/a/b/c", in the order they must be created. A relative path ends the climb when its folder
    // part becomes empty.
    while (!p.isEmpty() && p != QLatin1String("/") && !NativePathExists(p)) {
        missing.prepend(p);
        p = ExcludeTrailingPathDelimiter(ExtractFilePath(p));
    }
    // EEXIST is accepted because another process may create the same folder between the check and
    // this call. The final test settles whether the path really ended up as a folder. Parents
    // already made stay in place when a later one fails.
    for (const QString &m : missing)
        if (!NativeCreateDir(m) && errno != EEXIST)
            return cdrErrorAccessDenied;
    return NativeDirectoryExists(path) ? cdrDone : cdrErrorAccessDenied;
}

// Folders give -1 and records without find data (attributes 0) give -2, so a caller can tell both
// from an empty file with size 0. With noNegativeValue these become 0, which suits sums.
int64_t GetItemSize(const WIN32_FIND_DATAW &fd, bool noNegativeValue)
{
    int64_t size;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        size = -1;
    else if (fd.dwFileAttributes == 0)
        size = -2;
    else
        size = fd.FileSize();
    return noNegativeValue && size < 0 ? 0 : size;
}

int64_t GetFileSize(const QString &fileName, bool noNegativeValue)
{
    // A file that is not found gives -1, the same number as a folder; the two cannot be told apart
    // by the result.
    WIN32_FIND_DATAW fd;
    if (!NativeFindFirst(fileName, fd))
        return noNegativeValue ? 0 : -1;
    return GetItemSize(fd, noNegativeValue);
}

int64_t GetCompressedFileSize64(const QString &fileName)
{
    struct stat st;
    if (::stat(ToNativePath(fileName).constData(), &st) != 0)
        return kCompressedFileSizeFailed;
    // st_blocks counts units of 512 bytes whatever block size the file system uses. The result is
    // the space taken on disk, which is below the file's length for sparse files and can be above
    // it for small ones.
    return int64_t(st.st_blocks) * 512;
}

QString GetFormattedSize(double size, TSizeFormat format)
{
    QLocale loc;
    // Switches digit grouping on even when the default locale was set to omit it.
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    // "#,##0.#": grouped, at most one decimal, no trailing zero decimal.
    auto text = [&loc](double v) {
        QString s = loc.toString(v, 'f', 1);
        const QString zeroDecimal = loc.decimalPoint() + loc.zeroDigit();
        if (s.endsWith(zeroDecimal))
            s.chop(zeroDecimal.size());
        // A small negative value such as -0.04 rounds to "-0.0" and loses its decimal above; this
        // turns the remaining "-0" into a plain zero.
        if (s == QString(loc.negativeSign() + loc.zeroDigit()))
            s = loc.zeroDigit();
        return s;
    };
    switch (format) {
    case sfByte: return text(size) + u' ' + TLUnitByte;
    case sfKilo: return text(size / 1024.0) + u' ' + TLUnitKB;
    case sfMega: return text(size / 1048576.0) + u' ' + TLUnitMB;
    case sfGiga: return text(size / 1073741824.0) + u' ' + TLUnitGB;
    case sfTera: return text(size / 1099511627776.0) + u' ' + TLUnitTB;
    default: break;
    }
    // For the formats not handled above the unit follows the size: 1536 is divided once and shown
    // as "1.5 KB". The order of this table must match the count of divisions.
    const QString *units[] = {&TLUnitByte, &TLUnitKB, &TLUnitMB, &TLUnitGB, &TLUnitTB, &TLUnitPB};
    int unit = 0;
    double v = size;
    // Five divisions reach the last unit, so larger values just grow in PB. The unit is chosen
    // before rounding: 1048575 bytes is 1023.999 KB and shows as 1,024 KB with English grouping,
    // not as 1 MB. Negative sizes stay in bytes.
    for (int i = 0; i < 5 && v >= 1024.0; ++i) {
        v /= 1024.0;
        ++unit;
    }
    return text(v) + u' ' + *units[unit];
}

// ---------------------------------------------------------------------------
// Report column texts

QString GetItemType(const WIN32_FIND_DATAW &fd, bool extension)
{
    // The result starts with a space, or with the extension in brackets and two spaces, as in
    // "[.txt]  " before the type name. Callers that want the bare text trim it, as GetFileToolTip
    // does.
    const bool folder = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const QString typeName = folder ? XdgFolderTypeName() : XdgMimeTypeComment(XdgMimeTypeForFileName(fd.cFileName));
    const QString ext = folder ? QString() : ExtractFileExt(fd.cFileName);
    if (typeName.isEmpty())
        return GetFileType(ext, fd.dwFileAttributes);
    if (extension && !folder && !ext.isEmpty())
        return u'[' + ext.toLower() + QStringLiteral("]  ") + typeName;
    return u' ' + typeName;
}

QString GetItemType(const TShellFolderPtr &folder, PCItemIDList relative, PCItemIDList absolute,
                    const WIN32_FIND_DATAW &fd, bool extension)
{
    Q_UNUSED(absolute);
    // Attributes of 0 mean there is no find data, so the type has to come from the namespace
    // folder instead.
    if (fd.dwFileAttributes != 0)
        return GetItemType(fd, extension);
    // A virtual item: the folder knows whether it is one; its name gives the rest.
    const bool isFolder = folder && relative && IsFolder(folder, relative);
    if (isFolder)
        return u' ' + XdgFolderTypeName();
    QString name;
    if (folder && relative)
        folder->GetDisplayNameOf(relative, SHGDN_INFOLDER, &name);
    // A made-up record with a plain file attribute sends the item through the same naming as a
    // real file. Leaving the attributes at 0 would mark it as having no data.
    WIN32_FIND_DATAW named;
    named.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    named.cFileName = name;
    return GetItemType(named, extension);
}

// False means there was no folder or item to ask. True can still come with an empty tip, when the
// item has no find data; the name alone is then not shown as a tip.
bool GetFileToolTip(const TShellFolderPtr &folder, PCItemIDList relative, QString &tip, const QString &fileName)
{
    tip.clear();
    if (!folder || !relative)
        return false;
    WIN32_FIND_DATAW fd;
    if (folder->GetFindData(relative, &fd) && fd.dwFileAttributes != 0) {
        QStringList lines{TLText("TLTipType") + u' ' + GetItemType(fd, false).trimmed()};
        if (!fd.IsDirectory())
            lines << TLText("TLTipSize") + u' ' + GetFormattedSize(double(fd.FileSize()), sfDynamic);
        const QString modified = GetModDate(fd);
        if (!modified.isEmpty())
            lines << TLText("TLTipModified") + u' ' + modified;
        tip = lines.join(u'\n');
    }
    if (!tip.isEmpty() && !tip.startsWith(fileName, Qt::CaseInsensitive))
        tip = fileName + u'\n' + tip;
    return true;
}

bool ValidFileTime(const FILETIME &ft)
{
    return ft.dwLowDateTime != 0 || ft.dwHighDateTime != 0;
}

QString FormatDateTimeText(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    const QLocale loc;
    const QString date = loc.toString(dt.date(), QLocale::ShortFormat);
    const QTime t = dt.time();
    // A time of exactly midnight is treated as a date without a time, so only the date is shown.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0)
        return date;
    // The long time format of many locales names the time zone ("t"); a
    // column of file times does not repeat it.
    QString fmt = loc.timeFormat(QLocale::LongFormat);
    QString cleaned;
    bool quoted = false;
    // Drops the letter "t" outside quotes and keeps it inside, where it is literal text of the
    // locale. "h:mm:ss AP t" becomes "h:mm:ss AP" once the leftover space is trimmed.
    for (QChar c : fmt) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        cleaned += c;
    }
    return date + u' ' + loc.toString(t, cleaned.trimmed());
}

namespace {

QString DateText(const FILETIME &ft)
{
    // Both halves zero means that no time was recorded; the column stays empty instead of showing
    // the start of the time scale.
    if (!ValidFileTime(ft))
        return {};
    return FormatDateTimeText(FileTimeToDateTime(ft));
}

} // namespace

QString GetModDate(const WIN32_FIND_DATAW &fd)
{
    return DateText(fd.ftLastWriteTime);
}

QString GetLastDate(const WIN32_FIND_DATAW &fd)
{
    return DateText(fd.ftLastAccessTime);
}

QString GetCreationDate(const WIN32_FIND_DATAW &fd)
{
    return DateText(fd.ftCreationTime);
}

// The letters follow the order of the table, not the order in which bits were set: 0x21 gives
// "RA". Bits without a table row are left out silently.
QString GetAttributes(uint32_t attributes)
{
    static const struct
    {
        uint32_t Bit;
        const char *Text;
    } letters[] = {
        {0x1, "R"},    {0x2, "H"},    {0x4, "S"},     {0x10, "D"},     {0x20, "A"},      {0x40, "X"},
        {0x80, "N"},   {0x100, "T"},  {0x200, "P"},   {0x400, "L"},    {0x800, "C"},     {0x1000, "O"},
        {0x2000, "I"}, {0x4000, "E"}, {0x80000, "(P)"}, {0x100000, "(U)"}, {0x400000, "(M)"},
    };
    QString out;
    for (const auto &l : letters)
        if (attributes & l.Bit)
            out += QLatin1String(l.Text);
    return out;
}

QString GetAttributes(const WIN32_FIND_DATAW &fd)
{
    return GetAttributes(fd.dwFileAttributes);
}

// ---------------------------------------------------------------------------
// Types and the associated program

QString GetFileType(const QString &extension, uint32_t attributes)
{
    // The extension may come with or without its dot. It is turned into a made-up file name, "txt"
    // into "x.txt", because the type lookup works on names; no file has to exist.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return XdgFolderTypeName();
    QString ext = extension;
    if (!ext.startsWith(u'.'))
        ext.prepend(u'.');
    // A bare "." has no type of its own: ask for the generic file type through
    // a name without extension.
    const bool dummy = ext == QLatin1String(".");
    const QString probe = dummy ? QStringLiteral("TL%any:file") : QStringLiteral("x") + ext;
    const QString typeName = XdgMimeTypeComment(XdgMimeTypeForFileName(probe));
    if (typeName.isEmpty())
        return {};
    return dummy ? typeName : u'[' + ext.toLower() + QStringLiteral("] ") + typeName;
}

int GetAssociatedIcon(const QString &extension, bool open, uint32_t attributes)
{
    TTLIconRegistry &icons = TTLIconRegistry::Instance();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return icons.IndexOfThemeIcon(open ? QStringLiteral("folder-open") : QStringLiteral("folder"));
    QString ext = extension;
    if (!ext.isEmpty() && !ext.startsWith(u'.'))
        ext.prepend(u'.');
    const QString probe = ext.isEmpty() || ext == QLatin1String(".") ? QStringLiteral("TL%any:file")
                                                                      : QStringLiteral("x") + ext;
    const int index = icons.IndexForMimeType(XdgMimeTypeForFileName(probe));
    // A file type without an icon falls back to siFolderClosed. The folder branch above returns
    // the registry's answer as it is.
    return index >= 0 ? index : siFolderClosed;
}

void FindAssocExecutableInfo(const QString &filePath, TAssociatedExececutable &info)
{
    // The results are emptied first, so an early return leaves no values from a previous call. The
    // Get flags in the same structure are input: they choose which fields to fill and are not
    // changed. ExecutablePath is filled regardless of them.
    info.FriendlyAppName.clear();
    info.FriendlyDocName.clear();
    info.ExecutablePath.clear();
    info.Prog_ID.clear();
    info.App_ID.clear();
    info.App_IconRef.clear();
    info.App_Publisher.clear();

    const QString mime = XdgMimeTypeForFileName(ExtractFileName(filePath));
    const QString appId = XdgDefaultApplicationId(mime);
    // No registered program: the file only opens through the Open-with
    // choice, so there is nothing to report.
    if (appId.isEmpty())
        return;
    TXdgDesktopEntry entry;
    if (!XdgReadDesktopEntry(XdgFindDesktopFile(appId), entry))
        return;
    info.ExecutablePath = XdgExecProgramPath(entry.Exec);
    if (info.GetFriendlyAppName)
        info.FriendlyAppName = entry.Name;
    if (info.GetFriendlyDocName)
        info.FriendlyDocName = XdgMimeTypeComment(mime);
    if (info.GetProg_ID)
        info.Prog_ID = appId;
    if (info.GetApp_ID)
        info.App_ID = appId;
    if (info.GetApp_IconRef)
        info.App_IconRef = entry.Icon;
    // Desktop entries name no publisher: App_Publisher stays empty.
}

// Falls back to the file name when the version data holds no description, so the result is empty
// only for a path without a name.
QString GetFileDescription(const QString &fullPath)
{
    const TCEVersionInfo info(fullPath);
    const QString description = info.FileDescription().trimmed();
    if (!description.isEmpty())
        return description;
    return ExtractFileName(fullPath).trimmed();
}

// ---------------------------------------------------------------------------
// Temporary folders and files

QString GetTempFolder()
{
    QString t = qEnvironmentVariable("TMPDIR");
    // TMPDIR counts only as an absolute path. Unset, empty or relative, it gives way to /tmp, so
    // the folder does not depend on the current directory.
    if (!t.startsWith(u'/'))
        t = QStringLiteral("/tmp");
    return IncludeTrailingPathDelimiter(t);
}

// Reports the stored path without creating or checking anything. It is empty until GetTLTempFolder
// has succeeded. The copy is made under the lock.
QString TLTempDir()
{
    QMutexLocker lock(&gTempLock);
    return gTLTempDir;
}

namespace {

// The folder must be a real folder (not a link) owned by us and closed to
// others; a folder of that name made by another user in a shared /tmp would
// let them read or replace our temporary files.
bool IsOwnPrivateFolder(const QByteArray &p)
{
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder fails the folder test below instead
    // of being judged by its target.
    if (::lstat(p.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Runs after the owner test, so only our own folder is changed. A mode of 0755 has 055 left
    // under the mask and is tightened to 0700; a folder that cannot be tightened is rejected.
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

// Returns the per-user folder with a trailing delimiter, for example "/tmp/TLTmp-1000/" for user
// 1000, or an empty string when it cannot be made or fails the ownership check. Callers must test
// for empty before adding a name to it.
QString GetTLTempFolder()
{
    const QString path = GetTempFolder() + QStringLiteral("TLTmp-") + QString::number(::getuid());
    const QByteArray p = ToNativePath(path);
    QMutexLocker lock(&gTempLock);
    // Checked on every call: a cleaner may have removed it, or someone may
    // have replaced it since.
    if (gTLTempDir == path && IsOwnPrivateFolder(p))
        return path + u'/';
    // Cleared before the new attempt, so that after a failure TLTempDir does not go on naming a
    // folder that was rejected. This also covers a changed TMPDIR, where the stored path no longer
    // matches.
    gTLTempDir.clear();
    // An existing entry is not an error here, but it has to pass the same check as a cached one
    // before it is used.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!IsOwnPrivateFolder(p))
        return {};
    gTLTempDir = path;
    return path + u'/';
}

QString CreateFolderInTemp()
{
    const QString base = GetTLTempFolder();
    if (base.isEmpty())
        return {};
    constexpr int kMaxAttempts = 10000;
    for (int n = 0; n < kMaxAttempts; ++n) {
        const QString p = base + QStringLiteral("Tmp") + QString::number(n);
        // Creating the folder is itself the test for a free name, so two callers cannot get the
        // same one. The names must keep the form that IsWorkFolderName accepts, or
        // RemoveOldFoldersInTemp will not find them again. The path has no trailing delimiter.
        if (NativeCreateDir(p, 0700))
            return p;
    }
    return {};
}

bool IsWorkFolderName(QByteArrayView name)
{
    // At least one digit has to follow the prefix: "Tmp0" and "Tmp12" match, "Tmp" and "Tmp1a" do
    // not. This decides what may be deleted, so loosening it widens the cleanup.
    if (name.size() < 4 || !name.startsWith("Tmp"))
        return false;
    for (qsizetype i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// Returns the number of folders actually removed; those that could not be removed are skipped
// without notice. A missing or unreadable folder gives 0.
int RemoveOldFoldersInTemp(const QString &tempFolder, int64_t maxAgeSeconds)
{
    if (tempFolder.isEmpty())
        return 0;
    const QByteArray base = ToNativePath(ExcludeTrailingPathDelimiter(tempFolder));
    DIR *dir = ::opendir(base.constData());
    if (!dir)
        return 0;
    const time_t limit = ::time(nullptr) - static_cast<time_t>(maxAgeSeconds);
    // Paths are gathered first and removed after the directory is closed, because what readdir
    // returns is not defined for entries removed during the scan.
    QList<QByteArray> old;
    while (const dirent *e = ::readdir(dir)) {
        // Only names of our own making: "Tmp" and decimal digits.
        const char *name = e->d_name;
        if (!IsWorkFolderName(name))
            continue;
        const QByteArray p = base + '/' + name;
        struct stat st;
        // A link named like a work folder is not one of ours to empty.
        if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // A folder's modification time changes when entries directly inside it are added, removed
        // or renamed, not when an existing file in it is written. A folder in long use can
        // therefore look old; choose the age with that in mind.
        if (st.st_mtime < limit)
            old << p;
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray &p : old)
        if (NativeRemoveTree(FromNativePath(p)))
            ++removed;
    return removed;
}

// Returns the path of a new, empty file that the caller owns and has to delete. With the folder
// "/tmp", the prefix "ab" and the number 0x2F it is "/tmp/ab002F.tmp"; the prefix keeps its case.
QString GetTempFileName(const QString &folder, const QString &prefix)
{
    if (folder.isEmpty())
        return {};
    const QString dir = IncludeTrailingPathDelimiter(folder);
    // Like the system routine: prefix, four hex digits, ".tmp"; the first
    // number is random so concurrent callers rarely collide.
    uint32_t unique = QRandomGenerator::global()->bounded(0x10000u);
    // Starting at the random number and wrapping at 0xFFFF, the loop visits each of the 65536
    // numbers once; 0 is skipped.
    for (int attempt = 0; attempt < 0x10000; ++attempt, unique = (unique + 1) & 0xFFFF) {
        if (unique == 0)
            continue;
        const QString path =
            dir + prefix + QStringLiteral("%1").arg(unique, 4, 16, QLatin1Char('0')).toUpper() + QStringLiteral(".tmp");
        // writer: only claims a fresh name with an empty file; no data is written
        const int fd = NativeOpen(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        // O_EXCL makes the test and the creation one step, so success means that the name was free
        // and is now taken. The file is closed at once; only the name is handed on.
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try. Other errors, such as a missing folder or no
        // write permission, would repeat for every number.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// ---------------------------------------------------------------------------
// One-call file operation

namespace {

// Puts a number before the extension, starting at 2: "/a/b.txt" becomes "/a/b (2).txt". Empty when
// all numbers up to 99999 are taken.
QString FreeCollisionName(const QString &target)
{
    const QString folder = ExtractFilePath(target);
    const QString name = ExtractFileName(target);
    const QString ext = ExtractFileExt(name);
    const QString body = name.left(name.size() - ext.size());
    for (int n = 2; n < 100000; ++n) {
        const QString candidate = folder + body + QStringLiteral(" (%1)").arg(n) + ext;
        if (!NativePathExists(candidate))
            return candidate;
    }
    return {};
}

bool CopyOrMoveOne(const QString &src, QString target, bool move, uint16_t flags)
{
    if (!NativePathExists(src))
        return false;
    if (NativePathExists(target)) {
        // Renaming is tested first and so wins over FOF_NOCONFIRMATION when both flags are set. It
        // also lets an item be copied onto itself, which gives a numbered duplicate; without it, a
        // target equal to the source is refused even when overwriting is allowed.
        if (flags & FOF_RENAMEONCOLLISION) {
            target = FreeCollisionName(target);
            if (target.isEmpty())
                return false;
        } else if (!(flags & FOF_NOCONFIRMATION) || target == src) {
            // Nobody can be asked here; an existing item is never replaced unasked.
            return false;
        }
    }
    // Computed after a possible rename. It is empty for a bare name, where there is no folder to
    // create.
    const QString parent = ExcludeTrailingPathDelimiter(ExtractFilePath(target));
    if (!parent.isEmpty() && !NativeDirectoryExists(parent) && TLForceDirectories(parent) != cdrDone)
        return false;
    const bool overwrite = flags & FOF_NOCONFIRMATION;
    if (move)
        return NativeMove(src, target, overwrite);
    if (overwrite && NativePathExists(target) && NativeDirectoryExists(src) != NativeDirectoryExists(target))
        return false; // a file never replaces a folder, nor the reverse
    return NativeCopyTree(src, target, overwrite);
}

} // namespace

bool TLFileOperation(const QString &source, const QString &destination, int operation, uint16_t flags)
{
    // Lists of several paths are NUL-separated, as the double-zero list form.
    QStringList sources;
    for (const QString &s : source.split(QChar(u'\0'), Qt::SkipEmptyParts))
        sources << ExcludeTrailingPathDelimiter(s);
    if (sources.isEmpty())
        return false;
    // Only the first path of a destination list is used.
    const QString dest = ExcludeTrailingPathDelimiter(destination.section(QChar(u'\0'), 0, 0));

    switch (operation) {
    case FO_DELETE: {
        bool ok = true;
        for (const QString &s : sources) {
            if (flags & FOF_ALLOWUNDO) {
                // The operation stands before "&& ok" so that it runs even after an earlier
                // failure. The other way round, the first failure would skip the remaining
                // sources. The same holds for the copy loop below.
                ok = MoveToTrash(s) && ok;
            } else {
                ok = NativeRemoveTree(s) && ok;
            }
        }
        return ok;
    }
    case FO_RENAME: {
        if (sources.size() != 1 || dest.isEmpty())
            return false;
        // A destination without a slash is a new name within the source's folder: "/a/b.txt" with
        // "c.txt" gives "/a/c.txt".
        const QString target = dest.contains(u'/') ? dest : ExtractFilePath(sources.first()) + dest;
        return NativeRename(sources.first(), target, !(flags & FOF_NOCONFIRMATION));
    }
    case FO_COPY:
    case FO_MOVE: {
        if (dest.isEmpty())
            return false;
        const bool move = operation == FO_MOVE;
        // A single source with a destination that does not exist takes the destination as its new
        // name. If "/b" is a folder, "/a/x" goes to "/b/x"; if there is no "/b", it becomes "/b".
        // Several sources need a folder, which is created when missing.
        const bool intoFolder = sources.size() > 1 || NativeDirectoryExists(dest);
        if (intoFolder && !NativeDirectoryExists(dest) && TLForceDirectories(dest) != cdrDone)
            return false;
        bool ok = true;
        for (const QString &s : sources) {
            const QString target = intoFolder ? dest + u'/' + ExtractFileName(s) : dest;
            ok = CopyOrMoveOne(s, target, move, flags) && ok;
        }
        return ok;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Folder listings

namespace {

bool LessListText(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    // Names that differ only in case are ordered by the exact comparison. The unstable sort would
    // otherwise be free to place "File" and "file" either way round.
    return c != 0 ? c < 0 : a < b;
}

struct TListedItem
{
    // The full path or the bare name, depending on returnFullPath; the sorting works on this text.
    QString Text;
    bool IsFolder;
    bool IsLink;
};

// One level: returns false when the callback asked to abort.
bool ListLevel(const QString &folder, const QString &mask, bool returnFolders, bool returnFiles, bool returnFullPath,
               bool returnHidden, const TListContentProgress &progress, std::vector<TListedItem> &folders,
               std::vector<TListedItem> &files)
{
    const QString dir = IncludeTrailingPathDelimiter(folder);
    const QString effectiveMask = mask.isEmpty() ? QStringLiteral("*") : mask;
    TNativeDirReader reader(folder);
    WIN32_FIND_DATAW fd;
    int folderCount = 0, fileCount = 0;
    bool abort = false;
    while (reader.Next(fd)) {
        // The mask and the hidden test apply to folders as well as files. A folder that fails
        // either one is not listed, and the recursive walk does not enter it.
        if (!PathMatchSpec(fd.cFileName, effectiveMask))
            continue;
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !returnHidden)
            continue;
        TListedItem item{returnFullPath ? dir + fd.cFileName : fd.cFileName, fd.IsDirectory(), fd.IsSymlink()};
        if (item.IsFolder) {
            // Counts what passed the filters, also when that kind is not being returned, so the
            // progress numbers can exceed the size of the result.
            ++folderCount;
            if (returnFolders)
                folders.push_back(std::move(item));
        } else {
            ++fileCount;
            if (returnFiles)
                files.push_back(std::move(item));
        }
        if (progress) {
            // Called after the item is stored, so an abort keeps everything found up to then.
            progress(folder, folderCount, fileCount, abort);
            if (abort)
                return false;
        }
    }
    return true;
}

void SortItems(std::vector<TListedItem> &items)
{
    std::sort(items.begin(), items.end(),
              [](const TListedItem &a, const TListedItem &b) { return LessListText(a.Text, b.Text); });
}

} // namespace

// Folders come first, then files, each group sorted by itself. After an abort the result is the
// sorted part read so far, with nothing to show that it is incomplete.
QStringList ListFolderContent(const QString &folder, const QString &mask, bool returnFolders, bool returnFiles,
                              bool returnFullPath, bool returnHidden, const TListContentProgress &progress)
{
    std::vector<TListedItem> folders, files;
    ListLevel(folder, mask, returnFolders, returnFiles, returnFullPath, returnHidden, progress, folders, files);
    SortItems(folders);
    SortItems(files);
    QStringList out;
    out.reserve(qsizetype(folders.size() + files.size()));
    for (const auto &f : folders)
        out << f.Text;
    for (const auto &f : files)
        out << f.Text;
    return out;
}

// Walks breadth first with a queue instead of recursion, so depth does not use up the stack. The
// result holds full paths, and the starting folder itself is not in it.
QStringList ListFolderContentRecursively(const QString &folder, const QString &mask, bool returnFolders,
                                         bool returnFiles, bool returnHidden, const TListContentProgress &progress)
{
    QStringList result;
    std::deque<QString> queue{ExcludeTrailingPathDelimiter(folder)};
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        bool abort = false;
        if (progress) {
            // Zero counts announce that a folder is being entered; an abort here leaves it unread.
            progress(current, 0, 0, abort);
            if (abort)
                break;
        }
        std::vector<TListedItem> folders, files;
        // Folders are requested even when the caller does not want them, because the walk needs
        // them; returnFolders is applied below.
        const bool goOn = ListLevel(current, mask, true, returnFiles, true, returnHidden, progress, folders, files);
        for (auto &f : files)
            result << f.Text;
        // Fixes the order in which folders are visited and reported. The order of the result comes
        // from the final sort, which mixes folders and files.
        SortItems(folders);
        for (auto &f : folders) {
            if (returnFolders)
                result << f.Text;
            // A symlinked folder is listed but never entered: a link to an
            // ancestor would make the walk endless.
            if (!f.IsLink)
                queue.push_back(f.Text);
        }
        if (!goOn)
            break;
    }
    std::sort(result.begin(), result.end(), LessListText);
    return result;
}

// ---------------------------------------------------------------------------
// Links

bool IsLinkReparsePoint(const QString &path)
{
    WIN32_FIND_DATAW fd;
    return NativeFindFirst(path, fd) && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The tag field has a meaning only when the reparse attribute is set, so it is read after that
// test. 0 stands for both an ordinary item and one that is not found.
uint32_t GetReparseTag(const QString &path)
{
    WIN32_FIND_DATAW fd;
    if (!NativeFindFirst(path, fd) || !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 0;
    return fd.dwReserved0;
}

bool IsLinkSymbolicLink(const QString &path)
{
    return GetReparseTag(path) == IO_REPARSE_TAG_SYMLINK;
}

bool IsLinkJunction(const QString &path)
{
    return GetReparseTag(path) == IO_REPARSE_TAG_MOUNT_POINT;
}

bool IsLinkHardLink(const QString &path)
{
    struct stat st;
    // lstat judges a symbolic link by its own link count and not by that of its target.
    if (::lstat(ToNativePath(path).constData(), &st) != 0)
        return false;
    // A folder's link count counts its subfolders' ".." entries, not hard links.
    return !S_ISDIR(st.st_mode) && st.st_nlink > 1;
}

// ---------------------------------------------------------------------------
// Content comparison

bool DevicesHoldSameContent(QIODevice &first, QIODevice &second, const QString &name1, const QString &name2)
{
    constexpr qint64 kBlock = 1048576;
    QByteArray a(kBlock, Qt::Uninitialized), b(kBlock, Qt::Uninitialized);
    auto readBlock = [](QIODevice &dev, QByteArray &buf, const QString &name) {
        // A device may hand out less than asked before its end; fill the block.
        qint64 total = 0;
        // Without full blocks, two devices with equal content but different read sizes would
        // return different counts and be taken as different.
        while (total < buf.size()) {
            const qint64 r = dev.read(buf.data() + total, buf.size() - total);
            if (r < 0)
                throw EReadError(QStringLiteral("Read error on \"%1\": %2").arg(name, dev.errorString()));
            if (r == 0)
                break;
            total += r;
        }
        return total;
    };
    for (;;) {
        const qint64 r1 = readBlock(first, a, name1);
        const qint64 r2 = readBlock(second, b, name2);
        // The lengths are compared first, so memcmp sees only bytes that both blocks received.
        // With 1.5 MiB against 1 MiB, the first blocks may match; the second round then reads
        // 524288 bytes against 0 and ends with false.
        if (r1 != r2 || std::memcmp(a.constData(), b.constData(), size_t(r1)) != 0)
            return false;
        if (r2 == 0)
            return true;
    }
}

// No hash is computed: the contents are compared byte by byte, and the reading stops at the first
// block that differs. A file that cannot be opened throws EFOpenError instead of counting as
// different.
bool FilesHashesAreSame(const QString &path1, const QString &path2)
{
    auto open = [](const QString &path) {
        auto f = NativeOpenFile(path, QIODevice::ReadOnly);
        if (!f)
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, SysErrorText(errno)));
        return f;
    };
    auto f1 = open(path1);
    auto f2 = open(path2);
    return DevicesHoldSameContent(*f1, *f2, path1, path2);
}

// ---------------------------------------------------------------------------
// Cloud storage

bool IsItemOnlineOnly(const QString &path)
{
    // The statuses listed are those that do not count as online only. Any other value gives true,
    // so a status added later needs a place in this list if its content is on the device.
    switch (FetchOnlineStatus(path).NumericValue) {
    case ossiNothing:
    case ossiAvailOnDevice:
    case ossiAvailOnDeviceAlways:
    case ossiSyncPendingUpload:
    case ossiExcluded:
        return false;
    default:
        return true;
    }
}

bool IsDriveReady(const QString &path)
{
    // A relative path names no volume: nothing resolves against the current folder.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray native = ToNativePath(path);
    struct statfs sfs;
    // Asks the file system behind the path first; a path that does not exist or whose volume does
    // not answer with success is not ready.
    if (::statfs(native.constData(), &sfs) != 0)
        return false;
    // A folder must be readable and enterable to be listed; a file only readable.
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    return ::access(native.constData(), S_ISDIR(st.st_mode) ? (R_OK | X_OK) : R_OK) == 0;
}
