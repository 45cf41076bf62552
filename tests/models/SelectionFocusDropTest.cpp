/*
 * Exercises the common list model through fakes, without a real panel. The first half fills a
 * model by hand with a fixed set of rows and checks how selection, focus, icons and drag feedback
 * travel from the model's items to the list layer and to an alternative view. The second half
 * drops streams and links, which carry no item-ID lists, into a real temporary folder and checks
 * names, contents and messages on disk. The icons for ".." live in process-wide variables, so
 * their scenario runs in a child process started from this same program.
 */
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/ImageExtract.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/uDragDropAdapters.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace testsupport;

namespace {

// Attribute values for AddItem. An item added with 0 has neither and counts as shell-only, which
// several selection rules treat differently.
constexpr uint32_t kDir = 0x10;
constexpr uint32_t kFile = 0x20;
// Drop effects are passed as int32_t, so the scroll bit is converted once here and then combined
// with the expected values.
constexpr int32_t kScroll = static_cast<int32_t>(kDropEffectScroll);

// A bound model with "..", two folders, three files and one shell-only item.
class ModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // InitFS turns PathIsVirtualFolder on, so it has to come before the next line; the other
        // way round, the shell-only item would take part in SelectAll.
        Model.InitFS(&LV, nullptr);
        Model.PathIsVirtualFolder = false;
        // The tests address rows by number: 0 is "..", 1 docs, 2 src, 3 a.txt, 4 b.txt, 5 c.png
        // and 6 the shell-only entry. Inserting a row shifts the expectations throughout. The size
        // -10 marks a folder whose size was not computed.
        Model.AddItem(QString(), kDir, 0, true);
        Model.AddItem(QStringLiteral("docs"), kDir, -10);
        Model.AddItem(QStringLiteral("src"), kDir, 4096);
        Model.AddItem(QStringLiteral("a.txt"), kFile, 10);
        Model.AddItem(QStringLiteral("b.txt"), kFile, 20);
        Model.AddItem(QStringLiteral("c.png"), kFile, 30);
        Model.AddItem(QStringLiteral("Computer entry"), 0);
        // Set by hand after the last AddItem, so that the list layer knows as many rows as the
        // model holds.
        LV.Count = Model.Count();
    }

    // One flag per row in list order, so a test compares the whole list and also notices rows that
    // should have been left alone.
    std::vector<bool> Selection() const
    {
        std::vector<bool> out;
        for (PFSItem item : Model.ItemList())
            out.push_back(item->Selected);
        return out;
    }

    TFakeLVSyncsManager LV;
    TFakeAlterView View; // outlives the model, which may still tell it things
    TFakeModel Model;
};

// A dropped file content served from memory, read in small pieces.
TDropStream MemoryStream(const QString &name, const QByteArray &bytes, qint64 piece = 7)
{
    // Shared, because the stream and its read function are copied into the drop; all copies then
    // continue from one position instead of each starting again.
    auto pos = std::make_shared<qint64>(0);
    TDropStream s;
    s.Name = name;
    s.Read = [bytes, pos, piece](char *data, qint64 maxLen) -> qint64 {
        // Returns the smallest of the room offered, the piece size and what is left. Five bytes
        // with a piece of 7 give 5 and then 0, which tells the reader that the data has ended.
        const qint64 n = std::min({maxLen, piece, qint64(bytes.size()) - *pos});
        std::memcpy(data, bytes.constData() + *pos, size_t(n));
        *pos += n;
        return n;
    };
    return s;
}

// Sorted, because the order of directory entries is not fixed. The expected lists contain neither
// "." nor "..", so they rely on the reader leaving those out.
QStringList Entries(const QString &folder)
{
    QStringList out;
    TNativeDirReader reader(folder);
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd))
        out << fd.cFileName;
    out.sort();
    return out;
}

} // namespace

TEST(CommonModelConstruction, ConstructorAndInitFSValues)
{
    TFakeModel model;
    EXPECT_EQ(model.Filter, QStringLiteral("*.*"));
    // -1 stands for no remembered effect, which differs from 0, a remembered refusal.
    EXPECT_EQ(model.FDraggingOverListDropEffect, -1);
    EXPECT_FALSE(model.ActToPerformAfterOperation);
    EXPECT_FALSE(model.FCanCalcDirSize);

    TFakeLVSyncsManager lv;
    QObject destinator;
    // Switched on beforehand so that InitFS has something to clear. It resets five of the filter
    // flags but keeps bFilterOnFNIncFolder, and it leaves the selection's own filter alone.
    model.FilterAttrs.bFilterOnFN = model.FilterAttrs.bFilterOnModDate = true;
    model.FilterAttrs.bFilterOnCreatDate = model.FilterAttrs.bFilterOnLastAccDate = true;
    model.FilterAttrs.bFilterOnAttr = model.FilterAttrs.bFilterOnFNIncFolder = true;
    model.SelectionAttrs.bFilterOnFN = true;
    model.InitFS(&lv, &destinator);
    EXPECT_TRUE(model.FCanCalcDirSize);
    EXPECT_EQ(model.LVSync, &lv);
    EXPECT_EQ(model.FThreadCallbackDestinator, &destinator);
    EXPECT_FALSE(model.FilterAttrs.bFilterOnFN || model.FilterAttrs.bFilterOnModDate ||
                 model.FilterAttrs.bFilterOnCreatDate || model.FilterAttrs.bFilterOnLastAccDate ||
                 model.FilterAttrs.bFilterOnAttr);
    EXPECT_TRUE(model.FilterAttrs.bFilterOnFNIncFolder);
    EXPECT_TRUE(model.SelectionAttrs.bFilterOnFN);
    EXPECT_TRUE(model.SortOrderAsc());
    EXPECT_TRUE(model.SortWithLogicalOrder());
    EXPECT_TRUE(model.PathIsVirtualFolder);
    EXPECT_TRUE(model.IsWindowsFS());
    EXPECT_EQ(model.BoldedListItem, nullptr);
}

TEST_F(ModelFixture, GetFSItemAnswersNilOutsideTheList)
{
    // Count() is one past the last row, so the valid indexes are 0 to Count() - 1.
    EXPECT_EQ(Model.GetFSItem(Model.Count()), nullptr);
    EXPECT_EQ(Model.GetFSItem(-1), nullptr);
    EXPECT_EQ(Model.GetFSItem(3), Model.Items(3));

    TOwnedPidl listed(ILCreateElement(ikName, QByteArrayLiteral("listed")));
    TOwnedPidl unlisted(ILCreateElement(ikName, QByteArrayLiteral("other")));
    // The item gets a clone because the holder keeps its own list. A match therefore rests on the
    // content of the lists, not on the same pointer.
    Model.Items(4)->SetFullID(ILClone(listed.P));
    EXPECT_EQ(Model.GetFSItem(static_cast<PCItemIDList>(listed.P)), Model.Items(4));
    EXPECT_EQ(Model.GetFSItem(static_cast<PCItemIDList>(unlisted.P)), nullptr);
    // The cast chooses the overload that takes an item-ID list; a null list finds nothing.
    EXPECT_EQ(Model.GetFSItem(static_cast<PCItemIDList>(nullptr)), nullptr);

    EXPECT_EQ(Model.GetFSItemFocused(), nullptr);
    LV.Focused = 2;
    EXPECT_EQ(Model.GetFSItemFocused(), Model.Items(2));
}

TEST_F(ModelFixture, ClearIDListClearsTheViewFirstAndSparesSelfManagedItems)
{
    TFakeAlterView &view = View;
    Model.SetAlternativeView(&view);
    // Fills the view and makes this model its source. That refill clears the view once, which is
    // the first of the two clears counted below.
    Model.IDListPopulated();
    ASSERT_EQ(view.Source, &Model);
    ASSERT_EQ(view.Items.size(), size_t(Model.Count()));

    // The test owns this record through the unique_ptr while the model's list merely refers to it.
    // SelfManaged has to stop ClearIDList from freeing it, or it would be freed twice.
    auto foreign = std::make_unique<TFSItem>();
    foreign->SelfManaged = true;
    foreign->SetFullID(ILCreateElement(ikName, QByteArrayLiteral("kept")));
    Model.ItemList().append(foreign.get());
    // Points at an item that is about to be freed, so clearing must also reset the pointer.
    Model.BoldedListItem = Model.Items(3);

    Model.ClearIDList();
    EXPECT_EQ(Model.Count(), 0);
    // The second clear has to come before the items are freed, because the view holds pointers to
    // them.
    EXPECT_EQ(view.Clears, 2); // once by the refill, once before freeing
    EXPECT_TRUE(view.Items.empty());
    EXPECT_EQ(Model.BoldedListItem, nullptr);
    // Still intact: the list belongs to whoever manages the record.
    EXPECT_EQ(ILElementPayload(foreign->FullID()), QByteArrayLiteral("kept"));

    // A view showing another model is left alone.
    TFakeModel other;
    // Clearing works on the view only while its source is this model; otherwise it would wipe the
    // rows of another one.
    view.Source = &other;
    Model.AddItem(QStringLiteral("x"), kFile);
    Model.ClearIDList();
    EXPECT_EQ(view.Clears, 2);
}

TEST_F(ModelFixture, RefillFeedsTheViewInListOrder)
{
    TFakeAlterView &view = View;
    TFakeModel other;
    view.Source = &other;
    Model.SetAlternativeView(&view);
    // Takes the view over from the other model. Position i in the view must be row i of the list,
    // since focus and selection are passed on by index.
    Model.RefillAlternativeView();
    EXPECT_EQ(view.Source, &Model);
    ASSERT_EQ(view.Items.size(), size_t(Model.Count()));
    for (int i = 0; i < Model.Count(); ++i)
        EXPECT_EQ(view.Items[size_t(i)], Model.Items(i));
}

TEST_F(ModelFixture, SelectAllWithoutFoldersSelectsExactlyTheFiles)
{
    // Both rows start selected to show the difference: a folder is actively deselected, while the
    // shell-only entry is passed over and keeps its state.
    Model.Items(1)->Selected = true; // a folder: deselected
    Model.Items(6)->Selected = true; // shell-only in a file-system folder: kept
    Model.SelectAll(false);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true, true, true, true}));

    Model.DeselectAll();
    // Row 6 stays unselected because it has no attributes and the folder is a real one. The same
    // call in a virtual folder further down selects it as well.
    Model.SelectAll(true);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, true, true, true, true, false}));

    // In a virtual folder every item takes part.
    Model.DeselectAll();
    Model.PathIsVirtualFolder = true;
    Model.SelectAll(true);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, true, true, true, true, true}));
}

TEST_F(ModelFixture, InvertTwiceRestoresExceptUpDir)
{
    Model.Items(0)->Selected = true;
    Model.Items(2)->Selected = true;
    Model.Items(4)->Selected = true;
    // The up-directory row loses its selection here and does not get it back, so two inversions
    // restore every row but that one. Unlike SelectAll, inverting does include the shell-only
    // entry.
    Model.InvertSelection();
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, true, false, true, true}));
    Model.InvertSelection();
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true, false, true, false, false}));
}

TEST_F(ModelFixture, ByFilterSkipsFoldersAndSelectOnlyFilesWithAttributes)
{
    // The common filter lets everything through: only attribute-less items
    // and folders make a difference here.
    Model.SelectByFilter();
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true, true, true, false}));

    for (PFSItem item : Model.ItemList())
        item->Selected = true;
    // The two directions differ at row 6: selecting passes over an item without attributes, but
    // deselecting clears it. Folders and ".." keep their state in both.
    Model.DeselectByFilter();
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true, false, false, false, false}));
}

TEST_F(ModelFixture, SetFocusedItemSteps)
{
    Model.Items(0)->Focused = true;
    // The flag moves from the old item to the new one, and index, list layer and scrolling follow.
    // The second argument asks for the scrolling, so the later call with false leaves MadeVisible
    // at one entry.
    ASSERT_TRUE(Model.SetFocusedItem(3, true));
    EXPECT_FALSE(Model.Items(0)->Focused);
    EXPECT_TRUE(Model.Items(3)->Focused);
    EXPECT_EQ(Model.FocusedIndex, 3u);
    EXPECT_EQ(LV.Focused, 3);
    EXPECT_EQ(LV.MadeVisible, std::vector<int32_t>{3});

    TFakeAlterView &view = View;
    Model.SetAlternativeView(&view);
    Model.RefillAlternativeView();
    ASSERT_TRUE(Model.SetFocusedItem(5, false));
    EXPECT_FALSE(Model.Items(3)->Focused);
    EXPECT_TRUE(Model.Items(5)->Focused);
    EXPECT_EQ(LV.MadeVisible.size(), 1u);
    // The view follows by index, and it does so because the refill above made this model its
    // source.
    EXPECT_EQ(view.FocusedIdx, 5);
}

TEST(CommonModelFocus, BeyondTheLastRowChangesNothing)
{
    TFakeLVSyncsManager lv;
    TFakeModel model;
    model.InitFS(&lv, nullptr);
    // Row 0 is refused too when the list is empty, so callers cannot take it as always available.
    EXPECT_FALSE(model.SetFocusedItem(0, true)); // empty list
    for (int i = 0; i < 5; ++i)
        model.AddItem(QStringLiteral("f%1").arg(i), kFile);
    lv.Count = 5;
    ASSERT_TRUE(model.SetFocusedItem(2, false));
    lv.MadeVisible.clear();

    // With five rows the last valid index is 4. A refused request is checked before anything is
    // touched: the old focus stays and nothing scrolls.
    EXPECT_FALSE(model.SetFocusedItem(5, true));
    EXPECT_FALSE(model.SetFocusedItem(-1, true));
    EXPECT_TRUE(model.Items(2)->Focused);
    EXPECT_EQ(model.FocusedIndex, 2u);
    EXPECT_EQ(lv.Focused, 2);
    EXPECT_TRUE(lv.MadeVisible.empty());
}

TEST_F(ModelFixture, SetFocusedByTextsSkipUpDirAndFallBackToItemZero)
{
    struct Case
    {
        const char *what;
        std::function<bool()> call;
        int expected; // -1: no match
    };
    // The match is exact, including upper and lower case. The up-directory row is skipped, since
    // its empty file name would otherwise match an empty search text and its caption would match
    // "..".
    const Case cases[] = {
        {"file name", [&] { return Model.SetFocusedByFileName(QStringLiteral("b.txt")); }, 4},
        {"caption", [&] { return Model.SetFocusedByCaption(QStringLiteral("Computer entry")); }, 6},
        {"full path", [&] { return Model.SetFocusedByFullPath(QStringLiteral("/fake/src")); }, 2},
        {"case differs", [&] { return Model.SetFocusedByFileName(QStringLiteral("B.TXT")); }, -1},
        {"unlisted", [&] { return Model.SetFocusedByFileName(QStringLiteral("zzz")); }, -1},
        // ".." has an empty file name and ".." as caption: never matched.
        {"up dir caption", [&] { return Model.SetFocusedByCaption(QStringLiteral("..")); }, -1},
        {"up dir name", [&] { return Model.SetFocusedByFileName(QString()); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from row 5, which no case expects, makes both a hit and a miss move the focus
        // visibly.
        ASSERT_TRUE(Model.SetFocusedItem(5, false));
        LV.MadeVisible.clear();
        const bool ok = c.call();
        const int want = c.expected < 0 ? 0 : c.expected;
        EXPECT_EQ(ok, c.expected >= 0);
        EXPECT_EQ(LV.Focused, want);
        EXPECT_TRUE(Model.Items(want)->Focused);
        EXPECT_FALSE(Model.Items(5)->Focused);
        ASSERT_FALSE(LV.MadeVisible.empty());
        // The list first scrolls to row 0 and then to the match. After a miss, row 0 is both, and
        // although the call returns false the focus has moved there.
        EXPECT_EQ(LV.MadeVisible.front(), 0); // item 0 scrolled to first
        EXPECT_EQ(LV.MadeVisible.back(), want);
    }

    TOwnedPidl pidl(ILCreateElement(ikName, QByteArrayLiteral("c.png")));
    Model.Items(5)->SetFullID(ILClone(pidl.P));
    EXPECT_TRUE(Model.SetFocusedByPidl(pidl.P));
    EXPECT_EQ(LV.Focused, 5);
}

TEST_F(ModelFixture, FindLVIndexFallsBackToFocusedRowThenMinusOne)
{
    // A miss returns the focused row, or -1 if there is none. The result 4 below is therefore no
    // proof that row 4 matched.
    EXPECT_EQ(Model.FindLVIndexByCaption(QStringLiteral("src")), 2);
    EXPECT_EQ(Model.FindLVIndexByFileName(QStringLiteral("c.png")), 5);
    EXPECT_EQ(Model.FindLVIndexByCaption(QStringLiteral("nope")), -1);
    EXPECT_EQ(Model.FindLVIndexByFileName(QStringLiteral("nope")), -1);
    LV.Focused = 4;
    EXPECT_EQ(Model.FindLVIndexByCaption(QStringLiteral("nope")), 4);
    EXPECT_EQ(Model.FindLVIndexByFileName(QStringLiteral("nope")), 4);
}

TEST_F(ModelFixture, SelectionStatsCountKindsAndSkipUncomputedFolderSizes)
{
    TFakeAlterView &view = View;
    Model.SetAlternativeView(&view);
    Model.RefillAlternativeView();
    for (int i : {1, 2, 3, 5, 6})
        Model.Items(i)->Selected = true;
    int64_t shell, files, folders, virtuals, sizeFiles, sizeFolders;
    // Preset to 77 so that an output the function forgets to write, or merely adds to, shows up.
    shell = files = folders = virtuals = sizeFiles = sizeFolders = 77;
    // Rows 1, 2, 3, 5 and 6 are selected: two folders, two files and one virtual item, five in
    // all. File sizes add up to 10 + 30 = 40, and the -10 of docs must not be subtracted from the
    // 4096 of src.
    Model.ReturnSelectionStats(shell, files, folders, virtuals, sizeFiles, sizeFolders);
    EXPECT_EQ(shell, 5);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(folders, 2);
    EXPECT_EQ(virtuals, 1);
    EXPECT_EQ(sizeFiles, 40);
    EXPECT_EQ(sizeFolders, 4096); // "docs" was never computed (-10)
    EXPECT_EQ(Model.NbrOfSelectedItems, 5);
    // The view is told the state of each row, unselected ones included, so it can also drop marks
    // that no longer apply.
    ASSERT_EQ(view.SelectedCalls.size(), size_t(Model.Count()));
    EXPECT_EQ(view.SelectedCalls[1], std::make_pair(1, true));
    EXPECT_EQ(view.SelectedCalls[4], std::make_pair(4, false));
}

TEST_F(ModelFixture, ImageIndexOnlyForColumnZeroAndComputedOnDemand)
{
    PFSItem item = Model.Items(3);
    item->ImageIndex = -1;
    item->OverlayIndex = 9;
    item->IsGhosted = true;
    bool ghosted = false;
    int32_t image = 123;
    // For columns other than 0 both outputs keep what the caller put in, and no icon is requested.
    Model.ListviewGetImageIndex(3, 1, false, ghosted, image);
    EXPECT_EQ(image, 123);
    EXPECT_FALSE(ghosted);
    EXPECT_EQ(Model.CreateRightIconeCalls, 0);

    // An index of -1 triggers the icon request. The fake only counts the call and supplies no
    // icon, so -1 comes back.
    Model.ListviewGetImageIndex(3, 0, false, ghosted, image);
    EXPECT_EQ(Model.CreateRightIconeCalls, 1);
    EXPECT_EQ(image, -1);
    EXPECT_TRUE(ghosted);
    item->ImageIndex = 4;
    // With the third argument true the overlay index is returned instead. The image index is known
    // by now, so no second request is made.
    Model.ListviewGetImageIndex(3, 0, true, ghosted, image);
    EXPECT_EQ(image, 9);
    EXPECT_EQ(Model.CreateRightIconeCalls, 1);
}

TEST_F(ModelFixture, GeneratedIconsRepaintAndReachTheViewShowingThisModel)
{
    TFakeAlterView &view = View;
    Model.SetAlternativeView(&view);
    // The row is repainted even though the view is skipped: its source is not this model yet. That
    // is why row 2 appears twice among the repaints but once in the view.
    Model.IconIsGenerated(Model.Items(2));
    EXPECT_TRUE(view.Icons.empty()); // the view shows nothing of ours yet
    Model.RefillAlternativeView();
    Model.IconIsGenerated(Model.Items(2));
    Model.ThumbIsGenerated(Model.Items(4));
    EXPECT_EQ(LV.Repainted, (std::vector<int32_t>{2, 2, 4}));
    EXPECT_EQ(view.Icons, std::vector<PFSItem>{Model.Items(2)});
    EXPECT_EQ(view.Thumbs, std::vector<PFSItem>{Model.Items(4)});
}

TEST_F(ModelFixture, DragOverEmptySpaceIsCachedByShiftState)
{
    int asked = 0;
    Model.DropEffectOnPath = [&](TDropComboTarget *, int32_t &effect) {
        ++asked;
        effect = 2;
    };
    const TShiftState none{};
    const TShiftState ctrl{Qt::ControlModifier, Qt::LeftButton};
    int32_t effect = 0;
    Model.DoDragOver(nullptr, none, QPoint(5, 5), effect);
    EXPECT_EQ(effect, 2 | kScroll);
    // With an unchanged shift state the remembered answer is used, and the scroll bit comes only
    // with a fresh one: first 2 with the bit, then plain 2.
    Model.DoDragOver(nullptr, none, QPoint(6, 6), effect);
    EXPECT_EQ(effect, 2);
    EXPECT_EQ(asked, 1);
    Model.DoDragOver(nullptr, ctrl, QPoint(6, 6), effect);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(effect, 2 | kScroll);
    // Only the last shift state is remembered, so going back to the first one asks again.
    Model.DoDragOver(nullptr, none, QPoint(6, 6), effect);
    EXPECT_EQ(asked, 3);

    Model.DoDragLeave();
    // Leaving forgets the answer, because the next drag may carry something else even with the
    // same keys held.
    EXPECT_EQ(Model.FDraggingOverListDropEffect, -1);
    Model.DoDragOver(nullptr, none, QPoint(6, 6), effect);
    EXPECT_EQ(asked, 4);
}

TEST_F(ModelFixture, DragOverItemsHighlightsCachesPerItemAndLeaveClears)
{
    std::vector<int32_t> askedFor;
    Model.DropEffectOnItem = [&](TDropComboTarget *, int32_t index, int32_t &effect) {
        askedFor.push_back(index);
        effect = index == 3 ? 0 : 1; // a plain file takes nothing
    };
    // A different value than the items give, so that falling back to the folder would show. Row 3
    // refuses the drop, and its result is 0 with the scroll bit, not 4.
    Model.DropEffectOnPath = [](TDropComboTarget *, int32_t &effect) { effect = 4; };
    const TShiftState none{};
    int32_t effect = 0;

    LV.RowAtPoint = 2;
    Model.DoDragOver(nullptr, none, QPoint(), effect);
    EXPECT_EQ(effect, 1 | kScroll);
    EXPECT_TRUE(Model.Items(2)->Bolded);
    EXPECT_EQ(Model.DragOverWichItem(), 2);
    EXPECT_EQ(LV.Repainted, std::vector<int32_t>{2});
    Model.DoDragOver(nullptr, none, QPoint(), effect);
    EXPECT_EQ(effect, 1);
    EXPECT_EQ(askedFor.size(), 1u);

    // Moving on removes the highlight from row 2 and repaints it before row 3 is repainted. A
    // refusing row is not highlighted, and since the remembered answer is used only for the
    // highlighted row, hovering over row 3 asks each time.
    LV.RowAtPoint = 3;
    Model.DoDragOver(nullptr, none, QPoint(), effect);
    EXPECT_EQ(effect, kScroll);
    EXPECT_FALSE(Model.Items(2)->Bolded);
    EXPECT_FALSE(Model.Items(3)->Bolded);
    EXPECT_EQ(Model.Items(3)->LastDropEffect(), 0);
    EXPECT_EQ(LV.Repainted, (std::vector<int32_t>{2, 2, 3}));
    Model.DoDragOver(nullptr, none, QPoint(), effect); // not bolded: asked again
    EXPECT_EQ(askedFor, (std::vector<int32_t>{2, 3, 3}));

    LV.RowAtPoint = 1;
    Model.DoDragOver(nullptr, none, QPoint(), effect);
    ASSERT_EQ(Model.BoldedListItem, Model.Items(1));
    LV.Repainted.clear();
    // Removes the highlight, sets the item's remembered effect back to -1 and repaints only that
    // row.
    Model.DoDragLeave();
    EXPECT_EQ(Model.BoldedListItem, nullptr);
    EXPECT_FALSE(Model.Items(1)->Bolded);
    EXPECT_EQ(Model.Items(1)->LastDropEffect(), -1);
    EXPECT_EQ(Model.DragOverWichItem(), -1);
    EXPECT_EQ(LV.Repainted, std::vector<int32_t>{1});
}

// ---------------------------------------------------------------------------
// Drops without item-ID lists

class DropFixture : public ::testing::Test
{
protected:
    // The model is not bound to a list layer here: these tests hand DoDropDataNoPIDL the drop and
    // the target's item-ID list and look at the files it leaves.
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Target = Tmp.path() + QStringLiteral("/target");
        ASSERT_TRUE(QDir().mkpath(Target));
        TargetPidl.P = GetPIDLFromPath(Target);
        ASSERT_NE(TargetPidl.P, nullptr);
    }

    QTemporaryDir Tmp;
    QString Target;
    TOwnedPidl TargetPidl;
    TFakeModel Model;
    TMessageApiDouble Dialogs;
};

TEST_F(DropFixture, NamedStreamsBecomeFilesAndNamelessGetsATLFile)
{
    TDropComboTarget drop;
    QByteArray big(3 * 1048576 + 17, 'x');
    // Changes a byte at a step that does not divide the block size, so blocks written twice, lost
    // or swapped would alter the content.
    for (qsizetype i = 0; i < big.size(); i += 4093)
        big[i] = char('a' + i % 26);
    TDropStream bigStream = MemoryStream(QStringLiteral("big.bin"), big, 1 << 20);
    std::vector<qint64> asked;
    auto inner = bigStream.Read;
    bigStream.Read = [inner, &asked](char *d, qint64 m) {
        asked.push_back(m);
        return inner(d, m);
    };
    drop.Streams << MemoryStream(QStringLiteral("mail.txt"), QByteArrayLiteral("hello")) << bigStream
                 << MemoryStream(QString(), "anon");
    const QStringList written = Model.DoDropDataNoPIDL(&drop, TargetPidl.P);
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0], Target + QStringLiteral("/mail.txt"));
    EXPECT_EQ(written[1], Target + QStringLiteral("/big.bin"));
    EXPECT_EQ(ReadFile(written[0]), QByteArrayLiteral("hello"));
    EXPECT_EQ(ReadFile(written[1]), big);
    // Three full blocks, a fourth read that gives 17 bytes and a fifth that gives 0. A short read
    // is not taken as the end; only 0 is.
    EXPECT_EQ(asked, std::vector<qint64>(5, 1048576)); // 1 MiB blocks up to the end
    EXPECT_TRUE(written[2].startsWith(Target + QStringLiteral("/TL_"))) << written[2].toStdString();
    EXPECT_EQ(ReadFile(written[2]), QByteArrayLiteral("anon"));
    EXPECT_TRUE(Dialogs.Calls().isEmpty());
}

TEST_F(DropFixture, HostileNamesLandAsFreshBaseNamesInsideTheTarget)
{
    ASSERT_TRUE(WriteFile(Target + QStringLiteral("/existing.txt"), "keep me"));
    ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/x"), "outside"));
    // 300 characters before shortening. To fit 255 bytes with the extension kept, 251 + 4 remain;
    // when that name is taken, the suffix " (2)" costs four more and 247 remain.
    const QString long300 = QString(296, u'n') + QStringLiteral(".txt");
    // 404 bytes in UTF-8. The limit counts bytes and must not split a character: 125 letters and
    // the extension make 254, while 126 would make 256.
    const QString longUtf8 = QString(200, QChar(0x00E9)) + QStringLiteral(".txt"); // 2 bytes each
    struct Case
    {
        QString name;
        QString expected; // base name; "TL_" = a unique nameless file
    };
    // The order matters, as all cases write into one target: "/etc/x" becomes "x (2)" because
    // "../x" has already taken "x", and the second long name relies on the first.
    const QList<Case> cases = {
        {QStringLiteral("../x"), QStringLiteral("x")},
        {QStringLiteral("/etc/x"), QStringLiteral("x (2)")},
        {QStringLiteral("a/b"), QStringLiteral("b")},
        {QStringLiteral("a\\c"), QStringLiteral("c")},
        {QStringLiteral("dir/"), QStringLiteral("dir")},
        {QStringLiteral("."), QStringLiteral("TL_")},
        {QStringLiteral(".."), QStringLiteral("TL_")},
        {QStringLiteral("../.."), QStringLiteral("TL_")},
        {QStringLiteral("/"), QStringLiteral("TL_")},
        {QStringLiteral("existing.txt"), QStringLiteral("existing (2).txt")},
        {QStringLiteral("line\nbreak"), QStringLiteral("line_break")},
        {long300, QString(251, u'n') + QStringLiteral(".txt")},
        {long300, QString(247, u'n') + QStringLiteral(" (2).txt")},
        {longUtf8, QString(125, QChar(0x00E9)) + QStringLiteral(".txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        TDropComboTarget drop;
        // The content is the dropped name itself, which ties each written file to its case and
        // shows that no earlier file was overwritten.
        drop.Streams << MemoryStream(c.name, c.name.toUtf8());
        const QStringList written = Model.DoDropDataNoPIDL(&drop, TargetPidl.P);
        ASSERT_EQ(written.size(), 1);
        const QString dir = written[0].section(u'/', 0, -2);
        const QString base = written[0].section(u'/', -1);
        EXPECT_EQ(dir, Target);
        EXPECT_LE(ToNativePath(base).size(), 255);
        if (c.expected == QLatin1String("TL_"))
            EXPECT_TRUE(base.startsWith(QLatin1String("TL_"))) << base.toStdString();
        else
            EXPECT_EQ(base, c.expected);
        EXPECT_EQ(ReadFile(written[0]), c.name.toUtf8());
    }
    EXPECT_EQ(ReadFile(Target + QStringLiteral("/existing.txt")), QByteArrayLiteral("keep me"));
    EXPECT_EQ(ReadFile(Tmp.path() + QStringLiteral("/x")), QByteArrayLiteral("outside"));
    // Nothing new may appear beside the target; the "x" here is the file made at the start, with
    // its content unchanged.
    EXPECT_EQ(Entries(Tmp.path()), (QStringList{QStringLiteral("target"), QStringLiteral("x")}));
    EXPECT_TRUE(Dialogs.Calls().isEmpty());
}

TEST_F(DropFixture, APlantedSymlinkIsNeverWrittenThrough)
{
    const QString victim = Tmp.path() + QStringLiteral("/victim");
    ASSERT_TRUE(WriteFile(victim, "secret"));
    ASSERT_TRUE(NativeCreateSymlink(victim, Target + QStringLiteral("/report.pdf")));
    TDropComboTarget drop;
    drop.Streams << MemoryStream(QStringLiteral("report.pdf"), "evil");
    const QStringList written = Model.DoDropDataNoPIDL(&drop, TargetPidl.P);
    // The link already occupies the name, so it counts as taken and the data goes to a new
    // numbered file. Opening the link for writing would have changed the file it points to.
    ASSERT_EQ(written, QStringList{Target + QStringLiteral("/report (2).pdf")});
    EXPECT_EQ(ReadFile(victim), QByteArrayLiteral("secret"));
}

TEST_F(DropFixture, LinkWithoutTitleIsNamedAfterTheAddress)
{
    const QString url = QStringLiteral("https://example.org/") + QString(150, u'p') + QStringLiteral("?q=1");
    TDropComboTarget drop;
    drop.URL = url;
    const QStringList written = Model.DoDropDataNoPIDL(&drop, TargetPidl.P);
    // The address has 174 characters. The first 128 are kept, scheme included, and its three
    // slashes become underscores because a file name cannot hold them; the colon stays.
    QString expectedName = url.left(128);
    expectedName.replace(u'/', u'_');
    ASSERT_EQ(written, QStringList{Target + u'/' + expectedName + QStringLiteral(".url")});
    EXPECT_EQ(ReadFile(written[0]), QByteArrayLiteral("[InternetShortcut]\r\nURL=") + url.toUtf8() + "\r\n");

    // The same drop again never replaces the first file; a title wins.
    const QStringList again = Model.DoDropDataNoPIDL(&drop, TargetPidl.P);
    ASSERT_EQ(again, QStringList{Target + u'/' + expectedName + QStringLiteral(" (2).url")});
    drop.Title = QStringLiteral("News: a/b");
    // The title goes through the same replacement, turning "a/b" into "a_b", and is used in place
    // of the address.
    EXPECT_EQ(Model.DoDropDataNoPIDL(&drop, TargetPidl.P), QStringList{Target + QStringLiteral("/News: a_b.url")});

    // A line break in the address cannot add lines to the file.
    TDropComboTarget injected;
    injected.URL = QStringLiteral("http://h/\r\nIconFile=/x");
    injected.Title = QStringLiteral("inj");
    const QStringList inj = Model.DoDropDataNoPIDL(&injected, TargetPidl.P);
    ASSERT_EQ(inj.size(), 1);
    // The line break is removed and the rest joined on, so what followed it stays part of the
    // address instead of becoming an entry of its own.
    EXPECT_EQ(ReadFile(inj[0]), QByteArrayLiteral("[InternetShortcut]\r\nURL=http://h/IconFile=/x\r\n"));
}

TEST_F(DropFixture, NothingToWriteGivesAnEmptyList)
{
    TDropComboTarget drop;
    EXPECT_TRUE(Model.DoDropDataNoPIDL(&drop, TargetPidl.P).isEmpty());
    // A missing drop object counts as an empty one: no file, no message.
    EXPECT_TRUE(Model.DoDropDataNoPIDL(nullptr, TargetPidl.P).isEmpty());
    EXPECT_TRUE(Entries(Target).isEmpty());
    EXPECT_TRUE(Dialogs.Calls().isEmpty());
}

TEST_F(DropFixture, CreateFailureShowsTheSystemErrorOnceAndStops)
{
    // Running as root, an unwritable folder proves nothing: a target that is
    // a file, or a folder that is gone, makes every create fail.
    const QString file = Tmp.path() + QStringLiteral("/plain");
    ASSERT_TRUE(WriteFile(file, "x"));
    const QString gone = Tmp.path() + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    // The list has to be made while the folder still exists; it is removed right afterwards so
    // that the later create fails.
    TOwnedPidl gonePidl(GetPIDLFromPath(gone));
    ASSERT_TRUE(QDir().rmdir(gone));
    TOwnedPidl filePidl(GetPIDLFromPath(file));
    ASSERT_NE(filePidl.P, nullptr);
    ASSERT_NE(gonePidl.P, nullptr);

    const QList<std::pair<PCItemIDList, int>> cases = {{filePidl.P, ENOTDIR}, {gonePidl.P, ENOENT}};
    for (const auto &[target, error] : cases) {
        SCOPED_TRACE(std::strerror(error));
        Dialogs.ClearCalls();
        int reads = 0;
        TDropComboTarget drop;
        // Two streams, but one message: the first failure ends the drop, and the second is not
        // tried.
        for (const char *n : {"one", "two"}) {
            TDropStream s = MemoryStream(QString::fromLatin1(n), "data");
            auto inner = s.Read;
            s.Read = [inner, &reads](char *d, qint64 m) {
                ++reads;
                return inner(d, m);
            };
            drop.Streams << s;
        }
        EXPECT_TRUE(Model.DoDropDataNoPIDL(&drop, target).isEmpty());
        ASSERT_EQ(Dialogs.Calls().size(), 1);
        EXPECT_EQ(Dialogs.Calls()[0].Routine, QStringLiteral("ShowMessage"));
        EXPECT_TRUE(Dialogs.Calls()[0].Error);
        EXPECT_EQ(Dialogs.Calls()[0].Text, QString::fromLocal8Bit(std::strerror(error)));
        // The destination is created before the source is read, so a failed create leaves the
        // source untouched.
        EXPECT_EQ(reads, 0);

        TDropComboTarget link;
        link.URL = QStringLiteral("https://example.org/");
        Dialogs.ClearCalls();
        EXPECT_TRUE(Model.DoDropDataNoPIDL(&link, target).isEmpty());
        EXPECT_EQ(Dialogs.Calls().size(), 1);
    }
    EXPECT_EQ(ReadFile(file), QByteArrayLiteral("x"));
}

TEST_F(DropFixture, AFailingSourceKeepsWhatWasWrittenAndRemovesThePart)
{
    TDropComboTarget drop;
    drop.Streams << MemoryStream(QStringLiteral("ok.txt"), "fine");
    TDropStream broken;
    broken.Name = QStringLiteral("broken.txt");
    // A negative result means the source failed, unlike 0, which ends the data normally. The
    // half-made file is removed, the file finished before it stays in the result, and the stream
    // after it is not written.
    broken.Read = [](char *, qint64) -> qint64 { return -1; };
    drop.Streams << broken << MemoryStream(QStringLiteral("never.txt"), "x");
    EXPECT_EQ(Model.DoDropDataNoPIDL(&drop, TargetPidl.P), QStringList{Target + QStringLiteral("/ok.txt")});
    EXPECT_EQ(Entries(Target), QStringList{QStringLiteral("ok.txt")});
    ASSERT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_TRUE(Dialogs.Calls()[0].Error);
}

// ---------------------------------------------------------------------------
// ".." icons: process-wide state, so checked in a process of its own.

namespace {

// Counts failures instead of stopping at the first, so that one run of the child prints them all.
// The return value becomes its exit code, which the parent test checks.
int UpDirIconsScenario()
{
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    QTemporaryDir tmp;
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString file = tmp.path() + QStringLiteral("/up.png");
    check(tmp.isValid() && WriteFile(file, png), "fixture");
    const QString missing = tmp.path() + QStringLiteral("/missing.png");

    TFakeModel model;
    // The small icon comes first, the large picture second. A failed small icon leaves the flag
    // off and the index at -1, so a later call can try again, and it does not keep the large
    // picture from being made.
    model.SetUpDirIcons(missing, file);
    check(!gExtractedUpIcon && gIconUpIndexInImgList16 == -1, "missing small icon: tried again later");
    check(gIconUpBMP256 && gIconUpBMP256->HasBitmap() && !gIconUpBMP256->Bitmap->isNull(), "large picture made");
    check(gIconUpBMP256 && gIconUpBMP256->AllowIcon, "icons allowed");
    // Kept as a bare address to show later that the same object is refilled. Anyone holding a
    // pointer to it would otherwise be left with a destroyed one.
    const TThumbRequestFormats *holder = gIconUpBMP256.get();

    // The paths are swapped: now the small icon loads, and the missing large file must not throw
    // away the picture already there.
    model.SetUpDirIcons(file, missing);
    check(gExtractedUpIcon, "small icon loaded");
    check(gIconUpIndexInImgList16 == GetShellIconIndex(file), "index of that file");
    check(gIconUpBMP256.get() == holder && gIconUpBMP256->HasBitmap(), "large picture kept");

    const int32_t index = gIconUpIndexInImgList16;
    // The small icon is already loaded, so the empty path has no effect on it and the index stays.
    model.SetUpDirIcons(QString(), file);
    check(gExtractedUpIcon && gIconUpIndexInImgList16 == index, "small icon loaded once");
    check(gIconUpBMP256.get() == holder, "same holder refilled");
    return failures == 0 ? 0 : 1;
}
// Registers the scenario under the name that the test below passes in the environment; the two
// strings must stay equal.
TROVE_CHILD_SCENARIO("models-updir-icons", UpDirIconsScenario);

} // namespace

TEST(CommonModelIcons, UpDirIconsLoadOnceAndRefillTheLargePicture)
{
    // The variable is set only while this object lives and is inherited by the child, which is
    // this same program started without arguments. A new process begins with untouched icon
    // globals, whatever earlier tests here have loaded.
    TScopedEnv child("TROVE_TEST_CHILD", "models-updir-icons");
    const TRunResult r = testsupport::Run(QCoreApplication::applicationFilePath(), {});
    EXPECT_EQ(r.ExitCode, 0) << r.StdOut.toStdString() << r.StdErr.toStdString();
}
