/*
 * Fixes where an archive entry may land below a destination folder. MapArchivePathInside,
 * IsPathInsideFolder and PlaceArchiveEntry are tried on path texts for folders the tests never
 * create; PlaceArchiveEntry also says whether the entry kept its own path, was moved, is the
 * destination itself or is refused. ArchiveEntryParentBeneath and ArchiveEntryFolderBeneath run on
 * a real temporary tree, where a link or a file on the way has to stop them.
 */
#include "vfs/uArcPathSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// The path is resolved first and judged afterwards: "a/../b" stays inside, "a/../../evil" ends one
// level above and is refused. Entries that resolve to the destination itself, such as "." or
// "a/..", are refused too.
TEST(ArcPathSafety, EntriesMapInsideOrAreRefused)
{
    const QString d = QStringLiteral("/dest/x");
    const struct
    {
        const char *entry;
        const char *expected; // "" = refused
    } cases[] = {
        {"a.txt", "/dest/x/a.txt"},
        {"sub/deeper/c.txt", "/dest/x/sub/deeper/c.txt"},
        {"./a//b/./c", "/dest/x/a/b/c"},
        {"a/../b", "/dest/x/b"},
        {"a\\..\\..\\b", "/dest/x/a\\..\\..\\b"}, // a backslash is a name character here
        {"../../evil", ""},
        {"a/../../evil", ""},
        {"/tmp/abs", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"a/..", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(MapArchivePathInside(d, QString::fromUtf8(c.entry)), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(MapArchivePathInside(QStringLiteral("/dest/x/"), QStringLiteral("a")), QStringLiteral("/dest/x/a"));
    // Without a destination there is nothing to be inside of, so even a plain name is refused.
    EXPECT_EQ(MapArchivePathInside(QString(), QStringLiteral("a")), QString());
}

// A folder counts as inside itself. "/a/bc" shares the letters of "/a/b" but not the component,
// ".." is resolved before comparing, and relative paths are never inside.
TEST(ArcPathSafety, InsideIsComponentWiseAndCaseSensitive)
{
    EXPECT_TRUE(IsPathInsideFolder(QStringLiteral("/a/b"), QStringLiteral("/a/b")));
    EXPECT_TRUE(IsPathInsideFolder(QStringLiteral("/a/b/"), QStringLiteral("/a/b/c/d")));
    EXPECT_FALSE(IsPathInsideFolder(QStringLiteral("/a/b"), QStringLiteral("/a/bc")));
    EXPECT_FALSE(IsPathInsideFolder(QStringLiteral("/a/b"), QStringLiteral("/a/B/c")));
    EXPECT_FALSE(IsPathInsideFolder(QStringLiteral("/a/b"), QStringLiteral("/a/b/../c")));
    EXPECT_FALSE(IsPathInsideFolder(QStringLiteral("a/b"), QStringLiteral("a/b/c")));
    EXPECT_TRUE(IsPathInsideFolder(QStringLiteral("/"), QStringLiteral("/etc")));
}

TEST(ArcPathSafety, PlacementSaysWhetherTheEntryLandsWhereItsPathReads)
{
    using P = TArchiveEntryPlacement;
    const QString d = QStringLiteral("/dest");
    // drop is the number of leading components left out. ".", "//" and "./" do not change a path,
    // so it stays Kept; a resolved ".." makes it Mapped. If nothing remains after dropping, the
    // place is Root.
    const struct
    {
        const char *entry;
        int drop;
        const char *path;
        P how;
    } cases[] = {
        {"a/b.txt", 0, "/dest/a/b.txt", P::Kept},
        {"./a//b.txt", 0, "/dest/a/b.txt", P::Kept},
        {"new\nline.txt", 0, "/dest/new\nline.txt", P::Kept},
        {"a/../b.txt", 0, "/dest/b.txt", P::Mapped},
        {"/abs/x", 0, "", P::Refused},
        {"../x", 0, "", P::Refused},
        {"sub/../../x", 1, "", P::Refused}, // climbs above the archive's root, whatever is left out
        {"", 0, "", P::Refused},
        {".", 0, "/dest", P::Root},
        {"./", 0, "/dest", P::Root},
        {"sub", 1, "/dest", P::Root},
        {"sub/deeper/c.txt", 1, "/dest/deeper/c.txt", P::Kept},
        {"./sub/deeper/c.txt", 1, "/dest/deeper/c.txt", P::Kept},
        {"sub/x/../c.txt", 1, "/dest/c.txt", P::Mapped},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const TArchiveEntryPlace place = PlaceArchiveEntry(d, QString::fromUtf8(c.entry), c.drop);
        EXPECT_EQ(place.Path, QString::fromUtf8(c.path));
        EXPECT_EQ(place.How, c.how);
    }
}

TEST(ArcPathSafety, FoldersOnAnEntrysWayAreRealFoldersBelowTheDestination)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/real")));
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/real"), d + QStringLiteral("/link")));
    // Opening for writing is enough to create the empty file; the temporary QFile closes it at
    // once.
    ASSERT_TRUE(QFile(d + QStringLiteral("/file")).open(QIODevice::WriteOnly));

    // The result is an open descriptor that the caller has to close, or a negative number. With
    // true, missing folders are made, but just the parents: x.txt itself is not.
    const int made = ArchiveEntryParentBeneath(d, d + QStringLiteral("/new/deeper/x.txt"), true);
    EXPECT_GE(made, 0);
    ::close(made);
    EXPECT_TRUE(QFileInfo(d + QStringLiteral("/new/deeper")).isDir());
    // Looked at, not made.
    EXPECT_LT(ArchiveEntryParentBeneath(d, d + QStringLiteral("/other/x.txt"), false), 0);
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/other")));
    // The link points to a folder inside the destination and is refused all the same: what counts
    // is that it is a link, not where it leads.
    for (const char *through : {"/link/x.txt", "/link/new/x.txt", "/file/x.txt"}) {
        SCOPED_TRACE(through);
        EXPECT_LT(ArchiveEntryParentBeneath(d, d + QLatin1String(through), true), 0);
    }
    // The refused "/link/new" must not have been made behind the link either.
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/real/new")));
    // Unlike the parent version, this one treats the last component as a folder too, so here the
    // link itself is what gets refused.
    EXPECT_LT(ArchiveEntryFolderBeneath(d, d + QStringLiteral("/link"), true), 0);
    const int folder = ArchiveEntryFolderBeneath(d, d + QStringLiteral("/real"), true);
    EXPECT_GE(folder, 0);
    ::close(folder);
}
