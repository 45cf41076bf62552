// The archive stream over real files: volume sets joined into one logical
// stream, the first-volume rules, item times and the stamping on release.
#include "vfs/sevenzip/u7zPlugin.h"
#include "vfs/sevenzip/u7zStream.h"

#include "foundation/libTLPIDLFcts.h"

#include "HandleStreamFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// The bytes come from bits 16 to 23 of a 32-bit congruential generator with a fixed start. The
// output repeats only after 2^24 bytes, more than the 3000000 used here, so a read from a wrong
// offset shows as a difference.
QByteArray Pattern(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

// An owned stream over name with volume look-up, held by one reference.
T7zRef<T7zStream> OpenJoined(const QString &name)
{
    // EXPECT rather than ASSERT, because the bare return in ASSERT does not compile in a function
    // that returns a value.
    THandleStream *h = THandleStream::OpenRead(name);
    EXPECT_NE(h, nullptr) << name.toStdString();
    return T7zRef<T7zStream>(new T7zStream(h, name, true, nullptr, nullptr, soOwned));
}

// Reads from the current position, so a caller that wants the whole stream has to seek to 0 first.
// An error ends the loop just as the end does and shows up as a result that is too short.
QByteArray ReadAllIn(T7zStream *s, uint32_t chunk)
{
    QByteArray out;
    QByteArray buf(int(chunk), 0);
    for (;;) {
        uint32_t got = 0;
        if (s->Read(buf.data(), chunk, &got) != S_OK || got == 0)
            break;
        out.append(buf.constData(), got);
    }
    return out;
}

int freedCount = 0;
// The sender is the pointer handed to the stream's constructor next to this callback, here the
// address of freedCount.
void CountFreed(void *sender)
{
    ++*static_cast<int *>(sender);
}

class T7zStreamTest : public ::testing::Test
{
protected:
    QTemporaryDir FDir;
    QString Path(const QString &name) const { return FDir.path() + QLatin1Char('/') + name; }
};

} // namespace

TEST_F(T7zStreamTest, SplitSetReadsBackAsOneStreamAcrossEveryBorder)
{
    const QByteArray data = Pattern(3000000);
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("big.bin")), data));
    // With three-digit suffixes counted from 1, split cuts the 3000000 bytes into .001, .002 and
    // .003 of 1000000 bytes.
    const TRunResult r = Shell(
        QStringLiteral("cd '%1' && split -b 1000000 -d -a 3 --numeric-suffixes=1 big.bin big.bin.").arg(FDir.path()));
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Path(QStringLiteral("big.bin.003"))));

    // Compared again after the inner block, when the reference has gone out of scope, so a leaked
    // stream object shows as a higher count.
    const int liveBefore = g7zLiveObjects;
    {
        T7zRef<T7zStream> s = OpenJoined(Path(QStringLiteral("big.bin.001")));
        EXPECT_TRUE(s->IsMultiVolume());
        EXPECT_EQ(s->VolumeCount(), 3);
        uint64_t size = 0;
        EXPECT_EQ(s->GetSize(&size), S_OK);
        EXPECT_EQ(size, 3000000u);

        // Chunk sizes that do not divide a volume make reads straddle both
        // borders in a single call.
        for (uint32_t chunk : {7777u, 65536u, 1500000u, 3000000u}) {
            SCOPED_TRACE(chunk);
            // Starts at a wrong value, so a Seek that leaves the result unwritten fails the check
            // for 0.
            uint64_t pos = 1;
            ASSERT_EQ(s->Seek(0, 0, &pos), S_OK);
            EXPECT_EQ(pos, 0u);
            EXPECT_EQ(ReadAllIn(s.Get(), chunk), data);
        }

        // One read over the first border, from every origin.
        struct
        {
            int64_t offset;
            uint32_t origin;
            int64_t expected;
        } seeks[] = {{999990, 0, 999990}, {-10, 2, 2999990}, {-2000010, 1, 999990}, {1999995, 0, 1999995}};
        QByteArray buf(20, 0);
        // The order of the cases matters. The second one reads the last 10 bytes and stops at
        // 3000000, and the third moves by -2000010 from there, which gives 999990. The fourth
        // crosses the second border, from 1999995 to 2000015.
        for (const auto &c : seeks) {
            SCOPED_TRACE(c.expected);
            uint64_t pos = 0;
            ASSERT_EQ(s->Seek(c.offset, c.origin, &pos), S_OK);
            ASSERT_EQ(int64_t(pos), c.expected);
            uint32_t got = 0;
            ASSERT_EQ(s->Read(buf.data(), 20, &got), S_OK);
            // At 2999990 only 10 of the 20 bytes asked for are left, so a short read still has to
            // answer S_OK.
            const int64_t want = std::min<int64_t>(20, 3000000 - c.expected);
            ASSERT_EQ(int64_t(got), want);
            EXPECT_EQ(buf.left(int(got)), data.mid(int(c.expected), int(want)));
            // Leaves the position after what was read, for the CUR case.
            uint64_t now = 0;
            s->Seek(0, 1, &now);
            EXPECT_EQ(int64_t(now), c.expected + want);
        }

        // At the end: nothing more, but no error; beyond it: a failure.
        uint32_t got = 5;
        s->Seek(0, 2, nullptr);
        EXPECT_EQ(s->Read(buf.data(), 20, &got), S_OK);
        EXPECT_EQ(got, 0u);
        s->Seek(10, 2, nullptr);
        EXPECT_EQ(s->Read(buf.data(), 20, &got), E_FAIL);
        EXPECT_EQ(s->Seek(-1, 0, nullptr) < 0, true);
    }
    EXPECT_EQ(int(g7zLiveObjects), liveBefore);
}

TEST_F(T7zStreamTest, VolumeNumbersKeepTheirWidthPastNinetyNine)
{
    // 101 volumes of 10 bytes: .099 is followed by .100 and .101.
    QByteArray all;
    for (int i = 1; i <= 101; ++i) {
        // The parts differ, from "---------1" to "-------101", so volumes joined in the wrong
        // order change the content.
        const QByteArray part = QByteArray::number(i).rightJustified(10, '-');
        all += part;
        ASSERT_TRUE(WriteFile(Path(QStringLiteral("set.%1").arg(i, 3, 10, QLatin1Char('0'))), part));
    }
    T7zRef<T7zStream> s = OpenJoined(Path(QStringLiteral("set.001")));
    EXPECT_EQ(s->VolumeCount(), 101);
    // The index counts from 0, so 100 is the last of the 101 volumes.
    EXPECT_EQ(s->VolumeName(100), Path(QStringLiteral("set.101")));
    EXPECT_EQ(s->ArcSize(), 1010);
    // A read of 333 bytes runs through more than 33 volumes in one call, and the fourth one gets
    // the last 11 of the 1010 bytes.
    EXPECT_EQ(ReadAllIn(s.Get(), 333), all);
}

TEST_F(T7zStreamTest, WhichNamesStartASet)
{
    // "000" starts the search at .001; a middle volume opened directly is
    // read alone; other names are not sets at all.
    for (const char *n : {"z.000", "z.001", "z.002", "z.003"})
        ASSERT_TRUE(WriteFile(Path(QString::fromLatin1(n)), QByteArray(100, 'z')));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("single.7z")), QByteArray(50, 's')));
    struct
    {
        const char *name;
        int volumes;
        int64_t size;
    } cases[] = {{"z.000", 4, 400}, {"z.001", 3, 300}, {"z.002", 1, 100}, {"single.7z", 1, 50}};
    // z.000 counts as a volume itself and is followed by .001 to .003, hence 4 volumes and 400
    // bytes, while z.001 leaves z.000 out.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        T7zRef<T7zStream> s = OpenJoined(Path(QString::fromLatin1(c.name)));
        EXPECT_EQ(s->VolumeCount(), c.volumes);
        EXPECT_EQ(s->ArcSize(), c.size);
    }
}

TEST_F(T7zStreamTest, FirstVolumeOfASpannedSet)
{
    // One byte of content is no archive, so the answers can come from names and existing files
    // alone. The part names come with one and two digits because the first volume has to keep the
    // width: part12 leads to part01, part3 to part1.
    for (const char *n : {"a.7z.001", "a.7z.002", "a.7z.003", "b.rar", "b.r05", "c.z01", "c.z03", "c.zip", "d.zip",
                          "e.part01.rar", "e.part02.rar", "e.part12.rar", "f.part1.rar", "f.part3.rar"})
        ASSERT_TRUE(WriteFile(Path(QString::fromLatin1(n)), "x"));
    struct
    {
        const char *given;
        const char *first; // nullptr: opened as it is
    } cases[] = {
        {"a.7z.002", "a.7z.001"},
        {"a.7z.003", "a.7z.001"},
        {"a.7z.001", nullptr},
        {"b.r05", "b.rar"},
        {"b.rar", nullptr},
        {"c.z03", "c.z01"},
        {"c.zip", "c.z01"},
        {"c.z01", nullptr},
        {"d.zip", nullptr}, // no d.z01 beside it
        {"e.part02.rar", "e.part01.rar"},
        {"e.part12.rar", "e.part01.rar"},
        {"e.part01.rar", nullptr},
        {"f.part3.rar", "f.part1.rar"},
        {"g.002", nullptr}, // no g.001
        {"x.7z", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        QString first;
        const bool found = GetFirstFileOfSpannedArchive(Path(QString::fromLatin1(c.given)), first);
        EXPECT_EQ(found, c.first != nullptr);
        if (c.first) {
            EXPECT_EQ(first, Path(QString::fromLatin1(c.first)));
        }
    }
}

TEST_F(T7zStreamTest, SizeOfAnEmptyNewFileIsNotKnown)
{
    const QString p = Path(QStringLiteral("new"));
    T7zRef<T7zStream> s(new T7zStream(testsupport::NewFileStream(p), p, false, nullptr, nullptr, soOwned));
    // S_FALSE is a success code in COM terms, so a caller testing just for failure would take the
    // size as given.
    uint64_t size = 99;
    EXPECT_EQ(s->GetSize(&size), S_FALSE);
    uint32_t done = 0;
    EXPECT_EQ(s->Write("abc", 3, &done), S_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(s->ArcPosition(), 3);
}

TEST_F(T7zStreamTest, ReleaseStampsTimeAndAttributes)
{
    // Half a second is 5000000 units of 100 ns, so the FILETIME holds it exactly and the
    // nanoseconds can be compared without rounding.
    const FILETIME ft = UnixTimeToFileTime(1600000000, 500000000);
    struct
    {
        // In the first three cases the upper 16 bits carry a Unix mode, file type included, and
        // 0x8000 is set along with it. The read-only case takes 0222 away from 0664, which leaves
        // 0444.
        uint32_t attr;
        mode_t before;
        mode_t after;
    } cases[] = {
        {0x8000u | (0104755u << 16), 0644, 0755}, // setuid dropped
        {0x8000u | (0102750u << 16), 0644, 0750}, // setgid dropped
        {0x8000u | (0100600u << 16), 0644, 0600},
        {0x1, 0664, 0444},  // read-only clears write bits
        {0x20, 0640, 0640}, // plain archive bit: untouched
        {0, 0640, 0640},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(i);
        const QString p = Path(QStringLiteral("stamp%1").arg(i++));
        freedCount = 0;
        {
            THandleStream *h = testsupport::NewFileStream(p);
            ASSERT_NE(h, nullptr);
            ::fchmod(h->Handle(), c.before);
            // The reference ends with this block, and the release applies time and mode. The write
            // below comes before that, so its own modification time must not survive.
            T7zRef<T7zStream> s(new T7zStream(h, p, false, &freedCount, &CountFreed, soOwned, true, ft.dwLowDateTime,
                                              ft.dwHighDateTime, c.attr));
            s->Write("data", 4, nullptr);
        }
        EXPECT_EQ(freedCount, 1);
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0);
        // The mask keeps the setuid, setgid and sticky bits in the comparison; with 0777 a setuid
        // bit left on the file would go unnoticed.
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
    }
}
