// The message API: the real dialogs driven offscreen, remembered answers in a
// real ini file, and the test double later suites answer questions with.
#include <gtest/gtest.h>

#include "MessageApiDouble.h"
#include "TestSupport.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ClickDialogButton;
using testsupport::DialogButtonRow;
using testsupport::TTaskDialogDriver;

namespace {

// Records the icon sounds instead of beeping.
struct TSoundRecorder
{
    QList<uint32_t> Sounds;
    TSoundRecorder()
    {
        // The lambda captures this, so the recorder has to stay in place for as long as the player
        // is set.
        SetMessageSoundPlayer([this](uint32_t sound) { Sounds.append(sound); });
    }
    // Drops the lambda, which would otherwise keep pointing at a destroyed recorder.
    ~TSoundRecorder() { SetMessageSoundPlayer({}); }
};

// Reads the icon from a property on the label named Image and returns -1 if the dialog has no such
// label.
int ShownIcon(QDialog *d)
{
    auto *image = d->findChild<QLabel *>(QStringLiteral("Image"));
    return image ? image->property("TaskDialogIcon").toInt() : -1;
}

// The ampersands are part of the captions as the button row reports them, so the comparisons
// include them.
const QString OK = QStringLiteral("OK"), Yes = QStringLiteral("&Yes"), No = QStringLiteral("&No"),
              Cancel = QStringLiteral("Cancel"), Retry = QStringLiteral("&Retry"), Close = QStringLiteral("&Close");

} // namespace

// Buttons are found by name, "Button" plus their identifier, and that identifier is the answer:
// clicking Button3 in the MB_ABORTRETRYIGNORE row returns 3. The groups 7, 11 and 15 show a lone
// OK button.
TEST(MessageApi, MessageBoxButtonGroupsShowTheirButtonsAndAnswerTheirIdentifiers)
{
    TSoundRecorder sounds;
    const struct
    {
        uint32_t Group;
        QStringList Row;
        QString Click;
        int32_t Result;
    } cases[] = {
        {MB_OK, {OK}, QStringLiteral("Button1"), 1},
        {MB_OKCANCEL, {OK, Cancel}, QStringLiteral("Button2"), 2},
        {MB_ABORTRETRYIGNORE, {Cancel, Retry, Close}, QStringLiteral("Button3"), 3},
        {MB_YESNOCANCEL, {Yes, No, Cancel}, QStringLiteral("Button7"), 7},
        {MB_YESNO, {Yes, No}, QStringLiteral("Button6"), 6},
        {MB_YESNO, {Yes, No}, QStringLiteral("Button7"), 7},
        {MB_RETRYCANCEL, {Cancel, Retry}, QStringLiteral("Button4"), 4},
        {MB_CANCELTRYCONTINUE, {Yes, Cancel, Retry}, QStringLiteral("Button6"), 6},
        {7, {OK}, QStringLiteral("Button1"), 1},
        {11, {OK}, QStringLiteral("Button1"), 1},
        {15, {OK}, QStringLiteral("Button1"), 1},
    };
    for (const auto &c : cases) {
        // The driver has to exist before the call, because MessageBox returns only once the dialog
        // has been answered. The checks therefore run inside the callback.
        TTaskDialogDriver driver([&c](QDialog *d) {
            EXPECT_EQ(DialogButtonRow(d), c.Row) << c.Group;
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Text"))->text(), QStringLiteral("The message"));
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Title"))->text(), QString());
            ClickDialogButton(d, c.Click);
        });
        // Default-button and modality bits change nothing.
        EXPECT_EQ(MessageBox(QStringLiteral("The message"), c.Group | 0x100 | 0x1000), c.Result) << c.Group;
        // Shows that the callback ran; without a dialog none of its checks would have been made.
        EXPECT_EQ(driver.Shown, 1);
    }
    EXPECT_TRUE(sounds.Sounds.isEmpty()); // no icon, no sound
}

// The icon bits are combined with MB_YESNO, so each case is answered with Button6 and differs only
// in icon and sound. The values 0x50 and 0xF0 give neither.
TEST(MessageApi, MessageBoxIconNibbleChoosesTheIconAndItsSound)
{
    const struct
    {
        uint32_t Bits;
        int Icon;       // -1: none shown
        uint32_t Sound; // 0: silent
    } cases[] = {
        {0x00, -1, 0},
        {MB_ICONERROR, tiError, MB_ICONERROR},
        {MB_ICONQUESTION, tiQuestion, MB_ICONQUESTION},
        {MB_ICONWARNING, tiWarning, MB_ICONWARNING},
        {MB_ICONINFORMATION, tiInformation, MB_ICONINFORMATION},
        {0x50, -1, 0},
        {0xF0, -1, 0},
    };
    for (const auto &c : cases) {
        TSoundRecorder sounds;
        // Differs from every expected value, including -1 for no icon, so a callback that did not
        // run is noticed.
        int icon = -2;
        TTaskDialogDriver driver([&icon](QDialog *d) {
            icon = ShownIcon(d);
            ClickDialogButton(d, QStringLiteral("Button6"));
        });
        EXPECT_EQ(MessageBox(QStringLiteral("Question?"), MB_YESNO | c.Bits), 6);
        EXPECT_EQ(icon, c.Icon) << c.Bits;
        // A sound of 0 in the table stands for an empty list, not for a recorded 0.
        EXPECT_EQ(sounds.Sounds, c.Sound ? QList<uint32_t>{c.Sound} : QList<uint32_t>{}) << c.Bits;
    }
}

TEST(MessageApi, MessageBoxWithTitleShowsTitleUnderTheApplicationCaption)
{
    TSoundRecorder sounds;
    TTaskDialogDriver driver([](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QGuiApplication::applicationDisplayName());
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Title"))->text(), QStringLiteral("Instruction"));
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Text"))->text(), QStringLiteral("Body"));
        EXPECT_EQ(ShownIcon(d), int(tiShield));
        ClickDialogButton(d, QStringLiteral("Button4"));
    });
    EXPECT_EQ(MessageBoxWithTitle(QStringLiteral("Body"), QStringLiteral("Instruction"),
                                  CommonButtons({tcbRetry, tcbCancel}), tiShield),
              4);
    // The shield has no sound of its own here: it plays the one for information.
    EXPECT_EQ(sounds.Sounds, QList<uint32_t>{MB_ICONINFORMATION});
}

TEST(MessageApi, CheckBoxAlwaysStartsUncheckedAndReportsItsState)
{
    for (const bool tick : {false, true}) {
        TTaskDialogDriver driver([tick](QDialog *d) {
            auto *box = d->findChild<QCheckBox *>(QStringLiteral("Verif"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("Remember my choice"));
            EXPECT_FALSE(box->isChecked());
            if (tick)
                box->click();
            ClickDialogButton(d, QStringLiteral("Button7"));
        });
        // Starts as true although the box starts unticked. The unticked pass must come back false,
        // so the argument is purely an output.
        bool checked = true;
        EXPECT_EQ(MessageBoxWithCheckBox(QStringLiteral("Go on?"), CommonButtons({tcbYes, tcbNo}), tiQuestion,
                                         TLText("TLMsgRememberChoice"), checked),
                  7);
        EXPECT_EQ(checked, tick);
    }
}

class RememberedAnswers : public ::testing::Test
{
protected:
    // Declared before Home and so destroyed after it: the folder outlives the object that was
    // given its path.
    QTemporaryDir Tmp;
    std::unique_ptr<testsupport::TScopedXdgHome> Home;
    QString OldIniPath;
    TSoundRecorder Sounds;

    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Home = std::make_unique<testsupport::TScopedXdgHome>(Tmp.path());
        // The ini path is global, so it is kept here for TearDown and then pointed into the
        // temporary folder.
        OldIniPath = TrovelanderSetting::IniPath;
        TrovelanderSetting::IniPath = Tmp.filePath(QStringLiteral("Trovelander.ini"));
    }
    void TearDown() override { TrovelanderSetting::IniPath = OldIniPath; }

    // Question, buttons and icon are fixed; the identifier alone decides which remembered answer
    // applies.
    int32_t Ask(const QString &id)
    {
        return DisplayMessageIfNotCheckedForRemember(id, QStringLiteral("Close the connection?"),
                                                     TLText("TLMsgRememberChoice"),
                                                     CommonButtons({tcbYes, tcbNo, tcbCancel}), tiQuestion);
    }
};

TEST_F(RememberedAnswers, AnyTickedAnswerIsStoredAndThenReturnedSilentlyWithoutADialog)
{
    // Cancel is remembered like any other answer.
    for (const int32_t answer : {2, 6, 7}) {
        // A separate identifier for each answer, since one stored in an earlier pass would
        // suppress the dialog.
        const QString id = QStringLiteral("List_ConfirmCloseFTP_%1").arg(answer);
        Sounds.Sounds.clear();
        TTaskDialogDriver driver([answer](QDialog *d) {
            d->findChild<QCheckBox *>(QStringLiteral("Verif"))->click();
            ClickDialogButton(d, QStringLiteral("Button%1").arg(answer));
        });
        EXPECT_EQ(Ask(id), answer);
        EXPECT_EQ(driver.Shown, 1);
        EXPECT_EQ(Sounds.Sounds.size(), 1);
        EXPECT_EQ(TrovelanderSetting::GetMessageBoxRememberedChoice(id), answer);
        const QByteArray ini = testsupport::ReadFile(TrovelanderSetting::IniPath);
        EXPECT_TRUE(ini.contains("[MsgBoxRemChoices]"));
        // The entry is the identifier and the plain number, for example List_ConfirmCloseFTP_2=2.
        EXPECT_TRUE(ini.contains(id.toUtf8() + "=" + QByteArray::number(answer)));

        // The driver is still active and counting, so a second dialog would be answered but would
        // raise Shown to 2.
        EXPECT_EQ(Ask(id), answer);
        EXPECT_EQ(driver.Shown, 1);         // no dialog
        EXPECT_EQ(Sounds.Sounds.size(), 1); // and no sound
    }
}

TEST_F(RememberedAnswers, AnUntickedAnswerIsNotStored)
{
    TTaskDialogDriver driver([](QDialog *d) { ClickDialogButton(d, QStringLiteral("Button6")); });
    EXPECT_EQ(Ask(QStringLiteral("Fav_ConfirmRemoveItem")), 6);
    EXPECT_EQ(Ask(QStringLiteral("Fav_ConfirmRemoveItem")), 6);
    EXPECT_EQ(driver.Shown, 2);
    // -1 means that nothing is stored for the identifier.
    EXPECT_EQ(TrovelanderSetting::GetMessageBoxRememberedChoice(QStringLiteral("Fav_ConfirmRemoveItem")), -1);
}

TEST_F(RememberedAnswers, AnAnswerStoredEarlierComesBackAtOnce)
{
    TrovelanderSetting::SetMessageBoxRememberedChoice(QStringLiteral("Viewer_FileDeletedWarning"), 7);
    // Has no callback; it is here to count dialogs, and none may appear.
    TTaskDialogDriver driver;
    EXPECT_EQ(Ask(QStringLiteral("Viewer_FileDeletedWarning")), 7);
    EXPECT_EQ(driver.Shown, 0);
    EXPECT_TRUE(Sounds.Sounds.isEmpty());
}

TEST_F(RememberedAnswers, AnAnswerThatCannotBeStoredIsStillReturned)
{
    // A clock that moves only when the lock retries sleep, so their time-out
    // passes at once.
    uint32_t now = 0;
    // Both lambdas refer to the local counter: reading returns it and sleeping advances it, so
    // waiting costs no real time.
    TrovelanderSetting::SetRetryClock([&now] { return now; }, [&now](uint32_t ms) { now += ms; });
    // Declared after the counter and so destroyed before it, which removes the lambdas while the
    // counter still exists, even if an assertion ends the test early.
    struct TRestoreClock
    {
        ~TRestoreClock() { TrovelanderSetting::SetRetryClock({}, {}); }
    } restore;
    // The ini's folder is a plain file: nothing can be written below it.
    ASSERT_TRUE(testsupport::WriteFile(Tmp.filePath(QStringLiteral("notafolder")), "x"));
    TrovelanderSetting::IniPath = Tmp.filePath(QStringLiteral("notafolder/Trovelander.ini"));
    TTaskDialogDriver driver([](QDialog *d) {
        d->findChild<QCheckBox *>(QStringLiteral("Verif"))->click();
        ClickDialogButton(d, QStringLiteral("Button6"));
    });
    EXPECT_EQ(Ask(QStringLiteral("List_TabRemoveLocked")), 6);
    EXPECT_EQ(Ask(QStringLiteral("List_TabRemoveLocked")), 6);
    // The box was ticked both times, yet the second call had no stored answer to return.
    EXPECT_EQ(driver.Shown, 2); // asked again
}

TEST(MessageApi, ShowMessageHasOnlyOkAndMakesNoSound)
{
    TSoundRecorder sounds;
    for (const bool error : {false, true}) {
        TTaskDialogDriver driver([error](QDialog *d) {
            EXPECT_EQ(DialogButtonRow(d), QStringList{OK});
            EXPECT_EQ(ShownIcon(d), int(error ? tiError : tiInformation));
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Title"))->text(),
                      QGuiApplication::applicationDisplayName());
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Text"))->text(), QStringLiteral("Done."));
            // Escape answers 1 here, the same as OK, because there is no Cancel button.
            QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_EQ(ShowMessage(QStringLiteral("Done."), error), 1);
    }
    // The second overload takes a heading, which replaces the application name in the title.
    TTaskDialogDriver driver([](QDialog *d) {
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Title"))->text(), QStringLiteral("Heading"));
        ClickDialogButton(d, QStringLiteral("Button1"));
    });
    EXPECT_EQ(ShowMessage(QStringLiteral("Body"), QStringLiteral("Heading"), false), 1);
    EXPECT_TRUE(sounds.Sounds.isEmpty());
}

// Each case types "edited" into the box before closing it, so the caller's string shows whether
// the text was copied back. OK copies it; Cancel and Escape leave "before" in place.
TEST(MessageApi, InputQueryCopiesTheTextOnlyOnOk)
{
    TSoundRecorder sounds;
    const struct
    {
        bool Masked;
        const char *Click;
        bool Result;
        QString Value;
    } cases[] = {
        {false, "Button1", true, QStringLiteral("edited")},
        {true, "Button1", true, QStringLiteral("edited")},
        {false, "Button2", false, QStringLiteral("before")},
        {true, "", false, QStringLiteral("before")}, // Escape
    };
    for (const auto &c : cases) {
        TTaskDialogDriver driver([&c](QDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("Edit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("before"));
            // Masking affects the display alone: the masked case confirmed with OK still returns
            // the typed text.
            EXPECT_EQ(edit->echoMode(), c.Masked ? QLineEdit::Password : QLineEdit::Normal);
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Title"))->text(), QStringLiteral("New name"));
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Text"))->text(), QStringLiteral("Enter it:"));
            EXPECT_EQ(ShownIcon(d), int(tiQuestion));
            edit->setText(QStringLiteral("edited"));
            // An empty name in the table selects the Escape key instead of a button.
            if (*c.Click)
                ClickDialogButton(d, QLatin1String(c.Click));
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
        QString value = QStringLiteral("before");
        EXPECT_EQ(InputQuery(QStringLiteral("New name"), QStringLiteral("Enter it:"), value, c.Masked), c.Result);
        EXPECT_EQ(value, c.Value);
    }
    EXPECT_TRUE(sounds.Sounds.isEmpty());
}

TEST(MessageApi, RememberChoiceText)
{
    EXPECT_EQ(TLText("TLMsgRememberChoice"), QStringLiteral("Remember my choice"));
}

// Six calls meet three scripted answers. The first three calls use them up in order, and the other
// three get the fallback, mrRetry.
TEST(MessageApiDouble, AnswersFromItsScriptThenTheFallbackAndRecordsEveryCall)
{
    TTaskDialogDriver driver; // any real dialog would be counted here
    // Kept to compare with after the block, when the double must have put the previous handler
    // back.
    IMessageApiHandler *const before = MessageApiHandler();
    {
        testsupport::TMessageApiDouble dlg;
        EXPECT_EQ(MessageApiHandler(), &dlg);
        dlg.Script(mrYes);
        dlg.Script(mrOk, QStringLiteral("typed"));
        dlg.Script(mrNo, QString(), true);
        dlg.SetFallbackAnswer(mrRetry);

        EXPECT_EQ(MessageBox(QStringLiteral("Delete?"), MB_YESNO | MB_ICONQUESTION), mrYes);
        QString value = QStringLiteral("old");
        // The scripted mrOk counts as success and its text replaces the caller's value.
        EXPECT_TRUE(InputQuery(QStringLiteral("Name"), QStringLiteral("Prompt"), value, true));
        EXPECT_EQ(value, QStringLiteral("typed"));
        bool checked = false;
        EXPECT_EQ(MessageBoxWithCheckBox(QStringLiteral("Go?"), CommonButtons({tcbYes, tcbNo}), tiWarning,
                                         QStringLiteral("Remember my choice"), checked),
                  mrNo);
        // The third script entry's last argument supplies the state of the check box.
        EXPECT_TRUE(checked);
        EXPECT_EQ(DisplayMessageIfNotCheckedForRemember(QStringLiteral("List_ArcConfirmRunItem"),
                                                        QStringLiteral("Run it?"), QStringLiteral("Remember"),
                                                        CommonButtons({tcbYes, tcbNo}), tiQuestion),
                  mrRetry);
        EXPECT_EQ(ShowMessage(QStringLiteral("Oops"), true), mrRetry);
        QString untouched = QStringLiteral("keep");
        // The fallback is mrRetry, which InputQuery treats as not confirmed, so it returns false
        // and leaves the string alone.
        EXPECT_FALSE(InputQuery(QStringLiteral("Name"), QStringLiteral("Prompt"), untouched));
        EXPECT_EQ(untouched, QStringLiteral("keep"));

        const QList<testsupport::TMessageApiCall> calls = dlg.Calls();
        ASSERT_EQ(calls.size(), 6);
        EXPECT_EQ(calls[0].Routine, QStringLiteral("MessageBox"));
        EXPECT_EQ(calls[0].Text, QStringLiteral("Delete?"));
        EXPECT_EQ(calls[0].Type, MB_YESNO | MB_ICONQUESTION);
        // The double also records the combined type as separate buttons and icon, in the same form
        // as the calls that take them directly.
        EXPECT_EQ(calls[0].Buttons, CommonButtons({tcbYes, tcbNo}));
        EXPECT_EQ(calls[0].Icon, tiQuestion);
        EXPECT_EQ(calls[1].Routine, QStringLiteral("InputQuery"));
        // The text as it was passed in, not the "typed" that the script returned.
        EXPECT_EQ(calls[1].Value, QStringLiteral("old"));
        EXPECT_TRUE(calls[1].Masked);
        EXPECT_EQ(calls[2].CheckBoxText, QStringLiteral("Remember my choice"));
        EXPECT_EQ(calls[3].MsgID, QStringLiteral("List_ArcConfirmRunItem"));
        EXPECT_EQ(calls[3].Result, mrRetry);
        EXPECT_EQ(calls[4].Routine, QStringLiteral("ShowMessage"));
        EXPECT_EQ(calls[4].Title, QGuiApplication::applicationDisplayName());
        EXPECT_TRUE(calls[4].Error);
        // All three scripted answers have been used, so no call was skipped.
        EXPECT_EQ(dlg.PendingAnswers(), 0);
    }
    EXPECT_EQ(MessageApiHandler(), before);
    // None of the calls got past the double to open a real dialog.
    EXPECT_EQ(driver.Shown, 0);
}
