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

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <utility>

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
    // UTF-8 as file names are decoded: a name whose bytes are not UTF-8
    // survives and still names its file.
    if (encoding == TEncoding::UTF8())
        return FromNativePath(bytes.mid(markLength));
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

// A path written on Windows: a drive ("C:\..." or "C:/...") or a network
// share ("\\server\..."). Kept as written; opening it says it is missing.
bool IsWindowsPath(QStringView s)
{
    if (s.startsWith(u"\\\\"))
        return true;
    return s.size() >= 3 && s[0].unicode() < 0x80 && s[0].isLetter() && s[1] == u':' && (s[2] == u'\\' || s[2] == u'/');
}

bool IsM3U8(const QString &path)
{
    return ExtOf(path).compare(u".m3u8", Qt::CaseInsensitive) == 0;
}

QStringList LinesOf(const QString &path, const QByteArray &bytes)
{
    return SplitLines(DecodePlaylistText(bytes, IsM3U8(path)));
}

QString FolderOf(const QString &playlistPath)
{
    return QFileInfo(playlistPath).absolutePath();
}

// What a reader found: its answer and the entries, already made paths.
struct TReadResult
{
    bool Ok = false;
    QStringList Entries;
};

// The trimmed text of the first non-blank line, empty when there is none.
// Most files decide in their first bytes, so a prefix is decoded first.
QString FirstNonBlankLine(const QString &path, const QByteArray &bytes)
{
    constexpr qsizetype kPrefix = 4096;
    if (bytes.size() > kPrefix) {
        const QStringList lines = LinesOf(path, bytes.left(kPrefix));
        // The prefix's last line may be cut: only lines before it count.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            if (!IsBlank(lines[i]))
                return TrimLow(lines[i]);
    }
    for (const QString &line : LinesOf(path, bytes))
        if (!IsBlank(line))
            return TrimLow(line);
    return {};
}

TReadResult ReadM3U(const QString &path, const QByteArray &bytes)
{
    const QString folder = FolderOf(path);
    TReadResult r;
    for (const QString &line : LinesOf(path, bytes)) {
        if (IsBlank(line))
            continue;
        const QString head = TrimLow(line).left(7).toUpper();
        if (head == u"#EXTINF" || head == u"#EXTM3U")
            continue;
        r.Entries << TTLPlaylistManager::MakeAbsolutePath(folder, line);
    }
    r.Ok = true;
    return r;
}

TReadResult ReadPLS(const QString &path, const QByteArray &bytes)
{
    const QString folder = FolderOf(path);
    TReadResult r;
    for (const QString &line : LinesOf(path, bytes)) {
        const QString text = TrimLow(line);
        if (!text.startsWith(u"file", Qt::CaseInsensitive))
            continue;
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString value = TrimLow(QStringView(text).mid(eq + 1));
        if (!value.isEmpty())
            r.Entries << TTLPlaylistManager::MakeAbsolutePath(folder, value);
    }
    r.Ok = true;
    return r;
}

TReadResult ReadMPCPL(const QString &path, const QByteArray &bytes)
{
    TReadResult r;
    const QStringList lines = LinesOf(path, bytes);
    if (lines.isEmpty())
        return r;
    r.Ok = true;
    if (TrimLow(lines.first()) != u"MPCPLAYLIST")
        return r;
    const QString folder = FolderOf(path);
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
            r.Entries << TTLPlaylistManager::MakeAbsolutePath(folder, value);
    }
    return r;
}

TReadResult ReadLAP(const QString &path, const QByteArray &bytes)
{
    const QString folder = FolderOf(path);
    TReadResult r;
    for (const QString &line : LinesOf(path, bytes)) {
        if (IsBlank(line) || TrimLow(line).startsWith(u'>'))
            continue;
        r.Entries << TTLPlaylistManager::MakeAbsolutePath(folder, line);
    }
    r.Ok = true;
    return r;
}

// Not an XML parse: real-world ASX files are often not well formed, so the
// text is cut at every ">" and the pieces are looked at in order.
TReadResult ReadASX(const QString &path, const QByteArray &bytes)
{
    const QString folder = FolderOf(path);
    TReadResult r;
    r.Ok = true;
    bool inAsx = false;
    bool inEntry = false;
    bool inRef = false;
    for (const QString &line : LinesOf(path, bytes)) {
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
                            r.Entries << TTLPlaylistManager::MakeAbsolutePath(folder, value);
                    }
                }
            }
            if (has(u"</entry"))
                inEntry = false;
            if (has(u"</asx"))
                return r;
        }
    }
    return r;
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

// The XML playlist formats. kAny takes the format its root names (the
// detector's question), so a document is parsed once on the user's road.
enum class TXmlKind
{
    kAny,
    kXSPF,
    kWPL,
    kITunes
};

// One pass over an XML document: well formed or not, its root, and the
// nodes of the format's entry path with what they hold. Elements are matched
// by their names as written (a default namespace does not stop a match). No
// external entity is resolved and nothing is fetched: a reference to one
// adds nothing to the text (in an attribute it is an error).
struct TXmlScan
{
    bool WellFormed = false;
    QString Root;
    TXmlKind Kind = TXmlKind::kAny;
    int Nodes = 0;     // XSPF locations, WPL media, iTunes tracks
    QStringList Texts; // their texts, src values, Location strings
    bool MissingSrc = false;
};

// A track is a dictionary of <key>name</key><value-element> pairs; its
// location is the <string> right after <key>Location</key>, taken in its
// escaped form, as the track's serialised text holds it.
void ScanITunesTrack(QXmlStreamReader &xml, TXmlScan &scan)
{
    int depth = 1;
    bool afterLocationKey = false;
    bool taken = false;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.qualifiedName();
            if (depth == 1 && name == u"key") {
                afterLocationKey = ElementText(xml) == u"Location";
                continue; // the reader stands on </key>
            }
            if (depth == 1 && name == u"string" && afterLocationKey && !taken) {
                taken = true;
                scan.Texts << EscapeXmlText(ElementText(xml));
                afterLocationKey = false;
                continue; // the reader stands on </string>
            }
            afterLocationKey = false;
            ++depth;
        }
    }
}

TXmlScan ScanXml(const QByteArray &bytes, TXmlKind wanted)
{
    static const QStringList kXSPFPath{QStringLiteral("playlist"), QStringLiteral("trackList"), QStringLiteral("track"),
                                       QStringLiteral("location")};
    static const QStringList kWPLPath{QStringLiteral("smil"), QStringLiteral("body"), QStringLiteral("seq"),
                                      QStringLiteral("media")};
    static const QStringList kITunesPath{QStringLiteral("plist"), QStringLiteral("dict"), QStringLiteral("dict"),
                                         QStringLiteral("dict")};
    TXmlScan scan;
    scan.Kind = wanted;
    const QStringList *path = nullptr;
    QXmlStreamReader xml(bytes);
    int depth = 0;   // elements open
    int matched = 0; // how many of them follow the path from the root
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            matched = std::min(matched, depth);
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.qualifiedName();
        if (depth == 0 && scan.Root.isEmpty()) {
            scan.Root = name.toString();
            if (scan.Kind == TXmlKind::kAny)
                scan.Kind = scan.Root == u"playlist" ? TXmlKind::kXSPF
                            : scan.Root == u"plist"  ? TXmlKind::kITunes
                                                     : TXmlKind::kAny;
            path = scan.Kind == TXmlKind::kXSPF     ? &kXSPFPath
                   : scan.Kind == TXmlKind::kWPL    ? &kWPLPath
                   : scan.Kind == TXmlKind::kITunes ? &kITunesPath
                                                    : nullptr;
        }
        if (path && matched == depth && depth < path->size() && name == path->at(depth))
            ++matched;
        ++depth;
        if (!path || matched != path->size() || depth != matched)
            continue;
        ++scan.Nodes;
        switch (scan.Kind) {
        case TXmlKind::kXSPF:
            scan.Texts << ElementText(xml);
            break;
        case TXmlKind::kWPL: {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.hasAttribute(QStringLiteral("src")))
                scan.Texts << attributes.value(QStringLiteral("src")).toString();
            else
                scan.MissingSrc = true;
            continue; // its end comes as any element's
        }
        case TXmlKind::kITunes:
            ScanITunesTrack(xml, scan);
            break;
        case TXmlKind::kAny:
            continue;
        }
        // The element was read up to its end.
        --depth;
        matched = std::min(matched, depth);
    }
    scan.WellFormed = !xml.hasError() && !scan.Root.isEmpty();
    return scan;
}

// A reader's answer from the scan of its format: false for a document that
// is not well formed or lacks the format's structure.
TReadResult FromScan(const QString &path, const TXmlScan &scan, TXmlKind kind)
{
    TReadResult r;
    const QString root = kind == TXmlKind::kXSPF  ? QStringLiteral("playlist")
                         : kind == TXmlKind::kWPL ? QStringLiteral("smil")
                                                  : QStringLiteral("plist");
    if (!scan.WellFormed || scan.Kind != kind || scan.Root != root || scan.Nodes == 0)
        return r;
    if (kind == TXmlKind::kWPL && scan.MissingSrc)
        return r;
    if (kind == TXmlKind::kITunes && scan.Texts.isEmpty())
        return r;
    const QString folder = FolderOf(path);
    for (const QString &text : scan.Texts)
        if (!IsBlank(text))
            r.Entries << TTLPlaylistManager::MakeAbsolutePath(folder, text);
    r.Ok = true;
    return r;
}

TTLPlaylistType TypeByExtension(const QString &path)
{
    const QString ext = ExtOf(path).toLower();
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

// The first non-blank line decides, else the extension. An XML document is
// parsed whole (only a well-formed one decides); scan keeps that pass.
TTLPlaylistType DetectFromBytes(const QString &path, const QByteArray &bytes, TXmlScan &scan)
{
    const QString first = FirstNonBlankLine(path, bytes).toLower();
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
        scan = ScanXml(bytes, TXmlKind::kAny);
        if (scan.WellFormed && scan.Root == u"playlist")
            return ptXSPF;
        if (scan.WellFormed && scan.Root == u"plist")
            return ptiTunesXML;
    }
    return TypeByExtension(path);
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

// A text XML can hold: characters XML 1.0 forbids (control characters,
// the halves of a pair alone, as names that are not UTF-8 carry them)
// become the replacement character, so the file stays well formed.
QString XmlSafeText(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        bool bad = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode()))
                ++i;
            else
                bad = true;
        } else if (QChar::isLowSurrogate(c)) {
            bad = true;
        }
        if (bad)
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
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

// The entries of a playlist whose bytes were read, by the format detected;
// nothing, and not Ok, for a file of no known format.
TReadResult ReadDetected(const QString &path, const QByteArray &bytes, TTLPlaylistType type, const TXmlScan &scan)
{
    const auto xml = [&](TXmlKind kind) {
        return FromScan(path, scan.Kind == kind ? scan : ScanXml(bytes, kind), kind);
    };
    switch (type) {
    case ptUnk:
        break;
    case ptM3U:
        return ReadM3U(path, bytes);
    case ptASX:
        return ReadASX(path, bytes);
    case ptPLS:
        return ReadPLS(path, bytes);
    case ptXSPF:
        return xml(TXmlKind::kXSPF);
    case ptWPL:
        return xml(TXmlKind::kWPL);
    case ptMPCPL:
        return ReadMPCPL(path, bytes);
    case ptLAP:
        return ReadLAP(path, bytes);
    case ptiTunesXML:
        return xml(TXmlKind::kITunes);
    }
    return {};
}

// Playlists named inside a playlist are read in its place. Each file is read
// at most once per load: a playlist naming itself, playlists naming each
// other, and a playlist named a second time add nothing more, so the list
// never holds more entries than the files read hold together, however the
// files name each other. The nesting is bounded as well, so that no chain of
// distinct files can exhaust the stack.
constexpr int kMaxPlaylistNesting = 8;

// A file as the kernel knows it, so that another spelling of its path, or a
// link to it, is still the same file.
using TFileId = std::pair<dev_t, ino_t>;

std::optional<TFileId> RegularFileId(const QString &path, int64_t *size = nullptr)
{
    struct stat st;
    if (::stat(ToNativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    if (size)
        *size = int64_t(st.st_size);
    return TFileId{st.st_dev, st.st_ino};
}

// The identity of an entry that may be a playlist: a local file named as
// the viewer's playlists are named, no larger than the viewer reads. Only
// such names are looked at on disk, so a list of ten thousand songs costs
// no file-system call.
std::optional<TFileId> NestedPlaylistId(const QString &entry)
{
    if (IsMMProtocol(entry) || IsWindowsPath(entry))
        return std::nullopt;
    const QString ext = ExtOf(entry);
    if (ext.isEmpty() || !PlaylistFileMasks().contains(u'*' + ext, Qt::CaseInsensitive))
        return std::nullopt;
    int64_t size = 0;
    const std::optional<TFileId> id = RegularFileId(entry, &size);
    return size <= TLPlaylistSizeLimit ? id : std::nullopt;
}

// A nested playlist's own entries; not Ok when it is no playlist after all,
// or cannot be read.
TReadResult ReadNested(const QString &path)
{
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const std::exception &) {
        return {};
    }
    TXmlScan scan;
    return ReadDetected(path, bytes, DetectFromBytes(path, bytes, scan), scan);
}

// The files looked at during one load: true for a playlist read (or being
// read), false for a file named like one that is none.
using TFilesSeen = std::map<TFileId, bool>;

void ExpandNested(const QStringList &entries, TFilesSeen &seen, int depth, QStringList &out)
{
    for (const QString &entry : entries) {
        const std::optional<TFileId> id = NestedPlaylistId(entry);
        const auto known = id ? seen.find(*id) : seen.end();
        // No playlist: an entry like any other, which the viewer shows as
        // the file it is.
        if (!id || (known != seen.end() && !known->second)) {
            out << entry;
            continue;
        }
        if (known != seen.end() || depth >= kMaxPlaylistNesting)
            continue;
        const TReadResult nested = ReadNested(entry);
        seen[*id] = nested.Ok;
        if (!nested.Ok)
            out << entry;
        else
            ExpandNested(nested.Entries, seen, depth + 1, out);
    }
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
        qsizetype slash = Path.lastIndexOf(u'/');
        // A Windows path's name follows its last backslash; on Linux a
        // backslash may be part of a name.
        if (IsWindowsPath(Path))
            slash = std::max(slash, Path.lastIndexOf(u'\\'));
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
    TXmlScan scan;
    return DetectFromBytes(FilePath, bytes, scan);
}

bool TTLPlaylistManager::LoadFromAnyFile(const QString &FilePath)
{
    if (!NativeFileExists(FilePath))
        return false;
    QByteArray bytes;
    bool read = true;
    try {
        bytes = ReadWholeFile(FilePath);
    } catch (const std::exception &) {
        read = false;
    }
    TXmlScan scan;
    const TTLPlaylistType type = DetectFromBytes(FilePath, bytes, scan);
    if (!read) {
        // The reader of the type reports the failure its own way.
        switch (type) {
        case ptUnk:
            return false;
        case ptM3U:
            return LoadFromM3U(FilePath);
        case ptASX:
            return LoadFromASX(FilePath);
        case ptPLS:
            return LoadFromPLS(FilePath);
        case ptXSPF:
            return LoadFromXSPF(FilePath);
        case ptWPL:
            return LoadFromWPL(FilePath);
        case ptMPCPL:
            return LoadFromMPCPL(FilePath);
        case ptLAP:
            return LoadFromLAP(FilePath);
        case ptiTunesXML:
            return LoadFromiTunesXML(FilePath);
        }
        return false;
    }
    // The file is read once, and an XML document parsed once, on this road.
    const TReadResult r = ReadDetected(FilePath, bytes, type, scan);
    AssignWhenAny(FilePath, r.Entries);
    if (r.Ok)
        FPlaylistPath = FilePath;
    return r.Ok;
}

void TTLPlaylistManager::AssignWhenAny(const QString &FilePath, const QStringList &Entries)
{
    // The playlist itself is read already, whatever its name: an entry that
    // names it again adds nothing.
    TFilesSeen seen;
    if (const std::optional<TFileId> self = RegularFileId(FilePath))
        seen[*self] = true;
    QStringList expanded;
    ExpandNested(Entries, seen, 0, expanded);
    FLastLoadGaveNoEntry = expanded.isEmpty();
    if (!expanded.isEmpty())
        AssignList(expanded);
}

// The line readers and WPL turn every failure into false; ASX, XSPF and
// iTunes let a file that cannot be read reach the caller.

bool TTLPlaylistManager::LoadFromM3U(const QString &FilePath)
{
    try {
        const TReadResult r = ReadM3U(FilePath, ReadWholeFile(FilePath));
        AssignWhenAny(FilePath, r.Entries);
        return r.Ok;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromPLS(const QString &FilePath)
{
    try {
        const TReadResult r = ReadPLS(FilePath, ReadWholeFile(FilePath));
        AssignWhenAny(FilePath, r.Entries);
        return r.Ok;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromMPCPL(const QString &FilePath)
{
    try {
        const TReadResult r = ReadMPCPL(FilePath, ReadWholeFile(FilePath));
        AssignWhenAny(FilePath, r.Entries);
        return r.Ok;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromLAP(const QString &FilePath)
{
    try {
        const TReadResult r = ReadLAP(FilePath, ReadWholeFile(FilePath));
        AssignWhenAny(FilePath, r.Entries);
        return r.Ok;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromASX(const QString &FilePath)
{
    const TReadResult r = ReadASX(FilePath, ReadWholeFile(FilePath));
    AssignWhenAny(FilePath, r.Entries);
    return r.Ok;
}

bool TTLPlaylistManager::LoadFromXSPF(const QString &FilePath)
{
    const TReadResult r = FromScan(FilePath, ScanXml(ReadWholeFile(FilePath), TXmlKind::kXSPF), TXmlKind::kXSPF);
    AssignWhenAny(FilePath, r.Entries);
    return r.Ok;
}

bool TTLPlaylistManager::LoadFromWPL(const QString &FilePath)
{
    try {
        const TReadResult r = FromScan(FilePath, ScanXml(ReadWholeFile(FilePath), TXmlKind::kWPL), TXmlKind::kWPL);
        AssignWhenAny(FilePath, r.Entries);
        return r.Ok;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTLPlaylistManager::LoadFromiTunesXML(const QString &FilePath)
{
    const TReadResult r = FromScan(FilePath, ScanXml(ReadWholeFile(FilePath), TXmlKind::kITunes), TXmlKind::kITunes);
    AssignWhenAny(FilePath, r.Entries);
    return r.Ok;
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
    if (s.startsWith(u'/') || IsWindowsPath(s))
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
    if (const int err = TSafeFileWriter::WriteWholeFile(FilePath, Bytes))
        throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(FilePath, SysErrorText(err)));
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
    // UTF-8 on Linux too: the two differ only in their names. Paths are
    // written with their own bytes, so a name that is not UTF-8 still
    // names its file.
    QByteArray bytes = ToNativePath(text);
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
    xml.writeTextElement(QStringLiteral("title"), XmlSafeText(dot >= 0 ? baseName.left(dot) : baseName));
    xml.writeStartElement(QStringLiteral("trackList"));
    for (int32_t i = 0; i < Count(); ++i) {
        LoadTags(i);
        const PTLPlaylistItem item = PlayListItem(i);
        const TTLAudioFiles *tags = item->AudioFile.get();
        xml.writeStartElement(QStringLiteral("track"));
        xml.writeTextElement(QStringLiteral("location"), XmlSafeText(CreateURL(item->FilePath)));
        xml.writeTextElement(QStringLiteral("title"),
                             XmlSafeText(tags && !tags->Title().isEmpty() ? tags->Title() : item->Filename));
        if (tags && !tags->Artist().isEmpty())
            xml.writeTextElement(QStringLiteral("creator"), XmlSafeText(tags->Artist()));
        if (tags && !tags->Album().isEmpty())
            xml.writeTextElement(QStringLiteral("album"), XmlSafeText(tags->Album()));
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

const QStringList &PlaylistFileMasks()
{
    static const QStringList masks = QStringLiteral("*.asx;*.wax;*.wvx;*.wmx;*.lap;*.m3u;*.m3u8;*.bsl;*.mpcpl;*.pls;"
                                                    "*.wpl;*.zpl;*.xspf;*.xml;*.txt")
                                         .split(u';');
    return masks;
}

TTLPlaylistManager *TLPlaylistManager()
{
    static const std::unique_ptr<TTLPlaylistManager> instance = std::make_unique<TTLPlaylistManager>();
    return instance.get();
}
