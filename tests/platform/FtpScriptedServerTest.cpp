// The scripted FTP server the session tests stand on, checked with curl and
// a raw control connection: what it lists, sends, stores and refuses must be
// exactly what the scenario says, or those tests prove nothing.
#include "FtpScriptedServer.h"
#include "platform/ftp/FtpList.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

using TestSupport::TFtpScriptedServer;

struct TCurl
{
    int ExitCode = -1;
    QByteArray Out;
};

TCurl Curl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("curl"),
            QStringList{QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("20")} + args);
    TCurl r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    return r;
}

// A control connection spoken by hand, for replies curl hides.
class TControl
{
public:
    bool Connect(int port)
    {
        FSocket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        return FSocket.waitForConnected(10000) && Reply().startsWith("220");
    }
    // The reply's lines; empty when the server closed the connection.
    QByteArray Send(const QByteArray &command)
    {
        FSocket.write(command + "\r\n");
        FSocket.waitForBytesWritten(10000);
        return Reply();
    }
    QByteArray Reply()
    {
        QByteArray all;
        for (;;) {
            while (!FSocket.canReadLine())
                if (!FSocket.waitForReadyRead(10000))
                    return all;
            const QByteArray line = FSocket.readLine();
            all += line;
            // "123 text" ends a reply; "123-text" continues it.
            if (line.size() >= 4 && line[3] == ' ' && all.left(3) == line.left(3))
                return all;
        }
    }

    // The bytes of a listing as sent, with no line-end conversion on our side.
    QByteArray RawList(const QByteArray &command = "LIST")
    {
        const QByteArray epsv = Send("EPSV");
        const qsizetype bar = epsv.indexOf("(|||");
        if (!epsv.startsWith("229 ") || bar < 0)
            return {};
        const int port = epsv.mid(bar + 4, epsv.indexOf('|', bar + 4) - bar - 4).toInt();
        QTcpSocket data;
        data.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (!data.waitForConnected(10000) || !Send(command).startsWith("150 "))
            return {};
        QByteArray all;
        while (data.state() == QAbstractSocket::ConnectedState && data.waitForReadyRead(10000))
            all += data.readAll();
        all += data.readAll();
        return Reply().startsWith("226 ") ? all : QByteArray();
    }

private:
    QTcpSocket FSocket;
};

// A tree with the names real servers rarely list: a "total" line, a path
// escaping the folder, a name with a line break, a link looping back.
const QByteArray kScenario = R"({
  "user": "probe", "password": "secret",
  "tree": {
    "/": [
      {"line": "total 12"},
      {"name": "a.txt", "data": "hello\n"},
      {"name": "sub", "dir": true},
      {"name": "loop", "link": ".", "line": "lrwxrwxrwx 1 u g 1 Jan  1  2020 loop -> ."},
      {"line": "-rw-r--r-- 1 u g 1 Jan  1  2020 ../x"},
      {"line": "-rw-r--r-- 1 u g 1 Jan  1  2020 a\rb"},
      {"name": "gone.txt", "data": "x"}
    ],
    "/sub": [{"name": "b.bin", "data": "\u0000\u00ff\r\n\u00e9"}]
  },
  "replies": {"RETR gone.txt": "550 No such file"}
})";

class FtpScriptedServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FServer.Start(kScenario)) << FServer.Error().toStdString(); }
    QString Url(const QString &path) const
    {
        return QStringLiteral("ftp://probe:secret@127.0.0.1:") + QString::number(FServer.Port()) + path;
    }
    TFtpScriptedServer FServer;
};

TEST_F(FtpScriptedServerTest, ListSendsTheScenarioLinesVerbatim)
{
    const TCurl r = Curl({Url(QStringLiteral("/"))});
    ASSERT_EQ(r.ExitCode, 0);
    const QList<QByteArray> lines = r.Out.split('\n');
    ASSERT_GE(lines.size(), 7);
    // curl lists in ASCII mode and turns each CR LF into LF; a lone CR stays.
    EXPECT_EQ(lines[0], "total 12");
    EXPECT_EQ(lines[3], "lrwxrwxrwx 1 u g 1 Jan  1  2020 loop -> .");
    EXPECT_EQ(lines[4], "-rw-r--r-- 1 u g 1 Jan  1  2020 ../x");

    // The bytes on the wire, CR inside a name included.
    TControl control;
    ASSERT_TRUE(control.Connect(FServer.Port()));
    control.Send("USER probe");
    ASSERT_TRUE(control.Send("PASS secret").startsWith("230 "));
    const QByteArray raw = control.RawList();
    EXPECT_TRUE(raw.startsWith("total 12\r\n-rw-r--r--    1 ftp      ftp                 6 Jan 01  2020 a.txt\r\n"));
    EXPECT_TRUE(raw.contains("\r\n-rw-r--r-- 1 u g 1 Jan  1  2020 a\rb\r\n"));
    // MLSD is refused unless the scenario offers it.
    EXPECT_TRUE(control.Send("MLSD").startsWith("500 "));
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("LIST")), 2);
    EXPECT_TRUE(FServer.ReceivedCommands().contains(QStringLiteral("PASS <hidden>")));

    // The generated lines read as the entries the scenario names.
    TFTPList list;
    for (const QByteArray &line : lines)
        if (!line.isEmpty())
            list.Lines.append(line);
    list.ParseLines();
    QList<QByteArray> names;
    for (qsizetype i = 0; i < list.Count(); ++i)
        names.append(list.Item(i).FileName);
    EXPECT_TRUE(names.contains("a.txt"));
    EXPECT_TRUE(names.contains("sub"));
    EXPECT_TRUE(names.contains("../x"));
}

TEST_F(FtpScriptedServerTest, TransfersAreBinaryThroughEpsvAndPasv)
{
    const QByteArray expected("\x00\xff\r\n\xe9", 5);
    for (const QString &mode : {QStringLiteral("--epsv"), QStringLiteral("--disable-epsv")}) {
        SCOPED_TRACE(mode.toStdString());
        const TCurl r = Curl({mode, Url(QStringLiteral("/sub/b.bin"))});
        ASSERT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Out, expected);
        // Through the looping link the same folder is reached.
        const TCurl viaLoop = Curl({mode, Url(QStringLiteral("/loop/loop/sub/b.bin"))});
        ASSERT_EQ(viaLoop.ExitCode, 0);
        EXPECT_EQ(viaLoop.Out, expected);
    }
    // A path in the command itself goes through the link too.
    const TCurl noCwd =
        Curl({QStringLiteral("--ftp-method"), QStringLiteral("nocwd"), Url(QStringLiteral("/loop/sub/b.bin"))});
    ASSERT_EQ(noCwd.ExitCode, 0);
    EXPECT_EQ(noCwd.Out, expected);
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("RETR loop/sub/b.bin")), 1);
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("EPSV")), 3);
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("PASV")), 2);

    // An upload is kept, and served back byte for byte.
    QTemporaryDir dir;
    QByteArray payload;
    for (int i = 0; i < 300000; ++i)
        payload.append(char(i * 7));
    const QString local = dir.filePath(QStringLiteral("up.bin"));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(payload);
    f.close();
    ASSERT_EQ(Curl({QStringLiteral("-T"), local, Url(QStringLiteral("/sub/up.bin"))}).ExitCode, 0);
    const TCurl back = Curl({Url(QStringLiteral("/sub/up.bin"))});
    ASSERT_EQ(back.ExitCode, 0);
    EXPECT_EQ(back.Out, payload);
    EXPECT_TRUE(Curl({Url(QStringLiteral("/sub/"))}).Out.contains("300000 Jan 01  2020 up.bin"));
}

TEST_F(FtpScriptedServerTest, ScriptedReplyReplacesTheCommand)
{
    const TCurl r = Curl({Url(QStringLiteral("/gone.txt"))});
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("RETR")), 1);
    // Another file is not touched by it.
    EXPECT_EQ(Curl({Url(QStringLiteral("/a.txt"))}).Out, "hello\n");
}

TEST(FtpScriptedServer, LoginSystFeatAndFolders)
{
    struct TRow
    {
        const char *What;
        QByteArray Scenario;
        QList<QPair<QByteArray, QByteArray>> Dialogue; // command, reply start
    };
    const QList<TRow> rows = {
        {"defaults",
         R"({"user": "u", "password": "p"})",
         {{"USER u", "331 "},
          {"PASS wrong", "530 "},
          {"USER u", "331 "},
          {"PASS p", "230 "},
          {"SYST", "215 UNIX"},
          {"FEAT", "211-Features:\r\n EPSV\r\n PASV\r\n SIZE\r\n211 End\r\n"},
          {"MLSD", "500 "},
          {"PWD", "257 \"/\""}}},
        {"refused SYST, MLSD offered",
         R"({"syst": "500 Unknown command", "mlsd": true,
             "tree": {"/": [{"name": "loop", "link": "."}, {"name": "d", "dir": true}]}})",
         {{"USER anyone", "331 "},
          {"PASS any", "230 "},
          {"SYST", "500 Unknown command\r\n"},
          {"FEAT", "211-Features:\r\n EPSV\r\n PASV\r\n SIZE\r\n MLSD\r\n211 End\r\n"},
          {"CWD loop", "250 "},
          {"PWD", "257 \"/\""},
          {"CWD d", "250 "},
          {"PWD", "257 \"/d\""},
          {"CWD nowhere", "550 "},
          {"CDUP", "250 "},
          {"PWD", "257 \"/\""}}},
        {"FEAT lines and a multi-line reply",
         R"({"feat": [" MLST type*;size*;"], "replies": {"NOOP": ["200-one", "200 two"]}})",
         {{"FEAT", "211-Features:\r\n MLST type*;size*;\r\n211 End\r\n"},
          {"USER a", "331 "},
          {"PASS b", "230 "},
          {"NOOP", "200-one\r\n200 two\r\n"}}},
        {"links kept in the path",
         R"({"links_in_path": true,
             "tree": {"/": [{"name": "loop", "link": "."}, {"name": "d", "dir": true}]}})",
         {{"USER anyone", "331 "},
          {"PASS any", "230 "},
          {"CWD loop", "250 "},
          {"CWD loop/d", "250 "},
          {"PWD", "257 \"/loop/loop/d\""},
          {"CDUP", "250 "},
          {"PWD", "257 \"/loop/loop\""},
          {"CWD /loop/nowhere", "550 "},
          {"SIZE d", "550 "}}},
        {"refused FEAT", R"({"feat": "500 Unknown command"})", {{"FEAT", "500 Unknown command\r\n"}}},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.What);
        TFtpScriptedServer server;
        ASSERT_TRUE(server.Start(row.Scenario)) << server.Error().toStdString();
        TControl control;
        ASSERT_TRUE(control.Connect(server.Port()));
        for (const auto &[command, reply] : row.Dialogue) {
            SCOPED_TRACE(command.constData());
            EXPECT_TRUE(control.Send(command).startsWith(reply));
        }
    }
}

TEST(FtpScriptedServer, MlsdLinesGeneratedOrVerbatim)
{
    TFtpScriptedServer server;
    ASSERT_TRUE(server.Start(R"({"mlsd": true, "tree": {"/": [
        {"name": "f.txt", "data": "abc"},
        {"name": "d", "dir": true},
        {"line": "ignored by MLSD", "mlsd": "type=OS.unix=slink:/;perm=r; up"}]}})"));
    TControl control;
    ASSERT_TRUE(control.Connect(server.Port()));
    control.Send("USER a");
    ASSERT_TRUE(control.Send("PASS b").startsWith("230 "));
    TFTPList list;
    for (const QByteArray &line : control.RawList("MLSD").split('\n'))
        if (!line.isEmpty())
            list.Lines.append(line.chopped(1));
    list.ParseMLSDLines();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0).FileName, "f.txt");
    EXPECT_EQ(list.Item(0).FileSize, 3);
    EXPECT_FALSE(list.Item(0).Directory);
    EXPECT_EQ(list.Item(1).FileName, "d");
    EXPECT_TRUE(list.Item(1).Directory);
    EXPECT_EQ(list.Item(2).FileName, "up");
    EXPECT_EQ(list.Item(2).Permission, "lr");
    EXPECT_EQ(server.CountCommand(QStringLiteral("MLSD")), 1);
}

TEST(FtpScriptedServer, DropAfterClosesTheFirstConnectionOnly)
{
    TFtpScriptedServer server;
    ASSERT_TRUE(server.Start(R"({"drop_after": 3})"));
    {
        TControl first;
        ASSERT_TRUE(first.Connect(server.Port()));
        EXPECT_TRUE(first.Send("USER a").startsWith("331 "));
        EXPECT_TRUE(first.Send("PASS b").startsWith("230 "));
        EXPECT_TRUE(first.Send("NOOP").isEmpty());
    }
    TControl second;
    ASSERT_TRUE(second.Connect(server.Port()));
    EXPECT_TRUE(second.Send("USER a").startsWith("331 "));
    EXPECT_TRUE(second.Send("PASS b").startsWith("230 "));
    EXPECT_TRUE(second.Send("NOOP").startsWith("200 "));
    EXPECT_TRUE(second.Send("NOOP").startsWith("200 "));
    EXPECT_EQ(server.CountCommand(QStringLiteral("NOOP")), 3);
}

} // namespace
