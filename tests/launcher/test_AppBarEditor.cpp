// The launcher editor: edits keep what the fields do not show, a working copy
// changed and not applied is asked about on closing, paths that name nothing
// are refused, and a reordered copy reaches the bar on OK.
#include "AppBarTestSupport.h"

#include "launcher/formAppBarParams.h"
#include "platform/ini/TLIniFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace appbartest;
using namespace testsupport;

namespace {

// An editor over a real bar of three items, a.txt, b.txt and c.txt at indexes 0 to 2. The dialog
// edits a working copy; Model shows what has been applied.
class AppBarEditorTest : public AppBarFixture
{
protected:
    void SetUp() override
    {
        AppBarFixture::SetUp();
        Ini = Tmp.filePath(QStringLiteral("TLFavorites.ini"));
        Bar = std::make_unique<QToolBar>();
        Model = std::make_unique<TAppBar>(Bar.get());
        Model->SetIniPath(Ini);
        for (const char *n : {"a.txt", "b.txt", "c.txt"}) {
            PItemIDList pidl = GetPIDLFromPath(File(QLatin1String(n)));
            Model->AppendAppToBar(pidl, true);
            ILFree(pidl);
        }
        // The second one is a drop target with a verb of its own.
        Model->Items(1)->Clickable = false;
        // Both values differ from those of the other items and are set before the dialog is shown,
        // so a loss on the way through the working copy can be seen.
        Model->Items(1)->FileOp = QStringLiteral("print");
        Dlg = std::make_unique<TformAppBarParams>();
        Dlg->AppBarMngr = Model.get();
    }
    // The dialog holds a plain pointer to the model, and the model one to the toolbar, so they go
    // in that order. The base comes last because it restores the settings they ran under.
    void TearDown() override
    {
        Dlg.reset();
        Model.reset();
        Bar.reset();
        AppBarFixture::TearDown();
    }
    void Show(int selected)
    {
        // Set before show(), so the dialog opens with this item selected.
        Dlg->PreSelectedItem = selected;
        Dlg->show();
        ASSERT_TRUE(Dlg->isVisible());
    }
    // Triggers the toolbar button as a click would. Buttons follow the working copy, so after an
    // unapplied change the index need not match Model.
    void Select(int index) { Dlg->tbAppToolbar->actions().at(index)->trigger(); }
    // Reads the model, not the working copy: an edit appears here once it has been applied.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Model->Count(); ++i)
            names << QFileInfo(Model->Items(i)->Path).fileName();
        return names;
    }

    QString Ini;
    std::unique_ptr<QToolBar> Bar;
    std::unique_ptr<TAppBar> Model;
    std::unique_ptr<TformAppBarParams> Dlg;
    // Records the message boxes and answers them with what Script was given, so no test waits for
    // a user.
    TMessageApiDouble Msg;
    TModalWatchdog Watchdog;
};

// Item 1 carries the verb and the drop-target flag, which must survive although the parameters are
// all that is edited.
TEST_F(AppBarEditorTest, EditingTheParametersKeepsVerbAndDropTarget)
{
    Show(1);
    EXPECT_EQ(Dlg->windowTitle(), QStringLiteral("Applications parameters"));
    EXPECT_EQ(Dlg->btnedPath->text(), Model->Items(1)->Path);
    Dlg->edParams->setText(QStringLiteral("--fast"));
    Select(2); // the edit goes into the working copy
    EXPECT_EQ(Dlg->PreSelectedItem, 2);
    Dlg->btnApply->click();
    const TRecAppBar &rec = *Model->Items(1);
    EXPECT_EQ(rec.Parameters, QStringLiteral("--fast"));
    EXPECT_EQ(rec.FileOp, QStringLiteral("print"));
    EXPECT_FALSE(rec.Clickable);
    EXPECT_EQ(Names(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    // Keys end in the item's index, so Clickable1 belongs to b.txt. A new TMemIniFile reads the
    // file itself, which proves that Apply has saved it.
    EXPECT_EQ(TMemIniFile(Ini).ReadString(QStringLiteral("AppBar"), QStringLiteral("Clickable1"), {}),
              QStringLiteral("0"));
    EXPECT_TRUE(Msg.Calls().isEmpty());
    // Applied: closing asks nothing.
    Dlg->btnOk->click();
    EXPECT_FALSE(Dlg->isVisible());
    EXPECT_TRUE(Msg.Calls().isEmpty());
}

// The cases share one model, so their order matters: Cancel and No leave three items for the next
// Show(2), while Yes removes one and must come last.
TEST_F(AppBarEditorTest, ARemovalNotAppliedIsAskedAboutOnClosing)
{
    struct Case
    {
        int32_t Answer;
        QStringList After;
        bool StaysOpen;
    } cases[] = {
        {mrCancel, {"a.txt", "b.txt", "c.txt"}, true},
        {mrNo, {"a.txt", "b.txt", "c.txt"}, false},
        {mrYes, {"a.txt", "b.txt"}, false},
    };
    for (const Case &c : cases) {
        Show(2); // the last one: the order of the others does not change
        Dlg->btnRemoveApp->click();
        // Forgets earlier boxes, so the count of one below belongs to this closing alone.
        Msg.ClearCalls();
        Msg.Script(c.Answer);
        Dlg->btnOk->click();
        ASSERT_EQ(Msg.Calls().size(), 1) << c.Answer;
        EXPECT_EQ(Msg.Calls()[0].Text,
                  QStringLiteral("Some changes have been made.\r\nDo you want to apply the changes?"));
        EXPECT_EQ(Msg.Calls()[0].Type, MB_YESNOCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(Dlg->isVisible(), c.StaysOpen) << c.Answer;
        EXPECT_EQ(Names(), c.After) << c.Answer;
        // After the Cancel answer the dialog is still open with its removal pending. It is closed
        // here so that the next case starts from a fresh copy; the count staying at one shows that
        // no second question came.
        if (c.StaysOpen) {
            Dlg->btnCancelClick(); // drops it without a question
            EXPECT_FALSE(Dlg->isVisible());
            EXPECT_EQ(Msg.Calls().size(), 1);
        }
    }
}

// Two moves take a.txt from 0 to 2: a b c becomes b a c, then b c a. At the last place there is
// nowhere further right, so the button is disabled.
TEST_F(AppBarEditorTest, ReorderedCopyReachesTheBarOnOk)
{
    Show(0);
    Dlg->btnMoveRight->click();
    EXPECT_EQ(Dlg->PreSelectedItem, 1);
    EXPECT_FALSE(Dlg->btnMoveRight->isEnabled() && Dlg->PreSelectedItem == 2);
    Dlg->btnMoveRight->click();
    EXPECT_FALSE(Dlg->btnMoveRight->isEnabled());
    // The answer must be in place before the click, because OK asks about the unapplied order
    // while the click is still running.
    Msg.Script(mrYes);
    Dlg->btnOk->click();
    EXPECT_FALSE(Dlg->isVisible());
    EXPECT_EQ(Names(), (QStringList{"b.txt", "c.txt", "a.txt"}));
    EXPECT_EQ(Bar->actions().value(2)->text(), QStringLiteral("a.txt"));
    // The keys were renumbered with the items: a.txt, first at index 0, is now stored under Path2.
    EXPECT_EQ(TMemIniFile(Ini).ReadString(QStringLiteral("AppBar"), QStringLiteral("Path2"), {}),
              Data + QStringLiteral("/a.txt"));
}

// Both fields are checked when the user leaves the item and again on Apply, with a message of
// their own.
TEST_F(AppBarEditorTest, PathsThatNameNothingAreRefused)
{
    struct Case
    {
        QLineEdit *Field;
        QString Text;
        QString Message;
    } cases[] = {
        {Dlg->btnedPath, Data + QStringLiteral("/gone.txt"), "The path of the item doesn't exist!"},
        {Dlg->edIconPath, Data + QStringLiteral("/gone.ico"), "The path of the icon doesn't exist!"},
    };
    for (const Case &c : cases) {
        Show(0);
        Msg.ClearCalls();
        c.Field->setText(c.Text);
        // Leaving item 0 is what sets off the check of its fields.
        Select(1);
        ASSERT_EQ(Msg.Calls().size(), 1) << c.Message.toStdString();
        EXPECT_EQ(Msg.Calls()[0].Text, c.Message);
        EXPECT_EQ(Msg.Calls()[0].Type, MB_OK | MB_ICONERROR);
        EXPECT_EQ(Dlg->PreSelectedItem, 0) << "the selection stays";
        // The click went to button 1, so button 0 must be checked again to agree with the
        // unchanged selection.
        EXPECT_TRUE(Dlg->tbAppToolbar->actions().at(0)->isChecked());
        // Apply does nothing either.
        Msg.ClearCalls();
        Dlg->btnApply->click();
        EXPECT_EQ(Msg.Calls().size(), 1);
        EXPECT_EQ(Names(), (QStringList{"a.txt", "b.txt", "c.txt"}));
        // Drops the bad path, so the next case opens with item 0 as the model has it.
        Dlg->btnCancelClick();
        EXPECT_FALSE(Dlg->isVisible());
    }
}

// The new item takes the selected place, index 1, and moves b.txt to 2. Left without a path it
// shows as "|" in the editor; once applied it has a null FullPidl and is a real separator in the
// bar.
TEST_F(AppBarEditorTest, AnEmptyNewItemBecomesASeparator)
{
    Show(1);
    Dlg->btnAddApp->click();
    EXPECT_EQ(Dlg->PreSelectedItem, 1);
    EXPECT_EQ(Dlg->tbAppToolbar->actions().size(), 4);
    EXPECT_EQ(Dlg->tbAppToolbar->actions().at(1)->text(), QStringLiteral("|"));
    Dlg->btnApply->click();
    ASSERT_EQ(Model->Count(), 4);
    EXPECT_EQ(Model->Items(1)->FullPidl, nullptr);
    EXPECT_TRUE(Bar->actions().at(1)->isSeparator());
}

} // namespace
