// The FTP handler against a real server: addresses, login, folders the
// server refuses, records, and every change run on a second login of its
// own (new folders, renames, deletions, uploads) and downloads.
#include "test_FTPNonWinFSFixture.h"

#include "platform/lang/TLLanguage.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLAppTitle.h"
#include "vfs/uTrdNonFS.h"
#include "vfs/uVfsServices.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

#include <unistd.h>

using namespace ftpfstest;

// Builds addresses from settings alone, without a connection. Port 21 and an empty port are left
// out; 990 with TLS is written, since 21 is the one number treated as the default. An IPv6 host
// gets brackets, because its colons could not be told from the one before the port.
TEST(FTPNonWinFSAddress, NamesSchemeUserHostAndPortButNeverThePassword)
{
    struct Case
    {
        const char *User;
        bool AutoTLS;
        bool FullSSL;
        const char *Host;
        const char *Port;
        const char *Expected;
    };
    // A port other than 21 stays in the name: a connection made again from
    // it (history, a tab, the drive bar) reaches the same server.
    const Case cases[] = {
        {"probe", false, false, "files.example", "2121", "ftp://probe@files.example:2121"},
        {"", false, false, "files.example", "21", "ftp://files.example"},
        {"probe", true, false, "files.example", "21", "ftps://probe@files.example"},
        {"probe", true, false, "files.example", "990", "ftps://probe@files.example:990"},
        // Implicit TLS is still FTP over TLS, not SSH.
        {"probe", false, true, "files.example", "", "ftps://probe@files.example"},
        {"anonymous", false, false, "127.0.0.1", "23417", "ftp://anonymous@127.0.0.1:23417"},
        {"probe", false, false, "::1", "2121", "ftp://probe@[::1]:2121"},
    };
    for (const Case &c : cases) {
        TFTPSettings rec;
        rec.TargetHost = QString::fromLatin1(c.Host);
        rec.TargetPort = QString::fromLatin1(c.Port);
        rec.UserName = QString::fromLatin1(c.User);
        // Set in each case although no expected address contains it, so the exact comparison also
        // proves that it is left out.
        rec.Password = QStringLiteral("secret");
        rec.AutoTLS = c.AutoTLS;
        rec.FullSSL = c.FullSSL;
        EXPECT_EQ(TFTPNonWinFS::CreateURL(rec), QString::fromLatin1(c.Expected)) << c.User << c.AutoTLS << c.FullSSL;
    }
}

TEST_F(FtpServerTest, OpensTheLoginFolderWithTheAddressAsItsName)
{
    auto h = Open();
    EXPECT_EQ(h->Path(), QStringLiteral("/"));
    // The port differs from 21 here, so it belongs to the name, as in the address table above.
    EXPECT_EQ(h->CurrentFileDealingWith, QStringLiteral("ftp://probe@127.0.0.1:%1").arg(Server.Port()));
    EXPECT_EQ(h->LongNonFSPath(), h->CurrentFileDealingWith);
    EXPECT_EQ(h->NonWinFSType(), nwtFTP);
    EXPECT_EQ(h->NonFSCaps(), 79);
    EXPECT_EQ(Names(*h), (QStringList{QStringLiteral("pub"), QStringLiteral("readme.txt")}));
    PFSItem pub = Record(*h, QStringLiteral("pub"));
    ASSERT_NE(pub, nullptr);
    EXPECT_TRUE(pub->IsFolder);
    EXPECT_EQ(pub->LVSize, -1);
    EXPECT_EQ(pub->FullPath(), QStringLiteral("/pub"));
    PFSItem readme = Record(*h, QStringLiteral("readme.txt"));
    ASSERT_NE(readme, nullptr);
    EXPECT_FALSE(readme->IsFolder);
    // LVSize is not the byte count: the file is 8 bytes long, which UnpSize reports, while LVSize
    // holds a negative number, as it does for the folder above.
    EXPECT_EQ(readme->LVSize, -10);
    EXPECT_EQ(readme->Details().UnpSize, 8);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    // The log is filled by the login in Open. std::as_const keeps the loop from detaching the
    // shared list.
    for (const QString &line : std::as_const(Log))
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

TEST_F(FtpServerTest, DeclinedLoginQuestionOpensNothingAndSaysNothing)
{
    // An empty password is what brings up the login question; the test sets no answer, and the
    // question then counts as declined.
    Rec.Password.clear();
    TFTPNonWinFS h;
    TFTPSettings rec = Rec;
    EXPECT_FALSE(h.OpenNonWinFSFTP(rec, &Log));
    EXPECT_EQ(LoginQuestions, 1);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    // The question comes before anything is sent: without an answer, not even the user name
    // reaches the server.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("USER")), 0);
    EXPECT_EQ(h.ItemCount(), 0);
}

TEST_F(FtpServerTest, LoginAnswerServesTheWorkersSecondLogin)
{
    Rec.Password.clear();
    LoginAnswerUser = QStringLiteral("probe");
    LoginAnswerPassword = QStringLiteral("secret");
    auto h = Open(QStringLiteral("/pub"));
    ASSERT_EQ(LoginQuestions, 1);
    // The answer has to be stored with the session's settings, because the change below logs in
    // again from them. If it were lost, the question would appear a second time.
    EXPECT_EQ(h->LastRecFTP().Password, QStringLiteral("secret"));
    // Taken after the panel's own login, so the change must add exactly one USER.
    const int usersBefore = Server.CountCommand(QStringLiteral("USER"));

    TScriptedUser user;
    EXPECT_TRUE(h->CreateDir(QStringLiteral("made"), nullptr, false));
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("/pub/made")).isDir());
    // The change ran on a login of its own, without asking again.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("USER")), usersBefore + 1);
    EXPECT_EQ(LoginQuestions, 1);
    EXPECT_TRUE(user.Notes.isEmpty()) << user.Notes.join(u'|').toStdString();
}

TEST_F(FtpServerTest, RefusedLoginShowsTheServersReply)
{
    Rec.Password = QStringLiteral("wrong");
    TFTPNonWinFS h;
    TFTPSettings rec = Rec;
    EXPECT_FALSE(h.OpenNonWinFSFTP(rec, &Log));
    // Ends the test unless there is exactly one message, since the next lines read entry 0.
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Routine, QStringLiteral("MessageBox"));
    EXPECT_FALSE(Dlg.Calls()[0].Text.contains(QStringLiteral("wrong")));
}

TEST_F(FtpServerTest, FolderTheServerRefusesRaisesItsReplyLine)
{
    auto h = Open(QStringLiteral("/pub"));
    try {
        // Success would reach FAIL, which leaves the test. The expected refusal arrives as an
        // exception whose text starts with the server's reply code, and GetLastErrorMsg must
        // report the same text.
        h->SetPath(QStringLiteral("/no/such/folder"));
        FAIL() << "no exception";
    } catch (const ENonWinFSError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("550"))) << e.Message().toStdString();
        EXPECT_EQ(h->GetLastErrorMsg(), e.Message());
    }
    // The folder shown before stays the handler's.
    EXPECT_EQ(h->Path(), QStringLiteral("/pub/"));
}

TEST_F(FtpServerTest, EnumerateSubFoldersListsFoldersAndReturnsToTheFolderShown)
{
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/other")));
    auto h = Open(QStringLiteral("/pub/sub"));
    QStringList folders;
    // The second argument limits the result to folders. With true the root gives "/other" and
    // "/pub"; with false, in the call below, readme.txt joins them and makes three.
    ASSERT_TRUE(h->EnumerateSubFolders(QStringLiteral("/"), true, true, false, folders));
    EXPECT_EQ(folders, (QStringList{QStringLiteral("/other"), QStringLiteral("/pub")}));
    QStringList all;
    ASSERT_TRUE(h->EnumerateSubFolders(QStringLiteral("/"), false, true, false, all));
    EXPECT_EQ(all.size(), 3);
    EXPECT_EQ(h->CurrentDir(), QStringLiteral("/pub/sub/"));
    // The session is back in the folder shown: a folder of it opens by name.
    EXPECT_TRUE(h->FolderIsSubfolderOfThisPath(QStringLiteral("deep")));
    EXPECT_FALSE(h->FolderIsSubfolderOfThisPath(QStringLiteral("nowhere")));
    EXPECT_TRUE(h->HasSubFolder(QStringLiteral("/pub/sub/deep")));
}

TEST_F(FtpServerTest, NewFolderGoesIntoTheFolderShownAndAnExistingNameMakesNothing)
{
    auto h = Open(QStringLiteral("/pub/sub"));
    TScriptedUser user;
    EXPECT_TRUE(h->CreateDir(QStringLiteral("fresh"), nullptr, false));
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("/pub/sub/fresh")).isDir());
    // A login starts in the root, so a worker that did not first go to the folder shown would
    // create "fresh" there.
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("/fresh")));
    EXPECT_TRUE(user.Notes.isEmpty());

    // Lists the folder again after the change, before the second attempt is made from it.
    h->SetPath(QStringLiteral("/pub/sub"));
    const QStringList before = OnDisk(QStringLiteral("/pub/sub"));
    const int mkdBefore = Server.CountCommand(QStringLiteral("MKD"));
    h->CreateDir(QStringLiteral("deep"), nullptr, false);
    ASSERT_EQ(user.Notes.size(), 1);
    EXPECT_TRUE(user.Notes[0].contains(QStringLiteral("The folder already exists")));
    EXPECT_EQ(OnDisk(QStringLiteral("/pub/sub")), before);
    // The collision is found before the command goes out: no MKD is sent, and the message is the
    // program's own and not a server reply.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("MKD")), mkdBefore);
}

// Adds a folder with one subfolder and two files. The files differ in content, so a test can tell
// a rename that overwrote one from a rename that did nothing.
class FtpRenameTest : public FtpServerTest
{
protected:
    void SetUp() override
    {
        // Has to run first, because the paths below are built from Root.
        FtpServerTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/ren/dirA")));
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/ren/x.txt"), "ex\n"));
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/ren/y.txt"), "why\n"));
    }
};

TEST_F(FtpRenameTest, OntoAFolderNameIsRefusedWithTheCollisionError)
{
    auto h = Open(QStringLiteral("/ren"));
    TScriptedUser user;
    // The new name is passed as a full server path. It names an existing folder, which cannot be
    // replaced by a file, so the user is told and not asked.
    EXPECT_FALSE(h->RenameItem(Record(*h, QStringLiteral("x.txt")), QStringLiteral("/ren/dirA"), nullptr, false));
    ASSERT_FALSE(user.Notes.isEmpty());
    EXPECT_TRUE(user.Notes[0].contains(QStringLiteral("A folder already exists with the name")));
    EXPECT_EQ(OnDisk(QStringLiteral("/ren")),
              (QStringList{QStringLiteral("dirA"), QStringLiteral("x.txt"), QStringLiteral("y.txt")}));
    // RNFR opens a rename in FTP. A count of zero shows that the refusal happened before the
    // server was involved.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("RNFR")), 0);
}

TEST_F(FtpRenameTest, OntoAFileNameAsksAndNoKeepsBoth)
{
    auto h = Open(QStringLiteral("/ren"));
    TScriptedUser user;
    // Queued before the call, because RenameItem does not return until its question has been
    // answered.
    user.Answers << dmmrNo;
    EXPECT_FALSE(h->RenameItem(Record(*h, QStringLiteral("x.txt")), QStringLiteral("/ren/y.txt"), nullptr, false));
    ASSERT_EQ(user.QuestionTexts.size(), 1);
    EXPECT_TRUE(user.QuestionTexts[0].contains(QStringLiteral("y.txt")));
    // Both contents are read back: had the answer been ignored, y.txt would hold "ex" and x.txt
    // would be gone.
    EXPECT_EQ(testsupport::ReadFile(Root + QStringLiteral("/ren/x.txt")), QByteArray("ex\n"));
    EXPECT_EQ(testsupport::ReadFile(Root + QStringLiteral("/ren/y.txt")), QByteArray("why\n"));
}

TEST_F(FtpRenameTest, ChangeOfLetterCaseRenamesAndTheSameNameIsRefused)
{
    auto h = Open(QStringLiteral("/ren"));
    TScriptedUser user;
    // A comparison that ignores case would find x.txt itself as the existing "X.txt" and report a
    // collision. The difference in case must count as a real rename.
    EXPECT_TRUE(h->RenameItem(Record(*h, QStringLiteral("x.txt")), QStringLiteral("/ren/X.txt"), nullptr, false));
    EXPECT_EQ(OnDisk(QStringLiteral("/ren")),
              (QStringList{QStringLiteral("X.txt"), QStringLiteral("dirA"), QStringLiteral("y.txt")}));

    // The rename changed the folder, so it is listed again before a record is taken from it.
    h->SetPath(QStringLiteral("/ren"));
    const int rnfr = Server.CountCommand(QStringLiteral("RNFR"));
    // An identical name is turned down with a beep and no collision message, and no further RNFR
    // goes to the server.
    EXPECT_FALSE(h->RenameItem(Record(*h, QStringLiteral("y.txt")), QStringLiteral("/ren/y.txt"), nullptr, false));
    EXPECT_EQ(Server.CountCommand(QStringLiteral("RNFR")), rnfr);
    EXPECT_GE(Beeps, 1);
    EXPECT_TRUE(user.Notes.isEmpty() || !user.Notes.join(u'|').contains(QStringLiteral("already")));
}

TEST_F(FtpServerTest, DeletingThreeOfTenLeavesTheOtherSeven)
{
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/ten")));
    QStringList all;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        all << name;
        // The sizes run from 1 to 10 bytes, so no two files are alike.
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/ten/") + name, QByteArray(i + 1, 'x')));
    }
    auto h = Open(QStringLiteral("/ten"));
    TScriptedUser user;
    // The three are not neighbours, and one is the last item. Deleting by position while the list
    // shrinks would hit the wrong files, for instance f6 in place of f5 once f2 is gone.
    const QList<PFSItem> doomed{Record(*h, QStringLiteral("f2.bin")), Record(*h, QStringLiteral("f5.bin")),
                                Record(*h, QStringLiteral("f9.bin"))};
    // Record gives a null pointer for a name it does not find; such an entry must not be passed on
    // to DeleteItems.
    ASSERT_FALSE(doomed.contains(nullptr));
    EXPECT_TRUE(h->DeleteItems(doomed, QStringLiteral("*.*"), nullptr, false));
    all.removeAll(QStringLiteral("f2.bin"));
    all.removeAll(QStringLiteral("f5.bin"));
    all.removeAll(QStringLiteral("f9.bin"));
    // Compares the names left on disk, not just their number, so deleting three wrong files would
    // fail here.
    EXPECT_EQ(OnDisk(QStringLiteral("/ten")), all);
    EXPECT_TRUE(user.Notes.isEmpty()) << user.Notes.join(u'|').toStdString();
    // The panel's next listing comes from the server, not the cache.
    h->SetPath(QStringLiteral("/ten"));
    EXPECT_EQ(h->ItemCount(), 7);
}

TEST_F(FtpServerTest, DownloadAndUploadGoThroughWorkersOnTheirOwnLogins)
{
    auto h = Open(QStringLiteral("/pub"));
    TScriptedUser user;
    // One file and one folder by full server path. The folder has to bring its whole content
    // along, down to sub/deep/d.txt.
    const QStringList wanted{QStringLiteral("/pub/a.txt"), QStringLiteral("/pub/sub")};
    const QString dest = Local + QStringLiteral("/down/");
    EXPECT_TRUE(
        h->GetFiles(&wanted, h->CurrentFileDealingWith, dest, h->Path(), QStringLiteral("*.*"), nullptr, false, false));
    EXPECT_EQ(testsupport::ReadFile(dest + QStringLiteral("a.txt")), QByteArray("alpha\n"));
    EXPECT_EQ(testsupport::ReadFile(dest + QStringLiteral("sub/deep/d.txt")), QByteArray("deep\n"));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("readme.txt")));

    ASSERT_TRUE(QDir().mkpath(Local + QStringLiteral("/up/tree")));
    ASSERT_TRUE(testsupport::WriteFile(Local + QStringLiteral("/up/u1.txt"), "one\n"));
    ASSERT_TRUE(testsupport::WriteFile(Local + QStringLiteral("/up/tree/u2.txt"), "two\n"));
    const QStringList sources{Local + QStringLiteral("/up/u1.txt"), Local + QStringLiteral("/up/tree")};
    EXPECT_TRUE(h->PutFiles(&sources, h->CurrentFileDealingWith, h->CurrentFileDealingWith + QStringLiteral("/pub"),
                            QStringLiteral("*.*"), nullptr, false));
    EXPECT_EQ(testsupport::ReadFile(Root + QStringLiteral("/pub/u1.txt")), QByteArray("one\n"));
    EXPECT_EQ(testsupport::ReadFile(Root + QStringLiteral("/pub/tree/u2.txt")), QByteArray("two\n"));
    EXPECT_TRUE(user.Notes.isEmpty()) << user.Notes.join(u'|').toStdString();
    // One login for the panel, one for the download and one for the upload make at least three.
    EXPECT_GE(Server.CountCommand(QStringLiteral("USER")), 3);
}

TEST_F(FtpServerTest, BackgroundDownloadAndUploadEndWithAlertsThatNameThem)
{
    auto h = Open(QStringLiteral("/pub"));
    TScriptedUser user;
    // The end alerts belong to the main window, where the test finds them.
    QWidget main;
    SetTaskDialogMainForm(&main);
    // Clears the global pointer on each way out, a failed ASSERT included. It is declared after
    // the main widget and so destroyed before it, which keeps the pointer from outliving the
    // window.
    struct TMainFormReset
    {
        ~TMainFormReset() { SetTaskDialogMainForm(nullptr); }
    } reset;
    const QStringList wanted{QStringLiteral("/pub/a.txt")};
    const QString dest = Local + QStringLiteral("/down/");
    ASSERT_TRUE(testsupport::WriteFile(Local + QStringLiteral("/u1.txt"), "one\n"));
    const QStringList sources{Local + QStringLiteral("/u1.txt")};
    // Start is a function so that each transfer begins inside the loop, once the alert of the one
    // before has been handled. The lambdas hold references to locals that live until the test
    // ends.
    struct Case
    {
        const char *What;
        std::function<bool()> Start;
        const char *Header;
    };
    const Case cases[] = {
        {"download",
         [&] {
             return h->GetFiles(&wanted, h->CurrentFileDealingWith, dest, h->Path(), QStringLiteral("*.*"), nullptr,
                                true, false);
         },
         "Download finished"},
        {"upload",
         [&] {
             return h->PutFiles(&sources, h->CurrentFileDealingWith, h->CurrentFileDealingWith + QStringLiteral("/pub"),
                                QStringLiteral("*.*"), nullptr, true);
         },
         "Upload finished"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(c.Start());
        TSpTBXDesktopAlert *alert = nullptr;
        // With the background flag set, the call returns before the transfer is done. The alert is
        // the sign that it has ended, so the files are read just after both alerts have appeared.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                alert = main.findChild<TSpTBXDesktopAlert *>();
                return alert != nullptr;
            },
            20000));
        EXPECT_EQ(alert->HeaderText(), TLApplicationTitle() + QStringLiteral(" - ") + QLatin1String(c.Header));
        EXPECT_EQ(alert->MessageText(), TLText("TLOpsEndSuccess"));
        // Deleting the alert also removes it from the main widget. Otherwise the second round
        // would find the download's alert at once and compare it with "Upload finished".
        delete alert;
    }
    EXPECT_EQ(testsupport::ReadFile(dest + QStringLiteral("a.txt")), QByteArray("alpha\n"));
    EXPECT_EQ(testsupport::ReadFile(Root + QStringLiteral("/pub/u1.txt")), QByteArray("one\n"));
    EXPECT_TRUE(user.Notes.isEmpty()) << user.Notes.join(u'|').toStdString();
}

TEST_F(FtpServerTest, LnkNamesAreLinksInAnyCaseAndOtherFilesAreNot)
{
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/lnk")));
    // Covers both spellings of the ending, so a comparison that respects case would miss LOUD.LNK.
    for (const char *name : {"short.lnk", "LOUD.LNK", "plain.txt"})
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/lnk/") + QLatin1String(name), "x"));
    auto h = Open(QStringLiteral("/lnk"));
    EXPECT_TRUE(Record(*h, QStringLiteral("short.lnk"))->IsLink);
    EXPECT_TRUE(Record(*h, QStringLiteral("LOUD.LNK"))->IsLink);
    EXPECT_FALSE(Record(*h, QStringLiteral("plain.txt"))->IsLink);
}

class FtpListTest : public FtpServerTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, since that is where the server is prepared. The tests need
        // LIST, whose lines carry the permission text.
        NoMlsd = true;
        FtpServerTest::SetUp();
    }
};

TEST_F(FtpListTest, PermissionTextIsKeptAndASmallLDoesNotMakeALink)
{
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/lnk")));
    ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/lnk/target.txt"), "t"));
    // The target is relative and so resolves within the folder. A return value of 0 means the link
    // was made; without it the test would prove nothing.
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(Root + QStringLiteral("/lnk/alias")).constData()), 0);
    auto h = Open(QStringLiteral("/lnk"));
    PFSItem target = Record(*h, QStringLiteral("target.txt"));
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->Details().LVAttrs.startsWith(u'-')) << target->Details().LVAttrs.toStdString();
    EXPECT_FALSE(target->IsLink);
    for (int i = 0; i < h->ItemCount(); ++i) {
        PFSItem item = h->GetPArcTLItem(i);
        // Entries are picked by their permission text, not by name, because a server may describe
        // a link in its own way. If none starts with "l", the loop has nothing to check.
        if (item->Details().LVAttrs.startsWith(u'l')) {
            EXPECT_FALSE(item->IsLink) << item->DisplayName.toStdString();
        }
    }
    // The columns: name, size, type, date and the permission text.
    nonwinfs::THeaderCol headers;
    h->GetHeaders(headers);
    // Guards the index 4 used below. GetItemText counts its columns in the same order: 0 is the
    // name, 3 the date and 4 the permission text.
    ASSERT_EQ(headers.size(), 5);
    EXPECT_EQ(headers[4].Caption, QStringLiteral("Attributes"));
    EXPECT_EQ(h->GetItemText(target, 4), target->Details().LVAttrs);
    EXPECT_EQ(h->GetItemText(target, 0), QStringLiteral("target.txt"));
    EXPECT_FALSE(h->GetItemText(target, 3).isEmpty());
}

TEST_F(FtpServerTest, AChangeWhoseSecondLoginFailsAnswersFalseAfterOneMessage)
{
    auto h = Open(QStringLiteral("/pub"));
    // The server goes away: the change's own login cannot be made.
    Server.Stop();
    TScriptedUser user;
    EXPECT_FALSE(h->CreateDir(QStringLiteral("never"), nullptr, false));
    // The failed login is reported once in a message box. The change itself must not add a note of
    // its own, so the user is not told twice about one cause.
    EXPECT_EQ(Dlg.Calls().size(), 1);
    EXPECT_TRUE(user.Notes.isEmpty()) << user.Notes.join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("/pub/never")));
}

// A panel's own session meets a certificate it cannot verify: the question
// installed at start-up asks in the confirm dialog (which frees itself), and
// Yes opens the connection.
TEST(FTPNonWinFSCertificate, StartUpQuestionAsksInTheConfirmDialogAndYesOpens)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/srv");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/pub")));
    const QString cert = tmp.path() + QStringLiteral("/cert.pem");
    ASSERT_TRUE(TestSupport::MakeTestCertificate(cert));
    TestSupport::TFtpTestServer server;
    TestSupport::TFtpTestServer::TOptions options;
    options.Root = root;
    options.CertPem = cert;
    ASSERT_TRUE(server.Start(options)) << server.Error().toStdString();
    // Has to run before the connection is opened, because it installs the certificate question
    // that this test is about.
    InstallVirtualFileSystems();

    int asked = 0;
    QTimer answer;
    // OpenNonWinFSFTP does not return while the dialog is open, so the test cannot click after it.
    // The timer keeps firing in the dialog's own event loop and presses Yes from there.
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
        auto *dlg = qobject_cast<TfrmConfirmDialog *>(QApplication::activeModalWidget());
        // Ticks before the dialog exists, or before it is on screen, do nothing; a later tick
        // finds it. The cast also gives null when there is no modal widget or it is another kind.
        if (!dlg || !dlg->isVisible())
            return;
        ++asked;
        if (auto *yes = dlg->findChild<QPushButton *>(QStringLiteral("btnYes")))
            yes->click();
    });
    answer.start(20);

    TFTPSettings rec;
    rec.TargetHost = QStringLiteral("127.0.0.1");
    rec.TargetPort = QString::number(server.Port());
    rec.UserName = QStringLiteral("probe");
    rec.Password = QStringLiteral("secret");
    rec.Timeout = 15000;
    rec.PassiveMode = true;
    rec.AutoTLS = true;
    QStringList log;
    TFTPNonWinFS h;
    EXPECT_TRUE(h.OpenNonWinFSFTP(rec, &log));
    answer.stop();
    // Each tick that meets a visible dialog is counted. Exactly one means that the first click
    // closed it and that the question did not come up a second time during the login.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(h.CurrentFileDealingWith, QStringLiteral("ftps://probe@127.0.0.1:%1").arg(server.Port()));
    // The served root holds just the "pub" folder, so one item shows that the listing also worked
    // over the encrypted connection.
    EXPECT_EQ(h.ItemCount(), 1);
}
