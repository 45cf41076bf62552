/*
 * Checks the freedesktop readers and writers behind TLXdg.h: splitting Exec lines, naming MIME
 * types, reading glob files, and finding, listing and setting the applications for a type. The
 * type tests run against the installed shared MIME database and compare with QMimeDatabase as the
 * reference, so their expectations follow the system they run on. The application tests build a
 * small desktop tree in a temporary folder, point the XDG lookups at it before the first call,
 * write entries and lists there, and then query. Some tests write more files between queries, so
 * the code under test has to notice changes on disk within one process.
 */
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <QMimeDatabase>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

TEST(Xdg, SplitExecFollowsDesktopEntryQuoting)
{
    EXPECT_EQ(XdgSplitExec(QStringLiteral("gedit %U")), (QStringList{"gedit", "%U"}));
    // Without the C++ escaping the input reads "/opt/My App/bin" --x "a \"q\" b" %f. Quotes group
    // words and vanish, a backslash before a quote leaves a plain quote, and field codes such as
    // %f come back unexpanded.
    EXPECT_EQ(XdgSplitExec(QStringLiteral("\"/opt/My App/bin\" --x \"a \\\"q\\\" b\" %f")),
              (QStringList{"/opt/My App/bin", "--x", "a \"q\" b", "%f"}));
    // A quoted empty string is an argument of its own and must survive the split, whereas a null
    // line gives no arguments at all.
    EXPECT_EQ(XdgSplitExec(QStringLiteral("prog \"\"")), (QStringList{"prog", ""}));
    EXPECT_TRUE(XdgSplitExec(QString()).isEmpty());
}

TEST(Xdg, TypeNamesComeFromTheMimeDatabase)
{
    EXPECT_EQ(XdgMimeTypeForFileName(QStringLiteral("a.txt")), QStringLiteral("text/plain"));
    // A name that no glob matches gets application/octet-stream, the database's default type, and
    // not an empty string.
    EXPECT_EQ(XdgMimeTypeForFileName(QStringLiteral("noext")), QStringLiteral("application/octet-stream"));
    // The texts depend on the language of the system, so only their presence is checked.
    EXPECT_FALSE(XdgMimeTypeComment(QStringLiteral("text/plain")).isEmpty());
    EXPECT_FALSE(XdgFolderTypeName().isEmpty());
}

// Names shaped after every glob of the database, each with several stems and
// in several cases, plus names no glob foresees: the type of each is the one
// the database gives when asked for that name alone, whatever names came
// before it.
TEST(Xdg, EveryGlobsNamesGetTheDatabasesType)
{
    const QMimeDatabase db;
    QStringList names = {"Makefile",   "makefile", "Makefile.am", "README",      "README.md", "readme.txt",
                         "foo.tar.gz", "x.TAR.GZ", "a.C",         "a.c",         "b.c",       "core",
                         "file.1",     "file.9",   "ChangeLog",   ".bashrc",     "x.bashrc",  "noext",
                         "a.b.c",      "file.PNG", "file.png",    "file.txt~",   "a.txt.bak", "Some File.mp3",
                         "..",         ".",        "a.",          ".hidden.txt", "x.desktop", "CMakeLists.txt"};
    // Turns a glob into a name it should match: a star becomes the stem, a question mark becomes
    // q, and a bracket set becomes its first character. For example, "*.r[0-9]" with the stem "a"
    // gives "a.r0".
    auto fill = [](QString glob, const QString &stem) {
        QString out;
        for (qsizetype i = 0; i < glob.size(); ++i) {
            if (glob[i] == u'*') {
                out += stem;
            } else if (glob[i] == u'?') {
                out += u'q';
            } else if (glob[i] == u'[') {
                // An empty or unclosed set gives x. Setting i to the closing bracket lets the loop
                // step past the set; with no closing bracket, i becomes the size and the loop
                // ends.
                const qsizetype end = glob.indexOf(u']', i + 1);
                out += end > i + 1 ? glob[i + 1] : u'x';
                i = end < 0 ? glob.size() : end;
            } else {
                out += glob[i];
            }
        }
        return out;
    };
    for (const QMimeType &t : db.allMimeTypes())
        for (const QString &glob : t.globPatterns())
            for (const QString &stem : {QStringLiteral("a"), QStringLiteral("Other Name"), QStringLiteral("x.y")}) {
                const QString name = fill(glob, stem);
                // The upper-case form tests globs with and without case sensitivity. The leading z
                // makes a near miss of globs without a star in front: "makefile" becomes
                // "zmakefile", while "a.txt" still matches as "za.txt".
                names << name << name.toUpper() << u'z' + name;
            }
    int checked = 0;
    for (const QString &name : names) {
        // A slash would make the name a path, and this test is about bare file names.
        if (name.contains(u'/') || name.isEmpty())
            continue;
        EXPECT_EQ(XdgMimeTypeForFileName(name), db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name())
            << qPrintable(name);
        ++checked;
    }
    // Guards against passing on an empty database. Each glob adds nine names (three stems in three
    // forms) to the 30 fixed ones, so about 110 globs are enough.
    EXPECT_GT(checked, 1000);
}

// The name filter is built from the glob files update-mime-database writes,
// not by asking every type for its globs (one XML file each): every glob of
// every type must be found there, or a name could get a wrong type. The
// files write globs that ignore case in lower case; the filter is blind to
// case as well.
TEST(Xdg, TheGlobFilesHoldEveryGlobOfTheDatabase)
{
    QStringList globs, types;
    // The two lists run in parallel: types[i] is the type that globs[i] belongs to. The sizes must
    // agree before they are indexed together.
    ASSERT_TRUE(XdgReadMimeGlobFiles(globs, &types));
    ASSERT_EQ(globs.size(), types.size());
    QSet<QString> read;
    // Type and glob form one key, such as "text/plain *.txt", so a glob listed under the wrong
    // type counts as missing. Both sides are lowered because the files and the database may differ
    // in case.
    for (qsizetype i = 0; i < globs.size(); ++i)
        read.insert(types.at(i) + u' ' + globs.at(i).toLower());
    const QMimeDatabase db;
    int checked = 0;
    for (const QMimeType &t : db.allMimeTypes())
        for (const QString &glob : t.globPatterns()) {
            EXPECT_TRUE(read.contains(t.name() + u' ' + glob.toLower())) << qPrintable(t.name() + u' ' + glob);
            ++checked;
        }
    EXPECT_GT(checked, 500);
}

// A user's own database folder counts beside the system's, both file forms
// are read (flags and removal marks are no globs), and a folder holding only
// the XML sources leaves the answer to the database.
TEST(Xdg, GlobFilesOfEveryDatabaseFolderAreRead)
{
    QTemporaryDir tmp;
    const QString user = tmp.path() + QStringLiteral("/user");
    const QString system = tmp.path() + QStringLiteral("/system");
    QDir().mkpath(user + QStringLiteral("/mime"));
    QDir().mkpath(system + QStringLiteral("/mime"));
    // The globs2 form is weight:type:glob with optional flags after another colon, so "cs" in the
    // first entry is a flag. The older globs form used for the system folder has only type:glob.
    ASSERT_TRUE(WriteFile(user + QStringLiteral("/mime/globs2"),
                          "# comment\n50:text/x-mine:mine.*:cs\n40:text/x-mine:*.mine\n"
                          "50:text/x-gone:__NOGLOBS__\n"));
    ASSERT_TRUE(WriteFile(system + QStringLiteral("/mime/globs"), "text/x-old:Old*File\n"));
    // Set before the read, and held in named objects because a temporary would be destroyed at the
    // end of its own statement.
    const TScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(user));
    const TScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(system));
    QStringList globs, types;
    ASSERT_TRUE(XdgReadMimeGlobFiles(globs, &types));
    ASSERT_EQ(types.size(), globs.size());
    EXPECT_EQ(types.at(globs.indexOf(QStringLiteral("*.mine"))), QStringLiteral("text/x-mine"));
    EXPECT_EQ(types.at(globs.indexOf(QStringLiteral("Old*File"))), QStringLiteral("text/x-old"));
    EXPECT_TRUE(globs.contains(QStringLiteral("mine.*")));
    EXPECT_TRUE(globs.contains(QStringLiteral("*.mine")));
    EXPECT_TRUE(globs.contains(QStringLiteral("Old*File")));
    EXPECT_FALSE(globs.contains(QStringLiteral("__NOGLOBS__")));
    EXPECT_FALSE(globs.contains(QStringLiteral("cs")));

    // The system folder now has sources but no glob file. The whole read must fail although the
    // user's globs2 is still there, since a partial list would miss globs. The list of types is
    // optional and left out here.
    QDir().mkpath(system + QStringLiteral("/mime/packages"));
    QFile::remove(system + QStringLiteral("/mime/globs"));
    globs.clear();
    EXPECT_FALSE(XdgReadMimeGlobFiles(globs));
}

// Gives each test its own desktop tree. Home is declared after Tmp and so is destroyed first,
// while the folder still exists.
class XdgApps : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;
    void SetUp() override { Home = std::make_unique<TScopedXdgHome>(Tmp.path()); }
    QString Apps() const { return Tmp.path() + QStringLiteral("/usr/share/applications"); }
    QString UserApps() const { return Tmp.path() + QStringLiteral("/home/.local/share/applications"); }
    // Writes an entry whose group header and Type are already there, so the body starts with
    // further keys. The assertion inside only leaves this helper; the calling test goes on after a
    // failure.
    void Desktop(const QString &dir, const QString &id, const QByteArray &body)
    {
        QDir().mkpath(dir);
        ASSERT_TRUE(WriteFile(dir + u'/' + id, "[Desktop Entry]\nType=Application\n" + body));
    }
};

TEST_F(XdgApps, DefaultsComeFromMimeappsThenTheCache)
{
    Desktop(Apps(), QStringLiteral("viewer.desktop"),
            "Name=Viewer\nName[de]=Betrachter\nExec=/bin/true %f\nIcon=viewer\n");
    Desktop(Apps(), QStringLiteral("editor.desktop"), "Name=Editor\nExec=sh -c true\n");
    // Neither entry has a MimeType key, so the cache alone links them to types. For image/png it
    // names an id without a file first, which must be skipped in favour of viewer.desktop.
    ASSERT_TRUE(WriteFile(Apps() + QStringLiteral("/mimeinfo.cache"),
                          "[MIME Cache]\ntext/plain=viewer.desktop;\nimage/png=missing.desktop;viewer.desktop;\n"));
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("text/plain")), QStringLiteral("viewer.desktop"));
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("image/png")), QStringLiteral("viewer.desktop"));
    // text/x-csrc inherits from text/plain
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("text/x-csrc")), QStringLiteral("viewer.desktop"));
    EXPECT_TRUE(XdgDefaultApplicationId(QStringLiteral("application/x-nothing-here")).isEmpty());

    // The user's list now outranks the cache for text/plain. Its first id has no file, so the
    // second one wins instead of the lookup falling back to viewer.desktop.
    ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/home/.config/mimeapps.list"),
                          "[Default Applications]\ntext/plain=gone.desktop;editor.desktop\n"));
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("text/plain")), QStringLiteral("editor.desktop"));

    TXdgDesktopEntry e;
    ASSERT_TRUE(XdgReadDesktopEntry(XdgFindDesktopFile(QStringLiteral("viewer.desktop")), e));
    EXPECT_EQ(e.Icon, QStringLiteral("viewer"));
    EXPECT_EQ(XdgExecProgramPath(e.Exec), QStringLiteral("/bin/true"));
    // A bare program name is searched for, and where sh lives varies, so only a non-empty result
    // is asked for.
    EXPECT_FALSE(XdgExecProgramPath(QStringLiteral("sh -c true")).isEmpty());
    EXPECT_TRUE(XdgExecProgramPath(QStringLiteral("no-such-program-xyz %f")).isEmpty());
}

TEST_F(XdgApps, VendorPrefixedIdsLiveInSubfolders)
{
    // A dash in an id can stand for a folder separator: kde4-tool.desktop is found as
    // kde4/tool.desktop below the applications folder.
    Desktop(UserApps() + QStringLiteral("/kde4"), QStringLiteral("tool.desktop"), "Name=Tool\nExec=true\n");
    EXPECT_EQ(XdgFindDesktopFile(QStringLiteral("kde4-tool.desktop")),
              UserApps() + QStringLiteral("/kde4/tool.desktop"));
    EXPECT_TRUE(XdgFindDesktopFile(QStringLiteral("../escape.desktop")).isEmpty());
}

TEST(Xdg, MimeTypeParentsAreTheDeclaredOnesOnly)
{
    // The type itself comes first, followed by its parents.
    EXPECT_EQ(XdgMimeTypeAndParents(QStringLiteral("text/x-csrc")), (QStringList{"text/x-csrc", "text/plain"}));
    // No implicit application/octet-stream: applications for any file do
    // not show up for every text file.
    EXPECT_EQ(XdgMimeTypeAndParents(QStringLiteral("text/plain")), (QStringList{"text/plain"}));
    // Aliases resolve first.
    EXPECT_EQ(XdgMimeTypeAndParents(QStringLiteral("application/acrobat")).value(0), QStringLiteral("application/pdf"));
}

TEST_F(XdgApps, RunnableApplicationsFollowTheDesktopRules)
{
    // Exists but must not count as a program; the last check of this test uses it.
    ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/noexec"), "#!/bin/sh\n"));
    struct Case
    {
        const char *Body;
        bool Runnable;
    } cases[] = {
        {"Name=A\nExec=true %f\n", true},
        {"Name=A\nExec=true\nNoDisplay=true\n", true},
        {"Name=A\nExec=true\nHidden=true\n", false},
        {"Name=A\nExec=true\nTryExec=no-such-program-tl\n", false},
        {"Name=A\nExec=true\nTryExec=sh\n", true},
        {"Name=A\nExec=no-such-program-tl %f\n", false},
        {"Name=A\n", false},
    };
    // Each round rewrites the same file, so an answer remembered from the round before would fail.
    // Reading succeeds even for hidden entries and those without Exec; only
    // XdgIsRunnableApplication turns them down. NoDisplay does not make an entry unrunnable.
    for (const Case &c : cases) {
        Desktop(Apps(), QStringLiteral("case.desktop"), c.Body);
        TXdgDesktopEntry e;
        ASSERT_TRUE(XdgReadApplication(QStringLiteral("case.desktop"), e));
        EXPECT_EQ(XdgIsRunnableApplication(e), c.Runnable) << c.Body;
    }
    TXdgDesktopEntry e;
    ASSERT_TRUE(WriteFile(Apps() + QStringLiteral("/link.desktop"), "[Desktop Entry]\nType=Link\nName=L\nURL=x\n"));
    ASSERT_TRUE(XdgReadApplication(QStringLiteral("link.desktop"), e));
    EXPECT_FALSE(XdgIsRunnableApplication(e));
    // An absolute program must be executable.
    e.Type = QStringLiteral("Application");
    // With Type changed to Application, the link's own reason for refusal is gone, so the result
    // now hangs on Exec.
    e.Exec = Tmp.path() + QStringLiteral("/noexec %f");
    EXPECT_FALSE(XdgIsRunnableApplication(e));
}

TEST_F(XdgApps, ApplicationsOfATypeMatchGioWithMaskingAndUnindexedFolders)
{
    // System folder with a cache; the user's copy of "over" no longer
    // handles text and masks the system one; the user's folder has no cache,
    // so its entries' MimeType keys count.
    Desktop(Apps(), QStringLiteral("sys.desktop"), "Name=Sys\nExec=true %f\nMimeType=text/plain;\n");
    Desktop(Apps(), QStringLiteral("over.desktop"), "Name=Over\nExec=true %f\nMimeType=text/plain;\n");
    Desktop(Apps() + QStringLiteral("/vendor"), QStringLiteral("nested.desktop"),
            "Name=Nested\nExec=true %f\nMimeType=text/plain;\n");
    // Writes mimeinfo.cache for the system folder, so it has to run after the system entries exist
    // and before the user's copy is added. The tool must be installed for this test to pass.
    ASSERT_EQ(testsupport::Run(QStringLiteral("update-desktop-database"), {Apps()}).ExitCode, 0);
    Desktop(UserApps(), QStringLiteral("over.desktop"), "Name=Over\nExec=true %f\n");
    TScopedEnv desktop("XDG_CURRENT_DESKTOP", QByteArray());

    // Receives how many ids at the front handle the type itself rather than a parent. Starting at
    // -1 shows whether it was set.
    int recommended = -1;
    const QStringList ids = XdgApplicationsForMimeType(QStringLiteral("text/plain"), &recommended);
    EXPECT_EQ(ids, (QStringList{"sys.desktop", "vendor-nested.desktop"}));
    EXPECT_EQ(recommended, 2);
    // GIO serves as a second implementation to compare with. The tab and newline around the id
    // make the match cover a whole output line.
    const TRunResult gio =
        testsupport::Run(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("text/plain")});
    for (const QString &id : ids)
        EXPECT_TRUE(gio.StdOut.contains("\t" + id.toUtf8() + "\n")) << gio.StdOut.constData();
    EXPECT_FALSE(gio.StdOut.contains("over.desktop")) << gio.StdOut.constData();

    Desktop(UserApps(), QStringLiteral("mine.desktop"), "Name=Mine\nExec=true %f\nMimeType=text/plain;\n");
    EXPECT_TRUE(XdgApplicationsForMimeType(QStringLiteral("text/plain")).contains(QStringLiteral("mine.desktop")));
    // Parent types come after the type's own applications.
    const QStringList c = XdgApplicationsForMimeType(QStringLiteral("text/x-csrc"), &recommended);
    // No entry names text/x-csrc, so every id found comes through its parent text/plain and none
    // is recommended.
    EXPECT_EQ(recommended, 0);
    EXPECT_TRUE(c.contains(QStringLiteral("sys.desktop")));

    // Without a type to filter by, over.desktop is back, but once only: the user's copy and the
    // system's share one id. Sorting takes the folder order out of the comparison.
    QStringList all;
    for (const TXdgDesktopEntry &e : XdgAllApplications())
        all << e.Id;
    all.sort();
    EXPECT_EQ(all, (QStringList{"mine.desktop", "over.desktop", "sys.desktop", "vendor-nested.desktop"}));
}

TEST_F(XdgApps, SettingTheDefaultKeepsTheRestOfTheUsersFile)
{
    const QString list = Tmp.path() + QStringLiteral("/home/.config/mimeapps.list");
    // The application about to become the default is listed as removed for the same type, and
    // there is no group of added associations yet.
    ASSERT_TRUE(WriteFile(list, "# mine\n[Default Applications]\nimage/png=viewer.desktop\ntext/plain=old.desktop\n\n"
                                "[Removed Associations]\ntext/plain=editor.desktop;other.desktop;\n\n[Other]\nk=v\n"));
    // One call makes three edits: it replaces the default, adds the application to the added
    // associations, creating that group, and takes it out of the removed ones while other.desktop
    // stays.
    ASSERT_TRUE(XdgSetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("editor.desktop")));
    const auto defaults = XdgReadKeyFileGroup(list, QStringLiteral("Default Applications"));
    EXPECT_EQ(defaults.value(QStringLiteral("text/plain")), QStringLiteral("editor.desktop"));
    EXPECT_EQ(defaults.value(QStringLiteral("image/png")), QStringLiteral("viewer.desktop"));
    EXPECT_EQ(XdgReadKeyFileGroup(list, QStringLiteral("Added Associations")).value(QStringLiteral("text/plain")),
              QStringLiteral("editor.desktop;"));
    EXPECT_EQ(XdgReadKeyFileGroup(list, QStringLiteral("Removed Associations")).value(QStringLiteral("text/plain")),
              QStringLiteral("other.desktop;"));
    EXPECT_EQ(XdgReadKeyFileGroup(list, QStringLiteral("Other")).value(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_TRUE(ReadFile(list).startsWith("# mine\n"));

    // A new file; ids that would break the file are refused.
    QFile::remove(list);
    ASSERT_TRUE(XdgSetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("a.desktop")));
    EXPECT_EQ(XdgReadKeyFileGroup(list, QStringLiteral("Default Applications")).value(QStringLiteral("text/plain")),
              QStringLiteral("a.desktop"));
    // A line break in an id would start a line of its own, here a new group [x]; a slash would
    // make the id a path.
    EXPECT_FALSE(XdgSetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("a\n[x]")));
    EXPECT_FALSE(XdgSetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("../a.desktop")));
    QDir dir(Tmp.path() + QStringLiteral("/home/.config"));
    EXPECT_EQ(dir.entryList(QDir::Files), QStringList{"mimeapps.list"}); // no temporary left
}

} // namespace
