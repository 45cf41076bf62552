// Folder comparison on real trees: listing, pairing, classification, the
// record tree, counters, status texts, display filters and the report.
#include "../support/TestSupport.h"
#include "FolderTreeFixture.h"

#include "compare/folder/FolderCompare.h"
#include "foundation/libFileFolderFcts.h"

#include <QFile>
#include <QMutex>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace TLFolderDiff;
using folderfixture::Marks;
using folderfixture::TFolderTreeFixture;
using folderfixture::TRecordMark;

namespace {

// One row of the table: Build fills sides A and B, Options changes the settings before the run,
// and Expected gives the existence and the CommentID bits of each record. Keys are relative paths,
// with a slash at the end for folders.
struct TTreeCase
{
    const char *Name;
    std::function<void(TFolderTreeFixture &)> Build;
    std::function<void(TFolderCompareOptions &)> Options;
    // Compared as a whole, so a record too many fails the case just like a missing or wrongly
    // marked one.
    std::map<std::string, TRecordMark> Expected;
};

// Leaves the options as a new TFolderCompare has them. The rows show what that means: subfolders
// are listed, while content, name case, hidden items and links are ignored.
void Defaults(TFolderCompareOptions &) {}

} // namespace

TEST(FolderCompareTree, FixtureTable)
{
    const TTreeCase cases[] = {
        {"file against a folder of the same name never pair",
         [](TFolderTreeFixture &f) {
             // The file a and the folder a/ stay two records, one per side. The slash in the key
             // keeps them apart in the map.
             f.File('A', "a", "1");
             f.File('B', "a/x", "1");
         },
         Defaults,
         {{"a", {esLeft, cidLeftOnly}}, {"a/", {esRight, cidRightOnly}}, {"a/x", {esRight, cidRightOnly}}}},
        {"Sub and sub pair, names' case ignored",
         [](TFolderTreeFixture &f) {
             // A pair whose names differ in case is keyed by the left side's spelling, Sub.
             f.File('A', "Sub/f", "1");
             f.File('B', "sub/f", "1");
         },
         Defaults,
         {{"Sub/", {esBoth, cidBoth}}, {"Sub/f", {esBoth, cidBoth}}}},
        {"Sub and sub pair, names' case marked",
         [](TFolderTreeFixture &f) {
             // The file is called f on both sides and still gets cidNameCase, like the folder: the
             // mark covers the path leading to it, which differs as Sub and sub.
             f.File('A', "Sub/f", "1");
             f.File('B', "sub/f", "1");
         },
         [](TFolderCompareOptions &o) { o.IgnoreNameCase = false; },
         {{"Sub/", {esBoth, cidBoth | cidNameCase}}, {"Sub/f", {esBoth, cidBoth | cidNameCase}}}},
        {"a side holding Sub and sub pairs the exact one only",
         [](TFolderTreeFixture &f) {
             // An exact match goes before one that ignores case. B's sub takes A's sub, and Sub
             // stays left only although case is ignored.
             f.File('A', "Sub/f", "1");
             f.File('A', "sub/g", "1");
             f.File('B', "sub/g", "1");
         },
         Defaults,
         {{"Sub/", {esLeft, cidLeftOnly}},
          {"Sub/f", {esLeft, cidLeftOnly}},
          {"sub/", {esBoth, cidBoth}},
          {"sub/g", {esBoth, cidBoth}}}},
        {"two case variants against a third pair with none",
         [](TFolderTreeFixture &f) {
             // SUB matches both left folders equally well and neither exactly. Rather than pick
             // one, the pairing leaves all three single.
             f.Folder('A', "Sub");
             f.Folder('A', "sub");
             f.Folder('B', "SUB");
         },
         Defaults,
         {{"Sub/", {esLeft, cidLeftOnly}}, {"sub/", {esLeft, cidLeftOnly}}, {"SUB/", {esRight, cidRightOnly}}}},
        {"not recursive: every folder unknown, nothing below listed",
         [](TFolderTreeFixture &f) {
             // Existence and CommentID say different things here. The bits still tell where the
             // folder was seen, so e/ has cidRightOnly, but Existence is esUnk because what lies
             // inside was not looked at.
             f.File('A', "d/x", "1");
             f.File('A', "f", "1");
             f.File('B', "d/x", "1");
             f.File('B', "e/y", "1");
             f.File('B', "f", "1");
         },
         [](TFolderCompareOptions &o) { o.Recursive = false; },
         {{"d/", {esUnk, cidBoth}}, {"e/", {esUnk, cidRightOnly}}, {"f", {esBoth, cidBoth}}}},
        {"folder link not followed while links are ignored",
         [](TFolderTreeFixture &f) {
             // The link on the left is not entered, so what B holds below lnk cannot be called
             // missing on the left. The unknown state therefore passes down to every depth, as
             // lnk/deeper/y shows, while the bits say right only.
             f.File('A', "real/x", "1");
             f.SymLink('A', "lnk", "real");
             f.File('B', "lnk/x", "1");
             f.File('B', "lnk/deeper/y", "1");
         },
         Defaults,
         {{"real/", {esLeft, cidLeftOnly}},
          {"real/x", {esLeft, cidLeftOnly}},
          {"lnk/", {esUnk, cidBoth}},
          {"lnk/x", {esUnk, cidRightOnly}},
          {"lnk/deeper/", {esUnk, cidRightOnly}},
          {"lnk/deeper/y", {esUnk, cidRightOnly}}}},
        {"folder link followed when links count",
         [](TFolderTreeFixture &f) {
             // With links followed, real/x is also listed as lnk/x and pairs with B's file. The
             // target folder itself remains left only.
             f.File('A', "real/x", "1");
             f.SymLink('A', "lnk", "real");
             f.File('B', "lnk/x", "1");
         },
         [](TFolderCompareOptions &o) { o.IgnoreReparse = false; },
         {{"real/", {esLeft, cidLeftOnly}},
          {"real/x", {esLeft, cidLeftOnly}},
          {"lnk/", {esBoth, cidBoth}},
          {"lnk/x", {esBoth, cidBoth}}}},
        {"a link cycle is listed once, its repeat unknown",
         [](TFolderTreeFixture &f) {
             // The target .. is relative to d, so loop leads back to side A's root, which is
             // already being listed. The link gets a record of its own but nothing below it, and
             // the listing comes to an end.
             f.File('A', "d/x", "1");
             f.SymLink('A', "d/loop", "..");
             f.File('B', "d/x", "1");
         },
         [](TFolderCompareOptions &o) { o.IgnoreReparse = false; },
         {{"d/", {esBoth, cidBoth}}, {"d/x", {esBoth, cidBoth}}, {"d/loop/", {esUnk, cidLeftOnly}}}},
        {"hard-linked files: content not compared",
         [](TFolderTreeFixture &f) {
             // h0 and h are one file under two names. The pair h has equal sizes and different
             // bytes, so reading it would give cidContent; cidContentSkipped shows it was not
             // read. The pair plain, with the same bytes but no link, proves that content
             // comparison is on.
             f.File('A', "h0", "abc");
             f.HardLink('A', "h", "h0");
             f.File('B', "h", "abd");
             f.File('B', "plain", "abc");
             f.File('A', "plain", "abd");
         },
         [](TFolderCompareOptions &o) { o.IgnoreContent = false; },
         {{"h0", {esLeft, cidLeftOnly}},
          {"h", {esBoth, cidBoth | cidContentSkipped}},
          {"plain", {esBoth, cidBoth | cidContent}}}},
        {"hard-linked files compared when links count",
         [](TFolderTreeFixture &f) {
             f.File('A', "h0", "abc");
             f.HardLink('A', "h", "h0");
             f.File('B', "h", "abd");
         },
         [](TFolderCompareOptions &o) {
             // Both settings are needed: with content ignored, neither file would be read, hard
             // link or not.
             o.IgnoreContent = false;
             o.IgnoreHardLinks = false;
         },
         {{"h0", {esLeft, cidLeftOnly}}, {"h", {esBoth, cidBoth | cidContent}}}},
        {"file links: content skipped while links are ignored",
         [](TFolderTreeFixture &f) {
             // Following l would lead to "abc" against "abd", a difference. The expected
             // cidContentSkipped shows that the contents were not compared, while the ordinary
             // pair t is still found identical.
             f.File('A', "t", "abc");
             f.SymLink('A', "l", "t");
             f.File('B', "l", "abd");
             f.File('B', "t", "abc");
         },
         [](TFolderCompareOptions &o) { o.IgnoreContent = false; },
         {{"t", {esBoth, cidBoth}}, {"l", {esBoth, cidBoth | cidContentSkipped}}}},
        {"sizes and contents, content compared",
         [](TFolderTreeFixture &f) {
             // Unequal sizes give cidSize alone, without cidContent. A difference deep down does
             // not climb: d/ and d/e/ stay plain cidBoth although d/e/deep differs.
             f.File('A', "same", "abc");
             f.File('B', "same", "abc");
             f.File('A', "content", "abc");
             f.File('B', "content", "abd");
             f.File('A', "size", "ab");
             f.File('B', "size", "abc");
             f.File('A', "empty", "");
             f.File('B', "empty", "");
             f.File('A', "d/e/deep", "xyz");
             f.File('B', "d/e/deep", "xyZ");
             f.File('A', "d/e/deepsame", "xyz");
             f.File('B', "d/e/deepsame", "xyz");
         },
         [](TFolderCompareOptions &o) { o.IgnoreContent = false; },
         {{"same", {esBoth, cidBoth}},
          {"content", {esBoth, cidBoth | cidContent}},
          {"size", {esBoth, cidBoth | cidSize}},
          {"empty", {esBoth, cidBoth}},
          {"d/", {esBoth, cidBoth}},
          {"d/e/", {esBoth, cidBoth}},
          {"d/e/deep", {esBoth, cidBoth | cidContent}},
          {"d/e/deepsame", {esBoth, cidBoth}}}},
        {"contents below a followed folder link",
         [](TFolderTreeFixture &f) {
             // Files reached through the followed link are read like others: lnk/x differs in its
             // last byte and lnk/y is equal, so the link above them must not cause a skip.
             f.File('A', "real/x", "abc");
             f.File('A', "real/y", "abc");
             f.SymLink('A', "lnk", "real");
             f.File('B', "lnk/x", "abd");
             f.File('B', "lnk/y", "abc");
         },
         [](TFolderCompareOptions &o) {
             o.IgnoreContent = false;
             o.IgnoreReparse = false;
         },
         {{"real/", {esLeft, cidLeftOnly}},
          {"real/x", {esLeft, cidLeftOnly}},
          {"real/y", {esLeft, cidLeftOnly}},
          {"lnk/", {esBoth, cidBoth}},
          {"lnk/x", {esBoth, cidBoth | cidContent}},
          {"lnk/y", {esBoth, cidBoth}}}},
        {"content ignored: equal sizes are identical",
         [](TFolderTreeFixture &f) {
             // The bytes differ but the sizes do not, so with content ignored the pair counts as
             // identical. It does not get cidContentSkipped either, unlike a linked pair left out
             // of a content comparison.
             f.File('A', "content", "abc");
             f.File('B', "content", "abd");
         },
         Defaults,
         {{"content", {esBoth, cidBoth}}}},
        {"dates to the nanosecond, folders too",
         [](TFolderTreeFixture &f) {
             // The two times are one nanosecond apart; any rounding to a coarser unit would make t
             // look equal. The pair u has equal times and must stay unmarked.
             f.File('A', "t", "1");
             f.File('B', "t", "1", folderfixture::kFixedTimeNs + 1);
             f.File('A', "u", "1");
             f.File('B', "u", "1");
         },
         [](TFolderCompareOptions &o) { o.IgnoreDate = false; },
         {{"t", {esBoth, cidBoth | cidDate}}, {"u", {esBoth, cidBoth}}}},
        {"masks filter files only",
         [](TFolderTreeFixture &f) {
             // b.log and y.c match neither mask, and skip.txt matches *.txt but is excluded. The
             // folder dir.log stays although it fits no mask, or x.TXT below it would be lost;
             // that file also shows that masks ignore case.
             for (char side : {'A', 'B'}) {
                 f.File(side, "a.txt", "1");
                 f.File(side, "b.log", "1");
                 f.File(side, "skip.txt", "1");
                 f.File(side, "dir.log/x.TXT", "1");
                 f.File(side, "dir.log/y.c", "1");
             }
         },
         [](TFolderCompareOptions &o) {
             // Masks are separated by a semicolon, and the space after it is not part of the next
             // mask. An excluded name is dropped even if Mask accepts it.
             o.Mask = QStringLiteral("*.txt; *.none");
             o.MaskExclude = QStringLiteral("skip*");
         },
         {{"a.txt", {esBoth, cidBoth}}, {"dir.log/", {esBoth, cidBoth}}, {"dir.log/x.TXT", {esBoth, cidBoth}}}},
        {"hidden items left out",
         [](TFolderTreeFixture &f) {
             // A hidden folder is left out together with its contents, so .hd/x gives no record
             // although x itself is not hidden.
             f.File('A', ".h", "1");
             f.File('A', ".hd/x", "1");
             f.File('A', "v", "1");
             f.File('B', "v", "1");
         },
         Defaults,
         {{"v", {esBoth, cidBoth}}}},
        {"hidden items listed when asked",
         [](TFolderTreeFixture &f) {
             f.File('A', ".h", "1");
             f.File('A', ".hd/x", "1");
             f.File('A', "v", "1");
             f.File('B', "v", "1");
         },
         [](TFolderCompareOptions &o) { o.IncludeHidden = true; },
         {{".h", {esLeft, cidLeftOnly}},
          {".hd/", {esLeft, cidLeftOnly}},
          {".hd/x", {esLeft, cidLeftOnly}},
          {"v", {esBoth, cidBoth}}}},
    };
    for (const TTreeCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row gets its own tree and its own compare object, so no files or options carry
        // over.
        TFolderTreeFixture f;
        c.Build(f);
        // Called once the tree is complete, because adding an entry changes the modification time
        // of the folder holding it.
        f.SetTimes();
        TFolderCompare cmp;
        c.Options(cmp.Options);
        ASSERT_TRUE(folderfixture::RunCompare(cmp, f));
        EXPECT_EQ(Marks(cmp), c.Expected);
        for (const auto &D : cmp.FFolderDiffItems) {
            // Modified says exactly whether a difference bit is set.
            EXPECT_EQ(D->Modified, (D->CommentID & 0x78) != 0) << folderfixture::RecordKey(*D).toStdString();
        }
    }
}

// The same records are reachable in two ways, through the sorted flat list and through the parent
// and child pointers, and the two orders differ.
TEST(FolderCompareTree, RecordTreeAndOrder)
{
    TFolderTreeFixture f;
    f.File('A', "b/inner/z", "1");
    f.File('A', "b/y", "1");
    f.File('B', "b/x", "1");
    f.File('B', "B2", "1");
    f.File('A', "a", "1");
    f.SetTimes();
    TFolderCompare cmp;
    ASSERT_TRUE(folderfixture::RunCompare(cmp, f));

    // The flat list sorts by an item's own name, not by its path. By path b/inner/z would come
    // before b/x; here it is last because z comes after x and y.
    QStringList order;
    for (const auto &D : cmp.FFolderDiffItems)
        order << folderfixture::RecordKey(*D);
    // Folders first, then names without regard to case, all levels mixed.
    EXPECT_EQ(order, QStringList({"b/", "b/inner/", "a", "B2", "b/x", "b/y", "b/inner/z"}));

    // Only records without a parent appear here, in the same order as in the flat list.
    QStringList top;
    for (const TFolderDiffItem *D : cmp.TopLevelItems)
        top << folderfixture::RecordKey(*D);
    EXPECT_EQ(top, QStringList({"b/", "a", "B2"}));

    const TFolderDiffItem *b = cmp.TopLevelItems[0];
    QStringList children;
    // Children keep the order in which they were paired. The flat list has b/x before b/y, but
    // here x comes last because it exists only on the right.
    for (const TFolderDiffItem *C : b->ChildrenItems) {
        EXPECT_EQ(C->ParentItem, b);
        children << folderfixture::RecordKey(*C);
    }
    // Pairs found from the left list first, then the right-only items.
    EXPECT_EQ(children, QStringList({"b/inner/", "b/y", "b/x"}));

    cmp.ComputeCounters();
    EXPECT_EQ(cmp.ItemsLeftOnly, 4u); // b/inner, b/inner/z, b/y, a
    EXPECT_EQ(cmp.ItemsRightOnly, 2u);
    EXPECT_EQ(cmp.ItemsModified, 0u);
    // The paired folder b counts on both sides and in neither of the only counts. The left has the
    // folders b and inner and the files y, z and a, one byte each; the right has the folder b and
    // the files x and B2.
    EXPECT_EQ(cmp.Folders1, 2u);
    EXPECT_EQ(cmp.Files1, 3u);
    EXPECT_EQ(cmp.Folders2, 1u);
    EXPECT_EQ(cmp.Files2, 2u);
    EXPECT_EQ(cmp.TotSize1, 3);
    // The sizes are formatted by the same function the program calls, so the test pins the wording
    // and the counts but not the form of a size. Item totals are folders plus files: 2 + 3 on the
    // left, 1 + 2 on the right.
    EXPECT_EQ(cmp.StatusTexts(),
              QStringList({" Left only: 4", " Modified: 0", " Right only: 2",
                           " 5 items (2 folders, 3 files [" + GetFormattedSize(3, sfDynamic) + "]) <> 3 items (1 folders, 2 files [" +
                               GetFormattedSize(2, sfDynamic) + "])"}));
}

TEST(FolderCompareTree, UnreadableContentIsNeverIdentical)
{
    TFolderTreeFixture f;
    for (const char *name : {"a", "b", "c"}) {
        f.File('A', name, "same");
        f.File('B', name, "same");
    }
    f.SetTimes();
    TFolderCompare cmp;
    cmp.Options.IgnoreContent = false;
    std::atomic<int> calls{0}; // the comparer runs on several threads
    // Stands in for the real comparer and fails just the pair b. The others compare the left file
    // with itself, which gives the right answer since both sides hold the same bytes.
    cmp.ContentComparer = [&calls](const QString &p1, const QString &) {
        ++calls;
        return p1.endsWith(QLatin1String("/b")) ? TContentResult::Failed : CompareFileContents(p1, p1);
    };
    ASSERT_TRUE(folderfixture::RunCompare(cmp, f));
    EXPECT_EQ(calls, 3); // the run went on past the failure
    const auto marks = Marks(cmp);
    EXPECT_EQ(marks.at("a"), (TRecordMark{esBoth, cidBoth}));
    // A failed read sets the same cidContent bit as a real difference, so the pair counts as
    // modified. CompareFailed is what tells the two apart.
    EXPECT_EQ(marks.at("b"), (TRecordMark{esBoth, cidBoth | cidContent}));
    EXPECT_EQ(marks.at("c"), (TRecordMark{esBoth, cidBoth}));
    for (const auto &D : cmp.FFolderDiffItems) {
        const bool failed = folderfixture::RecordKey(*D) == QLatin1String("b");
        EXPECT_EQ(D->CompareFailed, failed);
        EXPECT_EQ(D->Modified, failed);
    }
}

TEST(FolderCompareTree, PipesCompareAsFailedWithoutBlocking)
{
    // The real comparer on two pipes nobody writes to: it must neither hang
    // nor call them identical.
    TFolderTreeFixture f;
    // A plain open of a pipe for reading blocks until someone opens it for writing, so a comparer
    // that treats a pipe like an ordinary file would hang this test.
    f.Fifo('A', "p");
    f.Fifo('B', "p");
    TFolderCompare cmp;
    cmp.Options.IgnoreContent = false;
    ASSERT_TRUE(folderfixture::RunCompare(cmp, f));
    // Fatal, because the lines below read element 0.
    ASSERT_EQ(cmp.FFolderDiffItems.size(), 1u);
    EXPECT_TRUE(cmp.FFolderDiffItems[0]->CompareFailed);
    EXPECT_EQ(cmp.FFolderDiffItems[0]->CommentID, cidBoth | cidContent);
}

TEST(FolderCompareTree, ContentReadOnlyWhenAllowed)
{
    TFolderTreeFixture f;
    f.File('A', "size", "ab");
    f.File('B', "size", "abc");
    f.File('A', "eq", "ab");
    f.File('B', "eq", "ab");
    f.File('A', "d/x", "1");
    f.File('B', "d/x", "1");
    f.SetTimes();
    // Run first with content ignored and then with it compared, on the same unchanged tree and
    // with a new compare object each time.
    for (bool ignoreContent : {true, false}) {
        TFolderCompare cmp;
        cmp.Options.IgnoreContent = ignoreContent;
        QStringList asked;
        QMutex lock; // the comparer runs on several threads
        cmp.ContentComparer = [&](const QString &p1, const QString &p2) {
            QMutexLocker guard(&lock);
            // Records just the names, since the full paths lie in a folder that changes from run
            // to run.
            asked << QFileInfo(p1).fileName() + "|" + QFileInfo(p2).fileName();
            return CompareFileContents(p1, p2);
        };
        ASSERT_TRUE(folderfixture::RunCompare(cmp, f));
        // The threads may ask in any order, so the list is sorted before the comparison.
        asked.sort();
        // Never for folders or different sizes, never at all when ignored.
        EXPECT_EQ(asked, ignoreContent ? QStringList() : QStringList({"eq|eq", "x|x"}));
    }
}

TEST(FolderCompareTree, AbortDropsEverything)
{
    TFolderTreeFixture f;
    // Far more pairs than the seven calls allowed below, so the abort is sure to fall in the
    // middle of the work.
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        f.File('A', QStringLiteral("f%1").arg(i), "x");
        f.File('B', QStringLiteral("f%1").arg(i), "x");
    }
    TFolderCompare cmp;
    cmp.Options.IgnoreContent = false;
    TFolderCompareControl control;
    std::atomic<int> calls{0};
    cmp.ContentComparer = [&](const QString &, const QString &) {
        // The increment is atomic, so exactly one call sees the value 3, however many threads are
        // running.
        if (++calls == 3)
            control.Aborted = true;
        return TContentResult::Same;
    };
    EXPECT_FALSE(cmp.Run(f.A, f.B, control));
    // Every classifying thread stops at its next item: at most one call each
    // after the abort.
    EXPECT_GE(calls.load(), 3);
    // The third call sets the flag. The 4 leaves room for four threads that each had a call under
    // way or about to begin.
    EXPECT_LE(calls.load(), 3 + 4);
    // An aborted run keeps no partial result: the records, the left listing and the top level list
    // are all empty, so nothing half compared can be shown.
    EXPECT_TRUE(cmp.FFolderDiffItems.empty());
    EXPECT_TRUE(cmp.FFolderItems1.empty());
    EXPECT_TRUE(cmp.TopLevelItems.empty());
}

namespace {

// Bytes a thread of this process has read so far; -1 when the system does
// not say.
int64_t ThreadBytesRead(long tid)
{
    // The rchar line counts the bytes returned by read calls, whether or not a disk was involved,
    // so reading the holes of a sparse file counts as well.
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(tid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// True while a thread of this process sleeps in the futex call, which is
// where a pause parks it; nullopt when the system does not say.
std::optional<bool> ThreadWaitsOnFutex(long tid)
{
    // The first word of this file is the number of the system call a blocked thread is in, or
    // "running" when it is not blocked.
    QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray first = f.readAll().split(' ').value(0).trimmed();
    bool number = false;
    const long call = first.toLong(&number);
    // "running" is a valid answer and means not parked. Any other word that is not a number, or an
    // empty file, means the system does not tell.
    if (!number && first != "running")
        return std::nullopt;
    return number && call == SYS_futex;
}

} // namespace

TEST(FolderCompareTree, PauseAndAbortTakeEffectInsideALargePair)
{
    // One pair of equal files, sparse and far larger than a read block: a
    // pause must stop the reading at once, and an abort must end it there
    // instead of at the end of the files.
    TFolderTreeFixture f;
    // One GiB per side. Growing the file by resize leaves a hole, so it takes hardly any disk
    // space, and both files read as zeros: no early difference can end the comparison.
    constexpr int64_t kSize = 1LL << 30;
    for (char side : {'A', 'B'}) {
        f.File(side, "big", "");
        ASSERT_TRUE(QFile::resize(f.Path(side, "big"), kSize));
    }
    f.SetTimes();
    TFolderCompare cmp;
    cmp.Options.IgnoreContent = false;
    TFolderCompareControl control;
    // These are written by the comparing thread and read by this one, hence atomic. The -1 values
    // mean not set yet.
    std::atomic<long> tid{0};
    std::atomic<int64_t> readAtEnd{-1};
    std::atomic<int> result{-1};
    std::thread run([&] {
        // The test watches the thread that calls Run and relies on the single pair being read
        // there, so its id is taken before the run starts.
        tid = long(::syscall(SYS_gettid));
        result = cmp.Run(f.A, f.B, control) ? 1 : 0;
        // Taken inside the thread, because its entry under /proc is gone once it has ended.
        readAtEnd = ThreadBytesRead(tid);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tid != 0; }, 5000));
    if (ThreadBytesRead(tid) < 0 || !ThreadWaitsOnFutex(tid)) {
        // The thread has to be stopped and joined before the skip returns: destroying a
        // std::thread that is still joinable ends the program.
        control.Aborted = true;
        run.join();
        GTEST_SKIP() << "no per-thread read counts or system calls here";
    }
    // Waits for one MiB, so that the pause falls inside the pair. The outcome is only stored here;
    // a failing ASSERT at this point would return with the thread still running.
    const bool reading = QTest::qWaitFor([&] { return ThreadBytesRead(tid) > (1 << 20); }, 60000);
    control.SetPaused(true);
    // The block under way ends and the thread goes to sleep in the pause.
    const bool parked = QTest::qWaitFor(
        [&] {
            // A futex wait alone could be some other short wait. An unchanged byte count before
            // and after the look at the system call shows that no reading went on in between.
            const int64_t before = ThreadBytesRead(tid);
            return ThreadWaitsOnFutex(tid).value_or(false) && ThreadBytesRead(tid) == before;
        },
        60000);
    // The state is looked at between two readings of the count, so equal counts together with a
    // futex wait show that the thread rested throughout.
    const int64_t atPause = ThreadBytesRead(tid);
    const bool stillParked = ThreadWaitsOnFutex(tid).value_or(false);
    const int64_t later = ThreadBytesRead(tid);
    // The abort must be set before the pause is lifted. In the other order the thread could wake,
    // see no abort and read another block, and the check of the final count would fail.
    control.Aborted = true;
    control.SetPaused(false);
    run.join();
    // The thread is joined by now, so these fatal checks may return safely.
    ASSERT_TRUE(reading);
    ASSERT_TRUE(parked);
    EXPECT_TRUE(stillParked);
    EXPECT_EQ(later, atPause); // nothing read while paused
    EXPECT_EQ(result, 0);
    // The abort ends the pair at once: not a block more once resumed.
    EXPECT_EQ(readAtEnd.load(), atPause);
    EXPECT_LT(readAtEnd.load(), kSize); // stopped inside the pair
    EXPECT_TRUE(cmp.FFolderDiffItems.empty());
}

TEST(FolderCompareTree, FolderWhoseEntriesCannotBeExaminedIsUnknown)
{
    // A folder that may be read but not searched (r without x) gives the
    // names of its entries and nothing more: it must not pass for listed,
    // or what it holds would show as missing on that side.
    TFolderTreeFixture f;
    for (char side : {'A', 'B'}) {
        f.File(side, "d/x", "1");
        f.File(side, "top", "t");
    }
    f.SetTimes();
    ASSERT_EQ(::chmod(ToNativePath(f.Root()).constData(), 0755), 0); // made for its owner only
    // Mode 0444 lets the names in d be read, but looking up x inside it fails for lack of the
    // search right.
    ASSERT_EQ(::chmod(ToNativePath(f.Path('A', "d")).constData(), 0444), 0);
    TFolderCompare cmp;
    bool ran = false;
    // As an unprivileged user: root may search any folder. The listing
    // threads inherit the file-system identity of the thread that runs.
    std::thread run([&] {
        ::setfsgid(65534);
        ::setfsuid(65534);
        // On Linux the file-system identity belongs to the single thread, so the main thread keeps
        // its own rights and can restore the folder's mode afterwards.
        ran = folderfixture::RunCompare(cmp, f);
        ::setfsuid(0);
        ::setfsgid(0);
    });
    run.join();
    ::chmod(ToNativePath(f.Path('A', "d")).constData(), 0755);
    ASSERT_TRUE(ran);
    // d/x was found only on the right, but since the left d could not be examined its existence is
    // unknown, not right only. The pair top shows that the rest of the tree is compared as usual.
    EXPECT_EQ(Marks(cmp), (std::map<std::string, TRecordMark>{{"d/", {esUnk, cidBoth}},
                                                              {"d/x", {esUnk, cidRightOnly}},
                                                              {"top", {esBoth, cidBoth}}}));
}

TEST(FolderCompareTree, MissingSideListsNothing)
{
    TFolderTreeFixture f;
    f.File('A', "x", "1");
    TFolderCompare cmp;
    TFolderCompareControl control;
    // A folder that does not exist does not fail the run; it counts as an empty side, so x comes
    // out as left only.
    ASSERT_TRUE(cmp.Run(f.A, f.Root() + "/missing", control));
    EXPECT_EQ(Marks(cmp), (std::map<std::string, TRecordMark>{{"x", {esLeft, cidLeftOnly}}}));
}

// --- status line and display filters ------------------------------------

TEST(FolderCompareStatus, StatusLineTable)
{
    // Several bits give several texts joined in a fixed order: sizes before dates, contents before
    // name case. The last row has the same bits as a content difference and gets another text
    // because of Failed.
    const struct
    {
        uint8_t CommentID;
        bool Failed;
        const char *Expected;
    } cases[] = {
        {cidBoth, false, "- Both items are identical "},
        {cidRightOnly, false, "- Item is missing on the left side "},
        {cidLeftOnly, false, "- Item is missing on the right side "},
        {cidBoth | cidSize | cidDate, false, "- Sizes of the two items are different - Dates of the two items are different "},
        {cidBoth | cidContent | cidNameCase, false,
         "- Contents of the two items are different - The case of the filenames is different "},
        {cidBoth | cidContentSkipped, false,
         "- Comparison was ignored (Content ignored or Reparse or Hard Link or Online Only) "},
        {cidBoth | cidContent, true, "- The contents could not be compared (a file could not be read) "},
    };
    for (const auto &c : cases) {
        TFolderDiffItem D;
        D.CommentID = c.CommentID;
        D.CompareFailed = c.Failed;
        D.Existence = esUnk; // an unknown record gets the texts of its bits too
        EXPECT_EQ(TFolderCompare::StatusLine(D), QString::fromUtf8(c.Expected)) << int(c.CommentID);
    }
}

namespace {

// A hand-made record tree for the display filters:
//   F1 (identical folder) > f1a (identical), F2 (identical folder) > f2a (identical)
//   F3 (identical folder) > l (left only)
//   m (modified file), r (right only), u (unknown folder) > u1 (unknown)
struct TFilterTree
{
    // Owns the records through FFolderDiffItems. By, the top level list and the parent and child
    // links are plain pointers into it, valid as long as this tree lives.
    TFolderCompare C;
    std::map<std::string, TFolderDiffItem *> By;

    // Links the record to its parent, or to the top level without one, then appends it to the flat
    // list. A parent must therefore be added before its children.
    TFolderDiffItem *Add(const char *name, TExistenceInSide es, bool folder, bool modified, TFolderDiffItem *parent)
    {
        auto D = std::make_unique<TFolderDiffItem>();
        D->DisplayName = QString::fromLatin1(name);
        D->Existence = es;
        D->IsFolder = folder;
        D->Modified = modified;
        D->ParentItem = parent;
        if (parent)
            parent->ChildrenItems.push_back(D.get());
        else
            C.TopLevelItems.push_back(D.get());
        // The pointer is noted before D is moved into the list, after which D is empty.
        By[name] = D.get();
        C.FFolderDiffItems.push_back(std::move(D));
        return By[name];
    }
    TFilterTree()
    {
        auto *F1 = Add("F1", esBoth, true, false, nullptr);
        Add("f1a", esBoth, false, false, F1);
        // F2 lies inside F1, so the filter has to carry a result through two levels of folders.
        auto *F2 = Add("F2", esBoth, true, false, F1);
        Add("f2a", esBoth, false, false, F2);
        auto *F3 = Add("F3", esBoth, true, false, nullptr);
        Add("l", esLeft, false, false, F3);
        Add("m", esBoth, false, true, nullptr);
        Add("r", esRight, false, false, nullptr);
        auto *u = Add("u", esUnk, true, false, nullptr);
        Add("u1", esUnk, false, false, u);
    }
    // Lists the shown records in the order they were added, each followed by a space, which is why
    // the expected strings end in one.
    std::string Visible() const
    {
        std::string s;
        for (const auto &D : C.FFolderDiffItems)
            if (D->IsVisible)
                s += D->DisplayName.toStdString() + " ";
        return s;
    }
};

} // namespace

TEST(FolderCompareStatus, DisplayFilterTable)
{
    const struct
    {
        TFolderDisplayFilters Filters; // both, left, right, similar
        // A folder found identical stays visible while something below it is. With similar off, F1
        // and F2 vanish with their files but F3 stays because of l; with left off as well, l goes
        // and F3 with it. The first flag decides on m, the modified pair, and the unknown u and u1
        // are shown in all rows.
        const char *Visible;
    } cases[] = {
        {{true, true, true, true}, "F1 f1a F2 f2a F3 l m r u u1 "},
        {{false, false, false, false}, "u u1 "},
        {{true, true, true, false}, "F3 l m r u u1 "},
        {{true, false, true, false}, "m r u u1 "},
        {{false, true, true, true}, "F1 f1a F2 f2a F3 l r u u1 "},
        {{true, true, false, true}, "F1 f1a F2 f2a F3 l m u u1 "},
    };
    for (const auto &c : cases) {
        TFilterTree t;
        // Start from a stale state: every record is set afresh.
        for (auto &D : t.C.FFolderDiffItems)
            D->IsVisible = false;
        t.C.SetItemsVisibility(c.Filters);
        EXPECT_EQ(t.Visible(), c.Visible);
    }
}

// --- report -----------------------------------------------------------------

namespace {

// A fixed time handed to BuildReport, given in UTC so that the expected stamps can be worked out
// for any zone.
const QDateTime kReportTime(QDate(2026, 1, 15), QTime(10, 20, 30, 456), QTimeZone::utc());

} // namespace

TEST(FolderCompareReport, ExactTextInTwoZones)
{
    TFolderTreeFixture f;
    f.File('A', "Docs/a.txt", "1");
    f.File('B', "Docs/a.txt", "1");
    f.File('A', "Docs/b.txt", "22");
    f.File('B', "Docs/b.txt", "333");
    f.File('A', "only_left.txt", "1");
    f.File('A', "same.txt", "s");
    f.File('B', "same.txt", "s");
    f.File('B', "only_right/x", "1");
    f.SetTimes();
    TFolderCompare cmp;
    ASSERT_TRUE(folderfixture::RunCompare(cmp, f));
    // Hidden rows are written too.
    cmp.SetItemsVisibility({false, false, false, false});

    const QString A = f.A, B = f.B;
    // Rows follow the flat list: folders first, then files by their own names, so only_right/x
    // comes last. Docs counts as identical although b.txt inside it differs in size. Lines end in
    // CRLF.
    const QString body = "\r\n"
                         "Folders are identical " + A + "/Docs and " + B + "/Docs\r\n"
                         "Folder only in " + B + "/only_right\r\n"
                         "Files are identical " + A + "/Docs/a.txt and " + B + "/Docs/a.txt\r\n"
                         "Files are different " + A + "/Docs/b.txt and " + B + "/Docs/b.txt\r\n"
                         "File only in " + A + "/only_left.txt\r\n"
                         "Files are identical " + A + "/same.txt and " + B + "/same.txt\r\n"
                         "File only in " + B + "/only_right/x\r\n";
    const struct
    {
        // 10:20 UTC is 15:50 at +0530 and 05:20 at -0500. Both header lines carry the report's
        // time, not the times of the folders.
        const char *Zone;
        const char *Stamp;
    } zones[] = {
        {"Asia/Kolkata", "2026-01-15 15:50:30.456 +0530"},
        {"America/New_York", "2026-01-15 05:20:30.456 -0500"},
    };
    for (const auto &z : zones) {
        // One finished comparison is written out in both zones, so the zone in force when
        // BuildReport runs is what counts.
        testsupport::TScopedTimeZone guard(z.Zone);
        const QString expected = "--- " + A + " " + z.Stamp + "\r\n+++ " + B + " " + z.Stamp + "\r\n" + body;
        EXPECT_EQ(QString::fromUtf8(cmp.BuildReport(kReportTime)), expected) << z.Zone;
    }
}

TEST(FolderCompareReport, UnknownRecordsAndEmptyComparison)
{
    testsupport::TScopedTimeZone guard("UTC");
    const QString stamp = QStringLiteral("2026-01-15 10:20:30.456 +0000");
    {
        TFolderTreeFixture f;
        f.File('A', "d/x", "1");
        f.File('B', "d/x", "1");
        f.Folder('B', "e");
        f.SetTimes();
        TFolderCompare cmp;
        // Without recursion both folders are unknown. The report then uses one wording and a path
        // relative to the roots, also for e, which exists only in B.
        cmp.Options.Recursive = false;
        ASSERT_TRUE(folderfixture::RunCompare(cmp, f));
        EXPECT_EQ(QString::fromUtf8(cmp.BuildReport(kReportTime)),
                  "--- " + f.A + " " + stamp + "\r\n+++ " + f.B + " " + stamp +
                      "\r\n\r\nLeft and/or right unreadable ./d\r\nLeft and/or right unreadable ./e\r\n");
    }
    {
        TFolderTreeFixture f;
        TFolderCompare cmp;
        ASSERT_TRUE(folderfixture::RunCompare(cmp, f));
        // Two empty folders still give both header lines and the blank line after them.
        EXPECT_EQ(QString::fromUtf8(cmp.BuildReport(kReportTime)),
                  "--- " + f.A + " " + stamp + "\r\n+++ " + f.B + " " + stamp + "\r\n\r\n");
    }
}

TEST(FolderCompareReport, SaveWritesUtf8AndReportsFailure)
{
    TFolderTreeFixture f;
    // The name holds a letter outside ASCII, which takes two bytes in UTF-8, so a wrong encoding
    // would show in the saved bytes.
    f.File('A', QStringLiteral("ü.txt"), "1");
    TFolderCompare cmp;
    ASSERT_TRUE(folderfixture::RunCompare(cmp, f));

    const QString good = f.Root() + "/DiffReport.txt";
    QString error;
    ASSERT_TRUE(cmp.SaveDiffReport(good, &error)) << error.toStdString();
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Only the end is compared, because no report time is passed in here and the header is not
    // fixed text.
    EXPECT_TRUE(bytes.endsWith(("File only in " + f.A + QStringLiteral("/ü.txt\r\n")).toUtf8()));

    // Cleared so that a text found below must come from the failing save.
    error.clear();
    EXPECT_FALSE(cmp.SaveDiffReport(f.Root() + "/no/such/folder/DiffReport.txt", &error));
    EXPECT_FALSE(error.isEmpty());
}
