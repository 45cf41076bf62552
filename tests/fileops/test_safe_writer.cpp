// The one road every writer of user data takes: nothing under the final name
// before the data is whole, an old file replaced in one rename, a name taken
// meanwhile answered with EEXIST, and nothing left behind by any way out.
// Both kinds of file system: those that make files without a name and
// those that need a temporary of ours.
#include "../support/TestSupport.h"
#include "CopyTemporaries.h"

#include "fileops/TLSafeFileWriter.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

struct stat LStat(const QString &path)
{
    struct stat st = {};
    ::lstat(ToNativePath(path).constData(), &st);
    return st;
}

bool WriteAll(int fd, const QByteArray &data)
{
    return ::write(fd, data.constData(), size_t(data.size())) == data.size();
}

class SafeFileWriter : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Dir = FTmp.path();
        // A file system that makes no file without a name: a temporary of ours.
        if (GetParam())
            FFS.FailOn(TFsOp::Open, ToNativePath(Dir), EOPNOTSUPP);
    }
    QTemporaryDir FTmp;
    QString Dir;
    TFaultyFileSystem FFS;
};

} // namespace

TEST_P(SafeFileWriter, NewFileAppearsOnlyWhenCommittedWithItsModeAndTime)
{
    const QString dst = Dir + QStringLiteral("/new file\nwith newline");
    TSafeFileWriter w(FFS);
    ASSERT_EQ(w.Begin(dst, 0640), 0);
    ASSERT_GE(w.Fd(), 0);
    ASSERT_TRUE(WriteAll(w.Fd(), "hello"));
    EXPECT_FALSE(NativePathExists(dst));
    // While written, a temporary of ours (when there is one) is held: the
    // sweep of another writer leaves it.
    EXPECT_EQ(Temporaries(Dir).size(), GetParam() ? 1 : 0);
    EXPECT_EQ(TSafeFileWriter::SweepStaleTemporaries(Dir), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::futimens(w.Fd(), times), 0);
    ASSERT_EQ(w.Commit(false), 0);
    EXPECT_EQ(ReadFile(dst), "hello");
    EXPECT_EQ(LStat(dst).st_mode & 07777, 0640u);
    EXPECT_EQ(LStat(dst).st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(Temporaries(Dir), QStringList());
}

TEST_P(SafeFileWriter, NameTakenMeanwhileIsRefusedThenReplacedInOneRename)
{
    const QString dst = Dir + QStringLiteral("/target");
    TSafeFileWriter w(FFS);
    ASSERT_EQ(w.Begin(dst, 0644), 0);
    ASSERT_TRUE(WriteAll(w.Fd(), "new data"));
    ASSERT_TRUE(WriteFile(dst, "old"));
    const ino_t oldInode = LStat(dst).st_ino;
    EXPECT_EQ(w.Commit(false), EEXIST);
    EXPECT_EQ(ReadFile(dst), "old");
    // The same file, committed again over the old one.
    ASSERT_EQ(w.Commit(true), 0);
    EXPECT_EQ(ReadFile(dst), "new data");
    EXPECT_NE(LStat(dst).st_ino, oldInode);
    EXPECT_EQ(Temporaries(Dir), QStringList());
}

TEST_P(SafeFileWriter, ReplacingNeverWritesThroughALinkAtTheName)
{
    const QString outside = Dir + QStringLiteral("/outside");
    const QString dst = Dir + QStringLiteral("/link");
    ASSERT_TRUE(WriteFile(outside, "keep"));
    ASSERT_TRUE(NativeCreateSymlink(outside, dst));
    TSafeFileWriter w(FFS);
    ASSERT_EQ(w.Begin(dst, 0644), 0);
    ASSERT_TRUE(WriteAll(w.Fd(), "data"));
    ASSERT_EQ(w.Commit(true), 0);
    EXPECT_FALSE(S_ISLNK(LStat(dst).st_mode));
    EXPECT_EQ(ReadFile(dst), "data");
    EXPECT_EQ(ReadFile(outside), "keep");
}

TEST_P(SafeFileWriter, EveryWayOutButCommitLeavesNothing)
{
    const QString dst = Dir + QStringLiteral("/gone");
    ASSERT_TRUE(WriteFile(dst + QStringLiteral(".old"), "x"));
    {
        TSafeFileWriter w(FFS);
        ASSERT_EQ(w.Begin(dst, 0644), 0);
        ASSERT_TRUE(WriteAll(w.Fd(), "abandoned"));
    } // destroyed uncommitted
    {
        TSafeFileWriter w(FFS);
        ASSERT_EQ(w.Begin(dst, 0644), 0);
        ASSERT_TRUE(WriteAll(w.Fd(), "discarded"));
        w.Discard();
        EXPECT_EQ(w.Fd(), -1);
        EXPECT_EQ(w.Commit(false), EBADF);
    }
    {
        // A commit that fails for another reason keeps the file to discard.
        TSafeFileWriter w(FFS);
        ASSERT_EQ(w.Begin(dst, 0644), 0);
        FFS.FailOn(TFsOp::Link, {}, EIO);
        FFS.FailOn(TFsOp::Rename, {}, EIO);
        EXPECT_NE(w.Commit(false), 0);
        EXPECT_TRUE(w.Active());
    }
    EXPECT_FALSE(NativePathExists(dst));
    EXPECT_EQ(Temporaries(Dir), QStringList());
}

TEST_P(SafeFileWriter, MissingFolderIsReportedNotMade)
{
    TSafeFileWriter w(FFS);
    EXPECT_EQ(w.Begin(Dir + QStringLiteral("/no/such/file"), 0644), ENOENT);
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(NativePathExists(Dir + QStringLiteral("/no")));
}

TEST_P(SafeFileWriter, SomethingMadeByTheCallerGetsItsNameTheSameWay)
{
    const QString dst = Dir + QStringLiteral("/made link");
    TSafeFileWriter w(FFS);
    ASSERT_EQ(
        w.BeginMade(dst, [](const QByteArray &tmp) { return ::symlink("target", tmp.constData()) == 0 ? 0 : errno; }),
        0);
    EXPECT_EQ(w.Fd(), -1);
    EXPECT_EQ(Temporaries(Dir).size(), 1);
    ASSERT_EQ(w.Commit(false), 0);
    EXPECT_TRUE(S_ISLNK(LStat(dst).st_mode));
    EXPECT_EQ(Temporaries(Dir), QStringList());
}

// A whole file from memory: the old file keeps its bytes through every
// failure (a full disk on the first or a later byte, an error at the rename),
// is replaced with its own mode when all went well, and a link at the name is
// written through, not replaced.
TEST_P(SafeFileWriter, WholeFileKeepsTheOldOneThroughEveryFailure)
{
    const QString dst = Dir + QStringLiteral("/sums.md5");
    ASSERT_TRUE(WriteFile(dst, "old sums\n"));
    ASSERT_EQ(::chmod(ToNativePath(dst).constData(), 0604), 0);
    const QByteArray data(200000, 'x');
    const struct
    {
        const char *what;
        std::function<void(TFaultyFileSystem &)> arm;
        int err;
    } failures[] = {
        {"nothing fits", [](TFaultyFileSystem &fs) { fs.SetWriteBudget(0); }, ENOSPC},
        {"half fits", [](TFaultyFileSystem &fs) { fs.SetWriteBudget(100000); }, ENOSPC},
        {"rename fails", [](TFaultyFileSystem &fs) { fs.FailOn(TFsOp::Rename, QByteArray(), EIO); }, EIO},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        f.arm(FFS);
        EXPECT_EQ(TSafeFileWriter::WriteWholeFile(dst, data, true, FFS), f.err);
        EXPECT_EQ(ReadFile(dst), "old sums\n");
        EXPECT_EQ(Temporaries(Dir), QStringList());
        FFS.Reset();
        if (GetParam())
            FFS.FailOn(TFsOp::Open, ToNativePath(Dir), EOPNOTSUPP);
    }
    EXPECT_EQ(TSafeFileWriter::WriteWholeFile(dst, data, false, FFS), EEXIST);
    ASSERT_EQ(TSafeFileWriter::WriteWholeFile(dst, data, true, FFS), 0);
    EXPECT_EQ(ReadFile(dst), data);
    EXPECT_EQ(LStat(dst).st_mode & 07777, 0604u);

    const QString link = Dir + QStringLiteral("/link.md5");
    ASSERT_EQ(::symlink("sums.md5", ToNativePath(link).constData()), 0);
    ASSERT_EQ(TSafeFileWriter::WriteWholeFile(link, "through the link", true, FFS), 0);
    EXPECT_TRUE(S_ISLNK(LStat(link).st_mode));
    EXPECT_EQ(ReadFile(dst), "through the link");
    const QString fresh = Dir + QStringLiteral("/fresh.csv");
    ASSERT_EQ(TSafeFileWriter::WriteWholeFile(fresh, "a;b", false, FFS), 0);
    EXPECT_EQ(ReadFile(fresh), "a;b");
    EXPECT_EQ(Temporaries(Dir), QStringList());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SafeFileWriter, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &i) {
    return i.param ? std::string("TemporaryOfOurs") : std::string("WithoutAName");
});
