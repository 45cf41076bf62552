// What other components ask a panel: paths, names and folders of the
// selection or the focused item, and the focused item's capabilities.
#include "test_frame_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

using namespace testsupport;

namespace {

// Checks what a panel answers when other parts ask about its selection or focused item. The tests
// open a folder with one subfolder and three files, set the selection or the focus through the
// helpers, and compare the answers with paths built by P. Rows are found by name, except row 0,
// which SetUp proves to be the parent entry. The clipboard outlives a single test, so TearDown
// empties it before the base fixture goes down.
class QueriesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeDir(QStringLiteral("d1"));
        for (const char *f : {"a.txt", "b.txt", "c.txt"})
            MakeFile(QLatin1String(f));
        MakeFrame();
        Frame->ChangePath(W);
        // Five rows are the parent entry, d1 and the three files. A failed check here keeps the
        // test body from running on wrong row numbers.
        ASSERT_EQ(Ctl().Count(), 5);
        ASSERT_TRUE(Ctl().ItemIsUpDirDotDot(0));
    }
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        FrameTest::TearDown();
    }
    void Focus(int i) { Frame->ListLayer()->SetFocusedItemIndex(i); }
    // An empty list has no focused item.
    void NoFocus()
    {
        // Only the list's item count drops to 0; the controller keeps its rows, so a test can
        // bring them back with SetItemsCount(Ctl().Count()).
        Frame->ListLayer()->SetItemsCount(0);
        ASSERT_EQ(Frame->ListLayer()->GetFocusedItemIndex(), -1);
    }
    void Select(const QString &name) { Ctl().SetItemSelected(IndexOf(name), true); }
    QString P(const char *name) const { return W + QLatin1Char('/') + QLatin1String(name); }
};

TEST_F(QueriesTest, PathListSkipsTheParentEntryEvenWhenSelected)
{
    // Four rows end up selected, but three paths are expected.
    Ctl().SetItemSelected(0, true);
    for (const char *n : {"d1", "a.txt", "c.txt"})
        Select(QLatin1String(n));
    QList<PFSItem> objects;
    auto paths = Frame->QuerySelectedFilePathList(false, false, true, &objects);
    EXPECT_EQ(*paths, (QStringList{P("d1"), P("a.txt"), P("c.txt")}));
    ASSERT_EQ(objects.size(), 3);
    // The objects run parallel to the paths: index 1 is a.txt in both.
    EXPECT_EQ(objects[1], Ctl().GetItemFSItem(IndexOf(QStringLiteral("a.txt"))));
    EXPECT_EQ(*Frame->QuerySelectedFileNameList(false, false), (QStringList{"d1", "a.txt", "c.txt"}));
    EXPECT_EQ(*Frame->QuerySelectedFileDirList(false, false), (QStringList{W, W, W}));
    // Short names are the long ones on Linux, without a warning.
    EXPECT_EQ(*Frame->QuerySelectedFilePathList(true, false), *paths);
    EXPECT_TRUE(Dlg.Calls().empty());
}

TEST_F(QueriesTest, FocusedItemStandsInOnlyWhenAskedAndNotTheParentEntry)
{
    Focus(IndexOf(QStringLiteral("b.txt")));
    EXPECT_TRUE(Frame->QuerySelectedFilePathList(false, false)->isEmpty());
    EXPECT_EQ(*Frame->QuerySelectedFilePathList(false, true), QStringList{P("b.txt")});
    Select(QStringLiteral("a.txt")); // a selection wins over the focused item
    EXPECT_EQ(*Frame->QuerySelectedFilePathList(false, true), QStringList{P("a.txt")});
    Ctl().DeselectAll();
    // Row 0 is the parent entry, which may not stand in even when asked for.
    Focus(0);
    EXPECT_TRUE(Frame->QuerySelectedFilePathList(false, true)->isEmpty());
}

TEST_F(QueriesTest, FocusedPathNameAndFolder)
{
    Focus(IndexOf(QStringLiteral("a.txt")));
    EXPECT_EQ(Frame->QueryFocusedFilePath(), P("a.txt"));
    EXPECT_EQ(Frame->QueryFocusedFileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(Frame->QueryFocusedFileDir(), W);
    EXPECT_EQ(Frame->GetFocusedItem(), Ctl().GetItemFSItem(IndexOf(QStringLiteral("a.txt"))));
    EXPECT_EQ(Frame->GetPIDL(), Ctl().FullPIDL());
    NoFocus();
    EXPECT_TRUE(Frame->QueryFocusedFilePath().isEmpty());
    EXPECT_TRUE(Frame->QueryFocusedFileDir().isEmpty());
    EXPECT_EQ(Frame->GetFocusedItem(), nullptr);
}

TEST_F(QueriesTest, CapabilitiesStayAsPresetWithoutFocusAndPastableFollowsTarget)
{
    bool v[7];
    auto preset = [&](bool b) {
        for (bool &x : v)
            x = b;
    };
    auto ask = [&] { Frame->GetFocusedItemCapabilities(v[0], v[1], v[2], v[3], v[4], v[5], v[6]); };
    NoFocus();
    // Both presets are needed: with one value alone, an answer that happened to write that value
    // would look untouched.
    for (bool b : {true, false}) {
        preset(b);
        ask();
        for (bool x : v)
            EXPECT_EQ(x, b);
    }
    TFrame2 bare; // no controller yet
    preset(true);
    bare.GetFocusedItemCapabilities(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    for (bool x : v)
        EXPECT_TRUE(x);

    // NoFocus emptied the list, so its rows must return before one can take the focus.
    Frame->ListLayer()->SetItemsCount(Ctl().Count());
    Focus(IndexOf(QStringLiteral("a.txt")));
    preset(false);
    ask();
    EXPECT_TRUE(v[0] && v[1] && v[2] && v[3] && v[4]);
    ASSERT_TRUE(v[5]);  // the folder takes drops
    EXPECT_FALSE(v[6]); // nothing on the clipboard
    // The clipboard takes ownership of the data, so it is not deleted here.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(P("b.txt"))});
    QApplication::clipboard()->setMimeData(data);
    ask();
    EXPECT_TRUE(v[6]);
}

} // namespace
