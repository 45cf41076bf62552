// The text scale the main window starts with.
#include <gtest/gtest.h>

#include "app/TLStartTextScale.h"
#include "settings/TLSettingsGeneral.h"

#include <QFont>
#include <QGuiApplication>

namespace {

TEST(StartTextScale, SystemScaleWinsElseTheFontSizeOverTheBase)
{
    struct TCase
    {
        int32_t System, FontSize, Base, Expected;
    };
    const TCase cases[] = {
        {100, 12, 9, 133},                                        // 12 * 100 div 9
        {100, 9, 9, 100},                                         // untouched size
        {125, 12, 9, 125},                                        // the desktop's factor wins
        {150, 10, 10, 150}, {100, 10, 10, 100},                   // a Linux desktop's 10 pt default is no rescale
        {100, 11, 10, 110}, {100, 8, 10, 80},   {100, 0, 9, 100}, // broken ini values scale nothing
        {100, -4, 9, 100},  {100, 12, 0, 100},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TLStartTextScale(c.System, c.FontSize, c.Base), c.Expected)
            << c.System << " " << c.FontSize << " " << c.Base;
}

TEST(StartTextScale, TheDefaultFontSizeOfTheSettingsGivesOneHundredPercent)
{
    // The base is the desktop's interface font, the same size the settings
    // take as GUIFontSize when the user keeps the system font.
    const int32_t base = TLDefaultGUIFontPointSize();
    EXPECT_GT(base, 0);
    namespace TS = TrovelanderSetting;
    const int32_t savedSize = TS::GUIFontSize;
    const QString savedFont = TS::GUIFont;
    TS::InitGeneralFontDefaults();
    EXPECT_EQ(TS::GUIFontSize, base);
    EXPECT_EQ(TLStartTextScale(100, TS::GUIFontSize, base), 100);
    TS::GUIFontSize = savedSize;
    TS::GUIFont = savedFont;

    // Kept once read: an application font changed afterwards does not move it.
    const QFont before = QGuiApplication::font();
    QFont bigger = before;
    bigger.setPointSize(base + 7);
    QGuiApplication::setFont(bigger);
    EXPECT_EQ(TLDefaultGUIFontPointSize(), base);
    QGuiApplication::setFont(before);
}

} // namespace
