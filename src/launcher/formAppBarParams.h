// "Applications parameters": the launcher bar's editor. It works on a copy
// of the bar's items (a strip of buttons, one per item, with the selected
// item's fields below) and copies it back into the bar on Apply, or on Yes
// to the question asked when it closes with changes not applied.
#pragma once

#include "launcher/uAppBar.h"

#include <QDialog>
#include <QList>

#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolBar;
class QToolButton;

class TformAppBarParams : public QDialog
{
    Q_OBJECT
public:
    explicit TformAppBarParams(QWidget *parent = nullptr);
    ~TformAppBarParams() override;

    TAppBar *AppBarMngr = nullptr;
    int PreSelectedItem = -1;
    PRecAppBar TmpPRecAppBar = nullptr;
    bool bSuspendPRecUpdate = false;
    QList<PRecAppBar> ClonedAppBarList; // the working copy, owned
    bool CancelChangesDone = false;
    // Set by every change to the working copy (an item added, removed,
    // moved, or its fields applied to it) until Apply copies it to the bar:
    // closing then asks whether to apply.
    bool WorkingCopyModified = false;

    // Takes a new working copy (unless suspended) and rebuilds the strip,
    // selecting PreSelectedItem; what showing the dialog does.
    void FormShow();
    // Asks what to do with unapplied changes; false keeps the dialog open.
    bool FormCloseQuery();

    QList<PRecAppBar> CloneAppBar(TAppBar *AppBar) const;
    void DeleteFromClonedList(int ItemIndex);
    void UpdateExpressButtons();
    void PopulateAllPropertiesWidgets();
    void ClearAllPropertiesWidgets();
    void InitIconeComboBox();
    bool IsThereChangeInAppBarItem() const;
    bool ApplyChange(int ItemIndex);

    void AppButtonClick(int index);
    void btnApplyClick();
    void btnOkClick();
    void btnCancelClick();
    void btnMoveLeftClick();
    void btnMoveRightClick();
    // Puts rec into the working copy at index at and shows it selected.
    void InsertIntoWorkingCopy(int at, PRecAppBar rec);
    void btnAddAppClick();
    void btnRemoveAppClick();
    void sebtnBrowseFileClick();
    void sebtnBrowseFolderClick();
    void sebtnBrowseIconClick();
    void cbImgIndexChange();
    void cbEditPathSelect(int index);

    // Tests: answer the file and folder pickers (empty: cancelled).
    static inline std::function<QString(const QString &title)> BrowseHookForTests;

    QScrollArea *pgscrlAppScroller;
    QToolBar *tbAppToolbar;
    QActionGroup *FStripGroup;
    QToolButton *btnMoveLeft;
    QToolButton *btnRemoveApp;
    QToolButton *btnMoveRight;
    QToolButton *btnAddApp;
    QCheckBox *chkAppBarBigIcons;
    QLineEdit *btnedPath;
    QToolButton *btnPathList;
    QToolButton *sebtnBrowseFile;
    QMenu *FormEditPathList;
    QLineEdit *edParams;
    QCheckBox *chkRunAs;
    QLineEdit *edStartDir;
    QToolButton *sebtnBrowseFolder;
    QComboBox *cbWindowMode;
    QLineEdit *edIconPath;
    QToolButton *sebtnBrowseIcon;
    QComboBox *cbImgIndex;
    QPlainTextEdit *memoPersonalHint;
    QPushButton *btnHelp;
    QPushButton *btnApply;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void FreeClonedList();
    void EnableWidgets();
    int IndexOfTmp() const;
    QString Browse(const QString &title, const QString &filter, const QString &start, bool folder);
    bool FClosingChecked = false;
};

// The one editor of the process, made on first use.
extern TformAppBarParams *formAppBarParams;

// Opens the editor modally on the bar's items with one selected (-1: the
// first). Tests set ExecHookForTests to drive it without a modal loop.
int ShowAppBarParams(TAppBar *appBar, int preSelectedItem, QWidget *parent);
extern std::function<int(TformAppBarParams *)> AppBarParamsExecHookForTests;
