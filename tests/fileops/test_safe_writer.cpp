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

INSTANTIATE_TEST_SUITE_P(FileSystems, SafeFileWriter, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &i) {
    return i.param ? std::string("TemporaryOfOurs") : std::string("WithoutAName");
});
