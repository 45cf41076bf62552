// An archive pane beside a folder pane in the real main window: F5 extracts
// into the folder pane through the extract dialog; F6 extracts, reports what
// arrived, and the archive refuses the delete (archives are not changed yet).
#include "../vfs/ArchiveModelFixture.h"
#include "test_main_panes_fixture.h"

#include "app/Frame2OperationManager.h"
#include "panel/frmLV.h"
#include "platform/lang/TLLanguage.h"
#include "vfs/frmNonFSFolderList.h"

using namespace archivemodeltest;

namespace {

// Runs copy and move from an archive listed in the left pane into a real folder in the right pane,
// with an in-memory store behind the archive and a scripted answer to the extract dialog. SetUp
// registers the zip type, installs the hooks, and only then opens the window and both paths. The
// tests select rows on the left, wrap the panes as caller and receiver, and hand them to the
// dispatcher or straight to the extraction. The hooks and the registry are static, so TearDown
// undoes them after the window is gone, and it also checks that the archive file kept its hash.
class ArchivePaneOpsTest : public testsupport::MainPanesTest
{
protected:
    void SetUp() override
    {
        MainPanesTest::SetUp();
        TArchiveStore::Current() = &Store;
        TrovelanderSetting::LoadNonFSFromIni(TrovelanderSetting::TLIniFilePath, QStringLiteral("NonWinFS"));
        // Copied after the load, so TearDown puts back what the settings file gave, not the single
        // test record.
        SavedRegistry = TrovelanderSetting::arrNonWinFSIniRec;
        TrovelanderSetting::TNonWinFSIniRecord rec;
        rec.Extensions = QStringLiteral("zip");
        rec.Capabilities = 192;
        rec.PackerPath = QStringLiteral("TROVELANDER.TLX");
        // Has to agree with the handler maker below, which returns null for any number but 2.
        rec.PIType = 2;
        TrovelanderSetting::arrNonWinFSIniRec = {rec};
        // A copy of the current set, so that only the archive maker changes.
        TNonFSModelFactories f = NonFSModelFactories();
        f.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
        SetNonFSModelFactories(f);
        TNonFSArchiveFolderList::SetHandlerMaker([](int32_t piType) -> std::unique_ptr<TBaseNonWinFS> {
            return piType == 2 ? std::make_unique<TTestArchiveHandler>() : nullptr;
        });
        TNonFSArchiveFolderList::SetAssociationTest([](const QString &) { return true; });
        // DialogAnswer is read at each call, so a test can change the answer while the window is
        // open.
        TNonFSArchiveFolderList::SetExtractDialogRunner([this](TNonFSExtractChoice &c) {
            DialogShownWith << c.Destination;
            return DialogAnswer;
        });

        // "docs" has no entry of its own. It is known only from the path docs/three.txt, yet the
        // copy test selects it as a row.
        Store.Listings[QStringLiteral("a.zip")] = {MemFile(QStringLiteral("one.txt")),
                                                   MemFile(QStringLiteral("two.txt")),
                                                   MemFile(QStringLiteral("docs/three.txt"))};
        Arc = W + QStringLiteral("/a.zip");
        ASSERT_TRUE(testsupport::WriteFile(Arc, kArchiveMagic));
        ArcSha = Sha256Of(Arc);
        Dest = Root + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(Dest));
        MakeWindow();
        Left = Win->Frame21;
        Right = Win->Frame22;
        Right->ChangePath(Dest);
        Left->ChangePath(Arc);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with some
        // other model in the left pane.
        ASSERT_NE(dynamic_cast<TNonFSArchiveFolderList *>(Left->Controler()->ModelInUse()), nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(Sha256Of(Arc), ArcSha);
        // The window goes before the hooks, the registry and the store, because its panes use them
        // as long as they live.
        Win.reset();
        TNonFSArchiveFolderList::SetHandlerMaker({});
        TNonFSArchiveFolderList::SetAssociationTest({});
        TNonFSArchiveFolderList::SetExtractDialogRunner({});
        TrovelanderSetting::arrNonWinFSIniRec = SavedRegistry;
        TArchiveStore::Current() = nullptr;
        MainPanesTest::TearDown();
    }
    void Select(const QStringList &names)
    {
        TFrmLVControler &c = *Left->Controler();
        c.DeselectAll();
        for (const QString &n : names)
            c.SetItemSelected(ItemIndex(Left, n), true);
    }
    // Looks a row up by its shown name, passing over the ".." entry. The result is -1 when there
    // is no such row, so the move test reads 0 or more as "still listed".
    int ItemIndex(TFrame2 *pane, const QString &name)
    {
        TFrmLVControler &ctl = *pane->Controler();
        for (int i = 0; i < ctl.Count(); ++i)
            if (!ctl.ItemIsUpDirDotDot(i) && ctl.ItemFileName(i, false) == name)
                return i;
        return -1;
    }

    TArchiveStore Store;
    QString Arc;
    QByteArray ArcSha;
    QString Dest;
    TFrame2 *Left = nullptr;
    TFrame2 *Right = nullptr;
    bool DialogAnswer = true;
    QStringList DialogShownWith;
    TOperationRouteEnv Env;

private:
    QList<TrovelanderSetting::TNonWinFSIniRecord> SavedRegistry;
};

TEST_F(ArchivePaneOpsTest, CopyExtractsIntoTheFolderPaneThroughTheDialog)
{
    Select({QStringLiteral("one.txt"), QStringLiteral("docs")});
    TFrame2OperationSide caller(Left), receiver(Right);
    Frame2OperationManager::Dispatch(caller, receiver, opCopy, false, Env);
    EXPECT_EQ(DialogShownWith, QStringList{Dest});
    // The copy runs in the background: wait (bounded) for both files whole.
    EXPECT_TRUE(WaitFor(
        [&] {
            return ReadAll(Dest + QStringLiteral("/docs/three.txt")) == "data of docs/three.txt" &&
                   ReadAll(Dest + QStringLiteral("/one.txt")) == "data of one.txt";
        },
        20000));
    // The worker's end refreshes the panes: it must come before the window goes.
    EXPECT_TRUE(WaitFor([&] { return Store.Running == 0; }, 20000));
    // Checked after the worker has ended, so a file arriving late could not be missed.
    EXPECT_FALSE(QFileInfo::exists(Dest + QStringLiteral("/two.txt")));
}

TEST_F(ArchivePaneOpsTest, MoveExtractsWhatWasChosenAndTheArchiveRefusesTheDelete)
{
    Select({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    TFrame2OperationSide caller(Left), receiver(Right);
    const QStringList captured = caller.CaptureItemsForOperation();
    EXPECT_EQ(captured, (QStringList{Arc + QStringLiteral("/one.txt"), Arc + QStringLiteral("/two.txt")}));

    // The report names exactly the captured items that arrived.
    QStringList extracted;
    // Both rows are selected but one path is passed: the argument decides what is extracted, not
    // the selection.
    ASSERT_TRUE(caller.ExtractItems(&receiver, {Arc + QStringLiteral("/one.txt")}, false, extracted));
    EXPECT_EQ(extracted, QStringList{Arc + QStringLiteral("/one.txt")});
    EXPECT_FALSE(QFileInfo::exists(Dest + QStringLiteral("/two.txt")));

    // The whole route: both arrive, the delete is refused, the archive stays.
    ASSERT_TRUE(QFile::remove(Dest + QStringLiteral("/one.txt")));
    Dlg.ClearCalls();
    Frame2OperationManager::Dispatch(caller, receiver, opMoveRename, false, Env);
    // Read without waiting, unlike in the copy test: a move must have extracted its files by the
    // time Dispatch returns.
    EXPECT_EQ(ReadAll(Dest + QStringLiteral("/two.txt")), QByteArray("data of two.txt"));
    EXPECT_TRUE(Dlg.Calls().size() >= 1);
    EXPECT_EQ(Dlg.Calls().last().Text, TLText("TLErrNonFSReadOnly"));
    EXPECT_GE(ItemIndex(Left, QStringLiteral("one.txt")), 0);
    EXPECT_GE(ItemIndex(Left, QStringLiteral("two.txt")), 0);

    // Cancelled in the dialog: nothing extracted, nothing to delete.
    DialogAnswer = false;
    // Without this the refusal recorded above would still be in the list, and the empty check at
    // the end would fail.
    Dlg.ClearCalls();
    // Removing fails on a file that is not there, so this also proves that the move brought
    // one.txt.
    ASSERT_TRUE(QFile::remove(Dest + QStringLiteral("/one.txt")));
    ASSERT_TRUE(QFile::remove(Dest + QStringLiteral("/two.txt")));
    Frame2OperationManager::Dispatch(caller, receiver, opMoveRename, false, Env);
    EXPECT_FALSE(QFileInfo::exists(Dest + QStringLiteral("/one.txt")));
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

} // namespace
