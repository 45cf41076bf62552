// The navigation aids a file panel holds: the breadcrumb bar, the drive bar
// and the history come from the navigation library; the folder tree and the
// folder tabs are reached through the interfaces below, whose stand-ins keep
// the panel usable until they are in place (the tree stays closed).
#pragma once

#include "foundation/libTLPIDLFcts.h"
#include "navigation/TLCrumbBar.h"
#include "navigation/clsTLHistorique.h"
#include "navigation/uFramePanelDrives.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TIShellFolderList;
class TBaseFrmLVModel;

// The folder tree of a panel's side pane.
class TPanelShellTree
{
public:
    virtual ~TPanelShellTree() = default;
    virtual QWidget *Control() = 0;
    virtual void InitShellTree() = 0;
    virtual void DestroyShellTree() = 0;
    virtual void SelectNodeByPIDL(PCItemIDList pidl) = 0;
    virtual void RefreshNode() = 0;
    virtual void SkipNextChange() = 0;
};

// The folder tabs of a panel: what a folder change and the tear-down need.
class TPanelTabFolder
{
public:
    virtual ~TPanelTabFolder() = default;
    virtual void LoadFromIni(const QString &iniPath, const QString &section) = 0;
    virtual void SaveToIni(const QString &iniPath, const QString &section) = 0;
    virtual int32_t Count() const = 0;
    virtual int32_t ActiveIndex() const = 0;
    virtual bool Visible() const = 0;
    // The tab at index takes the folder (created when createTab).
    virtual void SetTabInfos(int32_t index, PCItemIDList fullPIDL, const QString &path, int32_t focusedItem,
                             const QString &displayName, int32_t sortCol, int32_t offsetY, bool ascending,
                             int32_t viewStyle, bool createTab, bool createTabBackground) = 0;
    // The folder of the tab at index (a copy the caller frees); nil when none.
    virtual PItemIDList TabPIDL(int32_t index) const
    {
        Q_UNUSED(index);
        return nullptr;
    }
};

// ---- Stand-ins until the navigation aids exist ------------------------------

class QLabel;
class QLineEdit;
class QTabBar;

// A closed tree: nothing is shown, calls are counted.
class TPanelShellTreeStub : public TPanelShellTree
{
public:
    explicit TPanelShellTreeStub(QWidget *parent);
    QWidget *Control() override { return FControl; }
    void InitShellTree() override { ++InitCount; }
    void DestroyShellTree() override { ++DestroyCount; }
    void SelectNodeByPIDL(PCItemIDList) override { ++SelectCount; }
    void RefreshNode() override { ++RefreshCount; }
    void SkipNextChange() override {}
    int32_t InitCount = 0;
    int32_t DestroyCount = 0;
    int32_t SelectCount = 0;
    int32_t RefreshCount = 0;

private:
    QWidget *FControl = nullptr;
};

// Folder tabs kept in memory over the panel's tab set; the tab bar stays
// hidden. Remembers where it was loaded from and saved to.
class TPanelTabFolderStub : public TPanelTabFolder
{
public:
    explicit TPanelTabFolderStub(QTabBar *tabs);
    void LoadFromIni(const QString &iniPath, const QString &section) override;
    void SaveToIni(const QString &iniPath, const QString &section) override;
    int32_t Count() const override { return static_cast<int32_t>(FTabs.size()); }
    int32_t ActiveIndex() const override { return FActive; }
    bool Visible() const override { return false; }
    void SetTabInfos(int32_t index, PCItemIDList fullPIDL, const QString &path, int32_t focusedItem,
                     const QString &displayName, int32_t sortCol, int32_t offsetY, bool ascending, int32_t viewStyle,
                     bool createTab, bool createTabBackground) override;
    PItemIDList TabPIDL(int32_t index) const override;

    struct TTab
    {
        QString Path;
        QString DisplayName;
        int32_t FocusedItem = -1;
        int32_t SortCol = 0;
        bool Ascending = true;
        int32_t ViewStyle = 0;
    };
    const std::vector<TTab> &Tabs() const { return FTabs; }
    QString LoadedIni, LoadedSection, SavedIni, SavedSection;
    int32_t SaveCount = 0;
    // The tab set's active-tab-change event (detached while a tab is filled).
    std::function<void(int32_t index)> OnChange;

private:
    QTabBar *FTabBar = nullptr;
    std::vector<TTab> FTabs;
    int32_t FActive = -1;
};
