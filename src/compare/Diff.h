// The sequence diff engine (O(NP), searched from both ends, sub-problems on
// an explicit stack) and the facade the compare tools use.
#pragma once

#include "compare/DiffTypes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Why a run produced no result (besides cancellation).
enum class TDiffError : quint8
{
    None,
    TooLarge, // a sequence exceeds the element limit
};

class TNPDiff : public QObject
{
    Q_OBJECT
public:
    explicit TNPDiff(QObject *parent = nullptr);

    // Lists of line keys, positions 0-based. The lists are borrowed for the
    // run only.
    bool Execute(const QList<quint32> &List1, const QList<quint32> &List2);
    // Strings compared code unit by code unit, positions 1-based.
    bool Execute(const QString &Str1, const QString &Str2, bool IgnoreCase);

    int GetCompareCount() const { return int(FCompareList.size()); }
    int Count() const { return GetCompareCount(); }
    TCompareRec GetCompare(int Index) const; // index failure outside 0..Count-1
    TCompareRec Compares(int Index) const { return GetCompare(Index); }
    const std::vector<TCompareRec> &CompareList() const { return FCompareList; }
    TDiffStats DiffStats() const { return FDiffStats; }
    bool Cancelled() const { return FCancelled; }

    void Cancel() { FCancelled = true; }
    void Clear();

    // Called every 1024 search steps of a sub-problem: the host lets its
    // user interface breathe there, and may Cancel.
    void SetYieldHandler(std::function<void()> handler) { FOnYield = std::move(handler); }

    // Keys can collide: two different lines may share one. After a list run,
    // every matched pair is checked against the real elements; a pair the
    // check calls different becomes a modification. Returns the number of
    // records turned.
    int VerifyMatches(const std::function<bool(int index1, int index2)> &elementsEqual);

    TDiffError LastError() const { return FLastError; }
    // The element limit per sequence; lowered by tests only.
    void SetElementLimit(qint32 limit) { FElementLimit = limit; }
    qint32 ElementLimit() const { return FElementLimit; }

private:
    void PushDiff(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2);
    bool PopDiff();
    void InitDiagArrays(qint32 len1, qint32 len2);
    void ExtendDiagArrays(qint32 L, qint32 n, qint32 m);
    void DiffInt(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2);
    void DiffChr(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2);
    // Records the change (or the matches up to it) of either variant.
    void AddChange(qint32 offset1, qint32 range, TChangeKind ChangeKind);
    void SetValue1(TCompareRec &rec, qint32 index) const;
    void SetValue2(TCompareRec &rec, qint32 index) const;
    // Clears the error and cancel state; false (with TooLarge) past the limit.
    bool WithinLimit(qsizetype len1, qsizetype len2);
    // The run over the inputs set up by Execute; positions start at start.
    bool Run(qint32 start, qint32 len1, qint32 len2);
    bool CompareChr(char16_t ch1, char16_t ch2) const;

    // The bidirectional search of one sub-problem; the forward and backward
    // snakes are its two inner steps.
    template <typename Seq> void Search(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2, Seq &seq);
    // The search with the shorter sequence first (swapped: sequence 2).
    template <bool swapped, typename Seq>
    void SearchOriented(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2, Seq &seq);
    bool Yield(qint32 p);

    std::vector<TCompareRec> FCompareList;
    std::vector<TDiffVars> FDiffList;
    bool FCancelled = false;
    bool FExecuting = false;
    bool FCompareInts = false;
    std::vector<qint32> DiagBufferF;
    std::vector<qint32> DiagBufferB;
    qint32 *DiagF = nullptr; // re-based per sub-problem, indexed by diagonal
    qint32 *DiagB = nullptr;
    TDiffStats FDiffStats;
    bool FIgnoreCase = false;
    TCompareRec FLastCompareRec;
    const quint32 *FList1 = nullptr;
    const quint32 *FList2 = nullptr;
    qint32 FCount1 = 0;
    qint32 FCount2 = 0;
    QString FStr1;
    QString FStr2;
    std::function<void()> FOnYield;
    TDiffError FLastError = TDiffError::None;
    qint32 FElementLimit = MAX_DIAGONAL - 1;

    friend struct TNPDiffTestAccess;
};

// The facade every caller uses. One engine serves both algorithm values: the
// second engine is never asked for, so the selector only records the choice.
class TDiff : public QObject
{
    Q_OBJECT
public:
    explicit TDiff(QObject *parent = nullptr);

    // True when the run took place, also when it was cancelled (see
    // Cancelled). False when a run is in progress already, or when a
    // sequence is too large (ErrorText then says so).
    bool Execute(const QString &Str1, const QString &Str2, TDiffAlgorithm aDiffAlgorithm, bool IgnoreCase);
    bool Execute(const QList<quint32> &List1, const QList<quint32> &List2, TDiffAlgorithm aDiffAlgorithm);

    int GetCompareCount() const { return Engine().GetCompareCount(); }
    int Count() const { return GetCompareCount(); }
    TCompareRec GetCompare(int Index) const { return Engine().GetCompare(Index); }
    TCompareRec Compares(int Index) const { return GetCompare(Index); }
    TDiffStats GetDiffStats() const { return Engine().DiffStats(); }
    TDiffStats DiffStats() const { return GetDiffStats(); }
    void Clear() { Engine().Clear(); }
    void Cancel();
    bool Cancelled() const { return FCancelled; }
    TDiffAlgorithm DiffAlgorithm() const { return FDiffAlgorithm; }
    void SetDiffAlgorithm(TDiffAlgorithm a) { FDiffAlgorithm = a; }

    void SetYieldHandler(std::function<void()> handler) { FDiff_NP->SetYieldHandler(std::move(handler)); }
    int VerifyMatches(const std::function<bool(int index1, int index2)> &elementsEqual)
    {
        return Engine().VerifyMatches(elementsEqual);
    }
    TDiffError LastError() const { return Engine().LastError(); }
    // The text for the user when the last run failed; empty otherwise.
    QString ErrorText() const;
    void SetElementLimit(qint32 limit) { FDiff_NP->SetElementLimit(limit); }

private:
    TNPDiff &Engine() const { return *FDiff_NP; }

    bool FCancelled = false;
    bool FExecuting = false;
    TDiffAlgorithm FDiffAlgorithm = algNP;
    TNPDiff *FDiff_NP = nullptr;
};
