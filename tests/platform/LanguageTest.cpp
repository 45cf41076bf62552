/*
 * Checks the table of interface texts: built-in English, language files that override single
 * entries, and the choice of language at startup. The current language is state of the whole
 * process, so the fixture returns to English after each test. Files are written into a temporary
 * folder, then scanned or loaded from there, and texts are read back by their constant's name.
 */
#include "platform/lang/TLLanguage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace testsupport;

namespace {

// Gives each test an empty folder of its own and undoes a loaded language, which would otherwise
// leak into the next test.
class Language : public ::testing::Test
{
protected:
    void TearDown() override { TLResetToEnglish(); }
    QTemporaryDir Tmp;
    QString Dir() const { return Tmp.path(); }
};

TEST_F(Language, EnglishDefaultsAndUnknownNames)
{
    EXPECT_EQ(TLText("TLUnitByte"), QStringLiteral("B"));
    EXPECT_EQ(TLText("TLOpsTrdRename"), QStringLiteral("Renaming"));
    EXPECT_EQ(TLText("frmSplashLoadSettings"), QStringLiteral("Loading settings..."));
    // An unknown name comes back as the text itself, so a missing constant shows up on screen
    // instead of leaving a blank.
    EXPECT_EQ(TLText("NoSuchConstant"), QStringLiteral("NoSuchConstant"));
    EXPECT_TRUE(TLIsKnownText(QStringLiteral("TLUnitPB")));
    EXPECT_EQ(TLCurrentLanguageID(), TLEnglishLanguageID);
}

TEST_F(Language, FileOverridesAndFallsBackPerConstant)
{
    // Packs several reader rules into one file: a UTF-8 byte order mark, a comment line, a key in
    // lower case, and a backslash followed by n that must turn into a real line break.
    ASSERT_TRUE(WriteFile(Dir() + QStringLiteral("/German.lng"),
                          "\xEF\xBB\xBF; comment\n[Language]\nLanguageID=1031\nLanguageName=Deutsch\n"
                          "[Texts]\ntlopstrdcopy=Kopieren\nTLUnexpectedError=Zeile1\\nZeile2\n"));
    // Neither of the next two files may be listed: broken.lng has no language id, and notes.txt
    // has one but not the .lng ending.
    ASSERT_TRUE(WriteFile(Dir() + QStringLiteral("/broken.lng"), "[Texts]\nTLUnitByte=X\n"));
    ASSERT_TRUE(WriteFile(Dir() + QStringLiteral("/notes.txt"), "[Language]\nLanguageID=1036\n"));

    const auto files = TLScanLanguageFiles(Dir());
    ASSERT_EQ(files.size(), 1) << "a file without language id is no language";
    EXPECT_EQ(files.first().LanguageID, 1031);
    EXPECT_EQ(files.first().LanguageName, QStringLiteral("Deutsch"));

    ASSERT_TRUE(TLSetLanguage(1031, Dir()));
    EXPECT_EQ(TLCurrentLanguageID(), 1031);
    EXPECT_EQ(TLText("TLOpsTrdCopy"), QStringLiteral("Kopieren")) << "names match without regard to case";
    EXPECT_EQ(TLText("TLUnexpectedError"), QStringLiteral("Zeile1\nZeile2"));
    EXPECT_EQ(TLText("TLUnitByte"), QStringLiteral("B")) << "missing entries keep English";

    // A failed switch does not keep German: the language falls back to English, and so do the
    // texts.
    EXPECT_FALSE(TLSetLanguage(1036, Dir())) << "no French file";
    EXPECT_EQ(TLCurrentLanguageID(), TLEnglishLanguageID);
    EXPECT_EQ(TLText("TLOpsTrdCopy"), QStringLiteral("Copy"));
}

TEST_F(Language, StartupChoiceTakesTheInstallerOnceThenTheIni)
{
    // A known installer name wins over the ini value, as Spanish (1034) does over 1031. With an
    // unknown name or no file the ini value counts, and 0 there means English, 1033. Section and
    // key are found in either case.
    struct TCase
    {
        const char *Installer; // nullptr: no Installer.ini
        int IniID;
        int Expected;
    } cases[] = {
        {nullptr, 0, 1033},  {nullptr, 1031, 1031},       {"[General]\nLanguageName=Spanish\n", 1031, 1034},
        {"[general]\nlanguagename=ChineseSimplified\n", 0, 2052},
        {"[General]\nLanguageName=Klingon\n", 1040, 1040},
    };
    // The file is written anew for each row that has one, since the call deletes it, even when the
    // name in it is unknown.
    for (const TCase &c : cases) {
        const QString installer = Dir() + QStringLiteral("/Installer.ini");
        if (c.Installer) {
            ASSERT_TRUE(WriteFile(installer, c.Installer));
        }
        EXPECT_EQ(TLChooseStartupLanguageID(Dir(), c.IniID), c.Expected) << (c.Installer ? c.Installer : "none");
        EXPECT_FALSE(QFile::exists(installer)) << "the hand-over file is read once";
    }
}

TEST_F(Language, InstallerNames)
{
    // 0 stands for a name that is not known.
    const std::pair<const char *, int> names[] = {
        {"Arabic", 1025},    {"ChineseSimplified", 2052}, {"Czech", 1029},  {"Danish", 1030},  {"Dutch", 1043},
        {"English", 1033},   {"French", 1036},            {"German", 1031}, {"Hungarian", 1038}, {"Italian", 1040},
        {"Japanese", 1041},  {"Korean", 1042},            {"Polish", 1045}, {"Russian", 1049}, {"Slovak", 1051},
        {"Spanish", 1034},   {"Slovenian", 1060},         {"Swedish", 1053}, {"Elvish", 0},
        {"german", 0},       {"GERMAN", 0}, // the installer's names are exact
    };
    for (const auto &n : names)
        EXPECT_EQ(TLLanguageIDFromName(QString::fromLatin1(n.first)), n.second) << n.first;
}


TEST_F(Language, ATextWithOtherPlacesThanTheBuiltInOneIsNotTaken)
{
    // A translation must keep the places that get filled in. Their order may change, as with
    // %files before %folders, but a lost, extra or renamed one makes the loader keep English. A
    // percent sign that forms no place, as in "100%", does no harm.
    struct
    {
        const char *Name;
        const char *Translated; // as in the file
        bool Taken;
    } cases[] = {
        {"TLListFolderNotFound", "Der Ordner \"%s\" wurde nicht gefunden.", true},
        {"TLLinkDlgTargetNotFound", "Das Ziel wurde nicht gefunden.", false}, // the question no longer names it
        {"TLPropTitle", "Eigenschaften von %s (%s)", false},
        {"TLPropBytes", "%sBytes", true},
        {"frmMainNotAvailableYet", "%1 gibt es in dieser Version noch nicht.", true},
        {"frmMainNotAvailableYet", "Gibt es in dieser Version noch nicht.", false},
        {"frmMainNotAvailableYet", "%2 gibt es noch nicht.", false},
        {"TLPropFolderContent", "%folders Ordner, %files Dateien", true},
        {"TLPropFolderContent", "%files Dateien, %ordner Ordner", false},
        {"TLPropFolderContent", "%files Dateien, %folders Ordner, 100%ig", true}, // no place of the text
        {"TLUnitByte", "%s", false},
        {"TLUnitByte", "100%", true},
    };
    for (const auto &c : cases) {
        // The file holds a single text, so one row cannot influence another.
        const QByteArray file = QByteArray("[Language]\nLanguageID=1031\n[Texts]\n") + c.Name + '=' + c.Translated + '\n';
        ASSERT_TRUE(WriteFile(Dir() + QStringLiteral("/German.lng"), file));
        ASSERT_TRUE(TLLoadLanguageFile(Dir() + QStringLiteral("/German.lng")));
        // Read before the reset; afterwards TLText gives the English text that a refused
        // translation is compared with.
        const QString text = TLText(c.Name);
        TLResetToEnglish();
        EXPECT_EQ(text, c.Taken ? QString::fromUtf8(c.Translated) : TLText(c.Name)) << c.Name << " " << c.Translated;
    }
    // What the question is about stays in it.
    ASSERT_TRUE(WriteFile(Dir() + QStringLiteral("/German.lng"),
                          "[Language]\nLanguageID=1031\n[Texts]\nTLLinkDlgTargetNotFound=Ziel fehlt.\n"));
    // The German sentence has no place for the path and is refused, so filling the remaining
    // English text must still show the path.
    ASSERT_TRUE(TLLoadLanguageFile(Dir() + QStringLiteral("/German.lng")));
    EXPECT_TRUE(TLFillPercentS(TLText("TLLinkDlgTargetNotFound"), {QStringLiteral("/srv/a.txt")})
                    .contains(QStringLiteral("/srv/a.txt")));
}

} // namespace
