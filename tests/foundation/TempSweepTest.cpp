// The start-up sweep of work folders left in the program's temporary folder.
#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

constexpr int64_t kDay = 24 * 60 * 60;

// Sets a path's own times (a link's, not its target's) to secondsAgo.
bool SetAge(const QString &path, int64_t secondsAgo)
{
    const time_t t = ::time(nullptr) - static_cast<time_t>(secondsAgo);
    const timespec times[2] = {{t, 0}, {t, 0}};
    return ::utimensat(AT_FDCWD, ToNativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

class TempSweep : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    QString Base;
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Base = Tmp.path() + QStringLiteral("/TLTmp");
        ASSERT_TRUE(QDir().mkpath(Base));
    }
    QString In(const char *name) const { return Base + u'/' + QLatin1String(name); }
    QStringList Entries() const
    {
        QStringList e = QDir(Base).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        e.sort();
        return e;
    }
};

TEST_F(TempSweep, OnlyWorkFoldersOlderThanADayGoAndLinksOutOfThemAreNotFollowed)
{
    // Something outside that an extracted archive links to.
    const QString outside = Tmp.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/deep")));
    ASSERT_TRUE(WriteFile(outside + QStringLiteral("/deep/keep.txt"), "keep"));

    // Tmp0: old, a whole tree with a link to the folder outside, a link to a
    // file outside and a name that is not UTF-8.
    ASSERT_TRUE(QDir().mkpath(In("Tmp0/a/b")));
    ASSERT_TRUE(WriteFile(In("Tmp0/a/b/f.txt"), "x"));
    ASSERT_TRUE(NativeCreateSymlink(outside, In("Tmp0/a/linkdir")));
    ASSERT_TRUE(NativeCreateSymlink(outside + QStringLiteral("/deep/keep.txt"), In("Tmp0/linkfile")));
    const QByteArray latin1Name = ToNativePath(In("Tmp0")) + "/caf\xe9.txt";
    const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Tmp1 fresh, Tmp2 just under a day, Tmp17 two days.
    ASSERT_TRUE(QDir().mkpath(In("Tmp1")));
    ASSERT_TRUE(QDir().mkpath(In("Tmp2")));
    ASSERT_TRUE(QDir().mkpath(In("Tmp17/x")));
    // Old things that are not work folders: other names, a file, a link
    // named like a work folder that leads outside.
    ASSERT_TRUE(QDir().mkpath(In("Tmpx")));
    ASSERT_TRUE(QDir().mkpath(In("Other")));
    ASSERT_TRUE(QDir().mkpath(In("Tmp")));
    ASSERT_TRUE(WriteFile(In("Tmp5"), "file"));
    ASSERT_TRUE(NativeCreateSymlink(outside, In("Tmp6")));

    // Ages are set last: making the contents touched the folders.
    for (const char *name : {"Tmp0", "Tmp17", "Tmpx", "Other", "Tmp", "Tmp5", "Tmp6"})
        ASSERT_TRUE(SetAge(In(name), 2 * kDay)) << name;
    ASSERT_TRUE(SetAge(In("Tmp2"), kDay - 3600));

    EXPECT_EQ(RemoveOldFoldersInTemp(Base + u'/'), 2);
    EXPECT_EQ(Entries(), (QStringList{"Other", "Tmp", "Tmp1", "Tmp2", "Tmp5", "Tmp6", "Tmpx"}));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/deep/keep.txt")));
    EXPECT_TRUE(NativeIsSymlink(In("Tmp6")));

    // Nothing left to do; a missing or empty folder is no error.
    EXPECT_EQ(RemoveOldFoldersInTemp(Base), 0);
    EXPECT_EQ(RemoveOldFoldersInTemp(Tmp.path() + QStringLiteral("/missing")), 0);
    EXPECT_EQ(RemoveOldFoldersInTemp(QString()), 0);
}

TEST_F(TempSweep, TheProgramsOwnTemporaryFolderIsSweptByAgeGiven)
{
    TScopedEnv env("TMPDIR", Tmp.path().toUtf8());
    const QString work = CreateFolderInTemp();
    ASSERT_FALSE(work.isEmpty());
    ASSERT_TRUE(SetAge(work, 120));
    EXPECT_EQ(RemoveOldFoldersInTemp(GetTLTempFolder()), 0);
    EXPECT_TRUE(QFileInfo::exists(work));
    EXPECT_EQ(RemoveOldFoldersInTemp(GetTLTempFolder(), 60), 1);
    EXPECT_FALSE(QFileInfo::exists(work));
}

} // namespace
