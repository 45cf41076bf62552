// The language of the window changing under it, and the single keys of the
// item commands withdrawn while the user types text.
#include "app/frmMain.h"

#include "launcher/uAppBar.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

namespace {

struct TEditShortcut
{
    const char *Command;
    QKeyCombination Key;
};

// The keys a text field needs for its own editing, with the commands that
// own them otherwise.
const TEditShortcut kEditShortcuts[] = {
    {"ActExitTL", Qt::ALT | Qt::Key_F4},
    {"ActGoUpDir", QKeyCombination(Qt::Key_Backspace)},
    {"ActGoUpDirL", QKeyCombination(Qt::Key_Backspace)},
    {"ActGoUpDirR", QKeyCombination(Qt::Key_Backspace)},
    {"ActCutItems", Qt::CTRL | Qt::Key_X},
    {"ActCopyItems", Qt::CTRL | Qt::Key_C},
    {"ActPasteItems", Qt::CTRL | Qt::Key_V},
    {"ActRecycle", QKeyCombination(Qt::Key_Delete)},
    {"ActCalcOneDirSize", QKeyCombination(Qt::Key_Space)},
    {"actFilterSelection", Qt::KeypadModifier | Qt::Key_Plus},
    {"actFilterDeselection", Qt::KeypadModifier | Qt::Key_Minus},
    {"ActOpenInOppositePaneL", Qt::CTRL | Qt::Key_Right},
    {"ActOpenInOppositePaneR", Qt::CTRL | Qt::Key_Left},
    {"ActRename", QKeyCombination(Qt::Key_F2)},
    {"ActEscape", QKeyCombination(Qt::Key_Escape)},
    {"ActSelAllItems", Qt::CTRL | Qt::Key_A},
};

QString CaptionOf(QObject *o)
{
    if (auto *menu = qobject_cast<QMenu *>(o))
        return menu->title();
    if (auto *item = qobject_cast<QAction *>(o))
        return item->text();
    if (auto *button = qobject_cast<QAbstractButton *>(o))
        return button->text();
    return {};
}

void SetCaptionOf(QObject *o, const QString &caption)
{
    if (auto *menu = qobject_cast<QMenu *>(o))
        menu->setTitle(caption);
    else if (auto *item = qobject_cast<QAction *>(o))
        item->setText(caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(o))
        button->setText(caption);
}

// Buttons showing a command take its caption again.
void AdjustItemsCaption(QWidget *parentControl)
{
    if (!parentControl)
        return;
    for (QToolButton *button : parentControl->findChildren<QToolButton *>())
        if (QAction *a = button->defaultAction())
            button->setText(a->text());
}

} // namespace

void TfrmMainGui::EnableEditShortcuts()
{
    FEditShortcutsEnabled = true;
    for (const TEditShortcut &s : kEditShortcuts)
        if (QAction *a = Act(QLatin1String(s.Command)))
            a->setShortcut(QKeySequence(s.Key));
}

void TfrmMainGui::DisableEditShortcuts()
{
    FEditShortcutsEnabled = false;
    for (const TEditShortcut &s : kEditShortcuts)
        if (QAction *a = Act(QLatin1String(s.Command)))
            a->setShortcut(QKeySequence());
}

void TfrmMainGui::DKLCLanguageChanged(QObject *)
{
    // 1. The other "Tools" entries follow the menu bar's, which the language layer translated.
    const QList<QObject *> assistant = findChildren<QObject *>(QStringLiteral("TLAssistant1"));
    if (!assistant.isEmpty()) {
        const QString tools = CaptionOf(assistant.first());
        for (const char *name : {"submnuTools", "TLTools", "mnuFileOrbTools"})
            for (QObject *o : findChildren<QObject *>(QLatin1String(name)))
                SetCaptionOf(o, tools);
    }
    // 2. The launcher bar's tooltips hold language texts.
    if (AppBarManager)
        AppBarManager->CreateHints(-1, nullptr);
    // 3. Size units and progress titles of the whole process.
    LoadFileFolderFctsTexts();
    // 4. The "Open with" menu filler comes with the tool launches.
    // 5. The viewer processes take the new language.
    UpdateViewersLang(TLCurrentLanguageID());
    // 6. Buttons showing commands.
    AdjustItemsCaption(tcRibbon);
    // The pages of the Help menu are language texts too.
    UpdateHelpItems();
    // 7. The portable mark is a language text.
    SetTLAppTitle();
    // 8. Kept at once: a crash must not bring the old language back.
    const int langID = TLCurrentLanguageID();
    TrovelanderSetting::SaveKeyValInstantlyInt(TrovelanderSetting::TLIniFilePath, QStringLiteral("General"),
                                               QStringLiteral("LanguageID"), langID);
    // The panes compose some texts themselves.
    for (TFrame2 *pane : {Frame21, Frame22})
        if (pane)
            pane->DKLCLanguageChanged(this);
}

void TfrmMainGui::CreateLangActions()
{
    if (!DKLC) {
        DKLC = new TTLLanguageController(this);
        DKLC->setObjectName(QStringLiteral("DKLC"));
        connect(DKLC, &TTLLanguageController::DKLangLanguageChanged, this, [this] { DKLCLanguageChanged(DKLC); });
    }
}
