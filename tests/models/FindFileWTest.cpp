// The search engine over real folders: locations, depths, attributes, sizes,
// times and filters against `find` on a generated tree, for the file-system
// walk and the item-ID list walk alike; the criteria's own rules as tables;
// links that loop, unreadable folders, and the search thread (events in the
// right threads, abort, destruction while busy, errors shown by the UI thread).
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/FindFileW.h"
#include "models/FindFileWTL.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLItemIDList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

// A tree with a few levels, dot-files, dot-folders and names without an
// extension. Sizes are the byte counts the size tests check.
void MakeTree(const QString &root)
{
    // The sizes crowd around the limits the size test uses: 60 (i.tmp) and 100 (c.txt) lie just
    // inside, 101 (d.tmp) just outside. UPPER.TXT is there for case-insensitive masks, and noext
    // and sub1/sub1a/f for names without a dot. A new file here changes the tests that spell out
    // their expected names.
    const QList<QPair<QString, int>> files = {
        {"a.txt", 10},          {"b.log", 200},         {"noext", 0},
        {".hidden.txt", 5},     {".hiddenfile", 7},     {"sub1/c.txt", 100},
        {"sub1/d.tmp", 101},    {"sub1/sub1a/e.txt", 99}, {"sub1/sub1a/f", 1000},
        {"sub1/sub1a/deep/g.txt", 3}, {"sub2/h.txt", 50}, {"sub2/keep/i.tmp", 60},
        {"sub2/keep/j.txt", 61}, {"sub2/keep/inner/n.tmp", 62}, {"sub2/x.tmp", 63},
        {".dotdir/k.txt", 1},   {".dotdir/inner/l.txt", 2}, {"sub2/.dotsub/m.txt", 4},
        {"Sub3/UPPER.TXT", 8},
    };
    for (const auto &f : files) {
        const QString path = root + u'/' + f.first;
        QDir().mkpath(QFileInfo(path).path());
        // A failed ASSERT leaves MakeTree alone, not the test that called it, so the caller would
        // go on with a partial tree and the failure already recorded.
        ASSERT_TRUE(WriteFile(path, QByteArray(f.second, 'x'))) << path.toStdString();
    }
    // No file lies in it, so it shows up only in searches that report folders.
    QDir().mkpath(root + QStringLiteral("/emptydir"));
}

// Neither find nor the walks promise an order, so both sides of a comparison are sorted. The list
// is taken by value, which leaves the caller's copy in its original order.
QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}

// The paths `find` prints, relative to root, sorted.
QStringList Find(const QString &root, const QStringList &args)
{
    const TRunResult r = Run(QStringLiteral("find"), QStringList{root} + args);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    QStringList out;
    // The last line break leaves an empty piece, which is skipped. Cutting root.size() + 1
    // characters removes the root and its slash; the root itself would become an empty name, so
    // callers pass tests that keep it out of find's output.
    for (const QByteArray &line : r.StdOut.split('\n'))
        if (!line.isEmpty())
            out << FromNativePath(line).mid(root.size() + 1);
    return Sorted(out);
}

// Default attributes: no folders, no dot-names, dot-folders not entered.
QStringList FindVisibleFiles(const QString &root, const QStringList &depthArgs = {},
                             const QStringList &tests = {})
{
    // (-prune is not applied above -mindepth, so dot-names are excluded by path.)
    return Find(root, depthArgs + QStringList{"-type", "f", "!", "-path", "*/.*", "!",
                                              "-name", ".*"} +
                          tests);
}

// The test parameter: FileSystem runs a plain TFindFileW, ItemIdList a TFindFileWTL. Both must
// give the same matches for the same criteria.
enum class TEngineKind { FileSystem, ItemIdList };

// The result also becomes part of the test names, where gtest accepts only letters, digits and
// underscores and wants each name once.
std::string KindName(TEngineKind k)
{
    return k == TEngineKind::FileSystem ? "SearchIn" : "SearchInPIDL";
}

// The tests hold either engine through the base class, so one test body serves both walks.
std::unique_ptr<TFindFileW> MakeEngine(TEngineKind kind)
{
    if (kind == TEngineKind::FileSystem)
        return std::make_unique<TFindFileW>();
    return std::make_unique<TFindFileWTL>();
}

// Gathers the matches of a run. Paths and Details grow together, one entry each per match; Pidls
// grows only when a match brings a list, so its indexes line up with Paths only if no match came
// without one.
struct TCollected
{
    // With Threaded set the matches arrive in the search thread, while the test reads the lists in
    // its own.
    std::mutex Lock;
    QStringList Paths; // Location + Name
    QList<TFileDetails> Details;
    QList<QByteArray> Pidls; // item-ID list walk only
};

using TAnyMatch = std::function<void(const TFileDetails &details, PCItemIDList pidl)>;

// Hands the matches of either walk to fn (the plain event gives no list).
void OnAnyMatch(TFindFileW &engine, const TAnyMatch &fn)
{
    // fn is copied into the handlers, so a caller may pass a temporary lambda. What that lambda
    // captures by reference must still outlive the search.
    engine.OnFileMatch = [fn](QObject *, const TFileDetails &d) { fn(d, nullptr); };
    // The cast gives null for a plain TFindFileW. For the other engine both handlers are set, yet
    // a match must reach just one of them; if both fired, the duplicate check in Search would
    // fail.
    if (auto *tl = dynamic_cast<TFindFileWTL *>(&engine))
        tl->OnFileMatchEx = [fn](QObject *, const TFileDetails &d, const WIN32_FIND_DATAW &, PCItemIDList p) {
            fn(d, p);
        };
}

void Collect(TFindFileW &engine, TCollected &into, const TAnyMatch &also = nullptr)
{
    // The collector is captured by reference and has to live until the search has ended; the extra
    // handler is copied.
    OnAnyMatch(engine, [&into, also](const TFileDetails &d, PCItemIDList p) {
        // The extra handler runs before the lock is taken, so it may take its time or block
        // without holding up a reader of the lists.
        if (also)
            also(d, p);
        std::lock_guard lock(into.Lock);
        into.Paths << d.Location + d.Name;
        into.Details << d;
        // The list is stored as bytes, so nothing here keeps the pointer after the event has
        // returned.
        if (p)
            into.Pidls << ILToBytes(p);
    });
}

// The collected matches relative to root, sorted.
QStringList Relative(TCollected &got, const QString &root)
{
    std::lock_guard lock(got.Lock);
    QStringList rel;
    for (const QString &p : got.Paths)
        rel << p.mid(root.size() + 1);
    return Sorted(rel);
}

// Runs a search in the calling thread; the matches relative to root, sorted.
QStringList Search(TEngineKind kind, const QString &root, const std::function<void(TSearchCriteria &)> &setUp)
{
    // Threaded is left untouched, so Execute is expected to return only after the walk, which the
    // Busy check below confirms. Each call uses a new engine, and no setting leaks from one search
    // into the next.
    auto engine = MakeEngine(kind);
    setUp(engine->Criteria());
    TCollected got;
    Collect(*engine, got);
    engine->Execute();
    EXPECT_FALSE(engine->Busy());
    // Relative cuts off a fixed number of characters without looking at them, so a path outside
    // the root has to be caught here first. No lock is needed, as the walk ran in this thread and
    // is over.
    for (const QString &p : got.Paths)
        EXPECT_TRUE(p.startsWith(root + u'/')) << p.toStdString();
    const QStringList rel = Relative(got, root);
    // The set drops repeated names; if it is smaller than the list, some entry was reported more
    // than once.
    EXPECT_EQ(rel.size(), QSet<QString>(rel.begin(), rel.end()).size()) << "a match reported twice";
    return rel;
}

// Must be called in the UI thread: the end of a threaded search is posted there, and
// OnSearchFinish cannot run unless this loop handles events. Returns false on timeout, so callers
// wrap it in ASSERT_TRUE instead of hanging.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending, so without the pause the loop
        // would keep a processor busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each test gets a tree of its own in a temporary folder, so tests may add links, change times or
// abort searches without affecting one another.
class FindFileWTree : public ::testing::TestWithParam<TEngineKind>
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        MakeTree(Root);
    }
    // Hides the Run of testsupport within the fixture's tests. setUp receives the criteria before
    // the search starts, and the result is relative to Root and sorted, ready to compare with
    // Find.
    QStringList Run(const std::function<void(TSearchCriteria &)> &setUp)
    {
        return Search(GetParam(), Root, setUp);
    }

    QTemporaryDir FTmp;
    QString Root;
};

TEST_P(FindFileWTree, LocationsAndDepthsAgreeWithFind)
{
    // Default: every visible file of the tree, dot-folders not entered.
    EXPECT_EQ(Run([&](TSearchCriteria &c) { c.Files.SetLocation(Root); }), FindVisibleFiles(Root));
    // "<": the folder itself only.
    EXPECT_EQ(Run([&](TSearchCriteria &c) { c.Files.SetLocation(u'<' + Root); }),
              FindVisibleFiles(Root, {"-maxdepth", "1"}));
    // Subfolders off: a bare folder is not recursive; ">" still is.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // With the setting off, a location without a prefix behaves like one with "<".
                  // The next case shows that an explicit ">" overrules it.
                  c.Files.SetSubfolders(false);
                  c.Files.SetLocation(Root);
              }),
              FindVisibleFiles(Root, {"-maxdepth", "1"}));
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  c.Files.SetSubfolders(false);
                  c.Files.SetLocation(u'>' + Root);
              }),
              FindVisibleFiles(Root));
    // Level L is find's depth L.
    for (int level = 1; level <= 4; ++level) {
        const QString l = QString::number(level);
        // For level 3 the location reads "3-3>" plus the root, which leaves entries such as
        // sub1/sub1a/e.txt: two folders down, the file itself being the third step. Level 4
        // reaches sub1/sub1a/deep/g.txt.
        EXPECT_EQ(Run([&](TSearchCriteria &c) { c.Files.SetLocation(l + u'-' + l + u'>' + Root); }),
                  FindVisibleFiles(Root, {"-mindepth", l, "-maxdepth", l}))
            << "level " << level;
    }
    // A single number is the deepest level, not the first one: "2>" takes levels 1 and 2.
    EXPECT_EQ(Run([&](TSearchCriteria &c) { c.Files.SetLocation(QStringLiteral("2>") + Root); }),
              FindVisibleFiles(Root, {"-maxdepth", "2"}));
    // Blanks around the numbers, the dash and the ">" are ignored.
    EXPECT_EQ(Run([&](TSearchCriteria &c) { c.Files.SetLocation(QStringLiteral(" 2 - 3 > ") + Root); }),
              FindVisibleFiles(Root, {"-mindepth", "2", "-maxdepth", "3"}));
    // The criteria's own levels are the defaults of a bare folder.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  c.Files.SetMinLevel(3);
                  c.Files.SetLocation(Root);
              }),
              FindVisibleFiles(Root, {"-mindepth", "3"}));
    // Masks: several, case-insensitive, "*.*" also matches names without an extension.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // The cases are mixed on purpose: "*.LOG" has to find b.log and "*.txt" has to
                  // find Sub3/UPPER.TXT. The blank after the semicolon must not become part of the
                  // second mask.
                  c.Files.SetFileName(QStringLiteral("*.txt; *.LOG"));
                  c.Files.SetLocation(Root);
              }),
              FindVisibleFiles(Root, {}, {"(", "-iname", "*.txt", "-o", "-iname", "*.log", ")"}));
    // The expected names are written out because find's own "*.*" demands a dot and would leave
    // out noext.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  c.Files.SetFileName(QStringLiteral("*.*"));
                  c.Files.SetLocation(u'<' + Root);
              }),
              QStringList({"a.txt", "b.log", "noext"}));
}

TEST_P(FindFileWTree, TargetsMergeAndRelativeLocations)
{
    // Two entries of one folder: one target, the later entry's recursion.
    EXPECT_EQ(Run([&](TSearchCriteria &c) { c.Files.SetLocation(u'<' + Root + u';' + u'>' + Root); }),
              FindVisibleFiles(Root));
    // The trailing slash does not make a second folder: both entries name the root, and the later
    // "<" takes the recursion away again.
    EXPECT_EQ(Run([&](TSearchCriteria &c) { c.Files.SetLocation(u'>' + Root + QStringLiteral(";<") + Root + u'/'); }),
              FindVisibleFiles(Root, {"-maxdepth", "1"}));
    // Overlapping targets are walked one by one; a Paths line adds its mask.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // The location stops at the root's own entries, where b.log is the one match.
                  // sub1/d.tmp can therefore come only from the Paths line, whose last part is
                  // read as a mask and the rest as the folder.
                  c.Files.SetFileName(QStringLiteral("*.log"));
                  c.Files.SetLocation(u'<' + Root);
                  c.Files.SetPaths({u'<' + Root + QStringLiteral("/sub1/*.tmp")});
              }),
              QStringList({"b.log", "sub1/d.tmp"}));
    // Relative locations belong to the base folder, never to the process's.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // From the base sub1, "sub1a" leads to sub1/sub1a and "../sub2" to sub2. Both
                  // entries start with "<", so deep/g.txt and what lies under keep stay out.
                  c.Files.SetBaseFolder(Root + QStringLiteral("/sub1"));
                  c.Files.SetLocation(QStringLiteral("<sub1a;<../sub2"));
              }),
              QStringList({"sub1/sub1a/e.txt", "sub1/sub1a/f", "sub2/h.txt", "sub2/x.tmp"}));
}

TEST_P(FindFileWTree, AttributesSizesAndFilters)
{
    // All attributes cleared: folders and dot-names count and dot-folders are entered.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // New criteria exclude directories and hidden and system entries; Clear drops
                  // that too, not just what a test has set. On find's side -mindepth 1 leaves out
                  // the root, which the search does not report as an entry of itself.
                  c.Attributes.Clear();
                  c.Files.SetLocation(Root);
              }),
              Find(Root, {"-mindepth", "1"}));
    // Only folders.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // Clear comes first because the default mask excludes directories. Hidden is
                  // then excluded again, which keeps dot-folders from being reported and from
                  // being entered, as -prune does for find. The explicit -print is needed there,
                  // or find would print the pruned names as well.
                  c.Attributes.Clear();
                  c.Attributes.SetStatus(TAttributesCriteria::caDirectory, fsSet);
                  c.Attributes.SetStatus(TAttributesCriteria::caHidden, fsUnset);
                  c.Files.SetLocation(Root);
              }),
              Find(Root, {"-mindepth", "1", "-name", ".*", "-prune", "-o", "-type", "d", "-print"}));
    // Sizes: Min and Max are inclusive bounds.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // find's +59c means more than 59 bytes and -101c fewer than 101, which together
                  // is 60 to 100 inclusive. i.tmp (60) and c.txt (100) are in, h.txt (50) and
                  // d.tmp (101) are out.
                  c.Size.Min = 60;
                  c.Size.Max = 100;
                  c.Files.SetLocation(Root);
              }),
              FindVisibleFiles(Root, {}, {"-size", "+59c", "-size", "-101c"}));
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // Max stays at its default and sets no upper limit, so sub1/sub1a/f with 1000
                  // bytes is still found.
                  c.Size.Min = 101;
                  c.Files.SetLocation(Root);
              }),
              FindVisibleFiles(Root, {}, {"-size", "+100c"}));
    // Filters in order: the first accepts what is under keep, the second
    // rejects the other .tmp files.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // The first filter that matches decides. sub2/keep/i.tmp matches both and stays
                  // because the accepting one comes first; sub2/x.tmp meets only the second and is
                  // dropped. What matches neither, like a.txt, is kept.
                  c.Files.Filters = QStringList{QStringLiteral(">*/keep/*"), QStringLiteral("*.tmp")};
                  c.Files.SetLocation(Root);
              }),
              FindVisibleFiles(Root, {}, {"(", "-path", "*/keep/*", "-o", "!", "-name", "*.tmp", ")"}));
    // A name without an extension is tested with a "." appended.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // "noext" is tested as "noext.", which ends in a dot, matches "*." and is
                  // rejected. "a.txt" does not end in a dot and stays.
                  c.Files.Filters = QStringList{QStringLiteral("<*.")};
                  c.Files.SetLocation(Root);
              }),
              FindVisibleFiles(Root, {}, {"-name", "*.*"}));
}

TEST_P(FindFileWTree, TimesAgreeWithFindNewermt)
{
    const QDate day(2024, 3, 15);
    // The stamps lie half a minute on either side of the day's edges: b.log and noext just inside
    // March 15, sub1/c.txt just after it. They are local times, as are the strings given to find.
    const QList<QPair<QString, QDateTime>> stamps = {
        {"a.txt", QDateTime(day.addDays(-1), QTime(12, 0))},
        {"b.log", QDateTime(day, QTime(0, 0, 30))},
        {"noext", QDateTime(day, QTime(23, 59, 30))},
        {"sub1/c.txt", QDateTime(day.addDays(1), QTime(0, 0, 30))},
        {"sub1/d.tmp", QDateTime(day.addDays(1), QTime(6, 0))},
    };
    // File times are kept in UTC, hence toUTC. Files not listed above keep the time the tree was
    // made, so they count as newer than the day under test.
    for (const auto &s : stamps)
        ASSERT_TRUE(NativeSetFileTimes(Root + u'/' + s.first, QDateTimeToFileTime(s.second.toUTC()),
                                       QDateTimeToFileTime(s.second.toUTC())));
    const auto mt = [](const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    // Must stay in step with the "2>" in loc, or find and the search would look at different
    // levels.
    const QStringList within = {"-maxdepth", "2"};
    const QString loc = QStringLiteral("2>") + Root;

    // Date only: the whole day counts, on both sides.
    const QStringList onDay = Run([&](TSearchCriteria &c) {
        // Midnight gives a whole day count, which the criteria read as a date without a time. The
        // same value on both sides therefore spans one full day, not a single instant.
        c.TimeStamp.ModifiedAfter = DateTimeToDayCount(QDateTime(day, QTime(0, 0)));
        c.TimeStamp.ModifiedBefore = DateTimeToDayCount(QDateTime(day, QTime(0, 0)));
        c.Files.SetLocation(loc);
    });
    // -newermt is strict, so the lower limit is the last second of the day before; a file stamped
    // exactly 00:00:00 would still count.
    EXPECT_EQ(onDay, FindVisibleFiles(Root, within,
                                      {"-newermt", mt(QDateTime(day.addDays(-1), QTime(23, 59, 59))), "!",
                                       "-newermt", mt(QDateTime(day.addDays(1), QTime(0, 0)))}));
    // Also spelled out, so that two equally wrong lists from find and the search cannot pass.
    EXPECT_EQ(onDay, QStringList({"b.log", "noext"}));
    // Date and time: the exact instant.
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // Noon adds 0.5 to the day count, so the bound is exact: noext at 23:59:30
                  // passes, b.log at 00:00:30 of the same day does not.
                  c.TimeStamp.ModifiedAfter = DateTimeToDayCount(QDateTime(day, QTime(12, 0)));
                  c.Files.SetLocation(loc);
              }),
              FindVisibleFiles(Root, within, {"-newermt", mt(QDateTime(day, QTime(12, 0)))}));
    // Time only: the time of day, whatever the date (00:00:30 twice, 06:00).
    EXPECT_EQ(Run([&](TSearchCriteria &c) {
                  // 7.0 / 24 is about 0.29 with no whole days, so only the time of day is
                  // compared: 00:00:30 and 06:00 (0.25) lie below it, 12:00 (0.5) and 23:59:30
                  // above.
                  c.TimeStamp.ModifiedBefore = 7.0 / 24;
                  // Both entries use "<" because these two folders hold nothing visible but
                  // stamped files. Files deeper down carry the time of the test run, and whether
                  // they matched would depend on the hour.
                  c.Files.SetLocation(u'<' + Root + QStringLiteral(";<") + Root + QStringLiteral("/sub1"));
              }),
              QStringList({"b.log", "sub1/c.txt", "sub1/d.tmp"}));
}

TEST_P(FindFileWTree, FolderChangeEventSkipsEntriesAndSubfolders)
{
    struct TCase
    {
        TFolderIgnore Ignore;
        QStringList Expected;
    };
    // The handler sets these values for sub1 alone. fiJustThis drops c.txt and d.tmp but still
    // walks sub1a, leaving depth 3 and below; fiJustSubfolders does the reverse and leaves depth
    // 2.
    const QList<TCase> cases = {
        {fiNone, FindVisibleFiles(Root, {}, {"-path", "*/sub1/*"})},
        {fiJustThis, FindVisibleFiles(Root, {"-mindepth", "3"}, {"-path", "*/sub1/*"})},
        {fiJustSubfolders, FindVisibleFiles(Root, {"-maxdepth", "2"}, {"-path", "*/sub1/*"})},
        {fiThisAndSubfolders, {}},
    };
    for (const TCase &tc : cases) {
        auto engine = MakeEngine(GetParam());
        engine->Criteria().Files.SetLocation(Root);
        QStringList folders;
        // The answer goes back through the reference. The event has to come before the folder's
        // entries are reported, as fiJustThis could not hold them back otherwise.
        engine->OnFolderChange = [&](QObject *, const QString &folder, TFolderIgnore &ignore) {
            folders << folder;
            if (folder == Root + QStringLiteral("/sub1/"))
                ignore = tc.Ignore;
        };
        TCollected got;
        Collect(*engine, got);
        engine->Execute();
        QStringList underSub1;
        for (const QString &p : got.Paths)
            if (p.startsWith(Root + QStringLiteral("/sub1/")))
                underSub1 << p.mid(Root.size() + 1);
        EXPECT_EQ(Sorted(underSub1), tc.Expected) << "ignore " << tc.Ignore;
        // The starting folder raises the event too. A folder that is not entered, like .dotdir,
        // raises none.
        EXPECT_TRUE(folders.contains(Root + u'/'));
        EXPECT_FALSE(folders.contains(Root + QStringLiteral("/.dotdir/")));
        // Folder names end with the delimiter, once.
        for (const QString &f : folders)
            EXPECT_TRUE(f.endsWith(u'/') && !f.endsWith(QLatin1String("//"))) << f.toStdString();
    }
}

TEST_P(FindFileWTree, LinksAreFollowedOnceAndLoopsEnd)
{
    ASSERT_TRUE(NativeCreateSymlink(Root + QStringLiteral("/sub1"), Root + QStringLiteral("/sub2/tosub1")));
    // Leads from deep in the tree back to its root, so a walk that followed links without
    // remembering folders would go round again and again.
    ASSERT_TRUE(NativeCreateSymlink(Root, Root + QStringLiteral("/sub1/sub1a/loop")));
    ASSERT_TRUE(NativeCreateSymlink(Root + QStringLiteral("/nowhere"), Root + QStringLiteral("/dangling.txt")));
    const QStringList got = Run([&](TSearchCriteria &c) {
        c.Files.SetFileName(QStringLiteral("*.txt"));
        c.Files.SetLocation(Root);
    });
    // g.txt lies in sub1 and is reachable through sub2/tosub1 too: the
    // folder is entered once, through whichever link the listing meets first.
    EXPECT_EQ(got.filter(QStringLiteral("/g.txt")).size(), 1) << got.join(u' ').toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("a.txt")));
    EXPECT_TRUE(got.contains(QStringLiteral("dangling.txt"))) << "a dangling link is an entry of its own";
    // Entering the root a second time through the loop would add sub1/sub1a/loop/a.txt. The filter
    // looks for the text anywhere in a path, so such an entry would be counted.
    EXPECT_EQ(got.filter(QStringLiteral("a.txt")).size(), 1);

    // A linked folder that is not reachable otherwise is walked.
    QTemporaryDir other;
    // This folder lies outside the searched tree, so the link is the only way to it.
    ASSERT_TRUE(WriteFile(other.path() + QStringLiteral("/outside.txt"), "x"));
    ASSERT_TRUE(NativeCreateSymlink(other.path(), Root + QStringLiteral("/linked")));
    const QStringList withLink = Run([&](TSearchCriteria &c) {
        c.Files.SetFileName(QStringLiteral("outside.txt"));
        c.Files.SetLocation(Root);
    });
    // The match is named by the path through the link, not by the folder the link points to.
    EXPECT_EQ(withLink, QStringList({"linked/outside.txt"}));
}

INSTANTIATE_TEST_SUITE_P(BothWalks, FindFileWTree,
                         ::testing::Values(TEngineKind::FileSystem, TEngineKind::ItemIdList),
                         [](const auto &info) { return KindName(info.param); });

TEST(FindFileWTL, MatchesCarryTheirOwnItemIdLists)
{
    InitGlobalVariables();
    QTemporaryDir tmp;
    MakeTree(tmp.path());
    TFindFileWTL engine;
    engine.Criteria().Files.SetFileName(QStringLiteral("*.txt"));
    engine.Criteria().Files.SetLocation(tmp.path());
    TCollected got;
    Collect(engine, got);
    engine.Execute();
    ASSERT_FALSE(got.Paths.isEmpty());
    // Walks Paths and Pidls by the same index, which relies on each match having brought a list.
    for (int i = 0; i < got.Paths.size(); ++i) {
        // The list built from the path alone serves as the reference: the walk's list must equal
        // it byte for byte.
        TOwnedPidl expected(GetPIDLFromPath(got.Paths[i]));
        ASSERT_NE(expected.P, nullptr);
        EXPECT_EQ(got.Pidls[i], ILToBytes(expected.P)) << got.Paths[i].toStdString();
    }
    // Without OnFileMatchEx the plain event gets the match.
    engine.OnFileMatchEx = nullptr;
    int plain = 0;
    // Replaces the collecting handler, so got.Paths keeps the count of the first run while the
    // second one is counted here.
    engine.OnFileMatch = [&](QObject *, const TFileDetails &) { ++plain; };
    engine.Execute();
    EXPECT_EQ(plain, got.Paths.size());
}

// ---------------------------------------------------------------------------
// The criteria's rules

TEST(FindFileWCriteria, DefaultsClearAndAssign)
{
    TSearchCriteria c;
    EXPECT_TRUE(c.Files.Subfolders());
    // A level of 0 sets no limit; the walks above search the whole tree with these defaults.
    EXPECT_EQ(c.Files.MinLevel(), 0);
    EXPECT_EQ(c.Files.MaxLevel(), 0);
    // 0x16 is 0x10 + 0x4 + 0x2: directory, system and hidden.
    EXPECT_EQ(c.Attributes.OffAttributes, 0x16u);
    EXPECT_EQ(c.Attributes.OnAttributes | c.Attributes.AnyOnAttributes | c.Attributes.AnyOffAttributes, 0u);
    // A location alone is enough for a target. The empty file name turns into the mask "*.*", and
    // the folder gets its trailing slash.
    c.Files.SetLocation(QStringLiteral("/data"));
    ASSERT_EQ(c.Files.TargetPaths().Count(), 1);
    EXPECT_EQ(c.Files.TargetPaths().Items(0).FileMasks, QStringList({"*.*"}));
    EXPECT_EQ(c.Files.TargetPaths().Items(0).Folder, QStringLiteral("/data/"));
    EXPECT_TRUE(c.Files.TargetPaths().Items(0).Recursive);

    // Sets values away from their defaults in several groups, so that both the copy and the later
    // Clear have something to prove.
    c.Files.SetFileName(QStringLiteral("*.a"));
    c.Files.SetSubfolders(false);
    c.Files.SetMaxLevel(4);
    c.Files.Filters << QStringLiteral("*.b");
    c.Size.Min = 3;
    c.TimeStamp.CreatedAfter = 2;
    c.Content.Options = csoNegate;
    TSearchCriteria copy;
    copy.Assign(c);
    EXPECT_EQ(copy.Files.FileName(), QStringLiteral("*.a"));
    // The copy's targets have to reflect the copied name and subfolder setting, not the defaults
    // the copy started with.
    EXPECT_EQ(copy.Files.TargetPaths().Items(0).FileMasks, QStringList({"*.a"}));
    EXPECT_FALSE(copy.Files.TargetPaths().Items(0).Recursive);
    EXPECT_EQ(copy.Size.Min, 3);

    c.Clear();
    EXPECT_TRUE(c.Files.FileName().isEmpty());
    EXPECT_TRUE(c.Files.Location().isEmpty());
    EXPECT_TRUE(c.Files.Filters.isEmpty());
    EXPECT_TRUE(c.Files.Subfolders());
    EXPECT_EQ(c.Files.MaxLevel(), 0);
    // Clear does not restore the state of a new object here: the mask becomes 0, not 0x16, so
    // folders and hidden entries count afterwards. Subfolders, in contrast, returns to its default
    // of on.
    EXPECT_EQ(c.Attributes.OffAttributes, 0u);
    EXPECT_EQ(c.Size.Min, 0);
    EXPECT_EQ(c.TimeStamp.CreatedAfter, 0);
    EXPECT_EQ(c.Files.TargetPaths().Count(), 0);
}

TEST(FindFileWCriteria, LocationSyntaxAndMerge)
{
    struct TCase
    {
        QString Location;
        QString Folder;
        bool Recursive;
        int Min, Max;
    };
    // Defaults: Subfolders on, MinLevel 1, MaxLevel 9.
    const QList<TCase> cases = {
        {"/data", "/data/", true, 1, 9},        {"<  /data/ ", "/data/", false, 1, 9},
        {">/data", "/data/", true, 1, 9},       {"2>/data", "/data/", true, 0, 2},
        {"1-3>/data", "/data/", true, 1, 3},    {" 2 - x >/data", "/data/", true, 2, 9},
        {"x>/data", "/data/", true, 0, 9},      {"y-4>/data", "/data/", true, 1, 4},
        {"/data/./a/../b", "/data/b/", true, 1, 9}, {"rel/x", "/base/rel/x/", true, 1, 9},
        {"<../up", "/up/", false, 1, 9},
    };
    for (const TCase &tc : cases) {
        TFileCriteria f;
        f.SetMinLevel(1);
        f.SetMaxLevel(9);
        f.SetBaseFolder(QStringLiteral("/base"));
        f.SetLocation(tc.Location);
        ASSERT_EQ(f.TargetPaths().Count(), 1) << tc.Location.toStdString();
        const TTargetPath &t = f.TargetPaths().Items(0);
        EXPECT_EQ(t.Folder, tc.Folder) << tc.Location.toStdString();
        EXPECT_EQ(t.Recursive, tc.Recursive) << tc.Location.toStdString();
        EXPECT_EQ(t.MinLevel, tc.Min) << tc.Location.toStdString();
        EXPECT_EQ(t.MaxLevel, tc.Max) << tc.Location.toStdString();
    }

    TFileCriteria f;
    f.SetFileName(QStringLiteral("*.a;*.b"));
    f.SetLocation(QStringLiteral("2>/data;/Data; ;<.."));
    // Set after the location on purpose: "<.." must still be resolved against /x/y and become /x/,
    // so the order of the setters does not matter.
    f.SetBaseFolder(QStringLiteral("/x/y"));
    // The first line names /data again, so its depths change from 0-2 to 1-2 and "*.c" joins the
    // masks. The second has no mask and adds "*.*" to /Data/. The null string adds no target.
    f.SetPaths({QStringLiteral("  1-2>/data/*.c "), QStringLiteral("/Data/"), QString()});
    const TTargetPaths &t = f.TargetPaths();
    // Letter case counts; empty entries name nothing; later entries replace
    // recursion and depths, and append their masks.
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.Items(0).Folder, QStringLiteral("/data/"));
    EXPECT_EQ(t.Items(0).FileMasks, QStringList({"*.a", "*.b", "*.c"}));
    EXPECT_TRUE(t.Items(0).Recursive);
    EXPECT_EQ(t.Items(0).MinLevel, 1);
    EXPECT_EQ(t.Items(0).MaxLevel, 2);
    EXPECT_EQ(t.Items(1).Folder, QStringLiteral("/Data/"));
    EXPECT_EQ(t.Items(1).FileMasks, QStringList({"*.a", "*.b", "*.*"}));
    EXPECT_EQ(t.Items(2).Folder, QStringLiteral("/x/"));
    EXPECT_FALSE(t.Items(2).Recursive);
    // A change of the file criteria rebuilds the list.
    f.SetLocation(QStringLiteral("/other"));
    // Without this the two Paths lines would still add their folders to the rebuilt list.
    f.SetPaths({});
    ASSERT_EQ(f.TargetPaths().Count(), 1);
    EXPECT_EQ(f.TargetPaths().Items(0).Folder, QStringLiteral("/other/"));
}

TEST(FindFileWCriteria, WildcardMatchesTable)
{
    struct TCase
    {
        const char *Name;
        const char *Mask;
        bool Expected;
    };
    // "?" is laxer here than in a shell: "ab?" accepts "ab". In "abc?x" the "?" may match nothing
    // at the end, but the "x" is then left over and the mask fails. For "*Xc" on "aXbXc" the first
    // X is followed by b, so the search moves on to the second X, where the rest fits.
    const TCase cases[] = {
        {"abc", "abc", true},       {"ABC", "abc", true},         {"abc", "abd", false},
        {"abc", "a?c", true},       {"abc", "ab", false},         {"ab", "abc", false},
        {"abc", "*", true},         {"", "*", true},              {"", "", true},
        {"a", "", false},           {"abc", "a*", true},          {"abc", "*c", true},
        {"abc", "*b*", true},       {"abc", "*x*", false},        {"abc", "a*c", true},
        {"abbbc", "a*b*c", true},   {"/d/keep/x.tmp", "*/keep/*", true},
        {"/d/keeper/x.tmp", "*/keep/*", false},
        // "?" after "*" matches nothing, nor does one left at the name's end.
        {"abc", "a*?c", true},      {"abc", "*?", true},          {"ab", "ab?", true},
        {"abcd", "a*?d", true},     {"abc", "a?*", true},         {"abc", "abc?x", false},
        // The character after "*" is searched at every later position.
        {"aXbXc", "*X*c", true},    {"aXbXc", "*Xc", true},       {"aXbXd", "*Xc", false},
        {"ÉTÉ", "été", true},       {"x.", "*.", true},           {"x.y", "*.", false},
    };
    // The names are decoded as UTF-8 because one row compares accented letters without regard to
    // case.
    for (const TCase &tc : cases)
        EXPECT_EQ(WildcardMatches(QString::fromUtf8(tc.Name), QString::fromUtf8(tc.Mask)), tc.Expected)
            << tc.Name << " vs " << tc.Mask;
}

TEST(FindFileWCriteria, IsDateBetweenTable)
{
    // Day counts start at 1899-12-30; the fraction is the time of day, so day + 0.5 is noon.
    const double day = 45366; // 2024-03-15
    struct TCase
    {
        double Date, Before, After;
        bool Expected;
    };
    // A bound of 0 is no bound. A whole number is a date, a fraction below 1 a time, and anything
    // else an exact moment. With Before = day, day + 0.99 still passes and day + 1.01 does not. In
    // the last row Before = day + 1 lasts to the end of that day, which day + 2.5 has passed.
    const TCase cases[] = {
        {day + 0.5, 0, 0, true},
        // A date-only bound covers its whole day.
        {day + 0.99, day, 0, true},          {day + 1.01, day, 0, false},
        {day + 0.01, 0, day, true},          {day - 0.01, 0, day, false},
        // Date and time: the exact value, both ends inclusive.
        {day + 0.5, day + 0.5, 0, true},     {day + 0.51, day + 0.5, 0, false},
        {day + 0.5, 0, day + 0.5, true},     {day + 0.49, 0, day + 0.5, false},
        // Time only: the time of day, any date.
        {day + 0.25, 0.3, 0, true},          {day - 100 + 0.35, 0.3, 0, false},
        {day + 0.35, 0, 0.3, true},          {day + 0.25, 0, 0.3, false},
        // Both bounds.
        {day + 0.5, day + 1, day - 1, true}, {day + 2.5, day + 1, day - 1, false},
    };
    for (const TCase &tc : cases)
        EXPECT_EQ(IsDateBetween(tc.Date, tc.Before, tc.After), tc.Expected)
            << tc.Date << " before " << tc.Before << " after " << tc.After;
}

TEST(FindFileWCriteria, FileTimesConvertWithEachDatesOwnZoneRules)
{
    for (const char *zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
        TScopedEnv tz("TZ", zone);
        // The C library takes up a changed TZ reliably only after tzset.
        tzset();
        // The instants sit on or around clock changes: 01:00 UTC on March 31 and October 27 for
        // Berlin, 07:00 UTC on March 10 for New York. Others lie before 1970 or far ahead, where
        // code that applies today's offset or assumes positive times would go wrong.
        const QList<QDateTime> instants = {
            QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59, 999), Qt::UTC),
            QDateTime(QDate(2024, 3, 31), QTime(1, 0, 0, 1), Qt::UTC),
            QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC),
            QDateTime(QDate(2024, 10, 27), QTime(1, 30, 0, 250), Qt::UTC),
            QDateTime(QDate(2024, 3, 10), QTime(7, 0, 0, 5), Qt::UTC),
            QDateTime(QDate(1950, 6, 1), QTime(12, 0, 0, 123), Qt::UTC),
            QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC),
            QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC),
        };
        for (const QDateTime &utc : instants) {
            const FILETIME ft = QDateTimeToFileTime(utc);
            // Two routes to the same value: straight from the file time, and by way of a
            // QDateTime. They must agree to within rounding, milliseconds included.
            EXPECT_DOUBLE_EQ(FileTimeToTDateTime(ft), DateTimeToDayCount(FileTimeToDateTime(ft)))
                << zone << " " << utc.toString(Qt::ISODateWithMs).toStdString();
        }
        // An empty file time has to give exactly 0, not the day count of the year 1601 where file
        // times begin.
        EXPECT_EQ(FileTimeToTDateTime(FILETIME{}), 0);
    }
    // Stands after the loop because the last TScopedEnv has ended by then; only now does the
    // library go back to the zone set before the test.
    tzset();
}

TEST(FindFileWCriteria, AttributeStatusTable)
{
    const int indexes[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17};
    const TFileAttributeStatus states[] = {fsSet, fsUnset, fsAnySet, fsAnyUnset, fsIgnore};
    for (int index : indexes) {
        // Index n stands for bit n - 1: index 2 is 0x2 (hidden), index 5 is 0x10 (directory).
        const uint32_t bit = 1u << (index - 1);
        TAttributesCriteria a;
        a.Clear();
        for (TFileAttributeStatus s : states) {
            // The same object passes through the states without a Clear in between, so each call
            // must also take the bit out of the mask that held it before. After fsIgnore no mask
            // may hold it.
            a.SetStatus(index, s);
            EXPECT_EQ(a.Status(index), s) << index;
            // The bit sits in one mask only.
            const int holders = !!(a.OnAttributes & bit) + !!(a.OffAttributes & bit) +
                                !!(a.AnyOnAttributes & bit) + !!(a.AnyOffAttributes & bit);
            EXPECT_EQ(holders, s == fsIgnore ? 0 : 1);
        }
    }
    // Reading goes On, Off, AnyOn, AnyOff.
    TAttributesCriteria a;
    a.Clear();
    // The bit is put into two masks at once, a state SetStatus does not produce, to see which one
    // is read first: Off wins over AnyOn.
    a.OffAttributes = 0x2;
    a.AnyOnAttributes = 0x2;
    EXPECT_EQ(a.Status(TAttributesCriteria::caHidden), fsUnset);
    EXPECT_EQ(TAttributesCriteria().Status(TAttributesCriteria::caDirectory), fsUnset);

    struct TCase
    {
        uint32_t On, Off, AnyOn, AnyOff, Attr;
        bool Expected;
    };
    // A mask of 0 asks for nothing. On needs all its bits, so 0x3 fails on 0x1; Off allows none of
    // them, so 0x16 fails on 0x12. AnyOn is content with one bit: 0x6 passes on 0x4. AnyOff needs
    // one bit missing: 0x3 passes on 0x1 and fails on 0x3.
    const TCase cases[] = {
        {0, 0, 0, 0, 0x80, true},       {0x1, 0, 0, 0, 0x21, true},   {0x3, 0, 0, 0, 0x1, false},
        {0, 0x16, 0, 0, 0x20, true},    {0, 0x16, 0, 0, 0x12, false}, {0, 0, 0x6, 0, 0x4, true},
        {0, 0, 0x6, 0, 0x1, false},     {0, 0, 0, 0x3, 0x1, true},    {0, 0, 0, 0x3, 0x3, false},
    };
    for (const TCase &tc : cases) {
        TAttributesCriteria c;
        c.OnAttributes = tc.On;
        c.OffAttributes = tc.Off;
        c.AnyOnAttributes = tc.AnyOn;
        c.AnyOffAttributes = tc.AnyOff;
        EXPECT_EQ(c.Matches(tc.Attr), tc.Expected) << std::hex << tc.Attr;
    }
}

// ---------------------------------------------------------------------------
// Unreadable folders: a child process without privileges searches a tree
// with a locked folder; the rest must be found.

int UnreadableScenario()
{
    // This runs in the child process, which learns the tree from the environment. The return value
    // becomes the exit code the parent checks, and stderr carries the details into its failure
    // message.
    const QString root = qEnvironmentVariable("TROVE_FIND_ROOT");
    int failures = 0;
    for (TEngineKind kind : {TEngineKind::FileSystem, TEngineKind::ItemIdList}) {
        InitGlobalVariables();
        const QStringList got = Search(kind, root, [&](TSearchCriteria &c) { c.Files.SetLocation(root); });
        // In sorted order, as Search returns it. Neither locked/secret.txt nor listonly/z.txt may
        // appear.
        const QStringList expected = {"a.txt", "open/b.txt", "open/deeper/c.txt"};
        if (got != expected) {
            std::fprintf(stderr, "%s: got %s\n", KindName(kind).c_str(), qPrintable(got.join(u' ')));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
// The name must stay the same as the one the test below puts into TROVE_TEST_CHILD.
TROVE_CHILD_SCENARIO("find-unreadable", UnreadableScenario);

TEST(FindFileWWalk, UnreadableFolderIsSkippedAndTheRestFound)
{
    // Changing to another user takes root, and root itself would not be held back by the folder
    // modes.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the check as another user";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "no setpriv";
    QTemporaryDir tmp;
    // QTemporaryDir makes its folder accessible to the owner alone, so it is opened up here;
    // otherwise the child could not even enter the root of the search.
    const QString root = tmp.path();
    ::chmod(ToNativePath(root).constData(), 0755);
    for (const char *f : {"a.txt", "locked/secret.txt", "listonly/z.txt", "open/b.txt", "open/deeper/c.txt"}) {
        const QString path = root + u'/' + QString::fromLatin1(f);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(WriteFile(path, "x"));
    }
    // locked cannot be listed; listonly can, but its entries cannot be stat'ed.
    ASSERT_EQ(::chmod(ToNativePath(root + QStringLiteral("/locked")).constData(), 0), 0);
    // Read permission without the execute bit lets a process list the names but not reach the
    // entries behind them.
    ASSERT_EQ(::chmod(ToNativePath(root + QStringLiteral("/listonly")).constData(), 0444), 0);
    TScopedEnv child("TROVE_TEST_CHILD", "find-unreadable");
    TScopedEnv where("TROVE_FIND_ROOT", root.toUtf8());
    // Starts this same test program under another user and without root's extra groups. The
    // namespace is spelled out because inside a test body the plain name would find the Run member
    // of gtest's own Test class.
    const TRunResult r =
        testsupport::Run(QStringLiteral("setpriv"),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath()});
    ::chmod(ToNativePath(root + QStringLiteral("/locked")).constData(), 0755);
    ::chmod(ToNativePath(root + QStringLiteral("/listonly")).constData(), 0755);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

// ---------------------------------------------------------------------------
// The search thread

class FindFileWThread : public FindFileWTree
{
};

TEST_P(FindFileWThread, EventsRunInTheirThreads)
{
    auto engine = MakeEngine(GetParam());
    engine->Threaded = true;
    engine->ThreadPriority = QThread::LowPriority;
    engine->Criteria().Files.SetLocation(Root);
    QThread *const ui = QThread::currentThread();
    // Counted in the search thread and read here, hence atomic. begun and finished can be plain,
    // as their events belong to the UI thread.
    std::atomic<int> wrongThread{0};
    std::atomic<int> folders{0};
    bool begun = false, finished = false;
    TCollected got;
    // Adds 1 for an event that arrives in the UI thread, so the count must stay 0.
    Collect(*engine, got, [&](const TFileDetails &, PCItemIDList) { wrongThread += QThread::currentThread() == ui; });
    engine->OnFolderChange = [&](QObject *, const QString &, TFolderIgnore &) {
        wrongThread += QThread::currentThread() == ui;
        ++folders;
    };
    engine->OnSearchBegin = [&](QObject *) { begun = QThread::currentThread() == ui; };
    engine->OnSearchFinish = [&](QObject *) {
        finished = QThread::currentThread() == ui;
        // The engine is already idle when the finish event is raised.
        EXPECT_FALSE(engine->Busy());
    };
    engine->Execute();
    // No events have been handled since Execute, so OnSearchBegin must have been called from
    // within it.
    EXPECT_TRUE(begun);
    // Holds even if the walk is already over, as the engine turns idle only when the UI thread
    // handles the posted end.
    EXPECT_TRUE(engine->Busy());
    // If this call started a second walk, the matches would come twice and the comparison at the
    // end would fail.
    engine->Execute(); // nothing while busy
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_GT(folders.load(), 3);
    EXPECT_EQ(Relative(got, Root), FindVisibleFiles(Root));
}

TEST_P(FindFileWThread, AbortStopsTheWalkAndCriteriaChangesDoNotReachIt)
{
    auto engine = MakeEngine(GetParam());
    engine->Threaded = true;
    engine->Criteria().Files.SetLocation(Root);
    std::atomic<bool> firstSeen{false};
    std::atomic<int> matches{0};
    OnAnyMatch(*engine, [&](const TFileDetails &, PCItemIDList) {
        ++matches;
        // Set before the wait below, as the test calls Abort only after seeing it.
        firstSeen = true;
        // Hold the walk until the abort has been asked for.
        while (!engine->Aborted())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    bool finished = false;
    engine->OnSearchFinish = [&](QObject *) { finished = true; };
    engine->Execute();
    ASSERT_TRUE(WaitUntil([&] { return firstSeen.load(); }));
    engine->Abort();
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    // The handler lets the walk go on only once the abort is visible, so a second match would mean
    // that the walk did not look at the flag between entries.
    EXPECT_EQ(matches.load(), 1);
    // The flag outlives the search and is reset by the next Execute.
    EXPECT_TRUE(engine->Aborted());

    // A new search starts afresh; changing the criteria while it runs does
    // not reach it.
    TCollected got;
    // The first handler must be replaced: it waits for an abort, and the next search, which is not
    // aborted, would never get past it.
    Collect(*engine, got);
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    // Stops the walk at its first folder until release is set. The flag then stays set, so later
    // folders pass straight through.
    engine->OnFolderChange = [&](QObject *, const QString &, TFolderIgnore &) {
        holding = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    finished = false;
    engine->Execute();
    // The criteria may be changed only after the walk is known to be running, or the test would
    // prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    // These changes would leave no match at all if the walk read them; it must work from what it
    // was given at the start.
    engine->Criteria().Files.SetFileName(QStringLiteral("nothing-matches"));
    engine->Criteria().Files.SetLocation(QStringLiteral("/nonexistent"));
    engine->Criteria().Attributes.Clear();
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(Relative(got, Root), FindVisibleFiles(Root));
}

TEST_P(FindFileWThread, DestroyingABusyEngineIsSafe)
{
    auto engine = MakeEngine(GetParam());
    engine->Threaded = true;
    engine->Criteria().Files.SetLocation(Root);
    std::atomic<bool> inWalk{false};
    // The handler needs a pointer of its own: reset empties the unique_ptr before it destroys the
    // engine, so engine-> in the search thread would go through null in the meantime.
    TFindFileW *raw = engine.get();
    engine->OnFolderChange = [&inWalk, raw](QObject *, const QString &, TFolderIgnore &) {
        inWalk = true;
        // Makes the destructor prove two things: it must request the abort, or this loop never
        // ends, and it must wait for the thread, as the handler still uses the object.
        while (!raw->Aborted())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool finished = false;
    engine->OnSearchFinish = [&](QObject *) { finished = true; };
    engine->Execute();
    ASSERT_TRUE(WaitUntil([&] { return inWalk.load(); }));
    engine.reset();
    // The thread's end was posted to the UI thread; it must find nothing.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The finish event must not be raised for an engine that no longer exists, even though events
    // have been handled since.
    EXPECT_FALSE(finished);
}

TEST_P(FindFileWThread, AnErrorInTheWalkIsShownByTheUiThread)
{
    // Takes the message calls in place of real dialogs and answers them with OK, so no window
    // waits for a click. Declared before the engine, it also outlives it.
    TMessageApiDouble dialogs;
    dialogs.SetFallbackAnswer(mrOk);
    auto engine = MakeEngine(GetParam());
    engine->Threaded = true;
    engine->Criteria().Files.SetLocation(Root);
    // Thrown in the search thread, where it must not escape. It has to end the walk as well: a
    // second match would throw again and show a second message.
    OnAnyMatch(*engine, [](const TFileDetails &, PCItemIDList) { throw Exception(QStringLiteral("boom")); });
    bool finished = false;
    engine->OnSearchFinish = [&](QObject *) { finished = true; };
    engine->Execute();
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    const QList<TMessageApiCall> calls = dialogs.Calls();
    // An ASSERT, because the next lines read the first call and would fail on an empty list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Routine, QStringLiteral("MessageBox"));
    EXPECT_EQ(calls[0].Text, QStringLiteral("boom"));
    EXPECT_FALSE(engine->Busy());

    // Not threaded: the error reaches the caller, and the engine is idle again.
    engine->Threaded = false;
    // Reset so that the check below speaks for the second run: the finish event must come even
    // when Execute leaves with an exception.
    finished = false;
    EXPECT_THROW(engine->Execute(), Exception);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(engine->Busy());
}

// An instantiation belongs to one suite name, so the derived fixture does not inherit the one
// above; without this its tests would not run.
INSTANTIATE_TEST_SUITE_P(BothWalks, FindFileWThread,
                         ::testing::Values(TEngineKind::FileSystem, TEngineKind::ItemIdList),
                         [](const auto &info) { return KindName(info.param); });

} // namespace
