// The hash window "Trovelander Hashes": the main and only window of a
// "-TLHash" process. A settings page (the items, the algorithms, the
// options) and a results page (a tree of files with their values, the
// checksum-file and table writers) replace each other. The hashing runs on
// a THashThread; the window owns the entries it fills.
#pragma once

#include "hashtool/HashCatalogue.h"
#include "hashtool/uVirusTotal.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QSplitter;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QTimer;
class QTreeWidget;
class QWidgetAction;
class THashThread;
class TVTExchange;
class TformHashes;
class TfrmVirusTotalKey;

// The results: top-level row r is entry r of the window's list; child k of a
// row is result k of its entry (once the worker has finished the file).
class THashResultsModel : public QAbstractItemModel
{
public:
    explicit THashResultsModel(TformHashes *window);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The result names of the algorithm columns (3 + k).
    QStringList AlgorithmColumns;
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(int row);
    // Stores a file's values under its row, announcing its children.
    void SetResults(int row, const THashResultArray &results);
    // The row of the entry being hashed and its percentage (painted in its path cell).
    int ProgressRow = -1;
    int ProgressPercent = 100;
    static constexpr int ProgressRole = Qt::UserRole + 1;

private:
    TformHashes *FWindow;
    // Pictures of the icon indexes shown so far.
    mutable QHash<int, QPixmap> FIcons;
};

// The small system icon of a path, as a picture (cached by the caller's map).
QPixmap HashItemIcon(const QString &path, int32_t &iconIndex, QHash<int, QPixmap> &cache);

// A label that opens its link address when clicked (the address is its hint).
class TVTLinkLabel : public QLabel
{
public:
    explicit TVTLinkLabel(QWidget *parent = nullptr);
    // Sets the address (empty: none); the text stays as it is.
    void SetLink(const QString &address);
    QString LinkAddress;
    std::function<void(const QString &)> OnOpen;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The drop-down of "Save to files": the algorithms to write.
class TfrmPopupChooseHash : public QWidget
{
public:
    explicit TfrmPopupChooseHash(QWidget *parent = nullptr);
    QListWidget *chklbHashesToSave = nullptr;
    QPushButton *btnConfirmSaveToFiles = nullptr;
    std::function<void()> OnConfirmSelection;
    int CheckedCount() const { return FCheckedCount; }
    // Items ticked now, by position.
    QList<int> CheckedItems() const;
    void Fill(const QStringList &names);
    void btnConfirmSaveToFilesClick();

private:
    int FCheckedCount = 0;
};

class TformHashes : public QWidget
{
public:
    // Arguments as the process got them (argument 1 is "-TLHash").
    explicit TformHashes(const QStringList &Arguments, QWidget *parent = nullptr);
    ~TformHashes() override;

    // ---- Settings page ------------------------------------------------------
    QStackedWidget *pages = nullptr;
    QWidget *pageSettings = nullptr;
    QWidget *pageResults = nullptr;
    QTreeWidget *lvInput = nullptr;
    QPushButton *btnAddFile = nullptr;
    QPushButton *btnAddFolder = nullptr;
    QPushButton *btnRemoveItems = nullptr;
    QCheckBox *chkRecursiveInFolders = nullptr;
    QCheckBox *chkVirusTotal = nullptr;
    std::array<QCheckBox *, kHashAlgoCount> chkAlgo{};
    QPushButton *btnComputeHashes = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    // ---- Results page -------------------------------------------------------
    QTreeView *VTV = nullptr;
    THashResultsModel *Model = nullptr;
    QWidget *pnlFolderListingProgress = nullptr;
    QLabel *lblFolderListing = nullptr;
    QLabel *lblStatus = nullptr; // how many files could not be read
    QPushButton *btnCancelBack = nullptr;
    QToolButton *btnSaveFiles = nullptr;
    QPushButton *btnSaveCSV = nullptr;
    QPushButton *btnHelp2 = nullptr;
    QMenu *popupCopyToClipboard = nullptr;
    QMenu *mnuSaveFiles = nullptr;
    TfrmPopupChooseHash *frmPopupChooseHash = nullptr;
    QPushButton *btnVTChangeAPIKey = nullptr;

    // ---- VirusTotal panes (below the results) ---------------------------------
    QSplitter *splitResults = nullptr;
    QWidget *pnlVirusTotal = nullptr;
    QGroupBox *pnlVTSummary = nullptr;
    QGroupBox *pnlVTReport = nullptr;
    QLabel *lblVTNumberOfFilesSubmitted = nullptr;
    QLabel *lblVTNumberOfReports = nullptr;
    QLabel *lblVTNbrPositives = nullptr;
    QLabel *lblVTUnknownFiles = nullptr;
    QLabel *lblVTReportSelectOneFile = nullptr;
    QLabel *lblVTReportFileName = nullptr;
    QLabel *lblVTReportScanResult = nullptr;
    TVTLinkLabel *lblVTReportUrl = nullptr;
    QPushButton *btnSubmitToVT = nullptr;
    TfrmVirusTotalKey *frmVirusTotalKey = nullptr;
    // The five state pictures of the "VirusTotal" column.
    QList<QPixmap> VTImages;

    // ---- State --------------------------------------------------------------
    QList<THashInput *> HashList;
    bool Cancel = false;
    int SortedColumn = 0;
    bool SortDescending = false;
    // The user's own VirusTotal key; empty when none.
    QString VTAPIKey;
    // The VirusTotal look-up of the current results.
    bool bVirusTotalFetched = false;
    int32_t iVTNbrSubmission = 0;
    int32_t iVTNbrReported = 0;
    int32_t iVTNbrPositive = 0;
    int32_t iVTNbrScans = 0;
    int32_t iVTNbrOfUnk = 0;
    // How long a VirusTotal request may stay without any activity.
    int VTTimeoutMs = 30000;
    // A VirusTotal request is under way (look-up or upload).
    bool VTBusy() const;
    THashThread *HashThread() const { return FHashThread; }
    // The worker's end has been seen (sorting works from then on).
    bool WorkEnded() const { return FWorkEnded; }
    // The input list is being listed (the window is pumping events).
    bool Listing() const { return FListing; }

    // ---- Interface ----------------------------------------------------------
    void LoadFromIni();
    void SaveToIni();
    void AddFile(const QString &FileName);
    void AddFolder(const QString &FolderName);
    // The input hand-over: argument 2 (a file, a folder or our list file).
    void TakeArguments();
    void btnAddFileClick();
    void btnAddFolderClick();
    void btnRemoveItemsClick();
    void btnComputeHashesClick();
    void btnCancelClick();
    void btnCancelBackClick();
    void btnHelpClick();
    void btnSaveFilesClick();
    void btnSaveCSVClick();
    void Clear();
    // The selected files, in display order, each once (a child row stands for its file).
    QList<THashInput *> GetVTVLevel1SortedSelection() const;
    void PrefillPopupMenuClipboard();
    void popupCopyToClipboardInitPopup();
    void FormPopupMenuBeforePopup();
    void VTVHeaderClick(int column);

    // ---- VirusTotal ------------------------------------------------------------
    void chkVirusTotalClick();
    void btnVTChangeAPIKeyClick();
    void btnSubmitToVTClick();
    void VTPOSTCallback(void *Sender, uint32_t Done, uint32_t TotalToDo);
    void ClearVirusTotalReportPanes();
    void FillVirusTotalReportPane();
    void FillVirusTotalReportForSelection();
    // The service's web address, for the guessed report link.
    static QString VTWebAddress();
    // The path of the input row (folder + name).
    QString InputRowPath(int row) const;

    // ---- Seams: how the window reaches the world outside ---------------------
    // Files chosen for "Add files"; a folder for "Add folder" (empty: none).
    std::function<QStringList()> AskOpenFiles;
    std::function<QString()> AskFolder;
    // The base path of the checksum files (proposed name given); empty: cancelled.
    std::function<QString(const QString &ProposedName)> AskChecksumBase;
    // The table's path and its type (0 comma, 1 TAB); empty: cancelled.
    std::function<QString(int &TypeIndex)> AskTablePath;
    std::function<void()> OnBeep;
    std::function<void(const QUrl &)> OnOpenUrl;
    // Called once the first result row is shown (start-up measurements).
    std::function<void()> OnFirstResultRow;
    // Runs the key dialog modally and answers its result (tests script it).
    std::function<int(TfrmVirusTotalKey &)> RunKeyDialog;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildSettingsPage();
    void BuildResultsPage();
    void ComputeHashes();
    bool ListFolderInto(const QString &folder, QStringList &files);
    void ListContentProgress(const QString &CurrentFolder, bool &Abort);
    void OnHashThreadTerminate();
    void ReleaseThread(THashThread *thread);
    void UpdateComputeEnabled();
    void UpdateStatusLine();
    void ShowSettingsPage();
    void SaveChecksumFiles(const QList<int> &items);
    // Writes an export whole through the safe writer; a failure is told with
    // the file and the system's reason, and an old file there stays as it was.
    bool WriteExport(const QString &path, const QByteArray &bytes);
    void SortHashList();
    void BuildVirusTotalPanes(QWidget *parent);
    void StartVirusTotalLookup();
    void SendNextVTBatch();
    void ApplyVTAnswers(const QVector<VTObject> &answers);
    void EndVirusTotalLookup(int32_t failStatus, const QString &error);
    void StopVirusTotal();
    void UpdateVTControls();
    // Shows why a request failed (204 rate limit, 403 key, 0 unreachable).
    void ReportVTFailure(int32_t status, const QString &error);

    QStringList FArguments;
    QHash<int, QPixmap> FInputIcons;
    THashThread *FHashThread = nullptr;
    bool FWorkEnded = false;
    bool FListing = false;
    bool FCloseWhenListed = false;
    bool FFirstRowReported = false;
    QElapsedTimer FLastTickProgress;
    // Entries a worker still running after a cancel may touch: released with it.
    QList<std::pair<THashThread *, QList<THashInput *>>> FRetired;
    // The request under way (look-up or upload) and the MD5 values still to
    // ask, in batches.
    TVTExchange *FVTExchange = nullptr;
    QList<QStringList> FVTBatches;
    bool FVTLookingUp = false;
    bool FVTAnswered = false;
    QTimer *FVTVChangeTimer = nullptr;
};

// The "-TLHash" process: the hash window until it closes. Prepare, when
// given, sees the window before it shows (start-up measurements).
int RunHashProcess(const QStringList &Arguments, const std::function<void(TformHashes &)> &Prepare = {});
// The files of the results that have their values.
int HashedRowCount(const TformHashes &Form);
