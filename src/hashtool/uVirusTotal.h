// The client of the VirusTotal public API v2: asks for the scan reports of
// files by their hashes and uploads one file for scanning. Execute and
// SubmitFile are synchronous for the caller but never freeze the thread's
// events: each runs in a local event loop with a time-out. A window that
// must stay usable runs the same requests with TVTExchange instead: the
// client builds them (Prepare*) and reads their answers (Take*). Only hashes
// leave the machine unless the caller explicitly uploads a file. The API key
// is never logged.
#pragma once

#include "foundation/TLBoundedRequest.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

class QNetworkRequest;

// The service answers with JSON reports of some KB each, four to a look-up:
// a larger reply is refused.
constexpr qint64 kVTMaxReplyBytes = 4 * 1024 * 1024;
// The whole of a look-up, however slowly the server answers.
constexpr int kVTReportDeadlineMs = 60 * 1000;
// The whole of an upload of up to 32 MiB over a slow line and its answer.
constexpr int kVTUploadDeadlineMs = 15 * 60 * 1000;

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

    // Where requests go (no trailing slash); how long one may go without a
    // byte moving, how long it may take in all (0: kVTReportDeadlineMs for a
    // look-up, kVTUploadDeadlineMs for an upload) and how large its reply
    // may be.
    QString BaseUrl;
    int TimeoutMs = 30000;
    int DeadlineMs = 0;
    qint64 MaxReplyBytes = kVTMaxReplyBytes;
    // Why the last request failed, for the user; empty after a success. Never
    // holds the key.
    QString ErrorText;
    // The last report request was answered (status 200) with something that
    // is no report: no JSON at all, or a report lacking a member.
    bool ReplyUnreadable = false;

    const QString &APIKey() const { return vtAPIKey; }
    void SetAPIKey(const QString &key) { vtAPIKey = key; }
    void SetPOSTProgressCallback(TProgressCallback callback) { FPOSTProgressCallback = std::move(callback); }

    void AddHashResource(const QString &hashResource);
    bool Execute();
    int32_t SubmitFile(const QString &filePath, int32_t &VTResponse_Code, QString &VTPermalink, QString &VTVerboseMsg);

    // The report request for vtResource; false when nothing may be sent (no
    // usable key: VTResponseCode 403; a broken address: 0), ErrorText says why.
    bool PrepareReport(QNetworkRequest &request);
    // Reads the answer of a report request as Execute does (status 0: no
    // exchange took place, error saying why).
    bool TakeReportAnswer(int32_t status, const QByteArray &body, const QString &error);
    // Reads the file and builds the upload; 0 when it may be sent, else the
    // status SubmitFile answers without sending (400 unreadable, 403 no key).
    int32_t PrepareUpload(const QString &filePath, QNetworkRequest &request, QByteArray &body);
    // Reads the answer of an upload as SubmitFile does; returns the status.
    int32_t TakeUploadAnswer(int32_t status, const QByteArray &answer, const QString &error, int32_t &VTResponse_Code,
                             QString &VTPermalink, QString &VTVerboseMsg);

    // The multipart body of an upload; exposed so the bytes can be checked.
    static QByteArray UploadHead(const QByteArray &boundary, const QString &key, const QString &fileName);
    static QByteArray UploadTail(const QByteArray &boundary);
    static QByteArray NewBoundary();

private:
    // Runs one exchange to its end in a local event loop; returns the HTTP
    // status (0 when no exchange took place) and the body.
    int32_t Wait(const QNetworkRequest &request, const QByteArray *postBody, QByteArray &body);
};

// One request in flight without blocking its thread: the answer comes to
// OnDone, once, in the thread that started it. Without any activity (bytes
// sent or received) for TimeoutMs, past its deadline or with a reply larger
// than MaxReplyBytes the exchange ends as failed (status 0, with the reason).
// Destroying it or Abort() ends a request without calling OnDone.
class TVTExchange : public QObject
{
public:
    explicit TVTExchange(QObject *parent = nullptr);
    ~TVTExchange() override;

    int TimeoutMs = 30000;
    // 0: kVTReportDeadlineMs for Get, kVTUploadDeadlineMs for Post.
    int DeadlineMs = 0;
    qint64 MaxReplyBytes = kVTMaxReplyBytes;
    // Bytes of the request body written so far and the body's size.
    std::function<void(qint64 sent, qint64 total)> OnUploadProgress;
    // status: the HTTP status, 0 when no exchange took place (then error says
    // why, without the request's address).
    std::function<void(int32_t status, const QByteArray &body, const QString &error)> OnDone;

    void Get(const QNetworkRequest &request);
    void Post(const QNetworkRequest &request, const QByteArray &body);
    bool Running() const { return FRequest.Running(); }
    void Abort() { FRequest.Abort(); }
    // Runs a local event loop until the exchange has ended.
    void Wait(QEventLoop::ProcessEventsFlags flags) { FRequest.Wait(flags); }
    // The bytes of the last reply taken from the network.
    qint64 BytesReceived() const { return FRequest.BytesReceived(); }

private:
    void Prepare(int defaultDeadlineMs);

    TBoundedRequest FRequest;
};
