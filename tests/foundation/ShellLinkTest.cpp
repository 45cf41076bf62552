/*
 * Checks the shortcuts that CreateShellLink makes and the functions that read shortcuts back,
 * using real files in a temporary folder. A target with a path becomes a symlink, while a virtual
 * folder such as the trash becomes a .desktop file of type Link; ShellLinkNeedsDesktopEntry tells
 * which is due. Most tests go full circle: make a link, look at it from outside with readlink,
 * stat or desktop-file-validate, then read it back and compare with the start. The lists handed
 * out belong to the caller, so they go into TOwnedPidl.
 */
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

class ShellLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first because all the other paths are built from this folder.
        ASSERT_TRUE(FTmp.isValid());
        FRoot = FTmp.path();
        FXdg = std::make_unique<TScopedXdgHome>(FRoot + QStringLiteral("/xdg"));
        // Targets live in d while most links are made in the root, so a link can carry a name like
        // its target's without a clash.
        FDir = FRoot + QStringLiteral("/d");
        ASSERT_TRUE(QDir().mkpath(FDir + QStringLiteral("/sub")));
        ASSERT_TRUE(WriteFile(FDir + QStringLiteral("/file.txt"), "hello"));
    }

    // desktop-file-validate's verdict: empty when the file passes.
    static QString Validate(const QString &path)
    {
        const TRunResult r = testsupport::Run(QStringLiteral("desktop-file-validate"), {path});
        // A zero exit code is not enough, as the word "error" in either stream also fails the
        // file. The tool's whole output is returned, so a failed comparison with the empty string
        // prints the complaint.
        if (r.ExitCode == 0 && !r.StdOut.contains("error") && !r.StdErr.contains("error"))
            return {};
        return QString::fromUtf8(r.StdOut + r.StdErr) + QStringLiteral(" (exit ") + QString::number(r.ExitCode) + u')';
    }

    QTemporaryDir FTmp;
    QString FRoot, FDir;
    // Declared after FTmp and therefore destroyed before it, while the folder still exists.
    std::unique_ptr<TScopedXdgHome> FXdg;
};

TEST_F(ShellLinkTest, FileSystemTargetsBecomeSymlinksToTheirPath)
{
    for (const QString &name : {QStringLiteral("file.txt"), QStringLiteral("sub")}) {
        const QString target = FDir + u'/' + name;
        TOwnedPidl pidl(GetPIDLFromPath(target));
        ASSERT_NE(pidl.P, nullptr);
        EXPECT_FALSE(ShellLinkNeedsDesktopEntry(pidl.P));
        const QString link = FRoot + QStringLiteral("/link to ") + name;
        // A symlink has no place for a description, so the text given here must not prevent the
        // link or change it.
        ASSERT_TRUE(CreateShellLink(pidl.P, QStringLiteral("ignored"), link)) << name.toStdString();
        EXPECT_TRUE(NativeIsSymlink(link));
        EXPECT_EQ(NativeReadLink(link), target);
        EXPECT_EQ(GetLinkTarget(link), target);
        TOwnedPidl back(GetLinkPIDL(link));
        EXPECT_TRUE(back.P && ILIsEqual(back.P, pidl.P)) << name.toStdString();
    }
}

TEST_F(ShellLinkTest, NamesThatAreNotUtf8SurviveTheLink)
{
    // Byte E9 followed by a dot is not valid UTF-8. It has to survive the way into a QString and
    // back, or the link would name a file that does not exist.
    const QByteArray nativeTarget = ToNativePath(FDir) + "/caf\xe9.txt";
    ASSERT_TRUE(WriteFileBytes(nativeTarget, "x"));
    const QString target = FromNativePath(nativeTarget);
    TOwnedPidl pidl(GetPIDLFromPath(target));
    ASSERT_NE(pidl.P, nullptr);
    const QString link = FromNativePath(ToNativePath(FRoot) + "/l\xff");
    ASSERT_TRUE(CreateShellLink(pidl.P, QString(), link));
    char buf[4096];
    // Reads the raw bytes without the project's own reader, so an error made alike in writing and
    // reading cannot hide. readlink adds no closing zero, hence the length n below.
    const ssize_t n = ::readlink(ToNativePath(link).constData(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(QByteArray(buf, int(n)), nativeTarget);
    EXPECT_EQ(GetLinkTarget(link), target);
    // QTemporaryDir cannot remove names that are not UTF-8.
    EXPECT_TRUE(NativeDeleteFile(link));
    EXPECT_TRUE(NativeDeleteFile(target));
}

TEST_F(ShellLinkTest, VirtualFoldersBecomeValidDesktopLinksThatReadBack)
{
    struct Case
    {
        QUuid Guid;
        QString Url;
    };
    // The first three folders are stored as URLs; Libraries is stored as "::" and its GUID, and
    // that form must lead back to the same list too.
    const QList<Case> cases = {
        {CLSID_RecycleBin, QStringLiteral("trash:///")},
        {CLSID_MyComputer, QStringLiteral("computer:///")},
        {CLSID_NetworkPlaces, QStringLiteral("network:///")},
        {CLSID_Libraries, QStringLiteral("::{031E4825-7B94-4DC3-B131-E946B44C8DD5}")},
    };
    for (const Case &c : cases) {
        TOwnedPidl target(ILCreateVirtualFolder(c.Guid));
        EXPECT_TRUE(ShellLinkNeedsDesktopEntry(target.P));
        const QString displayName = GetDisplayNameFromAbsoluteID(target.P);
        // Naming the file by GUID gives each case a free name, which matters because
        // CreateShellLink refuses a taken one.
        const QString link = FRoot + u'/' + c.Guid.toString(QUuid::WithoutBraces) + QStringLiteral(".desktop");
        ASSERT_TRUE(CreateShellLink(target.P, QString(), link)) << c.Url.toStdString();
        EXPECT_EQ(Validate(link), QString()) << c.Url.toStdString();

        struct stat st;
        ASSERT_EQ(::stat(ToNativePath(link).constData(), &st), 0);
        // For example, mode 0644 passes, but 0664 leaves 0020 and fails.
        EXPECT_EQ(st.st_mode & 0022, 0u) << "no group/other write";
        EXPECT_FALSE(st.st_mode & 0111) << "a link entry is no program";

        TXdgDesktopEntry e;
        ASSERT_TRUE(XdgReadDesktopEntry(link, e));
        EXPECT_EQ(e.Type, QStringLiteral("Link"));
        EXPECT_EQ(e.Name, displayName) << "name defaults to the target's display name";
        EXPECT_TRUE(e.Comment.isEmpty());
        EXPECT_TRUE(IsDesktopLinkFile(link));
        EXPECT_EQ(GetLinkTarget(link), c.Url);
        TOwnedPidl back(GetLinkPIDL(link));
        EXPECT_TRUE(back.P && ILIsEqual(back.P, target.P)) << c.Url.toStdString();
    }
}

TEST_F(ShellLinkTest, DescriptionBecomesNameAndCommentEscaped)
{
    TOwnedPidl trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    // The spaces at both ends, the backslash and the line break would each be lost or misread in a
    // desktop entry if written raw, so equality after reading proves the escaping works both ways.
    const QString description = QStringLiteral(" Old\\stuff\nand more ");
    const QString link = FRoot + QStringLiteral("/t.desktop");
    ASSERT_TRUE(CreateShellLink(trash.P, description, link));
    EXPECT_EQ(Validate(link), QString());
    TXdgDesktopEntry e;
    ASSERT_TRUE(XdgReadDesktopEntry(link, e));
    EXPECT_EQ(e.Name, description);
    EXPECT_EQ(e.Comment, description);
    const QByteArray raw = ReadFile(link);
    EXPECT_EQ(raw.count('\n'), raw.split('\n').size() - 1) << "one key per line";
    EXPECT_FALSE(raw.contains("\nand more")) << "a line break in the text stays inside its value";
}

TEST_F(ShellLinkTest, UrlLinksAreValidAndReadBackWithoutAList)
{
    const QString link = FRoot + QStringLiteral("/site.desktop");
    const QString url = QStringLiteral("https://example.org/a b?x=1&y=\"2\"");
    ASSERT_TRUE(CreateDesktopLinkFile(url, QStringLiteral("Example"), QString(), link));
    EXPECT_EQ(Validate(link), QString());
    EXPECT_EQ(GetLinkTarget(link), url);
    // A web address is no item of the shell's tree, so there is no list.
    EXPECT_EQ(GetLinkPIDL(link), nullptr);
    TShellLinkInfo info;
    // Success does not promise a list: callers have to be ready for a nil PIDL beside a filled
    // PathName.
    ASSERT_TRUE(GetShellLinkInfo(link, info));
    EXPECT_EQ(info.PathName, url);
    EXPECT_EQ(info.PIDL, nullptr);
}

TEST_F(ShellLinkTest, NeverReplacesAnythingAndSaysSo)
{
    TOwnedPidl file(GetPIDLFromPath(FDir + QStringLiteral("/file.txt")));
    TOwnedPidl trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    ASSERT_NE(file.P, nullptr);

    const QString existing = FRoot + QStringLiteral("/taken.desktop");
    ASSERT_TRUE(WriteFile(existing, "keep me"));
    // A dangling link looks absent when followed, yet its name is taken. Writing through it would
    // create the file "nowhere".
    const QString dangling = FRoot + QStringLiteral("/dangling.desktop");
    ASSERT_TRUE(NativeCreateSymlink(FRoot + QStringLiteral("/nowhere"), dangling));

    // One target of each kind, so that both the symlink and the desktop entry branch are held to
    // the same refusal.
    for (PCItemIDList target : {PCItemIDList(file.P), PCItemIDList(trash.P)}) {
        EXPECT_FALSE(CreateShellLink(target, QString(), existing));
        EXPECT_EQ(ReadFile(existing), QByteArray("keep me"));
        EXPECT_FALSE(CreateShellLink(target, QString(), dangling));
        EXPECT_EQ(NativeReadLink(dangling), FRoot + QStringLiteral("/nowhere"));
        EXPECT_FALSE(NativePathExists(FRoot + QStringLiteral("/nowhere")));
    }
    // Failures that leave nothing behind.
    EXPECT_FALSE(CreateShellLink(nullptr, QString(), FRoot + QStringLiteral("/nil")));
    // The trash needs a desktop entry, and such a file is made only under a name ending in
    // .desktop.
    EXPECT_FALSE(CreateShellLink(trash.P, QString(), FRoot + QStringLiteral("/Trash.lnk"))) << "not a .desktop name";
    // Missing parent folders are not created on the way.
    EXPECT_FALSE(CreateShellLink(file.P, QString(), FRoot + QStringLiteral("/no/such/folder/l")));
    EXPECT_FALSE(CreateShellLink(file.P, QString(), QStringLiteral("relative-link")));
    EXPECT_FALSE(NativePathExists(FRoot + QStringLiteral("/Trash.lnk")));
    EXPECT_FALSE(NativePathExists(FRoot + QStringLiteral("/nil")));
}

TEST_F(ShellLinkTest, ReadingBackShortcutsOfEveryKind)
{
    const QString file = FDir + QStringLiteral("/file.txt");
    ASSERT_TRUE(NativeCreateSymlink(file, FRoot + QStringLiteral("/abs")));
    // From d/sub the two ".." steps lead to the root, then "d/./file.txt" leads to d/file.txt, so
    // the reader must return that cleaned absolute path.
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("../../d/./file.txt"), FDir + QStringLiteral("/sub/rel")));
    // Read relative to the link's own folder, this gives a target path although nothing exists
    // there.
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("gone.txt"), FRoot + QStringLiteral("/dangling")));
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/local.desktop"),
                          "[Desktop Entry]\nType=Link\nName=Local\nURL=file://" + FDir.toUtf8() + "/sub\n"));
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/app.desktop"),
                          "[Desktop Entry]\nType=Application\nName=App\nComment=Runs it\nIcon=app-icon\n"
                          "Path=/tmp\nExec=sh -c \"echo \\\\\"hi\\\\\"\" %F\n"));
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/dir.desktop"), "[Desktop Entry]\nType=Directory\nName=D\n"));
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/nolink.desktop"), "[Desktop Entry]\nType=Link\nName=N\n"));
    // The ending is .txt, so the Link entry inside must not count.
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/plain.desktop.txt"), "[Desktop Entry]\nType=Link\nURL=/\n"));
    // A plain open for reading blocks on a pipe that has no writer, so a reader that opened this
    // file by its name alone would hang the test.
    ASSERT_EQ(::mkfifo(ToNativePath(FRoot + QStringLiteral("/pipe.desktop")).constData(), 0600), 0);
    // The entry says just "sh"; the reader is expected to report the full path found through the
    // search path.
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));

    struct Case
    {
        QString Link;
        QString Target;
        // Differs from "Target is set" for the dangling link, which has a path but no item to make
        // a list of.
        bool HasPidl;
        QString Arguments, Description, Icon, WorkDir;
    };
    // The last row names an existing link by a relative path, which is refused instead of being
    // looked up in the current folder.
    const QList<Case> cases = {
        {FRoot + QStringLiteral("/abs"), file, true, {}, {}, {}, {}},
        {FDir + QStringLiteral("/sub/rel"), file, true, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/dangling"), FRoot + QStringLiteral("/gone.txt"), false, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/local.desktop"), FDir + QStringLiteral("/sub"), true, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/app.desktop"), sh, true, QStringLiteral("-c \"echo \\\"hi\\\"\" %F"),
         QStringLiteral("Runs it"), QStringLiteral("app-icon"), QStringLiteral("/tmp")},
        // Not shortcuts: empty, nil, false.
        {FDir + QStringLiteral("/file.txt"), {}, false, {}, {}, {}, {}},
        {FDir + QStringLiteral("/sub"), {}, false, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/dir.desktop"), {}, false, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/nolink.desktop"), {}, false, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/plain.desktop.txt"), {}, false, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/pipe.desktop"), {}, false, {}, {}, {}, {}},
        {FRoot + QStringLiteral("/missing"), {}, false, {}, {}, {}, {}},
        {QStringLiteral("abs"), {}, false, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Link.toStdString());
        EXPECT_EQ(GetLinkTarget(c.Link), c.Target);
        TOwnedPidl pidl(GetLinkPIDL(c.Link));
        EXPECT_EQ(pidl.P != nullptr, c.HasPidl);
        if (pidl.P) {
            EXPECT_EQ(GetPathNameFromAbsoluteID(pidl.P), c.Target);
        }

        TShellLinkInfo info;
        // A value that differs from the expected 1, so the check below shows that the call sets
        // the field itself.
        info.ShowCmd = 7;
        const bool read = GetShellLinkInfo(c.Link, info);
        // Takes ownership before the early continue, so the list is freed on both ways out of the
        // loop body.
        TOwnedPidl infoPidl(info.PIDL);
        // True means a target could be read, not that it exists: the dangling link succeeds too.
        EXPECT_EQ(read, !c.Target.isEmpty());
        if (!read)
            continue;
        EXPECT_EQ(info.PathName, c.Target);
        EXPECT_EQ(info.Arguments, c.Arguments);
        EXPECT_EQ(info.Description, c.Description);
        EXPECT_EQ(info.IconLocation, c.Icon);
        EXPECT_EQ(info.WorkingDirectory, c.WorkDir);
        EXPECT_EQ(info.ShowCmd, 1);
        EXPECT_EQ(info.HotKey, 0);
        EXPECT_EQ(info.PIDL != nullptr, c.HasPidl);
    }
    // An application entry can be read as a shortcut, but it is not a link file; only the entry of
    // type Link passes.
    EXPECT_FALSE(IsDesktopLinkFile(FRoot + QStringLiteral("/app.desktop")));
    EXPECT_FALSE(IsDesktopLinkFile(FRoot + QStringLiteral("/pipe.desktop")));
    EXPECT_TRUE(IsDesktopLinkFile(FRoot + QStringLiteral("/local.desktop")));
}

TEST_F(ShellLinkTest, LinkPidlOfAnItemList)
{
    const QString link = FRoot + QStringLiteral("/to-sub");
    ASSERT_TRUE(NativeCreateSymlink(FDir + QStringLiteral("/sub"), link));
    // This list must stand for the link itself. Were it resolved to the folder, GetLinkPIDL would
    // see no shortcut and give nil.
    TOwnedPidl linkPidl(GetPIDLFromPath(link));
    ASSERT_NE(linkPidl.P, nullptr);
    TOwnedPidl target(GetLinkPIDL(PCItemIDList(linkPidl.P)));
    TOwnedPidl expected(GetPIDLFromPath(FDir + QStringLiteral("/sub")));
    EXPECT_TRUE(target.P && ILIsEqual(target.P, expected.P));
    EXPECT_EQ(GetLinkPIDL(PCItemIDList(nullptr)), nullptr);
    TOwnedPidl notLink(GetPIDLFromPath(FDir + QStringLiteral("/file.txt")));
    // An ordinary file gives nil, not its own list, so callers can tell that there was nothing to
    // follow.
    EXPECT_EQ(GetLinkPIDL(PCItemIDList(notLink.P)), nullptr);
}

} // namespace
