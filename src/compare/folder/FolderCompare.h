// The folder comparison without its window: listing both trees, pairing
// their items by relative path, classifying each pair, building the record
// tree, the counters and status texts, the display filters and the report.
// It runs on the comparison thread; the frame reads its results afterwards.
#pragma once

#include "compare/folder/FolderDiffTypes.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace TLFolderDiff {

// What decides a comparison (the display filters are separate).
struct TFolderCompareOptions
{
    bool IgnoreNameCase = true;
    bool Recursive = true;
    bool IgnoreDate = true;
    bool IgnoreContent = true;
    bool IgnoreReparse = true;
    bool IgnoreHardLinks = true;
    bool IgnoreOnlineOnly = true;
    bool IncludeHidden = false; // dot-files and dot-folders listed too
    QString Mask = QStringLiteral("*");
    QString MaskExclude;
};

struct TFolderDisplayFilters
{
    bool ShowDiffOnBoth = true;
    bool ShowDiffOnLeft = true;
    bool ShowDiffOnRight = true;
    bool ShowSimilar = true;
};

// Result of comparing two files' contents.
enum class TContentResult : uint8_t { Same, Different, Failed };
// Compares the contents of two files; tests hand in slow or failing ones.
using TContentComparer = std::function<TContentResult(const QString &path1, const QString &path2)>;
// The comparer the program uses: byte by byte, stops at the first difference.
TContentResult CompareFileContents(const QString &path1, const QString &path2);
// The same, asking KeepGoing before every block read (it may wait); false
// from it ends the comparison as Failed.
TContentResult CompareFileContents(const QString &path1, const QString &path2, const std::function<bool()> &KeepGoing);

// Shared between the comparison thread and the window: the counts the
// progress dialog shows, the abort flag and the pause gate.
class TFolderCompareControl
{
public:
    TFolderCompareControl();
    std::atomic<int> NumberItemsToCompare{0};
    std::atomic<int> NumberItemsCompared{0};
    std::atomic<bool> Aborted{false};

    void SetPaused(bool paused);
    bool Paused() const;
    // Called by the thread at every item: waits while paused; true when aborted.
    bool CheckPoint();
    // Wakes a paused thread (for abort).
    void WakeAll();

private:
    struct TGate;
    std::shared_ptr<TGate> FGate;
};

class TFolderCompare
{
public:
    TFolderCompare();
    ~TFolderCompare();

    TFolderCompareOptions Options;
    // CompareFileContents unless a test sets another. Called from several
    // threads at once: pairs are classified in parallel.
    TContentComparer ContentComparer;

    // Lists, pairs, classifies and builds the tree (the comparison thread's
    // whole work). False when aborted (results dropped).
    bool Run(const QString &FolderPath1, const QString &FolderPath2, TFolderCompareControl &Control);
    // Drops every listing and record.
    void Clear();

    // Counters over the records (esUnk not counted) and the four status texts
    // in display order: left only, modified, right only, totals.
    void ComputeCounters();
    QStringList StatusTexts() const;
    // The focused row's status line ("- text " per part).
    static QString StatusLine(const TFolderDiffItem &Item);
    // Sets every record's IsVisible from the filters.
    void SetItemsVisibility(const TFolderDisplayFilters &Filters);

    // The report: header lines with Now in local time and its "+HHMM" offset,
    // an empty line, one line per record; CR LF after every line. Save
    // returns false with the system's reason in *ErrorText.
    QByteArray BuildReport(const QDateTime &Now) const;
    bool SaveDiffReport(const QString &FileName, QString *ErrorText = nullptr) const;

    // Results. Items of each side, all depths, sorted by key.
    std::vector<std::unique_ptr<TFolderItem>> FFolderItems1, FFolderItems2;
    // Every record, all depths, folders first then by name (case-blind).
    std::vector<std::unique_ptr<TFolderDiffItem>> FFolderDiffItems;
    // The top-level records in display order.
    std::vector<TFolderDiffItem *> TopLevelItems;
    QString FFolderPath1, FFolderPath2;

    // Counters.
    uint32_t ItemsModified = 0, ItemsRightOnly = 0, ItemsLeftOnly = 0;
    uint32_t Folders1 = 0, Files1 = 0, Folders2 = 0, Files2 = 0;
    int64_t TotSize1 = 0, TotSize2 = 0;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace TLFolderDiff
