// Reading archives through the real 7z.so: every readable kind of the corpus
// lists and extracts as the 7z command does; passwords, damage, progress,
// and hostile archives that try to write outside the destination.
#include "vfs/sevenzip/u7zInArchive.h"

#include "ArchiveCorpus.h"
#include "TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

QString LibPath()
{
    return Default7zLibraryPath();
}

// Asks the library itself for its formats, loading the list anew on each call. An unknown name
// records a test failure and returns GUID_NULL, so the caller goes on and fails at its next step.
GUID ClassOf(const QString &formatName)
{
    T7zArchive lib(LibPath());
    for (const T7zFormatInfo &f : lib.Formats())
        if (f.Name == formatName)
            return f.ClassID;
    ADD_FAILURE() << "no format " << formatName.toStdString();
    return GUID_NULL;
}

// Maps a corpus kind to the library's format name. The prefixes also cover variants such as
// "zip-aes" and "7z.001". A compressed tar is opened by its outer layer, so "tar.gz" lists the one
// gzip stream, not the files within the tar.
QString FormatOfKind(const QString &kind)
{
    if (kind.startsWith(QLatin1String("zip")))
        return QStringLiteral("zip");
    if (kind.startsWith(QLatin1String("7z")))
        return QStringLiteral("7z");
    if (kind == QLatin1String("tar.gz"))
        return QStringLiteral("gzip");
    if (kind == QLatin1String("tar.bz2"))
        return QStringLiteral("bzip2");
    if (kind == QLatin1String("tar.xz"))
        return QStringLiteral("xz");
    return kind; // tar, wim
}

// Decides both which password a kind is opened with and how often the password callback is
// expected to run, so a new encrypted kind must be added here.
bool IsEncrypted(const QString &kind)
{
    return kind == QLatin1String("zip-zipcrypto") || kind == QLatin1String("zip-aes") ||
           kind == QLatin1String("7z-hdrenc");
}

// What the callbacks saw, one record per archive object.
struct TSeen
{
    int PasswordAsked = 0;
    QString Answer;
    QList<int64_t> Results; // item results, decoded
    QList<int64_t> Totals;
    // Starts at -1 so that no report at all can be told from a report of 0 bytes.
    int64_t LastDone = -1;
    int Streams = 0;
};

// Counts each request before answering, so tests can check that the archive object remembers the
// password rather than asking again.
HRESULT OnPassword(void *sender, QString &password)
{
    auto *s = static_cast<TSeen *>(sender);
    ++s->PasswordAsked;
    password = s->Answer;
    return S_OK;
}

// One callback carries three kinds of news: a total, an item result or a byte count. Results
// arrive as negative numbers shifted by one, so that result 0 can be told from 0 bytes done: -1
// decodes to 0 (kOK) and -3 to 2.
HRESULT OnProgress(void *sender, bool total, int64_t value)
{
    auto *s = static_cast<TSeen *>(sender);
    if (total)
        s->Totals << value;
    else if (value < 0)
        s->Results << -value - 1;
    else
        s->LastDone = value;
    return S_OK;
}

// Hands out no stream and only counts the requests. In test mode it should not be called at all,
// which the Streams counter shows.
HRESULT OnStream(void *sender, uint32_t, ISequentialOutStream **out)
{
    ++static_cast<TSeen *>(sender)->Streams;
    *out = nullptr;
    return S_OK;
}

// The callbacks are set before OpenFile because an archive with encrypted headers asks for its
// password while it is being opened. The archive keeps the bare seen pointer, so callers declare
// the TSeen before the archive reference; locals are destroyed in reverse order and the record
// then outlives its user. A failed open leaves as an exception.
T7zRef<I7zInArchive> OpenWith(const QString &path, const QString &format, TSeen *seen)
{
    T7zRef<I7zInArchive> arc = CreateInArchive(LibPath(), ClassOf(format));
    arc->SetPasswordCallback(seen, &OnPassword);
    arc->SetProgressCallback(seen, &OnProgress);
    arc->OpenFile(path);
    return arc;
}

// "drwxr-xr-x" of a mode, as the 7z command prints it.
QString ModeString(uint32_t mode)
{
    QString s;
    s += S_ISDIR(mode) ? QLatin1Char('d') : S_ISLNK(mode) ? QLatin1Char('l') : QLatin1Char('-');
    const char *rwx = "rwxrwxrwx";
    // Walks the nine permission bits from the owner's read bit down. Mode 0755 has 0400, 0200 and
    // 0100 set, then 0040 and 0010, then 0004 and 0001, which gives "rwxr-xr-x".
    for (int i = 0; i < 9; ++i)
        s += (mode & (0400u >> i)) ? QLatin1Char(rwx[i]) : QLatin1Char('-');
    return s;
}

struct TFileFacts
{
    mode_t Mode;
    int64_t MTime;
};
// Mode and mtime of every file below root (folders are touched by what is
// written inside them, so only their modes count).
QMap<QString, TFileFacts> Facts(const QString &root)
{
    QMap<QString, TFileFacts> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // lstat describes a link itself, not what it points to, so a link in one tree and a plain
        // file in the other do not compare as equal.
        struct stat st
        {
        };
        ::lstat(ToNativePath(p).constData(), &st);
        // Keys are relative to root and start with "/", so two trees in different places can be
        // compared. Folders get time 0, which makes their times match whatever they are.
        out.insert(p.mid(root.size()), {mode_t(st.st_mode), S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_mtim.tv_sec)});
    }
    return out;
}

// Paths below root, for "nothing was written here".
QStringList Contents(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size());
    // The directory iterator promises no order; sorting makes the lists comparable.
    out.sort();
    return out;
}

// Checks every test for leaks by comparing the live object count with the one taken at its start,
// not with zero, so objects that already existed do not matter. The archives are locals of the
// test bodies and are gone by the time TearDown runs; one kept in a fixture member would be
// counted as a leak.
class T7zInArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override { FLiveBefore = g7zLiveObjects; }
    void TearDown() override { EXPECT_EQ(int(g7zLiveObjects), FLiveBefore) << "objects handed to the library leak"; }
    TArchiveCorpus FCorpus;
    int FLiveBefore = 0;
};

} // namespace

// Compares each kind with the 7z command twice: first the listing, item by item, then the
// extracted trees with their modes and times.
TEST_F(T7zInArchiveTest, EveryReadableKindListsAndExtractsAsTheTool)
{
    const QStringList kinds{QStringLiteral("7z"),      QStringLiteral("zip"),       QStringLiteral("tar"),
                            QStringLiteral("tar.gz"),  QStringLiteral("tar.bz2"),   QStringLiteral("tar.xz"),
                            QStringLiteral("wim"),     QStringLiteral("7z.001"),    QStringLiteral("zip-zipcrypto"),
                            QStringLiteral("zip-aes"), QStringLiteral("7z-hdrenc"), QStringLiteral("zip-empty")};
    for (const QString &kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        const QString path = FCorpus.Make(kind);
        ASSERT_FALSE(path.isEmpty());
        const QString password = IsEncrypted(kind) ? TArchiveCorpus::Password() : QString();
        // The listing is matched by position, so entry i of the tool must be item i of the
        // archive.
        const QList<TSltEntry> expected = ListWith7z(path, password);

        TSeen seen;
        seen.Answer = password;
        T7zRef<I7zInArchive> arc = OpenWith(path, FormatOfKind(kind), &seen);
        auto *impl = static_cast<T7zInArchive *>(arc.Get());
        // Fatal on purpose: the loop below indexes expected with the archive's item numbers, and a
        // shorter list would be read past its end.
        ASSERT_EQ(arc->NumberOfItems(), uint32_t(expected.size()));
        for (uint32_t i = 0; i < arc->NumberOfItems(); ++i) {
            const TSltEntry &e = expected[int(i)];
            SCOPED_TRACE(e.Path.toStdString());
            // An unnamed stream is listed by the tool under the archive's
            // name; naming it is the caller's business.
            if (arc->ItemPath(i).isEmpty() && kind.startsWith(QLatin1String("tar."))) {
                EXPECT_TRUE(e.Path.isEmpty() || e.Path == QLatin1String("corpus.tar")) << e.Path.toStdString();
            } else {
                EXPECT_EQ(arc->ItemPath(i), e.Path);
            }
            // The tool marks a folder in one of two ways, by its folder field or by a leading "D"
            // in the attributes; either one counts.
            const bool folder = e.Folder || e.Attributes.startsWith(QLatin1Char('D'));
            EXPECT_EQ(arc->ItemIsFolder(i), folder);
            if (!folder) {
                EXPECT_EQ(int64_t(arc->ItemSize(i)), e.Size);
            }
            PROPVARIANT mt = arc->GetItemProp(i, kpidMTime);
            if (!e.Modified.isEmpty()) {
                ASSERT_EQ(mt.vt, VT_FILETIME);
                // The first 19 characters are the date and time down to the second; a fraction
                // after them, as in "2020-01-02 03:04:05.1234567", is cut off because the format
                // on the left has none.
                EXPECT_EQ(FileTimeToDateTime(mt.filetime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                          e.Modified.left(19));
            }
            // Clears the value fetched above on each round, also when the tool shows no time and
            // it was not compared.
            arc->ClearItemProp(mt);
            // The tool prints the mode of the high word after the letters.
            const uint32_t attr = impl->GetItemAttributes(i);
            // The attributes read like "D drwxr-xr-x". The text after the space is the Unix mode,
            // which the archive keeps in the upper 16 bits: a high word of 0x41ED is octal 040755
            // and prints as "drwxr-xr-x". Without a space there is no mode to compare.
            const int space = int(e.Attributes.indexOf(QLatin1Char(' ')));
            if (space > 0) {
                ASSERT_TRUE(attr & FILE_ATTRIBUTE_UNIX_EXTENSION);
                EXPECT_EQ(ModeString(attr >> 16), e.Attributes.mid(space + 1));
            }
            if (!e.Attributes.isEmpty()) {
                EXPECT_EQ(bool(attr & FILE_ATTRIBUTE_DIRECTORY), e.Attributes.startsWith(QLatin1Char('D')));
            }
        }

        const QString ours = FCorpus.NewFolder(kind + QStringLiteral("-ours"));
        const QString theirs = FCorpus.NewFolder(kind + QStringLiteral("-theirs"));
        // Drops whatever was reported during opening and listing, so the check for kOK below
        // covers the extraction alone.
        seen.Results.clear();
        arc->ExtractTo(ours);
        ASSERT_TRUE(ExtractWith7z(path, theirs, password));
        EXPECT_EQ(DiffTrees(theirs, ours), QByteArray());
        // Modes and times are compared apart from the tree diff. The key lists come first, so a
        // missing file shows up as such and not only as a wrong mode.
        const auto factsOurs = Facts(ours), factsTheirs = Facts(theirs);
        EXPECT_EQ(factsOurs.keys(), factsTheirs.keys());
        for (auto it = factsTheirs.begin(); it != factsTheirs.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(factsOurs.value(it.key()).Mode, it->Mode);
            EXPECT_EQ(factsOurs.value(it.key()).MTime, it->MTime);
        }
        for (int64_t r : seen.Results)
            EXPECT_EQ(r, NExtOperationResult::kOK);
        EXPECT_EQ(impl->RefusedEntries(), 0);
        // Asked once however many encrypted entries there are.
        EXPECT_EQ(seen.PasswordAsked, IsEncrypted(kind) ? 1 : 0);
    }
}

// Opening the third volume must lead back to the first: the object reports the first volume's name
// and lists the whole set.
TEST_F(T7zInArchiveTest, VolumeSetOpensFromAnyVolume)
{
    const QString first = FCorpus.Make(QStringLiteral("7z.001"));
    ASSERT_FALSE(first.isEmpty());
    // Swaps the three-digit volume number at the end of the name, "001" for "003".
    const QString third = first.left(first.size() - 3) + QStringLiteral("003");
    ASSERT_TRUE(QFileInfo::exists(third)) << "the corpus set has at least three volumes";
    TSeen seen;
    T7zRef<I7zInArchive> arc = OpenWith(third, QStringLiteral("7z"), &seen);
    EXPECT_EQ(static_cast<T7zInArchive *>(arc.Get())->InArcName(), first);
    EXPECT_EQ(arc->NumberOfItems(), uint32_t(ListWith7z(first).size()));
}

TEST_F(T7zInArchiveTest, PasswordsAreAskedOnceAndAWrongOneNeverGivesAGoodFile)
{
    // The right password through the callback, then a wrong one: the item
    // results say so and no file of the archive is left as if it were good.
    for (const char *kind : {"zip-aes", "zip-zipcrypto"}) {
        SCOPED_TRACE(kind);
        const QString path = FCorpus.Make(QString::fromLatin1(kind));
        TSeen seen;
        seen.Answer = QStringLiteral("Wrong");
        T7zRef<I7zInArchive> arc = OpenWith(path, QStringLiteral("zip"), &seen);
        const QString dest = FCorpus.NewFolder(QString::fromLatin1(kind) + QStringLiteral("-wrong"));
        arc->ExtractTo(dest);
        EXPECT_EQ(seen.PasswordAsked, 1);
        int bad = 0;
        // The comparison adds 1 for each result that is not kOK.
        for (int64_t r : seen.Results)
            bad += r != NExtOperationResult::kOK;
        EXPECT_GT(bad, 0);
        // Only AES has to name the wrong password. The check in the older zip encryption is so
        // short that a wrong password can pass it by chance and then show up as damaged data, so
        // for that kind any bad result will do.
        if (QLatin1String(kind) == QLatin1String("zip-aes")) {
            EXPECT_TRUE(seen.Results.contains(NExtOperationResult::kWrongPassword));
        }
        // Files with data must be gone; empty ones hold nothing to decrypt.
        QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            EXPECT_EQ(QFileInfo(it.next()).size(), 0) << it.filePath().toStdString();

        // The password stays known until Close, then it is asked again.
        arc->ExtractAll(true, &seen, &OnStream);
        EXPECT_EQ(seen.PasswordAsked, 1);
        // Close forgets the password, so the same object asks a second time after reopening and
        // the count goes from 1 to 2.
        arc->Close();
        arc->OpenFile(path);
        arc->ExtractAll(true, &seen, &OnStream);
        EXPECT_EQ(seen.PasswordAsked, 2);
    }

    // Encrypted headers: a wrong password makes the open fail, cleanly.
    const QString hdr = FCorpus.Make(QStringLiteral("7z-hdrenc"));
    TSeen wrong;
    wrong.Answer = QStringLiteral("Wrong");
    // The listing itself is encrypted here, so there are no items to report on; the failure has to
    // come out of the open, after a single question.
    EXPECT_THROW(OpenWith(hdr, QStringLiteral("7z"), &wrong), E7zError);
    EXPECT_EQ(wrong.PasswordAsked, 1);

    // Nobody to ask: the library hears S_FALSE, and the open fails.
    T7zRef<I7zInArchive> arc = CreateInArchive(LibPath(), ClassOf(QStringLiteral("7z")));
    // Starts as null so the check below shows that a refused request leaves no string behind for
    // the caller to free.
    BSTR pw = nullptr;
    EXPECT_EQ(static_cast<T7zInArchive *>(arc.Get())->CryptoGetTextPassword(&pw), S_FALSE);
    EXPECT_EQ(pw, nullptr);
    EXPECT_THROW(arc->OpenFile(hdr), E7zError);
}

// Damage inside one entry and a cut-off archive fail at different points: the first opens and
// reports a bad result for that item, the second already throws from the open.
TEST_F(T7zInArchiveTest, DamageIsReportedPerItemAndTruncationFailsTheOpen)
{
    TSeen seen;
    T7zRef<I7zInArchive> arc = OpenWith(FCorpus.Make(QStringLiteral("zip-damaged")), QStringLiteral("zip"), &seen);
    const QString dest = FCorpus.NewFolder(QStringLiteral("damaged"));
    arc->ExtractTo(dest);
    // Either result is accepted, since damaged compressed data may fail to decode or may decode to
    // bytes with a wrong checksum.
    const bool flagged =
        seen.Results.contains(NExtOperationResult::kCRCError) || seen.Results.contains(NExtOperationResult::kDataError);
    EXPECT_TRUE(flagged);
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/sub/b.bin"))) << "the damaged entry is not left behind";
    // An intact entry is still extracted, so one bad item does not end the whole run.
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/a.txt")));

    TSeen seen2;
    EXPECT_THROW(OpenWith(FCorpus.Make(QStringLiteral("7z-truncated")), QStringLiteral("7z"), &seen2), E7zError);
}

TEST_F(T7zInArchiveTest, TestModeAndSingleItemsAndProgress)
{
    const QString path = FCorpus.Make(QStringLiteral("7z"));
    TSeen seen;
    T7zRef<I7zInArchive> arc = OpenWith(path, QStringLiteral("7z"), &seen);
    const uint32_t n = arc->NumberOfItems();
    // Opening may already have reported something; the counts below must come from ExtractAll
    // alone.
    seen.Results.clear();
    seen.Totals.clear();
    arc->ExtractAll(true, &seen, &OnStream);
    EXPECT_EQ(seen.Streams, 0) << "test mode gets no stream";
    // One result is expected per listed item, folders included.
    EXPECT_EQ(seen.Results.size(), int(n));
    EXPECT_FALSE(seen.Totals.isEmpty());
    EXPECT_GT(seen.LastDone, 0);

    // One item into a stream of ours.
    uint32_t index = n;
    for (uint32_t i = 0; i < n; ++i)
        if (arc->ItemPath(i) == QLatin1String("sub/b.bin"))
            index = i;
    ASSERT_LT(index, n);
    const QString out = FCorpus.Root() + QStringLiteral("/single.bin");
    {
        // The inner scope ends the stream before the file is read back below. The stream is a
        // local passed by address, so it must live until ExtractItem returns.
        THandleStream h(::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        arc->ExtractItem(index, &h, false);
    }
    EXPECT_EQ(ReadFile(out), ReadFile(FCorpus.SourceTree() + QStringLiteral("/sub/b.bin")));
}

TEST_F(T7zInArchiveTest, HostileEntriesStayInsideTheDestination)
{
    const QString work = FCorpus.NewFolder(QStringLiteral("hostile"));
    // The destination lies three levels below the work folder, so entries that climb with ".."
    // still land inside the test's own tree, where the checks at the end can find them.
    const QString dest = work + QStringLiteral("/a/b/dest");
    const QString outside = work + QStringLiteral("/outside");
    QDir().mkpath(dest);
    QDir().mkpath(outside);
    const QString zip = work + QStringLiteral("/evil.zip");
    const QString tar = work + QStringLiteral("/evil.tar");
    // The zip holds two climbing names, one absolute name and two that stay inside. The tar holds
    // a symbolic link to the outside folder followed by a file named below that link, which would
    // be written outside if the link were created and followed, and a hard link to a path outside.
    ASSERT_TRUE(RunPython(
        QStringLiteral(R"(
import zipfile, tarfile, io
z = zipfile.ZipFile(%1, 'w')
for n in ['../../evil', '%3/abs', 'x/../../../evil2', 'ok.txt', 'sub/../inside.txt']:
    z.writestr(n, 'data of ' + n)
z.close()
t = tarfile.open(%2, 'w')
def add(info, data=b''):
    info.size = len(data)
    t.addfile(info, io.BytesIO(data))
link = tarfile.TarInfo('link'); link.type = tarfile.SYMTYPE; link.linkname = '%3'
add(link)
add(tarfile.TarInfo('link/pwned'), b'through the link')
hard = tarfile.TarInfo('hard'); hard.type = tarfile.LNKTYPE; hard.linkname = '../../../outside/victim'
add(hard)
add(tarfile.TarInfo('plain.txt'), b'plain')
t.close()
)")
            .arg(QLatin1Char('\'') + zip + QLatin1Char('\''), QLatin1Char('\'') + tar + QLatin1Char('\''), outside),
        work));

    {
        TSeen seen;
        T7zRef<I7zInArchive> arc = OpenWith(zip, QStringLiteral("zip"), &seen);
        arc->ExtractTo(dest);
        auto *impl = static_cast<T7zInArchive *>(arc.Get());
        // The three are "../../evil", the absolute path and "x/../../../evil2". The name
        // "sub/../inside.txt" also contains "..", but it resolves to a place within the
        // destination and is extracted as "inside.txt".
        EXPECT_EQ(impl->RefusedEntries(), 3);
        // A refused entry is not skipped silently: each one also reaches the progress callback as
        // a data error.
        EXPECT_EQ(seen.Results.count(NExtOperationResult::kDataError), 3) << ::testing::PrintToString(seen.Results);
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/ok.txt")), "data of ok.txt");
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/inside.txt")), "data of sub/../inside.txt");
    }
    {
        TSeen seen;
        T7zRef<I7zInArchive> arc = OpenWith(tar, QStringLiteral("tar"), &seen);
        arc->ExtractTo(dest);
        struct stat st
        {
        };
        // lstat is needed here, because stat would follow a link and could report the type of its
        // target.
        ASSERT_EQ(::lstat(ToNativePath(dest + QStringLiteral("/link")).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "a link entry becomes a plain file";
        ASSERT_EQ(::lstat(ToNativePath(dest + QStringLiteral("/hard")).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/plain.txt")), "plain");
        // link/pwned cannot be written below a plain file: an error result.
        EXPECT_FALSE(seen.Results.isEmpty());
    }
    EXPECT_EQ(Contents(outside), QStringList());
    // Builds the expected listing from the destination's own contents, so "/ok.txt" becomes
    // "/dest/ok.txt". Anything written next to the destination appears only on the left side and
    // breaks the equality.
    EXPECT_EQ(
        Contents(work + QStringLiteral("/a/b")), QStringList({QStringLiteral("/dest")}) + [&] {
            QStringList l;
            for (const QString &c : Contents(dest))
                l << QStringLiteral("/dest") + c;
            return l;
        }());
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/evil")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/a/evil")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/evil2")));
}

// File names are bytes on Unix and need not be valid UTF-8. The test follows such names from the
// archive through QString and back to the bytes on disk.
TEST_F(T7zInArchiveTest, NamesThatAreNotUtf8RoundTrip)
{
    const QString work = FCorpus.NewFolder(QStringLiteral("bytes"));
    const QString tar = work + QStringLiteral("/latin1.tar");
    ASSERT_TRUE(RunPython(QStringLiteral(R"(
import tarfile, io
t = tarfile.open('%1', 'w', format=tarfile.GNU_FORMAT, encoding='utf-8', errors='surrogateescape')
for name in ['caf\udce9.txt', 'dir\udcff/inner.txt', 'ok-\u00e9.txt']:
    info = tarfile.TarInfo(name); data = name.encode('utf-8', 'surrogateescape'); info.size = len(data)
    t.addfile(info, io.BytesIO(data))
t.close()
)")
                              .arg(tar),
                          work));
    TSeen seen;
    T7zRef<I7zInArchive> arc = OpenWith(tar, QStringLiteral("tar"), &seen);
    QList<QByteArray> names;
    // Compares bytes and not QStrings, so a replacement character put in by a lossy conversion
    // would show.
    for (uint32_t i = 0; i < arc->NumberOfItems(); ++i)
        names << ToNativePath(arc->ItemPath(i));
    EXPECT_EQ(names, QList<QByteArray>({"caf\xe9.txt", "dir\xff/inner.txt", "ok-\xc3\xa9.txt"}));
    const QString dest = FCorpus.NewFolder(QStringLiteral("bytes-out"));
    arc->ExtractTo(dest);
    for (const QByteArray &n : names)
        EXPECT_EQ(ReadFile(dest + QLatin1Char('/') + FromNativePath(n)), n) << n.toStdString();
    // QTemporaryDir cannot remove names that are not UTF-8.
    NativeRemoveTree(dest);
}

// The archive class shares its interface with the server classes. Calls that only make sense for a
// server must throw an E7zError with a fixed text, which is compared word for word.
TEST_F(T7zInArchiveTest, ArchiveObjectsRefuseTheServerOperations)
{
    T7zRef<I7zInArchive> arc = CreateInArchive(LibPath(), ClassOf(QStringLiteral("zip")));
    QString folder = QStringLiteral("stale");
    QStringList log;
    // The settings record belongs to the server classes; it is never read.
    alignas(16) char settingsStandIn[16] = {};
    // Each row pairs the exact message with the call that must raise it. The calls capture folder
    // and log by reference, so both have to outlive the table.
    const struct
    {
        const char *text;
        std::function<void()> call;
    } refusals[] = {
        {"OpenFTP not implemented in T7zInArchive. Use TFTPInArchive.",
         [&] { arc->OpenFTP(*reinterpret_cast<TFTPSettings *>(settingsStandIn), log); }},
        {"FTPListPath not implemented in T7zInArchive. Use TFTPInArchive.", [&] { arc->FTPListPath({}, folder); }},
        {"FTPCurrentDir not implemented in T7zInArchive. Use TFTPInArchive.", [&] { arc->FTPCurrentDir(); }},
        {"FTPPathExists not implemented in T7zInArchive. Use TFTPInArchive.", [&] { arc->FTPPathExists({}); }},
        {"Back not implemented in T7zInArchive. Use TFTPInArchive.", [&] { arc->Back(folder); }},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.text);
        // Set again before each call, so an emptied string can only come from the call under test
        // and not from the row before.
        folder = QStringLiteral("stale");
        try {
            r.call();
            // Reached only when the call returned normally. It records the failure without leaving
            // the test, so the other rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const E7zError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(r.text));
        }
        // These two calls return a folder through their parameter and must empty it even though
        // they throw, so a caller does not go on with an old path.
        if (QByteArray(r.text).startsWith("FTPListPath") || QByteArray(r.text).startsWith("Back")) {
            EXPECT_TRUE(folder.isEmpty());
        }
    }
    // Not every server call is refused: asking for the last result gives an empty string, and
    // clearing the cache returns without an exception.
    EXPECT_EQ(arc->GetLastResult(), QString());
    arc->FTPClearCache();
}

TEST_F(T7zInArchiveTest, UpdaterAndPropertiesOfAnOpenedArchive)
{
    TSeen seen;
    T7zRef<I7zInArchive> arc = OpenWith(FCorpus.Make(QStringLiteral("7z")), QStringLiteral("7z"), &seen);
    // Zeroed first, then tagged as an unsigned 32-bit value; the tag has to match the member that
    // is set, since the receiver uses it to choose the field to read.
    PROPVARIANT threads{};
    threads.vt = VT_UI4;
    threads.ulVal = 1;
    EXPECT_NO_THROW(arc->SetPropertie(QStringLiteral("mt"), threads));
    T7zRef<IOutArchive> out = T7zRef<IOutArchive>::Adopt(arc->CreateIOutArchive());
    ASSERT_TRUE(bool(out));
    uint32_t timeType = 99;
    EXPECT_EQ(out->GetFileTimeType(&timeType), S_OK);

    // A read-only format offers no updater.
    T7zRef<I7zInArchive> isoArc = CreateInArchive(LibPath(), ClassOf(QStringLiteral("Iso")));
    try {
        isoArc->CreateIOutArchive();
        ADD_FAILURE() << "no exception";
    } catch (const E7zError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot create updater"));
    }
}
