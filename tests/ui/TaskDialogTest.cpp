// The emulated task dialog, driven offscreen through the shown-dialog hook.
//
// Rendering one dialog for review: set TROVE_RENDER_DIALOG_PNG to a file path
// and run the RendersToPng test, e.g.
//   TROVE_RENDER_DIALOG_PNG=/tmp/taskdialog.png QT_QPA_PLATFORM=offscreen
//     build/tests/ui/trove_ui_tests --gtest_filter=TaskDialog.RendersToPng
// (one command line); add TROVE_RENDER_DIALOG_SKIN=Dark to render it under
// another skin.
#include <gtest/gtest.h>

#include "MessageApiDouble.h"
#include "TestSupport.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::ClickDialogButton;
using testsupport::DialogButtonRow;
using testsupport::TTaskDialogDriver;

namespace {

QString LabelText(QDialog *d, const char *name)
{
    auto *label = d->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

constexpr TTaskDialogCommonButtons AllCommon = CommonButtons({tcbOk, tcbYes, tcbNo, tcbCancel, tcbRetry, tcbClose});

} // namespace

TEST(TaskDialog, NoButtonsGivesADefaultOkThatAnswersEscapeAndEnter)
{
    // A fresh driver and a fresh record serve each key, so the count of shown dialogs starts again
    // from zero. The driver has to exist before the execute call, which does not return until the
    // dialog has been answered.
    for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        TTaskDialogDriver driver([key](QDialog *d) {
            EXPECT_EQ(DialogButtonRow(d), QStringList{QStringLiteral("OK")});
            auto *ok = d->findChild<QPushButton *>(QStringLiteral("Button1"));
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isDefault());
            // The key goes to the dialog and not to the button, so the dialog itself has to
            // translate both Escape and Return into the answer 1.
            QTest::keyClick(d, Qt::Key(key));
        });
        TTaskDialog task;
        task.Text = QStringLiteral("Nothing to choose");
        EXPECT_EQ(task.ExecuteNativeOrEmulate(), 1);
        EXPECT_EQ(driver.Shown, 1);
    }
}

TEST(TaskDialog, CommonButtonsReadInFixedOrderAndAnswerTheirIdentifiers)
{
    // The rows follow the order on screen, not the order of the numbers: OK 1, Yes 6, No 7, Cancel
    // 2, Retry 4, Close 3. The object name carries the same number that the execute call returns.
    const struct
    {
        const char *Name;
        int32_t Result;
    } cases[] = {{"Button1", 1}, {"Button6", 6}, {"Button7", 7}, {"Button2", 2}, {"Button4", 4}, {"Button3", 3}};
    for (const auto &c : cases) {
        TTaskDialogDriver driver([&c](QDialog *d) {
            EXPECT_EQ(DialogButtonRow(d),
                      (QStringList{QStringLiteral("OK"), QStringLiteral("&Yes"), QStringLiteral("&No"),
                                   QStringLiteral("Cancel"), QStringLiteral("&Retry"), QStringLiteral("&Close")}));
            ClickDialogButton(d, QLatin1String(c.Name));
        });
        TTaskDialog task;
        // Wide enough for one row. The default-button argument has no say:
        // OK stays the default.
        EXPECT_EQ(task.ExecuteNativeOrEmulate(AllCommon, 7, 0, tiBlank, tfiBlank, 0, 800), c.Result) << c.Name;
    }
    // The same default rule is checked through the keyboard, here without an explicit width. No
    // (7) is named as the default, yet Return must answer 1 because an OK button is present.
    TTaskDialogDriver driver([](QDialog *d) {
        EXPECT_TRUE(d->findChild<QPushButton *>(QStringLiteral("Button1"))->isDefault());
        EXPECT_FALSE(d->findChild<QPushButton *>(QStringLiteral("Button7"))->isDefault());
        QTest::keyClick(d, Qt::Key_Return);
    });
    TTaskDialog task;
    EXPECT_EQ(task.ExecuteNativeOrEmulate(AllCommon, 7), 1);
}

// Three rules meet in this table. A Cancel button makes Escape answer 2, even beside OK. An OK
// that is the sole common button answers 1, with or without custom buttons. In the remaining rows
// Escape must change nothing.
TEST(TaskDialog, EscapeAnswersCancelOrALoneOkAndOtherwiseDoesNothing)
{
    const struct
    {
        TTaskDialogCommonButtons Buttons;
        QString Custom;
        int32_t Escape; // 0: Escape leaves the dialog open
    } cases[] = {
        {CommonButtons({tcbOk}), QString(), 1},
        {CommonButtons({tcbOk}), QStringLiteral("More"), 1},
        {CommonButtons({tcbOk, tcbCancel}), QString(), 2},
        {CommonButtons({tcbCancel, tcbRetry, tcbClose}), QString(), 2},
        {CommonButtons({tcbYes, tcbNo, tcbCancel}), QString(), 2},
        {CommonButtons({tcbYes, tcbNo}), QString(), 0},
        {CommonButtons({tcbOk, tcbYes}), QString(), 0},
        {0, QStringLiteral("Only\nCustom"), 0},
    };
    for (const auto &c : cases) {
        TTaskDialogDriver driver([&c](QDialog *d) {
            QTest::keyClick(d, Qt::Key_Escape);
            // A dialog that ignored Escape still blocks the execute call, so the test has to close
            // it with a button from that row. Both common-button rows of this kind contain Yes and
            // are closed with Button6; the custom row has a mask of 0 and is closed with its
            // second button, 101.
            if (c.Escape == 0) {
                EXPECT_TRUE(d->isVisible());
                // Still waiting for an answer it offers.
                const QString last =
                    c.Buttons ? QStringLiteral("Button%1").arg(c.Buttons & 2 ? 6 : 1) : QStringLiteral("Button101");
                ClickDialogButton(d, last);
            }
        });
        TTaskDialog task;
        task.Buttons = c.Custom;
        const int32_t result = task.ExecuteNativeOrEmulate(c.Buttons);
        // For the rows that stay open the result is whatever button was clicked afterwards, 6 or
        // 101, so it is enough to show that Escape was not taken for a Cancel.
        if (c.Escape)
            EXPECT_EQ(result, c.Escape) << c.Buttons;
        else
            EXPECT_NE(result, 2) << c.Buttons;
    }
}

TEST(TaskDialog, CustomButtonsAreTrimmedSplitAtLineBreaksAndFollowTheCommonOnes)
{
    TTaskDialogDriver driver([](QDialog *d) {
        EXPECT_EQ(DialogButtonRow(d),
                  (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("First"),
                               QStringLiteral("Second"), QStringLiteral("Third")}));
        // Custom buttons are numbered from 100 in the order of their lines, so the second line
        // becomes Button101. The common buttons beside it do not shift that numbering.
        auto *second = d->findChild<QPushButton *>(QStringLiteral("Button101"));
        ASSERT_NE(second, nullptr);
        // The ModalResult property has to agree with the number in the object name and with the
        // value returned below; a change to the numbering must keep the three together.
        EXPECT_EQ(second->property("ModalResult").toInt(), 101);
        EXPECT_EQ(second->toolTip(), QStringLiteral("the note"));
        second->click();
    });
    TTaskDialog task;
    // Real line breaks, LF or CRLF, separate buttons, while a backslash followed by n inside a
    // line separates the caption from its note. The blank start and the trailing break produce no
    // button, so this string gives First (100), Second (101) with the tooltip "the note", and
    // Third (102) without its trailing blank and tab.
    task.Buttons = QStringLiteral("  \r\nFirst\nSecond\\nthe note\r\nThird \t\n");
    EXPECT_EQ(task.ExecuteNativeOrEmulate(CommonButtons({tcbOk, tcbCancel}), 0, 0, tiBlank, tfiBlank, 0, 800), 101);
}

TEST(TaskDialog, AFullButtonRowWrapsInsideTheDialog)
{
    TTaskDialogDriver driver([](QDialog *d) {
        const QList<QPushButton *> buttons = d->findChildren<QPushButton *>();
        // Six common buttons plus three custom ones make nine. Their captions are too long
        // together for one row at the width the dialog picks for itself, since no width is passed
        // here.
        EXPECT_EQ(buttons.size(), 9);
        // Buttons of one row share their y position, so the number of distinct y values is the
        // number of rows.
        QSet<int> rows;
        for (QPushButton *b : buttons) {
            EXPECT_GE(b->x(), 0) << b->objectName().toStdString();
            // Positions are relative to the button's parent widget, so these comparisons with the
            // dialog's size have a meaning only while the buttons are direct children of the
            // dialog.
            EXPECT_LE(b->geometry().right(), d->width()) << b->objectName().toStdString();
            EXPECT_LE(b->geometry().bottom(), d->height()) << b->objectName().toStdString();
            rows.insert(b->y());
            // Comparing the buttons pairwise catches a wrapped row that lands on top of the
            // previous one, which the edge checks alone would let through.
            for (QPushButton *other : buttons)
                if (other != b) {
                    EXPECT_FALSE(b->geometry().intersects(other->geometry()))
                        << b->objectName().toStdString() << " " << other->objectName().toStdString();
                }
        }
        EXPECT_GE(rows.size(), 2);
        // Clicking the last of the three custom buttons (100, 101, 102) also shows that a button
        // keeps its number and still answers after wrapping.
        ClickDialogButton(d, QStringLiteral("Button102"));
    });
    TTaskDialog task;
    task.Buttons = QStringLiteral("Keep both\nReplace all\nSkip this one");
    EXPECT_EQ(task.ExecuteNativeOrEmulate(AllCommon), 102);
}

TEST(TaskDialog, CommandLinksCarryTheNoteAsTooltipAndAnswerFrom100)
{
    TTaskDialogDriver driver([](QDialog *d) {
        auto *copy = d->findChild<QCommandLinkButton *>(QStringLiteral("CommandLink100"));
        auto *skip = d->findChild<QCommandLinkButton *>(QStringLiteral("CommandLink101"));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(skip, nullptr);
        EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
        EXPECT_EQ(copy->toolTip(), QStringLiteral("Copies the files\nand keeps them"));
        EXPECT_EQ(skip->toolTip(), QString());
        // Command links are not repeated in the button row.
        EXPECT_EQ(DialogButtonRow(d), QStringList{QStringLiteral("Cancel")});
        skip->click();
    });
    TTaskDialog task;
    // The first backslash-n in a line ends the caption and begins the note; further ones become
    // line breaks within the note. "Copy" therefore gets a two-line tooltip, and "Skip", which has
    // no note, gets an empty one.
    task.Buttons = QStringLiteral("Copy\\nCopies the files\\nand keeps them\nSkip");
    EXPECT_EQ(task.ExecuteNativeOrEmulate(CommonButtons({tcbCancel}), 0, TaskDialogFlags({tdfUseCommandLinks})), 101);
}

TEST(TaskDialog, RadioButtonsStartOnTheirDefaultAndReportTheChoice)
{
    const struct
    {
        // Radio buttons are numbered from 200 in line order. Zero means that no default was named,
        // and a number outside the list, such as 250 with three entries, falls back to the first
        // entry instead of leaving the group unchecked.
        int32_t RadioDef;
        const char *Checked;
    } cases[] = {{0, "Radio200"}, {201, "Radio201"}, {202, "Radio202"}, {250, "Radio200"}};
    for (const auto &c : cases) {
        TTaskDialogDriver driver([&c](QDialog *d) {
            auto *checked = d->findChild<QRadioButton *>(QLatin1String(c.Checked));
            ASSERT_NE(checked, nullptr);
            EXPECT_TRUE(checked->isChecked()) << c.RadioDef;
            EXPECT_EQ(d->findChildren<QRadioButton *>().size(), 3);
            ClickDialogButton(d, QStringLiteral("Button1"));
        });
        TTaskDialog task;
        task.RadioButtons = QStringLiteral("Alpha\nBeta\\nsecond letter\nGamma");
        EXPECT_EQ(task.ExecuteNativeOrEmulate(CommonButtons({tcbOk}), 0, 0, tiBlank, tfiBlank, c.RadioDef), 1);
        // The expected number is cut from the object name: dropping the five letters of "Radio"
        // from "Radio201" leaves 201. The choice is reported even though the user touched nothing
        // but OK.
        EXPECT_EQ(task.RadioButton, QString::fromLatin1(c.Checked).mid(5).toInt());
    }

    TTaskDialogDriver driver([](QDialog *d) {
        auto *gamma = d->findChild<QRadioButton *>(QStringLiteral("Radio202"));
        // The note after the backslash-n is split off into the tooltip, as with custom buttons,
        // and does not count as another entry: Gamma stays 202.
        EXPECT_EQ(d->findChild<QRadioButton *>(QStringLiteral("Radio201"))->toolTip(), QStringLiteral("second letter"));
        gamma->click();
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    TTaskDialog task;
    task.RadioButtons = QStringLiteral("Alpha\nBeta\\nsecond letter\nGamma");
    task.ExecuteNativeOrEmulate(CommonButtons({tcbOk}));
    EXPECT_EQ(task.RadioButton, 202);

    // This driver is made while the earlier one is still in scope and has to be the one that
    // answers, because the earlier action looks for radio buttons that this dialog does not have.
    TTaskDialogDriver none([](QDialog *d) { ClickDialogButton(d, QStringLiteral("Button1")); });
    TTaskDialog plain;
    // The stale 205 is planted on purpose. A dialog without radio buttons must write 0 back, so
    // that a record used twice does not report an old choice.
    plain.RadioButton = 205;
    plain.ExecuteNativeOrEmulate();
    EXPECT_EQ(plain.RadioButton, 0);
}

TEST(TaskDialog, BackslashNBecomesALineBreakInEveryText)
{
    TTaskDialogDriver driver([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Cap\ntion"));
        EXPECT_EQ(LabelText(d, "Title"), QStringLiteral("Main\ninstruction"));
        EXPECT_EQ(LabelText(d, "Text"), QStringLiteral("First line\nSecond line"));
        EXPECT_EQ(LabelText(d, "Expanded"), QStringLiteral("More\ndetail"));
        EXPECT_EQ(LabelText(d, "Footer"), QStringLiteral("Foot\nnote"));
        EXPECT_EQ(d->findChild<QCheckBox *>(QStringLiteral("Verif"))->text(), QStringLiteral("Do not\nask"));
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    TTaskDialog task;
    // The doubled backslash puts two characters, a backslash and an n, into the string; the dialog
    // turns them into a real line break. Every text field set here goes through that conversion,
    // including the window title and the check box.
    task.Caption = QStringLiteral("Cap\\ntion");
    task.Title = QStringLiteral("Main\\ninstruction");
    task.Text = QStringLiteral("First line\\nSecond line");
    task.ExpandedText = QStringLiteral("More\\ndetail");
    task.FooterText = QStringLiteral("Foot\\nnote");
    task.VerificationText = QStringLiteral("Do not\\nask");
    task.ExecuteNativeOrEmulate(CommonButtons({tcbOk}), 0, 0, tiInformation, tfiInformation);
}

// The automatic width has two steps. Long text in either the title or the body selects the wider
// one, and so does a button list of more than 40 characters: 40 letters still give 420, 41 give
// 480.
TEST(TaskDialog, WidthIs480ForWideTextsOrLongButtonListsElse420)
{
    const QString wide = QString(200, QLatin1Char('W'));
    const struct
    {
        QString Title, Text, Buttons;
        // Zero leaves the choice to the dialog. A given width wins over the automatic steps, as
        // the last row shows with 600 despite its wide text.
        int32_t Width;
        int Expected;
    } cases[] = {
        {QStringLiteral("Short"), QStringLiteral("Short too"), QString(), 0, 420},
        {wide, QString(), QString(), 0, 480},
        {QString(), wide, QString(), 0, 480},
        {QString(), QStringLiteral("x"), QString(40, QLatin1Char('b')), 0, 420},
        {QString(), QStringLiteral("x"), QString(41, QLatin1Char('b')), 0, 480},
        {QString(), wide, QString(), 600, 600},
    };
    for (const auto &c : cases) {
        // The value -1 matches no expected width, so a dialog that was never shown fails the
        // comparison below.
        int width = -1;
        TTaskDialogDriver driver([&width](QDialog *d) {
            width = d->width();
            // The width is read before closing, and the answer does not matter in this test.
            // Should reject() leave the dialog open, done(1) ends it so that the execute call can
            // return.
            d->reject();
            if (d->isVisible())
                d->done(1);
        });
        TTaskDialog task;
        task.Title = c.Title;
        task.Text = c.Text;
        task.Buttons = c.Buttons;
        task.ExecuteNativeOrEmulate(CommonButtons({tcbOk}), 0, 0, tiBlank, tfiBlank, 0, c.Width);
        EXPECT_EQ(width, c.Expected) << c.Title.size() << " " << c.Text.size() << " " << c.Buttons.size();
    }
}

TEST(TaskDialog, EmptyCaptionTakesTheMainFormsCaptionElseTheApplicationTitle)
{
    // The display name belongs to the whole application, so it is kept here and put back at the
    // end; otherwise later tests in the same process would see the test title.
    const QString oldName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Trovelander Test Title"));
    QString caption;
    QWidget *owner = nullptr;
    // One driver serves the three dialogs below. It records caption and parent while the dialog
    // exists, because they are compared only after the execute call has returned.
    TTaskDialogDriver driver([&](QDialog *d) {
        caption = d->windowTitle();
        owner = d->parentWidget();
        ClickDialogButton(d, QStringLiteral("Button1"));
    });

    TTaskDialog task;
    task.ExecuteNativeOrEmulate();
    EXPECT_EQ(caption, QStringLiteral("Trovelander Test Title"));

    {
        // The form lives in an inner block so that it is destroyed before the registration is
        // looked at again after the block.
        QWidget mainForm;
        mainForm.setWindowTitle(QStringLiteral("Main form caption"));
        SetTaskDialogMainForm(&mainForm);
        TTaskDialog second;
        second.ExecuteNativeOrEmulate();
        EXPECT_EQ(caption, QStringLiteral("Main form caption"));
        // The caption that was found is written back into the record, so executing the same record
        // again would start from a caption that is no longer empty.
        EXPECT_EQ(second.Caption, QStringLiteral("Main form caption"));
        // The registered form can be expected as parent only while the application has no active
        // window; whether there is one depends on the platform the test runs on.
        if (!QApplication::activeWindow()) {
            EXPECT_EQ(owner, &mainForm);
        }

        QWidget explicitParent;
        TTaskDialog third;
        third.Caption = QStringLiteral("Own caption");
        // The explicit parent is passed while the main form is still registered, which shows that
        // the argument takes precedence over the registration, just as the record's own caption
        // does over the form's.
        third.ExecuteNativeOrEmulate(0, 0, 0, tiBlank, tfiBlank, 0, 0, &explicitParent);
        EXPECT_EQ(caption, QStringLiteral("Own caption"));
        EXPECT_EQ(owner, &explicitParent);
    }
    // The registration forgets a destroyed form.
    EXPECT_EQ(TaskDialogMainForm(), nullptr);
    QGuiApplication::setApplicationDisplayName(oldName);
}

TEST(TaskDialog, QueryEditIsMaskedOnRequestAndItsTextComesBack)
{
    for (const bool masked : {false, true}) {
        TTaskDialogDriver driver([masked](QDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("Edit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("initial"));
            EXPECT_EQ(edit->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
            edit->setText(QStringLiteral("typed"));
            ClickDialogButton(d, QStringLiteral("Button1"));
        });
        TTaskDialog task;
        // Query works in both directions: it fills the edit field before the dialog opens and
        // holds the typed text after OK.
        task.Query = QStringLiteral("initial");
        TTaskDialogFlags flags = TaskDialogFlags({tdfQuery});
        // Masking is an addition to the query flag, not a replacement for it. It changes how the
        // field displays its text, while text() and the returned Query keep the plain characters.
        if (masked)
            flags |= TaskDialogFlags({tdfQueryMasked});
        EXPECT_EQ(task.ExecuteNativeOrEmulate(CommonButtons({tcbOk, tcbCancel}), 0, flags), 1);
        EXPECT_EQ(task.Query, QStringLiteral("typed"));
    }
}

TEST(TaskDialog, SelectionIsAFixedListUnlessQueryMakesItEditable)
{
    TTaskDialogDriver driver([](QDialog *d) {
        auto *combo = d->findChild<QComboBox *>(QStringLiteral("Combo"));
        ASSERT_NE(combo, nullptr);
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(d->findChild<QLineEdit *>(QStringLiteral("Edit")), nullptr);
        combo->setCurrentIndex(2);
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    TTaskDialog task;
    // The trailing line break adds no empty fourth entry. Query names the entry to start on, so
    // "two" gives index 1 in the closed list.
    task.Selection = QStringLiteral("one\ntwo\nthree\n");
    task.Query = QStringLiteral("two");
    task.ExecuteNativeOrEmulate(CommonButtons({tcbOk}));
    // The choice comes back twice, as the zero-based index in SelectionRes and as the entry's text
    // in Query, which replaces the "two" that was passed in.
    EXPECT_EQ(task.SelectionRes, 2);
    EXPECT_EQ(task.Query, QStringLiteral("three"));

    // Replacing the action lets the same driver answer a second dialog with different checks.
    driver.Act = [](QDialog *d) {
        auto *combo = d->findChild<QComboBox *>(QStringLiteral("Combo"));
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->isEditable());
        combo->setEditText(QStringLiteral("four"));
        ClickDialogButton(d, QStringLiteral("Button1"));
    };
    TTaskDialog editable;
    editable.Selection = QStringLiteral("one\ntwo");
    editable.ExecuteNativeOrEmulate(CommonButtons({tcbOk}), 0, TaskDialogFlags({tdfQuery}));
    // With the query flag the text need not be one of the entries: "four" is not in the list and
    // still comes back.
    EXPECT_EQ(editable.Query, QStringLiteral("four"));
}

TEST(TaskDialog, VerificationBoxStartsFromTheRecordAndReportsItsState)
{
    for (const bool initial : {false, true}) {
        TTaskDialogDriver driver([initial](QDialog *d) {
            auto *box = d->findChild<QCheckBox *>(QStringLiteral("Verif"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isChecked(), initial);
            // One click inverts the box, so the value written back must be the opposite of the
            // initial one. Running both starting states rules out a result that is merely a
            // constant.
            box->click();
            ClickDialogButton(d, QStringLiteral("Button6"));
        });
        TTaskDialog task;
        task.VerificationText = QStringLiteral("Do not ask again");
        task.VerifyChecked = initial;
        EXPECT_EQ(task.ExecuteNativeOrEmulate(CommonButtons({tcbYes, tcbNo})), 6);
        EXPECT_EQ(task.VerifyChecked, !initial);
    }
    TTaskDialogDriver driver([](QDialog *d) {
        EXPECT_EQ(d->findChild<QCheckBox *>(QStringLiteral("Verif")), nullptr);
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    TTaskDialog none;
    none.VerifyChecked = true;
    none.ExecuteNativeOrEmulate();
    // Without a verification text there is no box, and the flag keeps the value the caller gave
    // it. This differs from the radio choice, which is set to 0 when there are no radio buttons.
    EXPECT_TRUE(none.VerifyChecked);
}

TEST(TaskDialog, IconsAndFooter)
{
    const struct
    {
        // Both tiBlank and tiNotUsed must create no image label at all, rather than an empty one;
        // the other five values do create it.
        TTaskDialogIcon Icon;
        bool Shown;
    } cases[] = {{tiBlank, false},      {tiWarning, true},  {tiQuestion, true}, {tiError, true},
                 {tiInformation, true}, {tiNotUsed, false}, {tiShield, true}};
    for (const auto &c : cases) {
        TTaskDialogDriver driver([&c](QDialog *d) {
            auto *image = d->findChild<QLabel *>(QStringLiteral("Image"));
            EXPECT_EQ(image != nullptr, c.Shown) << c.Icon;
            if (image) {
                // The label keeps the icon's enum value in a property, so the test can tell the
                // icons apart without comparing pixels.
                EXPECT_EQ(image->property("TaskDialogIcon").toInt(), int(c.Icon));
            }
            // A footer icon is passed in this loop but no footer text, and the text alone decides
            // whether the footer exists.
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Footer")), nullptr);
            ClickDialogButton(d, QStringLiteral("Button1"));
        });
        TTaskDialog task;
        task.Text = QStringLiteral("Text");
        task.ExecuteNativeOrEmulate(0, 0, 0, c.Icon, tfiWarning);
    }
    TTaskDialogDriver driver([](QDialog *d) {
        EXPECT_EQ(LabelText(d, "Footer"), QStringLiteral("A footer"));
        EXPECT_NE(d->findChild<QLabel *>(QStringLiteral("FooterImage")), nullptr);
        // The separating line above the footer is found by its object name and is expected
        // together with the footer's text and icon.
        EXPECT_NE(d->findChild<QWidget *>(QStringLiteral("Bevel")), nullptr);
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    TTaskDialog task;
    task.FooterText = QStringLiteral("A footer");
    task.ExecuteNativeOrEmulate(0, 0, 0, tiBlank, tfiWarning);
}

TEST(TaskDialog, TextsAreShownPlainNotAsMarkup)
{
    TTaskDialogDriver driver([](QDialog *d) {
        auto *text = d->findChild<QLabel *>(QStringLiteral("Text"));
        ASSERT_NE(text, nullptr);
        // A QLabel left at its default format guesses whether a text is markup. This string would
        // pass for markup, so the tags would vanish from a file name instead of being shown.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    TTaskDialog task;
    task.Text = QStringLiteral("<b>file</b> <img src=\"/etc/passwd\">.txt");
    task.ExecuteNativeOrEmulate();
}

TEST(TaskDialog, RendersToPng)
{
    // The directory is removed when the test ends, so a picture meant to be kept needs the
    // environment variable. It outlives the image loaded further down.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = qEnvironmentVariable("TROVE_RENDER_DIALOG_PNG");
    if (path.isEmpty())
        path = dir.filePath(QStringLiteral("dialog.png"));
    const QString skin = qEnvironmentVariable("TROVE_RENDER_DIALOG_SKIN");
    // The skin applies to the whole process. The scope object is created before the dialog so that
    // the dialog is built under the chosen skin, and its destructor goes back to Default even if a
    // check returns early. An empty name leaves the current skin alone until then.
    struct TSkinScope
    {
        explicit TSkinScope(const QString &name)
        {
            if (!name.isEmpty())
                SkinManager().SetSkin(name);
        }
        ~TSkinScope() { SkinManager().SetSkin(QStringLiteral("Default")); }
    } skinScope(skin);
    TTaskDialogDriver driver([&path](QDialog *d) {
        // The picture has to be taken while the dialog is still open, so it is saved before the
        // click that ends it.
        EXPECT_TRUE(d->grab().save(path, "PNG"));
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    TTaskDialog task;
    task.Caption = QStringLiteral("Trovelander");
    task.Title = QStringLiteral("Replace the existing file?");
    task.Text = QStringLiteral("The folder already holds a file named \"report.txt\".\\nWhat shall be done?");
    task.RadioButtons = QStringLiteral("Keep both\nReplace");
    task.VerificationText = QStringLiteral("Do the same for the next conflicts");
    task.FooterText = QStringLiteral("Nothing is changed until you choose.");
    task.ExecuteNativeOrEmulate(CommonButtons({tcbOk, tcbCancel}), 0, 0, tiQuestion, tfiInformation);
    const QImage image(path);
    EXPECT_FALSE(image.isNull());
    // 420 is the smaller of the two automatic widths. A lower bound is used because the wider step
    // or a scaled screen gives a larger picture.
    EXPECT_GE(image.width(), 420);
}

TEST(TaskDialog, WithoutOkReturnAnswersTheNamedButtonElseTheFirstOneRead)
{
    const struct
    {
        const char *Name;
        TTaskDialogCommonButtons Buttons;
        QString Custom;
        TTaskDialogFlags Flags;
        // A ButtonDef of 0 names no button. The value counts only if such a button is shown and
        // there is no OK: Retry named beside Yes and No falls back to Yes, the first one read,
        // while 101 in the custom row selects Replace.
        int32_t ButtonDef;
        int32_t Return;
    } cases[] = {
        {"yes/no, none named", CommonButtons({tcbYes, tcbNo}), QString(), 0, 0, mrYes},
        {"yes/no/cancel, No named", CommonButtons({tcbYes, tcbNo, tcbCancel}), QString(), 0, mrNo, mrNo},
        {"named button not shown", CommonButtons({tcbYes, tcbNo}), QString(), 0, mrRetry, mrYes},
        {"OK stays the default", CommonButtons({tcbOk, tcbCancel}), QString(), 0, mrCancel, mrOk},
        {"custom row, second named", 0, QStringLiteral("Keep\nReplace"), 0, 101, 101},
        {"command links, none named", 0, QStringLiteral("Add\nReplace\nCancel"), TaskDialogFlags({tdfUseCommandLinks}),
         0, 100},
        {"command links, third named", 0, QStringLiteral("Add\nReplace\nCancel"), TaskDialogFlags({tdfUseCommandLinks}),
         102, 102},
    };
    for (const auto &c : cases) {
        TTaskDialogDriver driver([](QDialog *d) {
            // Exactly one default, and it has the keyboard.
            int defaults = 0;
            // QCommandLinkButton derives from QPushButton, so this search counts command links as
            // well and the check holds for the link rows too.
            for (QPushButton *b : d->findChildren<QPushButton *>())
                defaults += b->isDefault() ? 1 : 0;
            EXPECT_EQ(defaults, 1);
            QTest::keyClick(d, Qt::Key_Return);
        });
        TTaskDialog task;
        task.Text = QStringLiteral("Which one?");
        task.Buttons = c.Custom;
        EXPECT_EQ(task.ExecuteNativeOrEmulate(c.Buttons, c.ButtonDef, c.Flags, tiQuestion), c.Return) << c.Name;
        EXPECT_EQ(driver.Shown, 1) << c.Name;
    }
    // The message box's own road: a Yes/No question answers Yes on Return,
    // whatever default-button bits the caller set.
    TTaskDialogDriver driver([](QDialog *d) { QTest::keyClick(d, Qt::Key_Return); });
    EXPECT_EQ(MessageBox(QStringLiteral("File has changed. Do you want to reload it?"),
                         MB_YESNO | MB_ICONINFORMATION | 0x100),
              mrYes);
}

TEST(TaskDialog, OpensCentredOverTheMainForm)
{
    QWidget main;
    // The window is placed away from the screen's centre calculation by explicit coordinates.
    // Without a window frame its centre is (399, 299), halfway between 90 and 709 across and 60
    // and 539 down.
    main.setGeometry(90, 60, 620, 480); // inside the offscreen screen
    main.show();
    SetTaskDialogMainForm(&main);
    QPoint centre;
    TTaskDialogDriver driver([&centre](QDialog *d) {
        // The position is taken while the dialog is visible, with its frame included, to match the
        // way the main form is measured below.
        centre = d->frameGeometry().center();
        ClickDialogButton(d, QStringLiteral("Button2"));
    });
    TTaskDialog task;
    task.Text = QStringLiteral("Where am I?");
    EXPECT_EQ(task.ExecuteNativeOrEmulate(CommonButtons({tcbOk, tcbCancel})), mrCancel);
    SetTaskDialogMainForm(nullptr);
    const QPoint expected = main.frameGeometry().center();
    // Halving odd sizes can move either centre by a pixel, so a combined distance of up to 2 in x
    // and y is accepted.
    EXPECT_LE((centre - expected).manhattanLength(), 2) << centre.x() << "," << centre.y();
}
