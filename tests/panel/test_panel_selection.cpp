// The selection a panel puts aside and brings back, and the hooks of the
// operation dialog.
#include "test_frame_fixture.h"

#include <QFile>
#include <QLabel>

using namespace testsupport;

namespace {

// Covers the snapshot a panel takes of its selection and the reselection from it later.
// SaveCurrentSelection, DeselectAll and the launch hook put the selected names aside and clear the
// rows; RestoreSelection selects them again by exact name, provided the panel is still in the same
// folder. An empty selection must not overwrite an earlier snapshot, since a deselect or a refresh
// may come between saving and restoring.
class SelectionTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeDir(QStringLiteral("other"));
        MakeFile(QStringLiteral("other/a.txt"));
        // Z.txt is there to tell case-sensitive order from the order of the list.
        for (const char *f : {"a.txt", "b.txt", "c.txt", "Z.txt"})
            MakeFile(QLatin1String(f));
        MakeFrame();
        Frame->ChangePath(W);
    }
    void Select(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            Ctl().SetItemSelected(IndexOf(QLatin1String(n)), true);
    }
    QStringList Selected() const
    {
        QStringList out;
        for (int i = 0; i < Ctl().Count(); ++i)
            if (Ctl().ItemSelected(i))
                out << Ctl().ItemFileName(i, false);
        return out;
    }
};

TEST_F(SelectionTest, SnapshotIsSortedWithTheFolderMarkerAndClearsTheSelection)
{
    Select({"c.txt", "Z.txt", "a.txt"});
    // The selection was set through the controller, so the status text is updated before its count
    // is read.
    Frame->SetAppHintToSelectionState();
    ASSERT_TRUE(Frame->stbLbl2->text().startsWith(QStringLiteral("3 ")));
    EXPECT_TRUE(Frame->SaveCurrentSelection());
    // Case-sensitive order: "%" and upper case before lower case.
    EXPECT_EQ(Frame->SavSelectionBeforeOperation, (QStringList{QLatin1Char('%') + W, "Z.txt", "a.txt", "c.txt"}));
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_TRUE(Frame->stbLbl2->text().startsWith(QStringLiteral("0 "))) << "the status follows the snapshot";
    Frame->RestoreSelection();
    QStringList back = Selected();
    // Selected() answers in row order, so the names are sorted before the comparison.
    back.sort(Qt::CaseSensitive);
    EXPECT_EQ(back, (QStringList{"Z.txt", "a.txt", "c.txt"}));
    EXPECT_TRUE(Frame->stbLbl2->text().startsWith(QStringLiteral("3 "))) << qPrintable(Frame->stbLbl2->text());
}

TEST_F(SelectionTest, TwoDeselectAllInARowKeepTheFirstSnapshot)
{
    Select({"a.txt", "b.txt"});
    Frame->DeselectAll();
    Frame->DeselectAll(); // nothing selected: the first snapshot stays
    // False means there was nothing to save, and the snapshot of a.txt and b.txt survives.
    EXPECT_FALSE(Frame->SaveCurrentSelection());
    Frame->RestoreSelection();
    EXPECT_EQ(Selected(), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(SelectionTest, RestoreInAnotherFolderOnlyClears)
{
    Select({"a.txt"});
    Frame->DeselectAll();
    Frame->ChangePath(W + QStringLiteral("/other"));
    Ctl().SetItemSelected(IndexOf(QStringLiteral("a.txt")), true);
    Frame->RestoreSelection();
    EXPECT_TRUE(Selected().isEmpty()); // same name, other folder: not reselected
}

TEST_F(SelectionTest, RenamedItemsAreLostEvenByCaseOnly)
{
    Select({"a.txt", "b.txt"});
    Frame->DeselectAll();
    // The snapshot holds "a.txt" while the refreshed list holds "A.txt", so only b.txt matches.
    ASSERT_TRUE(QFile::rename(W + QStringLiteral("/a.txt"), W + QStringLiteral("/A.txt")));
    Frame->tbToolRefreshClick(Frame.get(), true);
    ASSERT_GE(IndexOf(QStringLiteral("A.txt")), 0);
    Frame->RestoreSelection();
    EXPECT_EQ(Selected(), QStringList{"b.txt"});
}

TEST_F(SelectionTest, OperationHooksTellTheMainWindowAndSnapshotAtLaunch)
{
    // Starts at false so that the true seen after OnFrmFileOpDestroyed can only come from the
    // hooks.
    Frame->WatchCanRefresh = false;
    // Drops notifications recorded during setup; the exact comparison below would count them.
    Props.Clear();
    Frame->OnFrmFileOpCreated(nullptr);
    Select({"b.txt"});
    Frame->OnFrmFileOpLaunched(nullptr);
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_FALSE(Frame->WatchCanRefresh);
    Frame->OnFrmFileOpDestroyed(nullptr);
    EXPECT_TRUE(Frame->WatchCanRefresh);
    EXPECT_EQ(Props.Events,
              (std::vector<std::pair<TPropertyChanged, bool>>{{pcFileOperation, true}, {pcFileOperation, false}}));
    // The refresh at the end of the operation finds nothing selected and keeps the snapshot.
    Frame->tbToolRefreshClick(Frame.get(), true);
    Frame->RestoreSelection();
    EXPECT_EQ(Selected(), QStringList{"b.txt"});
}

} // namespace
