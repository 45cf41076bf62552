#include "panel/frmLVNavHosts.h"

#include "foundation/libTLPIDLFcts.h"
#include "ui/TLSkins.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include <algorithm>

// ---- Crumb bar stand-in -------------------------------------------------------

TPanelCrumbBarStub::TPanelCrumbBarStub(QWidget *parent) : TPanelCrumbBar(parent)
{
    setObjectName(QStringLiteral("TLCrumbBar1"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(PxlDPI(4), PxlDPI(2), PxlDPI(4), PxlDPI(2));
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("lblCrumbPath"));
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("edCrumbPath"));
    FEdit->hide();
    lay->addWidget(FLabel, 1);
    lay->addWidget(FEdit, 1);
    // A typed path is the bar's own way to a new folder.
    QObject::connect(FEdit, &QLineEdit::returnPressed, this, [this] {
        const QString typed = FEdit->text();
        SetEditing(false);
        if (OnNewPath)
            OnNewPath(this, typed, nullptr);
    });
}

void TPanelCrumbBarStub::SetActive(bool active)
{
    FActive = active;
    QFont f = FLabel->font();
    f.setBold(active);
    FLabel->setFont(f);
}

void TPanelCrumbBarStub::SetEditing(bool editing)
{
    if (editing == FEditing)
        return;
    FEditing = editing;
    FEdit->setText(FPath);
    FEdit->setVisible(editing);
    FLabel->setVisible(!editing);
    if (editing && OnBeginEdit)
        OnBeginEdit(this);
    if (!editing && OnEndEdit)
        OnEndEdit(this);
}

void TPanelCrumbBarStub::SetPIDL(PCItemIDList pidl)
{
    FShownByPIDL = true;
    FPath = GetPathNameFromAbsoluteID(pidl);
    FLabel->setText(FPath);
}

void TPanelCrumbBarStub::SetPath(const QString &path)
{
    FShownByPIDL = false;
    FPath = path;
    FLabel->setText(FPath);
}

void TPanelCrumbBarStub::SetHint(const QString &hint)
{
    FHint = hint;
    setToolTip(hint);
    FLabel->setToolTip(hint);
}

QString TPanelCrumbBarStub::Text() const
{
    return FLabel->text();
}

// ---- Tree and drive bar stand-ins -----------------------------------------------

TPanelShellTreeStub::TPanelShellTreeStub(QWidget *parent) : FControl(new QWidget(parent))
{
    FControl->setObjectName(QStringLiteral("frmShellTree1"));
    FControl->hide();
}

TPanelDriveBarStub::TPanelDriveBarStub(QWidget *parent) : FControl(new QWidget(parent))
{
    FControl->setObjectName(QStringLiteral("FrmPanelDrive1"));
    FControl->hide();
    FButtonHeight = DefaultButtonHeight();
}

int32_t TPanelDriveBarStub::DefaultButtonHeight() const
{
    return PxlDPI(22);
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

// ---- History ----------------------------------------------------------------------

THistorique::~THistorique()
{
    for (TEntry &e : FItems)
        PIDLFreeAndNil(e.PIDL);
}

void THistorique::Add(const QString &path, PCItemIDList pidl)
{
    // A new visit cuts off whatever lay ahead of the current position.
    const size_t keep = static_cast<size_t>(FIndex + 1);
    for (size_t i = keep; i < FItems.size(); ++i)
        PIDLFreeAndNil(FItems[i].PIDL);
    FItems.resize(std::min(keep, FItems.size()));
    FItems.push_back(TEntry{path, pidl ? ILClone(pidl) : nullptr});
    FIndex = static_cast<int32_t>(FItems.size()) - 1;
    if (!path.trimmed().isEmpty() && !FRecent.contains(path))
        FRecent.append(path);
}

void THistorique::AddPIDL(PCItemIDList absolutePIDL)
{
    Add(GetPathNameFromAbsoluteID(absolutePIDL), absolutePIDL);
}

void THistorique::AddPath(const QString &path, PCItemIDList pidl)
{
    Add(path, pidl);
}

bool THistorique::GetCanGoBackward() const
{
    return FIndex > 0;
}

bool THistorique::GetCanGoForward() const
{
    return FIndex >= 0 && FIndex + 1 < Count();
}

PCItemIDList THistorique::GetPreviousID()
{
    if (!GetCanGoBackward())
        return nullptr;
    --FIndex;
    return FItems[static_cast<size_t>(FIndex)].PIDL;
}

PCItemIDList THistorique::GetNextID()
{
    if (!GetCanGoForward())
        return nullptr;
    ++FIndex;
    return FItems[static_cast<size_t>(FIndex)].PIDL;
}

void THistorique::ChosenPathTagIndex(int32_t index)
{
    if (index >= 0 && index < Count())
        FIndex = index;
}

void THistorique::GetHistoryItems(QStringList &list) const
{
    list = FRecent;
    list.sort();
}

void THistorique::GetPreviousItems(QStringList &list) const
{
    list.clear();
    for (int32_t i = FIndex - 1; i >= 0; --i)
        if (!FItems[static_cast<size_t>(i)].Path.trimmed().isEmpty())
            list.append(FItems[static_cast<size_t>(i)].Path + QLatin1Char('%') + QString::number(i));
}

void THistorique::GetNextItems(QStringList &list) const
{
    list.clear();
    for (int32_t i = FIndex + 1; i < Count(); ++i)
        if (!FItems[static_cast<size_t>(i)].Path.trimmed().isEmpty())
            list.append(FItems[static_cast<size_t>(i)].Path + QLatin1Char('%') + QString::number(i));
}

QString THistorique::PathAt(int32_t index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].Path : QString();
}
