/*
 * Runs the archive worker thread against in-memory archives, with its modal dialogs answered from
 * a script. The first tests check the pure parts without a thread: question texts, overwrite
 * answers and progress figures. The others build a worker, usually with NewExtraction, adjust it
 * before it starts and let RunAndWait or the foreground starter drive it to its end. Results are
 * then read from TRunEnd, the script and the disk, because the tests do not touch a worker again
 * once it has ended.
 */
#include "MemoryArchiveFixture.h"

#include "fileops/frmFileOperationsProgress.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The marker text tells a file that cannot be opened from one that is empty.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// One question as the user saw it.
struct TSeenQuestion
{
    TDlgType Type = dtCustom;
    QString Text;
};

// Answers the modal dialogs of a run from a script, in the user-interface
// thread; a dialog beyond the script is closed and reported.
class TDialogScript
{
public:
    // Taken from the front, one for each confirmation dialog, so the order must match the
    // questions of the run. Anything left over means that fewer questions were asked than planned.
    QList<TDlgMessModalResult> Answers;
    QString RenameTo;
    QString PasswordToType = QStringLiteral("s3cret");
    QList<TSeenQuestion> Seen;
    QStringList PasswordQuestionsFor;
    // Called in the user-interface thread when a confirmation dialog shows.
    std::function<void()> OnQuestion;

    TDialogScript()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        // Modal dialogs run their own event loop inside the worker's question, so the test cannot
        // answer them in line. A timer still fires in that nested loop, which lets Tick find the
        // dialog.
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }
    ~TDialogScript()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSoundPlayer({});
    }

private:
    void Tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("scripted").toBool())
            return;
        // The mark keeps a later tick from answering the same dialog twice while it is still the
        // active modal widget.
        modal->setProperty("scripted", true);
        if (auto *confirm = qobject_cast<TfrmConfirmDialog *>(modal)) {
            Seen.append({confirm->DialogType(), confirm->lblText->text()});
            if (OnQuestion)
                OnQuestion();
            if (Answers.isEmpty()) {
                // ADD_FAILURE records the failure but does not leave the function, so the dialog
                // is still cancelled and the worker can end instead of waiting for an answer.
                ADD_FAILURE() << "unscripted question: " << confirm->lblText->text().toStdString();
                confirm->done(dmmrCancel);
                return;
            }
            const TDlgMessModalResult answer = Answers.takeFirst();
            // The new name travels in a global and not in the dialog's result, so it has to be set
            // before done() lets the question return.
            if (answer == dmmrRename)
                ConfirmDialogFileToRename = RenameTo;
            confirm->done(answer);
        } else if (auto *pwd = qobject_cast<TformGetPassword *>(modal)) {
            PasswordQuestionsFor << pwd->ArcPathName;
            pwd->edTypePwd->setText(PasswordToType);
            pwd->done(TformGetPassword::mrOk);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            dialog->reject();
        }
    }
    QTimer FTimer;
};

// What the end of a run reported.
struct TRunEnd
{
    // The flags come from different places: Ended and OnError from the OperationEnded signal,
    // Terminates from the OnTerminate callback, and Actions from the action at the end. Separate
    // counters show a callback that ran twice or not at all.
    bool Ended = false;
    bool OnError = false;
    int Terminates = 0;
    int Actions = 0;
    bool ErrorSeenByPanelHandler = false;
};

// Gives each test a temporary folder and a panel handler that outlives the workers.
// CountOperationsRunning is global, so it is saved and put back to keep tests independent.
class TrdNonFSTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Dest = Tmp.path() + QStringLiteral("/dest");
        // Panel is a member and already exists here, so this baseline includes it. TearDown
        // expects the same number, which holds only if each worker's handler was freed.
        FAlive = TMemoryArchiveNonWinFS::Alive().load();
        FSavedCount = CountOperationsRunning;
    }
    void TearDown() override
    {
        CountOperationsRunning = FSavedCount;
        EXPECT_EQ(TMemoryArchiveNonWinFS::Alive().load(), FAlive) << "a worker's handler was not freed";
    }

    // A worker for an extraction of the listing into Dest.
    TTrdNonFS *NewExtraction(const QList<TMemoryEntry> &entries, TRunEnd &end)
    {
        // The worker takes over the handler made below. The callbacks keep a reference to end, so
        // the caller must declare it before the run and keep it alive until the worker has
        // finished. The window's end pause is 0 so that tests do not wait.
        auto *t = new TTrdNonFS();
        t->ProgressWindow()->EndPauseMs = 0;
        t->ShowDesktopAlert = false;
        t->Operation = opExtract;
        t->sOperation = QStringLiteral("Extraction");
        t->NonWinFSObject = NewOpenedMemoryArchive(entries);
        t->adstFullPath = Dest;
        t->OnTerminate = [this, &end](TTrdNonFS *sender) {
            ++end.Terminates;
            Panel.OnThreadTerminates(sender);
            end.ErrorSeenByPanelHandler = Panel.LastOperationOnError();
        };
        t->ActionToPerformAtTerminate = [&end] { ++end.Actions; };
        return t;
    }

    // Starts a worker in the background and waits (bounded) for its end.
    static void RunAndWait(TTrdNonFS *t, TRunEnd &end)
    {
        QEventLoop loop;
        // Connected before start() so that no early end is missed. The loop is the context object,
        // so the lambda runs in the test's thread, where it may write to end and quit the loop.
        QObject::connect(t, &TTrdNonFS::OperationEnded, &loop, [&](bool onError) {
            end.Ended = true;
            end.OnError = onError;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        t->start();
        if (!end.Ended)
            loop.exec();
        // Reached after the signal or after 20 seconds, whichever comes first. This assertion
        // leaves only the helper; the calling test goes on.
        ASSERT_TRUE(end.Ended) << "the worker did not end";
    }

    QTemporaryDir Tmp;
    QString Dest;
    TMemoryArchiveNonWinFS Panel; // the panel's own handler
    int FAlive = 0;
    int32_t FSavedCount = 0;
};

} // namespace

// The reason selects dialog type, text and buttons. A log adds the view button to simple messages
// and errors but not to a confirmation, which also offers no file for renaming.
TEST(TrdNonFSTables, QuestionByReason)
{
    const QString file = QStringLiteral("/d/f.txt");
    const struct
    {
        TMsgReason reason;
        const char *log;
        TDlgType type;
        const char *text;
        TBtnTypes buttons;
        bool renameOffered;
    } cases[] = {
        {msgExistingDestination, "", dtConfirmation, "/d/f.txt\r\nalready exists!\r\nDo you want to overwrite?",
         TBtnTypes{btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename}, true},
        {msgNoDiskSpace, "", dtError, "The destination disk doesn't have enough free disk space for file\r\n/d/f.txt",
         TBtnTypes{btOK, btCancel, btRetry, btIgnore, btIgnoreAll}, true},
        {msgSimpleMessageOK, "", dtInformation, "any", TBtnTypes{btOK}, true},
        {msgSimpleMessageOK, "log", dtInformation, "any", TBtnTypes{btOK, btViewLog}, true},
        {msgConfirmation, "log", dtConfirmation, "any", TBtnTypes{btYes, btNo}, false},
        {msgError, "", dtError, "any", TBtnTypes{btOK, btCancel}, true},
        {msgError, "log", dtError, "any", TBtnTypes{btOK, btCancel, btViewLog}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.reason));
        const TNonFSQuestion q = BuildNonFSQuestion(c.reason, file, QStringLiteral("any"), QString::fromUtf8(c.log));
        EXPECT_EQ(q.DlgType, c.type);
        EXPECT_EQ(q.Text, QString::fromUtf8(c.text));
        EXPECT_EQ(q.Buttons, c.buttons);
        EXPECT_EQ(q.FileToRename, c.renameOffered ? file : QString());
    }
}

// Policy and overwrite flag are changed in place. The two answers for all files switch the policy
// to aqSilent, and the flag then says what silence means: true overwrites, false skips. A closed
// dialog counts as No for one file, while Cancel stops the run.
TEST(TrdNonFSTables, ExistingDestinationAnswers)
{
    const QString dst = QStringLiteral("/d/f"), renamed = QStringLiteral("/d/g");
    const struct
    {
        TDlgMessModalResult answer;
        bool write;
        const char *target;
        bool cancel;
        TActionOnQuestion policy; // afterwards, from aqConfirmAll
        bool overwrite;           // DoOverwrite afterwards, from false
    } cases[] = {
        {dmmrYes, true, "/d/f", false, aqConfirmAll, false},    {dmmrNo, false, "", false, aqConfirmAll, false},
        {dmmrYesToAll, true, "/d/f", false, aqSilent, true},    {dmmrNoToAll, false, "", false, aqSilent, false},
        {dmmrRename, true, "/d/g", false, aqConfirmAll, false}, {dmmrCancel, false, "", true, aqConfirmAll, false},
        {dmmrNone, false, "", false, aqConfirmAll, false}, // the dialog closed
        {dmmrIgnore, false, "", false, aqConfirmAll, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        TActionOnQuestion policy = aqConfirmAll;
        bool overwrite = false;
        const TExistingDestinationOutcome out =
            ApplyExistingDestinationAnswer(c.answer, dst, renamed, policy, overwrite);
        EXPECT_EQ(out.Write, c.write);
        if (c.write) {
            EXPECT_EQ(out.Target, QString::fromUtf8(c.target));
        }
        EXPECT_EQ(out.Cancel, c.cancel);
        EXPECT_EQ(policy, c.policy);
        EXPECT_EQ(overwrite, c.overwrite);
    }
    // No to all after a Yes to all turns overwriting off again.
    TActionOnQuestion policy = aqConfirmAll;
    bool overwrite = true;
    ApplyExistingDestinationAnswer(dmmrNoToAll, dst, renamed, policy, overwrite);
    EXPECT_FALSE(overwrite);
}

TEST(TrdNonFSTables, ProgressFigures)
{
    struct Case
    {
        const char *name;
        TNonFSProgressInput in;
        int overall, item;
        int64_t files;
        bool speed;
        int64_t kbps;
        bool remaining;
        int64_t remainingMs;
    };
    auto in = [](int64_t done, int64_t todo, int64_t files, int64_t curToDo, int64_t curDone, int64_t now, int64_t last,
                 int64_t lastVol) {
        TNonFSProgressInput i;
        i.VolTotalDone = done;
        i.VolTotalToDo = todo;
        i.NbFilesToHandle = files;
        i.CurFileVolToHandle = curToDo;
        i.CurFileVolDone = curDone;
        i.NowMs = now;
        i.LastUpdateMs = last;
        i.LastTickVolumeDone = lastVol;
        return i;
    };
    // The stream gives 75 of 300, or 25%, where the counters would give 10 of 100. With a stream
    // size of 0 there is nothing to divide by and the counters are used.
    TNonFSProgressInput stream = in(0, 0, 3, 100, 10, 1000, 900, 0);
    stream.HasStream = true;
    stream.StreamPosition = 75;
    stream.StreamSize = 300;
    TNonFSProgressInput emptyStream = stream;
    emptyStream.StreamSize = 0;
    // Speed needs at least a full second: 999 ms gives none. 4194304 bytes in 2 s are 2048 KB/s,
    // and the remaining figure is the bytes left divided by that speed, 4194304 / 2048 = 2048. A
    // speed that rounds down to 0 leaves the remaining time out, as it would be the divisor. A
    // file count of 0 is shown as 1.
    const Case cases[] = {
        {"nothing to do", in(0, 0, 0, 0, 0, 500, 0, 0), 0, 0, 1, false, 0, false, 0},
        {"half, under a second", in(50, 100, 2, 40, 10, 10999, 10000, 0), 50, 25, 2, false, 0, false, 0},
        {"stream wins over counters", stream, 0, 25, 3, false, 0, false, 0},
        {"empty stream falls back", emptyStream, 0, 10, 3, false, 0, false, 0},
        {"2 s, 4 MiB", in(4194304, 8388608, 1, 0, 0, 12000, 10000, 0), 50, 0, 1, true, 2048, true, 2048},
        {"1 s, under 1 KB/s", in(1000, 5000, 1, 0, 0, 11000, 10000, 0), 20, 0, 1, true, 0, false, 0},
        {"past a day", in(1024, 90601024, 1, 0, 0, 11000, 10000, 0), 0, 0, 1, true, 1, true, 90600000},
        {"6 GiB in 64 bits", in(3LL << 31, 3LL << 32, 1, 3LL << 31, 3LL << 30, 13000, 10000, 0), 50, 50, 1, true,
         2097152, true, 3072},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TNonFSProgressFigures f = ComputeNonFSProgress(c.in);
        EXPECT_EQ(f.OverallPercent, c.overall);
        EXPECT_EQ(f.ItemPercent, c.item);
        EXPECT_EQ(f.NbFilesToHandleShown, c.files);
        EXPECT_EQ(f.SpeedComputed, c.speed);
        EXPECT_EQ(f.SpeedKBps, c.kbps);
        EXPECT_EQ(f.RemainingComputed, c.remaining);
        EXPECT_EQ(f.RemainingMs, c.remainingMs);
        // The reference volume moves on only when a speed was computed. Otherwise bytes done
        // between two close updates would be lost from the next figure.
        EXPECT_EQ(f.NewLastTickVolumeDone, c.speed ? c.in.VolTotalDone : c.in.LastTickVolumeDone);
    }
    EXPECT_EQ(FormatRemainingTime(90600000), QStringLiteral("25:10:00"));
}

TEST_F(TrdNonFSTest, UpdateFormWritesTheWindow)
{
    // A clock under the test's control makes elapsed times exact. The lambda refers to this local,
    // so the clock must be reset before the function returns.
    int64_t now = 100000;
    TTrdNonFS::SetClockForTests([&now] { return now; });
    auto *t = new TTrdNonFS();
    TfrmFileOpProgr *w = t->ProgressWindow();
    w->EndPauseMs = 0;
    t->ShowDesktopAlert = false;
    t->sOperation = QStringLiteral("Extraction");
    t->VolTotalToDo = 4 * 1048576;
    t->VolTotalDone = 1048576;
    t->CurFileVolToHandle = 200;
    t->CurFileVolDone = 50;
    t->CurFilenameFrom = QStringLiteral("a/b.txt");
    t->CurFilenameTo = QStringLiteral("/dest/a/b.txt");
    // One second back is just enough for a speed: 1048576 bytes in 1000 ms are 1024 KB/s. The
    // 3145728 bytes left then give 3072 ms, shown as 00:00:03.
    t->trdTickLastUpdate = now - 1000;
    t->UpdateForm();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Extraction 25%"));
    EXPECT_EQ(w->GgGenerale->toolTip(), QStringLiteral("Extraction 25%"));
    EXPECT_EQ(w->GgGenerale->value(), 25);
    EXPECT_EQ(w->GgParFichier->value(), 25);
    EXPECT_EQ(w->lblNbFichiersTotal->text(), QStringLiteral("Number of items to do: 1"));
    EXPECT_EQ(w->lblNbFichierExecutes->text(), QStringLiteral("Number of items done: 0"));
    EXPECT_EQ(w->lblVolumeExecute->text(), "Volume done: " + FormatNonFSCount(1048576));
    EXPECT_EQ(w->lblVolumeTotal->text(), "Volume to do: " + FormatNonFSCount(4 * 1048576));
    EXPECT_EQ(w->lblCurrentFileSize->text(), QStringLiteral("Current item size: 200"));
    EXPECT_TRUE(w->lblFichierEnCours->text().startsWith(QStringLiteral("From: ")));
    EXPECT_EQ(w->lblVitesseMoyenne->text(), "Average speed: " + FormatNonFSCount(1024) + " KB/s");
    EXPECT_EQ(w->lblTempsRestant->text(), QStringLiteral("Remaining time: 00:00:03"));

    // Half a second later: speed and remaining time keep their texts.
    const QString speed = w->lblVitesseMoyenne->text(), remaining = w->lblTempsRestant->text();
    // Less than a second has passed since the last update. The percentage still moves to 50, but
    // speed and remaining time must keep their old texts.
    now += 500;
    t->VolTotalDone += 1048576;
    t->UpdateForm();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Extraction 50%"));
    EXPECT_EQ(w->lblVitesseMoyenne->text(), speed);
    EXPECT_EQ(w->lblTempsRestant->text(), remaining);

    // A slow run with more than a day left.
    now += 1000;
    // The total is set from the old volume before that grows by 1024, so exactly 90600000 bytes
    // are left. At 1 KB/s this reads 25:10:00, with hours running past 24.
    t->VolTotalToDo = t->VolTotalDone + 1024 + 90600000;
    t->VolTotalDone += 1024;
    t->trdLastTickVolumeDone = t->VolTotalDone - 1024;
    t->UpdateForm();
    EXPECT_EQ(w->lblVitesseMoyenne->text(), QStringLiteral("Average speed: 1 KB/s"));
    EXPECT_EQ(w->lblTempsRestant->text(), QStringLiteral("Remaining time: 25:10:00"));
    TTrdNonFS::SetClockForTests({});
    delete t; // never started
}

TEST_F(TrdNonFSTest, ExtractionWithoutQuestionsWritesEverything)
{
    TRunEnd end;
    TTrdNonFS *t = NewExtraction({MemFile("a/b/c.txt"), MemFile("top.txt")}, end);
    RunAndWait(t, end);
    EXPECT_FALSE(end.OnError);
    EXPECT_EQ(end.Terminates, 1);
    EXPECT_EQ(end.Actions, 1);
    EXPECT_FALSE(end.ErrorSeenByPanelHandler);
    EXPECT_EQ(ReadFile(Dest + "/a/b/c.txt"), QByteArray("data of a/b/c.txt"));
    EXPECT_EQ(ReadFile(Dest + "/top.txt"), QByteArray("data of top.txt"));
}

// Three files are already there with "old" and the archive brings "new". An answer for all ends
// the questions: No, then Yes to all leaves f1 old and replaces f2 and f3 after two questions.
// Cancel asks once and leaves all three alone.
TEST_F(TrdNonFSTest, ExistingDestinationsFollowTheAnswers)
{
    const QStringList names{"f1", "f2", "f3"};
    const struct
    {
        const char *name;
        QList<TDlgMessModalResult> answers;
        const char *expected[3]; // "old", "new" or "renamed"
        int questions;
    } cases[] = {
        {"no to all", {dmmrNoToAll}, {"old", "old", "old"}, 1},
        {"yes to all", {dmmrYesToAll}, {"new", "new", "new"}, 1},
        {"yes, no, yes", {dmmrYes, dmmrNo, dmmrYes}, {"new", "old", "new"}, 3},
        {"no, then yes to all", {dmmrNo, dmmrYesToAll}, {"old", "new", "new"}, 2},
        {"rename, no, closed", {dmmrRename, dmmrNo, dmmrNone}, {"renamed", "old", "old"}, 3},
        {"cancel", {dmmrCancel}, {"old", "old", "old"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a "renamed" file or new contents from an earlier row would decide the next
        // one.
        QDir(Dest).removeRecursively();
        QList<TMemoryEntry> entries;
        for (const QString &n : names) {
            ASSERT_TRUE(WriteFile(Dest + u'/' + n, "old"));
            TMemoryEntry e = MemFile(n);
            e.Content = "new";
            entries << e;
        }
        TDialogScript script;
        script.Answers = c.answers;
        script.RenameTo = Dest + QStringLiteral("/renamed");
        TRunEnd end;
        TTrdNonFS *t = NewExtraction(entries, end);
        t->ActOnExistingDestination = aqConfirmAll;
        t->DoOverwrite = false;
        RunAndWait(t, end);
        EXPECT_EQ(script.Seen.size(), c.questions);
        EXPECT_TRUE(script.Answers.isEmpty());
        for (const TSeenQuestion &q : std::as_const(script.Seen)) {
            EXPECT_EQ(q.Type, dtConfirmation);
            EXPECT_TRUE(q.Text.contains(QStringLiteral("already exists!"))) << qPrintable(q.Text);
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const QByteArray content = ReadFile(Dest + u'/' + names[i]);
            const QString want = QString::fromUtf8(c.expected[i]);
            // Renaming must leave the existing file as it was and put the new data under the name
            // from the script.
            if (want == QStringLiteral("renamed")) {
                EXPECT_EQ(content, QByteArray("old"));
                EXPECT_EQ(ReadFile(script.RenameTo), QByteArray("new"));
            } else {
                EXPECT_EQ(content, want.toUtf8());
            }
        }
        EXPECT_EQ(end.Terminates, 1);
    }
}

// Whether the handler throws its own error type or a standard exception, the user gets one error
// dialog with that text, and both end callbacks still run once.
TEST_F(TrdNonFSTest, AFailingHandlerGivesOneErrorAndStillEnds)
{
    const struct
    {
        const char *name;
        std::function<void()> raise;
        const char *text;
    } cases[] = {
        {"handler failure", [] { throw ENonWinFSError(QStringLiteral("Data is corrupted")); }, "Data is corrupted"},
        {"standard exception", [] { throw std::runtime_error("bad things"); }, "bad things"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDialogScript script;
        script.Answers = {dmmrOK};
        // Stays -1 if no question appears, a value the handler count cannot have.
        int handlersAtQuestion = -1;
        script.OnQuestion = [&] { handlersAtQuestion = TMemoryArchiveNonWinFS::Alive().load(); };
        TRunEnd end;
        TTrdNonFS *t = NewExtraction({MemFile("x")}, end);
        static_cast<TMemoryArchiveNonWinFS *>(t->NonWinFSObject)->OnExtract = [&c](TTrdNonFS *) { c.raise(); };
        RunAndWait(t, end);
        ASSERT_EQ(script.Seen.size(), 1);
        EXPECT_EQ(script.Seen[0].Type, dtError);
        EXPECT_EQ(script.Seen[0].Text, QString::fromUtf8(c.text));
        // The worker's handler was gone before the question (only the panel's lives).
        EXPECT_EQ(handlersAtQuestion, FAlive);
        EXPECT_TRUE(end.OnError);
        EXPECT_EQ(end.Terminates, 1);
        EXPECT_EQ(end.Actions, 1);
        EXPECT_TRUE(end.ErrorSeenByPanelHandler);
        EXPECT_FALSE(QFileInfo::exists(Dest + "/x"));
    }
}

// Refused entries do not stop the run or raise a question: good.txt is still written and each
// refusal goes to the log. The run as a whole still ends as failed.
TEST_F(TrdNonFSTest, EntriesLeadingOutsideAreRefusedAndTheRestExtracted)
{
    TRunEnd end;
    TTrdNonFS *t = NewExtraction({MemFile("../evil.txt"), MemFile("in/../../evil2.txt"), MemFile("good.txt")}, end);
    QString log;
    // Replaces the callback from NewExtraction, so counting and telling the panel must be repeated
    // here. The log is copied now because the worker is still valid during this call.
    t->OnTerminate = [&](TTrdNonFS *sender) {
        ++end.Terminates;
        log = sender->dmLog;
        Panel.OnThreadTerminates(sender);
    };
    RunAndWait(t, end);
    EXPECT_EQ(ReadFile(Dest + "/good.txt"), QByteArray("data of good.txt"));
    EXPECT_FALSE(QFileInfo::exists(Tmp.path() + "/evil.txt"));
    EXPECT_FALSE(QFileInfo::exists(Tmp.path() + "/evil2.txt"));
    EXPECT_TRUE(end.OnError);
    EXPECT_TRUE(Panel.LastOperationOnError());
    EXPECT_TRUE(log.contains(QStringLiteral("../evil.txt - "))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("in/../../evil2.txt - "))) << qPrintable(log);
}

// OnExtract runs in the worker, yet the password dialog must open where TDialogScript can reach
// it. The script records which archive was named and types the password; the worker gets 1 as the
// answer and reads the text from Password().
TEST_F(TrdNonFSTest, PasswordIsAskedInTheInterfaceThread)
{
    TDialogScript script;
    TRunEnd end;
    TTrdNonFS *t = NewExtraction({MemFile("x")}, end);
    int answer = 0;
    QString password;
    static_cast<TMemoryArchiveNonWinFS *>(t->NonWinFSObject)->OnExtract = [&](TTrdNonFS *sender) {
        answer = sender->QueryPassWord();
        password = sender->Password();
    };
    RunAndWait(t, end);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_EQ(script.PasswordQuestionsFor, QStringList{QStringLiteral("/tmp/memory.zip")});
}

TEST_F(TrdNonFSTest, ForegroundRunKeepsTheInterfaceAlive)
{
    QWidget main;
    main.show();
    std::mutex tickLock;
    std::condition_variable ticked;
    int ticks = 0; // under tickLock
    bool disabledWhileRunning = false;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        {
            // The extra block releases the lock before notify_all, so the woken worker does not
            // run straight into a held mutex.
            std::lock_guard lock(tickLock);
            ++ticks;
        }
        ticked.notify_all();
        if (!main.isEnabled())
            disabledWhileRunning = true;
    });
    ticker.start();
    TRunEnd end;
    TTrdNonFS *t = NewExtraction({MemFile("x")}, end);
    // The worker holds on until the interface has run its timer a few times
    // (bounded: a stalled interface fails the test instead of hanging it).
    std::atomic<bool> sawTicks{false};
    static_cast<TMemoryArchiveNonWinFS *>(t->NonWinFSObject)->OnExtract = [&](TTrdNonFS *) {
        std::unique_lock lock(tickLock);
        // wait_for gives up the lock while it waits, which is what lets the timer raise ticks.
        // Three ticks beyond the starting value can come only from an interface thread that still
        // handles events. The result is false if 60 seconds pass first.
        const int start = ticks;
        sawTicks = ticked.wait_for(lock, std::chrono::seconds(60), [&] { return ticks >= start + 3; });
    };
    // Returns only when the worker has ended. The main window must be disabled meanwhile, which
    // the ticker observes, and enabled again afterwards.
    const bool ok = StartNonFSThreadInForeground(t, &main);
    ticker.stop();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(sawTicks);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(end.Terminates, 1);
    EXPECT_EQ(ReadFile(Dest + "/x"), QByteArray("data of x"));
}

// A null main window is accepted. The failure is shown to the user once and also comes back as
// false, so the caller needs no dialog of its own.
TEST_F(TrdNonFSTest, ForegroundRunReportsFailure)
{
    TDialogScript script;
    script.Answers = {dmmrOK};
    TRunEnd end;
    TTrdNonFS *t = NewExtraction({MemFile("x")}, end);
    static_cast<TMemoryArchiveNonWinFS *>(t->NonWinFSObject)->OnExtract = [](TTrdNonFS *) {
        throw ENonWinFSError(QStringLiteral("Cannot create file"));
    };
    EXPECT_FALSE(StartNonFSThreadInForeground(t, nullptr));
    EXPECT_EQ(script.Seen.size(), 1);
}

TEST_F(TrdNonFSTest, OperationsReachTheirHandlerSlots)
{
    // A handler that records which slot the worker called.
    class TRecorder : public TMemoryArchiveNonWinFS
    {
    public:
        // Points at the test's own list, so the calls can still be read after the worker has freed
        // this handler.
        QStringList *Calls = nullptr;
        void InsertFiles(TTrdNonFS *, const QStringList *, const QString &c, const QString &d) override
        {
            *Calls << "insert " + c + " " + d;
        }
        void RenameItemFocused(TTrdNonFS *, const QString &o, const QString &n) override
        {
            *Calls << "rename " + o + " " + n;
        }
        // Adding and creating a folder share this slot, and newDir is what tells them apart: "add
        // a/old,b 0" against "add a/old,b 1". A null source list is written as "-".
        void AddItemsToExistingArc(TTrdNonFS *, const QStringList *s, bool newDir) override
        {
            *Calls << QStringLiteral("add %1 %2").arg(s ? s->join(u',') : "-").arg(newDir);
        }
        void DeleteItemsFromArc(TTrdNonFS *, const QStringList *s) override { *Calls << "delete " + s->join(u','); }
    };
    const struct
    {
        TThreadOperation op;
        const char *call;
    } cases[] = {
        {opInsert, "insert /c.zip /dst"},   {opRenameItems, "rename a/old /dst"}, {opDeleteItems, "delete a/old,b"},
        {opAddToExisting, "add a/old,b 0"}, {opCreateDir, "add a/old,b 1"},
    };
    // The same paths are set for each operation, so the recorded text shows which ones a slot
    // receives. Renaming gets the first source item and uses the destination as the new name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        QStringList calls;
        auto *h = new TRecorder;
        h->Calls = &calls;
        TRunEnd end;
        auto *t = new TTrdNonFS();
        t->ProgressWindow()->EndPauseMs = 0;
        t->ShowDesktopAlert = false;
        t->Operation = c.op;
        t->NonWinFSObject = h;
        t->aSrcFullPath = std::make_unique<QStringList>(QStringList{"a/old", "b"});
        t->aContainerPath = "/c.zip";
        t->adstFullPath = "/dst";
        RunAndWait(t, end);
        EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.call)});
        EXPECT_FALSE(end.OnError);
    }
}

// Code in a handler runs in the worker, but its questions appear in the interface thread, and the
// call waits for the answer and returns it.
TEST_F(TrdNonFSTest, HandlersAskTheirOwnQuestionsThroughTheWorker)
{
    TDialogScript script;
    script.Answers = {dmmrYes, dmmrOK};
    TRunEnd end;
    TTrdNonFS *t = NewExtraction({MemFile("x")}, end);
    TDlgMessModalResult direct = dmmrNone, simple = dmmrNone;
    static_cast<TMemoryArchiveNonWinFS *>(t->NonWinFSObject)->OnExtract = [&](TTrdNonFS *sender) {
        direct = sender->DisplayMessageDirect({btYes, btNo}, dtWarning, QStringLiteral("Go on?"), QString(),
                                              QStringLiteral("ignored title"));
        // For this reason the text comes from dmAnyMessage, so it must be set before
        // DisplayMessage. A filled log alone does not make the run a failure, as the last check
        // shows.
        sender->dmAnyMessage = QStringLiteral("Done with a note");
        sender->dmLog = QStringLiteral("line 1");
        simple = sender->DisplayMessage(msgSimpleMessageOK, QString(), QString());
    };
    RunAndWait(t, end);
    EXPECT_EQ(direct, dmmrYes);
    EXPECT_EQ(simple, dmmrOK);
    ASSERT_EQ(script.Seen.size(), 2);
    EXPECT_EQ(script.Seen[0].Type, dtWarning);
    EXPECT_EQ(script.Seen[0].Text, QStringLiteral("Go on?"));
    EXPECT_EQ(script.Seen[1].Type, dtInformation);
    EXPECT_EQ(script.Seen[1].Text, QStringLiteral("Done with a note"));
    EXPECT_FALSE(end.OnError);
}
