/*
 * Tests the update check, first its separate rules (version order, information file, due date,
 * postponement, allowed addresses) on fixed input, then whole checks through CheckForUpdates
 * against a local server. The check runs asynchronously, so the fixture's Run puts the address in
 * an environment variable, starts the check and turns an event loop until the finish hook ends it.
 * Hooks replace the question to the user and the opening of a page, and record both. Settings and
 * hooks are shared globals, which SetUp saves and TearDown puts back.
 */
#include "launcher/uAutoUpdate.h"

#include "MessageApiDouble.h"
#include "SlowHttpServer.h"
#include "TestSupport.h"
#include "UpdateServer.h"

#include "foundation/CEVersionInfo.h"
#include "foundation/TLBoundedRequest.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace TrovelanderSetting;
using namespace updatetest;

namespace {

using E = TAutoUpdateEvent;

// Read from the running test program itself, so a file that offers this version counts as up to
// date.
QString OwnVersion()
{
    return TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion();
}

// One check through CheckForUpdates, its events, messages, answers and the
// pages it opened recorded; the settings file in a temporary folder.
class AutoUpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSavedIni = IniPath;
        // The path is changed before a check can run, because a check saves its stamps to this
        // file.
        IniPath = FIni.filePath(QStringLiteral("Trovelander.ini"));
        FSaved = {AutoUpdateFrequency, AutoUpdateLastChecked, AutoUpdateDontAskBefore};
        AutoUpdateFrequency = aufDaily;
        // Ten days back is more than the daily interval, and the postponement date has passed too,
        // so an automatic check is due at the start of each test.
        AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-10);
        AutoUpdateDontAskBefore = AutoUpdateLastChecked;
        ASSERT_GT(Server.Port(), 0);
        auto &hooks = AutoUpdateHooks();
        // hooks refers to the shared object, so the copy must be taken before the lines below
        // change it.
        FSavedHooks = hooks;
        // Two seconds keep the test with the server that does not answer short, well inside the 20
        // second deadline of Run.
        hooks.TimeoutMs = 2000;
        // Stands in for the question to the user: it notes the versions as "current->newer" and
        // returns Answer at once, so a test sets Answer before it calls Run.
        hooks.Confirm = [this](const QString &current, const QString &newer) {
            Confirmed.append(current + QStringLiteral("->") + newer);
            return Answer;
        };
        hooks.OpenUrl = [this](const QUrl &url) { Opened.append(url); };
        hooks.OnCheckStarted = [this](TAutoUpdateCheck *check) {
            Started = true;
            QObject::connect(check, &TAutoUpdateCheck::Event, [this](E e) {
                // A run of Download events is recorded as one, since their number depends on how
                // the data arrives. Download, Download, UpdateAvailable becomes Download,
                // UpdateAvailable, which the tests can compare exactly.
                if (e != E::Download || Events.isEmpty() || Events.constLast() != E::Download)
                    Events.append(e);
            });
        };
        hooks.OnCheckFinished = [this] { FLoop.quit(); };
    }
    void TearDown() override
    {
        // The hooks hold a pointer to this fixture, so they have to be replaced before it is
        // destroyed.
        AutoUpdateHooks() = FSavedHooks;
        IniPath = FSavedIni;
        // The order must match the one in which SetUp filled FSaved; the two dates have the same
        // type, so the compiler would not notice a swap.
        std::tie(AutoUpdateFrequency, AutoUpdateLastChecked, AutoUpdateDontAskBefore) = FSaved;
        qunsetenv("TROVELANDER_UPDATE_INFO_URL");
    }

    // Runs CheckForUpdates against path on the server (or a whole address);
    // true when a check ran and ended within the deadline.
    bool Run(bool force, const QString &path)
    {
        const QString url = path.startsWith(QLatin1String("http:")) ? path : Server.Url(path);
        qputenv("TROVELANDER_UPDATE_INFO_URL", url.toUtf8());
        // Cleared first, so that a check which is refused, for instance because it is not due, is
        // told apart from one that ran before.
        Started = false;
        CheckForUpdates(force);
        if (!Started)
            return false;
        // A check that already ended inside CheckForUpdates has called quit on a loop that was not
        // running, which has no effect. Entering the loop then would wait for the full deadline.
        if (AutoUpdateBusy()) {
            // The deadline leaves the loop with 1, while the finish hook's quit gives 0; that is
            // how the two endings are told apart.
            QTimer::singleShot(20000, &FLoop, [this] { FLoop.exit(1); });
            if (FLoop.exec() != 0)
                return false;
        }
        return !AutoUpdateBusy();
    }

    TUpdateServer Server;
    testsupport::TMessageApiDouble Dlg;
    QList<E> Events;
    QStringList Confirmed;
    QList<QUrl> Opened;
    // Plain Postpone is the neutral answer: it opens no page and sets no new date.
    TAutoUpdateAnswer Answer = TAutoUpdateAnswer::Postpone;
    bool Started = false;

private:
    QTemporaryDir FIni;
    QString FSavedIni;
    std::tuple<TAutoUpdateFrequency, QDateTime, QDateTime> FSaved;
    TAutoUpdateHooks FSavedHooks;
    QEventLoop FLoop;
};

TEST(AutoUpdate, VersionsCompareAsDottedNumbers)
{
    struct TCase
    {
        const char *A, *B;
        int Sign;
    };
    const TCase cases[] = {
        {"1.2.3", "1.2.3", 0}, {"1.2.10", "1.2.9", 1}, {"1.10", "1.9.9", 1}, {"2", "10", -1},
        {"1.2", "1.2.0.0", 0}, {"1.2.0.1", "1.2", 1},  {" 3.0 ", "3", 0},    {"", "0", 0},
    };
    for (const TCase &c : cases) {
        const int r = CompareVersions(QString::fromUtf8(c.A), QString::fromUtf8(c.B));
        // Reduces the result to -1, 0 or 1, so CompareVersions is free to return a number of any
        // size.
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " vs " << c.B;
    }
}

// Tag names match in any letter case, as mxversion shows, and an unknown name is passed over. The
// second version tag, 9.9, must not replace 4.5.6.
TEST(AutoUpdate, InfoFileGivesEveryTagOnce)
{
    const QByteArray file = "<html><head>\n"
                            "<META NAME=\"mxProduct\" CONTENT=\"Trovelander\">\n"
                            "<meta name=\"mxversion\" content=\"4.5.6\">\n"
                            "<META NAME=\"mxClientSideName\" CONTENT=\"setup.exe\">\n"
                            "<META NAME=\"mxAuthor\" CONTENT=\"A. Author\">\n"
                            "<META NAME=\"mxEmail\" CONTENT=\"a@example.org\">\n"
                            "<META NAME=\"mxDownload\" CONTENT=\"https://example.org/s.exe\">\n"
                            "<META NAME=\"mxRedirection\" CONTENT=\"https://example.org/\">\n"
                            "<META NAME=\"mxRunParameters\" CONTENT=\"/S\">\n"
                            "<META NAME=\"mxVersion\" CONTENT=\"9.9\">\n"
                            "<META NAME=\"other\" CONTENT=\"x\">\n</head></html>";
    const TUpdateInfo info = ParseUpdateInfo(file);
    EXPECT_EQ(info.Product, "Trovelander");
    EXPECT_EQ(info.Version, "4.5.6"); // the first one counts
    EXPECT_EQ(info.ClientSideName, "setup.exe");
    EXPECT_EQ(info.Author, "A. Author");
    EXPECT_EQ(info.Email, "a@example.org");
    EXPECT_EQ(info.Download, "https://example.org/s.exe");
    EXPECT_EQ(info.Redirection, "https://example.org/");
    EXPECT_EQ(info.RunParameters, "/S");
    EXPECT_TRUE(info.IsComplete());
    EXPECT_FALSE(ParseUpdateInfo("<html>not an info file</html>").IsComplete());
    // A product without a version is not enough for a complete file.
    EXPECT_FALSE(ParseUpdateInfo(InfoFile(QStringLiteral("Trovelander"), QString())).IsComplete());
}

TEST(AutoUpdate, AutomaticCheckIsDueByDayAndFrequency)
{
    // One o'clock at night puts yesterday 23:00 on another date but only two hours back, which
    // separates counting whole days from comparing dates.
    const QDateTime now(QDate(2026, 12, 16), QTime(1, 0));
    // A default QDateTime is invalid and stands for "not postponed".
    const QDateTime never;
    struct TCase
    {
        const char *What;
        TAutoUpdateFrequency Freq;
        QDateTime Last, DontAsk;
        bool Due;
    };
    // Monthly goes by the calendar: from 16 December a month back is 16 November, while 29 days
    // back is 17 November and not yet due. The postponement goes by date alone, so one until 10:00
    // today no longer holds at 01:00.
    const TCase cases[] = {
        {"checked today", aufDaily, now.addSecs(-60), never, false},
        {"yesterday 23:00, now 01:00: under a day", aufDaily, QDateTime(QDate(2026, 12, 15), QTime(23, 0)), never,
         false},
        {"a whole day ago", aufDaily, now.addDays(-1), never, true},
        {"weekly, six days ago", aufWeekly, now.addDays(-6), never, false},
        {"weekly, seven days ago", aufWeekly, now.addDays(-7), never, true},
        {"monthly, 29 days ago", aufMonthly, now.addDays(-29), never, false},
        {"monthly, a calendar month ago", aufMonthly, now.addMonths(-1), never, true},
        {"never", aufNever, now.addYears(-1), never, false},
        {"postponed to tomorrow", aufDaily, now.addDays(-3), now.addDays(1), false},
        {"postponed to today at 10:00", aufDaily, now.addDays(-3), QDateTime(now.date(), QTime(10, 0)), true},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(AutoUpdateIsDue(c.Freq, c.Last, c.DontAsk, now), c.Due) << c.What;
}

TEST(AutoUpdate, PostponeChoices)
{
    // The last day of January tests the month's end: 31 February does not exist, so a month later
    // is 28 February 2026.
    const QDateTime now(QDate(2026, 1, 31), QTime(10, 0));
    EXPECT_EQ(AutoUpdatePostponeUntil(TAutoUpdateAnswer::PostponeDay, now), QDateTime(QDate(2026, 2, 1), QTime(10, 0)));
    EXPECT_EQ(AutoUpdatePostponeUntil(TAutoUpdateAnswer::PostponeWeek, now),
              QDateTime(QDate(2026, 2, 7), QTime(10, 0)));
    EXPECT_EQ(AutoUpdatePostponeUntil(TAutoUpdateAnswer::PostponeMonth, now),
              QDateTime(QDate(2026, 2, 28), QTime(10, 0)));
    // Answers that carry no delay give an invalid date.
    EXPECT_FALSE(AutoUpdatePostponeUntil(TAutoUpdateAnswer::Postpone, now).isValid());
    EXPECT_FALSE(AutoUpdatePostponeUntil(TAutoUpdateAnswer::Ok, now).isValid());
}

TEST(AutoUpdate, OnlyHttpsOrTheLoopbackHostIsAsked)
{
    const struct
    {
        const char *Url;
        bool Ok;
    } cases[] = {
        {"https://example.org/v.htm", true}, {"http://127.0.0.1:8000/v.htm", true}, {"http://localhost/v.htm", true},
        {"http://example.org/v.htm", false}, {"file:///etc/passwd", false},         {"ftp://example.org/v", false},
    };
    for (const auto &c : cases) {
        qputenv("TROVELANDER_UPDATE_INFO_URL", c.Url);
        EXPECT_EQ(AutoUpdateInfoAddress().isValid(), c.Ok) << c.Url;
    }
    // This test has no fixture to clean up after it, and the variable would stay set for later
    // tests.
    qunsetenv("TROVELANDER_UPDATE_INFO_URL");
}

// A forced check reports its outcome in a message, while an automatic one stays silent when it
// finds nothing new or fails. A newer version raises the question in both cases. A file without
// product or version ends as a download error, not as "no update".
TEST_F(AutoUpdateCheck, NewerSameOlderAndMalformedInfo)
{
    struct TCase
    {
        const char *What;
        QByteArray Body;
        bool Force;
        QList<E> Events;
        int Confirms;
        QString Message;
    };
    const QString own = OwnVersion();
    const QString congrats = QStringLiteral("Congratulations! Trovelander is up to date.");
    const QString error = QStringLiteral("Sorry. An error occured during the download.");
    const TCase cases[] = {
        {"newer, forced",
         InfoFile("Trovelander", "999.0"),
         true,
         {E::Download, E::UpdateAvailable, E::BeforeShowInfo},
         1,
         ""},
        {"newer, automatic",
         InfoFile("Trovelander", "999.0"),
         false,
         {E::Download, E::UpdateAvailable, E::BeforeShowInfo},
         1,
         ""},
        {"same, forced", InfoFile("Trovelander", own), true, {E::Download, E::NoUpdateFound}, 0, congrats},
        {"same, automatic", InfoFile("Trovelander", own), false, {E::Download, E::NoUpdateFound}, 0, ""},
        {"older, forced", InfoFile("Trovelander", "0.0.0.1"), true, {E::Download, E::NoUpdateFound}, 0, congrats},
        {"no version, forced", InfoFile("Trovelander", ""), true, {E::Download, E::DownloadError}, 0, error},
        {"no product, automatic", InfoFile("", "999.0"), false, {E::Download, E::DownloadError}, 0, ""},
        {"garbage, forced", "\x01\x02<meta", true, {E::Download, E::DownloadError}, 0, error},
    };
    // With an empty version of its own the "same" rows would serve an incomplete file and test the
    // error instead.
    ASSERT_FALSE(own.isEmpty());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Events.clear();
        Confirmed.clear();
        Dlg.ClearCalls();
        // The row before has just stamped the time. Without this reset an automatic row would not
        // be due and Run would return false.
        AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-10);
        Server.Serve(QStringLiteral("v.htm"), c.Body);
        const QDateTime before = QDateTime::currentDateTime();
        ASSERT_TRUE(Run(c.Force, QStringLiteral("v.htm")));
        EXPECT_EQ(Events, c.Events);
        EXPECT_EQ(Confirmed.size(), c.Confirms);
        const auto calls = Dlg.Calls();
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(calls.isEmpty());
        } else {
            ASSERT_EQ(calls.size(), 1);
            // Compared by its beginning, since an error message can go on with the reason after
            // this text.
            EXPECT_TRUE(calls[0].Text.startsWith(c.Message)) << calls[0].Text.toStdString();
        }
        // The stamp moves on for failed checks as well as successful ones.
        EXPECT_GE(AutoUpdateLastChecked, before);
        EXPECT_TRUE(Opened.isEmpty());
    }
}

TEST_F(AutoUpdateCheck, StampAndPostponementAreSaved)
{
    Server.Serve(QStringLiteral("v.htm"), InfoFile(QStringLiteral("Trovelander"), QStringLiteral("999.0")));
    Answer = TAutoUpdateAnswer::PostponeWeek;
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(Run(false, QStringLiteral("v.htm")));
    // The week counts from the moment of the answer, which is not earlier than before.
    EXPECT_GE(AutoUpdateDontAskBefore, before.addDays(7));
    // Read back from the file: both stamps were written.
    AutoUpdateLastChecked = AutoUpdateDontAskBefore = QDateTime();
    // Both variables were emptied just above, so the values checked next can only come from the
    // file.
    TMemIniFile ini(IniPath);
    LoadAutoUpdateSection(ini);
    // One second of slack allows for a saved time that has lost its fraction.
    EXPECT_GE(AutoUpdateLastChecked, before.addSecs(-1));
    EXPECT_GE(AutoUpdateDontAskBefore, before.addDays(7).addSecs(-1));
    // Checked today: the automatic check does not run again, the forced one does.
    Events.clear();
    // Two things hold this check back: the stamp from a moment ago and the postponement by a week.
    // The forced check below passes both.
    EXPECT_FALSE(Run(false, QStringLiteral("v.htm")));
    EXPECT_FALSE(AutoUpdateBusy());
    Answer = TAutoUpdateAnswer::Postpone;
    EXPECT_TRUE(Run(true, QStringLiteral("v.htm")));
    EXPECT_EQ(Confirmed.size(), 2);
}

TEST_F(AutoUpdateCheck, OkOpensTheDownloadPageAndNeverDownloads)
{
    // The page to open is a text of the language file, so the test loads one with an address of
    // its own.
    QTemporaryDir lang;
    const QString lng = lang.filePath(QStringLiteral("English.lng"));
    {
        QFile f(lng);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Language]\nLanguageID=1033\nLanguageName=English\n[Texts]\n"
                "TLWebSiteDownload=https://example.org/download\n");
    }
    ASSERT_TRUE(TLLoadLanguageFile(lng));
    // The destructor restores the English texts even when a failed ASSERT leaves the test early.
    struct TReset
    {
        ~TReset() { TLResetToEnglish(); }
    } reset;
    Server.Serve(QStringLiteral("v.htm"), InfoFile(QStringLiteral("Trovelander"), QStringLiteral("999.0")));
    Answer = TAutoUpdateAnswer::Ok;
    ASSERT_TRUE(Run(true, QStringLiteral("v.htm")));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://example.org/download")));
    EXPECT_FALSE(Events.contains(E::BeforeDownload));
}

TEST_F(AutoUpdateCheck, OneCheckAtATime)
{
    Server.Serve(QStringLiteral("v.htm"), InfoFile(QStringLiteral("Trovelander"), QStringLiteral("0.1")));
    // Set by hand because this test does not go through Run, which would wait for the first check
    // to end.
    qputenv("TROVELANDER_UPDATE_INFO_URL", Server.Url(QStringLiteral("v.htm")).toUtf8());
    int starts = 0;
    // The fixture's hook is kept and called from the new one, so that events are still recorded
    // while the starts are counted.
    auto started = AutoUpdateHooks().OnCheckStarted;
    AutoUpdateHooks().OnCheckStarted = [&](TAutoUpdateCheck *check) {
        ++starts;
        started(check);
    };
    CheckForUpdates(true);
    // No event loop has run since the first call, so that check is still under way and this call
    // must start nothing.
    CheckForUpdates(true);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(AutoUpdateBusy());
    // The flag stays until that check is done; then the next one may start.
    QEventLoop wait;
    // Takes the place of the fixture's hook, which would end FLoop and leave this test's own loop
    // waiting.
    AutoUpdateHooks().OnCheckFinished = [&] { wait.quit(); };
    QTimer::singleShot(20000, &wait, [&] { wait.exit(1); });
    ASSERT_EQ(wait.exec(), 0);
    EXPECT_FALSE(AutoUpdateBusy());
    CheckForUpdates(true);
    EXPECT_EQ(starts, 2);
    // The second check is waited for too, because the hooks refer to local variables that end with
    // this test.
    QTimer::singleShot(20000, &wait, [&] { wait.exit(1); });
    ASSERT_EQ(wait.exec(), 0);
}

TEST_F(AutoUpdateCheck, UnreachableServerGivesAClearMessageWhenAsked)
{
    struct TCase
    {
        const char *What;
        QString Path;
        bool Force;
        int Messages;
    };
    // The hang row fails through the two second limit from SetUp; the other two rows get an answer
    // with an error status.
    const TCase cases[] = {
        {"HTTP 404, forced", QStringLiteral("status/404"), true, 1},
        {"HTTP 500, automatic", QStringLiteral("status/500"), false, 0},
        {"never answers, forced", QStringLiteral("hang"), true, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Dlg.ClearCalls();
        Events.clear();
        AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-10);
        ASSERT_TRUE(Run(c.Force, c.Path));
        EXPECT_EQ(Events.constLast(), E::DownloadError);
        EXPECT_EQ(Dlg.Calls().size(), c.Messages);
        // A failure counts as today's check, so an unreachable server is not asked again at once
        // by the automatic check.
        EXPECT_EQ(AutoUpdateLastChecked.date(), QDate::currentDate());
    }
    // Connection refused: the server is gone.
    Server.Stop();
    Dlg.ClearCalls();
    ASSERT_TRUE(Run(true, QStringLiteral("v.htm")));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    // The mask keeps the icon bits and drops the button bits: 0x11 would give 0x10 as well.
    EXPECT_EQ(Dlg.Calls()[0].Type & 0xF0u, 0x10u); // the error icon
}

// A server that trickles the file past the request's deadline, or sends more
// than an information file can be, fails the check; the message of a check
// the user asked for gives the reason.
TEST_F(AutoUpdateCheck, ATricklingOrOversizedReplyFailsWithItsReason)
{
    testsupport::TSlowHttpServer slow;
    ASSERT_GT(slow.Port(), 0) << "python3 did not start the server";
    auto cases = testsupport::TSlowHttpServer::Misbehaviours();
    cases.append({QStringLiteral("body/65537"), TBoundedRequest::TooLargeText()}); // one byte past the real cap
    // Ties the 65537 above to the limit in use: if the limit changes, the test stops here instead
    // of sending a size that no longer crosses it.
    ASSERT_EQ(AutoUpdateHooks().MaxReplyBytes, 65536);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        Dlg.ClearCalls();
        Events.clear();
        // This server is a different one from the fixture's, so Run is given a whole address,
        // which it uses unchanged.
        ASSERT_TRUE(Run(true, slow.Url(c.Path + QStringLiteral("/v.htm"))));
        ASSERT_FALSE(Events.isEmpty());
        EXPECT_EQ(Events.constLast(), E::DownloadError);
        ASSERT_EQ(Dlg.Calls().size(), 1);
        // The message has two parts, the general sentence first and the reason last, and they are
        // checked separately.
        EXPECT_TRUE(Dlg.Calls()[0].Text.startsWith(TLText("TLWebSiteDownloadError")));
        EXPECT_TRUE(Dlg.Calls()[0].Text.endsWith(c.Reason)) << Dlg.Calls()[0].Text.toStdString();
    }
}

} // namespace
