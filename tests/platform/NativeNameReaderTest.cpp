// The name-first folder reader: the same entries and find data as the full
// reader, folder kinds told without a stat where the directory says, and
// entries that vanish or cannot be opened.
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Leaves out the name, which the caller has already used to pair the two records, and the creation
// time.
bool SameFindData(const WIN32_FIND_DATAW &a, const WIN32_FIND_DATAW &b)
{
    return a.dwFileAttributes == b.dwFileAttributes && a.FileSize() == b.FileSize() &&
           FileTimeToUInt64(a.ftLastWriteTime) == FileTimeToUInt64(b.ftLastWriteTime) &&
           a.dwReserved0 == b.dwReserved0 && a.Mode == b.Mode && a.Inode == b.Inode && a.Device == b.Device;
}

TEST(NativeNameReader, AgreesWithTheFullReaderAndTellsFolders)
{
    QTemporaryDir tmp;
    const QByteArray root = ToNativePath(tmp.path());
    ASSERT_TRUE(WriteFileBytes(root + "/plain.txt", "12345"));
    ASSERT_TRUE(WriteFileBytes(root + "/.hidden", ""));
    // Not UTF-8: QTemporaryDir cannot remove it, so the test does.
    struct TRemove
    {
        QByteArray Path;
        // Locals are destroyed in reverse order, so this runs while tmp still exists. Being a
        // destructor, it also runs when a failed ASSERT leaves the test early.
        ~TRemove() { ::unlink(Path.constData()); }
    } latin1{root + "/caf\xe9-latin1"};
    ASSERT_TRUE(WriteFileBytes(latin1.Path, "x"));
    ASSERT_EQ(::mkdir((root + "/dir").constData(), 0755), 0);
    ASSERT_EQ(::symlink("dir", (root + "/link-to-dir").constData()), 0);
    ASSERT_EQ(::symlink("plain.txt", (root + "/link-to-file").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (root + "/dangling").constData()), 0);
    ASSERT_EQ(::mkfifo((root + "/fifo").constData(), 0644), 0);

    // The full reader's answers come first and serve as the reference for the name reader below.
    std::map<QByteArray, WIN32_FIND_DATAW> full;
    {
        TNativeDirReader reader(tmp.path());
        WIN32_FIND_DATAW fd;
        while (reader.Next(fd))
            full[ToNativePath(fd.cFileName)] = fd;
    }
    // Links count as what they lead to: link-to-dir is a folder, while link-to-file and the
    // dangling link are not.
    const std::map<QByteArray, bool> folders = {
        {"plain.txt", false}, {".hidden", false},  {"caf\xe9-latin1", false}, {"dir", true},
        {"link-to-dir", true}, {"link-to-file", false}, {"dangling", false},  {"fifo", false},
    };
    TNativeNameReader reader(tmp.path());
    ASSERT_TRUE(reader.IsOpen());
    int seen = 0;
    while (reader.Next()) {
        ++seen;
        const QByteArray native(reader.NativeName(), qsizetype(reader.NativeNameLength()));
        EXPECT_EQ(ToNativePath(reader.Name()), native) << "names survive byte for byte";
        // An unexpected name stops the test here, before at() would throw for a missing key.
        ASSERT_EQ(folders.count(native), 1u) << native.constData();
        EXPECT_EQ(reader.IsFolder(), folders.at(native)) << native.constData();
        WIN32_FIND_DATAW fd;
        ASSERT_TRUE(reader.Stat(fd)) << native.constData();
        EXPECT_TRUE(SameFindData(fd, full.at(native))) << native.constData();
    }
    // The loop only checks the names it meets; the count is what catches an entry the reader left
    // out.
    EXPECT_EQ(seen, 8);
    EXPECT_EQ(full.size(), 8u);
}

TEST(NativeNameReader, VanishedEntriesAndFoldersThatCannotBeOpened)
{
    QTemporaryDir tmp;
    const QByteArray root = ToNativePath(tmp.path());
    ASSERT_TRUE(WriteFileBytes(root + "/gone", "x"));
    TNativeNameReader reader(tmp.path());
    ASSERT_TRUE(reader.Next());
    // The entry is removed after its name has been read but before its data is asked for. Stat
    // must then fail instead of reporting a file that is gone.
    ASSERT_EQ(::unlink((root + "/gone").constData()), 0);
    WIN32_FIND_DATAW fd;
    EXPECT_FALSE(reader.Stat(fd));
    EXPECT_FALSE(reader.Next());

    TNativeNameReader missing(tmp.path() + QStringLiteral("/missing"));
    // A reader that failed to open keeps the errno value, and its other calls must answer false
    // without having an entry to work on.
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_FALSE(missing.Next());
    EXPECT_FALSE(missing.IsFolder());
    // A path that exists but is a regular file must be told apart from a missing one, hence
    // ENOTDIR and not ENOENT.
    ASSERT_TRUE(WriteFileBytes(root + "/file", "x"));
    TNativeNameReader notFolder(tmp.path() + QStringLiteral("/file"));
    EXPECT_FALSE(notFolder.IsOpen());
    EXPECT_EQ(notFolder.Error(), ENOTDIR);
}

} // namespace
