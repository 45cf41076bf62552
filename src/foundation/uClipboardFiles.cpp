// Everything read here comes from another program (or another instance of
// ours) and is checked before use: item-ID list bytes are validated, file
// URIs are decoded byte for byte so names that are not UTF-8 survive.
#include "foundation/uClipboardFiles.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QtEndian>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeCopied = QStringLiteral("x-special/gnome-copied-files");


QByteArray EncodePIDLs(const TIDListArray &lists)
{
    QByteArray out;
    auto putU32 = [&out](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    putU32(uint32_t(lists.size()));
    for (PCItemIDList p : lists) {
        const QByteArray bytes = ILToBytes(p);
        putU32(uint32_t(bytes.size()));
        out += bytes;
    }
    return out;
}

// All lists or none: one damaged list makes the whole blob suspect.
bool DecodePIDLs(const QByteArray &data, TIDListArray &lists)
{
    const auto size = uint64_t(data.size());
    uint64_t pos = 0;
    auto getU32 = [&](uint32_t &v) {
        if (size - pos < 4)
            return false;
        v = qFromLittleEndian<uint32_t>(data.constData() + pos);
        pos += 4;
        return true;
    };
    uint32_t count = 0;
    if (!getU32(count) || count == 0 || uint64_t(count) > (size - pos) / 6)
        return false; // each list needs its length and at least a terminator
    TIDListArray out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = 0;
        if (!getU32(len) || len < 2 || len > size - pos || !ILIsValidBytes(data.constData() + pos, size_t(len))) {
            ILFreeArray(out);
            return false;
        }
        PItemIDList p = ILFromBytes(data.mid(qsizetype(pos), qsizetype(len)));
        if (!p) {
            ILFreeArray(out);
            return false;
        }
        out.push_back(p);
        pos += len;
    }
    if (pos != size) {
        ILFreeArray(out);
        return false;
    }
    lists.insert(lists.end(), out.begin(), out.end());
    return true;
}

bool IsFileUri(const QByteArray &uri)
{
    return uri.size() >= 5 && uri.left(5).toLower() == "file:";
}

// The local path of a file URI, decoded to bytes and then through the native
// name conversion (QUrl::toLocalFile would lose bytes that are not UTF-8).
// Empty for another host or a path that is not absolute.
QString LocalPathOfFileUri(const QByteArray &uri)
{
    QByteArray rest = uri.mid(5);
    if (rest.startsWith("//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return {};
        const QByteArray host = rest.left(slash).toLower();
        if (!host.isEmpty() && host != "localhost")
            return {};
        rest = rest.mid(slash);
    }
    const qsizetype cut = rest.indexOf('?') >= 0 ? rest.indexOf('?') : rest.indexOf('#');
    if (cut >= 0)
        rest.truncate(cut);
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest);
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return {};
    return LexicallyNormalAbsolutePath(FromNativePath(bytes));
}

QByteArray FileUri(const QString &path)
{
    return QByteArrayLiteral("file://") + ToNativePath(path).toPercentEncoding("/");
}

} // namespace

QList<QByteArray> UriListLines(const QByteArray &data)
{
    QList<QByteArray> out;
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            out << line;
    }
    return out;
}

QMimeData *MakeFilesMimeData(const TIDListArray &absolute, bool cut)
{
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kTLPIDLListMimeType), EncodePIDLs(absolute));
    QByteArray uriList;
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    QStringList paths;
    for (PCItemIDList p : absolute) {
        const QString path = GetPathNameFromAbsoluteID(p);
        if (!path.startsWith(u'/'))
            continue;
        const QByteArray uri = FileUri(path);
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
        paths << path;
    }
    if (!paths.isEmpty()) {
        mime->setData(kUriList, uriList);
        mime->setData(kGnomeCopied, gnome);
        mime->setText(paths.join(u'\n'));
    }
    return mime;
}

bool ReadFilesMimeData(const QMimeData &data, TIDListArray &absolute, bool *cut)
{
    if (cut) {
        // The first line says what the other program meant; anything else is a copy.
        const QByteArray gnome = data.data(kGnomeCopied);
        *cut = gnome.split('\n').value(0).trimmed() == "cut";
    }
    const QString ownType = QString::fromLatin1(kTLPIDLListMimeType);
    if (data.hasFormat(ownType) && DecodePIDLs(data.data(ownType), absolute))
        return true;
    if (!data.hasFormat(kUriList))
        return false;
    bool any = false;
    for (const QByteArray &uri : UriListLines(data.data(kUriList))) {
        if (!IsFileUri(uri))
            continue;
        const QString path = LocalPathOfFileUri(uri);
        if (path.isEmpty())
            continue;
        if (PItemIDList p = GetPIDLFromPath(path)) {
            absolute.push_back(p);
            any = true;
        }
    }
    return any;
}

bool ClipboardHasFiles()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    TIDListArray lists;
    const bool has = ReadFilesMimeData(*data, lists);
    ILFreeArray(lists);
    return has;
}
