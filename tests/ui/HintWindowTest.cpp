/*
 * Measures and paints a real TTLHintWindow and compares its size, geometry and grabbed pixels with
 * values worked out separately from Qt's font metrics. The first fixture pins the skin and the
 * focused-item colours through global settings, builds a new hint for each test and restores the
 * globals afterwards. Most tests take one path: CalcHintRect measures a text and keeps it,
 * UpdateBitmap adds or drops a thumbnail and lays out again, and Picture grabs the result. The
 * second fixture installs the application-wide hint and drives it with synthetic tooltip events.
 */
#include <gtest/gtest.h>

#include "foundation/ImageExtract.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLHintWindow.h"
#include "ui/TLSkins.h"

#include "TestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QListWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace TS = TrovelanderSetting;

namespace {

// Focused-item colours that cannot be mistaken for anything else in a picture.
constexpr TColor kBack = 0x00FFFF; // yellow (0xBBGGRR)
constexpr TColor kText = 0x800000; // dark blue
const QColor kRed(255, 0, 0);

// The lowest byte is red, so 0x00FFFF becomes (255, 255, 0) and 0x800000 becomes (0, 0, 128).
QColor Bgr(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A picture with an opaque red left third, a half-transparent red middle
// third and a fully transparent right third.
std::unique_ptr<TThumbRequestFormats> MakeThumb(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division sets the borders: at w = 60, columns 0-19 are opaque, 20-39 have
            // alpha 128 and 40-59 are transparent.
            const int alpha = x < w / 3 ? 255 : x < 2 * w / 3 ? 128 : 0;
            img.setPixelColor(x, y, QColor(255, 0, 0, alpha));
        }
    auto thumb = std::make_unique<TThumbRequestFormats>();
    thumb->StoreBitmap(img);
    return thumb;
}

// Bounding box of every pixel that is not the background, inside region.
QRect InkBox(const QImage &img, const QRect &region, const QColor &back)
{
    // A default QRect is null, and uniting it with a pixel gives just that pixel, so the box
    // starts at the first ink found. Without ink the result is QRect(), which the callers test
    // for.
    QRect box;
    // The bounds are inclusive because QRect::bottom() is top + height - 1, and right() likewise.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (img.pixelColor(x, y).rgb() != back.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

// Compares against metrics taken from the hint's own font, so the expected sizes hold whatever
// font the machine supplies.
class HintWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved by position: TearDown reads the same four settings back by index, so both lists
        // must keep one order.
        FSaved = {TS::UserColor, TS::ImmersiveSkin, TS::ColorCurrTexte, TS::ColorCurrBckGrTexte};
        TS::UserColor = true;
        TS::ImmersiveSkin = true;
        TS::ColorCurrTexte = kText;
        TS::ColorCurrBckGrTexte = kBack;
        SkinManager().SetSkin(QStringLiteral("Default"));
        Hint = std::make_unique<TTLHintWindow>(nullptr);
        // Away from the screen's edges, so keeping it on screen moves nothing.
        Hint->move(40, 40);
    }
    void TearDown() override
    {
        // The hint goes first, so it does not exist while skin and colours change back. A test
        // that has already reset the pointer does no harm here.
        Hint.reset();
        SkinManager().SetSkin(QStringLiteral("Default"));
        TS::UserColor = FSaved[0];
        TS::ImmersiveSkin = FSaved[1];
        TS::ColorCurrTexte = FSaved[2];
        TS::ColorCurrBckGrTexte = FSaved[3];
    }

    QFontMetrics Plain() const { return QFontMetrics(Hint->font()); }
    QFontMetrics Bold() const
    {
        QFont f = Hint->font();
        f.setBold(true);
        return QFontMetrics(f);
    }
    // Unwrapped text size as the hint measures it.
    QSize TextSize(const QString &s, int maxWidth) const
    {
        // No word-wrap flag is given, so the result can be wider than maxWidth. Callers apply the
        // cap themselves.
        return Plain().boundingRect(QRect(0, 0, maxWidth, maxWidth), Qt::AlignLeft | Qt::AlignTop, s).size();
    }
    QSize HeaderSize(const QString &s, int maxWidth) const
    {
        // Unlike the text, the header wraps at maxWidth. The height of 1 << 20 leaves room for
        // however many lines that takes.
        return Bold()
            .boundingRect(QRect(0, 0, maxWidth, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s)
            .size();
    }
    // grab() renders child widgets too, so the thumbnail is in the picture. The pixel checks use
    // widget coordinates as image coordinates, which match at a device pixel ratio of 1.
    QImage Picture() const { return Hint->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    std::vector<int32_t> FSaved;
    std::unique_ptr<TTLHintWindow> Hint;
};

} // namespace

TEST_F(HintWindowTest, MeasuresTextPlusMarginsCappedAtMaxWidth)
{
    const QString longLine = QStringLiteral("a line far wider than eighty pixels, never wrapped");
    struct Case
    {
        QString Text;
        int MaxWidth;
    };
    const Case cases[] = {
        {QStringLiteral("Hello"), 300},
        {QStringLiteral("two\nlines"), 300},
        {QStringLiteral("Tom & Jerry"), 300},
        {longLine, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QSize t = TextSize(c.Text, c.MaxWidth);
        const QRect r = Hint->CalcHintRect(c.MaxWidth, c.Text);
        EXPECT_EQ(r.topLeft(), QPoint(-10, -10));
        // The limit caps the text with its 6 px, but not the 20 px of margins. A text 60 px wide
        // under a limit of 300 gives 66 + 20 = 86; the long line under a limit of 80 gives 80 + 20
        // = 100.
        EXPECT_EQ(r.width(), std::min(t.width() + 6, c.MaxWidth) + 20);
        EXPECT_EQ(r.height(), t.height() + 2 + 20);
        EXPECT_EQ(Hint->HeaderHeight, 0);
        // The measured text is kept here, and UpdateBitmap relies on that: it lays out again
        // without being passed a text.
        EXPECT_EQ(Hint->WideCaption, c.Text);
    }
    // Lines break only at line breaks: the capped line stays one line high,
    // and "&" is measured as a character, not as a mnemonic marker.
    EXPECT_EQ(Hint->CalcHintRect(80, longLine).height(), Hint->CalcHintRect(80, QStringLiteral("x")).height());
    EXPECT_GT(Hint->CalcHintRect(300, QStringLiteral("a&&&&b")).width(),
              Hint->CalcHintRect(300, QStringLiteral("ab")).width());
}

TEST_F(HintWindowTest, BoldHeaderAddsItsHeightAndCanWidenTheHint)
{
    const QString text = QStringLiteral("size 12 KB");
    // The first header is narrower than the text and the second wider, so each side of the
    // std::max below decides the width once.
    for (const QString &header : {QStringLiteral("H"), QStringLiteral("A header much wider than the text below")}) {
        SCOPED_TRACE(header.toStdString());
        Hint->Header = header;
        const QSize t = TextSize(text, 400);
        const QSize h = HeaderSize(header, 400);
        const QRect r = Hint->CalcHintRect(400, text);
        // HeaderHeight is 10 px less than what the header adds to the total. With header and text
        // both 16 px high, HeaderHeight is 28, while the hint is 38 + 38 = 76 px high.
        EXPECT_EQ(Hint->HeaderHeight, h.height() + 2 + 10);
        EXPECT_EQ(r.height(), (t.height() + 22) + (h.height() + 22));
        EXPECT_EQ(r.width(), std::max(t.width() + 6, h.width() + 6) + 20);
    }
    // The header is read when measuring, so clearing it shows in HeaderHeight after the next
    // CalcHintRect.
    Hint->Header.clear();
    Hint->CalcHintRect(400, text);
    EXPECT_EQ(Hint->HeaderHeight, 0);
}

TEST_F(HintWindowTest, ThumbnailWidensAndHeightensTheHintBesideTheText)
{
    const QString text = QStringLiteral("one line");
    auto thumb = MakeThumb(64, 96);
    const QSize t = TextSize(text, 500);

    for (const QString &header : {QString(), QStringLiteral("Header")}) {
        SCOPED_TRACE(header.toStdString());
        Hint->Header = header;
        Hint->CalcHintRect(500, text);
        Hint->UpdateBitmap(thumb.get());
        // The full height the header adds, which is HeaderHeight plus 10, or nothing without a
        // header.
        const int headerBlock = header.isEmpty() ? 0 : HeaderSize(header, 500).height() + 22;
        ASSERT_TRUE(Hint->ABitmap);
        EXPECT_TRUE(Hint->isVisible());
        EXPECT_EQ(Hint->ABitmap->geometry(), QRect(5, Hint->HeaderHeight + 5, 64, 96));
        // Text plus 26 as without a picture, then the thumbnail's 64 px and a gap of 5 px.
        EXPECT_EQ(Hint->width(), t.width() + 6 + 20 + 64 + 5);
        // 96 + 10 below the header, whatever the one text line needs.
        EXPECT_EQ(Hint->height(), headerBlock + 106);
        // The window grows to the right and downwards; its top left corner stays where SetUp put
        // it.
        EXPECT_EQ(Hint->pos(), QPoint(40, 40));
    }

    // Without a thumbnail (none given, or one without a bitmap) the hint
    // shrinks back to the text.
    Hint->Header.clear();
    TThumbRequestFormats empty;
    // The casts give both list elements one type, without which the loop's braced list could not
    // be deduced.
    for (const TThumbRequestFormats *none :
         {static_cast<const TThumbRequestFormats *>(nullptr), static_cast<const TThumbRequestFormats *>(&empty)}) {
        // Showing the thumbnail again on each pass makes sure there is something to shrink back
        // from.
        Hint->UpdateBitmap(thumb.get());
        Hint->UpdateBitmap(none);
        EXPECT_TRUE(Hint->ABitmap->isHidden());
        EXPECT_EQ(Hint->size(), QSize(t.width() + 26, t.height() + 22));
    }
}

TEST_F(HintWindowTest, RelayoutForAThumbnailAlwaysMeasuresWithMaxWidth500)
{
    QString wide;
    // Grows the text past 700 px, well above the 500 px limit, so the cap must act on it.
    while (TextSize(wide, 2000).width() < 700)
        wide += QStringLiteral("wide words ");
    const QString medium = QStringLiteral("a medium line of text, about two hundred px");
    auto thumb = MakeThumb(30, 30);
    for (const QString &text : {medium, wide}) {
        SCOPED_TRACE(text.toStdString());
        // Measured narrow before, without the thumbnail; its re-layout uses 500.
        if (Hint->ABitmap)
            Hint->ABitmap->hide();
        // Both texts exceed the limit of 100, so both are capped to the same width here. If the
        // later layout reused this limit, the next width check would fail.
        EXPECT_EQ(Hint->CalcHintRect(100, text).width(), 100 + 20);
        Hint->UpdateBitmap(thumb.get());
        // For the wide text this is 500 + 20 + 30 + 5 = 555; the medium one stays below the cap if
        // its text needs less than 494 px.
        EXPECT_EQ(Hint->width(), std::min(TextSize(text, 500).width() + 6, 500) + 20 + 30 + 5);
    }
}

TEST_F(HintWindowTest, PaintsHeaderRuleThumbnailAndTextInTheirPlaces)
{
    const QColor back = Bgr(kBack);
    const QColor ink = Bgr(kText);
    Hint->Header = QStringLiteral("Header line");
    Hint->CalcHintRect(500, QStringLiteral("Info beside\nthe thumbnail"));
    auto thumb = MakeThumb(60, 40);
    Hint->UpdateBitmap(thumb.get());
    const QImage img = Picture();
    const int hh = Hint->HeaderHeight;
    const int w = img.width();
    const int h = img.height();
    ASSERT_GT(hh, 0);

    // Background in the corners.
    for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_EQ(img.pixelColor(p), back) << p.x() << "," << p.y();

    // The rule under the header runs from the left edge to 5 px short of the right.
    for (int x = 0; x < w - 5; ++x)
        ASSERT_EQ(img.pixelColor(x, hh), ink) << "x=" << x;
    // Column w - 3 lies in the 5 px gap at the right end, on the rule's own row.
    EXPECT_EQ(img.pixelColor(w - 3, hh), back);

    // The header's text sits in its block, inset 5.
    const QRect headerInk = InkBox(img, QRect(0, 0, w, hh), back);
    ASSERT_FALSE(headerInk.isEmpty());
    EXPECT_GE(headerInk.left(), 5);
    EXPECT_GE(headerInk.top(), 5);

    // Thumbnail at (5, hh + 5): opaque red, red blended half over the
    // background, and the background where the picture is transparent.
    const int ty = hh + 5 + 20;
    // Column 5 of the 60 px thumbnail lies in the opaque third; columns 30 and 55, checked next,
    // lie in the other two.
    EXPECT_EQ(img.pixelColor(5 + 5, ty), kRed);
    const QColor half = img.pixelColor(5 + 30, ty);
    EXPECT_NEAR(half.red(), 255, 2);
    // Red at alpha 128 over yellow keeps 127/255 of the background's green, about 127. Red stays
    // 255 and blue 0 as both colours agree there; the tolerances absorb rounding.
    EXPECT_NEAR(half.green(), (255 * 127) / 255, 3);
    EXPECT_NEAR(half.blue(), 0, 2);
    EXPECT_EQ(img.pixelColor(5 + 55, ty), back);

    // The text sits right of the thumbnail, inset 5 below the rule.
    const QRect textInk = InkBox(img, QRect(5 + 60, hh + 1, w - 65, h - hh - 1), back);
    ASSERT_FALSE(textInk.isEmpty());
    EXPECT_GE(textInk.left(), 60 + 5 + 5);
    EXPECT_GE(textInk.top(), hh + 5);
    // And nothing but the thumbnail left of it.
    EXPECT_EQ(InkBox(img, QRect(0, hh + 1, 5, h - hh - 1), back), QRect());
    // The 5 px gap between thumbnail and text, columns 65-69, must be empty as well.
    EXPECT_EQ(InkBox(img, QRect(65, hh + 1, 5, h - hh - 1), back), QRect());
}

TEST_F(HintWindowTest, PlainHintInsetsTextAndFollowsTheSkin)
{
    Hint->CalcHintRect(500, QStringLiteral("Plain"));
    Hint->ActivateHint(QRect(40, 40, Hint->CalcHintRect(500, QStringLiteral("Plain")).width(), 40),
                       QStringLiteral("Plain"));
    QImage img = Picture();
    const QRect inkBox = InkBox(img, img.rect(), Bgr(kBack));
    ASSERT_FALSE(inkBox.isEmpty());
    EXPECT_GE(inkBox.left(), 5);
    EXPECT_GE(inkBox.top(), 5);
    // No rule without a header: the text is the only ink.
    EXPECT_LT(inkBox.height(), Plain().height() + 1);

    // A dark skin brings its own focused colours.
    ASSERT_EQ(SkinManager().SetSkin(QStringLiteral("Dark")), QStringLiteral("Dark"));
    const QColor darkBack = ThemeColorToQColor(GetThemeColor(ccFocusedBackground));
    // If both skins had the same background, the last check would prove nothing.
    ASSERT_NE(darkBack, Bgr(kBack));
    // The same hint is grabbed again without being measured or activated anew, so it has to pick
    // up the new skin by itself.
    img = Picture();
    EXPECT_EQ(img.pixelColor(0, 0), darkBack);
}

TEST_F(HintWindowTest, HideClearsTagAndThumbnail)
{
    auto thumb = MakeThumb(20, 20);
    Hint->CalcHintRect(500, QStringLiteral("x"));
    Hint->UpdateBitmap(thumb.get());
    Hint->SetTag(7);
    ASSERT_TRUE(Hint->isVisible());
    Hint->Hide();
    EXPECT_EQ(Hint->Tag(), -1);
    EXPECT_FALSE(Hint->isVisible());
    // isHidden() tests the thumbnail's own state. isVisible() would be false anyway, because the
    // parent window is hidden.
    EXPECT_TRUE(Hint->ABitmap->isHidden());
}

namespace {
// Global because a Qt message handler is a plain function pointer and cannot carry captured state.
QStringList gMessages;
void Collect(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    gMessages << msg;
}
} // namespace

// Destructors are noexcept by default, so an exception leaving this one would end the process
// instead of failing the test. The hook makes the release throw; the destructor must swallow that,
// trace one message and still clear GlobalTLHint.
TEST_F(HintWindowTest, FailureFreeingTheThumbnailIsOnlyTraced)
{
    auto thumb = MakeThumb(10, 10);
    Hint->UpdateBitmap(thumb.get());
    GlobalTLHint = Hint.get();
    gMessages.clear();
    TTLHintWindow::TestHookFreeThumbnail = [] { throw std::runtime_error("release failed"); };
    // Installed just around the reset, so that the exact comparison below sees the messages of the
    // destruction and no others.
    const QtMessageHandler old = qInstallMessageHandler(Collect);
    EXPECT_NO_THROW(Hint.reset());
    qInstallMessageHandler(old);
    // The hook is static and would otherwise throw in the destructor of each later hint.
    TTLHintWindow::TestHookFreeThumbnail = nullptr;
    EXPECT_EQ(gMessages, QStringList{QStringLiteral("TLHitWindow::Error - crash TTLHintWindow.Destroy")});
    // The panel's instance does not outlive the window it points to.
    EXPECT_EQ(GlobalTLHint, nullptr);
}

TEST_F(HintWindowTest, OwnerWindowGivesTheFont)
{
    QWidget owner;
    QFont f = owner.font();
    f.setPointSize(23);
    owner.setFont(f);
    auto *child = new QWidget(&owner);
    // Declared after owner, so the hint is destroyed before the widgets it refers to.
    TTLHintWindow hint(child);
    EXPECT_EQ(hint.Caller(), child);
    EXPECT_EQ(hint.font().pointSize(), 23);
    EXPECT_TRUE(hint.isWindow());
    EXPECT_TRUE(hint.testAttribute(Qt::WA_ShowWithoutActivating));
}

// ---------------------------------------------------------------------------

class AppHintTest : public HintWindowTest
{
protected:
    // Builds a small window whose widgets cover three sources of a tooltip: a widget's own, a
    // parent's and an item's.
    void SetUp() override
    {
        HintWindowTest::SetUp();
        InstallTLHintWindow();
        InstallTLHintWindow(); // a second call changes nothing
        Top.resize(300, 200);
        auto *layout = new QVBoxLayout(&Top);
        Button = new QWidget;
        Button->setMinimumSize(50, 30);
        Button->setToolTip(QStringLiteral("Copy & paste"));
        // Has no tooltip itself and covers the button's top left 10 x 10 px, so the point (3, 3)
        // is valid in both.
        Inner = new QWidget(Button);
        Inner->setGeometry(0, 0, 10, 10);
        List = new QListWidget;
        List->addItem(QStringLiteral("a"));
        List->item(0)->setToolTip(QStringLiteral("item tip"));
        layout->addWidget(Button);
        layout->addWidget(List);
        // Showing the window runs the layout, which gives mapToGlobal and visualItemRect real
        // positions to work with.
        Top.show();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the application hint goes before the base class restores skin
        // and colours.
        UninstallTLHintWindow();
        HintWindowTest::TearDown();
    }
    // Sends the tooltip event directly, so no hover delay is involved, and reports whether our
    // hint is showing. Qt's own tooltip does not count.
    bool AskTip(QWidget *w, QPoint at)
    {
        QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &help);
        return ApplicationHintWindow()->isVisible();
    }

    QWidget Top;
    QWidget *Button = nullptr;
    QWidget *Inner = nullptr;
    QListWidget *List = nullptr;
};

TEST_F(AppHintTest, TooltipsShowInOurHintWindow)
{
    TTLHintWindow *app = ApplicationHintWindow();
    ASSERT_NE(app, nullptr);

    // The widget's own tooltip; a child without one shows its parent's.
    for (QWidget *w : {Button, Inner}) {
        ASSERT_TRUE(AskTip(w, QPoint(3, 3)));
        EXPECT_EQ(app->WideCaption, QStringLiteral("Copy & paste"));
        EXPECT_FALSE(QToolTip::isVisible());
        EXPECT_GE(app->y(), Button->mapToGlobal(QPoint(3, 3)).y());
        QEvent leave(QEvent::Leave);
        // The tip shown for Inner belongs to Button, so the leave event that closes it is sent to
        // Button in both passes.
        QApplication::sendEvent(w == Inner ? Button : w, &leave);
        EXPECT_FALSE(app->isVisible());
        EXPECT_EQ(app->Tag(), -1);
    }

    // An item view's item tooltip.
    const QPoint itemPos = List->visualItemRect(List->item(0)).center();
    // visualItemRect gives viewport coordinates, so the event goes to the viewport and not to the
    // list itself.
    ASSERT_TRUE(AskTip(List->viewport(), itemPos));
    EXPECT_EQ(app->WideCaption, QStringLiteral("item tip"));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(List, &key);
    EXPECT_FALSE(app->isVisible());

    // Rich text stays with Qt's own tooltip.
    Button->setToolTip(QStringLiteral("<b>bold</b>"));
    EXPECT_FALSE(AskTip(Button, QPoint(3, 3)));
    // Closes Qt's tooltip, so that it does not stay open for later tests.
    QToolTip::hideText();
}
