// What the shell folder model writes for a drop that carries no item lists:
// a link becomes a desktop link entry named after its title, file contents
// keep the other program's name; every such name is made harmless first.
#include "../support/MessageApiDouble.h"
#include "../support/ShellModelFixture.h"
#include "../support/TestSupport.h"

#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/uDragDropAdapters.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Ties a shell item list to a scope: ILFree runs in the destructor, so the list is released even
// when a failing ASSERT returns from the test early.
struct TOwnedList
{
    PItemIDList P = nullptr;
    explicit TOwnedList(PItemIDList p) : P(p) {}
    ~TOwnedList() { ILFree(P); }
};

// Serves the bytes in chunks. The read position sits behind a shared pointer, so copies of the
// reader carry on from one common place instead of starting over. For "hello" and a maxLen of 4,
// the calls return 4, then 1, then 0, and 0 marks the end.
TDropStream MemoryStream(const QString &name, const QByteArray &bytes)
{
    auto at = std::make_shared<qint64>(0);
    return TDropStream{name, [bytes, at](char *data, qint64 maxLen) {
                           const qint64 n = std::min<qint64>(maxLen, bytes.size() - *at);
                           memcpy(data, bytes.constData() + *at, size_t(n));
                           *at += n;
                           return n;
                       }};
}

class DropLinks : public ::testing::Test, protected TRootedFiles
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        // Set before the first MakeDir, because the relative names the tests pass are placed under
        // this folder.
        Root = Tmp.path();
        InitGlobalVariables();
        Target = MakeDir(QStringLiteral("target"));
        TargetList = std::make_unique<TOwnedList>(GetPIDLFromPath(Target));
        // A fatal failure here keeps the test body from running, so the tests can use
        // TargetList->P without checking it.
        ASSERT_NE(TargetList->P, nullptr);
    }
    QStringList Entries(const QString &folder) const
    {
        // Hidden is needed because some expected names start with a dot, such as ".._.._x.desktop"
        // and "...desktop"; without it the count of entries would come out two short. System also
        // lists symlinks whose target is missing.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::Name);
    }
    QStringList DropLink(const QString &url, const QString &title)
    {
        TDropComboTarget drop;
        drop.URL = url;
        drop.Title = title;
        return Model.DoDropDataNoPIDL(&drop, TargetList->P);
    }

    QTemporaryDir Tmp;
    QString Target;
    std::unique_ptr<TOwnedList> TargetList;
    TTestShellModel Model;
    TMessageApiDouble Dialogs;
};

TEST_F(DropLinks, ALinkBecomesALinkEntryNamedAfterItsTitleMadeHarmless)
{
    const QString url = QStringLiteral("https://example.org/a?b=c");
    const QString long300 = QString(300, u'n');
    struct Case
    {
        QString title;
        QString file; // in the target folder
    };
    // The order matters, since all cases drop into one folder: the second "News" gets " (2)"
    // because the first is already there. Slashes, leading dashes and control characters turn into
    // underscores, while runs of white space shrink to one space and vanish at the ends. The 300
    // letters are cut to 247, which with the 8 of ".desktop" makes 255. The tab case is split into
    // two literals because "\x1b" would otherwise take the "de" of "del" as further hex digits.
    const QList<Case> cases = {
        {QStringLiteral("News"), QStringLiteral("News.desktop")},
        {QStringLiteral("News"), QStringLiteral("News (2).desktop")},
        {QStringLiteral("../../x"), QStringLiteral(".._.._x.desktop")},
        {QStringLiteral("a/b"), QStringLiteral("a_b.desktop")},
        {QStringLiteral("-rf"), QStringLiteral("_rf.desktop")},
        {QStringLiteral("--x -y"), QStringLiteral("__x -y.desktop")},
        {QStringLiteral("tab\tbell\aesc\x1b"
                        "del\x7f"),
         QStringLiteral("tab bell_esc_del_.desktop")},
        {QStringLiteral("  spaced \n title "), QStringLiteral("spaced title.desktop")},
        {QStringLiteral(".."), QStringLiteral("...desktop")},
        {QStringLiteral("/"), QStringLiteral("_.desktop")},
        {long300, QString(247, u'n') + QStringLiteral(".desktop")},
        // No title: the address, its separators replaced.
        {QString(), QStringLiteral("https:__example.org_a?b=c.desktop")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.left(40).toStdString());
        const QStringList written = DropLink(url, c.title);
        ASSERT_EQ(written, QStringList{Target + u'/' + c.file});
        // The limit is checked on the native form of the name, in bytes rather than in QString
        // characters.
        EXPECT_LE(ToNativePath(c.file).size(), 255);
        EXPECT_TRUE(IsDesktopLinkFile(written[0]));
        // Only the file name is altered; the address reads back exactly as dropped.
        EXPECT_EQ(GetLinkTarget(written[0]), url);
    }
    // Only the entries, nothing beside or above the folder.
    EXPECT_EQ(Entries(Target).size(), cases.size());
    // A title that climbed one level out of the target would show up here.
    EXPECT_EQ(Entries(Root), QStringList{QStringLiteral("target")});
    EXPECT_TRUE(Dialogs.Calls().isEmpty());
}

TEST_F(DropLinks, ALineBreakInTheAddressAddsNoLineToTheEntry)
{
    const QStringList written = DropLink(QStringLiteral("http://h/\r\nExec=evil\n"), QStringLiteral("inj"));
    ASSERT_EQ(written.size(), 1);
    QFile f(written[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    // Searched with the line break in front, because "Exec=" itself legitimately stays in the file
    // as part of the address.
    EXPECT_FALSE(content.contains("\nExec=")) << content.constData();
    EXPECT_EQ(GetLinkTarget(written[0]), QStringLiteral("http://h/Exec=evil"));
}

TEST_F(DropLinks, AnExistingFileOrAPlantedSymlinkIsNeverWrittenThrough)
{
    const QString victim = Make(QStringLiteral("victim"), "secret");
    // The link takes the name the drop would pick first. Writing through it would overwrite the
    // victim, so it has to count as taken, just like "Page (2).desktop", which leaves "(3)".
    ASSERT_TRUE(NativeCreateSymlink(victim, Target + QStringLiteral("/Page.desktop")));
    Make(QStringLiteral("target/Page (2).desktop"), "mine");
    const QStringList written = DropLink(QStringLiteral("https://example.org"), QStringLiteral("Page"));
    ASSERT_EQ(written, QStringList{Target + QStringLiteral("/Page (3).desktop")});
    EXPECT_EQ(ReadFile(victim), QByteArrayLiteral("secret"));
    EXPECT_EQ(ReadFile(Target + QStringLiteral("/Page (2).desktop")), QByteArrayLiteral("mine"));
}

TEST_F(DropLinks, ContentNamesNeverStartWithADash)
{
    struct Case
    {
        QString name;
        QString file;
    };
    // Unlike link titles, content names keep only their last path component: "../-x/" loses its
    // trailing slash and its folder, leaving "-x", and then the dash becomes an underscore. A dash
    // further inside, as in "a-b", stays.
    const QList<Case> cases = {
        {QStringLiteral("-rf"), QStringLiteral("_rf")},
        {QStringLiteral("dir/--help.txt"), QStringLiteral("__help.txt")},
        {QStringLiteral("../-x/"), QStringLiteral("_x")},
        {QStringLiteral("a-b"), QStringLiteral("a-b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TDropComboTarget drop;
        drop.Streams << MemoryStream(c.name, c.name.toUtf8());
        const QStringList written = Model.DoDropDataNoPIDL(&drop, TargetList->P);
        ASSERT_EQ(written, QStringList{Target + u'/' + c.file});
        EXPECT_EQ(ReadFile(written[0]), c.name.toUtf8());
    }
    EXPECT_EQ(Entries(Root), QStringList{QStringLiteral("target")});
}

TEST_F(DropLinks, OntoAFileTheDataGoesIntoItsFolderAndAGoneFolderShowsOneError)
{
    const QString file = Make(QStringLiteral("target/plain"), "x");
    TOwnedList fileList(GetPIDLFromPath(file));
    TDropComboTarget link;
    link.URL = QStringLiteral("https://example.org");
    link.Title = QStringLiteral("Example");
    EXPECT_EQ(Model.DoDropDataNoPIDL(&link, fileList.P), QStringList{Target + QStringLiteral("/Example.desktop")});
    TDropComboTarget contents;
    contents.Streams << MemoryStream(QStringLiteral("mail.txt"), "hello");
    EXPECT_EQ(Model.DoDropDataNoPIDL(&contents, fileList.P), QStringList{Target + QStringLiteral("/mail.txt")});
    EXPECT_EQ(ReadFile(file), QByteArrayLiteral("x"));
    // Confirms a count of zero, so the single message expected below can only come from the
    // missing folder.
    EXPECT_TRUE(Dialogs.Calls().isEmpty());

    const QString gone = MakeDir(QStringLiteral("gone"));
    // The list has to be built while the folder still exists; removing it afterwards leaves a list
    // that points nowhere.
    TOwnedList goneList(GetPIDLFromPath(gone));
    ASSERT_TRUE(QDir().rmdir(gone));
    EXPECT_TRUE(Model.DoDropDataNoPIDL(&link, goneList.P).isEmpty());
    ASSERT_EQ(Dialogs.Calls().size(), 1);
    EXPECT_TRUE(Dialogs.Calls()[0].Error);
    // The failed drop must not create the missing folder again.
    EXPECT_EQ(Entries(Root), QStringList{QStringLiteral("target")});

    // Nothing to write: nothing happens, no message.
    TDropComboTarget empty;
    EXPECT_TRUE(Model.DoDropDataNoPIDL(&empty, TargetList->P).isEmpty());
    EXPECT_TRUE(Model.DoDropDataNoPIDL(nullptr, TargetList->P).isEmpty());
    // Still the one message from the missing folder.
    EXPECT_EQ(Dialogs.Calls().size(), 1);
}

} // namespace
