// The main window's item commands that follow the focused item of a pane
// (its capabilities), and the "Open with" sub-menus.
#include "app/frmMain.h"

#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "panel/frmLVSyncs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QWidget>

namespace {

// Items of the window named `name`: actions, or widgets standing for them.
void EnableItems(const QObject *window, const char *name, bool enabled)
{
    for (QObject *o : window->findChildren<QObject *>(QLatin1String(name))) {
        if (auto *a = qobject_cast<QAction *>(o))
            a->setEnabled(enabled);
        else if (auto *w = qobject_cast<QWidget *>(o))
            w->setEnabled(enabled);
    }
}

struct TSideItem
{
    const char *Item;    // without its side's letter
    const char *Command; // the window's command it runs
};
constexpr TSideItem kSideItems[] = {{"itCutItems", "ActCutItems"},
                                    {"itCopyItems", "ActCopyItems"},
                                    {"itPasteItems", "ActPasteItems"},
                                    {"itRecycle", "ActRecycle"},
                                    {"itKill", "ActKill"}};

} // namespace

void TfrmMainGui::CreateCapabilityActions()
{
    for (const char side : {'L', 'R'}) {
        for (const TSideItem &item : kSideItems) {
            const QString name = QLatin1String(item.Item) + QLatin1Char(side);
            if (Act(name))
                continue;
            QAction *command = Act(QLatin1String(item.Command));
            const QString caption = command ? command->text() : QString::fromLatin1(item.Command);
            QAction *a = NewAction(name, caption, [this, side, cmd = item.Command] {
                // The item of a side acts on that side's pane, which becomes the active one.
                TFrame2 *pane = PaneShownOnSide(side == 'L' ? PCLeft : PcRight);
                if (pane && pane != FrmLVFocused) {
                    if (QWidget *list = pane->ListLayer() ? pane->ListLayer()->CurrentListView() : nullptr)
                        list->setFocus(Qt::OtherFocusReason);
                    FrameLVEnter(pane);
                }
                ExecuteAct(cmd);
            });
            if (command) {
                a->setIcon(command->icon());
                a->setToolTip(command->toolTip());
            }
        }
    }
}

void TfrmMainGui::FrameOnListViewFocusChanged(QObject *Sender)
{
    if (auto *pane = qobject_cast<TFrame2 *>(Sender))
        CheckCapabilities(pane);
}

void TfrmMainGui::CheckCapabilities(TFrame2 *pane)
{
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false,
         parentIsTarget = false, pastable = false;
    if (pane && pane->Controler())
        pane->GetFocusedItemCapabilities(renamable, movable, copiable, recyclable, deletable, parentIsTarget, pastable);
    const QTabWidget *side = SideOfViewerPane(pane);
    if (side && (side == PCLeft || side == PcRight)) {
        const char letter = side == PCLeft ? 'L' : 'R';
        const bool flags[] = {movable, copiable, pastable, recyclable, deletable};
        for (size_t i = 0; i < std::size(kSideItems); ++i)
            EnableItems(this, (QByteArray(kSideItems[i].Item) + letter).constData(), flags[i]);
    }
    EnableItems(this, "itSimpRibCutItems", movable);
    for (const char *name : {"itSimpRibCopyItems", "itSimpRibCopy"})
        EnableItems(this, name, copiable);
    EnableItems(this, "itSimpRibPaste", pastable);
    for (const char *name : {"itSimpRibRecycle", "itSimpRibRecycle2"})
        EnableItems(this, name, recyclable);
    for (const char *name : {"itSimpRibKill", "itSimpRibKill2"})
        EnableItems(this, name, deletable);
    for (const char *name : {"itSimpRibRename", "itSimpRibRename2"})
        EnableItems(this, name, renamable);
    for (const char *name : {"itSimpRibCreateItem", "itSimpRibCreateItem2", "itSimpRibMakeShortCut"})
        EnableItems(this, name, parentIsTarget);
}
