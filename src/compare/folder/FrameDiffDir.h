// The folder compare frame: two aligned trees of a folder comparison with
// their options, masks, path boxes, marks and synchronisation.
#pragma once

#include "compare/folder/FolderCompare.h"
#include "compare/folder/FolderSync.h"
#include "ui/TLSkins.h"

#include <QWidget>

#include <functional>

class QAction;
class QTreeView;

namespace TLFolderDiff {
class TfrmDiffOps;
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

private:
    // ----- private state of the folder frame (free to change) -----
    // ----- end of private state -----
};
