// The update check: whether an automatic check is due, the update-information
// file of the web site, the comparison with our own version, and the
// confirmation that leads to the download page. A newer version is never
// downloaded or started by the program: the user gets the download page in
// the browser (the package manager or the user installs it).
#pragma once

#include "settings/TLSettingsGeneral.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class TBoundedRequest;

// What a check reports, in this order: progress of the information file
// (Download, repeatedly), then NoUpdateFound or UpdateAvailable followed by
// BeforeShowInfo; DownloadError when the file could not be fetched or lacks
// the product name or version.
enum class TAutoUpdateEvent
{
    NoUpdateFound,
    UpdateAvailable,
    BeforeShowInfo,
    BeforeDownload,
    Download,
    AfterDownload,
    DownloadError,
};

// The answers of the confirmation window.
enum class TAutoUpdateAnswer
{
    Postpone,      // "Postpone" alone: nothing stored
    PostponeDay,   // "Remind me as of tomorrow"
    PostponeWeek,  // "Remind me as of next week"
    PostponeMonth, // "Remind me as of next month"
    Ok,            // open the download page
};

// The values of the update-information file.
struct TUpdateInfo
{
    QString Product, ClientSideName, Version, Author, Email, Download, Redirection, RunParameters;
    bool IsComplete() const { return !Product.isEmpty() && !Version.isEmpty(); }
};

// Reads the lines of the form <META NAME="mxVersion" CONTENT="1.2.3">; tag
// names are matched without regard to case, unknown tags are ignored.
TUpdateInfo ParseUpdateInfo(const QByteArray &data);

// Compares two versions as dotted numbers (missing parts count as 0; a part
// that is not a number counts as 0): negative, 0 or positive.
int CompareVersions(const QString &a, const QString &b);

// Whether an automatic check may run now (a forced one always runs).
bool AutoUpdateIsDue(TrovelanderSetting::TAutoUpdateFrequency frequency, const QDateTime &lastChecked,
                     const QDateTime &dontAskBefore, const QDateTime &now);

// The day from which a postponed question may be asked again; invalid for
// answers that store nothing.
QDateTime AutoUpdatePostponeUntil(TAutoUpdateAnswer answer, const QDateTime &now);

// The address of the information file: the environment variable
// TROVELANDER_UPDATE_INFO_URL when set, else the language text
// "TLWebSiteVersionInfo64". Only https is fetched (plain http only from the
// loopback host); anything else gives an invalid address.
QUrl AutoUpdateInfoAddress();

// One check; deletes itself after Finished.
class TAutoUpdateCheck : public QObject
{
    Q_OBJECT
public:
    TAutoUpdateCheck(bool force, QObject *parent = nullptr);
    ~TAutoUpdateCheck() override;

    void Start();

    bool Silent = true;                 // automatic check: no error message
    bool ShowMessageIfNoUpdate = false; // forced check: tell when nothing is new
    QString ActualVersion, NewVersion;
    qint64 SizeTotal = 0, SizeDone = 0;
    // Why no answer came (the server took too long, the reply was too large,
    // the network's reason); empty when the server answered.
    QString ErrorText;

signals:
    void Event(TAutoUpdateEvent event);
    void Finished();

private:
    void OnReplyFinished(int32_t status, const QByteArray &data, const QString &error);
    void RaiseDownloadError();
    void Finish();

    TBoundedRequest *FRequest = nullptr;
    bool FFinished = false;
};

// The one entry point: starts at most one check at a time; unless forced it
// returns at once when no check is due.
void CheckForUpdates(bool bForce);
// A check is running.
bool AutoUpdateBusy();

// The information file is a few KB: a reply larger than this is refused.
constexpr qint64 kUpdateInfoMaxBytes = 64 * 1024;

// What a check does with the user; the program's defaults show the
// confirmation window, open pages in the browser, allow 30 s for the whole
// request and take at most kUpdateInfoMaxBytes. Tests replace them to script
// the answers.
struct TAutoUpdateHooks
{
    std::function<TAutoUpdateAnswer(const QString &current, const QString &newer)> Confirm;
    std::function<void(const QUrl &url)> OpenUrl;
    std::function<void(TAutoUpdateCheck *check)> OnCheckStarted;
    std::function<void()> OnCheckFinished;
    int TimeoutMs = 30000;
    qint64 MaxReplyBytes = kUpdateInfoMaxBytes;
};
TAutoUpdateHooks &AutoUpdateHooks();
