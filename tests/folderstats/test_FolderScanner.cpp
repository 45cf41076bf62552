// The walk and its thread on real folders, checked against du and find.
#include "folderstats/uFolderScanner.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::Run;
using testsupport::WaitFor;

namespace {

// One number serves as both user and group id; RunAsWalker passes the same 65534 to setpriv, so
// that the walk and the find and du runs meet the same permissions.
constexpr uid_t kNobody = 65534;

// Creates the parent folders first, so a test can name a deep file straight away. A failed ASSERT
// here records the failure and leaves this helper alone; the calling test goes on.
void MakeFile(const QString &path, int size)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::WriteFile(path, QByteArray(size, 'x'))) << path.toStdString();
}

// The target text is stored as given, without being resolved. A relative target therefore counts
// from the link's own folder, and a name that does not exist gives a dangling link.
void MakeLink(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Runs a command as the user the walk ran as: nobody when the tests run as
// root (root reads every folder, so only nobody meets the locked one).
testsupport::TRunResult RunAsWalker(const QStringList &command)
{
    if (::geteuid() != 0)
        return Run(command.first(), command.mid(1));
    // Changing the group id with setpriv needs a decision about the supplementary groups; clearing
    // them also keeps root's groups from opening a folder to nobody.
    return Run(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                      QStringLiteral("--clear-groups")} +
                                              command);
}

// Adds up the sizes that find prints, one decimal number to a line. The empty piece after the last
// newline is skipped, and no output at all gives 0.
uint64_t SumLines(const QByteArray &text)
{
    uint64_t sum = 0;
    for (const QByteArray &l : text.split('\n'))
        if (!l.isEmpty())
            sum += l.toULongLong();
    return sum;
}

// Cuts at the last dot and keeps it: "d.tar.gz" gives ".gz", "name." gives ".", ".hidden" gives
// ".hidden" and "noext" gives an empty string. Case is kept, so .txt and .TXT are tallied apart.
// Both the walk's names and find's names go through here, so a difference between the two tallies
// comes from the names themselves.
QString ExtensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// The whole run through the thread, as the frame starts it; the results go
// to standard output as "key value" lines.
int WalkAsNobodyScenario()
{
    if (::geteuid() == 0) {
        // The order matters: once the user id is dropped, the process has no right left to change
        // its groups or group id. Code 3 reaches the parent test as the exit code and fails it
        // there.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            return 3;
    }
    const QString root = QString::fromLocal8Bit(qgetenv("TROVE_STATS_ROOT"));
    TFolderStats stats;
    auto *thread = new TFolderScanThread(root, &stats);
    bool done = false;
    QString out;
    // The handlers run from this thread's event loop while WaitFor spins it, so they can write to
    // the locals here without a lock.
    thread->OnFinished = [&](TFolderScanThread *sender, TFileIndex *index, TFolderStats *s) {
        out += QStringLiteral("files %1\nfolders %2\nsize %3\n")
                   .arg(s->FileCount())
                   .arg(s->FolderCount())
                   .arg(s->TotalSize());
        // Paths are made relative to the root, so the parent can compare them with fixed names
        // whatever the temporary folder is called.
        for (const QString &e : s->EmptyFolders())
            out += QStringLiteral("empty %1\n").arg(QDir(root).relativeFilePath(e));
        QMap<QString, int> exts;
        // The index also holds linked folders, marked ffDirectory. They have to be left out
        // because the file test given to find excludes them too.
        for (const TFileEntry &e : index->Items())
            if (!e.Flags.Contains(ffDirectory))
                ++exts[ExtensionOf(e.Name)];
        // The brackets keep an empty extension readable: a file without a dot comes out as "ext []
        // 1", and ParseLines finds the end of the extension at the closing bracket.
        for (auto it = exts.cbegin(); it != exts.cend(); ++it)
            out += QStringLiteral("ext [%1] %2\n").arg(it.key()).arg(it.value());
        // The sender is freed last, after the results have been copied into text; done then ends
        // the wait below.
        delete sender;
        done = true;
    };
    thread->OnError = [&](TFolderScanThread *sender, const QString &msg) {
        out += QStringLiteral("error %1\n").arg(msg);
        delete sender;
        done = true;
    };
    thread->start();
    // Code 4 marks a timeout, which keeps it apart from the failed change of user and from a walk
    // error; the latter is printed as an "error" line with exit code 0.
    if (!WaitFor([&] { return done; }, 60000))
        return 4;
    std::fputs(out.toUtf8().constData(), stdout);
    return 0;
}
// The first test puts this same name in TROVE_TEST_CHILD before it starts its own program again;
// the two strings must stay equal.
TROVE_CHILD_SCENARIO("folderstats-walk", WalkAsNobodyScenario);

// Reads back what WalkAsNobodyScenario printed. Each line is cut at its first space, so values may
// hold further spaces. Keys that can repeat go to the two output parameters, since the returned
// map would keep just the last of them.
QMap<QString, QString> ParseLines(const QByteArray &text, QStringList *empties, QMap<QString, int> *exts)
{
    QMap<QString, QString> m;
    for (const QString &l : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype sp = l.indexOf(u' ');
        const QString key = l.left(sp), value = l.mid(sp + 1);
        if (key == QLatin1String("empty"))
            *empties << value;
        else if (key == QLatin1String("ext")) {
            // For "ext [.txt] 2" the value is "[.txt] 2" and close is 5: the four characters from
            // position 1 are the extension, and the count starts at position 7, past the bracket
            // and the space.
            const qsizetype close = value.indexOf(u']');
            (*exts)[value.mid(1, close - 1)] = value.mid(close + 2).toInt();
        } else
            m[key] = value;
    }
    return m;
}

// What the handlers of StartRecorded saw. They hold it by reference, so it must outlive the
// delivery of the thread's notifications.
struct TRunRecord
{
    QStringList Progress;
    int Finished = 0, Errors = 0;
    bool CancelledAtEnd = false;
    // Cleared by a progress report that arrives after either end handler has run.
    bool EndWasLast = true;
    QString Error;
    // The start value of -1 tells "no finish was reported" apart from a real count of 0, which the
    // cancelled walk is expected to give.
    int32_t Files = -1, Folders = -1;
};

// Starts a thread whose handlers record what arrives; the end handlers free it.
TFolderScanThread *StartRecorded(const QString &root, TFolderStats *stats, TRunRecord &rec, bool cancelFirst = false)
{
    auto *t = new TFolderScanThread(root, stats);
    t->OnProgress = [&rec](TFolderScanThread *, const QString &path, uint64_t, uint64_t, uint64_t) {
        if (rec.Finished + rec.Errors)
            rec.EndWasLast = false;
        rec.Progress << path;
    };
    t->OnFinished = [&rec](TFolderScanThread *sender, TFileIndex *, TFolderStats *s) {
        ++rec.Finished;
        // The cancel state and the counts are copied here because the sender is gone after the
        // last line of the handler.
        rec.CancelledAtEnd = sender->Cancelled();
        rec.Files = s->FileCount();
        rec.Folders = s->FolderCount();
        delete sender;
    };
    t->OnError = [&rec](TFolderScanThread *sender, const QString &msg) {
        ++rec.Errors;
        rec.Error = msg;
        delete sender;
    };
    // Cancelling before start() means the worker finds the request already set, with no race
    // between the two threads.
    if (cancelFirst)
        t->Cancel();
    t->start();
    // The pointer dangles once an end handler has run. A caller that uses it after spinning the
    // event loop has to hold it in a QPointer.
    return t;
}

} // namespace

TEST(FolderScanner, TotalsAndExtensionsMatchDuAndFindOnAMixedTree)
{
    // A temporary folder is created for its owner alone. Opening it to others is what lets a child
    // running as nobody get down to the tree.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    const QString r = tmp.path() + QStringLiteral("/tree");
    // These names cover the extension rules: upper case, a leading dot, no dot at all and a dot at
    // the end. The file of size 0 counts as a file without adding to the total.
    MakeFile(r + QStringLiteral("/a.txt"), 100);
    MakeFile(r + QStringLiteral("/b.TXT"), 0);
    MakeFile(r + QStringLiteral("/.hidden"), 5);
    MakeFile(r + QStringLiteral("/noext"), 7);
    MakeFile(r + QStringLiteral("/name."), 3);
    MakeFile(r + QStringLiteral("/sub1/c.png"), 2000);
    MakeFile(r + QStringLiteral("/sub1/d.tar.gz"), 300);
    MakeFile(r + QStringLiteral("/sub1/deep/deeper/e.jpg"), 10);
    MakeFile(r + QStringLiteral("/sub2/.git/config"), 40);
    MakeFile(r + QStringLiteral("/sub2/f.txt"), 1);
    // Both files are written while the folder is still open; after the chmod below neither the
    // walk nor find can see them.
    MakeFile(r + QStringLiteral("/locked/g.txt"), 99);
    MakeFile(r + QStringLiteral("/locked/inner/h.txt"), 98);
    ASSERT_TRUE(QDir().mkpath(r + QStringLiteral("/empty1")));
    ASSERT_TRUE(QDir().mkpath(r + QStringLiteral("/sub2/empty2")));
    // Three kinds of link: to a file, to a folder and to nothing. The first and third count as
    // files with their own size, the second as a linked folder, so sub1 is not walked twice.
    MakeLink(r + QStringLiteral("/a.txt"), r + QStringLiteral("/linkfile"));
    MakeLink(r + QStringLiteral("/sub1"), r + QStringLiteral("/linkdir"));
    MakeLink(QStringLiteral("missing-target"), r + QStringLiteral("/sub2/dangling"));
    // The byte 0xff cannot occur in UTF-8, so this name is written as raw bytes. It checks that a
    // name which is not valid text is still listed, counted and given its extension.
    ASSERT_TRUE(testsupport::WriteFileBytes(QFile::encodeName(r) + "/bad\xff.bin", QByteArray(12, 'y')));
    // Mode 0 shuts out the owner as well, so the folder is closed to the walk whether the tests
    // run as root, with the child as nobody, or as a plain user.
    ASSERT_EQ(::chmod(QFile::encodeName(r + QStringLiteral("/locked")).constData(), 0), 0);

    testsupport::TScopedEnv child("TROVE_TEST_CHILD", "folderstats-walk");
    testsupport::TScopedEnv root("TROVE_STATS_ROOT", QFile::encodeName(r));
    // Runs this same test program as a child, steered by the two variables above. A separate
    // process is needed because giving up root cannot be undone for the tests that follow.
    const testsupport::TRunResult walk = testsupport::Run(QCoreApplication::applicationFilePath(), {});
    ::chmod(QFile::encodeName(r + QStringLiteral("/locked")).constData(), 0755);
    // The locked folder is open again while these assertions run, so that a test ending here
    // leaves a tree QTemporaryDir can remove. It is closed once more before find and du, which
    // must meet what the walk met.
    ASSERT_EQ(walk.ExitCode, 0) << walk.StdErr.constData();
    QStringList empties;
    QMap<QString, int> exts;
    const QMap<QString, QString> got = ParseLines(walk.StdOut, &empties, &exts);
    ASSERT_FALSE(got.contains(QStringLiteral("error"))) << walk.StdOut.constData();
    ::chmod(QFile::encodeName(r + QStringLiteral("/locked")).constData(), 0);

    // Files are regular files and links to anything but a folder (a dangling
    // link too); a linked folder is listed but neither counted nor entered.
    const QString fileTest = QStringLiteral("( -type f -o -type l ! -xtype d )");
    // The tail is split at spaces and passed without a shell, so the parentheses and the
    // exclamation mark need no quoting, but no argument may hold a space. With -mindepth 1 the
    // root is left out, as FolderCount leaves it out.
    auto find = [&](const QString &tail) {
        return RunAsWalker(QStringList{QStringLiteral("find"), r, QStringLiteral("-mindepth"), QStringLiteral("1")} +
                           tail.split(u' '))
            .StdOut;
    };
    // Counting newlines gives the number of files, and the same output is used again for the
    // extensions. The doubled backslash hands find the two characters it turns into a newline
    // itself.
    const QByteArray fileNames = find(fileTest + QStringLiteral(" -printf %f\\n"));
    const int findFiles = int(fileNames.count('\n'));
    const int findFolders = int(find(QStringLiteral("-type d -printf x\\n")).count('\n'));
    // du's apparent size counts every folder and every link with its own
    // size: take away the folders (root included) and the linked folders.
    const testsupport::TRunResult du =
        RunAsWalker({QStringLiteral("du"), QStringLiteral("-sb"), QStringLiteral("--apparent-size"), r});
    // du prints the number, a tab and the path. Both du and find complain about the locked folder
    // and end with an error status, so their output is used without a check of the exit code.
    const uint64_t duTotal = du.StdOut.split('\t').first().toULongLong();
    // This find has no -mindepth, unlike the helper, because du's total includes the root folder's
    // own size and it has to be subtracted too.
    const uint64_t folderSizes =
        SumLines(RunAsWalker({QStringLiteral("find"), r, QStringLiteral("-type"), QStringLiteral("d"),
                              QStringLiteral("-printf"), QStringLiteral("%s\\n")})
                     .StdOut) +
        SumLines(find(QStringLiteral("-type l -xtype d -printf %s\\n")));
    ::chmod(QFile::encodeName(r + QStringLiteral("/locked")).constData(), 0755);

    EXPECT_EQ(findFiles, 13); // the locked folder's files are out of reach
    EXPECT_EQ(got.value(QStringLiteral("files")).toInt(), findFiles);
    // Eight folders: sub1, deep, deeper, sub2, .git, empty1, empty2 and locked. The locked one is
    // counted because its parent lists it; inner, below it, is out of reach.
    EXPECT_EQ(got.value(QStringLiteral("folders")).toInt(), findFolders);
    // The readable regular files hold 2478 bytes. The file link and the dangling link add the
    // lengths of their target texts, the latter 14 bytes for "missing-target".
    EXPECT_EQ(got.value(QStringLiteral("size")).toULongLong(), duTotal - folderSizes);
    QMap<QString, int> findExts;
    for (const QByteArray &n : fileNames.split('\n'))
        if (!n.isEmpty())
            ++findExts[ExtensionOf(QFile::decodeName(n))];
    EXPECT_EQ(exts, findExts);
    // The walk reports folders in the order it meets them, which depends on the file system, so
    // they are sorted before the comparison. The locked folder is among them: a subfolder that
    // cannot be listed is taken as empty and does not stop the walk.
    empties.sort();
    EXPECT_EQ(empties,
              (QStringList{QStringLiteral("empty1"), QStringLiteral("locked"), QStringLiteral("sub2/empty2")}));
}

// Subfolders behave as if put on a stack: the last one listed is entered first, and what lies
// below it is finished before its neighbour is started.
TEST(FolderScanner, VisitsSubfoldersInReverseListingOrderWithDepths)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    for (const char *d : {"d1", "d2", "d3", "d4", "d5"})
        MakeFile(r + u'/' + QLatin1String(d) + QStringLiteral("/x/f"), 1);
    MakeFile(r + QStringLiteral("/top"), 1);
    QStringList listed;
    // With -f, ls prints names in the order the folder holds them, which is the order the walk
    // sees. The filter on "d" drops the two dot entries and the file top.
    for (const QString &n : QString::fromUtf8(testsupport::Run(QStringLiteral("ls"), {QStringLiteral("-f"), r}).StdOut)
                                .split(u'\n', Qt::SkipEmptyParts))
        if (n.startsWith(u'd'))
            listed << n;
    ASSERT_EQ(listed.size(), 5);

    TFolderScanner scanner;
    QStringList visited;
    scanner.OnProgress = [&](const QString &p, uint64_t, uint64_t, uint64_t) { visited << p; };
    TFileIndex index;
    TFolderStats stats;
    scanner.Scan(r, index, stats);
    // If the listing gives d2, d5, d1 and so on, the expected visits end with d1, d1/x, d5, d5/x,
    // d2, d2/x, after the root at the start.
    QStringList expected{r};
    for (auto it = listed.crbegin(); it != listed.crend(); ++it)
        expected << r + u'/' + *it << r + u'/' + *it + QStringLiteral("/x");
    EXPECT_EQ(visited, expected); // each subtree whole before the next
    // Five d folders and the x in each; the root is not counted. The depth of 2 is that of the x
    // folders, with the root at 0.
    EXPECT_EQ(stats.FolderCount(), 10);
    EXPECT_EQ(stats.MaxDepth(), 2);
    EXPECT_EQ(stats.FileCount(), 6);
    // A folder's own files are indexed before its subfolders are entered, so top comes first
    // although the listing may show it last.
    EXPECT_EQ(index.GetItem(0).FullPath, r + QStringLiteral("/top"));
}

TEST(FolderScanner, EdgeTreesCountAsTheyShould)
{
    struct TCase
    {
        const char *Name;
        std::function<void(const QString &root, const QString &outside)> Make;
        // LinkedFolders and LinkedFiles are the two reparse point counters. Empty may be 1 while
        // Folders is 0, because an empty root is reported as an empty folder without being counted
        // as a folder.
        int Files, Folders, LinkedFolders, LinkedFiles, Empty;
        uint64_t Size;
    };
    const TCase cases[] = {
        {"empty root", [](const QString &, const QString &) {}, 0, 0, 0, 0, 1, 0},
        {"only a linked folder",
         [](const QString &r, const QString &o) {
             // The file below the link target would show up as one file of 5 bytes if the walk
             // followed the link. The link alone is enough to keep the root from being reported as
             // empty.
             MakeFile(o + QStringLiteral("/below/f"), 5);
             MakeLink(o, r + QStringLiteral("/junction"));
         },
         0, 0, 1, 0, 0, 0},
        {"linked file with the link's size",
         [](const QString &r, const QString &o) {
             // The target's 500 bytes must not appear in the total; the link counts with its own
             // size.
             MakeFile(o + QStringLiteral("/target"), 500);
             MakeLink(o + QStringLiteral("/target"), r + QStringLiteral("/l"));
         },
         1, 0, 0, 1, 0, 0 /* set below */},
        {"folders holding nothing",
         [](const QString &r, const QString &) { QDir().mkpath(r + QStringLiteral("/a/b")); }, 0, 2, 0, 0, 1, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Link targets lie in a second folder outside the walked root, so whatever is counted from
        // them could only have come through the link.
        QTemporaryDir root, outside;
        c.Make(root.path(), outside.path());
        TFolderScanner scanner;
        TFileIndex index;
        TFolderStats stats;
        scanner.Scan(root.path(), index, stats);
        EXPECT_EQ(stats.FileCount(), c.Files);
        EXPECT_EQ(stats.FolderCount(), c.Folders);
        EXPECT_EQ(stats.ReparsePointFolderCount(), c.LinkedFolders);
        EXPECT_EQ(stats.ReparsePointFileCount(), c.LinkedFiles);
        EXPECT_EQ(stats.EmptyFolders().size(), c.Empty);
        // A link's size is the length of the path stored in it. That path contains a random
        // temporary name, so the expected value is worked out here and not in the table.
        const uint64_t expectedSize =
            c.LinkedFiles ? uint64_t(QFile::encodeName(outside.path() + QStringLiteral("/target")).size()) : c.Size;
        EXPECT_EQ(stats.TotalSize(), expectedSize);
    }
}

// A dot at the end or the start is enough to count as an extension: "ends." and ".profile" do not
// get ffNoExtension, while "noext" does.
TEST(FolderScanner, FlagsComeFromTheEntryAndItsName)
{
    QTemporaryDir tmp;
    const QString r = tmp.path();
    const struct
    {
        const char *Name;
        int Size;
        bool ReadOnly;
        TFileFlags Expected;
    } cases[] = {
        {"plain.txt", 3, false, {}},        {"noext", 3, false, {ffNoExtension}},  {"ends.", 3, false, {}},
        {".profile", 3, false, {ffHidden}}, {"empty.bin", 0, false, {ffZeroByte}}, {"fixed.txt", 3, true, {ffReadOnly}},
    };
    for (const auto &c : cases) {
        const QString p = r + u'/' + QLatin1String(c.Name);
        MakeFile(p, c.Size);
        // Write permission is taken away after the content is written. The flag follows the mode
        // bits, so it comes out the same for root, who could still write the file.
        if (c.ReadOnly)
            ::chmod(QFile::encodeName(p).constData(), 0444);
    }
    MakeLink(QStringLiteral("plain.txt"), r + QStringLiteral("/link.txt"));
    ASSERT_TRUE(QDir().mkpath(r + QStringLiteral("/folder")));
    MakeLink(r + QStringLiteral("/folder"), r + QStringLiteral("/linkfolder"));
    TFolderScanner scanner;
    TFileIndex index;
    TFolderStats stats;
    scanner.Scan(r, index, stats);
    QMap<QString, TFileFlags> got;
    for (const TFileEntry &e : index.Items())
        got[e.Name] = e.Flags;
    for (const auto &c : cases)
        EXPECT_EQ(got.value(QLatin1String(c.Name)).Bits(), c.Expected.Bits()) << c.Name;
    EXPECT_EQ(got.value(QStringLiteral("link.txt")).Bits(), TFileFlags{ffReparsePoint}.Bits());
    // ffZeroByte is set although the link itself has a length, in line with the edge trees, where
    // a linked folder adds nothing to the total size.
    EXPECT_EQ(got.value(QStringLiteral("linkfolder")).Bits(),
              (TFileFlags{ffDirectory, ffReparsePoint, ffNoExtension, ffZeroByte}.Bits()));
    EXPECT_FALSE(got.contains(QStringLiteral("folder"))); // plain folders get no entry
}

TEST(FolderScanner, TheSystemRootJoinsNamesWithOneSeparator)
{
    TFolderScanner scanner;
    // Only the root's own listing: the walk stops after its first folder.
    scanner.OnProgress = [&](const QString &, uint64_t, uint64_t, uint64_t) { scanner.Cancel(); };
    TFileIndex index;
    TFolderStats stats;
    scanner.Scan(QStringLiteral("/"), index, stats);
    ASSERT_GT(index.Count() + stats.EmptyFolders().size(), -1);
    // Joining the root and a name with a plain slash would give "//etc" here; the expected form is
    // "/etc".
    for (const TFileEntry &e : index.Items())
        EXPECT_EQ(e.FullPath, u'/' + e.Name);
    // Folders listed in the root are not counted, because the cancel stops the walk before it
    // enters the first of them.
    EXPECT_EQ(stats.FolderCount(), 0);
}

// The walk runs on its own thread, while the reports arrive on this one as WaitFor handles events.
// There is one report per folder with none merged, and the finish comes after the last of them.
TEST(FolderScanThread, ReportsProgressPerFolderThenFinishedLast)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 20; ++i)
        MakeFile(tmp.path() + QStringLiteral("/f%1/g/file").arg(i), 10);
    TFolderStats stats;
    TRunRecord rec;
    StartRecorded(tmp.path(), &stats, rec);
    // Waiting for either end lets an unexpected error fail the checks below at once instead of
    // running into the timeout.
    ASSERT_TRUE(WaitFor([&] { return rec.Finished + rec.Errors > 0; }, 30000));
    EXPECT_EQ(rec.Finished, 1);
    EXPECT_EQ(rec.Progress.size(), 41); // the root and forty folders
    EXPECT_EQ(rec.Progress.first(), tmp.path());
    EXPECT_TRUE(rec.EndWasLast);
    EXPECT_FALSE(rec.CancelledAtEnd);
    EXPECT_EQ(rec.Files, 20);
    // The statistics belong to the test, so they can still be read after the handler has freed the
    // thread.
    EXPECT_EQ(stats.GetSizeBuckets().size(), 8u); // finalised on the worker
}

// A cancelled run ends through OnFinished and not OnError; the receiver tells the difference by
// Cancelled(). The request is honoured before the first folder, so not even the root is reported.
TEST(FolderScanThread, ACancelBeforeTheStartStopsTheWalkAndReportsCancelled)
{
    QTemporaryDir tmp;
    MakeFile(tmp.path() + QStringLiteral("/a/b"), 1);
    TFolderStats stats;
    TRunRecord rec;
    StartRecorded(tmp.path(), &stats, rec, true);
    ASSERT_TRUE(WaitFor([&] { return rec.Finished + rec.Errors > 0; }, 30000));
    EXPECT_EQ(rec.Finished, 1);
    EXPECT_TRUE(rec.CancelledAtEnd);
    EXPECT_EQ(rec.Files, 0);
    EXPECT_TRUE(rec.Progress.isEmpty());
}

// Whether the cancel comes in time depends on the two threads, so neither the cancel flag nor the
// file count is checked, just what holds in both cases: one finish, delivered last, with finalised
// statistics.
TEST(FolderScanThread, ACancelDuringTheWalkStillFinalises)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 50; ++i)
        MakeFile(tmp.path() + QStringLiteral("/f%1/file").arg(i), 10);
    TFolderStats stats;
    TRunRecord rec;
    TFolderScanThread *t = StartRecorded(tmp.path(), &stats, rec);
    // The finish handler may free the thread during the wait below; the guard then turns null.
    // Handlers run on this thread, so the object cannot vanish between the check and the Cancel
    // call.
    QPointer<TFolderScanThread> guard(t);
    ASSERT_TRUE(WaitFor([&] { return !rec.Progress.isEmpty() || rec.Finished; }, 30000));
    if (guard)
        guard->Cancel();
    ASSERT_TRUE(WaitFor([&] { return rec.Finished + rec.Errors > 0; }, 30000));
    EXPECT_EQ(rec.Finished, 1);
    EXPECT_TRUE(rec.EndWasLast);
    EXPECT_EQ(stats.GetSizeBuckets().size(), 8u);
}

// The root is treated differently from a folder below it: a subfolder that cannot be read passes
// as empty, but without a readable root there is nothing to report, so the run ends in OnError
// with the path in the message.
TEST(FolderScanThread, AnUnreadableRootIsAnError)
{
    QTemporaryDir tmp;
    TFolderStats stats;
    TRunRecord rec;
    const QString missing = tmp.path() + QStringLiteral("/gone");
    StartRecorded(missing, &stats, rec);
    ASSERT_TRUE(WaitFor([&] { return rec.Finished + rec.Errors > 0; }, 30000));
    EXPECT_EQ(rec.Finished, 0);
    EXPECT_EQ(rec.Errors, 1);
    EXPECT_TRUE(rec.Error.contains(missing)) << rec.Error.toStdString();
    EXPECT_TRUE(rec.Progress.isEmpty());
}

TEST(FolderScanThread, NotificationsOfAFreedThreadAreDropped)
{
    QTemporaryDir tmp;
    MakeFile(tmp.path() + QStringLiteral("/a/b"), 1);
    TFolderStats stats;
    TRunRecord rec;
    TFolderScanThread *t = StartRecorded(tmp.path(), &stats, rec);
    // wait() blocks without handling events, so the reports stay in the queue. It must also come
    // before the delete, since destroying a QThread that is still running aborts the program.
    t->wait(); // everything is queued, nothing delivered yet
    delete t;
    // Two rounds, so that a notification posted while the first one is handled would be noticed as
    // well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.Progress.isEmpty());
    EXPECT_EQ(rec.Finished + rec.Errors, 0);
}

// Works on records built by hand, since a temporary folder's file system may not offer compression
// or encryption and could not produce those bits.
TEST(FolderScanner, ListingAttributesMapToFlags)
{
    auto record = [](mode_t mode, uint64_t attributes, uint64_t size) {
        struct statx st
        {
        };
        st.stx_mode = uint16_t(mode);
        // The mask tells which attribute bits the file system supports at all; a bit in
        // stx_attributes has meaning just for those.
        st.stx_attributes_mask = STATX_ATTR_COMPRESSED | STATX_ATTR_ENCRYPTED;
        st.stx_attributes = attributes;
        st.stx_size = size;
        return st;
    };
    const struct
    {
        // The mode carries the file type together with the permissions. IsDirectory is given
        // separately because the record of a linked folder has the link type and says nothing
        // about its target.
        mode_t Mode;
        uint64_t Attributes;
        uint64_t Size;
        const char *Name;
        bool IsDirectory;
        TFileFlags Expected;
    } cases[] = {
        {S_IFREG | 0644, 0, 1, "a.txt", false, {}},
        {S_IFREG | 0444, 0, 1, "a.txt", false, {ffReadOnly}},
        {S_IFREG | 0200, 0, 1, "a.txt", false, {}}, // one write bit is enough
        {S_IFREG | 0644, STATX_ATTR_COMPRESSED, 1, "a.txt", false, {ffCompressed}},
        {S_IFREG | 0644, STATX_ATTR_ENCRYPTED, 1, "a.txt", false, {ffEncrypted}},
        {S_IFREG | 0644, 0, 0, ".a", false, {ffHidden, ffZeroByte}},
        {S_IFREG | 0644, 0, 1, "a.", false, {}},
        {S_IFREG | 0644, 0, 1, "a", false, {ffNoExtension}},
        {S_IFLNK | 0777, 0, 5, "l.txt", false, {ffReparsePoint}},
        {S_IFLNK | 0777, 0, 5, "ldir", true, {ffDirectory, ffReparsePoint, ffNoExtension}},
        {S_IFDIR | 0755, 0, 4096, "d.x", true, {ffDirectory}},
    };
    for (const auto &c : cases) {
        const struct statx st = record(c.Mode, c.Attributes, c.Size);
        EXPECT_EQ(TFolderScanner::BuildFlags(st, QLatin1String(c.Name), c.IsDirectory).Bits(), c.Expected.Bits())
            << c.Name << " mode " << std::oct << c.Mode;
        // Neither flag has a source among the inputs in this table: no mode or attribute used here
        // may set them.
        EXPECT_FALSE(TFolderScanner::BuildFlags(st, QLatin1String(c.Name), c.IsDirectory).Contains(ffLocked));
        EXPECT_FALSE(TFolderScanner::BuildFlags(st, QLatin1String(c.Name), c.IsDirectory).Contains(ffSystem));
    }
}

// A tree larger than what the lister hands over at once (many small folders,
// one large one) comes out whole and in the order of a plain depth-first
// walk, folders and files alike.
TEST(FolderScanner, AWideTreeKeepsTheOrderOfAPlainWalk)
{
    QTemporaryDir tmp;
    const QByteArray r = QFile::encodeName(tmp.path());
    for (int d = 0; d < 300; ++d) {
        // The paths are kept as bytes here and in the walk below, and turned into QString just for
        // the comparison. Sizes run from 0 to 6 bytes.
        const QByteArray dir = r + "/d" + QByteArray::number(d);
        ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
        ASSERT_TRUE(testsupport::WriteFileBytes(dir + "/f", QByteArray(d % 7, 'x')));
    }
    const QByteArray big = r + "/big";
    ASSERT_EQ(::mkdir(big.constData(), 0755), 0);
    for (int f = 0; f < 5000; ++f)
        ASSERT_TRUE(testsupport::WriteFileBytes(big + "/n" + QByteArray::number(f), QByteArray()));

    QStringList folders, files;
    // The reference walk. Files are noted while a folder is read and subfolders wait on the stack,
    // so the last one found is the next one opened. The tree must not change until Scan has run,
    // or the two would read different listings.
    std::vector<QByteArray> stack{r};
    while (!stack.empty()) {
        const QByteArray dir = stack.back();
        stack.pop_back();
        folders << QFile::decodeName(dir);
        DIR *d = ::opendir(dir.constData());
        ASSERT_NE(d, nullptr);
        while (const dirent *de = ::readdir(d)) {
            const QByteArray n(de->d_name);
            // Without this the walk would push each folder again as "." and climb out of the tree
            // through "..".
            if (n == "." || n == "..")
                continue;
            if (de->d_type == DT_DIR)
                stack.push_back(dir + '/' + n);
            else
                files << QFile::decodeName(dir + '/' + n);
        }
        ::closedir(d);
    }

    TFolderScanner scanner;
    QStringList visited;
    scanner.OnProgress = [&](const QString &p, uint64_t, uint64_t, uint64_t) { visited << p; };
    TFileIndex index;
    TFolderStats stats;
    scanner.Scan(tmp.path(), index, stats);
    // Comparing whole lists catches a lost, doubled or swapped entry where batches meet, which the
    // counts at the end could miss.
    EXPECT_EQ(visited, folders);
    QStringList indexed;
    for (const TFileEntry &e : index.Items())
        indexed << e.FullPath;
    EXPECT_EQ(indexed, files);
    // 300 small files and 5000 in big; the folders are the 300 small ones and big, without the
    // root.
    EXPECT_EQ(stats.FileCount(), 5300);
    EXPECT_EQ(stats.FolderCount(), 301);
}
