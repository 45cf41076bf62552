// An FTP pane in the real main window, against real servers: the drive bar
// lists the pane's open connections (so one kept open when another address
// is typed is one click away, as the close question says), and the pane's
// connection log stays whole while workers write to it.
#include "../vfs/test_FTPNonWinFSFixture.h"
#include "test_main_panes_fixture.h"

#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "navigation/uFramePanelDrives.h"
#include "panel/frmLV.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/ftp/frmLVNonFSModelFTP.h"

#include <QListWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class FtpPaneTest : public testsupport::MainPanesTest
{
protected:
    void SetUp() override
    {
        MainPanesTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            const QString srv = Root + QStringLiteral("/srv%1").arg(i);
            ASSERT_TRUE(QDir().mkpath(srv + QStringLiteral("/pub/sub")));
            ASSERT_TRUE(testsupport::WriteFile(srv + QStringLiteral("/pub/a.txt"), "alpha"));
            TestSupport::TFtpTestServer::TOptions options;
            options.Root = srv;
            ASSERT_TRUE(Servers[i].Start(options)) << Servers[i].Error().toStdString();
        }
        SavedFactories = NonFSModelFactories();
        TNonFSModelFactories f = SavedFactories;
        f.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
        f.MakeFTPModel = [] { return std::unique_ptr<TNonFSFTPFolderList>(new TNonFSFTPServerFolderList); };
        SetNonFSModelFactories(f);
        MakeWindow();
        Pane = Win->Frame22;
    }
    void TearDown() override
    {
        Win.reset();
        SetNonFSModelFactories(SavedFactories);
        for (auto &s : Servers)
            s.Stop();
        MainPanesTest::TearDown();
    }

    // The name a connection to server i goes by: no password, port kept.
    QString Name(int i) const { return QStringLiteral("ftp://probe@127.0.0.1:%1").arg(Servers[i].Port()); }
    QList<TTLspTBXButton *> FTPButtons() const
    {
        QList<TTLspTBXButton *> found;
        for (TTLspTBXButton *b : Pane->FrmPanelDrive1->Buttons())
            if (b->BtnProperties.ButtonType == uFramePanelDrives::btFTPs)
                found << b;
        return found;
    }
    TNonFSFTPFolderList *Current() const
    {
        return dynamic_cast<TNonFSFTPFolderList *>(Pane->Controler()->ModelInUse());
    }

    TestSupport::TFtpTestServer Servers[2];
    TFrame2 *Pane = nullptr;

private:
    TNonFSModelFactories SavedFactories;
};

} // namespace

TEST_F(FtpPaneTest, TheDriveBarListsTheConnectionsKeptOpenAndTakesThePaneBackToThem)
{
    Pane->ChangePath(Servers[0].Url(true) + QStringLiteral("/pub"));
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Pane->FrmPanelDrive1->FTPList, QStringList{Name(0)});

    // Another server; the first connection is kept ("No" to closing it).
    Dlg.Script(mrNo);
    Pane->ChangePath(Servers[1].Url(true) + QStringLiteral("/pub/sub"));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].MsgID, QStringLiteral("List_ConfirmCloseFTP"));
    EXPECT_EQ(Pane->FrmPanelDrive1->FTPList, (QStringList{Name(0), Name(1)}));
    EXPECT_EQ(Pane->Controler()->Path(), Name(1) + QStringLiteral("/pub/sub"));

    // Each button goes back to its own connection, where it was.
    QList<TTLspTBXButton *> buttons = FTPButtons();
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->click();
    EXPECT_EQ(Pane->Controler()->Path(), Name(0) + QStringLiteral("/pub"));
    buttons = FTPButtons();
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->click();
    EXPECT_EQ(Pane->Controler()->Path(), Name(1) + QStringLiteral("/pub/sub"));
    EXPECT_EQ(Pane->Controler()->FTPModels().size(), 2u);

    // Closing the current connection ("Yes") takes it off the bar.
    Dlg.ClearCalls();
    Dlg.Script(mrYes);
    Pane->ChangePath(Servers[0].Url(true) + QStringLiteral("/pub/sub"));
    EXPECT_EQ(Pane->Controler()->FTPModels().size(), 2u);
    EXPECT_EQ(Pane->FrmPanelDrive1->FTPList, (QStringList{Name(0), Name(0)}));
    EXPECT_EQ(FTPButtons().size(), 2);
}

TEST_F(FtpPaneTest, TheLogStaysWholeWhileAWorkerWritesToItAndThePaneTrimsAndClearsIt)
{
    Pane->ChangePath(Servers[0].Url(true) + QStringLiteral("/pub"));
    ASSERT_NE(Current(), nullptr);
    QStringList *log = Pane->Controler()->FTPLog;
    ASSERT_NE(log, nullptr);

    // A worker's session appends lines while the pane shows, trims and
    // clears the log (each folder change shows it; each new address
    // clears it).
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread worker([&] {
        // Paced like a busy transfer's log, so that it runs all along the
        // pane's work without filling the memory.
        while (!stop.load()) {
            FTPLogAppend(log, QStringLiteral("worker line %1 with some text to copy").arg(written.load()));
            written.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    auto *list = Pane->findChild<QListWidget *>(QStringLiteral("spTBXlbFTPLog"));
    ASSERT_NE(list, nullptr);
    Dlg.SetFallbackAnswer(mrYes);
    for (int round = 0; round < 40; ++round) {
        Pane->ChangePath(Name(0) + (round % 2 ? QStringLiteral("/pub/sub") : QStringLiteral("/pub")));
        EXPECT_LE(list->count(), 200);
        if (round % 10 == 9)
            Pane->ChangePath(Servers[0].Url(true) + QStringLiteral("/pub"));
    }
    stop = true;
    worker.join();
    EXPECT_GT(written.load(), 0);
    for (const QString &line : FTPLogSnapshot(log))
        EXPECT_FALSE(line.isNull());
}

TEST_F(FtpPaneTest, TheTabNamesTheConnectionNeverTheFolderShownBefore)
{
    const QString local = MakeDir(QStringLiteral("local folder"));
    Pane->ChangePath(local);
    ASSERT_NE(Pane->TabFolder, nullptr);
    const auto caption = [this] {
        return TFolderTabSet::ShownText(Pane->TabFolder->Items(Pane->TabFolder->ActiveIndex())->DisplayName);
    };
    EXPECT_EQ(caption(), QStringLiteral("local folder"));

    // The server's root and a folder on it: the tab says whose they are.
    for (const QString &where : {QStringLiteral("/"), QStringLiteral("/pub/sub")}) {
        SCOPED_TRACE(where.toStdString());
        Pane->ChangePath(Servers[0].Url(true) + where);
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(caption(), Name(0));
        EXPECT_EQ(Pane->TabFolder->Items(Pane->TabFolder->ActiveIndex())->FullPIDL, nullptr)
            << "no list of a local folder in the server's tab";
    }
}
