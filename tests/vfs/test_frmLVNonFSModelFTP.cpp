// The FTP panel model as a panel controller holds it, against a real
// server: the address typed with a password, browsing, leaving the server's
// root, typed paths, columns, new folders, the refresh that bypasses the
// listing cache, and downloads through the extract dialog in FTP mode.
#include "test_FTPNonWinFSFixture.h"

#include "../support/ModelFakes.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmLVControler.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/ftp/frmLVNonFSModelFTP.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>

#include <algorithm>

using namespace ftpfstest;

namespace {

class FtpModelTest : public FtpServerTest
{
protected:
    void SetUp() override
    {
        FtpServerTest::SetUp();
        TrovelanderSetting::InitGlobalVariables();
        // Kept for TearDown. The edited set starts as a copy, so factories not replaced below stay
        // as they were.
        SavedFactories = NonFSModelFactories();
        TNonFSModelFactories f = SavedFactories;
        f.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
        f.MakeFTPModel = [] { return std::unique_ptr<TNonFSFTPFolderList>(new TNonFSFTPServerFolderList); };
        SetNonFSModelFactories(f);
        // Takes the place of the dialog: it notes whether it was opened for FTP, fills in the
        // test's destination and returns true as an accepted dialog would. It captures this
        // fixture, so it must be removed before the fixture is destroyed.
        TNonFSArchiveFolderList::SetExtractDialogRunner([this](TNonFSExtractChoice &c) {
            DialogForFTP << c.ConfirmForFTP;
            c.Destination = DialogDestination;
            return true;
        });
        Ctl = std::make_unique<TFrmLVControler>(&Lv, &Window);
        Ctl->FTPLog = &CtlLog;
    }

    void TearDown() override
    {
        // Destroyed by hand and first: CtlLog is declared after Ctl, so it would otherwise be
        // destroyed earlier and leave the controller's FTPLog pointer dangling.
        Ctl.reset();
        GlobalThreadManager()->FlushMessageCache(&Window, 0);
        TNonFSArchiveFolderList::SetExtractDialogRunner({});
        SetNonFSModelFactories(SavedFactories);
        FtpServerTest::TearDown();
    }

    // Null when the model in use is of another type, which is how tests tell an open connection
    // from a closed one. Ask again after each navigation, because the controller may have switched
    // models.
    TNonFSFTPServerFolderList *Ftp() const { return dynamic_cast<TNonFSFTPServerFolderList *>(Ctl->ModelInUse()); }

    QString Url(const QString &Path) const { return Server.Url(true) + Path; }
    // The connection's name: the address without its password, port kept.
    QString Name(const QString &Path = {}) const
    {
        return QStringLiteral("ftp://probe@127.0.0.1:%1").arg(Server.Port()) + Path;
    }

    bool Go(const QString &Text) { return Ctl->SetPath(Text, false); }

    // Names come in row order, so a position in this list is also the row number; Row relies on
    // that.
    QStringList Names() const
    {
        QStringList n;
        for (int i = 0; i < Ctl->Count(); ++i)
            n << Ctl->ItemDisplayName(i);
        return n;
    }
    // Gives -1 for a name that is not shown. Cell casts the result to an unsigned row, where -1
    // turns into 4294967295, so check the name first if it may be missing.
    int Row(const QString &Name) const { return int(Names().indexOf(Name)); }
    QString Focused() const
    {
        PFSItem item = Ctl->GetFocusedFSItem();
        return item ? item->DisplayName : QString();
    }
    // The double click takes no row and acts on the focused one, so the focus is set first. A
    // failed assertion here returns from this helper only; the calling test runs on.
    void Enter(const QString &Name)
    {
        ASSERT_GE(Row(Name), 0) << Name.toStdString();
        Ftp()->SetFocusedItem(Row(Name), true);
        Ftp()->ListViewDblClick();
    }
    // The titles the report view's header shows.
    QStringList Titles() const
    {
        QStringList titles;
        for (int i = 0; i < Lv.View.ColumnCount(); ++i)
            if (Lv.View.Column(i).Visible)
                titles << Lv.View.Column(i).Title;
        return titles;
    }
    // A local folder as the drive bar, the crumb bar and the tree open one:
    // by its item-ID list (a typed "/..." is a server path while a server
    // is shown).
    void OpenLocal(const QString &Folder)
    {
        TPidlGuard pidl(GetPIDLFromPath(Folder));
        ASSERT_NE(pidl.P, nullptr);
        Ctl->SetPath(pidl.P, nullptr, 0);
        ASSERT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    }
    // The text starts empty, so a cell the model leaves untouched reads the same as an empty one.
    QString Cell(const QString &Name, int Column)
    {
        QString text;
        Ftp()->ListviewGetText(uint32_t(Row(Name)), Column, text, TSizeFormat{});
        return text;
    }

    TNonFSModelFactories SavedFactories;
    testsupport::TFakeLVSyncsManager Lv;
    QObject Window;
    std::unique_ptr<TFrmLVControler> Ctl;
    QStringList CtlLog;
    QList<bool> DialogForFTP;
    QString DialogDestination;
};

} // namespace

TEST_F(FtpModelTest, AddressWithPasswordOpensAndShowsWithoutIt)
{
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    const QString shown = Name(QStringLiteral("/pub"));
    EXPECT_EQ(Ctl->Path(), shown);
    EXPECT_EQ(Ctl->Address(), shown);
    // The connection's name ends after the port; the folder belongs to the path only.
    EXPECT_EQ(Ftp()->CurrentNonWinFSName, Name());
    EXPECT_FALSE(Ctl->ModelInUse()->IsWindowsFS());
    EXPECT_EQ(Ctl->FTPModels().size(), 1u);
    EXPECT_EQ(Names().size(), 3); // a.txt, sub, ".."
    EXPECT_TRUE(Names().contains(QStringLiteral("..")));
    for (const QString &line : std::as_const(CtlLog))
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// Climbs by two routes, the ".." row and Back(), which must both focus the folder just left.
TEST_F(FtpModelTest, BrowsesDownAndUpFocusingTheFolderLeft)
{
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    Enter(QStringLiteral("sub"));
    EXPECT_EQ(Ctl->Path(), Name(QStringLiteral("/pub/sub")));
    Enter(QStringLiteral("deep"));
    // The ".." row and one entry.
    EXPECT_EQ(Names().count(), 2);
    Enter(QStringLiteral(".."));
    EXPECT_EQ(Ctl->Path(), Name(QStringLiteral("/pub/sub")));
    EXPECT_EQ(Focused(), QStringLiteral("deep"));
    Ftp()->Back();
    EXPECT_EQ(Ctl->Path(), Name(QStringLiteral("/pub")));
    EXPECT_EQ(Focused(), QStringLiteral("sub"));
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(FtpModelTest, UpFromTheRootAsksBeforeClosing)
{
    // An address without a path must land on "/", the one place where going up would leave the
    // server.
    Go(Url(QString()));
    ASSERT_NE(Ftp(), nullptr);
    ASSERT_EQ(Ftp()->FTPHandler()->Path(), QStringLiteral("/"));
    // Focus is put on a known file so that the cancelled close can be shown to leave it alone.
    Ftp()->SetFocusedItem(Row(QStringLiteral("readme.txt")), true);

    // The answer is queued before the call, because Back() asks its question before it returns.
    Dlg.Script(mrCancel);
    Ftp()->Back();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].MsgID, QStringLiteral("List_FTPConfirmClose"));
    EXPECT_EQ(Dlg.Calls()[0].Buttons, TTaskDialogCommonButtons(tcbOk | tcbCancel));
    ASSERT_NE(Ftp(), nullptr);
    EXPECT_EQ(Focused(), QStringLiteral("readme.txt"));
    EXPECT_EQ(Ctl->FTPModels().size(), 1u);

    Dlg.Script(mrOk);
    Ftp()->Back();
    EXPECT_EQ(Ftp(), nullptr);
    EXPECT_TRUE(Ctl->FTPModels().empty());
    // The server may count the command only after Back() has returned, so the count is polled
    // instead of read once.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Server.CountCommand(QStringLiteral("QUIT")) >= 1; }));
    EXPECT_EQ(CtlLog.last(), QStringLiteral("END TL FTP LOG:"));
}

TEST_F(FtpModelTest, RememberedOkClosesWithoutAsking)
{
    // The real message API with a remembered answer: no dialog at all.
    QTemporaryDir ini;
    const QString saved = TrovelanderSetting::TLIniFilePath;
    // Settings move to a file in a temporary folder, so the remembered answer does not end up in
    // the settings other tests use.
    TrovelanderSetting::LoadSettings(ini.path() + QStringLiteral("/main.ini"));
    TrovelanderSetting::SetMessageBoxRememberedChoice(QStringLiteral("List_FTPConfirmClose"), mrOk);
    // Should a dialog show after all, it is ended and the test fails.
    testsupport::TTaskDialogDriver noDialog;
    // Takes out the fixture's recording handler, which would otherwise answer in place of the real
    // message code.
    SetMessageApiHandler(nullptr);
    Go(Url(QString()));
    // Results are stored and checked at the end: an assertion that returned early would leave the
    // handler and the settings file switched for later tests.
    const bool opened = Ftp() != nullptr;
    if (opened)
        Ftp()->Back();
    const bool closed = Ftp() == nullptr;
    SetMessageApiHandler(&Dlg);
    TrovelanderSetting::LoadSettings(saved);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed);
    EXPECT_EQ(noDialog.Shown, 0);
}

// IsThisPathRelative gives two answers: the return value says whether this connection takes the
// text, and the argument is rewritten to the path to use on the server.
TEST_F(FtpModelTest, TypedPathsGoToTheServerOrToTheController)
{
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    struct Case
    {
        QString Typed;
        bool Taken;
        QString Becomes;
    };
    // The upper-case address still matches this connection and loses its server part, leaving
    // "/pub/sub". Blanks and the bare connection name both become "/". A plain name is taken only
    // if it exists: "sub" lies in the shown folder, "nowhere" does not. Refused texts come back
    // unchanged for the controller to handle.
    const Case cases[] = {
        {QStringLiteral("   "), true, QStringLiteral("/")},
        {Name().toUpper() + QStringLiteral("/pub/sub"), true, QStringLiteral("/pub/sub")},
        {Name(), true, QStringLiteral("/")},
        {QStringLiteral("ftp://other.example/pub"), false, QStringLiteral("ftp://other.example/pub")},
        {QStringLiteral("ftps://other.example/"), false, QStringLiteral("ftps://other.example/")},
        {QStringLiteral("C:\\Windows"), false, QStringLiteral("C:\\Windows")},
        {QStringLiteral("/pub/sub"), true, QStringLiteral("/pub/sub")},
        {QStringLiteral("sub"), true, QStringLiteral("sub")},
        {QStringLiteral("nowhere"), false, QStringLiteral("nowhere")},
    };
    for (const Case &c : cases) {
        // A copy, since the call may rewrite its argument.
        QString text = c.Typed;
        EXPECT_EQ(Ftp()->IsThisPathRelative(text), c.Taken) << c.Typed.toStdString();
        EXPECT_EQ(text, c.Becomes) << c.Typed.toStdString();
    }
    // The session still shows the folder it showed.
    EXPECT_EQ(Ftp()->FTPHandler()->CurrentDir(), QStringLiteral("/pub/"));
    // Without the password the address equals the open connection's name, so that connection is
    // reused and the model count stays at one.
    Go(Name(QStringLiteral("/pub/sub/deep")));
    EXPECT_EQ(Ctl->Path(), Name(QStringLiteral("/pub/sub/deep")));
    EXPECT_EQ(Ctl->FTPModels().size(), 1u);
}

TEST_F(FtpModelTest, AnotherAddressAsksWhetherToCloseThisConnection)
{
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    // Answering No keeps the first connection open, so this pointer stays valid and differing
    // addresses really mean two models.
    TNonFSFTPServerFolderList *first = Ftp();
    Dlg.Script(mrNo);
    // Typed with its password, even the same server's address is a new
    // connection for the controller, which asks about the current one.
    Go(Url(QStringLiteral("/pub/sub")));
    ASSERT_FALSE(Dlg.Calls().isEmpty());
    EXPECT_EQ(Dlg.Calls()[0].MsgID, QStringLiteral("List_ConfirmCloseFTP"));
    EXPECT_EQ(Ctl->FTPModels().size(), 2u);
    EXPECT_NE(Ftp(), first);
    EXPECT_EQ(Ctl->Path(), Name(QStringLiteral("/pub/sub")));
}

TEST_F(FtpModelTest, ColumnsShowSizeTypeDateAndPermissions)
{
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    TTLColumnHeader *headers = Lv.GetTLColumnHeaders();
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(Cell(QStringLiteral("a.txt"), 0), QStringLiteral("a.txt"));
    // Only checked for being filled, as the exact text depends on the size format.
    EXPECT_FALSE(Cell(QStringLiteral("a.txt"), 1).isEmpty());
    // A server lists no folder sizes: a folder row says it is one.
    Ftp()->InitFSItems(0, Ctl->Count() - 1);
    EXPECT_EQ(Cell(QStringLiteral("sub"), 1), TLText("TLListDirType"));
    EXPECT_FALSE(Cell(QStringLiteral("a.txt"), 3).isEmpty());
    EXPECT_EQ(Cell(QStringLiteral(".."), 2), QStringLiteral("[up]"));
    EXPECT_TRUE(Cell(QStringLiteral(".."), 3).isEmpty());
    EXPECT_TRUE(Cell(QStringLiteral(".."), 4).isEmpty());
    EXPECT_TRUE(Ftp()->ColumnIsDate(3));
    EXPECT_TRUE(Ftp()->ColumnIsSize(1));
    EXPECT_FALSE(Ftp()->ColumnIsSize(3));
    EXPECT_EQ(Ftp()->GetDisplaynameForRenaming(uint32_t(Row(QStringLiteral("a.txt")))), QStringLiteral("a.txt"));
}

TEST_F(FtpModelTest, EachModelShownAgainBringsItsOwnColumnsBack)
{
    // A marker file, by which the local folder is recognised when it comes back.
    ASSERT_TRUE(testsupport::WriteFile(Local + QStringLiteral("/here.txt"), "here\n"));
    OpenLocal(Local);
    const QStringList folderTitles = Titles();
    ASSERT_FALSE(folderTitles.isEmpty());

    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    nonwinfs::THeaderCol headers;
    // The expected titles are taken from the handler, so the test does not depend on their
    // wording.
    Ftp()->FTPHandler()->GetHeaders(headers);
    QStringList serverTitles;
    for (const nonwinfs::THeaderDetails &h : std::as_const(headers))
        serverTitles << h.Caption;
    // If both sets of titles were equal, the comparisons below could not show whose columns are in
    // use.
    ASSERT_NE(serverTitles, folderTitles);
    EXPECT_EQ(Titles(), serverTitles);

    // The connection closed from the server's root: the folder shown before
    // it comes back, under its own columns.
    Ftp()->Back();
    // The first Back() went from "/pub" to the root without a question; the next one leaves the
    // server and needs this answer.
    Dlg.Script(mrOk);
    Ftp()->Back();
    ASSERT_EQ(Ftp(), nullptr);
    // The local rows may arrive later than the switch of models, so they are awaited before the
    // titles are compared.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Names().contains(QStringLiteral("here.txt")); }));
    EXPECT_EQ(Titles(), folderTitles);

    // A connection kept open while a local folder is shown, then shown again
    // through its name as the drive bar's button sends it: the same server
    // folder, under the server's columns.
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    OpenLocal(Local);
    EXPECT_EQ(Titles(), folderTitles);
    // The name holds no folder, yet "/pub" must come back, because the kept model remembers where
    // it was.
    Go(Name());
    ASSERT_NE(Ftp(), nullptr);
    EXPECT_EQ(Ctl->Path(), Name(QStringLiteral("/pub")));
    EXPECT_EQ(Titles(), serverTitles);
}

TEST_F(FtpModelTest, SizeAndDateColumnsOpenWideEnoughForTheirWidestValue)
{
    // Files of growing sizes, the largest 200,000,000 bytes (sparse).
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/wide")));
    for (const qint64 size : {qint64(12), qint64(200000), qint64(200000000)}) {
        QFile f(Root + QStringLiteral("/wide/f%1.bin").arg(size));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing any data.
        ASSERT_TRUE(f.resize(size));
    }
    Go(Url(QStringLiteral("/wide")));
    ASSERT_NE(Ftp(), nullptr);
    TTLColumnHeader *headers = Lv.GetTLColumnHeaders();
    ASSERT_NE(headers, nullptr);
    const QFontMetrics fm(QApplication::font());
    for (const int column : {1, 3}) {
        SCOPED_TRACE(column);
        int widest = 0;
        for (const QString &name : Names())
            widest = std::max(widest, fm.horizontalAdvance(Cell(name, column)));
        // Guards the next check: with empty cells the widest value would be 0 and almost any
        // column would pass.
        EXPECT_GT(widest, 0);
        EXPECT_GT(headers->ColumnItem(column)->Width, widest);
    }
    // Makes sure the largest file really put its long value into the measured column. Only the
    // leading digits are matched, which leaves separators open.
    EXPECT_TRUE(Cell(QStringLiteral("f200000000.bin"), 1).contains(QStringLiteral("200")));
}

TEST_F(FtpModelTest, NewFolderInASubFolderIsMadeThereAndFocused)
{
    Go(Url(QStringLiteral("/pub/sub")));
    ASSERT_NE(Ftp(), nullptr);
    TScriptedUser user;
    // The empty first argument names no parent, so the folder has to be made in the one shown.
    EXPECT_TRUE(Ftp()->CreateNewDir(QString(), QStringLiteral("made")));
    // Root is the directory the server serves, so this looks at the result on disk and not at the
    // client's listing.
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("/pub/sub/made")).isDir());
    EXPECT_EQ(Focused(), QStringLiteral("made"));
}

TEST_F(FtpModelTest, RefreshAsksTheServerAgain)
{
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    // Another client adds a file: a refresh shows it.
    ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/pub/late.txt"), "late"));
    Ctl->ReReadSource();
    EXPECT_TRUE(Names().contains(QStringLiteral("late.txt")));
}

TEST_F(FtpModelTest, DownloadUsesTheExtractDialogInFTPMode)
{
    Go(Url(QStringLiteral("/pub")));
    ASSERT_NE(Ftp(), nullptr);
    TScriptedUser user;
    // Differs from the folder passed to the call below, so finding the file here shows that the
    // dialog's choice wins.
    DialogDestination = Local + QStringLiteral("/got");
    Ftp()->SetFocusedItem(Row(QStringLiteral("a.txt")), true);
    EXPECT_TRUE(Ftp()->ExtractFilesSelected(Local, false, false, false, true));
    // Exactly one dialog, opened in FTP mode.
    EXPECT_EQ(DialogForFTP, QList<bool>{true});
    EXPECT_EQ(testsupport::ReadFile(Local + QStringLiteral("/got/a.txt")), QByteArray("alpha\n"));
}
