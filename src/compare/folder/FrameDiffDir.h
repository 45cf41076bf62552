// The folder compare frame: two aligned trees of a folder comparison with
// their options, masks, path boxes, marks and synchronisation.
#pragma once

#include "compare/folder/FolderCompare.h"
#include "compare/folder/FolderSync.h"
#include "compare/folder/frmComparisonProgress.h"
#include "ui/TLSkins.h"

#include <QWidget>

#include <QPixmap>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;

namespace TLFolderDiff {
class TfrmDiffOps;
class TDiffDirModel;
class TDiffDirDelegate;
struct TDiffDirColors;
}

using TOnQuickViewWanted = std::function<void(const QString &Filename)>;
using TOnEditWanted = std::function<void(const QString &Filename)>;
using TOnFileCompareWanted = std::function<void(const QString &Filename1, const QString &Filename2)>;

class TFrameDiffDir : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameDiffDir(QWidget *parent = nullptr);
    ~TFrameDiffDir() override;

    void OpenFolder1(const QString &Path);
    void OpenFolder2(const QString &Path);
    QString Folder1() const;
    QString Folder2() const;
    void Reset();
    void ResetAndCompare();
    void DoCompare();
    // False with the reason in *ErrorText when the file cannot be written.
    bool SaveDiffReport(const QString &FileName, QString *ErrorText = nullptr);

    void FocusFirstDiff();
    void FocusLastDiff();
    void FocusNextDiff();
    void FocusPrevDiff();
    void CopyDiffLTR(bool OnlySelectedDiff);
    void CopyDiffRTL(bool OnlySelectedDiff);

    // Options: the first seven rerun the comparison, the filters only refilter.
    void SetIgnoreNameCase(bool v);
    void SetRecursive(bool v);
    void SetIgnoreDate(bool v);
    void SetIgnoreContent(bool v);
    void SetIgnoreReparse(bool v);
    void SetIgnoreHardLinks(bool v);
    void SetIgnoreOnlineOnly(bool v);
    void SetShowDiffOnBoth(bool v);
    void SetShowDiffOnLeft(bool v);
    void SetShowDiffOnRight(bool v);
    void SetShowSimilar(bool v);
    bool IgnoreNameCase() const;
    bool Recursive() const;
    bool IgnoreDate() const;
    bool IgnoreContent() const;
    bool IgnoreReparse() const;
    bool IgnoreHardLinks() const;
    bool IgnoreOnlineOnly() const;
    bool ShowDiffOnBoth() const;
    bool ShowDiffOnLeft() const;
    bool ShowDiffOnRight() const;
    bool ShowSimilar() const;

    // Colours (0x00BBGGRR) and the skin's colours, set by the window.
    TColor ColorModified = 14540287;
    TColor ColorAdded = 12303359;
    TColor ColorDeleted = 12303359;
    void SetThemeColors(TColor NormalBack, TColor NormalText, TColor FocusedBack, TColor FocusedText,
                        TColor SelectedBack, TColor SelectedText);
    void ApplyTextScale(int OldScalePercent, int NewScalePercent);

    TOnQuickViewWanted OnQuickViewWanted;
    TOnEditWanted OnEditWanted;
    TOnFileCompareWanted OnFileCompareWanted;

    // The synchronise action (the window shows it as a button in folder mode).
    QAction *actSynchronize = nullptr;

    // The comparison's data (results of the last run).
    TLFolderDiff::TFolderCompare FCompare;

    // Fills both trees from FCompare's current records (after a comparison,
    // or records a caller built itself).
    void InitTreeViews();
    // Gives the rows their records' IsVisible and keeps the focus near where
    // it was (after the display filters changed the records).
    void ApplyItemsVisibility();

    // Focused record (left tree) and the selected records of the right tree
    // in tree order.
    TLFolderDiff::TFolderDiffItem *FocusedRecord() const;
    std::vector<TLFolderDiff::TFolderDiffItem *> SelectedRecords() const;
    // Every record in tree order (collapsed and hidden rows included).
    std::vector<TLFolderDiff::TFolderDiffItem *> AllRecords() const;
    // Focuses and selects Item's row in Tree and scrolls it into view.
    void SetFocusedNode(QTreeView *Tree, TLFolderDiff::TFolderDiffItem *Item);

    void CompareFiles();
    void QuickViewLeft();
    void QuickViewRight();
    void EditLeft();
    void EditRight();
    void ChangeOperationTodo(TLFolderDiff::TOperationTodo Op, bool ApplyToAll);
    void DeleteMarked(TLFolderDiff::TOperationTodo Op);
    void Synchronize();
    // Enables the actions for the focused row and the selection.
    void UpdateActions();

    // Runs one comparison with progress; empty: the progress dialog runs it.
    // Tests hand in one that builds records directly.
    std::function<TLFolderDiff::TComparisonOutcome(TLFolderDiff::TFolderCompare &Compare, const QString &Path1,
                                                   const QString &Path2, bool IgnoreContent)>
        ComparisonRunner;
    // Shows the sync dialog modally; empty: QDialog::exec. Tests answer it.
    static std::function<int(TLFolderDiff::TfrmDiffOps &Dialog)> DiffOpsLauncher;

    // The glyph pictures of the frame (0..21).
    static QPixmap Glyph(int Index, int Size = 16);

    QAction *actCopyLTR = nullptr, *actCopyRTL = nullptr, *actMoveLTR = nullptr, *actMoveRTL = nullptr,
            *actClearOps = nullptr, *actDelLeft = nullptr, *actDelRight = nullptr, *actDelBoth = nullptr,
            *actCompareFiles = nullptr, *actQuickViewLeft = nullptr, *actQuickViewRight = nullptr,
            *actEditLeft = nullptr, *actEditRight = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    // ----- private state of the folder frame (free to change) -----
    void BuildUi();
    QWidget *BuildOptionsPanel();
    QWidget *BuildTreePanel(int Side);
    void BuildActions();
    void RetranslateUi();
    void SetCompareOption(bool &Field, QCheckBox *Box, bool Value);
    void SetDisplayFilter(bool &Field, QCheckBox *Box, bool Value);
    void OpenFolder(int Side, const QString &Path);
    void ClearResults();
    void BrowseFolder(int Side);
    void ApplyMask(QComboBox *Box);
    void MirrorSelection(QTreeView *From);
    void MirrorExpansion(QTreeView *From, const QModelIndex &Index, bool Expanded);
    void OnFocusChanged();
    void UpdateStatusBar();
    void ApplySplit();
    void LaunchDiffOps(TLFolderDiff::TfrmDiffOps &Dialog);
    void ShowContextMenu(QTreeView *Tree, const QPoint &GlobalPos);
    void FocusDiff(bool Forward, bool FromEnd);
    QTreeView *OtherTree(QTreeView *Tree) const;
    int NameColumn(QTreeView *Tree) const;
    bool IsRowVisible(const TLFolderDiff::TFolderDiffItem *Item) const;
    void ApplyRowsHidden(const QModelIndex &Parent);

    QString FFolderPath1, FFolderPath2;
    bool bFolderItems1Cleared = true, bFolderItems2Cleared = true;
    bool FComparing = false;
    bool FChanging = false;
    bool FSplitterMoving = false;
    int FSplitterRatioPerc = 50;
    QString FMask = QStringLiteral("*");
    QString FMaskExclude;
    bool FIgnoreNameCase = true, FRecursive = true, FIgnoreDate = true, FIgnoreContent = true,
         FIgnoreReparse = true, FIgnoreHardLinks = true, FIgnoreOnlineOnly = true;
    bool FShowDiffOnBoth = true, FShowDiffOnLeft = true, FShowDiffOnRight = true, FShowSimilar = true;
    TLFolderDiff::TfrmDiffOps *FfrmOps = nullptr;

    std::unique_ptr<TLFolderDiff::TDiffDirColors> FColors;
    TLFolderDiff::TDiffDirModel *FModel = nullptr;
    TLFolderDiff::TDiffDirDelegate *FDelegate = nullptr;
    QTreeView *VstLeft = nullptr, *VstRight = nullptr;
    QLineEdit *edPath1 = nullptr, *edPath2 = nullptr;
    QToolButton *btnBrowse1 = nullptr, *btnBrowse2 = nullptr;
    QWidget *pnlOptions = nullptr, *pnlPath2 = nullptr;
    QLabel *lblCompareOptions = nullptr, *lblResultDisplay = nullptr, *lblIncludeMask = nullptr,
           *lblExcludeMask = nullptr;
    QComboBox *cbIncludeMask = nullptr, *cbExcludeMask = nullptr;
    QCheckBox *chkIgnoreNameCase = nullptr, *chkRecursive = nullptr, *chkIgnoreDate = nullptr,
              *chkIgnoreContent = nullptr, *chkIgnoreReparse = nullptr, *chkIgnoreHardLinks = nullptr,
              *chkIgnoreOnlineOnly = nullptr, *chkShowDiffOnBoth = nullptr, *chkShowDiffOnLeft = nullptr,
              *chkShowDiffOnRight = nullptr, *chkShowSimilar = nullptr;
    QToolBar *tbDiffDir = nullptr;
    QMenu *pmTrees = nullptr;
    QSplitter *splTrees = nullptr;
    QLabel *lblStatusLine = nullptr;
    QLabel *stbLabels[4] = {nullptr, nullptr, nullptr, nullptr};
    int FRowHeight = 19, FHeaderHeight = 18, FGlyphSize = 16, FOptionsWidth = 230;
    // ----- end of private state -----
};
