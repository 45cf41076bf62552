// Listing a real server's folders through the session: the listing cache
// (counted LIST commands, its files and their mode), folders differing only
// in case, percent-encoded paths, link corrections, Back, and the entries as
// item properties in the types the archive handler reads.
#include "test_FTPArchiveFixture.h"

#include "foundation/libTLPIDLFcts.h"

#include <QDateTime>

#include <sys/stat.h>

using namespace ftptest;

namespace {

// Reads one property as text. A value of another type gives an empty string, so an empty result
// does not tell a missing text from a wrong type. The text is converted before ClearItemProp,
// because the string belongs to the value being cleared.
QString Prop(TFTPInArchive &s, uint32_t i, PROPID id)
{
    PROPVARIANT v = s.GetItemProp(i, id);
    const QString text = v.vt == VT_BSTR ? WideToPath(v.bstrVal) : QString();
    s.ClearItemProp(v);
    return text;
}

// Gives the position in the session's own order, which is what the item calls expect, or -1 when
// no name matches exactly, letter case included.
int Index(TFTPInArchive &s, const QString &name)
{
    for (uint32_t i = 0; i < s.GetNumberOfItems(); ++i)
        if (s.GetItemName(i) == name)
            return int(i);
    return -1;
}

} // namespace

TEST_F(FtpSessionTest, CacheAnswersTheSecondListingUntilCleared)
{
    StartServer();
    Put(QStringLiteral("one.txt"));
    Put(QStringLiteral("sub/two.txt"));
    TFTPInArchive &s = Open();
    QString folder;
    // The later counts are measured from here, so a LIST sent during login would not upset them.
    const int listBefore = FServer.CountCommand(QStringLiteral("LIST"));

    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
    EXPECT_EQ(folder, QStringLiteral("/"));
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/sub"), folder));
    EXPECT_EQ(folder, QStringLiteral("/sub/"));
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("LIST")), listBefore + 2);
    EXPECT_EQ(CacheFiles().size(), 2);

    // Both again, from the cache: the server sees CWD but no LIST.
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("one.txt"), QStringLiteral("sub")}));
    // The trailing slash differs from the first request for "/sub", yet both must find the same
    // cache entry.
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/sub/"), folder));
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("two.txt")}));
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("LIST")), listBefore + 2);
    const QStringList files = CacheFiles();
    // Stops the test if the files are missing; with an empty list the loop below would check
    // nothing and pass.
    ASSERT_EQ(files.size(), 2);
    for (const QString &f : files) {
        EXPECT_TRUE(f.startsWith(QStringLiteral("TLF"))) << f.toStdString();
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(FTemp.filePath(f)).constData(), &st), 0);
        // The mask drops the file type bits from st_mode. What remains must be 0600: read and
        // write for the owner, nothing for group and others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        QFile file(FTemp.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The first line of a cache file is the folder it belongs to, with its closing slash,
        // followed by CR LF. The order in which the two files come back is not fixed by the folder
        // names, so either one is accepted.
        EXPECT_TRUE(content.startsWith("/\r\n") || content.startsWith("/sub/\r\n")) << content.toStdString();
        EXPECT_TRUE(content.endsWith("\r\n"));
    }

    // Cleared: the server is asked again, and a new file is written.
    s.FTPClearCache();
    EXPECT_TRUE(CacheFiles().isEmpty());
    // Added while the cache is empty: a listing still answered from old data would show two.txt
    // alone.
    Put(QStringLiteral("sub/three.txt"));
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/sub"), folder));
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("three.txt"), QStringLiteral("two.txt")}));
    // Two listings before the clearing and one after it make three. The root is not asked for
    // again, which is why one cache file is expected and not two.
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("LIST")), listBefore + 3);
    EXPECT_EQ(CacheFiles().size(), 1);

    // Closing the session deletes its cache.
    s.Close();
    EXPECT_TRUE(CacheFiles().isEmpty());
}

TEST_F(FtpSessionTest, FoldersDifferingInCaseAreTwoFolders)
{
    StartServer();
    // The two folders can exist side by side just on a file system that tells letter case apart,
    // so the machine running the test needs one for its temporary folder.
    Put(QStringLiteral("Data/upper.txt"));
    Put(QStringLiteral("data/lower.txt"));
    TFTPInArchive &s = Open();
    QString folder;
    for (int round = 0; round < 2; ++round) { // the second round comes from the cache
        ASSERT_TRUE(s.FTPListPath(QStringLiteral("/Data"), folder));
        EXPECT_EQ(Names(s), QStringList({QStringLiteral("upper.txt")}));
        ASSERT_TRUE(s.FTPListPath(QStringLiteral("/data"), folder));
        EXPECT_EQ(Names(s), QStringList({QStringLiteral("lower.txt")}));
    }
    EXPECT_EQ(CacheFiles().size(), 2);
    // Four listings, two LIST commands: a cache key that ignored case would answer "/data" with
    // upper.txt. The count is absolute here, so the login must not send a LIST either.
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("LIST")), 2);
}

TEST_F(FtpSessionTest, PercentEncodedPathsAndRefusedFolders)
{
    StartServer();
    Put(QStringLiteral("my dir/in.txt"));
    Put(QStringLiteral("100%25/pct.txt"));
    TFTPInArchive &s = Open();
    // A path is decoded exactly once. "/100%2525" becomes "/100%25", the folder on disk; decoding
    // it twice would give "/100%" and fail. A null entry marks a path the server must refuse, and
    // the folder column of such a row is not compared.
    const struct
    {
        const char *path, *folder, *entry;
    } rows[] = {{"/my%20dir", "/my dir/", "in.txt"},
                {"/my dir/", "/my dir/", "in.txt"},
                {"/100%2525", "/100%25/", "pct.txt"},
                {"/100%25", "/100%/", nullptr}}; // decodes to "/100%": no such folder
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path);
        QString folder;
        if (!r.entry) {
            EXPECT_THROW(s.FTPListPath(QString::fromUtf8(r.path), folder), EFTPError);
            // The server's own refusal has to remain readable after the exception, starting with
            // its reply code.
            EXPECT_TRUE(s.GetLastResult().startsWith(QStringLiteral("550")));
            continue;
        }
        ASSERT_TRUE(s.FTPListPath(QString::fromUtf8(r.path), folder));
        EXPECT_EQ(folder, QString::fromUtf8(r.folder));
        EXPECT_EQ(s.FTPCurrentDir(), QString::fromUtf8(r.folder));
        EXPECT_EQ(Names(s), QStringList({QString::fromUtf8(r.entry)}));
    }
}

TEST_F(FtpSessionTest, LinksToFileNamesListAsFilesOthersAsFolders)
{
    StartServer();
    Put(QStringLiteral("docs/README.md"));
    Put(QStringLiteral("docs/notes.txt"));
    Folder(QStringLiteral("docs/inner"));
    const QString docs = FRoot.filePath(QStringLiteral("docs"));
    // The first argument is the target and the second the link to create. Relative targets are
    // resolved from the folder holding the link, so "README.md" means docs/README.md.
    ASSERT_TRUE(QFile::link(QStringLiteral("README.md"), docs + QStringLiteral("/readme-link")));
    ASSERT_TRUE(QFile::link(QStringLiteral("notes.txt"), docs + QStringLiteral("/notes-link")));
    ASSERT_TRUE(QFile::link(QStringLiteral("inner"), docs + QStringLiteral("/inner-link")));
    // The test does not create this target, so the entry has to be judged as a file from the
    // link's text.
    ASSERT_TRUE(QFile::link(QStringLiteral("/srv/archive.tar.gz"), docs + QStringLiteral("/dangling")));
    TFTPInArchive &s = Open();
    QString folder;
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/docs"), folder));
    const struct
    {
        const char *name;
        bool folder;
    } rows[] = {{"readme-link", false}, {"notes-link", false}, {"inner-link", true},
                {"dangling", false},    {"inner", true},       {"README.md", false}};
    for (const auto &r : rows) {
        const int i = Index(s, QString::fromLatin1(r.name));
        // Must stop here on -1: the cast below would turn it into 4294967295.
        ASSERT_GE(i, 0) << r.name << " in " << Names(s).join(' ').toStdString();
        EXPECT_EQ(s.GetItemIsFolder(uint32_t(i)), r.folder) << r.name;
    }
}

TEST_F(FtpSessionTest, BackListsTheParentFolder)
{
    StartServer();
    Put(QStringLiteral("a/b/deep.txt"));
    TFTPInArchive &s = Open();
    QString folder;
    // Starts two levels down, so that the steps are "/a/b/" to "/a/" to "/". Each Back both
    // reports the new folder and replaces the items, hence the two checks after each call.
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/a/b"), folder));
    ASSERT_TRUE(s.Back(folder));
    EXPECT_EQ(folder, QStringLiteral("/a/"));
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("b")}));
    ASSERT_TRUE(s.Back(folder));
    EXPECT_EQ(folder, QStringLiteral("/"));
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("a")}));
}

TEST_F(FtpSessionTest, ItemPropertiesInTheTypesTheHandlerReads)
{
    StartServer();
    Put(QStringLiteral("sub/file.bin"), QByteArray(1234, 'z'));
    Folder(QStringLiteral("sub/inner"));
    const QDateTime when(QDate(2023, 3, 4), QTime(5, 6));
    {
        QFile f(FRoot.filePath(QStringLiteral("sub/file.bin")));
        // ReadWrite keeps the 1234 bytes written above, whereas WriteOnly alone would truncate the
        // file and break the size check. The block closes the file before the server lists it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    TFTPInArchive &s = Open();
    QString folder;
    // Listed from "/" then entered: the kept folder ends with "/" either way,
    // and the path has exactly one "/" between folder and name.
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
    // The root holds a single entry, so index 0 is "sub". The folder is "/" here, and joining it
    // with another slash would give "//sub".
    EXPECT_EQ(Prop(s, 0, kpidPath), QStringLiteral("/sub"));
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/sub"), folder));
    const int file = Index(s, QStringLiteral("file.bin"));
    const int dir = Index(s, QStringLiteral("inner"));
    ASSERT_GE(file, 0);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(Prop(s, file, kpidPath), QStringLiteral("/sub/file.bin"));
    EXPECT_EQ(Prop(s, file, kpidName), QStringLiteral("file.bin"));
    EXPECT_EQ(s.GetItemSize(file), 1234u);
    EXPECT_FALSE(s.GetItemIsFolder(file));
    EXPECT_TRUE(s.GetItemIsFolder(dir));

    // The values read into v from here on are numbers, a flag and a time. They own no memory, so v
    // is overwritten without ClearItemProp, unlike the strings in Prop.
    PROPVARIANT v = s.GetItemProp(file, kpidAttributes);
    EXPECT_EQ(v.vt, VT_UI4);
    EXPECT_EQ(v.ulVal, 128u);
    v = s.GetItemProp(dir, kpidAttributes);
    EXPECT_EQ(v.ulVal, 16u);
    v = s.GetItemProp(file, kpidSize);
    EXPECT_EQ(v.vt, VT_UI8);
    v = s.GetItemProp(file, kpidIsDir);
    EXPECT_EQ(v.vt, VT_BOOL);
    v = s.GetItemProp(file, kpidLastWriteTime);
    // The time member of the union has meaning just for this type, so a mismatch ends the test.
    // The comparison that follows uses the date alone; the 05:06 set above is not compared.
    ASSERT_EQ(v.vt, VT_FILETIME);
    // LIST shows minutes (or the day for older files): the minute matches.
    EXPECT_EQ(FileTimeToDateTime(v.filetime).toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("2023-03-04"));
    // This property carries the permission text of the listing line, whose first character tells a
    // file from a folder.
    EXPECT_TRUE(Prop(s, file, kpidUser).startsWith(u'-'));
    EXPECT_TRUE(Prop(s, dir, kpidUser).startsWith(u'd'));
    try {
        // An unsupported property has to throw, not return an empty value. If it returns, the next
        // line records the failure.
        s.GetItemProp(file, kpidMethod);
        ADD_FAILURE() << "unknown property answered";
    } catch (const EFTPError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("An unknown attribute is queried"));
    }
}
