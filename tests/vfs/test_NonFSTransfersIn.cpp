// Files going into an archive shown in a pane, and the changes made from
// the pane, on real archives written through the 7-Zip library and checked
// with the 7z command: insertion (copy and move), drops onto the pane and
// onto a folder row, drops of other programs, new folders and "New" items,
// delete and rename.
#include "ArchiveCorpus.h"
#include "ArchiveModelFixture.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellNew.h"
#include "vfs/uArcSevenZipNonWinFS.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace archivemodeltest;
using testsupport::ListWith7z;
using testsupport::TSltEntry;

namespace {

// A file with its folders.
bool WriteFile(const QString &path, const QByteArray &data)
{
    return QDir().mkpath(QFileInfo(path).path()) && testsupport::WriteFile(path, data);
}

// The real handler, except that an insertion can be made to fail before
// anything is written.
class TInsertFailingHandler : public TArcSevenZipNonWinFS
{
public:
    static bool &FailPut()
    {
        static bool fail = false;
        return fail;
    }
    bool PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround) override
    {
        if (FailPut())
            return false;
        return TArcSevenZipNonWinFS::PutFiles(srcFullPaths, ContainerPath, dstFullPath, FilesMask,
                                              std::move(ActionToEnd), BackGround);
    }
};

class ArchiveTransfersInTest : public ArchiveModelTest
{
protected:
    void SetUp() override
    {
        ArchiveModelTest::SetUp();
        TInsertFailingHandler::FailPut() = false;
        TrovelanderSetting::arrNonWinFSIniRec = {BuiltIn(QStringLiteral("7z;zip;tar"))};
        TNonFSArchiveFolderList::SetHandlerMaker([](int32_t piType) -> std::unique_ptr<TBaseNonWinFS> {
            return piType == 2 ? std::make_unique<TInsertFailingHandler>() : nullptr;
        });
        MakeController();
        Model->ActToPerformAfterOperation = [this] { ++Ended; };

        // The archive: a.txt, name.txt, sub/inner.txt, sub/deeper/c.txt,
        // dir/x.txt and its look-alike sibling dirX/y.txt.
        const QString tree = Root + QStringLiteral("/tree");
        for (const char *rel : {"a.txt", "name.txt", "sub/inner.txt", "sub/deeper/c.txt", "dir/x.txt", "dirX/y.txt"})
            ASSERT_TRUE(WriteFile(tree + u'/' + QString::fromLatin1(rel), QByteArray("in archive: ") + rel));
        Arc = Root + QStringLiteral("/arc.7z");
        QProcess p;
        p.setWorkingDirectory(tree);
        p.start(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-bd"), Arc, QStringLiteral("a.txt"), QStringLiteral("name.txt"),
                 QStringLiteral("sub"), QStringLiteral("dir"), QStringLiteral("dirX")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();

        // What goes in: two files and a folder with a file and an empty folder.
        Src = Root + QStringLiteral("/src");
        ASSERT_TRUE(WriteFile(Src + QStringLiteral("/new1.txt"), "first new file"));
        ASSERT_TRUE(WriteFile(Src + QStringLiteral("/new2.bin"), QByteArray(5000, 'x')));
        ASSERT_TRUE(WriteFile(Src + QStringLiteral("/newdir/inside.txt"), "inside"));
        ASSERT_TRUE(QDir().mkpath(Src + QStringLiteral("/newdir/empty")));

        Ctl->SetPath(Arc, false);
        ASSERT_EQ(Ctl->ModelInUse(), Model);
    }

    void TearDown() override
    {
        // Whatever a test started in the background ends before the panel goes.
        WaitFor([] { return false; }, 200);
        ArchiveModelTest::TearDown();
    }

    // Bounded wait that keeps the event loop running.
    static bool WaitFor(const std::function<bool()> &done, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The archive's entries as "path" for files and "path/" for folders.
    QStringList Entries() const
    {
        QStringList out;
        for (const TSltEntry &e : ListWith7z(Arc))
            out << (e.Folder || e.Attributes.startsWith(u'D') ? e.Path + u'/' : e.Path);
        out.sort();
        return out;
    }
    bool Has(const QString &entry) const { return Entries().contains(entry); }

    TIDListArray Lists(const QStringList &paths) const
    {
        TIDListArray lists;
        for (const QString &p : paths)
            lists.push_back(GetPIDLFromPath(p));
        return lists;
    }
    static void Free(TIDListArray &lists)
    {
        for (PItemIDList p : lists)
            ILFree(p);
        lists.clear();
    }
    QStringList Sources() const
    {
        return {Src + QStringLiteral("/new1.txt"), Src + QStringLiteral("/new2.bin"), Src + QStringLiteral("/newdir")};
    }

    QString Arc;
    QString Src;
    int Ended = 0;
};

TEST_F(ArchiveTransfersInTest, CopyIntoTheArchiveInsertsTheFilesWhereThePaneIs)
{
    // At the root, then inside a sub-folder: the pane's folder is the target.
    struct Case
    {
        QString Folder; // inside the archive, "" for the root
        QString Prefix;
    } const cases[] = {{QString(), QString()}, {QStringLiteral("sub"), QStringLiteral("sub/")}};
    for (const Case &c : cases) {
        if (!c.Folder.isEmpty())
            Ctl->SetPath(c.Folder, false);
        const QString pathBefore = Model->Path;
        TIDListArray items = Lists(Sources());
        EXPECT_TRUE(Model->LaunchFileOperation(Model->FullPIDL, nullptr, nullptr, nullptr, items, opCopy, TShiftState{},
                                               false, false));
        Free(items);
        const QStringList entries = Entries();
        for (const QString &e : {QStringLiteral("new1.txt"), QStringLiteral("new2.bin"),
                                 QStringLiteral("newdir/inside.txt"), QStringLiteral("newdir/empty/")})
            EXPECT_TRUE(entries.contains(c.Prefix + e))
                << (c.Prefix + e).toStdString() << " in " << entries.join(u' ').toStdString();
        // A copy keeps its sources; the pane stays where it was and lists them.
        EXPECT_TRUE(QFileInfo::exists(Src + QStringLiteral("/new1.txt")));
        EXPECT_EQ(Model->Path, pathBefore);
        EXPECT_GE(Row(QStringLiteral("new1.txt")), 0);
    }
    EXPECT_TRUE(Has(QStringLiteral("a.txt")));
    EXPECT_TRUE(Has(QStringLiteral("sub/deeper/c.txt")));
}

TEST_F(ArchiveTransfersInTest, AMoveIntoTheArchiveInsertsCopiesAndKeepsItsSources)
{
    // A failed insertion inserts nothing.
    TInsertFailingHandler::FailPut() = true;
    TIDListArray items = Lists(Sources());
    EXPECT_FALSE(Model->LaunchFileOperation(Model->FullPIDL, nullptr, nullptr, nullptr, items, opMoveRename,
                                            TShiftState{}, false, false));
    EXPECT_FALSE(Has(QStringLiteral("new1.txt")));

    // A successful one inserts everything, the folder with its content, and
    // the files stay where they were.
    TInsertFailingHandler::FailPut() = false;
    EXPECT_TRUE(Model->LaunchFileOperation(Model->FullPIDL, nullptr, nullptr, nullptr, items, opMoveRename,
                                           TShiftState{}, false, false));
    Free(items);
    for (const QString &e : {QStringLiteral("new1.txt"), QStringLiteral("new2.bin"),
                             QStringLiteral("newdir/inside.txt"), QStringLiteral("newdir/empty/")})
        EXPECT_TRUE(Has(e)) << e.toStdString();
    for (const QString &s : Sources())
        EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
}

TEST_F(ArchiveTransfersInTest, DropsGoIntoTheFolderRowOrThePaneAndOtherProgramsDropsWaitForTheirEnd)
{
    // Empty space offers a copy, a row a move (which inserts copies too).
    TShiftState shift;
    int32_t effect = 0;
    Model->GetDropEffectOnPath(nullptr, effect, shift, QPoint());
    EXPECT_EQ(effect, 1);
    Model->GetDropEffectOnItem(nullptr, 1, effect, shift, QPoint());
    EXPECT_EQ(effect, 2);

    const QString pathBefore = Model->Path;
    // Onto the folder row "sub", highlighted by the drag: into sub.
    {
        TDropComboTarget drop;
        drop.PIDLs = Lists({Src + QStringLiteral("/new1.txt")});
        Lv.RowAtPoint = Row(QStringLiteral("sub"));
        ASSERT_GE(Lv.RowAtPoint, 0);
        Model->BoldedListItem = Model->GetFSItem(Lv.RowAtPoint);
        int32_t copy = 1;
        Model->DoDrop(&drop, TShiftState{}, QPoint(5, 5), copy, true, nullptr, nullptr, nullptr);
        // A copy from this program runs in the background.
        EXPECT_TRUE(WaitFor([&] { return Has(QStringLiteral("sub/new1.txt")); }));
        EXPECT_FALSE(Has(QStringLiteral("new1.txt")));
        EXPECT_EQ(Model->Path, pathBefore);
        EXPECT_EQ(Model->BoldedListItem, nullptr);
    }
    // On empty space, moved: into the folder shown, and the source stays.
    {
        TDropComboTarget drop;
        drop.PIDLs = Lists({Src + QStringLiteral("/new2.bin")});
        Lv.RowAtPoint = -1;
        int32_t move = 2;
        Model->DoDrop(&drop, shift, QPoint(5, 500), move, true, nullptr, nullptr, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Has(QStringLiteral("new2.bin")); }));
        EXPECT_TRUE(QFileInfo::exists(Src + QStringLiteral("/new2.bin")));
    }
    // From another program: nothing happens inside the drop; the items are
    // taken at once (the drop's data may go) and inserted from the event loop.
    {
        const QByteArray sha = Sha256Of(Arc);
        auto drop = std::make_unique<TDropComboTarget>();
        drop->PIDLs = Lists({Src + QStringLiteral("/newdir")});
        // Offered as a move, it is answered and done as a copy: the other
        // program would remove its files before they were read.
        int32_t move = 2;
        Model->DoDrop(drop.get(), shift, QPoint(5, 500), move, false, nullptr, nullptr, nullptr);
        EXPECT_EQ(move, 1);
        drop.reset();
        EXPECT_EQ(Sha256Of(Arc), sha);
        EXPECT_TRUE(WaitFor([&] { return Sha256Of(Arc) != sha && Row(QStringLiteral("newdir")) >= 0; }));
        EXPECT_TRUE(Has(QStringLiteral("newdir/inside.txt")));
        EXPECT_TRUE(QFileInfo::exists(Src + QStringLiteral("/newdir/inside.txt")));
    }
    // A refused or scrolling effect does nothing.
    for (int32_t e : {0, int32_t(kDropEffectScroll)}) {
        const QByteArray sha = Sha256Of(Arc);
        TDropComboTarget drop;
        drop.PIDLs = Lists({Src + QStringLiteral("/new1.txt")});
        Model->DoDrop(&drop, TShiftState{}, QPoint(), e, true, nullptr, nullptr, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(Sha256Of(Arc), sha);
    }
}

TEST_F(ArchiveTransfersInTest, NewFolderInsideASubFolderIsListedThereAndFocused)
{
    EXPECT_TRUE(Model->CanCreateDir());
    Ctl->SetPath(QStringLiteral("sub"), false);
    ASSERT_TRUE(Model->CreateNewDir(QString(), QStringLiteral("made")));
    EXPECT_TRUE(Has(QStringLiteral("sub/made/")));
    EXPECT_FALSE(Has(QStringLiteral("made/")));
    EXPECT_EQ(Model->InternalPath(), QStringLiteral("sub"));
    EXPECT_EQ(Focused(), QStringLiteral("made"));

    // Nested names make both folders and focus the first.
    ASSERT_TRUE(Model->CreateNewDir(Model->Path, QStringLiteral("one/two")));
    EXPECT_TRUE(Has(QStringLiteral("sub/one/two/")));
    EXPECT_EQ(Focused(), QStringLiteral("one"));
}

TEST_F(ArchiveTransfersInTest, NewItemsTakeTheFirstFreeNumberedName)
{
    // A program temporary folder of this test's own: other tests running
    // beside it make and remove work folders in the shared one.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const auto restoreTmp = qScopeGuard([&] { qputenv("TMPDIR", savedTmp); });
    ASSERT_TRUE(GetTLTempFolder().startsWith(tmp.path()));
    const auto workFolders = [] { return QDir(GetTLTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QStringList workBefore = workFolders();
    // "name.txt" is in the archive: [2], then [3], before the extension.
    const QString first = Model->CreateShortcut(ShellNewTagSimpleFile, QString(), QStringLiteral("name.txt"));
    EXPECT_EQ(first, IncludeTrailingPathDelimiter(Model->Path) + QStringLiteral("name[2].txt"));
    EXPECT_TRUE(Has(QStringLiteral("name[2].txt")));
    EXPECT_EQ(Focused(), QStringLiteral("name[2].txt"));
    Model->CreateShortcut(ShellNewTagSimpleFile, QString(), QStringLiteral("name.txt"));
    EXPECT_TRUE(Has(QStringLiteral("name[3].txt")));
    // A free name is taken as it is; the entry is empty.
    Model->CreateShortcut(ShellNewTagSimpleFile, QString(), QStringLiteral("fresh.txt"));
    for (const TSltEntry &e : ListWith7z(Arc)) {
        if (e.Path == QLatin1String("fresh.txt")) {
            EXPECT_EQ(e.Size, 0);
        }
    }
    EXPECT_TRUE(Has(QStringLiteral("fresh.txt")));
    // A folder of the "New" menu is a new folder here.
    EXPECT_TRUE(Model->CreateShortcut(ShellNewTagFolder, QString(), QStringLiteral("nf")).isEmpty());
    EXPECT_TRUE(Has(QStringLiteral("nf/")));
    // Nothing of the work folders stays behind.
    EXPECT_EQ(workFolders(), workBefore);
}

TEST_F(ArchiveTransfersInTest, DeleteFromThePaneTakesTheRowsAndNotTheirLookAlikes)
{
    // Only ".." focused, nothing selected: a beep, nothing deleted.
    const QByteArray sha = Sha256Of(Arc);
    Ctl->DeselectAll();
    Ctl->SetFocusedItem(0);
    EXPECT_FALSE(Model->LaunchFileOperation(Model->FullPIDL, nullptr, nullptr, nullptr, opKill, true, false, false));
    EXPECT_EQ(Sha256Of(Arc), sha);

    Ctl->SetItemSelected(Row(QStringLiteral("dir")), true);
    Ctl->SetItemSelected(Row(QStringLiteral("a.txt")), true);
    EXPECT_TRUE(Model->LaunchFileOperation(Model->FullPIDL, nullptr, nullptr, nullptr, opKill, true, false, false));
    // The handler may run the delete in the foreground or not: wait (bounded).
    EXPECT_TRUE(WaitFor([&] { return !Has(QStringLiteral("a.txt")); }));
    const QStringList entries = Entries();
    EXPECT_FALSE(entries.contains(QStringLiteral("a.txt")));
    EXPECT_FALSE(entries.contains(QStringLiteral("dir/x.txt")));
    EXPECT_FALSE(entries.contains(QStringLiteral("dir/")));
    EXPECT_TRUE(entries.contains(QStringLiteral("dirX/y.txt")));
    EXPECT_TRUE(entries.contains(QStringLiteral("name.txt")));
}

TEST_F(ArchiveTransfersInTest, RenameFromThePane)
{
    Ctl->SetFocusedItem(Row(QStringLiteral("name.txt")));
    ASSERT_TRUE(Ctl->RenameItem(Row(QStringLiteral("name.txt")), QStringLiteral("renamed.txt")));
    EXPECT_TRUE(Has(QStringLiteral("renamed.txt")));
    EXPECT_FALSE(Has(QStringLiteral("name.txt")));
    EXPECT_EQ(Focused(), QStringLiteral("renamed.txt"));

    // Inside a sub-folder the bare name stays there.
    Ctl->SetPath(QStringLiteral("sub"), false);
    Ctl->SetFocusedItem(Row(QStringLiteral("inner.txt")));
    ASSERT_TRUE(Ctl->RenameItem(Row(QStringLiteral("inner.txt")), QStringLiteral("inner2.txt")));
    EXPECT_TRUE(Has(QStringLiteral("sub/inner2.txt")));
    EXPECT_FALSE(Has(QStringLiteral("inner2.txt")));
}

} // namespace
