#include "launcher/uAppBar.h"

#include <gtest/gtest.h>

TEST(AppBarModel, SeparatorRecordHasNoTarget)
{
    TAppBar bar(nullptr);
    PRecAppBar rec = bar.CreateNewItem(PCItemIDList(nullptr));
    EXPECT_EQ(rec->FullPidl, nullptr);
    EXPECT_EQ(rec->ShowCmd, -1);
    FreeRecAppBar(rec);
}
