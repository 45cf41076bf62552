// The whole store: the driver with every catalogue unit behind it.
#include "platform/ini/TLIniFile.h"
#include "settings/TrovelanderSetting.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace testsupport;
using namespace TrovelanderSetting;

namespace {

// Exercises saving and loading of the whole settings store against a real ini file inside a
// temporary directory. Each test changes the global setting variables or the file at
// TLIniFilePath, runs SaveSettings or LoadSettings, then compares the variables or reads the file
// back through TMemIniFile or as raw bytes. The variables are shared by the whole process, so
// SetUp initialises them and TearDown closes and resets the store around each test. Home is
// declared after Tmp and is therefore destroyed first, while the directory still exists.
class SettingsRoundTrip : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;
    void SetUp() override
    {
        // The home override comes first, so that it is already in force when the reset and the
        // initialisation run.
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
    // These values differ from the ones assigned before LoadSettings further down, so finding them
    // again shows that they came from the file.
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
    // Drops the names that were not written and keeps the order of the rest, so the comparison
    // checks relative order only. Both filters ignore letter case but EXPECT_EQ does not: a
    // section saved as "general" would pass the filters and then fail the comparison.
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
    // Only [RootPaths] is asked for, so the 64 in [General] must survive although SplitterPercent
    // in memory was never reloaded from the file.
    ASSERT_TRUE(SaveSettings(TLIniFilePath, IniSections({isRootPaths})));
    TMemIniFile after(TLIniFilePath);
    EXPECT_EQ(after.ReadInteger(QStringLiteral("General"), QStringLiteral("SplitterPercent"), 0), 64);
    EXPECT_EQ(after.ReadString(QStringLiteral("Unknown"), QStringLiteral("Kept"), QString()), QStringLiteral("yes"));
    EXPECT_EQ(after.ReadLongString(QStringLiteral("RootPaths"), QStringLiteral("CheminLV2")), QStringLiteral("#0#0"));
}

// The main window's close saves every section, some of them erased and
// written anew: every hand-written comment stays, above the header it was
// written above.
TEST_F(SettingsRoundTrip, CommentsBeforeSectionHeadersSurviveALoadAndAFullSave)
{
    const QByteArray text = "; written by hand\n"
                            "[RootPaths]\nCheminLV1-1=#0#0\n\n"
                            "; the editors come next\n"
                            "[Editors]\nEditor0=/usr/bin/vi\n"
                            "; general settings below\n"
                            "[General]\nSplitterPercent=50\n\n"
                            "; plug-ins\n"
                            "[PluginsTLX]\n"
                            "# colours\n"
                            "[Colors]\nUserColor=1\n";
    ASSERT_TRUE(WriteFile(TLIniFilePath, text));
    LoadSettings(TLIniFilePath);
    ASSERT_TRUE(SaveSettings(TLIniFilePath, IniSections({isAllSections})));
    // Read as raw bytes, because the check is about comment text and its place directly above a
    // header.
    const QByteArray saved = ReadFile(TLIniFilePath);
    // (The plug-in section, empty, is not written again; its comment stays.)
    for (const char *kept : {"; written by hand\n[RootPaths]\n", "; the editors come next\n[Editors]\n",
                             "; general settings below\n[General]\n", "; plug-ins\n", "# colours\n[Colors]\n"})
        EXPECT_TRUE(saved.contains(kept)) << kept << "\n--- saved:\n" << saved.constData();
}

// A hand-edited number no reader can use, or no number at all, reads as the
// key's default and is saved back as that default: never wrapped into
// another value, never clamped to the nearest edge.
TEST_F(SettingsRoundTrip, AValueItsReaderCannotUseReadsAndSavesAsTheDefault)
{
    struct TKey
    {
        const char *Section;
        const char *Key;
        // Points at the live global, so the value is looked up afresh after each load.
        const int32_t *Variable;
        int32_t Default;
        QList<const char *> Unusable;
        const char *Usable; // read and written back as it stands
    };
    // Some texts are picked for what a 32-bit conversion would make of them: 4294967246 is 2^32 -
    // 50 and would wrap to -50, and 4294967296 would wrap to 0. Clamping would show too: a Size of
    // 301 pulled to the upper edge would give at least 120, which is a usable size, and not the
    // default 100.
    const TKey keys[] = {
        {"General", "OngletChoisit", &OngletChoisit, 0, {"4000000000", "-1", "0x100000000", "two"}, "3"},
        {"General", "SplitterPercent", &SplitterPercent, 50, {"-500", "101", "4294967246", "", "50%"}, "37"},
        {"General", "FormatSize", &FormatSize, 0, {"256", "-1"}, "3"},
        {"Files", "HotTrackTimeMS", &HotTrackTimeMS, 400, {"-5", "3000000000", "fast"}, "250"},
        {"Thumbnails", "Size", &ThumbSize, 100, {"-77", "0", "49", "301", "4294967296"}, "120"},
        {"Thumbnails", "IExtractPrior", &ThIExtractPrior, 0, {"99", "3", "-1", "first"}, "2"},
        {"AutoUpdate", "Frequency", reinterpret_cast<const int32_t *>(&AutoUpdateFrequency), 0, {"4", "-1"}, "3"},
        {"LeftPane", "StyleLV1", &StyleLV1Thumb, 0, {"5", "-1", "0x7FFFFFFF"}, "4"},
        {"RightPane", "SortOnLV2", &SortOnLV2, 0, {"8", "-3"}, "7"},
    };
    for (const TKey &k : keys) {
        const QString section = QLatin1String(k.Section);
        const QString key = QLatin1String(k.Key);
        // The usable text goes last, so it also has to load over the default that the previous
        // save left under the key.
        QList<const char *> stored = k.Unusable;
        stored << k.Usable;
        for (const char *value : stored) {
            SCOPED_TRACE(QStringLiteral("[%1] %2=%3").arg(section, key, QLatin1String(value)).toStdString());
            // Compares pointers, not text. This works because the list holds the very pointer
            // stored in k.Usable, so no unusable text may be spelled the same as the usable one.
            const bool usable = value == k.Usable;
            {
                TMemIniFile ini(TLIniFilePath);
                ini.WriteString(section, key, QLatin1String(value));
                ini.UpdateFile();
            }
            LoadSettings(TLIniFilePath);
            // For SplitterPercent, "101" must give 50 and "37" must give 37. Usable texts have to
            // be plain decimal, since toInt() works in base 10 here.
            const int32_t expected = usable ? QByteArray(value).toInt() : k.Default;
            EXPECT_EQ(*k.Variable, expected);
            ASSERT_TRUE(SaveSettings(TLIniFilePath, IniSections({isAllSections})));
            EXPECT_EQ(TMemIniFile(TLIniFilePath).ReadString(section, key, QString()), QString::number(expected));
        }
    }
}

} // namespace
