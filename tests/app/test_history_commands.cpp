// Back and Forward of the active pane from the keyboard: the pane's own
// history commands run when they may, a beep answers when they may not.
#include "test_main_view_fixture.h"

#include <QTest>

using namespace mainview;

namespace {

TEST_F(MainViewTest, AltLeftAndAltRightWalkTheActivePanesHistory)
{
    const QString a = MakeFolder(QStringLiteral("a"), 1);
    const QString b = MakeFolder(QStringLiteral("b"), 1);
    const QString sub = a + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    TfrmMainGui &w = Open();
    ShowOn(w, a, b);
    w.Frame21->ChangePath(sub);
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->Path() == sub; }));
    w.activateWindow();
    ListOf(w.Frame21)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
    Activate(w, w.Frame21);

    auto key = [&](Qt::Key k) {
        QTest::keyClick(ListOf(w.Frame21), k, Qt::AltModifier);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_Left);
    EXPECT_TRUE(WaitFor([&] { return w.Frame21->Path() == a; }));
    EXPECT_EQ(w.Frame22->Path(), b) << "the other pane stays";
    key(Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return w.Frame21->Path() == sub; }));
    EXPECT_TRUE(Beeps.empty());
    key(Qt::Key_Right); // nothing ahead
    EXPECT_EQ(w.Frame21->Path(), sub);
    EXPECT_EQ(Beeps, std::vector<uint32_t>{MB_OK});
}

} // namespace
