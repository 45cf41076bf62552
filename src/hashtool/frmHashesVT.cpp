// The VirusTotal side of the hash window: the look-up of the results by
// their MD5 values once the hashing has ended, the state column, the summary
// and report panes, the key dialog and the upload of one file. Requests run
// asynchronously: the window stays usable, and the controls that would start
// a second request are disabled while one is under way.
#include "hashtool/frmHashes.h"

#include "foundation/TLCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "hashtool/HashToolKey.h"
#include "hashtool/frmVTKey.h"
#include "hashtool/uVirusTotal.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The largest file the service takes in one upload.
constexpr int64_t kMaxUploadSize = 33554432;
// Public keys take at most this many resources per report request.
constexpr int kBatchSize = 4;
// The failure of a request answered with something that is no report (the
// status it came with: no other failure has it).
constexpr int32_t kVTUnreadableReply = 200;

// Fills each "%d" of text with the next number.
QString FillPercentD(const QString &text, std::initializer_list<int32_t> numbers)
{
    // The numbers become strings and the placeholders become "%s", so that TLFillPercentS can do
    // the filling; a text that already holds a "%s" would use up one of the numbers.
    QStringList args;
    for (int32_t n : numbers)
        args << QString::number(n);
    QString pattern = text;
    pattern.replace(QLatin1String("%d"), QLatin1String("%s"));
    return TLFillPercentS(pattern, args);
}

// Gives the entry's first MD5 result, or an empty string when none was calculated. The batches of
// SendNextVTBatch and the answers in ApplyVTAnswers are matched to files through it.
QString MD5Of(const THashInput *entry)
{
    for (const THashResult &r : entry->Hashes)
        if (r.HashName == C_MD5_NAME)
            return r.HashValue;
    return {};
}

QPixmap StatePicture(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(colour);
    // The one-pixel pen straddles the outline: 2.5 to 13.5 is painted from 2 to 14, which leaves
    // two clear pixels on each side of the 16.
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return pixmap;
}

QLabel *PaneLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Plain text, so that file names and other inserted values are shown as they are and not read
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TVTLinkLabel::TVTLinkLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

// Sets only the address and the look; the text is set separately. An empty address turns the label
// back into ordinary text that ignores clicks.
void TVTLinkLabel::SetLink(const QString &address)
{
    // A link reads as one: underlined, the hand cursor, its address as hint.
    LinkAddress = address;
    setToolTip(address);
    QFont f = font();
    f.setUnderline(!address.isEmpty());
    setFont(f);
    if (address.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void TVTLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // The click counts only when the left button is released inside the label, so dragging off it
    // before letting go cancels the opening.
    if (event->button() == Qt::LeftButton && !LinkAddress.isEmpty() && rect().contains(event->position().toPoint()) &&
        OnOpen)
        OnOpen(LinkAddress);
}

QString TformHashes::VTWebAddress()
{
    return TVirusTotal::DefaultBaseUrl();
}

bool TformHashes::VTBusy() const
{
    // The exchange is created by the first request and then shared by look-up and upload, so
    // either of them makes the window busy for the other.
    return FVTExchange && FVTExchange->Running();
}

void TformHashes::BuildVirusTotalPanes(QWidget *parent)
{
    // Clean, flagged by many, unknown, flagged by few, busy: by index.
    VTImages = {StatePicture(QColor(0xd3, 0x2f, 0x2f)), StatePicture(QColor(0x38, 0x8e, 0x3c)),
                StatePicture(QColor(0x9e, 0x9e, 0x9e)), StatePicture(QColor(0xf5, 0x7c, 0x00)),
                StatePicture(QColor(0x19, 0x76, 0xd2))};

    pnlVirusTotal = new QWidget(parent);
    pnlVirusTotal->setObjectName(QStringLiteral("pnlVirusTotal"));
    auto *layout = new QHBoxLayout(pnlVirusTotal);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlVTSummary = new QGroupBox(QStringLiteral("VirusTotal Report Summary"), pnlVirusTotal);
    pnlVTSummary->setObjectName(QStringLiteral("pnlVTSummary"));
    auto *summary = new QVBoxLayout(pnlVTSummary);
    lblVTNumberOfFilesSubmitted = PaneLabel("lblVTNumberOfFilesSubmitted", pnlVTSummary);
    lblVTNumberOfReports = PaneLabel("lblVTNumberOfReports", pnlVTSummary);
    lblVTNbrPositives = PaneLabel("lblVTNbrPositives", pnlVTSummary);
    lblVTUnknownFiles = PaneLabel("lblVTUnknownFiles", pnlVTSummary);
    for (QLabel *l : {lblVTNumberOfFilesSubmitted, lblVTNumberOfReports, lblVTNbrPositives, lblVTUnknownFiles})
        summary->addWidget(l);
    summary->addStretch(1);

    pnlVTReport = new QGroupBox(QStringLiteral("VirusTotal Report for "), pnlVirusTotal);
    pnlVTReport->setObjectName(QStringLiteral("pnlVTReport"));
    auto *report = new QVBoxLayout(pnlVTReport);
    lblVTReportSelectOneFile = PaneLabel("lblVTReportSelectOneFile", pnlVTReport);
    lblVTReportFileName = PaneLabel("lblVTReportFileName", pnlVTReport);
    lblVTReportScanResult = PaneLabel("lblVTReportScanResult", pnlVTReport);
    lblVTReportUrl = new TVTLinkLabel(pnlVTReport);
    lblVTReportUrl->setObjectName(QStringLiteral("lblVTReportUrl"));
    lblVTReportUrl->setWordWrap(true);
    // A scheme other than http or https is dropped without a message. OnOpenUrl, when set, takes
    // the place of the desktop's browser.
    lblVTReportUrl->OnOpen = [this](const QString &address) {
        // The address comes from the service: only a web page is opened.
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
            return;
        if (OnOpenUrl)
            OnOpenUrl(url);
        else
            QDesktopServices::openUrl(url);
    };
    btnSubmitToVT = new QPushButton(QStringLiteral("Submit the file to VirusTotal"), pnlVTReport);
    btnSubmitToVT->setObjectName(QStringLiteral("btnSubmitToVT"));
    // Hidden until FillVirusTotalReportForSelection finds a single selected file that the service
    // answered with code 0.
    btnSubmitToVT->setVisible(false);
    for (QWidget *w : {static_cast<QWidget *>(lblVTReportSelectOneFile), static_cast<QWidget *>(lblVTReportFileName),
                       static_cast<QWidget *>(lblVTReportScanResult), static_cast<QWidget *>(lblVTReportUrl)})
        report->addWidget(w);
    auto *submitRow = new QHBoxLayout;
    submitRow->addWidget(btnSubmitToVT);
    submitRow->addStretch(1);
    report->addLayout(submitRow);
    report->addStretch(1);

    layout->addWidget(pnlVTSummary, 1);
    layout->addWidget(pnlVTReport, 2);
    connect(btnSubmitToVT, &QPushButton::clicked, this, [this] { btnSubmitToVTClick(); });
}

void TformHashes::chkVirusTotalClick()
{
    // The look-up needs the MD5 values; SHA-1 goes with them.
    const bool on = chkVirusTotal->isChecked();
    // Ticking the box switches both algorithms on and locks them; unticking only unlocks them and
    // leaves them checked.
    for (THashAlgo algo : {haMD5, haSHA1}) {
        if (on)
            chkAlgo[algo]->setChecked(true);
        chkAlgo[algo]->setEnabled(!on);
    }
}

void TformHashes::btnVTChangeAPIKeyClick()
{
    // A running look-up takes the key anew for each batch, so a change now would split it between
    // two keys.
    if (VTBusy())
        return;
    // An empty edit rather than a key typed earlier and then dropped.
    frmVirusTotalKey->SetKey(VTAPIKey);
    const int result = RunKeyDialog ? RunKeyDialog(*frmVirusTotalKey) : frmVirusTotalKey->exec();
    // Any result but mrOK, closing the window included, empties the user's key. With an empty key
    // the requests skip SetAPIKey and keep the one TVirusTotal starts with.
    VTAPIKey = result == TfrmVirusTotalKey::mrOK ? frmVirusTotalKey->Key() : QString();
    WriteVTAPIKey(VTAPIKey);
}

void TformHashes::ClearVirusTotalReportPanes()
{
    for (QLabel *l :
         {lblVTNumberOfFilesSubmitted, lblVTNumberOfReports, lblVTNbrPositives, lblVTUnknownFiles,
          lblVTReportSelectOneFile, lblVTReportFileName, lblVTReportScanResult, static_cast<QLabel *>(lblVTReportUrl)})
        l->clear();
    // clear() removes only the text; without this call the empty label would still carry the old
    // address, hint and hand cursor.
    lblVTReportUrl->SetLink(QString());
    btnSubmitToVT->setVisible(false);
}

void TformHashes::FillVirusTotalReportPane()
{
    lblVTNumberOfFilesSubmitted->setText(FillPercentD(TLText("TLHashVTReportSubmitted"), {iVTNbrSubmission}));
    lblVTNumberOfReports->setText(FillPercentD(TLText("TLHashVTReportReturned"), {iVTNbrReported}));
    // Both numbers are sums over the answered files: results of 3/60 and 0/58 are shown as 3 and
    // 118.
    lblVTNbrPositives->setText(FillPercentD(TLText("TLHashVTReportPositives"), {iVTNbrPositive, iVTNbrScans}));
    lblVTUnknownFiles->setText(FillPercentD(TLText("TLHashVTReportUnknown"), {iVTNbrOfUnk}));
}

// Rebuilds the report pane from the fields of the one selected entry. It runs after a look-up or
// an upload as well, so everything is reset first and no link or button of an earlier state
// survives.
void TformHashes::FillVirusTotalReportForSelection()
{
    const QList<THashInput *> selected = GetVTVLevel1SortedSelection();
    lblVTReportFileName->clear();
    lblVTReportScanResult->clear();
    lblVTReportUrl->clear();
    lblVTReportUrl->SetLink(QString());
    btnSubmitToVT->setVisible(false);
    // Also lifts the disabling that btnSubmitToVTClick leaves behind for a file that is too big,
    // unless a request is running.
    btnSubmitToVT->setEnabled(!VTBusy());
    if (selected.size() != 1) {
        lblVTReportSelectOneFile->setText(TLText("TLHashVTErrSelect1Item"));
        lblVTReportSelectOneFile->setVisible(true);
        return;
    }
    lblVTReportSelectOneFile->setVisible(false);
    const THashInput *entry = selected.first();
    lblVTReportFileName->setText(TLFillPercentS(TLText("FTLHashVTFilename"), {entry->FileToHash}));
    const auto setLink = [this](const QString &text, const QString &address) {
        lblVTReportUrl->setText(text);
        lblVTReportUrl->SetLink(address);
    };
    // Tells an entry with code 0 that was never part of a look-up from one the service answered
    // with 0: only the latter has a column text or VTRetrieved set.
    const bool asked = !entry->VTColText.isEmpty() || entry->VTRetrieved != 0;
    switch (entry->VTResponseCode) {
    case -2:
        lblVTReportScanResult->setText(TLText("TLHashVTReportUnavailable"));
        setLink(TLText("TLHashVTReportURL"), entry->VTPermalink);
        break;
    case -1:
        // The rate-limit text only when the service said so; a request
        // still under way, or one that reached nobody, says as much.
        if (FVTLookingUp && entry->VTRetrieved == 0)
            lblVTReportScanResult->setText(TLText("TLHashVTFetchingReports"));
        else if (entry->VTFailStatus == 204)
            lblVTReportScanResult->setText(TLText("TLHashVTReportIgnored"));
        else
            lblVTReportScanResult->setText(TLText("TLHashVTStatusNoResponse"));
        // Before an answer arrives VTPermalink holds the SHA-256 value put there by
        // StartVirusTotalLookup, and the page address is built around it.
        setLink(TLText("TLHashVTReportURLGuessed"),
                VTWebAddress() + QStringLiteral("/en/file/") + entry->VTPermalink + QStringLiteral("/analysis/"));
        break;
    case 0:
        // A file not asked (yet) is not one the service does not know.
        if (!asked)
            break;
        lblVTReportScanResult->setText(TLText("TLHashVTReportFileUnknown"));
        // Only the text is set here: the label stays without a link and serves as the caption of
        // the button below it.
        lblVTReportUrl->setText(TLText("TLHashVTReportSubmitFileToVT"));
        btnSubmitToVT->setVisible(true);
        break;
    case 1:
        lblVTReportScanResult->setText(
            FillPercentD(TLText("TLHashVTReportPositives"), {entry->VTPositives, entry->VTTotal}));
        setLink(TLText("TLHashVTReportURL"), entry->VTPermalink);
        break;
    default:
        break;
    }
}

// Must be called after each start and each end of a request, since it reads the state of the
// exchange at that moment. Calls from within OnDone rely on Running() being false by then.
void TformHashes::UpdateVTControls()
{
    const bool busy = VTBusy();
    btnVTChangeAPIKey->setEnabled(!busy);
    btnSubmitToVT->setEnabled(!busy);
}

void TformHashes::StopVirusTotal()
{
    // Ends whichever request is running, look-up or upload, as both use this exchange.
    if (FVTExchange)
        FVTExchange->Abort();
    // Without batches left, a later SendNextVTBatch has nothing to carry on with.
    FVTBatches.clear();
    if (FVTLookingUp) {
        FVTLookingUp = false;
        pnlFolderListingProgress->setVisible(false);
    }
    // The guard lets this be called while the window has no VirusTotal controls.
    if (btnVTChangeAPIKey)
        UpdateVTControls();
}

// Marks the files as waiting, cuts their distinct MD5 values into batches and sends the first;
// each reply then starts the next one. The counters are added to and not zeroed here, so they must
// be reset before.
void TformHashes::StartVirusTotalLookup()
{
    pnlFolderListingProgress->setVisible(true);
    lblFolderListing->setText(TLText("TLHashVTFetchingReports"));

    // Every file with an MD5 value is asked; identical files share one
    // question, and the answer goes to each of them.
    QStringList md5s;
    for (THashInput *entry : std::as_const(HashList)) {
        for (const THashResult &r : std::as_const(entry->Hashes)) {
            if (r.HashName == C_MD5_NAME) {
                // Code -1 with VTRetrieved 0 is the mark of a file still waiting; ApplyVTAnswers
                // fills only entries in that state.
                entry->VTResponseCode = -1;
                entry->VTColIcon = 2;
                entry->VTColText = TLText("TLHashVTStatusNoResponse");
                entry->VTRetrieved = 0;
                entry->VTFailStatus = 0;
                // Counts files, not questions: three files of which two are identical give 3
                // submissions but only 2 MD5 values to ask for.
                ++iVTNbrSubmission;
                if (!md5s.contains(r.HashValue, Qt::CaseInsensitive))
                    md5s.append(r.HashValue);
            } else if (r.HashName == C_SHA256_NAME) {
                // Kept here until a real answer overwrites it, so that an unanswered file can
                // still be given a guessed page address.
                entry->VTPermalink = r.HashValue;
            }
        }
    }
    for (int row = 0; row < HashList.size(); ++row)
        Model->RowChanged(row);

    FVTBatches.clear();
    // Ten values make batches of 4, 4 and 2; mid() stops at the end of the list by itself.
    for (qsizetype i = 0; i < md5s.size(); i += kBatchSize)
        FVTBatches.append(md5s.mid(i, kBatchSize));
    // Stays false until a readable reply arrives; EndVirusTotalLookup leaves the summary unfilled
    // otherwise.
    FVTAnswered = false;
    if (FVTBatches.isEmpty()) {
        EndVirusTotalLookup(-1, QString());
        return;
    }
    // Set before the first batch is sent, because SendNextVTBatch may end the look-up at once, for
    // instance for want of a usable key, and the flag would then stay on.
    FVTLookingUp = true;
    SendNextVTBatch();
}

// One step of the look-up: it sends the next batch or, when none is left, closes the look-up. It
// is called again from the reply handler, so at most one report request is under way.
void TformHashes::SendNextVTBatch()
{
    if (FVTBatches.isEmpty()) {
        // Replies that could not be read were passed over: said once, at the end.
        const bool unreadable = std::any_of(HashList.cbegin(), HashList.cend(), [](const THashInput *e) {
            return e->VTFailStatus == kVTUnreadableReply && e->VTRetrieved == 0;
        });
        // The status -1 stands for an end without failure; zero and above are reported to the
        // user.
        EndVirusTotalLookup(unreadable ? kVTUnreadableReply : -1, QString());
        return;
    }
    // Taken off the list before it is sent, so a batch is asked once, whatever becomes of its
    // reply.
    const QStringList batch = FVTBatches.takeFirst();
    // Serves only to build the request; the reply is read by another instance inside the handler,
    // after this one is gone.
    TVirusTotal client;
    if (!VTAPIKey.isEmpty())
        client.SetAPIKey(VTAPIKey);
    for (const QString &md5 : batch)
        client.AddHashResource(md5);
    QNetworkRequest request;
    // Nothing was sent in this case: the code is 403 for an unusable key or 0 for an invalid
    // address, and the look-up ends with it.
    if (!client.PrepareReport(request)) {
        EndVirusTotalLookup(client.VirusTotalResponse.VTResponseCode, client.ErrorText);
        return;
    }
    if (!FVTExchange)
        FVTExchange = new TVTExchange(this);
    FVTExchange->TimeoutMs = VTTimeoutMs;
    // An earlier upload leaves its progress handler on the shared exchange, and it would write
    // percentages into the report pane.
    FVTExchange->OnUploadProgress = nullptr;
    // The batch is captured by value, as the local list no longer exists when the reply comes.
    // Setting OnDone anew from inside this handler is possible because TVTExchange calls a copy of
    // it.
    FVTExchange->OnDone = [this, batch](int32_t status, const QByteArray &body, const QString &error) {
        TVirusTotal answer;
        const bool taken = answer.TakeReportAnswer(status, body, error);
        // Tested before "taken", since an unreadable reply can come with either result: true when
        // the body is no JSON array or object, false when a report lacks a member.
        if (answer.ReplyUnreadable) {
            // One garbled reply says nothing of the next: its files stay
            // without a report and the look-up goes on.
            for (THashInput *e : std::as_const(HashList))
                if (e->VTRetrieved == 0 && batch.contains(MD5Of(e), Qt::CaseInsensitive))
                    e->VTFailStatus = kVTUnreadableReply;
            SendNextVTBatch();
            return;
        }
        if (!taken) {
            // A reply that is no report is a failure like a refused one.
            EndVirusTotalLookup(status == 200 ? 500 : status, answer.ErrorText);
            return;
        }
        FVTAnswered = true;
        ApplyVTAnswers(answer.VirusTotalResponse.VTObjects);
        // One request after the other.
        SendNextVTBatch();
    };
    // The controls are updated after the request has started, as VTBusy would still say no before
    // it.
    FVTExchange->Get(request);
    UpdateVTControls();
}

// Carries the answers over to the files. All rows are searched for each answer, without stopping
// at the first match, because identical files share one question.
void TformHashes::ApplyVTAnswers(const QVector<VTObject> &answers)
{
    for (const VTObject &o : answers) {
        for (int row = 0; row < HashList.size(); ++row) {
            THashInput *e = HashList.at(row);
            // Each file counts once, whatever the service repeats.
            if (e->VTRetrieved != 0 || e->VTResponseCode != -1 ||
                MD5Of(e).compare(o.resource, Qt::CaseInsensitive) != 0)
                continue;
            e->VTResponseCode = o.response_code;
            e->VTPositives = o.positives;
            // The totals grow here along with the entry's own numbers, which is why a file must
            // not pass twice.
            iVTNbrPositive += o.positives;
            e->VTTotal = o.total;
            iVTNbrScans += o.total;
            e->VTPermalink = o.permalink;
            e->VTVerboseMsg = o.verbose_msg;
            // From here on the entry is skipped, so a second answer with the same MD5 changes
            // neither the entry nor the totals.
            e->VTRetrieved = 1;
            switch (o.response_code) {
            case -2:
                e->VTColIcon = 4;
                e->VTColText = TLText("TLBusy");
                break;
            case 0:
                e->VTColIcon = 2;
                e->VTColText = TLText("TLUnknown");
                break;
            case 1:
                e->VTColText = QStringLiteral("%1/%2").arg(o.positives).arg(o.total);
                // No hits give picture 1 (green), a share below a quarter picture 3 (orange), the
                // rest picture 0 (red). The limit itself is red: 14/60 is orange, 15/60 is 0.25
                // and red.
                if (o.positives == 0)
                    e->VTColIcon = 1;
                else if (double(o.positives) / double(o.total) < 0.25)
                    e->VTColIcon = 3;
                else
                    e->VTColIcon = 0;
                ++iVTNbrReported;
                break;
            default:
                break;
            }
            Model->RowChanged(row);
        }
    }
}

// The common end of a look-up, reached after the last batch, after a failure or when there was
// nothing to ask. A negative failStatus means no failure.
void TformHashes::EndVirusTotalLookup(int32_t failStatus, const QString &error)
{
    // Cleared before the pane is filled below, which would otherwise still report unanswered files
    // as being fetched.
    FVTLookingUp = false;
    FVTBatches.clear();
    // Only files still waiting take the failure; those answered by earlier batches keep their
    // reports.
    if (failStatus >= 0)
        for (THashInput *e : std::as_const(HashList))
            if (e->VTResponseCode == -1 && e->VTRetrieved == 0)
                e->VTFailStatus = failStatus;
    if (FVTAnswered) {
        // All submitted files without a report count here, also those queued or unanswered: 10
        // submitted and 7 reported give 3.
        iVTNbrOfUnk = iVTNbrSubmission - iVTNbrReported;
        bVirusTotalFetched = true;
        FillVirusTotalReportPane();
    }
    pnlFolderListingProgress->setVisible(false);
    UpdateVTControls();
    VTV->viewport()->update();
    if (Model->rowCount() > 0) {
        const QModelIndex first = Model->index(0, 0);
        VTV->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (TLCanFocus(VTV))
            VTV->setFocus();
    }
    // Called directly as well, because selecting a row that is already the selected one brings no
    // change of selection.
    FillVirusTotalReportForSelection();
    // The message comes last, when the list and the panes already show the final state.
    if (failStatus >= 0)
        ReportVTFailure(failStatus, error);
}

void TformHashes::ReportVTFailure(int32_t status, const QString &error)
{
    if (status == kVTUnreadableReply) {
        MessageBox(TLText("TLHashVTReplyUnreadable"), MB_ICONWARNING);
    } else if (status == 204) {
        MessageBox(TLText("TLHashVTReportIgnored"), MB_ICONWARNING);
    } else if (status == 403) {
        MessageBox(TLText("TLHashVTReportForbidden"), MB_ICONWARNING);
    } else if (status == 0) {
        // Nothing reached the service (refused, unreachable, silent): say so
        // rather than leave the files at "No response" without a word.
        QString why = error;
        // A report request has the key in its address, which an error text may quote, so both keys
        // are masked before display. An empty key is skipped: replacing an empty text would put
        // dots between all the characters.
        for (const QString &key : {VTAPIKey, TVirusTotal::BuiltInKey()})
            if (!key.isEmpty())
                why.replace(key, QStringLiteral("..."));
        MessageBox(TLFillPercentS(TLText("TLHashVTErrNoConnection"), {why}), MB_ICONWARNING);
    }
}

void TformHashes::btnSubmitToVTClick()
{
    // Switched off first against a second click; UpdateVTControls or
    // FillVirusTotalReportForSelection switches it on again.
    btnSubmitToVT->setEnabled(false);
    if (VTBusy())
        return;
    const QList<THashInput *> selected = GetVTVLevel1SortedSelection();
    if (selected.size() != 1)
        return;
    THashInput *entry = selected.first();
    // A file of exactly 33554432 bytes is still taken; one byte more is turned away before
    // anything is read.
    if (GetFileSize(entry->FileToHash, true) > kMaxUploadSize) {
        // Stays disabled until the selection changes.
        MessageBox(TLText("TLHashVTErrFileTooBig"), MB_ICONERROR);
        return;
    }
    TVirusTotal client;
    if (!VTAPIKey.isEmpty())
        client.SetAPIKey(VTAPIKey);
    QNetworkRequest request;
    QByteArray body;
    const int32_t refused = client.PrepareUpload(entry->FileToHash, request, body);
    // Refused before anything was sent, so there is no reply to wait for and the pane is restored
    // here.
    if (refused != 0) {
        ReportVTFailure(refused, client.ErrorText);
        FillVirusTotalReportForSelection();
        return;
    }
    if (!FVTExchange)
        FVTExchange = new TVTExchange(this);
    // Copied, since the client is gone by the time progress is reported.
    const uint32_t total = client.vtPOSTProgressTotal;
    FVTExchange->TimeoutMs = VTTimeoutMs;
    // The bytes sent include the form headers around the file, while the total is the file alone,
    // so the count can pass the total; VTPOSTCallback then shows the waiting text.
    FVTExchange->OnUploadProgress = [this, total](qint64 sent, qint64) {
        if (sent > 0)
            VTPOSTCallback(this, uint32_t(sent), total);
    };
    FVTExchange->OnDone = [this, entry](int32_t status, const QByteArray &answer, const QString &error) {
        TVirusTotal reader;
        int32_t code = 0;
        QString permalink, message;
        reader.TakeUploadAnswer(status, answer, error, code, permalink, message);
        // The list may have changed during the upload. The pointer is looked up by value first,
        // and the entry is touched only if it is still listed.
        const int row = int(HashList.indexOf(entry));
        if (status == 200 && row >= 0) {
            // Code -2 makes the pane show the file as queued, with the service's address as link.
            entry->VTResponseCode = -2;
            entry->VTPositives = 0;
            entry->VTTotal = 0;
            entry->VTPermalink = permalink;
            entry->VTVerboseMsg = message;
            if (code == 1) {
                entry->VTColIcon = 4;
                entry->VTColText = TLText("TLBusy");
            }
            Model->RowChanged(row);
        }
        UpdateVTControls();
        // Also replaces the progress text, which was written into the link label.
        FillVirusTotalReportForSelection();
        if (status != 200)
            ReportVTFailure(status, reader.ErrorText);
    };
    FVTExchange->Post(request, body);
    UpdateVTControls();
}

void TformHashes::VTPOSTCallback(void *Sender, uint32_t Done, uint32_t TotalToDo)
{
    Q_UNUSED(Sender);
    // A total of 0 never gets into this branch, so there is no division by zero. The product is
    // formed in 64 bits, as Done times 100 outgrows 32 bits from 42949673 on; 250000 of 1000000
    // gives 25.
    if (Done < TotalToDo)
        lblVTReportUrl->setText(TLText("TLOpsTrdUpload") + u' ' + QString::number(uint64_t(Done) * 100 / TotalToDo) +
                                u'%');
    else
        lblVTReportUrl->setText(TLText("TLListFindWait"));
}
