// A stand-in for the message API in tests: answers questions from a script,
// records every call, and never shows a window.
//
//   testsupport::TMessageApiDouble dlg;      // installed until destroyed
//   dlg.Script(mrYes);                        // the next question answers Yes
//   dlg.Script(mrOk, QStringLiteral("new"));  // an InputQuery answered "new"
//   ... code under test ...
//   ASSERT_EQ(dlg.Calls().size(), 2);
//   EXPECT_EQ(dlg.Calls()[0].MsgID, "List_ConfirmCloseFTP");
//
// When the script runs out, every question gets FallbackAnswer (Cancel unless
// set). Remembered answers are not consulted: DisplayMessageIfNotChecked-
// ForRemember is recorded and answered like any other question.
#pragma once

#include "ui/SynTaskDialogExt.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>

class QDialog;

namespace testsupport {

// Drives the real task dialogs offscreen: while it lives, every emulated
// dialog is handed to Act once it shows (inside its modal loop), where the
// test inspects it and clicks a button. A dialog that Act leaves open is
// ended with -1 and the test fails, so nothing ever waits for a user.
class TTaskDialogDriver
{
public:
    TTaskDialogDriver();
    explicit TTaskDialogDriver(std::function<void(QDialog *)> act);
    ~TTaskDialogDriver();
    TTaskDialogDriver(const TTaskDialogDriver &) = delete;
    TTaskDialogDriver &operator=(const TTaskDialogDriver &) = delete;

    std::function<void(QDialog *)> Act;
    int Shown = 0; // dialogs shown so far
};

// Clicks the button of the shown dialog whose object name is given.
void ClickDialogButton(QDialog *dialog, const QString &objectName);
// The captions of the dialog's button row, left to right.
QStringList DialogButtonRow(QDialog *dialog);

struct TMessageApiAnswer
{
    int32_t Result = mrCancel;
    QString Text;         // InputQuery: the text entered (kept only when Result is OK)
    bool Checked = false; // MessageBoxWithCheckBox: the final state of the check box
};

struct TMessageApiCall
{
    QString Routine; // "MessageBox", "MessageBoxWithTitle", "MessageBoxWithCheckBox",
                     // "DisplayMessageIfNotCheckedForRemember", "ShowMessage", "InputQuery"
    QString Text;    // the message, or InputQuery's prompt
    QString Title;   // main instruction, or InputQuery's caption
    QString CheckBoxText;
    QString MsgID;
    uint32_t Type = 0; // MessageBox's uType
    TTaskDialogCommonButtons Buttons = 0;
    TTaskDialogIcon Icon = tiBlank;
    bool Error = false;  // ShowMessage
    bool Masked = false; // InputQuery
    QString Value;       // InputQuery's Value on entry
    int32_t Result = 0;  // what the double answered
};

class TMessageApiDouble final : public IMessageApiHandler
{
public:
    // Installs itself unless install is false; removed again on destruction.
    explicit TMessageApiDouble(bool install = true);
    ~TMessageApiDouble() override;
    TMessageApiDouble(const TMessageApiDouble &) = delete;
    TMessageApiDouble &operator=(const TMessageApiDouble &) = delete;

    void Install();
    void Remove(); // puts back the handler that was in force at Install

    void Script(int32_t result, const QString &text = QString(), bool checked = false);
    void Script(const TMessageApiAnswer &answer);
    void SetFallbackAnswer(int32_t result);
    int PendingAnswers() const;

    QList<TMessageApiCall> Calls() const;
    void ClearCalls();

    int32_t MessageBox(const QString &aMsgText, uint32_t uType) override;
    int32_t MessageBoxWithTitle(const QString &aMsgText, const QString &aTitle, TTaskDialogCommonButtons aButtons,
                                TTaskDialogIcon aIcon) override;
    int32_t MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon,
                                   const QString &aCheckBoxText, bool &InOutCheckBoxChecked) override;
    int32_t DisplayMessageIfNotCheckedForRemember(const QString &aMsgID, const QString &aMsgText,
                                                  const QString &aCheckBoxText, TTaskDialogCommonButtons aButtons,
                                                  TTaskDialogIcon aIcon) override;
    int32_t ShowMessage(const QString &Msg, const QString &Inst, bool Error) override;
    bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value, bool QueryMasked) override;

private:
    TMessageApiAnswer Next(TMessageApiCall &call);

    mutable QMutex FLock;
    QList<TMessageApiAnswer> FScript;
    QList<TMessageApiCall> FCalls;
    int32_t FFallback = mrCancel;
    bool FInstalled = false;
    IMessageApiHandler *FPrevious = nullptr;
};

} // namespace testsupport
