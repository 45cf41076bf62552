/*
 * Checks that a fresh fake list layer reports no focused row.
 */
#include "../support/ModelFakes.h"

#include <gtest/gtest.h>

TEST(ModelsSmoke, FakesBuild)
{
    testsupport::TFakeLVSyncsManager lv;
    EXPECT_EQ(lv.GetFocusedItemIndex(), -1);
}
