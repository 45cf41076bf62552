// Process roles, the "-New" rule and the installer's language hand-over.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/TLProcessRoles.h"
#include "platform/lang/TLLanguage.h"
#include "app/UHandleNonCMDParams.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using testsupport::WriteFile;

// Checks the decisions a start takes from its command line and ini files before any window exists.
// RoleOf puts a program path in front of the arguments, as in a real argv, and passes them through
// TLArgumentTokens to TLChooseProcessRole. The tool tests compare the raw argv checks with that
// same choice, so the two cannot drift apart unnoticed. The Startup tests write small ini files
// into a folder of their own and read back the language and the run-once setting.
TLRoleChoice RoleOf(const QStringList &args)
{
    QStringList argv{QStringLiteral("/usr/bin/trovelander")};
    argv << args;
    return TLChooseProcessRole(TLArgumentTokens(argv));
}

TEST(Roles, FirstArgumentPicksTheRole)
{
    // The viewer and diff roles need only their switch, while operation, hash and duplicate finder
    // also need a non-empty argument after it and otherwise fall back to the main window. Empty
    // arguments are dropped before positions are counted: {"", "-TLDiff"} leaves "-TLDiff" as
    // argument 1 and picks the diff role. Switches match in any letter case.
    struct TCase
    {
        QStringList Args;
        TLProcessRole Role;
        const char *Title;
    } cases[] = {
        {{}, TLProcessRole::prMainWindow, "Trovelander"},
        {{"-TLViewer"}, TLProcessRole::prViewer, "Trovelander viewer"},
        {{"-tlviewer", "/x"}, TLProcessRole::prViewer, "Trovelander viewer"},
        {{"-TLViewerIPC", "123"}, TLProcessRole::prViewer, "Trovelander viewer"},
        {{"-TLDiff"}, TLProcessRole::prDiff, "Trovelander Diff & Sync"},
        {{"-TLOperation", "/tmp/TLO1.tmp"}, TLProcessRole::prOperation, "Trovelander operation"},
        {{"-TLOperation"}, TLProcessRole::prMainWindow, "Trovelander"},
        {{"-tlhash", "/tmp/f"}, TLProcessRole::prHash, "Trovelander Hash Tool"},
        {{"-TLHash"}, TLProcessRole::prMainWindow, "Trovelander"},
        {{"-TLHash", ""}, TLProcessRole::prMainWindow, "Trovelander"}, // an empty argument is no argument
        {{"-TLDupFinder", "/a", "/b"}, TLProcessRole::prDupFinder, "Trovelander Duplicates Finder"},
        {{"-TLDupFinder"}, TLProcessRole::prMainWindow, "Trovelander"},
        {{"/tmp", "-TLHash", "/x"}, TLProcessRole::prMainWindow, "Trovelander"}, // only argument 1 counts
        {{"-TLLeft", "/tmp"}, TLProcessRole::prMainWindow, "Trovelander"},
        {{"", "-TLDiff"}, TLProcessRole::prDiff, "Trovelander Diff & Sync"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TLRoleChoice r = RoleOf(c.Args);
        EXPECT_EQ(r.Role, c.Role);
        EXPECT_EQ(r.Title, QString::fromUtf8(c.Title));
        // The flags follow from the role: diff alone loads the settings first, and operation alone
        // starts with no main form and no taskbar entry.
        EXPECT_EQ(r.LoadSettingsFirst, c.Role == TLProcessRole::prDiff);
        EXPECT_EQ(r.ShowMainForm, c.Role != TLProcessRole::prOperation);
        EXPECT_EQ(r.MainFormOnTaskbar, c.Role != TLProcessRole::prOperation);
    }
}

// The main executable hands exactly the starts that choose the finder's or
// the hash tool's role on to that tool's executable.
TEST(Roles, ToolStartsGoToTheToolsExecutables)
{
    enum TTool
    {
        None,
        Finder,
        Hash
    };
    const struct
    {
        std::vector<const char *> Args;
        TTool Tool;
    } cases[] = {
        {{"-TLDupFinder", "/data"}, Finder},
        {{"-tldupfinder", "/data"}, Finder},
        {{"", "-TLDupFinder", "", "/data"}, Finder},
        {{"-TLDupFinder"}, None},
        {{"-TLDupFinder", ""}, None},
        {{"/data", "-TLDupFinder", "/x"}, None},
        {{"-TLHash", "/data/f"}, Hash},
        {{"-tlhash", "/data/f", "/x"}, Hash},
        {{"", "-TLHash", "", "/data/f"}, Hash},
        {{"-TLHash"}, None},
        {{"-TLHash", ""}, None},
        {{"-TLLeft", "-TLHash", "/x"}, None},
        {{"-TLViewer", "/x"}, None},
        {{}, None},
    };
    for (const auto &c : cases) {
        // The strings are literals behind a const_cast, so the functions called with them must not
        // write to them. The array has no closing null pointer as main()'s has, so they must also
        // go by the count.
        std::vector<char *> argv{const_cast<char *>("/usr/bin/trovelander")};
        QStringList tokens{QStringLiteral("/usr/bin/trovelander")};
        for (const char *a : c.Args) {
            argv.push_back(const_cast<char *>(a));
            tokens << QString::fromUtf8(a);
        }
        const QString trace = tokens.join(u' ');
        SCOPED_TRACE(trace.toStdString());
        // For {"", "-TLHash", "", "/data/f"} both empty strings are skipped, "-TLHash" counts as
        // argument 1 and "/data/f" as its operand: the hash check is true and the finder check
        // false. A switch without an operand makes both false, and the start stays with the main
        // executable.
        EXPECT_EQ(TLIsDupFinderStart(int(argv.size()), argv.data()), c.Tool == Finder);
        EXPECT_EQ(TLIsHashStart(int(argv.size()), argv.data()), c.Tool == Hash);
        // The same choice as the role's.
        const TLProcessRole role = TLChooseProcessRole(TLArgumentTokens(tokens)).Role;
        EXPECT_EQ(role == TLProcessRole::prDupFinder, c.Tool == Finder);
        EXPECT_EQ(role == TLProcessRole::prHash, c.Tool == Hash);
    }
}

TEST(Roles, NewSkipsTheSingleInstanceCheckOnlyAsArgumentOne)
{
    // With RunOnce off there is no check whatever the arguments are. With it on, "-New" in any
    // letter case turns the check off, but only as argument 1: after "-TLLeft /tmp" it has no
    // effect.
    struct TCase
    {
        QStringList Args;
        bool RunOnce;
        bool Check;
    } cases[] = {
        {{}, true, true},
        {{}, false, false},
        {{"-New"}, true, false},
        {{"-new", "-TLLeft", "/tmp"}, true, false},
        {{"-TLLeft", "/tmp", "-New"}, true, true},
        {{"-TLLeft", "/tmp"}, false, false},
    };
    for (const TCase &c : cases) {
        QStringList argv{QStringLiteral("p")};
        argv << c.Args;
        EXPECT_EQ(TLNeedsSingleInstanceCheck(TLArgumentTokens(argv), c.RunOnce), c.Check)
            << c.Args.join(u' ').toStdString() << " RunOnce=" << c.RunOnce;
    }
}

class Startup : public ::testing::Test
{
protected:
    QTemporaryDir FDir;
    // Ends with a slash because the file names are appended to it directly.
    QString Folder() const { return FDir.path() + u'/'; }
    QString MainIni() const { return Folder() + QStringLiteral("Trovelander.ini"); }
    // TLStartupLanguageID is given only the folder, so this name has to be the one it looks for
    // there.
    QString Installer() const { return Folder() + QStringLiteral("Installer.ini"); }
};

// The installer's German gives 1031 on the first call, which also deletes the file. The second
// call returns 1036, which shows that the first one did not write its language into the main ini.
TEST_F(Startup, InstallerLanguageOverridesTheIniOnceAndIsDeleted)
{
    ASSERT_TRUE(WriteFile(MainIni(), "[General]\nLanguageID=1036\nRunOnce=1\n"));
    ASSERT_TRUE(WriteFile(Installer(), "[General]\nLanguageName=German\n"));
    EXPECT_EQ(TLStartupLanguageID(Folder(), MainIni()), 1031u);
    EXPECT_FALSE(QFile::exists(Installer())) << "the hand-over applies to one start only";
    EXPECT_EQ(TLStartupLanguageID(Folder(), MainIni()), 1036u) << "the next start takes the main ini";
    EXPECT_TRUE(TLReadRunOnce(MainIni()));
}

TEST_F(Startup, LanguageChoiceCases)
{
    // An installer name that is unknown, wrongly cased or outside [General] counts as none, and
    // the main ini decides. A main ini that is missing, or holds 0 or a negative number, gives
    // English, 1033.
    struct TCase
    {
        const char *Installer; // nullptr: no file
        const char *MainIni;   // nullptr: no file
        uint32_t Expected;
    } cases[] = {
        {nullptr, nullptr, 1033},
        {nullptr, "[General]\nLanguageID=0\n", 1033},
        {nullptr, "[General]\nLanguageID=1049\n", 1049},
        {nullptr, "[General]\nLanguageID=-5\n", 1033},                              // no language: English
        {"[General]\nLanguageName=german\n", "[General]\nLanguageID=1036\n", 1036}, // case counts
        {"[General]\nLanguageName=Deutsch\n", nullptr, 1033},
        {"[General]\n", "[General]\nLanguageID=1040\n", 1040},
        {"[Other]\nLanguageName=Spanish\n", nullptr, 1033},
        {"[General]\nLanguageName=ChineseSimplified\n", "[General]\nLanguageID=0\n", 2052},
        {"\xff\xfe\xff\xd8garbage", "[General]\nLanguageID=1045\n", 1045},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Installer ? c.Installer : "-") + " / " + (c.MainIni ? c.MainIni : "-"));
        // All rows share one folder, so the previous row's main ini must go first. The installer
        // file needs no such step, as the check at the end of each row expects it to be gone.
        QFile::remove(MainIni());
        if (c.MainIni) {
            ASSERT_TRUE(WriteFile(MainIni(), c.MainIni));
        }
        if (c.Installer) {
            ASSERT_TRUE(WriteFile(Installer(), c.Installer));
        }
        EXPECT_EQ(TLStartupLanguageID(Folder(), MainIni()), c.Expected);
        // The file is deleted even when it named no usable language, as with the garbage row,
        // where 1045 comes from the main ini.
        EXPECT_FALSE(QFile::exists(Installer()));
    }
    // The main ini left by the last row has no RunOnce key; that and a missing file both read as
    // false.
    EXPECT_FALSE(TLReadRunOnce(MainIni()));
    EXPECT_FALSE(TLReadRunOnce(Folder() + QStringLiteral("missing.ini")));
}

// 0 means that the name is no language. Letter case and spaces count, so "german" gives 0, which
// is why the lower-case row in LanguageChoiceCases ends with the main ini's 1036.
TEST(InstallerLanguage, NamesAreExact)
{
    const std::pair<const char *, uint32_t> names[] = {
        {"Arabic", 1025},
        {"ChineseSimplified", 2052},
        {"Czech", 1029},
        {"Danish", 1030},
        {"Dutch", 1043},
        {"English", 1033},
        {"French", 1036},
        {"German", 1031},
        {"Hungarian", 1038},
        {"Italian", 1040},
        {"Japanese", 1041},
        {"Korean", 1042},
        {"Polish", 1045},
        {"Russian", 1049},
        {"Slovak", 1051},
        {"Spanish", 1034},
        {"Slovenian", 1060},
        {"Swedish", 1053},
        {"german", 0},
        {"GERMAN", 0},
        {" German", 0},
        {"Chinese", 0},
        {"", 0},
    };
    for (const auto &n : names)
        EXPECT_EQ(uint32_t(TLLanguageIDFromName(QString::fromLatin1(n.first))), n.second) << n.first;
}

} // namespace
