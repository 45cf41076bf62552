// Renames and deletions of a session against pyftpdlib.
#include "FTPTransfersFixture.h"

using namespace FTPTransfersTest;

namespace {

// A rename or deletion batch item.
T7zBatchItem *Item(const QString &PackedPath, const QString &FileName, bool Folder)
{
    // The caller owns the returned item; the tests hand it to a TBatchOwner.
    auto *item = new T7zBatchItem;
    item->PackedPath = PackedPath;
    item->FileName = FileName;
    item->IsFolder = Folder;
    return item;
}

// Frees the items when the test's scope ends, also when a failed ASSERT returns early. It holds a
// reference, so the batch must be declared before its owner. Null slots are fine, since deleting a
// null pointer does nothing.
struct TBatchOwner
{
    T7zBatchList &List;
    ~TBatchOwner() { qDeleteAll(List); }
};

// Where the last command of the server's log equal to Line is (-1: none).
qsizetype LastIndexOf(const QStringList &Commands, const QString &Line)
{
    // The whole line must match, so "RMD /d" does not find "RMD /d/s1".
    return Commands.lastIndexOf(Line);
}

} // namespace

TEST_F(TFtpTransfers, RenameIntoANewFolderAndARefusedRenameShowsTheReply)
{
    WriteFile(Served + QStringLiteral("/r/f.txt"), "f");
    WriteFile(Served + QStringLiteral("/r/other.txt"), "o");
    OpenSession(QStringLiteral("/r"));
    // One slot for each listed item, null where nothing is to be renamed. The items carry only the
    // new path, so the slot's index is what ties one to its source file.
    T7zBatchList batch(Session->GetNumberOfItems(), nullptr);
    TBatchOwner own{batch};
    batch[IndexesOf({"f.txt"}).at(0)] = Item(QStringLiteral("newdir/g.txt"), QString(), false);
    // Only the first level of a path is made: this one cannot land.
    batch[IndexesOf({"other.txt"}).at(0)] = Item(QStringLiteral("made/missing/x.txt"), QString(), false);

    Session->RenameItem(nullptr, uint32_t(batch.size()), batch);

    EXPECT_EQ(ReadFile(Served + QStringLiteral("/r/newdir/g.txt")), "f");
    EXPECT_FALSE(QFile::exists(Served + QStringLiteral("/r/f.txt")));
    EXPECT_TRUE(QFileInfo(Served + QStringLiteral("/r/made")).isDir());
    EXPECT_TRUE(QFile::exists(Served + QStringLiteral("/r/other.txt")));
    // A single question for two renames shows that the successful one raised none. It has to be an
    // ASSERT, because first() on an empty list is invalid.
    ASSERT_EQ(Worker.Asked.size(), 1);
    EXPECT_EQ(Worker.Asked.first().Buttons, QList<TBtnType>{btOK});
    EXPECT_EQ(Worker.Asked.first().Type, dtError);
    EXPECT_TRUE(Worker.Asked.first().Text.startsWith(QStringLiteral("550")));
    EXPECT_TRUE(Worker.Asked.first().Text.endsWith(QStringLiteral("\r\n/r/other.txt.")))
        << Worker.Asked.first().Text.toStdString();
}

// A folder tree goes deepest first: the files of a folder, then its
// sub-folders, then the folder itself. A link to a folder inside it is
// removed as the link, never followed.
TEST_F(TFtpTransfers, RecursiveDeleteLeavesNothingDeepestFirst)
{
    WriteFile(Served + QStringLiteral("/d/x.txt"), "x");
    WriteFile(Served + QStringLiteral("/d/s1/y.txt"), "y");
    WriteFile(Served + QStringLiteral("/d/s1/s2/z.txt"), "z");
    // An empty folder has no file to delete first and still has to go.
    QDir().mkpath(Served + QStringLiteral("/d/e"));
    WriteFile(Served + QStringLiteral("/d/pct%41/w.txt"), "w");
    // The target "." makes the link resolve to s1 itself, so a walk that followed it would enter
    // s1 again and again.
    ASSERT_TRUE(QFile::link(QStringLiteral("."), Served + QStringLiteral("/d/s1/loop")));
    WriteFile(Served + QStringLiteral("/keep.txt"), "k");
    WriteFile(Served + QStringLiteral("/kept-by-mark.txt"), "k");
    OpenSession();
    T7zBatchList batch{Item(QStringLiteral("/d"), QStringLiteral("d"), true),
                       Item(QStringLiteral("/kept-by-mark.txt"), QStringLiteral("kept-by-mark.txt"), false)};
    TBatchOwner own{batch};
    batch[1]->Modification.Include(mtKeepAfterDelete);
    // Drops the commands of the login and listing, so the positions below come from the deletion
    // alone.
    Server.ClearLog();

    Session->DeleteItems(nullptr, uint32_t(batch.size()), batch);

    EXPECT_EQ(TreeOf(Served), (QStringList{QStringLiteral("keep.txt"), QStringLiteral("kept-by-mark.txt")}));
    EXPECT_TRUE(Worker.Asked.isEmpty());
    EXPECT_EQ(Worker.Results, QList<int64_t>{-1});
    const QStringList wire = Server.ReceivedCommands();
    // Files are deleted by bare name and folders by full path, so the two kinds of line are looked
    // up in different forms.
    const qsizetype z = LastIndexOf(wire, QStringLiteral("DELE z.txt"));
    const qsizetype s2 = LastIndexOf(wire, QStringLiteral("RMD /d/s1/s2"));
    const qsizetype s1 = LastIndexOf(wire, QStringLiteral("RMD /d/s1"));
    const qsizetype d = LastIndexOf(wire, QStringLiteral("RMD /d"));
    // Only z needs the check against -1: the chain z < s2 < s1 < d then fails if one of the others
    // was not found.
    EXPECT_GE(z, 0) << wire.join(u'\n').toStdString();
    EXPECT_LT(z, s2);
    EXPECT_LT(s2, s1);
    EXPECT_LT(s1, d);
    // The session is back in the folder it started from.
    EXPECT_EQ(Session->FTPCurrentDir(), QStringLiteral("/"));
}

TEST_F(TFtpTransfers, ARefusedDeleteAsksWhetherToGoOn)
{
    struct TCase
    {
        const char *Name;
        unsigned Answer;
        bool LaterDeleted;
        QList<int64_t> Results;
    };
    // With "go on" both items leave a result; with "stop" the list ends after the refused one.
    const TCase cases[] = {
        {"go on", dmmrYes, true, {-1, -1}},
        {"stop", dmmrNo, false, {-11}},
    };
    StartServer();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Written anew for each case, as the "go on" run deletes it while the server keeps
        // running.
        WriteFile(Served + QStringLiteral("/later.txt"), "l");
        Worker.Asked.clear();
        Worker.Results.clear();
        Worker.Answers = {c.Answer};
        OpenSession();
        // gone.txt is never created, so the server has to refuse its deletion, and it stands first
        // so that later.txt depends on the answer.
        T7zBatchList batch{Item(QStringLiteral("/gone.txt"), QStringLiteral("gone.txt"), false),
                           Item(QStringLiteral("/later.txt"), QStringLiteral("later.txt"), false)};
        TBatchOwner own{batch};

        Session->DeleteItems(nullptr, uint32_t(batch.size()), batch);

        ASSERT_EQ(Worker.Asked.size(), 1);
        EXPECT_EQ(Worker.Asked.first().Buttons, (QList<TBtnType>{btYes, btNo}));
        EXPECT_EQ(Worker.Asked.first().Type, dtError);
        EXPECT_TRUE(Worker.Asked.first().Text.contains(
            QStringLiteral("\r\n/gone.txt\r\n\r\nDo you want to continue with the remaining items")))
            << Worker.Asked.first().Text.toStdString();
        EXPECT_EQ(QFile::exists(Served + QStringLiteral("/later.txt")), !c.LaterDeleted);
        EXPECT_EQ(Worker.Results, c.Results);
        CloseSession();
    }
}
