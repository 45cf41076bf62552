// Writing archives through the real 7z.so and checking them with the 7z
// command: the batch rules, every writable format from a fixture tree, the
// method settings, encryption, updates of an existing archive, and Unix
// modes and times surviving a round trip.
#include "vfs/sevenzip/u7zOutArchive.h"

#include "ArchiveCorpus.h"
#include "HandleStreamFiles.h"
#include "TestSupport.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace testsupport;

namespace {

QString LibPath()
{
    return Default7zLibraryPath();
}

// Asks the library for its own format list and compares names exactly, case included. An unknown
// name is recorded as a failure and GUID_NULL is returned, since a gtest ASSERT cannot be used in
// a function that returns a value.
GUID ClassOf(const QString &formatName)
{
    T7zArchive lib(LibPath());
    for (const T7zFormatInfo &f : lib.Formats())
        if (f.Name == formatName)
            return f.ClassID;
    ADD_FAILURE() << "no format " << formatName.toStdString();
    return GUID_NULL;
}

// An even number of seconds, so a format that stores times in steps of two seconds can still hold
// it exactly.
constexpr time_t kFixedTime = 1600000000; // 2020-09-13

// Access and modification time both get the fixed value. The owner may set explicit times even on
// a file without write permission, so setting the mode first does no harm for 0444. A failed
// ASSERT leaves only this function, and the caller goes on.
void Touch(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    struct utimbuf t
    {
        kFixedTime, kFixedTime
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &t), 0);
}

// The tree every format is made from: empty folder, dot-folder, dot-file,
// a name without extension, a UTF-8 name, a nested folder.
void MakeTree(const QString &root)
{
    QDir().mkpath(root + "/empty");
    QDir().mkpath(root + "/.git");
    QDir().mkpath(root + "/sub/deep");
    WriteFile(root + "/a.txt", "hello\n");
    WriteFile(root + "/noext", "#!/bin/sh\necho hi\n");
    WriteFile(root + "/.hidden", "h");
    WriteFile(root + "/.git/config", "[core]\n");
    WriteFile(root + QString::fromUtf8("/sub/Größe.txt"), QByteArray(5000, 'g'));
    WriteFile(root + "/sub/deep/x.bin", QByteArray(70000, '\x07'));
    // Modes and times come after all writing: a later write would move the modification time, and
    // the 0444 file could no longer be opened for writing by an ordinary user.
    Touch(root + "/a.txt", 0640);
    Touch(root + "/noext", 0755);
    Touch(root + "/.hidden", 0600);
    Touch(root + "/.git/config", 0644);
    Touch(root + QString::fromUtf8("/sub/Größe.txt"), 0444);
    Touch(root + "/sub/deep/x.bin", 0664);
}

// Must match the files MakeTree writes, as paths relative to its root. The empty folder is not in
// the list, so tests that care about it check it separately. The list's length also serves as the
// expected number of file results in the progress test.
const QStringList kTreeFiles = {"a.txt",         "noext", ".hidden", ".git/config", QString::fromUtf8("sub/Größe.txt"),
                                "sub/deep/x.bin"};

QStringList PathsOf(const QList<TSltEntry> &entries)
{
    QStringList out;
    for (const TSltEntry &e : entries)
        out << e.Path;
    return out;
}

QString SltText(const QString &archive, const QString &password = {})
{
    // Standard output and error are joined and the exit code is ignored, so a listing that fails
    // still returns text that can be searched. With no password a -p switch with a value is passed
    // all the same, which keeps 7z from stopping to prompt for one.
    QStringList args{"l", "-slt", archive};
    args << (password.isEmpty() ? QStringLiteral("-p-") : "-p" + password);
    const TRunResult r = Run("7z", args);
    return QString::fromUtf8(r.StdOut) + QString::fromUtf8(r.StdErr);
}

bool TestWith7z(const QString &archive, const QString &password = {})
{
    QStringList args{"t", archive};
    args << (password.isEmpty() ? QStringLiteral("-p-") : "-p" + password);
    // 7z returns 0 only for a run without warnings or errors, so a mere warning counts as a
    // failure here too.
    return Run("7z", args).ExitCode == 0;
}

// A writer for format, filled from root with every file, then saved.
void Create(const QString &format, const QString &root, const QString &dest,
            const std::function<void(I7zOutArchive &)> &setup = {})
{
    T7zRef<I7zOutArchive> out = CreateOutArchive(LibPath(), ClassOf(format));
    // Calling an empty std::function would throw, hence the test. Settings and password go in here
    // because SaveToFile does the writing with whatever is set by then.
    if (setup)
        setup(*out.Get());
    // The empty packed path puts the entries at the top of the archive, and true takes in the
    // subfolders.
    out->AddFiles(root, {}, "*.*", true);
    out->SaveToFile(dest);
}

// The tree sits in a subfolder of the temporary folder, so archives and extracted copies can be
// placed beside it without being packed themselves.
class OutArchiveTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Root() const { return Dir.path() + "/tree"; }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        MakeTree(Root());
    }
    // Read-only files would stop the temporary folder's removal.
    void TearDown() override { testsupport::Run("chmod", {"-R", "u+w", Dir.path()}); }
};

} // namespace

// --- batch rules (no writing) ---

TEST_F(OutArchiveTest, BatchTraverseIncludesDotEntriesNamesWithoutDotAndEmptyFolders)
{
    T7zRef<I7zOutArchive> out = CreateOutArchive(LibPath());
    // The batch list is read through the concrete class; the reference in out keeps the object
    // alive.
    auto *impl = static_cast<T7zOutArchive *>(out.Get());
    out->AddFiles(Root(), "pk", "*.*", true);
    QStringList packed;
    for (const T7zBatchItem *item : impl->BatchList())
        packed << item->PackedPath + (item->IsFolder ? "|D" : "");
    packed.sort();
    QStringList expected;
    for (const QString &f : kTreeFiles)
        expected << "pk/" + f;
    // Only the empty folder has an item of its own. Folders such as sub and .git show up just as
    // part of their files' paths.
    expected << "pk/empty|D";
    expected.sort();
    EXPECT_EQ(packed, expected);
    // The file sizes in the order MakeTree writes them, 75032 bytes together; the folder item adds
    // nothing.
    EXPECT_EQ(out->VolumeFileInBatch(), 6 + 18 + 1 + 7 + 5000 + 70000);
    for (const T7zBatchItem *item : impl->BatchList())
        EXPECT_TRUE(item->Modification == TModifications({mtData, mtProperties}));
}

TEST_F(OutArchiveTest, BatchEmptyFolderAndWildcards)
{
    T7zRef<I7zOutArchive> out = CreateOutArchive(LibPath());
    auto *impl = static_cast<T7zOutArchive *>(out.Get());
    EXPECT_EQ(out->VolumeFileInBatch(), 0);

    // An empty folder gives one folder item: empty path, or packed path + "/".
    out->AddFiles(Root() + "/empty", {}, "*.*", true);
    ASSERT_EQ(out->BatchCount(), 1);
    EXPECT_TRUE(impl->BatchList()[0]->IsFolder);
    EXPECT_EQ(impl->BatchList()[0]->PackedPath, QString());
    // Without clearing, the next count would include the items of the call before.
    out->ClearBatch();
    out->AddFiles(Root() + "/empty", "p", "*.*", true);
    ASSERT_EQ(out->BatchCount(), 1);
    EXPECT_EQ(impl->BatchList()[0]->PackedPath, QString("p/"));
    out->ClearBatch();

    // Several wildcards, no recursion; a folder without matches is one folder item.
    out->AddFiles(Root(), {}, "\"*.txt\";noe*", false);
    QStringList names;
    for (const T7zBatchItem *item : impl->BatchList())
        names << item->PackedPath;
    names.sort();
    EXPECT_EQ(names, QStringList({"a.txt", "noext"}));
    out->ClearBatch();
    out->AddFiles(Root(), {}, "*.none", false);
    ASSERT_EQ(out->BatchCount(), 1);
    EXPECT_TRUE(impl->BatchList()[0]->IsFolder);
    out->ClearBatch();

    // A path that does not exist is passed over without an exception and adds no item.
    out->AddFile(Root() + "/missing", "missing");
    EXPECT_EQ(out->BatchCount(), 0);
    out->AddFile(Root() + "/a.txt", "x/a.txt");
    ASSERT_EQ(out->BatchCount(), 1);
    EXPECT_EQ(impl->BatchList()[0]->size, 6u);
    // The upper 16 bits of the attributes carry the Unix mode, file type included: for a regular
    // file with 0640 that is 0x81A0.
    EXPECT_EQ(impl->BatchList()[0]->Attributes >> 16, uint32_t(S_IFREG | 0640));
}

// Each helper appends one property and does not replace an earlier one, so four calls fill indexes
// 0 to 3 in call order. Switches travel as the texts ON and OFF, the level as a number.
TEST_F(OutArchiveTest, PropertiesAreTextOnOffAndLimited)
{
    T7zRef<I7zOutArchive> out = CreateOutArchive(LibPath());
    auto *impl = static_cast<T7zOutArchive *>(out.Get());
    SetBooleanProperty(*out.Get(), "HE", true);
    SevenZipEncryptHeaders(*out.Get(), false);
    SetCompressionLevel(*out.Get(), NCompressLevel::kUltra);
    SevenZipSetCompressionMethod(*out.Get(), NCompressMethodID::kPPMdZip);
    ASSERT_EQ(impl->PropLen(), 4);
    EXPECT_EQ(impl->PropertyValue(0).vt, VT_BSTR);
    EXPECT_EQ(BstrToQString(impl->PropertyValue(0).bstrVal), QString("ON"));
    EXPECT_EQ(BstrToQString(impl->PropertyValue(1).bstrVal), QString("OFF"));
    EXPECT_EQ(impl->PropertyName(2), QString("X"));
    EXPECT_EQ(impl->PropertyValue(2).vt, VT_UI4);
    EXPECT_EQ(impl->PropertyValue(2).ulVal, 9u);
    // The method is stored under the name 0, the same prefix the later tests put before settings
    // of that method, as in 0d or 0mem.
    EXPECT_EQ(impl->PropertyName(3), QString("0"));
    EXPECT_EQ(BstrToQString(impl->PropertyValue(3).bstrVal), QString("PPMD"));
    // Four slots are taken, so the loop fills the rest up to kMaxProperties and the next call is
    // the first one too many.
    for (int i = 4; i < T7zOutArchive::kMaxProperties; ++i)
        SetMultiThreading(*out.Get(), 1);
    EXPECT_THROW(SetMultiThreading(*out.Get(), 1), std::out_of_range);
}

// --- creating ---

TEST_F(OutArchiveTest, EveryWritableFormatFromTheTree)
{
    for (const QString &format : QStringList{"7z", "zip", "tar", "wim"}) {
        SCOPED_TRACE(format.toStdString());
        // The format name doubles as the extension, so the tar pass leaves out.tar behind, which
        // the second half of the test packs again.
        const QString dest = Dir.path() + "/out." + format;
        Create(format, Root(), dest);
        EXPECT_TRUE(TestWith7z(dest));
        QStringList paths = PathsOf(ListWith7z(dest));
        for (const QString &f : kTreeFiles)
            EXPECT_TRUE(paths.contains(f)) << f.toStdString();
        // Checked apart because kTreeFiles holds files only.
        EXPECT_TRUE(paths.contains("empty"));
        const QString x = Dir.path() + "/x-" + format;
        QDir().mkpath(x);
        ASSERT_TRUE(ExtractWith7z(dest, x));
        // An empty difference is the pass. This goes further than the path checks above, since it
        // looks at what was extracted.
        EXPECT_EQ(DiffTrees(Root(), x), QByteArray());
    }
    // Single-stream compressors take one tar.
    const QString tar = Dir.path() + "/out.tar";
    for (const QString &format : QStringList{"gzip", "bzip2", "xz"}) {
        SCOPED_TRACE(format.toStdString());
        const QString dest = Dir.path() + "/single." + format;
        T7zRef<I7zOutArchive> out = CreateOutArchive(LibPath(), ClassOf(format));
        // One file is added by name, as these formats hold a single stream and cannot take the
        // tree.
        out->AddFile(tar, "out.tar");
        out->SaveToFile(dest);
        EXPECT_TRUE(TestWith7z(dest));
        const QString x = Dir.path() + "/s-" + format;
        QDir().mkpath(x);
        ASSERT_TRUE(ExtractWith7z(dest, x));
        // The bzip2 and xz formats store no file name, so the test does not rely on what 7z calls
        // the result and reads the one file it finds.
        const QStringList files = QDir(x).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(ReadFile(x + "/" + files[0]), ReadFile(tar));
    }
}

TEST_F(OutArchiveTest, ModesAndTimesSurviveARoundTrip)
{
    for (const QString &format : QStringList{"7z", "zip", "tar"}) {
        SCOPED_TRACE(format.toStdString());
        const QString dest = Dir.path() + "/m." + format;
        Create(format, Root(), dest);
        const QString x = Dir.path() + "/mx-" + format;
        QDir().mkpath(x);
        // 7z x applies the umask; without one every mode must come back.
        const mode_t oldMask = ::umask(0);
        // The result is kept until the old mask is back. An ASSERT straight on the call would
        // return at once and leave the whole process, later tests included, with a mask of 0.
        const bool extracted = ExtractWith7z(dest, x);
        ::umask(oldMask);
        ASSERT_TRUE(extracted);
        for (const QString &f : kTreeFiles) {
            struct stat a
            {
            }, b{};
            ASSERT_EQ(::stat(QFile::encodeName(Root() + "/" + f).constData(), &a), 0);
            ASSERT_EQ(::stat(QFile::encodeName(x + "/" + f).constData(), &b), 0) << f.toStdString();
            // The mask drops the file type and compares the permission bits together with setuid,
            // setgid and sticky.
            EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << f.toStdString();
            EXPECT_EQ(b.st_mtime, kFixedTime) << f.toStdString();
        }
    }
}

TEST_F(OutArchiveTest, MethodSettingsShowInTheListing)
{
    struct Case
    {
        const char *format;
        std::function<void(I7zOutArchive &)> setup;
        const char *method; // expected in a "Method = " line
    };
    const QList<Case> cases = {
        {"7z",
         [](I7zOutArchive &a) {
             SevenZipSetCompressionMethod(a, NCompressMethodID::kLZMA);
             // The dictionary size is given in bytes and listed as a power of two: 32768 is 2 to
             // the 15th, hence LZMA:15.
             SetPWideCharProperty(a, "0d", "32768B");
         },
         "LZMA:15"},
        {"7z",
         [](I7zOutArchive &a) {
             SevenZipSetCompressionMethod(a, NCompressMethodID::kPPMd);
             // The memory size is listed as a power of two as well: 1048576 is 2 to the 20th,
             // hence mem20, and the order 8 becomes o8.
             SetPWideCharProperty(a, "0mem", "1048576B");
             SetCardinalProperty(a, "0o", 8);
         },
         "PPMD:o8:mem20"},
        {"7z", [](I7zOutArchive &a) { SevenZipSetCompressionMethod(a, NCompressMethodID::kBZip2); }, "BZip2"},
        {"zip", [](I7zOutArchive &a) { SetCompressionMethod(a, NCompressMethodID::kDeflate); }, "Deflate"},
        {"zip", [](I7zOutArchive &a) { SetCompressionMethod(a, NCompressMethodID::kBZip2); }, "BZip2"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        // The counter keeps cases with the same format from writing to the same file.
        const QString dest = Dir.path() + QString("/meth%1.").arg(n++) + c.format;
        Create(c.format, Root(), dest, c.setup);
        EXPECT_TRUE(TestWith7z(dest));
        // This matches the beginning of the method text, so further details after it on the line
        // do not matter.
        EXPECT_TRUE(SltText(dest).contains(QString("Method = ") + c.method)) << SltText(dest).toStdString();
    }
}

TEST_F(OutArchiveTest, EncryptionZipCryptoAesAndHiddenHeaders)
{
    const QString zc = Dir.path() + "/zc.zip", aes = Dir.path() + "/aes.zip", he = Dir.path() + "/he.7z";
    // A password alone gives ZipCrypto for zip; the em property in the next archive switches it to
    // AES.
    Create("zip", Root(), zc, [](I7zOutArchive &a) { a.SetPassword("Secret"); });
    Create("zip", Root(), aes, [](I7zOutArchive &a) {
        a.SetPassword("Secret");
        SetPWideCharProperty(a, "em", "AES256");
    });
    Create("7z", Root(), he, [](I7zOutArchive &a) {
        a.SetPassword("Secret");
        SevenZipEncryptHeaders(a, true);
    });
    EXPECT_TRUE(SltText(zc, "Secret").contains("Method = ZipCrypto Deflate"));
    EXPECT_TRUE(SltText(aes, "Secret").contains("Method = AES-256 Deflate"));
    // A wrong password has to fail, which shows that the data is encrypted and not merely labelled
    // so.
    EXPECT_FALSE(TestWith7z(zc, "Wrong"));
    EXPECT_TRUE(TestWith7z(aes, "Secret"));
    EXPECT_TRUE(TestWith7z(he, "Secret"));
    // With encrypted headers the names are hidden too, so a listing without the right password
    // must not show any trace of a.txt.
    EXPECT_FALSE(SltText(he).contains("a.txt"));
    EXPECT_TRUE(SltText(he, "Secret").contains("Path = a.txt"));
    EXPECT_TRUE(SltText(he, "Secret").contains("7zAES"));
}

// --- updating ---

namespace {

// Opens archive, runs change on a writer made from it, writes into temp and
// moves it over the archive.
void Update(const QString &archive, const QString &format,
            const std::function<void(T7zInArchive &, I7zOutArchive &, THandleStream *)> &change)
{
    // The old archive is still being read while the new one is written, so the result cannot go
    // straight over it. A name beside the archive keeps the rename on one file system.
    const QString temp = archive + ".new";
    {
        // The inner scope releases reader and writer before the rename below.
        T7zRef<I7zInArchive> in = CreateInArchive(LibPath(), ClassOf(format));
        in->OpenFile(archive);
        // 7-Zip updates an archive through the output interface of the very object that has it
        // open, so the writer is built from this one and not from a fresh class ID.
        T7zRef<IOutArchive> lib = T7zRef<IOutArchive>::Adopt(in->CreateIOutArchive());
        T7zRef<I7zOutArchive> out = CreateOutArchiveFromInArchive(LibPath(), lib.Get());
        // The new stream passes to the update call made inside change, which frees it; the
        // callbacks must not delete it themselves.
        change(*static_cast<T7zInArchive *>(in.Get()), *out.Get(), testsupport::NewFileStream(temp));
        // Closed only after change has run, because entries that are kept are copied from the open
        // archive during writing.
        in->Close();
    }
    ASSERT_TRUE(NativeRename(temp, archive));
}

} // namespace

// The three updates work on the same archive, one after another, so the later ones rely on the
// names the earlier ones left.
TEST_F(OutArchiveTest, UpdateAddRenameDelete)
{
    for (const QString &format : QStringList{"7z", "zip"}) {
        SCOPED_TRACE(format.toStdString());
        const QString arc = Dir.path() + "/u." + format;
        Create(format, Root(), arc);
        const int before = int(ListWith7z(arc).size());

        // Add: nil slots keep every old entry, a new file goes after them.
        WriteFile(Dir.path() + "/new.txt", "new");
        Update(arc, format, [&](T7zInArchive &in, I7zOutArchive &out, THandleStream *s) {
            T7zBatchList list;
            for (uint32_t i = 0; i < in.GetNumberOfItems(); ++i)
                list << nullptr;
            // With N old entries the new item lands at index N, and the size passed on is N + 1.
            out.AddFileToCustomBatchList(Dir.path() + "/new.txt", "sub/new.txt", list);
            out.AddItems(s, uint32_t(list.size()), list);
            // The update does not take over the batch items, so the caller deletes them. Deleting
            // the null slots does nothing.
            for (T7zBatchItem *item : list)
                delete item;
        });
        QStringList paths = PathsOf(ListWith7z(arc));
        EXPECT_TRUE(paths.contains("sub/new.txt"));
        EXPECT_EQ(paths.size(), before + 1);
        EXPECT_TRUE(TestWith7z(arc));

        // Rename a file and a folder (every entry below the folder).
        Update(arc, format, [&](T7zInArchive &in, I7zOutArchive &out, THandleStream *s) {
            // Slot i has to describe entry i of the archive, so an unchanged entry gets a null and
            // is not left out.
            T7zBatchList list;
            for (uint32_t i = 0; i < in.GetNumberOfItems(); ++i) {
                const QString p = in.GetItemPath(i);
                QString np;
                // The slash in the prefix test keeps out names that merely begin with sub.
                // Dropping three characters turns sub/deep/x.bin into moved/deep/x.bin and sub
                // itself into moved.
                if (p == "a.txt")
                    np = "b.txt";
                else if (p == "sub" || p.startsWith("sub/"))
                    np = "moved" + p.mid(3);
                if (np.isEmpty()) {
                    list << nullptr;
                    continue;
                }
                auto *item = new T7zBatchItem;
                item->PackedPath = np;
                // With mtProperties alone the packed data stays and the properties are written
                // anew, so folder flag, size and attributes are carried over from the old entry.
                // No source file name is needed.
                item->IsFolder = in.GetItemIsFolder(i);
                item->size = in.GetItemSize(i);
                item->Attributes = in.GetItemAttributes(i);
                item->LastWriteTime = UnixTimeToFileTime(kFixedTime, 0);
                item->Modification = {mtProperties};
                list << item;
            }
            out.RenameItem(s, uint32_t(list.size()), list);
            qDeleteAll(list);
        });
        paths = PathsOf(ListWith7z(arc));
        EXPECT_TRUE(paths.contains("b.txt"));
        EXPECT_FALSE(paths.contains("a.txt"));
        EXPECT_TRUE(paths.contains(QString::fromUtf8("moved/Größe.txt")));
        EXPECT_TRUE(paths.contains("moved/deep/x.bin"));
        EXPECT_FALSE(paths.contains("sub/deep/x.bin"));
        EXPECT_TRUE(TestWith7z(arc));

        // Delete "moved" and everything below it: kept items point at their old index.
        Update(arc, format, [&](T7zInArchive &in, I7zOutArchive &out, THandleStream *s) {
            // Unlike the two lists above, this one holds the survivors alone, and the position in
            // it is the new index. With entries 0, 1 and 2 and entry 1 deleted, it has two items
            // that point at 0 and 2.
            T7zBatchList list;
            for (uint32_t i = 0; i < in.GetNumberOfItems(); ++i) {
                const QString p = in.GetItemPath(i);
                if (p == "moved" || p.startsWith("moved/"))
                    continue;
                auto *item = new T7zBatchItem;
                item->Modification = {mtKeepAfterDelete};
                item->IndexBeforeDelete = i;
                list << item;
            }
            out.DeleteItems(s, uint32_t(list.size()), list);
            qDeleteAll(list);
        });
        paths = PathsOf(ListWith7z(arc));
        // The filter looks for the text anywhere in a path, so it catches the folder entry as well
        // as everything below it.
        EXPECT_TRUE(paths.filter("moved").isEmpty()) << paths.join(",").toStdString();
        EXPECT_TRUE(paths.contains("b.txt"));
        EXPECT_TRUE(paths.contains(".git/config"));
        EXPECT_TRUE(TestWith7z(arc));
        const QString x = Dir.path() + "/ux-" + format;
        QDir().mkpath(x);
        ASSERT_TRUE(ExtractWith7z(arc, x));
        // The content must still be that of the former a.txt after three rewrites of the archive.
        EXPECT_EQ(ReadFile(x + "/b.txt"), QByteArray("hello\n"));
    }
}

TEST_F(OutArchiveTest, StreamItemsAreNewDataAndUpdateFreesTheOutputStream)
{
    const QString arc = Dir.path() + "/s.7z";
    {
        T7zRef<I7zOutArchive> out = CreateOutArchive(LibPath(), ClassOf("7z"));
        WriteFile(Dir.path() + "/src.bin", "stream data");
        const FILETIME ft = UnixTimeToFileTime(kFixedTime, 0);
        // The stream is passed as owned, so the test does not free it. The times and the path
        // inside the archive are given by hand and not read from src.bin.
        out->AddStream(THandleStream::OpenRead(Dir.path() + "/src.bin"), soOwned, 0x20, ft, ft, "in/s.bin", false,
                       false);
        out->SaveToFile(arc);
    }
    const QString x = Dir.path() + "/sx";
    QDir().mkpath(x);
    ASSERT_TRUE(ExtractWith7z(arc, x));
    EXPECT_EQ(ReadFile(x + "/in/s.bin"), QByteArray("stream data"));

    // A failing update still frees the stream it was given.
    const int live = g7zLiveObjects.load();
    {
        // The block drops its references to reader and writer before the live count is compared
        // with the one taken above.
        T7zRef<I7zInArchive> in = CreateInArchive(LibPath(), ClassOf("7z"));
        in->OpenFile(arc);
        T7zRef<IOutArchive> lib = T7zRef<IOutArchive>::Adopt(in->CreateIOutArchive());
        T7zRef<I7zOutArchive> out = CreateOutArchiveFromInArchive(LibPath(), lib.Get());
        T7zBatchList list;
        auto *item = new T7zBatchItem;
        // The source file is missing, so the update can only fail once it needs the new data.
        item->FileName = Dir.path() + "/does-not-exist";
        item->PackedPath = "gone.txt";
        item->size = 10;
        item->Modification = {mtData, mtProperties};
        // The archive holds one entry, kept by the null in slot 0; the new item follows in slot 1,
        // which makes the count 2.
        list << nullptr << item;
        // The output stream is made inside the call and the test keeps no pointer to it. If the
        // failing update did not free it, the live count would stay higher.
        EXPECT_THROW(out->AddItems(testsupport::NewFileStream(Dir.path() + "/s.new"), 2, list), E7zError);
        qDeleteAll(list);
        in->Close();
    }
    EXPECT_EQ(g7zLiveObjects.load(), live);
}

TEST_F(OutArchiveTest, DestinationCallbackAndProgress)
{
    // Both callbacks get this object through their untyped first argument, since the lambdas
    // capture nothing. Total starts at -1, so a total that is never reported differs from one of
    // zero.
    struct TLog
    {
        int64_t Total = -1;
        QList<int64_t> Results;
        int DestCalls = 0;
    } log;
    T7zRef<I7zOutArchive> out = CreateOutArchive(LibPath(), ClassOf("zip"));
    out->AddFiles(Root(), {}, "*.*", true);
    // No stream from the callback: nothing is written.
    out->SetGetResultingArchiveStreamCallBack(&log, [](void *s, const QString &, bool) -> THandleStream * {
        ++static_cast<TLog *>(s)->DestCalls;
        return nullptr;
    });
    // Getting no stream is not an error: the call returns normally, having asked once.
    out->SaveToFile(Dir.path() + "/none.zip");
    EXPECT_EQ(log.DestCalls, 1);
    EXPECT_FALSE(QFile::exists(Dir.path() + "/none.zip"));

    // With the callback removed, SaveToFile creates the named file itself. The batch is still
    // filled, so the same writer can save again.
    out->SetGetResultingArchiveStreamCallBack(nullptr, nullptr);
    out->SetProgressCallback(&log, [](void *s, bool total, int64_t value) -> HRESULT {
        auto *l = static_cast<TLog *>(s);
        // One callback carries three kinds of news: the total when the flag is set, a file's
        // result when the value is negative, and otherwise plain progress, which is ignored here.
        if (total)
            l->Total = value;
        else if (value < 0)
            l->Results << value;
        return S_OK;
    });
    out->SaveToFile(Dir.path() + "/p.zip");
    EXPECT_TRUE(TestWith7z(Dir.path() + "/p.zip"));
    // The total must cover at least the bytes of the batch; it may be larger.
    EXPECT_GE(log.Total, out->VolumeFileInBatch());
    // One result per file written, each "OK" (encoded -(0 + 1)).
    EXPECT_EQ(log.Results.size(), kTreeFiles.size());
    EXPECT_EQ(log.Results.count(-1), log.Results.size());
}

TEST_F(OutArchiveTest, TarKeepsANameThatIsNotUtf8)
{
    // The byte 0xff never occurs in valid UTF-8 and would not survive a QString, so the path is
    // put together and the file created from raw bytes.
    const QByteArray nativeRoot = QFile::encodeName(Root());
    ASSERT_TRUE(WriteFileBytes(nativeRoot + "/bad\xff.bin", "raw"));
    const QString dest = Dir.path() + "/raw.tar";
    Create("tar", Root(), dest);
    // Literal quoting makes tar print the name's bytes as they are; otherwise it would show the
    // odd byte as an escape.
    const TRunResult r = testsupport::Run("tar", {"--quoting-style=literal", "-tf", dest});
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.StdOut.split('\n').contains(QByteArray("bad\xff.bin"))) << r.StdOut.toHex().toStdString();
    ::unlink((nativeRoot + "/bad\xff.bin").constData()); // QDir cannot remove it
}
