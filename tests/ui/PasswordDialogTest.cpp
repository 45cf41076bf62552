/*
 * Drives a password dialog by its public widgets and compares what they show, hold and return.
 * Most tests set fields such as ArcPathName or ShowUserField while the dialog is hidden, show it
 * without blocking, and then read the widgets, since the dialog applies those fields at show.
 * Modal runs go through ExecDriven, which queues an action, enters the dialog's own event loop and
 * hands back the result code. Several tests reuse one dialog for a second question, to tell what
 * is reset between shows from what is kept.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ui/TLPasswordDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs the dialog modally while `drive` acts on it from the event loop. Should
// the action fail to close it, the dialog is ended with -1 so no test blocks.
int ExecDriven(TformGetPassword &dlg, std::function<void(TformGetPassword &)> drive)
{
    // The timer is queued before exec() and fires once the modal loop is running, so the action
    // meets a dialog that is already shown. Passing the dialog as context ties the call to its
    // lifetime.
    QTimer::singleShot(0, &dlg, [&dlg, drive] {
        drive(dlg);
        // An action that accepted or rejected has already hidden the dialog. Calling done()
        // regardless would replace the result under test.
        if (dlg.isVisible())
            dlg.done(-1);
    });
    return dlg.exec();
}

QStringList MessageLines(const TformGetPassword &dlg)
{
    return dlg.lblMsg->text().split(QLatin1Char('\n'));
}

} // namespace

TEST(PasswordDialog, ControlsAndCaptions)
{
    TformGetPassword dlg;
    EXPECT_FALSE(dlg.ShowUserField);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Enter Password"));
    // The lookup goes by object name, so it fails when a widget exists as a member but was not
    // given its name.
    for (const char *name : {"lblMsg", "lbUser", "edTypeUserName", "lbPassword", "edTypePwd", "chkShowPwd", "pnlbtn",
                             "btnOK", "btnCancel", "btnHelp"})
        EXPECT_NE(dlg.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(dlg.lbUser->text(), QStringLiteral("&User"));
    EXPECT_EQ(dlg.lbPassword->text(), QStringLiteral("&Password"));
    EXPECT_EQ(dlg.chkShowPwd->text(), QStringLiteral("&Show password"));
    EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(dlg.btnOK->isDefault());
    // isVisible() is false for any child of a hidden window. Without this show the check on
    // btnHelp would pass for the wrong reason and the one on btnOK would fail.
    dlg.show();
    EXPECT_FALSE(dlg.btnHelp->isVisible());
    EXPECT_TRUE(dlg.btnOK->isVisible());
    // The buddy is what the label's & shortcut moves the focus to.
    EXPECT_EQ(dlg.lbPassword->buddy(), dlg.edTypePwd);
    EXPECT_EQ(dlg.lbUser->buddy(), dlg.edTypeUserName);
}

TEST(PasswordDialog, PasswordEmptiedAtEveryShow)
{
    TformGetPassword dlg;
    dlg.ArcPathName = QStringLiteral("/tmp/a.7z");
    // Text set before the first show is dropped as well, so a caller cannot preset a password this
    // way.
    dlg.edTypePwd->setText(QStringLiteral("set-by-caller"));
    dlg.show();
    EXPECT_TRUE(dlg.edTypePwd->text().isEmpty());
    dlg.edTypePwd->setText(QStringLiteral("typed"));
    dlg.hide();
    EXPECT_EQ(dlg.edTypePwd->text(), QStringLiteral("typed")); // still there for the caller to read
    dlg.show();
    EXPECT_TRUE(dlg.edTypePwd->text().isEmpty());
    dlg.hide();

    // The same through modal runs: the second run starts empty again.
    const int first = ExecDriven(dlg, [](TformGetPassword &d) {
        EXPECT_TRUE(d.edTypePwd->text().isEmpty());
        QTest::keyClicks(d.edTypePwd, QStringLiteral("first"));
        d.btnOK->click();
    });
    EXPECT_EQ(first, TformGetPassword::mrOk);
    // Closing with OK must not clear the edit, because the caller reads the password after exec()
    // has returned.
    EXPECT_EQ(dlg.edTypePwd->text(), QStringLiteral("first"));
    // The edit still holds "first" when this run begins, so an empty edit inside the action proves
    // that exec() clears it too.
    ExecDriven(dlg, [](TformGetPassword &d) {
        EXPECT_TRUE(d.edTypePwd->text().isEmpty());
        d.btnCancel->click();
    });
}

TEST(PasswordDialog, MessageShowsShortPathWhole)
{
    TformGetPassword dlg;
    // Markup and ampersands in a name are shown as they are.
    dlg.ArcPathName = QStringLiteral("/tmp/<b>x</b> & 100%s.zip");
    dlg.show();
    const QStringList lines = MessageLines(dlg);
    // An assert rather than an expectation, since indexing lines[1] would be out of range if the
    // message had one line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("A password is needed for"));
    EXPECT_EQ(lines[1], dlg.ArcPathName);
    // With automatic format detection the label could take <b>x</b> for rich text and show a bold
    // x instead of the tags.
    EXPECT_EQ(dlg.lblMsg->textFormat(), Qt::PlainText);
}

TEST(PasswordDialog, LongPathElidedInTheMiddle)
{
    TformGetPassword dlg;
    QString path = QStringLiteral("/home/alice");
    // The path grows to 11 + 10 * 28 + 2 * 29 + 18 = 367 characters, counting the twelve folders
    // and the file name, which is meant to be far wider than the label.
    for (int i = 0; i < 12; ++i)
        path += QStringLiteral("/a rather long folder name %1").arg(i);
    path += QStringLiteral("/secret-archive.7z");
    dlg.ArcPathName = path;
    dlg.show();
    const QStringList lines = MessageLines(dlg);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("A password is needed for"));
    const QString shown = lines[1];
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/alice/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/secret-archive.7z"))) << shown.toStdString();
    // Either form is accepted: the single ellipsis character or three dots.
    EXPECT_TRUE(shown.contains(QChar(0x2026)) || shown.contains(QStringLiteral("...")));
    // Measured with the label's own font against its contents rectangle, which leaves out frame
    // and margins. Comparing with the full widget width could let a clipped path pass.
    EXPECT_LE(dlg.lblMsg->fontMetrics().horizontalAdvance(shown), dlg.lblMsg->contentsRect().width());

    // A later question with another path is measured afresh.
    dlg.hide();
    dlg.ArcPathName = QStringLiteral("/tmp/b.zip");
    dlg.show();
    // value(1) gives an empty string if the second line is missing, so the comparison fails
    // without an invalid index.
    EXPECT_EQ(MessageLines(dlg).value(1), QStringLiteral("/tmp/b.zip"));
}

TEST(PasswordDialog, UserRowOnlyWithShowUserField)
{
    // A new dialog is built for each value, so these rounds test the flag alone. Changing it on
    // one dialog is tested after the loop.
    for (const bool showUser : {false, true, false}) {
        TformGetPassword dlg;
        dlg.ShowUserField = showUser;
        dlg.edTypeUserName->setText(QStringLiteral("anonymous"));
        dlg.show();
        SCOPED_TRACE(showUser);
        EXPECT_EQ(dlg.lbUser->isVisible(), showUser);
        EXPECT_EQ(dlg.edTypeUserName->isVisible(), showUser);
        EXPECT_TRUE(dlg.lbPassword->isVisible());
        EXPECT_TRUE(dlg.edTypePwd->isVisible());
        // Unlike the password, the known user name stays.
        EXPECT_EQ(dlg.edTypeUserName->text(), QStringLiteral("anonymous"));
    }
    // Switching between questions on the same dialog.
    TformGetPassword dlg;
    dlg.ShowUserField = true;
    dlg.show();
    EXPECT_TRUE(dlg.edTypeUserName->isVisible());
    dlg.hide();
    // The flag changes while the dialog is hidden, and the next show must take the row away again.
    dlg.ShowUserField = false;
    dlg.show();
    EXPECT_FALSE(dlg.edTypeUserName->isVisible());
    EXPECT_FALSE(dlg.lbUser->isVisible());
}

TEST(PasswordDialog, ShowPasswordCheckBox)
{
    TformGetPassword dlg;
    dlg.show();
    EXPECT_FALSE(dlg.chkShowPwd->isChecked());
    EXPECT_EQ(dlg.edTypePwd->echoMode(), QLineEdit::Password);
    dlg.chkShowPwd->click();
    EXPECT_EQ(dlg.edTypePwd->echoMode(), QLineEdit::Normal);
    // The password is readable now but still secret, so input methods must go on being told not to
    // store what is typed.
    EXPECT_TRUE(dlg.edTypePwd->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    // The choice holds for the next question too.
    dlg.hide();
    dlg.show();
    EXPECT_EQ(dlg.edTypePwd->echoMode(), QLineEdit::Normal);
    dlg.chkShowPwd->click();
    EXPECT_EQ(dlg.edTypePwd->echoMode(), QLineEdit::Password);
}

TEST(PasswordDialog, ResultsOfKeysAndButtons)
{
    // Drive runs inside the modal loop, and Expected is compared with both the return value of
    // exec() and the stored result().
    struct TCase
    {
        const char *Label;
        std::function<void(TformGetPassword &)> Drive;
        int Expected;
    };
    const TCase cases[] = {
        {"Enter in the password edit",
         [](TformGetPassword &d) {
             QTest::keyClicks(d.edTypePwd, QStringLiteral("pw"));
             QTest::keyClick(d.edTypePwd, Qt::Key_Return);
         },
         TformGetPassword::mrOk},
        {"keypad Enter", [](TformGetPassword &d) { QTest::keyClick(d.edTypePwd, Qt::Key_Enter, Qt::KeypadModifier); },
         TformGetPassword::mrOk},
        {"Escape", [](TformGetPassword &d) { QTest::keyClick(d.edTypePwd, Qt::Key_Escape); },
         TformGetPassword::mrCancel},
        {"Escape from the user edit", [](TformGetPassword &d) { QTest::keyClick(d.edTypeUserName, Qt::Key_Escape); },
         TformGetPassword::mrCancel},
        {"close box", [](TformGetPassword &d) { d.close(); }, TformGetPassword::mrCancel},
        {"OK button", [](TformGetPassword &d) { d.btnOK->click(); }, TformGetPassword::mrOk},
        {"Cancel button", [](TformGetPassword &d) { d.btnCancel->click(); }, TformGetPassword::mrCancel},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        // A new dialog for each case keeps typed text and an earlier result from reaching the next
        // one.
        TformGetPassword dlg;
        // The user row has to be visible for the case that presses Escape in the user edit.
        dlg.ShowUserField = true;
        dlg.ArcPathName = QStringLiteral("ftp://example.org/");
        EXPECT_EQ(ExecDriven(dlg, c.Drive), c.Expected);
        EXPECT_EQ(dlg.result(), c.Expected);
    }

    TformGetPassword dlg;
    ExecDriven(dlg, [](TformGetPassword &d) {
        QTest::keyClicks(d.edTypePwd, QStringLiteral("s3cr3t!"));
        QTest::keyClick(d.edTypePwd, Qt::Key_Return);
    });
    // Digits and punctuation arrive unchanged, and the Return that closes the dialog adds nothing
    // to the text.
    EXPECT_EQ(dlg.edTypePwd->text(), QStringLiteral("s3cr3t!"));
}
