// The code view's minimap: the scroll arithmetic as a table, and the widget
// over a bare editor as its main view (rectangle, folds, end of document,
// click, drag, wheel, zoom).
#include <gtest/gtest.h>

#include "viewer/code/TLSciMinimap.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

TEST(MinimapMath, SyncScrollTable)
{
    struct TCase
    {
        const char *Name;
        TMinimapScrollInput In;
        TMinimapScrollResult Out;
    } cases[] = {
        // FirstDoc, LastDoc, MiniLines, MiniLineH, MiniHeight, MiniFirst
        {"short document, top", {0, 9, 10, 2, 100, 0}, {0, 0, 20}},
        {"short document, main scrolled: no minimap scroll", {5, 9, 10, 2, 100, 0}, {0, 10, 10}},
        {"long document, below the minimap's page", {100, 139, 1000, 2, 100, 0}, {90, 20, 80}},
        {"long document, above the minimap's page", {10, 49, 1000, 2, 100, 90}, {10, 0, 80}},
        {"already inside: no scroll", {100, 139, 1000, 2, 100, 90}, {90, 20, 80}},
        {"end of document: last page, rectangle inside", {960, 999, 1000, 2, 100, 0}, {950, 20, 80}},
        {"end of document, odd height", {985, 999, 1000, 3, 100, 0}, {967, 54, 45}},
        // Folded lines inside the main view's page count: 10..59 are shown
        // in 20 display lines but span 50 document lines.
        {"folded blocks", {10, 59, 300, 2, 200, 0}, {0, 20, 100}},
        {"main page taller than the minimap", {960, 999, 1000, 3, 100, 0}, {960, 0, 100}},
        {"zero line height counts as one", {0, 4, 10, 0, 100, 0}, {0, 0, 5}},
        {"no height", {3, 9, 10, 2, 0, 0}, {3, 0, 0}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TMinimapScrollResult r = MinimapSyncScroll(c.In);
        EXPECT_EQ(r.NewFirst, c.Out.NewFirst);
        EXPECT_EQ(r.Top, c.Out.Top);
        EXPECT_EQ(r.RectH, c.Out.RectH);
        EXPECT_GE(r.Top, 0);
        EXPECT_LE(r.Top + r.RectH, std::max(0, c.In.MiniHeight));
    }
}

TEST(MinimapMath, ScrollTargetTable)
{
    EXPECT_EQ(MinimapLineAtY(-5, 2, 0), 0);
    EXPECT_EQ(MinimapLineAtY(41, 2, 0), 20);
    EXPECT_EQ(MinimapLineAtY(41, 0, 3), 44);
    // Halves go to the even neighbour.
    EXPECT_EQ(MinimapMainDocLine(1, 4, 10), 2);  // 2.5
    EXPECT_EQ(MinimapMainDocLine(3, 4, 10), 8);  // 7.5
    EXPECT_EQ(MinimapMainDocLine(7, 10, 10), 7); // one shared document
    EXPECT_EQ(MinimapMainDocLine(7, 0, 10), 0);
}

namespace {

class MinimapWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Main.resize(500, 300);
        QString text;
        for (int i = 0; i < Lines; ++i)
            text += QStringLiteral("line %1 of the minimap fixture\n").arg(i);
        text.chop(1);
        Main.setText(text);
        Host.resize(120, 300);
        Map = std::make_unique<TTLSciMinimap>(nullptr, &Host, &Main);
        // What the code view does after every update of its editor.
        QObject::connect(&Main, &QsciScintillaBase::SCN_UPDATEUI, Map.get(), [this](int) { Map->RefreshScrollPos(); });
        Main.show();
        Host.show();
        QApplication::processEvents();
        Map->SyncScroll();
    }
    long MainSci(unsigned int msg, unsigned long w = 0, long l = 0) { return Main.SendScintilla(msg, w, l); }
    long MiniSci(unsigned int msg, unsigned long w = 0, long l = 0) { return Map->Minimap()->SendScintilla(msg, w, l); }
    int MiniH() { return int(MiniSci(QsciScintillaBase::SCI_TEXTHEIGHT, 0)); }
    // The minimap's document line drawn at a control Y.
    int MiniLineAt(int y)
    {
        const QPoint vp = Map->Minimap()->viewport()->mapFrom(Map->Control(), QPoint(0, y));
        return int(MiniSci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE)) + vp.y() / MiniH();
    }
    int MainFirstDoc()
    {
        return int(
            MainSci(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, MainSci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE)));
    }
    int MainShown() { return Main.viewport()->height() / int(MainSci(QsciScintillaBase::SCI_TEXTHEIGHT, 0)); }
    // The main view's scroll comes back as an update; the code view then
    // calls RefreshScrollPos (done here too, the update may wait for a paint).
    void Settle()
    {
        QApplication::processEvents();
        Map->RefreshScrollPos();
    }
    QWidget *Layer() { return Map->Control()->findChild<QWidget *>(QStringLiteral("MinimapLayer")); }
    void Mouse(QEvent::Type type, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        const QPointF p(20, y);
        QMouseEvent e(type, p, Layer()->mapToGlobal(p), b, type == QEvent::MouseButtonRelease ? Qt::NoButton : b,
                      Qt::NoModifier);
        QApplication::sendEvent(Layer(), &e);
    }

    static constexpr int Lines = 2000;
    QsciScintilla Main;
    QWidget Host;
    std::unique_ptr<TTLSciMinimap> Map;
};

} // namespace

TEST_F(MinimapWidget, SharesTheDocumentAndKeepsItsZoom)
{
    EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETDOCPOINTER), MainSci(QsciScintillaBase::SCI_GETDOCPOINTER));
    EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETLINECOUNT), Lines);
    EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETZOOM), -8);
    EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETREADONLY), 1);
    EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0), 0);
    EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETMARGINWIDTHN, 1), 0);
    Map->Minimap()->zoomIn(3);
    EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETZOOM), -8);
    // The layer covers the whole control.
    EXPECT_EQ(Layer()->geometry(), Map->Control()->rect());
}

TEST_F(MinimapWidget, RectangleMarksTheMainPageAtTheTopMiddleAndEnd)
{
    for (int first : {0, 700, Lines}) {
        SCOPED_TRACE(first);
        MainSci(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, first);
        Settle();
        const QRect r = Map->VisibleRect();
        ASSERT_GT(r.height(), 0);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), Map->Control()->height());
        EXPECT_EQ(MiniLineAt(r.top()), MainFirstDoc());
        EXPECT_EQ(r.height(), MainShown() * MiniH());
        if (first == Lines) { // the minimap shows its last page
            EXPECT_EQ(MiniLineAt(r.bottom()), Lines - 1);
        }
        if (first == 0) {
            EXPECT_EQ(MiniSci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 0);
        }
    }
}

TEST_F(MinimapWidget, FoldedLinesInsideTheMainPageCount)
{
    MainSci(QsciScintillaBase::SCI_HIDELINES, 105, 299);
    MainSci(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, MainSci(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, 100));
    Settle();
    const QRect r = Map->VisibleRect();
    EXPECT_EQ(MiniLineAt(r.top()), 100);
    const int lastDoc = int(MainSci(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                                    MainSci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) + MainShown() - 1));
    ASSERT_GT(lastDoc, 299);
    EXPECT_EQ(r.height(), std::min((lastDoc - 100 + 1) * MiniH(), Map->Minimap()->viewport()->height()));

    // A place past the fold: the main view shows that document line first,
    // not the display line of the same number.
    Map->ScrollMainTo(500 * MiniH());
    EXPECT_EQ(MainFirstDoc(), 500);
}

TEST_F(MinimapWidget, ClickCentresDragFollowsWheelScrolls)
{
    const int h = MiniH();
    Map->SyncScroll();
    const QRect r0 = Map->VisibleRect();
    // A click below the rectangle: the clicked line ends in its middle.
    const int clickY = r0.bottom() + 10 * h;
    const int clickedLine = MiniLineAt(clickY);
    Mouse(QEvent::MouseButtonPress, clickY);
    Mouse(QEvent::MouseButtonRelease, clickY);
    Settle();
    const QRect r1 = Map->VisibleRect();
    EXPECT_FALSE(Map->Dragging());
    EXPECT_NEAR(MiniLineAt(r1.center().y()), clickedLine, 1);
    const int firstAfterClick = MainFirstDoc();
    EXPECT_GT(firstAfterClick, 0);

    // A drag of the rectangle by 12 minimap lines moves the main view by 12 lines.
    const int grab = r1.top() + 2;
    Mouse(QEvent::MouseButtonPress, grab);
    EXPECT_TRUE(Map->Dragging());
    Mouse(QEvent::MouseMove, grab + 12 * h);
    Settle();
    EXPECT_EQ(MainFirstDoc(), firstAfterClick + 12);
    EXPECT_EQ(Map->VisibleRect().top(), r1.top() + 12 * h);
    Mouse(QEvent::MouseButtonRelease, grab + 12 * h);
    EXPECT_FALSE(Map->Dragging());
    Mouse(QEvent::MouseMove, grab + 40 * h);
    EXPECT_EQ(MainFirstDoc(), firstAfterClick + 12);

    // The right button does nothing.
    Mouse(QEvent::MouseButtonPress, grab + 60 * h, Qt::RightButton);
    EXPECT_EQ(MainFirstDoc(), firstAfterClick + 12);

    // The wheel scrolls the main view by three lines.
    const QPointF p(20, 20);
    QWheelEvent down(p, Layer()->mapToGlobal(p), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(Layer(), &down);
    EXPECT_EQ(MainFirstDoc(), firstAfterClick + 15);
    QWheelEvent up(p, Layer()->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(Layer(), &up);
    EXPECT_EQ(MainFirstDoc(), firstAfterClick + 12);
}
