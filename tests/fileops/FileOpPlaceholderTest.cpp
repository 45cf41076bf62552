#include <gtest/gtest.h>
// Replaced by the file-operation tests.
TEST(FileOpPlaceholder, Builds) { SUCCEED(); }
