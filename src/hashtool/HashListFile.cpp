/*
 * Passes a list of paths from one process to another through a temporary file. One function writes
 * it, one recognises such a file by name, folder, type and owner, and one reads it back into
 * paths. Writer and recogniser share the prefix, suffix and folder, so these must change together.
 */
#include "hashtool/HashListFile.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kListPrefix = QStringLiteral("TLHash");
const QString kListSuffix = QStringLiteral(".lst");

} // namespace

QString WriteHashListFile(const QStringList &paths)
{
    const QString folder = GetTLTempFolder();
    if (folder.isEmpty())
        return {};
    // A name of its own per launch: a second hash command must not replace
    // the list before the first tool has read it.
    QTemporaryFile file(folder + kListPrefix + QStringLiteral("-XXXXXX") + kListSuffix);
    // Otherwise the file would vanish when this object is destroyed, before the reader opens it.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString &p : paths) {
        const QString line = p + QStringLiteral("\r\n");
        // Each UTF-16 unit takes two bytes, in host order, which matches the FF FE mark on
        // little-endian machines.
        bytes.append(reinterpret_cast<const char *>(line.utf16()), line.size() * 2);
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // A partly written list is deleted, so no reader gets a shortened one.
        file.remove();
        return {};
    }
    file.close();
    return file.fileName();
}

bool IsOwnHashListFile(const QString &path)
{
    const QString name = ExtractFileName(path);
    if (!name.startsWith(kListPrefix) || !name.endsWith(kListSuffix))
        return false;
    const QString folder = GetTLTempFolder();
    if (folder.isEmpty())
        return false;
    // The folders compared as the file system resolves them (TMPDIR may be a link).
    const QString own = QFileInfo(folder).canonicalFilePath();
    if (own.isEmpty() || QFileInfo(ExtractFilePath(path)).canonicalFilePath() != own)
        return false;
    struct stat st;
    // lstat does not follow a link, so a link fails the regular-file test below.
    if (::lstat(ToNativePath(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

QStringList ReadHashListFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder(bytes);
    // A mark left in the text would become part of the first path.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}
