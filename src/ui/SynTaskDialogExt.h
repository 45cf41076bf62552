// The message API: every window shows its messages, questions and one-line
// prompts through these routines, which run in the user-interface thread
// with texts already localised.
//
// The routines hand over to a process-wide handler. The default handler
// shows task dialogs; tests install a handler of their own (see
// tests/support/MessageApiDouble.h) so code that asks questions can be tested
// without a window.
//
// Questions the user may silence keep the answer per message identifier in
// the main ini, section "MsgBoxRemChoices". Identifiers in use:
// "List_ConfirmCloseFTP", "List_FTPConfirmClose", "List_FTPConfirmReconnect",
// "List_ArcConfirmRunItem", "List_ArcConfirmCopyCut", "List_TabRemoveLocked",
// "Fav_CreateCollision", "Fav_ConfirmRemoveItem", "AppBar_ConfirmRemoveItem",
// "Viewer_FileDeletedWarning". Callers pass TLText("TLMsgRememberChoice") as
// the check-box text.
#pragma once

#include "ui/SynTaskDialogEngine.h"

#include <QString>

#include <cstdint>
#include <functional>

// uType of MessageBox: the low four bits choose the buttons, bits 4 to 7 the icon.
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x02;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_RETRYCANCEL = 0x05;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x06;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;

// The buttons and icon a uType asks for.
TTaskDialogCommonButtons MessageBoxButtons(uint32_t uType);
TTaskDialogIcon MessageBoxIcon(uint32_t uType);

// The handler behind the routines below; each method has the meaning of the
// routine of the same name.
class IMessageApiHandler
{
public:
    virtual ~IMessageApiHandler() = default;
    virtual int32_t MessageBox(const QString &aMsgText, uint32_t uType) = 0;
    virtual int32_t MessageBoxWithTitle(const QString &aMsgText, const QString &aTitle,
                                        TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon) = 0;
    virtual int32_t MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons aButtons,
                                           TTaskDialogIcon aIcon, const QString &aCheckBoxText,
                                           bool &InOutCheckBoxChecked) = 0;
    virtual int32_t DisplayMessageIfNotCheckedForRemember(const QString &aMsgID, const QString &aMsgText,
                                                          const QString &aCheckBoxText,
                                                          TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon) = 0;
    virtual int32_t ShowMessage(const QString &Msg, const QString &Inst, bool Error) = 0;
    virtual bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value, bool QueryMasked) = 0;
};

// The handler in force (never null) and its replacement; nullptr puts the
// default handler back. Returns the handler that was in force.
IMessageApiHandler *MessageApiHandler();
IMessageApiHandler *SetMessageApiHandler(IMessageApiHandler *handler);

// The dialogs shown by the default handler.
// MessageBox: the message as content under no main instruction; returns the
// button identifier (1 OK, 2 Cancel, 3 Close, 4 Retry, 6 Yes, 7 No).
int32_t MessageBox(const QString &aMsgText, uint32_t uType);
// Caption = application title, main instruction = aTitle, content = aMsgText;
// plays the icon's sound first.
int32_t MessageBoxWithTitle(const QString &aMsgText, const QString &aTitle, TTaskDialogCommonButtons aButtons,
                            TTaskDialogIcon aIcon);
// With a check box labelled aCheckBoxText, which always starts unchecked; its
// final state comes back in InOutCheckBoxChecked.
int32_t MessageBoxWithCheckBox(const QString &aMsgText, TTaskDialogCommonButtons aButtons, TTaskDialogIcon aIcon,
                               const QString &aCheckBoxText, bool &InOutCheckBoxChecked);
// Returns the remembered answer for aMsgID at once, without a dialog or a
// sound; otherwise asks with a check box and, when it was ticked, remembers
// whatever answer was given.
int32_t DisplayMessageIfNotCheckedForRemember(const QString &aMsgID, const QString &aMsgText,
                                              const QString &aCheckBoxText, TTaskDialogCommonButtons aButtons,
                                              TTaskDialogIcon aIcon);
// OK only; error or information icon; no sound. The first form takes the
// application title as main instruction.
int32_t ShowMessage(const QString &Msg, bool Error);
int32_t ShowMessage(const QString &Msg, const QString &Inst, bool Error);
// An edit field holding Value; True and Value replaced by the text entered
// when the user answers OK, else False and Value untouched.
bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value, bool QueryMasked = false);
// A folder picked for a ";"-separated folder list: with folders already in
// the list, asks whether to add it or to replace them. The list's new text,
// or a null string when the user cancelled.
QString AskAddOrReplaceFolder(const QString &CurrentList, const QString &Chosen, QWidget *Parent);

// How the icon sounds are played: soundType is the MB_ICON* value of the
// icon. The default beeps; tests record. An empty function restores it.
void SetMessageSoundPlayer(std::function<void(uint32_t soundType)> player);
