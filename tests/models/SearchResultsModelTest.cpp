// The search results model over real files: the result columns and their
// cells, duplicate reports, the finish (count, focus, sort, beep), the
// throttled count posts, the flush of a pane's queued requests, renaming,
// drops, and reading the list by index while results arrive from another
// thread; then whole searches through the engine.
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/ShellModelFixture.h"
#include "../support/TestSupport.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "imaging/libDrawing.h"
#include "models/frmSearchFS.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testsupport;

namespace {

// The list layer, also keeping every count it was given.
class TCountingLv : public TFakeLVSyncsManager
{
public:
    // Kept in call order with repeats, so a test can compare the whole sequence and notice a count
    // that came too often, too early or not at all.
    std::vector<int32_t> Counts;
    void SetItemsCount(int32_t count) override
    {
        // The base call must stay: it updates Lv.Count, which the tests use as the number of rows
        // the panel knows about.
        Counts.push_back(count);
        TFakeLVSyncsManager::SetItemsCount(count);
    }
};

// Binds a model to a recording list layer and to a plain QObject that plays the pane's window.
// Tests either call the search handlers by hand through Search, which leaves the engine out, or
// start the engine with SearchStart. Files are real and live below a temporary root.
class SearchResultsModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(Tmp.isValid());
        Files.Root = Tmp.path();
        Model = std::make_unique<TFrmSearchFS>();
        Model->InitFS(&Lv, &Window);
        // Replaces the real beep with a counter, so that a test can tell one beep per finish from
        // none or two.
        Model->BeepForTests = [this] { ++Beeps; };
    }
    void TearDown() override
    {
        // The order matters. The model is closed and destroyed first, then the shared thread
        // manager, which outlives this fixture, drops what it still holds for Window, and the last
        // pass delivers queued events while Window and Lv still exist. Tests that closed the model
        // themselves reach CloseFS a second time here, so it has to bear a repeated call.
        Model->CloseFS();
        Model.reset();
        GlobalThreadManager()->FlushMessageCache(&Window, 0);
        QCoreApplication::processEvents();
    }

    // A file below the root, its folders made first.
    QString Make(const QString &rel, const QByteArray &content = "x")
    {
        // QFileInfo::path gives "sub" for "sub/doc.txt" and "." for a bare name such as
        // "only.txt", so files directly in the root work too.
        Files.MakeDir(QFileInfo(rel).path());
        return Files.Make(rel, content);
    }
    // What the engine reports for one match (in the calling thread).
    void Report(const QString &path)
    {
        // Builds the arguments from the real directory entry, so the file must exist before it is
        // reported. A failed ASSERT leaves only this function: the test goes on with one result
        // fewer and fails at its next count.
        WIN32_FIND_DATAW fd;
        ASSERT_TRUE(NativeFindFirst(path, fd)) << path.toStdString();
        TFileDetails info;
        info.Location = ExtractFilePath(path);
        info.Name = fd.cFileName;
        info.Attributes = fd.dwFileAttributes;
        // The cast widens the high half before the shift, because shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        info.Size = int64_t(fd.nFileSizeHigh) << 32 | fd.nFileSizeLow;
        TOwnedPidl pidl(GetPIDLFromPath(path));
        ASSERT_TRUE(pidl.P);
        Model->FindFileFileMatchEx(nullptr, info, fd, pidl.P);
    }
    // The same from a thread of its own, as the search thread does.
    void ReportFromThread(const QString &path)
    {
        // Joining at once keeps the reports in a fixed order and the captured reference valid,
        // while the handler still runs outside the user-interface thread. A count it posts
        // therefore stays queued until the test calls processEvents.
        std::thread t([&] { Report(path); });
        t.join();
    }
    // Gives the names in the list's present order, so comparing the result checks the sorting as
    // well as the content.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Model->Count(); ++i)
            names << Model->Items(i)->DisplayName;
        return names;
    }
    int IndexOf(const QString &name) const { return int(Names().indexOf(name)); }
    // SearchStart over an empty folder: the list emptied, the engine's own
    // (empty) search run to its end.
    void StartOverNothing()
    {
        // Used between two searches of one test, because Search itself does not call SearchStart.
        // It is a full run with its own finish, so beeps and counts recorded by then must be read
        // again or cleared before the next check.
        TFindFileWTL *engine = Model->SearchFindFile();
        ASSERT_NE(engine, nullptr);
        const QString empty = Files.MakeDir(QStringLiteral("empty-location"));
        engine->Criteria().Files.SetLocation(empty);
        Model->SearchStart();
        const QDeadlineTimer guard(60000); // deadlock guard only
        while (engine->Busy() && !guard.hasExpired())
            QCoreApplication::processEvents();
        // One more pass for events that were queued between the last pass of the loop and the
        // moment the engine stopped being busy.
        QCoreApplication::processEvents();
    }
    // A whole search driven through the handlers.
    void Search(const QStringList &paths)
    {
        // The finish is called without running the event loop first, so a count posted by one of
        // the reports is still waiting when the finish has taken over the results.
        Model->FindFileSearchBegin(nullptr);
        for (const QString &p : paths)
            ReportFromThread(p);
        Model->FindFileSearchFinish(nullptr);
    }

    // Members are destroyed in reverse order: the model goes before the list layer and the window
    // it was given, and the folder on disk goes last.
    QTemporaryDir Tmp;
    TRootedFiles Files;
    QObject Window;
    TCountingLv Lv;
    std::unique_ptr<TFrmSearchFS> Model;
    // It is not passed to the model, yet message boxes the model raises appear in Calls() and take
    // their answers from Script(), so it has to exist for as long as a test may raise one.
    TMessageApiDouble Dialogs;
    int Beeps = 0;
};

TEST_F(SearchResultsModelTest, NineResultColumnsOverTheDefaultCells)
{
    struct TCol
    {
        const char *Title;
        Qt::Alignment Align;
        int Width;
        bool Visible;
    };
    // The row number is the column index used by the cell, sort and date checks further down.
    // Column 1 has no title, is hidden and alone carries a flag; columns 3 and 5 to 7 are
    // right-aligned.
    const TCol expected[] = {{"Name", Qt::AlignLeft, 150, true},
                             {"", Qt::AlignLeft, 20, false},
                             {"Full path", Qt::AlignLeft, 300, true},
                             {"Size", Qt::AlignRight, 100, true},
                             {"Type", Qt::AlignLeft, 150, true},
                             {"Modification date", Qt::AlignRight, 120, true},
                             {"Last accessed date", Qt::AlignRight, 120, true},
                             {"Creation date", Qt::AlignRight, 120, true},
                             {"Attributes", Qt::AlignLeft, 50, true}};
    TTLColumnHeader *header = Lv.GetTLColumnHeaders();
    ASSERT_EQ(header->Count(), 9);
    ASSERT_EQ(Lv.View.Cols.size(), 9u);
    EXPECT_TRUE(header->IsDefaultColumns);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(header->ColumnItem(i)->Name, QString::fromUtf8(expected[i].Title));
        EXPECT_EQ(header->ColumnItem(i)->Flag, i == 1 ? 0x100u : 0u);
        const TReportViewColumn c = Lv.View.Column(i);
        EXPECT_EQ(c.Title, QString::fromUtf8(expected[i].Title));
        EXPECT_EQ(c.Width, expected[i].Width);
        EXPECT_EQ(c.Alignment, expected[i].Align);
        EXPECT_EQ(c.Visible, expected[i].Visible);
    }
    EXPECT_TRUE(Model->bSortFolders());
    EXPECT_TRUE(ILIsEmpty(Model->FullPIDL));

    // A language change rebuilds them.
    const int rebuilds = Lv.View.Rebuilds;
    // Exactly one more rebuild is allowed, and the old columns must be replaced: appending would
    // leave 18 instead of 9.
    Model->LanguageHasChanged();
    EXPECT_EQ(Lv.View.Rebuilds, rebuilds + 1);
    EXPECT_EQ(Lv.View.Cols.size(), 9u);

    // Cells: the full path is column 2, the columns after it are the
    // default columns one lower; sort keys follow the same columns.
    const QString file = Make(QStringLiteral("sub/doc.txt"), QByteArray(3000, 'x'));
    Search({file});
    ASSERT_EQ(Model->Count(), 1);
    Model->InitFSItems(0, 0);
    TIShellFolderList &shell = *Model;
    for (int column = 0; column < 9; ++column) {
        SCOPED_TRACE(column);
        // Cleared before each cell so that the next check proves that every call sets the flag
        // again, column 2 included, and not just the first.
        header->IsDefaultColumns = false; // the model sets it itself
        QString cell, reference;
        Model->ListviewGetText(0, column, cell, sfDynamic);
        EXPECT_TRUE(header->IsDefaultColumns);
        if (column == 2) {
            EXPECT_EQ(cell, file);
            continue;
        }
        // The qualified name switches off virtual dispatch, so this runs the base version even
        // though the object is the results model. Columns 0 and 1 keep their number; later ones
        // move down to skip the full path, so 3 is compared with base column 2 and 8 with base
        // column 7.
        shell.TIShellFolderList::ListviewGetText(0, column < 2 ? column : column - 1, reference, sfDynamic);
        EXPECT_EQ(cell, reference);
    }
    PFSItem item = Model->Items(0);
    QString name;
    Model->ListviewGetText(0, 0, name, sfDynamic);
    EXPECT_EQ(name, QStringLiteral("doc.txt"));
    EXPECT_EQ(Model->GetItemStringForSort(item, 2), file);
    EXPECT_EQ(Model->GetItemIntForSort(item, 3), 3000);
    // The full path sorts as text. Asked for a number, column 2 answers -1, while column 3 gives
    // the 3000 bytes written above.
    EXPECT_EQ(Model->GetItemIntForSort(item, 2), -1);
    EXPECT_EQ(FileTimeToUInt64(Model->GetItemDateForSort(item, 6)), FileTimeToUInt64(item->FileData.ftLastAccessTime));
    EXPECT_EQ(FileTimeToUInt64(Model->GetItemDateForSort(item, 7)), FileTimeToUInt64(item->FileData.ftCreationTime));
    // Dates are columns 5, 6 and 7 and the size is column 3, all counted with the full path in
    // place. Adding or moving a column means changing these ranges together with the title table.
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(Model->ColumnIsDate(c), c >= 5 && c <= 7) << c;
        EXPECT_EQ(Model->ColumnIsSize(c), c == 3) << c;
    }
}

TEST_F(SearchResultsModelTest, EachFileOnceAndNamesDifferingInCaseAreTwo)
{
    // Needs a file system that tells upper from lower case; otherwise both names would be one file
    // and the count of three could not be reached.
    const QString a = Make(QStringLiteral("d/a.txt"));
    const QString upper = Make(QStringLiteral("d/A.txt"));
    const QString b = Make(QStringLiteral("d/e/b.txt"));
    // Two overlapping locations report the inner files twice.
    Search({a, upper, b, a, b, upper});
    QStringList names = Names();
    // Sorted by character code, which puts "A.txt" before "a.txt". Six reports shrink to three
    // rows, and the file counter must not include the repeats either.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("A.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(Model->NbrOfFiles, 3);
    EXPECT_EQ(Model->NbrOfFolders, 0);

    // The next search starts with no memory of the last one.
    StartOverNothing();
    // This path was already reported in the first search. If the record of known paths survived
    // SearchStart, the file would be dropped as a duplicate and the list would stay empty.
    Search({b});
    EXPECT_EQ(Names(), QStringList{QStringLiteral("b.txt")});
}

TEST_F(SearchResultsModelTest, FinishCountsFocusesSortsAndBeeps)
{
    // Nothing found: count 0, nothing focused, still the beep.
    Model->FindFileSearchBegin(nullptr);
    Model->FindFileSearchFinish(nullptr);
    EXPECT_EQ(Lv.Count, 0);
    EXPECT_EQ(Lv.Focused, -1);
    EXPECT_EQ(Beeps, 1);

    // One result: focused, no sort.
    StartOverNothing();
    // A marker: the value is still -1 at the end only if no sort reached the list layer.
    Lv.SortColumn = -1;
    // Read after StartOverNothing, so whatever that run added to the counter is left out and the
    // difference belongs to this search alone.
    int beeps = Beeps;
    Search({Make(QStringLiteral("only.txt"))});
    EXPECT_EQ(Lv.Count, 1);
    EXPECT_EQ(Lv.Focused, 0);
    EXPECT_EQ(Lv.SortColumn, -1) << "no sort for a single result";
    EXPECT_EQ(Beeps, beeps + 1);
    EXPECT_FALSE(Lv.MadeVisible.empty());

    // Several: sorted by name, folders first, item 0 focused.
    StartOverNothing();
    EXPECT_EQ(Model->Count(), 0);
    EXPECT_EQ(Model->NbrOfFiles, 0);
    beeps = Beeps;
    // Reported as zeta, alpha, mid, beta, an order that is neither sorted nor folders first, so
    // the expected list can only come from the sort at the finish.
    Search({Make(QStringLiteral("x/zeta.txt")), Make(QStringLiteral("x/alpha.txt")),
            Files.MakeDir(QStringLiteral("x/mid")), Make(QStringLiteral("x/beta.txt"))});
    EXPECT_EQ(Lv.Count, 4);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("mid"), QStringLiteral("alpha.txt"), QStringLiteral("beta.txt"),
                                    QStringLiteral("zeta.txt")}));
    EXPECT_EQ(Lv.Focused, 0);
    EXPECT_EQ(Lv.SortColumn, 0);
    // Sorting moves the items, so each one's stored position has to be renumbered; a stale number
    // would point to another row.
    for (int i = 0; i < Model->Count(); ++i)
        EXPECT_EQ(Model->Items(i)->IndexInList, i);
    EXPECT_EQ(Model->NbrOfFolders, 1);
    EXPECT_EQ(Model->NbrOfFiles, 3);
    EXPECT_EQ(Beeps, beeps + 1);
}

// A count goes out when more than 1000 ticks have passed since the last post, measured by unsigned
// subtraction. 1000 - 0 is not enough, 1001 - 0 is; then 2001 - 1001 is not, 2002 - 1001 is.
// Across the wrap, 0x100 - 0xFFFFFE00 gives 768 and 0x1E0 gives 992, both too early, while 0x201
// gives 1025. The counts sent are 3, 5, 6 and 9, then 9 again from the finish.
TEST_F(SearchResultsModelTest, CountsPostedAtMostOnceASecondPlusTheFinalCount)
{
    for (int i = 0; i < 9; ++i)
        Make(QStringLiteral("f%1.txt").arg(i));
    // Atomic because the model asks for the tick in the reporting thread while the test sets it
    // from its own.
    std::atomic<uint32_t> tick{0};
    Model->TickCountForTests = [&] { return tick.load(); };
    // The tick of each report, and whether a count goes out: the last post
    // starts at 0 with the model; the tick wraps around 2^32.
    const struct
    {
        uint32_t Tick;
        bool Posts;
    } steps[] = {{500, false},         {1000, false}, {1001, true},  {2001, false},
                 {2002, true},         {0xFFFFFE00u, true}, {0x100, false}, {0x1E0, false},
                 {0x201, true}};
    Model->FindFileSearchBegin(nullptr);
    std::vector<int32_t> expected;
    int n = 0;
    for (const auto &s : steps) {
        tick = s.Tick;
        // The name uses n before the increment and the expected count uses it after, so file f2 is
        // the third report and posts 3.
        ReportFromThread(Files.Root + QStringLiteral("/f%1.txt").arg(n++));
        QCoreApplication::processEvents();
        if (s.Posts)
            expected.push_back(n);
        EXPECT_EQ(Lv.Counts, expected) << "after the report at tick " << s.Tick;
    }
    Model->FindFileSearchFinish(nullptr);
    // The finish sends its count whatever the throttle says, here a second 9 directly after the
    // posted one. Without it the panel could stay short of the last results.
    expected.push_back(n);
    EXPECT_EQ(Lv.Counts, expected);

    // Not reset between searches: the next search's first report within a
    // second of the last post sends nothing.
    tick = 0x300;
    StartOverNothing();
    // Cleared after StartOverNothing because that run may hand out counts of its own.
    Lv.Counts.clear();
    Model->FindFileSearchBegin(nullptr);
    ReportFromThread(Files.Root + QStringLiteral("/f0.txt"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Lv.Counts.empty());
    Model->FindFileSearchFinish(nullptr);
}

TEST_F(SearchResultsModelTest, ACountArrivingAfterTheFinishChangesNothing)
{
    // With a fixed tick the first report posts, since 5000 - 0 is over 1000, and the second does
    // not, since the difference is 0. So a single count of 1 is waiting when the finish runs;
    // applied late, it would cut the two-row list to one.
    Model->TickCountForTests = [] { return 5000u; };
    Model->FindFileSearchBegin(nullptr);
    ReportFromThread(Make(QStringLiteral("b.txt")));
    ReportFromThread(Make(QStringLiteral("a.txt")));
    // The finish comes before the queued count is delivered.
    Model->FindFileSearchFinish(nullptr);
    const auto counts = Lv.Counts;
    const int32_t focused = Lv.Focused;
    QCoreApplication::processEvents();
    EXPECT_EQ(Lv.Counts, counts);
    EXPECT_EQ(Lv.Focused, focused);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

TEST_F(SearchResultsModelTest, StartingASearchDropsThePanesQueuedRequests)
{
    Search({Make(QStringLiteral("pic.txt"))});
    PFSItem item = Model->Items(0);
    TCommonThreadManager *manager = GlobalThreadManager();
    // Step mode keeps the requests waiting in the queue so that they can be counted, instead of
    // being worked off while the test looks.
    manager->SetStepModeForTest(true);
    const int before = manager->RequestCount();
    QObject otherPane;
    // Each request gets its own clone of the item's ID list, and the pointer from new is handed to
    // the manager and not deleted here. The window is what tells one pane's requests from
    // another's.
    const auto queue = [&](TPIDLThreadRequest *r, uint64_t id, QObject *window) {
        r->ID = id;
        r->Item = item;
        r->PIDL = item->CloneFullID();
        r->Window = window;
        manager->AddRequest(r, true);
    };
    queue(new TShellIconThreadRequest, kThreadRequestIcon, &Window);
    queue(new TThumbnailThreadRequest, kThreadRequestThumbnail, &Window);
    queue(new TOnlineStatusThreadRequest, kThreadRequestOnlineStatus, &Window);
    queue(new TShellIconThreadRequest, kThreadRequestIcon, &otherPane);
    ASSERT_EQ(manager->RequestCount(), before + 4);

    StartOverNothing();
    // Four were added and the three for Window are gone, whatever their kind. Their Item pointed
    // into the list that the new search empties, so leaving them queued would let a worker follow
    // a pointer to a removed row.
    EXPECT_EQ(manager->RequestCount(), before + 1) << "only the other pane's request stays";
    EXPECT_EQ(Model->Count(), 0);
    EXPECT_EQ(Lv.Count, 0);
    // The request that stayed also points to an item that has left the list, so it is removed
    // before step mode ends and the manager works normally again.
    manager->FlushMessageCache(&otherPane, 0);
    manager->SetStepModeForTest(false);
}

TEST_F(SearchResultsModelTest, OverridesOfAResultsFolder)
{
    const QString dir = Files.MakeDir(QStringLiteral("p/folder"));
    const QString file = Make(QStringLiteral("p/file.txt"));
    Search({dir, file});
    ASSERT_EQ(Model->Count(), 2);
    const QStringList before = Names();

    // Path changes and re-reads leave the results.
    EXPECT_TRUE(Model->SetPath(Files.Root, false));
    TOwnedPidl rootList(GetPIDLFromPath(Files.Root));
    EXPECT_TRUE(Model->SetPath(rootList.P, nullptr, 0));
    Model->ReReadSource();
    Model->Back();
    int backspace = Qt::Key_Backspace;
    Model->ListViewKeyDown(backspace, Qt::NoModifier);
    EXPECT_EQ(Names(), before);
    EXPECT_TRUE(ILIsEmpty(Model->FullPIDL));

    EXPECT_EQ(Model->ContextMenuPopup(QPoint(), false, nullptr), 0xFFFF);
    EXPECT_FALSE(Model->CanCreateDir());
    EXPECT_FALSE(Model->DirSize(0));
    EXPECT_TRUE(Model->CreateShortcut(0, Files.Root, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(Model->IsPathStillAvailable());
    // Starts at a value other than 0, so the 0 below shows that the call wrote it and not that it
    // was left alone.
    int32_t effect = 7;
    Model->GetDropEffectOnPath(nullptr, effect, TShiftState(), QPoint());
    EXPECT_EQ(effect, 0);

    // Hint: the inherited one, a line break, the parsing name.
    const int fileRow = IndexOf(QStringLiteral("file.txt"));
    QString hint;
    Model->GetHintText(uint32_t(fileRow), hint);
    EXPECT_TRUE(hint.endsWith(QStringLiteral("\r\n") + file)) << hint.toStdString();
    // The 2 stands for the line break. A longer hint proves that the inherited text in front of it
    // is not empty.
    EXPECT_GT(hint.size(), file.size() + 2);

    // A focused folder asks the panel to open it; nothing focused, nothing.
    std::vector<QString> opened;
    Model->OnFolderToOpen = [&](QObject *, PCItemIDList folder, PCItemIDList preselected) {
        opened.push_back(GetPathNameFromAbsoluteID(folder));
        EXPECT_EQ(preselected, nullptr);
    };
    // The row is looked up by name because the sort at the finish has placed the folder by its own
    // rule. Double click and Return must each open it once, hence the same path twice.
    Model->SetFocusedItem(IndexOf(QStringLiteral("folder")), false);
    Model->ListViewDblClick();
    int enter = Qt::Key_Return;
    Model->ListViewKeyDown(enter, Qt::NoModifier);
    EXPECT_EQ(opened, (std::vector<QString>{dir, dir}));
}

TEST_F(SearchResultsModelTest, RenameShowsTheMessageAndLeavesTheList)
{
    const QString file = Make(QStringLiteral("r/old.txt"), "content");
    Search({file});
    ASSERT_EQ(Model->Count(), 1);
    // The file changes on disk at once, but the row keeps the old name, and the message tells the
    // user to search again.
    EXPECT_TRUE(Model->RenameItem(0, QStringLiteral("new.txt")));
    EXPECT_EQ(ReadFile(Files.Root + QStringLiteral("/r/new.txt")), QByteArray("content"));
    EXPECT_FALSE(NativeFileExists(file));
    ASSERT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_EQ(Dialogs.Calls()[0].Routine, QStringLiteral("MessageBox"));
    EXPECT_EQ(Dialogs.Calls()[0].Text, QStringLiteral("Item renamed successfully!\r\nYou need to relaunch the search "
                                                      "to reflect the change in the search results"));
    // The mask 0xF0 cuts out the icon part of a message box type, so the buttons do not affect the
    // comparison.
    EXPECT_EQ(Dialogs.Calls()[0].Type & 0xF0, MB_ICONINFORMATION);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("old.txt")});
    EXPECT_TRUE(Model->Path.isEmpty());

    // A failed rename says nothing of success, only why it failed.
    EXPECT_FALSE(Model->RenameItem(0, QStringLiteral("other.txt")));
    ASSERT_EQ(Dialogs.Calls().size(), 2);
    EXPECT_EQ(Dialogs.Calls()[1].Type & 0xF0, uint32_t(MB_ICONERROR));
}

TEST_F(SearchResultsModelTest, DecliningToReplaceIsNoSuccess)
{
    const QString file = Make(QStringLiteral("r/mine.txt"), "mine");
    const QString taken = Make(QStringLiteral("r/taken.txt"), "theirs");
    Search({file});
    Dialogs.Script(mrNo); // keep the file of that name
    // The destination exists, so the model asks first. The answer No must give false and leave
    // both contents alone, and no success message may follow the question.
    EXPECT_FALSE(Model->RenameItem(0, QStringLiteral("taken.txt")));
    EXPECT_EQ(ReadFile(taken), QByteArray("theirs"));
    EXPECT_EQ(ReadFile(file), QByteArray("mine"));
    ASSERT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_NE(Dialogs.Calls()[0].Text, TLText("TLListFindRenameSuccess")) << "only the question";
}

TEST_F(SearchResultsModelTest, DropOnEmptySpaceDoesNothing)
{
    const QString target = Files.MakeDir(QStringLiteral("t/into"));
    const QString dragged = Make(QStringLiteral("elsewhere/moved.txt"));
    Search({target});
    TDropComboTarget drop;
    drop.PIDLs.push_back(GetPIDLFromPath(dragged));
    // With -1 the list layer says that no row lies under the point. The one result is a folder, so
    // a drop wrongly sent to it would leave moved.txt inside.
    Lv.RowAtPoint = -1;
    int32_t effect = 1;
    TShiftState shift;
    Model->DoDrop(&drop, shift, QPoint(5, 500), effect, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(effect, 0);
    EXPECT_TRUE(NativeFileExists(dragged));
    EXPECT_FALSE(NativeFileExists(target + QStringLiteral("/moved.txt")));
}

// The user-interface thread reads the list by index while a thread adds
// results; counts go out at every report. Run under the thread sanitizer.
TEST_F(SearchResultsModelTest, ReadingByIndexWhileResultsArrive)
{
    constexpr int kFiles = 300;
    QStringList paths;
    // Zero padding to four digits makes the order by name equal to the order by number, so after
    // the final sort row i must be file i.
    for (int i = 0; i < kFiles; ++i)
        paths << Make(QStringLiteral("many/f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    std::atomic<uint32_t> tick{0};
    // Returns the value after the addition, so each call is 1001 ahead of the one before, just
    // over the limit of 1000, and no report is held back by the throttle.
    Model->TickCountForTests = [&] { return tick.fetch_add(1001) + 1001; };
    Model->FindFileSearchBegin(nullptr);
    std::atomic<bool> done{false};
    std::thread search([&] {
        for (const QString &p : std::as_const(paths))
            Report(p);
        done = true;
    });
    const QDeadlineTimer guard(60000); // deadlock guard only
    int reads = 0;
    while (!done && !guard.hasExpired()) {
        QCoreApplication::processEvents();
        // Reads only up to the count delivered to the list layer. The other thread may already
        // have found more, but those rows are not yet announced to this side.
        for (int32_t i = 0; i < Lv.Count; ++i) {
            PFSItem item = Model->GetFSItem(i);
            ASSERT_NE(item, nullptr);
            QString cell;
            Model->ListviewGetText(uint32_t(i), 2, cell, sfDynamic);
            EXPECT_EQ(cell, item->FullPath());
            ++reads;
        }
    }
    // The finish must see the complete set, so the reporting thread has to end before it is
    // called.
    search.join();
    Model->FindFileSearchFinish(nullptr);
    EXPECT_EQ(Model->Count(), kFiles);
    EXPECT_EQ(Lv.Count, kFiles);
    EXPECT_EQ(Model->NbrOfFiles, kFiles);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(Model->Items(i)->DisplayName, QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    // Not checked, because the thread may be done before the loop has seen a first count.
    Q_UNUSED(reads);
}

TEST_F(SearchResultsModelTest, ClosingWithResultsNeverTakenOverFreesThem)
{
    Model->FindFileSearchBegin(nullptr);
    // The result is reported but not taken over by a finish, and a count may still be queued.
    // Closing must release the result, and the pass below must not bring it back.
    ReportFromThread(Make(QStringLiteral("w.txt")));
    // No finish: the model goes (the sanitizer build sees leaks).
    Model->CloseFS();
    QCoreApplication::processEvents();
    EXPECT_EQ(Model->Count(), 0);
}


// ---- Whole searches through the engine --------------------------------------------

class SearchResultsEndToEnd : public SearchResultsModelTest
{
protected:
    // Starts a threaded search of location and runs the event loop until it
    // finished; false on the deadlock guard.
    bool RunSearch(const QString &location, const std::function<void()> &whileRunning = {})
    {
        TFindFileWTL *engine = Model->SearchFindFile();
        engine->Criteria().Files.SetLocation(location);
        engine->Threaded = true;
        bool finished = false;
        // A plain bool is enough only because the handler runs in the thread that pumps the
        // events; called from the walking thread it would be a data race.
        Model->OnSearchFinish = [&](QObject *) { finished = true; };
        Model->SearchStart();
        const QDeadlineTimer guard(120000); // deadlock guard only
        while (!finished && !guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Runs in the user-interface thread after each pass, including the pass that delivered
            // the finish. So it is called at least once with the search complete, even when the
            // walk is too quick to be caught in between.
            if (whileRunning)
                whileRunning();
        }
        // The handler captures a local variable of this function and must not outlive the call.
        Model->OnSearchFinish = nullptr;
        return finished;
    }
    QStringList SortedNames() const
    {
        QStringList n = Names();
        n.sort();
        return n;
    }
};

TEST_F(SearchResultsEndToEnd, OverlappingLocationsListEachFileOnce)
{
    Make(QStringLiteral("top/x.txt"));
    Make(QStringLiteral("top/inner/y.txt"));
    Make(QStringLiteral("top/inner/deeper/z.txt"));
    const QString top = Files.Root + QStringLiteral("/top");
    // The two locations are joined by a semicolon. The second lies inside the first, so y.txt and
    // z.txt are met twice and x.txt once.
    ASSERT_TRUE(RunSearch(top + QLatin1Char(';') + top + QStringLiteral("/inner")));
    EXPECT_EQ(SortedNames(),
              (QStringList{QStringLiteral("x.txt"), QStringLiteral("y.txt"), QStringLiteral("z.txt")}));
    EXPECT_EQ(Lv.Count, 3);
    EXPECT_EQ(Lv.Focused, 0);
    EXPECT_EQ(Model->NbrOfFiles, 3);
}

TEST_F(SearchResultsEndToEnd, AnUnreadableChildDoesNotHideItsSiblings)
{
    const QString dir = Files.MakeDir(QStringLiteral("mixed"));
    // The link's target does not exist. Only the three ordinary files are checked, so it is left
    // open whether the link itself is listed.
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("gone-target"), dir + QStringLiteral("/a-dangling")));
    for (const char *n : {"b.txt", "c.txt", "d.txt"})
        Make(QStringLiteral("mixed/") + QLatin1String(n));
    ASSERT_TRUE(RunSearch(dir));
    const QStringList names = SortedNames();
    for (const char *n : {"b.txt", "c.txt", "d.txt"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n << " in " << names.join(u',').toStdString();
}

TEST_F(SearchResultsEndToEnd, SortingWaitsForTheEndOfTheSearch)
{
    Make(QStringLiteral("s1/b.txt"));
    Make(QStringLiteral("s1/a.txt"));
    Make(QStringLiteral("s2/c.txt"));
    std::atomic<uint32_t> tick{0};
    Model->TickCountForTests = [&] { return tick.fetch_add(2000) + 2000; };
    // The walk holds at the second location until the list was tried.
    std::atomic<bool> release{false};
    // Sleeps in the walking thread, which is why the search must be threaded: in the
    // user-interface thread the wait would stop the very loop that sets release. The folder
    // arrives with a slash at its end.
    Model->OnFolderChange = [&](QObject *, const QString &folder, TFolderIgnore &) {
        if (!folder.endsWith(QStringLiteral("/s2/")))
            return;
        const QDeadlineTimer guard(60000); // deadlock guard only
        while (!release && !guard.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    QStringList whileRunning;
    bool tried = false;
    Lv.SortColumn = -1;
    ASSERT_TRUE(RunSearch(Files.Root + QStringLiteral("/s1;") + Files.Root + QStringLiteral("/s2"), [&] {
        // Waits until both files of the first location are announced, then acts once. The walk is
        // held before the second location meanwhile, so the search is certain to be still running.
        if (tried || Lv.Count < 2)
            return;
        tried = true;
        whileRunning = Names();
        Model->SetSortOrderAsc(false);
        Model->SortList(2);
        EXPECT_EQ(Names(), whileRunning) << "no sort while the walk runs";
        EXPECT_EQ(Lv.SortColumn, -1);
        release = true;
    }));
    EXPECT_TRUE(tried);
    release = true;
    EXPECT_EQ(Lv.SortColumn, 0) << "the finish sorts by name";
    // After the end the same request sorts.
    Model->SortList(2);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("c.txt"), QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
    EXPECT_EQ(Lv.SortColumn, 2);
}

// The panel paints rows by index up to the count it received while the
// engine's thread adds results. Run under the thread sanitizer.
TEST_F(SearchResultsEndToEnd, PaintingByIndexWhileResultsArrive)
{
    constexpr int kFiles = 1500;
    for (int i = 0; i < kFiles; ++i)
        Make(QStringLiteral("paint/d%1/f%2.txt").arg(i % 7).arg(i, 4, 10, QLatin1Char('0')));
    std::atomic<uint32_t> tick{0};
    // Steps of 400 pass the limit of 1000 at every third report (400, 800, 1200), so the announced
    // count often lags behind the real one, unlike in the test that posts at each report.
    Model->TickCountForTests = [&] { return tick.fetch_add(400) + 400; };
    int painted = 0;
    ASSERT_TRUE(RunSearch(Files.Root + QStringLiteral("/paint"), [&] {
        for (int32_t i = 0; i < Lv.Count; ++i) {
            QString name, path;
            Model->ListviewGetText(uint32_t(i), 0, name, sfDynamic);
            Model->ListviewGetText(uint32_t(i), 2, path, sfDynamic);
            PFSItem item = Model->GetFSItem(i);
            ASSERT_NE(item, nullptr);
            // Name and path come from two separate calls. They agree only if the row keeps its
            // item between them while the other thread adds results.
            EXPECT_TRUE(path.endsWith(name)) << path.toStdString();
            ++painted;
        }
    }));
    EXPECT_EQ(Model->Count(), kFiles);
    EXPECT_EQ(Lv.Count, kFiles);
    EXPECT_EQ(Model->NbrOfFiles, kFiles);
    EXPECT_GT(painted, 0);
}

TEST_F(SearchResultsEndToEnd, ClosingDuringASearchIsSafe)
{
    for (int i = 0; i < 200; ++i)
        Make(QStringLiteral("busy/d%1/f%2.txt").arg(i % 5).arg(i));
    TFindFileWTL *engine = Model->SearchFindFile();
    engine->Criteria().Files.SetLocation(Files.Root + QStringLiteral("/busy"));
    engine->Threaded = true;
    Model->SearchStart();
    // Called without running the event loop in between, so the walk may be anywhere from not yet
    // begun to finished.
    Model->CloseFS(); // aborts and waits for the walk
    QCoreApplication::processEvents();
    // The engine is gone after closing, and the teardown then closes the model once more without
    // one.
    EXPECT_EQ(Model->SearchFindFile(), nullptr);
}

} // namespace
