// The confirmation dialog of long-running operations, driven offscreen: every
// modal run is answered from inside its own event loop, so nothing blocks.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLConfirmDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

using TDriver = std::function<void(TfrmConfirmDialog *)>;

// Null both when nothing is modal and when the modal widget is of another class, since
// qobject_cast accepts a null pointer.
TfrmConfirmDialog *ActiveConfirmDialog()
{
    return qobject_cast<TfrmConfirmDialog *>(QApplication::activeModalWidget());
}

// Runs the dialog modally with `drive` acting inside its event loop. A driver
// that forgets to answer fails the test instead of hanging it.
int RunModal(TfrmConfirmDialog *dlg, TDriver drive)
{
    // The dialog deletes itself on closing, and a QPointer turns null then, where a plain pointer
    // would dangle.
    QPointer<TfrmConfirmDialog> p(dlg);
    // A zero timer fires only once an event loop runs, which here is the one inside exec(). With
    // the dialog as its context, the timer is dropped if the dialog dies first.
    QTimer::singleShot(0, dlg, [p, drive] {
        if (p)
            drive(p);
        // Tested anew because the driver has usually closed the dialog by now. This also catches a
        // driver left early by a failed ASSERT, which returns from the lambda only.
        if (p && p->isVisible()) {
            ADD_FAILURE() << "the driver left the dialog open";
            p->reject();
        }
    });
    // Callers may use the returned number but no longer the dialog, which is gone after closing.
    return dlg->exec();
}

// Answers the next confirmation dialog that opens modally (a nested one).
void AnswerNextDialog(TDriver drive)
{
    // Must be called before the click that opens the nested dialog: that click does not return
    // until the nested dialog is answered, so a later call would come too late.
    QTimer::singleShot(0, qApp, [drive] {
        TfrmConfirmDialog *dlg = ActiveConfirmDialog();
        ASSERT_NE(dlg, nullptr) << "no confirmation dialog is open";
        drive(dlg);
    });
}

QPushButton *Button(QWidget *dlg, const char *name)
{
    // A function that returns a value cannot use the ASSERT macros, so a missing button is
    // recorded as a failure and null is handed on for the caller to test.
    auto *b = dlg->findChild<QPushButton *>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

void Click(QWidget *dlg, const char *name)
{
    if (QPushButton *b = Button(dlg, name)) {
        // click() also works on a hidden button, so without this check a test could give an answer
        // that the user is not offered.
        EXPECT_TRUE(b->isVisible()) << name << " must be shown to be clicked";
        b->click();
    }
}

// VisibleButtons sees only the names listed here, so a button added to the dialog must be added
// here too or it goes unnoticed.
const char *const AllButtonNames[] = {"btnElevate", "btnIgnore", "btnYes",     "btnNo",    "btnOK",
                                      "btnRetry",   "btnRename", "btnViewLog", "btnCancel"};

// isVisible() is true only when the parents are shown as well, so this gives a useful answer only
// while the dialog runs, that is, inside a driver.
std::set<std::string> VisibleButtons(TfrmConfirmDialog *dlg)
{
    std::set<std::string> out;
    for (const char *name : AllButtonNames)
        if (Button(dlg, name)->isVisible())
            out.insert(name);
    return out;
}

// Stands in for the Save-as dialog: answers from a script and records what
// it was asked.
struct TScriptedSaveAs
{
    // Answer i belongs to request i. Requests past the end are cancelled too, so an empty script
    // cancels each one.
    std::vector<QString> Answers; // empty string = the user cancels
    std::vector<TConfirmSaveAsRequest> Requests;
    QWidget *LastOwner = nullptr;

    TScriptedSaveAs()
    {
        // The handler is shared by the whole class and holds this object's address. The object
        // must therefore stay where it is while installed, and two of them must not overlap, as
        // the destructor installs an empty handler instead of the previous one.
        TfrmConfirmDialog::SetSaveAsDialog(
            [this](QWidget *owner, const TConfirmSaveAsRequest &request, QString &chosen) {
                // Recorded before the answer is picked, so cancelled requests count as well and
                // the index is the new size less one.
                Requests.push_back(request);
                LastOwner = owner;
                const size_t i = Requests.size() - 1;
                if (i >= Answers.size() || Answers[i].isEmpty())
                    return false;
                chosen = Answers[i];
                return true;
            });
    }
    ~TScriptedSaveAs() { TfrmConfirmDialog::SetSaveAsDialog({}); }
};

// Common ground for the dialog tests. The name to rename and the sound player live outside the
// fixture and outlast a test, so both are reset around each one; otherwise one test's state would
// reach the next.
class ConfirmDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfirmDialogFileToRename.clear();
        // The recorder holds the fixture's address, so TearDown has to remove it before the
        // fixture is destroyed.
        TfrmConfirmDialog::SetSoundPlayer([this](QMessageBox::Icon s) { Sounds.push_back(s); });
    }
    void TearDown() override
    {
        TfrmConfirmDialog::SetSoundPlayer({});
        ConfirmDialogFileToRename.clear();
    }

    // The dialog has no parent and frees itself when it closes. A test that makes one must run it,
    // or delete it by hand, and must not touch it after RunModal.
    static TfrmConfirmDialog *Make(TBtnTypes buttons, TDlgType type = dtConfirmation,
                                   const QString &text = QStringLiteral("Overwrite the file?"),
                                   const QString &title = QStringLiteral("Copy"))
    {
        auto *dlg = new TfrmConfirmDialog(nullptr);
        dlg->Design(buttons, type, text, title);
        return dlg;
    }

    std::vector<QMessageBox::Icon> Sounds;
    // The Elevate button shows only where something can raise the rights:
    // a stand-in elevator makes the answer reachable on any machine.
    testsupport::TScopedEnv Elevator{"TROVE_ELEVATOR", "/bin/true"};
};

TEST_F(ConfirmDialogTest, OrdinalsMatchTheStoredNumbers)
{
    // Compared with plain numbers, so that inserting or moving an enumerator fails here instead of
    // changing the meaning of numbers already stored.
    EXPECT_EQ(int(btYes), 0);
    EXPECT_EQ(int(btRename), 9);
    EXPECT_EQ(int(btElevate), 12);
    EXPECT_EQ(int(dtLockedFile), 5);
    EXPECT_EQ(int(dmmrNone), 0);
    EXPECT_EQ(int(dmmrYesToAll), 8);
    EXPECT_EQ(int(dmmrHelp), 9);
    EXPECT_EQ(int(dmmrTryElevated), 12);
    // Each type is the bit of its ordinal: 0, 3 and 12 give 1 + 8 + 4096 = 4105.
    EXPECT_EQ((TBtnTypes{btYes, btCancel, btElevate}.Bits()), (1u << 0) | (1u << 3) | (1u << 12));
    // Bits 0 to 12 are the known types, 0x1FFF together; FromBits drops whatever lies above them.
    EXPECT_EQ(TBtnTypes::FromBits(0xFFFFFFFFu).Bits(), 0x1FFFu);
    EXPECT_FALSE(TBtnTypes{btNo}.Contains(btYes));
}

TEST_F(ConfirmDialogTest, IconAndSoundPerDialogType)
{
    // Icon and sound are separate mappings: they agree except for dtLockedFile, which shows the
    // information icon but asks for NoIcon as its sound.
    const struct
    {
        TDlgType Type;
        QMessageBox::Icon Icon;
        QMessageBox::Icon Sound;
    } cases[] = {
        {dtWarning, QMessageBox::Warning, QMessageBox::Warning},
        {dtError, QMessageBox::Critical, QMessageBox::Critical},
        {dtInformation, QMessageBox::Information, QMessageBox::Information},
        {dtConfirmation, QMessageBox::Question, QMessageBox::Question},
        {dtCustom, QMessageBox::NoIcon, QMessageBox::NoIcon},
        {dtLockedFile, QMessageBox::Information, QMessageBox::NoIcon},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Type));
        EXPECT_EQ(ConfirmDialogIconOf(c.Type), c.Icon);
        EXPECT_EQ(ConfirmDialogSoundOf(c.Type), c.Sound);

        // Cleared before the dialog is made, so the count below covers everything from design to
        // closing.
        Sounds.clear();
        TfrmConfirmDialog *dlg = Make({btOK}, c.Type);
        EXPECT_EQ(dlg->DialogType(), c.Type);
        auto *img = dlg->findChild<QLabel *>(QStringLiteral("imgIcon"));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->pixmap().isNull(), c.Icon == QMessageBox::NoIcon);
        RunModal(dlg, [](TfrmConfirmDialog *d) { Click(d, "btnOK"); });
        // The player is called exactly once even for the silent types, which pass NoIcon; it is up
        // to the player to make no noise then.
        ASSERT_EQ(Sounds.size(), 1u);
        EXPECT_EQ(Sounds[0], c.Sound);
    }
}

TEST_F(ConfirmDialogTest, CaptionsHintsAndLeftToRightOrder)
{
    // Built without Make because the default title has to be read before Design replaces it.
    auto *dlg = new TfrmConfirmDialog(nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Confirmation needed"));
    EXPECT_EQ(dlg->objectName(), QStringLiteral("frmConfirmDialog"));
    // Sets all thirteen types, though only nine of them have a button.
    dlg->Design(TBtnTypes::FromBits(0x1FFF), dtWarning, QStringLiteral("Everything"), QStringLiteral("Move"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Move"));

    // Listed in the expected order from left to right, which the loop below relies on;
    // AllButtonNames has a different order.
    const struct
    {
        const char *Name;
        const char *Caption;
        const char *Hint;
    } buttons[] = {
        {"btnElevate", "&Try Elevated", "Try to resolve this error by using higher privileges"},
        {"btnYes", "&Yes", ""},
        {"btnNo", "&No", ""},
        {"btnOK", "&Ok", ""},
        {"btnIgnore", "&Ignore", "Ignore this exception and continue the current operation"},
        {"btnRetry", "&Retry", "Retry the same operation for the current item"},
        {"btnRename", "Rena&me", "Give a new name to the destination item"},
        {"btnViewLog", "Vie&wLog", "Display a log of the operation in this window"},
        {"btnCancel", "&Cancel", "Cancel the current operation"},
    };
    auto *chk = dlg->findChild<QCheckBox *>(QStringLiteral("chkApplytoAll"));
    ASSERT_NE(chk, nullptr);
    EXPECT_EQ(chk->text(), QStringLiteral("&Apply my choice to following similar questions"));
    EXPECT_FALSE(chk->isChecked());
    for (const char *name : {"pnlBtns", "pnlApplyToAll", "lblText", "MemLog"})
        EXPECT_NE(dlg->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;

    RunModal(dlg, [&](TfrmConfirmDialog *d) {
        // Starting at -1 lets the first button lie at x 0. right() is the last column inside a
        // button, so each following button must start at that column or later.
        int previousRight = -1;
        for (const auto &b : buttons) {
            QPushButton *btn = Button(d, b.Name);
            ASSERT_NE(btn, nullptr);
            EXPECT_EQ(btn->text(), QString::fromUtf8(b.Caption)) << b.Name;
            EXPECT_EQ(btn->toolTip(), QString::fromUtf8(b.Hint)) << b.Name;
            EXPECT_TRUE(btn->isVisible()) << b.Name;
            EXPECT_GE(btn->x(), previousRight) << b.Name << " is out of order";
            previousRight = btn->geometry().right();
        }
        // Right-aligned: the last button ends near the panel's right edge,
        // and every button is fully inside the window.
        EXPECT_LE(previousRight, d->pnlBtns->width());
        // With the check above, this pins the row to the right: its end lies within 40 pixels of
        // the panel's edge.
        EXPECT_GT(previousRight, d->pnlBtns->width() - 40);
        Click(d, "btnCancel");
    });
}

TEST_F(ConfirmDialogTest, OnlyButtonTypesWithAButtonShowOne)
{
    // The "to all" types and btHelp have no button of their own. They may be in the set, as in
    // {btYes, btYesToAll, btHelp}, but only btnYes appears; a set made of them alone gives a
    // dialog with no buttons.
    const struct
    {
        TBtnTypes Types;
        std::set<std::string> Shown;
    } cases[] = {
        {{btYes, btNo}, {"btnYes", "btnNo"}},
        {{btOK}, {"btnOK"}},
        {{btCancel, btRetry, btIgnore}, {"btnCancel", "btnRetry", "btnIgnore"}},
        {{btRename, btViewLog, btElevate}, {"btnRename", "btnViewLog", "btnElevate"}},
        {{btYes, btYesToAll, btHelp}, {"btnYes"}},
        {{btNoToAll, btYesToAll, btHelp, btIgnoreAll}, {}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Types.Bits());
        TfrmConfirmDialog *dlg = Make(c.Types);
        const int result = RunModal(dlg, [&](TfrmConfirmDialog *d) {
            EXPECT_EQ(VisibleButtons(d), c.Shown);
            d->close(); // the window's close box
        });
        // Closing the window counts as Cancel even where no Cancel button was offered, so callers
        // have to expect dmmrCancel from any set of buttons.
        EXPECT_EQ(result, dmmrCancel);
    }
}

TEST_F(ConfirmDialogTest, EveryAnswerComesBack)
{
    TScriptedSaveAs saveAs;
    // One answer is enough for all cases: Requests is emptied before each, so the index starts
    // again at 0.
    saveAs.Answers = {QStringLiteral("/data/new name.txt")};
    const struct
    {
        TBtnTypes Types;
        const char *Button; // nullptr: Escape
        bool ApplyToAll;
        TDlgMessModalResult Result;
    } cases[] = {
        {{btOK}, "btnOK", false, dmmrOK},
        {{btOK, btCancel}, "btnCancel", false, dmmrCancel},
        {{btOK, btCancel}, nullptr, false, dmmrCancel},
        {{btRetry, btCancel}, "btnRetry", false, dmmrRetry},
        {{btIgnore, btCancel}, "btnIgnore", false, dmmrIgnore},
        {{btYes, btNo}, "btnYes", false, dmmrYes},
        {{btYes, btNo}, "btnNo", false, dmmrNo},
        {{btYes, btNo}, "btnNo", true, dmmrNoToAll},
        {{btYes, btNo}, "btnYes", true, dmmrYesToAll},
        {{btRename, btCancel}, "btnRename", false, dmmrRename},
        {{btIgnore, btRetry}, "btnIgnore", true, dmmrIgnoreAll},
        {{btElevate, btCancel}, "btnElevate", false, dmmrTryElevated},
        // The box only changes the answers that have a "to all" form.
        {{btYes, btRetry}, "btnRetry", true, dmmrRetry},
        {{btYes, btCancel}, "btnCancel", true, dmmrCancel},
    };
    std::set<int> seen;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Button ? c.Button : "Escape");
        // Set anew for each case, because a successful rename writes the chosen path into this
        // global.
        ConfirmDialogFileToRename = QStringLiteral("/data/old.txt");
        saveAs.Requests.clear();
        TfrmConfirmDialog *dlg = Make(c.Types);
        const int result = RunModal(dlg, [&](TfrmConfirmDialog *d) {
            // Ticked before the button is pressed, since the answer is formed as the dialog
            // closes.
            if (c.ApplyToAll)
                d->chkApplytoAll->click();
            if (c.Button) {
                Click(d, c.Button);
            } else {
                // Sent straight to the dialog, so the test does not depend on which window has the
                // keyboard.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(d, &esc);
            }
        });
        EXPECT_EQ(result, c.Result);
        seen.insert(result);
    }
    // Fourteen cases give eleven different results, as dmmrCancel comes up three times and
    // dmmrRetry twice.
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.count(dmmrNone), 0u);
    EXPECT_EQ(seen.count(dmmrHelp), 0u);
}

TEST_F(ConfirmDialogTest, ApplyToAllPanelOnlyNextToYesNoOrIgnore)
{
    // The panel depends on the plain Yes, No or Ignore being there. The "to all" types alone do
    // not bring it up, nor do buttons whose answers have no "to all" form.
    const struct
    {
        TBtnTypes Types;
        bool Panel;
    } cases[] = {
        {{btYes}, true},
        {{btNo, btCancel}, true},
        {{btIgnore, btRetry, btCancel}, true},
        {{btOK, btCancel, btRetry, btRename, btViewLog, btElevate}, false},
        {{btYesToAll, btNoToAll, btIgnoreAll}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Types.Bits());
        TfrmConfirmDialog *dlg = Make(c.Types);
        RunModal(dlg, [&](TfrmConfirmDialog *d) {
            EXPECT_EQ(d->pnlApplyToAll->isVisible(), c.Panel);
            EXPECT_EQ(d->chkApplytoAll->isVisible(), c.Panel);
            d->reject();
        });
    }
}

// The "apply to all" box sits where a task dialog puts its verification box:
// right under the question, above the buttons it changes, with no empty band
// between them.
TEST_F(ConfirmDialogTest, ApplyToAllBoxLiesBetweenTheQuestionAndTheButtons)
{
    // A question of one line and one that has to wrap, because the box must follow the text's real
    // height and not a fixed one.
    const QString texts[] = {
        QStringLiteral("Overwrite the file?"),
        QStringLiteral("The destination already holds \"report.txt\" (12 KB, yesterday). Do you want to replace it "
                       "with the file being copied (48 KB, today)? The old one cannot be brought back.\n\nSecond "
                       "paragraph."),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        TfrmConfirmDialog *dlg = Make({btYes, btNo, btCancel}, dtConfirmation, text);
        RunModal(dlg, [](TfrmConfirmDialog *d) {
            // The widgets sit in different panels, so their own y values cannot be compared; mapTo
            // brings them all into the dialog's coordinates.
            const auto top = [d](QWidget *w) { return w->mapTo(d, QPoint(0, 0)).y(); };
            // Takes the height the wrapped text needs, not the label's own: a label stretched by
            // the layout would otherwise hide an empty band.
            const int textBottom = top(d->lblText) + d->lblText->heightForWidth(d->lblText->width());
            const int iconBottom = top(d->imgIcon) + d->imgIcon->pixmap().height();
            // With a short text the icon may reach lower than the words, so whichever ends lower
            // counts as the end of the question.
            const int contentBottom = std::max(textBottom, iconBottom);
            const int boxTop = top(d->chkApplytoAll);
            const int boxBottom = boxTop + d->chkApplytoAll->height();
            const int buttonsTop = top(d->btnYes);
            EXPECT_GE(boxTop, contentBottom) << "the box overlaps the question";
            EXPECT_LE(boxTop - contentBottom, 24) << "an empty band above the box";
            EXPECT_LE(boxBottom, buttonsTop) << "the box is not above the buttons";
            EXPECT_LE(buttonsTop - boxBottom, 24) << "an empty band between the box and the buttons";
            // Nothing below the buttons but the window's margin.
            EXPECT_LE(d->height() - (buttonsTop + d->btnYes->height()), 24);
            Click(d, "btnNo");
        });
    }
}

TEST_F(ConfirmDialogTest, AmpersandsAndMarkupShowLiterally)
{
    const QString text = QStringLiteral("Replace \"Tom & Jerry <b>.txt\"?");
    TfrmConfirmDialog *dlg = Make({btYes, btNo}, dtConfirmation, text);
    EXPECT_EQ(dlg->lblText->text(), text);
    // Plain text has to be set explicitly, since a QLabel otherwise guesses the format and could
    // take "<b>" for markup.
    EXPECT_EQ(dlg->lblText->textFormat(), Qt::PlainText);
    // Without a buddy the label neither takes a mnemonic nor hides the "&".
    EXPECT_EQ(dlg->lblText->buddy(), nullptr);
    RunModal(dlg, [](TfrmConfirmDialog *d) { Click(d, "btnNo"); });
}

TEST_F(ConfirmDialogTest, TextAreaIsCappedInWidthAndHasAMinimumHeight)
{
    // A word without a break cannot be wrapped to fit, so it pushes the width to the limit of 750.
    const QString longWord(2000, u'W');
    TfrmConfirmDialog *wide = Make({btOK}, dtError, longWord);
    RunModal(wide, [](TfrmConfirmDialog *d) {
        EXPECT_EQ(d->lblText->width(), 750);
        Click(d, "btnOK");
    });

    TfrmConfirmDialog *oneLine = Make({btOK}, dtError, QStringLiteral("Short."));
    RunModal(oneLine, [](TfrmConfirmDialog *d) {
        // As tall as the icon beside it, not a fixed height that leaves a band.
        EXPECT_GE(d->lblText->height(), d->imgIcon->pixmap().height());
        EXPECT_GT(d->imgIcon->pixmap().height(), 0);
        EXPECT_LT(d->lblText->width(), 750);
        Click(d, "btnOK");
    });

    // Many buttons and a tiny text: the window is at least as wide as the buttons.
    TfrmConfirmDialog *buttons = Make({btElevate, btYes, btNo, btOK, btIgnore, btRetry, btRename, btViewLog, btCancel},
                                      dtWarning, QStringLiteral("?"));
    RunModal(buttons, [](TfrmConfirmDialog *d) {
        // The gaps between the buttons are left out, so the sum is a lower bound for the window's
        // width.
        int sum = 0;
        for (const char *name : AllButtonNames) {
            QPushButton *b = Button(d, name);
            sum += b->width();
            EXPECT_GE(b->x(), 0) << name;
            EXPECT_LE(b->geometry().right(), d->pnlBtns->width()) << name;
        }
        EXPECT_GE(d->width(), sum);
        Click(d, "btnOK");
    });
}

TEST_F(ConfirmDialogTest, ViewLogUnfoldsTheLogOnce)
{
    TfrmConfirmDialog *dlg = Make({btRetry, btCancel, btViewLog}, dtError, QStringLiteral("Cannot read"));
    // Filled after Design and before the dialog runs; unfolding the log later must leave this text
    // as it is.
    dlg->MemLog->setPlainText(QStringLiteral("copy a -> b\nerror 5"));
    const int result = RunModal(dlg, [](TfrmConfirmDialog *d) {
        EXPECT_FALSE(d->MemLog->isVisible());
        const int before = d->height();
        Click(d, "btnViewLog");
        // The layout change is posted, not done at once. Without handling these events the height
        // below could still be the old one.
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible()) << "View log is no answer";
        EXPECT_TRUE(d->MemLog->isVisible());
        // Disabled after the first use, so the log cannot be unfolded twice; the other buttons go
        // on working, as Retry shows.
        EXPECT_FALSE(d->btnViewLog->isEnabled());
        EXPECT_GE(d->height(), before + d->MemLog->minimumHeight());
        EXPECT_EQ(d->MemLog->toPlainText(), QStringLiteral("copy a -> b\nerror 5"));
        Click(d, "btnRetry");
    });
    EXPECT_EQ(result, dmmrRetry);
}

TEST_F(ConfirmDialogTest, RenameOffersTheItemsNameFolderAndExtension)
{
    TScriptedSaveAs saveAs;
    saveAs.Answers = {QStringLiteral("/home/u/docs/report (2).tar.gz")};
    ConfirmDialogFileToRename = QStringLiteral("/home/u/docs/report.tar.gz");
    TfrmConfirmDialog *dlg = Make({btRename, btCancel});
    // Watches the dialog from outside the run, to prove at the end that it has deleted itself.
    QPointer<TfrmConfirmDialog> guard(dlg);
    const int result = RunModal(dlg, [&](TfrmConfirmDialog *d) {
        Click(d, "btnRename");
        // Compared while the dialog still exists; after the run both pointers would refer to a
        // deleted window.
        EXPECT_EQ(saveAs.LastOwner, d);
    });
    EXPECT_EQ(result, dmmrRename);
    // The chosen path comes back through the same global that supplied the old one; the result
    // itself says only that a rename was asked for.
    EXPECT_EQ(ConfirmDialogFileToRename, QStringLiteral("/home/u/docs/report (2).tar.gz"));
    ASSERT_EQ(saveAs.Requests.size(), 1u);
    EXPECT_EQ(saveAs.Requests[0].Title, QStringLiteral("Change the item name"));
    // The path is split after its last slash, and the folder keeps that slash. The extension is
    // what follows the last dot, without the dot, so "report.tar.gz" gives "gz" and not "tar.gz".
    EXPECT_EQ(saveAs.Requests[0].FileName, QStringLiteral("report.tar.gz"));
    EXPECT_EQ(saveAs.Requests[0].InitialDir, QStringLiteral("/home/u/docs/"));
    EXPECT_EQ(saveAs.Requests[0].DefaultExt, QStringLiteral("gz"));
    // The dialog deleted itself on closing.
    EXPECT_TRUE(guard.isNull());
}

// A leading dot marks a hidden file and starts no extension: ".profile" is all name, so the
// default extension must be empty and not "profile".
TEST_F(ConfirmDialogTest, RenameWithoutExtensionHasNoDefaultExtension)
{
    TScriptedSaveAs saveAs;
    saveAs.Answers = {QStringLiteral("/etc/.profile.old")};
    ConfirmDialogFileToRename = QStringLiteral("/etc/.profile");
    const int result = RunModal(Make({btRename}), [](TfrmConfirmDialog *d) { Click(d, "btnRename"); });
    EXPECT_EQ(result, dmmrRename);
    ASSERT_EQ(saveAs.Requests.size(), 1u);
    EXPECT_EQ(saveAs.Requests[0].FileName, QStringLiteral(".profile"));
    EXPECT_EQ(saveAs.Requests[0].DefaultExt, QString());
}

// Cancelling the Save-as does not end the question. A second confirmation opens on top of the
// first, and its answer becomes the result of the outer dialog, including the "to all" form when
// its box is ticked.
TEST_F(ConfirmDialogTest, CancelledRenameAsksAgainAndPassesTheAnswerOn)
{
    const QString original = QStringLiteral("/srv/x/a.bin");
    const struct
    {
        const char *FallbackButton;
        bool ApplyToAll;
        // One entry for each Save-as the case is expected to open, a null string meaning cancel;
        // the number of requests is compared with this size below.
        std::vector<QString> SaveAnswers;
        TDlgMessModalResult Result;
        QString FileAfter;
    } cases[] = {
        {"btnIgnore", false, {QString()}, dmmrIgnore, original},
        {"btnCancel", false, {QString()}, dmmrCancel, original},
        {"btnIgnore", true, {QString()}, dmmrIgnoreAll, original},
        // Rename in the follow-up asks for the name again and succeeds.
        {"btnRename", false, {QString(), QStringLiteral("/srv/x/b.bin")}, dmmrRename, QStringLiteral("/srv/x/b.bin")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.FallbackButton);
        TScriptedSaveAs saveAs;
        saveAs.Answers = c.SaveAnswers;
        ConfirmDialogFileToRename = original;
        Sounds.clear();
        const int result = RunModal(Make({btRename, btCancel}, dtWarning), [&](TfrmConfirmDialog *outer) {
            // Set up before the click on Rename below, which blocks until the nested dialog is
            // answered.
            AnswerNextDialog([&, outer](TfrmConfirmDialog *fallback) {
                EXPECT_NE(fallback, outer);
                EXPECT_EQ(fallback->parentWidget(), outer);
                EXPECT_EQ(fallback->DialogType(), dtConfirmation);
                EXPECT_EQ(fallback->windowTitle(), QGuiApplication::applicationDisplayName());
                EXPECT_EQ(fallback->lblText->text(),
                          QStringLiteral("If you want to cancel the operation on this file, press 'Ignore'.\r\n"
                                         "If you want to cancel the operation for all files, press 'Cancel'.\r\n"
                                         "If you want to go back to the rename window, press 'Rename'."));
                EXPECT_EQ(VisibleButtons(fallback), (std::set<std::string>{"btnCancel", "btnIgnore", "btnRename"}));
                if (c.ApplyToAll)
                    fallback->chkApplytoAll->click();
                Click(fallback, c.FallbackButton);
            });
            Click(outer, "btnRename");
        });
        // In the last case the first Save-as is cancelled, the follow-up's Rename opens a second
        // one, and its "/srv/x/b.bin" reaches the caller through both dialogs.
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(ConfirmDialogFileToRename, c.FileAfter);
        EXPECT_EQ(saveAs.Requests.size(), c.SaveAnswers.size());
        // The order matters: first the outer dialog's warning, then the follow-up's question, with
        // no further sound for the Save-as.
        EXPECT_EQ(Sounds, (std::vector<QMessageBox::Icon>{QMessageBox::Warning, QMessageBox::Question}));
        EXPECT_EQ(ActiveConfirmDialog(), nullptr);
    }
}

TEST_F(ConfirmDialogTest, EmptyTitleGivesTheApplicationsTitle)
{
    // The display name belongs to the whole application and serves as a title elsewhere too, so it
    // is put back at the end.
    const QString saved = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Trovelander"));
    TfrmConfirmDialog *dlg = Make({btOK}, dtInformation, QStringLiteral("Done"), QString());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Trovelander"));
    RunModal(dlg, [](TfrmConfirmDialog *d) { Click(d, "btnOK"); });
    QGuiApplication::setApplicationDisplayName(saved);
}

TEST_F(ConfirmDialogTest, TickingTheBoxKeepsTheKeyboardOnTheButtons)
{
    TfrmConfirmDialog *dlg = Make({btYes, btNo});
    const int result = RunModal(dlg, [](TfrmConfirmDialog *d) {
        d->activateWindow();
        // focusWidget() answers only for an active window, and no window manager is there to
        // activate this one.
        QApplication::setActiveWindow(d);
        d->btnNo->setFocus(Qt::TabFocusReason);
        // The later checks mean nothing unless the button really has the focus first, hence an
        // ASSERT.
        ASSERT_EQ(QApplication::focusWidget(), d->btnNo);
        // click() alone does not move the focus as a real mouse press would, so that move is
        // imitated before the box is ticked.
        d->chkApplytoAll->setFocus(Qt::MouseFocusReason);
        d->chkApplytoAll->click();
        EXPECT_EQ(QApplication::focusWidget(), d->btnNo);
        // Enter now answers with the button, not the box.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &enter);
    });
    // This one result proves two things: the box was ticked, and Enter reached the No button.
    EXPECT_EQ(result, dmmrNoToAll);
}

TEST_F(ConfirmDialogTest, ElevateButtonCarriesTheThemesShield)
{
    // The offscreen platform knows no icon theme; a desktop session does.
    const QString savedTheme = QIcon::themeName();
    // Theme name and search paths hold for the whole application, so both are kept and put back.
    // They are set before the dialog is made, so that its icon can be found.
    const QStringList savedPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("security-high"))) << "adwaita-icon-theme is not installed";
    TfrmConfirmDialog *dlg = Make({btElevate, btCancel}, dtError);
    EXPECT_FALSE(dlg->btnElevate->icon().isNull());
    // The shield belongs to the elevate button; a plain button must stay without an icon.
    EXPECT_TRUE(dlg->btnCancel->icon().isNull());
    RunModal(dlg, [](TfrmConfirmDialog *d) { Click(d, "btnCancel"); });
    QIcon::setThemeName(savedTheme);
    QIcon::setThemeSearchPaths(savedPaths);
}

TEST_F(ConfirmDialogTest, FontFollowsTheOwnerWindow)
{
    QWidget owner;
    QFont f = owner.font();
    f.setPointSize(18);
    owner.setFont(f);
    auto *dlg = new TfrmConfirmDialog(&owner);
    // Checked before Design: the constructor already takes over the owner's font, and the button
    // sizes follow from it.
    EXPECT_EQ(dlg->font().pointSize(), 18);
    // Point sizes turn into pixels through the DPI, so the fixed number holds at 96 only: 80 * 18
    // / 9 = 160.
    if (dlg->logicalDpiY() == 96) {
        EXPECT_EQ(dlg->btnYes->minimumWidth(), 160); // 80 at 9 points
    }
    dlg->Design({btOK}, dtCustom, QStringLiteral("x"), QStringLiteral("t"));
    RunModal(dlg, [](TfrmConfirmDialog *d) { Click(d, "btnOK"); });
}

TEST_F(ConfirmDialogTest, CaptionsFollowTheLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lng = dir.filePath(QStringLiteral("Deutsch.lng"));
    // Only two texts are translated. The others have to fall back to English, which the check on
    // btnNo relies on.
    ASSERT_TRUE(testsupport::WriteFile(lng, "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                                            "frmConfirmDialogBtnYes=&Ja\n"
                                            "frmConfirmDialogCaption=Bestätigung nötig\n"));
    auto *dlg = new TfrmConfirmDialog(nullptr);
    ASSERT_TRUE(TLLoadLanguageFile(lng));
    // Sent by hand to this one dialog, which fetches its captions again when it receives it.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(dlg, &change);
    EXPECT_EQ(dlg->btnYes->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Bestätigung nötig"));
    EXPECT_EQ(dlg->btnNo->text(), QStringLiteral("&No"));
    // Once designed, the caller's caption stays.
    dlg->Design({btYes}, dtConfirmation, QStringLiteral("?"), QStringLiteral("Kopieren"));
    QApplication::sendEvent(dlg, &change);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Kopieren"));
    // The loaded language applies to the whole process and would give later tests German captions.
    TLResetToEnglish();
    QApplication::sendEvent(dlg, &change);
    EXPECT_EQ(dlg->btnYes->text(), QStringLiteral("&Yes"));
    // This dialog never ran, so it did not delete itself on closing and has to be freed here.
    delete dlg;
}

} // namespace

// Return presses the leftmost button of the row, but passes over Elevate. With Cancel, Ignore and
// Elevate the answer is Ignore; with only Cancel and Elevate it is Cancel, so raising the rights
// is never the answer to a hasty Return. The order in which a caller lists the types has no
// influence.
TEST_F(ConfirmDialogTest, ReturnAnswersWithTheFirstAnswerOfTheRow)
{
    // The questions the operations ask, as their callers design them.
    const struct
    {
        const char *Question;
        TBtnTypes Buttons;
        // -1 marks the case where Return lands on Rename, whose result depends on the dialogs that
        // follow.
        int Answer;
    } cases[] = {
        {"overwrite", {btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename}, dmmrYes},
        {"upload collision", {btYes, btNo, btCancel, btNoToAll, btYesToAll}, dmmrYes},
        {"unreadable source", {btCancel, btIgnore, btIgnoreAll, btElevate}, dmmrIgnore},
        {"delete error", {btCancel, btRetry, btIgnore, btIgnoreAll, btElevate}, dmmrIgnore},
        {"folder collision", {btCancel, btRename}, -1}, // Rename opens the Save-as first
        {"continue after errors", {btOK, btCancel, btViewLog}, dmmrOK},
        {"creation error", {btCancel, btElevate}, dmmrCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Question);
        TScriptedSaveAs saveAs; // a Rename answer cancels its Save-as...
        TfrmConfirmDialog *dlg = Make(c.Buttons);
        const int result = RunModal(dlg, [&c](TfrmConfirmDialog *d) {
            d->activateWindow();
            QApplication::setActiveWindow(d);
            // The follow-up opens while the key event below is still being handled, so its answer
            // has to be arranged first.
            if (c.Answer < 0)
                AnswerNextDialog([](TfrmConfirmDialog *followUp) { Click(followUp, "btnCancel"); });
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // Goes to the focused widget as a real key would, or to the dialog itself when nothing
            // has the focus.
            QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : d, &enter);
        });
        if (c.Answer >= 0) {
            EXPECT_EQ(result, c.Answer);
            // The "overwrite" case offers Rename as well; an empty list shows that Return did not
            // press it.
            EXPECT_TRUE(saveAs.Requests.empty());
        } else {
            // ...and the follow-up's Cancel is the answer: Return did press Rename.
            EXPECT_EQ(saveAs.Requests.size(), 1u);
            EXPECT_EQ(result, dmmrCancel);
        }
    }
}

TEST_F(ConfirmDialogTest, OpensCentredOverItsOwner)
{
    QWidget owner;
    // An off-centre place, so that a dialog centred on the screen instead of its owner does not
    // pass by chance.
    owner.setGeometry(120, 90, 560, 420); // inside the offscreen screen
    owner.show();
    auto *dlg = new TfrmConfirmDialog(&owner);
    dlg->Design({btYes, btNo}, dtConfirmation, QStringLiteral("Overwrite the file?"), QStringLiteral("Copy"));
    QPoint centre;
    RunModal(dlg, [&centre](TfrmConfirmDialog *d) {
        // Taken while the dialog is on screen: its place is final only then, and the dialog is
        // gone after the run.
        centre = d->frameGeometry().center();
        Click(d, "btnNo");
    });
    const QPoint expected = owner.frameGeometry().center();
    // Halving odd sizes rounds, so a difference of 2 pixels in x and y together is allowed.
    EXPECT_LE((centre - expected).manhattanLength(), 2) << centre.x() << "," << centre.y();
}

TEST_F(ConfirmDialogTest, ElevateShowsOnlyWhereRightsCanBeRaised)
{
    // Two conditions must both hold: elevation is offered, and the elevator is an absolute path to
    // a program that exists.
    const struct
    {
        const char *Elevator;
        bool Offered;
        bool Shown;
    } cases[] = {
        {"/bin/true", true, true},
        // A relative name is never looked up, a missing program raises nothing.
        {"true", true, false},
        {"/nonexistent/pkexec", true, false},
        // The elevated instance has the rights already.
        {"/bin/true", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Elevator);
        testsupport::TScopedEnv elevator("TROVE_ELEVATOR", c.Elevator);
        TLSetElevationOffered(c.Offered);
        TfrmConfirmDialog *dlg = Make({btElevate, btCancel}, dtError);
        const int result = RunModal(dlg, [&](TfrmConfirmDialog *d) {
            std::set<std::string> expected{"btnCancel"};
            if (c.Shown)
                expected.insert("btnElevate");
            EXPECT_EQ(VisibleButtons(d), expected);
            d->close();
        });
        EXPECT_EQ(result, dmmrCancel);
        // The flag outlives the dialog, and the last case leaves it false, which would hide the
        // button in later tests.
        TLSetElevationOffered(true);
    }
}
