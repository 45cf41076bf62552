// The working database: its schema as the sqlite3 shell shows it, names that
// round-trip byte for byte, grouping without regard to case, the date text,
// the transaction rules and the location of the file.
#include "DupTestSupport.h"

#include "dupfinder/uDupDatabase.h"
#include "settings/TrovelanderSetting.h"

#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>

using namespace duptest;

namespace {

// Runs the sqlite3 shell and returns its standard output. If the shell cannot be started or takes
// longer than 30 seconds, a marker text comes back instead, which shows up in the failed
// comparison where an empty string would not tell why.
QString ShellOutput(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("<sqlite3 did not end>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The database has to be a real file here, because a second process, the shell, reads it while the
// engine is still alive. Scanning an empty folder is enough to make the tables.
TEST(DupDatabase, SchemaIsExactlyTheWorkingTables)
{
    QTemporaryDir tmp;
    const QString db = tmp.path() + QStringLiteral("/w.db");
    QDir().mkpath(tmp.path() + QStringLiteral("/empty"));
    TDuplicateFinder engine(db);
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({tmp.path() + QStringLiteral("/empty")}));
    QStringList lines = ShellOutput({db, QStringLiteral(".schema")}).split(u'\n', Qt::SkipEmptyParts);
    // SQLite's own table for AUTOINCREMENT is not part of ours.
    lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("CREATE TABLE sqlite_sequence")); });
    // SQLite keeps the text of a CREATE statement practically as it was written, so this
    // comparison also catches a changed spelling, column order or spacing, such as filename in an
    // index against fileName in the table. Adjacent literals join into one line of shell output.
    const QStringList golden = {
        "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, fullPath TEXT, fileName TEXT COLLATE NOCASE, "
        "fileSize INTEGER, lastModified TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, "
        "hash1kb TEXT, hashFull TEXT, NameAndSizeAreUnique INTEGER, FileSizeIsUnique INTEGER, Hash1kbIsUnique "
        "INTEGER, HashFullIsUnique INTEGER);",
        "CREATE INDEX files_filename_idx ON files (filename);",
        "CREATE INDEX files_filesize_idx ON files (filesize);",
        "CREATE INDEX files_NameAndSizeAreUnique_idx ON files (NameAndSizeAreUnique);",
        "CREATE INDEX files_FileSizeIsUnique_idx ON files (FileSizeIsUnique);",
        "CREATE INDEX files_hash1kb_idx ON files (hash1kb);",
        "CREATE INDEX files_hashFull_idx ON files (hashFull);",
        "CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, folderName TEXT, fullPath TEXT, lastModified "
        "TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, NumberOfSubFoldersDirect "
        "INTEGER, NumberOfFilesDirect INTEGER);",
        "CREATE INDEX files_NumberOfSubFoldersDirect_idx ON folders (NumberOfSubFoldersDirect);",
        "CREATE INDEX files_NumberOfFilesDirect_idx ON folders (NumberOfFilesDirect);",
    };
    EXPECT_EQ(lines, golden);
}

TEST(DupDatabase, ApostropheAndNonUtf8NamesRoundTripByteForByte)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The bytes E9 and FF do not form valid UTF-8 here, so the name can only live in a QString in
    // escaped form; the assertion below makes sure that the test really has such a name.
    const QString odd = FromNativePath(QByteArray("caf\xe9 \xff'x.bin"));
    ASSERT_TRUE(HasEscapedBytes(odd));
    const QStringList names = {QStringLiteral("it's.txt"), QStringLiteral("O'Brien's ''notes''.txt"), odd};
    // All three files get the same 3000 bytes, so the content listing must return them as one
    // group and every name can be checked in one pass.
    const QByteArray content = Bytes(3000, 7);
    for (const QString &n : names)
        Put(root + u'/' + n, content);
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({root}));
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    ASSERT_EQ(engine.ResultList.GetGroupCount(), 1);
    std::set<QString> seen;
    TDuplicateGroup *g = engine.ResultList.GetGroup(0);
    for (int32_t i = 0; i < g->Count(); ++i) {
        const TDuplicateItem *item = g->Items(i);
        seen.insert(item->FileName);
        EXPECT_EQ(item->FullPath, root + u'/' + item->FileName);
        // The path as stored opens the file (no replacement characters).
        struct stat st;
        EXPECT_EQ(::stat(ToNativePath(item->FullPath).constData(), &st), 0) << item->FullPath.toStdString();
    }
    EXPECT_EQ(seen, std::set<QString>(names.begin(), names.end()));
    // The table holds the kernel's bytes, quotes single.
    std::unique_ptr<TSQLiteTable> t = engine.DB()->GetTable("SELECT fileName FROM files WHERE fileName LIKE '%caf%'");
    ASSERT_EQ(t->Count(), 1);
    // Compared as raw bytes, since reading the field as text could hide a change to the two bytes
    // that are not UTF-8.
    EXPECT_EQ(t->FieldAsBytes(0), QByteArray("caf\xe9 \xff'x.bin"));
    // The name is bound as a parameter, so its doubled apostrophes are two characters each and not
    // an SQL escape for one.
    t = engine.DB()->GetTable("SELECT COUNT(*) FROM files WHERE fileName = ?", {QByteArray("O'Brien's ''notes''.txt")});
    EXPECT_EQ(t->FieldAsInteger(0), 1);
    // The temporary folder's own clean-up goes through Qt, which cannot remove the name that is
    // not UTF-8, so the tree is removed here by its native names.
    RemoveTreeNative(root);
}

TEST(DupDatabase, NamesDifferingInCaseFormOneNameAndSizeGroup)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The seeds differ, so the two reports of 100 bytes share name and size but not content: they
    // must be listed by name and must not be listed by content.
    Put(root + QStringLiteral("/a/Report.TXT"), Bytes(100, 1));
    Put(root + QStringLiteral("/b/report.txt"), Bytes(100, 2));
    Put(root + QStringLiteral("/c/REPORT.txt"), Bytes(101, 3)); // other size: a group of its own, unlisted
    Put(root + QStringLiteral("/c/empty.dat"), {});
    Put(root + QStringLiteral("/d/Empty.DAT"), {});
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({root}));
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByName(); }));
    EXPECT_EQ(GroupsOf(engine.ResultList), (TGroupSet{{root + "/a/Report.TXT", root + "/b/report.txt"},
                                                      {root + "/c/empty.dat", root + "/d/Empty.DAT"}}));
    // Counts the files in groups, not the groups or the surplus copies: two reports and two empty
    // files make 4, and the report of 101 bytes is left out.
    EXPECT_EQ(engine.ScanInfo().FoundDupNameAndSize, 4u);
    // Zero-length files are no content candidates: never keyed, never listed.
    ASSERT_TRUE(driver.Run([&] { engine.ListDuplicatesByContent(); }));
    // The two files of 100 bytes differ in content, the one of 101 bytes has a size of its own,
    // and the empty files do not take part, so no group remains.
    EXPECT_EQ(engine.ResultList.GetGroupCount(), 0);
    std::unique_ptr<TSQLiteTable> t = engine.DB()->GetTable(
        "SELECT COUNT(*) FROM files WHERE fileSize = 0 AND (hash1kb IS NOT NULL OR FileSizeIsUnique IS NOT NULL)");
    EXPECT_EQ(t->FieldAsInteger(0), 0);
    ASSERT_TRUE(driver.Run([&] { engine.ListEmptyFiles(); }));
    ASSERT_EQ(engine.ResultList.GetGroupCount(), 1);
    // The empty files share one group whatever their names, and its key is this fixed text.
    EXPECT_EQ(engine.ResultList.Strings(0), QStringLiteral("Empty files"));
    EXPECT_EQ(GroupsOf(engine.ResultList), (TGroupSet{{root + "/c/empty.dat", root + "/d/Empty.DAT"}}));
}

TEST(DupDatabase, LeftoverDatabaseIsDeletedBeforeOpenAndAfterTheEngine)
{
    QTemporaryDir tmp;
    const QString db = tmp.path() + QStringLiteral("/dup.db");
    {
        // The block closes this connection before the engine opens the same path, so the file is a
        // true leftover and not a database in use.
        TSQLiteDatabase old(db);
        for (const QString &s : DupSchemaStatements())
            old.ExecSQL(s.toUtf8());
        // If the engine reused the old file, this row would turn up beside the scanned one and the
        // count of 1 below would fail.
        old.ExecSQL("INSERT INTO files (fullPath, fileName, fileSize) VALUES ('/old/x', 'x', 5)");
    }
    // Written after the old connection has closed, so that SQLite does not handle the file itself.
    // A journal belongs to one database file and must not be left for a new one under the same
    // name.
    Put(db + QStringLiteral("-journal"), "stale");
    Put(tmp.path() + QStringLiteral("/scan/one.txt"), "1");
    {
        TDuplicateFinder engine(db);
        TEngineDriver driver(engine);
        ASSERT_TRUE(driver.Scan({tmp.path() + QStringLiteral("/scan")}));
        std::unique_ptr<TSQLiteTable> t = engine.DB()->GetTable("SELECT fullPath FROM files");
        ASSERT_EQ(t->Count(), 1);
        EXPECT_EQ(t->FieldAsString(0), tmp.path() + QStringLiteral("/scan/one.txt"));
    }
    // The end of the engine leaves the file in place; removing it, together with its journal,
    // takes the separate call below.
    EXPECT_TRUE(QFileInfo::exists(db));
    DeleteDupFinderDB(db);
    EXPECT_FALSE(QFileInfo::exists(db));
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-journal")));
}

TEST(DupDatabase, LocationIsTheMemoryOrTheDataFolder)
{
    QTemporaryDir tmp;
    // The data path is a global setting shared with other tests in this process, so it is saved
    // here and put back at the end. The values assigned in between end with a slash.
    const QString saved = TrovelanderSetting::TLAppDataPath;
    TrovelanderSetting::TLAppDataPath = tmp.path() + u'/';
    EXPECT_EQ(DupFinderDBPath(true), QStringLiteral(":memory:"));
    EXPECT_EQ(DupFinderDBPath(false), tmp.path() + QStringLiteral("/DupFinderDB/duplicate_files.db"));
    // The temporary folder started empty, so asking for the path has also made the folder that is
    // to hold the database.
    EXPECT_TRUE(QFileInfo(tmp.path() + QStringLiteral("/DupFinderDB")).isDir());
    // A file where the folder must be: the folder cannot be made.
    Put(tmp.path() + QStringLiteral("/blocked/DupFinderDB"), "x");
    TrovelanderSetting::TLAppDataPath = tmp.path() + QStringLiteral("/blocked/");
    EXPECT_THROW(DupFinderDBPath(false), EInOutError);
    // The checks above are of the EXPECT kind, which do not leave the function on a mismatch, so
    // this line is still reached then.
    TrovelanderSetting::TLAppDataPath = saved;
}

TEST(DupDatabase, DateTextAndItsReader)
{
    // Day, hour, minute and second have one digit each, which shows the padding to two places;
    // month 12 against day 06 shows which of them comes first.
    const QDateTime t(QDate(2026, 12, 6), QTime(7, 8, 9));
    EXPECT_EQ(DateTimeToDBString(t), QStringLiteral("20261206070809"));
    EXPECT_EQ(DBStringToDateTime(QStringLiteral("20261206070809")), t);
    struct TCase
    {
        const char *Text;
        const char *Message; // empty: any conversion error
    };
    // The first three texts have 13, 15 and 0 characters, and the wrong length gives the full
    // message. The others have the right 14 characters but hold a letter, month 13 with day 32, 30
    // February, or hour 25.
    const TCase cases[] = {
        {"2026120607080", "Invalid date format (2026120607080). Expected yyyymmddhhnnss."},
        {"202612060708090", "Invalid date format (202612060708090). Expected yyyymmddhhnnss."},
        {"", "Invalid date format (). Expected yyyymmddhhnnss."},
        {"2026x206070809", ""},
        {"20261332070809", ""},
        {"20260230070809", ""},
        {"20261206250809", ""},
    };
    for (const TCase &c : cases) {
        try {
            DBStringToDateTime(QString::fromLatin1(c.Text));
            ADD_FAILURE() << c.Text << " was accepted";
        } catch (const EConvertError &e) {
            // Rows with an empty Message only require the exception type, as the wording is not
            // fixed for them.
            if (*c.Message) {
                EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
            }
        }
    }
}

TEST(DupDatabase, TransactionFlagAndBoundValues)
{
    TSQLiteDatabase db(QStringLiteral(":memory:"));
    db.ExecSQL("CREATE TABLE t (v TEXT)");
    db.BeginTransaction();
    EXPECT_TRUE(db.IsTransactionOpen());
    try {
        // The refused second call must leave the first transaction as it was: the insert and the
        // Commit below still run in it.
        db.BeginTransaction();
        ADD_FAILURE() << "second transaction accepted";
    } catch (const ESQLiteException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Transaction already open"));
    }
    // A value that would end a concatenated statement is only a value.
    db.ExecSQL("INSERT INTO t (v) VALUES (?)", {QByteArray("x'); DROP TABLE t; --")});
    db.Commit();
    EXPECT_FALSE(db.IsTransactionOpen());
    std::unique_ptr<TSQLiteTable> t = db.GetTable("SELECT v FROM t");
    ASSERT_EQ(t->Count(), 1);
    EXPECT_EQ(t->FieldAsString(0), QStringLiteral("x'); DROP TABLE t; --"));
    // An error while preparing or running a statement surfaces as an exception, not as a return
    // value.
    EXPECT_THROW(db.ExecSQL("INSERT INTO nowhere VALUES (1)"), ESQLiteException);
    try {
        // No folder can be created under /proc, even by root, so opening fails on any account; the
        // message has to name the path.
        TSQLiteDatabase bad(QStringLiteral("/proc/no/such/folder/x.db"));
        ADD_FAILURE() << "opened";
    } catch (const ESQLiteException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/proc/no/such/folder/x.db"))) << e.what();
    }
}

// Commits of a scan: after the 4001st file row and at the end of the top
// folder; folder rows do not count.
TEST(DupDatabase, ScanCommitsAfterMoreThan4000FileRows)
{
    QTemporaryDir tmp;
    struct TCase
    {
        int Files;
        int Commits;
    };
    // The two cases sit on either side of the limit. With 4000 files only the commit at the end of
    // the top folder occurs; with 4001 there is one after the last file row and one at the end,
    // which makes 2.
    for (const TCase c : {TCase{4000, 1}, TCase{4001, 2}}) {
        const QString root = tmp.path() + QStringLiteral("/t%1").arg(c.Files);
        // These folders add rows of their own. With 4000 files they bring the total above 4000,
        // yet one commit is expected, which shows that only file rows are counted.
        QDir().mkpath(root + QStringLiteral("/sub/deeper"));
        for (int i = 0; i < c.Files; ++i)
            Put(root + QStringLiteral("/f%1").arg(i), {});
        TDuplicateFinder engine(QStringLiteral(":memory:"));
        TEngineDriver driver(engine);
        // A first scan of a folder that does not exist opens the database, so that there is a
        // handle to hook, and gets the commits that make the tables over before counting starts.
        ASSERT_TRUE(driver.Scan({tmp.path() + QStringLiteral("/none")})); // makes the tables
        // SQLite takes a plain function pointer, so the lambda may not capture; a static variable
        // is reachable without that. It is atomic because the hook runs on whichever thread
        // commits, and it is reset for each case because it outlives the loop.
        static std::atomic<int> commits;
        commits = 0;
        sqlite3_commit_hook(
            engine.DB()->Handle(),
            [](void *) {
                ++commits;
                // Zero lets the commit go ahead; any other value would make SQLite turn it into a
                // rollback.
                return 0;
            },
            nullptr);
        ASSERT_TRUE(driver.Scan({root}));
        EXPECT_EQ(commits.load(), c.Commits) << c.Files;
        sqlite3_commit_hook(engine.DB()->Handle(), nullptr, nullptr);
    }
}

} // namespace
