// The splash window's texts and its controls.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/SplashForm.h"
#include "foundation/CEVersionInfo.h"
#include "settings/TrovelanderSetting.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Each row is a description and the tag line expected from it. The rows pair an accepted prefix
// with near misses, so a change to the prefix rule shows up as one failing row, named by the first
// 40 characters of its description.
TEST(Splash, TagLineDropsTheProductPrefix)
{
    // Longer than the limit of 1000: behind a prefix it must lose its last 200 characters, while
    // on its own it must come back with all 1200.
    const QString long1200(1200, u'x');
    struct TCase
    {
        QString Description, TagLine;
    };
    const TCase cases[] = {
        {QStringLiteral("Trovelander - the two-pane file manager"), QStringLiteral("the two-pane file manager")},
        {QStringLiteral("Trovelander x64 - the two-pane file manager"), QStringLiteral("the two-pane file manager")},
        // Without the prefix the whole description stays.
        {QStringLiteral("A two-pane file manager"), QStringLiteral("A two-pane file manager")},
        {QStringLiteral("Trovelander file manager"), QStringLiteral("Trovelander file manager")},
        // The prefix compares with case, and must stand at the start.
        {QStringLiteral("trovelander - lower"), QStringLiteral("trovelander - lower")},
        {QStringLiteral(" Trovelander - shifted"), QStringLiteral(" Trovelander - shifted")},
        {QStringLiteral("Trovelander - "), QString()},
        {QString(), QString()},
        // Only a cut text is limited to 1000 characters.
        {QStringLiteral("Trovelander - ") + long1200, QString(1000, u'x')},
        {QStringLiteral("Trovelander x64 - ") + long1200, QString(1000, u'x')},
        {long1200, long1200},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SplashTagLine(c.Description), c.TagLine) << c.Description.left(40).toStdString();
}

TEST(Splash, NameCarriesThePortableMarkAndVersionItsWord)
{
    TSplashTexts t = SplashTexts(QStringLiteral("Trovelander"), QStringLiteral("Trovelander - tag"),
                                 QStringLiteral("1.2.3.4"), false);
    EXPECT_EQ(t.Name, QStringLiteral("Trovelander"));
    EXPECT_EQ(t.TagLine, QStringLiteral("tag"));
    EXPECT_EQ(t.Version, QStringLiteral("Version 1.2.3.4"));

    // With an empty description the tag line is not checked, only that the mark follows the name
    // after a space and that the word and its trailing space stay without a number.
    t = SplashTexts(QStringLiteral("Trovelander"), QString(), QString(), true);
    EXPECT_EQ(t.Name, QStringLiteral("Trovelander (Portable)"));
    EXPECT_EQ(t.Version, QStringLiteral("Version "));
}

TEST(Splash, WindowShowsTheProgramsVersionAndSteps)
{
    // On Linux this path is the running test binary, so the expected texts come from its own
    // version data. An empty product name would let the label checks below pass on empty texts,
    // hence the assert.
    const TCEVersionInfo info(QStringLiteral("/proc/self/exe"));
    ASSERT_FALSE(info.ProductName().isEmpty());

    const bool savedPortable = TrovelanderSetting::TLPortableInstall;
    // The flag is global and is set before each window is built, since the name label must reflect
    // it. The old value goes back after the loop for the tests that follow.
    for (const bool portable : {false, true}) {
        TrovelanderSetting::TLPortableInstall = portable;
        TSplash splash;
        EXPECT_EQ(splash.objectName(), QStringLiteral("Splash"));
        ASSERT_NE(splash.findChild<QFrame *>(QStringLiteral("pnlSplash")), nullptr);
        // The controls are looked up by object name, so renaming one breaks this test. All four
        // pointers are asserted before the first is used.
        auto *name = splash.findChild<QLabel *>(QStringLiteral("lblAboutName"));
        auto *tag = splash.findChild<QLabel *>(QStringLiteral("lblAboutTagLine"));
        auto *version = splash.findChild<QLabel *>(QStringLiteral("lblAboutVersion"));
        auto *step = splash.findChild<QLineEdit *>(QStringLiteral("Label2"));
        ASSERT_TRUE(name && tag && version && step);

        EXPECT_EQ(name->text(), portable ? info.ProductName() + QStringLiteral(" (Portable)") : info.ProductName());
        EXPECT_EQ(tag->text(), SplashTagLine(info.FileDescription()));
        EXPECT_EQ(version->text(), QStringLiteral("Version ") + info.ProductVersion());
        // The macro is joined to the literal by the compiler, so it must be a plain string
        // literal. This ties the shown version to the build's own number.
        EXPECT_EQ(version->text(), QStringLiteral("Version " TROVE_VERSION));

        splash.show();
        splash.ShowStep(QStringLiteral("Loading settings..."));
        EXPECT_EQ(step->text(), QStringLiteral("Loading settings..."));
        EXPECT_TRUE(step->isReadOnly());
    }
    TrovelanderSetting::TLPortableInstall = savedPortable;
}

TEST(Splash, ScaleByEnlargesFontsAndSize)
{
    TSplash splash;
    const QSize size = splash.size();
    const qreal point = splash.lblAboutVersion->font().pointSizeF();
    // The argument is a percentage: 100 must change nothing, and 150 turns a width of 401 into
    // 601.5, rounded to 602.
    splash.ScaleBy(100);
    EXPECT_EQ(splash.size(), size);
    splash.ScaleBy(150);
    EXPECT_EQ(splash.width(), qRound(size.width() * 1.5));
    // Qt returns -1 as the point size of a font set in pixels, which leaves nothing to compare.
    if (point > 0) {
        EXPECT_DOUBLE_EQ(splash.lblAboutVersion->font().pointSizeF(), point * 1.5);
    }
}

} // namespace
