// Version information of executables and libraries.
//
// ELF programs carry no version resource, so on Linux there are two sources:
// the program's own executable answers the build's product name and version,
// and Windows PE files (.exe, .dll, .ocx, ... found on mounted Windows disks or
// in Wine prefixes) are read by the small PE resource parser below. Any other
// file has no version information.
//
// The PE files read here come from anywhere: every offset and length taken
// from the file is checked against the file size (and, inside the version
// block, against the enclosing node) before it is used, the amount read is
// capped, and the tree walks only ever move forward, so a broken or hostile
// file yields empty properties instead of a crash or a hang.
#include "foundation/CEVersionInfo.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A version resource is a tree of nodes whose lengths are 16-bit, so a real
// block is below 64 KB; some linkers pad the resource, hence some slack.
// Anything larger is refused rather than read.
constexpr quint32 MaxVersionBlockSize = 4u * 1024 * 1024;
// A resource directory level holds at most 2 * 65535 entries of 8 bytes.
constexpr quint32 ResourceDirHeaderSize = 16;
constexpr quint32 ResourceDirEntrySize = 8;
constexpr quint32 ResourceDataEntrySize = 16;
constexpr quint32 RT_VERSION = 16;
constexpr quint32 ResourceSubdirFlag = 0x80000000u;
constexpr quint32 ResourceNameIsStringFlag = 0x80000000u;

quint16 Le16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 Le32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Opens a regular file for reading. FIFOs, devices and sockets are refused
// before anything is read: opening a FIFO without O_NONBLOCK would wait for a
// writer, and a device could be read without end. The stat of the opened file
// is handed back for the own-executable check.
std::unique_ptr<QFile> OpenRegularFile(const QString &fileName, struct stat &st)
{
    const int fd = NativeOpen(fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// The running program is identified by its inode, not by comparing path
// strings: that covers symlinks, bind mounts and hard links alike, and it is
// the file actually opened (no race between a path check and the read).
bool IsOwnExecutable(const struct stat &st)
{
    struct stat self;
    if (::stat("/proc/self/exe", &self) != 0)
        return false;
    return self.st_dev == st.st_dev && self.st_ino == st.st_ino;
}

// Random access to a PE image with every read checked against the file.
class TPEImage
{
public:
    explicit TPEImage(QFile &file) : FFile(file), FSize(file.size()) {}

    // Parses the headers; false when this is not a PE image we understand.
    bool Load();
    // The raw RT_VERSION resource, or empty.
    QByteArray VersionResource();

private:
    struct TSection
    {
        quint32 VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
    };

    bool ReadAt(quint64 offset, quint64 length, QByteArray &out);
    bool ReadRva(quint64 rva, quint64 length, QByteArray &out);
    // Reads the entries of the resource directory at offset dirOffset from
    // the start of the resource section.
    bool ReadResourceDir(quint64 dirOffset, QByteArray &entries, quint32 &count);

    QFile &FFile;
    qint64 FSize;
    quint32 FSizeOfHeaders = 0;
    quint32 FResourceRva = 0;
    std::vector<TSection> FSections;
};

bool TPEImage::ReadAt(quint64 offset, quint64 length, QByteArray &out)
{
    out.clear();
    const quint64 size = FSize > 0 ? quint64(FSize) : 0;
    if (offset > size || length > size - offset)
        return false;
    if (length == 0)
        return true;
    if (!FFile.seek(qint64(offset)))
        return false;
    out = FFile.read(qint64(length));
    return quint64(out.size()) == length;
}

// Maps an RVA range to the file through the section table. The whole range
// has to lie in the raw data of one section (or in the headers); data that
// only exists in memory (beyond a section's raw size) is not there to read.
bool TPEImage::ReadRva(quint64 rva, quint64 length, QByteArray &out)
{
    out.clear();
    for (const TSection &s : FSections) {
        const quint64 start = s.VirtualAddress;
        const quint64 span = std::max(s.VirtualSize, s.SizeOfRawData);
        if (rva < start || rva - start >= span)
            continue;
        const quint64 delta = rva - start;
        if (length > s.SizeOfRawData || delta > s.SizeOfRawData - length)
            return false;
        return ReadAt(quint64(s.PointerToRawData) + delta, length, out);
    }
    if (rva < FSizeOfHeaders && length <= FSizeOfHeaders - rva)
        return ReadAt(rva, length, out);
    return false;
}

bool TPEImage::Load()
{
    QByteArray dos;
    if (!ReadAt(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    const quint64 peOffset = Le32(dos, 0x3C);

    // Signature and COFF file header.
    QByteArray nt;
    if (!ReadAt(peOffset, 4 + 20, nt) || !nt.startsWith(QByteArray("PE\0\0", 4)))
        return false;
    const quint16 numberOfSections = Le16(nt, 4 + 2);
    const quint16 sizeOfOptionalHeader = Le16(nt, 4 + 16);

    QByteArray opt;
    const quint64 optOffset = peOffset + 24;
    if (sizeOfOptionalHeader < 2 || !ReadAt(optOffset, sizeOfOptionalHeader, opt))
        return false;
    qsizetype countAt, dirsAt;
    switch (Le16(opt, 0)) {
    case 0x10b: // PE32
        countAt = 92;
        dirsAt = 96;
        break;
    case 0x20b: // PE32+
        countAt = 108;
        dirsAt = 112;
        break;
    default:
        return false;
    }
    if (opt.size() < countAt + 4)
        return false;
    FSizeOfHeaders = Le32(opt, 60);
    const quint32 numberOfDirs = Le32(opt, countAt);
    constexpr qsizetype ResourceDir = 2;
    const qsizetype resEntryAt = dirsAt + ResourceDir * 8;
    if (numberOfDirs <= ResourceDir || opt.size() < resEntryAt + 8)
        return false;
    FResourceRva = Le32(opt, resEntryAt);
    if (FResourceRva == 0 || Le32(opt, resEntryAt + 4) == 0)
        return false;

    QByteArray table;
    if (!ReadAt(optOffset + sizeOfOptionalHeader, quint64(numberOfSections) * 40, table))
        return false;
    FSections.reserve(numberOfSections);
    for (quint16 i = 0; i < numberOfSections; ++i) {
        const qsizetype at = qsizetype(i) * 40;
        FSections.push_back({Le32(table, at + 8), Le32(table, at + 12), Le32(table, at + 16), Le32(table, at + 20)});
    }
    return true;
}

bool TPEImage::ReadResourceDir(quint64 dirOffset, QByteArray &entries, quint32 &count)
{
    QByteArray header;
    if (!ReadRva(FResourceRva + dirOffset, ResourceDirHeaderSize, header))
        return false;
    count = quint32(Le16(header, 12)) + Le16(header, 14); // named entries, then id entries
    return ReadRva(FResourceRva + dirOffset + ResourceDirHeaderSize, quint64(count) * ResourceDirEntrySize, entries);
}

// The resource tree has three fixed levels (type, name, language), so the
// walk cannot go round in circles whatever the offsets say.
QByteArray TPEImage::VersionResource()
{
    QByteArray entries;
    quint32 count = 0;
    if (!ReadResourceDir(0, entries, count))
        return {};
    quint32 next = 0;
    bool found = false;
    for (quint32 i = 0; i < count && !found; ++i) {
        const quint32 name = Le32(entries, qsizetype(i) * ResourceDirEntrySize);
        const quint32 offset = Le32(entries, qsizetype(i) * ResourceDirEntrySize + 4);
        if (!(name & ResourceNameIsStringFlag) && name == RT_VERSION && (offset & ResourceSubdirFlag)) {
            next = offset & ~ResourceSubdirFlag;
            found = true;
        }
    }
    if (!found)
        return {};

    // The first name or id below RT_VERSION, then its first language.
    if (!ReadResourceDir(next, entries, count) || count == 0)
        return {};
    quint32 offset = Le32(entries, 4);
    if (!(offset & ResourceSubdirFlag))
        return {};
    if (!ReadResourceDir(offset & ~ResourceSubdirFlag, entries, count) || count == 0)
        return {};
    offset = Le32(entries, 4);
    if (offset & ResourceSubdirFlag)
        return {};

    QByteArray dataEntry;
    if (!ReadRva(quint64(FResourceRva) + offset, ResourceDataEntrySize, dataEntry))
        return {};
    const quint32 dataRva = Le32(dataEntry, 0);
    const quint32 dataSize = Le32(dataEntry, 4);
    if (dataSize < 6 || dataSize > MaxVersionBlockSize)
        return {};
    QByteArray block;
    if (!ReadRva(dataRva, dataSize, block))
        return {};
    // The block proper is as long as its root node says, when that fits.
    const quint16 rootLength = Le16(block, 0);
    if (rootLength >= 6 && rootLength < block.size())
        block.truncate(rootLength);
    return block;
}

// One node of a version block: WORD wLength, WORD wValueLength, WORD wType,
// the NUL-terminated UTF-16 key, padding to 32 bits, the value, padding,
// then the children. Offsets are indexes into the block; End is already
// clipped to the enclosing node.
struct TVersionNode
{
    qsizetype End = 0;
    quint16 Length = 0;
    quint16 ValueLength = 0;
    quint16 Type = 0;
    QString Key;
    qsizetype ValueStart = 0;
    qsizetype ChildrenStart = 0;
};

qsizetype Align4(qsizetype at)
{
    return (at + 3) & ~qsizetype(3);
}

bool ParseVersionNode(const QByteArray &block, qsizetype at, qsizetype limit, TVersionNode &node)
{
    if (at < 0 || limit > block.size() || at > limit - 6)
        return false;
    node.Length = Le16(block, at);
    node.ValueLength = Le16(block, at + 2);
    node.Type = Le16(block, at + 4);
    if (node.Length < 6)
        return false;
    node.End = std::min(at + node.Length, limit);
    node.Key.clear();
    qsizetype k = at + 6;
    bool terminated = false;
    while (k <= node.End - 2) {
        const char16_t ch = Le16(block, k);
        k += 2;
        if (ch == 0) {
            terminated = true;
            break;
        }
        node.Key.append(QChar(ch));
    }
    if (!terminated)
        return false;
    node.ValueStart = Align4(k);
    // Text values count WCHARs, binary ones bytes.
    const qsizetype valueBytes = node.Type != 0 ? qsizetype(node.ValueLength) * 2 : node.ValueLength;
    node.ChildrenStart = Align4(node.ValueStart + valueBytes);
    return true;
}

} // namespace

QByteArray ReadPEVersionResource(const QString &fileName)
{
    struct stat st;
    const std::unique_ptr<QFile> file = OpenRegularFile(fileName, st);
    if (!file)
        return {};
    TPEImage image(*file);
    if (!image.Load())
        return {};
    return image.VersionResource();
}

bool VersionBlockQueryValue(const QByteArray &block, const QString &subBlock, QByteArray &value, bool &isText)
{
    value.clear();
    isText = false;
    TVersionNode node;
    if (!ParseVersionNode(block, 0, block.size(), node))
        return false;
    const QStringList path = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &name : path) {
        bool found = false;
        qsizetype at = node.ChildrenStart;
        // Each step moves forward by at least 8 bytes, within the parent.
        while (at <= node.End - 6) {
            TVersionNode child;
            if (!ParseVersionNode(block, at, node.End, child))
                break;
            if (child.Key.compare(name, Qt::CaseInsensitive) == 0) {
                node = std::move(child);
                found = true;
                break;
            }
            at = Align4(at + child.Length);
        }
        if (!found)
            return false;
    }

    if (node.Type != 0) {
        // Text: UTF-16LE up to the first NUL. Resource compilers disagree on
        // whether wValueLength counts characters or bytes, so the text is
        // bounded by its node rather than by that count.
        isText = true;
        if (node.ValueLength == 0)
            return true;
        qsizetype end = node.ValueStart;
        while (end <= node.End - 2 && Le16(block, end) != 0)
            end += 2;
        if (end > node.ValueStart)
            value = block.mid(node.ValueStart, end - node.ValueStart);
        return true;
    }
    if (node.ValueStart > node.End || node.ValueLength > node.End - node.ValueStart)
        return false;
    value = block.mid(node.ValueStart, node.ValueLength);
    return true;
}

TCEVersionInfo::TCEVersionInfo(const QString &fileName)
{
    GetInfo(fileName);
}

void TCEVersionInfo::GetInfo(const QString &fileName)
{
    struct stat st;
    const std::unique_ptr<QFile> file = OpenRegularFile(fileName, st);
    if (!file)
        return;
    if (IsOwnExecutable(st)) {
        GetOwnExecutableInfo();
        return;
    }
    TPEImage image(*file);
    if (!image.Load())
        return;
    GetBlockInfo(image.VersionResource());
}

void TCEVersionInfo::GetOwnExecutableInfo()
{
    auto orZero = [](const char *part) { return *part ? QString::fromUtf8(part) : QStringLiteral("0"); };
    const QString version = orZero(TROVE_VERSION_MAJOR) + QLatin1Char('.') + orZero(TROVE_VERSION_MINOR) +
                            QLatin1Char('.') + orZero(TROVE_VERSION_PATCH) + QLatin1Char('.') +
                            orZero(TROVE_VERSION_TWEAK);
    FProductName = QStringLiteral(TROVE_PRODUCT_NAME);
    FFileDescription = QStringLiteral(TROVE_PRODUCT_NAME " file manager");
    FInternalname = QStringLiteral("trovelander");
    FOriginalFilename = QStringLiteral("trovelander");
    FFileVersion = version;
    FProductVersion = version;
    SplitFileVersion(FFileVersion, FMajorVersion, FMinorVersion, FRelease, FBuild);
}

void TCEVersionInfo::GetBlockInfo(const QByteArray &block)
{
    if (block.isEmpty())
        return;
    QByteArray value;
    bool isText = false;
    if (!VersionBlockQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), value, isText) || value.size() < 4)
        return;
    // Only the first (language, code page) pair is used.
    const quint16 language = Le16(value, 0);
    const quint16 codePage = Le16(value, 2);
    const QString table = QStringLiteral("\\StringFileInfo\\%1%2\\")
                              .arg(language, 4, 16, QLatin1Char('0'))
                              .arg(codePage, 4, 16, QLatin1Char('0'));

    static const char *const Names[12] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                                          "LegalCopyright", "LegalTradeMarks", "OriginalFilename", "ProductName",
                                          "ProductVersion", "Comments",        "PrivateBuild",     "SpecialBuild"};
    QString *const fields[12] = {&FCompanyName,    &FFileDescription, &FFileVersion,      &FInternalname,
                                 &FLegalCopyright, &FLegalTradeMarks, &FOriginalFilename, &FProductName,
                                 &FProductVersion, &FComments,        &FPrivateBuild,     &FSpecialBuild};
    for (int i = 0; i < 12; ++i) {
        if (!VersionBlockQueryValue(block, table + QLatin1String(Names[i]), value, isText))
            continue;
        // The value is read as text whatever its type says, up to the first
        // NUL, as callers of the system's VerQueryValue do.
        QString text;
        for (qsizetype at = 0; at + 1 < value.size(); at += 2) {
            const char16_t ch = Le16(value, at);
            if (ch == 0)
                break;
            text.append(QChar(ch));
        }
        *fields[i] = text;
    }

    if (!FFileVersion.isEmpty())
        SplitFileVersion(FFileVersion, FMajorVersion, FMinorVersion, FRelease, FBuild);
}

// The separator is "." when the text has one, else ","; without either the
// text is not split. Major and minor come from the first two separators'
// parts; with no further separator the rest is the last part that gets a
// value. Parts keep their blanks ("1, 2, 3, 4" gives "1", " 2", " 3", " 4").
void TCEVersionInfo::SplitFileVersion(const QString &fileVersion, QString &major, QString &minor, QString &release,
                                      QString &build)
{
    major.clear();
    minor.clear();
    release.clear();
    build.clear();
    QChar sep;
    if (fileVersion.contains(QLatin1Char('.')))
        sep = QLatin1Char('.');
    else if (fileVersion.contains(QLatin1Char(',')))
        sep = QLatin1Char(',');
    else
        return;

    QString rest = fileVersion;
    qsizetype at = rest.indexOf(sep);
    major = rest.left(at);
    rest = rest.mid(at + 1);

    at = rest.indexOf(sep);
    if (at < 0) {
        minor = rest;
        return;
    }
    minor = rest.left(at);
    rest = rest.mid(at + 1);

    at = rest.indexOf(sep);
    if (at < 0) {
        release = rest;
        return;
    }
    release = rest.left(at);
    build = rest.mid(at + 1);
}
