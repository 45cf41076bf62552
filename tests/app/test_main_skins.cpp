// Skins and the window title of the real main window: a skin change over both
// panes and a search page, the Themes menu, a skin loaded from disk with its
// copy in the per-user folder, the immersive switch, and the caption.
#include "test_main_view_fixture.h"

#include "app/SplashForm.h"
#include "app/frmMainSearch.h"
#include "foundation/CEVersionInfo.h"
#include "foundation/libWindowsOSFunctions.h"
#include "navigation/TLCrumbBar.h"
#include "navigation/frmShellTree.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLAppIcon.h"
#include "ui/TLAppTitle.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLSkinColours.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace TrovelanderSetting;

// Checks that a skin choice reaches the lists, crumb bars, trees, Themes menu and stored setting,
// and that captions and icons follow the portable and elevated states. Tests open a window and
// mostly trigger its commands, while hooks stand in for the file dialog and the elevation query.
// SkinFile writes an input, LoadFromDisk runs the command on it, and SkinItems and StoredTheme
// read the outcome back. The skin manager and the settings are shared by the whole process, so the
// window must be gone before TearDown resets them.
class MainSkins : public mainview::MainViewTest
{
protected:
    void SetUp() override
    {
        // The base comes first because Root, used just below, is set during its SetUp.
        MainViewTest::SetUp();
        FSavedAppData = TLAppDataPath;
        // The trailing slash matters: UserSkins appends "Skins" directly, which gives
        // Root/appdata/Skins.
        TLAppDataPath = Root + QStringLiteral("/appdata/");
        ASSERT_TRUE(QDir().mkpath(TLAppDataPath));
        FSavedShowColor = GlobalShowEncryptCompressedColor;
    }
    void TearDown() override
    {
        // The hook is static, so one left behind would decide the elevation of the next test's
        // window.
        TfrmMainGui::IsRunAsAdminForTests = nullptr;
        // Destroyed before the skin is reset below, so that change no longer reaches a live window
        // or its panes.
        Window.reset();
        // The skin manager outlives the window: the next test starts plain.
        SkinManager().SetSkin(QStringLiteral("Default"));
        GlobalShowEncryptCompressedColor = FSavedShowColor;
        TLAppDataPath = FSavedAppData;
        // The base goes last, so the settings saved here are back before it restores the ini path
        // and its own state.
        MainViewTest::TearDown();
    }
    static QString StoredTheme()
    {
        // A new ini object is made on each call, so the answer comes from the file as it is now. A
        // missing key gives an empty string.
        return TMemIniFile(TLIniFilePath).ReadString(QStringLiteral("General"), QStringLiteral("LastTheme"), QString());
    }
    // The extra text follows the Name line directly, so it must open its own section, as
    // "[Colors]\nA=1\n" does; otherwise its keys would belong to [Skin].
    QString SkinFile(const QString &fileName, const QString &skinName, const QByteArray &extra = {})
    {
        const QString path = W + QLatin1Char('/') + fileName;
        QByteArray text = "[Skin]\nName=" + skinName.toUtf8() + "\n" + extra;
        EXPECT_TRUE(testsupport::WriteFile(path, text));
        return path;
    }
    QString UserSkins() const { return TLAppDataPath + QStringLiteral("Skins"); }
    // Runs "Load from disk" with the dialog answering `chosen`.
    void LoadFromDisk(TfrmMainGui &w, const QString &chosen, QStringList *filters = nullptr, QString *folder = nullptr)
    {
        // The hook refers to this call's arguments and is therefore valid only while this function
        // runs; each load installs its own. An empty answer plays the cancelled dialog.
        w.OnOpenSkinFileForTests = [&](QFileDialog &dialog) {
            if (filters)
                *filters = dialog.nameFilters();
            if (folder)
                *folder = dialog.directory().absolutePath();
            return chosen;
        };
        // Triggering runs the command before returning, so the filters and folder are filled in
        // when the caller looks at them.
        w.Act(QStringLiteral("TLSkinFromDisk"))->trigger();
    }
    // Returns the skin names in menu order, with a star after the checked one. A missing menu
    // gives an empty list, which fails the callers' comparisons instead of crashing.
    static QStringList SkinItems(const TfrmMainGui &w)
    {
        QStringList names;
        const auto *menu = w.findChild<QMenu *>(QStringLiteral("submenuThemes"));
        if (!menu)
            return names;
        // Cutting 9 characters removes the "SkinItem_" prefix, so a checked "SkinItem_Default"
        // becomes "Default*". Entries without the prefix, such as the load command, are passed
        // over.
        for (QAction *a : menu->actions())
            if (a->objectName().startsWith(QStringLiteral("SkinItem_")))
                names << a->objectName().mid(9) + (a->isChecked() ? QStringLiteral("*") : QString());
        return names;
    }
    // Works in two stages: the list's colours are compared with the theme in force, then the crumb
    // bar and the tree are compared with the list. A wrong list colour can therefore show up as a
    // theme mismatch while the later checks still pass.
    static void ExpectSkinColours(TFrame2 *pane)
    {
        SCOPED_TRACE(pane->objectName().toStdString());
        const TListPaintColors &c = pane->ListLayer()->Colors();
        EXPECT_EQ(c.ColorWindowBackground, GetThemeColor(ccNormalBackground));
        EXPECT_EQ(c.ColorTexte, GetThemeColor(ccNormalText));
        EXPECT_EQ(c.ColorSelection, GetThemeColor(ccSelectedText));
        EXPECT_EQ(c.ColorBackgrSelection, GetThemeColor(ccSelectedBackground));
        EXPECT_EQ(c.ColorCurrTexte, GetThemeColor(ccFocusedText));
        EXPECT_EQ(c.ColorCurrBckGrTexte, GetThemeColor(ccFocusedBackground));
        EXPECT_EQ(c.ColorOdd, GetThemeColor(ccColorOdd));
        const TTLCrumbBar *crumbs = pane->CrumbBar();
        // The active caption takes the background of the focused row and the inactive one that of
        // the list, so the bar matches the rows below it.
        EXPECT_EQ(crumbs->ColorActiveCaption, ThemeColorToQColor(c.ColorCurrBckGrTexte));
        EXPECT_EQ(crumbs->ColorInactiveCaption, ThemeColorToQColor(c.ColorWindowBackground));
        EXPECT_EQ(crumbs->ColorActiveCaptionText, ThemeColorToQColor(c.ColorCurrTexte));
        EXPECT_EQ(crumbs->ColorInactiveCaptionText, ThemeColorToQColor(c.ColorTexte));
        // The bar is painted in them at once, not at its next activation.
        const QColor bar =
            crumbs->findChild<QWidget *>(QStringLiteral("MainToolbar"))->palette().color(QPalette::Window);
        // Either colour will do, because the helper runs on active and inactive panes alike.
        EXPECT_TRUE(bar == crumbs->ColorActiveCaption || bar == crumbs->ColorInactiveCaption)
            << bar.name().toStdString();
        const TframeShellTree *tree = pane->frmShellTree1.get();
        EXPECT_EQ(tree->ColorCurrTexte, ThemeColorToQColor(c.ColorCurrTexte));
        EXPECT_EQ(tree->ColorCurrFocusedBckGrTexte, ThemeColorToQColor(c.ColorCurrBckGrTexte));
        // Compared with the list and not with the theme, because the list's compressed colour also
        // depends on GlobalShowEncryptCompressedColor.
        EXPECT_EQ(tree->ColorCompressed, ThemeColorToQColor(c.ColorCompressed));
    }

    QString FSavedAppData;
    bool FSavedShowColor = false;
};

TEST_F(MainSkins, ASkinChangeReachesBothPanesAndTheSearchPageThenIsStored)
{
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    CreateSearchActions(w);
    // The right pane is made active first so that the search page opens in PcRight, where the next
    // lines look for it.
    Activate(w, w.Frame22);
    w.Act(QStringLiteral("ActSearchForShellItem"))->trigger();
    TFrame2 *searchPane = w.PcRight->currentWidget()->findChild<TFrame2 *>();
    ASSERT_NE(searchPane, nullptr);
    ASSERT_TRUE(w.PcRight->currentWidget()->objectName().contains(QStringLiteral("_TLSearch")));

    // Needed for the dark colours to reach the lists; with this switch off the theme answers with
    // other colours.
    ImmersiveSkin = true;
    // Each pane sees the name already remembered (step 1) and not yet
    // written to the ini (the last step).
    struct TSeen
    {
        TFrame2 *Pane;
        QString Remembered;
        QString Stored;
    };
    std::vector<TSeen> seen;
    // Takes a snapshot at the moment each pane is coloured, which is the only way to see the order
    // of the steps; afterwards both values read "Dark".
    w.OnSetSkinOnFrmLVForTests = [&](TFrame2 *pane) { seen.push_back({pane, SkinManagerSkin, StoredTheme()}); };
    const QString before = StoredTheme();

    auto *menu = w.findChild<QMenu *>(QStringLiteral("submenuThemes"));
    ASSERT_NE(menu, nullptr);
    auto *dark = menu->findChild<QAction *>(QStringLiteral("SkinItem_Dark"));
    ASSERT_NE(dark, nullptr);
    dark->trigger();

    // Fatal on a mismatch because the next lines index the entries. The expected order is left,
    // right, then the search page.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Pane, w.Frame21);
    EXPECT_EQ(seen[1].Pane, w.Frame22);
    EXPECT_EQ(seen[2].Pane, searchPane);
    for (const TSeen &s : seen) {
        EXPECT_EQ(s.Remembered, QStringLiteral("Dark"));
        // The ini still holds the old value while every pane is being coloured, so the write must
        // come after the last pane.
        EXPECT_EQ(s.Stored, before);
    }
    EXPECT_EQ(StoredTheme(), QStringLiteral("Dark"));
    EXPECT_EQ(SkinManagerSkin, QStringLiteral("Dark"));
    EXPECT_TRUE(dark->isChecked());
    // Guards the checks that follow: if the dark background equalled the plain window colour, a
    // list that was never recoloured could pass them.
    ASSERT_NE(GetThemeColor(ccNormalBackground), clWindow) << "the dark skin colours the lists";
    for (TFrame2 *pane : {w.Frame21, w.Frame22, searchPane})
        ExpectSkinColours(pane);
    // Below the last row the list shows the skin's background too.
    const auto emptyArea = [&w] {
        QWidget *viewport = w.Frame21->findChild<QAbstractItemView *>(QStringLiteral("VirtualTree"))->viewport();
        // Grabbing renders the viewport, so this tests what is painted and not just the stored
        // colour.
        const QImage shot = viewport->grab().toImage();
        // Samples 4 pixels in from the left and bottom edges, for example y = 296 in a 300 pixel
        // high view. The list must be short enough that no row reaches that point.
        return shot.pixelColor(4, shot.height() - 4);
    };
    EXPECT_EQ(emptyArea(), ThemeColorToQColor(GetThemeColor(ccNormalBackground)));

    // Going back shows that the change works in both directions and that the check mark leaves the
    // Dark entry.
    menu->findChild<QAction *>(QStringLiteral("SkinItem_Default"))->trigger();
    EXPECT_EQ(StoredTheme(), QStringLiteral("Default"));
    EXPECT_EQ(w.Frame22->ListLayer()->Colors().ColorWindowBackground, GetThemeColor(ccNormalBackground));
    EXPECT_FALSE(dark->isChecked());
}

TEST_F(MainSkins, CompressedItemsTakeTheSkinColourOnlyWithTheDesktopOption)
{
    TfrmMainGui &w = Open();
    SkinManager().SetSkin(QStringLiteral("Dark"));
    for (bool option : {true, false}) {
        SCOPED_TRACE(option);
        // Setting the flag alone recolours nothing here, so each round sets it and then colours
        // the pane again. With true the compressed colour comes from the skin, with false it
        // equals the normal text colour.
        GlobalShowEncryptCompressedColor = option;
        w.SetSkinOnFrmLV(w.Frame21);
        const TListPaintColors &c = w.Frame21->ListLayer()->Colors();
        EXPECT_EQ(c.ColorCompressed, option ? GetThemeColor(ccCompressed) : c.ColorTexte);
        EXPECT_EQ(w.Frame21->frmShellTree1->ColorCompressed, ThemeColorToQColor(c.ColorCompressed));
    }
}

TEST_F(MainSkins, TheThemesMenuListsDarkFirstAndEndsWithLoadFromDisk)
{
    TfrmMainGui &w = Open();
    // Compares the whole list, so an additional skin or a check mark on the wrong entry fails as
    // well.
    EXPECT_EQ(SkinItems(w), (QStringList{QStringLiteral("Dark"), QStringLiteral("Default*")}));
    const auto *menu = w.findChild<QMenu *>(QStringLiteral("submenuThemes"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().constLast()->objectName(), QStringLiteral("TLSkinFromDisk"));
    EXPECT_TRUE(w.tbMainMenu->actions().contains(menu->menuAction()));
    const auto *ribbonView = w.tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonView"));
    ASSERT_NE(ribbonView, nullptr);
    EXPECT_TRUE(ribbonView->actions().contains(menu->menuAction())) << "the ribbon layout reaches the skins too";

    // Only an exact "Dark" moves to the front and the others keep their relative order: Default,
    // Eos, Dark becomes Dark, Default, Eos. Without it the list stays as it was.
    const struct
    {
        QStringList In;
        QStringList Out;
    } cases[] = {
        {{"Default", "Eos", "Dark"}, {"Dark", "Default", "Eos"}},
        {{"Dark", "Default"}, {"Dark", "Default"}},
        {{"Default", "Eos"}, {"Default", "Eos"}},
        {{"Default", "dark"}, {"Default", "dark"}}, // the name is matched exactly
    };
    for (const auto &c : cases) {
        // The call reorders the list in place, so it works on a copy of the constant case.
        QStringList names = c.In;
        w.SpTBXSkinGroupItem1FillStrings(nullptr, names);
        EXPECT_EQ(names, c.Out);
    }
}

TEST_F(MainSkins, ASkinFromDiskIsPutInForceAndCopiedForTheNextStarts)
{
    TfrmMainGui &w = Open();
    // File name and skin name differ on purpose: the manager and the stored theme go by "Ocean
    // Disk", the copy in the user folder by "ocean.skn".
    const QString file = SkinFile(QStringLiteral("ocean.skn"), QStringLiteral("Ocean Disk"), "[Colors]\nA=1\n");
    QStringList filters;
    QString folder;
    // The folder must be absent at first; otherwise the checks below would not show that the
    // command creates it.
    ASSERT_FALSE(QFileInfo::exists(UserSkins()));
    LoadFromDisk(w, file, &filters, &folder);

    EXPECT_EQ(folder, UserSkins()) << "first use: the per-user skins folder, made for it";
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Skin Files (*.skn *.ini)"), QStringLiteral("All Files (*)")}));
    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Ocean Disk"));
    EXPECT_EQ(StoredTheme(), QStringLiteral("Ocean Disk"));
    EXPECT_TRUE(SkinItems(w).contains(QStringLiteral("Ocean Disk*")));
    // Compares the full content, so the additional [Colors] section has to survive the copy.
    EXPECT_EQ(testsupport::ReadFile(UserSkins() + QStringLiteral("/ocean.skn")), testsupport::ReadFile(file));
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    // Later uses start in the folder of the file chosen last; a cancelled
    // dialog changes nothing.
    LoadFromDisk(w, QString(), nullptr, &folder);
    // The first file lay in W, so the dialog now opens there and no longer in the user skins
    // folder.
    EXPECT_EQ(folder, W);
    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Ocean Disk"));
}

TEST_F(MainSkins, AFileOfTheSameNameInTheUserFolderIsNeverOverwritten)
{
    TfrmMainGui &w = Open();
    ASSERT_TRUE(QDir().mkpath(UserSkins()));
    // The file names clash but the skin names do not, so no question about a loaded skin is
    // expected and only the copying step is put to the test.
    const QString kept = UserSkins() + QStringLiteral("/forest.ini");
    ASSERT_TRUE(testsupport::WriteFile(kept, "[Skin]\nName=Older Forest\n"));
    LoadFromDisk(w, SkinFile(QStringLiteral("forest.ini"), QStringLiteral("Forest Disk")));

    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Forest Disk")) << "still loaded and in force";
    // The old content must be intact, although the new skin of the same file name has just been
    // loaded.
    EXPECT_EQ(testsupport::ReadFile(kept), QByteArray("[Skin]\nName=Older Forest\n"));
}

TEST_F(MainSkins, ASkinNameAlreadyLoadedAsksBeforeOverwriting)
{
    TfrmMainGui &w = Open();
    const QString first = SkinFile(QStringLiteral("sea1.skn"), QStringLiteral("Sea Disk"));
    LoadFromDisk(w, first);
    // Doubles as a check that the first load made its copy, since removing a missing file fails.
    ASSERT_TRUE(QFile::remove(UserSkins() + QStringLiteral("/sea1.skn")));
    // Moves away from the loaded skin so that its return as the current one is a visible effect of
    // the next load.
    SkinManager().SetSkin(QStringLiteral("Default"));
    // Same skin name under another file name, so the presence of sea2.skn in the user folder tells
    // whether this second file was copied.
    const QString second = SkinFile(QStringLiteral("sea2.skn"), QStringLiteral("Sea Disk"));

    // No: the loaded skin only becomes current; nothing is copied.
    Dlg.Script(mrNo);
    LoadFromDisk(w, second);
    // Fatal on a mismatch because the next line reads the first call.
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("frmMainSkinAlreadyLoaded"));
    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Sea Disk"));
    EXPECT_FALSE(QFileInfo::exists(UserSkins() + QStringLiteral("/sea2.skn")));
    // Both answers must leave a single entry: No adds nothing, and Yes replaces the entry instead
    // of adding a second one.
    EXPECT_EQ(SkinManager().SkinsList().count(QStringLiteral("Sea Disk")), 1);

    // Yes: the file replaces the loaded skin and is copied.
    Dlg.ClearCalls();
    // Set back again, because after the first answer "Sea Disk" is already current and the check
    // below would prove nothing.
    SkinManager().SetSkin(QStringLiteral("Default"));
    Dlg.Script(mrYes);
    LoadFromDisk(w, second);
    EXPECT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Sea Disk"));
    EXPECT_TRUE(QFileInfo::exists(UserSkins() + QStringLiteral("/sea2.skn")));
    EXPECT_EQ(SkinManager().SkinsList().count(QStringLiteral("Sea Disk")), 1);
}

TEST_F(MainSkins, AFileWithoutASkinNameIsReportedAndLoadsNothing)
{
    TfrmMainGui &w = Open();
    const QString file = W + QStringLiteral("/plain.ini");
    // There is a Name key, but it sits outside [Skin], so it must not be taken for the skin's
    // name.
    ASSERT_TRUE(testsupport::WriteFile(file, "[Other]\nName=x\n"));
    // A copy taken before the load, so that any added, removed or reordered skin shows in the
    // comparison.
    const QStringList skins = SkinManager().SkinsList();
    LoadFromDisk(w, file);

    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("Not a correct skin file"));
    EXPECT_EQ(SkinManager().SkinsList(), skins);
    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Default"));
    EXPECT_FALSE(QFileInfo::exists(UserSkins() + QStringLiteral("/plain.ini")));

    // A path that is no file is not even read.
    Dlg.ClearCalls();
    LoadFromDisk(w, W + QStringLiteral("/missing.skn"));
    // A missing file ends quietly, unlike the file without a skin name, which brings up one
    // message.
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(MainSkins, TheImmersiveSwitchIsStoredAtOnceAndRecoloursThePanes)
{
    // Set before the window is opened, so that the command starts out checked and the first
    // trigger switches it off.
    ImmersiveSkin = true;
    TfrmMainGui &w = Open();
    SkinManager().SetSkin(QStringLiteral("Dark"));
    QAction *immersive = w.Act(QStringLiteral("ActImmersiveTheme"));
    ASSERT_NE(immersive, nullptr);
    ASSERT_TRUE(immersive->isChecked());
    // Kept by value: the pane's colours change with each trigger, and this one is needed again at
    // the end.
    const TColor skinned = w.Frame21->ListLayer()->Colors().ColorWindowBackground;

    immersive->trigger();
    EXPECT_FALSE(ImmersiveSkin);
    // The default is the opposite of the expected value, so a key that was never written fails the
    // check. The read after the second trigger does the same with false.
    EXPECT_FALSE(TMemIniFile(TLIniFilePath).ReadBool(QStringLiteral("Colors"), QStringLiteral("ImmersiveSkin"), true));
    EXPECT_NE(w.Frame21->ListLayer()->Colors().ColorWindowBackground, skinned);
    // GetThemeColor takes the switch into account, so the list has to differ from the skinned
    // colour and still agree with the theme. Together the two checks show that the pane was really
    // recoloured.
    EXPECT_EQ(w.Frame21->ListLayer()->Colors().ColorWindowBackground, GetThemeColor(ccNormalBackground));

    immersive->trigger();
    EXPECT_TRUE(ImmersiveSkin);
    EXPECT_TRUE(TMemIniFile(TLIniFilePath).ReadBool(QStringLiteral("Colors"), QStringLiteral("ImmersiveSkin"), false));
    EXPECT_EQ(w.Frame21->ListLayer()->Colors().ColorWindowBackground, skinned);
}

// Under the dark skin the active pane's crumb bar stands out from the other
// one, and its crumbs, hot or not, can be read on it.
TEST_F(MainSkins, TheActivePanesCrumbBarIsMarkedUnderTheDarkSkin)
{
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    ImmersiveSkin = true;
    SkinManager().SetSkin(QStringLiteral("Dark"));
    // Enters the right pane the way the window handles it; the states of the two bars are then set
    // outright, so the outcome does not hang on which widget has the focus.
    w.FrameLVEnter(w.Frame22);
    TTLCrumbBar *active = w.Frame22->CrumbBar();
    TTLCrumbBar *other = w.Frame21->CrumbBar();
    ASSERT_TRUE(active && other);
    active->SetActive(true);
    other->SetActive(false);
    // The highlight runs under the active bar's crumbs only.
    const QColor mark = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // Counts the pixels in the bottom row of the first crumb that have exactly the highlight
    // colour. A missing crumb gives -1, which fails both the "more than 0" and the "equal to 0"
    // check.
    auto marked = [&mark](TTLCrumbBar *bar) {
        auto *crumb = bar->findChild<QWidget *>(QStringLiteral("TLCrumb_Crumb0"));
        if (!crumb)
            return -1;
        const QImage shot = crumb->grab().toImage();
        int n = 0;
        for (int x = 0; x < shot.width(); ++x)
            n += shot.pixelColor(x, shot.height() - 1) == mark ? 1 : 0;
        return n;
    };
    EXPECT_GT(marked(active), 0);
    EXPECT_EQ(marked(other), 0);
    // Four combinations are checked, each bar with its normal and its hot text. The face is always
    // asked for in its normal state, so hot text is judged against the same background.
    for (TTLCrumbBar *bar : {active, other})
        for (bool hot : {false, true}) {
            const QColor face = bar->GetColor(false, true);
            const QColor text = bar->GetColor(hot, false);
            // Passes only if ReadableTextOn hands the given text colour back unchanged, that is,
            // finds no reason to replace it on this face.
            EXPECT_EQ(ReadableTextOn(text, face, QColor()), text)
                << text.name().toStdString() << " on " << face.name().toStdString() << (hot ? " (hot)" : "");
        }
    ImmersiveSkin = false;
}

// The program's own picture in the title bar, the tray and the splash; an
// elevated instance trades it for the shield.
TEST_F(MainSkins, TheWindowTheTrayAndTheSplashShowTheProgramsIcon)
{
    // The application icon belongs to the whole process, so it is kept here and put back at the
    // end of the test.
    const QIcon savedAppIcon = QApplication::windowIcon();
    // Icons have no equality operator, so every comparison here is made on images rendered at 32
    // pixels.
    const QImage own = TLAppIcon().pixmap(32).toImage();
    // Two null images compare equal, so without this check the comparisons below could pass with
    // no icon at all.
    ASSERT_FALSE(own.isNull());
    TfrmMainGui::IsRunAsAdminForTests = [] { return false; }; // the tests may run as root
    TfrmMainGui &w = Open();
    EXPECT_EQ(w.windowIcon().pixmap(32).toImage(), own);
    ASSERT_TRUE(w.TrayIcon1);
    w.EnsureTrayIcon(); // as when the tray first shows it
    EXPECT_EQ(w.TrayIcon1->icon().pixmap(32).toImage(), own);
    {
        // The inner scope ends the splash before the elevated part begins, so it is only tested
        // with the program's own icon.
        TSplash splash;
        EXPECT_EQ(splash.btnLogo->icon().pixmap(32).toImage(), own);
        EXPECT_FALSE(splash.btnLogo->icon().isNull());
    }
    TfrmMainGui::IsRunAsAdminForTests = [] { return true; };
    // The new answer of the hook takes effect when the title is composed again, and that call
    // changes the icon along with the caption.
    w.SetTLAppTitle();
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_NE(w.windowIcon().pixmap(32).toImage(), own);
    // The inequality above alone would accept any other picture; this pins it to the shield icon.
    EXPECT_EQ(w.windowIcon().pixmap(32).toImage(), TLAppAdminIcon().pixmap(32).toImage());
    QApplication::setWindowIcon(savedAppIcon);
}

TEST_F(MainSkins, TheCaptionShowsPortableModeVersionAndTheElevatedMark)
{
    const QString version = TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion();
    // Requires four groups of digits, such as 1.2.3.4. The expected titles are built from this
    // string, so an empty version would otherwise go unnoticed in them.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
    // Made elevated: the caption is composed while the window is built.
    TfrmMainGui::IsRunAsAdminForTests = [] { return true; };
    TfrmMainGui &w = Open();
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" (Admin instance)")));
    EXPECT_FALSE(w.windowIcon().isNull());

    // The test overwrites this process-wide flag in each round, so the original is kept for the
    // end.
    const bool savedPortable = TLPortableInstall;
    // Covers the four combinations of the two flags. Portable changes both title and caption,
    // while Elevated adds its mark to the caption only.
    const struct
    {
        bool Portable;
        bool Elevated;
        QString Title;
        QString Caption;
    } cases[] = {
        {false, false, "Trovelander x64 " + version, "Trovelander x64 " + version},
        {true, false, "Trovelander x64 (Portable) " + version, "Trovelander x64 (Portable) " + version},
        {false, true, "Trovelander x64 " + version, "Trovelander x64 " + version + " (Admin instance)"},
        {true, true, "Trovelander x64 (Portable) " + version,
         "Trovelander x64 (Portable) " + version + " (Admin instance)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Caption.toStdString());
        TLPortableInstall = c.Portable;
        // Copied into a local so that the hook holds its own value: it stays installed after the
        // round ends.
        const bool elevated = c.Elevated;
        TfrmMainGui::IsRunAsAdminForTests = [elevated] { return elevated; };
        w.SetTLAppTitle();
        EXPECT_EQ(w.windowTitle(), c.Caption);
        // The application title has no mark; a dialog without a title of
        // its own shows it.
        EXPECT_EQ(TLApplicationTitle(), c.Title);
        TfrmConfirmDialog dialog(&w);
        // The empty last argument leaves the dialog without a title of its own, which makes it
        // fall back on the application title.
        dialog.Design({btOK}, dtInformation, QStringLiteral("text"), QString());
        EXPECT_EQ(dialog.windowTitle(), c.Title);
        // Qt appends its display name to every window title: none, so the
        // title bars show the captions as given, uncut by a suffix.
        EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty());
        // Checks the table itself: a caption is the title with at most a mark after it.
        EXPECT_TRUE(c.Caption.startsWith(c.Title));
    }
    TLPortableInstall = savedPortable;
}

} // namespace
