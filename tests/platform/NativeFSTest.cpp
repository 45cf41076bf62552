/*
 * Exercises the native file system layer against real items, with a fresh temporary folder for
 * each test. The listing tests make items with POSIX calls or the support writers, read them back
 * through the directory reader or the single-item look-up, and compare the synthesised
 * Windows-style find data with what was put on disk. The other tests open, rename, copy, move and
 * delete through the layer and check what is left. Listings are keyed by native bytes rather than
 * by decoded text, so a name that is not valid UTF-8 can still be looked up exactly.
 */
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Two entries with the same native name would fall into one slot, so a size check on the result
// counts distinct names. A folder that does not open is recorded as a failure, but the test goes
// on.
std::map<QByteArray, WIN32_FIND_DATAW> ListNative(const QString &folder)
{
    std::map<QByteArray, WIN32_FIND_DATAW> out;
    TNativeDirReader reader(folder);
    EXPECT_TRUE(reader.IsOpen());
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd))
        out[ToNativePath(fd.cFileName)] = fd;
    return out;
}

// The test framework builds a new fixture object for each test, so Tmp starts empty and tests can
// assert exact item counts.
class NativeFS : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    QString Root() const { return Tmp.path(); }
    QByteArray NRoot() const { return ToNativePath(Tmp.path()); }
};

TEST_F(NativeFS, ListsEveryKindOfItemWithSynthesisedAttributes)
{
    ASSERT_TRUE(WriteFileBytes(NRoot() + "/plain.txt", "12345"));
    ASSERT_TRUE(WriteFileBytes(NRoot() + "/.hidden", ""));
    ASSERT_TRUE(WriteFileBytes(NRoot() + "/ro.txt", "x"));
    ::chmod((NRoot() + "/ro.txt").constData(), 0444);
    ASSERT_EQ(::mkdir((NRoot() + "/dir").constData(), 0755), 0);
    // Link targets are relative and so resolve against the folder that holds the link, not against
    // the working directory of the test.
    ASSERT_EQ(::symlink("dir", (NRoot() + "/link-to-dir").constData()), 0);
    ASSERT_EQ(::symlink("plain.txt", (NRoot() + "/link-to-file").constData()), 0);
    // No item called "nowhere" is ever made, so this link cannot be followed, yet it must still be
    // listed.
    ASSERT_EQ(::symlink("nowhere", (NRoot() + "/dangling").constData()), 0);
    ASSERT_EQ(::mkfifo((NRoot() + "/fifo").constData(), 0644), 0);

    const auto items = ListNative(Root());
    // Three files, one folder, three links and one fifo make eight. The "." and ".." entries of
    // the directory must not add to that.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items.count("."), 0u);

    const auto &plain = items.at("plain.txt");
    // Compared as a whole value, not as a mask: the normal attribute stands alone, so no other bit
    // may be set beside it.
    EXPECT_EQ(plain.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(plain.FileSize(), 5);
    EXPECT_EQ(items.at(".hidden").dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(items.at("ro.txt").dwFileAttributes, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(items.at("dir").dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(items.at("dir").FileSize(), 0);

    const auto &linkDir = items.at("link-to-dir");
    // A link shows two things at once: the folder bit comes from its target, the reparse bit from
    // the link itself. The tag in dwReserved0 then tells that it is a symlink.
    EXPECT_EQ(linkDir.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(linkDir.dwReserved0, IO_REPARSE_TAG_SYMLINK);
    const auto &linkFile = items.at("link-to-file");
    EXPECT_TRUE(linkFile.IsSymlink());
    EXPECT_FALSE(linkFile.IsDirectory());
    EXPECT_EQ(linkFile.FileSize(), 5) << "a link to a file reports the target's size";
    EXPECT_TRUE(items.at("dangling").IsSymlink());
    EXPECT_EQ(items.at("fifo").dwFileAttributes & FILE_ATTRIBUTE_DEVICE, FILE_ATTRIBUTE_DEVICE);
}

TEST_F(NativeFS, SparseAttributeFollowsTheAllocatedBlocks)
{
    // A file with a hole: 8 MiB long, one byte written at its end.
    const QByteArray holey = NRoot() + "/holey.bin";
    const int fd = ::open(holey.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Writing one byte at offset 8388607 gives a length of 8388608 while everything before it
    // stays unwritten.
    ASSERT_EQ(::pwrite(fd, "x", 1, 8 * 1024 * 1024 - 1), 1);
    // File systems may put off allocating blocks, so the data is flushed before st_blocks is read.
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(holey.constData(), &st), 0);
    // st_blocks counts units of 512 bytes. With 8 blocks, for example, 4096 bytes are allocated
    // for 8388608 bytes of length, which proves a hole; without one the rest of the test would
    // have nothing to detect.
    if (int64_t(st.st_blocks) * 512 >= st.st_size)
        GTEST_SKIP() << "the temporary folder's file system does not keep holes";
    // The counter-examples: dense.bin has data in its whole length, and empty.bin needs no blocks
    // for its zero bytes, so having none must not count as a hole.
    ASSERT_TRUE(WriteFileBytes(NRoot() + "/dense.bin", QByteArray(64 * 1024, 'd')));
    ASSERT_TRUE(WriteFileBytes(NRoot() + "/empty.bin", ""));
    ASSERT_EQ(::mkdir((NRoot() + "/dir").constData(), 0755), 0);
    ASSERT_EQ(::symlink("holey.bin", (NRoot() + "/link-to-holey").constData()), 0);

    const auto items = ListNative(Root());
    const struct
    {
        const char *Name;
        bool Sparse;
    } cases[] = {
        {"holey.bin", true}, {"dense.bin", false}, {"empty.bin", false}, {"dir", false}, {"link-to-holey", true}};
    // The link to the holey file is expected to be sparse as well, since a link to a file reports
    // its target's data.
    for (const auto &c : cases) {
        ASSERT_EQ(items.count(c.Name), 1u) << c.Name;
        EXPECT_EQ((items.at(c.Name).dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0, c.Sparse) << c.Name;
    }
    // The single-item look-up agrees with the listing.
    WIN32_FIND_DATAW one;
    ASSERT_TRUE(NativeFindFirst(Root() + QStringLiteral("/holey.bin"), one));
    EXPECT_NE(one.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE, 0u);
    EXPECT_EQ(one.dwFileAttributes & FILE_ATTRIBUTE_NORMAL, 0u) << "a sparse file is not attribute-less";
}

TEST_F(NativeFS, TimesUseTheFileTimeScale)
{
    const QString f = Root() + QStringLiteral("/t.txt");
    ASSERT_TRUE(WriteFile(f, "x"));
    // 2020-01-02 03:04:05.5 UTC
    const FILETIME when = UnixTimeToFileTime(1577934245, 500000000);
    ASSERT_TRUE(NativeSetFileTimes(f, when, when));
    WIN32_FIND_DATAW fd;
    ASSERT_TRUE(NativeFindFirst(f, fd));
    EXPECT_EQ(FileTimeToUInt64(fd.ftLastWriteTime), FileTimeToUInt64(when));
    // The scale counts 100 ns steps from 1601, which lies 11644473600 s before 1970: 1577934245 +
    // 11644473600 = 13222407845 s, times 10000000, plus 5000000 for the half second.
    EXPECT_EQ(FileTimeToUInt64(when), 132224078455000000ULL);
    EXPECT_EQ(FileTimeToQDateTime(fd.ftLastWriteTime),
              QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 500), Qt::UTC));
    EXPECT_NE(FileTimeToUInt64(fd.ftCreationTime), 0u);
}

TEST_F(NativeFS, NonUtf8NameIsListedOpenedRenamedAndDeleted)
{
    // E9 followed by a hyphen is a broken sequence and FF occurs nowhere in UTF-8, so a plain
    // decode would lose both bytes.
    const QByteArray raw = NRoot() + "/caf\xE9-\xFF.bin";
    ASSERT_TRUE(WriteFileBytes(raw, "payload"));

    const auto items = ListNative(Root());
    ASSERT_EQ(items.size(), 1u);
    const QString name = items.begin()->second.cFileName;
    EXPECT_EQ(ToNativePath(name), QByteArray("caf\xE9-\xFF.bin"));

    const QString path = Root() + u'/' + name;
    auto f = NativeOpenFile(path, QIODevice::ReadOnly);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->readAll(), QByteArray("payload"));
    f.reset();

    const QString renamed = path + QStringLiteral(".old");
    ASSERT_TRUE(NativeRename(path, renamed));
    struct stat st;
    // Checked with the raw bytes and a direct stat, so a mistake in the layer's own name
    // conversion cannot hide itself.
    EXPECT_EQ(::stat((raw + ".old").constData(), &st), 0);
    ASSERT_TRUE(NativeDeleteFile(renamed));
    EXPECT_TRUE(ListNative(Root()).empty());
}

TEST_F(NativeFS, OpenFileModes)
{
    const QString f = Root() + QStringLiteral("/w.txt");
    {
        // The inner scopes destroy each writer, which flushes and closes the file before the next
        // step opens it.
        auto w = NativeOpenFile(f, QIODevice::WriteOnly);
        ASSERT_TRUE(w);
        w->write("first");
    }
    {
        auto a = NativeOpenFile(f, QIODevice::WriteOnly | QIODevice::Append);
        ASSERT_TRUE(a);
        a->write("+more");
    }
    EXPECT_EQ(ReadFile(f), QByteArray("first+more"));
    // NewOnly must refuse because the file exists by now.
    EXPECT_FALSE(NativeOpenFile(f, QIODevice::WriteOnly | QIODevice::NewOnly));
    EXPECT_FALSE(NativeOpenFile(Root() + QStringLiteral("/missing"), QIODevice::ReadOnly));
    EXPECT_FALSE(NativeOpenFile(QString(), QIODevice::ReadOnly));
}

TEST_F(NativeFS, TreeHelpersNeverFollowLinkedFolders)
{
    // The link target lives in a separate temporary folder, so a tree helper that followed the
    // link would show up as damage to keep.txt.
    QTemporaryDir outside;
    ASSERT_TRUE(WriteFile(outside.path() + QStringLiteral("/keep.txt"), "keep"));
    const QString src = Root() + QStringLiteral("/src");
    ASSERT_TRUE(NativeCreateDir(src));
    ASSERT_TRUE(NativeCreateDir(src + QStringLiteral("/sub")));
    ASSERT_TRUE(WriteFile(src + QStringLiteral("/sub/a.txt"), "a"));
    ASSERT_TRUE(NativeCreateSymlink(outside.path(), src + QStringLiteral("/out")));

    const QString copy = Root() + QStringLiteral("/copy");
    ASSERT_TRUE(NativeCopyTree(src, copy, false));
    EXPECT_EQ(ReadFile(copy + QStringLiteral("/sub/a.txt")), QByteArray("a"));
    EXPECT_TRUE(NativeIsSymlink(copy + QStringLiteral("/out")));
    // The destination lies inside the source, so a copy that went ahead would keep meeting its own
    // output.
    EXPECT_FALSE(NativeCopyTree(src, src + QStringLiteral("/sub/inside"), false)) << "copy into itself";

    ASSERT_TRUE(NativeRemoveTree(src));
    EXPECT_FALSE(NativePathExists(src));
    EXPECT_EQ(ReadFile(outside.path() + QStringLiteral("/keep.txt")), QByteArray("keep"));

    const QString moved = Root() + QStringLiteral("/moved");
    ASSERT_TRUE(NativeMove(copy, moved, false));
    EXPECT_TRUE(NativeDirectoryExists(moved));
    EXPECT_FALSE(NativePathExists(copy));
    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("/x"), "x"));
    // The destination is the folder moved there just above, so the name is already taken.
    EXPECT_FALSE(NativeMove(Root() + QStringLiteral("/x"), moved, false)) << "no replace unless asked";
}

TEST_F(NativeFS, FindFirstOnDeviceAndMissingItem)
{
    WIN32_FIND_DATAW fd;
    ASSERT_TRUE(NativeFindFirst(QStringLiteral("/dev/null"), fd));
    // The name is the last component only, not the path that was asked for.
    EXPECT_EQ(fd.cFileName, QStringLiteral("null"));
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    EXPECT_FALSE(NativeFindFirst(Root() + QStringLiteral("/nope"), fd));
    EXPECT_FALSE(NativeFindFirst(QString(), fd));
}

} // namespace
