// The folder-statistics frame the viewer shows for a folder or a shell item:
// a scan page (the folder, "Inspect this folder", progress) and, once a scan
// has run, a scrolling page of figures and charts about the tree.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QChart;
class QChartView;
class QPieSeries;
class QHorizontalBarSeries;
class QBarCategoryAxis;
class QValueAxis;
class TFolderScanThread;
class TFolderStats;
class TFileIndex;
class TTLLanguageController;

class TframeFolderStats : public QWidget
{
    Q_OBJECT
public:
    explicit TframeFolderStats(QWidget *parent = nullptr);
    // Cancels a running scan and waits for its worker, so nothing of it
    // reaches a frame that is gone.
    ~TframeFolderStats() override;

    QString FolderToScan() const { return FScannedFolder; }
    // Shows the folder on the scan page; never starts a scan. A different
    // folder (compared case-sensitively) goes back to the scan page and a
    // running scan is cancelled in any case.
    void SetFolderToScan(const QString &Folder);
    QString ScannedFolder() const { return FScannedFolder; }
    bool DisplayVerboseLog() const { return FDisplayVerboseLog; }
    void SetDisplayVerboseLog(bool value);
    // Starts a scan of RootFolder; plain message boxes when it is no folder
    // or a scan exists already.
    void Scan(const QString &RootFolder);
    void ApplyTextScale(int32_t OldScalePercent, int32_t NewScalePercent);
    void RefreshStatsSkin();

    bool Scanning() const { return FScanThread != nullptr; }
    TFolderStats *Statistics() const { return FScannedFolderAStats.get(); }
    QColor ActivityColor() const { return FActivityColor; }

    // Page 0: the scan page; page 1: the statistics.
    QStackedWidget *TCMain;
    QPushButton *btnVirtProperties;
    QLabel *imgRoot64;
    QLabel *lblFolderToScan;
    QPushButton *btnScanFolder;
    QProgressBar *ActivityIndicator1;
    QPushButton *btnCancel;
    QLabel *lblProgress;

    QWidget *pnlTbTop;
    QPushButton *btnDetach;
    QPushButton *btnClose;
    QScrollArea *ScrollBoxStats;
    QWidget *pnlRootSummary;
    QWidget *pnlRootSummaryPathActivity;
    QLabel *imgRootIcon;
    QLabel *lblRootName;
    QLabel *lblRootPath;
    QLabel *lblRootActivity;
    QLabel *lblRootActivityTag;
    QLabel *lblRootSummaryTotSizeVal;
    QLabel *lblRootSummaryFilesVal;
    QLabel *lblRootSummaryFoldersVal;
    QLabel *lblRootSummaryDepthMaxVal;
    QLabel *lblRootSummaryMostRecentDate;
    QWidget *pnlCharts;
    QLabel *lblChartFileTypes;
    QLabel *lblChartFileSizes;
    QChartView *ChartFileTypes;
    QChartView *ChartFileSizes;
    QPieSeries *TypeSeries;
    QHorizontalBarSeries *SizeSeries;
    QBarCategoryAxis *SizeAxisLeft;
    QValueAxis *SizeAxisBottom;
    QWidget *pnlNotableItems;
    QLabel *lblNotableItemsTitle;
    QLabel *lblNotableItemsLargestFile;
    QLabel *lblNotableItemsZeroByte;
    QLabel *lblNotableItemsNoExt;
    QLabel *lblNotableItemsEmptyFolders;
    QWidget *pnlAttr;
    QLabel *lblAttrTitle;
    QLabel *lblAttrReadOnlyVal;
    QLabel *lblAttrHiddenVal;
    QLabel *lblAttrEncryptedVal;
    QLabel *lblAttrCompressedVal;
    QLabel *lblAttrReparseVal;
    QLabel *lblAttrSystemVal;
    QWidget *pnlActivity;
    QLabel *lblActivityTitle;
    QLabel *lblActivityLastVal;
    QLabel *lblActivityModified7dVal;
    QLabel *lblActivityNotModified1yVal;
    QWidget *pnlActivityLevel;
    QLabel *lblActivityLevel;
    QLabel *lblActivityTagline;
    QWidget *pnlActivityLevelProgress;
    QFrame *shpActivityLevelProgress;
    QLabel *lblActivityLevelPct;
    QPlainTextEdit *MemoLog;
    // Hidden: their items are the level names and taglines, translated with
    // every caption.
    QComboBox *cbActivityLevels;
    QComboBox *cboActivityLevelTagline;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void btnScanFolderClick();
    void btnCancelClick();
    void btnVirtPropertiesClick();
    void DKLangLanguageChanged();
    void ScanProgress(TFolderScanThread *Sender, const QString &CurrentPath, uint64_t FileCount, uint64_t FolderCount,
                      uint64_t TotalSize);
    void ScanFinished(TFolderScanThread *Sender, TFileIndex *AIndex, TFolderStats *AStats);
    void ScanError(TFolderScanThread *Sender, const QString &ErrorMsg);
    void ReturnToIdle();
    void FreeScanThread();
    void Log(const QString &line);
    void PlainMessage(const QString &text);
    void FetchFolderIconToImage(QLabel *image);
    void SaveTileTemplates();
    void FillActivityLists();

    // The display pass and its parts (frameFolderStatsDisplay.cpp).
    void DumpStats(TFolderStats *s);
    void DumpRootSummary();
    void DumpCharts();
    void DumpNotableItems();
    void DumpAttributes();
    void DumpActivity();
    void DumpVerboseLog();
    void LayoutActivityBar();
    void ApplyActivityColor();

    QWidget *BuildScanPage();
    QWidget *BuildStatsPage();

    bool FDisplayVerboseLog = false;
    QString FScannedFolder;
    std::unique_ptr<TFolderStats> FScannedFolderAStats;
    QString FSavLblNotableItemsLargestFile, FSavLblNotableItemsZeroByte, FSavLblNotableItemsNoExt,
        FSavLblNotableItemsEmptyFolders;
    QColor FActivityColor = QColor(0, 0, 0);
    double FActivityScore = 0;
    bool FHasResults = false;
    TFolderScanThread *FScanThread = nullptr;
    TPidlGuard FVirtpathPIDL;
    TTLLanguageController *FLang = nullptr;
    // Progress arrives once per folder; the label shows the latest at most
    // every few frames, and always the last one.
    QTimer *FProgressTimer = nullptr;
    struct TPendingProgress
    {
        uint64_t Files = 0, Folders = 0, TotalSize = 0;
        bool Pending = false;
    } FPendingProgress;
    qint64 FLastProgressShown = 0;
    void ShowPendingProgress();
};

// Round(value / total * 100), halves to even; 0 when total is 0.
int32_t StatsPercentage(double value, double total);
// Per channel Round(first * (1 - ratio) + second * ratio).
QColor BlendColors(const QColor &first, const QColor &second, double ratio);
