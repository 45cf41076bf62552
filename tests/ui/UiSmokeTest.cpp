/*
 * Shows a bare widget and expects Qt to report it visible.
 */
#include <gtest/gtest.h>

#include <QWidget>

TEST(UiSmoke, OffscreenWidgetsWork)
{
    QWidget w;
    w.show();
    EXPECT_TRUE(w.isVisible());
}
