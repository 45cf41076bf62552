/*
 * Checks how skins and colour settings turn into the colours a user sees. The tests start at a
 * skin's own table, go on to the colour looked up for each role, and end at the application's
 * palette, style sheet and single widgets. The skin manager and the colour settings are shared by
 * the whole process, so the fixture sets both to known values before a test and puts them back
 * after it. Within a test the order is settings first, then SetSkin, then SkinChildComponents on a
 * form, and the widget palettes are read last. Pixel scaling, widget path names, skin file
 * scanning and caption glyphs are checked here too.
 */
#include <gtest/gtest.h>

#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLSkins.h"
#include "ui/uCaptionButtonSettings.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace TS = TrovelanderSetting;

namespace {

// Takes the lowest byte as red and the third as blue, so 0x0A2C2A becomes red 0x2A, green 0x2C,
// blue 0x0A. It is written out here rather than calling ThemeColorToQColor, so the palette checks
// do not depend on the conversion they would otherwise share. Bits above the third byte are
// dropped, so it suits literal colours and not the named cl constants.
QColor Bgr(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Puts the colour settings in a known state and the skin back to "Default"
// afterwards, so other suites see the application as they expect.
class SkinsTest : public ::testing::Test
{
protected:
    // Each colour setting gets a value of its own, from 0x11 to 0x88, so a failed comparison shows
    // at once which setting was used in place of the expected one.
    void SetUp() override
    {
        // The order here is the index order TearDown reads back. A setting added in one place must
        // be added at the same position in the other. The two switches are stored as 0 or 1 among
        // the colours.
        FSaved = {TS::UserColor,       TS::ImmersiveSkin,       TS::ColorTexte,
                  TS::ColorBackground, TS::ColorSelection,      TS::ColorBackgrSelection,
                  TS::ColorCurrTexte,  TS::ColorCurrBckGrTexte, TS::ColorCompressed,
                  TS::ColorOdd};
        TS::UserColor = true;
        TS::ImmersiveSkin = true;
        TS::ColorTexte = 0x000011;
        TS::ColorBackground = 0x000022;
        TS::ColorSelection = 0x000033;
        TS::ColorBackgrSelection = 0x000044;
        TS::ColorCurrTexte = 0x000055;
        TS::ColorCurrBckGrTexte = 0x000066;
        TS::ColorCompressed = 0x000077;
        TS::ColorOdd = 0x000088;
        // Comes after the assignments, so the skin is put in force with the known settings already
        // in place.
        SkinManager().SetSkin(QStringLiteral("Default"));
    }
    void TearDown() override
    {
        SkinManager().SetSkin(QStringLiteral("Default"));
        TS::UserColor = FSaved[0];
        TS::ImmersiveSkin = FSaved[1];
        TS::ColorTexte = FSaved[2];
        TS::ColorBackground = FSaved[3];
        TS::ColorSelection = FSaved[4];
        TS::ColorBackgrSelection = FSaved[5];
        TS::ColorCurrTexte = FSaved[6];
        TS::ColorCurrBckGrTexte = FSaved[7];
        TS::ColorCompressed = FSaved[8];
        TS::ColorOdd = FSaved[9];
        // Ends any dpi a test has pinned. The scaling test leaves the screen at 144, which would
        // otherwise change pixel sizes in later suites.
        SetPxlDPIScreenDpi(0);
    }
    // The settings as they were before the test, addressed by position: 0 and 1 are the switches,
    // 2 to 9 the colours.
    std::vector<int32_t> FSaved;
};

} // namespace

// Works on a skin object of its own, filled by a direct FillOptions call, so the table is checked
// without the manager or the application's palette taking part.
TEST_F(SkinsTest, DarkSkinHoldsItsColourTable)
{
    TSpTBXDarkSkin dark;
    dark.FillOptions();
    EXPECT_EQ(dark.SkinName(), "Dark");
    const auto &panel = dark.Options(skncPanel, sknsNormal);
    EXPECT_EQ(panel.Body.Color1, 0x363535);
    EXPECT_EQ(panel.Borders.Color2, 0x191919);
    EXPECT_EQ(panel.TextColor, 0xD5D5D5);
    // Two-colour body, with the colour bytes in blue-green-red order.
    const auto &grip = dark.Options(skncToolbarGrip, sknsNormal);
    EXPECT_EQ(grip.Body.Color2, 0x0A2C2A);
    EXPECT_EQ(ThemeColorToQColor(grip.Body.Color2), QColor(0x2A, 0x2C, 0x0A));
    // Four-colour borders.
    const auto &window = dark.Options(skncWindow, sknsNormal);
    EXPECT_EQ(window.Borders.Color1, 0xFFFFFF);
    EXPECT_EQ(window.Borders.Color4, 0x191919);
    // Type 1 borders with leading empty colours.
    const auto &edit = dark.Options(skncEditFrame, sknsHotTrack);
    EXPECT_EQ(edit.Borders.SkinType, 1);
    EXPECT_EQ(edit.Borders.Color1, clNone);
    EXPECT_EQ(edit.Borders.Color3, 0x996699);
    EXPECT_TRUE(edit.Body.IsEmpty());
    // The menu bar is a copy of the tool bar.
    EXPECT_EQ(dark.Options(skncMenuBar, sknsNormal), dark.Options(skncToolbar, sknsNormal));
    // Menu items are a copy of the tool-bar items with single entries overridden.
    const auto &pushed = dark.Options(skncMenuItem, sknsPushed);
    EXPECT_EQ(pushed.Body.Color1, 0x6C6B6B);
    EXPECT_EQ(pushed.Borders.Color1, 0x494949);
    EXPECT_EQ(pushed.TextColor, 0x5C5C5C);
    // The menu item's pushed text was overridden with 0x5C5C5C after the copy. The tool-bar item
    // still holding 0x000000 shows that the override did not reach back into the entry it was
    // copied from.
    EXPECT_EQ(dark.Options(skncToolbarItem, sknsPushed).TextColor, 0x000000);
    const auto &menuHot = dark.Options(skncMenuItem, sknsCheckedAndHotTrack);
    EXPECT_EQ(menuHot.Body.Color1, 0x494949);
    EXPECT_EQ(menuHot.Borders.Color1, 0x494949);
    // Radio buttons copy the check boxes; the disabled check box has no text colour.
    EXPECT_EQ(dark.Options(skncRadioButton, sknsHotTrack), dark.Options(skncCheckBox, sknsHotTrack));
    EXPECT_EQ(dark.Options(skncCheckBox, sknsDisabled).TextColor, clNone);
    EXPECT_EQ(dark.Options(skncProgressBar, sknsHotTrack).Borders.SkinType, 1);
    EXPECT_EQ(dark.Options(skncHeader, sknsHotTrack).Borders.Color3, 0x353434);
    EXPECT_TRUE(dark.Options(skncLabel, sknsNormal).Body.IsEmpty());
    EXPECT_EQ(dark.Options(skncLabel, sknsDisabled).TextColor, 0x666666);
    // Entries the table does not name stay empty.
    EXPECT_TRUE(dark.Options(skncListItem, sknsNormal).Body.IsEmpty());
    EXPECT_EQ(dark.Options(skncListItem, sknsNormal).TextColor, clNone);
}

// With the second argument true, GetThemeColor answers from the skin whatever the settings say.
// SetUp has user colours on, with 0x000011 as the text colour, and still "Default" must answer
// clWindowText here.
TEST_F(SkinsTest, ForcedSkinColoursPerRole)
{
    struct Case
    {
        TColorComp Role;
        TColor Dark;
        TColor Default;
    };
    // One row per role, with the answer under "Dark" and under "Default". The same rows are walked
    // twice, once for each skin. Colours are blue-green-red, so the 0xFF0000 for compressed text
    // is pure blue.
    const Case cases[] = {
        {ccNormalText, 0xD5D5D5, clWindowText},      {ccNormalBackground, 0x363535, clWindow},
        {ccSelectedText, 0x660066, clHighlightText}, {ccSelectedBackground, 0x7A7B7B, clHighlight},
        {ccFocusedText, 0xD5D5D5, clWindowText},     {ccFocusedBackground, 0x494949, clWindow},
        {ccCompressed, 0xCA9930, 0xFF0000},          {ccColorOdd, 0x363535, clWindow},
        {ccColorHotText, 0x996699, clWindowText},    {ccToggleFace, 0x282727, clWindowText},
        {ccToggleBack, 0x666666, clWindow},          {ccPanelFace, 0x363535, clBtnFace},
        {ccDisabledText, 0x666666, clGrayText},
    };
    // Stops the test if a row is added or lost, so the table cannot shrink and still pass.
    ASSERT_EQ(std::size(cases), 13u);
    SkinManager().SetSkin(QStringLiteral("Dark"));
    for (const Case &c : cases)
        EXPECT_EQ(GetThemeColor(c.Role, true), c.Dark) << "role " << c.Role;
    EXPECT_EQ(ThemeColorToQColor(GetThemeColor(ccCompressed, true)), QColor(0x30, 0x99, 0xCA));
    SkinManager().SetSkin(QStringLiteral("Default"));
    for (const Case &c : cases)
        EXPECT_EQ(GetThemeColor(c.Role, true), c.Default) << "role " << c.Role;
}

// The rows spell out a precedence. The skin answers when it is forced, or when immersive is on and
// the skin is not "Default". Failing that, the user's colours answer if they are switched on, and
// the system colours if not. For example, "Dark" with immersive off and user colours on gives
// 0x000022 as the background, but forcing it with both off gives 0x363535.
TEST_F(SkinsTest, ThemeColourSourceFollowsSkinAndSettings)
{
    enum Source
    {
        Skin,
        User,
        System
    };
    struct Case
    {
        const char *SkinName;
        bool Immersive;
        bool UserColor;
        bool Force;
        Source Expected;
    };
    const Case cases[] = {
        {"Dark", true, true, false, Skin},       {"Dark", true, false, false, Skin},
        {"Dark", false, true, false, User},      {"Dark", false, false, false, System},
        {"Dark", false, false, true, Skin},      {"Default", true, true, false, User},
        {"Default", true, false, false, System}, {"Default", false, true, true, Skin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.SkinName) + " immersive " + std::to_string(c.Immersive) + " user " +
                     std::to_string(c.UserColor) + " force " + std::to_string(c.Force));
        SkinManager().SetSkin(QString::fromLatin1(c.SkinName));
        TS::ImmersiveSkin = c.Immersive;
        TS::UserColor = c.UserColor;
        // The Skin source is expected for both skins, since the last row forces "Default", so the
        // expected colour has to be picked by name.
        const bool dark = QString::fromLatin1(c.SkinName) == "Dark";
        switch (c.Expected) {
        case Skin:
            EXPECT_EQ(GetThemeColor(ccNormalBackground, c.Force), dark ? 0x363535 : clWindow);
            EXPECT_EQ(GetThemeColor(ccPanelFace, c.Force), dark ? 0x363535 : clBtnFace);
            break;
        // Eight roles have a setting behind them and return the values from SetUp. The toggle
        // roles fall back to window colours, and the remaining three have no user colour, so
        // clNone comes back and a caller must be ready for it.
        case User:
            EXPECT_EQ(GetThemeColor(ccNormalText, c.Force), 0x000011);
            EXPECT_EQ(GetThemeColor(ccNormalBackground, c.Force), 0x000022);
            EXPECT_EQ(GetThemeColor(ccSelectedText, c.Force), 0x000033);
            EXPECT_EQ(GetThemeColor(ccSelectedBackground, c.Force), 0x000044);
            EXPECT_EQ(GetThemeColor(ccFocusedText, c.Force), 0x000055);
            EXPECT_EQ(GetThemeColor(ccFocusedBackground, c.Force), 0x000066);
            EXPECT_EQ(GetThemeColor(ccCompressed, c.Force), 0x000077);
            EXPECT_EQ(GetThemeColor(ccColorOdd, c.Force), 0x000088);
            EXPECT_EQ(GetThemeColor(ccToggleFace, c.Force), clWindowText);
            EXPECT_EQ(GetThemeColor(ccToggleBack, c.Force), clWindow);
            EXPECT_EQ(GetThemeColor(ccColorHotText, c.Force), clNone);
            EXPECT_EQ(GetThemeColor(ccPanelFace, c.Force), clNone);
            EXPECT_EQ(GetThemeColor(ccDisabledText, c.Force), clNone);
            break;
        // These are not the colours of the forced "Default" skin: normal text and background use
        // the button colours here, and the focused background is clMenuHighlight instead of
        // clWindow.
        case System:
            EXPECT_EQ(GetThemeColor(ccNormalText, c.Force), clBtnText);
            EXPECT_EQ(GetThemeColor(ccNormalBackground, c.Force), clBtnFace);
            EXPECT_EQ(GetThemeColor(ccSelectedText, c.Force), clHighlightText);
            EXPECT_EQ(GetThemeColor(ccSelectedBackground, c.Force), clHighlight);
            EXPECT_EQ(GetThemeColor(ccFocusedText, c.Force), clWindowText);
            EXPECT_EQ(GetThemeColor(ccFocusedBackground, c.Force), clMenuHighlight);
            EXPECT_EQ(GetThemeColor(ccCompressed, c.Force), 0xFF0000);
            EXPECT_EQ(GetThemeColor(ccColorOdd, c.Force), clWindow);
            EXPECT_EQ(GetThemeColor(ccToggleFace, c.Force), clWindowText);
            EXPECT_EQ(GetThemeColor(ccToggleBack, c.Force), clWindow);
            EXPECT_EQ(GetThemeColor(ccColorHotText, c.Force), clNone);
            EXPECT_EQ(GetThemeColor(ccPanelFace, c.Force), clNone);
            EXPECT_EQ(GetThemeColor(ccDisabledText, c.Force), clNone);
            break;
        }
    }
    // Named colours show as the palette's entries; clNone shows as nothing.
    EXPECT_EQ(ThemeColorToQColor(clHighlight), QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_FALSE(ThemeColorToQColor(clNone).isValid());
}

// The comparison is by whole name, with case and blanks counting: "dark", "Dark " and the
// shortened "WMP" are all refused. Being on this list does not make a name a skin that can be set;
// "Eos" is accepted here, yet SetSkin answers it with "Default" in the next test.
TEST_F(SkinsTest, DarkerSkinNamesAreExact)
{
    for (const char *name : {"Dark", "Eos", "Hacker BW", "Office 2007 Black", "Office 2010 Black", "WMP11"})
        EXPECT_TRUE(IsDarkerSkinName(QString::fromLatin1(name))) << name;
    for (const char *name : {"dark", "Dark ", "Default", "Windows Classic", "Office 2007 Blue", "Alien", "", "WMP"})
        EXPECT_FALSE(IsDarkerSkinName(QString::fromLatin1(name))) << name;
    SkinManager().SetSkin(QStringLiteral("Dark"));
    EXPECT_TRUE(CurrentThemeIsDarker());
    SkinManager().SetSkin(QStringLiteral("Default"));
    EXPECT_FALSE(CurrentThemeIsDarker());
}

TEST_F(SkinsTest, UnknownSkinNamesFallBackToDefault)
{
    const QPalette system = SkinManager().SystemPalette();
    for (const char *name : {"Alien", "Eos", "Office 2007 Black", "dark", "", "../../etc/passwd"}) {
        // Starting each name from "Dark" makes the fall-back a real change of skin, so the palette
        // and style sheet checks cannot pass merely because nothing happened.
        SkinManager().SetSkin(QStringLiteral("Dark"));
        // Created after the switch to "Dark", so the count of one belongs to the fall-back alone.
        QSignalSpy changed(&SkinManager(), &TSkinManager::SkinChanged);
        EXPECT_EQ(SkinManager().SetSkin(QString::fromLatin1(name)), "Default") << name;
        EXPECT_EQ(SkinManager().CurrentSkinName(), "Default");
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(SkinManager().CurrentStyleSheet().isEmpty());
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), system.color(QPalette::Window));
        EXPECT_FALSE(CurrentThemeIsDarker());
    }
}

TEST_F(SkinsTest, DarkSkinReachesTheApplication)
{
    QSignalSpy changed(&SkinManager(), &TSkinManager::SkinChanged);
    EXPECT_EQ(SkinManager().SetSkin(QStringLiteral("Dark")), "Dark");
    EXPECT_EQ(changed.count(), 1);
    const QPalette p = QGuiApplication::palette();
    EXPECT_EQ(p.color(QPalette::Window), Bgr(0x363535));
    EXPECT_EQ(p.color(QPalette::WindowText), Bgr(0xD5D5D5));
    EXPECT_EQ(p.color(QPalette::Button), Bgr(0x282727));
    EXPECT_EQ(p.color(QPalette::Highlight), Bgr(0x7A7B7B));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText), Bgr(0x666666));
    const QString css = SkinManager().CurrentStyleSheet();
    EXPECT_TRUE(css.contains(QStringLiteral("QPushButton:hover")));
    // QColor::name() gives lower-case #rrggbb, the form in which the style sheet must carry the
    // colour.
    EXPECT_TRUE(css.contains(Bgr(0x996699).name())); // hot-track text
    EXPECT_EQ(qApp->styleSheet(), css);
    SkinManager().SetSkin(QStringLiteral("Default"));
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

// Relative luminance as the web accessibility guidelines define it, from 0 for black to 1 for
// white. Each channel is made linear before weighting, because equal steps in the stored bytes are
// not equal steps of light.
static double TestLuminance(const QColor &c)
{
    auto ch = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * ch(c.red()) + 0.7152 * ch(c.green()) + 0.0722 * ch(c.blue());
}

// The lighter colour is always divided by the darker, so the order of the arguments does not
// matter. Equal colours give 1, and black against white gives 1.05 / 0.05 = 21.
static double TestContrast(const QColor &a, const QColor &b)
{
    const double x = TestLuminance(a), y = TestLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The dark skin as a reader meets it: every face's text can be read on it
// (a hot menu entry's purple on grey could not), the page shown stands out,
// and a toolbar's "more" button can be seen on the dark bar.
TEST_F(SkinsTest, TheDarkSkinsTextsMarksAndOverflowButtonCanBeSeen)
{
    ASSERT_EQ(SkinManager().SetSkin(QStringLiteral("Dark")), "Dark");
    const QString css = SkinManager().CurrentStyleSheet();
    // Picks out only rules that begin with background-color, border and color in that order, with
    // six-digit lower-case hex colours. The captures are the selector, the background, the text
    // colour and the rest of the rule. Rules written in another shape are passed over, so a change
    // to the sheet's layout has to be followed here.
    const QRegularExpression rule(QStringLiteral(
        R"(([^{}\n]+)\{ background-color: (#[0-9a-f]{6}); border: [^;]*; color: (#[0-9a-f]{6}); ([^}]*)\})"));
    int faces = 0;
    bool menuHot = false, tabShown = false;
    for (auto it = rule.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString selector = m.captured(1).trimmed();
        ++faces;
        // Disabled faces count towards the total but are not held to the contrast limit.
        if (selector.contains(QLatin1String(":disabled")))
            continue;
        EXPECT_GE(TestContrast(QColor(m.captured(2)), QColor(m.captured(3))), 3.0)
            << selector.toStdString() << ": " << m.captured(3).toStdString() << " on " << m.captured(2).toStdString();
        menuHot = menuHot || selector == QLatin1String("QMenu::item:selected");
        if (selector == QLatin1String("QTabBar::tab:selected")) {
            tabShown = true;
            EXPECT_TRUE(m.captured(4).contains(QLatin1String("border-bottom: 3px solid")));
        }
    }
    // Without this and the two flags below, a sheet the pattern no longer fits would give no
    // matches, and the loop would pass having checked nothing.
    EXPECT_GT(faces, 10);
    EXPECT_TRUE(menuHot);
    EXPECT_TRUE(tabShown);
    const QPalette p = QGuiApplication::palette();
    EXPECT_GE(TestContrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), 2.5);
    // The table's selected text, 0x660066, would reach about 2.8 against the 0x7A7B7B highlight
    // and so pass the ratio above. This line is what requires the palette to hold a different
    // colour.
    EXPECT_NE(p.color(QPalette::HighlightedText), Bgr(0x660066));

    // A bar too narrow for its buttons.
    QToolBar bar;
    // Thirty captions cannot fit into the 200 pixels set below, which forces the bar to show its
    // overflow button.
    for (int i = 0; i < 30; ++i)
        bar.addAction(QStringLiteral("Command %1").arg(i));
    bar.resize(200, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // This is the object name Qt itself gives the overflow button, so the test depends on a Qt
    // internal.
    auto *more = bar.findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    // The button may appear only once the bar's layout has run, so visibility is waited for, up to
    // two seconds.
    ASSERT_TRUE(QTest::qWaitFor([more] { return more->isVisible(); }, 2000));
    const QImage drawn = more->grab().toImage();
    const QColor face = p.color(QPalette::Window);
    // Counts the drawn pixels that reach 3 to 1 against the window colour. The picture is judged
    // rather than a colour setting, because an icon can be drawn dark whatever the palette says.
    int visible = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (TestContrast(drawn.pixelColor(x, y), face) >= 3.0)
                ++visible;
    EXPECT_GT(visible, 8) << "the chevron does not stand out from the dark bar";
    SkinManager().SetSkin(QStringLiteral("Default"));
}

// Runs one form through "Dark", "Default" and "Dark" again. The third pass matters because by then
// the widgets carry colours from earlier passes, and those must not be taken for colours the form
// was designed with.
TEST_F(SkinsTest, SkinChildComponentsColoursPerClassAcrossSkinChanges)
{
    QWidget form;
    form.setObjectName(QStringLiteral("frmTest"));
    auto *layout = new QVBoxLayout(&form);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("lstItems"));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("edtName"));
    auto *tree = new QTreeView;
    tree->setObjectName(QStringLiteral("vstTree"));
    auto *label = new QLabel(QStringLiteral("caption"));
    label->setObjectName(QStringLiteral("lblCaption"));
    // The label starts with a red of its own, so the checks below can tell that its text colour
    // was really replaced and did not just happen to match.
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    // A panel that fills its background with no colour of its own: it takes
    // the panel face and keeps being recoloured.
    auto *plain = new QFrame;
    plain->setObjectName(QStringLiteral("pnlPlain"));
    plain->setAutoFillBackground(true);
    // A panel designed with a colour of its own keeps it.
    auto *own = new QFrame;
    own->setObjectName(QStringLiteral("pnlOwn"));
    own->setAutoFillBackground(true);
    QPalette green = own->palette();
    green.setColor(QPalette::Window, Qt::green);
    own->setPalette(green);
    // A panel drawn by the style is left to it.
    auto *styled = new QGroupBox;
    styled->setObjectName(QStringLiteral("grpStyled"));
    // Sits inside the plain panel and not directly on the form, so it gets its colours only if the
    // walk goes down into nested children.
    auto *inner = new QLineEdit(plain);
    inner->setObjectName(QStringLiteral("edtInner"));
    // Adding a widget to the form's layout makes the form its parent, so all of these are deleted
    // with the form. The inner edit is left out because it already belongs to the plain panel.
    for (QWidget *w : std::initializer_list<QWidget *>{list, edit, tree, label, plain, own, styled})
        layout->addWidget(w);
    form.show();

    auto checkDark = [&] {
        EXPECT_EQ(form.palette().color(QPalette::Window), Bgr(0x363535));
        EXPECT_EQ(form.palette().color(QPalette::WindowText), Bgr(0xD5D5D5));
        for (QWidget *w : std::initializer_list<QWidget *>{list, edit, tree, inner}) {
            EXPECT_EQ(w->palette().color(QPalette::Base), Bgr(0x363535)) << w->objectName().toStdString();
            EXPECT_EQ(w->palette().color(QPalette::Text), Bgr(0xD5D5D5)) << w->objectName().toStdString();
        }
        EXPECT_EQ(tree->palette().color(QPalette::Highlight), Bgr(0x7A7B7B));
        EXPECT_EQ(plain->palette().color(QPalette::Window), Bgr(0x363535));
        EXPECT_EQ(plain->palette().color(QPalette::WindowText), Bgr(0xD5D5D5));
        EXPECT_EQ(own->palette().color(QPalette::Window), QColor(Qt::green));
        EXPECT_EQ(styled->palette().color(QPalette::WindowText), Bgr(0xD5D5D5));
        // The label's own text colour gave way to the window's.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Bgr(0xD5D5D5));
    };
    auto checkDefault = [&] {
        // "Default" with user colours on: the user's colours, the system panel face.
        EXPECT_EQ(form.palette().color(QPalette::Window), Bgr(0x000022));
        for (QWidget *w : std::initializer_list<QWidget *>{list, edit, tree, inner}) {
            EXPECT_EQ(w->palette().color(QPalette::Base), Bgr(0x000022)) << w->objectName().toStdString();
            EXPECT_EQ(w->palette().color(QPalette::Text), Bgr(0x000011)) << w->objectName().toStdString();
        }
        EXPECT_EQ(tree->palette().color(QPalette::Highlight), Bgr(0x000044));
        const QPalette system = SkinManager().SystemPalette();
        // GetThemeColor has only clNone for the panel face when user colours are the source, so
        // the panel is expected to show the desktop's button colour.
        EXPECT_EQ(plain->palette().color(QPalette::Window), system.color(QPalette::Active, QPalette::Button));
        EXPECT_EQ(own->palette().color(QPalette::Window), QColor(Qt::green));
        // The label takes the window's text colour again.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Bgr(0x000011));
    };

    // The list is global and may hold names from earlier forms. It has to be empty for the exact
    // comparisons below.
    gListOfPanelsWithColorForced.clear();
    SkinManager().SetSkin(QStringLiteral("Dark"));
    SkinChildComponents(&form);
    checkDark();
    // Only the panel that fills its background without a colour of its own is recorded, under its
    // full path. The green panel and the group box must not appear.
    EXPECT_EQ(gListOfPanelsWithColorForced, QStringList{QStringLiteral("frmTest.pnlPlain")});

    SkinManager().SetSkin(QStringLiteral("Default"));
    SkinChildComponents(&form);
    checkDefault();

    SkinManager().SetSkin(QStringLiteral("Dark"));
    SkinChildComponents(&form);
    checkDark();
    // Still a single entry after three passes: a panel already recorded is not added again.
    EXPECT_EQ(gListOfPanelsWithColorForced, QStringList{QStringLiteral("frmTest.pnlPlain")});
    gListOfPanelsWithColorForced.clear();
}

// User colours may pair a white selection with white selected text (the
// defaults of a fresh ini on a light desktop): a tree's selected row must
// still be readable, in the active and the inactive window alike.
TEST_F(SkinsTest, ATreesSelectedTextReadsOnItsSelection)
{
    // The same formula as TestLuminance, but fed with channels as fractions from 0 to 1 instead of
    // bytes.
    auto luminance = [](const QColor &c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    struct TCase
    {
        TColor Text, Selection, SelectionBack;
    };
    // As given, the pairs have contrasts of 1 for white on white, about 4.0 for red on white and
    // about 1.3 for dark grey on black. The first and last need correcting to reach the 2.5 asked
    // for below, and the middle one does not.
    for (const TCase &c : {TCase{0x000000, 0xFFFFFF, 0xFFFFFF}, TCase{0x000000, 0x0000FF, 0xFFFFFF},
                           TCase{0xFFFFFF, 0x202020, 0x000000}}) {
        TS::ColorTexte = c.Text;
        TS::ColorBackground = 0xFFFFFF;
        TS::ColorSelection = c.Selection;
        TS::ColorBackgrSelection = c.SelectionBack;
        SkinManager().SetSkin(QStringLiteral("Default"));
        // A new form for each case, so no palette from the previous colours is carried over.
        QWidget form;
        auto *tree = new QTreeView(&form);
        SkinChildComponents(&form);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const double a = luminance(tree->palette().color(group, QPalette::Highlight));
            const double b = luminance(tree->palette().color(group, QPalette::HighlightedText));
            EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 2.5)
                << std::hex << c.Selection << " on " << c.SelectionBack << " group " << int(group);
        }
    }
    // A readable pair is kept as the user chose it.
    TS::ColorSelection = 0x0000FF;
    // Red on white is already at about 4.0, above the limit, so the text must come through exactly
    // as set. This keeps the correction from touching pairs that do not need it.
    TS::ColorBackgrSelection = 0xFFFFFF;
    SkinManager().SetSkin(QStringLiteral("Default"));
    QWidget form;
    auto *tree = new QTreeView(&form);
    SkinChildComponents(&form);
    EXPECT_EQ(tree->palette().color(QPalette::HighlightedText), Bgr(0x0000FF));
}

TEST_F(SkinsTest, HierarchyNames)
{
    // A null widget gives an empty name instead of failing.
    EXPECT_EQ(ControlHierarchyName(nullptr), "");
    // The widgets are on the stack, parent before child. They are destroyed in reverse, so each
    // child has left its parent before the parent would try to delete it.
    QWidget top;
    top.setObjectName(QStringLiteral("frmMain"));
    QWidget mid(&top);
    mid.setObjectName(QStringLiteral("pnlLeft"));
    QWidget leaf(&mid);
    leaf.setObjectName(QStringLiteral("pnlInner"));
    EXPECT_EQ(ControlHierarchyName(&top), "frmMain");
    EXPECT_EQ(ControlHierarchyName(&leaf), "frmMain.pnlLeft.pnlInner");
}

// PxlDPI scales by dpi / 96 and rounds halves away from zero. At 144 dpi, 1 becomes 1.5 and so 2,
// and -3 becomes -4.5 and so -5. At 120 dpi, 1 becomes 1.25 and stays 1.
TEST_F(SkinsTest, PxlDpiScalesWithMultiplyDivideRounding)
{
    struct Case
    {
        int32_t Dpi;
        int32_t N;
        int32_t Expected;
    };
    const Case cases[] = {
        {96, 1, 1},  {96, 17, 17},        {96, 50000, 50000},  {144, 1, 2}, {144, 2, 3},
        {144, 3, 5}, {144, 96, 144},      {144, 50000, 75000}, {120, 1, 1}, {120, 2, 3},
        {144, 0, 0}, {144, 50001, 75002}, {144, -3, -5},
    };
    for (const Case &c : cases) {
        SetPxlDPIScreenDpi(c.Dpi);
        EXPECT_EQ(PxlDPI(c.N), c.Expected) << c.Dpi << " dpi, n " << c.N;
    }
    // Division by zero is reported as -1, the same value a genuine result could have, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(3, -1, 2), -2);
    // The result, 4294967294, does not fit 32 bits, and -1 reports that too. In the next line only
    // the product is too large while the quotient fits, so the multiplication has to be done in a
    // wider type.
    EXPECT_EQ(MulDiv(INT32_MAX, 4, 2), -1);
    EXPECT_EQ(MulDiv(INT32_MAX, 2, 2), INT32_MAX);
}

TEST_F(SkinsTest, SkinFilesFromTheSettingsScanAreListedNotLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("Ini")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("Skins")));
    for (const char *name : {"Ini/Portable.ini", "Skins/Aqua.skn", "Skins/Broken.skn"}) {
        QFile f(root + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is passed because the second byte is zero, which would end the text if it
        // were taken as a C string. The contents name no skin, so whatever is listed afterwards
        // can come only from the file names.
        f.write("\xFF\x00garbage", 9);
    }
    // The order counts: the settings are pointed at the temporary folder, the globals are set up,
    // and the registrar is installed before the scan that reports the files it finds.
    TS::ResetForTests(dir.path());
    TS::InitGlobalVariables();
    InstallCustomSkinRegistrar();
    TS::LoadCustomSkins();
    // The registrar and the temporary root are dropped before the checks, so the settings no
    // longer refer to a folder that is deleted when the test ends.
    TS::SetCustomSkinRegistrar({});
    TS::ResetForTests();

    const QStringList files = SkinManager().SkinFiles();
    EXPECT_TRUE(files.contains(root + QStringLiteral("Skins/Aqua.skn")));
    EXPECT_TRUE(files.contains(root + QStringLiteral("Skins/Broken.skn")));
    // Finding a file puts its path in SkinFiles but adds no skin name, so "Aqua" cannot be
    // selected and the next line falls back to "Default".
    EXPECT_EQ(SkinManager().SkinsList(), (QStringList{QStringLiteral("Default"), QStringLiteral("Dark")}));
    EXPECT_EQ(SkinManager().SetSkin(QStringLiteral("Aqua")), "Default");
}

TEST_F(SkinsTest, CaptionGlyphsAreDistinctCharactersWithStandardIcons)
{
    EXPECT_TRUE(GCaptionButtonFont.isEmpty());
    const QChar glyphs[] = {GCaptionButtonMinimize, GCaptionButtonMaximize,  GCaptionButtonRestore,
                            GCaptionButtonClose,    GCaptionButtonArrowLeft, GCaptionButtonArrowRight,
                            GCaptionButtonArrowUp,  GCaptionButtonArrowDown};
    // Sets drop duplicates, so sizes equal to the number of glyphs prove that no two share a
    // character or a standard icon.
    std::set<ushort> seen;
    std::set<int> pixmaps;
    for (QChar g : glyphs) {
        EXPECT_TRUE(g.isPrint());
        seen.insert(g.unicode());
        pixmaps.insert(int(CaptionButtonStandardPixmap(g)));
        EXPECT_FALSE(CaptionButtonIcon(g).isNull());
    }
    EXPECT_EQ(seen.size(), std::size(glyphs));
    EXPECT_EQ(pixmaps.size(), std::size(glyphs));
    // A character that is not a caption glyph gets SP_CustomBase, which serves as the answer for
    // no match.
    EXPECT_EQ(CaptionButtonStandardPixmap(QChar(u'x')), QStyle::SP_CustomBase);
    // The set sizes show only that the icons differ. This line ties one glyph to its proper icon,
    // which swapped icons could otherwise get past.
    EXPECT_EQ(CaptionButtonStandardPixmap(GCaptionButtonClose), QStyle::SP_TitleBarCloseButton);
}
