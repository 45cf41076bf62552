// Transfers against our scripted server, for listings a real server would
// not send: hostile names, a link back to its own folder, a tree deeper than
// any real one.
#include "FTPTransfersFixture.h"

#include "FtpScriptedServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace FTPTransfersTest;

namespace {

// A LIST line as a Unix server writes it; the name stands as given.
QString FileLine(const QString &Name, int Size = 4)
{
    return QStringLiteral("-rw-r--r--    1 ftp      ftp      %1 Jan 01  2020 ").arg(Size, 12) + Name;
}
QString FolderLine(const QString &Name)
{
    return QStringLiteral("drwxr-xr-x    2 ftp      ftp          4096 Jan 01  2020 ") + Name;
}

QJsonObject File(const QString &Name, const QString &Data, const QString &Line = {})
{
    QJsonObject e{{QStringLiteral("name"), Name}, {QStringLiteral("data"), Data}};
    if (!Line.isEmpty())
        e.insert(QStringLiteral("line"), Line);
    return e;
}
QJsonObject Folder(const QString &Name, const QString &Line = {})
{
    QJsonObject e{{QStringLiteral("name"), Name}, {QStringLiteral("dir"), true}};
    if (!Line.isEmpty())
        e.insert(QStringLiteral("line"), Line);
    return e;
}

QByteArray Scenario(const QJsonObject &Tree)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("user"), QStringLiteral("probe")},
                                     {QStringLiteral("password"), QStringLiteral("secret")},
                                     {QStringLiteral("tree"), Tree}})
        .toJson(QJsonDocument::Compact);
}

// The names a hostile server lists, each also served as a file or folder
// under that name, so nothing but the session's own check keeps it away.
QJsonArray HostileEntries()
{
    return {File(QStringLiteral("../x"), QStringLiteral("xxxx"), FileLine(QStringLiteral("../x"))),
            File(QStringLiteral("a/b"), QStringLiteral("bbbb"), FileLine(QStringLiteral("a/b"))),
            File(QStringLiteral("evil\rDELE ok.txt"), QStringLiteral("eeee"),
                 FileLine(QStringLiteral("evil\rDELE ok.txt"))),
            File(QStringLiteral("back\\slash"), QStringLiteral("ssss"), FileLine(QStringLiteral("back\\slash"))),
            Folder(QStringLiteral("../up"), FolderLine(QStringLiteral("../up"))),
            File(QStringLiteral("ok.txt"), QStringLiteral("fine"))};
}

// The commands on the wire that carry a hostile name (or a part of one a
// parser could have cut out).
QStringList HostileCommands(const QStringList &Wire)
{
    static const QStringList markers{QStringLiteral("../"), QStringLiteral("a/b"), QStringLiteral("evil"),
                                     QStringLiteral("back\\"), QStringLiteral("DELE ok.txt\r")};
    QStringList found;
    for (const QString &line : Wire)
        for (const QString &m : markers)
            if (line.contains(m))
                found << line;
    return found;
}

} // namespace

class TFtpTransfersScripted : public TFtpTransfers
{
protected:
    TestSupport::TFtpScriptedServer Scripted;

    void StartScripted(const QJsonObject &Tree)
    {
        ASSERT_TRUE(Scripted.Start(Scenario(Tree))) << Scripted.Error().toStdString();
    }
    // Every path below the work folder but the destination and the session's
    // own files: what a download must never touch.
    QStringList OutsideLocal()
    {
        QStringList outside;
        for (const QString &p : TreeOf(Work.path()))
            if (!p.startsWith(QStringLiteral("local")))
                outside << p;
        return outside;
    }
};

TEST_F(TFtpTransfersScripted, HostileNamesInAFolderWriteNothingOutsideAndNeverReachTheWire)
{
    StartScripted(
        {{QStringLiteral("/"), QJsonArray{Folder(QStringLiteral("h"))}}, {QStringLiteral("/h"), HostileEntries()}});
    OpenSessionOn(Scripted.Port(), QStringLiteral("/"));
    const QStringList before = OutsideLocal();
    Scripted.ClearLog();

    Download(IndexesOf({"h"}));

    EXPECT_EQ(TreeOf(Local), (QStringList{QStringLiteral("h"), QStringLiteral("h/ok.txt")}));
    EXPECT_EQ(ReadFile(Local + QStringLiteral("/h/ok.txt")), "fine");
    EXPECT_EQ(OutsideLocal(), before);
    EXPECT_TRUE(Worker.Escaped.isEmpty()) << Worker.Escaped.join(u',').toStdString();
    EXPECT_EQ(Worker.Requested, QStringList{QStringLiteral("h/ok.txt")});
    EXPECT_EQ(HostileCommands(Scripted.ReceivedCommands()), QStringList());
    EXPECT_EQ(Scripted.CountCommand(QStringLiteral("RETR")), 1);
    // Each refusal is logged, and the worker hears of them once, at the end.
    const QStringList log = FTPLogSnapshot(&Log);
    EXPECT_GE(std::count_if(log.begin(), log.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("The server listed a name")); }),
              4);
    EXPECT_EQ(Worker.Results, QList<int64_t>{-11});
    EXPECT_TRUE(Worker.Asked.isEmpty());
}

TEST_F(TFtpTransfersScripted, HostileNamesSelectedAtTheTopAreRefusedWithTheQuestion)
{
    StartScripted({{QStringLiteral("/"), HostileEntries()}});
    OpenSessionOn(Scripted.Port(), QStringLiteral("/"));
    Worker.DefaultAnswer = dmmrYes;
    Scripted.ClearLog();

    Download(AllIndexes());

    EXPECT_EQ(TreeOf(Local), QStringList{QStringLiteral("ok.txt")});
    EXPECT_TRUE(Worker.Escaped.isEmpty());
    EXPECT_EQ(HostileCommands(Scripted.ReceivedCommands()), QStringList());
    ASSERT_FALSE(Worker.Asked.isEmpty());
    for (const TQuestion &q : Worker.Asked) {
        EXPECT_TRUE(q.Text.startsWith(QStringLiteral("The server listed a name"))) << q.Text.toStdString();
        // The name is shown, its control characters made visible.
        EXPECT_FALSE(q.Text.contains(u'\r' + QStringLiteral("DELE")));
    }
}

TEST_F(TFtpTransfersScripted, HostileNamesInADeletedTreeAreNeverSent)
{
    StartScripted(
        {{QStringLiteral("/"), QJsonArray{Folder(QStringLiteral("h"))}}, {QStringLiteral("/h"), HostileEntries()}});
    OpenSessionOn(Scripted.Port(), QStringLiteral("/"));
    T7zBatchList batch{new T7zBatchItem};
    batch[0]->PackedPath = QStringLiteral("/h");
    batch[0]->FileName = QStringLiteral("h");
    batch[0]->IsFolder = true;
    Worker.DefaultAnswer = dmmrYes;
    Scripted.ClearLog();

    try {
        Session->DeleteItems(nullptr, 1, batch);
    } catch (const std::exception &) {
        // The folder cannot be emptied: a refusal the worker reports.
    }
    qDeleteAll(batch);

    const QStringList wire = Scripted.ReceivedCommands();
    EXPECT_TRUE(wire.contains(QStringLiteral("DELE ok.txt"))) << wire.join(u'\n').toStdString();
    EXPECT_EQ(HostileCommands(wire), QStringList());
}

// The server resolves "loop" back to its own folder, as PWD then shows: the
// walk sees the folder among its own ancestors and leaves it out at once.
TEST_F(TFtpTransfersScripted, ALinkBackToItsOwnFolderIsLeftOutWithAnError)
{
    QJsonObject loop = Folder(QStringLiteral("loop"));
    loop.insert(QStringLiteral("link"), QStringLiteral("."));
    StartScripted({{QStringLiteral("/"), QJsonArray{Folder(QStringLiteral("t"))}},
                   {QStringLiteral("/t"), QJsonArray{File(QStringLiteral("f.txt"), QStringLiteral("ffff")), loop}}});
    OpenSessionOn(Scripted.Port(), QStringLiteral("/"));
    Scripted.ClearLog();

    Download(IndexesOf({"t"}));

    EXPECT_EQ(TreeOf(Local), (QStringList{QStringLiteral("t"), QStringLiteral("t/f.txt")}));
    EXPECT_LE(Scripted.CountCommand(QStringLiteral("LIST")), 2);
    EXPECT_EQ(Worker.Results, QList<int64_t>{-11});
    const QStringList log = FTPLogSnapshot(&Log);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("This folder contains itself"));
    })) << log.join(u'\n').toStdString();
}

// A real tree deeper than the walk goes: what lies below the limit is left
// out with an error, what lies above it is downloaded.
TEST_F(TFtpTransfersScripted, ATreeDeeperThanTheLimitEndsWithAnError)
{
    QJsonObject tree;
    QString path = QStringLiteral("/");
    for (int level = 1; level <= 70; ++level) {
        const QString name = QStringLiteral("d%1").arg(level);
        tree.insert(path, QJsonArray{File(QStringLiteral("f.txt"), QStringLiteral("ffff")), Folder(name)});
        path = (path == QStringLiteral("/") ? path : path + u'/') + name;
    }
    StartScripted(tree);
    OpenSessionOn(Scripted.Port(), QStringLiteral("/"));

    Download(IndexesOf({"d1"}));

    int deepest = 0;
    for (const QString &p : TreeOf(Local))
        deepest = std::max<int>(deepest, int(p.count(u'/')));
    EXPECT_EQ(deepest, 64); // d1/.../d64/f.txt
    EXPECT_EQ(Worker.Results, QList<int64_t>{-11});
    const QStringList log = FTPLogSnapshot(&Log);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("The folder tree is too deep"));
    }));
}

TEST_F(TFtpTransfersScripted, AHostileNameIsNeverRenamed)
{
    StartScripted({{QStringLiteral("/"), HostileEntries()}});
    OpenSessionOn(Scripted.Port(), QStringLiteral("/"));
    T7zBatchList batch(Session->GetNumberOfItems(), nullptr);
    for (qsizetype i = 0; i < batch.size(); ++i) {
        batch[i] = new T7zBatchItem;
        batch[i]->PackedPath = QStringLiteral("renamed%1").arg(i);
    }
    Worker.DefaultAnswer = dmmrOK;
    Scripted.ClearLog();

    Session->RenameItem(nullptr, uint32_t(batch.size()), batch);
    qDeleteAll(batch);

    const QStringList wire = Scripted.ReceivedCommands();
    EXPECT_EQ(Scripted.CountCommand(QStringLiteral("RNFR")), 1) << wire.join(u'\n').toStdString();
    EXPECT_TRUE(wire.contains(QStringLiteral("RNFR ok.txt")));
    EXPECT_EQ(HostileCommands(wire), QStringList());
    EXPECT_EQ(Worker.Asked.size(), batch.size() - 1);
}
