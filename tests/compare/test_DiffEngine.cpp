// The sequence diff engine: exact alignments for small cases, minimality
// against a plain LCS, the host's yield, cancellation, re-entrance, key
// collisions, the size limit and the changed-line count of GNU diff.
#include "compare/Diff.h"
#include "compare/HashUnit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vector>

// Reaches the engine's running-record step directly.
struct TNPDiffTestAccess
{
    // Sets up the state that AddChange works on, without running a search. The engine gets
    // pointers into the lists, so both lists must outlive its use and stay unchanged.
    static void Prepare(TNPDiff &d, const QList<quint32> &l1, const QList<quint32> &l2)
    {
        d.Clear();
        d.FCompareInts = true;
        d.FList1 = l1.constData();
        d.FList2 = l2.constData();
        d.FCount1 = qint32(l1.size());
        d.FCount2 = qint32(l2.size());
    }
    static void AddChange(TNPDiff &d, qint32 offset1, qint32 range, TChangeKind kind)
    {
        d.AddChange(offset1, range, kind);
    }
};

namespace {

// A flat copy of a compare record whose values have one type for lists and strings, so that
// expected results can be written as plain initializers.
struct Rec
{
    TChangeKind kind;
    int i1;
    int i2;
    quint32 v1;
    quint32 v2;
};

// The strings flag must match the kind of run that filled the engine, because it decides whether
// the characters or the integer keys are read.
std::vector<Rec> Records(const TNPDiff &d, bool strings = false)
{
    std::vector<Rec> out;
    for (const TCompareRec &r : d.CompareList())
        out.push_back(
            {r.Kind, r.oldIndex1, r.oldIndex2, strings ? quint32(r.chr1) : r.int1, strings ? quint32(r.chr2) : r.int2});
    return out;
}

std::string Dump(const std::vector<Rec> &recs)
{
    std::string s;
    for (const Rec &r : recs)
        s += "{" + std::to_string(int(r.kind)) + "," + std::to_string(r.i1) + "," + std::to_string(r.i2) + "," +
             std::to_string(r.v1) + "," + std::to_string(r.v2) + "} ";
    return s;
}

// The order counts as well as the content: two equally short alignments with different records are
// not the same here.
bool SameRecs(const std::vector<Rec> &a, const std::vector<Rec> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].i1 != b[i].i1 || a[i].i2 != b[i].i2 || a[i].v1 != b[i].v1 ||
            a[i].v2 != b[i].v2)
            return false;
    return true;
}

// EXPECT rather than ASSERT, so one failure shows all four counts.
void ExpectStats(const TDiffStats &s, int matches, int adds, int deletes, int modifies)
{
    EXPECT_EQ(s.matches, matches);
    EXPECT_EQ(s.adds, adds);
    EXPECT_EQ(s.deletes, deletes);
    EXPECT_EQ(s.modifies, modifies);
}

// t[i][j] is the length of the longest common subsequence of the first i and first j elements; row
// and column zero stay 0 for empty prefixes. The fewest changes are then n1 + n2 - 2 * Lcs, so
// "ab" and "ba" with an LCS of 1 need 2. Time and memory grow with the product of the lengths,
// which keeps this to small inputs.
int Lcs(const QList<quint32> &a, const QList<quint32> &b)
{
    std::vector<std::vector<int>> t(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

// The records must walk both sequences in order, each element once, with the
// values the sequences hold; base is 0 for lists and 1 for strings.
template <typename At1, typename At2>
void ExpectValidAlignment(const TNPDiff &d, int n1, int n2, int base, At1 at1, At2 at2, const std::string &what)
{
    // The next position expected on each side. Each record that uses an element must name exactly
    // this position, which rules out gaps, repeats and steps backwards.
    int next1 = base, next2 = base;
    TDiffStats counted;
    for (const TCompareRec &r : d.CompareList()) {
        const quint32 v1 = base ? quint32(r.chr1) : r.int1;
        const quint32 v2 = base ? quint32(r.chr2) : r.int2;
        // All kinds but an addition use up one element of sequence 1.
        if (r.Kind != ckAdd) {
            ASSERT_EQ(r.oldIndex1, next1++) << what;
            ASSERT_EQ(v1, at1(r.oldIndex1)) << what;
        } else {
            // An addition names a position already passed in sequence 1 (an
            // unpaired addition after a folded run keeps the one it had).
            ASSERT_LE(r.oldIndex1, std::max(next1 - 1, base ? 0 : -1)) << what;
            // The lower bound stands for the place before the first element: -1 for lists and 0
            // for strings.
            ASSERT_GE(r.oldIndex1, base ? 0 : -1) << what;
            ASSERT_EQ(v1, 0u) << what;
        }
        // All kinds but a deletion use up one element of sequence 2. For a deletion only the empty
        // value is checked, since its index depends on how the run was folded.
        if (r.Kind != ckDelete) {
            ASSERT_EQ(r.oldIndex2, next2++) << what;
            ASSERT_EQ(v2, at2(r.oldIndex2)) << what;
        } else {
            ASSERT_EQ(v2, 0u) << what;
        }
        // A match must hold equal values. A modification isn't required to hold different ones
        // here.
        if (r.Kind == ckNone) {
            ASSERT_EQ(v1, v2) << what;
        }
        (r.Kind == ckNone     ? counted.matches
         : r.Kind == ckAdd    ? counted.adds
         : r.Kind == ckDelete ? counted.deletes
                              : counted.modifies)++;
    }
    // Both walks must have reached the end, so no trailing element may be left out of the records.
    ASSERT_EQ(next1, n1 + base) << what;
    ASSERT_EQ(next2, n2 + base) << what;
    // The engine's own totals must agree with the records it returned.
    const TDiffStats s = d.DiffStats();
    ASSERT_EQ(s.matches, counted.matches) << what;
    ASSERT_EQ(s.adds, counted.adds) << what;
    ASSERT_EQ(s.deletes, counted.deletes) << what;
    ASSERT_EQ(s.modifies, counted.modifies) << what;
}

// Uses the code of each character as a key, so short words can stand for lists in the tests.
QList<quint32> Keys(const char *letters)
{
    QList<quint32> out;
    for (const char *p = letters; *p; ++p)
        out.append(quint32(*p));
    return out;
}

} // namespace

TEST(DiffEngine, ListAlignments)
{
    struct Case
    {
        const char *a;
        const char *b;
        std::vector<Rec> recs;
        TDiffStats stats;
    };
    const quint32 a = 'a', b = 'b', x = 'x', y = 'y', z = 'z', q = 'q';
    // The exact records matter, not just the counts. For "ab" against "ba" the added b and the
    // deleted b stay separate, because the matched a lies between them; in "xyz" against "xqz" the
    // two changes are adjacent and become one modification.
    const Case cases[] = {
        {"", "", {}, {0, 0, 0, 0}},
        {"abc", "abc", {{ckNone, 0, 0, a, a}, {ckNone, 1, 1, b, b}, {ckNone, 2, 2, 'c', 'c'}}, {3, 0, 0, 0}},
        {"", "ab", {{ckAdd, -1, 0, 0, a}, {ckAdd, -1, 1, 0, b}}, {0, 2, 0, 0}},
        {"ab", "", {{ckDelete, 0, -1, a, 0}, {ckDelete, 1, -1, b, 0}}, {0, 0, 2, 0}},
        {"ab", "ba", {{ckAdd, -1, 0, 0, b}, {ckNone, 0, 1, a, a}, {ckDelete, 1, 1, b, 0}}, {1, 1, 1, 0}},
        {"xyz", "xqz", {{ckNone, 0, 0, x, x}, {ckModify, 1, 1, y, q}, {ckNone, 2, 2, z, z}}, {2, 0, 0, 1}},
        // A trailing addition after a common head.
        {"ab", "abq", {{ckNone, 0, 0, a, a}, {ckNone, 1, 1, b, b}, {ckAdd, 1, 2, 0, q}}, {2, 1, 0, 0}},
        // A change at the very start is a modification of the first record.
        {"yab", "qab", {{ckModify, 0, 0, y, q}, {ckNone, 1, 1, a, a}, {ckNone, 2, 2, b, b}}, {2, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        // A new engine for each case, so that no result depends on the one before.
        TNPDiff d;
        const QList<quint32> l1 = Keys(c.a), l2 = Keys(c.b);
        ASSERT_TRUE(d.Execute(l1, l2));
        const std::vector<Rec> got = Records(d);
        EXPECT_TRUE(SameRecs(got, c.recs)) << c.a << " / " << c.b << ": " << Dump(got);
        ExpectStats(d.DiffStats(), c.stats.matches, c.stats.adds, c.stats.deletes, c.stats.modifies);
        EXPECT_EQ(d.Count(), int(c.recs.size()));
    }
}

TEST(DiffEngine, IdenticalAndOneSidedRuns)
{
    // The lengths cover a single element, a short run and a long one. All keys in a list differ,
    // so only one shortest alignment exists.
    for (int n : {1, 7, 1500}) {
        QList<quint32> l;
        for (int i = 0; i < n; ++i)
            l.append(quint32(i * 7919));
        TNPDiff d;
        ASSERT_TRUE(d.Execute(l, l));
        ExpectStats(d.DiffStats(), n, 0, 0, 0);
        // The same engine runs again, so the n matches of the first run must be gone. Against an
        // empty list every element is an addition at position -1.
        ASSERT_TRUE(d.Execute(QList<quint32>(), l));
        ExpectStats(d.DiffStats(), 0, n, 0, 0);
        ASSERT_EQ(d.Count(), n);
        for (int i = 0; i < n; ++i) {
            const TCompareRec r = d.GetCompare(i);
            EXPECT_EQ(r.Kind, ckAdd);
            EXPECT_EQ(r.oldIndex1, -1);
            EXPECT_EQ(r.oldIndex2, i);
        }
    }
    TNPDiff d;
    ASSERT_TRUE(d.Execute(QString(), QStringLiteral("xyz"), false));
    ExpectStats(d.DiffStats(), 0, 3, 0, 0);
    // Positions in strings start at 1, so additions before any character of the first string name
    // position 0 there, where lists use -1.
    const std::vector<Rec> want = {{ckAdd, 0, 1, 0, 'x'}, {ckAdd, 0, 2, 0, 'y'}, {ckAdd, 0, 3, 0, 'z'}};
    EXPECT_TRUE(SameRecs(Records(d, true), want)) << Dump(Records(d, true));
    // An empty comparison must also drop the three records of the previous run; after it, no index
    // is valid.
    ASSERT_TRUE(d.Execute(QString(), QString(), false));
    EXPECT_EQ(d.Count(), 0);
    EXPECT_THROW(d.GetCompare(0), std::out_of_range);
    EXPECT_THROW(d.GetCompare(-1), std::out_of_range);
}

// Adjacent deletions and additions are paired into modifications, whichever kind arrives first.
// Three deletions and two additions give two modifications and one deletion left over.
TEST(DiffEngine, DeletionsThenAdditionsFoldPairwise)
{
    const QList<quint32> l1 = {10, 11, 12}, l2 = {20, 21};
    for (bool addsFirst : {false, true}) {
        TNPDiff d;
        TNPDiffTestAccess::Prepare(d, l1, l2);
        if (addsFirst) {
            // The arguments are the offset in the first list, the length of the run and its kind.
            // The engine isn't given an offset for the second list.
            TNPDiffTestAccess::AddChange(d, 0, 2, ckAdd);
            TNPDiffTestAccess::AddChange(d, 0, 3, ckDelete);
        } else {
            TNPDiffTestAccess::AddChange(d, 0, 3, ckDelete);
            TNPDiffTestAccess::AddChange(d, 0, 2, ckAdd);
        }
        const std::vector<Rec> got = Records(d);
        // The two orders differ only in the leftover deletion's second index. With the additions
        // first it is 1, the last position they reached; with the deletions first it is still -1.
        const std::vector<Rec> want =
            addsFirst ? std::vector<Rec>{{ckModify, 0, 0, 10, 20}, {ckModify, 1, 1, 11, 21}, {ckDelete, 2, 1, 12, 0}}
                      : std::vector<Rec>{{ckModify, 0, 0, 10, 20}, {ckModify, 1, 1, 11, 21}, {ckDelete, 2, -1, 12, 0}};
        EXPECT_TRUE(SameRecs(got, want)) << addsFirst << ": " << Dump(got);
        ExpectStats(d.DiffStats(), 0, 0, 1, 2);
    }
}

TEST(DiffEngine, StringsIgnoreCaseAndExactFold)
{
    TNPDiff d;
    ASSERT_TRUE(d.Execute(QStringLiteral("Abc"), QStringLiteral("aBC"), true));
    // Ignoring case affects only the comparison: the records keep the characters as written, so a
    // match can hold 'A' and 'a'.
    const std::vector<Rec> want = {{ckNone, 1, 1, 'A', 'a'}, {ckNone, 2, 2, 'b', 'B'}, {ckNone, 3, 3, 'c', 'C'}};
    EXPECT_TRUE(SameRecs(Records(d, true), want)) << Dump(Records(d, true));
    ExpectStats(d.DiffStats(), 3, 0, 0, 0);

    ASSERT_TRUE(d.Execute(QStringLiteral("Abc"), QStringLiteral("aBC"), false));
    // With case respected no position matches, and the three deletions and three additions fold
    // into three modifications.
    ExpectStats(d.DiffStats(), 0, 0, 0, 3);

    ASSERT_TRUE(d.Execute(QStringLiteral("axc"), QStringLiteral("ayc"), false));
    const std::vector<Rec> mod = {{ckNone, 1, 1, 'a', 'a'}, {ckModify, 2, 2, 'x', 'y'}, {ckNone, 3, 3, 'c', 'c'}};
    EXPECT_TRUE(SameRecs(Records(d, true), mod)) << Dump(Records(d, true));
}

// Pairs where meeting the two searches at the first overlap, without weighing
// what each side has spent, splits off a costlier path (7 instead of 5 for the
// first): the split must lie on a shortest path.
TEST(DiffEngine, SplitPointLiesOnAShortestPath)
{
    struct Case
    {
        const char *a;
        const char *b;
        int cost;
    };
    // Each pair shares one element, so the cost is the sum of the lengths less 2: 4 + 3 - 2 = 5
    // for the first two and 4 + 4 - 2 = 6 for the last. The second case swaps the sides of the
    // first.
    const Case cases[] = {{"xxxy", "yzz", 5}, {"yzz", "xxxy", 5}, {"aaab", "bccc", 6}};
    for (const Case &c : cases) {
        TNPDiff d;
        const QList<quint32> a = Keys(c.a), b = Keys(c.b);
        ASSERT_TRUE(d.Execute(a, b));
        const TDiffStats s = d.DiffStats();
        // A modification replaces one element on each side, so it counts as a deletion plus an
        // addition. Without the factor 2 the sum would depend on folding.
        EXPECT_EQ(s.adds + s.deletes + 2 * s.modifies, c.cost) << c.a << " / " << c.b << ": " << Dump(Records(d));
        // Checks the cost written in the table against the plain LCS, so a wrong entry can't pass
        // unnoticed.
        EXPECT_EQ(c.cost, int(a.size() + b.size()) - 2 * Lcs(a, b));
    }
}

TEST(DiffEngine, RandomListsAreMinimalAndWellFormed)
{
    // The fixed seed gives the same cases on every run, so a reported case number can be
    // reproduced.
    QRandomGenerator rng(20261215);
    // One engine serves all cases, so state left over from an earlier run would show up as a wrong
    // result.
    TNPDiff d;
    for (int c = 0; c < 10000; ++c) {
        QList<quint32> a, b;
        // Lengths run from 0 to 40, so empty lists occur too.
        const int n1 = int(rng.bounded(41)), n2 = int(rng.bounded(41));
        // Only three different keys are used, which gives many repeats and many possible
        // alignments. Adding 1 keeps out 0, the value a record holds for a missing side.
        for (int i = 0; i < n1; ++i)
            a.append(quint32(rng.bounded(3)) + 1);
        for (int i = 0; i < n2; ++i)
            b.append(quint32(rng.bounded(3)) + 1);
        ASSERT_TRUE(d.Execute(a, b));
        const TDiffStats s = d.DiffStats();
        const std::string what = "case " + std::to_string(c) + ": " + Dump(Records(d));
        ASSERT_EQ(s.adds + s.deletes + 2 * s.modifies, n1 + n2 - 2 * Lcs(a, b)) << what;
        ExpectValidAlignment(
            d, n1, n2, 0, [&](int i) { return a[i]; }, [&](int i) { return b[i]; }, what);
        // A fatal failure in ExpectValidAlignment returns only from that helper, so the loop has
        // to stop here itself.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(DiffEngine, RandomStringsAreMinimalAndWellFormed)
{
    QRandomGenerator rng(7);
    TNPDiff d;
    for (int c = 0; c < 3000; ++c) {
        QString a, b;
        // The same characters as integer keys, because Lcs takes lists.
        QList<quint32> ka, kb;
        const int n1 = int(rng.bounded(41)), n2 = int(rng.bounded(41));
        for (int i = 0; i < n1; ++i)
            a.append(QChar(u'a' + rng.bounded(3)));
        for (int i = 0; i < n2; ++i)
            b.append(QChar(u'a' + rng.bounded(3)));
        for (QChar ch : a)
            ka.append(ch.unicode());
        for (QChar ch : b)
            kb.append(ch.unicode());
        ASSERT_TRUE(d.Execute(a, b, false));
        const TDiffStats s = d.DiffStats();
        const std::string what = a.toStdString() + " / " + b.toStdString() + ": " + Dump(Records(d, true));
        ASSERT_EQ(s.adds + s.deletes + 2 * s.modifies, n1 + n2 - 2 * Lcs(ka, kb)) << what;
        // Record positions in strings start at 1, so the accessors subtract 1 before reading the
        // QString.
        ExpectValidAlignment(
            d, n1, n2, 1, [&](int i) { return quint32(a[i - 1].unicode()); },
            [&](int i) { return quint32(b[i - 1].unicode()); }, what);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// A few lines against the same lines with long runs of new lines between
// them: the work must follow what the shorter side loses (nothing here), not
// the length of the runs. Counted by the host's yields, one per 1024 search
// rounds of a sub-problem: none may be needed, either way round.
TEST(DiffEngine, LongInsertedRunsNeedNoSearchRounds)
{
    QList<quint32> few, many;
    // The inserted keys start far above the 200 shared ones and never repeat, so the shared keys
    // are the only possible matches.
    quint32 fresh = 1000000;
    for (int i = 0; i < 200; ++i) {
        // Each shared key follows 100 new ones in the long list, which thus has 200 * 101 = 20200
        // elements against 200.
        few.append(quint32(i));
        for (int j = 0; j < 100; ++j)
            many.append(fresh++);
        many.append(quint32(i));
    }
    for (const bool reversed : {false, true}) {
        TNPDiff d;
        int yields = 0;
        // The handler only counts, so any yield at all shows that the search ran longer than it
        // should.
        d.SetYieldHandler([&] { ++yields; });
        ASSERT_TRUE(reversed ? d.Execute(many, few) : d.Execute(few, many));
        EXPECT_EQ(yields, 0) << (reversed ? "deletions" : "insertions");
        const TDiffStats s = d.DiffStats();
        // All 200 shared keys match and the 20000 others are pure additions, or deletions when
        // reversed. Nothing can fold, since the shorter list loses no element.
        ExpectStats(s, 200, reversed ? 0 : 20000, reversed ? 20000 : 0, 0);
        ExpectValidAlignment(
            d, int((reversed ? many : few).size()), int((reversed ? few : many).size()), 0,
            [&](int i) { return (reversed ? many : few)[i]; }, [&](int i) { return (reversed ? few : many)[i]; },
            reversed ? "deletions" : "insertions");
    }
}

// Larger pairs with scattered edits and appended noise, still minimal.
TEST(DiffEngine, RandomEditedListsAreMinimal)
{
    QRandomGenerator rng(41);
    for (int c = 0; c < 40; ++c) {
        QList<quint32> a, b;
        const int n = int(rng.bounded(600));
        for (int i = 0; i < n; ++i)
            a.append(rng.bounded(40u));
        for (const quint32 v : std::as_const(a)) {
            // Of ten values, 0 drops the element, 1 and 2 put a random key before it, and the rest
            // copy it unchanged.
            const quint32 r = rng.bounded(10u);
            if (r == 0)
                continue;
            if (r <= 2)
                b.append(rng.bounded(40u));
            b.append(v);
        }
        // Every third case gets 150 extra keys from 0 to 6, which also occur in the first list and
        // so offer many false matches at the end.
        if (c % 3 == 0)
            for (int k = 0; k < 150; ++k)
                b.append(rng.bounded(7u));
        // Swapping in odd cases puts the insertions and the noise on the first side as well.
        if (c % 2)
            std::swap(a, b);
        TNPDiff d;
        ASSERT_TRUE(d.Execute(a, b));
        const TDiffStats s = d.DiffStats();
        ASSERT_EQ(s.adds + s.deletes + 2 * s.modifies, int(a.size() + b.size()) - 2 * Lcs(a, b)) << "case " << c;
        ExpectValidAlignment(
            d, int(a.size()), int(b.size()), 0, [&](int i) { return a[i]; }, [&](int i) { return b[i]; },
            "case " + std::to_string(c));
    }
}

namespace {

// Two lists with nothing in common: the search runs thousands of rounds.
void FarApart(QList<quint32> &a, QList<quint32> &b, int n)
{
    a.clear();
    b.clear();
    // Even keys on one side and odd ones on the other, so no pair can match. For n = 4000 the
    // shortest path costs 8000.
    for (int i = 0; i < n; ++i) {
        a.append(quint32(2 * i));
        b.append(quint32(2 * i + 1));
    }
}

} // namespace

TEST(DiffEngine, SecondRunDuringYieldIsRefused)
{
    QList<quint32> a, b;
    FarApart(a, b, 4000);
    // The same comparison without a handler gives the result that the disturbed run must
    // reproduce.
    TNPDiff reference;
    ASSERT_TRUE(reference.Execute(a, b));

    TDiff diff;
    int yields = 0;
    // Both flags start as true, so the checks for false also fail if the handler never runs.
    bool innerEngine = true, innerFacade = true;
    diff.SetYieldHandler([&] {
        ++yields;
        // Called from inside the running comparison, for lists and then for strings. Both calls
        // must be refused without touching the outer run's state.
        innerFacade = diff.Execute(QList<quint32>{1}, QList<quint32>{2}, algNP);
        innerFacade = innerFacade || diff.Execute(QStringLiteral("a"), QStringLiteral("b"), algNP, false);
    });
    ASSERT_TRUE(diff.Execute(a, b, algNP));
    EXPECT_GT(yields, 0);
    EXPECT_FALSE(innerFacade);
    // A refused inner run must not count as cancelling the outer one.
    EXPECT_FALSE(diff.Cancelled());
    ASSERT_EQ(diff.Count(), reference.Count());
    // Compares record by record, because equal totals could hide an alignment altered by the inner
    // calls.
    for (int i = 0; i < diff.Count(); ++i) {
        const TCompareRec x = diff.Compares(i), y = reference.Compares(i);
        ASSERT_TRUE(x.Kind == y.Kind && x.oldIndex1 == y.oldIndex1 && x.oldIndex2 == y.oldIndex2 && x.int1 == y.int1 &&
                    x.int2 == y.int2)
            << i;
    }
    // The 4000 deletions and 4000 additions fold in pairs, leaving modifications only.
    EXPECT_EQ(diff.DiffStats().modifies, 4000);

    // The engine on its own refuses the same way.
    TNPDiff direct;
    direct.SetYieldHandler([&] { innerEngine = direct.Execute(QList<quint32>{1}, QList<quint32>{2}); });
    ASSERT_TRUE(direct.Execute(a, b));
    EXPECT_FALSE(innerEngine);
    EXPECT_EQ(direct.Count(), reference.Count());
}

TEST(DiffEngine, CancelDuringYieldClearsResults)
{
    QList<quint32> a, b;
    FarApart(a, b, 4000);
    TDiff diff;
    diff.SetYieldHandler([&] { diff.Cancel(); });
    // The facade returns true for a cancelled run, so callers must ask Cancelled() to tell it from
    // a finished one. The engine below returns false in the same situation.
    EXPECT_TRUE(diff.Execute(a, b, algNP));
    EXPECT_TRUE(diff.Cancelled());
    // A cancelled run leaves no partial records behind, and its totals are zero.
    EXPECT_EQ(diff.Count(), 0);
    ExpectStats(diff.DiffStats(), 0, 0, 0, 0);

    // The next run starts uncancelled and completes.
    diff.SetYieldHandler({});
    EXPECT_TRUE(diff.Execute(a, b, algNP));
    EXPECT_FALSE(diff.Cancelled());
    EXPECT_EQ(diff.DiffStats().modifies, 4000);

    TNPDiff engine;
    engine.SetYieldHandler([&] { engine.Cancel(); });
    EXPECT_FALSE(engine.Execute(a, b));
    EXPECT_TRUE(engine.Cancelled());
    EXPECT_EQ(engine.Count(), 0);
}

TEST(DiffEngine, CollidingKeysAreStillReportedAsChanged)
{
    // Find two different lines with one key (a birthday search over 32 bits).
    // Random letters over 12 positions: enough freedom for CRC collisions
    // (lines that differ in a few bits only can never collide).
    QHash<quint32, QString> seen;
    QString l1, l2;
    QRandomGenerator rng(99);
    // Four million lines form about 8 * 10^12 pairs over some 4.3 * 10^9 possible keys, so a
    // collision is expected long before the loop ends.
    for (int i = 0; i < 4000000; ++i) {
        QString line;
        for (int c = 0; c < 12; ++c)
            line.append(QChar(u'a' + rng.bounded(26)));
        const quint32 key = HashLine(line, false, false);
        auto it = seen.constFind(key);
        // The same line may be drawn twice; only different text under an equal key is a collision.
        if (it != seen.constEnd() && *it != line) {
            l1 = *it;
            l2 = line;
            break;
        }
        seen.insert(key, line);
    }
    // If the search found nothing, both lines are still empty and the test stops here.
    ASSERT_NE(l1, l2);
    const QStringList left = {QStringLiteral("head"), l1, QStringLiteral("tail")};
    const QStringList right = {QStringLiteral("head"), l2, QStringLiteral("tail")};
    QList<quint32> k1, k2;
    for (const QString &s : left)
        k1.append(HashLine(s, false, false));
    for (const QString &s : right)
        k2.append(HashLine(s, false, false));

    TDiff diff;
    ASSERT_TRUE(diff.Execute(k1, k2, algNP));
    ExpectStats(diff.DiffStats(), 3, 0, 0, 0); // the keys alone cannot tell
    // VerifyMatches checks the matched pairs against the real text, with positions counted from 0,
    // and returns how many it turned into modifications. Here that is the middle line alone.
    EXPECT_EQ(diff.VerifyMatches([&](int i1, int i2) { return left[i1] == right[i2]; }), 1);
    ExpectStats(diff.DiffStats(), 2, 0, 0, 1);
    EXPECT_EQ(diff.Compares(1).Kind, ckModify);
    EXPECT_EQ(diff.Compares(1).oldIndex1, 1);
    EXPECT_EQ(diff.Compares(1).oldIndex2, 1);
}

TEST(DiffEngine, TooLargeInputIsRefusedWithAMessage)
{
    TNPDiff engine;
    EXPECT_EQ(engine.ElementLimit(), 16777214);

    TDiff diff;
    // The limit is inclusive and applies to each side: three elements pass and four are refused.
    diff.SetElementLimit(3);
    const QList<quint32> three = {1, 2, 3}, four = {1, 2, 3, 4};
    ASSERT_TRUE(diff.Execute(three, three, algNP));
    EXPECT_EQ(diff.LastError(), TDiffError::None);
    EXPECT_TRUE(diff.ErrorText().isEmpty());
    EXPECT_EQ(diff.Count(), 3);

    struct Case
    {
        QList<quint32> a, b;
    };
    // Each side exceeds the limit once while the other fits, so checking only one of them would
    // fail here.
    for (const Case &c : {Case{four, three}, Case{three, four}}) {
        EXPECT_FALSE(diff.Execute(c.a, c.b, algNP));
        EXPECT_EQ(diff.LastError(), TDiffError::TooLarge);
        EXPECT_TRUE(diff.ErrorText().contains(QStringLiteral("too large"))) << diff.ErrorText().toStdString();
        // The message must name the limit in force, which was set to 3 above.
        EXPECT_TRUE(diff.ErrorText().contains(QStringLiteral("3")));
        EXPECT_EQ(diff.Count(), 0);
    }
    EXPECT_FALSE(diff.Execute(QStringLiteral("abcd"), QStringLiteral("a"), algNP, false));
    EXPECT_EQ(diff.LastError(), TDiffError::TooLarge);
    // Not left executing: a fitting run works again.
    EXPECT_TRUE(diff.Execute(QStringLiteral("abc"), QStringLiteral("abd"), algNP, false));
    EXPECT_EQ(diff.DiffStats().modifies, 1);
}

TEST(DiffEngine, FacadeDefaultsAndForwarding)
{
    TDiff diff;
    EXPECT_EQ(diff.DiffAlgorithm(), algNP);
    // The algorithm passed to Execute is remembered and can be read back afterwards.
    ASSERT_TRUE(diff.Execute(Keys("xyz"), Keys("xqz"), algND));
    EXPECT_EQ(diff.DiffAlgorithm(), algND);
    EXPECT_EQ(diff.Count(), 3);
    EXPECT_EQ(diff.GetDiffStats().modifies, 1);
    diff.Clear();
    EXPECT_EQ(diff.Count(), 0);
    ExpectStats(diff.DiffStats(), 0, 0, 0, 0);
}

namespace {

// The line number is part of the text, so no two generated lines are equal; repeats are added
// later by the caller and by Edited.
QStringList GeneratedLines(QRandomGenerator &rng, int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines.append(QStringLiteral("line %1 %2").arg(i).arg(rng.bounded(1000)));
    return lines;
}

// Scattered single-line edits, inserted and deleted blocks, lines repeated
// (so that keys recur and the alignment has choices).
QStringList Edited(QRandomGenerator &rng, const QStringList &in)
{
    QStringList out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Out of 1000 values, 10 change a line, 5 drop it, 3 insert a block before it, 2 drop a
        // block and 3 replace it with a brace. The rest, 977, copy it.
        const quint32 r = rng.bounded(1000);
        if (r < 10)
            out.append(in[i] + QStringLiteral(" changed"));
        else if (r < 15)
            continue;
        else if (r < 18) {
            // A block has 0 to 19 lines drawn from only five texts, so inserted lines repeat as
            // well.
            for (int k = int(rng.bounded(20)); k > 0; --k)
                out.append(QStringLiteral("inserted %1").arg(rng.bounded(5)));
            out.append(in[i]);
        } else if (r < 20) {
            // Skips 0 to 29 further lines; with the current one, which isn't copied either, 1 to
            // 30 lines go. Running past the end just ends the loop.
            i += rng.bounded(30);
        } else if (r < 23) {
            out.append(QStringLiteral("}"));
        } else
            out.append(in[i]);
    }
    return out;
}

// Every line, the last included, ends with a newline, so diff has no missing final newline to
// report. The file is closed on return, before diff reads it.
bool WriteLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString &l : lines)
        f.write(l.toUtf8() + '\n');
    return true;
}

} // namespace

TEST(DiffEngine, ChangedLineCountMatchesGnuDiff)
{
    const QString diffExe = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (diffExe.isEmpty())
        GTEST_SKIP() << "GNU diff is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QRandomGenerator rng(42);
    for (int round = 0; round < 4; ++round) {
        QStringList a = GeneratedLines(rng, 3000);
        // Replaces every 37th line from the first on, 82 of the 3000, with the same text.
        for (int i = 0; i < a.size(); i += 37)
            a[i] = QStringLiteral("}"); // a line that recurs everywhere
        const QStringList b = Edited(rng, a);
        const QString pa = dir.filePath(QStringLiteral("a.txt")), pb = dir.filePath(QStringLiteral("b.txt"));
        ASSERT_TRUE(WriteLines(pa, a));
        ASSERT_TRUE(WriteLines(pb, b));

        QProcess p;
        // With --minimal, diff looks for the smallest set of changes; without it, it may settle
        // for a larger one and the counts could differ.
        p.start(diffExe, {QStringLiteral("--minimal"), pa, pb});
        ASSERT_TRUE(p.waitForFinished(60000));
        int removed = 0, added = 0;
        // In diff's normal output, lines from the first file start with '<' and those from the
        // second with '>'. Headers start with a digit and separators with '-', so neither is
        // counted.
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            removed += line.startsWith('<');
            added += line.startsWith('>');
        }

        QList<quint32> ka, kb;
        for (const QString &s : a)
            ka.append(HashLine(s, false, false));
        for (const QString &s : b)
            kb.append(HashLine(s, false, false));
        TDiff diff;
        ASSERT_TRUE(diff.Execute(ka, kb, algNP));
        // Diff compares text, not keys, so matches that rest on a key collision are turned into
        // modifications before counting.
        diff.VerifyMatches([&](int i1, int i2) { return a[i1] == b[i2]; });
        const TDiffStats s = diff.DiffStats();
        // Guards against an empty diff output, for which the comparison below would say little.
        EXPECT_GT(removed + added, 0);
        // Shortest alignments may differ in which lines they match, but not in how many: the
        // removed lines are the first file's length less the LCS, and the added ones the second's.
        // A modification counts on both sides.
        EXPECT_EQ(s.deletes + s.modifies, removed) << "round " << round;
        EXPECT_EQ(s.adds + s.modifies, added) << "round " << round;
    }
}
