/*
 * Checks the nominal pixel sizes of the small and jumbo lists.
 */
#include "imaging/clsTLImageList.h"

#include <gtest/gtest.h>

TEST(ImageListSmoke, NominalSizes)
{
    EXPECT_EQ(NominalIconSize(ilsSmall), 16);
    EXPECT_EQ(NominalIconSize(ilsJumbo), 256);
}
