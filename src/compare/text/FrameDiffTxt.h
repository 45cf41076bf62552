// The side-by-side text compare: two files as aligned line lists with
// their line numbers, coloured changes and intra-line marks, a summary bar,
// navigation between changes and copying changes from one side to the other.
#pragma once

#include "compare/Diff.h"
#include "compare/text/TLTextLines.h"
#include "ui/TLSkins.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolButton;
class QListView;
class QImage;
class QFontMetrics;
class QResizeEvent;
class QEvent;
class TDiffTxtRowModel;
class TDiffSummaryBar;
class TDiffShape;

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
    // A watched file changed on disk and was not reloaded yet.
    bool HasChangedFiles() const { return FFile1HasChanged || FFile2HasChanged; }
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

    // ----- additions of the text frame -----
    // Stands in for the file-open dialog: receives its title and start
    // folder, answers true with the chosen file. Empty: the dialog runs.
    using TOpenDialogHook = std::function<bool(const QString &Title, const QString &StartDir, QString &Chosen)>;
    static void SetOpenDialogHookForTests(TOpenDialogHook Hook);

    const TDiff &GetDiff() const { return *Diff; }
    TDiff &DiffForTests() { return *Diff; }
    QStringList Source1() const { return source1.toStringList(); }
    QStringList Source2() const { return source2.toStringList(); }
    bool Compared() const { return FCompared; }
    // The pixel ranges of row Index's changed characters on either side;
    // computed on first use, as painting does.
    const TLeftRightRecArray &MarkUp(int Index, bool Left);
    // Loads the first of Names into the side Target belongs to (one of the
    // path boxes or lists); false when Target is no drop control or the
    // first name is no existing file.
    bool DropFiles(QWidget *Target, const QStringList &Names);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ----- private state of the text frame (free to change) -----
    friend class TDiffTxtRowModel;
    friend class TDiffTxtDelegate;
    friend class TDiffSummaryBar;
    friend class TDiffShape;

    // What a load gives besides the lines.
    struct TLoadedFile
    {
        TTextLines Lines;
        qint64 Longest = -1; // the longest line, -1 when not known
        int CharSet = 0;     // TStreamCharSet
        int EOLStyle = 0;    // TEOLStyle
        bool EndsWithNewline = true;
        QByteArray LineEnd = "\n";
    };
    bool ReadTextFile(const QString &FileName, TLoadedFile &Out, QString &Error) const;
    void OpenFile(bool Left, const QString &FileName);
    void OpenStringList1(TTextLines Stringlist);
    void OpenStringList2(TTextLines Stringlist);
    void BuildHashList(bool Left, bool Right);
    void ResetMarkup1();
    void ResetMarkup2();
    void MergeLTR(int IndexToMerge, int OriginalCount);
    void MergeRTL(int IndexToMerge, int OriginalCount);
    void SyncSelectionAndFocusedNode(QListView *Sender, int Row, bool ScrollIntoView);
    int FindNodeByIndex(QListView *Tree, int Index) const;
    void WritePathEdit(QLineEdit *aEdit, const QString &aPath);
    void SetRows(QListView *Tree, int Count);
    int RowsOf(QListView *Tree) const;
    void FocusRow(int Row);
    void MarkupDiff(int Index, const QFontMetrics &Metrics, const QString &S1, const QString &S2);
    void PathEdited(bool Left);
    void PickFile(bool Left);
    void UpdateLongest(bool Left);
    void FitColumns();
    void ApplyFont();

    // display side
    void BuildLayout();
    void VTScroll(bool Left);
    void UpdateDiffMarkerBmp();
    void RepaintLists();
    void UpdateShape(bool LeftLeads);
    void SummaryJump(int Y);
    void ApplySplitterRatio();
    void PathPanelColour(bool Left, bool Focused);
    TColor KindColor(TChangeKind Kind) const;

    QFrame *pnlLists = nullptr;
    QSplitter *SpTBXSplitter1 = nullptr;
    QFrame *pnlVT1 = nullptr, *pnlVT2 = nullptr;
    QFrame *pnlPath1 = nullptr, *pnlPath2 = nullptr;
    QLineEdit *edPathA = nullptr, *edPathB = nullptr;
    QToolButton *btnPathA = nullptr, *btnPathB = nullptr;
    QListView *VT1Index = nullptr, *VT2Index = nullptr;
    QSplitter *SpTBXSplitter2 = nullptr, *SpTBXSplitter3 = nullptr;
    QListView *VT1 = nullptr, *VT2 = nullptr;
    QFrame *stb1 = nullptr, *stb2 = nullptr;
    QLabel *stb1lblCP = nullptr, *stb1lbEOL = nullptr, *stb2lblCP = nullptr, *stb2lblEOL = nullptr;
    QLabel *lblNoFileA = nullptr, *lblNoFileB = nullptr;
    TDiffSummaryBar *pbDiffSummary = nullptr;
    TDiffShape *Shape1 = nullptr, *Shape2 = nullptr;
    QFrame *StbMainDiffTxt = nullptr;
    QLabel *stbLblDel = nullptr, *stbLblMod = nullptr, *stbLblAdd = nullptr;
    QCheckBox *chkIgnoreCase = nullptr, *chkIgnoreWhiteSpace = nullptr;
    QFileSystemWatcher *ATFileNotificationA = nullptr, *ATFileNotificationB = nullptr;
    TDiffTxtRowModel *FModel1 = nullptr, *FModel1Index = nullptr, *FModel2 = nullptr, *FModel2Index = nullptr;

    TTextLines source1, source2;
    qint64 FLongestAt1 = -1, FLongestAt2 = -1; // the longest line of each side, -1: not known
    QList<quint32> hashlist1, hashlist2;
    TDiff *Diff = nullptr;
    QString FFile1, FFile2;
    TLoadedFile FInfo1, FInfo2; // what the loads told besides the lines
    quint32 VT1LongestTextLength = 0, VT2LongestTextLength = 0;
    // The longest lines the lists were last laid out for.
    quint32 FLaidOutLongest1 = 0, FLaidOutLongest2 = 0;
    QString VT1LongestText, VT2LongestText;
    std::vector<bool> bTextMarkedUp1, bTextMarkedUp2;
    // Ranges of the rows marked so far only: a million rows hold no list each.
    std::unordered_map<int, TLeftRightRecArray> wsMarkUp1, wsMarkUp2;
    bool FChanging = false;
    bool FIgnoreCase = false;
    bool FIgnoreWhiteSpace = false;
    bool FBinaryMode = false;
    bool FLoaded1 = false, FLoaded2 = false; // a file (or merged lines) is on the side
    bool FCompared = false;                  // the rows stand for compare records
    bool FComparing = false;                 // a comparison runs (the engine yields to events)
    bool FInYield = false;
    QElapsedTimer FYieldClock; // since events last ran during a comparison
    bool FPathEditSuspended = false;
    TColor FClrAdd = 0x00BBBBFF, FClrDel = 0x00BBBBFF, FClrModif = 0x00DDDDFF;
    bool FFile1HasChanged = false, FFile2HasChanged = false;
    int FSplitterRatioPerc = 50;
    bool FSplitterMoving = false;
    QImage *FDiffSumBMP = nullptr;
    int FpbDiffLastYHit = 0;
    bool FpbDiffPressed = false;
    int FPathFontPx = 12;
    int FIndexWidth = 60;
    int FPathPanelHeight = 24;
    int FButtonWidth = 22;
    bool FLastLeaderLeft = true; // the text list that scrolled last
    int FLastV1 = 0, FLastH1 = 0, FLastV2 = 0, FLastH2 = 0;
    // ----- end of private state -----
};
