// The FTP session against a real server: login accepted and refused with
// its log lines (the password never in them), the login question, the
// reconnect question once per operation, the existence tests, the stream
// transfers, names that are not UTF-8, the log written from two threads,
// and FTPS certificates the user accepts or refuses.
#include "test_FTPArchiveFixture.h"

#include "vfs/uBaseNonWinFS.h"

#include <QBuffer>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ftptest;

namespace {

const QString kStampRe = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d : )");

// The pattern is a regular expression and must cover a whole line, since the anchors are added
// here: "LOGIN SUCCEEDED" without the stamp in front finds nothing. An empty log answers false.
bool LogHas(const QStringList &log, const QString &pattern)
{
    const QRegularExpression re(QStringLiteral("^") + pattern + QStringLiteral("$"));
    for (const QString &l : log)
        if (re.match(l).hasMatch())
            return true;
    return false;
}

// A plain, case-sensitive search for a piece of text anywhere in a line. The tests use it to prove
// absence, where a whole-line match would be too weak.
bool LogMentions(const QStringList &log, const QString &text)
{
    for (const QString &l : log)
        if (l.contains(text))
            return true;
    return false;
}

} // namespace

TEST(FTPArchiveText, ConversionsAndPathDelimiter)
{
    EXPECT_EQ(ConvertUTF8ToWideStr("/pub/d\xc3\xa9j\xc3\xa0"), QString::fromUtf8("/pub/d\xc3\xa9j\xc3\xa0"));
    // Not UTF-8: shown byte for byte, and sent back as the same bytes.
    const QString shown = ConvertUTF8ToWideStr("/pub/na\xefve\xff/\xe6\x97\xa5");
    // The fallback works byte by byte, not on the whole string: \xef before "v" and the lone \xff
    // become U+00EF and U+00FF, while the well-formed \xe6\x97\xa5 beside them still decodes to
    // U+65E5.
    EXPECT_EQ(shown, QStringLiteral("/pub/na\u00efve\u00ff/\u65e5"));
    EXPECT_EQ(ConvertWideStrToUTF8(shown), QByteArray("/pub/na\xefve\xff/\xe6\x97\xa5"));
    // Both characters lie above U+00FF and cannot stand for a single raw byte, so each goes out as
    // its three UTF-8 bytes.
    EXPECT_EQ(ConvertWideStrToUTF8(QStringLiteral("/x/\u65e5\u672c")), QByteArray("/x/\xe6\x97\xa5\xe6\x9c\xac"));

    const struct
    {
        // An empty path becomes the root, a delimiter already there is not doubled, and a leading
        // blank is dropped while one inside a name stays.
        const char *in, *out;
    } rows[] = {{"", "/"}, {"/", "/"}, {"/pub", "/pub/"}, {"/pub/", "/pub/"}, {" /pub/", "/pub/"}, {"a b", "a b/"}};
    for (const auto &r : rows)
        EXPECT_EQ(AddEndPathDelimiter(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

TEST_F(FtpSessionTest, BlankHostIsRefusedBeforeAnyConnection)
{
    // Blanks alone count as no host, just like the empty string.
    for (const char *host : {"", "   "}) {
        TFTPInArchive &s = NewSession();
        TFTPSettings rec;
        rec.TargetHost = QString::fromLatin1(host);
        try {
            s.OpenFTP(rec, FLog);
            ADD_FAILURE() << "no exception for host '" << host << "'";
        } catch (const EFTPError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("No server specified"));
        }
        // The refusal comes before the log's opening line is written and before a client is
        // created, so neither leaves a trace.
        EXPECT_TRUE(FLog.isEmpty());
        EXPECT_EQ(s.Client(), nullptr);
    }
}

TEST_F(FtpSessionTest, LoginLogsInThePartsFormAndHidesThePassword)
{
    StartServer();
    TFTPInArchive &s = Open();
    ASSERT_NE(s.Client(), nullptr);
    const QString who = QStringLiteral("probe@127.0.0.1 ");
    const QStringList log = FTPLogSnapshot(&FLog);
    ASSERT_FALSE(log.isEmpty());
    // The opening line has no stamp, so it is compared as it stands.
    EXPECT_EQ(log.first(), QStringLiteral("BEGIN TL FTP LOG:"));
    EXPECT_TRUE(LogHas(log, kStampRe + QStringLiteral("LOGIN attempt on 127\\.0\\.0\\.1")))
        << log.join('\n').toStdString();
    // ">" marks what was sent and "<" what the server answered; both are followed by user@host and
    // the stamp.
    EXPECT_TRUE(LogHas(log, QStringLiteral(">") + who + kStampRe + QStringLiteral("USER probe")));
    EXPECT_TRUE(LogHas(log, QStringLiteral(">") + who + kStampRe + QStringLiteral("PASS <hidden>")));
    EXPECT_TRUE(LogHas(log, QStringLiteral("<") + who + kStampRe + QStringLiteral("230 .*")));
    EXPECT_TRUE(LogHas(log, kStampRe + QStringLiteral("LOGIN SUCCEEDED")));
    // The whole log is searched, not just the PASS line, so the password showing up in any other
    // line fails too.
    EXPECT_FALSE(LogMentions(log, QStringLiteral("secret")));
    EXPECT_EQ(s.FTPCurrentDir(), QStringLiteral("/"));
    // 257 is the reply to PWD: the last thing a login does is ask the server for its folder, and
    // that reply is what remains.
    EXPECT_TRUE(s.GetLastResult().startsWith(QStringLiteral("257")));

    // Close drops the client and clears the last result, so a pointer taken from Client() must not
    // be used after it.
    s.Close();
    EXPECT_EQ(s.Client(), nullptr);
    EXPECT_TRUE(LogHas(FTPLogSnapshot(&FLog), kStampRe + QStringLiteral("LOGOUT from probe@127\\.0\\.0\\.1")));
    EXPECT_EQ(s.GetLastResult(), QString());
}

TEST_F(FtpSessionTest, RefusedLoginRaisesTheReplyAndLogsFailure)
{
    StartServer();
    TFTPInArchive &s = NewSession();
    TFTPSettings rec = Settings();
    // The password itself contains "PASS", so the logged command would hold that word twice.
    rec.Password = QStringLiteral("wrong-PASSword");
    try {
        s.OpenFTP(rec, FLog);
        ADD_FAILURE() << "refused login answered";
    } catch (const EFTPError &e) {
        // The exception carries the server's own reply, code first, instead of a text of the
        // session's.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("530"))) << e.Message().toStdString();
    }
    const QStringList log = FTPLogSnapshot(&FLog);
    EXPECT_TRUE(LogHas(log, kStampRe + QStringLiteral("LOGIN FAILED!"))) << log.join('\n').toStdString();
    // Looks for the part before the inner "PASS": hiding the text only from the last occurrence on
    // would leave "wrong-" readable.
    EXPECT_FALSE(LogMentions(log, QStringLiteral("wrong-")));
    EXPECT_FALSE(LogMentions(log, QStringLiteral("LOGIN SUCCEEDED")));
}

TEST_F(FtpSessionTest, LoginQuestionFillsTheRecordAndReconnectionReusesIt)
{
    StartServer();
    struct Row
    {
        const char *user;
        // One line is the password for the user already named; two lines are the user and then the
        // password. The last row shows that an empty user is filled from the first line.
        const char *answer;
        const char *wantUser;
    } rows[] = {{"probe", "secret", "probe"}, {"probe", "probe\nsecret", "probe"}, {"", "probe\nsecret", "probe"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.answer);
        FLogin = {};
        FLogin.Answer = QString::fromLatin1(r.answer);
        TFTPInArchive &s = NewSession();
        TFTPSettings rec = Settings();
        rec.UserName = QString::fromLatin1(r.user);
        rec.Password.clear();
        // OpenFTP writes the answer back into the caller's record, which is why rec is checked
        // afterwards and not only the login.
        ASSERT_TRUE(s.OpenFTP(rec, FLog));
        EXPECT_EQ(FLogin.Asked, 1);
        EXPECT_EQ(rec.UserName, QString::fromLatin1(r.wantUser));
        EXPECT_EQ(rec.Password, QStringLiteral("secret"));

        // Dropped by the server; the reconnection logs in again unasked.
        FServer.ClearLog();
        // QUIT goes straight through the client, behind the session's back, so the session finds
        // out about the lost connection only at its next operation.
        s.Client()->FTPCommand("QUIT");
        FConfirm = {};
        QString folder;
        EXPECT_TRUE(s.FTPListPath(QString(), folder));
        EXPECT_EQ(FConfirm.Asked, 1);
        // The count is still one: the reconnection uses the name and password from the first
        // answer. The server log was cleared before, so the single USER below belongs to the
        // reconnection.
        EXPECT_EQ(FLogin.Asked, 1);
        EXPECT_EQ(FServer.CountCommand(QStringLiteral("USER probe")), 1);

        // Closing forgets the answer: the next open asks again.
        s.Close();
        // A fresh record is needed here, because rec now holds the password and opening with it
        // would raise no question.
        TFTPSettings again = Settings();
        again.Password.clear();
        EXPECT_TRUE(s.OpenFTP(again, FLog));
        EXPECT_EQ(FLogin.Asked, 2);
    }
}

TEST_F(FtpSessionTest, DeclinedLoginQuestionMakesNoConnection)
{
    StartServer();
    FLogin.Accept = false;
    TFTPInArchive &s = NewSession();
    TFTPSettings rec = Settings();
    rec.Password.clear();
    // Declining is not an error: OpenFTP returns false and throws nothing, unlike a blank host or
    // a refused login.
    EXPECT_FALSE(s.OpenFTP(rec, FLog));
    EXPECT_EQ(FLogin.Asked, 1);
    // The question comes before the log is begun and before the server is contacted, so the log is
    // empty and no USER arrives.
    EXPECT_TRUE(FLog.isEmpty());
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("USER")), 0);

    // Without a question at all the answer is the same.
    TFTPInArchive &t = NewSession();
    // The record's password is still empty, so this session needs an answer and has nobody to ask.
    t.SetPasswordCallback(nullptr, nullptr);
    EXPECT_FALSE(t.OpenFTP(rec, FLog));
    EXPECT_TRUE(FLog.isEmpty());
}

TEST_F(FtpSessionTest, AnyCommandHoldingPassIsLoggedHidden)
{
    StartServer();
    TFTPInArchive &s = Open();
    // The folder's name contains "PASS", so the CWD that tests for it falls under the hiding rule
    // meant for the password.
    EXPECT_FALSE(s.FTPPathExists(QStringLiteral("/PASSx")));
    const QStringList log = FTPLogSnapshot(&FLog);
    EXPECT_FALSE(LogMentions(log, QStringLiteral("PASSx")));
    int hidden = 0;
    for (const QString &l : log)
        hidden += l.startsWith(u'>') && l.endsWith(QStringLiteral(" : PASS <hidden>"));
    EXPECT_EQ(hidden, 2); // the login's and the CWD's
    // Only the logged text is replaced; the server still receives the command as it was meant.
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("CWD /PASSx")), 1);
}

TEST_F(FtpSessionTest, SystAndFeatOfARealServer)
{
    StartServer();
    TFTPInArchive &s = Open();
    // pyftpdlib offers MLST in FEAT but not MLSD by itself: LIST is used.
    EXPECT_FALSE(s.Client()->UseMLSDList);
    QString folder;
    Put(QStringLiteral("a.txt"));
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
    // Counted at the server, so the test covers the command really sent and not just the flag.
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("MLSD")), 0);
    EXPECT_EQ(FServer.CountCommand(QStringLiteral("LIST")), 1);
}

TEST_F(FtpSessionTest, DroppedConnectionAsksOncePerOperation)
{
    StartServer();
    Folder(QStringLiteral("sub"));
    TFTPInArchive &s = Open();
    QString folder;
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/sub"), folder));
    s.Client()->FTPCommand("QUIT");

    // A single No is queued for the four calls below.
    FConfirm.Answers = {unsigned(dmmrNo)};
    {
        // While this object lives, the calls on the session count as one operation and share one
        // answer. Without it each call would be an operation of its own and ask again.
        TFTPInArchive::TOperation op(s);
        EXPECT_FALSE(s.CheckConnectionAlive());
        EXPECT_FALSE(s.CheckConnectionAlive());
        EXPECT_FALSE(s.FTPListPath(QStringLiteral("/"), folder)); // nested: same operation
        EXPECT_FALSE(s.FTPPathExists(QStringLiteral("/sub")));
    }
    EXPECT_EQ(FConfirm.Asked, 1);
    // Stops the test here when nothing was asked, since first() must not be called on an empty
    // list.
    ASSERT_FALSE(FConfirm.Types.isEmpty());
    EXPECT_EQ(FConfirm.Types.first(), dtConfirmation);
    EXPECT_EQ(FConfirm.Texts.first(), QStringLiteral("The connection has been lost.\r\nTry to reconnect?"));
    // The session stays disconnected: the next operation asks again.
    EXPECT_FALSE(s.FTPListPath(QStringLiteral("/"), folder));
    EXPECT_EQ(FConfirm.Asked, 2);

    // Yes reconnects and returns to the folder the session was in.
    FConfirm = {};
    EXPECT_TRUE(s.CheckConnectionAlive());
    EXPECT_EQ(FConfirm.Asked, 1);
    // The session keeps its folder with a closing delimiter, while the client reports it without
    // one.
    EXPECT_EQ(s.FTPCurrentDir(), QStringLiteral("/sub/"));
    EXPECT_EQ(s.Client()->GetCurrentDir(), QByteArray("/sub"));
    // One opening line for the first login and one for the accepted reconnection: the declined
    // attempts begin no new log.
    EXPECT_EQ(FTPLogSnapshot(&FLog).count(QStringLiteral("BEGIN TL FTP LOG:")), 2);

    // Without a question sink a lost connection is an exception.
    s.Client()->FTPCommand("QUIT");
    s.SetFTPConfirmActionCallback(nullptr, nullptr);
    EXPECT_THROW(s.CheckConnectionAlive(), EFTPConnectionLost);
}

TEST_F(FtpSessionTest, FileExistsIgnoresCaseAndReplacesTheListing)
{
    StartServer();
    Put(QStringLiteral("ReadMe.TXT"));
    Put(QStringLiteral("sub/inner.bin"));
    TFTPInArchive &s = Open();
    // Names are compared whole, ignoring case, so "readme" does not find "ReadMe.TXT". The root's
    // file is not found in "sub", which shows that the listing was replaced, and a missing folder
    // answers false without an exception.
    const struct
    {
        const char *path, *name;
        bool found;
    } rows[] = {{".", "readme.txt", true},  {".", "README.TXT", true},    {".", "readme", false},
                {"sub", "INNER.bin", true}, {"sub", "ReadMe.TXT", false}, {"nowhere", "x", false}};
    for (const auto &r : rows)
        EXPECT_EQ(s.FTPFileExists(QString::fromLatin1(r.path), QString::fromLatin1(r.name)), r.found)
            << r.path << " " << r.name;
    // The working folder is back where it was.
    EXPECT_EQ(s.Client()->GetCurrentDir(), QByteArray("/"));
    EXPECT_TRUE(s.FTPPathExists(QStringLiteral("/sub")));
    // A failed test for a folder must leave the working folder alone as well, as the next line
    // checks.
    EXPECT_FALSE(s.FTPPathExists(QStringLiteral("/nowhere")));
    EXPECT_EQ(s.Client()->GetCurrentDir(), QByteArray("/"));
}

TEST_F(FtpSessionTest, StreamTransfersAndTheEmptyUpload)
{
    StartServer();
    TFTPInArchive &s = Open();
    TTLFTPSend &c = *s.Client();

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    FServer.ClearLog();
    // Even with nothing to send the upload runs in full: the size is announced as 0 and STOR is
    // sent, which creates the file.
    ASSERT_TRUE(c.StoreFileStream(&empty, "empty.bin", false)) << c.ResultString().toStdString();
    const QStringList sent = FServer.ReceivedCommands();
    EXPECT_TRUE(sent.contains(QStringLiteral("ALLO 0"))) << sent.join(' ').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("STOR empty.bin")));
    // REST is expected only where the client found that the server can resume.
    if (c.CanResume()) {
        EXPECT_TRUE(sent.contains(QStringLiteral("REST 0")));
    }
    ASSERT_TRUE(QFileInfo::exists(FRoot.filePath(QStringLiteral("empty.bin"))));
    EXPECT_EQ(QFileInfo(FRoot.filePath(QStringLiteral("empty.bin"))).size(), 0);

    // 300 * 1024 + 7 is 307207 bytes, an odd length, so the last block is a partial one for any
    // even block size.
    QByteArray payload(300 * 1024 + 7, '\0');
    // Since 31 is odd, the pattern (7, 38, 69 and so on, modulo 256) runs through all 256 byte
    // values, including CR, LF and zero, so a text-mode conversion would show.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 31 + 7);
    QBuffer up(&payload);
    up.open(QIODevice::ReadOnly);
    ASSERT_TRUE(c.StoreFileStream(&up, "data.bin", false));
    EXPECT_TRUE(FServer.ReceivedCommands().contains(QStringLiteral("ALLO %1").arg(payload.size())));

    QBuffer down;
    down.open(QIODevice::ReadWrite);
    // Leaves the buffer filled and its position at the end. The download must drop the old content
    // and hand the stream back at position 0, ready to be read.
    down.write("stale bytes the download must replace");
    ASSERT_TRUE(c.RetrieveFileStream(&down, "data.bin", false));
    EXPECT_EQ(down.pos(), 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both payloads.
    EXPECT_TRUE(down.data() == payload);

    QBuffer none;
    none.open(QIODevice::ReadWrite);
    EXPECT_FALSE(c.RetrieveFileStream(&none, "missing.bin", false));
    // A missing stream and an empty name are answered with false, as a missing remote file is, and
    // not with an exception.
    EXPECT_FALSE(c.StoreFileStream(nullptr, "x", false));
    EXPECT_FALSE(c.StoreFileStream(&up, QByteArray(), false));
}

namespace {

// Zeros of any length, without holding them.
class TZeroDevice : public QIODevice
{
public:
    explicit TZeroDevice(qint64 size) : FSize(size) { open(QIODevice::ReadOnly); }
    // The upload announces this number in ALLO, so the size has to be known without reading the
    // data.
    qint64 size() const override { return FSize; }
    bool isSequential() const override { return false; }

protected:
    // Hands out what is left between the position and the size. At the end n is 0 and the answer
    // is -1, meaning no more data; the clamp keeps a negative count from turning into a huge
    // memset length.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, FSize - pos());
        std::memset(data, 0, size_t(std::max<qint64>(n, 0)));
        return n > 0 ? n : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FSize;
};

// Counts its calls through sender and cancels at the first real progress. A call with total set
// passes whatever its value, and so does a progress of 0; total false with 65536, for example,
// returns E_ABORT.
HRESULT CancelAfterFirstBlock(void *sender, bool total, int64_t value)
{
    auto *calls = static_cast<int *>(sender);
    ++*calls;
    return !total && value > 0 ? E_ABORT : S_OK;
}

} // namespace

TEST_F(FtpSessionTest, UploadsBeyond2GiBAnnounceTheirSizeAndCancelSendsAbor)
{
    StartServer();
    TFTPInArchive &s = Open();
    int calls = 0;
    s.SetProgressCallback(&calls, &CancelAfterFirstBlock);
    // 3221225472 bytes, above the signed 32-bit limit of 2147483647, where a 32-bit size would
    // turn negative. The LL matters: a plain int could not hold the shifted value.
    const qint64 size = 3LL << 30;
    TZeroDevice zeros(size);
    FServer.ClearLog();
    EXPECT_FALSE(s.Client()->StoreFileStream(&zeros, "huge.bin", false));
    EXPECT_GE(calls, 1);
    EXPECT_GT(s.SizeOut, 0);
    // Together with the check above: something was sent, but the transfer stopped before the end.
    EXPECT_LT(s.SizeOut, size);
    const QStringList sent = FServer.ReceivedCommands();
    EXPECT_TRUE(sent.contains(QStringLiteral("ALLO %1").arg(size))) << sent.join(' ').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("STOR huge.bin")));
    bool aborLogged = false;
    for (const QString &l : FTPLogSnapshot(&FLog))
        aborLogged = aborLogged || (l.startsWith(u'>') && l.endsWith(QStringLiteral(" : ABOR")));
    EXPECT_TRUE(aborLogged);
    // The session goes on after the cancelled transfer.
    s.SetProgressCallback(nullptr, nullptr);
    // This needs a fresh command and its matching reply, so it would fail if replies of the
    // aborted transfer were still waiting on the control connection.
    EXPECT_TRUE(s.FTPPathExists(QStringLiteral("/")));
}

TEST_F(FtpSessionTest, NamesThatAreNotUtf8CanBeListedEnteredAndDownloaded)
{
    TestSupport::TFtpTestServer::TOptions o;
    o.RawNames = true;
    StartServer(o);
    const QByteArray root = QFile::encodeName(FRoot.path());
    // Qt cannot name these files to remove them: the test does.
    struct TCleanup
    {
        // Holds its own copy of the path and runs on every way out of the test, including a failed
        // ASSERT. The inner file goes first because rmdir removes only empty folders.
        QByteArray Root;
        ~TCleanup()
        {
            ::unlink((Root + "/caf\xe9").constData());
            ::unlink((Root + "/d\xe9j\xe0/in.txt").constData());
            ::rmdir((Root + "/d\xe9j\xe0").constData());
        }
    } cleanup{root};
    // The paths are built as bytes: \xe9 at the end of a name is an incomplete UTF-8 sequence, so
    // these are names a QString could not carry to the disk through UTF-8.
    ASSERT_TRUE(testsupport::WriteFileBytes(root + "/caf\xe9", "coffee"));
    ASSERT_EQ(::mkdir((root + "/d\xe9j\xe0").constData(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFileBytes(root + "/d\xe9j\xe0/in.txt", "inside"));

    TFTPInArchive &s = Open();
    QString folder;
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
    const QString cafe = QStringLiteral("caf\u00e9"), deja = QStringLiteral("d\u00e9j\u00e0");
    EXPECT_EQ(Names(s), QStringList({cafe, deja}));

    QBuffer down;
    down.open(QIODevice::ReadWrite);
    // The shown name is turned back into its raw bytes, "caf\xe9"; sent as UTF-8 it would name a
    // file that does not exist.
    ASSERT_TRUE(s.Client()->RetrieveFileStream(&down, ConvertWideStrToUTF8(cafe), false));
    EXPECT_EQ(down.data(), QByteArray("coffee"));

    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/") + deja, folder));
    // The folder comes back as text with its closing delimiter, and item paths are built on that
    // same form.
    EXPECT_EQ(folder, QStringLiteral("/") + deja + u'/');
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("in.txt")}));
    EXPECT_EQ(s.GetItemPath(0), QStringLiteral("/") + deja + QStringLiteral("/in.txt"));
}

TEST_F(FtpSessionTest, LogAppendsFromAnotherThreadWhileTheSessionLogs)
{
    StartServer();
    Put(QStringLiteral("a.txt"));
    TFTPInArchive &s = Open();
    std::atomic<bool> stop{false};
    // A plain int is enough: only the worker touches it while running, and the test reads it after
    // join().
    int appended = 0;
    std::thread worker([&] {
        // Runs until told to stop and at least 500 lines were added, so a quick session still
        // meets a busy log.
        while (!stop.load() || appended < 500) {
            FTPLogAppend(&FLog, QStringLiteral("worker line %1").arg(appended));
            ++appended;
            // Reads the log as well, so copying it runs against the session's appends too.
            FTPLogSnapshot(&FLog);
        }
    });
    QString folder;
    for (int i = 0; i < 10; ++i) {
        // EXPECT and not ASSERT inside this loop: returning early would destroy a thread that was
        // not joined, which ends the whole process.
        EXPECT_TRUE(s.FTPPathExists(QStringLiteral("/")));
        // Without this the next listing could come from the cache and add nothing to the log.
        s.FTPClearCache();
        EXPECT_TRUE(s.FTPListPath(QStringLiteral("/"), folder));
    }
    // Must come before join(), since the worker does not end by itself.
    stop = true;
    worker.join();
    const QStringList log = FTPLogSnapshot(&FLog);
    int fromWorker = 0;
    for (const QString &l : log)
        fromWorker += l.startsWith(QStringLiteral("worker line "));
    // Each line the worker appended is there exactly once; a lost or torn append would change the
    // count.
    EXPECT_EQ(fromWorker, appended);
    // Ten rounds of two server operations each, with at least a command and its reply per
    // operation, make 40 lines.
    EXPECT_GE(log.size() - fromWorker, 40);
}

// ---------------------------------------------------------------- FTPS

class FtpsSessionTest : public FtpSessionTest
{
protected:
    // host is the name written into the certificate, not the address the server listens on, so
    // another name here gives a certificate that does not fit the connection. The ASSERT leaves
    // only this helper, not the calling test.
    void StartTls(bool expired = false, const QString &host = QStringLiteral("127.0.0.1"))
    {
        const QString pem = FTemp.filePath(QStringLiteral("cert.pem"));
        ASSERT_TRUE(TestSupport::MakeTestCertificate(pem, host, expired));
        TestSupport::TFtpTestServer::TOptions o;
        o.CertPem = pem;
        StartServer(o);
        Put(QStringLiteral("sub/tls.txt"), "over tls");
    }

    TFTPSettings TlsSettings() const
    {
        TFTPSettings rec = Settings();
        rec.AutoTLS = true;
        return rec;
    }
};

TEST_F(FtpsSessionTest, SelfSignedCertificateAskedOnceThenHeldForTheProcess)
{
    StartTls();
    TFTPInArchive &s = NewSession();
    TFTPSettings rec = TlsSettings();
    ASSERT_TRUE(s.OpenFTP(rec, FLog));
    // The test's default answer accepts, so the login succeeds after this one question.
    EXPECT_EQ(FConfirm.Asked, 1);
    ASSERT_FALSE(FConfirm.Texts.isEmpty());
    EXPECT_TRUE(FConfirm.Texts.first().contains(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(FConfirm.Texts.first().contains(QStringLiteral("SHA-256")));
    // Raised as a warning, unlike the reconnect question, which is a confirmation.
    EXPECT_EQ(FConfirm.Types.first(), dtWarning);

    QString folder;
    ASSERT_TRUE(s.FTPListPath(QStringLiteral("/sub"), folder));
    EXPECT_EQ(Names(s), QStringList({QStringLiteral("tls.txt")}));
    QBuffer down;
    down.open(QIODevice::ReadWrite);
    ASSERT_TRUE(s.Client()->RetrieveFileStream(&down, "tls.txt", false));
    EXPECT_EQ(down.data(), QByteArray("over tls"));
    // The listing and the download ran over the same session without raising the question again.
    EXPECT_EQ(FConfirm.Asked, 1);

    // A second login (a worker's) meets the certificate just accepted.
    QStringList otherLog;
    // This session gets no callbacks here, so it has no way to ask: its login can succeed only
    // because the acceptance is held outside the session that asked.
    T7zRef<TFTPInArchive> second(new TFTPInArchive());
    TFTPSettings rec2 = TlsSettings();
    EXPECT_TRUE(second->OpenFTP(rec2, otherLog));
    EXPECT_EQ(FConfirm.Asked, 1);
}

TEST_F(FtpsSessionTest, RefusedCertificateRaisesAClearError)
{
    // Four ways to a refusal: the user says No, an expired certificate with nobody to ask, one for
    // another host with nobody to ask, and a hook that answers false.
    struct Row
    {
        bool expired;
        bool sink;
        bool hook;
        const char *certHost;
    } rows[] = {{false, true, false, "127.0.0.1"},
                {true, false, false, "127.0.0.1"},
                {false, false, false, "ftp.example.org"},
                {false, false, true, "127.0.0.1"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "expired " << r.expired << " sink " << r.sink << " hook " << r.hook
                                        << " host " << r.certHost);
        // The server of the previous row must be gone before one with a new certificate is
        // started.
        FServer.Stop();
        StartTls(r.expired, QString::fromLatin1(r.certHost));
        FConfirm = {};
        FConfirm.Answers = {unsigned(dmmrNo)};
        int hookAsked = 0;
        // The hook is shared by the whole process and captures hookAsked by reference, so it must
        // not outlive this turn of the loop.
        if (r.hook)
            FTPCertificateQuestion() = [&](const QString &host, const QString &details) {
                ++hookAsked;
                EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
                EXPECT_TRUE(details.contains(QStringLiteral("SHA-256")));
                return false;
            };
        TFTPInArchive &s = NewSession();
        if (!r.sink)
            s.SetFTPConfirmActionCallback(nullptr, nullptr);
        TFTPSettings rec = TlsSettings();
        try {
            s.OpenFTP(rec, FLog);
            ADD_FAILURE() << "refused certificate logged in";
        } catch (const EFTPError &e) {
            // The wording is the same whichever of the four ways led to the refusal.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("was not accepted"))) << e.Message().toStdString();
        }
        // Clears the shared hook while hookAsked still exists; left in place it would also answer
        // for later rows and tests.
        FTPCertificateQuestion() = {};
        EXPECT_EQ(FConfirm.Asked, r.sink ? 1 : 0);
        EXPECT_EQ(hookAsked, r.hook ? 1 : 0);
        // The certificate is judged before the login begins, so neither user name nor password
        // goes to a server that was refused.
        EXPECT_EQ(FServer.CountCommand(QStringLiteral("USER")), 0);
    }
}
