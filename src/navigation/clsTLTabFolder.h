// The folder tabs of a panel: one record per tab, kept in step with the tabs
// of the panel's tab strip (same order, same count). A tab remembers a
// location and the panel's view state there, can be locked so it keeps its
// folder, and carries a use stamp that picks the tab coming back when the
// active one closes. The tabs of a panel are kept in a section of the main
// ini. User-interface thread only.
#pragma once

#include "foundation/libTLPIDLFcts.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TFolderTabSet;

struct TFolderItem
{
    PItemIDList FullPIDL = nullptr;    // owned; nil for a location known only as text
    PCItemIDList SimplePIDL = nullptr; // last element of FullPIDL, not owned
    TShellFolderPtr ParentFolder;
    QString Path;
    QString DisplayName; // the caption, "&" doubled
    QString FocusedItem; // not saved
    int32_t SortColIndex = 0;
    int32_t OffsetY = 0; // not saved
    bool AscendingSort = true;
    int32_t ViewStyle = 0; // a TLVViewMode ordinal
    bool ShowThumb = false;
    bool Lock = false;
    uint32_t Tag = 0; // use stamp
};
using PFolderItem = TFolderItem *;

class TTabFolder
{
public:
    // More tabs than this are refused (with a beep).
    static constexpr int32_t kMaxTabs = 256;

    explicit TTabFolder(TFolderTabSet *aTabControl);
    ~TTabFolder();
    TTabFolder(const TTabFolder &) = delete;
    TTabFolder &operator=(const TTabFolder &) = delete;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // The record of a tab; nil outside the list.
    PFolderItem Items(int32_t index) const;
    // The strip's active tab.
    int32_t ActiveIndex() const;

    // A new tab at the end; its index, or -1 (with a beep) when the folder
    // already holds kMaxTabs tabs.
    int32_t AddFolder();
    // Stores a location and view state in tab aIndex, or in a new tab
    // (CreateNewTab; CreateTabOverIdx names a tab to duplicate, -1 none).
    // aFullPIDL is copied.
    void SetTabInfos(int32_t aIndex, PCItemIDList aFullPIDL, const QString &aPath, const QString &aFocusedItem,
                     const QString &aDisplayName, int32_t SortCol, int32_t aOffsetY, bool Ascending, int32_t aViewStyle,
                     bool Thumbs, bool CreateNewTab, bool CreateTabBackgrnd, int32_t CreateTabOverIdx);
    // A valid tab's stored values; oFullPIDL stays the tab's own.
    void GetTabInfos(int32_t aIndex, PCItemIDList &oFullPIDL, QString &oPath, QString &oFocusedItem, int32_t &oSortCol,
                     int32_t &oOffsetY, bool &oAscending, int32_t &oViewStyle, bool &Thumbs) const;
    QString GetHint(int32_t aIndex) const;
    // Makes a tab the active one with a fresh stamp; an index outside the
    // list means the last tab.
    void TabFolderChoose(int32_t aIndex);
    // Closes a tab and activates ForceNextSelection (numbered before the
    // removal), or, when it is negative, the most recently used tab.
    void TabFolderDelete(int32_t aIndex, int32_t ForceNextSelection);
    // Removes one tab without choosing another.
    void DeleteTab(int32_t aIndex);
    // Locks or unlocks the tab TabUnderPopup names.
    void ToggleLockPageClick();
    // Closes every unlocked tab from the last one on, keeping at least one.
    void CloseAllUnlockedPageClick();
    // TabUnderPopup := the tab under point (strip coordinates), -1 for none.
    void TCFolderTabsContextPopup(QPoint MousePos);
    // The active tab now designates another list (its folder was renamed or
    // moved).
    void TabFolderChangeID(PCItemIDList NewFullPIDL, const TShellFolderPtr &ParentFolder);

    bool TabAutoFit() const { return FTabAutoFit; }
    void SetTabAutoFit(bool Value);

    // Reads the tabs of a section; any failure leaves no tab.
    void LoadFromIni(const QString &IniFile, const QString &IniSection);
    // Rewrites the section; a failure leaves the file as it was and is
    // reported through OnSaveFailed.
    void SaveToIni(const QString &IniFile, const QString &IniSection);

    int32_t CurrentUsedByClient() const { return FCurrentUsedByClient; }
    void SetCurrentUsedByClient(int32_t v) { FCurrentUsedByClient = v; }
    int32_t TabUnderPopup() const { return FTabUnderPopup; }
    void SetTabUnderPopup(int32_t v) { FTabUnderPopup = v; }
    TFolderTabSet *TabControl() const;
    bool Visible() const { return FVisible; }
    void SetFVisible(bool v) { FVisible = v; }
    int32_t UnderDBlClick() const { return FUnderDBlClick; }
    void SetUnderDBlClick(int32_t v) { FUnderDBlClick = v; }

    // Events, each optional. Sender of a close-button click: the tab's index.
    std::function<void(int32_t tabIndex)> OnTabCloseButtonClicked;
    std::function<void()> OnQueryNewTab; // held for the panel, never fired here
    std::function<void()> OnDblClick;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int32_t x, int32_t y)> OnMouseUp;
    // A save that did not reach the file: the reason, for the events log.
    std::function<void(const QString &message)> OnSaveFailed;
    // A refused tab; unset, the application beeps.
    std::function<void()> OnBeep;

private:
    void SetCaption(int32_t aIndex);
    void BindParent(TFolderItem &item);
    QString ChangePIDL(int32_t aIndex, PCItemIDList NewFullPIDL, const TShellFolderPtr &ParentFolder);
    void UpdateCloseButtons();
    void DeleteAllTabs();

    std::vector<PFolderItem> FItems; // owned
    int32_t FCurrentUsedByClient = -1;
    int32_t FTabUnderPopup = -1;
    QPointer<TFolderTabSet> FTabControl; // not owned
    bool FVisible = true;
    int32_t FUnderDBlClick = -2;
    bool FTabAutoFit = false;
    int32_t FHighestTab = 0;
};
