// The VirusTotal look-up of the hash window offscreen, against the loopback
// stand-in of the service: the box, the key dialog and where the key is
// kept, the answers in the column and the panes, batches, failures, an
// unreachable or silent server, and the upload of one file.
#include "../support/MessageApiDouble.h"
#include "HashToolTestSupport.h"
#include "HashWindowFixture.h"
#include "VirusTotalServer.h"

#include "foundation/libFileFolderFcts.h"
#include "hashtool/HashListFile.h"
#include "hashtool/HashToolKey.h"
#include "hashtool/frmHashes.h"
#include "hashtool/frmVTKey.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>

using namespace hashtooltest;
using namespace TrovelanderSetting;

namespace {

const QString Key = QStringLiteral("0123456789abcdef").repeated(4);

// Every message the process logs while it lives.
class TLogCapture
{
public:
    TLogCapture()
    {
        Current = this;
        FPrevious = qInstallMessageHandler(&TLogCapture::Handle);
    }
    ~TLogCapture()
    {
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    QString Text;

private:
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (Current)
            Current->Text += msg + u'\n';
    }
    static inline TLogCapture *Current = nullptr;
    QtMessageHandler FPrevious = nullptr;
};

// Serves events until done() holds (false after ms). Unlike QTest::qWaitFor
// it does not sleep between rounds, which would throttle an upload.
bool WaitUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(ms);
    loop.exec();
    return done();
}

class FormHashesVTTest : public THashWindowTest
{
protected:
    void TearDown() override
    {
        Form.reset();
        FBase.reset();
        THashWindowTest::TearDown();
    }

    // The service's address for the windows opened from now on.
    void UseService(const QString &base)
    {
        FBase.reset();
        FBase = std::make_unique<testsupport::TScopedEnv>("TROVE_VT_BASE_URL", base.toUtf8());
    }

    // A window over the items, with only the look-up's own boxes ticked and
    // the user's key stored as given (none: empty; kept: as it stands).
    TformHashes &OpenOn(const QStringList &paths, const QString &key = Key, bool keepStoredKey = false)
    {
        if (!keepStoredKey) {
            EXPECT_TRUE(WriteVTAPIKey(key));
        }
        const QString input = paths.size() == 1 ? paths.first() : WriteHashListFile(paths);
        Form =
            std::make_unique<TformHashes>(QStringList{QStringLiteral("trovelander"), QStringLiteral("-TLHash"), input});
        Form->OnOpenUrl = [this](const QUrl &url) { Opened << url.toString(); };
        Form->RunKeyDialog = [this](TfrmVirusTotalKey &dlg) {
            ++KeyDialogs;
            return KeyDialogAnswer ? KeyDialogAnswer(dlg) : int(TfrmVirusTotalKey::mrIgnore);
        };
        Form->VTTimeoutMs = 15000;
        for (const THashCatalogueRow &row : HashCatalogue())
            Form->chkAlgo[row.Algo]->setChecked(false);
        Form->chkAlgo[haSHA256]->setChecked(true);
        // Through the box's own change, as a click would (it may be ticked
        // from the settings already).
        Form->chkVirusTotal->setChecked(false);
        Form->chkVirusTotal->setChecked(true);
        return *Form;
    }

    // Starts and waits for the hashing and the look-up to end.
    void ComputeAndLookUp()
    {
        Form->btnComputeHashes->click();
        ASSERT_TRUE(WaitUntil([this] { return Form->WorkEnded() && !Form->VTBusy(); }, 60000));
    }

    int RowOf(const QString &name) const
    {
        for (int r = 0; r < Form->HashList.size(); ++r)
            if (ExtractFileName(Form->HashList.at(r)->FileToHash) == name)
                return r;
        return -1;
    }
    THashInput *Entry(const QString &name) const { return Form->HashList.value(RowOf(name)); }
    QString VTCell(const QString &name) const { return Form->Model->index(RowOf(name), 2).data().toString(); }
    bool HasPicture(const QString &name) const
    {
        return Form->Model->index(RowOf(name), 2).data(Qt::DecorationRole).isValid();
    }
    // Selects the files and lets the report pane follow.
    void Select(const QStringList &names)
    {
        QItemSelection selection;
        for (const QString &n : names)
            selection.select(Form->Model->index(RowOf(n), 0),
                             Form->Model->index(RowOf(n), Form->Model->columnCount() - 1));
        Form->VTV->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        Form->FillVirusTotalReportForSelection();
    }
    // The MD5 value of bytes as this window writes it.
    static QString MD5(const QByteArray &bytes) { return OneCallValue(haMD5, bytes); }

    std::unique_ptr<testsupport::TScopedEnv> FBase;
    std::function<int(TfrmVirusTotalKey &)> KeyDialogAnswer;
    int KeyDialogs = 0;
    QStringList Opened;
};

QByteArray Report(int positives, int total, const QString &permalink)
{
    return QStringLiteral(R"({"response_code": 1, "sha256": "S", "md5": "M", "total": %1, "positives": %2,
        "permalink": "%3", "verbose_msg": "Scan finished"})")
        .arg(total)
        .arg(positives)
        .arg(permalink)
        .toUtf8();
}

} // namespace

// The box ticks and locks MD5 and SHA-1; unticking unlocks them and leaves
// their ticks. A stored "VirusTotal=1" locks them ticked even when the file
// says otherwise of them.
TEST_F(FormHashesVTTest, TheBoxLocksMD5AndSHA1)
{
    const QString file = MakeFile(QStringLiteral("a.bin"), "abc");
    OpenOn({file});
    QCheckBox *md5 = Form->chkAlgo[haMD5];
    QCheckBox *sha1 = Form->chkAlgo[haSHA1];
    EXPECT_FALSE(Form->chkVirusTotal->isHidden());
    EXPECT_TRUE(md5->isChecked() && sha1->isChecked());
    EXPECT_FALSE(md5->isEnabled() || sha1->isEnabled());
    Form->chkVirusTotal->setChecked(false);
    EXPECT_TRUE(md5->isChecked() && sha1->isChecked());
    EXPECT_TRUE(md5->isEnabled() && sha1->isEnabled());

    {
        TMemIniFile ini(TLIniFilePath);
        ini.WriteString(QStringLiteral("HashTool"), QStringLiteral("VirusTotal"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("HashTool"), QStringLiteral("MD5"), QStringLiteral("0"));
        ini.WriteString(QStringLiteral("HashTool"), QStringLiteral("SHA1"), QStringLiteral("0"));
        ini.UpdateFile();
    }
    TformHashes again(QStringList{QStringLiteral("trovelander")});
    EXPECT_TRUE(again.chkVirusTotal->isChecked());
    EXPECT_TRUE(again.chkAlgo[haMD5]->isChecked() && !again.chkAlgo[haMD5]->isEnabled());
    EXPECT_TRUE(again.chkAlgo[haSHA1]->isChecked() && !again.chkAlgo[haSHA1]->isEnabled());
}

// One look-up: the MD5 values go in batches of four, one request after the
// other, each value once; the answers reach every file with that value; the
// column, its pictures (by the quarter threshold), the summary and the
// report pane follow the answers. Only hashes leave; the key is never logged.
TEST_F(FormHashesVTTest, AnswersReachEveryFileInBatchesOfFour)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    UseService(server.Base(200, QStringLiteral("by-resource")));
    const struct
    {
        const char *Name;
        QByteArray Content;
        QByteArray Answer; // empty: unknown to the service
        QString Cell;
        int Picture;
    } files[] = {
        {"clean.exe", "clean", Report(0, 70, QStringLiteral("https://vt/clean")), QStringLiteral("0/70"), 1},
        {"clean-copy.exe", "clean", {}, QStringLiteral("0/70"), 1},
        {"few.exe", "few", Report(17, 70, QStringLiteral("https://vt/few")), QStringLiteral("17/70"), 3},
        {"many.exe", "many", Report(18, 70, QStringLiteral("https://vt/many")), QStringLiteral("18/70"), 0},
        {"queued.exe", "queued", R"({"response_code": -2, "verbose_msg": "queued"})", TLText("TLBusy"), 4},
        {"new.exe", "new", {}, TLText("TLUnknown"), 2},
    };
    QStringList paths;
    for (const auto &f : files) {
        paths << MakeFile(QString::fromLatin1(f.Name), f.Content);
        if (!f.Answer.isEmpty())
            server.SetBody(QStringLiteral("res-") + MD5(f.Content).toLower(), f.Answer);
    }
    // A file that cannot be read is not asked and has no state.
    const QString pipe = W + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    paths << pipe;

    TLogCapture log;
    OpenOn(paths);
    ComputeAndLookUp();
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    EXPECT_EQ(KeyDialogs, 0);
    EXPECT_FALSE(Form->VTV->isColumnHidden(2));
    EXPECT_TRUE(Form->pnlVirusTotal->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->btnVTChangeAPIKey->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->bVirusTotalFetched);
    for (const auto &f : files) {
        SCOPED_TRACE(f.Name);
        const QString name = QString::fromLatin1(f.Name);
        EXPECT_EQ(VTCell(name), f.Cell);
        EXPECT_EQ(Entry(name)->VTColIcon, f.Picture);
        EXPECT_TRUE(HasPicture(name));
    }
    EXPECT_EQ(VTCell(QStringLiteral("pipe")), QString());
    EXPECT_FALSE(HasPicture(QStringLiteral("pipe")));

    // Five distinct values: a batch of four, then one; GETs without bodies.
    const QStringList requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    QList<QStringList> batches;
    for (int i = 0; i < requests.size(); ++i) {
        EXPECT_TRUE(requests[i].startsWith(QStringLiteral("GET /200/by-resource/vtapi/v2/file/report?apikey=") + Key +
                                           QStringLiteral("&resource=")))
            << requests[i].toStdString();
        batches << requests[i].section(QStringLiteral("&resource="), 1).trimmed().split(u',');
        EXPECT_TRUE(server.Body(i + 1).isEmpty());
    }
    EXPECT_EQ(batches[0].size(), 4);
    EXPECT_EQ(batches[1].size(), 1);
    QStringList asked = batches[0] + batches[1];
    asked.sort();
    QStringList expected;
    for (const char *c : {"clean", "few", "many", "queued", "new"})
        expected << MD5(c);
    expected.sort();
    EXPECT_EQ(asked, expected);

    // The summary counts each file once.
    EXPECT_EQ(Form->lblVTNumberOfFilesSubmitted->text(), QStringLiteral("Number of files submitted: 6"));
    EXPECT_EQ(Form->lblVTNumberOfReports->text(), QStringLiteral("Number of files returned: 4"));
    EXPECT_EQ(Form->lblVTNbrPositives->text(), QStringLiteral("Number of positives: 35/280"));
    EXPECT_EQ(Form->lblVTUnknownFiles->text(), QStringLiteral("Number of unknown files: 2"));

    // The first row is selected at the end and its report shown.
    ASSERT_EQ(Form->GetVTVLevel1SortedSelection().size(), 1);
    EXPECT_TRUE(Form->lblVTReportFileName->text().startsWith(QStringLiteral("Filename: ")));

    // The report pane by state.
    Select({QStringLiteral("clean-copy.exe")});
    EXPECT_EQ(Form->lblVTReportFileName->text(), QStringLiteral("Filename: ") + W + QStringLiteral("/clean-copy.exe"));
    EXPECT_EQ(Form->lblVTReportScanResult->text(), QStringLiteral("Number of positives: 0/70"));
    EXPECT_EQ(Form->lblVTReportUrl->text(), TLText("TLHashVTReportURL"));
    EXPECT_EQ(Form->lblVTReportUrl->toolTip(), QStringLiteral("https://vt/clean"));
    QTest::mouseClick(Form->lblVTReportUrl, Qt::LeftButton);
    EXPECT_EQ(Opened, QStringList{"https://vt/clean"});
    EXPECT_TRUE(Form->btnSubmitToVT->isHidden());

    Select({QStringLiteral("queued.exe")});
    EXPECT_EQ(Form->lblVTReportScanResult->text(), TLText("TLHashVTReportUnavailable"));

    Select({QStringLiteral("new.exe")});
    EXPECT_EQ(Form->lblVTReportScanResult->text(), TLText("TLHashVTReportFileUnknown"));
    EXPECT_EQ(Form->lblVTReportUrl->text(), TLText("TLHashVTReportSubmitFileToVT"));
    EXPECT_FALSE(Form->btnSubmitToVT->isHidden());
    EXPECT_TRUE(Form->btnSubmitToVT->isEnabled());

    Select({QStringLiteral("new.exe"), QStringLiteral("few.exe")});
    EXPECT_EQ(Form->lblVTReportSelectOneFile->text(), TLText("TLHashVTErrSelect1Item"));
    EXPECT_TRUE(Form->lblVTReportFileName->text().isEmpty());
    EXPECT_TRUE(Form->btnSubmitToVT->isHidden());

    EXPECT_FALSE(log.Text.contains(Key));
}

// A request that fails leaves its files at "No response" and says why:
// the rate limit, a refused key and a reply that is no report with their
// warnings, other failures silently. After a first batch answered, the
// failure of the second keeps the first batch's answers and stops there.
TEST_F(FormHashesVTTest, FailedRequestsKeepNoResponse)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    const QString file = MakeFile(QStringLiteral("a.exe"), "abc");
    server.SetBody(QStringLiteral("bad"), R"({"response_code": 1, "verbose_msg": "x"})");
    server.SetBody(QStringLiteral("html"), "<html>oops</html>");
    const struct
    {
        const char *What;
        int Status;
        const char *Body;
        const char *Message; // empty: none
        QString PaneText;
    } cases[] = {
        {"quota", 204, "none", "TLHashVTReportIgnored", TLText("TLHashVTReportIgnored")},
        {"bad key", 403, "none", "TLHashVTReportForbidden", TLText("TLHashVTStatusNoResponse")},
        {"server error", 500, "none", "", TLText("TLHashVTStatusNoResponse")},
        {"report lacking members", 200, "bad", "TLHashVTReplyUnreadable", TLText("TLHashVTStatusNoResponse")},
        {"no JSON", 200, "html", "TLHashVTReplyUnreadable", TLText("TLHashVTStatusNoResponse")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        UseService(server.Base(c.Status, QString::fromLatin1(c.Body)));
        Dlg.ClearCalls();
        OpenOn({file});
        ComputeAndLookUp();
        const auto calls = Dlg.Calls();
        if (*c.Message) {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].Text, TLText(c.Message));
            EXPECT_EQ(calls[0].Type, MB_ICONWARNING);
        } else {
            EXPECT_TRUE(calls.isEmpty());
        }
        EXPECT_EQ(VTCell(QStringLiteral("a.exe")), TLText("TLHashVTStatusNoResponse"));
        EXPECT_FALSE(Form->bVirusTotalFetched);
        EXPECT_FALSE(HasPicture(QStringLiteral("a.exe")));
        Select({QStringLiteral("a.exe")});
        EXPECT_EQ(Form->lblVTReportScanResult->text(), c.PaneText);
        // The guessed report link: the service's address and the SHA-256 value.
        EXPECT_EQ(Form->lblVTReportUrl->text(), TLText("TLHashVTReportURLGuessed"));
        EXPECT_EQ(Form->lblVTReportUrl->toolTip(), TVirusTotal::DefaultBaseUrl() + QStringLiteral("/en/file/") +
                                                       OneCallValue(haSHA256, "abc") + QStringLiteral("/analysis/"));
    }

    // Batch one answered, batch two over the rate limit, nothing sent after.
    QStringList paths;
    for (int i = 0; i < 9; ++i)
        paths << MakeFile(QStringLiteral("f%1.exe").arg(i), QByteArray::number(i));
    server.SetBody(QStringLiteral("status-") + QString::number(server.Requests().size() + 2), "204");
    UseService(server.Base(200, QStringLiteral("by-resource")));
    const qsizetype before = server.Requests().size();
    Dlg.ClearCalls();
    OpenOn(paths);
    ComputeAndLookUp();
    EXPECT_EQ(server.Requests().size() - before, 2);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLHashVTReportIgnored"));
    int unknown = 0, noResponse = 0;
    for (int i = 0; i < 9; ++i) {
        const QString cell = VTCell(QStringLiteral("f%1.exe").arg(i));
        unknown += cell == TLText("TLUnknown") ? 1 : 0;
        noResponse += cell == TLText("TLHashVTStatusNoResponse") ? 1 : 0;
    }
    EXPECT_EQ(unknown, 4);
    EXPECT_EQ(noResponse, 5);
    EXPECT_TRUE(Form->bVirusTotalFetched);
    EXPECT_EQ(Form->lblVTNumberOfFilesSubmitted->text(), QStringLiteral("Number of files submitted: 9"));
    EXPECT_EQ(Form->lblVTUnknownFiles->text(), QStringLiteral("Number of unknown files: 9"));
}

// A reply that cannot be read (no JSON, or a report lacking a member) costs
// its own batch only: the next batches are asked, and the user is told once,
// at the end, that a reply could not be read.
TEST_F(FormHashesVTTest, AnUnreadableReplySkipsItsBatchAndSaysSo)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    server.SetBody(QStringLiteral("html"), "<html>busy</html>");
    server.SetBody(QStringLiteral("lacking"), R"([{"response_code": 1, "verbose_msg": "x", "resource": "r"}])");
    QStringList paths;
    for (int i = 0; i < 9; ++i)
        paths << MakeFile(QStringLiteral("f%1.exe").arg(i), QByteArray::number(i));
    for (const char *body : {"html", "lacking"}) {
        SCOPED_TRACE(body);
        UseService(server.Base(200, QString::fromLatin1(body)));
        const qsizetype before = server.Requests().size();
        Dlg.ClearCalls();
        OpenOn(paths);
        ComputeAndLookUp();
        EXPECT_EQ(server.Requests().size() - before, 3) << "nine files: three batches, each asked";
        const auto calls = Dlg.Calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].Text, TLText("TLHashVTReplyUnreadable"));
        EXPECT_EQ(calls[0].Type, MB_ICONWARNING);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(VTCell(QStringLiteral("f%1.exe").arg(i)), TLText("TLHashVTStatusNoResponse"));
    }

    // One batch garbled (a report of one of its files lacks its members):
    // the other batches' answers arrive.
    server.SetBody(QStringLiteral("res-") + MD5("0").toLower(), R"({"response_code": 1, "verbose_msg": "x"})");
    UseService(server.Base(200, QStringLiteral("by-resource")));
    const qsizetype before = server.Requests().size();
    Dlg.ClearCalls();
    OpenOn(paths);
    ComputeAndLookUp();
    EXPECT_EQ(server.Requests().size() - before, 3);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLHashVTReplyUnreadable"));
    int unknown = 0, noResponse = 0;
    for (int i = 0; i < 9; ++i) {
        const QString cell = VTCell(QStringLiteral("f%1.exe").arg(i));
        unknown += cell == TLText("TLUnknown") ? 1 : 0;
        noResponse += cell == TLText("TLHashVTStatusNoResponse") ? 1 : 0;
    }
    EXPECT_EQ(VTCell(QStringLiteral("f0.exe")), TLText("TLHashVTStatusNoResponse"));
    EXPECT_EQ(unknown, 5);
    EXPECT_EQ(noResponse, 4);
    EXPECT_TRUE(Form->bVirusTotalFetched);
}

// A server that refuses the connection or never answers: the window says so
// within the time-out, the files show "No response" (not the rate limit),
// and the window stays usable while it waits.
TEST_F(FormHashesVTTest, UnreachableOrSilentServer)
{
    const QString file = MakeFile(QStringLiteral("a.exe"), "abc");
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    silent.pauseAccepting();
    const struct
    {
        const char *What;
        quint16 Port;
    } cases[] = {{"refused", closedPort}, {"never answers", silent.serverPort()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        UseService(QStringLiteral("http://127.0.0.1:%1").arg(c.Port));
        Dlg.ClearCalls();
        OpenOn({file});
        Form->VTTimeoutMs = 1500;
        Form->btnComputeHashes->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Dlg.Calls().isEmpty(); }, 30000));
        const auto calls = Dlg.Calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_TRUE(calls[0].Text.startsWith(TLFillPercentS(TLText("TLHashVTErrNoConnection"), {QString()})));
        EXPECT_GT(calls[0].Text.size(), TLFillPercentS(TLText("TLHashVTErrNoConnection"), {QString()}).size());
        EXPECT_FALSE(calls[0].Text.contains(Key));
        EXPECT_EQ(calls[0].Type, MB_ICONWARNING);
        EXPECT_FALSE(Form->VTBusy());
        EXPECT_EQ(VTCell(QStringLiteral("a.exe")), TLText("TLHashVTStatusNoResponse"));
        Select({QStringLiteral("a.exe")});
        EXPECT_EQ(Form->lblVTReportScanResult->text(), TLText("TLHashVTStatusNoResponse"));
        EXPECT_TRUE(Form->btnVTChangeAPIKey->isEnabled());
    }

    // While the silent server keeps the request, the window serves the user:
    // the key button is locked, "Cancel and back" works at once and no
    // message follows; the next start works.
    UseService(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    Dlg.ClearCalls();
    OpenOn({file});
    Form->VTTimeoutMs = 60000;
    Form->btnComputeHashes->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->WorkEnded() && Form->VTBusy(); }, 30000));
    EXPECT_FALSE(Form->btnVTChangeAPIKey->isEnabled());
    EXPECT_FALSE(Form->pnlFolderListingProgress->isHidden());
    EXPECT_EQ(Form->lblFolderListing->text(), TLText("TLHashVTFetchingReports"));
    Form->btnCancelBack->click();
    EXPECT_EQ(Form->pages->currentWidget(), Form->pageSettings);
    EXPECT_FALSE(Form->VTBusy());
    QTest::qWait(50);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    Form->VTTimeoutMs = 1000;
    Form->btnComputeHashes->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Dlg.Calls().isEmpty(); }, 30000));
    EXPECT_EQ(Dlg.Calls().size(), 1);
}

// With no key of the user's, a start with the box ticked shows the key
// dialog first. A key typed there is kept in its own user-only file (never
// in the shared settings, never in the log) and used; "use the internal
// key" drops it, and this copy, which has none built in, is refused with
// nothing sent. A key an older copy left in the shared file moves out of it.
TEST_F(FormHashesVTTest, KeyDialogFirstAndTheKeyKeptApart)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    UseService(server.Base(200, QStringLiteral("by-resource")));
    const QString file = MakeFile(QStringLiteral("a.exe"), "abc");
    TLogCapture log;

    // Typed in the real dialog and confirmed with Done.
    KeyDialogAnswer = [&server](TfrmVirusTotalKey &dlg) {
        EXPECT_TRUE(server.Requests().isEmpty());
        dlg.open();
        dlg.edUserKey->clear();
        QTest::keyClicks(dlg.edUserKey, Key.toUpper());
        QTest::mouseClick(dlg.btnDone, Qt::LeftButton);
        return dlg.result();
    };
    OpenOn({file}, QString());
    ComputeAndLookUp();
    EXPECT_EQ(KeyDialogs, 1);
    EXPECT_EQ(Form->VTAPIKey, Key.toUpper());
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(server.Requests()[0].contains(QStringLiteral("apikey=") + Key.toUpper()));
    EXPECT_EQ(VTCell(QStringLiteral("a.exe")), TLText("TLUnknown"));
    // Kept apart, for the user only.
    EXPECT_EQ(ReadVTAPIKey(), Key.toUpper());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(HashToolKeyIniPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(testsupport::ReadFile(TLIniFilePath).contains(Key.toUpper().toLatin1()));
    // A new window finds it and asks no more.
    KeyDialogs = 0;
    OpenOn({file}, QString(), true);
    EXPECT_EQ(Form->VTAPIKey, Key.toUpper());
    ComputeAndLookUp();
    EXPECT_EQ(KeyDialogs, 0);
    EXPECT_EQ(server.Requests().size(), 2);

    // Declined ("Use the program's internal key" where the copy has one, else
    // Esc): the user's key goes, and a copy without a key of its own sends
    // nothing.
    KeyDialogAnswer = [](TfrmVirusTotalKey &dlg) {
        dlg.open();
        if (TVirusTotal::BuiltInKey().isEmpty())
            QTest::keyClick(dlg.edUserKey, Qt::Key_Escape);
        else
            QTest::mouseClick(dlg.btnUseTLKey, Qt::LeftButton);
        return dlg.result();
    };
    Dlg.ClearCalls();
    Form->btnVTChangeAPIKeyClick();
    EXPECT_TRUE(Form->VTAPIKey.isEmpty());
    EXPECT_TRUE(ReadVTAPIKey().isEmpty());
    Form->btnCancelBack->click();
    ComputeAndLookUp();
    EXPECT_EQ(KeyDialogs, 2); // the empty key is asked for again at the start
    if (TVirusTotal::BuiltInKey().isEmpty()) {
        EXPECT_EQ(server.Requests().size(), 2);
        ASSERT_EQ(Dlg.Calls().size(), 1);
        EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLHashVTReportForbidden"));
    }

    // An older copy's key in the shared file: used, then moved to its own.
    Form.reset();
    {
        TMemIniFile ini(TLIniFilePath);
        ini.WriteString(QStringLiteral("HashTool"), QStringLiteral("VirusTotalAPIKey"), Key);
        ini.UpdateFile();
    }
    Form = std::make_unique<TformHashes>(QStringList{QStringLiteral("trovelander"), QStringLiteral("-TLHash"), file});
    EXPECT_EQ(Form->VTAPIKey, Key);
    Form->RunKeyDialog = [](TfrmVirusTotalKey &) { return int(TfrmVirusTotalKey::mrCancel); };
    Form->chkVirusTotal->setChecked(false);
    Form->btnComputeHashes->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->WorkEnded(); }, 60000));
    EXPECT_EQ(ReadVTAPIKey(), Key);
    TMemIniFile shared(TLIniFilePath);
    EXPECT_FALSE(shared.ValueExists(QStringLiteral("HashTool"), QStringLiteral("VirusTotalAPIKey")));

    EXPECT_FALSE(log.Text.contains(Key, Qt::CaseInsensitive));
}

// The upload of one file: a file of exactly 32 MiB is sent, one byte more is
// refused before anything leaves; an accepted upload marks the file busy
// and shows the report address; the progress texts.
TEST_F(FormHashesVTTest, UploadOfOneFile)
{
    TVirusTotalServer server;
    ASSERT_GT(server.Port(), 0);
    UseService(server.Base(200, QStringLiteral("by-resource")));
    const qint64 limit = 33554432;
    const QString exact = MakeFile(QStringLiteral("exact.bin"), "e");
    const QString over = MakeFile(QStringLiteral("over.bin"), "o");
    OpenOn({exact, over});
    ComputeAndLookUp();
    ASSERT_EQ(server.Requests().size(), 1);
    // The size counts when the file is sent, not when it was hashed.
    for (const auto &[path, size] : {std::pair{exact, limit}, std::pair{over, limit + 1}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(size));
    }

    Select({QStringLiteral("over.bin")});
    ASSERT_FALSE(Form->btnSubmitToVT->isHidden());
    Dlg.ClearCalls();
    Form->btnSubmitToVT->click();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLHashVTErrFileTooBig"));
    EXPECT_EQ(Dlg.Calls()[0].Type, MB_ICONERROR);
    EXPECT_FALSE(Form->btnSubmitToVT->isEnabled());
    EXPECT_EQ(server.Requests().size(), 1);

    // The scan answer comes from the same address: a fixed reply.
    server.SetBody(QStringLiteral("scan"), R"({"response_code": 1, "permalink": "https://vt/scan/exact",
        "verbose_msg": "Scan request successfully queued"})");
    UseService(server.Base(200, QStringLiteral("scan")));
    Select({QStringLiteral("exact.bin")});
    ASSERT_TRUE(Form->btnSubmitToVT->isEnabled());
    Dlg.ClearCalls();
    Form->btnSubmitToVT->click();
    EXPECT_TRUE(Form->VTBusy());
    EXPECT_FALSE(Form->btnSubmitToVT->isEnabled());
    EXPECT_FALSE(Form->btnVTChangeAPIKey->isEnabled());
    ASSERT_TRUE(WaitUntil([this] { return !Form->VTBusy(); }, 60000));
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    const QStringList requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[1].startsWith(QStringLiteral("POST /200/scan/vtapi/v2/file/scan multipart/form-data")));
    EXPECT_GT(server.Body(2).size(), limit);
    THashInput *e = Entry(QStringLiteral("exact.bin"));
    EXPECT_EQ(e->VTResponseCode, -2);
    EXPECT_EQ(e->VTColIcon, 4);
    EXPECT_EQ(VTCell(QStringLiteral("exact.bin")), TLText("TLBusy"));
    EXPECT_EQ(e->VTPermalink, QStringLiteral("https://vt/scan/exact"));
    EXPECT_EQ(Form->lblVTReportScanResult->text(), TLText("TLHashVTReportUnavailable"));
    EXPECT_EQ(Form->lblVTReportUrl->toolTip(), QStringLiteral("https://vt/scan/exact"));

    // Progress: a percentage while bytes remain, then the wait.
    Form->VTPOSTCallback(nullptr, 25, 100);
    EXPECT_EQ(Form->lblVTReportUrl->text(), TLText("TLOpsTrdUpload") + QStringLiteral(" 25%"));
    Form->VTPOSTCallback(nullptr, 100, 100);
    EXPECT_EQ(Form->lblVTReportUrl->text(), TLText("TLListFindWait"));
}
