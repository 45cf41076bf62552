// Downloads and uploads of a session against pyftpdlib, compared with what
// lftp makes of the same server.
#include "FTPTransfersFixture.h"

#include "vfs/sevenzip/u7zPlugin.h"

#include <QFile>

using namespace FTPTransfersTest;

namespace {

// A tree with the shapes that go wrong: nesting, an empty folder, an empty
// file, a blank and non-ASCII characters in names, a file larger than one
// transfer block.
void MakeTree(const QString &Root)
{
    WriteFile(Root + QStringLiteral("/top.txt"), "top\n");
    WriteFile(Root + QStringLiteral("/empty.bin"), QByteArray());
    WriteFile(Root + QStringLiteral("/a/one.bin"), Pattern(300 * 1024 + 7, 'a'));
    WriteFile(Root + QStringLiteral("/a/b/deep name.txt"), "deep\n");
    WriteFile(Root + QStringLiteral("/a/b/c/d/leaf.txt"), "leaf\n");
    WriteFile(Root + QStringLiteral("/pct%41/in.txt"), "percent\n");
    WriteFile(Root + QString::fromUtf8("/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt"), "utf8\n");
    QDir().mkpath(Root + QStringLiteral("/a/hollow"));
    QDir().mkpath(Root + QStringLiteral("/void"));
}

// A batch of everything below Dir, the way the file system builds one.
T7zBatchList BatchOf(TFTPOutArchive *Session, const QString &Dir)
{
    T7zBatchList batch;
    Session->AddFilesToCustomBatchList(Dir, QString(), QStringLiteral("*.*"), true, batch);
    return batch;
}

struct TBatchOwner
{
    T7zBatchList &List;
    ~TBatchOwner() { qDeleteAll(List); }
};

} // namespace

TEST_F(TFtpTransfers, DownloadOfATreeEqualsLftpMirror)
{
    MakeTree(Served + QStringLiteral("/tree"));
    OpenSession(QStringLiteral("/tree"));

    Download(AllIndexes());

    const QString mirrored = Work.filePath(QStringLiteral("mirrored"));
    Mirror(QStringLiteral("/tree"), mirrored);
    ExpectSameTree(Local, mirrored);
    EXPECT_TRUE(QFileInfo(Local + QStringLiteral("/void")).isDir());
    EXPECT_TRUE(QFileInfo(Local + QStringLiteral("/a/hollow")).isDir());
    EXPECT_TRUE(Worker.Asked.isEmpty());
    EXPECT_TRUE(Worker.Escaped.isEmpty());
    // A size before every file, and no failure reported.
    EXPECT_EQ(Worker.Totals.size(), 7);
    EXPECT_FALSE(Worker.Results.contains(-11));
}

TEST_F(TFtpTransfers, DownloadOfAnEmptyServerFolderMakesTheEmptyLocalFolder)
{
    QDir().mkpath(Served + QStringLiteral("/pub/nothing"));
    OpenSession(QStringLiteral("/pub"));

    Download(IndexesOf({"nothing"}));

    EXPECT_TRUE(QFileInfo(Local + QStringLiteral("/nothing")).isDir());
    EXPECT_TRUE(TreeOf(Local + QStringLiteral("/nothing")).isEmpty());
    EXPECT_EQ(Worker.Requested, QStringList{QStringLiteral("*nothing")});
}

// A file listed and then gone from the server fails; the question depends
// on its position and on the answer remembered for the session.
TEST_F(TFtpTransfers, AFailedTopLevelFileAsksWhetherToGoOn)
{
    struct TCase
    {
        const char *Name;
        QList<QByteArray> Files; // listed, in download order
        QByteArray Missing;
        QList<unsigned> Answers;
        QList<TBtnType> Buttons; // of the one question
        bool AsksToContinue;     // the question's text ends with the continue question
        QStringList Downloaded;
    };
    const QList<TBtnType> ynAll{btYes, btNo, btYesToAll};
    const TCase cases[] = {
        {"middle, yes to all", {"a.txt", "b.txt", "c.txt"}, "b.txt", {dmmrYesToAll}, ynAll, true, {"a.txt", "c.txt"}},
        {"middle, yes", {"a.txt", "b.txt", "c.txt"}, "b.txt", {dmmrYes}, ynAll, true, {"a.txt", "c.txt"}},
        {"middle, no", {"a.txt", "b.txt", "c.txt"}, "b.txt", {dmmrNo}, ynAll, true, {"a.txt"}},
        {"last", {"a.txt", "b.txt", "c.txt"}, "c.txt", {dmmrOK}, {btOK}, false, {"a.txt", "b.txt"}},
    };
    StartServer();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Served).removeRecursively();
        QDir(Local).removeRecursively();
        QDir().mkpath(Local);
        for (const QByteArray &f : c.Files)
            WriteFile(Served + QStringLiteral("/pub/") + QString::fromUtf8(f), f);
        Worker.Asked.clear();
        Worker.Answers = c.Answers;
        OpenSession(QStringLiteral("/pub"));
        const std::vector<uint32_t> wanted = IndexesOf(c.Files);
        QFile::remove(Served + QStringLiteral("/pub/") + QString::fromUtf8(c.Missing));

        Download(wanted);

        ASSERT_EQ(Worker.Asked.size(), 1);
        const TQuestion &q = Worker.Asked.first();
        EXPECT_EQ(q.Buttons, c.Buttons);
        EXPECT_EQ(q.Type, dtWarning);
        EXPECT_TRUE(q.Text.startsWith(QStringLiteral("550"))) << q.Text.toStdString();
        EXPECT_TRUE(
            q.Text.contains(QStringLiteral("\r\n/pub/") + QString::fromUtf8(c.Missing) + QStringLiteral("\r\n")))
            << q.Text.toStdString();
        EXPECT_EQ(q.Text.endsWith(QStringLiteral("Do you want to continue with the remaining items")),
                  c.AsksToContinue);
        EXPECT_EQ(TreeOf(Local), c.Downloaded);
        CloseSession();
    }
}

TEST_F(TFtpTransfers, YesToAllSilencesLaterFailuresOfTheSession)
{
    for (const char *f : {"a.txt", "b.txt", "c.txt", "d.txt"})
        WriteFile(Served + QStringLiteral("/") + QLatin1String(f), f);
    OpenSession();
    const std::vector<uint32_t> first = IndexesOf({"a.txt", "b.txt"});
    const std::vector<uint32_t> second = IndexesOf({"c.txt", "d.txt"});
    QFile::remove(Served + QStringLiteral("/a.txt"));
    QFile::remove(Served + QStringLiteral("/c.txt"));
    Worker.Answers = {dmmrYesToAll};

    Download(first);
    Download(second);

    EXPECT_EQ(Worker.Asked.size(), 1);
    EXPECT_EQ(TreeOf(Local), (QStringList{QStringLiteral("b.txt"), QStringLiteral("d.txt")}));
}

TEST_F(TFtpTransfers, UploadOfATreeMirrorsBackEqual)
{
    const QString source = Work.filePath(QStringLiteral("source"));
    MakeTree(source);
    QDir().mkpath(Served + QStringLiteral("/up"));
    OpenSession(QStringLiteral("/up"));
    T7zBatchList batch = BatchOf(Session, source);
    TBatchOwner own{batch};
    ASSERT_FALSE(batch.isEmpty());

    Session->AddItems(nullptr, uint32_t(batch.size()), batch);

    ExpectSameTree(source, Served + QStringLiteral("/up"));
    const QString back = Work.filePath(QStringLiteral("back"));
    Mirror(QStringLiteral("/up"), back);
    ExpectSameTree(source, back);
    EXPECT_TRUE(Worker.Asked.isEmpty());
    EXPECT_EQ(Worker.Results.size(), batch.size());
    EXPECT_EQ(Worker.Results.count(-1), batch.size());
    // Every folder walk went back to the destination folder.
    EXPECT_EQ(Session->Client()->GetCurrentDir(), QByteArray("/up"));
}

// An existing file on the server, at the top of the upload or in one of its
// sub-folders, gets the collision question; the answers decide what is
// stored and whether the upload goes on.
TEST_F(TFtpTransfers, CollisionAnswers)
{
    struct TCase
    {
        const char *Name;
        QList<unsigned> Answers;
        int Questions;
        bool Cancelled;
        // New content expected on the server for a.txt, sub/c.txt, new.txt, b.txt.
        bool A, C, New, B;
    };
    const TCase cases[] = {
        {"yes to all", {dmmrYesToAll}, 1, false, true, true, true, true},
        {"no to all", {dmmrNoToAll}, 1, false, false, false, true, false},
        {"one by one", {dmmrNo, dmmrYes, dmmrNo}, 3, false, false, true, true, false},
        {"cancel", {dmmrCancel}, 1, true, false, false, false, false},
    };
    const QString source = Work.filePath(QStringLiteral("source"));
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("sub/c.txt"), QStringLiteral("new.txt"),
                            QStringLiteral("b.txt")};
    for (const QString &n : names)
        WriteFile(source + u'/' + n, "new " + n.toUtf8());
    StartServer();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Served).removeRecursively();
        // The server's names differ in letter case: the test ignores case.
        WriteFile(Served + QStringLiteral("/dst/A.txt"), "old");
        WriteFile(Served + QStringLiteral("/dst/sub/c.txt"), "old");
        WriteFile(Served + QStringLiteral("/dst/b.txt"), "old");
        Worker.Asked.clear();
        Worker.Results.clear();
        Worker.Answers = c.Answers;
        Log.clear();
        OpenSession(QStringLiteral("/dst"));
        T7zBatchList batch;
        TBatchOwner own{batch};
        for (const QString &n : names)
            Session->AddFileToCustomBatchList(source + u'/' + n, n, batch);

        bool aborted = false;
        try {
            Session->AddItems(nullptr, uint32_t(batch.size()), batch);
        } catch (const E7zAbort &) {
            aborted = true;
        }

        EXPECT_EQ(aborted, c.Cancelled);
        ASSERT_EQ(Worker.Asked.size(), c.Questions);
        const TQuestion &q = Worker.Asked.first();
        EXPECT_EQ(q.Buttons, (QList<TBtnType>{btYes, btNo, btCancel, btNoToAll, btYesToAll}));
        EXPECT_EQ(q.Type, dtWarning);
        EXPECT_EQ(q.Text, QStringLiteral("a.txt\r\nalready exists!\r\nDo you want to overwrite?"));
        if (c.Questions == 3) {
            EXPECT_TRUE(Worker.Asked.at(1).Text.startsWith(QStringLiteral("sub/c.txt\r\n")));
        }
        const QString a = QFile::exists(Served + QStringLiteral("/dst/a.txt")) ? QStringLiteral("/dst/a.txt")
                                                                               : QStringLiteral("/dst/A.txt");
        EXPECT_EQ(ReadFile(Served + a) == "new a.txt", c.A);
        EXPECT_EQ(ReadFile(Served + QStringLiteral("/dst/sub/c.txt")) == "new sub/c.txt", c.C);
        EXPECT_EQ(QFile::exists(Served + QStringLiteral("/dst/new.txt")), c.New);
        EXPECT_EQ(ReadFile(Served + QStringLiteral("/dst/b.txt")) == "new b.txt", c.B);
        EXPECT_EQ(FTPLogSnapshot(&Log).contains(QStringLiteral("Cancel operation")), c.Cancelled);
        if (!c.Cancelled) {
            EXPECT_EQ(Worker.Results.count(-1), names.size());
        }
        CloseSession();
    }
}

// A file the server refuses to store asks whether to go on; No ends the
// upload with an FTP error and stores nothing more.
TEST_F(TFtpTransfers, AStoreFailureAsksAndNoEndsTheUpload)
{
    const QString source = Work.filePath(QStringLiteral("source"));
    WriteFile(source + QStringLiteral("/taken"), "x");
    WriteFile(source + QStringLiteral("/later.txt"), "y");
    QDir().mkpath(Served + QStringLiteral("/dst/taken")); // a folder: STOR fails
    OpenSession(QStringLiteral("/dst"));
    T7zBatchList batch;
    TBatchOwner own{batch};
    Session->AddFileToCustomBatchList(source + QStringLiteral("/taken"), QStringLiteral("taken"), batch);
    Session->AddFileToCustomBatchList(source + QStringLiteral("/later.txt"), QStringLiteral("later.txt"), batch);
    Worker.Answers = {dmmrYes, dmmrNo}; // overwrite, then do not go on

    Session->AddItems(nullptr, uint32_t(batch.size()), batch);

    ASSERT_EQ(Worker.Asked.size(), 2);
    EXPECT_EQ(Worker.Asked.at(1).Buttons, (QList<TBtnType>{btYes, btNo}));
    EXPECT_EQ(Worker.Asked.at(1).Type, dtError);
    EXPECT_TRUE(Worker.Asked.at(1).Text.contains(QStringLiteral("/dst/taken\r\n\r\nDo you want to continue")))
        << Worker.Asked.at(1).Text.toStdString();
    EXPECT_EQ(Worker.Results, QList<int64_t>{-11});
    EXPECT_FALSE(QFile::exists(Served + QStringLiteral("/dst/later.txt")));
}

TEST_F(TFtpTransfers, CancelDuringADownloadSendsAborAndStartsNoFurtherFile)
{
    WriteFile(Served + QStringLiteral("/big.bin"), Pattern(24 * 1024 * 1024, 'b'));
    WriteFile(Served + QStringLiteral("/zz-after.txt"), "after");
    OpenSession();
    const std::vector<uint32_t> wanted = IndexesOf({"big.bin", "zz-after.txt"});
    Worker.CancelAtBytes = 1024 * 1024;
    Server.ClearLog();

    Download(wanted);

    EXPECT_GE(Server.CountCommand(QStringLiteral("ABOR")), 1);
    EXPECT_EQ(Server.CountCommand(QStringLiteral("RETR")), 1);
    EXPECT_FALSE(QFile::exists(Local + QStringLiteral("/zz-after.txt")));
    // The cut file does not pass for the download.
    EXPECT_FALSE(QFile::exists(Local + QStringLiteral("/big.bin")));
    EXPECT_TRUE(Worker.Asked.isEmpty());
    const QStringList log = FTPLogSnapshot(&Log);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &l) {
        return l.endsWith(QStringLiteral(" ABOR"));
    })) << log.join(u'\n').toStdString();
    // The session is still usable.
    Worker.CancelAtBytes = -1;
    ListFolder(QStringLiteral("/"));
    Download(IndexesOf({"zz-after.txt"}));
    EXPECT_EQ(ReadFile(Local + QStringLiteral("/zz-after.txt")), "after");
}

TEST_F(TFtpTransfers, CancelDuringAnUploadSendsAborAndEndsItAsAborted)
{
    const QString source = Work.filePath(QStringLiteral("source"));
    WriteFile(source + QStringLiteral("/big.bin"), Pattern(24 * 1024 * 1024, 'u'));
    WriteFile(source + QStringLiteral("/after.txt"), "after");
    QDir().mkpath(Served + QStringLiteral("/dst"));
    OpenSession(QStringLiteral("/dst"));
    T7zBatchList batch;
    TBatchOwner own{batch};
    Session->AddFileToCustomBatchList(source + QStringLiteral("/big.bin"), QStringLiteral("big.bin"), batch);
    Session->AddFileToCustomBatchList(source + QStringLiteral("/after.txt"), QStringLiteral("after.txt"), batch);
    Worker.CancelAtBytes = 1024 * 1024;
    Server.ClearLog();

    EXPECT_THROW(Session->AddItems(nullptr, uint32_t(batch.size()), batch), E7zAbort);

    EXPECT_GE(Server.CountCommand(QStringLiteral("ABOR")), 1);
    EXPECT_EQ(Server.CountCommand(QStringLiteral("STOR")), 1);
    EXPECT_FALSE(QFile::exists(Served + QStringLiteral("/dst/after.txt")));
    // A cancel is no failure to ask about.
    EXPECT_TRUE(Worker.Asked.isEmpty());
}

// pyftpdlib lists "loop -> ." as a link to a folder and follows it, so the
// tree has no end; here the server's own path resolution gives up first
// (the kernel's link limit), and the walk ends there, bounded.
TEST_F(TFtpTransfers, ALinkLoopOnARealServerEndsBounded)
{
    WriteFile(Served + QStringLiteral("/t/f.txt"), "f");
    ASSERT_TRUE(QFile::link(QStringLiteral("."), Served + QStringLiteral("/t/loop")));
    StartServer(QString(), true);
    OpenSession();
    Server.ClearLog();

    Download(IndexesOf({"t"}));

    const int listings = Server.CountCommand(QStringLiteral("MLSD")) + Server.CountCommand(QStringLiteral("LIST"));
    EXPECT_LE(listings, 3 * 70);
    EXPECT_TRUE(QFile::exists(Local + QStringLiteral("/t/f.txt")));
    int deepest = 0;
    for (const QString &p : TreeOf(Local))
        deepest = std::max<int>(deepest, int(p.count(u'/')));
    EXPECT_LE(deepest, 66);
}

TEST_F(TFtpTransfers, TenMegabytesOverFtpsBothWays)
{
    const QString cert = Work.filePath(QStringLiteral("cert.pem"));
    ASSERT_TRUE(TestSupport::MakeTestCertificate(cert));
    StartServer(cert);
    const QString source = Work.filePath(QStringLiteral("source/ten.bin"));
    WriteFile(source, Pattern(10 * 1024 * 1024, 't'));
    QDir().mkpath(Served + QStringLiteral("/in"));
    Worker.DefaultAnswer = dmmrYes; // the self-signed certificate, accepted for the session
    OpenSession(QStringLiteral("/in"), true);

    T7zBatchList batch;
    TBatchOwner own{batch};
    Session->AddFileToCustomBatchList(source, QStringLiteral("ten.bin"), batch);
    Session->AddItems(nullptr, uint32_t(batch.size()), batch);
    ASSERT_EQ(Sha256(Served + QStringLiteral("/in/ten.bin")), Sha256(source));

    Session->FTPClearCache(); // the listing before the upload is stale
    ListFolder(QStringLiteral("/in"));
    Download(IndexesOf({"ten.bin"}));
    EXPECT_EQ(Sha256(Local + QStringLiteral("/ten.bin")), Sha256(source));
    EXPECT_GE(Server.CountCommand(QStringLiteral("PROT P")), 1);
}
