// The task-dialog engine: one record describes a dialog (caption, main
// instruction, content, common and custom buttons, radio buttons, a
// verification check box, an edit or drop-down field, expanded information
// and a footer); ExecuteNativeOrEmulate builds the dialog, runs it modally and
// copies the answers back into the record.
//
// Linux has no system task dialog, so every record is shown by the emulated
// dialog built from Qt widgets. Its controls carry object names so callers'
// tests can find them: "Panel", "Image", "Title", "Text", "Expanded",
// "CommandLink<id>", "Radio<id>", "Combo", "Edit", "Button<id>", "Verif",
// "Bevel", "FooterImage", "Footer"; every button also carries its result in
// the dynamic property "ModalResult", the main icon its TTaskDialogIcon in
// "TaskDialogIcon".
#pragma once

#include "platform/core/TLSets.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QDialog;
class QWidget;

enum TTaskDialogIcon : int
{
    tiBlank,
    tiWarning,
    tiQuestion,
    tiError,
    tiInformation,
    tiNotUsed,
    tiShield
};

enum TTaskDialogFooterIcon : int
{
    tfiBlank,
    tfiWarning,
    tfiQuestion,
    tfiError,
    tfiInformation,
    tfiShield
};

enum TTaskDialogFlag : int
{
    tdfEnableHyperLinks,
    tdfUseHIconMain,
    tdfUseHIconFooter,
    tdfAllowDialogCancellation,
    tdfUseCommandLinks,
    tdfUseCommandLinksNoIcon,
    tdfExpandFooterArea,
    tdfExpandByDefault,
    tdfVerificationFlagChecked,
    tdfShowProgressBar,
    tdfShowMarqueeProgressBar,
    tdfCallbackTimer,
    tdfPositionRelativeToWindow,
    tdfRtlLayout,
    tdfNoDefaultRadioButton,
    tdfCanBeMinimized,
    tdfSizeToContent,
    tdfQuery,
    tdfQueryMasked,
    tdfQueryFieldFocused
};
// A set of TTaskDialogFlag: member n is bit n.
using TTaskDialogFlags = uint32_t;
constexpr TTaskDialogFlags TaskDialogFlags(std::initializer_list<TTaskDialogFlag> members)
{
    return SetOf(members);
}

enum TTaskDialogCommonButton : int
{
    tcbOk,
    tcbYes,
    tcbNo,
    tcbCancel,
    tcbRetry,
    tcbClose
};
// A set of TTaskDialogCommonButton: tcbOk 1, tcbYes 2, tcbNo 4, tcbCancel 8,
// tcbRetry 16, tcbClose 32.
using TTaskDialogCommonButtons = uint32_t;
constexpr TTaskDialogCommonButtons CommonButtons(std::initializer_list<TTaskDialogCommonButton> members)
{
    return SetOf(members);
}

// Button identifiers a dialog returns.
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;
constexpr int32_t mrClose = 3; // the Close button of the emulated dialog
constexpr int32_t mrRetry = 4;
constexpr int32_t mrYes = 6;
constexpr int32_t mrNo = 7;
constexpr int32_t TaskDialogFirstCustomButton = 100; // + line index of Buttons
constexpr int32_t TaskDialogFirstRadioButton = 200;  // + line index of RadioButtons

// Caption of a common button as shown ("&" marks the accelerator) and the
// identifier the emulated dialog returns for it.
QString TaskDialogCommonButtonCaption(TTaskDialogCommonButton button);
int32_t TaskDialogCommonButtonResult(TTaskDialogCommonButton button);

struct TTaskDialog
{
    QString Caption;             // empty: the main form's caption, else the application title
    QString Title;               // main instruction
    QString Text;                // content
    QString Buttons;             // custom buttons, one per line: "caption" or "caption\nnote"
    QString RadioButtons;        // one per line
    QString ExpandedText;        //
    QString InfoExpanded;        // expand control, expanded state
    QString ExpandButtonCaption; // expand control, collapsed state
    QString FooterText;          //
    QString VerificationText;    // empty: no check box
    QString Selection;           // drop-down choices, one per line; empty: none
    QString Query;               // in: initial text or preselected choice; out: the text entered or chosen
    int32_t RadioButton = 0;     // out: 200 + index of the chosen radio button, 0 when none
    int32_t SelectionRes = 0;    // out: index of the chosen drop-down item
    bool VerifyChecked = false;  // in and out

    // Shows the dialog modally and returns the identifier of the button that
    // closed it: a common button's result, or 100 + line index of a custom
    // button. aButtonDef and aRadioDef are identifiers (0: none), aWidth the
    // client width (0: automatic), aParent the owner (nullptr: the active
    // form, else the main form). aNonNative and the footer icon's system
    // identifier only matter where a system task dialog exists.
    int32_t ExecuteNativeOrEmulate(TTaskDialogCommonButtons aCommonButtons = 0, int32_t aButtonDef = 0,
                                   TTaskDialogFlags aFlags = 0, TTaskDialogIcon aDialogIcon = tiBlank,
                                   TTaskDialogFooterIcon aFooterIcon = tfiBlank, int32_t aRadioDef = 0,
                                   int32_t aWidth = 0, QWidget *aParent = nullptr, bool aNonNative = false,
                                   bool aEmulateClassicStyle = false);
};

// The role's main form: its caption stands in for an empty Caption, its font
// is the dialogs' font, and it owns dialogs when no form is active. The role
// registers it when it creates the form; the pointer clears itself when the
// form is destroyed.
void SetTaskDialogMainForm(QWidget *form);
QWidget *TaskDialogMainForm();

// Test seam: when set, the hook is called with each emulated dialog once the
// dialog is shown and its modal loop runs, so a test can inspect it and click
// a button (or grab it to a picture) without blocking. An empty function
// removes the hook.
using TTaskDialogShownHook = std::function<void(QDialog *dialog)>;
void SetTaskDialogShownHook(TTaskDialogShownHook hook);
