#include "compare/Diff.h"

#include "platform/lang/TLLanguage.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>

namespace {

// A diagonal not reached yet; far enough from the limits that one step
// cannot overflow.
constexpr qint32 kUnreached = -0x3FFFFFFF;

// Element access for the two variants, positions as the variant counts them.
struct IntSeq
{
    const quint32 *a;
    const quint32 *b;
    bool Equal(qint32 i, qint32 j) const { return a[i] == b[j]; }
};

// Leaves the executing state and gives the buffers back on every way out.
struct RunGuard
{
    bool &executing;
    std::vector<qint32> &bufF;
    std::vector<qint32> &bufB;
    ~RunGuard()
    {
        std::vector<qint32>().swap(bufF);
        std::vector<qint32>().swap(bufB);
        executing = false;
    }
};

} // namespace

TNPDiff::TNPDiff(QObject *parent) : QObject(parent)
{
    Clear();
}

TCompareRec TNPDiff::GetCompare(int Index) const
{
    if (Index < 0 || Index >= GetCompareCount())
        throw std::out_of_range("compare record index out of range");
    return FCompareList[size_t(Index)];
}

void TNPDiff::Clear()
{
    std::vector<TCompareRec>().swap(FCompareList);
    FLastCompareRec = TCompareRec();
    FLastCompareRec.Kind = ckNone;
    FLastCompareRec.oldIndex1 = -1;
    FLastCompareRec.oldIndex2 = -1;
    FDiffStats = TDiffStats();
}

bool TNPDiff::Execute(const QList<quint32> &List1, const QList<quint32> &List2)
{
    if (FExecuting)
        return false;
    if (!WithinLimit(List1.size(), List2.size()))
        return false;
    FList1 = List1.constData();
    FList2 = List2.constData();
    FCount1 = qint32(List1.size());
    FCount2 = qint32(List2.size());
    FCompareInts = true;
    const bool done = Run(0, FCount1, FCount2);
    FList1 = FList2 = nullptr;
    return done;
}

bool TNPDiff::Execute(const QString &Str1, const QString &Str2, bool IgnoreCase)
{
    if (FExecuting)
        return false;
    if (!WithinLimit(Str1.size(), Str2.size()))
        return false;
    FIgnoreCase = IgnoreCase;
    FStr1 = Str1;
    FStr2 = Str2;
    FCompareInts = false;
    return Run(1, qint32(Str1.size()), qint32(Str2.size()));
}

bool TNPDiff::WithinLimit(qsizetype len1, qsizetype len2)
{
    FCancelled = false;
    FLastError = TDiffError::None;
    if (len1 <= FElementLimit && len2 <= FElementLimit)
        return true;
    // Beyond the limit the diagonal indexes (and the 32-bit positions of
    // the records) would overflow: refuse with a reason, not a crash.
    Clear();
    FLastError = TDiffError::TooLarge;
    return false;
}

bool TNPDiff::Run(qint32 start, qint32 len1, qint32 len2)
{
    FExecuting = true;
    RunGuard guard{FExecuting, DiagBufferF, DiagBufferB};
    Clear();
    FCompareList.reserve(size_t(len1) + size_t(len2));
    FDiffList.clear();
    FDiffList.reserve(1024);
    DiagBufferF.resize(size_t(len1) + size_t(len2) + 3);
    DiagBufferB.resize(size_t(len1) + size_t(len2) + 3);

    PushDiff(start, start, len1, len2);
    while (PopDiff()) {
    }
    std::vector<qint32>().swap(DiagBufferF);
    std::vector<qint32>().swap(DiagBufferB);

    if (FCancelled) {
        Clear();
        return false;
    }
    // A deletion folded with an addition of the same value is a match. (For
    // strings that is the exact code unit, also when case is ignored: the
    // markup shows letters that differ only in case as changed.)
    for (size_t i = 1; i < FCompareList.size(); ++i) {
        TCompareRec &rec = FCompareList[i];
        const bool same = FCompareInts ? rec.int1 == rec.int2 : rec.chr1 == rec.chr2;
        if (rec.Kind == ckModify && same) {
            rec.Kind = ckNone;
            --FDiffStats.modifies;
            ++FDiffStats.matches;
        }
    }
    // The matches after the last change.
    const qint32 r = FLastCompareRec.oldIndex1;
    AddChange(r, (len1 - 1 + start) - r, ckNone);
    return true;
}

int TNPDiff::VerifyMatches(const std::function<bool(int index1, int index2)> &elementsEqual)
{
    if (FExecuting || !FCompareInts || !elementsEqual)
        return 0;
    int turned = 0;
    for (TCompareRec &rec : FCompareList) {
        if (rec.Kind != ckNone || elementsEqual(rec.oldIndex1, rec.oldIndex2))
            continue;
        rec.Kind = ckModify;
        --FDiffStats.matches;
        ++FDiffStats.modifies;
        ++turned;
    }
    return turned;
}

void TNPDiff::PushDiff(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2)
{
    Q_ASSERT(len1 >= 0 && len2 >= 0);
    FDiffList.push_back(TDiffVars{offset1, offset2, len1, len2});
}

bool TNPDiff::PopDiff()
{
    if (FDiffList.empty())
        return false;
    // Taking the entry off before working it keeps the order: what the work
    // pushes lies above and is taken next.
    const TDiffVars v = FDiffList.back();
    FDiffList.pop_back();
    if (FCompareInts)
        DiffInt(v.offset1, v.offset2, v.len1, v.len2);
    else
        DiffChr(v.offset1, v.offset2, v.len1, v.len2);
    return true;
}

void TNPDiff::InitDiagArrays(qint32 len1, qint32 len2)
{
    // The search runs with the shorter sequence first (n <= m). Diagonal
    // k = y - x lies in -n .. m; its neighbours one further out are read as
    // unreached, so the arrays span -(n + 1) .. m + 1 around slot n + 1.
    // Level 0 reads the band -1 .. delta + 1; every later level reaches one
    // diagonal further out on each side, set when it starts (ExtendDiagArrays):
    // a sub-problem pays for the diagonals it searches, not for its length.
    const qint32 n = std::min(len1, len2), m = std::max(len1, len2);
    DiagF = DiagBufferF.data() + n + 1;
    DiagB = DiagBufferB.data() + n + 1;
    std::fill(DiagF - 1, DiagF + (m - n) + 2, kUnreached);
    std::fill(DiagB - 1, DiagB + (m - n) + 2, kUnreached);
    // The point before both first elements, reached for free on diagonal 0.
    DiagF[1] = -1;
    DiagB[1] = -1;
}

void TNPDiff::ExtendDiagArrays(qint32 L, qint32 n, qint32 m)
{
    if (-L - 1 >= -(n + 1))
        DiagF[-L - 1] = DiagB[-L - 1] = kUnreached;
    if ((m - n) + L + 1 <= m + 1)
        DiagF[(m - n) + L + 1] = DiagB[(m - n) + L + 1] = kUnreached;
}

bool TNPDiff::Yield(qint32 p)
{
    if (p % 1024 != 1023)
        return false;
    if (FOnYield)
        FOnYield();
    return FCancelled;
}

namespace {

// One direction of the search over a sub-problem in its own coordinates:
// n <= m elements, positions from 0, diagonal k = y - x, Diag[k] the furthest
// y reached on k (the last element consumed; -1 before the first).
//
// The cost counted is not the edit distance but the number of elements of the
// shorter sequence left unmatched ("deletions"): every full path has at least
// delta = m - n more insertions than that, so a path far from the straight
// line costs nothing extra unless it has to come back. A diagonal outside
// 0 .. delta needs its distance to that band in deletions from one of the
// two directions; each direction bears half of it, so that what the forward
// search has spent plus what the backward search has spent at any point of a
// path always adds up to twice the path's deletions. Level L of a direction
// reaches, on diagonal k, the furthest point with at most
// (L - over(k) + under(k)) / 2 deletions, where over and under are the
// distances above delta and below 0 (mirrored for the backward direction).
// A level only touches the diagonals whose budget grows; each reads its
// neighbours at exactly the budgets the step needs.
template <typename Eq, typename Reached>
void SearchLevel(qint32 L, qint32 *Diag, qint32 n, qint32 m, Eq eq, Reached reached)
{
    const qint32 delta = m - n;
    auto step = [&](qint32 k) __attribute__((always_inline))
    {
        // An insertion from k - 1 (same budget) or a deletion from k + 1 (one
        // less), whichever goes further and stays inside the grid; never
        // behind what the smaller budget reached. Unreached diagonals hold a
        // value far below -1 and lose every comparison.
        const qint32 ins = Diag[k - 1] + 1, del = Diag[k + 1];
        qint32 y = Diag[k];
        y = std::max(y, ins <= m - 1 ? ins : kUnreached);
        y = std::max(y, del <= n - 1 + k ? del : kUnreached);
        if (y < -1)
            return;
        qint32 x = y - k;
        while (x + 1 < n && y + 1 < m && eq(x + 1, y + 1)) {
            ++x;
            ++y;
        }
        Diag[k] = y;
        reached(k);
    };
    if ((L & 1) == 0) {
        for (qint32 k = 0; k <= delta; ++k)
            step(k);
        if (L == 0 && delta == 0)
            Diag[1] = kUnreached; // the seed served its one use
    }
    for (qint32 j = (L & 1) ? 1 : 2; j <= L; j += 2) {
        if (delta + j <= m)
            step(delta + j);
        if (-j >= -n)
            step(-j);
    }
}

} // namespace

// Both directions advance level by level in turn (forward L, backward L).
// Where the two meet on a diagonal a path through the meeting point costs at
// most the sum of what both spent, and the first level at which they meet
// cannot be beaten: the split lies on a shortest path. Of all meetings of
// that level the one nearest the middle is taken, so that sub-problems shrink
// by halves (a long run of insertions meets on every diagonal at once).
template <typename Seq> void TNPDiff::Search(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2, Seq &seq)
{
    if (len1 > len2)
        SearchOriented<true>(offset1, offset2, len1, len2, seq);
    else
        SearchOriented<false>(offset1, offset2, len1, len2, seq);
}

template <bool swapped, typename Seq>
void TNPDiff::SearchOriented(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2, Seq &seq)
{
    const qint32 n = swapped ? len2 : len1, m = swapped ? len1 : len2;
    InitDiagArrays(len1, len2);

    auto fwd = [&](qint32 i, qint32 j) {
        if constexpr (swapped)
            return seq.Equal(offset1 + j, offset2 + i);
        else
            return seq.Equal(offset1 + i, offset2 + j);
    };
    auto bwd = [&](qint32 i, qint32 j) { return fwd(n - 1 - i, m - 1 - j); };
    const qint32 delta = m - n;

    qint32 bestX = -1, bestY = -1;
    qint64 bestScore = -1;
    auto consider = [&](qint32 cx, qint32 cy) {
        // A split that leaves the whole problem on one side gains nothing.
        if ((cx == 0 && cy == 0) || (cx == n && cy == m))
            return;
        const qint64 score = qAbs(2 * (qint64(cx) + cy) - (qint64(n) + m));
        // Between equals, the one with more insertions before it: of two
        // lines that swapped places, the added one comes first.
        if (bestScore < 0 || score < bestScore || (score == bestScore && cy - cx > bestY - bestX)) {
            bestScore = score;
            bestX = cx;
            bestY = cy;
        }
    };
    // Forward reached y on k, backward reached yb on delta - k: they meet
    // when together they cover the m elements of the longer sequence.
    auto metF = [&](qint32 k) {
        const qint32 yb = DiagB[delta - k];
        if (yb != kUnreached && DiagF[k] + yb >= m - 2)
            consider(DiagF[k] - k + 1, DiagF[k] + 1);
    };
    auto metB = [&](qint32 kb) {
        const qint32 yf = DiagF[delta - kb];
        if (yf != kUnreached && DiagB[kb] + yf >= m - 2)
            consider(n - 1 - (DiagB[kb] - kb), m - 1 - DiagB[kb]);
    };

    for (qint32 L = 0;; ++L) {
        if (Yield(L))
            return;
        if (L > n + m + 2) {
            // Cannot happen: the two searches meet by level n + m. Should it
            // ever, the plain replacement is still a true alignment.
            AddChange(offset1, len1, ckDelete);
            AddChange(offset1, len2, ckAdd);
            return;
        }
        if (L > 0)
            ExtendDiagArrays(L, n, m);
        SearchLevel(L, DiagF, n, m, fwd, metF);
        if (bestScore < 0)
            SearchLevel(L, DiagB, n, m, bwd, metB);
        if (bestScore >= 0)
            break;
    }
    const qint32 x = swapped ? bestY : bestX;
    const qint32 y = swapped ? bestX : bestY;
    PushDiff(offset1 + x, offset2 + y, len1 - x, len2 - y);
    PushDiff(offset1, offset2, x, y);
}

namespace {

struct ChrSeq
{
    const char16_t *a; // 1-based positions
    const char16_t *b;
    const TNPDiff *engine;
    bool (*compare)(const TNPDiff *, char16_t, char16_t);
    bool Equal(qint32 i, qint32 j) const { return compare(engine, a[i - 1], b[j - 1]); }
};

} // namespace

void TNPDiff::DiffInt(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2)
{
    if (offset1 + len1 > FCount1)
        len1 = FCount1 - offset1;
    if (offset2 + len2 > FCount2)
        len2 = FCount2 - offset2;
    while (len1 > 0 && len2 > 0 && FList1[offset1] == FList2[offset2]) {
        ++offset1;
        ++offset2;
        --len1;
        --len2;
    }
    while (len1 > 0 && len2 > 0 && FList1[offset1 + len1 - 1] == FList2[offset2 + len2 - 1]) {
        --len1;
        --len2;
    }
    if (len1 == 0) {
        AddChange(offset1, len2, ckAdd);
    } else if (len2 == 0) {
        AddChange(offset1, len1, ckDelete);
    } else if (len1 == 1 && len2 == 1) {
        AddChange(offset1, 1, ckDelete);
        AddChange(offset1, 1, ckAdd);
    } else {
        IntSeq seq{FList1, FList2};
        Search(offset1, offset2, len1, len2, seq);
    }
}

void TNPDiff::DiffChr(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2)
{
    ChrSeq seq{reinterpret_cast<const char16_t *>(FStr1.constData()),
               reinterpret_cast<const char16_t *>(FStr2.constData()), this,
               [](const TNPDiff *e, char16_t c1, char16_t c2) { return e->CompareChr(c1, c2); }};
    while (len1 > 0 && len2 > 0 && seq.Equal(offset1, offset2)) {
        ++offset1;
        ++offset2;
        --len1;
        --len2;
    }
    while (len1 > 0 && len2 > 0 && seq.Equal(offset1 + len1 - 1, offset2 + len2 - 1)) {
        --len1;
        --len2;
    }
    if (len1 == 0) {
        AddChange(offset1, len2, ckAdd);
    } else if (len2 == 0) {
        AddChange(offset1, len1, ckDelete);
    } else if (len1 == 1 && len2 == 1) {
        AddChange(offset1, 1, ckDelete);
        AddChange(offset1, 1, ckAdd);
    } else {
        Search(offset1, offset2, len1, len2, seq);
    }
}

bool TNPDiff::CompareChr(char16_t ch1, char16_t ch2) const
{
    if (FIgnoreCase)
        return QChar::toLower(char32_t(ch1)) == QChar::toLower(char32_t(ch2));
    return ch1 == ch2;
}

void TNPDiff::SetValue1(TCompareRec &rec, qint32 index) const
{
    if (!FCompareInts)
        rec.chr1 = index >= 1 && index <= FStr1.size() ? char16_t(FStr1.at(index - 1).unicode()) : u'\0';
    else if (index >= 0 && index < FCount1)
        rec.int1 = FList1[index];
}

void TNPDiff::SetValue2(TCompareRec &rec, qint32 index) const
{
    if (!FCompareInts)
        rec.chr2 = index >= 1 && index <= FStr2.size() ? char16_t(FStr2.at(index - 1).unicode()) : u'\0';
    else if (index >= 0 && index < FCount2)
        rec.int2 = FList2[index];
}

void TNPDiff::AddChange(qint32 offset1, qint32 range, TChangeKind ChangeKind)
{
    TCompareRec &R = FLastCompareRec;
    if (!FCompareInts) {
        // Strings count from 1: the record before the first is position 0.
        if (R.oldIndex1 < 0)
            R.oldIndex1 = 0;
        if (R.oldIndex2 < 0)
            R.oldIndex2 = 0;
    }
    auto match = [&] {
        R.Kind = ckNone;
        ++R.oldIndex1;
        ++R.oldIndex2;
        SetValue1(R, R.oldIndex1);
        SetValue2(R, R.oldIndex2);
        FCompareList.push_back(R);
        ++FDiffStats.matches;
    };
    // The first still-unpaired record of the trailing run of `kind`.
    auto firstOfRun = [&](TChangeKind kind) {
        size_t j = FCompareList.size() - 1;
        while (j > 0 && FCompareList[j - 1].Kind == kind)
            --j;
        return j;
    };

    while (R.oldIndex1 < offset1 - 1)
        match();
    for (qint32 i = 0; i < range; ++i) {
        switch (ChangeKind) {
        case ckNone:
            match();
            break;
        case ckAdd:
            if (R.Kind == ckDelete) {
                const size_t j = firstOfRun(ckDelete);
                TCompareRec &rec = FCompareList[j];
                rec.Kind = ckModify;
                --FDiffStats.deletes;
                ++FDiffStats.modifies;
                ++R.oldIndex2;
                rec.oldIndex2 = R.oldIndex2;
                SetValue2(rec, R.oldIndex2);
                if (j == FCompareList.size() - 1)
                    R.Kind = ckModify;
            } else {
                R.Kind = ckAdd;
                if (FCompareInts)
                    R.int1 = 0;
                else
                    R.chr1 = 0;
                ++R.oldIndex2;
                SetValue2(R, R.oldIndex2);
                FCompareList.push_back(R);
                ++FDiffStats.adds;
            }
            break;
        case ckDelete:
            if (R.Kind == ckAdd) {
                const size_t j = firstOfRun(ckAdd);
                TCompareRec &rec = FCompareList[j];
                rec.Kind = ckModify;
                --FDiffStats.adds;
                ++FDiffStats.modifies;
                ++R.oldIndex1;
                rec.oldIndex1 = R.oldIndex1;
                SetValue1(rec, R.oldIndex1);
                if (j == FCompareList.size() - 1)
                    R.Kind = ckModify;
            } else {
                R.Kind = ckDelete;
                if (FCompareInts)
                    R.int2 = 0;
                else
                    R.chr2 = 0;
                ++R.oldIndex1;
                SetValue1(R, R.oldIndex1);
                FCompareList.push_back(R);
                ++FDiffStats.deletes;
            }
            break;
        case ckModify:
            break;
        }
    }
}

// ---------------------------------------------------------------------------

TDiff::TDiff(QObject *parent) : QObject(parent), FDiff_NP(new TNPDiff(this)) {}

bool TDiff::Execute(const QString &Str1, const QString &Str2, TDiffAlgorithm aDiffAlgorithm, bool IgnoreCase)
{
    if (FExecuting)
        return false;
    FCancelled = false;
    FExecuting = true;
    FDiffAlgorithm = aDiffAlgorithm;
    struct Reset
    {
        bool &f;
        ~Reset() { f = false; }
    } reset{FExecuting};
    Engine().Execute(Str1, Str2, IgnoreCase);
    return Engine().LastError() == TDiffError::None;
}

bool TDiff::Execute(const QList<quint32> &List1, const QList<quint32> &List2, TDiffAlgorithm aDiffAlgorithm)
{
    if (FExecuting)
        return false;
    FCancelled = false;
    FExecuting = true;
    FDiffAlgorithm = aDiffAlgorithm;
    struct Reset
    {
        bool &f;
        ~Reset() { f = false; }
    } reset{FExecuting};
    Engine().Execute(List1, List2);
    return Engine().LastError() == TDiffError::None;
}

void TDiff::Cancel()
{
    FCancelled = true;
    Engine().Cancel();
}

QString TDiff::ErrorText() const
{
    if (Engine().LastError() == TDiffError::TooLarge)
        return TLText("TLDiffErrTooLarge").arg(QLocale().toString(Engine().ElementLimit()));
    return QString();
}
