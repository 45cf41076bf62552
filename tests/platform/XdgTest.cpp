#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

TEST(Xdg, SplitExecFollowsDesktopEntryQuoting)
{
    EXPECT_EQ(XdgSplitExec(QStringLiteral("gedit %U")), (QStringList{"gedit", "%U"}));
    EXPECT_EQ(XdgSplitExec(QStringLiteral("\"/opt/My App/bin\" --x \"a \\\"q\\\" b\" %f")),
              (QStringList{"/opt/My App/bin", "--x", "a \"q\" b", "%f"}));
    EXPECT_EQ(XdgSplitExec(QStringLiteral("prog \"\"")), (QStringList{"prog", ""}));
    EXPECT_TRUE(XdgSplitExec(QString()).isEmpty());
}

TEST(Xdg, TypeNamesComeFromTheMimeDatabase)
{
    EXPECT_EQ(XdgMimeTypeForFileName(QStringLiteral("a.txt")), QStringLiteral("text/plain"));
    EXPECT_EQ(XdgMimeTypeForFileName(QStringLiteral("noext")), QStringLiteral("application/octet-stream"));
    EXPECT_FALSE(XdgMimeTypeComment(QStringLiteral("text/plain")).isEmpty());
    EXPECT_FALSE(XdgFolderTypeName().isEmpty());
}

class XdgApps : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;
    void SetUp() override { Home = std::make_unique<TScopedXdgHome>(Tmp.path()); }
    QString Apps() const { return Tmp.path() + QStringLiteral("/usr/share/applications"); }
    QString UserApps() const { return Tmp.path() + QStringLiteral("/home/.local/share/applications"); }
    void Desktop(const QString &dir, const QString &id, const QByteArray &body)
    {
        QDir().mkpath(dir);
        ASSERT_TRUE(WriteFile(dir + u'/' + id, "[Desktop Entry]\nType=Application\n" + body));
    }
};

TEST_F(XdgApps, DefaultsComeFromMimeappsThenTheCache)
{
    Desktop(Apps(), QStringLiteral("viewer.desktop"), "Name=Viewer\nName[de]=Betrachter\nExec=/bin/true %f\nIcon=viewer\n");
    Desktop(Apps(), QStringLiteral("editor.desktop"), "Name=Editor\nExec=sh -c true\n");
    ASSERT_TRUE(WriteFile(Apps() + QStringLiteral("/mimeinfo.cache"),
                          "[MIME Cache]\ntext/plain=viewer.desktop;\nimage/png=missing.desktop;viewer.desktop;\n"));
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("text/plain")), QStringLiteral("viewer.desktop"));
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("image/png")), QStringLiteral("viewer.desktop"));
    // text/x-csrc inherits from text/plain
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("text/x-csrc")), QStringLiteral("viewer.desktop"));
    EXPECT_TRUE(XdgDefaultApplicationId(QStringLiteral("application/x-nothing-here")).isEmpty());

    ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/home/.config/mimeapps.list"),
                          "[Default Applications]\ntext/plain=gone.desktop;editor.desktop\n"));
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("text/plain")), QStringLiteral("editor.desktop"));

    TXdgDesktopEntry e;
    ASSERT_TRUE(XdgReadDesktopEntry(XdgFindDesktopFile(QStringLiteral("viewer.desktop")), e));
    EXPECT_EQ(e.Icon, QStringLiteral("viewer"));
    EXPECT_EQ(XdgExecProgramPath(e.Exec), QStringLiteral("/bin/true"));
    EXPECT_FALSE(XdgExecProgramPath(QStringLiteral("sh -c true")).isEmpty());
    EXPECT_TRUE(XdgExecProgramPath(QStringLiteral("no-such-program-xyz %f")).isEmpty());
}

TEST_F(XdgApps, VendorPrefixedIdsLiveInSubfolders)
{
    Desktop(UserApps() + QStringLiteral("/kde4"), QStringLiteral("tool.desktop"), "Name=Tool\nExec=true\n");
    EXPECT_EQ(XdgFindDesktopFile(QStringLiteral("kde4-tool.desktop")), UserApps() + QStringLiteral("/kde4/tool.desktop"));
    EXPECT_TRUE(XdgFindDesktopFile(QStringLiteral("../escape.desktop")).isEmpty());
}

} // namespace
