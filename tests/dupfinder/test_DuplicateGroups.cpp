// The result list of a listing: groups in the order they were added, names
// that need not be unique, items that stay valid for a view holding them.
#include "dupfinder/uDuplicateGroups.h"

#include "foundation/ImageExtract.h"

#include <gtest/gtest.h>

namespace {

TDuplicateItemPtr AddItem(TDuplicateGroup *group, const QString &name)
{
    auto item = std::make_shared<TDuplicateItem>();
    item->FileName = name;
    item->FullPath = QStringLiteral("/x/") + name;
    item->ParentGroup = group;
    group->AddObject(item->FileName, item);
    return item;
}

TEST(DuplicateGroups, GroupsKeepOrderAndAcceptTheSameName)
{
    TDuplicateGroups groups;
    TDuplicateGroup *a = groups.AddGroup(QStringLiteral("same.txt"));
    TDuplicateGroup *b = groups.AddGroup(QStringLiteral("same.txt"));
    AddItem(a, QStringLiteral("same.txt"));
    AddItem(a, QStringLiteral("SAME.txt"));
    AddItem(b, QStringLiteral("same.txt"));
    ASSERT_EQ(groups.GetGroupCount(), 2);
    EXPECT_EQ(groups.GetGroup(0), a);
    EXPECT_EQ(groups.Groups(1), b);
    EXPECT_EQ(groups.Strings(0), groups.Strings(1));
    EXPECT_EQ(a->Count(), 2);
    EXPECT_EQ(a->Strings(1), QStringLiteral("SAME.txt"));
    EXPECT_EQ(a->Items(1)->ParentGroup, a);
    EXPECT_EQ(groups.ItemCount(), 3);
    EXPECT_THROW(groups.GetGroup(2), std::out_of_range);
    EXPECT_THROW(a->Items(2), std::out_of_range);
}

TEST(DuplicateGroups, NewItemStartsUnmarkedWithItsOwnThumbnailRequest)
{
    TDuplicateItem one, two;
    EXPECT_FALSE(one.Selected);
    EXPECT_EQ(one.FileSize, 0);
    EXPECT_EQ(one.ThumbExtractionStatus, tesNothing);
    EXPECT_EQ(one.ParentGroup, nullptr);
    EXPECT_TRUE(one.FileName.isEmpty() && one.FullPath.isEmpty() && one.Hash.isEmpty());
    ASSERT_TRUE(one.ThumbRqstFrmt && two.ThumbRqstFrmt);
    EXPECT_NE(one.ThumbRqstFrmt, two.ThumbRqstFrmt);
    EXPECT_FALSE(one.ThumbRqstFrmt->HasBitmap());
}

TEST(DuplicateGroups, ClearingLeavesItemsHeldByAViewValid)
{
    TDuplicateGroups groups;
    TDuplicateGroup *g = groups.AddGroup(QStringLiteral("k"));
    TDuplicateItemPtr held = AddItem(g, QStringLiteral("a"));
    AddItem(g, QStringLiteral("b"));
    TDuplicateGroupPtr heldGroup = groups.GroupPtr(0);
    groups.Clear();
    EXPECT_EQ(groups.GetGroupCount(), 0);
    // A view that kept the group still walks it.
    ASSERT_EQ(heldGroup->Count(), 2);
    EXPECT_EQ(heldGroup->Items(0), held.get());
    EXPECT_EQ(held->ParentGroup, heldGroup.get());
    heldGroup.reset();

    // An item kept alone survives its group and no longer points at it.
    TDuplicateGroup *g2 = groups.AddGroup(QStringLiteral("k2"));
    TDuplicateItemPtr lone = AddItem(g2, QStringLiteral("c"));
    groups.Clear();
    EXPECT_EQ(lone->FileName, QStringLiteral("c"));
    EXPECT_EQ(lone->ParentGroup, nullptr);
}

} // namespace
