#include "panel/frmLVNavHosts.h"

#include "foundation/libTLPIDLFcts.h"
#include "ui/TLSkins.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include <algorithm>

// ---- Tree stand-in -----------------------------------------------

TPanelShellTreeStub::TPanelShellTreeStub(QWidget *parent) : FControl(new QWidget(parent))
{
    FControl->setObjectName(QStringLiteral("frmShellTree1"));
    FControl->hide();
}


// ---- Folder tabs stand-in -------------------------------------------------------

TPanelTabFolderStub::TPanelTabFolderStub(QTabBar *tabs) : FTabBar(tabs) {}

void TPanelTabFolderStub::LoadFromIni(const QString &iniPath, const QString &section)
{
    LoadedIni = iniPath;
    LoadedSection = section;
}

void TPanelTabFolderStub::SaveToIni(const QString &iniPath, const QString &section)
{
    SavedIni = iniPath;
    SavedSection = section;
    ++SaveCount;
}

void TPanelTabFolderStub::SetTabInfos(int32_t index, PCItemIDList, const QString &path, int32_t focusedItem,
                                      const QString &displayName, int32_t sortCol, int32_t, bool ascending,
                                      int32_t viewStyle, bool createTab, bool createTabBackground)
{
    TTab tab{path, displayName, focusedItem, sortCol, ascending, viewStyle};
    if (createTab) {
        FTabs.push_back(tab);
        if (FTabBar)
            FTabBar->addTab(displayName);
        if (!createTabBackground || FActive < 0)
            FActive = static_cast<int32_t>(FTabs.size()) - 1;
        return;
    }
    if (index < 0 || index >= Count())
        return;
    FTabs[static_cast<size_t>(index)] = tab;
    if (FTabBar && index < FTabBar->count())
        FTabBar->setTabText(index, displayName);
}

PItemIDList TPanelTabFolderStub::TabPIDL(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    const QString &path = FTabs[static_cast<size_t>(index)].Path;
    return path.isEmpty() ? nullptr : GetPIDLFromPath(path);
}
