// The side-by-side text compare: two files as aligned line lists with
// their line numbers, coloured changes and intra-line marks, a summary bar,
// navigation between changes and copying changes from one side to the other.
#pragma once

#include "compare/Diff.h"
#include "ui/TLSkins.h"

#include <QStringList>
#include <QWidget>

#include <functional>

// A highlighted range of a row, in the row's pixel coordinates.
struct TLeftRightRec
{
    int32_t Left = 0;
    int32_t Right = 0;
};
using TLeftRightRecArray = std::vector<TLeftRightRec>;

using TOnScrolledView = std::function<void(QObject *Sender, int DX, int DY)>;

class TFrameDiffTxt : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameDiffTxt(QWidget *parent = nullptr);
    ~TFrameDiffTxt() override;

    void OpenFile1(const QString &FileName);
    void OpenFile2(const QString &FileName);
    void DoCompare();
    void Clear(bool Left, bool Right);
    void Cancel();
    void FocusFirstDiff();
    void FocusLastDiff();
    void FocusNextDiff();
    void FocusPrevDiff();
    void CopyDiffLTR(bool OnlySelectedDiff);
    void CopyDiffRTL(bool OnlySelectedDiff);
    void OnActivateInternal();
    // The unified-diff report of the last comparison; false with the reason.
    bool SaveDiffReport(const QString &FileName, QString *ErrorText = nullptr);

    void UpdateVTFont();
    void ApplyTextScale(int OldScalePercent, int NewScalePercent);
    void SetFClrThemeHotColor(TColor Value);

    bool IgnoreCase() const;
    void SetIgnoreCase(bool Value);
    bool IgnoreWhiteSpace() const;
    void SetIgnoreWhiteSpace(bool Value);
    bool BinaryMode() const;
    void SetBinaryMode(bool Value);
    TColor ColorModified() const;
    void SetColorModified(TColor Value);
    TColor ColorAdded() const;
    void SetColorAdded(TColor Value);
    TColor ColorDeleted() const;
    void SetColorDeleted(TColor Value);
    QString File1() const;
    QString File2() const;
    TOnScrolledView OnScrolledView;

    // Skin colours written by the window (0x00BBGGRR).
    TColor FClrThemeBackGround = 0x00FFFFFF;
    TColor FClrThemeText = 0x00000000;
    TColor FClrThemeFocusedBackGround = 0x00F0F0F0;
    TColor FFClrThemeHotColor = 0x00FF8000;

private:
    // ----- private state of the text frame (free to change) -----
    // ----- end of private state -----
};
