/*
 * Keeps one record per folder tab and mirrors each change onto the panel's tab strip, which may be
 * absent or destroyed first. Locations enter through SetTabInfos, which fills an existing tab,
 * opens a new one or duplicates another, and then updates the caption and perhaps the active tab.
 * A growing counter stamps tabs when they are added or chosen, and the highest stamp decides which
 * tab follows a closed one. Loading and saving turn the records into an ini section and back;
 * loading passes each stored tab through SetTabInfos again to rebuild what was not saved.
 */
#include "navigation/clsTLTabFolder.h"

#include "navigation/TLFolderTabSet.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLItemIDList.h"
#include "settings/TrovelanderSetting.h"

#include <QApplication>

#include <exception>
#include <functional>
#include <utility>

namespace {

// How long a save waits for another process that holds the ini.
constexpr uint32_t kSaveLockTimeoutMs = 5000;

// A single "&" in a Qt caption marks a shortcut letter and is not shown, so "R&D" is stored as
// "R&&D".
QString DoubleAmpersands(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// A location known only as text is named by its start: "ftp://server/dir"
// shows as "ftp://server".
QString CaptionOfPath(const QString &path)
{
    const qsizetype cut = path.indexOf(u'/', 8);
    return cut < 0 ? path : path.left(cut);
}

// Temporarily takes the strip's active-tab-change event away, so that work
// on the tabs does not navigate the panel; given back on every way out.
class TDetachTabChange
{
public:
    explicit TDetachTabChange(TFolderTabSet *set) : FSet(set)
    {
        // FSaved starts empty, so the swap leaves the strip without a handler, and the second swap
        // in the destructor restores it. The pointer is a plain one: the strip must outlive this
        // object.
        if (FSet)
            std::swap(FSaved, FSet->OnActiveTabChange);
    }
    ~TDetachTabChange()
    {
        if (FSet)
            std::swap(FSaved, FSet->OnActiveTabChange);
    }
    TDetachTabChange(const TDetachTabChange &) = delete;
    TDetachTabChange &operator=(const TDetachTabChange &) = delete;

private:
    TFolderTabSet *FSet;
    std::function<void(int32_t)> FSaved;
};

QString Key(const char *name, int32_t index)
{
    return QLatin1String(name) + QString::number(index);
}

} // namespace

TTabFolder::TTabFolder(TFolderTabSet *aTabControl) : FTabControl(aTabControl)
{
    if (!FTabControl)
        return;
    FTabControl->SetAutoFit(true);
    // These handlers capture this, so the destructor has to clear them before the object goes.
    // They look up the panel's own event at the moment of the call, so the panel may set or
    // replace its events later.
    FTabControl->OnTabClosing = [this](int32_t index) {
        // The strip never closes a tab by itself: the panel decides.
        if (OnTabCloseButtonClicked)
            OnTabCloseButtonClicked(index);
    };
    FTabControl->OnDblClick = [this] {
        if (OnDblClick)
            OnDblClick();
    };
    FTabControl->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int32_t x, int32_t y) {
        if (OnMouseUp)
            OnMouseUp(b, s, x, y);
    };
    FTabControl->OnContextPopup = [this](QPoint p) { TCFolderTabsContextPopup(p); };
}

TTabFolder::~TTabFolder()
{
    // Cleared before the tabs are deleted, so that removing them from the strip cannot call back
    // into an object being destroyed. The pointer is null when the strip was destroyed earlier.
    if (FTabControl) {
        FTabControl->OnActiveTabChange = nullptr;
        FTabControl->OnTabClosing = nullptr;
        FTabControl->OnDblClick = nullptr;
        FTabControl->OnMouseUp = nullptr;
        FTabControl->OnContextPopup = nullptr;
    }
    DeleteAllTabs();
}

void TTabFolder::DeleteAllTabs()
{
    // From the last tab down, so that a removal does not shift the indexes still to be visited.
    for (int32_t i = Count() - 1; i >= 0; --i)
        DeleteTab(i);
}

PFolderItem TTabFolder::Items(int32_t index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)] : nullptr;
}

TFolderTabSet *TTabFolder::TabControl() const
{
    return FTabControl.data();
}

int32_t TTabFolder::ActiveIndex() const
{
    // Without a strip, the tab last chosen stands in for the active one.
    return FTabControl ? FTabControl->ActiveIndex() : FCurrentUsedByClient;
}

void TTabFolder::UpdateCloseButtons()
{
    if (FTabControl)
        FTabControl->SetCloseButtons(Count() > 1);
}

int32_t TTabFolder::AddFolder()
{
    if (Count() >= kMaxTabs) {
        if (OnBeep)
            OnBeep();
        else
            QApplication::beep();
        return -1;
    }
    auto *item = new TFolderItem;
    // A new tab gets the highest stamp even when it opens in the background, so it is the next one
    // picked by TabFolderDelete unless another tab is chosen in between.
    item->Tag = uint32_t(++FHighestTab);
    FItems.push_back(item);
    // The record and the strip's tab are both appended at the end, which keeps one index valid for
    // both.
    if (FTabControl)
        FTabControl->AddTab(QString());
    UpdateCloseButtons();
    return Count() - 1;
}

void TTabFolder::BindParent(TFolderItem &item)
{
    // SimplePIDL points into FullPIDL, so this must run after FullPIDL is replaced. Clearing both
    // values first keeps a tab without a list from holding on to its former folder.
    item.ParentFolder.reset();
    item.SimplePIDL = nullptr;
    if (!item.FullPIDL)
        return;
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    SHBindToParent(item.FullPIDL, nullptr, &parent, &last);
    item.ParentFolder = parent;
    item.SimplePIDL = last;
}

void TTabFolder::SetCaption(int32_t aIndex)
{
    const PFolderItem item = Items(aIndex);
    if (!item || !FTabControl)
        return;
    FTabControl->SetTabCaption(aIndex, item->DisplayName);
    FTabControl->SetTabHint(aIndex, GetHint(aIndex));
    FTabControl->SetTabImageIndex(aIndex, item->Lock ? TFolderTabSet::kLockImage : -1);
}

void TTabFolder::SetTabInfos(int32_t aIndex, PCItemIDList aFullPIDL, const QString &aPath, const QString &aFocusedItem,
                             const QString &aDisplayName, int32_t SortCol, int32_t aOffsetY, bool Ascending,
                             int32_t aViewStyle, bool Thumbs, bool CreateNewTab, bool CreateTabBackgrnd,
                             int32_t CreateTabOverIdx)
{
    // Stores only the view state, not the location, so it can also update a locked tab that keeps
    // its folder.
    const auto takeViewState = [&](TFolderItem &item) {
        item.FocusedItem = aFocusedItem;
        item.OffsetY = aOffsetY;
        item.SortColIndex = SortCol;
        item.AscendingSort = Ascending;
        item.ViewStyle = aViewStyle;
        item.ShowThumb = Thumbs;
    };

    // A locked tab keeps its folder: leaving it for another one keeps the
    // view state there and opens the other folder in a new tab.
    if (!CreateNewTab) {
        if (PFolderItem locked = Items(aIndex);
            locked && locked->Lock && locked->FullPIDL && !ILIsEqual(locked->FullPIDL, aFullPIDL)) {
            takeViewState(*locked);
            CreateNewTab = true;
            CreateTabBackgrnd = false;
        }
    }
    // When the limit of tabs is reached AddFolder returns -1, Items then gives nil, and nothing is
    // opened. A locked tab has already received its view state by then.
    if (CreateNewTab)
        aIndex = AddFolder();
    const PFolderItem item = Items(aIndex);
    if (!item)
        return;

    QString displayName = aDisplayName;
    // A locked tab keeps its caption too; the name passed in is used only for an unlocked one.
    if (item->Lock)
        displayName = item->DisplayName;

    // A duplicate takes location and view state from the source tab, and the values passed in are
    // ignored. The lock is not copied. An index of -1 yields no source and leads to the other
    // branch. Records are allocated one by one, so these pointers stay valid when the vector
    // grows.
    if (const PFolderItem source = CreateNewTab ? Items(CreateTabOverIdx) : nullptr; source && source != item) {
        PIDLFreeAndNil(item->FullPIDL);
        item->FullPIDL = ILClone(source->FullPIDL);
        BindParent(*item);
        item->Path = source->Path;
        item->DisplayName = source->DisplayName;
        item->FocusedItem = source->FocusedItem;
        item->OffsetY = source->OffsetY;
        item->SortColIndex = source->SortColIndex;
        item->AscendingSort = source->AscendingSort;
        item->ViewStyle = source->ViewStyle;
        item->ShowThumb = source->ShowThumb;
    } else {
        // The old list is released before the new one is copied, so aFullPIDL must not be the
        // tab's own list. LoadFromIni passes a copy for that reason.
        PIDLFreeAndNil(item->FullPIDL);
        if (aFullPIDL) {
            item->FullPIDL = ILClone(aFullPIDL);
            BindParent(*item);
            // An empty path is filled from the list's parsing name. This is how tabs saved with
            // only their list get their path back on loading.
            item->Path =
                !aPath.isEmpty() ? aPath : GetDisplayName(item->ParentFolder, item->SimplePIDL, SHGDN_FORPARSING);
            item->DisplayName =
                !displayName.isEmpty()
                    ? displayName
                    : DoubleAmpersands(GetDisplayName(item->ParentFolder, item->SimplePIDL, SHGDN_NORMAL));
        } else {
            // With no list this only clears the parent folder and last element left from an
            // earlier location.
            BindParent(*item);
            item->Path = aPath;
            item->DisplayName = !displayName.isEmpty() ? displayName : DoubleAmpersands(CaptionOfPath(aPath));
        }
        takeViewState(*item);
    }

    SetCaption(aIndex);

    // Filling an existing tab does not activate it; only a new foreground tab is chosen here.
    if (CreateNewTab && !CreateTabBackgrnd)
        TabFolderChoose(aIndex);
}

void TTabFolder::GetTabInfos(int32_t aIndex, PCItemIDList &oFullPIDL, QString &oPath, QString &oFocusedItem,
                             int32_t &oSortCol, int32_t &oOffsetY, bool &oAscending, int32_t &oViewStyle,
                             bool &Thumbs) const
{
    const PFolderItem item = Items(aIndex);
    // For an invalid index the output arguments keep the values the caller gave them.
    if (!item)
        return;
    oFullPIDL = item->FullPIDL;
    oPath = item->Path;
    oFocusedItem = item->FocusedItem;
    oSortCol = item->SortColIndex;
    oOffsetY = item->OffsetY;
    oAscending = item->AscendingSort;
    oViewStyle = item->ViewStyle;
    Thumbs = item->ShowThumb;
}

QString TTabFolder::GetHint(int32_t aIndex) const
{
    const PFolderItem item = Items(aIndex);
    return item ? item->DisplayName + QStringLiteral(" - ") + item->Path : QString();
}

void TTabFolder::TabFolderChoose(int32_t aIndex)
{
    if (Count() == 0)
        return;
    if (aIndex < 0 || aIndex >= Count())
        aIndex = Count() - 1;
    // The strip is switched before FCurrentUsedByClient is set, so a handler run by this call
    // still finds the previous tab there.
    if (FTabControl)
        FTabControl->SetActiveIndex(aIndex);
    FCurrentUsedByClient = aIndex;
    FItems[size_t(aIndex)]->Tag = uint32_t(++FHighestTab);
}

void TTabFolder::TabFolderDelete(int32_t aIndex, int32_t ForceNextSelection)
{
    if (!Items(aIndex))
        return;
    {
        // The guard covers only the removal. The choice below runs with the event attached again,
        // so that the panel can follow to the tab that comes back.
        TDetachTabChange quiet(FTabControl.data());
        DeleteTab(aIndex);
    }
    if (ForceNextSelection >= 0) {
        // The removal shifts later tabs down by one: closing tab 1 with 3 as the next selection
        // activates 2. Closing tab 0 with 0 gives -1, which TabFolderChoose takes as the last tab.
        if (ForceNextSelection >= aIndex)
            --ForceNextSelection;
    } else {
        // Stamps start at 1, so starting from 0 finds a tab whenever one is left. With none left,
        // TabFolderChoose returns at once.
        uint32_t highest = 0;
        for (int32_t i = 0; i < Count(); ++i)
            if (FItems[size_t(i)]->Tag > highest) {
                highest = FItems[size_t(i)]->Tag;
                ForceNextSelection = i;
            }
    }
    TabFolderChoose(ForceNextSelection);
}

void TTabFolder::DeleteTab(int32_t aIndex)
{
    const PFolderItem item = Items(aIndex);
    if (!item)
        return;
    // The list is owned by the record but has no destructor to free it, so it is released before
    // the record.
    PIDLFreeAndNil(item->FullPIDL);
    delete item;
    FItems.erase(FItems.begin() + aIndex);
    if (FTabControl)
        FTabControl->RemoveTab(aIndex);
    // The removed tab was not the last one, so later indexes have shifted and the remembered one
    // is dropped. Removing tab 1 of 3 leaves Count() at 2, and 1 < 2 resets it to -1.
    if (aIndex < Count())
        FCurrentUsedByClient = -1;
    // Reached only when the removed tab was both the last and the current one: with 3 tabs and 2
    // current, removing 2 makes the strip show tab 0. TabFolderDelete then makes the final choice.
    if (aIndex == FCurrentUsedByClient) {
        FCurrentUsedByClient = -1;
        if (FTabControl)
            FTabControl->SetActiveIndex(Count() > 0 ? 0 : -1);
    }
    if (Count() <= 1 && FTabControl)
        FTabControl->SetCloseButtons(false);
}

void TTabFolder::ToggleLockPageClick()
{
    const PFolderItem item = Items(FTabUnderPopup);
    if (!item)
        return;
    item->Lock = !item->Lock;
    if (FTabControl)
        FTabControl->SetTabImageIndex(FTabUnderPopup, item->Lock ? TFolderTabSet::kLockImage : -1);
    // Cleared after use, so a second call does nothing until a context popup or SetTabUnderPopup
    // names a tab again.
    FTabUnderPopup = -1;
}

void TTabFolder::CloseAllUnlockedPageClick()
{
    // Going down keeps lower indexes valid while tabs disappear. With A and C unlocked and B
    // locked, only B stays; with all three unlocked, A stays because the loop stops at one tab.
    for (int32_t i = Count() - 1; i >= 0 && Count() > 1; --i)
        if (!FItems[size_t(i)]->Lock)
            TabFolderDelete(i, -1);
}

void TTabFolder::TCFolderTabsContextPopup(QPoint MousePos)
{
    FTabUnderPopup = FTabControl ? FTabControl->TabAt(MousePos) : -1;
}

QString TTabFolder::ChangePIDL(int32_t aIndex, PCItemIDList NewFullPIDL, const TShellFolderPtr &ParentFolder)
{
    const PFolderItem item = Items(aIndex);
    if (!item || !NewFullPIDL)
        return {};
    // As in SetTabInfos, the new list must not be the tab's own, which is freed first. SimplePIDL
    // is then taken from the fresh copy, not from the caller's list.
    PIDLFreeAndNil(item->FullPIDL);
    item->FullPIDL = ILClone(NewFullPIDL);
    item->SimplePIDL = ILFindLastID(static_cast<PCItemIDList>(item->FullPIDL));
    item->ParentFolder = ParentFolder;
    // The caller's parent folder is used as given; without one it is found from the list, which
    // also sets SimplePIDL again.
    if (!item->ParentFolder)
        BindParent(*item);
    item->Path = GetDisplayName(item->ParentFolder, item->SimplePIDL, SHGDN_FORPARSING);
    item->DisplayName = DoubleAmpersands(GetDisplayName(item->ParentFolder, item->SimplePIDL, SHGDN_NORMAL));
    SetCaption(aIndex);
    return item->DisplayName;
}

void TTabFolder::TabFolderChangeID(PCItemIDList NewFullPIDL, const TShellFolderPtr &ParentFolder)
{
    const QString caption = ChangePIDL(ActiveIndex(), NewFullPIDL, ParentFolder);
    if (FTabControl && Items(FCurrentUsedByClient) && !caption.isEmpty())
        FTabControl->SetTabCaption(FCurrentUsedByClient, caption);
}

void TTabFolder::SetTabAutoFit(bool Value)
{
    FTabAutoFit = Value;
    if (FTabControl)
        FTabControl->SetAutoFit(Value);
}

// ---- Persistence -------------------------------------------------------------

void TTabFolder::LoadFromIni(const QString &IniFile, const QString &IniSection)
{
    // Declared outside the try block, so the event also stays detached while the handler below
    // deletes the tabs.
    TDetachTabChange quiet(FTabControl.data());
    try {
        const TMemIniFile ini(IniFile);
        FVisible = ini.ReadBool(IniSection, QStringLiteral("Visible"), true);
        SetTabAutoFit(ini.ReadBool(IniSection, QStringLiteral("TabAutoFit"), false));
        const int32_t stored = ini.ReadInteger(IniSection, QStringLiteral("Count"), 0);

        // Whether to choose each tab loaded, from the entry it came from.
        std::vector<bool> active;
        const int32_t first = Count();
        // Entries can be skipped, so entry and tab numbers may differ: if entry 1 of 3 is
        // unusable, tabs 0 and 1 come from entries 0 and 2. The active list has one element per
        // tab added for that reason. Testing the limit here means AddFolder cannot refuse, and t
        // is a valid index.
        for (int32_t i = 0; i < stored && Count() < kMaxTabs; ++i) {
            const QString pidlText = ini.ReadLongString(IniSection, Key("FullPIDL", i));
            const QString path = ini.ReadString(IniSection, Key("Path", i), QString());
            if (pidlText.isEmpty() && path.isEmpty())
                continue;
            PItemIDList pidl = pidlText.isEmpty() ? nullptr : StringToPIDL(pidlText.toLatin1());
            // A damaged list with no path beside it leads nowhere.
            if (!pidl && path.isEmpty())
                continue;
            const int32_t t = AddFolder();
            TFolderItem &item = *FItems[size_t(t)];
            // The record takes over the list, so it is freed with the tab.
            item.FullPIDL = pidl;
            item.Path = path;
            item.SortColIndex = ini.ReadInteger(IniSection, Key("SortColIndex", i), 0);
            item.AscendingSort = ini.ReadBool(IniSection, Key("AscendingSort", i), true);
            item.ViewStyle = ini.ReadInteger(IniSection, Key("ViewStyle", i), 3);
            item.Lock = ini.ReadBool(IniSection, Key("Lock", i), false);
            item.ShowThumb = ini.ReadBool(IniSection, Key("ShowThumb", i), false);
            item.DisplayName = ini.ReadString(IniSection, Key("Alias", i), QString());
            active.push_back(ini.ReadBool(IniSection, Key("Active", i), true));
        }

        for (int32_t t = first; t < Count(); ++t) {
            TFolderItem &item = *FItems[size_t(t)];
            const bool locked = item.Lock;
            // Unlocked for the call, so that SetTabInfos cannot treat the tab as locked and open a
            // new one. ToggleLockPageClick locks it again afterwards and sets the lock image.
            item.Lock = false;
            PItemIDList copy = ILClone(item.FullPIDL);
            SetTabInfos(t, copy, item.Path, item.FocusedItem, item.DisplayName, item.SortColIndex, item.OffsetY,
                        item.AscendingSort, item.ViewStyle, item.ShowThumb, false, true, -1);
            PIDLFreeAndNil(copy);
            FTabUnderPopup = t;
            if (locked)
                ToggleLockPageClick();
            // Choosing in order means the last tab marked active wins. An entry without the Active
            // key counts as marked.
            if (active[size_t(t - first)])
                TabFolderChoose(t);
        }
        FTabUnderPopup = -1;
    } catch (...) {
        // Tabs that existed before the load are removed as well.
        DeleteAllTabs();
        FTabUnderPopup = -1;
    }
}

void TTabFolder::SaveToIni(const QString &IniFile, const QString &IniSection)
{
    QString reason;
    try {
        TrovelanderSetting::TLockedIniFile ini = TrovelanderSetting::SafeCreateIni(IniFile, kSaveLockTimeoutMs);
        if (!ini)
            throw EFOpenError(QStringLiteral("Cannot open \"%1\" for writing").arg(IniFile));
        // Erasing first removes the numbered keys of tabs that have since been closed; writing
        // over them would leave the higher numbers behind.
        ini->EraseSection(IniSection);
        ini->WriteBool(IniSection, QStringLiteral("Visible"), FVisible);
        ini->WriteBool(IniSection, QStringLiteral("TabAutoFit"), FTabAutoFit);
        ini->WriteInteger(IniSection, QStringLiteral("Count"), Count());
        for (int32_t i = 0; i < Count(); ++i) {
            const TFolderItem &item = *FItems[size_t(i)];
            // An archive shown as a folder is kept by its path, which holds
            // the place inside it; its list designates only the file.
            const bool asList = item.FullPIDL && !NativeFileExists(GetPathNameFromAbsoluteID(item.FullPIDL));
            if (asList)
                ini->WriteLongString(IniSection, Key("FullPIDL", i), QString::fromLatin1(PIDLToString(item.FullPIDL)));
            else
                ini->WriteString(IniSection, Key("Path", i), item.Path);
            ini->WriteInteger(IniSection, Key("SortColIndex", i), item.SortColIndex);
            ini->WriteBool(IniSection, Key("AscendingSort", i), item.AscendingSort);
            ini->WriteInteger(IniSection, Key("ViewStyle", i), item.ViewStyle);
            ini->WriteBool(IniSection, Key("Lock", i), item.Lock);
            ini->WriteBool(IniSection, Key("Active", i), i == FCurrentUsedByClient);
            ini->WriteBool(IniSection, Key("ShowThumb", i), item.ShowThumb);
            ini->WriteString(IniSection, Key("Alias", i), item.DisplayName);
        }
        // Success returns from here, so the report below runs only after a failure. An exception
        // not derived from std::exception leaves the reason empty.
        ini->UpdateFile();
        return;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (OnSaveFailed)
        OnSaveFailed(TLFillPercentS(TLText("TLTabFolderSaveFailed"), {IniSection, IniFile, reason}));
}
