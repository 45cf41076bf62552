#include "vfs/uArcPathSafety.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(MapArchivePathInside(QString(), QStringLiteral("a")), QString());
}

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
