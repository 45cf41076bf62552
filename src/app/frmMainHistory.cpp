// The history buttons' drop-down lists: the recent folders of a pane and its
// back and forward trail, filled from the pane's history when a list opens.
#include "app/frmMain.h"

#include "foundation/libTLPIDLFcts.h"
#include "navigation/clsTLHistorique.h"
#include "ui/TLPathCompact.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Keeps an ampersand in a folder name visible, since a menu would take a single one as a shortcut
// mark: "A&B" becomes "A&&B".
QString DoubledAmpersands(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

// A back or forward entry is "path%index". A path may hold "%" itself, so
// the index is what follows the last one, every digit of it.
bool SplitTrailEntry(const QString &entry, QString &path, int32_t &index)
{
    // For "/data/100%done%12" this finds the second "%", giving the path "/data/100%done" and the
    // index 12.
    const qsizetype cut = entry.lastIndexOf(QLatin1Char('%'));
    if (cut < 0)
        return false;
    bool ok = false;
    const qlonglong n = entry.mid(cut + 1).toLongLong(&ok);
    // Refuses an empty or non-numeric tail, negative numbers and values too big for int32_t. The
    // plus sign needs its own test because toLongLong accepts "+5".
    if (!ok || n < 0 || n > INT32_MAX || entry.mid(cut + 1).contains(QLatin1Char('+')))
        return false;
    // The outputs are written only on success, so a refused entry leaves the caller's variables as
    // they were.
    path = entry.left(cut);
    index = static_cast<int32_t>(n);
    return true;
}

} // namespace

QMenu *TfrmMainGui::HistoryDropDown(const QString &buttonName)
{
    // A reference to the map's slot: a name not yet known gets a null slot, and the assignment
    // below stores the new menu in it. Later calls with that name return the same menu.
    QMenu *&menu = FHistoryDropDowns[buttonName];
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(buttonName + QStringLiteral("Popup"));
    }
    return menu;
}

// Shortens a caption to at most a third of the screen's width, for example 640 pixels on a screen
// 1920 wide, or to 400 pixels if no screen is known.
QString TfrmMainGui::CompactPath(const QString &originalPath, const QFontMetrics &fm) const
{
    const QScreen *monitor = screen() ? screen() : QGuiApplication::primaryScreen();
    const int width = monitor ? monitor->geometry().width() / 3 : 400;
    const QString compact = PathCompactPath(fm, originalPath, width, false);
    // A failed shortening shows the full path and not an empty entry.
    return compact.isEmpty() ? originalPath : compact;
}

// Fills the list for any of six commands. The command's object name selects both the pane and the
// kind of list, so one method serves the pane buttons, the ribbon and HistoryMenu.
void TfrmMainGui::itBackwardLPopup(QMenu *menu, QAction *command)
{
    if (!menu || !command)
        return;
    struct TSource
    {
        const char *Command;
        bool Left;
        enum
        {
            Recent,
            Back,
            Forward
        } Kind;
    };
    static constexpr TSource kSources[] = {
        {"ActHistoryL", true, TSource::Recent},  {"ActHistoryR", false, TSource::Recent},
        {"ActBackwardL", true, TSource::Back},   {"ActBackwardR", false, TSource::Back},
        {"ActForwardL", true, TSource::Forward}, {"ActForwardR", false, TSource::Forward},
    };
    const TSource *source = nullptr;
    // An unknown name leaves source null, and the method then returns with the menu's old entries
    // still in place.
    for (const TSource &s : kSources)
        if (command->objectName() == QLatin1String(s.Command))
            source = &s;
    TFrame2 *pane = source ? (source->Left ? Frame21 : Frame22) : nullptr;
    if (!pane || !pane->History())
        return;

    // Looking up display names can take a while. The override is undone at the end, so no return
    // may be added in between without restoring the cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList entries;
    THistorique *history = pane->History();
    QString checkPath;
    switch (source->Kind) {
    case TSource::Recent:
        history->GetHistoryItems(entries);
        // Set for the recent list only. It stays empty for the trails, so none of their entries
        // gets a check mark.
        checkPath = pane->Path();
        break;
    case TSource::Back:
        history->GetPreviousItems(entries);
        break;
    case TSource::Forward:
        history->GetNextItems(entries);
        break;
    }

    menu->clear();
    const QFontMetrics fm = menu->fontMetrics();
    // The entries outlive this call, and the pane may be gone by the time one is chosen; the
    // handlers then do nothing.
    QPointer<TFrame2> target(pane);
    for (const QString &entry : entries) {
        // Recent folders are plain paths, "%" and all; only the trail's
        // entries carry an index.
        QString path = entry;
        // Stays 0 for recent folders, whose handler does not use it.
        int32_t tag = 0;
        if (source->Kind != TSource::Recent && !SplitTrailEntry(entry, path, tag))
            continue;
        QString caption;
        // Such a path names a shell object by its identifier and is shown as it stands; others are
        // looked up for their display name.
        if (path.startsWith(QLatin1String("::{"))) {
            caption = path;
        } else if (PItemIDList pidl = GetPIDLFromPath(path)) {
            caption = GetDisplayNameFromAbsoluteID(pidl);
            // The caption is a string of its own, so the item list can be released here.
            ILFree(pidl);
        }
        // A folder that can't be resolved, or has no display name, still gets an entry under its
        // path.
        if (caption.isEmpty())
            caption = path;
        // Shortened first and doubled after, so the extra ampersands don't count towards the width
        // and no pair is cut apart.
        QAction *item = menu->addAction(DoubledAmpersands(CompactPath(caption, fm)));
        const QString hint = DoubledAmpersands(path);
        item->setToolTip(path);
        item->setData(tag);
        // File names differ by letter case here: only the same path is the
        // current folder.
        if (!checkPath.isEmpty() && entry == checkPath) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        if (source->Kind == TSource::Recent)
            connect(item, &QAction::triggered, this, [target, hint] {
                if (target)
                    target->PopUpHistoryClick(hint);
            });
        else
            connect(item, &QAction::triggered, this, [target, hint, tag] {
                if (target)
                    target->PrevClick(hint, tag);
            });
    }
    QGuiApplication::restoreOverrideCursor();
}

// Returns the pane's list, freshly filled. For anything but the two main panes, null included, it
// returns the right side's menu without filling it.
QMenu *TfrmMainGui::HistoryMenu(TFrame2 *pane)
{
    const bool left = pane == Frame21;
    QMenu *menu = HistoryDropDown(left ? QStringLiteral("itHistoryL") : QStringLiteral("itHistoryR"));
    if (pane && (pane == Frame21 || pane == Frame22))
        itBackwardLPopup(menu, Act(left ? QStringLiteral("ActHistoryL") : QStringLiteral("ActHistoryR")));
    return menu;
}

void TfrmMainGui::PaneHistoryPopup(TFrame2 *pane)
{
    if (!pane)
        return;
    QMenu *menu = HistoryMenu(pane);
    // Nothing to show, so no empty frame pops up.
    if (menu->isEmpty())
        return;
    // The list drops from the lower left corner of the crumb bar, or of the pane itself if it has
    // no such bar.
    QWidget *bar = pane->CrumbBar() ? static_cast<QWidget *>(pane->CrumbBar()) : pane;
    menu->popup(bar->mapToGlobal(bar->rect().bottomLeft()));
}

void TfrmMainGui::AttachHistoryDropDowns()
{
    // Each button's list is filled from the command the button runs at the
    // moment it opens: the ribbon's buttons follow the active pane.
    auto attach = [this](QToolButton *button, const QString &name) {
        // The toolbar may have no tool button for the action, in which case the cast below hands
        // over null.
        if (!button)
            return;
        button->setObjectName(name);
        // Menus are kept by name, so "itHistoryL" on the toolbar and the left list of HistoryMenu
        // are the same object. Each opening refills it, so neither use sees the other's old
        // entries.
        QMenu *menu = HistoryDropDown(name);
        button->setMenu(menu);
        // Only the arrow part opens the list; the button itself still runs its command.
        button->setPopupMode(QToolButton::MenuButtonPopup);
        QPointer<QToolButton> owner(button);
        connect(menu, &QMenu::aboutToShow, this, [this, menu, owner] {
            if (owner)
                itBackwardLPopup(menu, owner->defaultAction());
        });
    };
    const char *kPaneButtons[] = {"HistoryL", "BackwardL", "ForwardL", "HistoryR", "BackwardR", "ForwardR"};
    for (const char *suffix : kPaneButtons) {
        // "HistoryL" gives the command "ActHistoryL", the left bar and the button name
        // "itHistoryL".
        const QString command = QStringLiteral("Act") + QLatin1String(suffix);
        QToolBar *bar = command.endsWith(QLatin1Char('L')) ? tbLeft : tbRight;
        QAction *a = Act(command);
        if (bar && a)
            attach(qobject_cast<QToolButton *>(bar->widgetForAction(a)), QStringLiteral("it") + QLatin1String(suffix));
    }

    // The ribbon's Home page starts with the three of the active pane.
    auto *home = tcRibbon ? tcRibbon->findChild<QToolBar *>(QStringLiteral("tbRibbonHome")) : nullptr;
    if (!home)
        return;
    // ... after the ribbon's own collapse switch.
    QAction *toggle = Act(QStringLiteral("itToggleRibbonCollapse"));
    const QList<QAction *> present = home->actions();
    // The action the new buttons go in front of: the second one if the collapse switch leads the
    // page, otherwise the first. If there is no such action, value gives null and the buttons are
    // appended.
    QAction *first = present.value(!present.isEmpty() && present.first() == toggle ? 1 : 0);
    for (const char *name : {"itSimpRibBackward", "itSimpRibForward", "itSimpRibHistory"}) {
        auto *button = new QToolButton(home);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        attach(button, QLatin1String(name));
        // Each button goes in before the same action, so they end up in the order of the loop,
        // with the separator below closing the group.
        home->insertWidget(first, button);
    }
    home->insertSeparator(first);
    // They run the active pane's commands from the start.
    if (FrmLVFocused == Frame21 || FrmLVFocused == Frame22)
        AdjustActionEnabled();
    else
        for (const char *name : {"Backward", "Forward", "History"})
            BindItem(QStringLiteral("itSimpRib") + QLatin1String(name),
                     Act(QStringLiteral("Act") + QLatin1String(name) + QLatin1Char('L')), home);
}
