// The routes between a folder pane and an FTP pane in the real main window,
// against a real FTP server: copies both ways, a move from the server that
// deletes there only what arrived, and a move to the server that copies.
#include "../vfs/test_FTPNonWinFSFixture.h"
#include "test_main_panes_fixture.h"

#include "app/Frame2OperationManager.h"
#include "panel/frmLV.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/ftp/frmLVNonFSModelFTP.h"

#include <QFileInfo>

namespace {

// Runs copies and moves between a local folder in the left pane and an FTP folder in the right
// one. SetUp fills a server folder, starts the test server on it, installs the real archive and
// FTP list models, and only then makes the window and points its panes. The tests select items by
// name, dispatch an operation between the two sides and look at the files on both disks, waiting
// where a transfer may still be under way. The server's root is a plain local folder, so its state
// is read directly and not over FTP.
class FtpRoutesTest : public testsupport::MainPanesTest
{
protected:
    void SetUp() override
    {
        MainPanesTest::SetUp();
        Srv = Root + QStringLiteral("/srv");
        ASSERT_TRUE(QDir().mkpath(Srv + QStringLiteral("/pub/sub")));
        ASSERT_TRUE(testsupport::WriteFile(Srv + QStringLiteral("/pub/a.txt"), "alpha"));
        ASSERT_TRUE(testsupport::WriteFile(Srv + QStringLiteral("/pub/b.txt"), "beta on the server"));
        ASSERT_TRUE(testsupport::WriteFile(Srv + QStringLiteral("/pub/sub/s.txt"), "sub"));
        TestSupport::TFtpTestServer::TOptions options;
        options.Root = Srv;
        ASSERT_TRUE(Server.Start(options)) << Server.Error().toStdString();

        // The factories are process-wide, so the old set is kept for TearDown to put back;
        // otherwise later tests would get these models.
        SavedFactories = NonFSModelFactories();
        TNonFSModelFactories f = SavedFactories;
        f.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
        f.MakeFTPModel = [] { return std::unique_ptr<TNonFSFTPFolderList>(new TNonFSFTPServerFolderList); };
        SetNonFSModelFactories(f);
        // Stands in for the extract dialog: it notes whether the FTP form was asked for and
        // accepts. It captures this fixture, so TearDown has to take it out again.
        TNonFSArchiveFolderList::SetExtractDialogRunner([this](TNonFSExtractChoice &c) {
            DialogForFTP << c.ConfirmForFTP;
            return true;
        });

        Local = W + QStringLiteral("/local");
        ASSERT_TRUE(QDir().mkpath(Local));
        MakeWindow();
        Left = Win->Frame21;
        Right = Win->Frame22;
        Left->ChangePath(Local);
        Right->ChangePath(Server.Url(true) + QStringLiteral("/pub"));
        ASSERT_NE(dynamic_cast<TNonFSFTPServerFolderList *>(Right->Controler()->ModelInUse()), nullptr);
        // Questions a test does not script are answered with Yes, which lets the uploads go ahead.
        Dlg.SetFallbackAnswer(mrYes);
    }
    void TearDown() override
    {
        // The window goes first, while the server its FTP pane talks to is still running and the
        // factories are still in place.
        Win.reset();
        TNonFSArchiveFolderList::SetExtractDialogRunner({});
        SetNonFSModelFactories(SavedFactories);
        Server.Stop();
        MainPanesTest::TearDown();
    }

    // Replaces the selection of the pane. A name the pane does not list is passed over silently,
    // so files made after the last listing need a ChangePath first.
    void SelectIn(TFrame2 *pane, const QStringList &names)
    {
        TFrmLVControler &c = *pane->Controler();
        c.DeselectAll();
        for (int i = 0; i < c.Count(); ++i)
            if (!c.ItemIsUpDirDotDot(i) && names.contains(c.ItemFileName(i, false)))
                c.SetItemSelected(i, true);
    }

    TestSupport::TFtpTestServer Server;
    QString Srv, Local;
    TFrame2 *Left = nullptr;
    TFrame2 *Right = nullptr;
    TOperationRouteEnv Env;
    QList<bool> DialogForFTP;

private:
    TNonFSModelFactories SavedFactories;
};

TEST_F(FtpRoutesTest, TheFTPPaneIsNoFolderOfTheSystem)
{
    TFrame2OperationSide folder(Left), ftp(Right);
    EXPECT_TRUE(folder.IsWindowsFS());
    EXPECT_FALSE(ftp.IsWindowsFS());
    EXPECT_EQ(Right->Controler()->Path(), QStringLiteral("ftp://probe@127.0.0.1:%1/pub").arg(Server.Port()));
}

TEST_F(FtpRoutesTest, CopyFromTheServerDownloadsThroughTheExtractDialogInFTPMode)
{
    TFrame2OperationSide folder(Left), ftp(Right);
    SelectIn(Right, {QStringLiteral("a.txt"), QStringLiteral("sub")});
    Frame2OperationManager::Dispatch(ftp, folder, opCopy, false, Env);
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(Local + QStringLiteral("/sub/s.txt")); }, 30000));
    // Compares the content and not mere existence, since a file can be there before its bytes are.
    EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(Local + QStringLiteral("/a.txt")) == "alpha"; }, 30000));
    EXPECT_EQ(DialogForFTP, QList<bool>{true});
    // A copy leaves the server as it was.
    EXPECT_TRUE(QFileInfo::exists(Srv + QStringLiteral("/pub/a.txt")));
}

TEST_F(FtpRoutesTest, MoveFromTheServerDeletesThereOnlyWhatArrived)
{
    // b.txt is here already and the user keeps it: it did not arrive.
    ASSERT_TRUE(testsupport::WriteFile(Local + QStringLiteral("/b.txt"), "local beta"));
    ftpfstest::TScriptedUser user;
    // The one scripted answer is for b.txt, the only name present on both sides.
    user.Answers << dmmrNo;
    TFrame2OperationSide folder(Left), ftp(Right);
    SelectIn(Right, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    Frame2OperationManager::Dispatch(ftp, folder, opMoveRename, false, Env);
    EXPECT_EQ(testsupport::ReadFile(Local + QStringLiteral("/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(testsupport::ReadFile(Local + QStringLiteral("/b.txt")), QByteArray("local beta"));
    // Waiting for a.txt to vanish gives the next check its meaning: before the server side has
    // been worked on, b.txt would be there in any case.
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(Srv + QStringLiteral("/pub/a.txt")); }, 30000));
    EXPECT_TRUE(QFileInfo::exists(Srv + QStringLiteral("/pub/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(Srv + QStringLiteral("/pub/sub/s.txt")));
}

TEST_F(FtpRoutesTest, CopyAndMoveToTheServerUploadAndKeepTheSources)
{
    ASSERT_TRUE(testsupport::WriteFile(Local + QStringLiteral("/up.txt"), "up"));
    ASSERT_TRUE(QDir().mkpath(Local + QStringLiteral("/tree")));
    ASSERT_TRUE(testsupport::WriteFile(Local + QStringLiteral("/tree/t.txt"), "tree"));
    // Lists the folder again, as the pane was pointed at it before up.txt and tree existed.
    Left->ChangePath(Local);
    TFrame2OperationSide folder(Left), ftp(Right);

    SelectIn(Left, {QStringLiteral("up.txt")});
    Frame2OperationManager::Dispatch(folder, ftp, opCopy, false, Env);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, Frame2OperationManager::QuestionText("TLOpsMngrCopyFS2NonFS", ftp.FPath()));
    EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(Srv + QStringLiteral("/pub/up.txt")) == "up"; }, 30000));

    Dlg.ClearCalls();
    SelectIn(Left, {QStringLiteral("tree")});
    // A move to the server asks a different question from a copy and then uploads all the same;
    // the local tree must still be there afterwards.
    Frame2OperationManager::Dispatch(folder, ftp, opMoveRename, false, Env);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, Frame2OperationManager::QuestionText("TLOpsMngrNoMove2NonFS", ftp.FPath()));
    EXPECT_TRUE(
        WaitFor([&] { return testsupport::ReadFile(Srv + QStringLiteral("/pub/tree/t.txt")) == "tree"; }, 30000));
    EXPECT_TRUE(QFileInfo::exists(Local + QStringLiteral("/tree/t.txt")));
    EXPECT_TRUE(QFileInfo::exists(Local + QStringLiteral("/up.txt")));
}

} // namespace
