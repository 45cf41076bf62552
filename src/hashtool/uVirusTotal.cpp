#include "hashtool/uVirusTotal.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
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
    if (!integer("response_code", out.response_code))
        return false;
    if (out.response_code == 1) {
        if (!text("sha256", out.sha256) || !text("md5", out.md5) || !integer("total", out.total) ||
            !integer("positives", out.positives) || !text("permalink", out.permalink))
            return false;
    }
    return text("verbose_msg", out.verbose_msg) && text("resource", out.resource);
}

// Keys are hexadecimal; anything else would change the request's query.
bool KeyIsUsable(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key)
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 'x'))
            return false;
    return true;
}

} // namespace

TVirusTotal::TVirusTotal() : vtAPIKey(BuiltInKey()), BaseUrl(DefaultBaseUrl()) {}

QString TVirusTotal::BuiltInKey()
{
    return QString::fromLatin1(TROVE_VT_BUILTIN_KEY);
}

QString TVirusTotal::DefaultBaseUrl()
{
    const QString env = qEnvironmentVariable("TROVE_VT_BASE_URL");
    return env.isEmpty() ? QStringLiteral("https://www.virustotal.com") : env;
}

void TVirusTotal::AddHashResource(const QString &hashResource)
{
    if (!vtResource.isEmpty())
        vtResource += QLatin1Char(',');
    vtResource += hashResource;
}

int32_t TVirusTotal::Wait(QNetworkReply *reply, QByteArray &body)
{
    bool timedOut = false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(TimeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!reply->isFinished()) {
        timedOut = true;
        reply->abort();
    }
    const int32_t status = timedOut ? 0 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        // errorString() names the host and port, never the query with the key.
        ErrorText = timedOut
                        ? QStringLiteral("The server did not answer within %1 seconds.").arg((TimeoutMs + 999) / 1000)
                        : reply->errorString();
        body.clear();
    } else {
        body = reply->readAll();
    }
    return status;
}

bool TVirusTotal::Execute()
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
    if (!url.isValid() || !(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        VirusTotalResponse.VTResponseCode = 0;
        ErrorText = QStringLiteral("Invalid request address.");
        return false;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    QNetworkReply *reply = manager.get(request);
    QByteArray body;
    const int32_t status = Wait(reply, body);
    delete reply;
    VirusTotalResponse.VTResponseCode = status;
    if (status != 200)
        return false;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    QVector<VTObject> objects;
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        for (const QJsonValue &v : array) {
            VTObject o;
            if (!DecodeReport(v, o)) {
                ErrorText = QStringLiteral("The service's reply lacks a member of a report.");
                return false;
            }
            objects.append(o);
        }
    } else if (doc.isObject()) {
        VTObject o;
        if (!DecodeReport(QJsonValue(doc.object()), o)) {
            ErrorText = QStringLiteral("The service's reply lacks a member of a report.");
            return false;
        }
        objects.append(o);
    }
    VirusTotalResponse.VTObjects = objects;
    return true;
}

QByteArray TVirusTotal::NewBoundary()
{
    const quint32 n = QRandomGenerator::global()->bounded(quint32(0x7FFFFFFF)); // 0 .. 2^31 - 2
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
    return "\r\n--" + boundary + "--\r\n";
}

int32_t TVirusTotal::SubmitFile(const QString &filePath, int32_t &VTResponse_Code, QString &VTPermalink,
                                QString &VTVerboseMsg)
{
    VTPermalink.clear();
    VTVerboseMsg.clear();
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
    QByteArray body = UploadHead(boundary, vtAPIKey, QFileInfo(filePath).fileName());
    body.reserve(body.size() + size + 64);
    while (true) {
        const QByteArray piece = file.read(CopyPiece);
        if (piece.isEmpty())
            break;
        body += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        ErrorText = file.errorString();
        return 400;
    }
    file.close();
    body += UploadTail(boundary);

    const QUrl url(BaseUrl + QLatin1String(ScanPath));
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    QNetworkReply *reply = manager.post(request, body);
    if (FPOSTProgressCallback) {
        vtPOSTProgressTotal = static_cast<uint32_t>(size);
        vtPOSTProgressBytes = 0;
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this](qint64 sent, qint64) {
            if (!FPOSTProgressCallback || sent <= 0)
                return;
            vtPOSTProgressBytes = static_cast<uint32_t>(sent);
            FPOSTProgressCallback(this, vtPOSTProgressBytes, vtPOSTProgressTotal);
        });
    }
    QByteArray answer;
    const int32_t status = Wait(reply, answer);
    delete reply;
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
