/*
 * Passes whenever the test binary builds and runs, since its body asserts nothing.
 */
#include <gtest/gtest.h>
TEST(ViewerLibrary, Links) { SUCCEED(); }
