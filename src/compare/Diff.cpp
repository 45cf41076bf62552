#include "compare/Diff.h"

#include "platform/lang/TLLanguage.h"

#include <QLocale>

#include <stdexcept>

namespace {

// Element access for the two variants, positions as the variant counts them.
struct IntSeq {
    const quint32 *a;
    const quint32 *b;
    bool Equal(qint32 i, qint32 j) const { return a[i] == b[j]; }
};

// Leaves the executing state and gives the buffers back on every way out.
struct RunGuard {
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
    DiagBufferF.resize(size_t(len1) + size_t(len2) + 5);
    DiagBufferB.resize(size_t(len1) + size_t(len2) + 5);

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
    // Diagonal k (x - y), -(D+1) .. D+1 with D at most (len1 + len2 + 1) / 2,
    // falls on slot k + (len1 + len2) / 2 + 2. Only the two seeds are set:
    // every later read is of a diagonal written in the previous round.
    const size_t mid = (size_t(len1) + size_t(len2)) / 2 + 2;
    DiagF = DiagBufferF.data() + mid;
    DiagB = DiagBufferB.data() + mid;
    DiagF[1] = 0;
    DiagB[1] = 0;
}

bool TNPDiff::Yield(qint32 p)
{
    if (p % 1024 != 1023)
        return false;
    if (FOnYield)
        FOnYield();
    return FCancelled;
}

// The middle of a shortest edit path, searched from both ends in rounds of
// growing cost D: forward from the start, backward from the end (x counted
// from the end there). The two meet on a diagonal; the problem is split at
// the meeting point and both halves are pushed, the left one last so that
// records come out in sequence order. Splitting only where the two costs add
// up to the round's bound keeps the result minimal.
template<typename Seq>
void TNPDiff::Search(qint32 offset1, qint32 offset2, qint32 len1, qint32 len2, Seq &seq)
{
    const qint32 n = len1, m = len2;
    const qint32 delta = n - m;
    const bool odd = (delta & 1) != 0;
    InitDiagArrays(len1, len2);

    auto split = [&](qint32 x, qint32 y) {
        PushDiff(offset1 + x, offset2 + y, n - x, m - y);
        PushDiff(offset1, offset2, x, y);
    };

    for (qint32 p = 0;; ++p) {
        if (Yield(p))
            return;
        const qint32 d = p;
        // Backward round d (against the forward round d - 1 when delta is odd).
        for (qint32 k = -d; k <= d; k += 2) {
            qint32 x = (k == -d || (k != d && DiagB[k - 1] < DiagB[k + 1])) ? DiagB[k + 1] : DiagB[k - 1] + 1;
            qint32 y = x - k;
            while (x < n && y < m && seq.Equal(offset1 + n - 1 - x, offset2 + m - 1 - y)) {
                ++x;
                ++y;
            }
            DiagB[k] = x;
            const qint32 kf = delta - k;
            if (odd && d >= 1 && kf >= -(d - 1) && kf <= d - 1 && DiagF[kf] + x >= n) {
                split(n - x, m - y);
                return;
            }
        }
        // Forward round d (against the backward round d when delta is even).
        for (qint32 k = -d; k <= d; k += 2) {
            qint32 x = (k == -d || (k != d && DiagF[k - 1] < DiagF[k + 1])) ? DiagF[k + 1] : DiagF[k - 1] + 1;
            qint32 y = x - k;
            while (x < n && y < m && seq.Equal(offset1 + x, offset2 + y)) {
                ++x;
                ++y;
            }
            DiagF[k] = x;
            const qint32 kb = delta - k;
            if (!odd && kb >= -d && kb <= d && x + DiagB[kb] >= n) {
                split(x, y);
                return;
            }
        }
    }
}

namespace {

struct ChrSeq {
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

TDiff::TDiff(QObject *parent) : QObject(parent), FDiff_NP(new TNPDiff(this))
{
}

bool TDiff::Execute(const QString &Str1, const QString &Str2, TDiffAlgorithm aDiffAlgorithm, bool IgnoreCase)
{
    if (FExecuting)
        return false;
    FCancelled = false;
    FExecuting = true;
    FDiffAlgorithm = aDiffAlgorithm;
    struct Reset {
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
    struct Reset {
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
