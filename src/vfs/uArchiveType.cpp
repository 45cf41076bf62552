/*
 * Works out which archive, disk image or executable format a file holds from its bytes, not from
 * its extension. DetectArchiveType opens the file as a TDetectStream, reads its start into one
 * zero-filled buffer and passes that buffer to the header tests in a fixed order; the first test
 * that accepts decides the answer. Tests that need the file's tail or a place further in read it
 * through the same stream. Executables are judged first, by IsSFX, which slides a small window
 * over the file and reuses the rar, 7z, cab, zip and lzh tests to find an embedded archive. The
 * tests keep no state between calls, so where two formats overlap only their order settles the
 * result.
 */
#include "vfs/uArchiveType.h"

#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/nativefs/TLNativePath.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Rows built here share one class id except for the sixth of its last eight bytes, which is
// classByte: zip gets 0x01 there and gz 0xEF. That byte alone tells the ids apart, so a new row
// needs one that is not yet taken.
constexpr TArchiveInfo Info(TArchiveType type, const char *name, uint8_t classByte)
{
    return {type, name, {0x23170F69u, 0x40C1u, 0x278Au, {0x10, 0x00, 0x00, 0x01, 0x10, classByte, 0x00, 0x00}}};
}

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p: the bytes 50 4B give 0x4B50.
uint16_t LE16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t LE32(const uint8_t *p)
{
    // Each byte is widened to unsigned before the shift. A plain uint8_t would be promoted to
    // signed int, and a byte of 0x80 or more moved up by 24 would not fit there.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t LE64(const uint8_t *p)
{
    return uint64_t(LE32(p)) | (uint64_t(LE32(p + 4)) << 32);
}
uint32_t BE32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint64_t GetBE64(const uint8_t *p)
{
    return (uint64_t(BE32(p)) << 32) | uint64_t(BE32(p + 4));
}

// There is no bounds check here: the caller must know that offset + length bytes can be read.
// memcmp lets a signature contain zero bytes, at which a string compare would stop.
bool Has(const uint8_t *buf, int32_t offset, const char *sig, size_t length)
{
    return std::memcmp(buf + offset, sig, length) == 0;
}
// N counts the literal's closing zero, so N - 1 is the signature's length: "MSCF" has N = 5 and
// compares 4 bytes. Calls that pass a length go to the overload above.
template <size_t N> bool Has(const uint8_t *buf, int32_t offset, const char (&sig)[N])
{
    return Has(buf, offset, sig, N - 1);
}

bool AllZero(const uint8_t *p, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Each entry is the CRC of one byte value, worked out bit by bit with the reflected CRC-32
// polynomial, so that Crc32 can take a whole byte per step.
std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

// The bytes a scan window must start with (or hold near its start) for one
// of the embedded-archive tests to have a chance: 'R' rar, '7' 7z, 'M' cab,
// 'P' zip (up to four bytes in), '-' lzh (two bytes in).
std::array<uint8_t, 256> MakeScanFilter()
{
    std::array<uint8_t, 256> filter{};
    filter[uint8_t('R')] = 1;
    filter[uint8_t('7')] = 1;
    filter[uint8_t('M')] = 1;
    filter[uint8_t('P')] = 1;
    filter[uint8_t('-')] = 1;
    return filter;
}

// The window must hold all that the tests in TestWindow look at. The 7z test reaches furthest,
// through byte 31, and rejects anything shorter than 32 bytes, so a smaller window than that would
// switch it off.
constexpr int32_t kWindow = 40;
// Must stay larger than kWindow - 1, because IsSFX steps back by that much between blocks and
// would otherwise stop advancing.
constexpr int32_t kScanBlock = 131072;
// This is 4 MiB plus one window of 40 bytes, so the last window looked at starts at exactly
// 0x400000.
constexpr int64_t kScanLimit = 0x400028;

// The embedded-archive tests on one window, in their order.
TArchiveType TestWindow(const uint8_t *w)
{
    // The window is presented as if it were a whole file of 40 bytes, which lets the ordinary
    // header tests be reused unchanged. Their order matters only when two of them accept the same
    // window.
    if (IsRarHeader(w, kWindow - 1, kWindow))
        return atRar;
    if (IsRar5Header(w, kWindow - 1, kWindow))
        return atRar5;
    if (Is7zHeader(w, kWindow - 1, kWindow))
        return at7z;
    if (IsCabHeader(w, kWindow - 1, kWindow))
        return atCab;
    if (IsZipHeader(w, kWindow - 1, kWindow))
        return atZip;
    if (IsLzhHeader(w, kWindow - 1, kWindow))
        return atLzh;
    return atUnk;
}

// The earliest window of the block (windows start at 0 .. length - 40) that
// one of the tests accepts. Every window is judged as a whole, but only the
// ones near a byte a signature needs are looked at: a 4 MiB executable then
// costs one pass over a byte table instead of 24 million test calls.
TArchiveType ScanBlock(const uint8_t *block, int32_t length)
{
    static const std::array<uint8_t, 256> filter = MakeScanFilter();
    const int32_t lastWindow = length - kWindow;
    if (lastWindow < 0)
        return atUnk;
    int32_t best = -1;
    TArchiveType bestType = atUnk;
    // A later byte can open an earlier window: a 'P' at 103 opens windows from 99 on, while an 'R'
    // at 100 opens only 100. Hits are therefore compared by window position and not by the order
    // in which they turn up. Windows before the block or past lastWindow are dropped here, so the
    // callers below need not check.
    auto tryWindow = [&](int32_t w) {
        if (w < 0 || w > lastWindow || (best >= 0 && w >= best))
            return;
        const TArchiveType t = TestWindow(block + w);
        if (t != atUnk) {
            best = w;
            bestType = t;
        }
    };
    // A byte at j only opens windows j-4 .. j, so the scan may stop once it
    // is four past the best window found.
    const int32_t end = std::min(length, lastWindow + 5);
    // The bound of lastWindow + 5 is exclusive: a 'P' at lastWindow + 4 is the last byte that can
    // still open the last window. For a full block of 131072 bytes, lastWindow is 131032 and the
    // loop ends after byte 131036.
    for (int32_t j = 0; j < end; ++j) {
        if (!filter[block[j]])
            continue;
        if (best >= 0 && j - 4 > best)
            break;
        switch (block[j]) {
        case 'P':
            // The zip test finds its signature up to four bytes into a window, so five windows can
            // match one 'P'. Going upwards tries the earliest first, and the later ones are then
            // refused by tryWindow.
            for (int32_t w = j - 4; w <= j; ++w)
                tryWindow(w);
            break;
        case '-':
            tryWindow(j - 2);
            break;
        default:
            tryWindow(j);
            break;
        }
    }
    return bestType;
}

// Whether the 8-byte field reads as an octal number: blanks and control
// characters around it removed, what is left only '0' to '7'.
bool IsValidOctalString(const uint8_t *field, int32_t length)
{
    // Zero bytes count as blanks here. A field with nothing else in it ends with from == to and
    // passes, while a blank between two digits fails.
    int32_t from = 0, to = length;
    while (from < to && field[from] <= 0x20)
        ++from;
    while (to > from && field[to - 1] <= 0x20)
        --to;
    for (int32_t i = from; i < to; ++i)
        if (field[i] < '0' || field[i] > '7')
            return false;
    return true;
}

// The field as an octal number: leading blanks and control characters
// skipped, digits taken up to the first other character. -1 when empty.
int64_t OctalToDecimal(const uint8_t *field, int32_t length)
{
    // The field "0000644" followed by a zero byte gives 6 * 64 + 4 * 8 + 4 = 420. A first visible
    // character that is no octal digit also gives -1, so a caller can't mistake it for the value
    // 0.
    int32_t i = 0;
    while (i < length && field[i] <= 0x20)
        ++i;
    if (i >= length || field[i] < '0' || field[i] > '7')
        return -1;
    int64_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i)
        value = value * 8 + (field[i] - '0');
    return value;
}

// Text after the first zero byte is not looked at. The bytes are unsigned, so those from 0x80 up
// pass and names in UTF-8 or an 8-bit code page are accepted.
bool NoControlBeforeZero(const uint8_t *field, int32_t length)
{
    for (int32_t i = 0; i < length && field[i] != 0; ++i)
        if (field[i] < 0x20)
            return false;
    return true;
}

// Accepts 2^n and 3 * 2^n sizes: i = 1 gives 4 and 6, i = 22 gives 8 MiB and 12 MiB. At i = 30 the
// larger one is 0xC0000000, which still fits 32 bits. The all-ones value is let through
// separately.
bool CheckDicSize(uint32_t size)
{
    if (size == 0xFFFFFFFFu)
        return true;
    for (int i = 1; i <= 30; ++i)
        if (size == (2u << i) || size == (3u << i))
            return true;
    return false;
}

// From offset on: the properties byte, the dictionary size, the 8-byte
// size, and the range coder's first byte, which is always zero.
bool ParseHeader(const uint8_t *buf, int32_t offset, int32_t bytesRead)
{
    // 1 + 4 + 8 + 1 = 14 bytes are needed. The properties byte packs three settings as (pb * 5 +
    // lp) * 9 + lc, whose largest value is (4 * 5 + 4) * 9 + 8 = 224. The 8-byte size is not
    // judged.
    if (bytesRead < offset + 14)
        return false;
    return buf[offset] <= 224 && CheckDicSize(LE32(buf + offset + 1)) && buf[offset + 13] == 0;
}

// available is what remains of the scanned range from p on. Each comparison checks it first, so a
// signature cut off at the end of the range does not match.
TBkfFormat CheckSignature(const uint8_t *p, int32_t available)
{
    if (available >= 4 && p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x03 && p[3] == 0x04)
        return bfZip;
    if (available >= 4 && Has(p, 0, "MSCF"))
        return bfCab;
    if (available >= 2 && p[0] == 'M' && p[1] == 'Z')
        return bfCoff;
    return bfUnknown;
}

TBkfFormat DetectBkfFormat(const uint8_t *buf, int32_t bytesRead)
{
    // The word at offset 8 says where the search starts, and a value below 16 is refused. The
    // caller must have checked that bytes 8 and 9 were read, as IsBkfHeader does.
    const int32_t start = LE16(buf + 8);
    if (start < 16)
        return bfUnknown;
    // The search covers at most 4 MiB from start and stays within the bytes read. A start beyond
    // them makes the loop run zero times and the result bfUnknown.
    const int64_t end = std::min<int64_t>(int64_t(start) + 4194304, bytesRead);
    // The lowest position wins, not the format listed first in CheckSignature.
    for (int64_t i = start; i < end; ++i) {
        const TBkfFormat f = CheckSignature(buf + i, int32_t(end - i));
        if (f != bfUnknown)
            return f;
    }
    return bfUnknown;
}

bool IsHexChar(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Only meaningful for characters that IsHexChar accepts. Setting bit 0x20 folds capitals to small
// letters: 'F' becomes 'f', which gives 5 + 10 = 15.
int HexValue(uint8_t c)
{
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The byte written as two hex digits at pos; -1 when they are not hex or
// lie beyond the bytes read.
int HexByte(const uint8_t *buf, int32_t pos, int32_t bytesRead)
{
    // The length is compared before either byte is touched, so a caller may walk pos past the end
    // and simply receive -1. The text "3F" gives 3 * 16 + 15 = 63.
    if (pos + 2 > bytesRead || !IsHexChar(buf[pos]) || !IsHexChar(buf[pos + 1]))
        return -1;
    return HexValue(buf[pos]) * 16 + HexValue(buf[pos + 1]);
}

// The ids are kept as the raw bytes found in the file, so they can be compared with memcmp without
// any byte swapping. The first two differ in their first byte only.
const uint8_t kChmGuid1[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                               0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
const uint8_t kChmGuid2[16] = {0x11, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                               0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
const uint8_t kItolGuid[16] = {0xC1, 0x07, 0x90, 0x0A, 0x76, 0x40, 0xD3, 0x11,
                               0x87, 0x89, 0x00, 0x00, 0xF8, 0x10, 0x57, 0x54};

} // namespace

// The first row stands for an unrecognised file and has an all-zero class id. The array length
// comes from kArchiveTypeCount: a row too many does not compile, but a row too few is filled with
// empty values without an error, so the count and the rows have to change together.
const TArchiveInfo ArchivePluginInfos[kArchiveTypeCount] = {
    {atUnk, "Unk", {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
    Info(atZip, "zip", 0x01),
    Info(atBz2, "bz2", 0x02),
    Info(atRar, "rar", 0x03),
    Info(atArj, "arj", 0x04),
    Info(atZ, "z", 0x05),
    Info(atLzh, "lzh", 0x06),
    Info(at7z, "7z", 0x07),
    Info(atCab, "cab", 0x08),
    Info(atNsis, "nsis", 0x09),
    Info(atLzma, "lzma", 0x0A),
    Info(atLzma86, "lzma86", 0x0B),
    Info(atXz, "xz", 0x0C),
    Info(atZStd, "ZStd", 0x0E),
    Info(atVHDX, "vhdx", 0xC4),
    Info(atCoff, "coff", 0xC6),
    Info(atExt, "ext", 0xC7),
    Info(atVMDK, "vmdk", 0xC8),
    Info(atVDI, "vdi", 0xC9),
    Info(atQcow, "qcow", 0xCA),
    Info(atGPT, "gpt", 0xCB),
    Info(atRar5, "rar5", 0xCC),
    Info(atIHex, "IHex", 0xCD),
    Info(atSquashFS, "squashfs", 0xD2),
    Info(atCramFS, "cramfs", 0xD3),
    Info(atMSLZ, "mslz", 0xD5),
    Info(atFLV, "flv", 0xD6),
    Info(atSWF, "swf", 0xD7),
    Info(atSWFc, "swfc", 0xD8),
    Info(atNTFS, "ntfs", 0xD9),
    Info(atFAT, "fat", 0xDA),
    Info(atMBR, "mbr", 0xDB),
    Info(atVHD, "vhd", 0xDC),
    Info(atPe, "pe", 0xDD),
    Info(atElf, "elf", 0xDE),
    Info(atMach_O, "machO", 0xDF),
    Info(atUdf, "udf", 0xE0),
    Info(atXar, "xar", 0xE1),
    Info(atMub, "mub", 0xE2),
    Info(atHfs, "hfs", 0xE3),
    Info(atDmg, "dmg", 0xE4),
    Info(atComp, "compound", 0xE5),
    Info(atWim, "wim", 0xE6),
    Info(atIso, "iso", 0xE7),
    Info(atBkf, "bkf", 0xE8),
    Info(atChm, "chm", 0xE9),
    Info(atSplit, "split", 0xEA),
    Info(atRpm, "rpm", 0xEB),
    Info(atDeb, "deb", 0xEC),
    Info(atCpio, "cpio", 0xED),
    Info(atTar, "tar", 0xEE),
    Info(atGz, "gz", 0xEF),
};

// The value is inverted on entry and again on return, so calls can be chained: pass 0 first, then
// the previous result, and the outcome equals one call over the joined data. A length of zero
// returns previous unchanged.
uint32_t Crc32(uint32_t previous, const void *data, size_t length)
{
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t crc = ~previous;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

TDetectStream::TDetectStream(const QString &path)
{
    const QByteArray native = ToNativePath(path);
    // No O_NOATIME: it fails on files of other users.
    FHandle = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    // A constructor that throws gets no destructor call, which is fine here because no handle was
    // obtained. The exception passes through DetectArchiveType to its caller.
    if (FHandle < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, SysErrorText(errno)));
    struct stat st
    {
    };
    // If the size can't be read, FSize keeps the value it had. The tests that look at the end of
    // the file work out their offsets from it.
    if (::fstat(FHandle, &st) == 0)
        FSize = st.st_size;
}

TDetectStream::~TDetectStream()
{
    // The object owns the handle, which stays open exactly as long as the stream lives.
    if (FHandle >= 0)
        ::close(FHandle);
}

// pread takes its own offset and leaves the file position alone, so this can be const and the
// tests may read in any order without disturbing each other.
int64_t TDetectStream::ReadAt(int64_t offset, void *buffer, int64_t count) const
{
    int64_t done = 0;
    auto *out = static_cast<char *>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(FHandle, out + done, size_t(count - done), off_t(offset + done));
        // A signal can interrupt the read before any data arrives; that is no failure, so the same
        // range is asked for again.
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop, and the count so far is returned.
        // Callers that need a full block must compare the result with what they asked for.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// ---- the tests -------------------------------------------------------------

int32_t HasValidPE_MZ_Header(const uint8_t *buf, int32_t high, int32_t bytesRead)
{
    // There are three outcomes: -1 when the file does not start with MZ, 0 when it does but no PE
    // header can be confirmed, and otherwise the offset of that header. Callers wanting a real PE
    // file must therefore test for a result above zero.
    if (bytesRead < 2 || buf[0] != 'M' || buf[1] != 'Z')
        return -1;
    if (bytesRead < 0x40)
        return 0;
    const uint32_t offset = LE32(buf + 0x3C);
    // An offset below 0x40 would point into the DOS header itself. The other two checks keep all
    // four signature bytes inside both the bytes read and the buffer, whose last index is high: an
    // offset of 0x80 needs at least 0x84 bytes. They are done in 64 bits so that a huge offset
    // can't wrap round.
    if (offset < 0x40 || int64_t(offset) + 4 > bytesRead || int64_t(offset) + 4 > int64_t(high) + 1)
        return 0;
    if (!(buf[offset] == 'P' && buf[offset + 1] == 'E' && buf[offset + 2] == 0 && buf[offset + 3] == 0))
        return 0;
    return int32_t(offset);
}

// Returns atUnk for anything that is not an executable, the type of an embedded archive if one is
// found, and otherwise the executable's own type.
TArchiveType IsSFX(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream)
{
    TArchiveType answer;
    // The two letters are enough here; no PE header is asked for, so a plain DOS program is also
    // answered with atPe.
    if (bytesRead >= 2 && buf[0] == 'M' && buf[1] == 'Z')
        answer = atPe;
    else if (IsElfHeader(buf, high, bytesRead))
        answer = atElf;
    else
        return atUnk;

    // The buffer holds the file's first bytes already.
    const int32_t head = std::min(bytesRead, 1000);
    static const char kArjSfx[] = "aRJsfX";
    // The array also holds a closing zero, so the pattern ends at + 6 and not at the array's end.
    if (std::search(buf, buf + head, kArjSfx, kArjSfx + 6) != buf + head)
        return atArj;

    const int64_t limit = std::min<int64_t>(kScanLimit, stream.Size());
    std::vector<uint8_t> block(kScanBlock);
    int64_t pos = 0;
    // Each window is judged once. A full block covers windows 0 to 131032, and the next block
    // starts at 131072 - 39 = 131033, the first window not yet seen. As blocks are read in
    // ascending order, the earliest embedded archive in the file wins.
    while (limit - pos >= kWindow) {
        const int64_t want = std::min<int64_t>(kScanBlock, limit - pos);
        const int64_t got = stream.ReadAt(pos, block.data(), want);
        // Only the bytes really read are passed on, since the rest of the vector may still hold
        // the previous block. Fewer than 40 bytes give atUnk.
        const TArchiveType found = ScanBlock(block.data(), int32_t(got));
        if (found != atUnk)
            return found;
        // A short read means the end of the file or an error; going on would not bring new data.
        if (got < want || pos + got >= limit)
            break;
        // Step back so a signature across the border is seen whole.
        pos += got - (kWindow - 1);
    }
    return answer;
}

bool IsNsisHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream)
{
    if (HasValidPE_MZ_Header(buf, high, bytesRead) <= 0)
        return false;
    static const uint8_t kSig[16] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                     's',  'o',  'f',  't',  'I', 'n', 's', 't'};
    // For a file shorter than 16 bytes this is negative and the loop below does not run. Otherwise
    // the search is limited to the first 16 MiB.
    const int64_t end = std::min<int64_t>(16777216, stream.Size() - 16);
    // Read in large pieces: the candidates are 512 bytes apart.
    constexpr int64_t kPiece = 512 * 256;
    std::vector<uint8_t> piece(size_t(kPiece + 16));
    for (int64_t base = 4; base < end; base += kPiece) {
        const int64_t got = stream.ReadAt(base, piece.data(), kPiece + 16);
        // The signature is expected 4 bytes after a multiple of 512, hence base starts at 4 and
        // the candidates are 4, 516, 1028 and so on. The check against got keeps leftovers of an
        // earlier piece from being compared.
        for (int64_t off = 0; base + off < end && off + 16 <= got; off += 512)
            if (std::memcmp(piece.data() + off, kSig, 16) == 0)
                return true;
        if (got < kPiece + 16)
            break;
    }
    return false;
}

bool IsZipHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // With fewer than 4 bytes the second condition fails at once and nothing is read.
    for (int32_t off = 0; off <= 4 && off <= bytesRead - 4; ++off) {
        if (buf[off] != 0x50 || buf[off + 1] != 0x4B)
            continue;
        const uint32_t v = LE32(buf + off);
        // These are the marks "PK" followed by 03 04, 01 02, 05 06 or 07 08, read as little-endian
        // numbers. Accepting 05 06 lets an empty zip pass, which consists of its end record only.
        if (v == 0x04034B50 || v == 0x02014B50 || v == 0x06054B50 || v == 0x08074B50)
            return true;
    }
    return false;
}

bool IsRarHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead <= 30)
        return false;
    // The seventh byte is 0 here and 1 in IsRar5Header, so no file passes both tests. The lengths
    // are given outright because the signatures contain zero bytes that must be compared.
    return Has(buf, 0, "Rar!\x1A\x07\x00", 7) || (Has(buf, 0, "RE~^") && Has(buf, 28, "RSFX"));
}

bool IsRar5Header(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead >= 8 && Has(buf, 0, "Rar!\x1A\x07\x01\x00", 8);
}

bool Is7zHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead <= 31 || !Has(buf, 0, "7z\xBC\xAF\x27\x1C"))
        return false;
    // The header stores at offset 8 the CRC of the 20 bytes from 12 to 31. Checking it keeps a
    // chance occurrence of the six signature bytes, quite possible inside an executable, from
    // being taken for an archive.
    return Crc32(0, buf + 12, 20) == LE32(buf + 8);
}

bool IsGzHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // Byte 2 is the compression method and byte 9 the operating system code, for which 255 means
    // unknown.
    return bytesRead > 9 && buf[0] == 0x1F && buf[1] == 0x8B && buf[2] <= 8 && (buf[9] <= 13 || buf[9] == 255);
}

bool IsZHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead >= 4 && buf[0] == 0x1F && buf[1] == 0x9D;
}

bool IsTarHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // A tar header is one 512-byte block starting with the file name, so a leading zero byte means
    // an empty name or an end-of-archive block.
    if (bytesRead < 512 || buf[0] == 0)
        return false;
    if (!NoControlBeforeZero(buf, 100))
        return false;
    for (int32_t i = 100; i < 108 && buf[i] != 0; ++i)
        if (buf[i] != ' ' && (buf[i] < '0' || buf[i] > '7'))
            return false;
    if (!IsValidOctalString(buf + 124, 12) || !IsValidOctalString(buf + 136, 12))
        return false;
    // The checksum is the sum of all 512 bytes with its own field at 148 to 155 counted as blanks,
    // which contributes 8 * 32 = 256. This is the real proof of a tar file; what follows sorts out
    // the dialects.
    int64_t sum = 0;
    for (int32_t i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : buf[i];
    if (OctalToDecimal(buf + 148, 8) != sum)
        return false;

    if (Has(buf, 257, "ustar\0", 6) && Has(buf, 263, "00"))
        return true;
    if (Has(buf, 257, "GNUtar\0", 7) || Has(buf, 257, "ustar  \0", 8))
        return true;
    // Old tar files have no magic at 257. They are accepted when that place is blank and the
    // checked bytes further on are zero.
    const uint8_t type = buf[156];
    if ((buf[257] == 0 || buf[257] == ' ') && (type == 0 || (type >= '0' && type <= '7')) && buf[265] == 0 &&
        buf[297] == 0 && buf[329] == 0 && buf[337] == 0)
        return true;
    // Last resort for headers with an unfamiliar magic: the type may be a letter as well, but then
    // the field at 345 and the three numbers must look sensible.
    const bool typeOk =
        type == 0 || (type >= '0' && type <= '7') || (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z');
    if (!typeOk || !NoControlBeforeZero(buf + 345, 155))
        return false;
    const int64_t mode = OctalToDecimal(buf + 100, 8);
    const int64_t uid = OctalToDecimal(buf + 108, 8);
    const int64_t gid = OctalToDecimal(buf + 116, 8);
    // 4095 is octal 7777, the largest mode made of permission and special bits. A blank field
    // yields -1 and so passes each of these limits.
    return mode <= 4095 && uid <= 65535 && gid <= 65535;
}

bool IsCabHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead <= 20 || !Has(buf, 0, "MSCF"))
        return false;
    // The fixed part of a cabinet header is 36 bytes long, so both the cabinet size at 8 and the
    // offset of the first file entry at 16 must be larger than that.
    const uint32_t firstFile = LE32(buf + 16);
    return LE32(buf + 8) > 36 && firstFile > 36 && firstFile < 0xFFFF && buf[25] >= 1 && buf[25] <= 15 &&
           LE16(buf + 26) != 0;
}

bool IsArjHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead <= 34 || buf[0] != 0x60 || buf[1] != 0xEA)
        return false;
    const int32_t h = LE16(buf + 2);
    if (h > 2600 || h + 4 > bytesRead || buf[7] > 15 || buf[10] != 2)
        return false;
    // The CRC covers the h header bytes from offset 4 and is stored right behind them, at 4 + h.
    return Crc32(0, buf + 4, size_t(h)) == LE32(buf + 4 + h);
}

bool IsLzhHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead <= 20 || buf[2] != '-' || buf[3] != 'l')
        return false;
    // The method name starts at byte 2. Names with a digit, such as -lh5- or -lz4-, are accepted
    // here; -lhd- and -lzs- have a letter there and also need the closing dash and a header level
    // of 0 to 2 in byte 20.
    if ((buf[4] == 'h' || buf[4] == 'z') && buf[5] >= '0' && buf[5] <= '9')
        return true;
    return (buf[5] == 'd' || buf[5] == 's') && buf[6] == '-' && buf[20] <= 2;
}

bool IsBz2Header(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // After "BZh" comes the block size digit, then the six bytes that open the first compressed
    // block.
    return bytesRead > 13 && Has(buf, 0, "BZh") && buf[3] >= '1' && buf[3] <= '9' &&
           Has(buf, 4, "\x31\x41\x59\x26\x53\x59");
}

bool IsIsoHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The volume descriptors start at sector 16 of 2048 bytes, which is 32768. The first byte
    // there is a type, so the name begins at 32769, and its six bytes end at 32774.
    return bytesRead > 32774 && Has(buf, 32769, "CD001\x01");
}

bool IsVhdxHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead >= 8 && Has(buf, 0, "vhdxfile");
}

bool IsVmdkHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead >= 4 && Has(buf, 0, "KDMV");
}

bool IsVdiHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead >= 68 && Has(buf, 64, "\x7F\x10\xDA\xBE");
}

bool IsExtHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The superblock starts at 1024, so these are its fields at 56 (magic), 24 (block size
    // exponent) and 88 (inode size).
    return bytesRead > 1123 && LE16(buf + 1080) == 0xEF53 && LE32(buf + 1048) < 7 && LE16(buf + 1112) >= 128;
}

namespace {
bool ValidSectorSize(uint16_t size)
{
    static const uint16_t VALID_SECTOR_SIZES[] = {512, 1024, 2048, 4096};
    return std::find(std::begin(VALID_SECTOR_SIZES), std::end(VALID_SECTOR_SIZES), size) !=
           std::end(VALID_SECTOR_SIZES);
}
} // namespace

bool IsNtfsHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The 55 AA mark and a sector size at 11 are shared with FAT; the name at 3 makes the
    // difference. The cluster size and the position of the master file table must not be zero.
    return bytesRead >= 512 && buf[510] == 0x55 && buf[511] == 0xAA && Has(buf, 3, "NTFS    ") &&
           ValidSectorSize(LE16(buf + 11)) && buf[13] != 0 && LE64(buf + 48) != 0;
}

bool IsFatHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead < 512 || buf[510] != 0x55 || buf[511] != 0xAA || !ValidSectorSize(LE16(buf + 11)))
        return false;
    const uint8_t spc = buf[13];
    // spc & (spc - 1) clears the lowest set bit, so only powers of two give 0: 8 & 7 is 0, while 6
    // & 5 is 4 and is refused. The zero case needs its own check because it would pass as well.
    if (spc == 0 || (spc & (spc - 1)) != 0 || LE16(buf + 14) == 0 || buf[16] < 1 || buf[16] > 4)
        return false;
    return Has(buf, 54, "FAT12   ") || Has(buf, 54, "FAT16   ") || Has(buf, 82, "FAT32   ");
}

bool IsQcow2Header(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead >= 4 && Has(buf, 0, "QFI\xFB");
}

bool IsGptHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The partition table header sits in the second sector, here taken to be 512 bytes long.
    return bytesRead >= 520 && Has(buf, 512, "EFI PART");
}

bool IsChmHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream)
{
    if (bytesRead < 80)
        return false;
    if (Has(buf, 0, "ITSF"))
        return LE32(buf + 12) <= 1 && std::memcmp(buf + 24, kChmGuid1, 16) == 0 &&
               std::memcmp(buf + 40, kChmGuid2, 16) == 0;

    // A help file bound into an executable: its ".its" sections carry the
    // inner signature.
    const int32_t pe = HasValidPE_MZ_Header(buf, high, bytesRead);
    // 24 bytes are the 4-byte PE signature and the 20-byte file header after it, whose section
    // count and optional header size are read next.
    if (pe <= 0 || pe + 24 > bytesRead)
        return false;
    const int32_t sections = LE16(buf + pe + 6);
    if (sections < 1 || sections > 96)
        return false;
    // The section table follows the optional header. With pe = 128 and an optional header of 224
    // bytes it starts at 128 + 24 + 224 = 376. It may lie beyond the buffer, so it is read through
    // the stream, 40 bytes per section.
    const int64_t table = int64_t(pe) + 24 + LE16(buf + pe + 20);
    std::vector<uint8_t> entries(size_t(sections) * 40);
    if (stream.ReadAt(table, entries.data(), int64_t(entries.size())) != int64_t(entries.size()))
        return false;
    bool found = false;
    for (int32_t s = 0; s < sections; ++s) {
        const uint8_t *e = entries.data() + s * 40;
        // Only the first four bytes of the 8-byte name are compared, so a longer name beginning
        // with ".its" counts too.
        if (!(e[0] == 0x2E && e[1] == 0x69 && e[2] == 0x74 && e[3] == 0x73))
            continue;
        uint8_t raw[40];
        // The entry's field at 20 is the file offset of the section's data. One matching section
        // that is too short or lacks the inner signature rejects the whole file, even after an
        // earlier good one.
        if (stream.ReadAt(LE32(e + 20), raw, 40) != 40)
            return false;
        if (!Has(raw, 0, "ITOLITLS") || LE32(raw + 8) != 1 || std::memcmp(raw + 24, kItolGuid, 16) != 0)
            return false;
        found = true;
    }
    // An executable without such a section is no help file.
    return found;
}

bool IsDebHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The 8-byte archive mark is followed by a 60-byte member header whose last two bytes are
    // these, at 66 and 67.
    return bytesRead > 67 && Has(buf, 0, "!<arch>\n") && buf[66] == '`' && buf[67] == '\n';
}

bool IsRpmHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The lead stores its numbers as big-endian 16-bit values, so bytes 7, 9 and 77 are the low
    // halves of the package type, architecture and operating system.
    return bytesRead > 95 && Has(buf, 0, "\xED\xAB\xEE\xDB") && buf[7] <= 1 && buf[9] >= 1 && buf[9] <= 7 &&
           buf[77] >= 1 && buf[77] <= 8;
}

bool IsCpioHeader(const uint8_t *buf, int32_t, int32_t bytesRead, const TDetectStream &stream)
{
    // The binary magic is octal 070707, or 0x71C7, written in the byte order of the machine that
    // made the file, so both orders are accepted.
    const bool binary = bytesRead > 21 && ((buf[0] == 0x71 && buf[1] == 0xC7) || (buf[0] == 0xC7 && buf[1] == 0x71));
    const bool text = bytesRead > 109 && Has(buf, 0, "07070") && (buf[5] == '1' || buf[5] == '2' || buf[5] == '7');
    if (!binary && !text)
        return false;
    // The cpio tool pads its output to 512-byte blocks, so the trailer may
    // sit up to 511 zero bytes before the end: look past that padding.
    constexpr int64_t kTail = 512 + 64;
    uint8_t tail[kTail];
    // For a file smaller than the tail block the read starts at 0 and covers the whole file, so
    // the offset can't become negative.
    const int64_t from = std::max<int64_t>(0, stream.Size() - kTail);
    int64_t n = stream.ReadAt(from, tail, std::min<int64_t>(kTail, stream.Size()));
    // This also strips the zero that ends the trailer's name, leaving the name itself as the last
    // 10 bytes.
    while (n > 0 && tail[n - 1] == 0)
        --n;
    return n >= 10 && std::memcmp(tail + n - 10, "TRAILER!!!", 10) == 0;
}

bool IsWimHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead >= 8 && Has(buf, 0, "MSWIM\0\0\0", 8);
}

bool IsCompHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The sector size is stored as an exponent: 9 stands for 512 bytes. Files with another sector
    // size are not accepted.
    return bytesRead >= 512 && Has(buf, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") && LE16(buf + 28) == 0xFFFE &&
           LE16(buf + 30) == 9 && LE16(buf + 34) == 0 && LE32(buf + 36) == 0 && LE32(buf + 40) == 0 &&
           LE32(buf + 52) == 0;
}

bool CheckLzmaHeader(const uint8_t *buf, int32_t, int32_t bytesRead, bool &filterPresent)
{
    // The filtered form has one extra byte, 0 or 1, before the usual header, so it is tried first
    // with the header at offset 1. A header that fits both ways counts as filtered. filterPresent
    // means something only when the result is true. The caller must supply at least one readable
    // byte.
    filterPresent = true;
    if (buf[0] <= 1 && ParseHeader(buf, 1, bytesRead))
        return true;
    filterPresent = false;
    return ParseHeader(buf, 0, bytesRead);
}

bool IsLzmaHeader(const uint8_t *buf, int32_t high, int32_t bytesRead)
{
    bool filter = false;
    // This test and IsLzma86Header split the accepted headers between them, so a file passes at
    // most one of the two.
    return CheckLzmaHeader(buf, high, bytesRead, filter) && !filter;
}

bool IsLzma86Header(const uint8_t *buf, int32_t high, int32_t bytesRead)
{
    bool filter = false;
    return CheckLzmaHeader(buf, high, bytesRead, filter) && filter;
}

bool IsElfHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The literal is split because a hex escape takes in all hex digits that follow, and the E
    // would become part of the number. Bytes 7 and 8, the ABI and its version, are left unchecked
    // so that programs for other systems pass too.
    return bytesRead > 16 &&
           Has(buf, 0,
               "\x7F"
               "ELF") &&
           (buf[4] == 1 || buf[4] == 2) && (buf[5] == 1 || buf[5] == 2) && buf[6] == 1 && AllZero(buf + 9, 7);
}

bool IsMachOHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The four marks are the 32-bit and 64-bit magic numbers, each in both byte orders.
    return bytesRead >= 4 && (Has(buf, 0, "\xFE\xED\xFA\xCE") || Has(buf, 0, "\xFE\xED\xFA\xCF") ||
                              Has(buf, 0, "\xCE\xFA\xED\xFE") || Has(buf, 0, "\xCF\xFA\xED\xFE"));
}

bool IsUdfHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The descriptors occupy sectors 16, 17 and 18 of 2048 bytes, each starting with a zero type
    // byte. "NSR0" leaves out the final digit so that both NSR02 and NSR03 match.
    return bytesRead > 34820 && Has(buf, 32768, "\0BEA01", 6) && Has(buf, 34816, "\0NSR0", 5) &&
           Has(buf, 36864, "\0TEA01", 6);
}

bool IsXarHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead > 27 && Has(buf, 0, "xar!\0\x1C\0\x01", 8);
}

bool IsZstdHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // Bit 3 of the frame descriptor is reserved and has to be zero.
    return bytesRead >= 6 && Has(buf, 0, "\x28\xB5\x2F\xFD") && (buf[4] & 0x08) == 0;
}

bool IsMubHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead <= 7 || !Has(buf, 0, "\xCA\xFE\xBA\xBE"))
        return false;
    // Java class files start with the same four bytes but have their version here, for instance
    // 52, so a count below 10 keeps them out. Each entry takes 20 bytes: two of them need 8 + 40 =
    // 48 bytes.
    const uint32_t n = BE32(buf + 4);
    return n < 10 && 8 + 20 * int64_t(n) <= bytesRead;
}

bool IsHfsHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // The volume header comes after 1024 bytes that are required to be zero here.
    return bytesRead >= 1536 && AllZero(buf, 1024) && buf[1024] == 'H' && (buf[1025] == '+' || buf[1025] == 'X') &&
           (buf[1027] == 4 || buf[1027] == 5);
}

bool IsDmgHeader(const uint8_t *, int32_t, int32_t bytesRead, const TDetectStream &stream)
{
    if (bytesRead < 480 || stream.Size() < 480)
        return false;
    const int64_t t = stream.Size() - 480;
    uint8_t block[480];
    if (stream.ReadAt(t, block, 480) != 480)
        return false;
    // No signature is compared; the last 480 bytes are accepted when their numbers agree. The same
    // offset must appear at 0 and at 184, and the range of l bytes from there must end before this
    // block. b is checked against t and l is limited first, so b + l can't wrap round.
    const uint64_t a = GetBE64(block), b = GetBE64(block + 184), l = GetBE64(block + 192);
    return a == b && l != 0 && l <= 0x7FFFBFFF && b < uint64_t(t) && b + l <= uint64_t(t);
}

bool IsBkfHeader(const uint8_t *buf, int32_t, int32_t bytesRead, TArchiveType &found)
{
    // Cleared first, so a caller does not see an old value after a refusal. On success it names
    // the format found inside the backup, not the backup itself.
    found = atUnk;
    if (bytesRead <= 15 || !Has(buf, 0, "TAPE"))
        return false;
    switch (DetectBkfFormat(buf, bytesRead)) {
    case bfZip:
        found = atZip;
        return true;
    case bfCoff:
        found = atCoff;
        return true;
    case bfCab:
        found = atCab;
        return true;
    default:
        return false;
    }
}

bool IsXzHeader(const uint8_t *buf, int32_t, int32_t bytesRead, const TDetectStream &stream)
{
    if (bytesRead <= 7 || !Has(buf, 0,
                               "\xFD"
                               "7zXZ\0",
                               6))
        return false;
    uint8_t last[2];
    // The stream footer ends with the letters YZ. Requiring them as the file's last two bytes
    // turns away cut-off files and those with anything appended.
    return stream.Size() >= 2 && stream.ReadAt(stream.Size() - 2, last, 2) == 2 && last[0] == 0x59 && last[1] == 0x5A;
}

bool IsMsLZHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead > 8 && Has(buf, 0, "SZDD\x88\xF0\x27\x33\x41");
}

bool IsSquashFSHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead > 3 && (Has(buf, 0, "hsqs") || Has(buf, 0, "sqsh") || Has(buf, 0, "qshs"));
}

bool IsCramFSHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead > 31 && Has(buf, 16, "Compressed ROMFS") &&
           (Has(buf, 0, "\x45\x3D\xCD\x28") || Has(buf, 0, "\x28\xCD\x3D\x45"));
}

bool IsSWFHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead > 15 && Has(buf, 0, "FWS");
}

bool IsSWFcHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    return bytesRead > 15 && Has(buf, 0, "CWS");
}

bool IsFLVHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    // Only the audio and video bits, 0x01 and 0x04, may be set in the flags. The header length
    // must be 9, and the first previous-tag size, which follows it, must be zero.
    return bytesRead > 12 && Has(buf, 0, "FLV\x01") && (buf[4] & ~0x05) == 0 && BE32(buf + 5) == 9 &&
           AllZero(buf + 9, 4);
}

bool IsMBRHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead < 512 || buf[510] != 0x55 || buf[511] != 0xAA)
        return false;
    const uint8_t *e = buf + 446;
    // An unused first partition entry leaves nothing to check, so the 55 AA mark alone is enough.
    if (e[4] == 0)
        return true;
    const int beginSector = e[2] & 0x3F, endSector = e[6] & 0x3F;
    // A cylinder number has 10 bits, the upper two of which are stored in bits 6 and 7 of the
    // sector byte. The bytes 0x41 and 0x10 mean sector 1 and cylinder 0x100 | 0x10 = 272.
    const int beginCyl = ((e[2] & 0xC0) << 2) | e[3], endCyl = ((e[6] & 0xC0) << 2) | e[7];
    // Held in 64 bits so that first + count can exceed 32 bits and be refused instead of wrapping
    // to a small number.
    const uint64_t first = LE32(e + 8), count = LE32(e + 12);
    return (e[0] == 0 || e[0] == 0x80) && beginSector != 0 && endSector != 0 && beginSector != endSector &&
           beginCyl != endCyl && e[1] != e[5] && count != 0 && first + count <= 0xFFFFFFFFu;
}

bool IsVhdHeader(const uint8_t *buf, int32_t, int32_t bytesRead, const TDetectStream &stream)
{
    if (bytesRead < 512)
        return false;
    // Disks that are not of fixed size carry a copy of the footer at the start of the file, so the
    // buffer is enough for them.
    if (Has(buf, 0, "conectix"))
        return true;
    // A fixed disk has its footer only in the file's last 512 bytes, which
    // lie beyond the first buffer once the disk is larger than it.
    if (stream.Size() < 1024)
        return false;
    char footer[8];
    return stream.ReadAt(stream.Size() - 512, footer, 8) == 8 && std::memcmp(footer, "conectix", 8) == 0;
}

bool IsSplitHeader(const uint8_t *, int32_t, int32_t)
{
    // A volume has no signature of its own; sets are found by name.
    return false;
}

bool IsIHexHeader(const uint8_t *buf, int32_t, int32_t bytesRead)
{
    if (bytesRead <= 10)
        return false;
    // 11 characters make the shortest record: the colon, eight digits for count, address and type,
    // and two for the checksum. The record has to start within the first 1025 bytes.
    const int32_t last = std::min(bytesRead - 11, 1024);
    for (int32_t i = 0; i <= last; ++i) {
        if (buf[i] != ':')
            continue;
        int32_t p = i + 1;
        const int count = HexByte(buf, p, bytesRead);
        const int addrHi = HexByte(buf, p + 2, bytesRead);
        const int addrLo = HexByte(buf, p + 4, bytesRead);
        const int type = HexByte(buf, p + 6, bytesRead);
        // A colon in ordinary text usually fails here, and the search moves on to the next one. A
        // bad character among the data bytes, however, ends the whole test.
        if (count < 0 || addrHi < 0 || addrLo < 0 || type < 0 || type > 5)
            continue;
        int sum = count + addrHi + addrLo + type;
        p += 8;
        for (int k = 0; k < count; ++k, p += 2) {
            const int data = HexByte(buf, p, bytesRead);
            if (data < 0)
                return false;
            sum += data;
        }
        const int check = HexByte(buf, p, bytesRead);
        if (check < 0)
            continue;
        // All bytes of a record, checksum included, add up to a multiple of 256. For ":00000001FF"
        // that is 0 + 0 + 0 + 1 + 255 = 256. One good record is enough.
        if (((sum + check) & 0xFF) == 0)
            return true;
    }
    return false;
}

// ---- the routine -----------------------------------------------------------

TArchiveType DetectArchiveType(const QString &path, const TFirstVolumeLookup &firstVolume)
{
    QString examined = path;
    QString first;
    // The lookup is optional. Its answer is used only if it reports success and gives a name;
    // otherwise the given path itself is examined.
    if (firstVolume && firstVolume(path, first) && !first.isEmpty())
        examined = first;

    const TDetectStream stream(examined);
    // Filled with zeros, so bytes past the end of a short file have a defined value. n is the
    // number of bytes really read, while h is a constant.
    std::vector<uint8_t> buffer(kDetectBufferSize, 0);
    const auto bytesRead = int32_t(stream.ReadAt(0, buffer.data(), kDetectBufferSize));
    const uint8_t *b = buffer.data();
    const int32_t h = kDetectHighIndex;
    const int32_t n = bytesRead;

    // Executables must come first: an embedded archive lies far behind the start, where the plain
    // header tests would not see it. The NSIS search runs only if IsSFX found no other archive in
    // a file starting with MZ. Such files are settled here and do not reach the tests below.
    TArchiveType sfx = IsSFX(b, h, n, stream);
    if (sfx == atPe && IsNsisHeader(b, h, n, stream))
        sfx = atNsis;
    if (sfx != atUnk)
        return sfx;

    if (IsZipHeader(b, h, n))
        return atZip;
    if (IsRarHeader(b, h, n))
        return atRar;
    if (IsRar5Header(b, h, n))
        return atRar5;
    if (Is7zHeader(b, h, n))
        return at7z;
    if (IsGzHeader(b, h, n))
        return atGz;
    if (IsZHeader(b, h, n))
        return atZ;
    if (IsTarHeader(b, h, n))
        return atTar;
    if (IsCabHeader(b, h, n))
        return atCab;
    if (IsArjHeader(b, h, n))
        return atArj;
    if (IsLzhHeader(b, h, n))
        return atLzh;
    if (IsBz2Header(b, h, n))
        return atBz2;
    if (IsIsoHeader(b, h, n))
        return atIso;
    if (IsVhdxHeader(b, h, n))
        return atVHDX;
    if (IsVmdkHeader(b, h, n))
        return atVMDK;
    if (IsVdiHeader(b, h, n))
        return atVDI;
    if (IsExtHeader(b, h, n))
        return atExt;
    if (IsNtfsHeader(b, h, n))
        return atNTFS;
    if (IsFatHeader(b, h, n))
        return atFAT;
    if (IsQcow2Header(b, h, n))
        return atQcow;
    if (IsGptHeader(b, h, n))
        return atGPT;
    if (IsChmHeader(b, h, n, stream))
        return atChm;
    if (IsDebHeader(b, h, n))
        return atDeb;
    if (IsRpmHeader(b, h, n))
        return atRpm;
    if (IsCpioHeader(b, h, n, stream))
        return atCpio;
    if (IsWimHeader(b, h, n))
        return atWim;
    if (IsCompHeader(b, h, n))
        return atComp;
    // This format has no signature, only value ranges, so it comes after many tests that rest on
    // firm marks. Moved to the top, it could claim files that belong to them.
    if (IsLzmaHeader(b, h, n))
        return atLzma;
    if (IsElfHeader(b, h, n))
        return atElf;
    if (IsMachOHeader(b, h, n))
        return atMach_O;
    if (IsUdfHeader(b, h, n))
        return atUdf;
    if (IsXarHeader(b, h, n))
        return atXar;
    if (IsZstdHeader(b, h, n))
        return atZStd;
    if (IsMubHeader(b, h, n))
        return atMub;
    if (IsHfsHeader(b, h, n))
        return atHfs;
    if (IsDmgHeader(b, h, n, stream))
        return atDmg;
    // The answer is the type of what the backup contains, so the caller receives for example atZip
    // and not atBkf.
    TArchiveType inBackup = atUnk;
    if (IsBkfHeader(b, h, n, inBackup))
        return inBackup;
    if (IsXzHeader(b, h, n, stream))
        return atXz;
    if (IsLzma86Header(b, h, n))
        return atLzma86;
    if (IsMsLZHeader(b, h, n))
        return atMSLZ;
    if (IsSquashFSHeader(b, h, n))
        return atSquashFS;
    if (IsCramFSHeader(b, h, n))
        return atCramFS;
    if (IsSWFHeader(b, h, n))
        return atSWF;
    if (IsSWFcHeader(b, h, n))
        return atSWFc;
    if (IsFLVHeader(b, h, n))
        return atFLV;
    // NTFS and FAT boot sectors and the first sector of a GPT disk also end in 55 AA. Their tests
    // must stay ahead of this one, which can pass on that mark alone.
    if (IsMBRHeader(b, h, n))
        return atMBR;
    if (IsVhdHeader(b, h, n, stream))
        return atVHD;
    if (IsSplitHeader(b, h, n))
        return atSplit;
    if (IsIHexHeader(b, h, n))
        return atIHex;
    // An empty or unreadable file ends up here, as does one that no test recognised.
    return atUnk;
}
