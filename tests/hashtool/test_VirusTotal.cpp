// The VirusTotal client against a real HTTP server on 127.0.0.1.
#include "hashtool/uVirusTotal.h"

#include "SlowHttpServer.h"
#include "VirusTotalServer.h"

#include <QNetworkRequest>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using hashtooltest::TVirusTotalServer;

namespace {

// ClientOf gives this key to each client; failure tests also search ErrorText for it, because the
// key must not leak into a message.
const QString Key = QString(64, QLatin1Char('a'));
// These two values reappear in the replies below, HashA as md5 and resource of Found and HashB as
// resource of Unknown, so decoded fields can be compared with them.
const QString HashA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString HashB = QStringLiteral("fedcba9876543210fedcba9876543210");

const QByteArray Found = R"({"response_code": 1, "sha256": "s256", "md5": "0123456789abcdef0123456789abcdef",
  "total": 70, "positives": 3, "permalink": "https://x/p", "verbose_msg": "Scan finished",
  "resource": "0123456789abcdef0123456789abcdef"})";
// A report with code 0 needs only its message and resource; the fields that a code of 1 requires
// may be absent.
const QByteArray Unknown =
    R"({"response_code": 0, "verbose_msg": "not there", "resource": "fedcba9876543210fedcba9876543210"})";
const QByteArray Queued = R"({"response_code": -2, "verbose_msg": "queued", "resource": "q"})";

// Points a client at the local server with a usable key. The 15 seconds leave room for a slow
// machine; tests that expect a timeout set a shorter one afterwards.
TVirusTotal ClientOf(const QString &base)
{
    TVirusTotal vt;
    vt.BaseUrl = base;
    vt.SetAPIKey(Key);
    vt.TimeoutMs = 15000;
    return vt;
}

} // namespace

TEST(VirusTotal, AddHashResourceJoinsWithCommas)
{
    TVirusTotal one;
    one.AddHashResource(HashA);
    // A single hash gets no comma, so the separator is written only between entries, in the order
    // they were added.
    EXPECT_EQ(one.vtResource, HashA);
    TVirusTotal two;
    two.AddHashResource(HashA);
    two.AddHashResource(HashB);
    EXPECT_EQ(two.vtResource, HashA + QLatin1Char(',') + HashB);
}

TEST(VirusTotal, ReportRequestSendsKeyAndHashesUnencoded)
{
    TVirusTotalServer server;
    // The port is above zero only once the server script is running; without this stop the later
    // checks would fail for an unrelated reason.
    ASSERT_GT(server.Port(), 0);
    server.SetBody(QStringLiteral("one"), Found);
    TVirusTotal vt = ClientOf(server.Base(200, QStringLiteral("one")));
    vt.AddHashResource(HashA);
    vt.AddHashResource(HashB);
    ASSERT_TRUE(vt.Execute());
    const QStringList requests = server.Requests();
    ASSERT_EQ(requests.size(), 1);
    // The comma must arrive raw and not as %2C. The log line ends with the content type, which a
    // GET lacks, so just the space before it remains.
    EXPECT_EQ(requests[0], QStringLiteral("GET /200/one/vtapi/v2/file/report?apikey=") + Key +
                               QStringLiteral("&resource=") + HashA + QLatin1Char(',') + HashB + QLatin1Char(' '));
}

TEST(VirusTotal, ReportRepliesDecodeByStatusAndShape)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    // Transport success and report decoding are judged separately. A 200 with an empty body or
    // with text that is not JSON counts as an answer with no reports, while JSON whose reports
    // lack a required field fails.
    const struct
    {
        const char *what;
        int status;
        QByteArray body;
        bool ok;
        int objects; // -1: left as they were
    } cases[] = {
        {"array in order", 200, "[" + Found + "," + Unknown + "," + Queued + "]", true, 3},
        {"single object", 200, Found, true, 1},
        {"empty body", 200, "", true, 0},
        {"not JSON", 200, "<html>oops</html>", true, 0},
        {"quota exceeded", 204, "", false, -1},
        {"bad key", 403, "", false, -1},
        {"server error", 500, "{}", false, -1},
        {"report lacking its resource", 200, R"({"response_code": 0, "verbose_msg": "x"})", false, -1},
        {"found report lacking its total", 200, R"([{"response_code": 1, "sha256": "s", "md5": "m",
            "positives": 0, "permalink": "p", "verbose_msg": "v", "resource": "r"}])",
         false, -1},
        {"array of numbers", 200, "[1, 2]", false, -1},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own body name (case1, case2 and so on), so no case can read the body
        // of another.
        const QString name = QStringLiteral("case%1").arg(++n);
        server.SetBody(name, c.body);
        TVirusTotal vt = ClientOf(server.Base(c.status, name));
        vt.AddHashResource(HashA);
        vt.VirusTotalResponse.VTObjects = {VTObject{}, VTObject{}}; // what an earlier request left
        EXPECT_EQ(vt.Execute(), c.ok);
        // The HTTP status is kept even when decoding fails: the report lacking its resource leaves
        // 200 here although Execute returned false.
        EXPECT_EQ(vt.VirusTotalResponse.VTResponseCode, c.status);
        // Two entries were there before the request. A failure must leave those two, and a success
        // must replace them: the three-report array gives 3, where appending would give 5.
        EXPECT_EQ(vt.VirusTotalResponse.VTObjects.size(), c.objects < 0 ? 2 : c.objects);
        EXPECT_FALSE(vt.ErrorText.contains(Key));
    }
}

TEST(VirusTotal, ReportFieldsFollowTheResponseCode)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    server.SetBody(QStringLiteral("two"), "[" + Found + "," + Unknown + "]");
    TVirusTotal vt = ClientOf(server.Base(200, QStringLiteral("two")));
    vt.AddHashResource(HashA);
    ASSERT_TRUE(vt.Execute());
    ASSERT_EQ(vt.VirusTotalResponse.VTObjects.size(), 2);
    const VTObject &f = vt.VirusTotalResponse.VTObjects[0];
    EXPECT_EQ(f.response_code, 1);
    EXPECT_EQ(f.sha256, QStringLiteral("s256"));
    EXPECT_EQ(f.md5, HashA);
    EXPECT_EQ(f.total, 70);
    EXPECT_EQ(f.positives, 3);
    EXPECT_EQ(f.permalink, QStringLiteral("https://x/p"));
    EXPECT_EQ(f.verbose_msg, QStringLiteral("Scan finished"));
    EXPECT_EQ(f.resource, HashA);
    // With code 0 the fields missing from the reply must read as empty or zero, so a caller can
    // look at them without checking the code first.
    const VTObject &u = vt.VirusTotalResponse.VTObjects[1];
    EXPECT_EQ(u.response_code, 0);
    EXPECT_TRUE(u.sha256.isEmpty() && u.md5.isEmpty() && u.permalink.isEmpty());
    EXPECT_EQ(u.total, 0);
    EXPECT_EQ(u.positives, 0);
    EXPECT_EQ(u.verbose_msg, QStringLiteral("not there"));
    EXPECT_EQ(u.resource, HashB);
}

TEST(VirusTotal, WithoutAnyKeyNothingIsSentAndTheAnswerIsForbidden)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    // The server would answer 200 to whatever reaches it, so the 403 expected below can come only
    // from the client itself.
    TVirusTotal vt = ClientOf(server.Base(200));
    vt.AddHashResource(HashA);
    // Empty (no key built in), and a stored key that would add to the query.
    for (const QString &key : {QString(), Key + QStringLiteral("&resource=x")}) {
        vt.SetAPIKey(key);
        EXPECT_FALSE(vt.Execute());
        EXPECT_EQ(vt.VirusTotalResponse.VTResponseCode, 403);
    }
    QTemporaryDir dir;
    // The file has to exist: a missing one gives 400, which would hide the refusal caused by the
    // key.
    QFile f(dir.filePath(QStringLiteral("x.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    int32_t code = 0;
    QString link, msg;
    EXPECT_EQ(vt.SubmitFile(f.fileName(), code, link, msg), 403);
    // Covers the look-ups and the upload together, since all of them used this one server.
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST(VirusTotal, UnreachableOrSilentServerFailsWithAMessage)
{
    // Refused: a port that was free a moment ago.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Silent: connections are queued by the system but never answered.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // The system still completes the connection, so the client gets past connecting and then waits
    // for a reply until its own timeout ends the request.
    silent.pauseAccepting();
    const struct
    {
        const char *what;
        quint16 port;
    } cases[] = {{"refused", closedPort}, {"never answers", silent.serverPort()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TVirusTotal vt = ClientOf(QStringLiteral("http://127.0.0.1:%1").arg(c.port));
        // Replaces the 15 seconds from ClientOf, which the silent server would otherwise use up in
        // full.
        vt.TimeoutMs = 500;
        vt.AddHashResource(HashA);
        vt.VirusTotalResponse.VTObjects = {VTObject{}};
        EXPECT_FALSE(vt.Execute());
        // Zero means that no HTTP status was received, which sets this apart from a refusal such
        // as 403.
        EXPECT_EQ(vt.VirusTotalResponse.VTResponseCode, 0);
        // The entry placed before the request survives, as it does after a failing status.
        EXPECT_EQ(vt.VirusTotalResponse.VTObjects.size(), 1);
        EXPECT_FALSE(vt.ErrorText.isEmpty());
        EXPECT_FALSE(vt.ErrorText.contains(Key));
    }
}

TEST(VirusTotal, UploadSendsOneMultipartBodyAndReadsTheAnswer)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    server.SetBody(QStringLiteral("scan"),
                   R"({"response_code": 1, "permalink": "https://x/scan", "verbose_msg": "queued for scanning"})");
    QTemporaryDir dir;
    // The name has a non-ASCII letter and double quotes, because both need care in a part header:
    // the letter is expected as UTF-8 and each quote as %22.
    const QString path = dir.filePath(QStringLiteral("naïve \"x\".bin"));
    // 3 MiB and 17 bytes make 3145745, large enough to travel in several pieces and not a round
    // multiple of a block size.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    {
        // The inner scope closes the file, so all its bytes are written out before SubmitFile
        // reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TVirusTotal vt = ClientOf(server.Base(200, QStringLiteral("scan")));
    uint32_t lastDone = 0, lastTotal = 0;
    int calls = 0;
    vt.SetPOSTProgressCallback([&](void *sender, uint32_t done, uint32_t total) {
        EXPECT_EQ(sender, &vt);
        // Progress may repeat a value but must not go back.
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        ++calls;
    });
    int32_t code = 0;
    QString link, msg;
    EXPECT_EQ(vt.SubmitFile(path, code, link, msg), 200);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(link, QStringLiteral("https://x/scan"));
    EXPECT_EQ(msg, QStringLiteral("queued for scanning"));
    EXPECT_GT(calls, 0);
    // The total is the size of the file, not of the multipart body. The bytes done need only reach
    // it and may pass it, so a percentage made from the two can exceed 100.
    EXPECT_EQ(lastTotal, uint32_t(content.size()));
    EXPECT_GE(lastDone, uint32_t(content.size()));

    const QStringList requests = server.Requests();
    ASSERT_EQ(requests.size(), 1);
    const QString prefix = QStringLiteral("POST /200/scan/vtapi/v2/file/scan multipart/form-data; boundary=");
    ASSERT_TRUE(requests[0].startsWith(prefix)) << requests[0].toStdString();
    const QByteArray boundary = requests[0].mid(prefix.size()).trimmed().toLatin1();
    // Eight hexadecimal digits and the 17 characters of the suffix, 25 in all.
    ASSERT_EQ(boundary.size(), 8 + int(strlen("_Synapse_boundary")));
    EXPECT_TRUE(boundary.endsWith("_Synapse_boundary"));
    bool hex = false;
    const qulonglong n = boundary.left(8).toULongLong(&hex, 16);
    // Parsing accepts lower-case digits too, so the comparison with the upper-case form is what
    // rejects them.
    EXPECT_TRUE(hex && n <= 0x7FFFFFFEull && boundary.left(8) == boundary.left(8).toUpper());

    // The body is compared byte for byte, including the order of the parts, the differing case of
    // the two disposition headers and the closing boundary with its trailing dashes.
    const QByteArray expected =
        "--" + boundary + "\r\n" +
        "content-disposition: form-data; name=\"apikey\"\r\n"
        "Content-Type: text/plain\r\n\r\n" +
        Key.toLatin1() + "\r\n" + "--" + boundary + "\r\n" +
        "Content-Disposition: form-data; name=\"file\"; filename=\"na\xC3\xAFve %22x%22.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        content + "\r\n--" + boundary + "--\r\n";
    const QByteArray got = server.Body(1);
    EXPECT_EQ(got.size(), expected.size());
    // Comparing inside EXPECT_TRUE and printing the first 400 bytes keeps a failure from dumping 3
    // MiB twice; the headers lie within that stretch.
    EXPECT_TRUE(got == expected) << got.left(400).toStdString();
}

TEST(VirusTotal, UploadOfAMissingFileSendsNothing)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    TVirusTotal vt = ClientOf(server.Base(200));
    int32_t code = 7;
    // Filled beforehand to show that a failed upload clears both texts and does not leave those of
    // an earlier call.
    QString link = QStringLiteral("old"), msg = QStringLiteral("old");
    // The 400 is the client's own answer, since the server was set to give 200 and must see no
    // request.
    EXPECT_EQ(vt.SubmitFile(QStringLiteral("/nonexistent/trove-vt-missing.bin"), code, link, msg), 400);
    EXPECT_TRUE(link.isEmpty());
    EXPECT_TRUE(msg.isEmpty());
    EXPECT_TRUE(server.Requests().isEmpty());
}

// A server that trickles its reply past the deadline, or sends more than
// reports can be, fails the look-up and the upload with the reason (which
// the hash window shows as it shows an unreachable service); the window's
// exchange never takes more than the cap and one block.
TEST(VirusTotal, ATricklingOrOversizedReplyFailsWithItsReason)
{
    testsupport::TSlowHttpServer server;
    ASSERT_GT(server.Port(), 0) << "python3 did not start the server";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.bin"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("some bytes");
    }
    for (const auto &c : testsupport::TSlowHttpServer::Misbehaviours()) {
        SCOPED_TRACE(c.Path.toStdString());
        TVirusTotal vt = ClientOf(server.Url(c.Path));
        vt.TimeoutMs = 1000; // a byte every 200 ms never lets it fire
        // This limit covers the whole exchange, however steadily bytes arrive, so it is what ends
        // the trickling reply after 1.5 seconds.
        vt.DeadlineMs = 1500;
        vt.AddHashResource(HashA);
        EXPECT_FALSE(vt.Execute());
        // The status stays 0 even though the server had begun to reply: a reply that is cut off
        // does not count as an answer.
        EXPECT_EQ(vt.VirusTotalResponse.VTResponseCode, 0);
        EXPECT_EQ(vt.ErrorText, c.Reason);
        int32_t code = 0;
        QString link, msg;
        // The upload runs on the same client after the failed look-up and must report the same
        // reason through its own path.
        EXPECT_EQ(vt.SubmitFile(file, code, link, msg), 0);
        EXPECT_EQ(vt.ErrorText, c.Reason);
    }

    TVTExchange exchange;
    // Starts at -1 because 0 is the expected result; a callback that never ran would otherwise
    // pass unnoticed.
    int32_t status = -1;
    QString error;
    // Set before Get so that the result cannot arrive without a receiver.
    exchange.OnDone = [&](int32_t s, const QByteArray &, const QString &e) {
        status = s;
        error = e;
    };
    exchange.Get(QNetworkRequest(QUrl(server.Url(QStringLiteral("endless/vtapi/v2/file/report")))));
    exchange.Wait(QEventLoop::AllEvents);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(error, TBoundedRequest::TooLargeText());
    EXPECT_LE(exchange.BytesReceived(), kVTMaxReplyBytes + TBoundedRequest::kBlockBytes);
}
