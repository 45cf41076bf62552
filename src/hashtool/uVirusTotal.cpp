/*
 * Builds the service's report and upload requests, reads its JSON replies and runs the transfers.
 * Preparing, transferring and reading are separate steps, so a window can use the first and last
 * around its own asynchronous TVTExchange, while Execute and SubmitFile chain all three and block
 * until the reply is there. Preparation must succeed before anything is sent, and the reading step
 * takes the status, body and error text of the transfer. Status 0 stands for a request that got no
 * HTTP answer, and ErrorText then holds the reason.
 */
#include "hashtool/uVirusTotal.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

#include <cctype>

#ifndef TROVE_VT_BUILTIN_KEY
#define TROVE_VT_BUILTIN_KEY ""
#endif

namespace {

const char *const ReportPath = "/vtapi/v2/file/report";
const char *const ScanPath = "/vtapi/v2/file/scan";
const qint64 CopyPiece = 1024 * 1024;

// Reads one report; false when a member the API documents for its
// response_code is missing or of the wrong kind.
bool DecodeReport(const QJsonValue &value, VTObject &out)
{
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    // The two helpers fill a field only if the member has the expected JSON type; a number sent as
    // a string counts as missing.
    auto text = [&o](const char *name, QString &field) {
        const QJsonValue v = o.value(QLatin1String(name));
        if (!v.isString())
            return false;
        field = v.toString();
        return true;
    };
    auto integer = [&o](const char *name, int32_t &field) {
        const QJsonValue v = o.value(QLatin1String(name));
        if (!v.isDouble())
            return false;
        field = static_cast<int32_t>(v.toInteger());
        return true;
    };
    // Read first, as it decides which members are required: the counts, hashes and address are
    // demanded only for code 1.
    if (!integer("response_code", out.response_code))
        return false;
    if (out.response_code == 1) {
        if (!text("sha256", out.sha256) || !text("md5", out.md5) || !integer("total", out.total) ||
            !integer("positives", out.positives) || !text("permalink", out.permalink))
            return false;
    }
    // The resource is needed in every case, because answers are matched to files by it.
    return text("verbose_msg", out.verbose_msg) && text("resource", out.resource);
}

// Keys are hexadecimal; anything else would change the request's query.
bool KeyIsUsable(const QString &key)
{
    if (key.isEmpty())
        return false;
    // A character beyond ASCII is swapped for 'x', which is no hexadecimal digit, so it is
    // rejected without passing isxdigit a value outside its range.
    for (const QChar c : key)
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 'x'))
            return false;
    return true;
}

} // namespace

TVirusTotal::TVirusTotal() : vtAPIKey(BuiltInKey()), BaseUrl(DefaultBaseUrl()) {}

// The key compiled in through the macro; callers test it for emptiness before offering or using
// it.
QString TVirusTotal::BuiltInKey()
{
    return QString::fromLatin1(TROVE_VT_BUILTIN_KEY);
}

QString TVirusTotal::DefaultBaseUrl()
{
    // The environment variable, when set and not empty, redirects the requests and also the page
    // addresses the window builds.
    const QString env = qEnvironmentVariable("TROVE_VT_BASE_URL");
    return env.isEmpty() ? QStringLiteral("https://www.virustotal.com") : env;
}

// Collects the hashes of one request, separated by commas and without a leading one: two calls
// with A and B give "A,B". Nothing is removed again, so a new batch needs a new object.
void TVirusTotal::AddHashResource(const QString &hashResource)
{
    if (!vtResource.isEmpty())
        vtResource += QLatin1Char(',');
    vtResource += hashResource;
}

// The blocking form of a transfer: it starts the exchange, runs events without user input until it
// has ended, and returns the status that OnDone delivered.
int32_t TVirusTotal::Wait(const QNetworkRequest &request, const QByteArray *postBody, QByteArray &body)
{
    TVTExchange exchange;
    exchange.TimeoutMs = TimeoutMs;
    exchange.DeadlineMs = DeadlineMs;
    exchange.MaxReplyBytes = MaxReplyBytes;
    if (postBody && FPOSTProgressCallback)
        exchange.OnUploadProgress = [this](qint64 sent, qint64) {
            if (!FPOSTProgressCallback || sent <= 0)
                return;
            vtPOSTProgressBytes = static_cast<uint32_t>(sent);
            FPOSTProgressCallback(this, vtPOSTProgressBytes, vtPOSTProgressTotal);
        };
    int32_t status = 0;
    QString error;
    exchange.OnDone = [&](int32_t s, const QByteArray &b, const QString &e) {
        status = s;
        body = b;
        error = e;
    };
    if (postBody)
        exchange.Post(request, *postBody);
    else
        exchange.Get(request);
    exchange.Wait(QEventLoop::ExcludeUserInputEvents);
    // Only a request without an HTTP status has a network error to keep; other statuses are judged
    // by the caller.
    if (status == 0)
        ErrorText = error;
    return status;
}

bool TVirusTotal::PrepareReport(QNetworkRequest &request)
{
    ErrorText.clear();
    if (!KeyIsUsable(vtAPIKey)) {
        // No key of the user's and none built in (or a key that would spill
        // into the query): the service would refuse us.
        VirusTotalResponse.VTResponseCode = 403;
        ErrorText = QStringLiteral("No API key.");
        return false;
    }
    // Keys and hashes are hexadecimal and the separator a comma: sent as they
    // stand.
    const QUrl url(BaseUrl + QLatin1String(ReportPath) + QLatin1String("?apikey=") + vtAPIKey +
                       QLatin1String("&resource=") + vtResource,
                   QUrl::StrictMode);
    // Strict parsing refuses a malformed address, which a wrong base address or resource can
    // cause.
    if (!url.isValid() || !(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        VirusTotalResponse.VTResponseCode = 0;
        ErrorText = QStringLiteral("Invalid request address.");
        return false;
    }
    request = QNetworkRequest(url);
    return true;
}

// Returns true when the status is 200 and no report is defective. A body that is neither array nor
// object also gives true, with no reports and ReplyUnreadable set, so callers have to look at that
// flag too.
bool TVirusTotal::TakeReportAnswer(int32_t status, const QByteArray &body, const QString &error)
{
    VirusTotalResponse.VTResponseCode = status;
    ReplyUnreadable = false;
    if (status == 0)
        ErrorText = error;
    if (status != 200)
        return false;

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Gathered apart and handed over at the end, so one defective report rejects the whole reply
    // and VTObjects stays as it was.
    QVector<VTObject> objects;
    const auto lacking = [this] {
        ErrorText = QStringLiteral("The service's reply lacks a member of a report.");
        ReplyUnreadable = true;
        return false;
    };
    // Several reports come as an array, a single one as a bare object; both end up in the same
    // list.
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        for (const QJsonValue &v : array) {
            VTObject o;
            if (!DecodeReport(v, o))
                return lacking();
            objects.append(o);
        }
    } else if (doc.isObject()) {
        VTObject o;
        if (!DecodeReport(QJsonValue(doc.object()), o))
            return lacking();
        objects.append(o);
    } else {
        // Still an answer without reports, as an empty one is; the caller
        // learns that nothing in it could be read.
        ReplyUnreadable = true;
    }
    VirusTotalResponse.VTObjects = objects;
    return true;
}

bool TVirusTotal::Execute()
{
    QNetworkRequest request;
    if (!PrepareReport(request))
        return false;
    QByteArray body;
    const int32_t status = Wait(request, nullptr, body);
    return TakeReportAnswer(status, body, ErrorText);
}

QByteArray TVirusTotal::NewBoundary()
{
    const quint32 n = QRandomGenerator::global()->bounded(quint32(0x7FFFFFFF)); // 0 .. 2^31 - 2
    // Padded to eight digits, so the boundary is always 25 characters long: 0x1A2B gives
    // "00001A2B_Synapse_boundary".
    return QByteArray::number(n, 16).toUpper().rightJustified(8, '0') + "_Synapse_boundary";
}

QByteArray TVirusTotal::UploadHead(const QByteArray &boundary, const QString &key, const QString &fileName)
{
    // A quotation mark or a line break in the name would end the header early
    // or start a forged one: escaped as browsers do.
    QByteArray name = fileName.toUtf8();
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    QByteArray head;
    head += "--" + boundary + "\r\n";
    head += "content-disposition: form-data; name=\"apikey\"\r\n";
    head += "Content-Type: text/plain\r\n\r\n";
    // The blank line before ends the part's headers; the line break after the key belongs to the
    // next boundary.
    head += key.toUtf8() + "\r\n";
    head += "--" + boundary + "\r\n";
    // One header line (folded headers are obsolete in multipart bodies) and
    // the registered type of raw bytes.
    head += "Content-Disposition: form-data; name=\"file\"; filename=\"" + name + "\"\r\n";
    head += "Content-Type: application/octet-stream\r\n\r\n";
    return head;
}

QByteArray TVirusTotal::UploadTail(const QByteArray &boundary)
{
    // The leading line break is part of the closing boundary and not of the file's bytes.
    return "\r\n--" + boundary + "--\r\n";
}

// Returns 0 when the request is ready, 400 when the file cannot be read and 403 without a usable
// key. The whole file is loaded into body, so the caller should check its size first.
int32_t TVirusTotal::PrepareUpload(const QString &filePath, QNetworkRequest &request, QByteArray &body)
{
    ErrorText.clear();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ErrorText = file.errorString();
        return 400;
    }
    if (!KeyIsUsable(vtAPIKey)) {
        ErrorText = QStringLiteral("No API key.");
        return 403;
    }
    const QByteArray boundary = NewBoundary();
    const qint64 size = file.size();
    body = UploadHead(boundary, vtAPIKey, QFileInfo(filePath).fileName());
    // One allocation for everything: the 64 spare bytes hold the tail, which is 33 bytes with a
    // 25-character boundary.
    body.reserve(body.size() + size + 64);
    while (true) {
        // An empty piece means the end of the file or a read error, so the error state is checked
        // after the loop and a partly read file is not sent.
        const QByteArray piece = file.read(CopyPiece);
        if (piece.isEmpty())
            break;
        body += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        ErrorText = file.errorString();
        body.clear();
        return 400;
    }
    file.close();
    body += UploadTail(boundary);
    // The size of the file without the form headers around it; progress is measured against this
    // number.
    vtPOSTProgressTotal = static_cast<uint32_t>(size);
    vtPOSTProgressBytes = 0;

    request = QNetworkRequest(QUrl(BaseUrl + QLatin1String(ScanPath)));
    // The same boundary as in the body, or the service could not separate the parts.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    return 0;
}

int32_t TVirusTotal::TakeUploadAnswer(int32_t status, const QByteArray &answer, const QString &error,
                                      int32_t &VTResponse_Code, QString &VTPermalink, QString &VTVerboseMsg)
{
    if (status == 0)
        ErrorText = error;
    // The three outputs are written only if the body is a JSON object; otherwise they keep the
    // caller's values, so the code should be initialised beforehand. Missing members give 0 or an
    // empty text.
    if (status != 0 && !answer.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(answer);
        if (doc.isObject()) {
            const QJsonObject o = doc.object();
            VTResponse_Code = static_cast<int32_t>(o.value(QLatin1String("response_code")).toInteger());
            VTPermalink = o.value(QLatin1String("permalink")).toString();
            VTVerboseMsg = o.value(QLatin1String("verbose_msg")).toString();
        }
    }
    return status;
}

int32_t TVirusTotal::SubmitFile(const QString &filePath, int32_t &VTResponse_Code, QString &VTPermalink,
                                QString &VTVerboseMsg)
{
    VTPermalink.clear();
    VTVerboseMsg.clear();
    QNetworkRequest request;
    QByteArray body;
    // A refusal returns before anything is sent, with its reason in ErrorText and the response
    // code untouched.
    const int32_t refused = PrepareUpload(filePath, request, body);
    if (refused != 0)
        return refused;
    QByteArray answer;
    const int32_t status = Wait(request, &body, answer);
    return TakeUploadAnswer(status, answer, ErrorText, VTResponse_Code, VTPermalink, VTVerboseMsg);
}

// ---------------------------------------------------------------------------

TVTExchange::TVTExchange(QObject *parent) : QObject(parent), FRequest(TRequestLimits{})
{
    FRequest.OnUploadProgress = [this](qint64 sent, qint64 total) {
        if (OnUploadProgress)
            OnUploadProgress(sent, total);
    };
    FRequest.OnDone = [this](int32_t status, const QByteArray &body, const QString &error) {
        // The callback may start the next request on this object or destroy it.
        const auto done = OnDone;
        if (done)
            done(status, body, error);
    };
}

TVTExchange::~TVTExchange() = default;

// Limits are set anew for each request, so changes to the fields count from the next Get or Post.
// A deadline of zero or less selects the default passed in, which differs for reports and uploads.
void TVTExchange::Prepare(int defaultDeadlineMs)
{
    FRequest.Limits = TRequestLimits{DeadlineMs > 0 ? DeadlineMs : defaultDeadlineMs, MaxReplyBytes, TimeoutMs};
}

void TVTExchange::Get(const QNetworkRequest &request)
{
    Prepare(kVTReportDeadlineMs);
    FRequest.Get(request);
}

void TVTExchange::Post(const QNetworkRequest &request, const QByteArray &body)
{
    Prepare(kVTUploadDeadlineMs);
    FRequest.Post(request, body);
}
