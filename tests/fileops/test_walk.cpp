// The work list and the walk over real trees: what the list holds for each
// kind, how a renamed destination folder redirects only its own content, how
// a move across file systems removes its source folders, the free-space
// question, and a tree copy compared with cp -a's.
#include "../support/TestSupport.h"
#include "ScriptedQuestions.h"

#include "fileops/trdFileOperationsWalk.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Takes the place of the dialogs. Questions about items are answered from the script in the base
// class, while the free-space question has its own fixed answer here and keeps all three of its
// texts, so a test can look at the wording as well as at the number of times it was asked.
class TWalkQuestions : public TScriptedAnswers<IFileOpWalkQuestions>
{
public:
    bool AskNukeOnDelete(const QString &) override { return true; }
    int AskFreeSpace(const QString &title, const QString &text, const QString &links) override
    {
        FreeSpaceAsked.push_back({title, text, links});
        // The count is taken at the moment of the question, not afterwards: it tells how many
        // files had been opened by then. Without a probe set it reads 0; WalkTest sets one that
        // counts the Open calls of its file system.
        FreeSpaceAskedAfterOpens = OpensSoFar ? OpensSoFar() : 0;
        return FreeSpaceAnswer;
    }
    void RestartDisplayTimer() override { ++TimerRestarts; }
    void Snapshot() override { ++Snapshots; }

    std::vector<QStringList> FreeSpaceAsked;
    int FreeSpaceAnswer = kFreeSpaceContinue;
    // -1 means the question never came, which has to differ from 0, asked before any file was
    // opened.
    int FreeSpaceAskedAfterOpens = -1;
    std::function<int()> OpensSoFar;
    int TimerRestarts = 0;
    int Snapshots = 0;
};

// A file system whose destination holds only a few bytes more.
class TSmallDiskFileSystem : public TFaultyFileSystem
{
public:
    // The real call goes first, so a failure is passed on untouched and the other fields stay true
    // to the disk. Only the block size and the blocks available are replaced: 4096 free bytes
    // become 4 blocks of 1024, and a remainder below 1024 is dropped.
    int Statvfs(const QByteArray &path, struct statvfs *st) override
    {
        const int r = TFaultyFileSystem::Statvfs(path, st);
        if (r == 0 && FreeBytes >= 0) {
            st->f_frsize = 1024;
            st->f_bavail = fsblkcnt_t(FreeBytes / 1024);
        }
        return r;
    }
    // A negative value leaves the real disk's figures alone; 0 is a full disk, not "unset".
    int64_t FreeBytes = -1;
};

bool MkDirs(const QString &path)
{
    return QDir().mkpath(path);
}

// Writes a file, making its folders first.
bool Put(const QString &path, const QByteArray &data)
{
    // The folder is all that stands before the last slash, so the path must have one: without it,
    // left(-1) would give the whole name and a folder would be made where the file belongs.
    // Folders already there are no failure, so several files can be put into one folder.
    return QDir().mkpath(path.left(path.lastIndexOf(u'/'))) && WriteFile(path, data);
}

// The target is stored as it is given and need not exist. A relative one is resolved from the
// folder that holds the link, not from the working folder.
bool Symlink(const QString &target, const QString &link)
{
    return ::symlink(ToNativePath(target).constData(), ToNativePath(link).constData()) == 0;
}

// Looks at a link itself, not at what it points to. When nothing is at the path the struct stays
// zeroed, so a check such as S_ISLNK or S_ISFIFO on the result simply fails.
struct stat LStat(const QString &path)
{
    struct stat st = {};
    ::lstat(ToNativePath(path).constData(), &st);
    return st;
}

// A temporary tree with the item executor and the walk wired to one file system, one set of
// questions, one cancel flag, one set of policies and one set of counters. Items and Walk are
// built from the members above them, and Walk from Items too, so they must stay declared last and
// in this order.
class WalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        Items.VolumeNukesOnDelete = [](const QString &) { return false; };
        Q.OpensSoFar = [this] { return FS.Calls(TFsOp::Open); };
    }
    // Trees deeper than a path may be long are beyond QTemporaryDir.
    void TearDown() override { NativeRemoveTree(Root); }
    QString P(const QString &name) const { return Root + u'/' + name; }
    // Lists first, then executes, unless Cancel is set once the list is made. Nothing is put back
    // between two calls: a test that runs twice clears Cancel, and the counters it compares, on
    // its own.
    void Run(TOperationKind kind, const QStringList &paths, const QString &dest)
    {
        Walk.Kind = kind;
        Walk.ListPaths = paths;
        Walk.DestPath = dest;
        Walk.PopulateFileList();
        if (!Cancel)
            Walk.ExecuteQueries();
    }
    // Cuts the root and the slash after it, so that "<root>/top-link" reads "top-link" and the
    // expected lists do not depend on the name of the temporary folder.
    QStringList Sources() const
    {
        QStringList r;
        for (const TOperationItem &i : Walk.arrFileList)
            r << i.Src.mid(Root.size() + 1);
        return r;
    }

    QTemporaryDir Tmp;
    QString Root;
    TSmallDiskFileSystem FS;
    TWalkQuestions Q;
    std::atomic<bool> Cancel{false};
    TFileOpPolicies Policies;
    TFileOpCounters Counters;
    TFileOperationItems Items{FS, Q, Cancel, Policies, Counters};
    TFileOperationsWalk Walk{Items, FS, Q, Cancel, Policies, Counters};
};

// Only the list is built here, nothing is executed, so each expectation is about what the listing
// alone decides. The same folder is reached by a link inside a listed folder and by a top-level
// link, because the two are treated differently.
TEST_F(WalkTest, WorkListDestinationsSizesAndLinks)
{
    ASSERT_TRUE(MkDirs(P("a/b/x/deep")));
    ASSERT_TRUE(Put(P("a/b/x/y.txt"), "12345"));
    ASSERT_TRUE(Put(P("a/b/x/deep/z"), "1234567"));
    ASSERT_TRUE(MkDirs(P("target/inner")));
    ASSERT_TRUE(Put(P("target/inner/t"), "123"));
    ASSERT_TRUE(Symlink(P("target"), P("a/b/nested-link")));
    ASSERT_TRUE(Symlink(P("target"), P("top-link")));
    ASSERT_TRUE(Put(P("single"), "12"));

    Walk.Kind = okCopy;
    Walk.ListPaths = {P("a/b"), P("top-link"), P("single"), P("missing")};
    Walk.DestPath = P("dst");
    Walk.PopulateFileList();
    // The pointers lead into arrFileList and hold only until the list is built again. A key that
    // is not there would give a null pointer through operator[], which is why the entry of the
    // nested link is asserted with count() first.
    std::map<QString, const TOperationItem *> by;
    for (const TOperationItem &i : Walk.arrFileList)
        by[i.Src.mid(Root.size() + 1)] = &i;
    ASSERT_EQ(Walk.arrFileList.front().Src, P("a/b")); // pre-order: folder first
    EXPECT_EQ(by["a/b"]->Dst, P("dst/b"));
    EXPECT_EQ(by["a/b/x/y.txt"]->Dst, P("dst/b/x/y.txt"));
    EXPECT_EQ(by["a/b/x/deep/z"]->Dst, P("dst/b/x/deep/z"));
    EXPECT_EQ(by["a/b/x/y.txt"]->Size, 5);
    // A link inside a listed folder is one entry, its content not listed.
    ASSERT_TRUE(by.count("a/b/nested-link"));
    EXPECT_EQ(by["a/b/nested-link"]->Size, 0);
    for (const auto &[src, item] : by)
        EXPECT_FALSE(src.startsWith(u"a/b/nested-link/")) << qPrintable(src);
    // A top-level link is listed through for a copy.
    EXPECT_EQ(by["top-link/inner/t"]->Dst, P("dst/top-link/inner/t"));
    EXPECT_EQ(by["single"]->Dst, P("dst/single"));
    EXPECT_EQ(by["missing"]->Size, 0);
    // y.txt gives 5, z gives 7, t gives 3 and single gives 2, so 17 in all. The 3 bytes of t count
    // once, through top-link only; counted through nested-link as well they would make 20.
    EXPECT_EQ(Counters.VolTotal, 5 + 7 + 3 + 2);
    EXPECT_EQ(Counters.NbTotFiles, int64_t(Walk.arrFileList.size()));
    EXPECT_GE(Q.Snapshots, 4); // one per listed folder

    // Move, delete and recycle act on a top-level link itself.
    for (TOperationKind kind : {okMove, okKill, okRecycle}) {
        Walk.Kind = kind;
        Walk.ListPaths = {P("top-link")};
        Counters.VolTotal = 0;
        Walk.PopulateFileList();
        EXPECT_EQ(Sources(), QStringList{"top-link"}) << kind;
    }
    EXPECT_TRUE(Q.Asked.empty()); // no non-empty question for a link
}

// With this flag the paths come in pairs, source then destination: four strings make two entries,
// and DestPath has no part in them. A folder is not descended into, so dir/sub gets no entry, and
// the volume is the 4 bytes of f alone.
TEST_F(WalkTest, CallerPairsAreOneEntryEachWithTheirOwnDestinations)
{
    ASSERT_TRUE(MkDirs(P("dir/sub")));
    ASSERT_TRUE(Put(P("f"), "1234"));
    Walk.Kind = okCopy;
    Walk.SrcAndDstPopulatedByCaller = true;
    Walk.ListPaths = {P("dir"), P("elsewhere/d"), P("f"), P("other/name")};
    Walk.DestPath = P("ignored");
    Walk.PopulateFileList();
    ASSERT_EQ(Walk.arrFileList.size(), 2u);
    EXPECT_EQ(Walk.arrFileList[0].Dst, P("elsewhere/d"));
    EXPECT_EQ(Walk.arrFileList[1].Dst, P("other/name"));
    EXPECT_EQ(Counters.VolTotal, 4);
}

// "rel/out" must land below Walk.CurDir, as work/rel/out, and not below the working folder of the
// process. Neither rel nor out exists beforehand, so the copy has to make both.
TEST_F(WalkTest, RelativeDestinationResolvesAgainstTheOperationsOwnFolder)
{
    ASSERT_TRUE(Put(P("f"), "x"));
    ASSERT_TRUE(MkDirs(P("work")));
    Walk.CurDir = P("work");
    Run(okCopy, {P("f")}, "rel/out");
    EXPECT_EQ(ReadFile(P("work/rel/out/f")), "x");
}

TEST_F(WalkTest, NonEmptyFolderQuestionForDeleteAndItsPolicies)
{
    struct Case
    {
        std::vector<TDlgMessModalResult> answers;
        QStringList left; // top-level folders still there afterwards
        bool cancelled;
        int asked;
    };
    // The number of questions tells a single answer from one for all: No then Yes asks twice and
    // keeps d1 only, while the "to all" answers ask once and settle d2 too. Cancel leaves the same
    // folders as No to all, so only the cancel flag tells those two rows apart.
    const Case cases[] = {
        {{dmmrNo, dmmrYes}, {"d1"}, false, 2},
        {{dmmrNoToAll}, {"d1", "d2"}, false, 1},
        {{dmmrYesToAll}, {}, false, 1},
        {{dmmrCancel}, {"d1", "d2"}, true, 1},
    };
    for (const Case &c : cases) {
        for (const char *d : {"d1", "d2"}) {
            ASSERT_TRUE(MkDirs(P(QString(d) + "/s")));
            ASSERT_TRUE(Put(P(QString(d) + "/s/f"), "x"));
        }
        Q.Asked.clear();
        for (TDlgMessModalResult a : c.answers)
            Q.Answer(a);
        // 2 makes the walk ask. It is set again for each row, so that a "to all" answer given in
        // one row cannot decide the next.
        Policies.ActOnDirNotEmpty = 2;
        Cancel = false;
        Run(okKill, {P("d1"), P("d2")}, {});
        EXPECT_EQ(int(Q.Asked.size()), c.asked);
        EXPECT_EQ(bool(Cancel), c.cancelled);
        QStringList left;
        for (const char *d : {"d1", "d2"})
            if (NativePathExists(P(d)))
                left << d;
        EXPECT_EQ(left, c.left) << c.answers.front();
        if (!Q.Asked.empty()) {
            EXPECT_EQ(Q.Asked.front().Kind, TFileOpQuestionKind::DirNotEmpty);
        }
        NativeRemoveTree(P("d1"));
        NativeRemoveTree(P("d2"));
    }
}

// The link is tried both as a listed path and as an entry met while a tree is deleted. In either
// place the delete must take the link and not walk through it, or target/sub/keep would be lost.
TEST_F(WalkTest, DeleteOfALinkToAFolderRemovesOnlyTheLink)
{
    ASSERT_TRUE(MkDirs(P("target/sub")));
    ASSERT_TRUE(Put(P("target/sub/keep"), "data"));
    ASSERT_TRUE(Symlink(P("target"), P("link")));
    ASSERT_TRUE(MkDirs(P("tree")));
    ASSERT_TRUE(Symlink(P("target"), P("tree/nested")));
    // With 1 a folder that is not empty is deleted without a question; no answer is scripted here.
    Policies.ActOnDirNotEmpty = 1;
    Run(okKill, {P("link"), P("tree")}, {});
    EXPECT_FALSE(NativePathExists(P("link")));
    EXPECT_FALSE(NativePathExists(P("tree")));
    EXPECT_EQ(ReadFile(P("target/sub/keep")), "data");
}

// The redirect has to match whole folder names, case included. Once dst/a becomes "dst/a (2)",
// src/a/sub/y goes to "dst/a (2)/sub/y", but dst/ab/w and dst/A/z keep their places; a plain
// prefix test would move the first, a test blind to case the second. The temporary folder must lie
// on a file system that tells case apart.
TEST_F(WalkTest, FolderNameCollisionRenameRedirectsOnlyThatFoldersEntries)
{
    // dst/a is taken by a file; dst/A (a sibling differing only by case) and
    // dst/ab (whose path starts like it) are other folders.
    for (const char *f : {"src/a/x", "src/a/sub/y", "src/A/z", "src/ab/w", "src/t/a/n"})
        ASSERT_TRUE(Put(P(f), f));
    ASSERT_TRUE(MkDirs(P("dst/t")));
    ASSERT_TRUE(Put(P("dst/a"), "a file"));
    ASSERT_TRUE(Put(P("dst/t/a"), "another file"));
    // Answers are used in the order of the questions, and src/a is listed before src/t. The second
    // collision, one level down, shows that a later rename works beside the first and is not mixed
    // up with it.
    Q.Answer(dmmrRename, P("dst/a (2)"));
    Q.Answer(dmmrRename, P("dst/t/a (2)"));
    Run(okCopy, {P("src/a"), P("src/A"), P("src/ab"), P("src/t")}, P("dst"));

    ASSERT_EQ(Q.Asked.size(), 2u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::CreateDirCollision);
    EXPECT_EQ(Q.Asked[0].FileToRename, P("dst/a"));
    EXPECT_EQ(Q.Asked[1].FileToRename, P("dst/t/a"));
    EXPECT_EQ(ReadFile(P("dst/a")), "a file");
    EXPECT_EQ(ReadFile(P("dst/a (2)/x")), "src/a/x");
    EXPECT_EQ(ReadFile(P("dst/a (2)/sub/y")), "src/a/sub/y");
    EXPECT_EQ(ReadFile(P("dst/A/z")), "src/A/z");
    EXPECT_EQ(ReadFile(P("dst/ab/w")), "src/ab/w");
    EXPECT_EQ(ReadFile(P("dst/t/a")), "another file");
    EXPECT_EQ(ReadFile(P("dst/t/a (2)/n")), "src/t/a/n");
    EXPECT_FALSE(NativePathExists(P("dst/A (2)")));
    EXPECT_FALSE(Cancel);
}

// src/b has no collision and would copy without trouble, so its absence from dst shows that the
// answer ends the whole operation and not just the folder it was asked about.
TEST_F(WalkTest, FolderNameCollisionCancelStopsBeforeItsContent)
{
    ASSERT_TRUE(Put(P("src/a/x"), "x"));
    ASSERT_TRUE(Put(P("src/b"), "b"));
    ASSERT_TRUE(Put(P("dst/a"), "file"));
    Q.Answer(dmmrCancel);
    Run(okCopy, {P("src/a"), P("src/b")}, P("dst"));
    EXPECT_TRUE(Cancel);
    EXPECT_FALSE(NativePathExists(P("dst/b")));
    EXPECT_EQ(Q.Snapshots > 0, true);
}

// A folder may go only when everything below it has gone. The one skipped file therefore holds
// back src/m/k and, through it, src/m, while the d1 branch empties and is removed from the bottom
// up.
TEST_F(WalkTest, CrossFileSystemMoveRemovesFoldersDeepestFirstAndKeepsOneWithASkippedFile)
{
    for (const char *f : {"src/m/f1", "src/m/d1/f2", "src/m/d1/d2/f3", "src/m/k/skipped"})
        ASSERT_TRUE(Put(P(f), f));
    ASSERT_TRUE(Put(P("dst/m/k/skipped"), "already there"));
    ASSERT_TRUE(Put(P("target/t"), "target"));
    ASSERT_TRUE(Symlink("../../target", P("src/m/dir-link")));
    // The sources are on another file system.
    FS.FailOn(TFsOp::Rename, ToNativePath(P("src")) + "/*", EXDEV);
    Policies.ActOnExistingDestination = 0; // the existing file is skipped
    // Each Rmdir call is noted, whether it succeeds or not. The expected list therefore holds
    // src/m/k and src/m, which were tried and stayed, beside d1/d2 and d1, which really went.
    QStringList removed;
    FS.SetHook([&](TFsOp op, const QByteArray &path) {
        if (op == TFsOp::Rmdir)
            removed << FromNativePath(path).mid(Root.size() + 1);
    });
    Q.Answer(dmmrIgnore); // src/m/k cannot go
    Q.Answer(dmmrIgnore); // nor src/m
    Run(okMove, {P("src/m")}, P("dst"));

    EXPECT_FALSE(Cancel);
    for (const char *f : {"m/f1", "m/d1/f2", "m/d1/d2/f3"}) {
        EXPECT_EQ(ReadFile(P(QString("dst/") + f)), QByteArray("src/") + f);
        EXPECT_FALSE(NativePathExists(P(QString("src/") + f)));
    }
    EXPECT_EQ(ReadFile(P("src/m/k/skipped")), "src/m/k/skipped");
    EXPECT_EQ(ReadFile(P("dst/m/k/skipped")), "already there");
    EXPECT_FALSE(NativePathExists(P("src/m/d1")));
    // A link to a folder moves as a link; its target stays whole.
    EXPECT_TRUE(S_ISLNK(LStat(P("dst/m/dir-link")).st_mode));
    EXPECT_FALSE(NativePathExists(P("src/m/dir-link")));
    EXPECT_EQ(ReadFile(P("target/t")), "target");
    EXPECT_EQ(removed, (QStringList{"src/m/k", "src/m/d1/d2", "src/m/d1", "src/m"}));
    ASSERT_EQ(Q.Asked.size(), 2u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::FolderDeleteError);
    EXPECT_TRUE(Q.Asked[0].Msg.contains(P("src/m/k")));
    EXPECT_EQ(Q.Snapshots > 0, true);
}

// The two files need 16384 bytes and the disk reports 4096. On cancel there must be no trace at
// all: no file opened and no destination folder made, though the question is about a folder that
// does not exist yet.
TEST_F(WalkTest, FreeSpaceQuestionComesBeforeTheFirstItem)
{
    ASSERT_TRUE(Put(P("src/a"), QByteArray(8192, 'a')));
    ASSERT_TRUE(Put(P("src/b"), QByteArray(8192, 'b')));
    ASSERT_TRUE(MkDirs(P("dst")));
    FS.FreeBytes = 4096;

    Q.FreeSpaceAnswer = IFileOpWalkQuestions::kFreeSpaceCancel;
    Run(okCopy, {P("src/a"), P("src/b")}, P("dst/not-yet"));
    ASSERT_EQ(Q.FreeSpaceAsked.size(), 1u);
    EXPECT_EQ(Q.FreeSpaceAskedAfterOpens, 0);
    EXPECT_EQ(Q.FreeSpaceAsked[0][0], "Not enough disk space");
    // Two different things are counted: one real line break, and two places where a backslash and
    // the letter n stand as two characters. Turning the escaped pair into a real break, or the
    // other way round, changes both counts.
    EXPECT_EQ(Q.FreeSpaceAsked[0][2].count(u'\n'), 1);
    EXPECT_EQ(Q.FreeSpaceAsked[0][2].count(QStringLiteral("\\n")), 2);
    EXPECT_TRUE(Cancel);
    EXPECT_FALSE(NativePathExists(P("dst/not-yet")));

    // Continue goes on; the display timer starts again.
    Cancel = false;
    Q.FreeSpaceAnswer = IFileOpWalkQuestions::kFreeSpaceContinue;
    Counters.VolTotal = 0;
    Run(okCopy, {P("src/a"), P("src/b")}, P("dst"));
    EXPECT_EQ(Q.FreeSpaceAsked.size(), 2u);
    // The count covers both runs, so 1 also shows that the cancelled run did not start the timer
    // again.
    EXPECT_EQ(Q.TimerRestarts, 1);
    EXPECT_EQ(ReadFile(P("dst/b")), QByteArray(8192, 'b'));

    // One item, enough room or a delete: no question.
    Counters.VolTotal = 0;
    // 8192 bytes do not fit into 4096 either, so it is the number of items that keeps this run
    // silent. The next run has 1048576 bytes free for its 16384, and the delete that follows is
    // silent even with 0 free.
    Run(okCopy, {P("src/a")}, P("dst2"));
    FS.FreeBytes = 1 << 20;
    Counters.VolTotal = 0;
    Run(okCopy, {P("src/a"), P("src/b")}, P("dst3"));
    FS.FreeBytes = 0;
    Counters.VolTotal = 0;
    Run(okKill, {P("dst3/a"), P("dst3/b")}, P("dst3"));
    EXPECT_EQ(Q.FreeSpaceAsked.size(), 2u);
}

// The flag is raised from within the first Unlink, as a cancel pressed in the middle of the work
// would be. That call still completes, and then nothing more may be touched: one file gone, two
// left, no folder removal even tried.
TEST_F(WalkTest, CancelDuringTheWalkKeepsTheSourceFolders)
{
    for (const char *f : {"tree/a/f1", "tree/a/f2", "tree/b/f3"})
        ASSERT_TRUE(Put(P(f), f));
    FS.SetHook([&](TFsOp op, const QByteArray &) {
        if (op == TFsOp::Unlink)
            Cancel = true;
    });
    Policies.ActOnDirNotEmpty = 1;
    Walk.Kind = okKill;
    Walk.ListPaths = {P("tree")};
    Walk.PopulateFileList();
    Walk.ExecuteQueries();
    EXPECT_TRUE(Cancel);
    EXPECT_EQ(FS.Calls(TFsOp::Unlink), 1);
    EXPECT_EQ(FS.Calls(TFsOp::Rmdir), 0);
    // Left files are counted and not named, because the order in which a folder lists its entries
    // is not fixed and any of the three may be the first to go.
    int left = 0;
    for (const char *f : {"tree/a/f1", "tree/a/f2", "tree/b/f3"})
        left += NativePathExists(P(f)) ? 1 : 0;
    EXPECT_EQ(left, 2);
    EXPECT_TRUE(NativePathExists(P("tree/a")));
    EXPECT_TRUE(NativePathExists(P("tree/b")));
}

// The list is filled by hand and executed without being built, as for an operation taken up again.
// All three files really exist, so acting on an entry already done or skipped would show as a
// missing file; only the pending one may go, and its status moves to osDone.
TEST_F(WalkTest, ReplayedListKeepsDoneAndSkippedEntries)
{
    for (const char *f : {"done", "skipped", "pending"})
        ASSERT_TRUE(Put(P(f), f));
    Walk.Kind = okKill;
    Walk.arrFileList = {{P("done"), {}, osDone}, {P("skipped"), {}, osSkipped}, {P("pending"), {}, osPending}};
    Walk.ExecuteQueries();
    EXPECT_TRUE(NativePathExists(P("done")));
    EXPECT_TRUE(NativePathExists(P("skipped")));
    EXPECT_FALSE(NativePathExists(P("pending")));
    EXPECT_EQ(Walk.arrFileList[2].Status, osDone);
}

// Through the test runner's spawn (not a forking QProcess), so sanitizer
// builds can follow this process.
QString RunTool(const QString &program, const QStringList &args, int *exitCode)
{
    // In this free function Run is the test support's process runner; inside a WalkTest body the
    // same name means the fixture's method, which hides it. Error output is joined to the normal
    // output, so a tool's complaint appears in the failure text and also makes an expected empty
    // result fail.
    const TRunResult r = Run(program, args, 30000);
    *exitCode = r.ExitCode;
    return QString::fromLocal8Bit(r.StdOut + r.StdErr);
}

// The tree gathers what a copy easily loses: a hidden name, a name of one blank, an empty folder,
// a folder without write permission, and links to a file, to a folder and to nothing. The modes
// and times are set only after the content is written, since writing would change the time and
// could be refused in the read-only folder.
TEST_F(WalkTest, TreeCopyMatchesCpA)
{
    const QString s = P("src/tree");
    ASSERT_TRUE(Put(s + "/plain", "plain"));
    ASSERT_TRUE(Put(s + "/.hidden", "hidden"));
    ASSERT_TRUE(Put(s + "/ ", "blank name"));
    ASSERT_TRUE(Put(s + "/d1/d2/deep", QByteArray(300000, 'x')));
    ASSERT_TRUE(MkDirs(s + "/empty"));
    ASSERT_TRUE(Put(s + "/ro/inside", "in a read-only folder"));
    ASSERT_TRUE(Symlink("plain", s + "/file-link"));
    ASSERT_TRUE(Symlink("d1", s + "/dir-link"));
    ASSERT_TRUE(Symlink("nowhere", s + "/dangling"));
    ASSERT_EQ(::chmod(ToNativePath(s + "/plain").constData(), 0640), 0);
    ASSERT_EQ(::chmod(ToNativePath(s + "/d1").constData(), 0750), 0);
    ASSERT_EQ(::chmod(ToNativePath(s + "/ro").constData(), 0555), 0);
    // The first entry is the access time, the second the modification time. Its 5 nanoseconds give
    // it a part below the second.
    const struct timespec times[2] = {{1000, 0}, {1500000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ToNativePath(s + "/d1/d2/deep").constData(), times, 0), 0);

    Run(okCopy, {s}, P("ours"));
    ASSERT_FALSE(Cancel);
    EXPECT_TRUE(Q.Asked.empty());
    ASSERT_TRUE(MkDirs(P("ref")));
    int rc = 0;
    // ref exists by now, so cp puts the tree inside it as ref/tree, matching the ours/tree that
    // our copy makes.
    RunTool("cp", {"-a", s, P("ref/")}, &rc);
    ASSERT_EQ(rc, 0);

    // Links are compared as links; followed, the dangling one would be an error. diff looks at
    // names and content only, so modes and times are left to the rsync comparison below.
    const QString diff = RunTool("diff", {"-r", "--no-dereference", P("ref/tree"), P("ours/tree")}, &rc);
    EXPECT_EQ(rc, 0) << qPrintable(diff);
    for (const char *l : {"/file-link", "/dir-link", "/dangling"})
        EXPECT_TRUE(S_ISLNK(LStat(P("ours/tree") + l).st_mode)) << l;
    EXPECT_EQ(LStat(P("ours/tree/ro")).st_mode & 07777, 0555u);

    if (QStandardPaths::findExecutable("rsync").isEmpty())
        GTEST_SKIP() << "rsync is not installed: the itemized comparison is left out";
    // The slash at the end of both paths makes rsync compare the content of the two folders;
    // without it on the source it would look for ours/tree/tree. The dry run changes nothing and
    // prints a line for each difference, so empty output means equal.
    const QString changes =
        RunTool("rsync", {"-a", "--dry-run", "--itemize-changes", P("ref/tree/"), P("ours/tree/")}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(changes.trimmed().isEmpty()) << qPrintable(changes);
}

} // namespace

namespace {

// ---- Special files, hard links, modes ------------------------------------

bool MakeNode(const QString &path, mode_t mode, dev_t dev = 0)
{
    return ::mknod(ToNativePath(path).constData(), mode, dev) == 0;
}

// A socket bound at path (the listening end is closed at once: the node
// stays, as a program's leftover socket does).
bool MakeSocket(const QString &path)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = ToNativePath(path);
    // The path must be shorter than sun_path, not just as long: the copy below brings no
    // terminating zero and relies on the zeroed struct for it. On Linux the field has 108 bytes,
    // so 107 is the longest path that fits.
    if (s < 0 || size_t(p.size()) >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const bool ok = ::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    ::close(s);
    return ok;
}

bool HardLink(const QString &from, const QString &to)
{
    return ::link(ToNativePath(from).constData(), ToNativePath(to).constData()) == 0;
}

} // namespace

TEST_F(WalkTest, PipesAndDeviceNodesAreMadeAgainSocketsAreNamed)
{
    ASSERT_TRUE(Put(P("src/t/plain"), "plain"));
    ASSERT_TRUE(MakeNode(P("src/t/fifo"), S_IFIFO | 0600));
    // mknod takes the umask off the mode it is given, so the exact mode is set afterwards. The
    // copy has to bring the same 0640 whatever the umask is.
    ASSERT_EQ(::chmod(ToNativePath(P("src/t/fifo")).constData(), 0640), 0);
    // A device node needs the privilege to make one; the copy needs it too.
    const bool devices = MakeNode(P("src/t/null"), S_IFCHR | 0600, makedev(1, 3));
    ASSERT_TRUE(MakeSocket(P("src/t/sock")));

    Q.Answer(dmmrYes); // the socket: go on
    Run(okCopy, {P("src/t")}, P("copy"));
    EXPECT_FALSE(Cancel);
    EXPECT_EQ(ReadFile(P("copy/t/plain")), "plain");
    EXPECT_TRUE(S_ISFIFO(LStat(P("copy/t/fifo")).st_mode));
    EXPECT_EQ(LStat(P("copy/t/fifo")).st_mode & 07777, 0640u);
    if (devices) {
        EXPECT_TRUE(S_ISCHR(LStat(P("copy/t/null")).st_mode));
        EXPECT_EQ(LStat(P("copy/t/null")).st_rdev, makedev(1, 3));
    }
    EXPECT_FALSE(NativePathExists(P("copy/t/sock")));
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::CreateFile);
    EXPECT_TRUE(Q.Asked[0].Msg.contains(P("copy/t/sock"))) << qPrintable(Q.Asked[0].Msg);
    EXPECT_EQ(Counters.NbProblems, 1);
    EXPECT_EQ(Counters.ProblemItems(), QStringList{P("src/t/sock")});
    // The socket that was left out counts as done too, beside being named as a problem; otherwise
    // progress would stop short of the end.
    EXPECT_EQ(Counters.NbDoneFiles, Counters.NbTotFiles);

    // Where nodes may not be made, each is left out with its name and the
    // system's reason.
    Q.Asked.clear();
    FS.FailOn(TFsOp::Mknod, {}, EPERM);
    // One answer each for the pipe, the device and the socket. Where no device node could be made,
    // one of them stays unused and only two questions are expected.
    for (int i = 0; i < 3; ++i)
        Q.Answer(dmmrYes);
    Run(okCopy, {P("src/t")}, P("copy2"));
    EXPECT_FALSE(Cancel);
    EXPECT_EQ(ReadFile(P("copy2/t/plain")), "plain");
    EXPECT_FALSE(NativePathExists(P("copy2/t/fifo")));
    ASSERT_EQ(Q.Asked.size(), devices ? 3u : 2u);
    for (const TFileOpQuestion &q : Q.Asked)
        EXPECT_EQ(q.Kind, TFileOpQuestionKind::CreateFile);
    // The pipe's question is searched for among all of them, because their order follows the
    // folder listing.
    bool named = false;
    for (const TFileOpQuestion &q : Q.Asked)
        named = named || (q.Msg.contains(P("copy2/t/fifo")) && q.Msg.contains(SystemErrorMessage(EPERM)));
    EXPECT_TRUE(named);
}

TEST_F(WalkTest, HardLinkGroupsStayLinkedInTheCopyAndAcrossFileSystems)
{
    ASSERT_TRUE(Put(P("src/t/a"), "three names"));
    ASSERT_TRUE(MkDirs(P("src/t/sub")));
    ASSERT_TRUE(HardLink(P("src/t/a"), P("src/t/sub/b")));
    ASSERT_TRUE(HardLink(P("src/t/a"), P("src/t/c")));
    ASSERT_TRUE(Put(P("src/t/p1"), "two names"));
    ASSERT_TRUE(HardLink(P("src/t/p1"), P("src/t/sub/p2")));
    ASSERT_TRUE(Put(P("src/t/solo"), "one name"));

    // The link count must be exact: 3 for the first group means that its names are linked to each
    // other and to nothing else. A copy linked to its own source would show 6, and separate copies
    // would show 1.
    auto check = [&](const QString &t) {
        const struct stat a = LStat(t + "/a");
        EXPECT_EQ(a.st_nlink, 3u);
        EXPECT_EQ(LStat(t + "/sub/b").st_ino, a.st_ino);
        EXPECT_EQ(LStat(t + "/c").st_ino, a.st_ino);
        EXPECT_EQ(ReadFile(t + "/c"), "three names");
        EXPECT_EQ(LStat(t + "/p1").st_nlink, 2u);
        EXPECT_EQ(LStat(t + "/sub/p2").st_ino, LStat(t + "/p1").st_ino);
        EXPECT_EQ(LStat(t + "/solo").st_nlink, 1u);
    };
    Run(okCopy, {P("src/t")}, P("copy"));
    EXPECT_TRUE(Q.Asked.empty());
    check(P("copy/t"));
    // A name that is linked instead of copied moves no data, yet whatever it added to the total
    // must be added to the done volume as well.
    EXPECT_EQ(Counters.VolDone, Counters.VolTotal);

    // A move whose sources lie on another file system copies each name.
    FS.FailOn(TFsOp::Rename, ToNativePath(P("src")) + "/*", EXDEV);
    Counters.VolTotal = 0;
    Counters.VolDone = 0;
    Run(okMove, {P("src/t")}, P("moved"));
    EXPECT_TRUE(Q.Asked.empty());
    check(P("moved/t"));
    EXPECT_FALSE(NativePathExists(P("src/t")));
}

// The two kinds are treated in opposite ways, so they share one tree: folders keep 02775, 01777
// and 04750 whole, while the file with 06755 loses 06000 and arrives as 0755.
TEST_F(WalkTest, FoldersKeepSetIdAndStickyBitsFilesLoseSetId)
{
    const struct
    {
        const char *Name;
        mode_t Mode;
    } folders[] = {{"src/t/shared", 02775}, {"src/t/sticky", 01777}, {"src/t/suid", 04750}};
    for (const auto &f : folders) {
        ASSERT_TRUE(MkDirs(P(f.Name)));
        ASSERT_EQ(::chmod(ToNativePath(P(f.Name)).constData(), f.Mode), 0);
    }
    ASSERT_TRUE(Put(P("src/t/prog"), "#!/bin/sh\n"));
    ASSERT_EQ(::chmod(ToNativePath(P("src/t/prog")).constData(), 06755), 0);
    Run(okCopy, {P("src/t")}, P("copy"));
    ASSERT_FALSE(Cancel);
    // As cp -a keeps them: on a folder they grant nothing.
    for (const auto &f : folders)
        EXPECT_EQ(LStat(P(QString::fromLatin1(f.Name).replace("src/", "copy/"))).st_mode & 07777, f.Mode) << f.Name;
    // A program never becomes set-user-id or set-group-id by a copy.
    EXPECT_EQ(LStat(P("copy/t/prog")).st_mode & 07777, 0755u);
}

// ---- Trees deeper than a path may be long --------------------------------

namespace {

// 30 folders of 201-character names below base, each with a file "f",
// made relative to the folder before (the whole path is longer than the
// system takes in one call). Answers false when something failed.
bool MakeDeepTree(const QString &base, int levels)
{
    // One folder is open at a time, and everything is made relative to it. Each turn closes it and
    // goes on with the next, or with -1 when a step failed, which ends the loop and gives false.
    // With 30 levels the path below base has 30 times 202, or 6060, characters, more than the 4096
    // Linux takes in one call. The innermost folder stays empty.
    int fd = ::open(ToNativePath(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < levels; ++i) {
        const QByteArray name = QByteArray::number(i).rightJustified(2, '0') + QByteArray(199, 'n');
        const int f = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const QByteArray content = "level " + QByteArray::number(i);
        const bool written = f >= 0 && ::write(f, content.constData(), size_t(content.size())) == content.size();
        if (f >= 0)
            ::close(f);
        const int next = written && ::mkdirat(fd, name.constData(), 0755) == 0
                             ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// How many levels of such a tree hold their file with the right content.
int DeepLevels(const QString &base)
{
    // Goes down the same way as MakeDeepTree and must build its names alike. It stops at the first
    // level whose file is missing or wrong, so the answer counts unbroken levels from the top: a
    // bad file at level 12 gives 12, however good the deeper ones are. A whole tree of 30 ends at
    // the empty innermost folder and gives 30.
    int fd = ::open(ToNativePath(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int levels = 0;
    while (fd >= 0) {
        char buf[32] = {};
        const int f = ::openat(fd, "f", O_RDONLY | O_CLOEXEC);
        const ssize_t n = f >= 0 ? ::read(f, buf, sizeof(buf) - 1) : -1;
        if (f >= 0)
            ::close(f);
        if (n < 0 || QByteArray(buf, int(n)) != "level " + QByteArray::number(levels))
            break;
        const QByteArray name = QByteArray::number(levels).rightJustified(2, '0') + QByteArray(199, 'n');
        ++levels;
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return levels;
}

} // namespace

TEST_F(WalkTest, TreesDeeperThanAPathMayBeLongCopyMoveAndDelete)
{
    ASSERT_TRUE(MkDirs(P("src/deep")));
    ASSERT_TRUE(MakeDeepTree(P("src/deep"), 30));
    // Checks the helpers against each other first, so that a failure further down is the
    // operation's own.
    ASSERT_EQ(DeepLevels(P("src/deep")), 30);

    Run(okCopy, {P("src/deep")}, P("copy"));
    EXPECT_FALSE(Cancel);
    EXPECT_TRUE(Q.Asked.empty()) << (Q.Asked.empty() ? "" : qPrintable(Q.Asked[0].Msg.left(300)));
    EXPECT_EQ(DeepLevels(P("copy/deep")), 30);
    EXPECT_EQ(Counters.NbDoneFiles, Counters.NbTotFiles);

    // The sources on another file system: each file copied and deleted,
    // each source folder removed.
    FS.FailOn(TFsOp::Rename, ToNativePath(P("src")) + "/*", EXDEV);
    Run(okMove, {P("src/deep")}, P("moved"));
    EXPECT_FALSE(Cancel);
    EXPECT_TRUE(Q.Asked.empty());
    EXPECT_EQ(DeepLevels(P("moved/deep")), 30);
    EXPECT_FALSE(NativePathExists(P("src/deep")));
    // Takes the forced rename failure away before the delete, which runs on both results. Looking
    // at the top folder is enough there: it cannot be removed while anything is left below it.
    FS.Reset();

    Policies.ActOnDirNotEmpty = 1;
    Run(okKill, {P("copy/deep"), P("moved/deep")}, {});
    EXPECT_FALSE(Cancel);
    EXPECT_TRUE(Q.Asked.empty());
    EXPECT_FALSE(NativePathExists(P("copy/deep")));
    EXPECT_FALSE(NativePathExists(P("moved/deep")));
}

TEST_F(WalkTest, AFolderThatCannotBeMadeIsAskedAboutWithTheSystemsReason)
{
    ASSERT_TRUE(Put(P("src/t/f"), "f"));
    // The pattern covers dst itself and all below it, so the folder cannot be made by way of its
    // parent either. The question must still name dst/t, the folder that was wanted, and end with
    // the system's reason on a line of its own.
    FS.FailOn(TFsOp::Mkdir, ToNativePath(P("dst")) + "*", EACCES);
    Q.Answer(dmmrCancel);
    Run(okCopy, {P("src/t")}, P("dst"));
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::CreateDir);
    EXPECT_TRUE(Q.Asked[0].Msg.contains(P("dst/t")));
    EXPECT_TRUE(Q.Asked[0].Msg.endsWith(u'\n' + SystemErrorMessage(EACCES))) << qPrintable(Q.Asked[0].Msg);
    EXPECT_TRUE(Cancel);
}

// ---- Progress ------------------------------------------------------------

TEST_F(WalkTest, EachItemCountsOnceWhateverBecomesOfIt)
{
    // Arrange is run in each round after the tree is made and the file system, counters and
    // policies are put back. Earlier, its injected failures would be cleared by FS.Reset() and its
    // policies overwritten.
    struct TCase
    {
        const char *Name;
        TOperationKind Kind;
        std::function<void()> Arrange;
    };
    const QByteArray src = ToNativePath(P("src")) + "/*";
    const TCase cases[] = {
        {"move: sources that cannot be deleted", okMove,
         [&] {
             FS.FailOn(TFsOp::Rename, src, EXDEV);
             FS.FailOn(TFsOp::Unlink, src, EACCES);
             FS.FailOn(TFsOp::Rmdir, src, EACCES);
             Policies.ActOnCannotDelete = 1;
         }},
        {"delete: folders that cannot be removed", okKill,
         [&] {
             FS.FailOn(TFsOp::Rmdir, src, EACCES);
             Policies.ActOnCannotDelete = 1;
             Policies.ActOnDirNotEmpty = 1;
         }},
        {"delete: read-only files left", okKill,
         [&] {
             ASSERT_EQ(::chmod(ToNativePath(P("src/t/a")).constData(), 0444), 0);
             Policies.ActOnReadOnly = 0;
             Policies.ActOnDirNotEmpty = 1;
             Policies.ActOnCannotDelete = 1; // its folder stays
         }},
        {"copy: existing destinations skipped", okCopy,
         [&] {
             ASSERT_TRUE(Put(P("dst/t/a"), "there"));
             ASSERT_TRUE(Put(P("dst/t/sub/c"), "there"));
             Policies.ActOnExistingDestination = 0;
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        NativeRemoveTree(P("src"));
        NativeRemoveTree(P("dst"));
        ASSERT_TRUE(Put(P("src/t/a"), "aaaa"));
        ASSERT_TRUE(Put(P("src/t/b"), "bb"));
        ASSERT_TRUE(Put(P("src/t/sub/c"), "c"));
        ASSERT_TRUE(Put(P("src/t/sub/deeper/d"), "dddddd"));
        FS.Reset();
        Cancel = false;
        Counters.NbDoneFiles = 0;
        Counters.VolTotal = 0;
        Counters.VolDone = 0;
        // Back to 2 for each policy, so nothing is left over from the case before. No answers are
        // scripted: a case whose Arrange forgets a policy shows up as a question in Q.Asked.
        Policies.ActOnCannotDelete = 2;
        Policies.ActOnDirNotEmpty = 2;
        Policies.ActOnReadOnly = 2;
        Policies.ActOnExistingDestination = 2;
        c.Arrange();
        Run(c.Kind, {P("src/t")}, P("dst"));
        EXPECT_FALSE(Cancel);
        EXPECT_TRUE(Q.Asked.empty());
        // Three folders (t, sub, deeper) and four files. A folder moved across file systems is
        // made at one end and removed, or not, at the other, and must still count once, not twice.
        EXPECT_EQ(Counters.NbTotFiles, 7);
        EXPECT_EQ(Counters.NbDoneFiles, Counters.NbTotFiles);
        // Not an equality, since a skipped file need not add its bytes; the total is 4 + 2 + 1 + 6
        // = 13. Going above it would mean that some bytes were counted twice.
        EXPECT_LE(Counters.VolDone, Counters.VolTotal);
        ::chmod(ToNativePath(P("src/t/a")).constData(), 0644);
    }
}
