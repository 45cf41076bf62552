// The panel commands the list's keys and clicks need: rename, parent folder,
// header sort, folder size, the item menu, thumbnails, the selection snapshot
// and the tear-down helpers. The main window's fuller commands build on these.
#include "panel/frmLV.h"

#include "models/frmLVControler.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLHintWindow.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QSet>

void TFrame2::RenameFocused()
{
    HideInfoTip();
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    // The folder tree renames its own nodes once it exists; its stand-in has none.
    if (frmShellTree1 && frmShellTree1->Control() && frmShellTree1->Control()->hasFocus())
        return;
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    FocusListControl();
    if (!ValidItem(focused))
        return;
    if (!MyFrmLVControler->ItemRenamable(focused) || MyFrmLVControler->ItemIsUpDirDotDot(focused)) {
        Beep();
        return;
    }
    frmLVSyncsManager1->EditBegin(focused, MyFrmLVControler->ItemDisplayNameForRenaming(focused));
    NotifyProperty(pcFrame2Focused, false);
}

void TFrame2::GoUpDir()
{
    tbToolParentPathClick(this);
}

void TFrame2::SortList(int32_t columnIndex, bool ascending, bool applyImmediately)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetSortOrderAsc(ascending);
    MyFrmLVControler->SetSortColumn(columnIndex);
    SortOrderAsc = ascending;
    columntosort = columnIndex;
    if (!applyImmediately)
        return;
    // The sort moves the focus; that must not extend the selection with
    // whatever key happens to be held.
    const bool ignoreKeys = IgnoreKeyboardPressWhenFocusChanges;
    IgnoreKeyboardPressWhenFocusChanges = true;
    try {
        MyFrmLVControler->SortList(columnIndex);
    } catch (...) {
        IgnoreKeyboardPressWhenFocusChanges = ignoreKeys;
        throw;
    }
    IgnoreKeyboardPressWhenFocusChanges = ignoreKeys;
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
}

void TFrame2::SortListItems(int32_t column)
{
    if (!MyFrmLVControler)
        return;
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->EditStop();
    columntosort = column;
    bool ascending = true;
    if (column == MyFrmLVControler->SortColumn())
        ascending = !MyFrmLVControler->SortOrderAsc();
    else if (MyFrmLVControler->ColumnIsDate(column))
        ascending = false; // newest first
    SortList(column, ascending, true);
}

void TFrame2::CalcDirSize(bool allFolders)
{
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    auto sizeOf = [&](int32_t i) {
        if (c->ItemFolder(i) && !c->ItemIsUpDirDotDot(i))
            c->DirSize(i);
    };
    if (allFolders) {
        for (int32_t i = 0; i < c->Count(); ++i)
            sizeOf(i);
        frmLVSyncsManager1->RepaintAll();
        return;
    }
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    if (!ValidItem(focused))
        return;
    sizeOf(focused);
    frmLVSyncsManager1->RepaintItem(focused);
}

void TFrame2::ContextPopup(bool invokedThroughKeyboard, bool forParentFolder)
{
    HideInfoTip();
    FContextMenuReturnsForParentFolder = forParentFolder;
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    QPoint pos = QCursor::pos();
    if (invokedThroughKeyboard && forParentFolder) {
        pos = lv->mapToGlobal(QPoint(1, 1));
    } else if (invokedThroughKeyboard) {
        const QRect r = lv->GetDisplayRect(lv->GetFocusedItemIndex());
        pos = lv->LVClientToScreen(QPoint(r.left(), r.top() + r.height()));
    }
    // The panel's own menu commands come with the main window's work; the
    // shell carries out its verbs by itself.
    MyFrmLVControler->ContextMenuPopUp(pos, forParentFolder, nullptr);
}

bool TFrame2::frmExtractThumb(int32_t idx, bool allowIconOnly)
{
    if (!ValidItem(idx))
        return false;
    return MyFrmLVControler->GenerateThumbnails(idx, allowIconOnly);
}

bool TFrame2::SaveCurrentSelection()
{
    if (!MyFrmLVControler)
        return false;
    TFrmLVControler *c = MyFrmLVControler.get();
    QStringList snapshot{QLatin1Char('%') + FPath};
    for (int32_t i = 0; i < c->Count(); ++i)
        if (c->ItemSelected(i))
            snapshot << c->ItemFileName(i, false);
    // Nothing selected keeps the last snapshot: a second "deselect all" must
    // not lose what the first one put aside.
    const bool stored = snapshot.size() > 1;
    if (stored) {
        snapshot.sort(Qt::CaseSensitive);
        snapshot.removeDuplicates();
        SavSelectionBeforeOperation = snapshot;
    }
    c->DeselectAll();
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    return stored;
}

void TFrame2::RestoreSelection()
{
    if (!MyFrmLVControler)
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    c->DeselectAll();
    // The marker ties the snapshot to its folder; another folder's names
    // would select strangers that happen to share a name.
    if (SavSelectionBeforeOperation.contains(QLatin1Char('%') + FPath)) {
        const QSet<QString> names(SavSelectionBeforeOperation.cbegin(), SavSelectionBeforeOperation.cend());
        for (int32_t i = 0; i < c->Count(); ++i)
            if (!c->ItemIsUpDirDotDot(i) && names.contains(c->ItemFileName(i, false)))
                c->SetItemSelected(i, true);
    }
    // Repainted in both cases: the deselection above shows either way.
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::SaveTabFolderToIni()
{
    const QString name = objectName();
    if (TabFolder && !name.isEmpty())
        TabFolder->SaveToIni(TrovelanderSetting::TLIniFilePath, QStringLiteral("TabFolder") + name.right(1));
}

void TFrame2::HideDrivesPane()
{
    if (svDrives)
        svDrives->hide();
}
