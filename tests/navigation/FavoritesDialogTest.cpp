// The favourites manager: its two groups, the buttons each row allows,
// opening in the calling pane, removing, the add wizard and editing, with
// every question answered by script.
#include "navigation/Favorites.h"
#include "navigation/clsTLFavList.h"

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "foundation/TLKnownFolders.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "ui/TLPathInput.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Builds one scripted reply. The text matters only for input questions; for plain buttons it stays
// empty.
TMessageApiAnswer Answer(int32_t result, const QString &text = QString())
{
    TMessageApiAnswer a;
    a.Result = result;
    a.Text = text;
    return a;
}

// Records what the dialog last passed to OnOpenLocation. A null Frame means that nothing was
// opened.
struct TOpened
{
    QObject *Frame = nullptr;
    // An owned clone, released in TearDown or by the test before it resets the record.
    PItemIDList PIDL = nullptr;
    QString Path;
};

class FavoritesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        ::InitGlobalVariables();
        // Every test starts with alpha, beta and gamma at indexes 0, 1 and 2, each with a comment
        // of the form "about alpha".
        for (const char *name : {"alpha", "beta", "gamma"})
            Add(QLatin1String(name), QLatin1String(name), QStringLiteral("about ") + QLatin1String(name));
    }
    void TearDown() override
    {
        // The hook is global and may hold references to a test's local variables, so it must not
        // outlive that test.
        SetSelectDirectoryHookForTests({});
        PIDLFreeAndNil(Opened.PIDL);
    }
    QString Folder(const QString &name)
    {
        const QString path = Tmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    void Add(const QString &folder, const QString &alias, const QString &comment)
    {
        PItemIDList p = GetPIDLFromPath(Folder(folder));
        // A fatal assertion is possible here because the function returns void.
        ASSERT_TRUE(List.AddFav(p, comment, alias));
        PIDLFreeAndNil(p);
    }
    std::unique_ptr<TfrmFavorites> Make()
    {
        // The dialog works on the fixture's own list through this pointer, so tests can check List
        // directly after a click.
        auto dlg = std::make_unique<TfrmFavorites>(&List);
        dlg->CallingFrame = &Pane;
        // The callbacks capture the fixture, so a dialog must be destroyed before the fixture is.
        // Holding it in a local of the test body ensures that.
        dlg->OnOpenLocation = [this](QObject *frame, PCItemIDList pidl, const QString &path) {
            Opened.Frame = frame;
            // Cloned so that the record stays valid after the dialog is gone. The previous clone
            // is not released here, so a test that opens again frees it first.
            Opened.PIDL = ILClone(pidl);
            Opened.Path = path;
        };
        // Keeps the flag of each call in order, so tests can check both how often the callback ran
        // and with what value.
        dlg->OnFavTabsUpdate = [this](bool updateIni) { Updates.push_back(updateIni); };
        return dlg;
    }
    // Column 0 holds the name and column 1 the path.
    static QStringList Column(QTreeWidgetItem *group, int column)
    {
        QStringList out;
        for (int i = 0; i < group->childCount(); ++i)
            out << group->child(i)->text(column);
        return out;
    }
    // User rows carry -3 minus their index in the list, so alpha, beta and gamma give -3, -4 and
    // -5. System rows are all -2, and a group has 0 when expanded and 1 when collapsed.
    static QList<int32_t> States(QTreeWidgetItem *group)
    {
        QList<int32_t> out;
        for (int i = 0; i < group->childCount(); ++i)
            out << TfrmFavorites::StateIndex(group->child(i));
        return out;
    }
    // Reads the list and not the tree, so a test can show that both changed in the same way.
    QStringList Aliases() const
    {
        QStringList out;
        for (int32_t i = 0; i < List.Count(); ++i)
            out << List.GetAlias(i);
        return out;
    }

    QTemporaryDir Tmp;
    TTLFavList List;
    QObject Pane;
    TOpened Opened;
    QList<bool> Updates;
};

TEST_F(FavoritesDialogTest, OpensWithSystemCollapsedAndUserListingTheFavourites)
{
    auto dlg = Make();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Favorites Manager"));
    EXPECT_EQ(dlg->minimumSize(), QSize(482, 242));
    QTreeWidget *lv = dlg->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
    ASSERT_EQ(lv, dlg->ListView1);
    ASSERT_EQ(lv->topLevelItemCount(), 2);
    EXPECT_EQ(lv->topLevelItem(0)->text(0), QStringLiteral("System"));
    EXPECT_EQ(lv->topLevelItem(1)->text(0), QStringLiteral("User"));
    EXPECT_EQ(TfrmFavorites::StateIndex(dlg->NodeSystem()), 1);
    EXPECT_FALSE(dlg->NodeSystem()->isExpanded());
    // A collapsed group has no children at all; its rows are built when it is expanded.
    EXPECT_EQ(dlg->NodeSystem()->childCount(), 0);
    EXPECT_EQ(TfrmFavorites::StateIndex(dlg->NodeUser()), 0);
    EXPECT_TRUE(dlg->NodeUser()->isExpanded());
    EXPECT_EQ(Column(dlg->NodeUser(), 0), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(Column(dlg->NodeUser(), 1)[1], Tmp.filePath(QStringLiteral("beta")));
    EXPECT_EQ(States(dlg->NodeUser()), (QList<int32_t>{-3, -4, -5}));
    // Buttons, right to left as the user reads them.
    QStringList captions;
    // Buttons are found by object name, so those names have to stay even if the layout changes.
    for (const char *n : {"bbAdd", "bbDeleteItem", "bbEditItem", "bbOpen", "bbCancel"})
        captions << dlg->findChild<QPushButton *>(QLatin1String(n))->text();
    EXPECT_EQ(captions, (QStringList{"&Add New", "&Remove", "&Edit", "&Open", "&Close"}));
    // The focused group row allows nothing.
    EXPECT_EQ(lv->currentItem(), dlg->NodeSystem());
    EXPECT_FALSE(dlg->bbOpen->isEnabled());
    EXPECT_FALSE(dlg->bbEditItem->isEnabled());
}

TEST_F(FavoritesDialogTest, SystemListsEachKnownFolderOnceWithTheTemporaryFolder)
{
    auto dlg = Make();
    // Expanding fills the group, so its rows can be read only after this call.
    dlg->ExpandCollapse(dlg->NodeSystem());
    QTreeWidgetItem *sys = dlg->NodeSystem();
    ASSERT_GT(sys->childCount(), 2);
    EXPECT_TRUE(sys->isExpanded());
    // These are copies of the texts, so they can still be compared after collapsing has removed
    // the rows.
    const QStringList paths = Column(sys, 1);
    QSet<QString> seen;
    for (const QString &p : paths) {
        // Compared in lower case, so two spellings of one path count as a repeat.
        EXPECT_FALSE(seen.contains(p.toLower())) << "listed twice: " << p.toStdString();
        seen.insert(p.toLower());
    }
    // The rows show paths without a trailing delimiter, so it is cut from the temporary folder
    // before comparing.
    EXPECT_TRUE(paths.contains(ExcludeTrailingPathDelimiter(GetTempFolder())));
    EXPECT_TRUE(paths.contains(QDir::homePath()));
    const QStringList names = Column(sys, 0);
    // Each name is compared with the one before it, ignoring case. Equal names are allowed because
    // two different folders may share one.
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE(names[i - 1].compare(names[i], Qt::CaseInsensitive), 0) << names[i].toStdString();
    for (int i = 0; i < sys->childCount(); ++i) {
        EXPECT_EQ(TfrmFavorites::StateIndex(sys->child(i)), -2);
        // Each row needs its id list, even a virtual folder that has no path on disk.
        EXPECT_NE(TfrmFavorites::RowPIDL(sys->child(i)), nullptr);
    }
    // A system entry opens but cannot be edited or removed.
    dlg->ListView1->setCurrentItem(sys->child(0));
    EXPECT_TRUE(dlg->bbOpen->isEnabled());
    EXPECT_FALSE(dlg->bbDeleteItem->isEnabled());
    EXPECT_FALSE(dlg->bbEditItem->isEnabled());
    // Collapsing drops the entries; expanding builds them again, the same.
    dlg->ExpandCollapse(sys);
    EXPECT_EQ(sys->childCount(), 0);
    EXPECT_EQ(TfrmFavorites::StateIndex(sys), 1);
    dlg->ExpandCollapse(sys);
    EXPECT_EQ(Column(sys, 1), paths);
}

// Virtual folders are kept as "shell:" or "::{GUID}" forms; the path column
// shows the name the folder goes by everywhere else.
TEST_F(FavoritesDialogTest, SystemEntriesShowVirtualFoldersByTheirNames)
{
    auto dlg = Make();
    dlg->ExpandCollapse(dlg->NodeSystem());
    QTreeWidgetItem *sys = dlg->NodeSystem();
    ASSERT_GT(sys->childCount(), 2);
    QStringList virtualNames;
    for (int i = 0; i < sys->childCount(); ++i) {
        const QString shown = sys->child(i)->text(1);
        EXPECT_FALSE(shown.startsWith(QLatin1String("shell:"), Qt::CaseInsensitive)) << shown.toStdString();
        EXPECT_FALSE(shown.startsWith(QLatin1String("::"))) << shown.toStdString();
        // A real folder is shown as an absolute path, so any text without a leading slash is taken
        // as a virtual folder's name.
        if (!shown.startsWith(QLatin1Char('/')))
            virtualNames << shown;
    }
    // Without these two the loop above could pass on a group that holds no virtual folders.
    for (PCItemIDList place : {TLMyComputerPIDL, TLRecyclePIDL})
        EXPECT_TRUE(virtualNames.contains(GetDisplayNameFromAbsoluteID(place)))
            << GetDisplayNameFromAbsoluteID(place).toStdString();
}

TEST_F(FavoritesDialogTest, DoubleClickOnAUserEntryOpensItInTheCallingPaneAndCloses)
{
    auto dlg = Make();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QTreeWidgetItem *beta = dlg->NodeUser()->child(1);
    dlg->ListView1->setCurrentItem(beta);
    // The label puts two spaces before the comment.
    EXPECT_EQ(dlg->lblComment->text(), QStringLiteral("  about beta"));
    EXPECT_TRUE(dlg->bbEditItem->isEnabled());
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
    // the tree widget itself.
    const QRect r = dlg->ListView1->visualItemRect(beta);
    QTest::mouseClick(dlg->ListView1->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(dlg->ListView1->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(Opened.Frame, &Pane);
    // GetPIDL returns a copy, which is freed after the comparison.
    PItemIDList expected = List.GetPIDL(1);
    EXPECT_TRUE(ILIsEqual(Opened.PIDL, expected));
    PIDLFreeAndNil(expected);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());

    // A double click on a group only folds it.
    auto again = Make();
    again->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
    // The clone is released before the record is reset, since the reset alone would lose the
    // pointer.
    PIDLFreeAndNil(Opened.PIDL);
    Opened = {};
    const QRect g = again->ListView1->visualItemRect(again->NodeUser());
    QTest::mouseClick(again->ListView1->viewport(), Qt::LeftButton, {}, g.center());
    QTest::mouseDClick(again->ListView1->viewport(), Qt::LeftButton, {}, g.center());
    // The group was expanded, so the double click collapses it, and collapsing drops its rows.
    EXPECT_EQ(again->NodeUser()->childCount(), 0);
    EXPECT_EQ(Opened.Frame, nullptr);
    EXPECT_TRUE(again->isVisible());
}

TEST_F(FavoritesDialogTest, RemovingAsksAndRenumbersTheRows)
{
    TMessageApiDouble msg;
    auto dlg = Make();
    // Cancel keeps it.
    dlg->ListView1->setCurrentItem(dlg->NodeUser()->child(1));
    msg.Script(mrCancel);
    dlg->bbDeleteItem->click();
    EXPECT_EQ(List.Count(), 3);
    // A refused removal must not report a change either.
    EXPECT_TRUE(Updates.isEmpty());
    ASSERT_EQ(msg.Calls().size(), 1);
    EXPECT_EQ(msg.Calls()[0].MsgID, QStringLiteral("Fav_ConfirmRemoveItem"));
    EXPECT_EQ(msg.Calls()[0].Text, QStringLiteral("Are you sure you want to remove this item?"));
    EXPECT_EQ(msg.Calls()[0].Buttons, TTaskDialogCommonButtons(tcbOk | tcbCancel));

    // The row is selected again so that the second attempt does not depend on what the cancelled
    // one left selected.
    dlg->ListView1->setCurrentItem(dlg->NodeUser()->child(1));
    msg.Script(mrOk);
    dlg->bbDeleteItem->click();
    EXPECT_EQ(Aliases(), (QStringList{"alpha", "gamma"}));
    EXPECT_EQ(Column(dlg->NodeUser(), 0), (QStringList{"alpha", "gamma"}));
    // gamma moves from index 2 to 1, so its state has to change from -5 to -4. A stale number
    // would point past the end of the list.
    EXPECT_EQ(States(dlg->NodeUser()), (QList<int32_t>{-3, -4}));
    // Removing passes true for the ini update, while adding and editing pass false.
    EXPECT_EQ(Updates, QList<bool>{true});
}

TEST_F(FavoritesDialogTest, TheAddWizardTakesEachStepsAnswer)
{
    const QString picked = Folder(QStringLiteral("Projekte"));
    // Takes the place of the folder picker: the chosen paths go into the list, and returning true
    // means the user accepted.
    SetSelectDirectoryHookForTests([&](QFileDialog &dialog, QStringList &chosen) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Step 1: Choose a folder."));
        chosen = {picked};
        return true;
    });
    struct Case
    {
        QList<TMessageApiAnswer> Answers; // alias, comment, summary
        bool Added;
    };
    // Each of the first three cases cancels one step later than the one before. Only the last
    // confirms the summary, and only then is anything added.
    const Case cases[] = {
        {{Answer(mrCancel)}, false},
        {{Answer(mrOk, "Proj"), Answer(mrCancel)}, false},
        {{Answer(mrOk, "Proj"), Answer(mrOk, "Alpha docs"), Answer(mrCancel)}, false},
        {{Answer(mrOk, "Proj"), Answer(mrOk, "Alpha docs"), Answer(mrOk)}, true},
    };
    for (const Case &c : cases) {
        // A new double for each case starts with no calls, so the indexes into Calls below begin
        // at 0.
        TMessageApiDouble msg;
        for (const TMessageApiAnswer &a : c.Answers)
            msg.Script(a);
        Updates.clear();
        auto dlg = Make();
        dlg->bbAdd->click();
        EXPECT_EQ(List.Count(), c.Added ? 4 : 3);
        // No answer left over shows that the wizard reached every step the case scripted, and so
        // stopped where it was cancelled.
        EXPECT_EQ(msg.PendingAnswers(), 0);
        if (!c.Added)
            continue;
        EXPECT_EQ(List.GetAlias(3), QStringLiteral("Proj"));
        EXPECT_EQ(List.GetComment(3), QStringLiteral("Alpha docs"));
        EXPECT_EQ(List.GetPath(3), picked);
        EXPECT_EQ(Updates, QList<bool>{false});
        EXPECT_EQ(Column(dlg->NodeUser(), 0).last(), QStringLiteral("Proj"));
        const QList<TMessageApiCall> calls = msg.Calls();
        ASSERT_EQ(calls.size(), 3);
        EXPECT_EQ(calls[0].Routine, QStringLiteral("InputQuery"));
        EXPECT_EQ(calls[0].Title, QStringLiteral("Alias"));
        // The alias question starts with the name of the chosen folder.
        EXPECT_EQ(calls[0].Value, QStringLiteral("Projekte"));
        EXPECT_EQ(calls[0].Text,
                  QStringLiteral("Step 2: Choose an alias for your folder.\r\nExample: My mp3, My projects, ..."));
        EXPECT_EQ(calls[1].Title, QStringLiteral("Comment"));
        EXPECT_TRUE(calls[1].Value.isEmpty());
        EXPECT_EQ(calls[2].Routine, QStringLiteral("MessageBox"));
        EXPECT_EQ(calls[2].Type, 65u);
        // Only the end of the summary is compared, so the wording before the path is left open.
        EXPECT_TRUE(calls[2].Text.endsWith(QStringLiteral("\r\n\r\nPATH = ") + picked +
                                           QStringLiteral("\r\nALIAS = Proj\r\nCOMMENT = Alpha docs")))
            << calls[2].Text.toStdString();
        // Back to three entries, which the check after the loop counts on.
        List.DeleteFavItem(3);
    }
    // A cancelled picker asks nothing more.
    SetSelectDirectoryHookForTests([](QFileDialog &, QStringList &) { return false; });
    TMessageApiDouble msg;
    auto dlg = Make();
    dlg->bbAdd->click();
    EXPECT_TRUE(msg.Calls().isEmpty());
    EXPECT_EQ(List.Count(), 3);
}

TEST_F(FavoritesDialogTest, EditingChangesAliasAndCommentAndAsksOnADuplicate)
{
    TMessageApiDouble msg;
    auto dlg = Make();
    // Nothing selected.
    dlg->ListView1->setCurrentItem(nullptr);
    // Called directly and not through the button, so the check does not depend on whether the
    // button is enabled without a selection.
    dlg->bbEditItemClick();
    ASSERT_EQ(msg.Calls().size(), 1);
    EXPECT_EQ(msg.Calls()[0].Text, QStringLiteral("Please select at least one item"));
    EXPECT_EQ(msg.Calls()[0].Type, 48u);
    msg.ClearCalls();

    // An empty alias becomes the folder's name; the comment is trimmed.
    dlg->ListView1->setCurrentItem(dlg->NodeUser()->child(1));
    // The three answers go to the alias, the comment and the summary, in that order.
    msg.Script(mrOk, QStringLiteral("   "));
    msg.Script(mrOk, QStringLiteral("  new words "));
    msg.Script(mrOk);
    dlg->bbEditItem->click();
    EXPECT_EQ(List.GetAlias(1), QStringLiteral("beta"));
    EXPECT_EQ(List.GetComment(1), QStringLiteral("new words"));
    // The label follows the edit at once, without selecting the row again.
    EXPECT_EQ(dlg->lblComment->text(), QStringLiteral("  new words"));
    // Both questions start with the stored values, so confirming them unchanged would keep the
    // entry as it is.
    EXPECT_EQ(msg.Calls()[0].Value, QStringLiteral("beta"));
    // Same step text as in the add wizard but without the example line.
    EXPECT_EQ(msg.Calls()[0].Text, QStringLiteral("Step 2: Choose an alias for your folder."));
    EXPECT_EQ(msg.Calls()[1].Value, QStringLiteral("about beta"));

    // Renaming gamma to "ALPHA": No keeps both, Yes removes alpha.
    for (int32_t answer : {mrNo, mrYes}) {
        // Cleared on each pass so that the collision question is at index 3 both times.
        msg.ClearCalls();
        Updates.clear();
        // gamma is still at index 2 here only because No runs first. After Yes the group has two
        // rows and this index would not exist.
        dlg->ListView1->setCurrentItem(dlg->NodeUser()->child(2));
        msg.Script(mrOk, QStringLiteral("ALPHA"));
        msg.Script(mrOk, QStringLiteral("merged"));
        msg.Script(mrOk);
        // The collision question comes fourth, after the summary has been confirmed.
        msg.Script(answer);
        dlg->bbEditItem->click();
        ASSERT_EQ(msg.Calls().size(), 4);
        EXPECT_EQ(msg.Calls()[3].MsgID, QStringLiteral("Fav_CreateCollision"));
        if (answer == mrNo) {
            EXPECT_EQ(Aliases(), (QStringList{"alpha", "beta", "gamma"}));
            // With No the new comment is dropped together with the alias, and no update is
            // reported.
            EXPECT_TRUE(Updates.isEmpty());
        } else {
            // alpha is removed from index 0, so the renamed entry moves from 2 to 1.
            EXPECT_EQ(Aliases(), (QStringList{"beta", "ALPHA"}));
            // The entry keeps its own folder: the merge takes over the alias of alpha, not its
            // path.
            EXPECT_EQ(List.GetPath(1), Tmp.filePath(QStringLiteral("gamma")));
            EXPECT_EQ(List.GetComment(1), QStringLiteral("merged"));
            EXPECT_EQ(Column(dlg->NodeUser(), 0), (QStringList{"beta", "ALPHA"}));
            EXPECT_EQ(Updates, QList<bool>{false});
        }
    }
}

} // namespace
