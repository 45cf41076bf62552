// The options dialog offscreen, through its controls: the page loaders and
// the Apply button's state, the writes of every page into the settings and
// the main ini (only the lines that changed), the restart question, the
// placement in [Options], the page shown alone for the viewer and Help.
#include "../support/MessageApiDouble.h"
#include "TestSupport.h"

#include "options/TColorEdit.h"
#include "options/frmOptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLSkinColours.h"
#include "ui/TLSkins.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

using namespace testsupport;
using namespace TrovelanderSetting;

namespace {

// A main ini as a user may have left it: comments, odd spacing, keys this
// program does not know, a section of its own.
const QByteArray kHandEditedIni = "; my settings, edited by hand\n"
                                  "[General]\n"
                                  "runonce=1\n"
                                  "GridLine=0\n"
                                  "  My Own Key =  keep me  \n"
                                  "\n"
                                  "; colours below\n"
                                  "[Colors]\n"
                                  "UserColor=0\n"
                                  "ImmersiveSkin=0\n"
                                  "[Comparison]\n"
                                  "UseInternalDiffTool=1\n"
                                  "[Unknown Section]\n"
                                  "a=b\n"
                                  "[Editors]\n"
                                  "Default=cat %1\n"
                                  "1=*.txt|cat %1\n";

// Fixture that gives each test its own temporary ini and one dialog in Dlg. The settings are
// process-wide globals, so SetUp loads them again from kHandEditedIni, and a test that wants other
// values sets the globals or calls SetIni before Open, because the loaders read them when a page
// is first shown.
class OptionsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        // The real paths are kept before they are replaced, so that TearDown can put them back for
        // the tests that run afterwards in the same process.
        FSavedFolder = TLIniFolderPath;
        FSavedFile = TLIniFilePath;
        TLIniFolderPath = Tmp.path() + QStringLiteral("/ini/");
        TLIniFilePath = TLIniFolderPath + QStringLiteral("Trovelander.ini");
        ASSERT_TRUE(QDir().mkpath(TLIniFolderPath));
        SetIni(kHandEditedIni);
    }
    void TearDown() override
    {
        // The dialog goes while the ini paths still point into the temporary folder, so that
        // anything it might write on its way out cannot reach the paths restored below.
        Dlg.reset();
        TLIniFolderPath = FSavedFolder;
        TLIniFilePath = FSavedFile;
        SetPxlDPIScreenDpi(0);
    }

    // Replaces the whole file and loads it at once, so that the globals follow the new text. A
    // failed ASSERT here leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    void SetIni(const QByteArray &content)
    {
        ASSERT_TRUE(WriteFile(TLIniFilePath, content));
        LoadSettings(TLIniFilePath);
    }
    // The hand-edited file once the program has saved it a first time (it
    // then holds every key of its own), read back as it now is.
    QByteArray SetSavedHandEditedIni()
    {
        SetIni(kHandEditedIni);
        // Saving all sections adds the keys that the hand-edited text lacks. A later change of one
        // option then replaces a line instead of adding one, which lets the tests compare the file
        // line by line.
        EXPECT_TRUE(SaveSettings(TLIniFilePath, IniSections({isAllSections})));
        LoadSettings(TLIniFilePath);
        const QByteArray saved = ReadFile(TLIniFilePath);
        // Tests presence, not order. The text ends in a line break, so the last piece of the split
        // is empty, and an empty piece is found in whatever was saved.
        for (const QByteArray &line : kHandEditedIni.split('\n'))
            EXPECT_TRUE(saved.contains(line)) << "the first save keeps \"" << line.constData() << "\"";
        return saved;
    }

    // The dialog as the main window fills it, shown (its loaders run).
    TTLOptions &Open(const QString &requestedPage = QString())
    {
        // A second Open in the same test destroys the earlier dialog, so a reference returned by
        // the first call must not be used after it.
        Dlg = std::make_unique<TTLOptions>();
        // The callbacks take the place of what would leave the process: opening an address,
        // starting a program, quitting, beeping. They record into the fixture, which outlives the
        // dialog, so capturing this is enough.
        Dlg->OnOpenUrl = [this](const QUrl &url) { Urls << url; };
        Dlg->OnStartDetached = [this](const QString &program, const QStringList &args) {
            // The program and its arguments are joined by blanks, so a restart is recorded as the
            // program's path followed by " -New". The true returned below tells the dialog that
            // the start worked.
            Starts << program + QLatin1Char(' ') + args.join(u' ');
            return true;
        };
        Dlg->OnQuit = [this] { ++Restarts; };
        Dlg->OnBeep = [this] { ++Beeps; };
        // At 96 dpi a thumbnail size and its slider position are the same number, 150 and 150 for
        // instance. It is set before show because the loaders may run from then on.
        Dlg->ScreenDpiForTests = 96;
        // Six names, whose index is the display mode: 0 to 4 are the list styles and 5 is the
        // thumb flow. DisplayModeMapping selects by these positions.
        for (int i = 0; i < 6; ++i) {
            Dlg->ListDispLeft[i] = QStringLiteral("Mode %1").arg(i);
            Dlg->ListDispRight[i] = QStringLiteral("Mode %1").arg(i);
        }
        // As the main window fills them: its current modes and its centre bar.
        Dlg->SelectedDisplayModeLeft = QStringLiteral("Mode %1").arg(ThumbFlowLV1Visible ? 5 : StyleLV1Thumb);
        // The flow flag goes before the style: with it set the name is "Mode 5" whatever the style
        // holds, otherwise style 3 gives "Mode 3". The dialog finds its selection by this name,
        // and a name that is not in the list selects nothing.
        Dlg->SelectedDisplayModeRight = QStringLiteral("Mode %1").arg(ThumbFlowLV2Visible ? 5 : StyleLV2Thumb);
        Dlg->chkCentralToolBar->setChecked(CentralToolBarVisible);
        // The position in this list is the mode number stored after the bar in ForcedViewModeExt,
        // so "*.zz|2" is shown as "Hexa".
        Dlg->ListViewerModes = {QStringLiteral("Text"), QStringLiteral("Binary"), QStringLiteral("Hexa")};
        // The four callbacks write into one list, so that a test can check the order in which they
        // ran and not just that they ran.
        Dlg->CallBackApplySettings = [this](QObject *) { Calls << QStringLiteral("apply"); };
        Dlg->CallBackRefreshLists = [this](QObject *) { Calls << QStringLiteral("refresh"); };
        Dlg->CallBackSwitchMenuToClassic = [this](QObject *) { Calls << QStringLiteral("classic"); };
        Dlg->CallBackSwitchMenuToRibbon = [this](QObject *) { Calls << QStringLiteral("ribbon"); };
        // Must be set before show, which reads the requested page and empties the field again. An
        // empty name opens the dialog on General with its tree.
        Dlg->OptionRequestedPage = requestedPage;
        Dlg->show();
        return *Dlg;
    }

    template <class T> T *Find(const char *name) const
    {
        T *w = Dlg->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool ApplyEnabled() const { return Dlg->BtnApply->isEnabled(); }

    // Declared before Dlg and therefore destroyed after it, so the folder still exists for as long
    // as the dialog does.
    QTemporaryDir Tmp;
    std::unique_ptr<TTLOptions> Dlg;
    QList<QUrl> Urls;
    // Names of the callbacks in the order they ran: "apply", "refresh", "classic" or "ribbon". It
    // is not cleared by Open, so it collects over the dialogs of one test.
    QStringList Calls;
    int Restarts = 0; // quits after a restart
    QStringList Starts;
    int Beeps = 0;
    QString FSavedFolder, FSavedFile;
};

// ---- The frame -------------------------------------------------------------------------

TEST(OptionsRules, RestartRuleTable)
{
    // The stored font is Arial 10 in each row. A restart is asked for when the General page was
    // loaded, the custom font switch was toggled, and the font shown differs from the stored one
    // in name or size. With one of the three missing the answer is false.
    const struct
    {
        // Checked means "custom font" and StoredUseSystem means "desktop font", so equal values
        // are a toggled switch and different values an unchanged one. In the fourth row true and
        // false mean custom before and after, hence no restart although 14 differs from 10.
        bool Loaded, Checked, StoredUseSystem;
        const char *Shown;
        int ShownSize;
        bool Restart;
    } cases[] = {
        // custom font switched on with another font
        {true, true, true, "Courier", 9, true},
        // switched off: the shown desktop font differs from the stored custom one
        {true, false, false, "Sans", 9, true},
        // toggled, but the font shown is the stored one (letter case aside)
        {true, true, true, "ARIAL", 10, false},
        // only the size changed, toggle as stored
        {true, true, false, "Arial", 14, false},
        // toggled with another size
        {true, true, true, "Arial", 12, true},
        // the General page never shown
        {false, true, true, "Courier", 9, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTLOptions::NeedsRestart(c.Loaded, c.Checked, c.StoredUseSystem, QLatin1String(c.Shown), c.ShownSize,
                                           QStringLiteral("Arial"), 10),
                  c.Restart)
            << c.Shown << " " << c.ShownSize;
}

// A width or height of 0 takes the design size, and each axis is then fitted by itself: a window
// that would stick out goes to 0 on that axis and keeps its size. With 500 + 600 = 1100 against a
// height of 1000 the top becomes 0, while the left stays at 100.
TEST(OptionsRules, PlacementIsFittedToTheDesktop)
{
    const QRect desktop(0, 0, 1600, 1000);
    const QSize design(673, 635);
    const struct
    {
        int Left, Top, Width, Height;
        QRect Expected;
    } cases[] = {
        {0, 0, 0, 0, QRect(0, 0, 673, 635)},             // nothing stored: design size
        {100, 200, 700, 600, QRect(100, 200, 700, 600)}, // fits
        {100, 500, 700, 600, QRect(100, 0, 700, 600)},   // below the bottom: to the top, not the bottom edge
        {-20, 100, 700, 600, QRect(0, 100, 700, 600)},   // left of the desktop
        {1200, 100, 700, 600, QRect(0, 100, 700, 600)},  // past the right edge
        {300, -5, 0, 600, QRect(300, 0, 673, 600)},      // no width, above the top
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTLOptions::FitPlacement(c.Left, c.Top, c.Width, c.Height, design, desktop), c.Expected)
            << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height;
}

// The position is size * 96 / dpi, rounded and then held between 50 and 300; the way back is
// position * dpi / 96. At 144 dpi a stored 60 gives 40, is raised to 50 and comes back as 75, so a
// round trip need not return the stored size.
TEST(OptionsRules, ThumbnailSizeInNinetySixDpiUnits)
{
    const struct
    {
        int Stored, Dpi, Position, StoredAfter;
    } cases[] = {
        {100, 144, 67, 101}, // 66.67 -> 67, 100.5 -> 101 (halves away from zero)
        {100, 96, 100, 100}, {40, 96, 50, 50}, {900, 96, 300, 300}, {150, 120, 120, 150}, {60, 144, 50, 75},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TTLOptions::ThumbPositionOf(c.Stored, c.Dpi), c.Position) << c.Stored << "@" << c.Dpi;
        // Fed with the position from the table and not with the result above, so that the two
        // directions are checked independently of each other.
        EXPECT_EQ(TTLOptions::ThumbSizeOf(c.Position, c.Dpi), c.StoredAfter) << c.Stored << "@" << c.Dpi;
    }
}

// Checks the dialog at its plainest: General is the one page loaded, Apply is disabled, and OK in
// that state leaves the settings alone.
TEST_F(OptionsDialog, OpensOnGeneralWithTheTreeAndNothingToApply)
{
    TTLOptions &d = Open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Trovelander Options"));
    EXPECT_EQ(d.ActivePage(), opGeneral);
    EXPECT_TRUE(d.TreeView1->isVisible());
    EXPECT_EQ(d.lblHeader->text(), QStringLiteral("General"));
    // Pages 2 to 4 hang below "File exploration".
    QTreeWidgetItem *exploration = d.TreeView1->topLevelItem(1);
    // ASSERT, because child(2) below would be null with fewer children and the test would crash
    // instead of failing.
    ASSERT_EQ(exploration->childCount(), 3);
    EXPECT_EQ(exploration->child(2)->text(0), QStringLiteral("File edition"));
    // Five top nodes and the three children make eight pages, the same eight that
    // HelpOpensThePageAnchor walks through.
    EXPECT_EQ(d.TreeView1->topLevelItemCount(), 5);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(d.PageLoaded(opGeneral));
    // A page is loaded when it is first shown, so Diff has not been read yet. Apply writes loaded
    // pages, which is why tests select a page before they change its controls.
    EXPECT_FALSE(d.PageLoaded(opDiff));
    // OK without a change writes nothing.
    const QByteArray before = ReadFile(TLIniFilePath);
    // The file still has the user's short form at this point. A save of the settings would have
    // added the program's missing keys to it, so an unchanged beginning shows that OK saved no
    // options.
    d.BtnOK->click();
    EXPECT_TRUE(Calls.isEmpty());
    const QByteArray after = ReadFile(TLIniFilePath);
    // Only the dialog's placement section joins the file.
    EXPECT_TRUE(after.startsWith(before)) << after.constData();
    EXPECT_TRUE(after.contains("[Options]"));
}

// Apply is one button shared by the pages, and its state depends on the order in which they are
// first shown, since some loaders enable it and others disable it. The order of the SelectPage
// calls here is therefore part of the test.
TEST_F(OptionsDialog, ApplyButtonFollowsTheLoaders)
{
    TTLOptions &d = Open();
    // Showing the Diff page sets its colour edits, which counts as an edit.
    d.SelectPage(opDiff);
    EXPECT_TRUE(ApplyEnabled());
    // The first showing of File exploration disables it again ...
    d.SelectPage(opExploration);
    EXPECT_FALSE(ApplyEnabled());
    // ... so OK closes without applying the Diff page.
    d.BtnOK->click();
    EXPECT_TRUE(Calls.isEmpty());

    // A new dialog starts with no page but General loaded, so the first showing of each page
    // counts again. The reference d is dead from here on.
    TTLOptions &again = Open();
    again.SelectPage(opColors);
    EXPECT_FALSE(ApplyEnabled());
    // Choosing a scheme: enabled exactly while it differs from the stored one.
    again.rbPerso->setChecked(true);
    // The ini holds UserColor=0, so the system scheme is the stored one: choosing the personal
    // scheme differs from it, and going back to the system scheme takes the difference away again.
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_TRUE(again.cpbColorTexte->isEnabled());
    again.rbSysteme->setChecked(true);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_FALSE(again.cpbColorTexte->isEnabled());
    // The diff tool's switch is no edit of its own.
    again.SelectPage(opDiff);
    // Showing Diff has enabled the button once more. Applying first brings it back to disabled, so
    // that the click on the switch below can be seen to leave it so.
    again.BtnApply->click();
    ASSERT_FALSE(ApplyEnabled());
    // UseInternalDiffTool=1 in the ini leaves the external tool's two fields disabled until the
    // switch is clicked.
    EXPECT_FALSE(again.edExternalDiffToolParams->isEnabled());
    EXPECT_FALSE(again.btnedExternalDiffToolPath->isEnabled());
    again.chkUseExternalDiffTool->click();
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(again.btnedExternalDiffToolPath->isEnabled());
    EXPECT_TRUE(again.edExternalDiffToolParams->isEnabled());
}

TEST_F(OptionsDialog, ApplyWritesLoadedPagesThenCallsBackThenSaves)
{
    TTLOptions &d = Open();
    d.SelectPage(opExploration);
    // GridLine is 0 in the hand-edited file, so this click turns it on.
    d.chkGrid->click();
    ASSERT_TRUE(ApplyEnabled());
    d.BtnApply->click();
    EXPECT_FALSE(ApplyEnabled());
    // General was loaded too: its classic/ribbon choice goes to the caller.
    EXPECT_EQ(Calls, QStringList({QStringLiteral("ribbon"), QStringLiteral("apply"), QStringLiteral("refresh")}));
    EXPECT_TRUE(GridLine);
    // A fresh TMemIniFile reads the file from disk, which proves the save and not just the changed
    // global. The default is false, so a missing key fails the test too.
    EXPECT_TRUE(TMemIniFile(TLIniFilePath).ReadBool(QStringLiteral("General"), QStringLiteral("GridLine"), false));
}

TEST_F(OptionsDialog, RefusedRestartRevertsOnlyTheGeneralPage)
{
    // The stored state has to be in the globals before Open, as the General page is loaded when
    // the dialog is shown. The switch below then goes from desktop font to custom font.
    GUIFontUseSystem = true;
    GUIFont = QStringLiteral("Sans Serif");
    GUIFontSize = 9;
    TTLOptions &d = Open();
    d.chkRunOnce->click(); // an edit of General that the refusal drops
    // Toggles the switch, and the next two lines make the font differ from the stored one:
    // Monospace 14 against Sans Serif 9. Both together are what brings up the restart question.
    d.chkUseCustFont->click();
    d.cbFontName->setEditText(QStringLiteral("Monospace"));
    d.spnFontSize->setValue(14);
    d.SelectPage(opExploration);
    d.chkGrid->click();
    TMessageApiDouble msg;
    // Queues the answer to the question. It has to be in place before the click, because the
    // question is asked and answered inside it.
    msg.Script(mrCancel);
    d.BtnApply->click();
    ASSERT_EQ(msg.Calls().size(), 1);
    EXPECT_EQ(msg.Calls()[0].Text, TLText("TLPrefsNeedARestart"));
    EXPECT_EQ(Restarts, 0);
    // General shows the stored values again and kept none of its edits ...
    EXPECT_FALSE(d.chkUseCustFont->isChecked());
    // The ini holds runonce=1 and the click cleared the box. It is ticked again because the
    // refusal reloaded the whole page, not just its font controls.
    EXPECT_TRUE(d.chkRunOnce->isChecked());
    EXPECT_TRUE(RunOnce);
    EXPECT_TRUE(GUIFontUseSystem);
    // ... while the other page was applied and saved all the same.
    EXPECT_TRUE(GridLine);
    EXPECT_TRUE(TMemIniFile(TLIniFilePath).ReadBool(QStringLiteral("General"), QStringLiteral("GridLine"), false));
    EXPECT_FALSE(ApplyEnabled());

    // Accepted: the fonts are stored, then the program starts anew.
    d.chkUseCustFont->click();
    // The refusal put the stored font back into the controls, so the switch, the name and the size
    // are set again before the second attempt.
    d.cbFontName->setEditText(QStringLiteral("Monospace"));
    d.spnFontSize->setValue(14);
    msg.Script(mrOk);
    d.BtnApply->click();
    EXPECT_EQ(Restarts, 1);
    // The whole list is compared after both attempts, so this also shows that the refused one
    // started nothing.
    EXPECT_EQ(Starts, QStringList(QCoreApplication::applicationFilePath() + QStringLiteral(" -New")));
    EXPECT_FALSE(GUIFontUseSystem);
    EXPECT_EQ(GUIFont, QStringLiteral("Monospace"));
    EXPECT_EQ(GUIFontSize, 14);
    const TMemIniFile ini(TLIniFilePath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("GUIFont"), QString()),
              QStringLiteral("Monospace"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("GUIFontSize"), 0), 14);
}

// The counterpart to the restart question: with the switch left as stored, a new size is taken
// over without asking. That matches the fourth row of RestartRuleTable.
TEST_F(OptionsDialog, SizeOnlyChangeAsksNoRestartAndIsStored)
{
    GUIFontUseSystem = false;
    GUIFont = QStringLiteral("Monospace");
    GUIFontSize = 10;
    TTLOptions &d = Open();
    // The box is the opposite of GUIFontUseSystem, so false in the setting has to show as ticked.
    // Otherwise the size below would not be a change to a custom font in use.
    ASSERT_TRUE(d.chkUseCustFont->isChecked());
    d.spnFontSize->setValue(12);
    d.chkShowRSS->click();
    TMessageApiDouble msg;
    d.BtnApply->click();
    EXPECT_TRUE(msg.Calls().isEmpty());
    EXPECT_EQ(Restarts, 0);
    EXPECT_EQ(GUIFontSize, 12);
}

TEST_F(OptionsDialog, ViewersAloneWithoutTheTreeThenStoredAtFullWidth)
{
    TTLOptions &full = Open();
    // Measured on the dialog with its tree, as the reference for the narrower one opened below. It
    // is copied because the next Open destroys this dialog.
    const int fullWidth = full.width();
    full.BtnCancel->click();

    TTLOptions &d = Open(QStringLiteral("tiViewers"));
    EXPECT_EQ(d.ActivePage(), opViewers);
    EXPECT_FALSE(d.TreeView1->isVisible());
    // The tree's space is taken off the dialog, so the page itself keeps the width it has in the
    // full dialog.
    EXPECT_EQ(d.width(), fullWidth - d.TreeView1->width());
    // The request is used up by the showing.
    EXPECT_TRUE(d.OptionRequestedPage.isEmpty());
    EXPECT_FALSE(d.PageLoaded(opGeneral));
    d.BtnCancel->click();
    const TMemIniFile ini(TLIniFilePath);
    // What is stored is the width with the tree, although the dialog was narrower on screen. If
    // the narrow width were stored, the next full dialog would open too small by the width of the
    // tree.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("WinWidth"), 0), fullWidth);
    // Asks isHidden and not isVisible, because the dialog is closed and its children are not
    // visible in either case. isHidden tells whether the tree itself is still hidden.
    EXPECT_FALSE(d.TreeView1->isHidden());
}

TEST_F(OptionsDialog, HelpOpensThePageAnchor)
{
    // Without the documentation's address the button is not offered.
    EXPECT_FALSE(Open().btnHelp->isVisible());
    Dlg.reset();

    const QString lng = Tmp.path() + QStringLiteral("/Test.lng");
    ASSERT_TRUE(WriteFile(lng, "[Language]\nLanguageID=2057\nLanguageName=Test\n[Texts]\n"
                               "TLWebSiteDocPreferences=https://example.org/doc/options.html\n"));
    ASSERT_TRUE(TLLoadLanguageFile(lng));
    // The language is process-wide. The guard restores English when the test is left, also through
    // a failed ASSERT, so later tests find the English texts they compare with.
    const auto english = qScopeGuard([] { TLResetToEnglish(); });
    TTLOptions &d = Open();
    EXPECT_TRUE(d.btnHelp->isVisible());
    // Indexed by page number, 0 for General to 7 for the viewers. A page inserted or moved among
    // the page constants needs its anchor moved here as well.
    const char *anchors[] = {"#general",      "#file-exploration", "#colors", "#files-and-folders-color",
                             "#file-edition", "#thumbnails",       "#diff",   "#viewer"};
    for (int page = 0; page <= opViewers; ++page) {
        d.SelectPage(page);
        d.btnHelp->click();
        // One address for each click so far, so a page that opens none or two is caught at that
        // page. It also keeps last() below off an empty list.
        ASSERT_EQ(Urls.size(), page + 1);
        EXPECT_EQ(Urls.last(),
                  QUrl(QStringLiteral("https://example.org/doc/options.html") + QLatin1String(anchors[page])));
    }
}

TEST_F(OptionsDialog, SkinsListStartsWithDarkAndDefault)
{
    TTLOptions &d = Open();
    // At least two, because further skins may follow the two fixed entries.
    ASSERT_GE(d.cboThemes->count(), 2);
    EXPECT_EQ(d.cboThemes->itemText(0), QStringLiteral("Dark"));
    EXPECT_EQ(d.cboThemes->itemText(1), QStringLiteral("Default"));
    EXPECT_EQ(d.cboThemes->currentText(), SkinManager().CurrentSkinName());
}

// The page tree reads under the dark skin, whether the dialog opens under it
// or the skin is chosen in the dialog, with every colour mode: its face (as
// drawn, below the last node too) and its text are told apart.
TEST_F(OptionsDialog, ThePageTreeReadsUnderTheDarkSkin)
{
    // The skin belongs to the whole process, so it is put back even when an ASSERT leaves the
    // loops early.
    auto restore = qScopeGuard([] { SkinManager().SetSkin(QStringLiteral("Default")); });
    for (const char *colours : {"UserColor=1\nImmersiveSkin=1\n", "UserColor=1\nImmersiveSkin=0\n",
                                "UserColor=0\nImmersiveSkin=0\n", "UserColor=0\nImmersiveSkin=1\n"}) {
        for (const bool chosenInTheDialog : {false, true}) {
            SCOPED_TRACE(std::string(colours) + (chosenInTheDialog ? " chosen in the dialog" : " in force"));
            SetIni(QByteArray("[Colors]\n") + colours);
            // Sets the starting point of the round: Dark when the dialog is to open under it,
            // Default when the choice in the combo box is to bring the change about.
            SkinManager().SetSkin(QString::fromLatin1(chosenInTheDialog ? "Default" : "Dark"));
            TTLOptions &d = Open();
            if (chosenInTheDialog) {
                const int dark = d.cboThemes->findText(QStringLiteral("Dark"));
                ASSERT_GE(dark, 0);
                d.cboThemes->setCurrentIndex(dark);
                // Qt sends activated for a choice by the user, not for setCurrentIndex, so the
                // signal is sent by hand to reach the dialog's handler.
                emit d.cboThemes->activated(dark);
            }
            ASSERT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Dark"));
            // Lets the events that the skin change has posted run, so that the picture below is
            // taken of the finished state.
            QCoreApplication::processEvents();
            const QImage shot = d.TreeView1->viewport()->grab().toImage();
            // A point near the bottom left corner, below the last node, where nothing but the
            // tree's own background is drawn. The picture is asked and not the palette, since a
            // style may paint another colour than the palette names.
            const QColor face = shot.pixelColor(3, shot.height() - 3);
            const QColor text = d.TreeView1->palette().color(QPalette::Text);
            EXPECT_TRUE(IsDarkFace(face)) << face.name().toStdString();
            EXPECT_FALSE(ColoursLookAlike(face, text)) << face.name().toStdString() << " " << text.name().toStdString();
            // Closes the dialog before the next round changes the ini and the skin, so that they
            // do not act on one left over.
            Dlg.reset();
        }
    }
}

// ---- Page by page: the controls load from and save to the settings store --------------

// One control changed on one page; the ini then holds the key written as the
// page says, and nothing else of the hand-edited file changed.
TEST_F(OptionsDialog, EachPageSavesThroughTheStoreOnlyTheChangedLine)
{
    // One row is one edit: Change works the control of the page, and Section, Key and Value say
    // what the ini has to hold afterwards. Value is the text as read back from the file.
    struct TCase
    {
        const char *What;
        int Page;
        std::function<void(TTLOptions &)> Change;
        const char *Section;
        const char *Key;
        const char *Value;
    };
    // Values are compared in their stored form: the colour 0x0000FF is written as decimal 255, and
    // the editor command loses the blanks around it, so "  nano %1 " becomes "nano %1". The
    // thumbnail size stays 150 because Open sets 96 dpi.
    const TCase cases[] = {
        {"general", opGeneral, [](TTLOptions &d) { d.chkRunOnce->click(); }, "General", "RunOnce", "0"},
        {"exploration", opExploration, [](TTLOptions &d) { d.chkHotAndSingleClick->click(); }, "Files",
         "HotTrackAndSingleClick", "1"},
        {"colors", opColors, [](TTLOptions &d) { d.chkBoldSel->click(); }, "Colors", "SelectedBold", "1"},
        {"file colors", opFileColors, [](TTLOptions &d) { d.chkHiddenSystem->click(); }, "Files", "ShowHiddenSystem",
         "1"},
        {"file edition", opFileEdition,
         [](TTLOptions &d) { d.edFileEditDefault->setText(QStringLiteral("  nano %1 ")); }, "Editors", "Default",
         "nano %1"},
        {"thumbnails", opThumbs, [](TTLOptions &d) { d.trckThumb->setValue(150); }, "Thumbnails", "Size", "150"},
        {"diff", opDiff, [](TTLOptions &d) { d.clredMissing->SetSelectedColor(0x0000FF, true); }, "Comparison",
         "ColorMissing", "255"},
        {"viewers", opViewers, [](TTLOptions &d) { d.rbOpenWithCompact->setChecked(true); }, "QuickView",
         "OpenWithMode", "2"},
    };
    for (const TCase &c : cases) {
        // Each row starts from a newly written and saved file, so neither an earlier row's change
        // nor the placement written by its closing dialog is carried over.
        const QByteArray before = SetSavedHandEditedIni();
        TTLOptions &d = Open();
        d.SelectPage(c.Page);
        // Apply of the loaded pages with nothing changed writes nothing.
        d.BtnApply->click();
        // On a page whose loading leaves the button disabled the click does nothing. Showing Diff
        // enables it, so there a real Apply runs and has to leave the file byte for byte the same.
        ASSERT_EQ(ReadFile(TLIniFilePath), before) << c.What;
        c.Change(d);
        if (c.Page == opFileEdition)
            d.BtnApply->setEnabled(true); // typing enables it; setText is no typing
        ASSERT_TRUE(ApplyEnabled()) << c.What;
        d.BtnApply->click();
        // Read while the dialog is still open, because closing it writes the placement in
        // [Options] and could add lines to the comparison.
        const QByteArray after = ReadFile(TLIniFilePath);
        // Every other line is still there, as it was.
        const QList<QByteArray> oldLines = before.split('\n');
        const QList<QByteArray> newLines = after.split('\n');
        // Equal line counts are needed for the comparison by index below: one line added or
        // removed would shift the rest and make them look changed.
        ASSERT_EQ(oldLines.size(), newLines.size()) << c.What << "\n" << after.constData();
        int changed = 0;
        for (qsizetype i = 0; i < oldLines.size(); ++i)
            if (oldLines[i] != newLines[i]) {
                ++changed;
                // Compared in lower case, since the user's spelling may differ from the program's,
                // as with "runonce" in the file and "RunOnce" in the table.
                EXPECT_TRUE(newLines[i].toLower().startsWith(QByteArray(c.Key).toLower() + '=')) << c.What;
            }
        EXPECT_EQ(changed, 1) << c.What;
        EXPECT_EQ(TMemIniFile(TLIniFilePath).ReadString(QLatin1String(c.Section), QLatin1String(c.Key), QString()),
                  QLatin1String(c.Value))
            << c.What;
        d.BtnCancel->click();
    }
}

TEST_F(OptionsDialog, EachPageLoadsTheStoredValues)
{
    // The values are chosen to be told from the hand-edited ini of SetUp where both have the key,
    // such as GridLine, UserColor and UseInternalDiffTool. A page that showed what was loaded
    // before would fail.
    SetIni("[General]\nRunOnce=1\nShowOldToolbars=1\nFormatSize=2\nGridLine=1\n"
           "[Files]\nHotTrackAndSingleClick=1\nShowHiddenSystem=1\nCustomizeColors=0\n"
           "[Colors]\nUserColor=1\nImmersiveSkin=0\nSelectedBold=1\nColorTexte=4210752\n"
           "[Editors]\nDefault=cat %1\n1=*.txt|less %1\n"
           "[Thumbnails]\nSize=150\nIExtractPrior=2\n"
           "[Comparison]\nColorMissing=255\nUseInternalDiffTool=0\nPathOfExternalDiffTool=/usr/bin/meld\n"
           "[QuickView]\nOpenWithMode=1\nSumatraPDFDefaultDisplayMode=3\n");
    const struct
    {
        const char *What;
        int Page;
        std::function<bool(TTLOptions &)> Shows;
    } cases[] = {
        {"general", opGeneral,
         [](TTLOptions &d) { return d.chkRunOnce->isChecked() && d.chkShowClassicUI->isChecked(); }},
        {"exploration", opExploration,
         [](TTLOptions &d) { return d.chkHotAndSingleClick->isChecked() && d.chkGrid->isChecked(); }},
        {"colors", opColors,
         [](TTLOptions &d) {
             return d.rbPerso->isChecked() && d.chkBoldSel->isChecked() &&
                    d.cpbColorTexte->SelectedColor() == 4210752 && d.cpbColorTexte->isEnabled();
         }},
        {"file colors", opFileColors,
         [](TTLOptions &d) {
             // CustomizeColors=0 leaves the rule switch unticked, and the field for a new mask is
             // disabled with it.
             return d.chkHiddenSystem->isChecked() && d.cbFormatSize->currentIndex() == 2 &&
                    !d.chkFileColors->isChecked() && !d.edFileCOlor->isEnabled();
         }},
        {"file edition", opFileEdition,
         [](TTLOptions &d) {
             // An editor entry is split at the bar: the masks go to column 0 and the command to
             // column 1. The Default entry has its own field and is no row of the list.
             return d.edFileEditDefault->text() == QStringLiteral("cat %1") && d.LVFileEdit->topLevelItemCount() == 1 &&
                    d.LVFileEdit->topLevelItem(0)->text(1) == QStringLiteral("less %1");
         }},
        {"thumbnails", opThumbs,
         [](TTLOptions &d) {
             return d.trckThumb->value() == TTLOptions::ThumbPositionOf(ThumbSize, 96) &&
                    d.rgIExtractImage->checkedId() == 2;
         }},
        {"diff", opDiff,
         [](TTLOptions &d) {
             // The setting names the internal tool and the box the external one, so
             // UseInternalDiffTool=0 has to show as ticked.
             return d.clredMissing->SelectedColor() == 255 && d.chkUseExternalDiffTool->isChecked() &&
                    d.btnedExternalDiffToolPath->text() == QStringLiteral("/usr/bin/meld");
         }},
        {"viewers", opViewers,
         [](TTLOptions &d) {
             return d.rbOpenWithFull->isChecked() && d.cboPDFDefaultDisplayMode->currentIndex() == 3;
         }},
    };
    // One dialog serves the whole table, as the pages are loaded one after the other from the same
    // settings.
    TTLOptions &d = Open();
    for (const auto &c : cases) {
        d.SelectPage(c.Page);
        EXPECT_TRUE(c.Shows(d)) << c.What;
    }
}

TEST_F(OptionsDialog, OneOptionChangedInASymlinkedHandEditedIniChangesOneLine)
{
    const QString target = Tmp.path() + QStringLiteral("/dotfiles/Trovelander.ini");
    ASSERT_TRUE(QDir().mkpath(Tmp.path() + QStringLiteral("/dotfiles")));
    // SetUp has put a regular file there, and the link needs its name.
    ASSERT_TRUE(QFile::remove(TLIniFilePath));
    // The target does not exist yet, so the link points nowhere until the first write goes through
    // it and creates the file.
    ASSERT_EQ(::symlink(ToNativePath(target).constData(), ToNativePath(TLIniFilePath).constData()), 0);
    const QByteArray saved = SetSavedHandEditedIni();
    TTLOptions &d = Open();
    d.SelectPage(opExploration);
    d.chkGrid->click();
    d.BtnApply->click();
    // A save that replaced the file under this name would have put a regular file in the link's
    // place and cut it off from its target.
    ASSERT_TRUE(QFileInfo(TLIniFilePath).isSymLink());
    const QString before = Tmp.path() + QStringLiteral("/before.ini");
    ASSERT_TRUE(WriteFile(before, saved));
    const TRunResult diff = testsupport::Run(QStringLiteral("diff"), {before, TLIniFilePath});
    // GridLine is the fourth line: the comment, [General] and runonce stand before it. The output
    // is compared and not the exit code, which diff sets to 1 for files that differ.
    EXPECT_EQ(diff.StdOut, QByteArray("4c4\n< GridLine=0\n---\n> GridLine=1\n"));
}

TEST_F(OptionsDialog, DisplayModeMapping)
{
    const struct
    {
        // Index is what the left combo box is set to; Style and Flow are the two settings expected
        // after Apply. Index 5 turns the flow on with style 0, and -1, no selection, ends with
        // style 3 and the flow off.
        int Index;
        int Style;
        bool Flow;
    } cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 3, false},
                 {4, 4, false}, {5, 0, true},  {-1, 3, false}};
    for (const auto &c : cases) {
        StyleLV1Thumb = 3;
        // Each round starts with the flow on, so the rows that expect it off show that Apply
        // clears it.
        ThumbFlowLV1Visible = true;
        TTLOptions &d = Open();
        d.SelectPage(opExploration);
        d.cboDispLeft->setCurrentIndex(c.Index);
        // With the flow on the box already stands at index 5, and setting it to 5 again is no
        // change that could enable the button. Enabling it by hand treats the rows alike.
        d.BtnApply->setEnabled(true);
        d.BtnApply->click();
        EXPECT_EQ(StyleLV1Thumb, c.Style) << c.Index;
        EXPECT_EQ(ThumbFlowLV1Visible, c.Flow) << c.Index;
        d.BtnCancel->click();
    }
    // A current mode missing from the names gives no selection.
    Dlg = std::make_unique<TTLOptions>();
    // The lists of names are left empty here, so the lookup of the current mode cannot succeed.
    Dlg->SelectedDisplayModeLeft = QStringLiteral("gone");
    Dlg->show();
    Dlg->SelectPage(opExploration);
    EXPECT_EQ(Dlg->cboDispLeft->currentIndex(), -1);
}

TEST_F(OptionsDialog, ThumbnailPageShowsAndStoresNinetySixDpiUnits)
{
    ThumbSize = 100;
    TTLOptions &d = Open();
    // Still in time after Open, because the Thumbnails page reads the resolution when it is first
    // shown.
    d.ScreenDpiForTests = 144;
    d.SelectPage(opThumbs);
    EXPECT_EQ(d.trckThumb->value(), 67);
    EXPECT_EQ(d.lblThumbSizeValue->text(), QStringLiteral("67"));
    // The preview is as wide as the size in screen pixels: 67 * 144 / 96 = 100.5, rounded to 101.
    EXPECT_EQ(d.img32Thumb->width(), 101);
    EXPECT_TRUE(ApplyEnabled()) << "setting the bar counts as an edit";
    d.BtnApply->click();
    // The slider holds whole positions, so Apply stores the size of position 67 and not the 100 it
    // was loaded from.
    EXPECT_EQ(ThumbSize, 101);
}

// ---- File colours, editors, viewers ------------------------------------------------------

TEST_F(OptionsDialog, ColourRulesChangeAtOnceAndCancelKeepsThem)
{
    // The rules are a global list. It is emptied so that the indexes and counts below refer to the
    // rules added here.
    listFileColorValue.clear();
    CustomizeColors = true;
    TTLOptions &d = Open();
    d.SelectPage(opFileColors);
    EXPECT_TRUE(d.lbFileColorValue->isEnabled());
    // Adds the same mask twice, to show that rules are not merged by their mask.
    for (int i = 0; i < 2; ++i) {
        d.edFileCOlor->setText(QStringLiteral(" *.log "));
        d.cpbFileColor->SetSelectedColor(0x0000FF, true);
        d.btnAdd->click();
    }
    d.edFileCOlor->setText(QStringLiteral("   "));
    d.btnAdd->click();
    ASSERT_EQ(listFileColorValue.size(), 2) << "blank masks add nothing; equal masks both stay";
    // The blanks around the mask are kept in the rule, although a mask of nothing but blanks is
    // refused.
    EXPECT_EQ(listFileColorValue[0].FileExtension, QStringLiteral(" *.log "));
    EXPECT_EQ(listFileColorValue[1].FileColor, 0x0000FF);
    EXPECT_EQ(d.lbFileColorValue->count(), 2);
    EXPECT_TRUE(d.edFileCOlor->text().trimmed().isEmpty());
    // The row editor over the second rule recolours and removes it.
    d.lbFileColorValueHover(1);
    EXPECT_TRUE(d.pnlEditColor->isVisible());
    d.cpbExistingFileColor->SetSelectedColor(0x00FF00, true);
    // The edit goes straight into the global list without Apply, which is why Cancel at the end
    // has nothing to take back.
    EXPECT_EQ(listFileColorValue[1].FileColor, 0x00FF00);
    d.btnDeleteFileColor->click();
    EXPECT_EQ(listFileColorValue.size(), 1);
    EXPECT_FALSE(d.pnlEditColor->isVisible());
    // -1 stands for the pointer over no row; it comes here after the row under the editor was
    // deleted.
    d.lbFileColorValueHover(-1);
    d.BtnCancel->click();
    EXPECT_EQ(listFileColorValue.size(), 1) << "Cancel keeps the rules";
}

TEST_F(OptionsDialog, EditorRules)
{
    TTLOptions &d = Open();
    d.SelectPage(opFileEdition);
    EXPECT_EQ(d.edFileEditDefault->text(), QStringLiteral("cat %1"));
    ASSERT_EQ(d.LVFileEdit->topLevelItemCount(), 1);
    EXPECT_FALSE(ApplyEnabled());
    TMessageApiDouble msg;
    // Answers the messages raised below, as the refused rows each bring one up and no answer is
    // scripted for them.
    msg.SetFallbackAnswer(mrOk);
    const struct
    {
        const char *Masks;
        const char *Command;
        const char *Message; // "" when the rule is added
    } cases[] = {
        {"", "cat %1", "TLCommFieldEmpty"},
        {"*.md", "", "TLCommFieldEmpty"},
        {"*.md", "/no/such/editor %1", "TLPrefsAppNotExists"},
        {"*.md", "no-such-editor-anywhere %1", "TLPrefsAppNotExists"},
        {"*.md", "sh -c 'cat \"$1\"' x %1", ""}, // found in PATH
        {"*.ini", "\"/bin/cat\" %1", ""},        // a quoted path is read as the shell reads it
    };
    // The rows build on each other: the two accepted ones stay in the list, so it holds *.txt,
    // *.md and *.ini when the loop ends.
    for (const auto &c : cases) {
        msg.ClearCalls();
        const int rows = d.LVFileEdit->topLevelItemCount();
        d.edFileEditExt->setText(QLatin1String(c.Masks));
        d.edFileEditApp->setText(QLatin1String(c.Command));
        d.btnAddF4->click();
        // Tests the first character, which is the end mark for "", the sign of an accepted rule.
        if (*c.Message) {
            ASSERT_EQ(msg.Calls().size(), 1) << c.Command;
            EXPECT_EQ(msg.Calls()[0].Text, TLText(c.Message)) << c.Command;
            EXPECT_EQ(d.LVFileEdit->topLevelItemCount(), rows);
        } else {
            EXPECT_TRUE(msg.Calls().isEmpty()) << c.Command;
            EXPECT_EQ(d.LVFileEdit->topLevelItemCount(), rows + 1) << c.Command;
            EXPECT_TRUE(d.edFileEditApp->text().isEmpty());
        }
    }
    // Up on the first row beeps and keeps the order; down moves it.
    d.LVFileEdit->setCurrentItem(d.LVFileEdit->topLevelItem(0));
    d.btnFileEditUp->click();
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(d.LVFileEdit->topLevelItem(0)->text(0), QStringLiteral("*.txt"));
    d.btnFileEditDown->click();
    // Order now: *.md, *.txt, *.ini.
    EXPECT_EQ(d.LVFileEdit->topLevelItem(1)->text(0), QStringLiteral("*.txt"));
    d.LVFileEdit->setCurrentItem(d.LVFileEdit->topLevelItem(2));
    d.btnFileEditDown->click();
    // The last row cannot go down, so this is the second beep of the test. Deleting that row next
    // removes *.ini.
    EXPECT_EQ(Beeps, 2);
    d.btnFileEditDelete->click();
    EXPECT_EQ(d.LVFileEdit->topLevelItemCount(), 2);
    EXPECT_EQ(d.LVFileEdit->currentItem(), d.LVFileEdit->topLevelItem(1)) << "the new last row";
    d.BtnApply->click();
    // The default editor takes index 0 and the two remaining rows follow in their order on screen,
    // which makes three.
    ASSERT_EQ(EditorsParams.size(), 3);
    EXPECT_EQ(EditorsParams[0].AppForEdition, QStringLiteral("cat %1"));
    EXPECT_EQ(EditorsParams[1].ExtensionMask, QStringLiteral("*.md"));
    EXPECT_EQ(EditorsParams[2].ExtensionMask, QStringLiteral("*.txt"));
    const TMemIniFile ini(TLIniFilePath);
    // The keys are the indexes of EditorsParams with "Default" in the place of 0, so the rule
    // moved to second place is now under "2" and not under its former "1".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Editors"), QStringLiteral("2"), QString()),
              QStringLiteral("*.txt|cat %1"));
}

TEST_F(OptionsDialog, ForcedViewModes)
{
    ForcedViewModeExt =
        std::make_unique<QStringList>(QStringList{QStringLiteral("*.zz|2"), QStringLiteral("no bar here"),
                                                  QStringLiteral("*.aa|junk"), QStringLiteral("*.mm|7")});
    TTLOptions &d = Open();
    d.SelectPage(opViewers);
    // Four entries and three rows: "no bar here" has no bar to split at and is left out.
    ASSERT_EQ(d.lvFileViewMode->topLevelItemCount(), 3);
    // Sorted; no "|" gives no row; a mode that is no number is mode 0.
    EXPECT_EQ(d.lvFileViewMode->topLevelItem(0)->text(0), QStringLiteral("*.aa"));
    EXPECT_EQ(d.lvFileViewMode->topLevelItem(0)->text(1), QStringLiteral("Text"));
    EXPECT_EQ(d.lvFileViewMode->topLevelItem(2)->text(1), QStringLiteral("Hexa"));
    // A mode the caller has no name for shows its number.
    EXPECT_EQ(d.lvFileViewMode->topLevelItem(1)->text(1), QStringLiteral("7"));
    d.edFileExtToForceViewMode->setText(QStringLiteral("*.bin"));
    d.cboViewModes->setCurrentIndex(1);
    // The new row is added at the end and not sorted in; the list stored by Apply below therefore
    // ends with "*.bin|1".
    d.btnAddFileExtToForceViewModeClick();
    d.lvFileViewModeHover(0);
    EXPECT_TRUE(d.pnlEditForceViewMode->isVisible());
    // Changes the row the editor was placed over, row 0. The unreadable mode of *.aa, shown as
    // mode 0, thereby becomes 2.
    d.cboExistingViewModesChange(2);
    d.BtnApply->click();
    // Apply writes the rows as they stand, so the entry without a bar is gone for good, while the
    // unnamed mode 7 is kept as its number.
    EXPECT_EQ(*ForcedViewModeExt, QStringList({QStringLiteral("*.aa|2"), QStringLiteral("*.mm|7"),
                                               QStringLiteral("*.zz|2"), QStringLiteral("*.bin|1")}));
    // Every row deleted: the list is empty after Apply.
    while (d.lvFileViewMode->topLevelItemCount() > 0) {
        // Deleting works on the row last hovered, so the editor is placed over row 0 again before
        // each deletion. The loop ends when the list is empty.
        d.lvFileViewModeHover(0);
        d.btnDeleteExistingViewModeClick();
    }
    d.BtnApply->click();
    EXPECT_TRUE(ForcedViewModeExt->isEmpty());
}

TEST_F(OptionsDialog, PdfModeAndOpenWithMode)
{
    OpenWithViewMode = 7;
    SumatraPDFDefaultDisplayModeIdx = 1;
    TTLOptions &d = Open(QStringLiteral("tiViewers"));
    EXPECT_TRUE(d.rbOpenWithAuto->isChecked()) << "an invalid mode is Auto";
    // Loading the page corrects the setting itself, before Apply: the 7 is replaced by 0.
    EXPECT_EQ(OpenWithViewMode, 0);
    EXPECT_EQ(d.cboPDFDefaultDisplayMode->currentIndex(), 1);
    EXPECT_FALSE(d.gbMaps->isVisible()) << "no map dialog in this caller";
    const char *values[] = {"automatic",         "single page",         "facing", "book view", "continuous",
                            "continuous facing", "continuous book view"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(TTLOptions::PdfDisplayModeValue(i), QLatin1String(values[i]));
    // Choosing a PDF mode takes effect at once.
    d.cboPDFDefaultDisplayMode->setCurrentIndex(4);
    // setCurrentIndex alone does not send activated, which is the signal a choice by the user
    // would send.
    emit d.cboPDFDefaultDisplayMode->activated(4);
    EXPECT_EQ(SumatraPDFDefaultDisplayModeIdx, 4);
    const struct
    {
        // Auto comes last because it is ticked at the start: ticking it first would change nothing
        // and would not enable Apply.
        QRadioButton *Button;
        int Mode;
    } modes[] = {{d.rbOpenWithFull, 1}, {d.rbOpenWithCompact, 2}, {d.rbOpenWithAuto, 0}};
    for (const auto &m : modes) {
        m.Button->setChecked(true);
        d.BtnApply->click();
        EXPECT_EQ(OpenWithViewMode, m.Mode);
        EXPECT_EQ(
            TMemIniFile(TLIniFilePath).ReadInteger(QStringLiteral("QuickView"), QStringLiteral("OpenWithMode"), -1),
            m.Mode);
    }
    EXPECT_EQ(TMemIniFile(TLIniFilePath)
                  .ReadInteger(QStringLiteral("QuickView"), QStringLiteral("SumatraPDFDefaultDisplayMode"), -1),
              4);
    // One call for each of the three modes; the PDF choice took effect without one.
    EXPECT_TRUE(Calls.count(QStringLiteral("apply")) == 3);
}

TEST_F(OptionsDialog, ActionBoundBoxesActAtOnceAndHideWithoutTheirCommand)
{
    QAction checkBoxes(QStringLiteral("Item check boxes"));
    checkBoxes.setCheckable(true);
    int triggered = 0;
    // Counts triggered, which QAction sends when it is activated and not when its checked state is
    // set by code. The count therefore shows that the box ran the command.
    QObject::connect(&checkBoxes, &QAction::triggered, [&] { ++triggered; });
    Dlg = std::make_unique<TTLOptions>();
    // Assigned before show, and for that reason the dialog is built here and not by Open, which
    // shows it at once. The other commands stay unset, and their boxes have to be hidden.
    Dlg->ActLVCheckBoxes = &checkBoxes;
    Dlg->show();
    Dlg->SelectPage(opExploration);
    EXPECT_TRUE(Dlg->SpTBXCheckBox3->isVisible());
    EXPECT_EQ(Dlg->SpTBXCheckBox3->text(), QStringLiteral("Item check boxes"));
    EXPECT_FALSE(Dlg->chkFolderTabBottom->isVisible());
    EXPECT_FALSE(Dlg->chkUse64bitmenu->isVisible());
    EXPECT_FALSE(Dlg->chkUseSystemForFileOperations->isVisible());
    Dlg->SpTBXCheckBox3->click();
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(checkBoxes.isChecked());
    EXPECT_FALSE(Dlg->BtnApply->isEnabled()) << "the command keeps the setting, the dialog applies nothing";
}

// In a private mount namespace: the settings folder is a small tmpfs filled
// to the last block. Apply and OK apply the changes, say that the settings
// could not be saved (naming the file and the system's reason) and OK then
// closes the dialog.
int FullSettingsFolderScenario()
{
    // Runs in the child process, which is told the folder through the environment by the test that
    // starts it.
    const QString dir = qEnvironmentVariable("TROVE_INI_DIR");
    // Writes the reason to stderr and gives the exit code 1, which the parent test reports
    // together with that text.
    auto fail = [](const char *what, const QString &detail = QString()) {
        std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
        return 1;
    };
    // The mount is seen inside this process's namespace alone and goes away with it, so the
    // parent's temporary folder is left as it was.
    if (testsupport::Run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k", "trovefull", dir}).ExitCode != 0)
        return fail("no tmpfs");
    TLIniFolderPath = dir + QLatin1Char('/');
    TLIniFilePath = TLIniFolderPath + QStringLiteral("Trovelander.ini");
    // The lock file is made while there is still room, so that the later failure comes from saving
    // the settings and not from creating the lock.
    if (!WriteFile(TLIniFilePath, kHandEditedIni) || !WriteFile(TLIniFilePath + QStringLiteral(".lock"), {}))
        return fail("no ini");
    LoadSettings(TLIniFilePath);
    {
        QFile filler(TLIniFolderPath + QStringLiteral("filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return fail("no filler");
        const QByteArray block(4096, 'f');
        // flush is part of the condition because QFile buffers: a write into the buffer succeeds
        // on a full disk, and the error shows when the buffer goes to the system. The enclosing
        // block then closes the file.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QByteArray before = ReadFile(TLIniFilePath);

    TMessageApiDouble messages;
    TTLOptions dlg;
    dlg.ScreenDpiForTests = 96;
    dlg.CallBackApplySettings = [](QObject *) {};
    dlg.CallBackRefreshLists = [](QObject *) {};
    dlg.show();
    dlg.SelectPage(opExploration);
    const bool grid = GridLine;
    // Checks the number of messages so far and the text of the latest one; 0 means as expected.
    // The count comes first, so that constLast is not asked of an empty list.
    const auto expectMessage = [&](int count) {
        const auto calls = messages.Calls();
        if (calls.size() != count)
            return fail("messages:", QString::number(calls.size()));
        const QString text = calls.constLast().Text;
        if (!text.startsWith(QStringLiteral("The settings could not be saved")) || !text.contains(TLIniFilePath) ||
            !text.contains(QStringLiteral("No space left on device")) || (calls.constLast().Type & 0xF0u) != 0x10u)
            return fail("message:", text);
        return 0;
    };
    dlg.chkGrid->click();
    dlg.BtnApply->click();
    // The setting has to change in memory even though it cannot be saved. The dialog has to stay
    // open after Apply, as checked next.
    if (GridLine == grid)
        return fail("Apply did not apply");
    if (expectMessage(1) != 0 || !dlg.isVisible())
        return 1;
    // Turns the option back, so that OK has a change of its own to apply and to fail at saving.
    dlg.chkGrid->click();
    // An exception let through would end the child without saying where; caught here, it becomes a
    // failure with its text.
    try {
        dlg.BtnOK->click();
    } catch (const std::exception &e) {
        return fail("OK raised", QString::fromUtf8(e.what()));
    } catch (...) {
        return fail("OK raised");
    }
    if (GridLine != grid)
        return fail("OK did not apply");
    // Two, as the double goes on counting from the message of Apply.
    if (expectMessage(2) != 0)
        return 1;
    if (dlg.isVisible() || dlg.result() != QDialog::Accepted)
        return fail("the dialog stayed open");
    // Neither failed save may damage the file: it has to be the same byte for byte, neither cut
    // short nor emptied.
    if (ReadFile(TLIniFilePath) != before)
        return fail("the file changed");
    return 0;
}
// The name is the one the test below puts into TROVE_TEST_CHILD; the two have to stay the same for
// the child to find its scenario.
TROVE_CHILD_SCENARIO("options-full-settings-folder", FullSettingsFolderScenario);

TEST(OptionsDialogSave, AFullSettingsFolderIsSaidAndOKStillCloses)
{
    // A trial run with a command that does nothing. Where a private namespace is not allowed the
    // test is skipped, since the mount would otherwise have to be made in the shared one.
    if (testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "true"}).ExitCode != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("ini"));
    ASSERT_TRUE(QDir().mkpath(dir));
    TScopedEnv child("TROVE_TEST_CHILD", "options-full-settings-folder");
    TScopedEnv iniDir("TROVE_INI_DIR", dir.toUtf8());
    // Starts this same test program again inside the new namespace; the two variables above make
    // it run the scenario.
    const TRunResult r = testsupport::Run(QStringLiteral("unshare"),
                                          {"-m", "--propagation", "private", QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

} // namespace
