// What a file panel needs of its navigation aids (breadcrumb bar, folder tree,
// drive bar). The aids themselves are a higher layer; the panel talks to
// them only through these interfaces and, until they exist, hosts the small
// stand-ins below, which keep the panel usable: the crumb bar shows the
// path, the tree and drive bar stay closed.
#pragma once

#include "foundation/libTLPIDLFcts.h"
#include "navigation/clsTLHistorique.h"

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

// The breadcrumb address bar of a panel.
class TPanelCrumbBar : public QWidget
{
public:
    using QWidget::QWidget;
    ~TPanelCrumbBar() override = default;

    virtual void SetActive(bool active) = 0;
    virtual bool Active() const = 0;
    virtual bool Editing() const = 0;
    virtual void SetEditing(bool editing) = 0;
    virtual void SetShellModel(TIShellFolderList *model) = 0;
    virtual void SetEnumModel(TBaseFrmLVModel *model) = 0;
    virtual void SetPIDL(PCItemIDList pidl) = 0;
    virtual void SetPath(const QString &path) = 0;
    virtual QString Path() const = 0;
    virtual void SetFilterButtonVisible(bool visible) = 0;
    virtual bool FilterButtonVisible() const = 0;
    virtual void SetFilteredButtonImage(int32_t imageIndex) = 0;
    virtual void SetFilterButtonHint(const QString &hint) = 0;
    // The hint of the bar and of every crumb.
    virtual void SetHint(const QString &hint) = 0;
    virtual QString Hint() const = 0;
    virtual void ApplyTextScale(int32_t oldPercent, int32_t newPercent) = 0;
    // What lies under point (the bar's own coordinates) for a drag: over a
    // crumb, that folder's list (a copy the caller frees) and path, the crumb
    // highlighted, and true; elsewhere the list of the folder the bar shows (a
    // copy, nil when the bar shows a path without one) and false.
    virtual bool GetHitInfo(QPoint point, PItemIDList &pidl, QString &path)
    {
        Q_UNUSED(point);
        pidl = nullptr;
        path = Path();
        return false;
    }
    // A drag left the bar: the crumb highlight goes.
    virtual void DragLeave() {}

    // A crumb or a typed path was chosen (text, list: either may be empty).
    std::function<void(QObject *sender, const QString &path, PCItemIDList pidl)> OnNewPath;
    std::function<void(QObject *sender, QPoint screenPos)> OnCrumbContextPopup;
    std::function<void(QObject *sender)> OnBeginEdit;
    std::function<void(QObject *sender)> OnEndEdit;
    std::function<void(QObject *sender)> OnFilterButtonClick;
};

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
};

// The drive bar of a panel's side pane.
class TPanelDriveBar
{
public:
    virtual ~TPanelDriveBar() = default;
    virtual QWidget *Control() = 0;
    virtual void Populate(bool forceRefresh) = 0;
    virtual int32_t ButtonHeight() const = 0;
    virtual void SetButtonHeight(int32_t h) = 0;
    virtual int32_t DefaultButtonHeight() const = 0;
};

// ---- Stand-ins until the navigation aids exist ------------------------------

class QLabel;
class QLineEdit;

// Shows the folder as text; an edit box takes its place while editing.
class TPanelCrumbBarStub : public TPanelCrumbBar
{
public:
    explicit TPanelCrumbBarStub(QWidget *parent = nullptr);
    ~TPanelCrumbBarStub() override;

    void SetActive(bool active) override;
    bool Active() const override { return FActive; }
    bool Editing() const override { return FEditing; }
    void SetEditing(bool editing) override;
    void SetShellModel(TIShellFolderList *model) override { FShellModel = model; }
    void SetEnumModel(TBaseFrmLVModel *model) override { FEnumModel = model; }
    void SetPIDL(PCItemIDList pidl) override;
    void SetPath(const QString &path) override;
    QString Path() const override { return FPath; }
    void SetFilterButtonVisible(bool visible) override { FFilterButtonVisible = visible; }
    bool FilterButtonVisible() const override { return FFilterButtonVisible; }
    void SetFilteredButtonImage(int32_t imageIndex) override { FFilteredButtonImage = imageIndex; }
    void SetFilterButtonHint(const QString &hint) override { FFilterButtonHint = hint; }
    void SetHint(const QString &hint) override;
    QString Hint() const override { return FHint; }
    void ApplyTextScale(int32_t, int32_t) override {}

    // What the panel last gave it, for tests.
    TIShellFolderList *ShellModel() const { return FShellModel; }
    TBaseFrmLVModel *EnumModel() const { return FEnumModel; }
    int32_t FilteredButtonImage() const { return FFilteredButtonImage; }
    QString FilterButtonHint() const { return FFilterButtonHint; }
    bool ShownByPIDL() const { return FShownByPIDL; }
    QString Text() const;

    // The stand-in's crumbs are the folders of the path it shows, each over
    // its name in the text ("/", "/a", "/a/b" for "/a/b").
    bool GetHitInfo(QPoint point, PItemIDList &pidl, QString &path) override;
    void DragLeave() override { FHighlightedCrumb.clear(); }
    QStringList Crumbs() const;
    // Where crumb index lies, in the bar's coordinates (empty when none).
    QRect CrumbRect(int32_t index) const;
    QString HighlightedCrumb() const { return FHighlightedCrumb; }

private:
    PItemIDList FPIDL = nullptr; // owned: the folder shown, when shown by list
    QString FHighlightedCrumb;
    QLabel *FLabel = nullptr;
    QLineEdit *FEdit = nullptr;
    QString FPath;
    QString FHint;
    QString FFilterButtonHint;
    TIShellFolderList *FShellModel = nullptr;
    TBaseFrmLVModel *FEnumModel = nullptr;
    int32_t FFilteredButtonImage = -1;
    bool FActive = false;
    bool FEditing = false;
    bool FFilterButtonVisible = false;
    bool FShownByPIDL = false;
};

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
    int32_t InitCount = 0;
    int32_t DestroyCount = 0;
    int32_t SelectCount = 0;
    int32_t RefreshCount = 0;

private:
    QWidget *FControl = nullptr;
};

// A drive bar without buttons.
class TPanelDriveBarStub : public TPanelDriveBar
{
public:
    explicit TPanelDriveBarStub(QWidget *parent);
    QWidget *Control() override { return FControl; }
    void Populate(bool) override { ++PopulateCount; }
    int32_t ButtonHeight() const override { return FButtonHeight; }
    void SetButtonHeight(int32_t h) override { FButtonHeight = h; }
    int32_t DefaultButtonHeight() const override;
    int32_t PopulateCount = 0;

private:
    QWidget *FControl = nullptr;
    int32_t FButtonHeight = 0;
};
