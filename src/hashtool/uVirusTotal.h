// The client of the VirusTotal public API v2: asks for the scan reports of
// files by their hashes and uploads one file for scanning. Both requests are
// synchronous for the caller but never freeze the thread's events: each runs
// in a local event loop with a time-out. Only hashes leave the machine unless
// the caller explicitly uploads a file. The API key is never logged.
#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

class QNetworkReply;
class QNetworkRequest;
class QIODevice;

struct VTObject
{
    QString sha256;
    QString md5;
    int32_t total = 0;
    int32_t positives = 0;
    int32_t response_code = 0;
    QString permalink;
    QString verbose_msg;
    QString resource;
};

struct VTResponse
{
    QVector<VTObject> VTObjects;
    // The HTTP status of the last report request (0 when no exchange took
    // place), not the service's own response_code.
    int32_t VTResponseCode = 0;
};

// (Sender, Done, TotalToDo)
using TProgressCallback = std::function<void(void *, uint32_t, uint32_t)>;

class TVirusTotal
{
public:
    TVirusTotal();

    // The key built into this copy (a build option; empty when none was given).
    static QString BuiltInKey();
    // The service's address: TROVE_VT_BASE_URL when set, else the public host.
    static QString DefaultBaseUrl();

    QString vtResource;
    QString vtAPIKey;
    TProgressCallback FPOSTProgressCallback;
    uint32_t vtPOSTProgressTotal = 0;
    uint32_t vtPOSTProgressBytes = 0;
    VTResponse VirusTotalResponse;

    // Where requests go (no trailing slash) and how long one may take.
    QString BaseUrl;
    int TimeoutMs = 30000;
    // Why the last request failed, for the user; empty after a success. Never
    // holds the key.
    QString ErrorText;

    const QString &APIKey() const { return vtAPIKey; }
    void SetAPIKey(const QString &key) { vtAPIKey = key; }
    void SetPOSTProgressCallback(TProgressCallback callback) { FPOSTProgressCallback = std::move(callback); }

    void AddHashResource(const QString &hashResource);
    bool Execute();
    int32_t SubmitFile(const QString &filePath, int32_t &VTResponse_Code, QString &VTPermalink, QString &VTVerboseMsg);

    // The multipart body of an upload; exposed so the bytes can be checked.
    static QByteArray UploadHead(const QByteArray &boundary, const QString &key, const QString &fileName);
    static QByteArray UploadTail(const QByteArray &boundary);
    static QByteArray NewBoundary();

private:
    // Runs reply to its end or the time-out; returns the HTTP status (0 when
    // no exchange took place) and the body.
    int32_t Wait(QNetworkReply *reply, QByteArray &body);
};
