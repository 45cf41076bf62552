/*
 * Checks how application ids, package-style names and menu names become the path of an executable,
 * and how the list of installed applications is built. The two parsers are tested on plain
 * strings. The other tests lay out programs and desktop entries through TAppsFixture, then ask the
 * resolver or the applications list about them. The name list and the applications list keep what
 * they have read, so entries must be written before the first lookup or Populate, or the list must
 * be read again.
 */
#include "launcher/uAppIdentity.h"
#include "launcher/uAppsFolder.h"

#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The result is true when at least one character stands before the first "!". Otherwise the family
// receives the whole input and the id is emptied. In a!b!c the second "!" stays in the id, giving
// a and b!c.
TEST(AppIdentity, ParseAumidSplitsAtTheFirstBang)
{
    struct TCase
    {
        const char *In;
        bool Ok;
        const char *Family;
        const char *AppId;
    };
    const TCase cases[] = {
        {"org.example.Editor.desktop", false, "org.example.Editor.desktop", ""},
        {"Vendor.App_8wekyb3d8bbwe!App", true, "Vendor.App_8wekyb3d8bbwe", "App"},
        {"!App", false, "!App", ""},
        {"a!b!c", true, "a", "b!c"},
        {"fam!", true, "fam", ""},
        {"", false, "", ""},
    };
    for (const TCase &c : cases) {
        // Both outputs start as junk, so the rows that expect false also prove that they are
        // overwritten on failure.
        QString family = QStringLiteral("junk"), appId = QStringLiteral("junk");
        EXPECT_EQ(ParseAumid(QString::fromUtf8(c.In), family, appId), c.Ok) << c.In;
        EXPECT_EQ(family, QString::fromUtf8(c.Family)) << c.In;
        EXPECT_EQ(appId, QString::fromUtf8(c.AppId)) << c.In;
    }
}

// The name is taken apart at its dots, and the part with exe in it comes back joined to the part
// before it: Microsoft.Office.WINWORD.EXE.15 gives WINWORD.EXE. The part need not be exe alone, as
// b.notepadexe shows, and its letter case is kept. Without such a part the result is empty.
TEST(AppIdentity, OfficeStyleNamesGiveTheExecutableName)
{
    const QPair<const char *, const char *> cases[] = {
        {"Microsoft.Office.WINWORD.EXE.15", "WINWORD.EXE"},
        {"Vendor.Product.tool.exe", "tool.exe"},
        {"EXE.Vendor.App", ""}, // the first part never counts
        {"a.b.notepadexe.c", "b.notepadexe"},
        {"plain", ""},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ExtractExeFromOfficeStyle(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Every source of the resolution over one fixture of installed applications.
TEST(AppIdentity, NamesResolveThroughTheDesktopsApplications)
{
    TAppsFixture fx;
    // The folder name holds a space, so the Exec line below has to quote this path to keep it one
    // word.
    const QString editor = fx.Program(QStringLiteral("My Editor/editor"));
    const QString editor2 = fx.Program(QStringLiteral("editor2"));
    const QString viewer = fx.Program(QStringLiteral("viewer"));
    const QString helper = fx.Program(QStringLiteral("helper"));
    const QString office = fx.Program(QStringLiteral("tool.EXE"));
    // Quoted program with field codes; an action of its own.
    fx.Entry(
        fx.SystemApps(), QStringLiteral("org.example.Editor.desktop"),
        "Type=Application\nName=Editor\nExec=\"" + editor.toUtf8() +
            "\" --new %F\nActions=new-window;\n\n[Desktop Action new-window]\nName=New\nExec=helper --window %u\n");
    // The user's copy of an id hides the system one.
    fx.Entry(fx.SystemApps(), QStringLiteral("viewer.desktop"), "Type=Application\nName=Viewer\nExec=editor2\n");
    // The two copies start different programs, so the answer viewer instead of editor2 tells which
    // file was used.
    fx.Entry(fx.UserApps(), QStringLiteral("viewer.desktop"), "Type=Application\nName=Viewer\nExec=viewer %f\n");
    // TryExec names the program; a missing one means "not installed".
    fx.Entry(fx.SystemApps(), QStringLiteral("vendor/tried.desktop"),
             "Type=Application\nName=Tried Program\nTryExec=helper\nExec=env X=1 helper\n");
    // Exec names an installed program here, so the missing TryExec alone decides.
    fx.Entry(fx.SystemApps(), QStringLiteral("gone.desktop"),
             "Type=Application\nName=Gone\nTryExec=no-such-program-here\nExec=viewer\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("hidden.desktop"),
             "Type=Application\nName=Hidden\nHidden=true\nExec=viewer\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("hiddenmenu.desktop"),
             "Type=Application\nName=Menu Hidden\nNoDisplay=true\nExec=editor2\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("link.desktop"), "Type=Link\nName=Link\nURL=https://example.org\n");
    // An earlier test may have filled the name list; dropping it makes the lookups below read this
    // fixture's entries.
    ForgetStartMenuShortcuts();

    // Paired below with the name Editor, which an entry also carries. Getting this path back shows
    // that an existing path is taken before the name is looked at.
    const QString existing = fx.Root() + QStringLiteral("/bin");
    struct TCase
    {
        QString FullPath, DisplayName, Expected;
    };
    // The full path is tried first, then the display name, and when both fail the full path comes
    // back unchanged. A missing program ends differently by road: the id gone.desktop is returned
    // as given, while the name Gone yields the full path of its desktop file.
    const TCase cases[] = {
        {existing, QStringLiteral("Editor"), existing},                               // an existing path stays
        {QStringLiteral("org.example.Editor.desktop"), QString(), editor},            // desktop-file id
        {QStringLiteral("org.example.Editor.desktop!new-window"), QString(), helper}, // its action
        {QStringLiteral("org.example.Editor.desktop!NEW-WINDOW"), QString(), helper}, // letter case ignored
        {QStringLiteral("org.example.Editor.desktop!nothing"), QStringLiteral("viewer"),
         viewer},                                                                        // unknown action: by name
        {QStringLiteral("viewer.desktop"), QString(), viewer},                           // the user's entry wins
        {QStringLiteral("vendor-tried.desktop"), QString(), helper},                     // sub-folder id, TryExec
        {QStringLiteral("gone.desktop"), QString(), QStringLiteral("gone.desktop")},     // not installed
        {QStringLiteral("hidden.desktop"), QString(), QStringLiteral("hidden.desktop")}, // deleted entry
        {QStringLiteral("hiddenmenu.desktop"), QString(), editor2}, // out of menus, still installed
        {QStringLiteral("!viewer.desktop"), QString(), QStringLiteral("!viewer.desktop")}, // "!" first: no id
        {QStringLiteral("some alias"), QStringLiteral("tried program"), helper},           // Name=, any case
        {QStringLiteral("some alias"), QStringLiteral("Gone"), fx.SystemApps() + QStringLiteral("/gone.desktop")},
        {QStringLiteral("Vendor.Product.tool.EXE.15"), QString(), office}, // searched in PATH
        {QStringLiteral("Vendor.Product.absent.EXE.15"), QString(), QStringLiteral("Vendor.Product.absent.EXE.15")},
        {QStringLiteral("nothing at all"), QStringLiteral("No Such Name"), QStringLiteral("nothing at all")},
        {QString(), QString(), QString()},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ResolveAliasesToExecutable(nullptr, c.FullPath, c.DisplayName), c.Expected)
            << qPrintable(c.FullPath) << " / " << qPrintable(c.DisplayName);
}

// The name list is read once: an application installed later is not seen
// until it is forgotten, and a name in both folders is the user's.
TEST(AppIdentity, NameListIsReadOnceTheUsersFolderFirst)
{
    TAppsFixture fx;
    const QString mine = fx.Program(QStringLiteral("mine"));
    const QString theirs = fx.Program(QStringLiteral("theirs"));
    // The ids differ, so neither entry hides the other and the folder order must settle the shared
    // name. The system file also sorts first by file name, so plain alphabetical order would give
    // theirs.
    fx.Entry(fx.SystemApps(), QStringLiteral("a.desktop"), "Type=Application\nName=Same Name\nExec=theirs\n");
    fx.Entry(fx.UserApps(), QStringLiteral("b.desktop"), "Type=Application\nName=Same Name\nExec=mine\n");
    ForgetStartMenuShortcuts();
    // This lookup fills the list, so it has to come before late.desktop is written.
    EXPECT_EQ(StartMenuShortcutTarget(QStringLiteral("same name")), mine);
    fx.Entry(fx.SystemApps(), QStringLiteral("late.desktop"), "Type=Application\nName=Late\nExec=theirs\n");
    // A name that is not in the list gives an empty string.
    EXPECT_EQ(StartMenuShortcutTarget(QStringLiteral("Late")), QString());
    ForgetStartMenuShortcuts();
    EXPECT_EQ(StartMenuShortcutTarget(QStringLiteral("Late")), theirs);
}

// Entries with NoDisplay, Hidden, a missing TryExec program or a type other than Application stay
// out. A missing Exec program does not remove an entry, which is why Beta is listed. The user's
// folder comes first, so Zeta stands before Alpha, and its zeta.desktop hides the system's.
TEST(AppsFolder, ListsMenuApplicationsInFolderOrderWithResolvedPaths)
{
    TAppsFixture fx;
    const QString editor = fx.Program(QStringLiteral("editor"));
    const QString viewer = fx.Program(QStringLiteral("viewer"));
    fx.Entry(fx.UserApps(), QStringLiteral("zeta.desktop"), "Type=Application\nName=Zeta\nExec=viewer %f\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("alpha.desktop"),
             "Type=Application\nName=Alpha\nComment=Edits\nExec=editor %U\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("zeta.desktop"), "Type=Application\nName=System Zeta\nExec=editor\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("kde/beta.desktop"), "Type=Application\nName=Beta\nExec=no-such-prog-x\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("nodisplay.desktop"),
             "Type=Application\nName=ND\nNoDisplay=true\nExec=editor\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("hidden.desktop"), "Type=Application\nName=H\nHidden=true\nExec=editor\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("tryexec.desktop"),
             "Type=Application\nName=T\nTryExec=no-such-prog-y\nExec=editor\n");
    fx.Entry(fx.SystemApps(), QStringLiteral("dir.desktop"), "Type=Directory\nName=Dir\n");

    TTLAppsFolder *apps = TTLAppsFolder::Instance();
    apps->Populate();
    QStringList ids, names, paths;
    for (qsizetype i = 0; i < apps->Count(); ++i) {
        ids << apps->DesktopId(i);
        names << apps->Items(i)->DisplayName;
        paths << apps->Items(i)->FullPath();
        EXPECT_EQ(apps->Items(i)->IndexInList, i);
        EXPECT_TRUE(apps->Items(i)->IsFileSystem);
        EXPECT_EQ(apps->Items(i)->ImageIndex, -1);
        EXPECT_TRUE(apps->Items(i)->HasFullID());
    }
    // The sub-folder becomes part of the id with a dash for the slash: kde/beta.desktop is
    // kde-beta.desktop.
    EXPECT_EQ(ids, (QStringList{"zeta.desktop", "alpha.desktop", "kde-beta.desktop"}));
    EXPECT_EQ(names, (QStringList{"Zeta", "Alpha", "Beta"}));
    // An entry whose program is not found is known by its desktop file.
    EXPECT_EQ(paths, (QStringList{viewer, editor, fx.SystemApps() + QStringLiteral("/kde/beta.desktop")}));
    // Find data of the resolved executable.
    EXPECT_EQ(apps->Items(1)->FileData.cFileName, QStringLiteral("editor"));
    // The tip text is the entry's Comment line.
    EXPECT_EQ(apps->Items(1)->Details().sInfoTip, QStringLiteral("Edits"));

    // A second Instance answers the same list without reading again.
    fx.Entry(fx.SystemApps(), QStringLiteral("late.desktop"), "Type=Application\nName=Late\nExec=editor\n");
    EXPECT_EQ(TTLAppsFolder::Instance(), apps);
    EXPECT_EQ(apps->Count(), 3);
    // Populate replaces the list instead of adding to it: the count goes from 3 to 4, not to 7.
    apps->Populate();
    EXPECT_EQ(apps->Count(), 4);
    // The instance outlives this test, while its items name files in the fixture's folder, so the
    // list is emptied before the fixture goes.
    apps->Clear();
}

} // namespace
