// The item operations on real files: what a copy keeps, what it never leaves
// behind after a failure or a cancel, how moves refuse to replace, how links
// are treated, and how questions and policies steer each case. Failures are
// injected through the faulty file system, so they happen as root too.
#include "../support/TestSupport.h"
#include "CopyTemporaries.h"
#include "ScriptedQuestions.h"

#include "fileops/trdFileOperationsItems.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLTrash.h"

#include <QTemporaryDir>

#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The nuke and lock questions bypass the queue of scripted answers: they have their own fields
// here and are not listed in Asked. A test that expects Asked to be empty therefore says nothing
// about them and has to look at NukeAsked or count inside Lock.
class TScriptedQuestions : public TScriptedAnswers<IFileOpQuestions>
{
public:
    bool AskNukeOnDelete(const QString &) override
    {
        // Counted on each call, so a test can tell an agreement that was remembered from one that
        // was asked for again.
        ++NukeAsked;
        return NukeAnswer;
    }
    TDlgMessModalResult CheckLockedFile(const QString &path, bool askUser) override
    {
        // With no Lock set the answer is dmmrNone; a test that injects EBUSY sets Lock first to
        // steer what happens.
        return Lock ? Lock(path, askUser) : dmmrNone;
    }

    bool NukeAnswer = true;
    int NukeAsked = 0;
    std::function<TDlgMessModalResult(const QString &, bool)> Lock;
};

// Uses lstat, so a symlink is described itself and not its target. A failed call leaves the struct
// zeroed: a missing path reads as mode 0 and size 0, which is why a test of an empty file needs
// Exists as well.
struct stat LStat(const QString &path)
{
    struct stat st = {};
    ::lstat(ToNativePath(path).constData(), &st);
    return st;
}

bool Exists(const QString &path)
{
    return NativePathExists(path);
}

// What the file a copy writes in folder is known by, for rules of the faulty
// file system: the folder (a file with no name yet), or a temporary of
// ours in it where the file system cannot make such a file.
QList<QByteArray> CopyTargets(const QString &folder)
{
    // Both forms are given because a test cannot know which one the file system under the
    // temporary folder will use; callers set the same rule on each. The star stands for the
    // varying rest of the temporary's name.
    return {ToNativePath(folder), ToNativePath(folder) + "/" + TSafeFileWriter::kTemporaryPrefix + "*"};
}

// Makes bytes that depend only on their index, so equal sizes give equal data and a shorter
// pattern is a prefix of a longer one. Index 1 gives 131, index 2 gives 262 & 0xFF = 6, and index
// 7 gives 917 + 1 = 918, cut to 150.
QByteArray Pattern(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    // The i / 7 term keeps the data from repeating every 256 bytes. Bytes 65536 apart differ by
    // 146 or 147 modulo 256, so two neighbouring blocks of that size written in the wrong order do
    // not compare equal.
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7) & 0xFF);
    return b;
}

// Every test gets a new fixture object, and with it an empty folder, fresh policies and zero
// counters. Within one test these carry over from call to call, so a loop over cases has to set
// back what the previous case changed.
class ItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with paths
        // built on an empty Root.
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        // Fixed to false so that recycling does not depend on what kind of volume holds the
        // temporary folder. The test for a volume without trash puts its own function here.
        Items.VolumeNukesOnDelete = [](const QString &) { return false; };
    }
    // Only joins text: the name may hold several levels, and no folder is made for it.
    QString P(const QString &name) const { return Root + u'/' + name; }

    QTemporaryDir Tmp;
    QString Root;
    TFaultyFileSystem FS;
    TScriptedQuestions Q;
    // Works in both directions: a test sets it in the middle of a copy, and the operations set it
    // on some Cancel answers. It stays set until the test clears it.
    std::atomic<bool> Cancel{false};
    // A value of 2 means ask, and new policies start that way; 0 and 1 settle the case without a
    // question. What these two mean depends on the policy: 1 overwrites for
    // ActOnExistingDestination but skips for ActOnCannotReadFile.
    TFileOpPolicies Policies;
    TFileOpCounters Counters;
    // Declared last because members are built in the order of declaration and this one is built
    // from the five above. It sees later changes to Cancel and Policies, which the tests rely on.
    TFileOperationItems Items{FS, Q, Cancel, Policies, Counters};
};

TEST_F(ItemsTest, CopyKeepsContentNanosecondMtimeAndPermissionBitsOnly)
{
    const QByteArray data = Pattern(200000);
    ASSERT_TRUE(WriteFile(P("a"), data));
    const struct timespec times[2] = {{1000, 0}, {1234567890, 123456789}};
    // The times are set after the content, since writing would move the mtime again. The second
    // entry is the mtime, with a nanosecond part that a copy working in whole seconds would lose.
    ASSERT_EQ(::utimensat(AT_FDCWD, ToNativePath(P("a")).constData(), times, 0), 0);
    ASSERT_EQ(::chmod(ToNativePath(P("a")).constData(), 06751), 0);

    // Neither sub nor deeper exists yet, so the copy has to make the whole chain of folders.
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("sub/deeper/b")), osDone);
    EXPECT_EQ(ReadFile(P("sub/deeper/b")), data);
    const struct stat st = LStat(P("sub/deeper/b"));
    // The mask 07777 leaves the set-id bits visible, so they would show if they had been kept: the
    // source has 06751, and without 06000 that is 0751. A mask of 0777 would hide the difference.
    EXPECT_EQ(st.st_mode & 07777, 0751u); // never set-id
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(Counters.VolDone, 200000);
    EXPECT_EQ(Counters.NbDoneFiles, 1);
    EXPECT_EQ(Counters.NbProblems, 0);
    EXPECT_TRUE(Q.Asked.empty());
}

// A write may take fewer bytes than it was given, and the copy must go on from where it stopped.
// In pieces of 777, the 300001 bytes take 386 full writes and a last one of 79.
TEST_F(ItemsTest, ShortWritesAreLoopedAndEmptyFilesCopy)
{
    const QByteArray data = Pattern(300001);
    ASSERT_TRUE(WriteFile(P("a"), data));
    ASSERT_TRUE(WriteFile(P("empty"), {}));
    FS.SetShortWrites(777);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osDone);
    EXPECT_EQ(ReadFile(P("b")), data);
    EXPECT_EQ(Items.DoCopyFile(P("empty"), P("empty2")), osDone);
    // Needed beside the size check, because LStat gives size 0 for a missing file too.
    EXPECT_TRUE(Exists(P("empty2")));
    EXPECT_EQ(LStat(P("empty2")).st_size, 0);
}

TEST_F(ItemsTest, ReadOnlyDestinationIsOverwrittenOnlyAfterTheAnswer)
{
    ASSERT_TRUE(WriteFile(P("a"), "new content"));
    ASSERT_TRUE(WriteFile(P("b"), "old"));
    ASSERT_EQ(::chmod(ToNativePath(P("b")).constData(), 0444), 0);

    Q.Answer(dmmrNo);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osSkipped);
    EXPECT_EQ(ReadFile(P("b")), "old");
    // The mode is checked as well as the content: making the file writable before the answer is
    // known would leave a trace after a No.
    EXPECT_EQ(LStat(P("b")).st_mode & 0777, 0444u);
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::Overwrite);
    EXPECT_EQ(Q.Asked[0].FileToRename, P("b"));
    EXPECT_EQ(Counters.NbProblems, 0); // the user's own No is no problem

    // A plain No leaves the policy at ask, so the second copy puts the question again and needs
    // its own answer.
    Q.Answer(dmmrYes);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osDone);
    EXPECT_EQ(ReadFile(P("b")), "new content");
}

// Runs one existing destination through the silent policies and through each answer. Only the two
// answers for all change the policy, to 0 or to 1; the others hold for this one file.
TEST_F(ItemsTest, ExistingDestinationAnswersAndPolicies)
{
    struct TCase
    {
        TActionOnQuestion Policy;
        TDlgMessModalResult Answer;
        TOperationStatus Result;
        bool Overwritten;
        TActionOnQuestion PolicyAfter;
        // False in every row, the Cancel answer included: here the cancel is reported through
        // osErrorCancel alone. The disk full question differs, as its Cancel answer does set the
        // flag.
        bool CancelSet;
    };
    const TCase cases[] = {
        {0, dmmrNone, osSkipped, false, 0, false},
        {1, dmmrNone, osDone, true, 1, false},
        {2, dmmrYes, osDone, true, 2, false},
        {2, dmmrNo, osSkipped, false, 2, false},
        {2, dmmrNoToAll, osSkipped, false, 0, false},
        {2, dmmrYesToAll, osDone, true, 1, false},
        {2, dmmrCancel, osErrorCancel, false, 2, false},
        {2, dmmrTryElevated, osSkipped, false, 2, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.Answer));
        // Both files are written anew for each case, because a case that overwrites leaves
        // "source" in b and the next one could not tell the two outcomes apart.
        ASSERT_TRUE(WriteFile(P("a"), "source"));
        ASSERT_TRUE(WriteFile(P("b"), "dest"));
        // Has to be set for every case, since an answer for all in the case before has changed it.
        Policies.ActOnExistingDestination = c.Policy;
        Q.Asked.clear();
        // An answer is queued only where a question is due; one left over would be given to a
        // later case.
        if (c.Policy == 2)
            Q.Answer(c.Answer);
        EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), c.Result);
        EXPECT_EQ(ReadFile(P("b")), c.Overwritten ? "source" : "dest");
        EXPECT_EQ(Q.Asked.size(), c.Policy == 2 ? 1u : 0u);
        EXPECT_EQ(Policies.ActOnExistingDestination, c.PolicyAfter);
        EXPECT_EQ(Cancel.load(), c.CancelSet);
    }
}

TEST_F(ItemsTest, RenameAnswerWritesToTheNewPathAndAsksAgainWhenTaken)
{
    ASSERT_TRUE(WriteFile(P("a"), "source"));
    ASSERT_TRUE(WriteFile(P("b"), "dest"));
    ASSERT_TRUE(WriteFile(P("c"), "other"));
    Q.Answer(dmmrRename, P("c")); // taken as well: asked again
    // The path from a rename answer goes through the same steps as the first one: c is found taken
    // and asked about, then new/d is free and its missing folder is made. That makes two questions
    // for one copy.
    Q.Answer(dmmrRename, P("new/d"));
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osDone);
    EXPECT_EQ(Q.Asked.size(), 2u);
    EXPECT_EQ(ReadFile(P("b")), "dest");
    EXPECT_EQ(ReadFile(P("c")), "other");
    EXPECT_EQ(ReadFile(P("new/d")), "source");
}

// Opening the destination for writing would empty the source when both are the same file. The hard
// link shows that comparing paths is not enough, as the same file is reached there under another
// name.
TEST_F(ItemsTest, CopyOrMoveOntoItselfNeverTruncatesTheSource)
{
    ASSERT_TRUE(WriteFile(P("a"), "precious"));
    ASSERT_EQ(::link(ToNativePath(P("a")).constData(), ToNativePath(P("hard")).constData()), 0);
    Policies.ActOnExistingDestination = 1; // even when overwriting without asking
    // One Yes for each of the three calls, so that a question, if it came, would be answered in
    // the most harmful way and the content check would show it.
    Q.Answer(dmmrYes);
    Q.Answer(dmmrYes);
    Q.Answer(dmmrYes);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("a")), osSkipped);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("hard")), osSkipped);
    EXPECT_EQ(Items.DoMoveFile(P("a"), P("a"), false), osSkipped);
    EXPECT_EQ(ReadFile(P("a")), "precious");
    // Each of the three refusals counts as a problem, unlike a skip the user chose by answering
    // No.
    EXPECT_EQ(Counters.NbProblems, 3);
}

TEST_F(ItemsTest, DestinationThatAppearsAfterTheCheckIsNotOverwrittenWithoutAQuestion)
{
    ASSERT_TRUE(WriteFile(P("a"), "source"));
    const QByteArray src = ToNativePath(P("a"));
    // The source is opened after the first look at the destination, so a file made at this moment
    // is one that look could not have seen. Only a final step that refuses to replace can notice
    // it.
    FS.SetHook([&](TFsOp op, const QByteArray &path) {
        if (op == TFsOp::Open && path == src)
            WriteFile(P("b"), "intruder");
    });
    // Found when the copy is about to get its name: asked about as any
    // existing destination; No keeps the intruder and leaves nothing else.
    Q.Answer(dmmrNo);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osSkipped);
    EXPECT_EQ(ReadFile(P("b")), "intruder");
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::Overwrite);
    EXPECT_EQ(Counters.NbProblems, 0);
    EXPECT_EQ(Temporaries(Root), QStringList());
    Q.Answer(dmmrYes);
    // The hook is still in place, so the intruder comes back as soon as the source is opened. The
    // Yes queued above is what lets the copy replace it this time.
    ASSERT_TRUE(NativeDeleteFile(P("b")));
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osDone);
    EXPECT_EQ(ReadFile(P("b")), "source");
    EXPECT_EQ(Temporaries(Root), QStringList());
}

// Having made a folder for one file is no proof that it is still there for the next. A copy that
// relied on its memory of out/x would fail on the second file.
TEST_F(ItemsTest, DestinationFolderRemovedBetweenTwoFilesIsMadeAgain)
{
    ASSERT_TRUE(WriteFile(P("a"), "1"));
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("out/x/a")), osDone);
    ASSERT_TRUE(NativeRemoveTree(P("out")));
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("out/x/b")), osDone);
    EXPECT_EQ(ReadFile(P("out/x/b")), "1");
}

// Opening a pipe for writing waits for a reader, so a copy that wrote into the destination would
// hang here. That it is a regular file afterwards shows the pipe was replaced.
TEST_F(ItemsTest, PipeInPlaceOfAFileIsReplacedNotWrittenInto)
{
    ASSERT_EQ(::mkfifo(ToNativePath(P("fifo")).constData(), 0644), 0);
    ASSERT_TRUE(WriteFile(P("a"), "data"));
    Q.Answer(dmmrYes);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("fifo")), osDone);
    EXPECT_TRUE(S_ISREG(LStat(P("fifo")).st_mode));
    EXPECT_EQ(ReadFile(P("fifo")), "data");
}

TEST_F(ItemsTest, FolderInTheWayIsAskedWithIgnoreAndRename)
{
    ASSERT_TRUE(WriteFile(P("a"), "x"));
    ASSERT_TRUE(QDir().mkpath(P("b")));
    Q.Answer(dmmrIgnore);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osSkipped);
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::CreateFileCollision);
    // One bit for each button, here the two named in the test; there is no answer that would
    // replace a folder with a file.
    EXPECT_EQ(Q.Asked[0].Buttons.Bits(), 0x0220u);
    // The folder b is still in the way, so the same question comes again and this time leads to
    // another name.
    Q.Answer(dmmrRename, P("b2"));
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osDone);
    EXPECT_EQ(ReadFile(P("b2")), "x");
}

// The data is 40 blocks of 65536 bytes and the flag goes up during the fifth write, so the stop
// falls well inside the file. The move is made to copy as well, since its source may only go once
// the copy is complete.
TEST_F(ItemsTest, CancelMidFileDeletesThePartialDestinationAndKeepsTheMoveSource)
{
    const QByteArray data = Pattern(40 * 65536);
    for (bool move : {false, true}) {
        SCOPED_TRACE(move);
        Cancel = false;
        ASSERT_TRUE(WriteFile(P("a"), data));
        int writes = 0;
        FS.SetShortWrites(65536);
        FS.SetHook([&](TFsOp op, const QByteArray &) {
            // The order of the two conditions matters: the counter moves only for writes, not for
            // the other calls that reach the hook.
            if (op == TFsOp::Write && ++writes == 5)
                Cancel = true;
        });
        // The count of 1 spends the failure on the move's own attempt to rename. Later renames
        // work again, so the copy that follows is not disturbed by this rule.
        if (move)
            FS.FailOn(TFsOp::Rename, {}, EXDEV, 1); // another file system
        const TOperationStatus r = move ? Items.DoMoveFile(P("a"), P("b"), false) : Items.DoCopyFile(P("a"), P("b"));
        // Either status will do for a stop from outside; what counts is the flag and what is left
        // on disk.
        EXPECT_TRUE(r == osDone || r == osErrorCancel);
        EXPECT_TRUE(Cancel);
        EXPECT_FALSE(Exists(P("b")));
        EXPECT_EQ(Temporaries(Root), QStringList());
        EXPECT_EQ(ReadFile(P("a")), data);
        // The hook refers to the local counter writes, which ends with this pass, so it must not
        // outlive the pass.
        FS.Reset();
    }
}

// The failure comes after 10 of 20 blocks, once data has already been written. Yes means go on
// with the other items: this file is skipped and its partial copy removed, but Cancel stays unset.
TEST_F(ItemsTest, ReadOrWriteErrorHalfwayAndContinueLeavesNoDestination)
{
    const qsizetype size = 20 * 65536;
    ASSERT_TRUE(WriteFile(P("a"), Pattern(size)));
    for (bool write : {false, true}) {
        SCOPED_TRACE(write);
        if (write) {
            for (const QByteArray &target : CopyTargets(Root))
                FS.FailWriteAt(target, size / 2);
        } else
            FS.FailReadAt(ToNativePath(P("a")), size / 2);
        Q.Asked.clear();
        Q.Answer(dmmrYes); // continue
        // The counter runs on over both passes, so each pass compares with the value before its
        // own copy.
        const int64_t problems = Counters.NbProblems;
        EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osSkipped);
        EXPECT_FALSE(Exists(P("b")));
        EXPECT_EQ(Temporaries(Root), QStringList());
        ASSERT_EQ(Q.Asked.size(), 1u);
        EXPECT_EQ(Q.Asked[0].Kind, write ? TFileOpQuestionKind::WriteError : TFileOpQuestionKind::ReadError);
        EXPECT_EQ(Q.Asked[0].Buttons.Bits(), 0x0009u);
        EXPECT_EQ(Counters.NbProblems, problems + 1);
        EXPECT_FALSE(Cancel);
        FS.Reset();
    }
    // A move whose copy failed keeps its source.
    FS.FailOn(TFsOp::Rename, {}, EXDEV, 1);
    // The rename fails once, so the move turns into a copy followed by a delete. The copy then
    // fails halfway, and the delete must not happen.
    FS.FailReadAt(ToNativePath(P("a")), size / 2);
    Q.Answer(dmmrYes);
    EXPECT_EQ(Items.DoMoveFile(P("a"), P("b"), false), osSkipped);
    EXPECT_EQ(LStat(P("a")).st_size, size);
    EXPECT_FALSE(Exists(P("b")));
}

// Space for the whole file is reserved before any data goes out. With a file of 655360 bytes and a
// budget of 65536, the reservation fails at once and the question comes while nothing is written
// yet.
TEST_F(ItemsTest, FullDiskIsFoundBeforeTheFirstWrite)
{
    const qsizetype size = 10 * 65536;
    ASSERT_TRUE(WriteFile(P("a"), Pattern(size)));
    struct TCase
    {
        TActionOnQuestion Policy;
        TDlgMessModalResult Answer;
        TOperationStatus Result;
        bool CancelSet;
        TActionOnQuestion PolicyAfter;
    };
    const TCase cases[] = {
        {2, dmmrIgnore, osSkipped, false, 2},
        {2, dmmrIgnoreAll, osSkipped, false, 0},
        {2, dmmrCancel, osErrorCancel, true, 2},
        {0, dmmrNone, osSkipped, false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.Answer));
        FS.Reset();
        FS.SetWriteBudget(65536);
        Cancel = false;
        Policies.ActOnNoDiskSpace = c.Policy;
        Q.Asked.clear();
        if (c.Policy == 2)
            Q.Answer(c.Answer);
        EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), c.Result);
        // This is what tells the early check from a late one: the first 65536 bytes would have
        // fitted, so a copy that simply started would have made at least one write.
        EXPECT_EQ(FS.Calls(TFsOp::Write), 0);
        EXPECT_FALSE(Exists(P("b")));
        // The Cancel answer raises the flag here, which ends the whole operation and not just this
        // file.
        EXPECT_EQ(Cancel.load(), c.CancelSet);
        EXPECT_EQ(Policies.ActOnNoDiskSpace, c.PolicyAfter);
        if (c.Policy == 2) {
            ASSERT_EQ(Q.Asked.size(), 1u);
            EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::DiskFull);
            EXPECT_EQ(Q.Asked[0].Buttons.Bits(), 0x04A9u);
        }
    }
    // A file that fits in one write is not reserved: its first write meets
    // the full disk and the same question comes.
    ASSERT_TRUE(WriteFile(P("small"), "tiny"));
    FS.Reset();
    // With nothing left at all, even the four bytes of "tiny" cannot be written.
    FS.SetWriteBudget(0);
    Policies.ActOnNoDiskSpace = 2;
    Q.Asked.clear();
    Q.Answer(dmmrIgnore);
    EXPECT_EQ(Items.DoCopyFile(P("small"), P("small2")), osSkipped);
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::DiskFull);
    EXPECT_FALSE(Exists(P("small2")));

    // "As much as fits": the copy goes on until the disk is full, then the
    // write error is asked; what fitted stays at its real length.
    FS.Reset();
    FS.SetWriteBudget(3 * 65536);
    Policies.ActOnNoDiskSpace = 2;
    Q.Asked.clear();
    // Two answers for two questions: the first Yes accepts a copy of as much as fits, the second
    // goes on after the write error that this must end in.
    Q.Answer(dmmrYes);
    Q.Answer(dmmrYes);
    // Still osSkipped although a file remains: the copy is not complete, but the user agreed to
    // keep a part. Without that agreement a write error leaves no destination.
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osSkipped);
    ASSERT_EQ(Q.Asked.size(), 2u);
    EXPECT_EQ(Q.Asked[1].Kind, TFileOpQuestionKind::WriteError);
    // The budget is 196608 of 655360 bytes. A file left at the size meant for the full copy would
    // look complete while its end held no data.
    EXPECT_EQ(LStat(P("b")).st_size, 3 * 65536);
    EXPECT_EQ(ReadFile(P("b")), Pattern(size).left(3 * 65536));
}

TEST_F(ItemsTest, LateWriteErrorAtCloseLeavesNoDestination)
{
    // The close that reports it comes before the copy gets its name.
    ASSERT_TRUE(WriteFile(P("a"), Pattern(100000)));
    // Some file systems report a failed write only when the file is closed. A copy that ignored
    // the result of close would call the file done, and a move would then delete the only good
    // one.
    for (const QByteArray &target : CopyTargets(Root))
        FS.FailOn(TFsOp::Close, target, EIO, 1);
    Q.Answer(dmmrYes);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osSkipped);
    EXPECT_FALSE(Exists(P("b")));
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::WriteError);
}

TEST_F(ItemsTest, NoReservationSupportCopiesWithoutPreSizing)
{
    ASSERT_TRUE(WriteFile(P("a"), Pattern(100000)));
    // The rule has no count, so every reservation fails. EOPNOTSUPP says that the file system
    // cannot reserve, not that space is short, so the copy goes on and asks nothing.
    FS.FailOn(TFsOp::Fallocate, {}, EOPNOTSUPP);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osDone);
    EXPECT_EQ(ReadFile(P("b")), Pattern(100000));
}

TEST_F(ItemsTest, SparseFileCopiesExactly)
{
    const int64_t size = 256ll << 20;
    {
        int fd = ::open(ToNativePath(P("sparse")).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Gives the file its length without storing data, so what the writes below do not touch
        // stays a hole. They store 400000 bytes in 256 MiB, and the last piece ends exactly at the
        // end of the file.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        const QByteArray chunk = Pattern(100000);
        for (int64_t at : {int64_t(0), int64_t(5) << 20, int64_t(100) << 20, size - 100000})
            ASSERT_EQ(::pwrite(fd, chunk.constData(), size_t(chunk.size()), at), chunk.size());
        ::close(fd);
    }
    EXPECT_EQ(Items.DoCopyFile(P("sparse"), P("copy")), osDone);
    EXPECT_EQ(LStat(P("copy")).st_size, size);
    // Compared by cmp, which spares the test from holding two files of 256 MiB in memory.
    EXPECT_EQ(testsupport::Run(QStringLiteral("cmp"), {P("sparse"), P("copy")}).ExitCode, 0);
    // st_blocks counts units of 512 bytes. The limit is 64 MiB, far above the 400000 bytes of data
    // and far below a copy with its holes filled in.
    EXPECT_LT(int64_t(LStat(P("copy")).st_blocks) * 512, size / 4); // holes stay holes
}

TEST_F(ItemsTest, SymlinksStaySymlinks)
{
    ASSERT_TRUE(QDir().mkpath(P("dir")));
    ASSERT_TRUE(WriteFile(P("dir/f"), "inside"));
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("dir"), P("ldir")));
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("nowhere"), P("dangling")));
    // A link's own times, not its target's and not the copy's.
    const struct timespec times[2] = {{1100000000, 7}, {1200000000, 123456789}};
    // Without AT_SYMLINK_NOFOLLOW the call would go to the target, which does not exist, and fail.
    ASSERT_EQ(::utimensat(AT_FDCWD, ToNativePath(P("dangling")).constData(), times, AT_SYMLINK_NOFOLLOW), 0);

    EXPECT_EQ(Items.DoCopyFile(P("ldir"), P("out/ldir")), osDone);
    EXPECT_EQ(Items.DoCopyFile(P("dangling"), P("out/dangling")), osDone);
    EXPECT_TRUE(S_ISLNK(LStat(P("out/ldir")).st_mode));
    // The target is kept as text and not adapted to the new place: from out, "dir" now names
    // out/dir, which does not exist.
    EXPECT_EQ(NativeReadLink(P("out/ldir")), QStringLiteral("dir"));
    EXPECT_EQ(NativeReadLink(P("out/dangling")), QStringLiteral("nowhere"));
    EXPECT_EQ(LStat(P("out/dangling")).st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(LStat(P("out/dangling")).st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(LStat(P("out/ldir")).st_mtim.tv_sec, LStat(P("ldir")).st_mtim.tv_sec);
    EXPECT_EQ(Temporaries(P("out")), QStringList());

    // Across file systems a moved link is recreated, its target untouched.
    FS.FailOn(TFsOp::Rename, {}, EXDEV, 1);
    EXPECT_EQ(Items.DoMoveFile(P("ldir"), P("moved"), false), osDone);
    EXPECT_TRUE(S_ISLNK(LStat(P("moved")).st_mode));
    EXPECT_FALSE(Exists(P("ldir")));
    EXPECT_EQ(ReadFile(P("dir/f")), "inside");
}

// A plain walk for the test: folders made here, every other item through
// the item operations.
void CopyTree(TFileOperationItems &items, const QString &from, const QString &to)
{
    // A failed ASSERT leaves only this call of the function; the callers go on, and the comparison
    // afterwards shows what is missing.
    ASSERT_TRUE(NativeCreateDir(to, 0755));
    TNativeNameReader r(from);
    ASSERT_TRUE(r.IsOpen());
    while (r.Next()) {
        const QString name = r.Name();
        const struct stat st = LStat(from + u'/' + name);
        // The type comes from lstat, so a link to a folder is not entered but copied as a link by
        // the item operations.
        if (S_ISDIR(st.st_mode))
            CopyTree(items, from + u'/' + name, to + u'/' + name);
        else
            EXPECT_EQ(items.DoCopyFile(from + u'/' + name, to + u'/' + name), osDone);
    }
}

TEST_F(ItemsTest, TreeCopyMatchesCpArchiveForFiles)
{
    ASSERT_TRUE(QDir().mkpath(P("t/sub/deep")));
    ASSERT_TRUE(WriteFile(P("t/plain"), Pattern(70000)));
    ASSERT_TRUE(WriteFile(P("t/empty"), {}));
    ASSERT_TRUE(WriteFile(P("t/sub/exec"), "#!/bin/sh\n"));
    // A name with a byte that is not valid UTF-8, a pipe character and a newline has to pass
    // through QString and back unchanged.
    ASSERT_TRUE(WriteFile(P("t/sub/deep/") + FromNativePath(QByteArray("odd\xff|\nname")), "odd"));
    ASSERT_EQ(::chmod(ToNativePath(P("t/sub/exec")).constData(), 0750), 0);
    ASSERT_EQ(::chmod(ToNativePath(P("t/empty")).constData(), 0400), 0);
    const struct timespec times[2] = {{1, 0}, {1600000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ToNativePath(P("t/plain")).constData(), times, 0), 0);
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("../sub"), P("t/sub/deep/updir")));
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("plain"), P("t/filelink")));
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("/nonexistent/x"), P("t/dangling")));

    CopyTree(Items, P("t"), P("ours"));
    ASSERT_EQ(testsupport::Run(QStringLiteral("cp"), {QStringLiteral("-a"), P("t"), P("theirs")}).ExitCode, 0);
    // Without --no-dereference diff would follow the links and stumble over the dangling one; with
    // it, links are compared by their target text. Exit code 0 means no difference.
    const TRunResult diff = testsupport::Run(
        QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"), P("ours"), P("theirs")});
    EXPECT_EQ(diff.ExitCode, 0) << diff.StdOut.toStdString();
    // diff compares names and content but not modes or times, so these are checked here. Folders
    // are left out, because CopyTree makes them itself with a fixed mode.
    for (const char *rel : {"plain", "empty", "sub/exec"}) {
        SCOPED_TRACE(rel);
        const struct stat a = LStat(P("ours/") + QLatin1String(rel));
        const struct stat b = LStat(P("theirs/") + QLatin1String(rel));
        EXPECT_EQ(a.st_mode, b.st_mode);
        EXPECT_EQ(a.st_size, b.st_size);
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
        EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
    }
    EXPECT_TRUE(S_ISLNK(LStat(P("ours/sub/deep/updir")).st_mode));
    EXPECT_EQ(Counters.NbProblems, 0);
}

TEST_F(ItemsTest, SameFileSystemMoveRenamesAndNeverReplaces)
{
    ASSERT_TRUE(WriteFile(P("a"), "moving"));
    const ino_t ino = LStat(P("a")).st_ino;
    // With true as the last argument the move may only rename: it does not fall back to a copy or
    // ask about a taken name. With false, as below, a taken name leads to the overwrite question.
    EXPECT_EQ(Items.DoMoveFile(P("a"), P("b"), true), osDone);
    EXPECT_EQ(LStat(P("b")).st_ino, ino); // renamed, not copied
    EXPECT_FALSE(Exists(P("a")));
    // A rename counts the size of the file as done, here the 6 bytes of "moving", although no data
    // was written.
    EXPECT_EQ(Counters.VolDone, 6);
    EXPECT_EQ(FS.Calls(TFsOp::Write), 0);

    ASSERT_TRUE(WriteFile(P("a"), "second"));
    EXPECT_EQ(Items.DoMoveFile(P("a"), P("b"), true), osErrorCancel); // rename only: left for the walk
    EXPECT_EQ(ReadFile(P("b")), "moving");
    Q.Answer(dmmrNo);
    EXPECT_EQ(Items.DoMoveFile(P("a"), P("b"), false), osSkipped);
    EXPECT_EQ(ReadFile(P("a")), "second");
    EXPECT_EQ(ReadFile(P("b")), "moving");
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::Overwrite);

    // Without RENAME_NOREPLACE a hard link stands in, and it cannot replace either.
    FS.FailOn(TFsOp::Rename, {}, EINVAL);
    EXPECT_EQ(Items.DoMoveFile(P("a"), P("c"), true), osDone);
    EXPECT_EQ(ReadFile(P("c")), "second");
    EXPECT_FALSE(Exists(P("a")));
    ASSERT_TRUE(WriteFile(P("a"), "third"));
    EXPECT_EQ(Items.DoMoveFile(P("a"), P("c"), true), osErrorCancel);
    EXPECT_EQ(ReadFile(P("c")), "second");
    EXPECT_EQ(ReadFile(P("a")), "third");
}

// A file would now be copied and deleted, but a folder is not copied as one item. osPending tells
// the caller to go through its content, and the source stays until then.
TEST_F(ItemsTest, FolderThatCannotBeRenamedIsLeftToTheWalk)
{
    ASSERT_TRUE(QDir().mkpath(P("d")));
    FS.FailOn(TFsOp::Rename, {}, EXDEV);
    EXPECT_EQ(Items.DoMoveFile(P("d"), P("e"), false), osPending);
    EXPECT_TRUE(Exists(P("d")));
}

TEST_F(ItemsTest, TopLevelLinkToFolderDeletedOrRecycledRemovesOnlyTheLink)
{
    // Puts the XDG home under the temporary folder for the length of this test, to keep the entry
    // out of the trash of the account that runs it.
    TScopedXdgHome home(Root + QStringLiteral("/xdg"));
    ASSERT_TRUE(QDir().mkpath(P("dir")));
    ASSERT_TRUE(WriteFile(P("dir/f"), "keep"));
    ASSERT_TRUE(NativeCreateSymlink(P("dir"), P("l1")));
    ASSERT_TRUE(NativeCreateSymlink(P("dir"), P("l2")));

    EXPECT_EQ(Items.DoKillFile(P("l1"), true), osDone);
    EXPECT_FALSE(Exists(P("l1")));
    EXPECT_EQ(ReadFile(P("dir/f")), "keep");

    EXPECT_EQ(Items.DoRecycleFile(P("l2"), false), osDone);
    EXPECT_FALSE(Exists(P("l2")));
    EXPECT_EQ(ReadFile(P("dir/f")), "keep");
    bool found = false;
    for (const TTrashEntry &e : ListTrash({Root}))
        if (e.OriginalPath == P("l2")) {
            found = true;
            // What lies in the trash must be the link itself, not a copy of the folder it points
            // to.
            EXPECT_TRUE(S_ISLNK(LStat(e.FilePath()).st_mode));
        }
    EXPECT_TRUE(found);
    // Other trash tools see it where it came from.
    const TRunResult list = testsupport::Run(QStringLiteral("trash-list"), {});
    // The tool may not be installed, so its list is checked only when it ran successfully.
    if (list.ExitCode == 0) {
        EXPECT_TRUE(QString::fromUtf8(list.StdOut).contains(P("l2"))) << list.StdOut.toStdString();
    }
}

TEST_F(ItemsTest, VolumeWithoutTrashDeletesForGoodAfterOneQuestion)
{
    Items.VolumeNukesOnDelete = [](const QString &) { return true; };
    ASSERT_TRUE(QDir().mkpath(P("d/sub")));
    ASSERT_TRUE(WriteFile(P("d/sub/f"), "x"));
    ASSERT_TRUE(WriteFile(P("f"), "y"));
    ASSERT_TRUE(QDir().mkpath(P("target")));
    ASSERT_TRUE(WriteFile(P("target/t"), "kept"));
    // The link leads out of the folder that is deleted. Deleting for good must remove the link
    // without going through it, which the check of target/t at the end proves.
    ASSERT_TRUE(NativeCreateSymlink(P("target"), P("d/link")));

    EXPECT_EQ(Items.DoRecycleFile(P("f"), true), osErrorCancel); // silent: nothing lost, left to the walk
    EXPECT_TRUE(Exists(P("f")));
    EXPECT_EQ(Q.NukeAsked, 0);

    Q.NukeAnswer = false;
    EXPECT_EQ(Items.DoRecycleFile(P("f"), false), osErrorCancel);
    EXPECT_TRUE(Cancel);
    EXPECT_TRUE(Exists(P("f")));
    // Refusing has raised the flag; left set, it would count as a cancel for the calls below.
    Cancel = false;

    Q.NukeAnswer = true;
    EXPECT_EQ(Items.DoRecycleFile(P("d"), false), osDone);
    EXPECT_EQ(Items.DoRecycleFile(P("f"), false), osDone);
    // A refusal is not remembered, so the second call asks again; the agreement given there also
    // covers the third call.
    EXPECT_EQ(Q.NukeAsked, 2); // once refused, once agreed, then remembered
    EXPECT_FALSE(Exists(P("d")));
    EXPECT_FALSE(Exists(P("f")));
    EXPECT_EQ(ReadFile(P("target/t")), "kept");
}

TEST_F(ItemsTest, OddNamesCopyMoveAndDelete)
{
    const QString names[] = {FromNativePath(QByteArray("bad\xff\xfe name")), QStringLiteral("new\nline"),
                             QStringLiteral("pipe|name")};
    for (const QString &n : names) {
        // Shown as hex, because the raw names hold a newline and bytes that are no valid text.
        SCOPED_TRACE(ToNativePath(n).toHex().toStdString());
        ASSERT_TRUE(WriteFile(P(n), "odd"));
        EXPECT_EQ(Items.DoCopyFile(P(n), P(QStringLiteral("copy ") + n)), osDone);
        EXPECT_EQ(ReadFile(P(QStringLiteral("copy ") + n)), "odd");
        EXPECT_EQ(Items.DoMoveFile(P(n), P(QStringLiteral("moved ") + n), false), osDone);
        // Each name is moved twice, first by a rename and then, with this failure, by copying and
        // deleting, so both ways have to carry the bytes of the name through.
        FS.FailOn(TFsOp::Rename, {}, EXDEV, 1);
        EXPECT_EQ(Items.DoMoveFile(P(QStringLiteral("moved ") + n), P(QStringLiteral("far ") + n), false), osDone);
        EXPECT_FALSE(Exists(P(QStringLiteral("moved ") + n)));
        EXPECT_EQ(ReadFile(P(QStringLiteral("far ") + n)), "odd");
        EXPECT_EQ(Items.DoKillFile(P(QStringLiteral("far ") + n), true), osDone);
        EXPECT_EQ(Items.DoKillFile(P(QStringLiteral("copy ") + n), true), osDone);
    }
    // Hidden entries are listed too, so a forgotten temporary with a leading dot would show up as
    // well.
    EXPECT_TRUE(QDir(Root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(Q.Asked.empty());
}

TEST_F(ItemsTest, UnreadableSourceAndIgnoreAll)
{
    ASSERT_TRUE(WriteFile(P("a"), "x"));
    ASSERT_TRUE(WriteFile(P("b"), "y"));
    FS.FailOn(TFsOp::Open, ToNativePath(P("a")), EACCES);
    FS.FailOn(TFsOp::Open, ToNativePath(P("b")), EACCES);
    Q.Answer(dmmrIgnoreAll);
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("c")), osSkipped);
    EXPECT_EQ(Items.DoCopyFile(P("b"), P("d")), osSkipped); // silent now
    ASSERT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::CannotRead);
    EXPECT_EQ(Q.Asked[0].Buttons.Bits(), 0x0428u);
    EXPECT_EQ(Policies.ActOnCannotReadFile, 1);
    // The second file counts as a problem although nothing was asked about it: a policy silences
    // the question, not the count.
    EXPECT_EQ(Counters.NbProblems, 2);
    EXPECT_FALSE(Exists(P("c")));
    EXPECT_FALSE(Exists(P("d")));
}

TEST_F(ItemsTest, LockedSourceRetryAndIgnore)
{
    ASSERT_TRUE(WriteFile(P("a"), "x"));
    // Fails only the first open, so the attempt made after the dmmrOK below succeeds.
    FS.FailOn(TFsOp::Open, ToNativePath(P("a")), EBUSY, 1);
    int checks = 0;
    Q.Lock = [&](const QString &, bool askUser) {
        ++checks;
        EXPECT_TRUE(askUser);
        return dmmrOK; // the holder let go
    };
    EXPECT_EQ(Items.DoCopyFile(P("a"), P("b")), osDone);
    EXPECT_EQ(checks, 1);

    // Without a count the file stays busy, so trying again would never help and only the ignore
    // answer ends it.
    FS.FailOn(TFsOp::Unlink, ToNativePath(P("a")), EBUSY);
    Q.Lock = [&](const QString &, bool) { return dmmrIgnoreAll; };
    EXPECT_EQ(Items.DoKillFile(P("a"), true), osSkipped);
    EXPECT_EQ(Policies.ActOnLockedFile, 1);
    EXPECT_TRUE(Exists(P("a")));
    // Lock questions go through CheckLockedFile, so they appear in the counter above and not in
    // this list.
    EXPECT_TRUE(Q.Asked.empty());
}

TEST_F(ItemsTest, DeleteErrorsFollowThePolicy)
{
    for (const char *n : {"a", "b", "c"})
        ASSERT_TRUE(WriteFile(P(n), "x"));
    // Fails every unlink. For a, Retry leads to a second failure and a second question, and
    // IgnoreAll then skips it; b fails in silence. That gives two questions and two problems, one
    // for each file and not for each attempt.
    FS.FailOn(TFsOp::Unlink, {}, EIO);
    Q.Answer(dmmrRetry);
    Q.Answer(dmmrIgnoreAll);
    EXPECT_EQ(Items.DoKillFile(P("a"), true), osSkipped);
    EXPECT_EQ(Items.DoKillFile(P("b"), true), osSkipped); // silent
    ASSERT_EQ(Q.Asked.size(), 2u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::DeleteError);
    EXPECT_EQ(Q.Asked[0].Buttons.Bits(), 0x0438u);
    EXPECT_EQ(Counters.NbProblems, 2);
    // At 0 the error ends the item with osErrorCancel and no question, where 1 would skip it.
    Policies.ActOnCannotDelete = 0;
    EXPECT_EQ(Items.DoKillFile(P("c"), true), osErrorCancel);
    FS.Reset();
    // No injected failure here: the folder is not empty and the call removes only the folder
    // itself, so the removal really fails.
    ASSERT_TRUE(QDir().mkpath(P("full/x")));
    Q.Answer(dmmrCancel);
    Policies.ActOnCannotDelete = 2;
    EXPECT_EQ(Items.DoKillFile(P("full"), true), osErrorCancel);
    EXPECT_EQ(Q.Asked.back().Kind, TFileOpQuestionKind::FolderDeleteError);
    EXPECT_TRUE(Cancel);
    // An item that is already gone is a skip and not an error, even with Cancel still set from the
    // answer before.
    EXPECT_EQ(Items.DoKillFile(P("missing"), true), osSkipped);
}

TEST_F(ItemsTest, ReadOnlyAndHiddenChecksBeforeDeleting)
{
    for (const char *n : {"r1", "r2", ".hidden"})
        ASSERT_TRUE(WriteFile(P(n), "x"));
    ASSERT_EQ(::chmod(ToNativePath(P("r1")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(ToNativePath(P("r2")).constData(), 0444), 0);
    // Besides the read-only policy this answer also sets the hidden one to 0, which decides the
    // call for .hidden further down.
    Q.Answer(dmmrNoToAll);
    EXPECT_EQ(Items.DoKillFile(P("r1"), true), osSkipped);
    EXPECT_EQ(Items.DoKillFile(P("r2"), true), osSkipped); // no further question
    EXPECT_EQ(Q.Asked.size(), 1u);
    EXPECT_EQ(Q.Asked[0].Kind, TFileOpQuestionKind::ReadOnly);
    EXPECT_TRUE(Exists(P("r1")) && Exists(P("r2")));
    EXPECT_EQ(Counters.NbProblems, 0);

    // No to all covers the hidden check as well.
    EXPECT_EQ(Items.DoKillFile(P(".hidden"), true), osSkipped);
    EXPECT_EQ(Q.Asked.size(), 1u);
    // Back to ask for hidden files only. The read-only policy is still 0, but .hidden is writable,
    // so that check does not stop it.
    Policies.ActOnSystemHidden = 2;
    Q.Answer(dmmrYes);
    EXPECT_EQ(Items.DoKillFile(P(".hidden"), true), osDone);
    EXPECT_EQ(Q.Asked.back().Kind, TFileOpQuestionKind::SystemHidden);
}

TEST_F(ItemsTest, ShortcutsNeverOverwrite)
{
    ASSERT_TRUE(WriteFile(P("target.txt"), "t"));
    ASSERT_TRUE(QDir().mkpath(P("links")));
    ASSERT_TRUE(WriteFile(P("links/target.txt"), "already here"));
    // The guard owns the item list and keeps it valid for both calls.
    TPidlGuard pidl(GetPIDLFromPath(P("target.txt")));
    ASSERT_NE(pidl.P, nullptr);
    QString first, second;
    EXPECT_EQ(Items.DoCreateShortCut(pidl.P, P("links"), &first), osDone);
    EXPECT_EQ(Items.DoCreateShortCut(pidl.P, P("links"), &second), osDone);
    // The number goes after the whole name, extension included, and starts at 2 because the name
    // without a number counts as the first. The second call finds (2) taken and goes on to (3).
    EXPECT_EQ(first, P("links/target.txt (2)"));
    EXPECT_EQ(second, P("links/target.txt (3)"));
    EXPECT_EQ(ReadFile(P("links/target.txt")), "already here");
    EXPECT_EQ(NativeReadLink(first), P("target.txt"));
}

// Pins text, type and buttons for each kind of question. RecycleError and DeleteError share a text
// but not their buttons, so the kind and not the text identifies a question.
TEST(FileOpQuestions, ButtonSetsAreTheTableWithoutElevate)
{
    using K = TFileOpQuestionKind;
    struct TRow
    {
        K Kind;
        const char *Text;
        TDlgType Type;
        uint32_t Bits; // the full set, Elevate included
    };
    const TRow rows[] = {
        {K::DirNotEmpty, "TLOpsTrdDeleteNonEmptyDir", dtConfirmation, 0x00CB},
        {K::CreateDirCollision, "TLOpsTrdErrCreateDirCollision", dtError, 0x0208},
        {K::CreateDir, "TLOpsTrdErrCreateDir", dtError, 0x1008},
        {K::CreateFileCollision, "TLOpsTrdErrCreateFileCollision", dtError, 0x0220},
        {K::Overwrite, "TLOpsTrdErrCreateCollision", dtConfirmation, 0x02CB},
        {K::CannotRead, "TLOpsTrdErrCantRead", dtError, 0x1428},
        {K::DiskFull, "TLOpsTrdErrDiskFullBestEffort", dtConfirmation, 0x04A9},
        {K::CreateFile, "TLOpsTrdErrCreateFile", dtError, 0x1009},
        {K::ReadError, "TLOpsTrdErrFileRead", dtError, 0x1009},
        {K::WriteError, "TLOpsTrdErrFileWrite", dtError, 0x1009},
        {K::RecycleError, "TLOpsTrdErrFileDelete", dtError, 0x1003},
        {K::DeleteError, "TLOpsTrdErrFileDelete", dtError, 0x1438},
        {K::FolderDeleteError, "TLOpsTrdErrFolderDelete", dtError, 0x1438},
        {K::ReadOnly, "TLOpsTrdConfirmReadOnly", dtConfirmation, 0x00CB},
        {K::SystemHidden, "TLOpsTrdConfirmSystemHidden", dtConfirmation, 0x00CB},
        {K::CreateDstDir, "TLOpsTrdConfirmCreateDstDir", dtConfirmation, 0x000C},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Text);
        const TFileOpQuestionInfo info = FileOpQuestionInfo(r.Kind);
        EXPECT_STREQ(info.TextName, r.Text);
        EXPECT_EQ(info.Type, r.Type);
        // Each button is the bit at its own number, and elevate is taken out of the expected set:
        // 0x1009 becomes 0x0009, the value the read and write error test sees.
        EXPECT_EQ(info.Buttons.Bits(), r.Bits & ~(1u << btElevate));
    }
}

// Shows which policies each answer for all settles; an answer for one item leaves every one at 2.
TEST(FileOpQuestions, AnswersThatChangePolicies)
{
    struct TRow
    {
        TDlgMessModalResult Answer;
        // LockedFile, ReadOnly, SystemHidden, ExistingDestination, NoDiskSpace, CannotDelete, DirNotEmpty,
        // CannotReadFile
        int After[8];
    };
    // IgnoreAll does not give the same number everywhere: it sets ActOnNoDiskSpace to 0 but
    // ActOnCannotDelete to 1, since each policy has its own value for skipping.
    const TRow rows[] = {
        {dmmrNoToAll, {2, 0, 0, 0, 2, 2, 0, 2}},   {dmmrYesToAll, {2, 1, 1, 1, 1, 2, 1, 2}},
        {dmmrIgnoreAll, {1, 2, 2, 2, 0, 1, 2, 1}}, {dmmrYes, {2, 2, 2, 2, 2, 2, 2, 2}},
        {dmmrIgnore, {2, 2, 2, 2, 2, 2, 2, 2}},    {dmmrCancel, {2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(int(r.Answer));
        TFileOpPolicies p;
        p.ApplyAnswer(r.Answer);
        const int got[8] = {p.ActOnLockedFile,  p.ActOnReadOnly,     p.ActOnSystemHidden, p.ActOnExistingDestination,
                            p.ActOnNoDiskSpace, p.ActOnCannotDelete, p.ActOnDirNotEmpty,  p.ActOnCannotReadFile};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], r.After[i]) << i;
        // No general answer touches this policy. Deleting for good has to be agreed to separately,
        // which is what ApplyNukeOK records.
        EXPECT_EQ(p.ActOnNukeOnDelete, 2);
    }
    TFileOpPolicies p;
    p.ApplyNukeOK();
    EXPECT_EQ(p.ActOnNukeOnDelete, 1);
}

} // namespace
