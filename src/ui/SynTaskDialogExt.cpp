/*
 * Turns message, question and prompt requests into TTaskDialog records, runs them modally and
 * translates the outcome back for the caller. The free routines near the end forward to whichever
 * handler is in force at that moment, so a replacement takes effect with the next call. The
 * built-in handler fills the record, plays a sound for some kinds of message, and reads the answer
 * back once the dialog has closed. The folder question at the bottom builds its own dialog and
 * bypasses the handler. The installed handler and the sound player are plain process-wide state
 * without locking, which relies on everything running in the user-interface thread.
 */
#include "ui/SynTaskDialogExt.h"

#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLAppTitle.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

// Empty means no player is installed, and PlayIconSound then falls back to the application beep.
std::function<void(uint32_t)> GSoundPlayer;

QString ApplicationTitle()
{
    return TLApplicationTitle();
}

// The sound of an icon; blank and unused icons are silent.
void PlayIconSound(TTaskDialogIcon aIcon)
{
    // Icons are translated to MB_ICON* values because that is what the player receives; a shield
    // shares the information sound.
    uint32_t sound = 0;
    switch (aIcon) {
    case tiWarning:
        sound = MB_ICONWARNING;
        break;
    case tiQuestion:
        sound = MB_ICONQUESTION;
        break;
    case tiError:
        sound = MB_ICONERROR;
        break;
    case tiInformation:
    case tiShield:
        sound = MB_ICONINFORMATION;
        break;
    default:
        return;
    }
    if (GSoundPlayer)
        GSoundPlayer(sound);
    else
        QApplication::beep();
}

// Inside this class an unqualified call such as MessageBoxWithTitle reaches the member, not the
// free routine of the same name, so nested calls stay in this handler even while another one is
// installed.
class TDefaultMessageApiHandler final : public IMessageApiHandler
{
public:
    int32_t MessageBox(const QString &aMsgText, uint32_t uType) override
    {
        // One number carries both choices: 0x24 splits into 0x04, giving Yes and No, and 0x20,
        // giving the question icon.
        return MessageBoxWithTitle(aMsgText, QString(), MessageBoxButtons(uType), MessageBoxIcon(uType));
    }

    int32_t MessageBoxWithTitle(const QString &aMsgText, const QString &aTitle, TTaskDialogCommonButtons aButtons,
                                TTaskDialogIcon aIcon) override
    {
        TTaskDialog task;
        // Set explicitly because an empty Caption would show the main form's caption instead.
        task.Caption = ApplicationTitle();
        task.Title = aTitle;
        task.Text = aMsgText;
        // The sound has to come before the dialog, since the next call returns only after the user
        // has answered.
        PlayIconSound(aIcon);
        return task.ExecuteNativeOrEmulate(aButtons, 0, 0, aIcon, tfiWarning);
    }

    int32_t MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon,
                                   const QString &aCheckBoxText, bool &InOutCheckBoxChecked) override
    {
        TTaskDialog task;
        task.Caption = ApplicationTitle();
        task.Text = aMsgText;
        task.VerificationText = aCheckBoxText;
        task.VerifyChecked = false; // never pre-ticked: silencing a question is the user's own act
        PlayIconSound(aIcon);
        const int32_t result = task.ExecuteNativeOrEmulate(aButtons, 0, 0, aIcon, tfiWarning);
        // The caller's flag is purely an output here: its incoming value is never read, and it is
        // overwritten whichever button closed the dialog.
        InOutCheckBoxChecked = task.VerifyChecked;
        return result;
    }

    int32_t DisplayMessageIfNotCheckedForRemember(const QString &aMsgID, const QString &aMsgText,
                                                  const QString &aCheckBoxText, TTaskDialogCommonButtons aButtons,
                                                  TTaskDialogIcon aIcon) override
    {
        // -1 stands for "nothing remembered"; it cannot clash with a button identifier, as those
        // are all positive.
        int32_t remembered = -1;
        try {
            remembered = TrovelanderSetting::GetMessageBoxRememberedChoice(aMsgID);
        } catch (...) {
            // An unreadable ini just means the question is asked.
            remembered = -1;
        }
        if (remembered != -1)
            return remembered;
        bool checked = false;
        const int32_t result = MessageBoxWithCheckBox(aMsgText, aButtons, aIcon, aCheckBoxText, checked);
        // The tick alone decides, so a ticked Cancel is stored as 2 and later calls with this
        // aMsgID return 2 without asking.
        if (checked) {
            try {
                TrovelanderSetting::SetMessageBoxRememberedChoice(aMsgID, result);
            } catch (...) {
                // Not stored: the question comes again next time, which is harmless.
            }
        }
        return result;
    }

    int32_t ShowMessage(const QString &Msg, const QString &Inst, bool Error) override
    {
        TTaskDialog task;
        task.Caption = ApplicationTitle();
        task.Title = Inst;
        task.Text = Msg;
        return task.ExecuteNativeOrEmulate(CommonButtons({tcbOk}), mrOk, 0, Error ? tiError : tiInformation,
                                           tfiWarning);
    }

    bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value, bool QueryMasked) override
    {
        TTaskDialog task;
        task.Caption = ApplicationTitle();
        task.Title = ACaption;
        task.Text = APrompt;
        task.Query = Value;
        TTaskDialogFlags flags = TaskDialogFlags({tdfQuery});
        if (QueryMasked)
            flags |= TaskDialogFlags({tdfQueryMasked});
        const int32_t result =
            task.ExecuteNativeOrEmulate(CommonButtons({tcbOk, tcbCancel}), 0, flags, tiQuestion, tfiWarning);
        // Every result other than OK leaves before Value is assigned, which keeps the caller's
        // text intact on cancel.
        if (result != mrOk)
            return false;
        Value = task.Query;
        return true;
    }
};

TDefaultMessageApiHandler &DefaultHandler()
{
    // Built on first use and kept for the life of the process, so its address can be handed out
    // and compared.
    static TDefaultMessageApiHandler handler;
    return handler;
}

// Null means the default handler is in force. The pointer is not owned: an installed handler must
// outlive its installation.
IMessageApiHandler *GHandler = nullptr;

} // namespace

TTaskDialogCommonButtons MessageBoxButtons(uint32_t uType)
{
    switch (uType & 0x0F) {
    case MB_OK:
        return CommonButtons({tcbOk});
    case MB_OKCANCEL:
        return CommonButtons({tcbOk, tcbCancel});
    // The button set has no Abort or Ignore, so Cancel and Close take their places; callers get 2,
    // 4 or 3 back.
    case MB_ABORTRETRYIGNORE:
        return CommonButtons({tcbCancel, tcbRetry, tcbClose});
    case MB_YESNOCANCEL:
        return CommonButtons({tcbYes, tcbNo, tcbCancel});
    case MB_YESNO:
        return CommonButtons({tcbYes, tcbNo});
    case MB_RETRYCANCEL:
        return CommonButtons({tcbCancel, tcbRetry});
    // Yes takes the place of Continue, so that choice comes back as 6.
    case MB_CANCELTRYCONTINUE:
        return CommonButtons({tcbYes, tcbCancel, tcbRetry});
    default:
        return CommonButtons({tcbOk});
    }
}

TTaskDialogIcon MessageBoxIcon(uint32_t uType)
{
    switch (uType & 0xF0) {
    case MB_ICONERROR:
        return tiError;
    case MB_ICONQUESTION:
        return tiQuestion;
    case MB_ICONWARNING:
        return tiWarning;
    case MB_ICONINFORMATION:
        return tiInformation;
    default:
        return tiBlank;
    }
}

IMessageApiHandler *MessageApiHandler()
{
    return GHandler ? GHandler : &DefaultHandler();
}

IMessageApiHandler *SetMessageApiHandler(IMessageApiHandler *handler)
{
    IMessageApiHandler *previous = MessageApiHandler();
    // The default handler is stored as null, so passing back the pointer returned earlier restores
    // the previous state whether or not it was the default.
    GHandler = handler == &DefaultHandler() ? nullptr : handler;
    return previous;
}

int32_t MessageBox(const QString &aMsgText, uint32_t uType)
{
    return MessageApiHandler()->MessageBox(aMsgText, uType);
}

int32_t MessageBoxWithTitle(const QString &aMsgText, const QString &aTitle, TTaskDialogCommonButtons aButtons,
                            TTaskDialogIcon aIcon)
{
    return MessageApiHandler()->MessageBoxWithTitle(aMsgText, aTitle, aButtons, aIcon);
}

int32_t MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon,
                               const QString &aCheckBoxText, bool &InOutCheckBoxChecked)
{
    return MessageApiHandler()->MessageBoxWithCheckBox(aMsgText, aButtons, aIcon, aCheckBoxText, InOutCheckBoxChecked);
}

int32_t DisplayMessageIfNotCheckedForRemember(const QString &aMsgID, const QString &aMsgText,
                                              const QString &aCheckBoxText, TTaskDialogCommonButtons aButtons,
                                              TTaskDialogIcon aIcon)
{
    return MessageApiHandler()->DisplayMessageIfNotCheckedForRemember(aMsgID, aMsgText, aCheckBoxText, aButtons, aIcon);
}

int32_t ShowMessage(const QString &Msg, bool Error)
{
    // The title serves as main instruction here, and the default handler also uses it as the
    // caption.
    return MessageApiHandler()->ShowMessage(Msg, ApplicationTitle(), Error);
}

int32_t ShowMessage(const QString &Msg, const QString &Inst, bool Error)
{
    return MessageApiHandler()->ShowMessage(Msg, Inst, Error);
}

bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value, bool QueryMasked)
{
    return MessageApiHandler()->InputQuery(ACaption, APrompt, Value, QueryMasked);
}

void SetMessageSoundPlayer(std::function<void(uint32_t soundType)> player)
{
    GSoundPlayer = std::move(player);
}

QString AskAddOrReplaceFolder(const QString &CurrentList, const QString &Chosen, QWidget *Parent)
{
    // With nothing to add to or replace, the choice is taken without a question.
    if (CurrentList.isEmpty())
        return Chosen;
    TTaskDialog dlg;
    dlg.Title = TLText("TLListFindAddSrcFolderConfirmTitle");
    dlg.Text = Chosen;
    // One line per button, "caption\\nnote"; the cancel button has no note.
    dlg.Buttons = TLText("TLListFindAddSrcFolderConfirmAddTitle") + QStringLiteral("\\n") +
                  TLText("TLListFindAddSrcFolderConfirmAddCaption") + QLatin1Char('\n') +
                  TLText("TLListFindAddSrcFolderConfirmReplaceTitle") + QStringLiteral("\\n") +
                  TLText("TLListFindAddSrcFolderConfirmReplaceCaption") + QLatin1Char('\n') +
                  TLText("TLListFindAddSrcFolderConfirmCancelTitle");
    // No common buttons are requested; the three lines of Buttons become 100 for add, 101 for
    // replace and 102 for cancel, with add as the default.
    const int32_t answer = dlg.ExecuteNativeOrEmulate(0, 100, TaskDialogFlags({tdfUseCommandLinks}), tiQuestion,
                                                      tfiInformation, 0, 0, Parent);
    // A separator is inserted only when the list lacks a trailing one: "/a" and "/a;" both become
    // "/a;/b" when "/b" is added.
    if (answer == 100)
        return CurrentList.endsWith(QLatin1Char(';')) ? CurrentList + Chosen : CurrentList + QLatin1Char(';') + Chosen;
    if (answer == 101)
        return Chosen;
    // Reached for 102 and for any other way of closing; callers should test isNull() to recognise
    // it.
    return QString();
}
