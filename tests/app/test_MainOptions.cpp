// The options dialog through the real main window: opened by its command, one
// control changed per page, Apply, and the running window and panes showing
// the change (or the program using it at once).
#include "test_main_view_fixture.h"

#include "options/TColorEdit.h"
#include "options/frmOptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsStores.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolBar>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace mainview;
using namespace TrovelanderSetting;

namespace {

// Drives the options dialog from inside the command that opens it and then examines the window,
// the global settings and the ini file. OpenOnFolder shows one small folder in both panes;
// RunOptions installs a callback, triggers the command and hands the shown dialog to the test's
// lambda. Each lambda ends by clicking OK or Cancel, so what follows RunOptions sees the state
// after the dialog is done. The settings are shared by the whole process, so the page test reloads
// them for each case.
class MainOptionsTest : public MainViewTest
{
protected:
    TfrmMainGui &OpenOnFolder()
    {
        L = W + QStringLiteral("/L");
        EXPECT_TRUE(QDir().mkpath(L + QStringLiteral("/sub")));
        EXPECT_TRUE(testsupport::WriteFile(L + QStringLiteral("/a.txt"), "text\n"));
        EXPECT_TRUE(testsupport::WriteFile(L + QStringLiteral("/.hidden"), "h\n"));
        TfrmMainGui &w = Open();
        ShowOn(w, L, L);
        EXPECT_TRUE(WaitFor([&] { return IndexOf(w.Frame21, QStringLiteral("a.txt")) >= 0; }));
        return w;
    }
    // Runs the options command; `act` works on the shown dialog.
    void RunOptions(TfrmMainGui &w, const std::function<void(TTLOptions &)> &act)
    {
        QAction *prefs = w.Act(QStringLiteral("ActPreferences"));
        // A fatal assertion leaves only the function or lambda it stands in. Here it returns from
        // RunOptions, and the calling test goes on with its next line.
        ASSERT_NE(prefs, nullptr);
        // Counts the runs of the callback. Without it a command that opened no dialog would pass,
        // because none of the expectations inside `act` would have run.
        int shown = 0;
        w.OnOptionsDialogForTests = [&](TTLOptions &d) {
            ++shown;
            act(d);
        };
        prefs->trigger();
        EXPECT_EQ(shown, 1);
        // The callback holds references to `shown` and `act`, which end with this call, so it must
        // not stay on the window.
        w.OnOptionsDialogForTests = nullptr;
    }

    QString L;
};

TEST_F(MainOptionsTest, CommandSitsInTheToolsMenuAndFillsTheDialog)
{
    TfrmMainGui &w = OpenOnFolder();
    QAction *prefs = w.Act(QStringLiteral("ActPreferences"));
    ASSERT_NE(prefs, nullptr);
    bool inMenu = false;
    for (QMenu *menu : w.findChildren<QMenu *>())
        inMenu = inMenu || menu->actions().contains(prefs);
    EXPECT_TRUE(inMenu);
    RunOptions(w, [&](TTLOptions &d) {
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.TreeView1->isVisible());
        // Checked before first() is called, which needs a list that is not empty.
        ASSERT_EQ(d.ListViewerModes.size(), 10);
        EXPECT_EQ(d.ListViewerModes.first(), QStringLiteral("Text"));
        // Entry 3 is the list mode, the same index the exploration case below picks in
        // cboDispLeft. The action's text carries a mnemonic "&", which is removed before
        // comparing.
        EXPECT_EQ(d.ListDispLeft[3], w.Act(QStringLiteral("ActListL"))->text().remove(u'&'));
        EXPECT_FALSE(d.SelectedDisplayModeLeft.isEmpty());
        EXPECT_EQ(d.chkCentralToolBar->isChecked(), !w.tbCenterActions->isHidden());
        // A widget on a page that is not shown reports isVisible() as false, so the page is
        // selected first.
        d.SelectPage(opExploration);
        EXPECT_TRUE(d.SpTBXCheckBox3->isVisible()) << "bound to the window's check-box command";
        d.BtnOK->click();
    });
}

// One page each: a control changed, Apply, and what the running program shows.
TEST_F(MainOptionsTest, EachPageReachesTheRunningWindow)
{
    // Change works on the open dialog before Apply is clicked; Check gets the same window after
    // the dialog was closed with OK.
    struct TCase
    {
        const char *What;
        std::function<void(TfrmMainGui &, TTLOptions &)> Change;
        std::function<void(TfrmMainGui &)> Check;
    };
    const QString editorLog = W + QStringLiteral("/edited.txt");
    const QString editor = W + QStringLiteral("/editor.sh");
    // The script writes its first argument with no line end, so the log must equal the path
    // exactly.
    ASSERT_TRUE(testsupport::WriteFile(editor, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + editorLog.toUtf8() + "\"\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(editor).constData(), 0755), 0);
    const QString diffTool = W + QStringLiteral("/mydiff");
    ASSERT_TRUE(testsupport::WriteFile(diffTool, "#!/bin/sh\nexit 0\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(diffTool).constData(), 0755), 0);
    // Declared outside the cases because the diff case's hook, set in Change, still writes to it
    // when Check starts the tool.
    std::vector<std::pair<QString, QStringList>> starts;

    const TCase cases[] = {
        {"general: the centre toolbar",
         [](TfrmMainGui &w, TTLOptions &d) {
             // The click only toggles the box, so the toolbar has to be visible beforehand for the
             // click to mean "hide".
             EXPECT_TRUE(w.tbCenterActions->isVisible());
             d.chkCentralToolBar->click();
         },
         [](TfrmMainGui &w) { EXPECT_FALSE(w.tbCenterActions->isVisible()); }},
        {"exploration: the left pane's display mode",
         [](TfrmMainGui &, TTLOptions &d) {
             d.SelectPage(opExploration);
             d.cboDispLeft->setCurrentIndex(3);
             // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the
             // user, so the signal is sent by hand.
             emit d.cboDispLeft->activated(3);
         },
         [](TfrmMainGui &w) {
             EXPECT_EQ(w.Frame21->ViewMode(), vmList);
             EXPECT_TRUE(w.Act(QStringLiteral("ActListL"))->isChecked());
         }},
        {"colors: the user's list background",
         [](TfrmMainGui &, TTLOptions &d) {
             d.SelectPage(opColors);
             d.rbPerso->setChecked(true);
             d.cpbColorBackground->SetSelectedColor(0x00336699, true);
         },
         [](TfrmMainGui &w) {
             EXPECT_TRUE(UserColor);
             EXPECT_EQ(w.Frame21->ListLayer()->Colors().ColorWindowBackground, 0x00336699);
             EXPECT_EQ(w.Frame22->ListLayer()->Colors().ColorWindowBackground, 0x00336699);
         }},
        {"files and folders: hidden items",
         [](TfrmMainGui &w, TTLOptions &d) {
             // IndexOf gives a negative number for a name not in the pane. This proves that the
             // file was hidden before the click.
             EXPECT_LT(IndexOf(w.Frame21, QStringLiteral(".hidden")), 0);
             d.SelectPage(opFileColors);
             d.chkHiddenSystem->click();
         },
         [](TfrmMainGui &w) {
             EXPECT_TRUE(WaitFor([&] { return IndexOf(w.Frame21, QStringLiteral(".hidden")) >= 0; }));
             EXPECT_TRUE(w.Act(QStringLiteral("ActShowHideHiddenItems"))->isChecked());
         }},
        {"file edition: the default editor",
         [&](TfrmMainGui &, TTLOptions &d) {
             d.SelectPage(opFileEdition);
             d.edFileEditDefault->setText(editor + QStringLiteral(" %1"));
             // setText() does not emit textEdited(), which stands for typing, so it is emitted
             // here.
             emit d.edFileEditDefault->textEdited(d.edFileEditDefault->text());
             d.LVFileEdit->clear();
         },
         [&](TfrmMainGui &w) {
             w.Frame21->Controler()->SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("a.txt")));
             w.ActEditExecute(false);
             // The editor is a separate process, so its log may appear some time after
             // ActEditExecute returns.
             EXPECT_TRUE(WaitFor([&] { return testsupport::ReadFile(editorLog) == (L + "/a.txt").toUtf8(); }));
         }},
        {"thumbnails: the size of the pane's thumbnails",
         [](TfrmMainGui &w, TTLOptions &d) {
             // The pane must already show thumbnails, since Check measures the width of its first
             // item: 180 plus PxlDPI(4).
             w.Act(QStringLiteral("ActThumbsL"))->trigger();
             d.ScreenDpiForTests = 96;
             d.SelectPage(opThumbs);
             d.trckThumb->setValue(180);
         },
         [](TfrmMainGui &w) {
             EXPECT_EQ(ThumbSize, 180);
             QAbstractItemView *list = ListOf(w.Frame21);
             EXPECT_TRUE(WaitFor([&] {
                 const QModelIndex first = list->model()->index(0, 0);
                 return list->visualRect(first).width() == 180 + PxlDPI(4);
             }));
         }},
        {"diff: the external tool and colours",
         [&](TfrmMainGui &w, TTLOptions &d) {
             w.OnStartDetachedForTests = [&](const QString &p, const QStringList &a) {
                 starts.push_back({p, a});
                 return true;
             };
             d.SelectPage(opDiff);
             d.clredMissing->SetSelectedColor(0x000000FF, true);
             d.chkUseExternalDiffTool->click();
             d.btnedExternalDiffToolPath->setText(diffTool);
         },
         [&](TfrmMainGui &w) {
             EXPECT_EQ(ColorMissing, 0x000000FF);
             w.StartDiffTool(L + QStringLiteral("/a.txt"), L + QStringLiteral("/sub"));
             ASSERT_EQ(starts.size(), 1u);
             EXPECT_EQ(starts[0].first, diffTool);
         }},
        {"viewers: a forced view mode for an extension",
         [](TfrmMainGui &, TTLOptions &d) {
             d.SelectPage(opViewers);
             d.edFileExtToForceViewMode->setText(QStringLiteral("*.log"));
             d.cboViewModes->setCurrentIndex(2);
             d.btnAddFileExtToForceViewMode->click();
         },
         [](TfrmMainGui &) {
             EXPECT_EQ(GetMatchingValueForForcedViewMode(QStringLiteral("/x/today.log")), 2);
             const TMemIniFile ini(TLIniFilePath);
             // Read back from the file, not from memory: the pattern "*.log" and the chosen index
             // 2 are stored as one value joined by "|".
             EXPECT_EQ(ini.ReadString(QStringLiteral("QuickView"), QStringLiteral("ForcedViewMode_0"), QString()),
                       QStringLiteral("*.log|2"));
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // Each page on a window of its own with the settings as stored.
        Window.reset();
        // Settings such as UserColor and ThumbSize are variables that outlive the window. Closing
        // it is not enough, so the file written by the previous case is removed and the settings
        // are loaded again before the next window opens.
        QFile::remove(TLIniFilePath);
        LoadSettings(TLIniFilePath);
        TfrmMainGui &w = OpenOnFolder();
        RunOptions(w, [&](TTLOptions &d) {
            c.Change(w, d);
            ASSERT_TRUE(d.BtnApply->isEnabled());
            d.BtnApply->click();
            EXPECT_FALSE(d.BtnApply->isEnabled());
            d.BtnOK->click();
        });
        c.Check(w);
    }
}

// A hand-edited main ini (comments, odd spacing, keys of nobody's) that the
// program has saved once: one option changed through the window's dialog
// changes that one line and nothing else.
TEST_F(MainOptionsTest, ApplyFromTheWindowChangesOnlyTheEditedLine)
{
    TfrmMainGui &w = OpenOnFolder();
    const QByteArray hand = "; edited by hand\n[General]\nGridLine=0\n  My Key =  mine  \n\n; end\n[Mine]\nx = 1\n";
    ASSERT_TRUE(testsupport::WriteFile(TLIniFilePath, hand));
    LoadSettings(TLIniFilePath);
    w.GetUserSettings(true);
    // This first save adds whatever the program writes by itself, so that `before` already holds
    // it and the later diff shows only the edited option.
    w.SaveSettings(IniSections({isAllSections}));
    const QByteArray before = testsupport::ReadFile(TLIniFilePath);
    ASSERT_TRUE(before.startsWith("; edited by hand\n[General]\nGridLine=0\n  My Key =  mine  \n"));
    const QString saved = W + QStringLiteral("/before.ini");
    ASSERT_TRUE(testsupport::WriteFile(saved, before));
    RunOptions(w, [&](TTLOptions &d) {
        d.SelectPage(opExploration);
        d.chkGrid->click();
        d.BtnApply->click();
        const testsupport::TRunResult diff = testsupport::Run(QStringLiteral("diff"), {saved, TLIniFilePath});
        EXPECT_EQ(diff.StdOut, QByteArray("3c3\n< GridLine=0\n---\n> GridLine=1\n"));
        d.BtnOK->click();
    });
    EXPECT_TRUE(w.Frame21->ShowGridLines());
    // Closing adds the dialog's own placement, nothing else.
    const QByteArray after = testsupport::ReadFile(TLIniFilePath);
    QByteArray expected = before;
    expected.replace("GridLine=0\n", "GridLine=1\n");
    EXPECT_TRUE(after.startsWith(expected));
    EXPECT_TRUE(after.mid(expected.size()).trimmed().startsWith("[Options]\n"));
}

// An accepted restart starts a new copy with "-New" (which does not hand its
// start to this window, still alive) and ends this one; a refused one starts
// nothing.
TEST_F(MainOptionsTest, RestartStartsANewCopyThatSkipsTheRunningOne)
{
    TfrmMainGui &w = OpenOnFolder();
    std::vector<std::pair<QString, QStringList>> starts;
    w.OnStartDetachedForTests = [&](const QString &p, const QStringList &a) {
        starts.push_back({p, a});
        return true;
    };
    int quits = 0;
    RunOptions(w, [&](TTLOptions &d) {
        // Counts the request to quit instead of letting it end the test process.
        d.OnQuit = [&] { ++quits; };
        GUIFontUseSystem = true;
        GUIFont = QStringLiteral("Stored Font");
        d.chkUseCustFont->click();
        d.cbFontName->setEditText(QStringLiteral("Some Other Font"));
        // The answer is queued before the click that raises the question: the first Apply is
        // refused, the second accepted.
        Dlg.Script(mrCancel);
        d.BtnApply->click();
        EXPECT_TRUE(starts.empty());
        EXPECT_TRUE(GUIFontUseSystem);
        // A click toggles the box, so this one selects the custom font again only if the refusal
        // has put the box back.
        d.chkUseCustFont->click();
        d.cbFontName->setEditText(QStringLiteral("Some Other Font"));
        Dlg.Script(mrOk);
        d.BtnApply->click();
        // Cancel comes after an accepted Apply, and the font name checked at the end shows that it
        // does not undo what was applied.
        d.BtnCancel->click();
    });
    ASSERT_EQ(Dlg.Calls().size(), 2);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLPrefsNeedARestart"));
    // Starts was still empty after the refusal, so the single entry comes from the accepted
    // restart.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, QCoreApplication::applicationFilePath());
    EXPECT_EQ(starts[0].second, QStringList{QStringLiteral("-New")});
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(GUIFont, QStringLiteral("Some Other Font"));
}

} // namespace
