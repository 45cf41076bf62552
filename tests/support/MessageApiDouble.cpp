#include "MessageApiDouble.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCommandLinkButton>
#include <QDialog>
#include <QMutexLocker>
#include <QPushButton>

#include <algorithm>

namespace testsupport {

TTaskDialogDriver::TTaskDialogDriver() : TTaskDialogDriver(nullptr) {}

TTaskDialogDriver::TTaskDialogDriver(std::function<void(QDialog *)> act) : Act(std::move(act))
{
    SetTaskDialogShownHook([this](QDialog *dialog) {
        ++Shown;
        if (Act)
            Act(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the task dialog was left open";
            dialog->done(-1);
        }
    });
}

TTaskDialogDriver::~TTaskDialogDriver()
{
    SetTaskDialogShownHook({});
}

void ClickDialogButton(QDialog *dialog, const QString &objectName)
{
    auto *button = dialog->findChild<QAbstractButton *>(objectName);
    if (!button) {
        ADD_FAILURE() << "no button " << objectName.toStdString();
        return;
    }
    button->click();
}

QStringList DialogButtonRow(QDialog *dialog)
{
    QList<QPushButton *> row;
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (!qobject_cast<QCommandLinkButton *>(b) && b->objectName().startsWith(QLatin1String("Button")))
            row.append(b);
    std::sort(row.begin(), row.end(),
              [](QPushButton *a, QPushButton *b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
    QStringList captions;
    for (QPushButton *b : row)
        captions.append(b->text());
    return captions;
}

TMessageApiDouble::TMessageApiDouble(bool install)
{
    if (install)
        Install();
}

TMessageApiDouble::~TMessageApiDouble()
{
    Remove();
}

void TMessageApiDouble::Install()
{
    if (FInstalled)
        return;
    FPrevious = SetMessageApiHandler(this);
    FInstalled = true;
}

void TMessageApiDouble::Remove()
{
    if (!FInstalled)
        return;
    SetMessageApiHandler(FPrevious);
    FInstalled = false;
}

void TMessageApiDouble::Script(int32_t result, const QString &text, bool checked)
{
    Script(TMessageApiAnswer{result, text, checked});
}

void TMessageApiDouble::Script(const TMessageApiAnswer &answer)
{
    QMutexLocker locker(&FLock);
    FScript.append(answer);
}

void TMessageApiDouble::SetFallbackAnswer(int32_t result)
{
    QMutexLocker locker(&FLock);
    FFallback = result;
}

int TMessageApiDouble::PendingAnswers() const
{
    QMutexLocker locker(&FLock);
    return int(FScript.size());
}

QList<TMessageApiCall> TMessageApiDouble::Calls() const
{
    QMutexLocker locker(&FLock);
    return FCalls;
}

void TMessageApiDouble::ClearCalls()
{
    QMutexLocker locker(&FLock);
    FCalls.clear();
}

TMessageApiAnswer TMessageApiDouble::Next(TMessageApiCall &call)
{
    QMutexLocker locker(&FLock);
    TMessageApiAnswer answer;
    if (!FScript.isEmpty())
        answer = FScript.takeFirst();
    else
        answer.Result = FFallback;
    call.Result = answer.Result;
    FCalls.append(call);
    return answer;
}

int32_t TMessageApiDouble::MessageBox(const QString &aMsgText, uint32_t uType)
{
    TMessageApiCall call;
    call.Routine = QStringLiteral("MessageBox");
    call.Text = aMsgText;
    call.Type = uType;
    call.Buttons = MessageBoxButtons(uType);
    call.Icon = MessageBoxIcon(uType);
    return Next(call).Result;
}

int32_t TMessageApiDouble::MessageBoxWithTitle(const QString &aMsgText, const QString &aTitle,
                                               TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon)
{
    TMessageApiCall call;
    call.Routine = QStringLiteral("MessageBoxWithTitle");
    call.Text = aMsgText;
    call.Title = aTitle;
    call.Buttons = aButtons;
    call.Icon = aIcon;
    return Next(call).Result;
}

int32_t TMessageApiDouble::MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons aButtons,
                                                  TTaskDialogIcon aIcon, const QString &aCheckBoxText,
                                                  bool &InOutCheckBoxChecked)
{
    TMessageApiCall call;
    call.Routine = QStringLiteral("MessageBoxWithCheckBox");
    call.Text = aMsgText;
    call.CheckBoxText = aCheckBoxText;
    call.Buttons = aButtons;
    call.Icon = aIcon;
    const TMessageApiAnswer answer = Next(call);
    InOutCheckBoxChecked = answer.Checked;
    return answer.Result;
}

int32_t TMessageApiDouble::DisplayMessageIfNotCheckedForRemember(const QString &aMsgID, const QString &aMsgText,
                                                                 const QString &aCheckBoxText,
                                                                 TTaskDialogCommonButtons aButtons,
                                                                 TTaskDialogIcon aIcon)
{
    TMessageApiCall call;
    call.Routine = QStringLiteral("DisplayMessageIfNotCheckedForRemember");
    call.MsgID = aMsgID;
    call.Text = aMsgText;
    call.CheckBoxText = aCheckBoxText;
    call.Buttons = aButtons;
    call.Icon = aIcon;
    return Next(call).Result;
}

int32_t TMessageApiDouble::ShowMessage(const QString &Msg, const QString &Inst, bool Error)
{
    TMessageApiCall call;
    call.Routine = QStringLiteral("ShowMessage");
    call.Text = Msg;
    call.Title = Inst;
    call.Buttons = CommonButtons({tcbOk});
    call.Icon = Error ? tiError : tiInformation;
    call.Error = Error;
    return Next(call).Result;
}

bool TMessageApiDouble::InputQuery(const QString &ACaption, const QString &APrompt, QString &Value, bool QueryMasked)
{
    TMessageApiCall call;
    call.Routine = QStringLiteral("InputQuery");
    call.Title = ACaption;
    call.Text = APrompt;
    call.Value = Value;
    call.Masked = QueryMasked;
    call.Buttons = CommonButtons({tcbOk, tcbCancel});
    call.Icon = tiQuestion;
    const TMessageApiAnswer answer = Next(call);
    if (answer.Result != mrOk)
        return false;
    Value = answer.Text;
    return true;
}

} // namespace testsupport
