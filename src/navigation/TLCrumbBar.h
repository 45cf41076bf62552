// The address bar at the top of a file panel: the location as a row of
// crumbs (one per level, each followed by an arrow that lists its
// sub-folders), an edit box to type a path, the panel's filtered-folder
// indicator, and the drop-target hit test of the crumbs. The bar never
// navigates by itself: every chosen location goes out through OnNewPath and
// the panel hands the new location back with SetPIDL or SetPath.
// User-interface thread only.
#pragma once

#include "foundation/libTLPIDLFcts.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;
class QToolButton;
class TBaseFrmLVModel;
class TIShellFolderList;
class TImageList;
class TCrumbPageScroller;
class TCrumbToolItem;
class TPopupComboVT;

class TCustomTLCrumbBar : public QWidget
{
public:
    explicit TCustomTLCrumbBar(QWidget *parent = nullptr);
    ~TCustomTLCrumbBar() override;
    TCustomTLCrumbBar(const TCustomTLCrumbBar &) = delete;
    TCustomTLCrumbBar &operator=(const TCustomTLCrumbBar &) = delete;

    // Coloured as the active or the inactive pane.
    void SetActive(bool active);
    bool Active() const { return FActive; }
    // True shows the edit box with the current path (OnBeginEdit), false
    // hides it (OnEndEdit).
    bool Editing() const { return FEditing; }
    void SetEditing(bool editing);

    // The panel's shell model, and the model whose folders the crumbs being
    // built list in their pop-ups (the shell model when unset).
    void SetShellModel(TIShellFolderList *model) { ShellModel = model; }
    TIShellFolderList *GetShellModel() const { return ShellModel; }
    void SetEnumModel(TBaseFrmLVModel *model) { ModelToUseToEnum = model; }
    TBaseFrmLVModel *EnumModel() const { return ModelToUseToEnum; }

    // A shell location: one crumb per level below the Desktop (the Desktop
    // itself only when it is the location). The caller keeps its list.
    void SetPIDL(PCItemIDList fullPIDL);
    PCItemIDList PIDL() const { return FPIDL; }
    // A text location: an existing folder or file by its list; an FTP
    // address, or a path inside an archive file, as plain crumbs.
    void SetPath(const QString &fullPath);
    QString Path() const { return FPath; }

    // The filtered-folder indicator: the panel sets its picture, hint and
    // visibility, and hears its click through OnFilterButtonClick. The
    // picture is taken from the list last given (the system's small icons
    // until one is).
    void SetFilterButtonVisible(bool visible);
    bool FilterButtonVisible() const { return FFilterButtonVisible; }
    void SetFilteredButtonImage(int32_t imageIndex);
    void SetFilteredButtonImage(const TImageList *imagesList, int32_t imageIndex);
    int32_t FilteredButtonImage() const { return FFilteredButtonImage; }
    void SetFilterButtonHint(const QString &hint);
    QString FilterButtonHint() const;

    // The hint of the bar and of every crumb.
    void SetHint(const QString &hint);
    QString Hint() const { return FHint; }
    // The bar's height follows the text scale (old and new percent).
    void ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent);

    // What lies under point (the bar's own coordinates) for a drag: over a
    // crumb or its arrow, that crumb's list (a copy the caller frees; nil for
    // a text crumb) and path, the crumb and its arrow shown checked, and
    // true; elsewhere a copy of the bar's own list (nil for a text location)
    // and its path, and false.
    bool GetHitInfo(QPoint point, PItemIDList &pidl, QString &path);
    // A drag left the bar: the crumb highlight goes.
    void DragLeave();

    // Colours applied again (after a change of the colour fields or the skin).
    void Repaint();

    // Pop-up settings: menu look, cascading rows, and size limits (0 or less:
    // the defaults).
    bool PopupIsLikeMenu() const { return FPopupIsLikeMenu; }
    void SetPopupIsLikeMenu(bool v) { FPopupIsLikeMenu = v; }
    bool PopupIsPIDLEnum() const { return FPopupIsPIDLEnum; }
    void SetPopupIsPIDLEnum(bool v) { FPopupIsPIDLEnum = v; }
    int32_t PopupMaxHeight() const { return FPopupMaxHeight; }
    void SetPopupMaxHeight(int32_t v) { FPopupMaxHeight = v; }
    int32_t PopupMaxWidth() const { return FPopupMaxWidth; }
    void SetPopupMaxWidth(int32_t v) { FPopupMaxWidth = v; }

    QToolButton *GoButton() const { return FGoButton; }
    QLineEdit *EditCrumb() const { return FEditCrumb; }

    // The crumbs shown, outermost first.
    int32_t CrumbCount() const { return static_cast<int32_t>(FSubDirList.size()); }
    QString CrumbCaption(int32_t index) const;
    QString CrumbPath(int32_t index) const;
    PCItemIDList CrumbPIDL(int32_t index) const;
    // The crumb button and the arrow of a crumb (nil out of range).
    QToolButton *CrumbButton(int32_t index) const;
    QToolButton *CrumbArrow(int32_t index) const;
    // The scroller's position: how far the crumbs are moved to the left.
    int32_t ScrollPosition() const;
    // The arrow whose pop-up is open (nil when none).
    QToolButton *PopupedItem() const;
    // The one folder pop-up, reused for every arrow.
    TPopupComboVT *Popup() const { return PopupComboVT; }

    // Background and text colours of the active and the inactive state.
    QColor ColorActiveCaption;
    QColor ColorInactiveCaption;
    QColor ColorActiveCaptionText;
    QColor ColorInactiveCaptionText;

    // Whether OnNewPath carries the chosen list (else nil).
    bool ReturnPIDLInNewPathEvent = true;

    // A crumb, a pop-up row or a typed path was chosen. The list (nil for a
    // text location) is a copy that lives until the handler returns: a
    // receiver that keeps it clones it.
    std::function<void(QObject *sender, const QString &path, PCItemIDList pidl)> OnNewPath;
    // A context menu over the crumbs, at a screen position.
    std::function<void(QObject *sender, QPoint screenPos)> OnCrumbContextPopup;
    std::function<void(QObject *sender)> OnBeginEdit;
    std::function<void(QObject *sender)> OnEndEdit;
    std::function<void(QObject *sender)> OnFilterButtonClick;
    // Replaces the system sound of an arrow without sub-folders.
    std::function<void()> OnBeepForTests;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TCrumbToolItem;

    void AddCrumbItem(PCItemIDList fullPIDL, const QString &fullPath, const QString &displayName,
                      TBaseFrmLVModel *modelToEnum);
    void ClearCrumb();
    // Shows a list; force rebuilds even when it is the list shown.
    void ShowPIDL(PCItemIDList fullPIDL, bool force);
    // Crumbs without lists; the first one stands for the root when
    // firstIsRoot (the server of an FTP address).
    void AddTextCrumbs(const QStringList &components, bool firstIsRoot, TBaseFrmLVModel *model);
    void SetLeadingIcon(int iconIndex);

    void DoReturnNewPIDL(PCItemIDList newPIDL);
    void DoReturnNewPathW(const QString &newPath);

    void TBItemClick(TCrumbToolItem *item);
    void TBItemMainArrowClick();
    void TBItemMainIconClick();
    void FGoButtonClick();
    void EditCrumbEnter();
    void EditCrumbExit();
    bool CrumbHasSubFolder(int32_t index) const;
    void ShowCrumbPopup(TCrumbToolItem *arrow, int32_t index);
    // The folder pop-up: emptied and set up for a model, held within the
    // size limits, shown for an arrow.
    void PreparePopup(TBaseFrmLVModel *model);
    void ConstrainPopup(int32_t defaultMaxWidth);
    int DesktopRightEdge(QPoint at) const;
    void OpenPopup(TCrumbToolItem *arrow);
    void PopupNeedToClose(bool senderLostFocus, bool selected, PItemIDList selectedFullPIDL, const QString &stringPath);
    void Beep();

    void LayoutBar();
    void Resize();
    void UncheckAll();

public:
    QColor GetColor(bool hotTracked, bool forBackGround) const;

private:
    int32_t SavItemsHeight = 0;
    bool FActive = false;
    bool FPopupIsLikeMenu = false;
    bool FPopupIsPIDLEnum = false;
    int32_t FPopupMaxHeight = 0;
    int32_t FPopupMaxWidth = 0;
    QString FHint;
    bool FEditing = false;
    bool FLeavingEdit = false;
    bool FFilterButtonVisible = false;
    int32_t FFilteredButtonImage = -1;
    const TImageList *FFilteredImages = nullptr;
    int32_t FGoButtonWidth = 0;

    QWidget *MainToolbar = nullptr;
    QToolButton *FilteredDirButton = nullptr;
    QToolButton *MainToolbarButton = nullptr;
    TCrumbToolItem *FMainArrow = nullptr;
    TCrumbPageScroller *ScrollWindow = nullptr;
    QWidget *DynamicToolBar = nullptr;
    TCrumbToolItem *FPopupedItem = nullptr;
    QLineEdit *FEditCrumb = nullptr;
    QToolButton *FGoButton = nullptr;
    TPopupComboVT *PopupComboVT = nullptr;
    PItemIDList FHighlightPIDL = nullptr; // owned: the pop-up's bold path while it is open

    // Per crumb: its list (owned; nil for a text crumb), path and model, and
    // its two items.
    std::vector<PItemIDList> FSubPIDLList;
    QStringList FSubDirList;
    std::vector<TBaseFrmLVModel *> FSubModelToEnum;
    std::vector<TCrumbToolItem *> FCrumbItems;
    std::vector<TCrumbToolItem *> FArrowItems;

    PItemIDList FPIDL = nullptr; // owned
    QString FPath;
    // Text crumbs follow the list's own crumbs: the same list given again
    // must still rebuild.
    bool FTextCrumbsShown = false;

    TIShellFolderList *ShellModel = nullptr;
    TBaseFrmLVModel *ModelToUseToEnum = nullptr;
};

// The bar as a panel places it.
class TTLCrumbBar : public TCustomTLCrumbBar
{
public:
    using TCustomTLCrumbBar::TCustomTLCrumbBar;
};
