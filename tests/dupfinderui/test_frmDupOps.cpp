// The manage dialog on real files: its captions, a move onto an existing
// file with and without the overwrite question, recycling into the XDG trash
// of a private home, deleting for good, all through the file-operation
// worker; and the folder check list's selection by mask.
#include <gtest/gtest.h>

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "dupfinderui/FormFoldersCheck.h"
#include "dupfinderui/frmDupOps.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <deque>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Writes a file, making its folders first.
inline bool Put(const QString &path, const QByteArray &content)
{
    // mkpath also succeeds when the folder already exists, so several files can be put into one
    // folder. If the folder cannot be made, nothing is written and the caller gets false.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::WriteFile(path, content);
}

// Base of the dialog tests. Each dialog made by NewDialog reports the workers it creates into
// Runs, Policies and Asked, and takes its answers from Answers. A test that runs several dialogs
// clears these itself, because they live as long as the fixture.
class DupOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a folder that
        // was not created.
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        Home = std::make_unique<testsupport::TScopedXdgHome>(Root + QStringLiteral("/home"));
        // The captions contain a grouped number, so the locale is pinned: under US English 1234
        // reads "1,234", while another default locale could group it differently.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(SavedLocale);
        Home.reset();
    }

    // A dialog over the paths whose workers answer from Answers (Cancel when
    // none is left) and record what they asked.
    std::unique_ptr<TfrmDupOps> NewDialog(const QStringList &paths)
    {
        auto dialog = std::make_unique<TfrmDupOps>();
        dialog->lstDups = paths;
        // The callback writes into the fixture through this, so a dialog must not outlive the test
        // that made it. It sees the worker before the operation asks anything, which is why the
        // question script can be set here.
        dialog->OnWorkerCreated = [this](TtrdFileOperations &worker) {
            Runs.push_back(worker.OperationKind);
            Policies.push_back(worker.Policies.ActOnExistingDestination.load());
            worker.ShowDesktopAlert = false;
            worker.ProgressWindow()->EndPauseMs = 0;
            // Answers are used up in the order they were queued. A question that comes when the
            // queue is empty gets Cancel, so the run ends instead of waiting for a user, and Asked
            // still shows that it came.
            worker.SetQuestionScriptForTests([this](TFileOpQuestion &q) {
                Asked.push_back(q.Kind);
                q.Answer = Answers.empty() ? dmmrCancel : Answers.front();
                if (!Answers.empty())
                    Answers.pop_front();
            });
        };
        dialog->show();
        return dialog;
    }
    template <class T> static T *Child(QWidget &w, const char *name)
    {
        // findChild compares the class as well as the object name, so a control that keeps its
        // name but changes its type is reported as missing too.
        T *c = w.findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    QTemporaryDir Tmp;
    QString Root;
    std::unique_ptr<testsupport::TScopedXdgHome> Home;
    // Runs and Policies get one entry for each worker created, so comparing them with a
    // one-element vector also proves that a single worker was started.
    std::vector<TOperationKind> Runs;
    std::vector<TActionOnQuestion> Policies;
    std::vector<TFileOpQuestionKind> Asked;
    std::deque<TDlgMessModalResult> Answers;
    // A default-constructed QLocale is the default locale of that moment. The member is built with
    // the fixture, before SetUp changes the default, so it holds the value TearDown has to put
    // back.
    QLocale SavedLocale;
};

} // namespace

TEST_F(DupOpsTest, CaptionsCarryTheCountWithTheLocalesSeparator)
{
    const struct
    {
        int Count;
        const char *Move;
        const char *Delete;
    } cases[] = {{1, "Move 1 file(s)", "Delete 1 file(s)"}, {1234, "Move 1,234 file(s)", "Delete 1,234 file(s)"}};
    for (const auto &c : cases) {
        // The paths are not created on disk: the captions depend on how many there are, and no
        // operation is started here.
        QStringList paths;
        for (int i = 0; i < c.Count; ++i)
            paths << Root + QStringLiteral("/f%1").arg(i);
        auto dialog = NewDialog(paths);
        EXPECT_EQ(Child<QRadioButton>(*dialog, "chkMv")->text(), QLatin1String(c.Move));
        EXPECT_EQ(Child<QRadioButton>(*dialog, "chkDel")->text(), QLatin1String(c.Delete));
        EXPECT_TRUE(Child<QRadioButton>(*dialog, "chkMv")->isChecked());
        EXPECT_EQ(Child<QCheckBox>(*dialog, "chkConfirmOverwrites")->text(), "Confirm overwrite on collision");
        EXPECT_EQ(Child<QLabel>(*dialog, "lblDstFolder")->text(), "Select a folder");
        EXPECT_EQ(Child<QCheckBox>(*dialog, "chkDel2Recycle")->text(), "Move deleted items to the Trash");
        // One group: choosing delete unchecks move.
        Child<QRadioButton>(*dialog, "chkDel")->click();
        EXPECT_FALSE(Child<QRadioButton>(*dialog, "chkMv")->isChecked());
    }
}

// A move onto a file of the same name: with the box checked the worker asks
// (and the answer decides), without it the file is replaced unasked.
TEST_F(DupOpsTest, MoveOntoAnExistingFileFollowsTheConfirmationBox)
{
    const struct
    {
        bool Confirm;
        // Queued for the worker's questions; the last case leaves it empty because no question may
        // come, and an unexpected one would be cancelled.
        std::deque<TDlgMessModalResult> Answers;
        bool Replaced;
        size_t Questions;
    } cases[] = {
        {true, {dmmrYes}, true, 1},
        {true, {dmmrNo}, false, 1},
        {false, {}, true, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        const QString src = Root + QStringLiteral("/src%1").arg(n);
        // The increment stands on the second use, so source and destination of one case share a
        // number (src0 with dst0, then src1 with dst1) and no case meets the files of the one
        // before.
        const QString dst = Root + QStringLiteral("/dst%1").arg(n++);
        ASSERT_TRUE(Put(src + "/dup.txt", "the duplicate"));
        // This file collides with nothing, so it has to move in all three cases. With the answer
        // No it shows that refusing one overwrite skips that file and not the rest of the run.
        ASSERT_TRUE(Put(src + "/other.txt", "moves"));
        ASSERT_TRUE(Put(dst + "/dup.txt", "already there"));
        Runs.clear();
        Policies.clear();
        Asked.clear();
        Answers = c.Answers;
        auto dialog = NewDialog({src + "/dup.txt", src + "/other.txt"});
        Child<QLineEdit>(*dialog, "edDestFolder")->setText(dst);
        Child<QCheckBox>(*dialog, "chkConfirmOverwrites")->setChecked(c.Confirm);
        // The files are checked directly after the click, so the click has to return with the
        // operation finished and the dialog enabled again.
        Child<QPushButton>(*dialog, "BtnOK")->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_EQ(Runs, std::vector<TOperationKind>{okMove});
        // The box decides the policy the worker starts with: value 2 when overwrites are to be
        // confirmed, value 1 when they are not.
        EXPECT_EQ(Policies, std::vector<TActionOnQuestion>{TActionOnQuestion(c.Confirm ? 2 : 1)});
        EXPECT_EQ(Asked.size(), c.Questions);
        if (!Asked.empty()) {
            EXPECT_EQ(Asked[0], TFileOpQuestionKind::Overwrite);
        }
        EXPECT_EQ(ReadFile(dst + "/dup.txt"), c.Replaced ? "the duplicate" : "already there");
        // With No the duplicate stays in the source and the destination keeps "already there"; in
        // the other two cases the source is gone and its content stands at the destination.
        EXPECT_EQ(QFileInfo::exists(src + "/dup.txt"), !c.Replaced);
        EXPECT_EQ(ReadFile(dst + "/other.txt"), "moves");
        EXPECT_FALSE(QFileInfo::exists(src + "/other.txt"));
    }
}

TEST_F(DupOpsTest, DeleteRecyclesIntoTheTrashOrRemovesForGood)
{
    for (const bool recycle : {true, false}) {
        SCOPED_TRACE(recycle ? "recycle" : "delete");
        // Each pass has its own folder, so the trash listing at the end can tell recycled files
        // (/r/) from those deleted for good (/k/).
        const QString dir = Root + (recycle ? QStringLiteral("/r") : QStringLiteral("/k"));
        const QStringList paths{dir + "/a copy.txt", dir + "/b.bin"};
        for (const QString &p : paths)
            ASSERT_TRUE(Put(p, "dup"));
        // Same content as the duplicates but not in the dialog's list, so it must survive both
        // passes.
        ASSERT_TRUE(Put(dir + "/kept.txt", "dup"));
        Runs.clear();
        auto dialog = NewDialog(paths);
        Child<QRadioButton>(*dialog, "chkDel")->click();
        Child<QCheckBox>(*dialog, "chkDel2Recycle")->setChecked(recycle);
        // Only deleting for good asks, once for the whole run.
        testsupport::TTaskDialogDriver driver(
            [](QDialog *d) { testsupport::ClickDialogButton(d, QStringLiteral("Button6")); });
        // The driver has to exist before this click, since the confirmation opens and is answered
        // while the click is still being handled.
        Child<QPushButton>(*dialog, "BtnOK")->click();
        EXPECT_EQ(driver.Shown, recycle ? 0 : 1);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Runs, std::vector<TOperationKind>{recycle ? okRecycle : okKill});
        // The confirmation of a deletion for good is a dialog of its own, seen by the driver; the
        // worker's question script is not used for it.
        EXPECT_TRUE(Asked.empty());
        for (const QString &p : paths)
            EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
        EXPECT_EQ(ReadFile(dir + "/kept.txt"), "dup");
    }
    // What was recycled is in the private home's trash, and only that.
    const testsupport::TRunResult list = testsupport::Run(QStringLiteral("trash-list"), {});
    ASSERT_EQ(list.ExitCode, 0) << list.StdErr.toStdString();
    const QString listed = QString::fromUtf8(list.StdOut);
    // The blank before and the line break after the path make the match cover the whole path, so a
    // longer path that merely contains it does not count.
    EXPECT_TRUE(listed.contains(u' ' + Root + "/r/a copy.txt\n")) << listed.toStdString();
    EXPECT_TRUE(listed.contains(u' ' + Root + "/r/b.bin\n")) << listed.toStdString();
    EXPECT_FALSE(listed.contains(Root + "/k/")) << listed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/b.bin"));
}

TEST_F(DupOpsTest, CancelRunsNothing)
{
    const QString f = Root + QStringLiteral("/f.txt");
    ASSERT_TRUE(Put(f, "x"));
    auto dialog = NewDialog({f});
    // Deletion is selected first, so a run started by mistake would show up as a missing file as
    // well as in Runs.
    Child<QRadioButton>(*dialog, "chkDel")->click();
    Child<QPushButton>(*dialog, "BtnCancel")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(Runs.empty());
    EXPECT_TRUE(QFileInfo::exists(f));
}

// ---- Folder check list --------------------------------------------------------

TEST(FoldersCheck, MaskSelectsWholePathsWithoutRegardToCase)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TFormFoldersCheck form;
    // The paths differ in case, depth and in what surrounds the word, so each mask below has near
    // misses to leave out.
    const QStringList folders{"/data/Photos", "/data/old/PHOTOS", "/data/photos2",
                              "/photos/data", "/data/myphotos",   "/x/photos"};
    form.SetItemsList(&folders);
    auto *list = form.findChild<QListWidget *>(QStringLiteral("VTV"));
    auto *mask = form.findChild<QLineEdit *>(QStringLiteral("btnedMask"));
    auto *count = form.findChild<QLabel *>(QStringLiteral("lblCheckCnt"));
    ASSERT_TRUE(list && mask && count);
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(count->text(), "0 folder(s) selected");

    const struct
    {
        const char *Mask;
        QStringList Checked;
    } cases[] = {
        {"*/photos", {"/data/Photos", "/data/old/PHOTOS", "/x/photos"}},
        {"/DATA/*", {"/data/Photos", "/data/old/PHOTOS", "/data/photos2", "/data/myphotos"}},
        {"*photos?", {"/data/photos2"}},
        {"nothing", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mask);
        mask->setText(QLatin1String(c.Mask));
        QTest::keyClick(mask, Qt::Key_Return);
        // The result comes in list order, and each mask replaces the checks of the one before:
        // "nothing" ends with none although the previous mask had checked one.
        EXPECT_EQ(form.GetCheckedItemsList(), c.Checked);
        EXPECT_EQ(count->text(), QStringLiteral("%1 folder(s) selected").arg(c.Checked.size()));
        int selected = 0;
        // Checked and selected rows are kept apart by the form, so the selection is counted
        // separately and must match.
        for (int i = 0; i < list->count(); ++i)
            selected += list->item(i)->isSelected() ? 1 : 0;
        EXPECT_EQ(selected, c.Checked.size());
    }
    form.findChild<QToolButton *>(QStringLiteral("itSelectAll"))->click();
    EXPECT_EQ(form.GetCheckedItemsList(), folders);
    EXPECT_EQ(count->text(), "6 folder(s) selected");
    form.findChild<QToolButton *>(QStringLiteral("itDeselectAll"))->click();
    EXPECT_TRUE(form.GetCheckedItemsList().isEmpty());
    // A new list starts unchecked; none empties it.
    form.SetItemsList(nullptr);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(form.GetItemsList().isEmpty());
    QLocale::setDefault(saved);
}
