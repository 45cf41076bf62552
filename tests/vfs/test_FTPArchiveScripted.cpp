// The session against our scripted server, for replies real servers rarely
// send: a refused SYST, FEAT with MLSD alone or only MLST, a reply that is
// not UTF-8, and verbatim LIST lines (a "total" line a mask reads, links with
// and without a target, two listing styles in one folder).
#include "vfs/ftp/uFTPArchive.h"

#include "FtpScriptedServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The session's server type is its own; the probe reads it.
class TProbeSession : public TFTPInArchive
{
public:
    // The derived class has access to FFTPType, so the tests can read it without a public accessor
    // in the session.
    QString ServerType() const { return FFTPType; }
};

// Scenario strings are bytes, one character per byte.
QString Bytes(const QByteArray &b)
{
    // Latin-1 maps each byte to the character with the same number, so \xe9 becomes U+00E9.
    // Reading the bytes as UTF-8 would replace such a byte and lose it before it reached the
    // server.
    return QString::fromLatin1(b);
}

// An entry given as a whole listing line, in contrast to the name and data entries, which leave
// the line's format to the server.
QJsonObject Line(const QByteArray &line)
{
    return QJsonObject{{QStringLiteral("line"), Bytes(line)}};
}

// Everything but the type letters and the name is fixed, so two such lines differ in nothing else
// that could sway the parser.
QByteArray UnixLine(const QByteArray &name, bool dir = false)
{
    return (dir ? QByteArray("drwxr-xr-x") : QByteArray("-rw-r--r--")) +
           "   1 ftp      ftp          4096 Jan 01  2020 " + name;
}

QByteArray DosLine(const QByteArray &name)
{
    return "01-02-20  10:00AM                 1234 " + name;
}

// Runs each test with its own temporary folder for cache files. Open may be called repeatedly
// within one test, each time with a new server run and a new session.
class FtpScriptedSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FOldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", FTemp.path().toLocal8Bit());
    }

    void TearDown() override
    {
        FSession.Reset();
        if (FOldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FOldTmp);
    }

    // A session logged in to a scripted server with the scenario.
    TProbeSession &Open(QJsonObject scenario)
    {
        // The old session goes first, while its server and log still exist. References from an
        // earlier Open become invalid here, so loops take a new one in each round.
        FSession.Reset();
        FServer.Stop();
        FLog.clear();
        // The scenario's login is set here, replacing any the caller put in, and has to match the
        // user name and password given to rec below.
        scenario.insert(QStringLiteral("user"), QStringLiteral("probe"));
        scenario.insert(QStringLiteral("password"), QStringLiteral("secret"));
        EXPECT_TRUE(FServer.Start(QJsonDocument(scenario).toJson())) << FServer.Error().toStdString();
        FSession = T7zRef<TProbeSession>(new TProbeSession());
        TFTPSettings rec;
        rec.TargetHost = QStringLiteral("127.0.0.1");
        rec.TargetPort = QString::number(FServer.Port());
        rec.UserName = QStringLiteral("probe");
        rec.Password = QStringLiteral("secret");
        rec.Timeout = 10000;
        rec.PassiveMode = true;
        EXPECT_TRUE(FSession->OpenFTP(rec, FLog));
        return *FSession.Get();
    }

    // Makes the entries the content of "/", the one folder these scenarios describe.
    static QJsonObject Tree(const QJsonArray &root) { return QJsonObject{{QStringLiteral("/"), root}}; }

    // Left in the session's order, unlike the sorted lists of the other session tests:
    // LinkTargetsDecideFileOrFolder uses a position in this list as the item index.
    QStringList Names(TFTPInArchive &s)
    {
        QStringList names;
        for (uint32_t i = 0; i < s.GetNumberOfItems(); ++i)
            names << s.GetItemName(i);
        return names;
    }

    QTemporaryDir FTemp;
    QByteArray FOldTmp;
    TestSupport::TFtpScriptedServer FServer;
    T7zRef<TProbeSession> FSession;
    QStringList FLog;
};

} // namespace

TEST_F(FtpScriptedSessionTest, ServerTypeFromSyst)
{
    // A refused SYST must leave the type empty, not store the error reply. An accepted reply is
    // kept whole, code included.
    const struct
    {
        const char *reply, *type;
    } rows[] = {{"500 Unknown command", ""},
                {"215 UNIX Type: L8", "215 UNIX Type: L8"},
                {"215 Windows_NT", "215 Windows_NT"},
                {"215 UNIX \xe9t\xe9", "215 UNIX \xc3\xa9t\xc3\xa9"}}; // not UTF-8: shown byte for byte
    for (const auto &r : rows) {
        SCOPED_TRACE(r.reply);
        TProbeSession &s = Open({{QStringLiteral("syst"), Bytes(r.reply)}});
        // The lone byte E9 is invalid UTF-8 and has to be read as U+00E9, which the expected text
        // spells as the UTF-8 pair C3 A9.
        EXPECT_EQ(s.ServerType(), QString::fromUtf8(r.type));
        if (QByteArray(r.reply).contains('\xe9')) {
            // The log shows the reply as the server sent it, byte for byte.
            bool logged = false;
            // Lines from the server start with '<'. The end alone is compared, so whatever stands
            // between the mark and the reply does not matter.
            for (const QString &l : FTPLogSnapshot(&FLog))
                logged = logged || (l.startsWith(u'<') && l.endsWith(QString::fromUtf8(r.type)));
            EXPECT_TRUE(logged) << FTPLogSnapshot(&FLog).join('\n').toStdString();
        }
    }
}

TEST_F(FtpScriptedSessionTest, FeatDecidesBetweenMlsdAndList)
{
    const QJsonArray tree{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("a.txt")}, {QStringLiteral("data"), QStringLiteral("abc")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("sub")}, {QStringLiteral("dir"), true}}};
    // The feature must match as a whole word after trimming, in any case: " mlsd " counts,
    // "MLSD-EXT" does not, and MLST alone is not enough. A string in place of the array is a
    // complete reply, here a refusal, which must lead to LIST.
    const struct
    {
        QJsonValue feat;
        bool mlsd;
    } rows[] = {
        {QJsonArray{QStringLiteral(" EPSV"), QStringLiteral(" MLSD"), QStringLiteral(" SIZE")}, true},
        {QJsonArray{QStringLiteral(" mlsd ")}, true},
        {QJsonArray{QStringLiteral(" MLST type*;size*;modify*;"), QStringLiteral(" SIZE")}, false},
        {QJsonArray{QStringLiteral(" MLSD-EXT")}, false},
        {QStringLiteral("500 FEAT not understood"), false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(QJsonDocument(QJsonObject{{QStringLiteral("feat"), r.feat}}).toJson().toStdString());
        // The "mlsd" setting is the same in each row, so the choice can depend on nothing but the
        // FEAT reply.
        TProbeSession &s = Open(
            {{QStringLiteral("feat"), r.feat}, {QStringLiteral("mlsd"), true}, {QStringLiteral("tree"), Tree(tree)}});
        EXPECT_EQ(s.Client()->UseMLSDList, r.mlsd);
        QString folder;
        ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
        // The expected counts are absolute, which works because Open restarts the server for each
        // row and its counts begin again.
        EXPECT_EQ(FServer.CountCommand(QStringLiteral("MLSD")), r.mlsd ? 1 : 0);
        EXPECT_EQ(FServer.CountCommand(QStringLiteral("LIST")), r.mlsd ? 0 : 1);
        // MLSD entries have no mask: the vote keeps them all.
        EXPECT_EQ(Names(s), QStringList({QStringLiteral("a.txt"), QStringLiteral("sub")}));
        // The cache file says which parser reads it back.
        const QStringList files = QDir(FTemp.path()).entryList({QStringLiteral("TL*")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.first().startsWith(r.mlsd ? QStringLiteral("TLM") : QStringLiteral("TLF")));
        // Reads the cache file back. The names must survive the round trip, and the sum of both
        // commands stays at 1 because the server is not asked again.
        ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
        EXPECT_EQ(Names(s), QStringList({QStringLiteral("a.txt"), QStringLiteral("sub")}));
        EXPECT_EQ(FServer.CountCommand(QStringLiteral("MLSD")) + FServer.CountCommand(QStringLiteral("LIST")), 1);
        // Deletes this row's cache file; left behind, it would make the next row find two files
        // instead of one.
        s.Close();
    }
}

TEST_F(FtpScriptedSessionTest, TotalLineIsDroppedOnlyOnUnixServers)
{
    // A "total" line one of the masks reads as an entry.
    const QJsonArray tree{Line("total-----   1 ftp      ftp          4096 Jan 01  2020 phantom"),
                          Line(UnixLine("kept.txt"))};
    // The same two lines are sent in each row, so the SYST reply alone decides. An unknown server
    // type counts as not Unix, and the line is then kept as an entry named "phantom".
    const struct
    {
        const char *syst;
        bool dropped;
    } rows[] = {{"215 UNIX Type: L8", true}, {"215 Windows_NT", false}, {"500 Unknown command", false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.syst);
        TProbeSession &s =
            Open({{QStringLiteral("syst"), QString::fromLatin1(r.syst)}, {QStringLiteral("tree"), Tree(tree)}});
        QString folder;
        ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
        const QStringList names = Names(s);
        // Guards the check after it: a listing that failed to parse would also lack "phantom" and
        // look like a correct drop.
        EXPECT_TRUE(names.contains(QStringLiteral("kept.txt")));
        EXPECT_EQ(names.contains(QStringLiteral("phantom")), !r.dropped) << names.join(' ').toStdString();
    }
}

TEST_F(FtpScriptedSessionTest, LinkTargetsDecideFileOrFolder)
{
    // Kept in a variable because the same bytes go to the server and to the parser run on its own
    // below; the two results can then be compared.
    const QByteArray plain = "lrwxrwxrwx   1 ftp      ftp            10 Jan 01  2020 plainlink";
    const QJsonArray tree{
        Line("lrwxrwxrwx   1 ftp      ftp            10 Jan 01  2020 readme -> docs/ReadMe.md"),
        Line("lrwxrwxrwx   1 ftp      ftp            10 Jan 01  2020 docs -> /usr/share/doc"),
        Line("Lrwxrwxrwx   1 ftp      ftp            10 Jan 01  2020 pkg -> ../pool/pkg-1.0.TAR.GZ"),
        Line("lrwxrwxrwx   1 ftp      ftp            10 Jan 01  2020 site -> www/index.html"),
        Line(plain),
    };
    TProbeSession &s = Open({{QStringLiteral("tree"), Tree(tree)}});
    QString folder;
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));

    // Without a target the flag stays what the parser gave.
    TFTPList parser;
    // The test does not fix whether a link without a target is a file or a folder. It asks the
    // parser directly and expects the session to leave that answer alone.
    parser.Lines = {plain};
    ASSERT_TRUE(parser.ParseLines());
    ASSERT_EQ(parser.Count(), 1);

    // The targets exist nowhere, so their text must decide: "/usr/share/doc" gives a folder, while
    // "ReadMe.md", "pkg-1.0.TAR.GZ" and "index.html" give files whatever their letter case. The
    // capital L in the pkg line must not matter either.
    const struct
    {
        const char *name;
        bool folder;
    } rows[] = {{"readme", false}, {"docs", true}, {"pkg", false}, {"site", false}};
    const QStringList names = Names(s);
    for (const auto &r : rows) {
        // Valid as an item index because Names keeps the session's order.
        const qsizetype i = names.indexOf(QString::fromLatin1(r.name));
        ASSERT_GE(i, 0) << r.name << " in " << names.join(' ').toStdString();
        EXPECT_EQ(s.GetItemIsFolder(uint32_t(i)), r.folder) << r.name;
    }
    const qsizetype p = names.indexOf(QStringLiteral("plainlink"));
    ASSERT_GE(p, 0);
    EXPECT_EQ(s.GetItemIsFolder(uint32_t(p)), parser.Item(0).Directory);
}

TEST_F(FtpScriptedSessionTest, MaskVoteKeepsTheMajorityStyle)
{
    // With 40 against 2 the larger group wins wherever it stands. With 5 against 5 the style of
    // the first lines wins, so the same ten lines give "unix" or "dos" depending on dosFirst.
    const struct
    {
        int unixLines, dosLines;
        bool dosFirst;
        const char *kept; // "unix" or "dos"
    } rows[] = {{40, 2, false, "unix"},
                {40, 2, true, "unix"},
                {2, 40, false, "dos"},
                {5, 5, false, "unix"},
                {5, 5, true, "dos"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.unixLines << " unix, " << r.dosLines << " dos, dos first " << r.dosFirst);
        // Names start with "u" or "d" after their style, so the surviving entries show which lines
        // were kept.
        QJsonArray unixPart, dosPart;
        for (int i = 0; i < r.unixLines; ++i)
            unixPart << Line(UnixLine("u" + QByteArray::number(i) + ".txt"));
        for (int i = 0; i < r.dosLines; ++i)
            dosPart << Line(DosLine("d" + QByteArray::number(i) + ".txt"));
        QJsonArray tree = r.dosFirst ? dosPart : unixPart;
        for (const QJsonValue &v : r.dosFirst ? unixPart : dosPart)
            tree << v;
        TProbeSession &s = Open({{QStringLiteral("tree"), Tree(tree)}});
        QString folder;
        ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
        const bool keepUnix = QByteArray(r.kept) == "unix";
        // The losing style must vanish entirely: for 40 and 2 the result is 40 items, not 42.
        ASSERT_EQ(int(s.GetNumberOfItems()), keepUnix ? r.unixLines : r.dosLines);
        for (const QString &n : Names(s))
            EXPECT_TRUE(n.startsWith(keepUnix ? u'u' : u'd')) << n.toStdString();
    }
}

TEST_F(FtpScriptedSessionTest, ControlCharactersInAPathAreNeverSent)
{
    TProbeSession &s = Open({{QStringLiteral("tree"), Tree({Line(UnixLine("a.txt"))})}});
    QString folder;
    // CR LF ends a command on an FTP control connection, so the rest of such a path would reach
    // the server as a DELE command of its own. The rows cover the encoded pair, the raw pair and
    // an encoded line feed alone, so the check has to look at the decoded path.
    for (const char *path : {"/x%0D%0ADELE%20a.txt", "/x\r\nDELE a.txt", "/x%0ADELE a.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(s.FTPListPath(QString::fromLatin1(path), folder), EFTPError);
    }
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("DELE")), 0);
    // The three refusals must leave the session usable, with a.txt still on the server.
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("a.txt")}));
}
