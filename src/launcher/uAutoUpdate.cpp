/*
 * Runs one update check from the decision that it is due to the user's answer. CheckForUpdates
 * takes the busy flag and creates a check, which fetches the information file, parses it and
 * compares versions. A newer version leads to the confirmation, whose answer either stores a
 * postponement date or opens the download page. Success and failure both end in Finish, whose
 * signal saves the settings and releases the flag. The hooks are consulted along the way and can
 * replace the window and the browser.
 */
#include "launcher/uAutoUpdate.h"

#include "foundation/CEVersionInfo.h"
#include "foundation/TLBoundedRequest.h"
#include "foundation/TLWebAddress.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QMenu>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TrovelanderSetting;

namespace {

// Set by CheckForUpdates and released when its check finishes, when none is due or when starting
// throws. It is a plain bool without a lock, so checks belong on one thread.
bool GAutoUpdateBusy = false;

QString ProgramVersion()
{
    return TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion();
}

void OpenPage(const QUrl &url)
{
    // A page without a configured address gives an invalid URL, and the request to open it is then
    // dropped silently.
    if (!url.isValid())
        return;
    if (AutoUpdateHooks().OpenUrl)
        AutoUpdateHooks().OpenUrl(url);
    else
        QDesktopServices::openUrl(url);
}

// The confirmation window: the two versions, the "What's new" link and the
// postpone choices.
TAutoUpdateAnswer ShowConfirmDialog(const QString &current, const QString &newer)
{
    // Over the window the user works in, not at the screen's corner.
    QDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("frmAutoUpdate"));
    dlg.setWindowTitle(QStringLiteral("Trovelander - Auto update"));
    auto *box = new QVBoxLayout(&dlg);
    auto *title = new QLabel(QStringLiteral("<u>A new version of Trovelander is available for download</u>"));
    box->addWidget(title);
    auto *lblVersionFrom = new QLabel(current);
    lblVersionFrom->setObjectName(QStringLiteral("lblVersionFrom"));
    lblVersionFrom->setTextFormat(Qt::PlainText);
    auto *lblVersionTo = new QLabel(newer);
    lblVersionTo->setObjectName(QStringLiteral("lblVersionTo"));
    // The new version is text from the downloaded file. Plain format keeps the label from
    // interpreting markup in it.
    lblVersionTo->setTextFormat(Qt::PlainText);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("Current version:")));
    row1->addWidget(lblVersionFrom, 1);
    box->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("New version:")));
    row2->addWidget(lblVersionTo, 1);
    box->addLayout(row2);
    box->addWidget(new QLabel(QStringLiteral("Do you want to open the download page?")));
    const QUrl changeLog = TLWebPageAddress("TLWebSiteChangeLog");
    auto *lblWhatsNew = new QLabel(QStringLiteral("<u>What's new in this version?</u>"));
    lblWhatsNew->setObjectName(QStringLiteral("lblWhatsNew"));
    lblWhatsNew->setVisible(changeLog.isValid());
    lblWhatsNew->setCursor(Qt::PointingHandCursor);
    lblWhatsNew->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The "#" target only makes the label emit linkActivated; the handler ignores it and opens the
    // captured change log address.
    lblWhatsNew->setText(QStringLiteral("<a href=\"#\">What's new in this version?</a>"));
    QObject::connect(lblWhatsNew, &QLabel::linkActivated, &dlg, [changeLog] { OpenPage(changeLog); });
    box->addWidget(lblWhatsNew);

    // This value stands unless OK or a menu item overwrites it, so closing the window or pressing
    // Escape counts as a plain postponement.
    TAutoUpdateAnswer answer = TAutoUpdateAnswer::Postpone;
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *btnCancel = new QToolButton;
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setText(QStringLiteral("&Postpone"));
    // Splits the button: its main part rejects the dialog and stores nothing, while the arrow
    // opens the menu with the three dated choices.
    btnCancel->setPopupMode(QToolButton::MenuButtonPopup);
    auto *popAUPostpone = new QMenu(btnCancel);
    popAUPostpone->setObjectName(QStringLiteral("popAUPostpone"));
    const std::pair<const char *, TAutoUpdateAnswer> items[] = {
        {"Remind me as of tomorrow", TAutoUpdateAnswer::PostponeDay},
        {"Remind me as of next week", TAutoUpdateAnswer::PostponeWeek},
        {"Remind me as of next month", TAutoUpdateAnswer::PostponeMonth},
    };
    for (const auto &[caption, value] : items) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const TAutoUpdateAnswer v = value;
        popAUPostpone->addAction(QLatin1String(caption), &dlg, [&dlg, &answer, v] {
            answer = v;
            dlg.reject();
        });
    }
    btnCancel->setMenu(popAUPostpone);
    QObject::connect(btnCancel, &QToolButton::clicked, &dlg, &QDialog::reject);
    auto *btnOK = new QPushButton(QStringLiteral("&OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    const QUrl download = TLWebPageAddress("TLWebSiteDownload");
    btnOK->setToolTip(download.toString());
    QObject::connect(btnOK, &QPushButton::clicked, &dlg, [&dlg, &answer] {
        answer = TAutoUpdateAnswer::Ok;
        dlg.accept();
    });
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    box->addLayout(buttons);
    btnOK->setFocus();
    // Blocks until the dialog closes. The handlers run inside this call, which is why they may
    // hold references to the local dlg and answer.
    dlg.exec();
    return answer;
}

bool IsLoopback(const QString &host)
{
    // Compared as text because QHostAddress parses only literal addresses and does not look names
    // up.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

TUpdateInfo ParseUpdateInfo(const QByteArray &data)
{
    // NAME must come directly before CONTENT and both values need double quotes; a tag written
    // otherwise is passed over. Spaces around the equals signs are allowed.
    static const QRegularExpression meta(
        QStringLiteral(R"re(<META\s+NAME\s*=\s*"([^"]*)"\s+CONTENT\s*=\s*"([^"]*)")re"),
        QRegularExpression::CaseInsensitiveOption);
    TUpdateInfo info;
    const std::pair<const char *, QString TUpdateInfo::*> tags[] = {
        {"mxProduct", &TUpdateInfo::Product},
        {"mxClientSideName", &TUpdateInfo::ClientSideName},
        {"mxVersion", &TUpdateInfo::Version},
        {"mxAuthor", &TUpdateInfo::Author},
        {"mxEmail", &TUpdateInfo::Email},
        {"mxDownload", &TUpdateInfo::Download},
        {"mxRedirection", &TUpdateInfo::Redirection},
        {"mxRunParameters", &TUpdateInfo::RunParameters},
    };
    const QString text = QString::fromUtf8(data);
    for (auto it = meta.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The first non-empty value of a tag wins. An empty CONTENT leaves the field open for a
        // later tag of the same name.
        for (const auto &[tag, field] : tags)
            if (m.captured(1).trimmed().compare(QLatin1String(tag), Qt::CaseInsensitive) == 0 &&
                (info.*field).isEmpty())
                info.*field = m.captured(2).trimmed();
    }
    return info;
}

// Parts are compared as numbers from the left, so "1.10" is newer than "1.9" and "1.2" equals
// "1.2.0". A part with letters becomes 0 as a whole: "1.2b" compares like "1.0".
int CompareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qulonglong x = i < pa.size() ? pa[i].trimmed().toULongLong() : 0;
        const qulonglong y = i < pb.size() ? pb[i].trimmed().toULongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool AutoUpdateIsDue(TAutoUpdateFrequency frequency, const QDateTime &lastChecked, const QDateTime &dontAskBefore,
                     const QDateTime &now)
{
    // Only the day counts for these two: a check made at any time today, or
    // a question postponed to a later day, waits for the next day.
    if (lastChecked.isValid() && lastChecked.date() >= now.date())
        return false;
    if (dontAskBefore.isValid() && dontAskBefore.date() > now.date())
        return false;
    // With no earlier check on record, any frequency but aufNever is due at once, though a
    // postponement still in force has already answered above.
    if (!lastChecked.isValid())
        return frequency != aufNever;
    // The period runs from the exact time of the last check: a daily check made on Monday at 18:00
    // is due again from Tuesday 18:00, not from midnight.
    switch (frequency) {
    case aufDaily:
        return lastChecked.addDays(1) <= now;
    case aufWeekly:
        return lastChecked.addDays(7) <= now;
    case aufMonthly:
        return lastChecked.addMonths(1) <= now;
    default:
        return false;
    }
}

QDateTime AutoUpdatePostponeUntil(TAutoUpdateAnswer answer, const QDateTime &now)
{
    switch (answer) {
    case TAutoUpdateAnswer::PostponeDay:
        // Exactly 24 hours, whereas addDays below keeps the local clock time across a
        // daylight-saving change.
        return now.addSecs(24 * 60 * 60);
    case TAutoUpdateAnswer::PostponeWeek:
        return now.addDays(7);
    case TAutoUpdateAnswer::PostponeMonth:
        // addMonths falls back to the last day of a shorter month, so 31 January leads to the end
        // of February.
        return now.addMonths(1);
    default:
        return {};
    }
}

QUrl AutoUpdateInfoAddress()
{
    const QByteArray env = qgetenv("TROVELANDER_UPDATE_INFO_URL");
    // An empty variable counts as unset. Strict mode rejects a malformed address instead of
    // repairing it.
    const QUrl url(env.isEmpty() ? TLText("TLWebSiteVersionInfo64").trimmed() : QString::fromUtf8(env).trimmed(),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    // Plain http is only for a server on this machine.
    if (scheme == QLatin1String("http") && IsLoopback(url.host()))
        return url;
    return {};
}

// Each use reads the hooks afresh: the limits when a check starts, Confirm only once a newer
// version is known. A replacement made in between therefore still takes effect for the later
// steps.
TAutoUpdateHooks &AutoUpdateHooks()
{
    static TAutoUpdateHooks hooks;
    return hooks;
}

bool AutoUpdateBusy()
{
    return GAutoUpdateBusy;
}

// Both flags are read only when the outcome is known, so an OnCheckStarted hook, which runs before
// Start, can still change them.
TAutoUpdateCheck::TAutoUpdateCheck(bool force, QObject *parent) : QObject(parent)
{
    Silent = !force;
    ShowMessageIfNoUpdate = force;
}

TAutoUpdateCheck::~TAutoUpdateCheck() = default;

void TAutoUpdateCheck::Start()
{
    ActualVersion = ProgramVersion();
    const QUrl url = AutoUpdateInfoAddress();
    if (!url.isValid()) {
        // Nowhere to ask: the same as an unreachable file.
        QMetaObject::invokeMethod(
            this, [this] { RaiseDownloadError(); }, Qt::QueuedConnection);
        return;
    }
    // The check is the request's parent, so the request goes with it and the handlers capturing
    // this do not outlive it.
    FRequest = new TBoundedRequest(TRequestLimits{AutoUpdateHooks().TimeoutMs, AutoUpdateHooks().MaxReplyBytes, 0},
                                   this);
    FRequest->OnDownloadProgress = [this](qint64 done, qint64 total) {
        // The event carries no numbers, so both sizes are stored before it is emitted for
        // listeners to read.
        SizeDone = done;
        SizeTotal = total;
        emit Event(TAutoUpdateEvent::Download);
    };
    FRequest->OnDone = [this](int32_t status, const QByteArray &data, const QString &error) {
        OnReplyFinished(status, data, error);
    };
    QNetworkRequest request(url);
    // Redirects are followed, but not from https to http. AutoUpdateInfoAddress tests only the
    // first address, so this keeps the later ones from dropping encryption.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    FRequest->Get(request);
}

void TAutoUpdateCheck::OnReplyFinished(int32_t status, const QByteArray &data, const QString &error)
{
    if (status != 200) {
        ErrorText = error;
        RaiseDownloadError();
        return;
    }
    const TUpdateInfo info = ParseUpdateInfo(data);
    // A page that arrives with status 200 but lacks the product or version ends here. ErrorText is
    // still empty, so the user sees only the general message.
    if (!info.IsComplete()) {
        RaiseDownloadError();
        return;
    }
    NewVersion = info.Version;
    // An equal or older version on the site counts as no update, for example 3.4 against an
    // installed 3.4.0.
    if (CompareVersions(NewVersion, ActualVersion) <= 0) {
        emit Event(TAutoUpdateEvent::NoUpdateFound);
        if (ShowMessageIfNoUpdate)
            MessageBox(TLText("TLWebSiteNoUpdate"), MB_OK | MB_ICONINFORMATION);
        Finish();
        return;
    }
    emit Event(TAutoUpdateEvent::UpdateAvailable);
    // The component's own information window is never shown.
    emit Event(TAutoUpdateEvent::BeforeShowInfo);
    const TAutoUpdateAnswer answer = AutoUpdateHooks().Confirm ? AutoUpdateHooks().Confirm(ActualVersion, NewVersion)
                                                               : ShowConfirmDialog(ActualVersion, NewVersion);
    // Only the three dated answers give a valid time; OK and a plain postponement leave the stored
    // date as it was. This must precede Finish, whose signal writes the settings.
    const QDateTime until = AutoUpdatePostponeUntil(answer, QDateTime::currentDateTime());
    if (until.isValid())
        AutoUpdateDontAskBefore = until;
    // Nothing is downloaded or started here: the download page is opened.
    if (answer == TAutoUpdateAnswer::Ok)
        OpenPage(TLWebPageAddress("TLWebSiteDownload"));
    Finish();
}

void TAutoUpdateCheck::RaiseDownloadError()
{
    emit Event(TAutoUpdateEvent::DownloadError);
    // A check the user asked for always says that it failed (also when the
    // site did not answer at all); an automatic one stays quiet.
    if (!Silent) {
        QString text = TLText("TLWebSiteDownloadError");
        if (!ErrorText.isEmpty())
            text += QStringLiteral("\r\n") + ErrorText;
        MessageBox(text, MB_OK | MB_ICONERROR);
    }
    Finish();
}

void TAutoUpdateCheck::Finish()
{
    // Guards the signal and the deletion against a second call.
    if (FFinished)
        return;
    FFinished = true;
    emit Finished();
    // Deferred because Finish is reached from the request's own callback; deleting the check here
    // would destroy the request while its code is still running.
    deleteLater();
}

// A forced check skips both the address and the due tests, so without an address it goes on to
// Start and reports the failure to the user.
void CheckForUpdates(bool bForce)
{
    if (GAutoUpdateBusy)
        return;
    GAutoUpdateBusy = true;
    try {
        // Without an address to ask (a build with no web site) the automatic
        // check is not a check at all: nothing is asked and no stamp moves.
        if (!bForce && (!AutoUpdateInfoAddress().isValid() ||
                        !AutoUpdateIsDue(AutoUpdateFrequency, AutoUpdateLastChecked, AutoUpdateDontAskBefore,
                                         QDateTime::currentDateTime()))) {
            GAutoUpdateBusy = false;
            return;
        }
        // Created without a parent; Finish deletes it.
        auto *check = new TAutoUpdateCheck(bForce);
        QObject::connect(check, &TAutoUpdateCheck::Finished, [] {
            // Every check that ran moves the stamp, whatever its outcome.
            AutoUpdateLastChecked = QDateTime::currentDateTime();
            // A failed save is swallowed so that the busy flag is still released below.
            try {
                SaveAutoUpdateToIni();
            } catch (...) {
            }
            // Released before the hook runs, so OnCheckFinished may itself start another check.
            GAutoUpdateBusy = false;
            if (AutoUpdateHooks().OnCheckFinished)
                AutoUpdateHooks().OnCheckFinished();
        });
        // Called before Start, so a listener that connects here receives the check's events from
        // the first one.
        if (AutoUpdateHooks().OnCheckStarted)
            AutoUpdateHooks().OnCheckStarted(check);
        check->Start();
    } catch (...) {
        // Without this, an exception while starting would leave the flag set and block later
        // checks for the rest of the process.
        GAutoUpdateBusy = false;
    }
}
