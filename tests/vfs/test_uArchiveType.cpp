// Telling archive formats from content: crafted headers (one that must
// match and a near miss for every signature), embedded archives in
// executables, the real archives of the corpus and the volume of a set.
#include "vfs/uArchiveType.h"

#include "ArchiveCorpus.h"
#include "platform/core/TLExceptions.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace testsupport;

namespace {

// The explicit length keeps embedded and trailing zero bytes. QByteArray's conversion from a plain
// C string stops at the first NUL, so a literal such as "PE\0\0" needs this helper with its true
// count, here 4.
QByteArray Bytes(const char *data, int length)
{
    return QByteArray(data, length);
}

// Overwrites bytes in place and lengthens the buffer with zeros when the write would run past its
// end; it doesn't shrink it. Writing 4 bytes at offset 64 of a 64-byte buffer first appends 4
// zeros, giving 68. Builders that need an exact file length must therefore keep their writes
// inside it.
void Put(QByteArray &b, int offset, const QByteArray &what)
{
    if (b.size() < offset + what.size())
        b.append(QByteArray(offset + what.size() - b.size(), '\0'));
    // The pointer is taken only after the append, which may move the storage. Calling data() also
    // detaches the array, so another QByteArray sharing the same bytes is not changed.
    std::memcpy(b.data() + offset, what.constData(), size_t(what.size()));
}
// Copies the value as it lies in memory, so the result is little-endian only on a little-endian
// host. The same holds for PutLE32.
void PutLE16(QByteArray &b, int offset, uint16_t v)
{
    Put(b, offset, Bytes(reinterpret_cast<const char *>(&v), 2));
}
void PutLE32(QByteArray &b, int offset, uint32_t v)
{
    Put(b, offset, Bytes(reinterpret_cast<const char *>(&v), 4));
}
void PutBE32(QByteArray &b, int offset, uint32_t v)
{
    // Shifting picks the bytes by value, so the order does not depend on the host: 500 becomes 00
    // 00 01 F4.
    const char be[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    Put(b, offset, Bytes(be, 4));
}
void PutBE64(QByteArray &b, int offset, uint64_t v)
{
    // The high half goes first, at the lower offset, which keeps the whole 8-byte field
    // big-endian.
    PutBE32(b, offset, uint32_t(v >> 32));
    PutBE32(b, offset + 4, uint32_t(v));
}
// Takes the buffer by value and returns the changed copy, so calls can be nested in one expression
// and the caller's own array stays as it was.
QByteArray At(QByteArray b, int offset, const QByteArray &what)
{
    Put(b, offset, what);
    return b;
}
QByteArray Zeros(int n)
{
    return QByteArray(n, '\0');
}
// Only lengthens: input already at or over the size comes back unchanged. The "too short" cases
// rely on the exact result, such as 15 bytes for a flash header where 16 are accepted.
QByteArray Padded(QByteArray b, int size)
{
    if (b.size() < size)
        b.append(QByteArray(size - b.size(), '\0'));
    return b;
}

// Deterministic bytes with no signature in them: the scan's trigger bytes
// are mapped away.
QByteArray Noise(int n, uint32_t seed = 12345)
{
    QByteArray b(n, '\0');
    uint32_t x = seed;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps without undefined behaviour, so a given seed yields the same
        // bytes on each run. The byte is taken from the top of x because the low bits of such a
        // generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        char c = char(x >> 24);
        // These are first letters of signatures the tests plant, such as "Rar!", "7z", "MZ", "PK"
        // and "-lh5-". Letting one through could form an accidental match and make a case that
        // expects a plain executable fail.
        if (c == 'R' || c == '7' || c == 'M' || c == 'P' || c == '-')
            c = 'x';
        b[i] = c;
    }
    return b;
}

// A 7z signature header: the start header's CRC over bytes 12..31.
QByteArray SevenZipStart(bool damageCrc = false)
{
    // The 8 bytes here plus 24 zeros make the full 32-byte header. The fields from 12 on must be
    // filled before the checksum is taken, and the checksum itself sits at 8, outside the range it
    // covers.
    QByteArray b = Bytes("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    b += Zeros(24);
    PutLE32(b, 12, 0x1234); // next header offset
    PutLE32(b, 20, 0x56);   // next header size
    PutLE32(b, 28, 0xABCD); // next header CRC
    uint32_t crc = Crc32(0, b.constData() + 12, 20);
    // Flipping one bit guarantees a mismatch while the magic and all other fields stay right, so
    // only a check of the CRC can reject this header.
    if (damageCrc)
        crc ^= 1;
    PutLE32(b, 8, crc);
    return b;
}

// "MZ" with a new header that is a real "PE\0\0".
QByteArray PeStub(int size = 1024)
{
    QByteArray b = Zeros(size);
    Put(b, 0, "MZ");
    // The field at 0x3C holds the offset of the new header. It must agree with where "PE\0\0" is
    // written next, and the section count at 0x86 is 6 bytes past that same start.
    PutLE32(b, 0x3C, 0x80);
    Put(b, 0x80, Bytes("PE\0\0", 4));
    PutLE16(b, 0x86, 1); // one section
    return b;
}

// Builds a whole one-file archive: a 512-byte header, one data block and two zero blocks, 2048
// bytes together. The size field is octal text and has to agree with the 5 bytes of "hello".
QByteArray Tar(bool damageChecksum = false)
{
    QByteArray b = Zeros(512);
    Put(b, 0, "hello.txt");
    Put(b, 100, "0000644");
    Put(b, 108, "0001750");
    Put(b, 116, "0001750");
    Put(b, 124, "00000000005");
    Put(b, 136, "14701234567");
    b[156] = '0';
    Put(b, 257, Bytes("ustar\0", 6));
    Put(b, 263, "00");
    // Tar defines the checksum as if its own 8 bytes were spaces, so they are blanked before
    // summing. Leaving zeros there would make the sum 256 too small.
    Put(b, 148, "        ");
    int sum = 0;
    // The cast makes each byte count as 0 to 255; plain char may be signed, and bytes above 127
    // would then be subtracted.
    for (char c : b)
        sum += uint8_t(c);
    if (damageChecksum)
        sum += 1;
    // Six octal digits, a NUL and a space fill exactly the 8 bytes that were blanked. The two-byte
    // literal needs its length, since it begins with NUL.
    Put(b, 148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    b += QByteArray("hello") + Zeros(507) + Zeros(1024);
    return b;
}

// Everything but the folder count is the same in both cases, so a count of 0 is the sole reason
// the near miss is rejected.
QByteArray Cab(uint16_t folders)
{
    QByteArray b = Padded("MSCF", 40);
    PutLE32(b, 8, 100);
    PutLE32(b, 16, 44);
    b[24] = 3;
    b[25] = 1;
    PutLE16(b, 26, folders);
    return b;
}

// The length at offset 2 covers the 30 header bytes that start at offset 4, so the CRC over them
// lands at 34. Indexes into the inner header are 4 lower than the file offsets.
QByteArray Arj(bool damageCrc)
{
    QByteArray b = Bytes("\x60\xEA", 2);
    const int h = 30;
    PutLE16(b, 2, h);
    QByteArray header = Zeros(h);
    header[0] = 30; // first header size
    header[3] = 2;  // host (offset 7 of the file)
    header[6] = 2;  // file type (offset 10)
    Put(b, 4, header);
    uint32_t crc = Crc32(0, header.constData(), size_t(h));
    if (damageCrc)
        crc ^= 0x100;
    PutLE32(b, 4 + h, crc);
    return Padded(b, 48);
}

// The sector size is the value under test: 4096 is accepted, while 1000 is not a power of two. The
// 55 AA mark stays in both, which is why the rejected sector still passes as a partition table.
QByteArray Ntfs(uint16_t bytesPerSector)
{
    QByteArray b = Zeros(512);
    Put(b, 3, "NTFS    ");
    PutLE16(b, 11, bytesPerSector);
    b[13] = 8;
    PutLE32(b, 48, 4);
    Put(b, 510, "\x55\xAA");
    return b;
}

// With 4 or 8 sectors per cluster the sector is accepted as FAT. A value of 3 is no power of two,
// though the label and the end mark remain valid.
QByteArray Fat(uint8_t sectorsPerCluster)
{
    QByteArray b = Zeros(512);
    PutLE16(b, 11, 512);
    b[13] = char(sectorsPerCluster);
    PutLE16(b, 14, 1);
    b[16] = 2;
    Put(b, 54, "FAT16   ");
    Put(b, 510, "\x55\xAA");
    return b;
}

QByteArray Mbr(bool sameSectors)
{
    QByteArray b = Noise(446);
    b = Padded(b, 512);
    // One active partition starting at sector 63 with 0x1000 sectors. Byte 2 is the begin sector,
    // 1, and byte 6 the end sector, normally 0x3F; sameSectors sets both to 1, the only difference
    // in the near miss. The other three entries stay zero.
    const char entry[16] = {char(0x80), 1, 1, 0,    char(0x83), char(0xFE), char(sameSectors ? 1 : 0x3F), 0x10, 0x3F, 0,
                            0,          0, 0, 0x10, 0,          0};
    Put(b, 446, Bytes(entry, 16));
    Put(b, 510, "\x55\xAA");
    return b;
}

QByteArray Chm(bool badGuid)
{
    QByteArray b = Padded("ITSF", 96);
    PutLE32(b, 4, 3);
    PutLE32(b, 12, 1);
    // The two 16-byte ids lie back to back at 24 and 40 and differ only in their first byte, 10
    // against 11. The near miss changes that byte of the second id alone, so a test that compared
    // just the first would miss it.
    Put(b, 24, Bytes("\x10\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC", 16));
    Put(b, 40, Bytes("\x11\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC", 16));
    if (badGuid)
        b[40] = 0x12;
    return b;
}

// The literal supplies bytes 0 to 8, and the architecture goes into byte 9, the low half of a
// big-endian pair whose high half is zero.
QByteArray Rpm(uint8_t arch)
{
    QByteArray b = Padded(Bytes("\xED\xAB\xEE\xDB\x03\x00\x00\x00\x00", 9), 96);
    b[9] = char(arch);
    Put(b, 10, "hello-1.0-1");
    b[77] = 1;
    return b;
}

QByteArray Cpio(bool trailer)
{
    QByteArray b = Padded("070701", 110);
    // The fill overwrites all 110 bytes with ASCII zeros, the magic included, so the magic has to
    // be written again afterwards.
    b.fill('0', 110);
    Put(b, 0, "070701");
    b += "hello";
    // A second header carries the entry name that ends a cpio archive. The near miss differs in
    // the last character only, so both files have the same length and layout.
    b += Padded("070701", 110) + (trailer ? QByteArray("TRAILER!!!") : QByteArray("TRAILER!!?")) + Zeros(200);
    return b;
}

// The sector shift is a power of two: 9 means 512-byte sectors and 12 means 4096. The version
// field at 26 stays 3 in both cases, so the shift alone decides the result.
QByteArray Comp(uint16_t sectorShift)
{
    QByteArray b = Padded(Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 512);
    PutLE16(b, 24, 0x3E);
    PutLE16(b, 26, 3);
    PutLE16(b, 28, 0xFFFE);
    PutLE16(b, 30, sectorShift);
    PutLE16(b, 32, 6);
    PutLE32(b, 44, 1);
    return b;
}

// The filter byte comes first and moves all later fields up by one. Accepted dictionary sizes here
// are 0x800000, a single bit, and 0x30000, two neighbouring bits; 0x810000 and 0x30001 have bits
// far apart and are the near misses.
QByteArray Lzma(uint32_t dictionary, bool filter)
{
    QByteArray b;
    if (filter)
        b += '\x01';
    b += '\x5D';
    QByteArray dic = Zeros(4);
    PutLE32(dic, 0, dictionary);
    b += dic;
    b += Bytes("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8); // size not known
    b += '\0';                                         // first byte of the range coder
    b += "abcdefgh";
    return b;
}

// The three descriptors sit in consecutive 2048-byte sectors, 16, 17 and 18, hence 32768, 34816
// and 36864. Without the last one the sequence is not closed and the file must stay unknown.
QByteArray Udf(bool withTea)
{
    QByteArray b = Zeros(40000);
    Put(b, 32768, Bytes("\0BEA01\x01", 7));
    Put(b, 34816, Bytes("\0NSR02\x01", 7));
    if (withTea)
        Put(b, 36864, Bytes("\0TEA01\x01", 7));
    return b;
}

// The volume header starts at 1024, after the boot blocks. A single nonzero byte at offset 0 is
// enough for the near miss, with the header itself intact.
QByteArray Hfs(bool dirtyBootBlock)
{
    QByteArray b = Zeros(2048);
    if (dirtyBootBlock)
        b[0] = 'x';
    Put(b, 1024, Bytes("H+\0\x04", 4));
    return b;
}

// The trailer begins at t = 3616 and its fields are big-endian. A fork at 1000 with length 500
// ends at 1500, before the trailer; with length 4000 it would end at 5000, past it and past the
// file.
QByteArray Dmg(uint64_t length)
{
    QByteArray b = Zeros(4096);
    const int t = 4096 - 480;
    PutBE64(b, t + 0, 1000);
    PutBE64(b, t + 184, 1000);
    PutBE64(b, t + 192, length);
    return b;
}

// The payload at offset 40 decides the answer. A bare "MSCF" is expected to be enough here,
// although a cabinet on its own is refused when its folder count is 0.
QByteArray Bkf(const QByteArray &payload)
{
    QByteArray b = Padded("TAPE", 64);
    PutLE16(b, 8, 16);
    Put(b, 40, payload);
    return Padded(b, 128);
}

QByteArray Xz(bool footer)
{
    // The literal is split after \xFD so that the escape ends there. A hex escape takes in all hex
    // digits that follow, and the 7 would become part of it.
    QByteArray b = Bytes("\xFD"
                         "7zXZ\0\0\x04",
                         8) +
                   Noise(40);
    b += footer ? "YZ" : "YY";
    return b;
}

// The flag byte is the variable: 0x05 sets the audio and video bits, 0x02 sets a bit that has no
// meaning in the format. The header length of 9 and a zero previous-tag size follow.
QByteArray Flv(uint8_t flags)
{
    QByteArray b = Bytes("FLV\x01", 4);
    b += char(flags);
    b += Bytes("\0\0\0\x09\0\0\0\0", 8);
    return b;
}

// The caller picks where the mark goes: offset 0 for a dynamic disk, or 512 bytes before the end
// for a fixed one. A place too near the end would make the file longer than size.
QByteArray Vhd(int size, int footerAt)
{
    QByteArray b = Noise(size);
    Put(b, footerAt, "conectix");
    return b;
}

// The content is a function, not a ready array, so the buffers, some over 4 MiB, are built one at
// a time as their case runs.
struct TCase
{
    const char *Name;
    std::function<QByteArray()> Make;
    TArchiveType Expected;
};

} // namespace

// GoogleTest makes a new fixture for each test, so the temporary directory starts empty and is
// deleted with its files afterwards.
class ArchiveTypeTest : public ::testing::Test
{
protected:
    QTemporaryDir FDir;

    // Opening for writing truncates, so a name can be reused. The local QFile closes and flushes
    // when the function returns, which means the content is on disk before a caller passes the
    // path on.
    QString Write(const QString &name, const QByteArray &content)
    {
        const QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // The fixed name has no extension, so the name gives no hint of the format. Each call replaces
    // the file of the one before.
    TArchiveType Detect(const QByteArray &content)
    {
        return DetectArchiveType(Write(QStringLiteral("probe"), content));
    }
};

TEST(ArchiveTypeTable, MembersNamesAndClassIdsInOrder)
{
    static_assert(kArchiveTypeCount == 52);
    // The table is indexed directly by the enum value, here and in the failure messages below. A
    // row inserted in one place but not the other would shift all later formats.
    for (int i = 0; i < kArchiveTypeCount; ++i)
        EXPECT_EQ(int(ArchivePluginInfos[i].ArchiveType), i) << ArchivePluginInfos[i].Name;
    EXPECT_STREQ(ArchivePluginInfos[atUnk].Name, "Unk");
    const TArchiveGUID &unk = ArchivePluginInfos[atUnk].GUID;
    EXPECT_EQ(unk.Data1, 0u);
    EXPECT_EQ(unk.Data4[5], 0);
    struct
    {
        TArchiveType Type;
        const char *Name;
        uint8_t Byte;
    } const pins[] = {{atZip, "zip", 0x01},      {at7z, "7z", 0x07},         {atZStd, "ZStd", 0x0E},
                      {atVHDX, "vhdx", 0xC4},    {atIHex, "IHex", 0xCD},     {atSquashFS, "squashfs", 0xD2},
                      {atMach_O, "machO", 0xDF}, {atComp, "compound", 0xE5}, {atSplit, "split", 0xEA},
                      {atTar, "tar", 0xEE},      {atGz, "gz", 0xEF}};
    // Spot checks on chosen rows: the ids share all but one byte, the sixth of Data4, which tells
    // the formats apart.
    for (const auto &p : pins) {
        const TArchiveInfo &info = ArchivePluginInfos[p.Type];
        EXPECT_STREQ(info.Name, p.Name);
        EXPECT_EQ(info.GUID.Data1, 0x23170F69u);
        EXPECT_EQ(info.GUID.Data2, 0x40C1u);
        EXPECT_EQ(info.GUID.Data3, 0x278Au);
        const uint8_t tail[8] = {0x10, 0x00, 0x00, 0x01, 0x10, p.Byte, 0x00, 0x00};
        EXPECT_EQ(std::memcmp(info.GUID.Data4, tail, 8), 0) << p.Name;
    }
    // The class id is the library's in-memory GUID.
    static_assert(sizeof(TArchiveGUID) == 16);
}

TEST(ArchiveTypeCrc, CheckValueAndChaining)
{
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    // The first argument is the result so far, so a block can be checksummed in pieces: 4 bytes
    // and then 5 must equal all 9 at once.
    EXPECT_EQ(Crc32(Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, "", 0), 0u);
}

// One header that must match and a near miss for every test, through the
// whole routine, so the order of the tests is part of what is checked.
TEST_F(ArchiveTypeTest, CraftedHeadersAndNearMisses)
{
    const TCase cases[] = {
        {"zip local header", [] { return Padded(Bytes("PK\x03\x04", 4), 30); }, atZip},
        {"zip end record only", [] { return Padded(Bytes("PK\x05\x06", 4), 22); }, atZip},
        {"zip after 3 bytes", [] { return Padded(Bytes("abcPK\x03\x04", 7), 40); }, atZip},
        {"zip after 5 bytes", [] { return Padded(Bytes("abcdePK\x03\x04", 9), 40); }, atUnk},
        {"zip unknown record", [] { return Padded(Bytes("PK\x03\x05", 4), 30); }, atUnk},
        {"rar4", [] { return Padded(Bytes("Rar!\x1A\x07\x00", 7), 31); }, atRar},
        {"rar4 too short", [] { return Padded(Bytes("Rar!\x1A\x07\x00", 7), 30); }, atUnk},
        {"rar old sfx",
         [] {
             // The second mark at 28 ends exactly at byte 32, so the header is as short as it can
             // be while holding both marks.
             QByteArray b = Padded("RE~^", 32);
             Put(b, 28, "RSFX");
             return b;
         },
         atRar},
        {"rar5", [] { return Bytes("Rar!\x1A\x07\x01\x00", 8); }, atRar5},
        {"rar5 too short", [] { return Bytes("Rar!\x1A\x07\x01", 7); }, atUnk},
        {"7z", [] { return SevenZipStart() + "data"; }, at7z},
        {"7z damaged start crc", [] { return SevenZipStart(true) + "data"; }, atUnk},
        {"gzip", [] { return Padded(Bytes("\x1F\x8B\x08\x00", 4), 9) + '\x03' + "data"; }, atGz},
        {"gzip unknown os", [] { return Padded(Bytes("\x1F\x8B\x08\x00", 4), 9) + '\x0E' + "data"; }, atUnk},
        {"compress", [] { return Bytes("\x1F\x9D\x90\x41", 4); }, atZ},
        {"compress too short", [] { return Bytes("\x1F\x9D\x90", 3); }, atUnk},
        {"tar", [] { return Tar(); }, atTar},
        {"tar bad checksum", [] { return Tar(true); }, atUnk},
        {"tar shorter than 512", [] { return Tar().left(511); }, atUnk},
        {"cab", [] { return Cab(1); }, atCab},
        {"cab without folders", [] { return Cab(0); }, atUnk},
        {"arj", [] { return Arj(false); }, atArj},
        {"arj bad crc", [] { return Arj(true); }, atUnk},
        {"lzh", [] { return Padded("xx-lh5-", 22); }, atLzh},
        {"lzh directory", [] { return Padded("xx-lhd-", 22); }, atLzh},
        {"lzh unknown method", [] { return Padded("xx-lx5-", 22); }, atUnk},
        {"bzip2", [] { return Padded(Bytes("BZh91AY&SY", 10), 14); }, atBz2},
        {"bzip2 level 0", [] { return Padded(Bytes("BZh01AY&SY", 10), 14); }, atUnk},
        {"iso",
         [] {
             // The first volume descriptor is in sector 16 of 2048 bytes; its identifier follows a
             // type byte, hence 32768 + 1. The file ends with that sector, at 34816.
             QByteArray b = Zeros(34816);
             Put(b, 32769, Bytes("CD001\x01", 6));
             return b;
         },
         atIso},
        {"iso other version",
         [] {
             QByteArray b = Zeros(34816);
             Put(b, 32769, Bytes("CD001\x02", 6));
             return b;
         },
         atUnk},
        {"vhdx", [] { return QByteArray("vhdxfile"); }, atVHDX},
        {"vhdx cut", [] { return QByteArray("vhdxfil"); }, atUnk},
        {"vmdk", [] { return QByteArray("KDMV"); }, atVMDK},
        {"vmdk cut", [] { return QByteArray("KDM"); }, atUnk},
        {"vdi",
         [] {
             QByteArray b = Padded("<<< Oracle VM VirtualBox Disk Image >>>\n", 64);
             Put(b, 64, Bytes("\x7F\x10\xDA\xBE", 4));
             return b;
         },
         atVDI},
        {"vdi signature moved",
         [] {
             QByteArray b = Padded("<<< Oracle VM VirtualBox Disk Image >>>\n", 63);
             Put(b, 63, Bytes("\x7F\x10\xDA\xBE", 4));
             return b;
         },
         atUnk},
        {"ext",
         [] {
             // The superblock starts at 1024, so these are its offsets 24, 56 and 88: a block size
             // exponent of 2 (1024 << 2 = 4096), the magic and the inode size. The near miss below
             // uses 64, under the format's minimum of 128.
             QByteArray b = Zeros(2048);
             PutLE32(b, 1048, 2);
             PutLE16(b, 1080, 0xEF53);
             PutLE16(b, 1112, 256);
             return b;
         },
         atExt},
        {"ext small inodes",
         [] {
             QByteArray b = Zeros(2048);
             PutLE32(b, 1048, 2);
             PutLE16(b, 1080, 0xEF53);
             PutLE16(b, 1112, 64);
             return b;
         },
         atUnk},
        // A boot sector that is not NTFS or FAT still carries 55 AA and an
        // empty first partition entry: the partition-table test takes it.
        {"ntfs", [] { return Ntfs(4096); }, atNTFS},
        {"ntfs odd sector size", [] { return Ntfs(1000); }, atMBR},
        {"ntfs shorter than 512", [] { return Ntfs(512).left(511); }, atUnk},
        {"fat16", [] { return Fat(4); }, atFAT},
        {"fat32",
         [] {
             // Blanks the FAT16 label first, so that only the FAT32 label at 82 can bring the
             // match.
             QByteArray b = Fat(8);
             Put(b, 54, "        ");
             Put(b, 82, "FAT32   ");
             return b;
         },
         atFAT},
        {"fat cluster not a power of two", [] { return Fat(3); }, atMBR},
        {"fat shorter than 512", [] { return Fat(4).left(511); }, atUnk},
        {"qcow", [] { return Bytes("QFI\xFB\0\0\0\x03", 8); }, atQcow},
        {"qcow wrong magic", [] { return Bytes("QFI\xFA\0\0\0\x03", 8); }, atUnk},
        {"gpt",
         [] {
             QByteArray b = Zeros(1024);
             Put(b, 512, "EFI PART");
             // The first sector also ends in 55 AA and has an empty first partition entry, which
             // alone would pass as a partition table. The case therefore fails if that test runs
             // before the one for the GPT header.
             Put(b, 510, "\x55\xAA");
             return b;
         },
         atGPT},
        {"gpt cut", [] { return Padded(Zeros(512) + "EFI PAR", 519); }, atUnk},
        {"chm", [] { return Chm(false); }, atChm},
        {"chm wrong guid", [] { return Chm(true); }, atUnk},
        {"deb", [] { return Padded("!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n", 72); },
         atDeb},
        {"deb no header end",
         [] { return Padded("!<arch>\ndebian-binary   1342943816  0     0     100644  4          \n", 72); }, atUnk},
        {"rpm", [] { return Rpm(1); }, atRpm},
        {"rpm unknown arch", [] { return Rpm(0); }, atUnk},
        {"cpio newc", [] { return Cpio(true); }, atCpio},
        {"cpio without trailer", [] { return Cpio(false); }, atUnk},
        {"cpio binary", [] { return Padded(Bytes("\xC7\x71", 2), 30) + "TRAILER!!!" + Zeros(3); }, atCpio},
        {"wim", [] { return Padded(Bytes("MSWIM\0\0\0", 8), 208); }, atWim},
        {"wim wrong magic", [] { return Padded(Bytes("MSWIN\0\0\0", 8), 208); }, atUnk},
        {"compound document", [] { return Comp(9); }, atComp},
        {"compound document version 4", [] { return Comp(12); }, atUnk},
        {"lzma", [] { return Lzma(0x800000, false); }, atLzma},
        {"lzma odd dictionary", [] { return Lzma(0x810000, false); }, atUnk},
        {"lzma86", [] { return Lzma(0x30000, true); }, atLzma86},
        {"lzma86 odd dictionary", [] { return Lzma(0x30001, true); }, atUnk},
        {"elf",
         [] {
             // The magic is split after \x7F because E is a hex digit and would be read as part of
             // the escape.
             return Padded(Bytes("\x7F"
                                 "ELF\x02\x01\x01",
                                 7),
                           64);
         },
         atElf},
        {"elf bad version",
         [] {
             return Padded(Bytes("\x7F"
                                 "ELF\x02\x01\x02",
                                 7),
                           64);
         },
         atUnk},
        {"mach-o", [] { return Padded(Bytes("\xCF\xFA\xED\xFE", 4), 32); }, atMach_O},
        {"mach-o wrong magic", [] { return Padded(Bytes("\xCF\xFA\xED\xFD", 4), 32); }, atUnk},
        {"udf", [] { return Udf(true); }, atUdf},
        {"udf without terminator", [] { return Udf(false); }, atUnk},
        {"xar", [] { return Padded(Bytes("xar!\0\x1C\0\x01", 8), 28); }, atXar},
        {"xar too short", [] { return Padded(Bytes("xar!\0\x1C\0\x01", 8), 27); }, atUnk},
        {"zstd", [] { return Bytes("\x28\xB5\x2F\xFD\x24\x05", 6); }, atZStd},
        {"zstd reserved bit", [] { return Bytes("\x28\xB5\x2F\xFD\x2C\x05", 6); }, atUnk},
        {"universal binary", [] { return Padded(Bytes("\xCA\xFE\xBA\xBE\0\0\0\x02", 8), 48); }, atMub},
        {"java class", [] { return Padded(Bytes("\xCA\xFE\xBA\xBE\0\0\0\x34", 8), 48); }, atUnk},
        {"hfs+", [] { return Hfs(false); }, atHfs},
        {"hfs+ boot block not empty", [] { return Hfs(true); }, atUnk},
        {"dmg", [] { return Dmg(500); }, atDmg},
        {"dmg fork past trailer", [] { return Dmg(4000); }, atUnk},
        {"backup holding a cabinet", [] { return Bkf("MSCF"); }, atCab},
        {"backup holding a zip", [] { return Bkf(Bytes("PK\x03\x04", 4)); }, atZip},
        {"backup holding an object file", [] { return Bkf("MZ"); }, atCoff},
        {"backup holding nothing known", [] { return Bkf("abcd"); }, atUnk},
        {"xz", [] { return Xz(true); }, atXz},
        {"xz without footer magic", [] { return Xz(false); }, atUnk},
        {"mslz", [] { return Bytes("SZDD\x88\xF0\x27\x33\x41\x41\0\0\0\0", 14); }, atMSLZ},
        {"mslz wrong magic", [] { return Bytes("SZDD\x88\xF0\x27\x33\x42\x41\0\0\0\0", 14); }, atUnk},
        {"squashfs", [] { return Padded("hsqs", 96); }, atSquashFS},
        {"squashfs wrong magic", [] { return Padded("hsqt", 96); }, atUnk},
        {"cramfs", [] { return Padded(Bytes("\x45\x3D\xCD\x28", 4), 16) + "Compressed ROMFS" + Zeros(16); }, atCramFS},
        {"cramfs wrong text", [] { return Padded(Bytes("\x45\x3D\xCD\x28", 4), 16) + "Compressed ROMFs" + Zeros(16); },
         atUnk},
        {"swf", [] { return Padded("FWS\x0A", 16); }, atSWF},
        {"swf too short", [] { return Padded("FWS\x0A", 15); }, atUnk},
        {"compressed swf", [] { return Padded("CWS\x0A", 16); }, atSWFc},
        {"compressed swf too short", [] { return Padded("CWS\x0A", 15); }, atUnk},
        {"flv", [] { return Flv(0x05); }, atFLV},
        {"flv unknown flag", [] { return Flv(0x02); }, atUnk},
        {"mbr", [] { return Mbr(false); }, atMBR},
        {"mbr same begin and end sector", [] { return Mbr(true); }, atUnk},
        {"mbr shorter than 512", [] { return Mbr(false).left(511); }, atUnk},
        {"vhd dynamic", [] { return Vhd(4096, 0); }, atVHD},
        {"vhd fixed, footer past the first read", [] { return Vhd(300 * 1024, 300 * 1024 - 512); }, atVHD},
        {"vhd footer one byte early", [] { return Vhd(300 * 1024, 300 * 1024 - 513); }, atUnk},
        {"intel hex", [] { return QByteArray(":0300300002337A1E\n:00000001FF\n"); }, atIHex},
        {"intel hex bad checksum", [] { return QByteArray(":0300300002337A1F\n:00000001FE\n"); }, atUnk},
        {"plain text", [] { return QByteArray("just some words, nothing packed here\n"); }, atUnk},
        {"empty file", [] { return QByteArray(); }, atUnk},
    };
    // The trace adds the case name to any failure inside the loop. The checks are non-fatal, so
    // one wrong format does not hide the results of the rows after it.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TArchiveType found = Detect(c.Make());
        EXPECT_EQ(found, c.Expected) << ArchivePluginInfos[found].Name << " instead of "
                                     << ArchivePluginInfos[c.Expected].Name;
        // A volume has no signature, and object files only come out of backups.
        EXPECT_NE(found, atSplit);
        if (found == atCoff) {
            EXPECT_STREQ(c.Name, "backup holding an object file");
        }
    }
}

// Executables: what the scan finds inside them and what it must not.
TEST_F(ArchiveTypeTest, ExecutablesAndWhatTheyHold)
{
    // Reused by several rows through lambdas that capture it by reference, so it must outlive the
    // loop below. The header takes 32 bytes: placed at 131072 - 20, it has 20 bytes in one read
    // and 12 in the next.
    const QByteArray sevenZip = SevenZipStart() + Noise(100);
    // The limit rows differ by one byte: 0x400028 - 40 is 0x400000, the last start that is still
    // found, and 0x400001 is not. In the row with two signatures the 7z header fills 1000 to 1031
    // and the zip mark follows at 1034, so one 40-byte window holds both.
    const TCase cases[] = {
        {"only MZ", [] { return QByteArray("MZ"); }, atPe},
        {"plain executable", [] { return PeStub(64 * 1024) + Noise(64 * 1024); }, atPe},
        {"7z 200 KiB into an executable", [&] { return PeStub(200 * 1024) + sevenZip; }, at7z},
        {"damaged 7z in an executable", [&] { return PeStub(200 * 1024) + SevenZipStart(true) + Noise(100); }, atPe},
        {"zip in an executable", [&] { return PeStub(8192) + Bytes("PK\x03\x04", 4) + Noise(100); }, atZip},
        {"rar in an executable", [&] { return PeStub(8192) + Bytes("Rar!\x1A\x07\x00", 7) + Noise(100); }, atRar},
        {"rar5 in an executable", [&] { return PeStub(8192) + Bytes("Rar!\x1A\x07\x01\x00", 8) + Noise(100); }, atRar5},
        {"cab in an executable", [&] { return PeStub(8192) + Cab(1) + Noise(100); }, atCab},
        {"lzh in an executable", [&] { return PeStub(8192) + Padded("xx-lh5-", 22) + Noise(100); }, atLzh},
        {"arj self-extractor", [] { return At(PeStub(4096), 200, "aRJsfX"); }, atArj},
        {"arj mark past the first 1000 bytes", [] { return At(PeStub(4096), 1000, "aRJsfX"); }, atPe},
        // A header across the border of two 128 KiB reads is seen whole.
        {"7z across a read border", [&] { return At(PeStub(300 * 1024), 131072 - 20, sevenZip); }, at7z},
        {"zip across a read border", [&] { return At(PeStub(300 * 1024), 131072 - 2, Bytes("PK\x03\x04", 4)); }, atZip},
        // The scan covers 0x400028 bytes: the last 40-byte window starts
        // 40 bytes before that end.
        {"7z in the scan's last window", [&] { return At(PeStub(0x400100), 0x400028 - 40, SevenZipStart()); }, at7z},
        {"7z past the scan's last window", [&] { return At(PeStub(0x400100), 0x400028 - 39, SevenZipStart()); }, atPe},
        // The first window any test accepts wins, in the tests' order.
        {"zip just after a 7z header", [&] { return At(At(PeStub(8192), 1000, SevenZipStart()), 1034, "PK\x03\x04"); },
         at7z},
        {"installer", [] { return At(PeStub(8192), 4 + 2 * 512, Bytes("\xEF\xBE\xAD\xDENullsoftInst", 16)); }, atNsis},
        {"installer mark off the 512-byte grid",
         [] { return At(PeStub(8192), 5 + 2 * 512, Bytes("\xEF\xBE\xAD\xDENullsoftInst", 16)); }, atPe},
        {"installer mark without a new header",
         [] {
             QByteArray b = At(PeStub(8192), 4 + 2 * 512, Bytes("\xEF\xBE\xAD\xDENullsoftInst", 16));
             // Removes the "PE" mark while "MZ" and the offset at 0x3C stay. The installer mark is
             // still on the grid at 1028, so the expected answer falls back to a plain executable.
             Put(b, 0x80, "XX");
             return b;
         },
         atPe},
        {"7z after an elf",
         [&] {
             return Padded(Bytes("\x7F"
                                 "ELF\x02\x01\x01",
                                 7),
                           4096) +
                    sevenZip;
         },
         at7z},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TArchiveType found = Detect(c.Make());
        EXPECT_EQ(found, c.Expected) << ArchivePluginInfos[found].Name << " instead of "
                                     << ArchivePluginInfos[c.Expected].Name;
    }
}

TEST_F(ArchiveTypeTest, RealExecutablesWithAnAppended7z)
{
    TArchiveCorpus corpus;
    const QString sevenZipPath = corpus.Make(QStringLiteral("7z"));
    // A failed assertion leaves the test here, since the steps below would have no archive to
    // append.
    ASSERT_FALSE(sevenZipPath.isEmpty());
    QFile sz(sevenZipPath);
    ASSERT_TRUE(sz.open(QIODevice::ReadOnly));
    const QByteArray archive = sz.readAll();

    QFile trueFile(QStringLiteral("/bin/true"));
    ASSERT_TRUE(trueFile.open(QIODevice::ReadOnly));
    const QByteArray elf = trueFile.readAll();
    ASSERT_FALSE(elf.isEmpty());

    // Sets the baseline: the bare program is an ELF file, so the 7z answer in the next check can
    // only come from the appended bytes.
    EXPECT_EQ(DetectArchiveType(QStringLiteral("/bin/true")), atElf);
    EXPECT_EQ(DetectArchiveType(Write(QStringLiteral("elf-sfx"), elf + archive)), at7z);
    EXPECT_EQ(DetectArchiveType(Write(QStringLiteral("pe-sfx.exe"), PeStub(4096) + archive)), at7z);
}

TEST_F(ArchiveTypeTest, CorpusArchivesByContent)
{
    TArchiveCorpus corpus;
    // The expected type is that of the outermost layer: a tar inside gzip counts as gzip. The
    // encrypted, damaged and truncated kinds keep their format, so detection may not depend on an
    // archive that can be read to the end.
    const struct
    {
        const char *Kind;
        TArchiveType Expected;
    } kinds[] = {
        {"7z", at7z},        {"zip", atZip},       {"tar", atTar},         {"tar.gz", atGz},         {"tar.bz2", atBz2},
        {"tar.xz", atXz},    {"wim", atWim},       {"7z.001", at7z},       {"zip-zipcrypto", atZip}, {"zip-aes", atZip},
        {"7z-hdrenc", at7z}, {"zip-empty", atZip}, {"zip-damaged", atZip}, {"7z-truncated", at7z},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.Kind);
        const QString path = corpus.Make(QLatin1String(k.Kind));
        ASSERT_FALSE(path.isEmpty());
        // The name says nothing: a copy under a neutral name answers the same.
        QFile::copy(path, FDir.filePath(QStringLiteral("noext-") + QLatin1String(k.Kind).toString().replace('.', '_')));
        EXPECT_EQ(DetectArchiveType(path), k.Expected);
        // Dots in the kind become underscores, so "7z.001" is copied as "noext-7z_001", with
        // neither an extension nor a volume number left.
        EXPECT_EQ(DetectArchiveType(
                      FDir.filePath(QStringLiteral("noext-") + QLatin1String(k.Kind).toString().replace('.', '_'))),
                  k.Expected);
    }
}

// Streams the other tools write, judged by content.
TEST_F(ArchiveTypeTest, StreamsOfTheCompressionTools)
{
    // One input serves all the commands: a long run that compresses well, then noise that hardly
    // does. The -c options send the result to standard output, so this file survives for the next
    // tool.
    Write(QStringLiteral("plain.txt"), QByteArray(5000, 'a') + Noise(3000));
    const struct
    {
        const char *Command;
        const char *Output;
        TArchiveType Expected;
    } tools[] = {
        {"lzma -k -c plain.txt > out.lzma", "out.lzma", atLzma},
        {"zstd -q -c plain.txt > out.zst", "out.zst", atZStd},
        {"gzip -c plain.txt > out.gz", "out.gz", atGz},
    };
    for (const auto &t : tools) {
        SCOPED_TRACE(t.Command);
        // The shell changes into the temporary directory first because the commands use relative
        // names.
        const int rc = std::system(
            QStringLiteral("cd '%1' && %2").arg(FDir.path(), QLatin1String(t.Command)).toLocal8Bit().constData());
        // The exit code has to be checked as well as the file, because the shell creates the
        // redirected output even when the tool does not exist. A failure is recorded and the loop
        // goes on with the other tools.
        if (rc != 0 || !QFileInfo::exists(FDir.filePath(QLatin1String(t.Output)))) {
            ADD_FAILURE() << "tool failed";
            continue;
        }
        EXPECT_EQ(DetectArchiveType(FDir.filePath(QLatin1String(t.Output))), t.Expected);
    }
}

TEST_F(ArchiveTypeTest, LaterVolumeIsJudgedByTheFirst)
{
    TArchiveCorpus corpus;
    const QString first = corpus.Make(QStringLiteral("7z.001"));
    ASSERT_FALSE(first.isEmpty());
    QString base = first;
    // Drops the four characters ".001", so the third volume's name can be built from the same
    // stem.
    base.chop(4);
    const QString third = base + QStringLiteral(".003");
    ASSERT_TRUE(QFileInfo::exists(third)) << "the corpus set has fewer than three volumes";

    // A middle volume is data without a header of its own.
    EXPECT_NE(DetectArchiveType(third), at7z);

    int asked = 0;
    // The callback's contract: return true with firstVolume filled in when the given file belongs
    // to a set, or false to have the file judged by itself. Here a name ending in a dot and three
    // digits maps to the ".001" beside it, provided that one exists.
    const TFirstVolumeLookup lookup = [&](const QString &given, QString &firstVolume) {
        ++asked;
        static const QRegularExpression numbered(QStringLiteral("\\.\\d{3}$"));
        if (!given.contains(numbered))
            return false;
        firstVolume = given.left(given.size() - 4) + QStringLiteral(".001");
        return QFileInfo::exists(firstVolume);
    };
    EXPECT_EQ(DetectArchiveType(third, lookup), at7z);
    // The first volume must not be looked up in its turn. This check stands before the next
    // detection because that call is given the same counting callback.
    EXPECT_EQ(asked, 1);
    // A file outside any set is examined itself.
    EXPECT_EQ(DetectArchiveType(Write(QStringLiteral("single.bin"), Tar()), lookup), atTar);
}

TEST_F(ArchiveTypeTest, MissingFileRaisesTheOpenError)
{
    // A file that cannot be opened is an exception, not atUnk. An existing but empty file does
    // give atUnk, so callers can tell the two apart.
    EXPECT_THROW(DetectArchiveType(FDir.filePath(QStringLiteral("absent"))), EFOpenError);
}
