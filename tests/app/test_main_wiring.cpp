// The main window made as main() makes it, after the program's own start-up
// wiring: what it plugs in (dialog owner, plug-in host, stored skin, filter
// dialog, pane menus, Help items) and what a new user meets first (the
// divider, Tab between the lists, names of virtual folders, toolbars, the
// commands that are not there yet).
#include "test_main_view_fixture.h"

#include "app/TLProgramServices.h"
#include "fileops/frmFileOperationsProgress.h"
#include "foundation/libShellExecute.h"
#include "foundation/libShellNew.h"
#include "imaging/clsTLXPluginManagment.h"
#include "imaging/libDrawing.h"
#include "models/frmFilter.h"
#include "panel/frmLVNavHosts.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLangDefaults.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLFileCategories.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsPanes.h"
#include "settings/TLSettingsStores.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLHintWindow.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <functional>

namespace {

using namespace TrovelanderSetting;

// Puts the program-wide services on top of the view fixture and takes them off again after each
// test. Much of what the tests touch is global (settings, skin, language, hooks), so whatever a
// test changes there has to be put back in TearDown or by the test itself.
class MainWiring : public mainview::MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // Has to come before a test makes its window, because the tests check what that wiring
        // plugs into the window as it is built.
        InstallProgramServices();
    }
    void TearDown() override
    {
        // The window goes first: its destruction saves the settings, and it should still find the
        // skin, language and hooks it ran with. The globals are put back only afterwards.
        Window.reset();
        SetShowErrMessageHook({});
        UninstallTLHintWindow();
        SetShellNewIconProvider({});
        SetCustomSkinRegistrar({});
        SkinManager().SetSkin(QStringLiteral("Default"));
        TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, QString());
        MainViewTest::TearDown();
    }

    // Settings as a previous run left them: the defaults changed by `change`.
    template <class F> void StoreWith(F change)
    {
        // Loading from a file that is not there leaves the default values in the settings globals,
        // so nothing an earlier test set leaks into the stored file. The change is made on those
        // globals and then saved to the path the next window reads, so call this before Open. A
        // failed ASSERT leaves only this helper, not the calling test.
        LoadSettings(Root + QStringLiteral("/no-such.ini"));
        change();
        ASSERT_TRUE(TrovelanderSetting::SaveSettings(TLIniFilePath, IniSections({isAllSections})));
    }
    TfrmMainGui &Shown(int width = 1000, int height = 600)
    {
        TfrmMainGui &w = Open(width, height);
        w.show();
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        return w;
    }
    // Acts on the filter dialog once it runs modally; a dialog the act leaves
    // open is cancelled after a while, so no test ever waits for a user.
    void WhenFilterDialogShows(std::function<void(TfrmFilterSettings &)> act)
    {
        // The timer belongs to the window, so a window must be open before this is called. Call it
        // before the command that opens the dialog: that command does not return until the dialog
        // closes, and the timer ticks inside the dialog's own event loop.
        auto *poll = new QTimer(Window.get());
        auto *deadline = new QElapsedTimer;
        deadline->start();
        // The act is copied into the slot because it runs after this helper has returned. Locals
        // it captures by reference must live until the triggering command returns.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, act] {
            TfrmFilterSettings *dlg = frmFilterSettings;
            // Being visible is not enough; the dialog must also be the active modal widget, so
            // that clicking OK or Cancel ends a modal loop that has really begun.
            if (dlg && dlg->isVisible() && QApplication::activeModalWidget() == dlg) {
                // Stopped before acting, so that no further tick can come in if the act itself
                // runs events.
                poll->stop();
                act(*dlg);
                if (dlg->isVisible())
                    dlg->reject();
            } else if (deadline->elapsed() > 20000) {
                poll->stop();
                ADD_FAILURE() << "the filter dialog never showed";
                if (dlg)
                    dlg->reject();
            } else {
                return;
            }
            // Reached only when polling is over, after acting or after the 20 seconds; the branch
            // for "not yet" returns above. The timer is stopped by then, so no later tick can read
            // the deleted clock.
            delete deadline;
            // Deferred, because this code runs inside the timer's own timeout signal.
            poll->deleteLater();
        });
        poll->start(10);
    }
    // Looks an entry up by object name anywhere below the pane. The result is null if there is
    // none, so a caller that is unsure checks it first.
    static QAction *PaneEntry(TFrame2 *pane, const char *name)
    {
        return pane->findChild<QAction *>(QLatin1String(name));
    }
    // A language file of its own making, made current.
    void UseLanguage(const QByteArray &texts)
    {
        // The texts are "Key=Text" lines, each with its own line end, appended to the [Texts]
        // section. The ID in the file and the one asked for are the same, 2057. A window that is
        // already open is expected to change its texts at once; TearDown goes back to English.
        const QString folder = Root + QStringLiteral("/Lang");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(testsupport::WriteFile(folder + QStringLiteral("/Test.lng"),
                                           "[Language]\nLanguageID=2057\nLanguageName=Test\n[Texts]\n" + texts));
        ASSERT_TRUE(TTLLanguageManager::Instance().SetLanguage(2057, folder));
    }
};

TEST_F(MainWiring, DialogsAndAlertsBelongToTheMainWindow)
{
    TfrmMainGui &w = Open();
    EXPECT_EQ(TaskDialogMainForm(), &w);
    // Destroying the window must also clear the global owner, or a later dialog would be given a
    // parent that no longer exists.
    Window.reset();
    EXPECT_EQ(TaskDialogMainForm(), nullptr);
}

TEST_F(MainWiring, ThePluginHostLoadsTheConfiguredPluginsAndGoesWithTheWindow)
{
    const QString savedExe = TLExePath;
    // Three entries, of which one may survive: a real plug-in, a library that is no plug-in, and
    // one reached through a parent path. Each has its own extension, so the one left can be told
    // by it.
    StoreWith([] {
        arrTLXPlugins = {{QStringLiteral("tlx_red.so"), {QStringLiteral(".psd")}},
                         {QStringLiteral("tlx_not_plugin.so"), {QStringLiteral(".xyz")}},
                         {QStringLiteral("../tlx_red.so"), {QStringLiteral(".abc")}}};
    });
    // The program path is changed only while the window is built, which is when the plug-ins are
    // loaded. It is restored before the first assertion, so a failing one cannot leave it changed
    // for other tests.
    TLExePath = QStringLiteral(TROVE_APP_TLX_ROOT);
    Open();
    TLExePath = savedExe;
    const std::shared_ptr<TTLPluginManagment> host = clsTLPIManagment();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->TLPlugins.size(), 1u) << "no place for a library that is no plug-in, or one outside the folder";
    EXPECT_EQ(host->TLPlugins[0]->Extensions, QStringList{QStringLiteral(".psd")});
    QImage thumb(16, 16, QImage::Format_RGB32);
    // White before and red after shows that the plug-in drew the picture. The upper-case .PSD also
    // shows that the extension matches whatever its case.
    thumb.fill(Qt::white);
    ASSERT_TRUE(host->GiveMeThumbForThisFile(W + QStringLiteral("/photo.PSD"), thumb));
    EXPECT_EQ(thumb.pixelColor(8, 8), QColor(Qt::red));

    Window.reset();
    // Asks the global accessor and not the local pointer: `host` still keeps the object alive
    // here, but the program must have let go of it.
    EXPECT_FALSE(clsTLPIManagment());
}

TEST_F(MainWiring, TheStoredSkinIsInForceAndAnUnknownOneStaysStored)
{
    struct TCase
    {
        const char *Stored;
        const char *InForce;
    };
    // "Dark" is known, so it is both in force and stored. "Alien" is not: the window runs with
    // "Default", yet the file must still say "Alien" after the save, so that the user's choice is
    // not lost.
    for (const TCase &c : {TCase{"Dark", "Dark"}, TCase{"Alien", "Default"}}) {
        SCOPED_TRACE(c.Stored);
        StoreWith([&] { SkinManagerSkin = QLatin1String(c.Stored); });
        // A start folder on the command line: the pane's tab is saved while
        // the window is built, before the stored skin is put in force.
        Window =
            std::make_unique<TfrmMainGui>(QStringList{QStringLiteral("trovelander"), QStringLiteral("-TLLeft"), W});
        EXPECT_EQ(SkinManager().CurrentSkinName(), QLatin1String(c.InForce));
        // Read from the application's style after the skin has been applied, since a skin may
        // replace the style that carried the 200 ms delay.
        EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 200)
            << "the hints' timing outlives the skin's style";
        Window.reset(); // saves
        TMemIniFile ini(TLIniFilePath);
        EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("LastTheme"), QString()),
                  QLatin1String(c.Stored));
    }
}

TEST_F(MainWiring, FilterSettingsFilterTheActivePaneWithItsOwnValues)
{
    // Each pane gets its own folder and its own stored mask, so a value taken from or written to
    // the wrong side shows up.
    const QString a = MakeFolder(QStringLiteral("a"), 0);
    const QString b = MakeFolder(QStringLiteral("b"), 0);
    for (const char *name : {"p.txt", "q.doc"})
        ASSERT_TRUE(testsupport::WriteFile(b + QLatin1Char('/') + QLatin1String(name), "x"));
    // A folder whose name does not match *.txt, to tell the treatment of folders from that of
    // files.
    ASSERT_TRUE(QDir().mkpath(b + QStringLiteral("/sub.doc")));
    StoreWith([] {
        CurrentFilterNameLV1 = QStringLiteral("*.left");
        CurrentFilterNameLV2 = QStringLiteral("*.doc");
    });
    TfrmMainGui &w = Open();
    ShowOn(w, a, b);
    QCoreApplication::processEvents(); // the focus settles first
    // The command works on the active pane, so the right one is made active before it is
    // triggered.
    Activate(w, w.Frame22);

    QString shownMask;
    WhenFilterDialogShows([&](TfrmFilterSettings &dlg) {
        shownMask = dlg.edFilterName->currentText();
        EXPECT_EQ(dlg.windowTitle(), TLText("TLFilterFilter"));
        dlg.chkFileName->setChecked(true);
        // The blanks around the mask are meant to be trimmed: "  *.txt " is expected back as
        // "*.txt", both in the setting and in the list of used masks.
        dlg.edFilterName->setEditText(QStringLiteral("  *.txt "));
        dlg.btnOK->click();
    });
    w.Act(QStringLiteral("actFilterSetting"))->trigger();

    EXPECT_EQ(shownMask, QStringLiteral("*.doc")) << "the right pane's own mask";
    EXPECT_EQ(CurrentFilterNameLV2, QStringLiteral("*.txt"));
    EXPECT_TRUE(ApplyfilterFNLV2);
    EXPECT_EQ(CurrentFilterNameLV1, QStringLiteral("*.left")) << "the left pane's values are not touched";
    EXPECT_GE(IndexOf(w.Frame22, QStringLiteral("p.txt")), 0);
    // IndexOf gives -1 for a name that is not listed, and a row from 0 up for one that is.
    EXPECT_EQ(IndexOf(w.Frame22, QStringLiteral("q.doc")), -1);
    EXPECT_GE(IndexOf(w.Frame22, QStringLiteral("sub.doc")), 0) << "a name mask never hides folders";
    ASSERT_TRUE(TMaskComboBoxHelper::FilterStrings);
    EXPECT_TRUE(TMaskComboBoxHelper::FilterStrings->contains(QStringLiteral("*.txt")));

    // Cancel changes nothing; the filtered-folder button opens the same dialog.
    WhenFilterDialogShows([](TfrmFilterSettings &dlg) {
        // A mask that would hide both files, typed and then cancelled. The stored mask must still
        // be *.txt afterwards and the list still filtered by it.
        dlg.edFilterName->setEditText(QStringLiteral("*.none"));
        dlg.btnCancel->click();
    });
    ASSERT_TRUE(w.Frame22->DirIsFilteredButtonClick);
    w.Frame22->DirIsFilteredButtonClick(w.Frame22);
    EXPECT_EQ(CurrentFilterNameLV2, QStringLiteral("*.txt"));
    EXPECT_EQ(IndexOf(w.Frame22, QStringLiteral("q.doc")), -1);
}

TEST_F(MainWiring, FilterSelectionSelectsAndDeselectsByTheMask)
{
    const QString a = MakeFolder(QStringLiteral("a"), 0);
    for (const char *name : {"x.txt", "y.doc"})
        ASSERT_TRUE(testsupport::WriteFile(a + QLatin1Char('/') + QLatin1String(name), "x"));
    TfrmMainGui &w = Open();
    ShowOn(w, a, W);
    TFrmLVControler *c = w.Frame21->Controler();
    // Arms the dialog helper for one command; it has to be called again before each trigger. Mask
    // and title key are captured by value, since the dialog appears after this lambda has
    // returned.
    const auto answer = [this](const char *mask, const char *usage) {
        WhenFilterDialogShows([mask, usage](TfrmFilterSettings &dlg) {
            EXPECT_EQ(dlg.windowTitle(), TLText(usage));
            dlg.chkFileName->setChecked(true);
            dlg.edFilterName->setEditText(QLatin1String(mask));
            dlg.btnOK->click();
        });
    };
    answer("*.txt", "TLFilterSelect");
    w.Act(QStringLiteral("actFilterSelection"))->trigger();
    EXPECT_TRUE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("x.txt"))));
    EXPECT_FALSE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("y.doc"))));
    // The mask used for selecting is also kept as the left pane's own filter name.
    EXPECT_EQ(CurrentFilterNameLV1, QStringLiteral("*.txt"));

    // A different mask that still fits x.txt, the "?" standing for its "x". Using a new one shows
    // that the mask just typed counts, not the one stored by the selection before.
    answer("*.t?t", "TLFilterDeselect");
    w.Act(QStringLiteral("actFilterDeselection"))->trigger();
    EXPECT_FALSE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("x.txt"))));
}

TEST_F(MainWiring, ThePanesMenusRunTheCommandsOfTheirSideInTheLanguageInUse)
{
    TfrmMainGui &w = Open();
    // Pairs each entry of the right pane's menu with the view mode it sets and the main window
    // command it stands for. Entry and command must agree in text, and the command must be checked
    // once the entry has run.
    const struct
    {
        const char *Entry;
        TLVViewMode Mode;
        const char *Command;
    } styles[] = {{"Icons", vmIcon, "ActIconsR"}, {"List", vmList, "ActListR"}, {"Details", vmReport, "ActReportR"}};
    for (const auto &s : styles) {
        SCOPED_TRACE(s.Entry);
        QAction *entry = PaneEntry(w.Frame22, s.Entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), w.Act(QLatin1String(s.Command))->text());
        entry->trigger();
        EXPECT_EQ(w.Frame22->ViewMode(), s.Mode);
        EXPECT_TRUE(w.Act(QLatin1String(s.Command))->isChecked());
    }
    EXPECT_EQ(w.Frame21->ViewMode(), vmReport) << "the left pane keeps its style";
    EXPECT_TRUE(PaneEntry(w.Frame21, "Flow")->isEnabled()) << "the cover flow is there";
    // The archive menu's "View" runs the external viewer.
    EXPECT_TRUE(PaneEntry(w.Frame21, "NonFSQuickView")->isEnabled());
    EXPECT_EQ(PaneEntry(w.Frame21, "NonFSQuickView")->text(), w.Act(QStringLiteral("ActQuickViewOut"))->text());
    EXPECT_FALSE(PaneEntry(w.Frame21, "NonFSGoToParent")->isVisible());

    // One translated key has to reach both the pane's menu entry and the window's command, while
    // the window is open.
    UseLanguage("frmMainStyleIcons=Symbole\n");
    EXPECT_EQ(PaneEntry(w.Frame21, "Icons")->text(), QStringLiteral("Symbole"));
    EXPECT_EQ(w.Act(QStringLiteral("ActIconsL"))->text(), QStringLiteral("Symbole"));
}

TEST_F(MainWiring, TheHelpMenuOffersTheWebPagesItHasAddressesFor)
{
    TfrmMainGui &w = Open();
    auto *help = w.findChild<QMenu *>(QStringLiteral("TLHelp1"));
    ASSERT_NE(help, nullptr);
    // The default texts hold no addresses, so these items start hidden.
    for (const char *web : {"itVisitWebSite", "itHelp", "itVersionHistory", "itDonate", "itReport"})
        EXPECT_FALSE(w.Act(QLatin1String(web))->isVisible()) << "no address, no item: " << web;
    // The About box needs no address and keeps the menu.
    EXPECT_TRUE(help->menuAction()->isVisible());

    std::vector<QUrl> opened;
    // Takes the address instead of letting a browser open, and lives no longer than the window. It
    // refers to `opened`, which the test keeps until the end.
    w.OnOpenUrlForTests = [&](const QUrl &url) { opened.push_back(url); };
    // Three cases in one language: an https address shows its item, a file address does not, and a
    // missing key (the donation page) leaves its item hidden.
    UseLanguage("TLWebSite=https://example.org/\nTLWebSiteDoc=file:///etc/passwd\n");
    EXPECT_TRUE(help->menuAction()->isVisible());
    EXPECT_TRUE(w.Act(QStringLiteral("itVisitWebSite"))->isVisible());
    EXPECT_FALSE(w.Act(QStringLiteral("itHelp"))->isVisible()) << "only web pages are opened";
    EXPECT_FALSE(w.Act(QStringLiteral("itDonate"))->isVisible());
    w.Act(QStringLiteral("itVisitWebSite"))->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/")));
}

TEST_F(MainWiring, TheDividerComesBackWhereItWasLeft)
{
    // A window that fits the test screen, at the same size every time.
    constexpr int kLeft = 300;
    QSize size(780, 560);
    {
        TfrmMainGui &w = Shown(size.width(), size.height());
        // The size the window really got, which may differ from the one asked for. The restarts
        // ask for this one, so that the pane widths can be compared.
        size = w.size();
        QList<int> sizes = w.SpTBXSplitter1->sizes();
        // Left pane, the part between, right pane. Only the outer two share the space, so the
        // middle size is left as it is.
        ASSERT_EQ(sizes.size(), 3);
        const int sides = sizes[0] + sizes[2];
        // Whole percents alone cannot bring this width back.
        ASSERT_NE(sides * (kLeft * 100 / sides) / 100, kLeft) << sides;
        sizes[0] = kLeft;
        sizes[2] = sides - kLeft;
        w.SpTBXSplitter1->setSizes(sizes);
        // QSplitter sends this signal for a moved handle but not for setSizes, so it is sent by
        // hand.
        emit w.SpTBXSplitter1->splitterMoved(kLeft, 1); // as a drag ends
        ASSERT_EQ(w.SpTBXSplitter1->sizes()[0], kLeft);
    }
    // Several restarts, because a loss of a few pixels at each save and load would add up.
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE(restart);
        // The old window must have saved before the next one reads the settings.
        Window.reset(); // saves
        TfrmMainGui &w = Shown(size.width(), size.height());
        ASSERT_EQ(w.size(), size);
        // Waits up to two seconds, since the layout may settle only after the window is shown.
        EXPECT_TRUE(WaitFor([&] { return w.SpTBXSplitter1->sizes()[0] == kLeft; }, 2000))
            << w.SpTBXSplitter1->sizes()[0];
    }
}

TEST_F(MainWiring, TabGoesFromOneListToTheOtherBothWays)
{
    const QString a = MakeFolder(QStringLiteral("a"), 2);
    const QString b = MakeFolder(QStringLiteral("b"), 2);
    TfrmMainGui &w = Open();
    ShowOn(w, a, b);
    // A widget has the application's keyboard focus only in an active window, so activation comes
    // before setFocus.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ListOf(w.Frame21)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == ListOf(w.Frame21); }));
    // The presses build on one another, each starting where the last one ended: Tab to the right
    // and back to the left, then Shift+Tab to the right and back again.
    const struct
    {
        Qt::KeyboardModifiers Keys;
        TFrame2 *To;
    } presses[] = {{Qt::NoModifier, w.Frame22},
                   {Qt::NoModifier, w.Frame21},
                   {Qt::ShiftModifier, w.Frame22},
                   {Qt::ShiftModifier, w.Frame21}};
    for (const auto &p : presses) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the key changes along
        // with the modifier.
        QTest::keyClick(QApplication::focusWidget(), p.Keys & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                        p.Keys);
        EXPECT_EQ(QApplication::focusWidget(), ListOf(p.To));
    }
}

TEST_F(MainWiring, VirtualFoldersShowTheirNamesInThePathBar)
{
    TfrmMainGui &w = Open();
    // Folders given by item ID list instead of by path, each with the key of the text its crumb
    // should show.
    const struct
    {
        PItemIDList Folder;
        const char *Name;
    } folders[] = {{TLMyComputerPIDL, "TLShellComputer"}, {TLRecyclePIDL, "TLShellTrash"}};
    for (const auto &f : folders) {
        SCOPED_TRACE(f.Name);
        w.Frame22->ChangePath(f.Folder, nullptr);
        TTLCrumbBar *bar = w.Frame22->CrumbBar();
        ASSERT_GE(bar->CrumbCount(), 1);
        EXPECT_EQ(bar->CrumbCaption(bar->CrumbCount() - 1), TLText(f.Name)) << "the folder is the last crumb";
        EXPECT_TRUE(bar->Path().startsWith(QLatin1String("::"))) << "the path stays the parsing name";
    }
}

TEST_F(MainWiring, NoToolbarShowsEmpty)
{
    // The first start, then one from the layout it stored.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The window has to be really shown: isVisible() is false for every bar in a hidden
        // window, and the loop below would then check nothing.
        TfrmMainGui &w = Shown();
        for (QToolBar *bar : w.findChildren<QToolBar *>()) {
            if (bar->isVisible()) {
                EXPECT_FALSE(bar->actions().isEmpty()) << bar->objectName().toStdString();
            }
        }
        // An empty launcher bar starts hidden; the user may show it to drop items on it.
        EXPECT_FALSE(w.tbAppBar->isVisible());
        EXPECT_FALSE(w.Act(QStringLiteral("ActShowHideAppBar"))->isChecked());
        // Saves the layout, which the second run starts from.
        Window.reset();
    }
}

TEST_F(MainWiring, EachSidesCoverFlowCommandIsEnabledWhateverPaneIsActive)
{
    TfrmMainGui &w = Open();
    const char *const flows[] = {"ActFlowL", "ActFlowR"};
    // Both commands are checked with either pane active, so a command tied to the active side
    // would fail in one of the two rounds.
    for (TFrame2 *active : {w.Frame21, w.Frame22}) {
        Activate(w, active);
        for (const char *name : flows) {
            QAction *a = w.Act(QLatin1String(name));
            ASSERT_NE(a, nullptr) << name;
            EXPECT_TRUE(a->isEnabled()) << name;
        }
    }
    // The short-name copies would repeat the long-name ones on Linux.
    for (const char *name : {"ActCopyFileName83", "ActCopyFileDir83", "ActCopyFilePath83", "ActCopyFileNameList83",
                             "ActCopyFileDirList83", "ActCopyFilePathList83"})
        EXPECT_FALSE(w.Act(QLatin1String(name))->isVisible()) << name;
}

TEST_F(MainWiring, TheEnglishTextsCallTheTrashTheTrash)
{
    // Checks the table of default texts first; the loop further down then checks the action texts
    // as the window really shows them, which may come from elsewhere.
    for (int i = 0; i < TLLangDefaultsCount; ++i)
        EXPECT_FALSE(QString::fromUtf8(TLLangDefaults[i].Text).contains(QLatin1String("Recycle Bin")))
            << TLLangDefaults[i].Name;
    TfrmMainGui &w = Open();
    for (QAction *a : w.AMGeneralActions->findChildren<QAction *>())
        EXPECT_FALSE(a->text().contains(QLatin1String("Recycle Bin"))) << a->objectName().toStdString();
}

TEST_F(MainWiring, TheNewMenusCarryTheIconsOfTheirTypes)
{
    TfrmMainGui &w = Open();
    bool done = true;
    // Called directly, so the test need not wait until the event loop is idle.
    w.AppEventsIdle(done); // fills the window's "New item" menu
    auto *windowNew = w.findChild<QMenu *>(QStringLiteral("TLShellNew1"));
    ASSERT_NE(windowNew, nullptr);
    w.Frame21->ChangePath(W);
    // The pane fills its own "New" submenu when its folder menu is made, so the submenu is looked
    // up only after this call.
    w.Frame21->PopupFolderPopup();
    auto *paneNew = w.Frame21->findChild<QMenu *>(QStringLiteral("Nouveau2SubMenu"));
    ASSERT_NE(paneNew, nullptr);
    for (QMenu *menu : {windowNew, paneNew}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // An empty menu would let the loop below pass without checking a single icon.
        ASSERT_FALSE(menu->actions().isEmpty());
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
            }
        }
    }
}

} // namespace
