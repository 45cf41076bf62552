// The search page of a side: a third tab holding a pane in search mode,
// opened by Ctrl+F or a pane's search request, reused while it exists and
// removed after its pane is left.
#include "app/frmMainSearch.h"

#include "app/frmMain.h"

#include "models/frmLVControler.h"
#include "panel/frmLVSearch.h"
#include "panel/frmLVSyncs.h"
#include "platform/lang/TLLanguage.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Ctrl+F or a pane's search request leads to SearchInFolder, which sorts the paths into masks and
// places, then reuses the side's search page or builds and wires a new one. The pane's quit event
// comes back through a queued call to FrameSearchDestroy, and opening a result goes to
// FrameSearchOnQueryFolder. All of them rely on tab 0 being the browsing page and on the window's
// FrmLVFocused naming the active pane. A search page is known only by its object name, and the
// skin code looks for the same suffix, so both must change together.
const QString kSearchPageSuffix = QStringLiteral("_TLSearch");

bool IsSearchPage(const QWidget *page)
{
    return page && page->objectName().contains(kSearchPageSuffix, Qt::CaseInsensitive);
}

// Searches the whole widget tree below the page; a null page or one without a pane gives null.
TFrame2 *FirstPaneOf(QWidget *page)
{
    return page ? page->findChild<TFrame2 *>() : nullptr;
}

void FocusMaskBox(TFrame2 *pane)
{
    TSearchForm *form = pane ? pane->SearchForm() : nullptr;
    if (!form)
        return;
    QWidget *box = form->cboFileMasks;
    // isVisibleTo asks whether the box would show once the pane does, so the choice is right even
    // while the pane itself is still hidden.
    if (!box->isVisibleTo(pane) || !box->isEnabled())
        box = form->cboFileMasksLite;
    box->setFocus();
}

// Asked of the items themselves: the selection counter is a statistic the
// status bar refreshes, and may lag behind a selection made by a command.
bool HasSelectedItem(TFrame2 *pane)
{
    TFrmLVControler *c = pane->Controler();
    if (!c)
        return false;
    // The ".." entry does not count: with it alone selected, the search takes the current folder.
    for (int i = 0; i < c->Count(); ++i)
        if (c->ItemSelected(i) && !c->ItemIsUpDirDotDot(i))
            return true;
    return false;
}

} // namespace

void CreateSearchActions(TfrmMainGui &w)
{
    if (w.Act(QStringLiteral("ActSearchForShellItem")))
        return;
    TfrmMainGui *win = &w;
    w.NewAction(
        QStringLiteral("ActSearchForShellItem"), QStringLiteral("Search items"),
        [win] {
            TFrame2 *pane = win->FrmLVFocused;
            if (!pane || pane->SearchMode())
                return;
            QStringList request;
            // If the pane returns no list for its selection, the request stays empty and
            // SearchInFolder falls back to the active pane's path.
            if (!HasSelectedItem(pane)) {
                request << pane->Path();
            } else if (std::unique_ptr<QStringList> files = pane->ReturnFileSelectedArray(true, false, false)) {
                request = *files;
            }
            SearchInFolder(*win, pane, request);
        },
        QKeySequence(Qt::CTRL | Qt::Key_F));
}

// Any widget not inside the left tab control, null included, counts as right, so callers check
// only the returned side for null.
QTabWidget *SideOfPane(const TfrmMainGui &w, QWidget *pane)
{
    if (w.PCLeft && pane && w.PCLeft->isAncestorOf(pane))
        return w.PCLeft;
    return w.PcRight;
}

// The unnamed sender is ignored: the focused pane decides the side, and nothing happens while that
// pane is itself searching.
void SearchInFolder(TfrmMainGui &w, QObject *, const QStringList &FolderPaths)
{
    TFrame2 *active = w.FrmLVFocused;
    if (!active || active->SearchMode())
        return;

    QStringList names;
    QStringList folders;
    // For "/a/x.txt" and "/a/b", a file and a folder, the mask is "x.txt" and the place "/a/b".
    // Paths that do not exist are dropped, and a file's own folder is not added to the places.
    for (const QString &path : FolderPaths) {
        const QFileInfo info(path);
        if (info.exists() && !info.isDir())
            names << info.fileName();
        else if (info.isDir())
            folders << path;
    }
    // std::unique drops only neighbouring duplicates, so the list must be sorted first.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // With files alone, or nothing usable, the search runs in the active pane's folder.
    if (folders.isEmpty())
        folders << active->Path();

    QTabWidget *side = SideOfPane(w, active);
    if (!side)
        return;
    for (int i = 0; i < side->count(); ++i) {
        QWidget *page = side->widget(i);
        if (!IsSearchPage(page))
            continue;
        side->setCurrentIndex(i);
        if (TFrame2 *pane = FirstPaneOf(page)) {
            // A null mask list tells the pane that no file was named.
            pane->SearchShow(names.isEmpty() ? nullptr : &names, &folders, TFrame2::slsKeepAsItIs);
            FocusMaskBox(pane);
            return;
        }
        break;
    }

    auto *page = new QWidget(side);
    // This name is how the next search finds the page again.
    page->setObjectName(side->objectName() + kSearchPageSuffix);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    const int index = side->addTab(page, TLText("frmMainSearchTabCaption"));
    side->setTabToolTip(index, TLText("frmMainSearchTabHint"));

    // Wired as the main panes are, plus the two search events.
    auto *pane = new TFrame2(page);
    pane->setObjectName(side->objectName() + QStringLiteral("SearchPane"));
    lay->addWidget(pane);
    TfrmMainGui *win = &w;
    // The handlers keep a bare pointer to the window, so it must outlive the pane.
    pane->OnPropertyChanged = [win](QObject *s, TPropertyChanged p, bool v) { win->FramePropertyChanged(s, p, v); };
    pane->OnDisplayDrivesPane = [win](QObject *s) { win->Frame2DisplayDrivesPane(s); };
    pane->OnQueryExpandDrivePanel = [win](QObject *s) { win->FrameOnQueryExpandDrives(s); };
    pane->OnQueryMoreDiskInfos = [win](QObject *s) { win->FrameOnQueryMoreDiskInfos(s); };
    pane->OnQueryFavoritesShow = [win](QObject *s) { win->FrameOnQueryFavorites(s); };
    pane->OnQueryAddToFavorites = [win](QObject *s, PCItemIDList pidl, const QString &alias) {
        win->FrameOnQueryAddToFavorites(s, pidl, alias);
    };
    pane->OnQueryShellNew = [win](QObject *s, int32_t i) { win->FrameOnQueryShellNew(s, i); };
    pane->OnQueryHashVT = [win](QObject *s) { win->FrameOnQueryHashVT(s); };
    pane->OnFocusLastFor500ms = [win](QObject *s, uint32_t i) { win->FrameOnFocusLastFor500msOnListView(s, i); };
    pane->OnQuerySearch = [win](QObject *s, QStringList &paths) { SearchInFolder(*win, s, paths); };
    pane->DirIsFilteredButtonClick = [win](QObject *) {
        if (QAction *a = win->Act(QStringLiteral("actFilterSetting")))
            a->trigger();
    };
    pane->DragDropFromThisApp = false;
    pane->setFont(w.font());
    pane->SetListsCheckBoxPopup(w.popListSelection);
    pane->OnSearchQuit = [win](QObject *sender) { FrameSearchOnQuit(*win, sender); };
    pane->OnSearchQueryOpenFolder = [win](QObject *sender, PCItemIDList folder, PCItemIDList item) {
        FrameSearchOnQueryFolder(*win, sender, folder, item);
    };
    pane->SetShowSystemAndHidden(TrovelanderSetting::ShowHiddenSystem);
    // Clamped before the cast: a stored 300 becomes 255 and -1 becomes 0.
    pane->FormatSizeSetting = TSizeFormat(qBound(0, TrovelanderSetting::FormatSize, 255));
    pane->LVInit();
    // The guarded pointer turns null with the window, so an operation that ends later triggers
    // nothing.
    if (TFrmLVControler *ctl = pane->Controler())
        ctl->SetActionAfterOperation([self = QPointer<TfrmMainGui>(win)] {
            if (QAction *a = self ? self->Act(QStringLiteral("ActRefreshBoth")) : nullptr)
                a->trigger();
        });
    w.BindSearchPaneMenus(pane);
    side->setCurrentWidget(page);
    pane->SearchShow(names.isEmpty() ? nullptr : &names, &folders, TFrame2::slsForceLite);
    pane->ApplySkinColors();
    pane->setVisible(true);
    FocusMaskBox(pane);
}

void FrameSearchOnQuit(TfrmMainGui &w, QObject *Sender)
{
    if (!qobject_cast<TFrame2 *>(Sender))
        return;
    // The page goes from the event loop, never inside the pane's own event.
    QMetaObject::invokeMethod(
        &w, [win = &w] { win->WMCLOSESEARCH(); }, Qt::QueuedConnection);
}

// Acts on the pane focused when the queued call runs, not on the one that sent the quit event.
void TfrmMainGui::WMCLOSESEARCH()
{
    ::FrameSearchDestroy(*this, FrmLVFocused);
}

// Sender must lie on the focused pane's side, and the focused pane must be in search mode;
// otherwise no page is touched.
void FrameSearchDestroy(TfrmMainGui &w, QObject *Sender)
{
    auto *pane = qobject_cast<TFrame2 *>(Sender);
    if (!pane || !w.FrmLVFocused || !w.FrmLVFocused->SearchMode())
        return;
    QTabWidget *side = SideOfPane(w, w.FrmLVFocused);
    if (!side)
        return;
    for (int i = 0; i < side->count(); ++i) {
        QWidget *page = side->widget(i);
        if (!page || !page->isAncestorOf(pane))
            continue;
        side->setCurrentIndex(0);
        // Focus moves to the side's main pane before the delete, so FrmLVFocused never points at a
        // destroyed pane.
        if (w.FrmLVFocused == pane)
            w.FrmLVFocused = side == w.PCLeft ? w.Frame21 : w.Frame22;
        delete pane;
        // removeTab only detaches the page, so it is deleted separately. Returning at once keeps
        // the loop from running on with shifted indexes.
        side->removeTab(i);
        delete page;
        return;
    }
}

void FrameSearchOnQueryFolder(TfrmMainGui &w, QObject *Sender, PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL)
{
    auto *pane = qobject_cast<TFrame2 *>(Sender);
    if (!pane)
        return;
    QTabWidget *side = SideOfPane(w, pane);
    if (!side)
        return;
    // The browsing page must be current first, because the target pane is looked up in the current
    // page.
    side->setCurrentIndex(0);
    TFrame2 *target = FirstPaneOf(side->currentWidget());
    if (!target)
        return;
    target->ChangePath(FolderFullID, PreselectedPIDL);
    // The result is picked out in its folder: focused and selected alone.
    TFrmLVControler *c = target->Controler();
    TfrmLVSyncsManager *lv = target->ListLayer();
    if (!c || !lv || !PreselectedPIDL)
        return;
    // The focused row is trusted only if its full ID list equals the requested one. With no focus
    // (-1) or another item focused, the selection stays as ChangePath left it.
    const int32_t focused = lv->GetFocusedItemIndex();
    if (focused < 0 || focused >= c->Count() || !ILIsEqual(c->ItemFullPIDL(focused), PreselectedPIDL))
        return;
    c->DeselectAll();
    c->SetItemSelected(focused, true);
    lv->RepaintAll();
    target->SetAppHintToSelectionState();
}
