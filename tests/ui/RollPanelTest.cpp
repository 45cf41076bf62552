#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ui/TLRollPanel.h"
#include "ui/uCaptionButtonSettings.h"

#include <QEnterEvent>
#include <QFont>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Pins the screen to a known dpi for the test's duration.
struct TScopedDpi
{
    explicit TScopedDpi(int dpi) { SetPxlDPIScreenDpi(dpi); }
    ~TScopedDpi() { SetPxlDPIScreenDpi(0); }
};

// A parent with one roll panel freely placed in it, fonts at 9 pt so the
// header keeps its nominal height.
struct TRollFixture
{
    std::unique_ptr<QWidget> Parent;
    TRollPanel *Panel = nullptr;
    std::vector<std::pair<int, int>> Steps; // panel, parent heights per step

    TRollFixture(int panelHeight, int parentHeight, bool applyToParent)
    {
        Parent = std::make_unique<QWidget>();
        QFont f = Parent->font();
        f.setPointSize(9);
        Parent->setFont(f);
        Parent->resize(300, parentHeight);
        Panel = new TRollPanel(Parent.get(), QStringLiteral("pnlTest"));
        Panel->setFont(f);
        Panel->setGeometry(0, 0, 300, panelHeight);
        Panel->SetApplyHeightVariationToParent(applyToParent);
        Panel->OnRollStep = [this](int32_t panel, int32_t parent) { Steps.emplace_back(panel, parent); };
    }
};

TImageList ThreeImages()
{
    TImageList list(16, 16);
    for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        list.Add(img);
    }
    return list;
}

} // namespace

TEST(RollPanel, ConstructionDefaults)
{
    TScopedDpi dpi(96);
    QWidget parent;
    QFont f = parent.font();
    f.setPointSize(9);
    parent.setFont(f);
    parent.resize(200, 300);
    TRollPanel panel(&parent, QStringLiteral("pnlSearch"));
    panel.setGeometry(0, 0, 200, 150);
    parent.show(); // hidden widgets get no resize events
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    EXPECT_EQ(panel.objectName(), QStringLiteral("pnlSearch"));
    EXPECT_EQ(panel.HeaderCaption(), QStringLiteral("Header_pnlSearch"));
    EXPECT_EQ(panel.PanelHeader->Caption(), QStringLiteral("Header_pnlSearch"));
    EXPECT_EQ(panel.HeaderHeight(), 22);
    EXPECT_EQ(panel.RollState(), rsExpanded);
    EXPECT_TRUE(panel.RollAnimation);
    EXPECT_EQ(panel.HeaderColor(), clCream);

    auto *header = panel.findChild<TMLPanel *>(QStringLiteral("PanelHeader"));
    auto *button = panel.findChild<QToolButton *>(QStringLiteral("PanelButton"));
    ASSERT_TRUE(header);
    ASSERT_TRUE(button);
    EXPECT_EQ(header->geometry(), QRect(0, 0, 200, 22));
    // Right-aligned on the header, as wide as it is high.
    EXPECT_EQ(button->geometry(), QRect(178, 0, 22, 22));
    EXPECT_EQ(button->text(), QString(GCaptionButtonMinimize));
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(header->font().bold());
    EXPECT_EQ(header->cursor().shape(), Qt::PointingHandCursor);
    // Content placed by a layout starts below the header.
    EXPECT_GE(panel.contentsRect().top(), 22);

    panel.SetHeaderCaption(QStringLiteral("Options"));
    EXPECT_EQ(panel.PanelHeader->Caption(), QStringLiteral("Options"));
    panel.SetHeaderHeight(30);
    EXPECT_EQ(panel.HeaderHeight(), 30);
    EXPECT_EQ(button->width(), 30);
}

// Each case rolls one way and then back; the steps are watched through
// OnRollStep, the final heights read afterwards.
TEST(RollPanel, RollStepsAndFinalHeights)
{
    struct Case
    {
        const char *Name;
        int Dpi;
        int PanelHeight;
        bool ApplyToParent;
        bool Animation;
        std::vector<std::pair<int, int>> CollapseSteps;
        int CollapsedParent;
        std::vector<std::pair<int, int>> ExpandSteps;
    };
    const std::vector<Case> cases = {
        {"three steps, parent follows", 96, 290, true, true, {{190, 900}, {90, 800}}, 732, {{122, 832}, {222, 932}}},
        {"smaller than a step jumps", 96, 80, true, true, {}, 942, {}},
        {"exactly one step", 96, 122, true, true, {{22, 900}}, 900, {{122, 1000}}},
        // The parent is left alone: the roll still ends on the panel's target.
        {"parent left alone", 96, 290, false, true, {{190, 1000}, {90, 1000}}, 1000, {{122, 1000}, {222, 1000}}},
        {"no animation", 96, 290, true, false, {}, 732, {}},
        // At 192 dpi header (44) and step (200) scale alike.
        {"high dpi", 192, 580, true, true, {{380, 800}, {180, 600}}, 464, {{244, 664}, {444, 864}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TScopedDpi dpi(c.Dpi);
        TRollFixture fx(c.PanelHeight, 1000, c.ApplyToParent);
        fx.Panel->RollAnimation = c.Animation;
        const int header = fx.Panel->HeaderHeight();
        EXPECT_EQ(header, c.Dpi == 96 ? 22 : 44);

        fx.Panel->SetRollState(rsCollapsed);
        EXPECT_EQ(fx.Steps, c.CollapseSteps);
        EXPECT_EQ(fx.Panel->height(), header);
        EXPECT_EQ(fx.Parent->height(), c.ApplyToParent ? 1000 - (c.PanelHeight - header) : 1000);
        EXPECT_EQ(fx.Parent->height(), c.CollapsedParent);
        EXPECT_EQ(fx.Panel->ExpandedHeigth(), c.PanelHeight);

        fx.Steps.clear();
        fx.Panel->SetRollState(rsExpanded);
        EXPECT_EQ(fx.Steps, c.ExpandSteps);
        EXPECT_EQ(fx.Panel->height(), c.PanelHeight);
        EXPECT_EQ(fx.Parent->height(), 1000);

        // Setting the state it already has changes nothing.
        fx.Steps.clear();
        fx.Panel->SetRollState(rsExpanded);
        EXPECT_TRUE(fx.Steps.empty());
        EXPECT_EQ(fx.Panel->height(), c.PanelHeight);
    }
}

// The accordion re-arranges the other panels in OnHeaderClick: by then the
// roll must be over, with final heights, and nothing may have run between.
TEST(RollPanel, ClickRollsBeforeOnHeaderClick)
{
    TScopedDpi dpi(96);
    TRollFixture fx(290, 1000, true);
    fx.Parent->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fx.Parent.get()));

    struct Seen
    {
        TRollpanelState State;
        int Panel;
        int Parent;
        int Steps;
    };
    std::vector<Seen> seen;
    QObject *sender = nullptr;
    fx.Panel->OnHeaderClick = [&](QObject *s) {
        sender = s;
        seen.push_back({fx.Panel->RollState(), fx.Panel->height(), fx.Parent->height(), int(fx.Steps.size())});
    };

    QTest::mouseClick(fx.Panel->PanelHeader, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(sender, fx.Panel);
    EXPECT_EQ(seen[0].State, rsCollapsed);
    EXPECT_EQ(seen[0].Panel, 22);
    EXPECT_EQ(seen[0].Parent, 732);
    EXPECT_EQ(seen[0].Steps, 2);
    EXPECT_EQ(fx.Panel->PanelButton->text(), QString(GCaptionButtonRestore));

    // The button toggles too, back to the height it had when it collapsed.
    QTest::mouseClick(fx.Panel->PanelButton, Qt::LeftButton);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].State, rsExpanded);
    EXPECT_EQ(seen[1].Panel, 290);
    EXPECT_EQ(seen[1].Parent, 1000);
    EXPECT_EQ(fx.Panel->PanelButton->text(), QString(GCaptionButtonMinimize));

    // A press that leaves the header before release is no click.
    QTest::mousePress(fx.Panel->PanelHeader, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(fx.Panel->PanelHeader, Qt::LeftButton, {}, QPoint(20, 200));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(fx.Panel->RollState(), rsExpanded);
}

TEST(RollPanel, RemembersHeightGivenWhileExpanded)
{
    TScopedDpi dpi(96);
    TRollFixture fx(290, 1000, true);
    fx.Panel->SetRollState(rsCollapsed);
    fx.Panel->SetRollState(rsExpanded);
    fx.Panel->resize(300, 150);
    fx.Panel->SetRollState(rsCollapsed);
    EXPECT_EQ(fx.Panel->ExpandedHeigth(), 150);
    EXPECT_EQ(fx.Parent->height(), 1000 - 128);
    fx.Panel->SetRollState(rsExpanded);
    EXPECT_EQ(fx.Panel->height(), 150);
    EXPECT_EQ(fx.Parent->height(), 1000);
}

// Panels stacked in a layout: the layout must not undo the rolled heights,
// and a panel's minimum content height cannot stall the roll.
TEST(RollPanel, AccordionInLayoutKeepsRolledHeights)
{
    TScopedDpi dpi(96);
    QWidget window;
    QFont f = window.font();
    f.setPointSize(9);
    window.setFont(f);
    auto *column = new QWidget(&window);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::vector<TRollPanel *> panels;
    for (int i = 0; i < 2; ++i) {
        auto *p = new TRollPanel(column, QStringLiteral("pnl%1").arg(i));
        auto *inner = new QVBoxLayout(p);
        auto *content = new QWidget(p);
        content->setMinimumHeight(200); // taller than the collapsed panel
        inner->addWidget(content);
        p->setFixedHeight(290);
        p->SetApplyHeightVariationToParent(true);
        layout->addWidget(p);
        panels.push_back(p);
    }
    column->setGeometry(0, 0, 300, 580);
    window.resize(300, 580);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    panels[0]->SetRollState(rsCollapsed);
    EXPECT_EQ(panels[0]->height(), 22);
    EXPECT_EQ(column->height(), 312);
    QCoreApplication::processEvents(); // let the layouts run
    EXPECT_EQ(panels[0]->height(), 22);
    EXPECT_EQ(panels[1]->height(), 290);
    EXPECT_EQ(panels[1]->y(), 22);

    panels[0]->SetRollState(rsExpanded);
    QCoreApplication::processEvents();
    EXPECT_EQ(panels[0]->height(), 290);
    EXPECT_EQ(panels[1]->y(), 290);
    EXPECT_EQ(column->height(), 580);
}

TEST(RollPanel, GlyphOrImages)
{
    TScopedDpi dpi(96);
    TRollFixture fx(200, 1000, true);
    QToolButton *button = fx.Panel->PanelButton;

    // No list: any index is none.
    fx.Panel->SetExpandedImage(0);
    EXPECT_EQ(fx.Panel->ExpandedImage(), -1);
    EXPECT_EQ(button->text(), QString(GCaptionButtonMinimize));

    const TImageList images = ThreeImages();
    fx.Panel->SetImageList(&images);
    fx.Panel->SetExpandedImage(5);
    EXPECT_EQ(fx.Panel->ExpandedImage(), -1);
    EXPECT_EQ(button->text(), QString(GCaptionButtonMinimize));
    EXPECT_TRUE(button->icon().isNull());

    fx.Panel->SetExpandedImage(2);
    EXPECT_EQ(fx.Panel->ExpandedImage(), 2);
    EXPECT_TRUE(button->text().isEmpty());
    ASSERT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));

    fx.Panel->SetCollapsedImage(3);
    EXPECT_EQ(fx.Panel->CollapsedImage(), -1);
    fx.Panel->SetRollState(rsCollapsed);
    EXPECT_EQ(button->text(), QString(GCaptionButtonRestore));
    EXPECT_TRUE(button->icon().isNull());
    fx.Panel->SetCollapsedImage(0);
    EXPECT_EQ(button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));

    // Dropping an image goes back to the glyph rather than keeping the old picture.
    fx.Panel->SetCollapsedImage(-7);
    EXPECT_EQ(fx.Panel->CollapsedImage(), -1);
    EXPECT_EQ(button->text(), QString(GCaptionButtonRestore));
    EXPECT_TRUE(button->icon().isNull());
}

TEST(RollPanel, HeaderFollowsFontSize)
{
    TScopedDpi dpi(96);
    TRollFixture fx(200, 1000, true);
    struct Case
    {
        int Points;
        int Header;
    };
    for (Case c : {Case{18, 44}, Case{12, 29}, Case{9, 22}}) {
        SCOPED_TRACE(c.Points);
        QFont f = fx.Panel->font();
        f.setPointSize(c.Points);
        fx.Panel->setFont(f);
        EXPECT_EQ(fx.Panel->HeaderHeight(), c.Header);
        EXPECT_TRUE(fx.Panel->PanelHeader->font().bold());
        EXPECT_EQ(fx.Panel->PanelHeader->font().pointSize(), c.Points);
        EXPECT_EQ(fx.Panel->PanelButton->width(), c.Header);
        EXPECT_EQ(fx.Panel->PanelButton->font().pointSize(), c.Points);
        EXPECT_EQ(fx.Panel->height(), 200); // expanded: left as it is
    }
    // Collapsed, the panel is the header and follows it.
    fx.Panel->SetRollState(rsCollapsed);
    QFont f = fx.Panel->font();
    f.setPointSize(18);
    fx.Panel->setFont(f);
    EXPECT_EQ(fx.Panel->height(), 44);
    // The expanded height is still the one it collapsed from.
    fx.Panel->SetRollState(rsExpanded);
    EXPECT_EQ(fx.Panel->height(), 200);
}

TEST(RollPanel, HeaderHover)
{
    TScopedDpi dpi(96);
    TRollFixture fx(200, 1000, true);
    TMLPanel *header = fx.Panel->PanelHeader;
    std::vector<bool> seen;
    header->OnMouseHitStatusChanged = [&](QObject *s) {
        EXPECT_EQ(s, header);
        seen.push_back(header->MouseIsHovering);
    };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(header, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(header, &leave);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}
