#include <gtest/gtest.h>
// Replaced by the shell UI tests.
TEST(ShellUiPlaceholder, Builds) { SUCCEED(); }
