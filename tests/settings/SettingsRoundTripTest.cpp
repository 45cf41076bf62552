// The whole store: the driver with every catalogue unit behind it.
#include "platform/ini/TLIniFile.h"
#include "settings/TrovelanderSetting.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace testsupport;
using namespace TrovelanderSetting;

namespace {

class SettingsRoundTrip : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;
    void SetUp() override
    {
        Home = std::make_unique<TScopedXdgHome>(Tmp.path());
        ResetForTests(Tmp.path() + QStringLiteral("/program"));
        InitGlobalVariables();
    }
    void TearDown() override
    {
        CloseSettings();
        ResetForTests();
    }
};

TEST_F(SettingsRoundTrip, EverySectionSavesInOrderAndLoadsBack)
{
    CheminLV1 = QStringLiteral("#0#0");
    StyleLV1Thumb = 3;
    SplitterPercent = 37;
    ASSERT_TRUE(SaveSettings(TLIniFilePath, IniSections({isAllSections})));

    const QStringList expected{"RootPaths", "LeftPane",   "RightPane",  "Files",      "Editors",   "General",
                               "Colors",    "Thumbnails", "PluginsTLX", "AutoUpdate", "Comparison", "QuickView"};
    TMemIniFile written(TLIniFilePath);
    QStringList present;
    for (const QString &s : written.ReadSections())
        if (expected.contains(s, Qt::CaseInsensitive))
            present << s;
    QStringList ordered = expected;
    ordered.removeIf([&](const QString &s) { return !present.contains(s, Qt::CaseInsensitive); });
    EXPECT_EQ(present, ordered);
    EXPECT_GE(present.size(), 10) << "the list sections may be empty, the others are written";

    CheminLV1.clear();
    StyleLV1Thumb = 0;
    SplitterPercent = 50;
    LoadSettings(TLIniFilePath);
    EXPECT_EQ(CheminLV1, QStringLiteral("#0#0"));
    EXPECT_EQ(StyleLV1Thumb, 3);
    EXPECT_EQ(SplitterPercent, 37);
}

TEST_F(SettingsRoundTrip, SavingOneSectionKeepsWhatOthersWrote)
{
    ASSERT_TRUE(SaveSettings(TLIniFilePath, IniSections({isAllSections})));
    {
        // Another process changes [General] in between.
        TMemIniFile other(TLIniFilePath);
        other.WriteInteger(QStringLiteral("General"), QStringLiteral("SplitterPercent"), 64);
        other.WriteString(QStringLiteral("Unknown"), QStringLiteral("Kept"), QStringLiteral("yes"));
        other.UpdateFile();
    }
    CheminLV2 = QStringLiteral("#0#0");
    ASSERT_TRUE(SaveSettings(TLIniFilePath, IniSections({isRootPaths})));
    TMemIniFile after(TLIniFilePath);
    EXPECT_EQ(after.ReadInteger(QStringLiteral("General"), QStringLiteral("SplitterPercent"), 0), 64);
    EXPECT_EQ(after.ReadString(QStringLiteral("Unknown"), QStringLiteral("Kept"), QString()), QStringLiteral("yes"));
    EXPECT_EQ(after.ReadLongString(QStringLiteral("RootPaths"), QStringLiteral("CheminLV2")), QStringLiteral("#0#0"));
}

} // namespace
