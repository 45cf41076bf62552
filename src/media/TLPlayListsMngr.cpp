#include "media/TLPlayListsMngr.h"

#include "fileops/TLSafeFileWriter.h"
#include "imaging/ImageExtractShell.h"
#include "media/MMProtocols.h"
#include "media/MMTagATLWrapper.h"
#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

// Strips every character up to and including the space at both ends (not
// the wider Unicode white space QString::trimmed knows).
QString TrimLow(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b).toString();
}

bool IsBlank(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

// The extension with its dot, as the original file names have it: empty
// when the name has no dot.
QString ExtOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot) : QString();
}

// The whole file; an unreadable one throws.
QByteArray ReadWholeFile(const QString &path)
{
    // A pipe or a device named like a playlist would block the reader for
    // ever, or never end.
    if (!NativeIsRegularFile(path))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, SysErrorText(ENOENT)));
    const std::unique_ptr<QFile> file = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!file)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, SysErrorText(errno)));
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file->errorString()));
    return bytes;
}

// Text by its byte-order mark; without one UTF-8 when the bytes are valid
// UTF-8 (or when the format says UTF-8), else the legacy single-byte code
// page that Windows-made playlists use.
QString DecodePlaylistText(const QByteArray &bytes, bool utf8WithoutMark)
{
    QByteArray copy = bytes; // QBuffer wants a non-const array
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    qsizetype markLength = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        markLength = 3;
    else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        markLength = 2;
    TEncoding encoding = TEncoding::UTF8();
    if (markLength > 0 || !utf8WithoutMark)
        encoding = AutoDetectCharacterSet(&buffer);
    return encoding.GetString(bytes.mid(markLength));
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QStringList ReadLines(const QString &path)
{
    return SplitLines(DecodePlaylistText(ReadWholeFile(path), ExtOf(path).compare(u".m3u8", Qt::CaseInsensitive) == 0));
}

QString FolderOf(const QString &playlistPath)
{
    return QFileInfo(playlistPath).absolutePath();
}

// Walks an XML document and calls onElement for every element whose
// ancestors' and own names (as written, prefix included) are path. The
// handler may read the element's content; the walk goes on after it. False
// when the document is not well formed. No external entity is resolved
// and nothing is fetched: a reference to one is left out of the text.
bool WalkXml(const QByteArray &bytes, const QStringList &path, const std::function<void(QXmlStreamReader &)> &onElement)
{
    QXmlStreamReader xml(bytes);
    QStringList stack;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            stack << xml.qualifiedName().toString();
            if (stack == path) {
                onElement(xml);
                // The handler may have read up to the element's end.
                if (xml.tokenType() == QXmlStreamReader::EndElement && xml.qualifiedName() == stack.last())
                    stack.removeLast();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.isEmpty())
                stack.removeLast();
        }
    }
    return !xml.hasError();
}

// The name of the document element, empty when the document is not well
// formed.
QString XmlRootName(const QByteArray &bytes)
{
    QString root;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && root.isEmpty())
            root = xml.qualifiedName().toString();
    }
    return xml.hasError() ? QString() : root;
}

// All text below the current element, external references left out; the
// reader stands on the element's end afterwards.
QString ElementText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Text as an XML serialiser writes it inside an element.
QString EscapeXmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

// A file URL for an absolute local path; any other text (an address, a
// relative or Windows path) as it is. "&" is escaped too, since readers
// turn "&amp;" in file URLs into "&".
QString CreateURL(const QString &path)
{
    const QString trimmed = TrimLow(path);
    if (!trimmed.startsWith(u'/'))
        return trimmed;
    return QString::fromLatin1(ThumbnailUriForPath(trimmed)).replace(u'&', QStringLiteral("%26"));
}

QByteArray EncodeText(const QString &text, TEncoding encoding)
{
    switch (encoding.Kind()) {
    case TEncoding::ekUnicode: {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
        return QByteArray("\xFF\xFE", 2) + QByteArray(enc(text));
    }
    case TEncoding::ekBigEndianUnicode: {
        QStringEncoder enc(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless);
        return QByteArray("\xFE\xFF", 2) + QByteArray(enc(text));
    }
    case TEncoding::ekAnsi:
        // The system's code page on Linux is UTF-8: nothing is lost.
    case TEncoding::ekUTF8:
        break;
    }
    return text.toUtf8();
}

} // namespace

TTLPlayListItem::TTLPlayListItem() = default;
TTLPlayListItem::~TTLPlayListItem() = default;

TTLPlaylistManager::TTLPlaylistManager() = default;
TTLPlaylistManager::~TTLPlaylistManager() = default;

PTLPlaylistItem TTLPlaylistManager::PlayListItem(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FInternalList[static_cast<size_t>(Index)].get();
}

int32_t TTLPlaylistManager::IndexOfItem(const TTLPlayListItem *PItem) const
{
    for (size_t i = 0; i < FInternalList.size(); ++i)
        if (FInternalList[i].get() == PItem)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TTLPlaylistManager::AddPlaylistItem(std::unique_ptr<TTLPlayListItem> PItem)
{
    if (!PItem)
        return -1;
    FInternalList.push_back(std::move(PItem));
    return Count() - 1;
}

int32_t TTLPlaylistManager::AddPlaylistItemPath(const QString &Path)
{
    if (IsBlank(Path))
        return -1;
    auto item = std::make_unique<TTLPlayListItem>();
    item->IsMMProtocol = IsMMProtocol(Path);
    if (item->IsMMProtocol) {
        item->Filename = Path;
    } else {
        const qsizetype slash = Path.lastIndexOf(u'/');
        item->Filename = Path.mid(slash + 1);
    }
    item->FilePath = Path;
    return AddPlaylistItem(std::move(item));
}

void TTLPlaylistManager::AssignList(const QStringList &List)
{
    ClearPlaylist();
    FInternalList.reserve(static_cast<size_t>(List.size()));
    for (const QString &line : List)
        AddPlaylistItemPath(line);
}

void TTLPlaylistManager::ClearPlaylist()
{
    while (!FInternalList.empty())
        FInternalList.pop_back();
}

void TTLPlaylistManager::RemovePlaylistItem(int32_t Index)
{
    if (Index < 0 || Index >= Count())
        return;
    FInternalList.erase(FInternalList.begin() + Index);
}

QStringList TTLPlaylistManager::FileNamesAsStrings() const
{
    QStringList result;
    result.reserve(Count());
    for (const auto &item : FInternalList)
        result << item->Filename;
    return result;
}

QStringList TTLPlaylistManager::FilePathsAsStrings() const
{
    QStringList result;
    result.reserve(Count());
    for (const auto &item : FInternalList)
        result << item->FilePath;
    return result;
}

bool TTLPlaylistManager::LoadTags(int32_t Index)
{
    const PTLPlaylistItem item = PlayListItem(Index);
    if (!item)
        return false;
    if (item->IsTagsLoaded)
        return true;
    try {
        item->AudioFile = std::make_unique<TTLAudioFiles>(item->FilePath);
        item->IsTagsLoaded = true;
    } catch (const std::exception &) {
        // Unreadable now (a missing drive, a stream): asked again next time.
        item->AudioFile.reset();
    }
    return true;
}

TTLPlaylistType TTLPlaylistManager::DetectPlaylistType(const QString &FilePath) const
{
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(FilePath);
    } catch (const std::exception &) {
        bytes.clear(); // the name alone decides
    }
    const QString ext = ExtOf(FilePath).toLower();
    const QStringList lines = SplitLines(DecodePlaylistText(bytes, ext == u".m3u8"));
    for (const QString &line : lines) {
        if (IsBlank(line))
            continue;
        const QString first = TrimLow(line).toLower();
        if (first.startsWith(u"<asx "))
            return ptASX;
        if (first.startsWith(u"#extm3u"))
            return ptM3U;
        if (first.startsWith(u"mpcplaylist"))
            return ptMPCPL;
        if (first.startsWith(u"[playlist]"))
            return ptPLS;
        if (first.startsWith(u"<?wpl") || first.startsWith(u"<?zpl"))
            return ptWPL;
        if (first.startsWith(u"<?xml")) {
            const QString root = XmlRootName(bytes);
            if (root == u"playlist")
                return ptXSPF;
            if (root == u"plist")
                return ptiTunesXML;
        }
        break;
    }
    if (ext.isEmpty())
        return ptiTunesXML;
    if (ext == u".asx" || ext == u".wax")
        return ptASX;
    if (ext == u".bsl" || ext == u".m3u" || ext == u".m3u8")
        return ptM3U;
    if (ext == u".mpcpl")
        return ptMPCPL;
    if (ext == u".pls")
        return ptPLS;
    if (ext == u".wpl" || ext == u".zpl")
        return ptWPL;
    if (ext == u".xspf")
        return ptXSPF;
    if (ext == u".lap")
        return ptLAP;
    return ptUnk;
}

bool TTLPlaylistManager::LoadFromAnyFile(const QString &FilePath)
{
    if (!NativeFileExists(FilePath))
        return false;
    bool loaded = false;
    switch (DetectPlaylistType(FilePath)) {
    case ptUnk:
        return false;
    case ptM3U:
        loaded = LoadFromM3U(FilePath);
        break;
    case ptASX:
        loaded = LoadFromASX(FilePath);
        break;
    case ptPLS:
        loaded = LoadFromPLS(FilePath);
        break;
    case ptXSPF:
        loaded = LoadFromXSPF(FilePath);
        break;
    case ptWPL:
        loaded = LoadFromWPL(FilePath);
        break;
    case ptMPCPL:
        loaded = LoadFromMPCPL(FilePath);
        break;
    case ptLAP:
        loaded = LoadFromLAP(FilePath);
        break;
    case ptiTunesXML:
        loaded = LoadFromiTunesXML(FilePath);
        break;
    }
    if (loaded)
        FPlaylistPath = FilePath;
    return loaded;
}

void TTLPlaylistManager::AssignWhenAny(const QStringList &Entries)
{
    if (!Entries.isEmpty())
        AssignList(Entries);
}

bool TTLPlaylistManager::LoadFromM3U(const QString &FilePath)
{
    try {
        const QString folder = FolderOf(FilePath);
        QStringList entries;
        for (const QString &line : ReadLines(FilePath)) {
            if (IsBlank(line))
                continue;
            const QString head = TrimLow(line).left(7).toUpper();
            if (head == u"#EXTINF" || head == u"#EXTM3U")
                continue;
            entries << MakeAbsolutePath(folder, line);
        }
        AssignWhenAny(entries);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromPLS(const QString &FilePath)
{
    try {
        const QString folder = FolderOf(FilePath);
        QStringList entries;
        for (const QString &line : ReadLines(FilePath)) {
            const QString text = TrimLow(line);
            if (!text.left(4).startsWith(u"file", Qt::CaseInsensitive))
                continue;
            const qsizetype eq = text.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString value = TrimLow(QStringView(text).mid(eq + 1));
            if (!value.isEmpty())
                entries << MakeAbsolutePath(folder, value);
        }
        AssignWhenAny(entries);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromMPCPL(const QString &FilePath)
{
    try {
        const QStringList lines = ReadLines(FilePath);
        if (lines.isEmpty())
            return false;
        if (TrimLow(lines.first()) != u"MPCPLAYLIST")
            return true;
        const QString folder = FolderOf(FilePath);
        QStringList entries;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString &line = lines[i];
            const qsizetype comma = line.indexOf(u',');
            if (IsBlank(line) || comma < 0)
                continue;
            // "<n>,filename,<name>": the name may hold commas of its own.
            const QString rest = TrimLow(QStringView(line).mid(comma + 1));
            if (!rest.startsWith(u"filename", Qt::CaseInsensitive))
                continue;
            const qsizetype second = rest.indexOf(u',');
            if (second < 0)
                continue;
            const QString value = TrimLow(QStringView(rest).mid(second + 1));
            if (!value.isEmpty())
                entries << MakeAbsolutePath(folder, value);
        }
        AssignWhenAny(entries);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromLAP(const QString &FilePath)
{
    try {
        const QString folder = FolderOf(FilePath);
        QStringList entries;
        for (const QString &line : ReadLines(FilePath)) {
            if (IsBlank(line) || TrimLow(line).startsWith(u'>'))
                continue;
            entries << MakeAbsolutePath(folder, line);
        }
        AssignWhenAny(entries);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromASX(const QString &FilePath)
{
    const QString folder = FolderOf(FilePath);
    QStringList entries;
    bool inAsx = false;
    bool inEntry = false;
    bool inRef = false;
    bool done = false;
    // Not an XML parse: real-world ASX files are often not well formed, so
    // the text is cut at every ">" and the pieces are looked at in order.
    for (const QString &line : ReadLines(FilePath)) {
        for (const QStringView rawPiece : QStringView(line).split(u'>')) {
            const QString piece = TrimLow(rawPiece);
            if (piece.isEmpty())
                continue;
            const auto has = [&piece](QStringView what) { return piece.contains(what, Qt::CaseInsensitive); };
            if (has(u"<asx"))
                inAsx = true;
            if (!inAsx)
                continue;
            if (has(u"<entry"))
                inEntry = true;
            if (inEntry && has(u"<ref"))
                inRef = true;
            const qsizetype href = inRef ? piece.indexOf(u"href", 0, Qt::CaseInsensitive) : -1;
            if (href >= 0) {
                // href = "value": double quotes only, and a closing one.
                const QString afterName = TrimLow(QStringView(piece).mid(href + 4));
                if (afterName.startsWith(u'=')) {
                    const QString afterEq = TrimLow(QStringView(afterName).mid(1));
                    const qsizetype close = afterEq.startsWith(u'"') ? afterEq.indexOf(u'"', 1) : -1;
                    if (close > 0) {
                        const QString value = TrimLow(QStringView(afterEq).mid(1, close - 1));
                        if (!value.isEmpty())
                            entries << MakeAbsolutePath(folder, value);
                    }
                }
            }
            if (has(u"</entry"))
                inEntry = false;
            if (has(u"</asx")) {
                done = true;
                break;
            }
        }
        if (done)
            break;
    }
    AssignWhenAny(entries);
    return true;
}

bool TTLPlaylistManager::LoadFromXSPF(const QString &FilePath)
{
    const QByteArray bytes = ReadWholeFile(FilePath);
    if (XmlRootName(bytes) != u"playlist")
        return false;
    int locations = 0;
    QStringList texts;
    const QStringList path{QStringLiteral("playlist"), QStringLiteral("trackList"), QStringLiteral("track"),
                           QStringLiteral("location")};
    if (!WalkXml(bytes, path, [&](QXmlStreamReader &xml) {
            ++locations;
            texts << ElementText(xml);
        }))
        return false;
    if (locations == 0)
        return false;
    const QString folder = FolderOf(FilePath);
    QStringList entries;
    for (const QString &text : texts)
        if (!IsBlank(text))
            entries << MakeAbsolutePath(folder, text);
    AssignWhenAny(entries);
    return true;
}

bool TTLPlaylistManager::LoadFromWPL(const QString &FilePath)
{
    try {
        const QByteArray bytes = ReadWholeFile(FilePath);
        if (XmlRootName(bytes) != u"smil")
            return false;
        int media = 0;
        bool withoutSrc = false;
        QStringList texts;
        const QStringList path{QStringLiteral("smil"), QStringLiteral("body"), QStringLiteral("seq"),
                               QStringLiteral("media")};
        if (!WalkXml(bytes, path, [&](QXmlStreamReader &xml) {
                ++media;
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QStringLiteral("src")))
                    withoutSrc = true;
                else
                    texts << attributes.value(QStringLiteral("src")).toString();
            }))
            return false;
        if (media == 0 || withoutSrc)
            return false;
        const QString folder = FolderOf(FilePath);
        QStringList entries;
        for (const QString &text : texts)
            if (!IsBlank(text))
                entries << MakeAbsolutePath(folder, text);
        AssignWhenAny(entries);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromiTunesXML(const QString &FilePath)
{
    const QByteArray bytes = ReadWholeFile(FilePath);
    if (XmlRootName(bytes) != u"plist")
        return false;
    int tracks = 0;
    int found = 0;
    QStringList texts;
    const QStringList path{QStringLiteral("plist"), QStringLiteral("dict"), QStringLiteral("dict"),
                           QStringLiteral("dict")};
    // A track is a dictionary of <key>name</key><value-element> pairs; its
    // location is the <string> right after <key>Location</key>, taken in
    // its escaped form as the track's serialised text holds it.
    if (!WalkXml(bytes, path, [&](QXmlStreamReader &xml) {
            ++tracks;
            int depth = 1;
            bool afterLocationKey = false;
            bool taken = false;
            while (depth > 0 && !xml.atEnd()) {
                const QXmlStreamReader::TokenType token = xml.readNext();
                if (token == QXmlStreamReader::EndElement) {
                    --depth;
                } else if (token == QXmlStreamReader::StartElement) {
                    const QString name = xml.qualifiedName().toString();
                    if (depth == 1 && name == u"key") {
                        afterLocationKey = xml.readElementText(QXmlStreamReader::IncludeChildElements) == u"Location";
                        continue; // the reader stands on </key>
                    }
                    if (depth == 1 && name == u"string" && afterLocationKey && !taken) {
                        taken = true;
                        ++found;
                        texts << EscapeXmlText(ElementText(xml));
                        afterLocationKey = false;
                        continue; // the reader stands on </string>
                    }
                    afterLocationKey = false;
                    ++depth;
                }
            }
        }))
        return false;
    if (tracks == 0 || found == 0)
        return false;
    const QString folder = FolderOf(FilePath);
    QStringList entries;
    for (const QString &text : texts)
        if (!IsBlank(text))
            entries << MakeAbsolutePath(folder, text);
    AssignWhenAny(entries);
    return true;
}

QString TTLPlaylistManager::MakeAbsolutePath(const QString &PlaylistPath, const QString &ItemPath)
{
    QString s = TrimLow(ItemPath);
    if (s.left(7).compare(u"file://", Qt::CaseInsensitive) == 0) {
        s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // file://[host]/path: the path's percent bytes are the file name's
        // bytes (UTF-8 as a rule; other bytes survive as the name has them).
        const qsizetype slash = s.indexOf(u'/', 7);
        if (slash >= 0) {
            const QString host = s.mid(7, slash - 7);
            const QString local = FromNativePath(QByteArray::fromPercentEncoding(s.mid(slash).toUtf8()));
            if (host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0)
                s = local;
            else
                s = QStringLiteral("//") + host + local;
        }
    }
    if (IsMMProtocol(s))
        return s;
    if (s.startsWith(u'/') || s.startsWith(u"\\\\"))
        return s;
    // Windows drive paths ("C:\..." or "C:/...") name nothing here; kept as
    // they are, opening them says so.
    if (s.size() >= 3 && s[0].unicode() < 0x80 && s[0].isLetter() && s[1] == u':' && (s[2] == u'\\' || s[2] == u'/'))
        return s;
    QString relative = s;
    relative.replace(u'\\', u'/');
    // Root-relative on Windows ("\dir\a.mp3"): from the root of the file
    // system, the drive root of this one.
    if (relative.startsWith(u'/'))
        return relative;
    QString folder = PlaylistPath;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + relative;
}

void TTLPlaylistManager::WriteWhole(const QString &FilePath, const QByteArray &Bytes)
{
    TSafeFileWriter writer;
    const mode_t mask = umask(0);
    umask(mask);
    int err = writer.Begin(FilePath, 0666 & ~mask);
    if (err == 0 && !NativeWriteAll(writer.Fd(), Bytes.constData(), static_cast<size_t>(Bytes.size())))
        err = errno ? errno : EIO;
    if (err == 0)
        err = writer.CloseData();
    if (err == 0)
        err = writer.Commit(true);
    if (err != 0) {
        writer.Discard();
        throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(FilePath, SysErrorText(err)));
    }
}

bool TTLPlaylistManager::SaveToM3U(const QString &FilePath, bool AsUTF8, bool WithBOM, bool AsExtended,
                                   bool ForceExtension)
{
    QString target = FilePath;
    const QString wanted = AsUTF8 ? QStringLiteral(".m3u8") : QStringLiteral(".m3u");
    if (ForceExtension && ExtOf(target).toLower() != wanted)
        target += wanted;
    QString text;
    if (AsExtended)
        text += QStringLiteral("#EXTM3U\r\n");
    for (int32_t i = 0; i < Count(); ++i) {
        const PTLPlaylistItem item = PlayListItem(i);
        if (AsExtended) {
            LoadTags(i);
            if (const TTLAudioFiles *tags = item->AudioFile.get()) {
                const bool untitled = IsBlank(tags->Artist()) && IsBlank(tags->Title());
                text += QStringLiteral("#EXTINF:") + QString::number(tags->DurationSec()) + u',' +
                        (untitled ? item->Filename : tags->Artist() + QStringLiteral(" - ") + tags->Title()) +
                        QStringLiteral("\r\n");
            }
        }
        text += item->FilePath + QStringLiteral("\r\n");
    }
    // Without the UTF-8 form the system's code page is asked for, which is
    // UTF-8 on Linux too: the two differ only in their names.
    QByteArray bytes = text.toUtf8();
    if (AsUTF8 && WithBOM)
        bytes.prepend("\xEF\xBB\xBF");
    WriteWhole(target, bytes);
    FPlaylistPath = target;
    return true;
}

bool TTLPlaylistManager::SaveToXSPF(const QString &FilePath, bool ForceExtension)
{
    QString target = FilePath;
    if (ForceExtension && ExtOf(target).toLower() != u".xspf")
        target += QStringLiteral(".xspf");
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("playlist"));
    xml.writeDefaultNamespace(QStringLiteral("http://xspf.org/ns/0/"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    const QString baseName = target.mid(target.lastIndexOf(u'/') + 1);
    const qsizetype dot = baseName.lastIndexOf(u'.');
    xml.writeTextElement(QStringLiteral("title"), dot >= 0 ? baseName.left(dot) : baseName);
    xml.writeStartElement(QStringLiteral("trackList"));
    for (int32_t i = 0; i < Count(); ++i) {
        LoadTags(i);
        const PTLPlaylistItem item = PlayListItem(i);
        const TTLAudioFiles *tags = item->AudioFile.get();
        xml.writeStartElement(QStringLiteral("track"));
        xml.writeTextElement(QStringLiteral("location"), CreateURL(item->FilePath));
        xml.writeTextElement(QStringLiteral("title"),
                             tags && !tags->Title().isEmpty() ? tags->Title() : item->Filename);
        if (tags && !tags->Artist().isEmpty())
            xml.writeTextElement(QStringLiteral("creator"), tags->Artist());
        if (tags && !tags->Album().isEmpty())
            xml.writeTextElement(QStringLiteral("album"), tags->Album());
        if (tags && tags->DurationSec() > 0)
            xml.writeTextElement(QStringLiteral("duration"),
                                 QString::number(static_cast<int64_t>(tags->DurationSec()) * 1000));
        xml.writeEndElement(); // track
    }
    xml.writeEndElement(); // trackList
    xml.writeEndElement(); // playlist
    xml.writeEndDocument();
    WriteWhole(target, bytes);
    FPlaylistPath = target;
    return true;
}

bool TTLPlaylistManager::SaveToFile(const QString &FilePath, TEncoding Encoding)
{
    QString text;
    for (const auto &item : FInternalList)
        text += item->Filename + QStringLiteral("\r\n");
    try {
        WriteWhole(FilePath, EncodeText(text, Encoding));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

TTLPlaylistManager *TLPlaylistManager()
{
    static const std::unique_ptr<TTLPlaylistManager> instance = std::make_unique<TTLPlaylistManager>();
    return instance.get();
}
