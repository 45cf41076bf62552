// The panel controller's routing over real folders: which model shows a typed,
// given or entered path, archive paths, the forced archive opening, models
// asking to be left, settings reaching the models, and FTP addresses.
#include "../support/ControllerFakes.h"
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QCoreApplication>
#include <QObject>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ControllerRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        ASSERT_TRUE(NativeCreateDir(Root + QStringLiteral("/sub")));
        ASSERT_TRUE(WriteFile(Root + QStringLiteral("/a.zip"), "zip"));
        ASSERT_TRUE(WriteFile(Root + QStringLiteral("/f.txt"), "text"));
        Ctl = std::make_unique<TFrmLVControler>(&Lv, &Window);
        ASSERT_EQ(Fakes.Archives.size(), 1u);
        Arch = Fakes.Archives.back();
    }
    void TearDown() override
    {
        Ctl.reset();
        GlobalThreadManager()->FlushMessageCache(&Window, 0);
    }

    QString Shown() const { return GetPathNameFromAbsoluteID(Ctl->ModelInUse()->FullPIDL); }
    QString Focused() const
    {
        PFSItem item = Ctl->ModelInUse()->GetFSItemFocused();
        return item ? GetPathNameFromAbsoluteID(item->FullID()) : QString();
    }
    int IndexOf(const QString &path) const
    {
        TBaseFrmLVModel *m = Ctl->ModelInUse();
        for (int i = 0; i < m->Count(); ++i)
            if (!m->Items(i)->IsUpDir && GetPathNameFromAbsoluteID(m->Items(i)->FullID()) == path)
                return i;
        return -1;
    }

    TScopedControllerFakes Fakes;
    TMessageApiDouble Dlg;
    TFakeLVSyncsManager Lv;
    QObject Window;
    QTemporaryDir FTmp;
    QString Root;
    std::unique_ptr<TFrmLVControler> Ctl;
    TFakeArchiveModel *Arch = nullptr;
};

TEST_F(ControllerRoutingTest, TypedPathsReachTheModelThatShowsThem)
{
    // A folder, through a path with "." and ".." to resolve.
    Ctl->SetPath(Root + QStringLiteral("/sub/./../sub"), false);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Shown(), Root + QStringLiteral("/sub"));
    EXPECT_EQ(Lv.UpdateDepth, 0);

    // An archive at its root.
    Ctl->SetPath(Root + QStringLiteral("/sub/../a.zip"), false);
    EXPECT_EQ(Ctl->ModelInUse(), Arch);
    EXPECT_EQ(Arch->Log.Calls.filter(QStringLiteral("SetPath")),
              QStringList{QStringLiteral("SetPath pidl ") + Root + QStringLiteral("/a.zip")});

    // A folder inside an archive: the archive first, then the inner path.
    Arch->Log.Calls.clear();
    Ctl->SetPath(Root + QStringLiteral("/a.zip/in/deep"), false);
    EXPECT_EQ(Ctl->ModelInUse(), Arch);
    EXPECT_EQ(Arch->Log.Calls.filter(QStringLiteral("SetPath")),
              (QStringList{QStringLiteral("SetPath pidl ") + Root + QStringLiteral("/a.zip"),
                           QStringLiteral("SetPath text in/deep silent")}));

    // An ordinary file: its folder with the file focused, back in the shell model.
    Ctl->SetPath(Root + QStringLiteral("/f.txt"), false);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Shown(), Root);
    EXPECT_EQ(Focused(), Root + QStringLiteral("/f.txt"));

    // Missing paths open their nearest folder without a word; "" is the root.
    Ctl->SetPath(Root + QStringLiteral("/sub/missing/deeper"), false);
    EXPECT_EQ(Shown(), Root + QStringLiteral("/sub"));
    Ctl->SetPath(QString(), false);
    EXPECT_EQ(Shown(), QStringLiteral("/"));
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    EXPECT_EQ(Lv.UpdateDepth, 0);
}

TEST_F(ControllerRoutingTest, DotDotGoesBackInEveryModel)
{
    Ctl->SetPath(Root + QStringLiteral("/sub"), false);
    Ctl->SetPath(QStringLiteral(".."), false);
    EXPECT_EQ(Shown(), Root);

    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    Ctl->SetPath(QStringLiteral(".."), false);
    EXPECT_EQ(Ctl->ModelInUse(), Arch);
    EXPECT_EQ(Arch->Log.CountOf(QStringLiteral("Back")), 1);
}

// An archive model that takes texts without a leading "/" as paths inside it.
class TRelativeArchive : public TFakeArchiveModel
{
public:
    bool IsThisPathRelative(QString &p) override { return !p.startsWith(u'/'); }
};

TEST_F(ControllerRoutingTest, TheCurrentModelDecidesAboutRelativeTexts)
{
    Ctl.reset();
    TNonFSModelFactories f = NonFSModelFactories();
    TRelativeArchive *arch = nullptr;
    f.MakeArchiveModel = [&arch]() -> std::unique_ptr<TNonFSFolderList> {
        auto m = std::make_unique<TRelativeArchive>();
        arch = m.get();
        return m;
    };
    SetNonFSModelFactories(f);
    Ctl = std::make_unique<TFrmLVControler>(&Lv, &Window);

    // The shell model takes no relative text: it opens silently where it can.
    Ctl->SetPath(Root, false);
    Ctl->SetPath(QStringLiteral("sub"), false);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    ASSERT_EQ(Ctl->ModelInUse(), arch);
    Ctl->SetPath(QStringLiteral("docs/old"), false);
    EXPECT_EQ(arch->Log.Calls.last(), QStringLiteral("SetPath text docs/old"));
    // An absolute text leaves the archive.
    Ctl->SetPath(Root + QStringLiteral("/sub"), false);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
}

// An archive model that counts the background results it is handed.
class TCountingArchive : public TFakeArchiveModel
{
public:
    int Results = 0;
    void WMCommonThreadCallback(TWMThreadRequest &) override { ++Results; }
};

TEST_F(ControllerRoutingTest, BackgroundResultsAreDroppedWhileAnArchiveIsShown)
{
    Ctl.reset();
    TNonFSModelFactories f = NonFSModelFactories();
    TCountingArchive *arch = nullptr;
    f.MakeArchiveModel = [&arch]() -> std::unique_ptr<TNonFSFolderList> {
        auto m = std::make_unique<TCountingArchive>();
        arch = m.get();
        return m;
    };
    SetNonFSModelFactories(f);
    Ctl = std::make_unique<TFrmLVControler>(&Lv, &Window);
    TWMThreadRequest msg(QEvent::User + 1, 0, nullptr);

    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    ASSERT_EQ(Ctl->ModelInUse(), arch);
    Ctl->WMCommonThreadCallback(msg);
    EXPECT_EQ(arch->Results, 0);
    // The shell model takes it (and ignores a result it cannot place).
    Ctl->SetPath(Root, false);
    Ctl->WMCommonThreadCallback(msg);
    EXPECT_EQ(arch->Results, 0);
}

TEST_F(ControllerRoutingTest, ForcedArchiveOpeningIsConsumedOnce)
{
    Ctl->SetPath(Root + QStringLiteral("/sub"), false);
    Ctl->ForceInArchive();
    Ctl->SetPath(Root + QStringLiteral("/f.txt"), false);
    EXPECT_EQ(Arch->Log.Calls.last(), QStringLiteral("Handle ") + Root + QStringLiteral("/f.txt forced"));
    // No handler took it: nothing changed.
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Shown(), Root + QStringLiteral("/sub"));

    Ctl->SetPath(Root + QStringLiteral("/f.txt"), false);
    EXPECT_EQ(Arch->Log.Calls.last(), QStringLiteral("Handle ") + Root + QStringLiteral("/f.txt"));
    EXPECT_EQ(Shown(), Root);

    // A forced archive that fails to open stays current; unforced, the shell
    // model shows the file instead.
    Arch->SetPathResult = false;
    Ctl->ForceInArchive();
    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    EXPECT_EQ(Ctl->ModelInUse(), Arch);
    // Not in the archive model: the flag belongs to the shell model's openings.
    Ctl->ForceInArchive();
    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    EXPECT_EQ(Arch->Log.Calls.filter(QStringLiteral("forced")).size(), 2); // f.txt, then a.zip once
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Focused(), Root + QStringLiteral("/a.zip"));
}

TEST_F(ControllerRoutingTest, ArchiveTakesTheShellFilterAndLeavesToItsFolder)
{
    Ctl->ModelInUseForThisFS()->FilterAttrs.CurFilterFN = QStringLiteral("*.txt");
    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    EXPECT_EQ(Arch->FilterAttrs.CurFilterFN, QStringLiteral("*.txt"));

    Arch->INeedToQuit(Arch);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Shown(), Root);
    EXPECT_EQ(Focused(), Root + QStringLiteral("/a.zip"));
    EXPECT_EQ(Arch->Log.Calls.last(), QStringLiteral("CloseFS"));
}

TEST_F(ControllerRoutingTest, RereadingAVanishedArchiveShowsItsFolder)
{
    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    Ctl->ReReadSource();
    EXPECT_EQ(Ctl->ModelInUse(), Arch);
    EXPECT_EQ(Arch->Log.CountOf(QStringLiteral("ReReadSource")), 1);

    ASSERT_TRUE(NativeDeleteFile(Root + QStringLiteral("/a.zip")));
    Arch->StillAvailable = false;
    Ctl->ReReadSource();
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Shown(), Root);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(ControllerRoutingTest, EnterOpensItemsOfTheListing)
{
    Ctl->SetPath(Root, false);
    Ctl->EnterOrDblClickPressed(1000); // no such item: nothing
    EXPECT_EQ(Shown(), Root);

    Ctl->EnterOrDblClickPressed(IndexOf(Root + QStringLiteral("/sub")));
    EXPECT_EQ(Shown(), Root + QStringLiteral("/sub"));
    ASSERT_TRUE(Ctl->ModelInUse()->Items(0) && Ctl->ModelInUse()->Items(0)->IsUpDir);
    Ctl->EnterOrDblClickPressed(0);
    EXPECT_EQ(Shown(), Root);

    Ctl->EnterOrDblClickPressed(IndexOf(Root + QStringLiteral("/a.zip")));
    EXPECT_EQ(Ctl->ModelInUse(), Arch);
    EXPECT_EQ(Arch->Log.CountOf(QStringLiteral("SetPath pidl")), 1);
}

TEST_F(ControllerRoutingTest, UncTextsAreUnreachable)
{
    Ctl->SetPath(Root, false);
    Ctl->SetPath(QStringLiteral("\\\\server\\share"), false);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    const TMessageApiCall c = Dlg.Calls().first();
    EXPECT_EQ(c.Routine, QStringLiteral("MessageBoxWithTitle"));
    EXPECT_EQ(c.Title, TLText("TLListCannotBrowseTitle"));
    EXPECT_TRUE(c.Text.contains(QStringLiteral("\\\\server\\share")));
    EXPECT_EQ(c.Icon, tiError);
    EXPECT_EQ(Shown(), Root);
}

TEST_F(ControllerRoutingTest, SettersReachEveryModelOrTheCurrentOne)
{
    TFakeAlterView view;
    Ctl->SetPath(Root, false);
    int afterCalls = 0;
    Ctl->SetSortOrderAsc(false);
    Ctl->SetSortColumn(3);
    Ctl->SetFolderMustBeSorted(true);
    Ctl->SetSortWithLogicalOrder(false);
    Ctl->SetImageSortAscIdx(7);
    Ctl->SetImageSortDescIdx(8);
    Ctl->SetActionAfterOperation([&afterCalls]() { ++afterCalls; });
    Ctl->SetAlternativeView(&view);
    for (TCommonFrmLVModel *m : {static_cast<TCommonFrmLVModel *>(Ctl->ModelInUseForThisFS()),
                                 static_cast<TCommonFrmLVModel *>(Arch)}) {
        EXPECT_FALSE(m->SortOrderAsc());
        EXPECT_EQ(m->SortColumnIndex(), 3);
        EXPECT_TRUE(m->bSortFolders());
        EXPECT_FALSE(m->SortWithLogicalOrder());
        EXPECT_EQ(m->ImageSortAscIdx(), 7);
        EXPECT_EQ(m->ImageSortDescIdx(), 8);
        EXPECT_EQ(m->AlternativeView(), &view);
        ASSERT_TRUE(m->ActToPerformAfterOperation);
        m->ActToPerformAfterOperation();
    }
    EXPECT_EQ(afterCalls, 2);

    // The view knows its controller while attached, and only then.
    EXPECT_EQ(view.ParentLV(), Ctl.get());
    TFakeAlterView other;
    Ctl->SetAlternativeView(&other);
    EXPECT_EQ(view.ParentLV(), nullptr);
    EXPECT_FALSE(view.OnFocusedItemChanged) << "a view let go picks nothing";
    EXPECT_EQ(other.ParentLV(), Ctl.get());
    Ctl->SetAlternativeView(&view);

    // A pick in the alternative view focuses that item of the current model.
    ASSERT_TRUE(view.OnFocusedItemChanged);
    const int sub = IndexOf(Root + QStringLiteral("/sub"));
    view.OnFocusedItemChanged(&view, sub);
    EXPECT_EQ(Focused(), Root + QStringLiteral("/sub"));

    // Hidden items and the shell enumeration: the current model only.
    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    Ctl->SetShowHiddenAndSystem(true);
    Ctl->SetUseShellNS(true);
    EXPECT_TRUE(Arch->bShowHiddenSystem);
    EXPECT_TRUE(Arch->EnumFileSystemTroughShell);
    EXPECT_FALSE(Ctl->ModelInUseForThisFS()->bShowHiddenSystem);
    EXPECT_FALSE(Ctl->ModelInUseForThisFS()->EnumFileSystemTroughShell);
    EXPECT_TRUE(Ctl->ShowHiddenAndSystem());
    EXPECT_TRUE(Ctl->UseShellNameSpacesIfPossible());
    Ctl->SetAlternativeView(nullptr);
}

// The search model is made by the controller's search bridge and FTP models
// by its FTP bridge; until those are built this test has nothing to check.
TEST_F(ControllerRoutingTest, SearchAndFTPModelsGetTheirShareOfTheSettings)
{
    TFakeAlterView view;
    Ctl->SetPath(Root, false);
    Ctl->SetPath(QStringLiteral("ftp://host/"), false);
    Ctl->SearchFrameShow();
    TFrmSearchFS *search = Ctl->SearchModel();
    ASSERT_TRUE(search);
    ASSERT_FALSE(Ctl->FTPModels().empty());
    TNonFSFTPFolderList *ftp = Ctl->FTPModels().front();
    ASSERT_EQ(Ctl->ModelInUse(), search);
    const int32_t searchAsc = search->ImageSortAscIdx();

    Ctl->SetFolderMustBeSorted(false);
    Ctl->SetSortWithLogicalOrder(false);
    Ctl->SetSortOrderAsc(false);
    Ctl->SetSortColumn(2);
    Ctl->SetImageSortAscIdx(searchAsc + 5);
    Ctl->SetAlternativeView(&view);
    int calls = 0;
    Ctl->SetActionAfterOperation([&calls]() { ++calls; });

    EXPECT_FALSE(ftp->bSortFolders());
    EXPECT_FALSE(ftp->SortWithLogicalOrder());
    EXPECT_EQ(ftp->ImageSortAscIdx(), searchAsc + 5);
    EXPECT_EQ(ftp->AlternativeView(), &view);
    // Search results always keep folders sorted and in logical order, keep
    // the arrows they were made with and never feed the alternative view.
    EXPECT_TRUE(search->bSortFolders());
    EXPECT_TRUE(search->SortWithLogicalOrder());
    EXPECT_FALSE(search->SortOrderAsc());
    EXPECT_EQ(search->SortColumnIndex(), 2);
    EXPECT_EQ(search->ImageSortAscIdx(), searchAsc);
    EXPECT_EQ(search->AlternativeView(), nullptr);
    ASSERT_TRUE(search->ActToPerformAfterOperation && ftp->ActToPerformAfterOperation);
    search->ActToPerformAfterOperation();
    ftp->ActToPerformAfterOperation();
    EXPECT_EQ(calls, 2);
    Ctl->SetAlternativeView(nullptr);

    // Leaving search mode shows the shell model's folder again.
    search->INeedToQuit(search);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(Shown(), Root);
}

struct TFTPParseCase
{
    const char *Address;
    bool Ok;
    const char *User, *Password, *Host, *Port, *InitDir;
    bool AutoTLS;
};

TEST(ControllerFTPAddress, ParsesAddresses)
{
    const TFTPParseCase cases[] = {
        {"ftp://user:pass@host/path/to", true, "user", "pass", "host", "21", "/path/to", false},
        {"ftp://host", true, "anonymous", "", "host", "21", "", false},
        {"  FTP://Host/", true, "anonymous", "", "Host", "21", "/", false},
        {"ftps://host:2121/in", true, "anonymous", "", "host", "2121", "/in", true},
        {"ftp://u@[::1]:2121/x", true, "u", "", "::1", "2121", "/x", false},
        {"ftp://[::1]", true, "anonymous", "", "::1", "21", "", false},
        {"ftp://me@example.org@host/", true, "me@example.org", "", "host", "21", "/", false},
        {"ftp://me@example.org:p@ss@host", true, "me@example.org", "p@ss", "host", "21", "", false},
        {"ftp://u:p:q@host/a@b", true, "u", "p:q", "host", "21", "/a@b", false},
        {"ftp://host:0/", false, "", "", "", "", "", false},
        {"ftp://host:65536/", false, "", "", "", "", "", false},
        {"ftp://host:21x/", false, "", "", "", "", "", false},
        {"ftp://[::1/", false, "", "", "", "", "", false},
        {"ftp:///path", false, "", "", "", "", "", false},
        {"see ftp://host", false, "", "", "", "", "", false},
        {"sftp://host", false, "", "", "", "", "", false},
    };
    for (const TFTPParseCase &c : cases) {
        SCOPED_TRACE(c.Address);
        TFTPSettings rec;
        ASSERT_EQ(TFrmLVControler::ParseFTPAddress(QString::fromUtf8(c.Address), rec), c.Ok);
        if (!c.Ok)
            continue;
        EXPECT_EQ(rec.UserName, QString::fromUtf8(c.User));
        EXPECT_EQ(rec.Password, QString::fromUtf8(c.Password));
        EXPECT_EQ(rec.TargetHost, QString::fromUtf8(c.Host));
        EXPECT_EQ(rec.TargetPort, QString::fromUtf8(c.Port));
        EXPECT_EQ(rec.InitDir, QString::fromUtf8(c.InitDir));
        EXPECT_EQ(rec.AutoTLS, c.AutoTLS);
        EXPECT_EQ(rec.Timeout, 15000);
        EXPECT_TRUE(rec.PassiveMode);
    }
}

TEST_F(ControllerRoutingTest, UnsupportedFTPFlavoursAreRefusedAndReread)
{
    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    // SFTP is refused whether TLS is there or not.
    Ctl->SetPath(QStringLiteral("SFTP://user:secret@host/x"), false);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    TMessageApiCall c = Dlg.Calls().last();
    EXPECT_EQ(c.Routine, QStringLiteral("MessageBox"));
    EXPECT_EQ(c.Text, TLText("TLListSFTPunsupp"));
    EXPECT_EQ(c.Type, 0x10u);
    EXPECT_EQ(Arch->Log.CountOf(QStringLiteral("ReReadSource")), 1);
    EXPECT_EQ(Ctl->ModelInUse(), Arch);
    EXPECT_TRUE(Fakes.FTPs.empty());

    // FTPS is refused where TLS is missing.
    TFrmLVControler::SetSSLCheckForTest([] { return false; });
    Ctl->SetPath(QStringLiteral("ftps://user:secret@host/x"), false);
    TFrmLVControler::SetSSLCheckForTest(nullptr);
    ASSERT_EQ(Dlg.Calls().size(), 2);
    c = Dlg.Calls().last();
    EXPECT_EQ(c.Text, TLText("TLListFTPSMissingSSLTLS"));
    EXPECT_EQ(c.Type, 0x10u);
    EXPECT_EQ(Arch->Log.CountOf(QStringLiteral("ReReadSource")), 2);
    EXPECT_TRUE(Fakes.FTPs.empty());
}

TEST_F(ControllerRoutingTest, AnFTPAddressClearsTheLogAndKeepsDotsAndPasswordsOutOfSight)
{
    QStringList log{QStringLiteral("old line")};
    Ctl->FTPLog = &log;
    Ctl->SetPath(Root, false);
    Ctl->SetPath(QStringLiteral("ftp://user:secret@host/a/../b"), false);
    EXPECT_FALSE(log.contains(QStringLiteral("old line")));
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("secret")));
    if (!Fakes.FTPs.empty()) { // the folder on the server is the server's business
        EXPECT_EQ(Fakes.FTPs[0]->LastSettings.InitDir, QStringLiteral("/a/../b"));
    }
    // A port no connection can use: refused with a message that names the
    // address without its user part (it holds the password), and nothing
    // else changes.
    TBaseFrmLVModel *before = Ctl->ModelInUse();
    const size_t made = Fakes.FTPs.size();
    Ctl->SetPath(QStringLiteral("ftp://user:secret@host:99999/"), false);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_TRUE(Dlg.Calls()[0].Text.contains(QStringLiteral("ftp://host:99999/"))) << Dlg.Calls()[0].Text.toStdString();
    EXPECT_FALSE(Dlg.Calls()[0].Text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(Dlg.Calls()[0].Text.contains(QStringLiteral("user")));
    EXPECT_EQ(Ctl->ModelInUse(), before);
    EXPECT_EQ(Fakes.FTPs.size(), made);
}

// The connection array is filled by the controller's FTP bridge; until it is
// built these tests have no connection to work on and skip.
TEST_F(ControllerRoutingTest, OpenConnectionsAreReusedOnlyWhenTheNameEndsThere)
{
    Ctl->SetPath(Root, false);
    Ctl->SetPath(QStringLiteral("ftp://host/"), false);
    ASSERT_FALSE(Ctl->FTPModels().empty());
    Dlg.SetFallbackAnswer(mrNo); // keep open connections when asked
    ASSERT_EQ(Fakes.FTPs.size(), 1u);
    EXPECT_EQ(Fakes.FTPs[0]->CurrentNonWinFSName, QStringLiteral("ftp://anonymous@host"));

    Ctl->SetPath(QStringLiteral("ftp://Anonymous@HOST/other/dir"), false);
    EXPECT_EQ(Fakes.FTPs.size(), 1u);
    EXPECT_EQ(Fakes.FTPs[0]->Log.CountOf(QStringLiteral("ReReadSource")), 1);

    Ctl->SetPath(QStringLiteral("ftp://anonymous@hostile.example/"), false);
    Ctl->SetPath(QStringLiteral("ftp://host:2121/"), false);
    ASSERT_EQ(Fakes.FTPs.size(), 3u);
    EXPECT_EQ(Fakes.FTPs[2]->LastSettings.TargetPort, QStringLiteral("2121"));
    ASSERT_EQ(Ctl->FTPModels().size(), 3u);

    Ctl->SetPath(QStringLiteral("ftp://anonymous@host"), false);
    EXPECT_EQ(Ctl->CurrentFTPIdx(), 0);
    EXPECT_EQ(Ctl->ModelInUse(), Fakes.FTPs[0]);
    Ctl->SetPath(QStringLiteral("FTP://ANONYMOUS@HOST:2121/x"), false);
    EXPECT_EQ(Ctl->CurrentFTPIdx(), 2);
    EXPECT_EQ(Fakes.FTPs.size(), 3u);
}

TEST_F(ControllerRoutingTest, AnEndingConnectionLivesUntilItsOwnCallReturns)
{
    std::vector<std::pair<int32_t, FTPConnectionAction>> events;
    Ctl->OnFTPConnectAction = [&events](TFrmLVControler *, const QString &, int32_t i, FTPConnectionAction a) {
        events.emplace_back(i, a);
    };
    Ctl->SetPath(Root + QStringLiteral("/a.zip"), false);
    Ctl->SetPath(QStringLiteral("ftp://host/"), false);
    ASSERT_FALSE(Ctl->FTPModels().empty());
    TFakeFTPModel *ftp = Fakes.FTPs.at(0);
    ASSERT_EQ(Ctl->ModelInUse(), ftp);
    events.clear();

    ftp->INeedToQuit(ftp);
    EXPECT_TRUE(Ctl->FTPModels().empty());
    EXPECT_EQ(Ctl->CurrentFTPIdx(), -1);
    EXPECT_EQ(Ctl->ModelInUse(), Arch); // the model shown before the connection
    EXPECT_EQ(Arch->Log.Calls.last(), QStringLiteral("ReReadSource"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(int32_t(0), ftpcaDisconnect));
    // Still alive while its call unwinds; freed on a later turn of the loop.
    ftp->Log.Add(QStringLiteral("still here"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(ControllerModels, BuiltInArchiveModelTakesNoFile)
{
    InitGlobalVariables();
    const TNonFSModelFactories saved = NonFSModelFactories();
    SetNonFSModelFactories({});
    {
        QTemporaryDir tmp;
        ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/a.zip"), "zip"));
        TFakeLVSyncsManager lv;
        QObject window;
        TFrmLVControler ctl(&lv, &window);
        ASSERT_NE(ctl.ModelInUseForNonWinFS(), nullptr);
        ctl.ForceInArchive();
        ctl.SetPath(tmp.path() + QStringLiteral("/a.zip"), false);
        // Forced and refused: nothing changes, the shell model stays current.
        EXPECT_EQ(ctl.ModelInUse(), ctl.ModelInUseForThisFS());
        ctl.SetPath(tmp.path() + QStringLiteral("/a.zip"), false);
        EXPECT_EQ(GetPathNameFromAbsoluteID(ctl.ModelInUse()->FullPIDL), tmp.path());
        EXPECT_EQ(ctl.ModelInUseForNonWinFSFTP(), nullptr);
        GlobalThreadManager()->FlushMessageCache(&window, 0);
    }
    SetNonFSModelFactories(saved);
}

} // namespace
