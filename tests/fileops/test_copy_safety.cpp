// What a copy never leaves half done: a copy killed or refused midway keeps
// the final name free (or the old file there whole), two copies to one name
// end with one whole file, and the temporaries a killed program left are
// swept by the next copy into their folder, while those of running copies
// stay. Real processes killed with SIGKILL, a real full disk (a small tmpfs
// in a private mount namespace) and injected faults.
#include "../support/TestSupport.h"
#include "CopyTemporaries.h"
#include "ScriptedQuestions.h"

#include "fileops/trdFileOperationsItems.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

class TQuestions : public TScriptedAnswers<IFileOpQuestions>
{
public:
    bool AskNukeOnDelete(const QString &) override { return false; }
};

// One operation's engine on a file system of its own.
struct TEngine
{
    explicit TEngine(TFileSystem &fs) : Items(fs, Q, Cancel, Policies, Counters) {}
    TQuestions Q;
    std::atomic<bool> Cancel{false};
    TFileOpPolicies Policies;
    TFileOpCounters Counters;
    TFileOperationItems Items;
};

QByteArray Pattern(qsizetype size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7 + seed * 29) & 0xFF);
    return b;
}

// A destination folder whose file system makes no file without a name
// (O_TMPFILE): the copy writes a temporary of ours there instead.
void NoUnnamedFiles(TFaultyFileSystem &fs, const QString &folder)
{
    fs.FailOn(TFsOp::Open, ToNativePath(folder), EOPNOTSUPP);
}

struct stat LStat(const QString &path)
{
    struct stat st = {};
    ::lstat(ToNativePath(path).constData(), &st);
    return st;
}

// ---- A copy killed with SIGKILL in the middle of its data ----------------

// The child copies TROVE_COPY_SRC to TROVE_COPY_DST (overwriting without a
// question) in steps of 1 MiB; after four steps it says so in the file
// TROVE_COPY_READY and waits there to be killed. With TROVE_COPY_NAMED the
// destination's file system makes no file without a name, so the copy
// writes a temporary of ours.
int KilledCopyScenario()
{
    TFaultyFileSystem fs;
    fs.SetShortWrites(1 << 20);
    const QString dst = qEnvironmentVariable("TROVE_COPY_DST");
    if (qEnvironmentVariableIsSet("TROVE_COPY_NAMED"))
        NoUnnamedFiles(fs, dst.left(dst.lastIndexOf(u'/')));
    const QByteArray ready = qgetenv("TROVE_COPY_READY");
    int writes = 0;
    fs.SetHook([&](TFsOp op, const QByteArray &) {
        if (op == TFsOp::Write && ++writes == 5) {
            WriteFileBytes(ready, "ready");
            for (;;)
                ::pause();
        }
    });
    TEngine e(fs);
    e.Policies.ActOnExistingDestination = 1;
    const TOperationStatus r = e.Items.DoCopyFile(qEnvironmentVariable("TROVE_COPY_SRC"), dst);
    std::fprintf(stderr, "the copy ended (%d) instead of waiting to be killed\n", int(r));
    return 3;
}
TROVE_CHILD_SCENARIO("fileops-copy-killed", KilledCopyScenario);

TEST(CopySafety, KilledMidCopyLeavesNoPartialFileUnderTheFinalNameAndTheNextCopySweeps)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString src = tmp.path() + QStringLiteral("/source.bin");
    const QString dir = tmp.path() + QStringLiteral("/dst");
    const QString dst = dir + QStringLiteral("/copy.bin");
    const QByteArray data = Pattern(16 << 20, 1);
    ASSERT_TRUE(WriteFile(src, data));
    ASSERT_TRUE(NativeCreateDir(dir));

    for (const bool named : {false, true}) {
        for (const bool overwrite : {false, true}) {
            SCOPED_TRACE(named ? "into a temporary of ours" : "into a file without a name");
            SCOPED_TRACE(overwrite ? "over an existing file" : "a new file");
            const QByteArray old = Pattern(3 << 20, 2);
            if (overwrite) {
                ASSERT_TRUE(WriteFile(dst, old));
            }
            const QString ready = tmp.path() + QStringLiteral("/ready");
            NativeDeleteFile(ready);

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("fileops-copy-killed"));
            env.insert(QStringLiteral("TROVE_COPY_SRC"), src);
            env.insert(QStringLiteral("TROVE_COPY_DST"), dst);
            env.insert(QStringLiteral("TROVE_COPY_READY"), ready);
            if (named)
                env.insert(QStringLiteral("TROVE_COPY_NAMED"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            ASSERT_TRUE(child.waitForStarted());
            const bool midway =
                WaitFor([&] { return NativePathExists(ready) || child.state() == QProcess::NotRunning; }, 60000);
            ASSERT_TRUE(midway && NativePathExists(ready)) << child.readAllStandardError().toStdString();
            ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
            ASSERT_TRUE(child.waitForFinished(30000));
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

            // Under the final name: nothing, or the old file untouched.
            if (overwrite) {
                EXPECT_EQ(ReadFile(dst), old);
            } else {
                EXPECT_FALSE(NativePathExists(dst));
            }
            const QStringList left = Temporaries(dir);
            if (named) {
                // The part written lies in a temporary of ours, no longer
                // than what was written: the reservation never lengthens it.
                ASSERT_EQ(left.size(), 1);
                EXPECT_EQ(LStat(dir + u'/' + left[0]).st_size, 4 << 20);
            } else {
                EXPECT_EQ(left, QStringList()); // a file without a name is gone with its program
            }

            // The next copy into the folder takes what was left away and copies whole.
            TEngine e(TRealFileSystem::Instance());
            e.Policies.ActOnExistingDestination = 1;
            EXPECT_EQ(e.Items.DoCopyFile(src, dst), osDone);
            EXPECT_EQ(ReadFile(dst), data);
            EXPECT_EQ(Temporaries(dir), QStringList());
            ASSERT_TRUE(NativeDeleteFile(dst));
        }
    }
}

// ---- What the sweep takes ------------------------------------------------

TEST(CopySafety, SweepRemovesOnlyStaleTemporariesOfOurs)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    const QString prefix = QLatin1String(TSafeFileWriter::kTemporaryPrefix);
    const QString stale = prefix + QStringLiteral("0123456789abcdef");
    const QString held = prefix + QStringLiteral("fedcba9876543210");
    const QString freshLink = prefix + QStringLiteral("00000000000000aa");
    const QStringList others = {
        prefix + QStringLiteral("0123456789ABCDEF"),  // not our digits
        prefix + QStringLiteral("0123456789abcde"),   // one short
        prefix + QStringLiteral("0123456789abcdef0"), // one long
        QStringLiteral("trovelander-part-0123456789abcdef"), QStringLiteral("user file"),
    };
    for (const QString &n : QStringList{stale, held} + others)
        ASSERT_TRUE(WriteFile(d + u'/' + n, "x"));
    // A link made under a temporary name a moment ago: its copy is about to
    // rename it.
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("target"), d + u'/' + freshLink));
    // A running copy holds its temporary locked.
    const int fd = ::open(ToNativePath(d + u'/' + held).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    EXPECT_EQ(TSafeFileWriter::SweepStaleTemporaries(TRealFileSystem::Instance(), d), 1);
    EXPECT_FALSE(NativePathExists(d + u'/' + stale));
    EXPECT_TRUE(NativePathExists(d + u'/' + held));
    EXPECT_TRUE(NativePathExists(d + u'/' + freshLink));
    for (const QString &n : others)
        EXPECT_TRUE(NativePathExists(d + u'/' + n)) << n.toStdString();

    // Once its copy is gone, the lock goes with it.
    ::close(fd);
    EXPECT_EQ(TSafeFileWriter::SweepStaleTemporaries(TRealFileSystem::Instance(), d), 1);
    EXPECT_FALSE(NativePathExists(d + u'/' + held));
}

// ---- A full disk while overwriting ---------------------------------------

TEST(CopySafety, OverwriteOnADiskThatFillsKeepsTheOldFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString src = tmp.path() + QStringLiteral("/a");
    const QString dst = tmp.path() + QStringLiteral("/b");
    ASSERT_TRUE(WriteFile(src, Pattern(20 * 65536, 3)));
    const QByteArray old = Pattern(5000, 4);

    struct TCase
    {
        const char *Name;
        bool Reserves; // the file system reserves room up front
        TDlgMessModalResult Answer;
        TFileOpQuestionKind Asked;
        TOperationStatus Result;
    };
    const TCase cases[] = {
        {"reservation refused, skipped", true, dmmrIgnore, TFileOpQuestionKind::DiskFull, osSkipped},
        {"reservation refused, cancelled", true, dmmrCancel, TFileOpQuestionKind::DiskFull, osErrorCancel},
        {"full midway, went on", false, dmmrYes, TFileOpQuestionKind::WriteError, osSkipped},
        {"full midway, cancelled", false, dmmrCancel, TFileOpQuestionKind::WriteError, osErrorCancel},
    };
    for (const bool named : {false, true}) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(named ? "into a temporary of ours" : "into a file without a name");
            ASSERT_TRUE(WriteFile(dst, old));
            TFaultyFileSystem fs;
            fs.SetWriteBudget(6 * 65536);
            if (!c.Reserves)
                fs.FailOn(TFsOp::Fallocate, {}, EOPNOTSUPP);
            if (named)
                NoUnnamedFiles(fs, tmp.path());
            TEngine e(fs);
            e.Q.Answer(dmmrYes); // overwrite
            e.Q.Answer(c.Answer);
            EXPECT_EQ(e.Items.DoCopyFile(src, dst), c.Result);
            ASSERT_EQ(e.Q.Asked.size(), 2u);
            EXPECT_EQ(e.Q.Asked[0].Kind, TFileOpQuestionKind::Overwrite);
            EXPECT_EQ(e.Q.Asked[1].Kind, c.Asked);
            EXPECT_EQ(ReadFile(dst), old);
            EXPECT_EQ(Temporaries(tmp.path()), QStringList());
        }
    }
}

// Runs in a private mount namespace with a 1 MiB tmpfs at TROVE_FULL_VOLUME:
// overwrites a file there from a larger source, and a small one once the
// volume is nearly full. Prints what failed; exit code 0 when all held.
int FullTmpfsScenario()
{
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    const QString vol = qEnvironmentVariable("TROVE_FULL_VOLUME");
    const QString srcDir = qEnvironmentVariable("TROVE_FULL_SOURCES");
    struct statvfs before;
    check(::statvfs(ToNativePath(vol).constData(), &before) == 0 && before.f_blocks * before.f_frsize <= (2 << 20),
          "the volume is the small tmpfs");
    const QString dst = vol + QStringLiteral("/keep.bin");
    const QByteArray old = Pattern(300000, 5);
    check(WriteFile(dst, old), "wrote the old file");

    // The reservation meets the full disk before a byte is written.
    {
        TEngine e(TRealFileSystem::Instance());
        e.Policies.ActOnExistingDestination = 1; // yes, overwrite
        e.Q.Answer(dmmrIgnore);                  // the disk-full question: skip
        check(e.Items.DoCopyFile(srcDir + QStringLiteral("/big.bin"), dst) == osSkipped, "skipped");
        check(e.Q.Asked.size() == 1 && e.Q.Asked[0].Kind == TFileOpQuestionKind::DiskFull, "asked about the disk");
        check(ReadFile(dst) == old, "the old file is whole");
        check(Temporaries(vol).isEmpty(), "no temporary left");
    }
    // A file that fits one write is not reserved: its write meets the full
    // disk.
    {
        const QString filler = vol + QStringLiteral("/filler");
        const int fd = ::open(ToNativePath(filler).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) == block.size()) {
        }
        ::close(fd);
        // 20 KiB free: more than the old small file, less than its replacement.
        const QString small = vol + QStringLiteral("/small.bin");
        ::truncate(ToNativePath(filler).constData(), LStat(filler).st_size - 20 * 1024);
        const QByteArray oldSmall = Pattern(8000, 6);
        check(WriteFile(small, oldSmall), "wrote the old small file");
        TEngine e(TRealFileSystem::Instance());
        e.Policies.ActOnExistingDestination = 1;
        // Met at the first write (the disk-full question) or after a part
        // fitted (the write error): skipped either way.
        e.Q.Answer(dmmrIgnore);
        check(e.Items.DoCopyFile(srcDir + QStringLiteral("/small.bin"), small) == osSkipped, "small skipped");
        check(ReadFile(small) == oldSmall, "the old small file is whole");
        check(Temporaries(vol).isEmpty(), "no small temporary left");
        check(e.Counters.NbProblems == 1, "a problem for the end report");
    }
    return failures == 0 ? 0 : 1;
}
TROVE_CHILD_SCENARIO("fileops-full-tmpfs", FullTmpfsScenario);

TEST(CopySafety, OverwriteOnARealFullDiskKeepsTheOldFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString vol = tmp.path() + QStringLiteral("/vol");
    ASSERT_TRUE(NativeCreateDir(vol));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/big.bin"), Pattern(900000, 7)));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/small.bin"), Pattern(60000, 8)));
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "no unshare: the full disk is covered by the injected one";
    const TRunResult probe =
        testsupport::Run(QStringLiteral("unshare"),
                         {"-m", "--propagation", "private", "mount", "-t", "tmpfs", "-o", "size=1m", "trovefull", vol});
    if (probe.ExitCode != 0)
        GTEST_SKIP() << "cannot mount a private tmpfs here: " << probe.StdErr.toStdString();

    TScopedEnv child("TROVE_TEST_CHILD", "fileops-full-tmpfs");
    TScopedEnv where("TROVE_FULL_VOLUME", ToNativePath(vol));
    TScopedEnv sources("TROVE_FULL_SOURCES", ToNativePath(tmp.path()));
    const TRunResult r =
        testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "sh", "-c",
                                                     "mount -t tmpfs -o size=1m trovefull \"$0\" && exec \"$1\"", vol,
                                                     QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

// ---- Two copies to one name at once --------------------------------------

TEST(CopySafety, TwoCopiesToOneNameLeaveOneWholeFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString first = tmp.path() + QStringLiteral("/first");
    const QString second = tmp.path() + QStringLiteral("/second");
    const QString dst = tmp.path() + QStringLiteral("/target");
    const QByteArray one = Pattern(40 * 65536, 9);
    const QByteArray two = Pattern(40 * 65536, 10);
    ASSERT_TRUE(WriteFile(first, one));
    ASSERT_TRUE(WriteFile(second, two));

    for (const bool named : {false, true}) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(named ? "into temporaries of ours" : "into files without a name");
            SCOPED_TRACE(existing ? "both overwrite an old file" : "the name is new to the first");
            NativeDeleteFile(dst);
            if (existing) {
                ASSERT_TRUE(WriteFile(dst, "old"));
            }
            // The first copy stops halfway through its data until the second
            // one, answered Yes, has copied all of its own.
            std::mutex lock;
            std::condition_variable turn;
            bool firstHalfway = false;
            bool secondDone = false;
            TFaultyFileSystem fs1, fs2;
            for (TFaultyFileSystem *fs : {&fs1, &fs2}) {
                fs->SetShortWrites(65536);
                if (named)
                    NoUnnamedFiles(*fs, tmp.path());
            }
            int writes = 0;
            fs1.SetHook([&](TFsOp op, const QByteArray &) {
                if (op != TFsOp::Write || ++writes != 20)
                    return;
                std::unique_lock g(lock);
                firstHalfway = true;
                turn.notify_all();
                turn.wait_for(g, std::chrono::seconds(60), [&] { return secondDone; });
            });
            TEngine a(fs1), b(fs2);
            a.Q.Answer(dmmrYes); // the old file, or the second copy found at the end
            b.Q.Answer(dmmrYes);
            TOperationStatus ra = osPending;
            std::thread t([&] { ra = a.Items.DoCopyFile(first, dst); });
            bool halfway = false;
            {
                std::unique_lock g(lock);
                halfway = turn.wait_for(g, std::chrono::seconds(60), [&] { return firstHalfway; });
            }
            const TOperationStatus rb = halfway ? b.Items.DoCopyFile(second, dst) : osPending;
            {
                std::lock_guard g(lock);
                secondDone = true;
            }
            turn.notify_all();
            t.join();
            ASSERT_TRUE(halfway);
            EXPECT_EQ(rb, osDone);
            EXPECT_EQ(ra, osDone);
            EXPECT_EQ(a.Q.Asked.size(), 1u);
            EXPECT_EQ(b.Q.Asked.size(), existing ? 1u : 0u);
            // The copy that finished last holds the name, whole.
            EXPECT_EQ(ReadFile(dst), one);
            EXPECT_EQ(Temporaries(tmp.path()), QStringList());
        }
    }
}

} // namespace
