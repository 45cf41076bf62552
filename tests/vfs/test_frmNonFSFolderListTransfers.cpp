// Items leaving an archive pane as real files: extraction to another pane
// through the extract dialog, the clipboard, drags, running a file, a move's
// report of what arrived, and the requests that would change the archive.
#include "ArchiveModelFixture.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uClipboardFiles.h"
#include "platform/lang/TLLanguage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

using namespace archivemodeltest;
using testsupport::WriteFile;

namespace {

// The controller already stands inside a.zip when a test body starts, so rows, selection and focus
// refer to the archive's listing, while Dest is a real folder under the same root. Tests give an
// order to the controller or the model and then look at the recorded dialogs, the store's counters
// and the files on disk.
class ArchiveTransfersTest : public ArchiveModelTest
{
protected:
    void SetUp() override
    {
        ArchiveModelTest::SetUp();
        Arc = MakeArchive(QStringLiteral("a.zip"), Standard());
        // The hash is taken before the controller opens the archive, so TearDown compares against
        // the file as it was made.
        ArcSha = Sha256Of(Arc);
        Dest = Root + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(Dest));
        MakeController();
        Ctl->SetPath(Arc, false);
        // A fatal failure here makes gtest skip the test body, so no test runs against a pane that
        // did not enter the archive.
        ASSERT_EQ(Ctl->ModelInUse(), Model);
    }
    void TearDown() override
    {
        // The archive is never changed by anything here.
        EXPECT_EQ(Sha256Of(Arc), ArcSha);
        // The hash check is an EXPECT, so a mismatch is reported and the base class still gets to
        // clean up.
        ArchiveModelTest::TearDown();
    }
    // Replaces the selection. Rows are looked up by name, so the tests do not depend on the
    // listing order. An empty list leaves nothing selected, which the deletion test uses to fall
    // back on the focused row.
    void Select(const QStringList &names)
    {
        Ctl->DeselectAll();
        for (const QString &n : names)
            Ctl->SetItemSelected(Row(n), true);
    }
    bool UnderWorkFolders(const QString &path) const
    {
        // Every string starts with an empty string, so without the isEmpty test a missing temp
        // folder would make any path pass.
        const QString tl = GetTLTempFolder();
        return !tl.isEmpty() && path.startsWith(tl);
    }

    QString Arc;
    QByteArray ArcSha;
    QString Dest;
};

TEST_F(ArchiveTransfersTest, CopyToTheOtherPaneExtractsThroughTheDialogIntoItsFolder)
{
    // The second controller stands for the other pane; its folder is what the dialog must be
    // offered as destination.
    TFrmLVControler other(&Lv, &Window);
    other.SetPath(Dest, false);
    Select({QStringLiteral("docs"), QStringLiteral("readme.md")});
    ASSERT_TRUE(Ctl->QueryFileOpFromOuterFrame(&other, opCopy, nullptr, nullptr, nullptr, false, false, false));
    EXPECT_EQ(DialogShownWith, QStringList{Dest});
    // A relative destination would be typed from the archive's folder.
    EXPECT_EQ(DialogBaseFolders, QStringList{Root + u'/'});
    EXPECT_EQ(ReadAll(Dest + QStringLiteral("/readme.md")), QByteArray("the readme"));
    // Only docs was selected, so this nested file shows that a selected folder brings its
    // subfolders along.
    EXPECT_EQ(ReadAll(Dest + QStringLiteral("/docs/sub/deep.txt")), QByteArray("data of docs/sub/deep.txt"));
    // Through the dialog the questions about existing files stay on. The silent call in the next
    // test expects the opposite value.
    EXPECT_FALSE(Store.LastNoConfirmCollision);

    // The dialog's own destination wins; cancelled, nothing is extracted.
    const QString chosen = Root + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    DialogDestination = chosen;
    Select({QStringLiteral("zero.bin")});
    // Dest is still passed in, yet the file must land in the folder the dialog answered with.
    EXPECT_TRUE(Model->ExtractFilesSelected(Dest, false, false, false, false));
    EXPECT_TRUE(QFileInfo::exists(chosen + QStringLiteral("/zero.bin")));
    // The store has already been used above, so the cancelled run is compared with a snapshot and
    // not with zero.
    const int calls = Store.GetFilesCalls;
    DialogAnswer = false;
    EXPECT_FALSE(Model->ExtractFilesSelected(Dest, false, false, false, false));
    EXPECT_EQ(Store.GetFilesCalls, calls);
}

// The second argument of ExtractFilesSelected is the silent switch: false shows the warning, true
// returns false without a word.
TEST_F(ArchiveTransfersTest, NothingToExtractSaysSoUnlessSilent)
{
    Ctl->DeselectAll();
    Ctl->SetFocusedItem(0); // ".."
    EXPECT_FALSE(Model->ExtractFilesSelected(Dest, false, false, false, false));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLErrNoItemSelected"));
    EXPECT_EQ(Dlg.Calls()[0].Type, MB_ICONWARNING);
    EXPECT_FALSE(Model->ExtractFilesSelected(Dest, true, false, false, false));
    // Recorded calls add up, so a count that stays at 1 means the silent call showed nothing.
    EXPECT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Store.GetFilesCalls, 0);

    // With nothing selected the focused row is taken.
    Ctl->SetFocusedItem(Row(QStringLiteral("readme.md")));
    EXPECT_TRUE(Model->ExtractFilesSelected(Dest, true, false, false, false));
    EXPECT_EQ(Store.LastExtracted, QStringList{"readme.md"});
    EXPECT_TRUE(Store.LastNoConfirmCollision);
}

TEST_F(ArchiveTransfersTest, CopyAndCutToTheClipboardExtractToAWorkFolderAndLeaveTheArchive)
{
    for (const bool cut : {false, true}) {
        // The answer is queued before the action, because the question comes up inside the
        // clipboard call.
        Dlg.Script(mrYes);
        Select({QStringLiteral("readme.md"), QStringLiteral("docs")});
        // Cleared on both passes, so files left by the copy pass cannot satisfy the checks of the
        // cut pass.
        QGuiApplication::clipboard()->clear();
        if (cut)
            Ctl->CutItemsToClipboard(nullptr);
        else
            Ctl->CopyItemsToClipboard(nullptr);
        // The list of calls grows over the two passes, hence the last one and not the first.
        const testsupport::TMessageApiCall ask = Dlg.Calls().last();
        EXPECT_EQ(ask.MsgID, QStringLiteral("List_ArcConfirmCopyCut"));
        EXPECT_EQ(ask.Text.contains(TLText("TLArcConfirmCut")), cut);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        TIDListArray lists;
        // Starts as the opposite of the expected value, so the check fails if the reader never
        // sets it: for a cut it begins as false and must come back true.
        bool wasCut = !cut;
        ASSERT_TRUE(ReadFilesMimeData(*data, lists, &wasCut));
        EXPECT_EQ(wasCut, cut);
        QStringList paths;
        for (PItemIDList p : lists) {
            paths << GetPathNameFromAbsoluteID(p);
            // The test owns the item lists it was handed. The path is taken out before its list is
            // freed.
            ILFree(p);
        }
        ASSERT_EQ(paths.size(), 2);
        // Sorting makes the indexes below independent of the clipboard's order: docs comes before
        // readme.md.
        paths.sort();
        EXPECT_TRUE(UnderWorkFolders(paths[0])) << paths[0].toStdString();
        EXPECT_TRUE(paths[0].endsWith(QStringLiteral("/docs")));
        EXPECT_EQ(ReadAll(paths[1]), QByteArray("the readme"));
        EXPECT_TRUE(QFileInfo::exists(paths[0] + QStringLiteral("/sub/deep.txt")));
    }
    // Answered No: nothing extracted, the clipboard as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    const int calls = Store.GetFilesCalls;
    Dlg.Script(mrNo);
    Ctl->CopyItemsToClipboard(nullptr);
    EXPECT_EQ(Store.GetFilesCalls, calls);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// The drag hands out mime data that does its work late: the store is untouched until urls() is
// called, and the result is then kept for later requests.
TEST_F(ArchiveTransfersTest, DragOutExtractsOnceOnTheDropAndLeavesNoRowSelected)
{
    Ctl->DeselectAll();
    const int row = Row(QStringLiteral("readme.md"));
    Ctl->SetFocusedItem(row);
    TDropPIDLSource source;
    Ctl->BeginDrag(&source);
    ASSERT_NE(Dragged, nullptr);
    // The focused, unselected row was dragged and is not left selected.
    EXPECT_FALSE(Ctl->ItemSelected(row));
    EXPECT_TRUE(Dragged->hasUrls());
    // Nothing is extracted until a drop target asks for the files.
    EXPECT_EQ(Store.GetFilesCalls, 0);
    const QList<QUrl> urls = Dragged->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString file = urls[0].toLocalFile();
    EXPECT_TRUE(UnderWorkFolders(file));
    // The file name is appended directly, so LastTmpFolderForDD has to end with a separator.
    EXPECT_EQ(file, Model->LastTmpFolderForDD + QStringLiteral("readme.md"));
    EXPECT_EQ(ReadAll(file), QByteArray("the readme"));
    EXPECT_EQ(Store.GetFilesCalls, 1);
    // Asked again (targets ask several times): the same answer, no second run.
    EXPECT_EQ(Dragged->urls(), urls);
    // The raw format is another way to ask for the same files and must not extract again either.
    // Lines in text/uri-list end with a line break, hence the trim.
    EXPECT_EQ(Dragged->data(QStringLiteral("text/uri-list")).trimmed(), urls[0].toEncoded());
    EXPECT_EQ(Store.GetFilesCalls, 1);
}

TEST_F(ArchiveTransfersTest, ADraggedFolderArrivesWholeAndNothingDraggedWithoutRows)
{
    Select({QStringLiteral("docs")});
    TDropPIDLSource source;
    Ctl->BeginDrag(&source);
    ASSERT_NE(Dragged, nullptr);
    const QList<QUrl> urls = Dragged->urls();
    ASSERT_EQ(urls.size(), 1);
    // One URL names the folder itself, and its contents must already lie below it.
    EXPECT_TRUE(QFileInfo::exists(urls[0].toLocalFile() + QStringLiteral("/sub/deep.txt")));

    // Without the reset the data of the first drag would still be there and hide whether the
    // second drag began.
    Dragged.reset();
    Ctl->DeselectAll();
    Ctl->SetFocusedItem(0);
    Ctl->BeginDrag(&source);
    EXPECT_EQ(Dragged, nullptr);
}

TEST_F(ArchiveTransfersTest, OpeningAFileAsksThenRunsTheExtractedCopy)
{
    const int row = Row(QStringLiteral("readme.md"));
    Ctl->SetFocusedItem(row);
    // The refused run comes first, so the store's counter can be checked against zero.
    Dlg.Script(mrNo);
    Ctl->EnterOrDblClickPressed(row);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Routine, QStringLiteral("DisplayMessageIfNotCheckedForRemember"));
    EXPECT_EQ(Dlg.Calls()[0].MsgID, QStringLiteral("List_ArcConfirmRunItem"));
    EXPECT_TRUE(RunFiles.isEmpty());
    EXPECT_EQ(Store.GetFilesCalls, 0);

    Dlg.Script(mrYes);
    Ctl->EnterOrDblClickPressed(row);
    ASSERT_EQ(RunFiles.size(), 1);
    EXPECT_TRUE(UnderWorkFolders(RunFiles[0]));
    EXPECT_TRUE(RunFiles[0].endsWith(QStringLiteral("/readme.md")));
    EXPECT_EQ(ReadAll(RunFiles[0]), QByteArray("the readme"));
    // Running a file must not take the pane out of the archive.
    EXPECT_EQ(Ctl->ModelInUse(), Model);
}

TEST_F(ArchiveTransfersTest, AMoveReportsOnlyWhatArrivedAndTheArchiveRefusesTheDelete)
{
    // One item already in the destination, kept by the user's answer.
    ASSERT_TRUE(WriteFile(Dest + QStringLiteral("/zero.bin"), "mine"));
    // Two items can arrive, zero.bin meets an existing file, and the last path lies outside the
    // archive. The report is expected in the order of this list.
    const QStringList items{Arc + QStringLiteral("/readme.md"), Arc + QStringLiteral("/zero.bin"),
                            Arc + QStringLiteral("/docs"), QStringLiteral("/elsewhere/x")};
    TConfirmScript confirm;
    confirm.Answers = {dmmrNo};
    QStringList extracted;
    // A skipped item and a foreign path do not make the run fail; they are just absent from the
    // report.
    ASSERT_TRUE(Model->ExtractItemsReporting(items, Dest, false, extracted));
    EXPECT_EQ(extracted, (QStringList{Arc + QStringLiteral("/readme.md"), Arc + QStringLiteral("/docs")}));
    EXPECT_EQ(ReadAll(Dest + QStringLiteral("/zero.bin")), QByteArray("mine"));
    EXPECT_EQ(confirm.Seen.size(), 1);

    // A failed run reports nothing.
    DialogAnswer = false;
    // The list still holds the two paths of the first run, so finding it empty proves that a
    // failed run clears it.
    EXPECT_FALSE(Model->ExtractItemsReporting(items, Dest, false, extracted));
    EXPECT_TRUE(extracted.isEmpty());

    // Deleting from this archive is refused with the read-only text.
    Dlg.ClearCalls();
    EXPECT_FALSE(Model->DeleteItemsByName({Arc + QStringLiteral("/readme.md")}, true));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLErrNonFSReadOnly"));
    EXPECT_EQ(Names(), (QStringList{"..", "docs", "pics", "readme.md", "zero.bin"}));
}

TEST_F(ArchiveTransfersTest, TheDeletionQuestionNamesWhatItDeletes)
{
    const struct
    {
        const char *What;
        // An empty selection makes the case depend on Focused; Named holds the lines expected
        // below the question.
        QStringList Selected;
        QString Focused;
        QStringList Named;
    } cases[] = {
        {"a selection", {"readme.md", "zero.bin"}, QString(), {"readme.md", "zero.bin"}},
        {"the focused item", {}, QStringLiteral("docs"), {"docs"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        Select(c.Selected);
        if (!c.Focused.isEmpty())
            Ctl->SetFocusedItem(Row(c.Focused));
        Dlg.ClearCalls();
        Dlg.Script(mrNo);
        // The typed null picks the overload that takes an item list, not the one with a controller
        // used for copying.
        EXPECT_FALSE(Ctl->QueryFileOpFromOuterFrame(PCItemIDList(nullptr), opKill, nullptr, nullptr, nullptr, false,
                                                    false, false));
        ASSERT_EQ(Dlg.Calls().size(), 1);
        // The question is the first line and the names follow it, so the selection case must give
        // exactly readme.md and zero.bin after mid(1). Blank lines are dropped.
        const QStringList lines = Dlg.Calls()[0].Text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), TLText("TLListConfirmDeletion"));
        EXPECT_EQ(lines.mid(1), c.Named);
    }
}

TEST_F(ArchiveTransfersTest, RequestsThatWouldChangeTheArchiveChangeNothing)
{
    struct Case
    {
        const char *What;
        std::function<bool()> Run;
        QString Message; // empty: a beep
    };
    TPidlGuard destPidl(GetPIDLFromPath(Dest));
    TIDListArray files{GetPIDLFromPath(Dest)};
    const Case cases[] = {
        {"delete the selection",
         [&] {
             Select({"readme.md"});
             return Model->LaunchFileOperation(Model->FullPIDL, nullptr, nullptr, nullptr, opKill, false, false, false);
         },
         TLText("TLErrNonFSReadOnly")},
        {"insert into the archive",
         [&] {
             return Model->LaunchFileOperation(Model->FullPIDL, nullptr, nullptr, nullptr, files, opCopy, TShiftState{},
                                               false, false);
         },
         TLText("TLErrNonFSReadOnly")},
        {"new folder", [&] { return Model->CreateNewDir(QString(), QStringLiteral("nf")); }, {}},
        {"rename", [&] { return Ctl->RenameItem(Row("readme.md"), QStringLiteral("r2")); }, {}},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so a count of one belongs to the request just made.
        Dlg.ClearCalls();
        EXPECT_FALSE(c.Run()) << c.What;
        if (!c.Message.isEmpty()) {
            ASSERT_EQ(Dlg.Calls().size(), 1) << c.What;
            EXPECT_EQ(Dlg.Calls()[0].Text, c.Message) << c.What;
        }
    }
    // Freed after the loop, because the insert case holds the array by reference and uses it while
    // running.
    for (PItemIDList p : files)
        ILFree(p);
    // Starts at a non-zero value, so the zero below must have been written by the call.
    int32_t effect = 1;
    Model->GetDropEffectOnPath(nullptr, effect, TShiftState{}, QPoint());
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(Store.GetFilesCalls, 0);
    EXPECT_TRUE(QDir(Dest).isEmpty());
}

} // namespace
