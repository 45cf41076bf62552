// The file-operation worker on real folders: the destination check, the
// first pass, the progress texts, the end alert, cancelling, concurrent
// operations and their rename answers, and the engine behind the request door.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "fileops/FormLockingProcess.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLLanguageController.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed to posix_spawnp by THolder so that the helper process inherits
// it; POSIX leaves it to the program to declare this variable.
extern char **environ;

using namespace testsupport;

namespace {

// Looks at the name itself and does not follow a link, so a symbolic link or a dangling one can be
// recognised by its mode.
struct stat LStat(const QString &path)
{
    // Zeroed first: when lstat fails, the caller gets a mode of 0, for which S_ISLNK is false, so
    // a missing file fails the link checks instead of passing on leftover data.
    struct stat st = {};
    ::lstat(ToNativePath(path).constData(), &st);
    return st;
}

bool Exists(const QString &path)
{
    return NativePathExists(path);
}

// Writes a file, making its folders first.
bool Put(const QString &path, const QByteArray &content)
{
    // mkpath also succeeds when the folder is already there, and the write is not tried if it
    // fails. Tests wrap the call in ASSERT_TRUE so that a broken setup is not mistaken for a
    // worker failure.
    return QDir().mkpath(QFileInfo(path).path()) && WriteFile(path, content);
}

// Builds repeatable bytes whose content depends on position, so lost or shifted data shows up in a
// comparison. With seed 0, byte 1 is 131 and byte 7 is 917 + 1 = 918, cut to 150. The i / 7 term
// keeps the sequence from repeating every 256 bytes; it repeats after 1,792, which does not divide
// 65,536, so neighbouring 64 KB blocks differ.
QByteArray Pattern(qsizetype size, int seed = 0)
{
    // Leaving the buffer uninitialised is fine because the loop below writes each byte before it
    // is read.
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7 + seed) & 0xFF);
    return b;
}

// What a finished worker left to see.
struct TOutcome
{
    // Set by the OperationEnded handler and polled by TWorkerRun::Wait; the other fields hold
    // their final values once the wait has seen it.
    bool Ended = false;
    bool EveryOpAreDone = false;
    int Shown = 0; // times the progress window was shown
    // Read from the progress window at the end; stays empty if the worker has no window by then.
    // The same goes for the two alert texts, which also need an end alert to exist.
    QString Caption;
    QString AlertHeader;
    QString AlertText;
    // The questions in the order they came, each copied before its scripted answer was filled in.
    // Questions answered by real dialogs or by the message double do not appear here.
    std::vector<TFileOpQuestion> Asked;
    // This and the three fields below are a snapshot of the worker's counters at the end: items
    // and bytes, planned and done.
    int64_t NbTotFiles = 0;
    int64_t NbDoneFiles = 0;
    int64_t VolTotal = 0;
    int64_t VolDone = 0;
};

// Counts the times a widget is shown.
class TShowCounter : public QObject
{
public:
    int Shown = 0;
    // Returns false so that the window still handles the event itself; the filter counts without
    // changing what is shown.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++Shown;
        return false;
    }
};

// One worker with scripted answers; the outcome is read when it ends.
class TWorkerRun
{
public:
    using TAnswers = std::deque<std::pair<TDlgMessModalResult, QString>>;

    // Wires up the worker before the test sets its paths: an outcome filled when the operation
    // ends, a counter on the window, and a question script fed from Answers. A test that wants the
    // real dialogs replaces the script with an empty one afterwards.
    explicit TWorkerRun(TFileSystem *fs = nullptr) : Worker(new TtrdFileOperations(fs))
    {
        Outcome = std::make_shared<TOutcome>();
        TfrmFileOpProgr *window = Worker->ProgressWindow();
        // No pause at the end, so that the many small operations in these tests do not each wait
        // on the window.
        window->EndPauseMs = 0;
        Shows = std::make_shared<TShowCounter>();
        window->installEventFilter(Shows.get());
        // Shared copies go into the handler, so the outcome and the event filter live at least as
        // long as the connection, whatever happens to this object.
        auto outcome = Outcome;
        auto shows = Shows;
        TtrdFileOperations *w = Worker;
        // Connected without a context object, so the lambda runs in the thread that emits the
        // signal. It reads widgets, so that has to be the user-interface thread.
        QObject::connect(Worker, &TtrdFileOperations::OperationEnded, [outcome, shows, w] {
            TfrmFileOpProgr *win = w->ProgressWindow();
            outcome->Ended = true;
            outcome->EveryOpAreDone = w->EveryOpAreDone.load();
            outcome->NbTotFiles = w->Counters().NbTotFiles;
            outcome->NbDoneFiles = w->Counters().NbDoneFiles;
            outcome->VolTotal = w->Counters().VolTotal;
            outcome->VolDone = w->Counters().VolDone;
            outcome->Shown = shows->Shown;
            // The window may be absent at the end, in which case the texts stay empty and only the
            // counters are recorded.
            if (win) {
                // The filter comes off before the counter can be destroyed along with the last
                // shared pointer to it.
                win->removeEventFilter(shows.get());
                outcome->Caption = win->windowTitle();
                if (TSpTBXDesktopAlert *alert = win->EndAlert()) {
                    outcome->AlertHeader = alert->HeaderText();
                    outcome->AlertText = alert->MessageText();
                }
            }
        });
        auto answers = std::make_shared<TAnswers>();
        Answers = answers;
        // Stands in for the question dialogs: record the question, let the test look at it through
        // OnQuestion, then take the next answer from the front of the queue. It captures this for
        // OnQuestion, so the TWorkerRun must outlive the questions of its worker.
        Worker->SetQuestionScriptForTests([outcome, answers, this](TFileOpQuestion &q) {
            outcome->Asked.push_back(q);
            if (OnQuestion)
                OnQuestion(q);
            // With no answer left the question gets Cancel, so an unexpected question does not
            // block the run; the test then sees it in Asked or in the failure text of the alert.
            if (answers->empty()) {
                q.Answer = dmmrCancel;
                return;
            }
            q.Answer = answers->front().first;
            q.RenamedPath = answers->front().second;
            answers->pop_front();
        });
    }

    // Queues one answer, used in first-in, first-out order; call it before Start. The second
    // argument is the new path and matters for a rename answer alone. Answers that no question
    // takes are simply left in the queue.
    void Answer(TDlgMessModalResult a, const QString &renamed = {}) { Answers->push_back({a, renamed}); }
    void Start() { Worker->start(); }
    // Waits for the end handler, not for the thread, so all of the outcome can be read when this
    // returns true. It returns false on a timeout, which the pause test uses on purpose with a
    // short limit.
    bool Wait(int ms = 20000)
    {
        auto outcome = Outcome;
        return WaitFor([outcome] { return outcome->Ended; }, ms);
    }
    // Starts the worker and waits for its end. The reference points into Outcome, so it is valid
    // as long as that outcome is kept alive.
    const TOutcome &Run()
    {
        Start();
        // EXPECT rather than ASSERT, since a fatal Google Test assertion can be used only in a
        // function that returns void.
        EXPECT_TRUE(Wait());
        return *Outcome;
    }

    // A plain pointer that this class does not delete. The tests set it up before the start and
    // read Outcome instead of the worker once the operation has ended.
    TtrdFileOperations *Worker;
    std::shared_ptr<TOutcome> Outcome;
    std::shared_ptr<TAnswers> Answers;
    std::shared_ptr<TShowCounter> Shows;
    // Called in the user-interface thread with each question before it is answered.
    std::function<void(TFileOpQuestion &)> OnQuestion;
};

const QString kSuccess = QStringLiteral("The operation completed successfully");
// Also the first line of a longer alert: items skipped because of an error follow it, one name per
// line, as in this text plus "\na\nb" for two skipped files.
const QString kFailure = QStringLiteral("The operation has been aborted or has encountered a problem.");

// Gives each test a temporary root with its own XDG home inside it, a fixed application name, and
// a restored count of running operations. The tests build their trees below Root through P, Put
// and Mkdir.
class WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        Home = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/xdg"));
        // The name is part of the expected texts: it opens the end alert's header and the window's
        // caption while information is being gathered.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Trovelander"));
        // Kept so that TearDown can put the global count back, and a test whose worker did not
        // finish does not shift the count seen by the next one.
        FSavedCount = CountOperationsRunning;
    }
    void TearDown() override
    {
        CountOperationsRunning = FSavedCount;
        // The scoped home lies below Root, so it is released before the tree is removed.
        Home.reset();
        // The temporary folder's own clean-up loses names that are not UTF-8.
        NativeRemoveTree(Root);
    }
    QString P(const QString &name) const { return Root + u'/' + name; }
    // The assertion sits in a helper, so a failure marks the test as failed but returns from the
    // helper alone; the test body goes on.
    void Mkdir(const QString &name) { ASSERT_TRUE(QDir().mkpath(P(name))); }

    QTemporaryDir Tmp;
    QString Root;
    std::unique_ptr<TScopedXdgHome> Home;
    int32_t FSavedCount = 0;
    // A question that reaches a real dialog by mistake must not hang the run.
    testsupport::TModalWatchdog Watchdog;
};

} // namespace

TEST_F(WorkerTest, ShortCopyNeverShowsTheWindowButShowsTheAlert)
{
    ASSERT_TRUE(Put(P("a.txt"), "alpha"));
    Mkdir(QStringLiteral("dst"));
    // Compared at the end: the worker must take itself off the running count whatever it added.
    const int32_t before = CountOperationsRunning;
    TWorkerRun run;
    run.Worker->ListPaths = {P("a.txt")};
    run.Worker->DestPath = P("dst");
    // The follow-up command and callback run in the interface thread before the end.
    QAction action;
    // The flag below stays false if the action is never triggered, so the count is checked along
    // with it; together they show that the action fired, and fired before OperationEnded.
    int triggered = 0, called = 0;
    bool endedFirst = false;
    QObject::connect(&action, &QAction::triggered, [&] {
        ++triggered;
        endedFirst = run.Outcome->Ended;
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
    });
    run.Worker->ActionToPerformAtTerminate = &action;
    run.Worker->OnTerminateAction = [&] { ++called; };
    const TOutcome &out = run.Run();
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(endedFirst);
    EXPECT_TRUE(out.EveryOpAreDone);
    EXPECT_EQ(ReadFile(P("dst/a.txt")), "alpha");
    EXPECT_TRUE(out.Asked.empty());
    // Zero Show events: the operation was over before the progress window had reason to appear,
    // yet the alert below still has its texts.
    EXPECT_EQ(out.Shown, 0);
    EXPECT_EQ(out.AlertHeader, QStringLiteral("Trovelander - Copy finished"));
    EXPECT_EQ(out.AlertText, kSuccess);
    EXPECT_EQ(CountOperationsRunning, before);
}

// Runs the same copy against four destinations. The blank and the virtual path are reported as
// errors with a single OK button; a missing folder leads to a question, where Cancel stops the
// copy and OK creates the whole chain of folders.
TEST_F(WorkerTest, DestinationCheck)
{
    struct Case
    {
        const char *Name;
        QString Dest;
        // Empty for the error cases: the script then falls back to Cancel, which makes no
        // difference to a message that offers nothing but OK.
        std::vector<TDlgMessModalResult> Answers;
        QString Message; // of the first question
        TDlgType Type;
        QString CopiedTo; // empty: nothing copied
        bool Success;
    };
    const Case cases[] = {
        {"blank",
         QStringLiteral("  "),
         {},
         QStringLiteral("The destination path has not been specified"),
         dtError,
         {},
         false},
        {"virtual",
         QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"),
         {},
         QStringLiteral("The destination path is a virtual path\r\nPlease choose another one."),
         dtError,
         {},
         false},
        {"missing, Cancel",
         P("new/deep/er"),
         {dmmrCancel},
         QStringLiteral("The destination path doesn't exist!\r\n%1\r\n\r\nDo you want to create it?")
             .arg(P("new/deep/er")),
         dtConfirmation,
         {},
         false},
        {"missing, OK",
         P("made/deep/er"),
         {dmmrOK},
         QStringLiteral("The destination path doesn't exist!\r\n%1\r\n\r\nDo you want to create it?")
             .arg(P("made/deep/er")),
         dtConfirmation,
         P("made/deep/er/a.txt"),
         true},
    };
    // One source serves all the cases, because a copy leaves it in place.
    ASSERT_TRUE(Put(P("src/a.txt"), "alpha"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkerRun run;
        run.Worker->ListPaths = {P("src/a.txt")};
        run.Worker->DestPath = c.Dest;
        for (TDlgMessModalResult a : c.Answers)
            run.Answer(a);
        const TOutcome &out = run.Run();
        // The error or the question comes once; nothing else is asked.
        ASSERT_EQ(out.Asked.size(), 1u);
        EXPECT_EQ(out.Asked[0].Msg, c.Message);
        EXPECT_EQ(out.Asked[0].MsgType, c.Type);
        if (c.Type == dtError) {
            EXPECT_EQ(out.Asked[0].Buttons, TBtnTypes{btOK});
        }
        if (c.CopiedTo.isEmpty()) {
            // Looks at the topmost missing folder, so a chain that was only partly created would
            // be noticed too. The listing below shows that nothing landed beside the source
            // either.
            EXPECT_FALSE(Exists(P("new")));
            EXPECT_EQ(QDir(P("src")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"a.txt"});
        } else {
            EXPECT_EQ(ReadFile(c.CopiedTo), "alpha");
        }
        EXPECT_EQ(out.AlertText, c.Success ? kSuccess : kFailure);
    }
}

// Two workers run at once with the same kind of relative path but different current folders. The
// process has one current directory for all its threads, so each worker has to resolve paths
// against its own folder rather than change the shared one.
TEST_F(WorkerTest, RelativeDestinationsResolveAgainstEachWorkersOwnFolder)
{
    const QString cwd = QDir::currentPath();
    // Repeated with fresh folder names because the two threads interleave differently from run to
    // run.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString a = QStringLiteral("a%1").arg(round), b = QStringLiteral("b%1").arg(round);
        Mkdir(a + "/out");
        Mkdir(b + "/out");
        ASSERT_TRUE(Put(P(a + "/fa"), "from a"));
        ASSERT_TRUE(Put(P(b + "/fb"), "from b"));
        TWorkerRun runA, runB;
        runA.Worker->ListPaths = {P(a + "/fa")};
        runA.Worker->DestPath = QStringLiteral("out");
        runA.Worker->SetCurDir(P(a));
        // One that climbs to the parent first.
        runB.Worker->ListPaths = {P(b + "/fb")};
        // In round 0 this is "../b0/out" seen from Root/b0, which leads back to Root/b0/out.
        runB.Worker->DestPath = QStringLiteral("../%1/out").arg(b);
        runB.Worker->SetCurDir(P(b));
        runA.Start();
        runB.Start();
        ASSERT_TRUE(runA.Wait());
        ASSERT_TRUE(runB.Wait());
        EXPECT_EQ(ReadFile(P(a + "/out/fa")), "from a");
        EXPECT_EQ(ReadFile(P(b + "/out/fb")), "from b");
        // A file in the other worker's folder would mean that one worker had used the other's
        // current folder.
        EXPECT_FALSE(Exists(P(a + "/out/fb")));
        EXPECT_FALSE(Exists(P(b + "/out/fa")));
        EXPECT_TRUE(runA.Outcome->Asked.empty());
        EXPECT_TRUE(runB.Outcome->Asked.empty());
    }
    // The directory of the process itself must be as it was before the workers ran.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(WorkerTest, SameFileSystemFolderMoveIsOneRename)
{
    ASSERT_TRUE(Put(P("d/sub/f"), "f"));
    ASSERT_TRUE(Put(P("d/g"), "g"));
    Mkdir(QStringLiteral("dst"));
    // Taken before the move: a rename keeps the inode number, while a copy made beside the still
    // existing source would get another one.
    const ino_t inode = LStat(P("d")).st_ino;
    TFaultyFileSystem fs;
    TWorkerRun run(&fs);
    run.Worker->OperationKind = okMove;
    run.Worker->ListPaths = {P("d")};
    run.Worker->DestPath = P("dst");
    const TOutcome &out = run.Run();
    EXPECT_TRUE(out.Asked.empty());
    EXPECT_FALSE(Exists(P("d")));
    EXPECT_EQ(LStat(P("dst/d")).st_ino, inode);
    EXPECT_EQ(ReadFile(P("dst/d/sub/f")), "f");
    // No work list: nothing opened, made or copied.
    EXPECT_EQ(fs.Calls(TFsOp::Rename), 1);
    EXPECT_EQ(fs.Calls(TFsOp::Open), 0);
    EXPECT_EQ(fs.Calls(TFsOp::Mkdir), 0);
    EXPECT_EQ(out.AlertHeader, QStringLiteral("Trovelander - Move finished"));
    EXPECT_EQ(out.AlertText, kSuccess);
}

TEST_F(WorkerTest, ItemsTheFirstPassMovedCountInTheTotal)
{
    // Seven items; the renames of three fail (another file system), so they
    // go through the work list while the first pass moves the others.
    QStringList items;
    // Each file holds its own relative path 100 times, so the content tells which source it came
    // from.
    for (const char *f : {"src/f1", "src/f2", "src/f3", "src/f4", "src/d1/x", "src/d2/y/z", "src/d3/w"})
        ASSERT_TRUE(Put(P(f), QByteArray(f).repeated(100)));
    for (const char *i : {"f1", "f2", "f3", "f4", "d1", "d2", "d3"})
        items << P(QStringLiteral("src/") + QLatin1String(i));
    Mkdir(QStringLiteral("dst"));
    TFaultyFileSystem fs;
    for (const char *far : {"src/f2", "src/d1", "src/d2"})
        fs.FailOn(TFsOp::Rename, ToNativePath(P(far)) + "*", EXDEV);
    TWorkerRun run(&fs);
    run.Worker->OperationKind = okMove;
    run.Worker->ListPaths = items;
    run.Worker->DestPath = P("dst");
    const TOutcome &out = run.Run();
    EXPECT_TRUE(out.Asked.empty());
    EXPECT_EQ(out.AlertText, kSuccess);
    EXPECT_EQ(ReadFile(P("dst/d2/y/z")), QByteArray("src/d2/y/z").repeated(100));
    // Four moved at once, then d1, d1/x, d2, d2/y, d2/y/z and f2.
    EXPECT_EQ(out.NbTotFiles, 10);
    // Items moved straight away and items that went through the work list must add to both sides
    // of the count, or progress would end below or above 100%.
    EXPECT_EQ(out.NbDoneFiles, out.NbTotFiles);
    EXPECT_EQ(out.VolDone, out.VolTotal);
}

// One file is one item to do, whichever road the operation takes: done in
// the first pass (a rename, the trash) or through the work list (a copy, a
// move to another file system, a permanent delete).
TEST_F(WorkerTest, OneFileIsOneItemToDoOnEveryRoad)
{
    // The kinds cover both roads; the move appears twice, as a plain rename and with the rename
    // refused.
    const struct
    {
        const char *Name;
        TOperationKind Kind;
        bool OtherFileSystem;
    } cases[] = {
        {"copy", okCopy, false},
        {"move, one rename", okMove, false},
        {"move to another file system", okMove, true},
        {"to the trash", okRecycle, false},
        {"delete permanently", okKill, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own folder, since a move or a delete takes its source away.
        const QString dir = QStringLiteral("case%1").arg(++n);
        ASSERT_TRUE(Put(P(dir + "/src/f"), QByteArray(1000, 'f')));
        Mkdir(dir + "/dst");
        TFaultyFileSystem fs;
        // EXDEV is what rename reports between two file systems, so the move has to fall back to
        // copying and deleting although everything is on one disk here.
        if (c.OtherFileSystem)
            fs.FailOn(TFsOp::Rename, ToNativePath(P(dir + "/src/f")) + "*", EXDEV);
        TWorkerRun run(&fs);
        run.Worker->OperationKind = c.Kind;
        run.Worker->ListPaths = {P(dir + "/src/f")};
        // The trash and the permanent delete have no destination, so DestPath stays unset for
        // them.
        if (c.Kind == okCopy || c.Kind == okMove)
            run.Worker->DestPath = P(dir + "/dst");
        QString toDo;
        TtrdFileOperations *worker = run.Worker;
        // The label is read inside the end signal, while the window can still be reached. This
        // handler was connected after the one in TWorkerRun, so it runs second, within the same
        // emission.
        QObject::connect(worker, &TtrdFileOperations::OperationEnded,
                         [&toDo, worker] { toDo = worker->ProgressWindow()->lblNbFichiersTotal->text(); });
        const TOutcome &out = run.Run();
        EXPECT_TRUE(out.Asked.empty());
        EXPECT_EQ(out.AlertText, kSuccess);
        EXPECT_EQ(out.NbTotFiles, 1);
        EXPECT_EQ(out.NbDoneFiles, 1);
        EXPECT_EQ(toDo, QStringLiteral("Number of items to do: 1"));
    }
}

TEST_F(WorkerTest, RecycleFirstPassTrashesWholeItemsWithoutQuestions)
{
    ASSERT_TRUE(Put(P("d/inner"), "not empty"));
    ASSERT_TRUE(Put(P("f"), "file"));
    ASSERT_TRUE(Put(P(".hidden"), "dot"));
    TWorkerRun run;
    run.Worker->OperationKind = okRecycle;
    run.Worker->ListPaths = {P("d"), P("f"), P(".hidden")};
    const TOutcome &out = run.Run();
    // The walk would have asked about the non-empty folder and the dot file.
    EXPECT_TRUE(out.Asked.empty());
    for (const char *name : {"d", "f", ".hidden"})
        EXPECT_FALSE(Exists(P(name))) << name;
    EXPECT_EQ(out.AlertHeader, QStringLiteral("Trovelander - Move to Trash finished"));
    EXPECT_EQ(out.AlertText, kSuccess);
    // Asks an independent command-line tool, so the entries have to be readable by other programs
    // that follow the trash layout and not just by the worker.
    const TRunResult list = testsupport::Run(QStringLiteral("trash-list"), {});
    ASSERT_EQ(list.ExitCode, 0) << list.StdErr.toStdString();
    const QString listed = QString::fromUtf8(list.StdOut);
    // The space before and the newline after pin down the whole path at the end of a line; a bare
    // search for "f" would match inside other names.
    for (const char *name : {"d", "f", ".hidden"})
        EXPECT_TRUE(listed.contains(u' ' + P(name) + u'\n')) << name << "\n" << listed.toStdString();
}

TEST_F(WorkerTest, ItemsTheFirstPassCannotRecycleAreAskedAboutOneByOne)
{
    // A volume without trash: the silent pass leaves the item, the walk asks
    // before deleting it for good.
    ASSERT_TRUE(Put(P("f"), "file"));
    ASSERT_TRUE(Put(P("g"), "kept"));
    // This question goes through the message API rather than the worker's question script, so it
    // is answered and recorded here. One double serves both runs, which is why two calls are
    // expected at the end.
    TMessageApiDouble messages;
    messages.Script(mrCancel);
    {
        TWorkerRun run;
        // Declares each volume to be one without trash, which makes the situation possible on any
        // test machine.
        run.Worker->SetVolumeNukesOnDeleteForTests([](const QString &) { return true; });
        run.Worker->OperationKind = okRecycle;
        run.Worker->ListPaths = {P("g")};
        // Cancel counts as an aborted operation, and the file must still have its content
        // afterwards.
        EXPECT_EQ(run.Run().AlertText, kFailure);
    }
    EXPECT_EQ(ReadFile(P("g")), "kept");
    messages.Script(mrOk);
    TWorkerRun run;
    run.Worker->SetVolumeNukesOnDeleteForTests([](const QString &) { return true; });
    run.Worker->OperationKind = okRecycle;
    run.Worker->ListPaths = {P("f")};
    EXPECT_EQ(run.Run().AlertText, kSuccess);
    EXPECT_FALSE(Exists(P("f")));
    const QList<TMessageApiCall> calls = messages.Calls();
    ASSERT_EQ(calls.size(), 2);
    for (const TMessageApiCall &call : calls) {
        EXPECT_TRUE(call.Text.contains(QStringLiteral("cannot be recycled"))) << call.Text.toStdString();
        EXPECT_EQ(call.Type, MB_OKCANCEL | MB_ICONQUESTION);
    }
}

// With SrcAndDstPopulatedByCaller the list alternates source and destination, so two entries
// describe one item; a recycled item has an empty second entry.
TEST_F(WorkerTest, CallerMadePairsSkipTheFirstPass)
{
    // A pair keeps its own destination name (the first pass would take the
    // source's), and a pair is asked about like any walked item.
    ASSERT_TRUE(Put(P("a.txt"), "a"));
    ASSERT_TRUE(Put(P(".dot1"), "d"));
    ASSERT_TRUE(Put(P(".dot2"), "d"));
    Mkdir(QStringLiteral("dst"));
    struct Case
    {
        TOperationKind Kind;
        bool Pairs;
        QStringList List;
        size_t Questions;
    };
    // The first case moves a.txt under the new name b.txt. The other two recycle a dot file: as a
    // pair it is walked and asked about once, as a plain list entry the first pass takes it
    // without a question.
    const Case cases[] = {
        {okMove, true, {P("a.txt"), P("dst/b.txt")}, 0},
        {okRecycle, true, {P(".dot1"), QString()}, 1},
        {okRecycle, false, {P(".dot2")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.List.join(u',').toStdString());
        TWorkerRun run;
        run.Worker->OperationKind = c.Kind;
        run.Worker->SrcAndDstPopulatedByCaller = c.Pairs;
        run.Worker->ListPaths = c.List;
        run.Worker->DestPath = P("dst");
        // Queued for all cases, but just the dot file given as a pair uses it; elsewhere it stays
        // in the queue.
        run.Answer(dmmrYes);
        const TOutcome &out = run.Run();
        ASSERT_EQ(out.Asked.size(), c.Questions);
        if (c.Questions) {
            EXPECT_EQ(out.Asked[0].Kind, TFileOpQuestionKind::SystemHidden);
        }
        EXPECT_FALSE(Exists(c.List[0]));
        EXPECT_EQ(out.AlertText, kSuccess);
    }
    EXPECT_EQ(ReadFile(P("dst/b.txt")), "a");
    // The source's own name in dst would mean that the first pass had handled the pair and ignored
    // its destination name.
    EXPECT_FALSE(Exists(P("dst/a.txt")));
}

TEST_F(WorkerTest, Shortcuts)
{
    ASSERT_TRUE(Put(P("target.txt"), "t"));
    Mkdir(QStringLiteral("dst"));
    // An empty list does nothing, even with "/" as the destination.
    {
        TWorkerRun run;
        run.Worker->OperationKind = okCreateShortcut;
        run.Worker->DestPath = QStringLiteral("/");
        const TOutcome &out = run.Run();
        EXPECT_TRUE(out.Asked.empty());
        EXPECT_EQ(out.AlertHeader, QStringLiteral("Trovelander - Shortcut creation finished"));
        EXPECT_EQ(out.AlertText, kSuccess);
    }
    // Occupies the shortcut's name, so the link has to take the next free one, "target.txt (2)",
    // and leave this file as it is.
    ASSERT_TRUE(Put(P("dst/target.txt"), "taken"));
    TWorkerRun run;
    run.Worker->OperationKind = okCreateShortcut;
    run.Worker->DestPath = P("dst");
    run.Worker->ListPIDLsForShortCut = {GetPIDLFromPath(P("target.txt"))};
    const TOutcome &out = run.Run();
    EXPECT_TRUE(out.Asked.empty());
    EXPECT_EQ(ReadFile(P("dst/target.txt")), "taken");
    // Two checks on the same name: LStat sees the link itself, while ReadFile below follows it and
    // gets the target's "t".
    EXPECT_TRUE(S_ISLNK(LStat(P("dst/target.txt (2)")).st_mode));
    EXPECT_EQ(ReadFile(P("dst/target.txt (2)")), "t");
}

// Captures the caption and the labels at the moment a question is open, when the worker is waiting
// for the answer and the numbers stand still. Each case is built so that exactly one question
// arrives at a known point.
TEST_F(WorkerTest, ProgressTextsWhileGatheringCopyingAndDeleting)
{
    // A default-constructed QLocale is a copy of the current default, kept here to be put back at
    // the end.
    const QLocale savedLocale;
    // The expected texts contain grouping commas and a decimal point, which depend on the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 12,345,678 divided by 1,048,576 is 11.77, shown as 11.8 MB; the exact byte count follows in
    // brackets.
    EXPECT_EQ(TtrdFileOperations::SizeText(12345678), QStringLiteral("11.8 MB (12,345,678 B)"));

    ASSERT_TRUE(Put(P("src/a"), QByteArray(1000, 'a')));
    ASSERT_TRUE(Put(P("src/b"), QByteArray(1000, 'b')));
    ASSERT_TRUE(Put(P("dst/b"), "old"));
    ASSERT_TRUE(Put(P("k/s"), "s"));
    ASSERT_TRUE(Put(P("k/r"), "r"));
    // Without write permission the file makes the permanent delete ask first, which gives the
    // "deleting" case its question.
    ASSERT_EQ(::chmod(ToNativePath(P("k/r")).constData(), 0444), 0);
    struct Case
    {
        const char *Name;
        TOperationKind Kind;
        QStringList List;
        QString Dest;
        TDlgMessModalResult Answer;
        QStringList Expected; // caption, then the seven labels of the status group
    };
    // The order matters, as the cases share files. "One file" answers No and so leaves the old
    // dst/b for "copying" to ask about. There a is done and b is pending, hence 1 of 2 and 50%;
    // 2,000 bytes are 1.95 KB, shown as 2 KB, while 1,000 bytes stay below 1,024 and are shown in
    // bytes. A delete moves no data, so its speed, time and volume are dashes.
    const Case cases[] = {
        {"gathering",
         okCopy,
         {P("src/a")},
         P("missing"),
         dmmrCancel,
         {"Trovelander [gathering info]", "Number of items to do: 0", "Number of items done: 0",
          "Average speed: 0 KB/s", "Remaining time: ?", "Volume to do: 0 B (0 B)", "Volume done: 0",
          "Current item size: 0"}},
        {"one file",
         okCopy,
         {P("src/b")},
         P("dst"),
         dmmrNo,
         {"Trovelander [gathering info]", "Number of items to do: 1", "Number of items done: 0",
          "Average speed: 0 KB/s", "Remaining time: ?", "Volume to do: 1,000 B (1,000 B)", "Volume done: 0",
          "Current item size: 0"}},
        {"copying",
         okCopy,
         {P("src/a"), P("src/b")},
         P("dst"),
         dmmrYes,
         {"Copy 50%", "Number of items to do: 2", "Number of items done: 1", "Average speed: 0 KB/s",
          "Remaining time: ?", "Volume to do: 2 KB (2,000 B)", "Volume done: 1,000 B (1,000 B)",
          "Current item size: 1,000 B (1,000 B)"}},
        {"deleting",
         okKill,
         {P("k/s"), P("k/r")},
         QString(),
         dmmrYes,
         {"Delete permanently 50%", "Number of items to do: 2", "Number of items done: 1", "Average speed: -- KB/s",
          "Remaining time: --", "Volume to do: --", "Volume done: --", "Current item size: --"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkerRun run;
        run.Worker->OperationKind = c.Kind;
        run.Worker->ListPaths = c.List;
        run.Worker->DestPath = c.Dest;
        run.Answer(c.Answer);
        // Stays empty if no question comes, so the comparison below fails instead of passing
        // unnoticed.
        QStringList seen;
        TfrmFileOpProgr *w = run.Worker->ProgressWindow();
        run.OnQuestion = [&](TFileOpQuestion &) {
            seen = QStringList{w->windowTitle(),
                               w->lblNbFichiersTotal->text(),
                               w->lblNbFichierExecutes->text(),
                               w->lblVitesseMoyenne->text(),
                               w->lblTempsRestant->text(),
                               w->lblVolumeTotal->text(),
                               w->lblVolumeExecute->text(),
                               w->lblCurrentFileSize->text()};
        };
        run.Run();
        EXPECT_EQ(seen, c.Expected);
    }
    // The Yes in the "copying" case replaced the three old bytes, and the Yes in "deleting"
    // removed the read-only file.
    EXPECT_EQ(ReadFile(P("dst/b")), QByteArray(1000, 'b'));
    EXPECT_FALSE(Exists(P("k/r")));
    QLocale::setDefault(savedLocale);
}

TEST_F(WorkerTest, LanguageChangeRenamesTheOperationWord)
{
    // A language file with a single text: the word for the copy operation. The ID has to match the
    // number given to SetLanguage below.
    ASSERT_TRUE(Put(P("lang/German.lng"), "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                                          "TLOpsTrdCopy=Kopieren\n"));
    ASSERT_TRUE(Put(P("src/a"), "a"));
    ASSERT_TRUE(Put(P("src/b"), "b"));
    ASSERT_TRUE(Put(P("dst/b"), "old"));
    TWorkerRun run;
    run.Worker->ListPaths = {P("src/a"), P("src/b")};
    run.Worker->DestPath = P("dst");
    run.Answer(dmmrYes);
    QString before, after;
    TfrmFileOpProgr *w = run.Worker->ProgressWindow();
    // Switches the language while the overwrite question is open, with one of two files done. The
    // caption must change at once, keeping its percentage, without waiting for the next progress
    // update.
    run.OnQuestion = [&](TFileOpQuestion &) {
        before = w->windowTitle();
        TTLLanguageManager::Instance().SetLanguage(1031, P("lang"));
        after = w->windowTitle();
    };
    const TOutcome &out = run.Run();
    // The language manager is shared by the whole test program, so English is restored before the
    // checks.
    TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, P("lang"));
    EXPECT_EQ(before, QStringLiteral("Copy 50%"));
    EXPECT_EQ(after, QStringLiteral("Kopieren 50%"));
    // The new word has to last through the caption updates that follow the answer, up to the last
    // one.
    EXPECT_EQ(out.Caption, QStringLiteral("Kopieren 100%"));
}

// Cancels in the middle of a file's data. The half-written destination has to go, and for a move
// the source has to stay, because it is deleted only after a complete copy.
TEST_F(WorkerTest, CancelMidFileLeavesNoPartialDestinationAndKeepsTheSource)
{
    const QByteArray content = Pattern(3 * 1024 * 1024);
    for (TOperationKind kind : {okCopy, okMove}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(Put(P("big"), content));
        Mkdir(QStringLiteral("dst"));
        TFaultyFileSystem fs;
        fs.FailOn(TFsOp::Rename, ToNativePath(P("big")), EXDEV); // a move has to copy
        // Writes of at most 64 KB split the 3 MB file into at least 48, so a cancel at the third
        // comes long before the end.
        fs.SetShortWrites(65536);
        TWorkerRun run(&fs);
        std::shared_ptr<TWorkerControl> control = run.Worker->Control();
        int writes = 0;
        // The hook sees each file-system operation, so the cancel falls at an exact write instead
        // of depending on a timer.
        fs.SetHook([&](TFsOp op, const QByteArray &) {
            if (op == TFsOp::Write && ++writes == 3)
                control->SetCancel(true);
        });
        run.Worker->OperationKind = kind;
        run.Worker->ListPaths = {P("big")};
        run.Worker->DestPath = P("dst");
        const TOutcome &out = run.Run();
        // Shows that the cancel was really sent; with fewer than three writes the checks below
        // would prove nothing about a cancel inside a file.
        EXPECT_GE(writes, 3);
        EXPECT_FALSE(Exists(P("dst/big")));
        EXPECT_EQ(ReadFile(P("big")), content);
        EXPECT_EQ(out.AlertText, kFailure);
    }
}

// The same item a is left out in two ways. Skipped because it cannot be read, it turns the alert
// into a failure that names it; skipped by the user's own No, it leaves the success text.
TEST_F(WorkerTest, OnlyErrorSkipsTurnTheAlertIntoAProblemReport)
{
    struct Case
    {
        const char *Name;
        bool Unreadable;
        TDlgMessModalResult Answer;
        QString Alert;
    };
    const Case cases[] = {
        {"unreadable, ignored", true, dmmrIgnore, kFailure + QStringLiteral("\na")},
        {"existing, the user's No", false, dmmrNo, kSuccess},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Emptied for each case, so that a file copied earlier does not bring up a second
        // overwrite question.
        QDir(P("dst")).removeRecursively();
        ASSERT_TRUE(Put(P("src/a"), "a"));
        ASSERT_TRUE(Put(P("src/b"), "b"));
        ASSERT_TRUE(Put(P("dst/keep"), "k"));
        if (!c.Unreadable) {
            ASSERT_TRUE(Put(P("dst/a"), "old"));
        }
        TFaultyFileSystem fs;
        // An injected error instead of changed permissions: a test run as root could read the file
        // regardless of its mode.
        if (c.Unreadable)
            fs.FailOn(TFsOp::Open, ToNativePath(P("src/a")), EACCES);
        TWorkerRun run(&fs);
        run.Worker->ListPaths = {P("src/a"), P("src/b")};
        run.Worker->DestPath = P("dst");
        run.Answer(c.Answer);
        const TOutcome &out = run.Run();
        ASSERT_EQ(out.Asked.size(), 1u);
        EXPECT_EQ(out.Asked[0].Kind, c.Unreadable ? TFileOpQuestionKind::CannotRead : TFileOpQuestionKind::Overwrite);
        // Leaving out a must not stop the operation; b is copied in both cases.
        EXPECT_EQ(ReadFile(P("dst/b")), "b");
        EXPECT_EQ(out.AlertText, c.Alert);
        EXPECT_EQ(out.AlertHeader, QStringLiteral("Trovelander - Copy finished"));
    }
}

TEST_F(WorkerTest, TwoOperationsAnsweringRenameNeverSwapTargets)
{
    // Real question dialogs: the Rename button goes through the Save-as
    // dialog, which proposes "R-" before the offered name in its folder.
    TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
    // Replaces the Save-as dialog and accepts at once: for f0 it chooses "R-f0" in the folder that
    // the request names. A request mixed up between the two workers would therefore put a file in
    // the wrong folder.
    TfrmConfirmDialog::SetSaveAsDialog([](QWidget *, const TConfirmSaveAsRequest &request, QString &chosen) {
        chosen = QDir(request.InitialDir).filePath(QStringLiteral("R-") + request.FileName);
        return true;
    });
    int clicks = 0;
    QTimer clicker;
    clicker.setInterval(1);
    // Plays the user: looks every millisecond for a visible confirmation dialog with a Rename
    // button and clicks it. The "answered" property prevents a second click on a dialog that is
    // still closing.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TfrmConfirmDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool() || !dialog->btnRename->isVisible())
            return;
        // Marked before the click, because the click runs the Save-as step and the timer might
        // fire again before it returns.
        dialog->setProperty("answered", true);
        ++clicks;
        dialog->btnRename->click();
    });
    clicker.start();
    constexpr int kFiles = 4;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<TWorkerRun>> runs;
        for (int op = 0; op < 2; ++op) {
            const QString src = QStringLiteral("r%1/src%2/").arg(round).arg(op);
            const QString dst = QStringLiteral("r%1/dst%2/").arg(round).arg(op);
            QStringList list;
            for (int f = 0; f < kFiles; ++f) {
                const QString name = QStringLiteral("f%1").arg(f);
                // The content is the source's own relative path, such as "r0/src1/f2", so a file
                // written to the other operation's target can be recognised.
                ASSERT_TRUE(Put(P(src + name), (src + name).toUtf8()));
                ASSERT_TRUE(Put(P(dst + name), "old"));
                list << P(src + name);
            }
            auto run = std::make_unique<TWorkerRun>();
            run->Worker->SetQuestionScriptForTests({}); // the real dialogs answer
            run->Worker->ListPaths = list;
            run->Worker->DestPath = P(dst);
            runs.push_back(std::move(run));
        }
        // Both workers are started before either is waited for, so that their questions overlap.
        for (auto &run : runs)
            run->Start();
        for (auto &run : runs)
            ASSERT_TRUE(run->Wait());
        for (int op = 0; op < 2; ++op) {
            const QString src = QStringLiteral("r%1/src%2/").arg(round).arg(op);
            const QString dst = QStringLiteral("r%1/dst%2/").arg(round).arg(op);
            QStringList expected;
            for (int f = 0; f < kFiles; ++f) {
                const QString name = QStringLiteral("f%1").arg(f);
                EXPECT_EQ(ReadFile(P(dst + name)), "old");
                EXPECT_EQ(ReadFile(P(dst + "R-" + name)), (src + name).toUtf8()) << qPrintable(dst + name);
                expected << name << "R-" + name;
            }
            expected.sort();
            // The complete listing: the old and the renamed name of each file and nothing else, so
            // stray or doubly renamed files would show as well.
            EXPECT_EQ(QDir(P(dst)).entryList(QDir::Files, QDir::Name), expected);
            EXPECT_EQ(runs[op]->Outcome->AlertText, kSuccess);
        }
    }
    clicker.stop();
    // One click per conflicting file: 4 rounds, 2 operations and 4 files make 32.
    EXPECT_EQ(clicks, 4 * 2 * kFiles);
    // These hooks are static and would otherwise stay in force for the tests that run later in the
    // same program.
    TfrmConfirmDialog::SetSaveAsDialog({});
    TfrmConfirmDialog::SetSoundPlayer({});
}

TEST_F(WorkerTest, ReturnOnTheRealOverwriteQuestionOverwritesAndTheWindowsOpenOverTheMainWindow)
{
    QWidget main;
    main.setGeometry(60, 40, 680, 520); // inside the offscreen screen
    main.show();
    // The progress window is expected to open centred over this form. It is a local variable, so
    // the registration is taken back below before the form goes out of scope.
    SetTaskDialogMainForm(&main);
    TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
    ASSERT_TRUE(Put(P("src/a"), "new"));
    ASSERT_TRUE(Put(P("dst/a"), "old"));
    QPoint questionCentre, progressCentre;
    QRect progressFrame;
    int questions = 0;
    QTimer presser;
    presser.setInterval(1);
    // Presses Return once on the first visible question and notes the geometry at that moment, as
    // the dialog is gone by the time the run returns.
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TfrmConfirmDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        ++questions;
        questionCentre = dialog->frameGeometry().center();
        // The dialog's parent is the progress window that asks, so its frame is taken from there.
        progressFrame = dialog->parentWidget()->frameGeometry();
        progressCentre = progressFrame.center();
        // Activated first, so that the focus widget that receives the key belongs to this dialog.
        QApplication::setActiveWindow(dialog);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, &enter);
    });
    presser.start();
    TWorkerRun run;
    run.Worker->SetQuestionScriptForTests({}); // the real dialog answers
    run.Worker->ListPaths = {P("src/a")};
    run.Worker->DestPath = P("dst");
    const TOutcome &out = run.Run();
    presser.stop();
    SetTaskDialogMainForm(nullptr);
    TfrmConfirmDialog::SetSoundPlayer({});
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(ReadFile(P("dst/a")), "new");
    EXPECT_EQ(out.AlertText, kSuccess);
    const QPoint mainCentre = main.frameGeometry().center();
    // Two pixels of slack allow for rounding when the centres of odd and even sizes are compared.
    EXPECT_LE((progressCentre - mainCentre).manhattanLength(), 2);
    // The question opens over the window that asks (a long path may push it
    // against the screen's edge, so only "over" is certain).
    EXPECT_TRUE(progressFrame.contains(questionCentre));
}

// Return on the real full-disk question about a file that replaces another
// one keeps the old file whole: the quick answer skips it. A new file has no
// old one to lose, so there Return still copies as much as fits.
TEST_F(WorkerTest, ReturnOnTheRealFullDiskQuestionNeverCutsAnOldFile)
{
    TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
    // 1,310,720 bytes, while the write budget below lets through 6 of the 20 blocks, or 393,216
    // bytes, so the disk fills up in the middle of the file.
    const QByteArray data(20 * 65536, 'n');
    ASSERT_TRUE(Put(P("src/a"), data));
    for (const bool replaces : {true, false}) {
        SCOPED_TRACE(replaces ? "over an old file" : "a new file");
        // Each round sets up its own destination: one with an old file in place, one without.
        QFile::remove(P("dst/a"));
        if (replaces)
            ASSERT_TRUE(Put(P("dst/a"), "old"));
        else
            Mkdir(QStringLiteral("dst"));
        TFaultyFileSystem fs;
        fs.FailOn(TFsOp::Fallocate, {}, ENOSPC); // the reservation finds the disk full
        fs.SetWriteBudget(6 * 65536);
        // Collects the name of the default button of each dialog in turn, which shows what Return
        // stood for at each question.
        QStringList defaults;
        QTimer presser;
        presser.setInterval(1);
        QObject::connect(&presser, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TfrmConfirmDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->isDefault())
                    defaults << b->objectName();
            QApplication::setActiveWindow(dialog);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, &enter);
        });
        presser.start();
        TWorkerRun run(&fs);
        run.Worker->SetQuestionScriptForTests({}); // the real dialogs answer
        run.Worker->ListPaths = {P("src/a")};
        run.Worker->DestPath = P("dst");
        const TOutcome &out = run.Run();
        presser.stop();
        // Yes is the default for replacing the file, but the default changes to Ignore when the
        // disk is full, so pressing Return twice leaves "old" untouched.
        if (replaces) {
            // The overwrite question, then the full disk's.
            EXPECT_EQ(defaults, (QStringList{QStringLiteral("btnYes"), QStringLiteral("btnIgnore")}));
            EXPECT_EQ(ReadFile(P("dst/a")), "old");
            // Compared by its beginning, because names of skipped items may follow the failure
            // text.
            EXPECT_TRUE(out.AlertText.startsWith(kFailure)) << out.AlertText.toStdString();
        } else {
            // Fatal if empty, because first() below needs an element. With no old file there is no
            // overwrite question, so the full-disk question comes first and its default is Yes.
            ASSERT_FALSE(defaults.isEmpty());
            EXPECT_EQ(defaults.first(), QStringLiteral("btnYes"));
        }
    }
    TfrmConfirmDialog::SetSoundPlayer({});
}

namespace {

// The engine stays behind the request door for one test.
struct TScopedEngine
{
    TScopedEngine() { InstallFileOperationEngine(); }
    // An empty handler takes the engine out again, so later tests start without one.
    ~TScopedEngine() { SetFileOperationRequestHandler({}); }
};

// Builds a request from plain paths and sends it through the door. Without background the tests
// rely on the work being done when it returns; the target may be null for operations that have
// none, such as recycling.
bool Request(TOperationBetweenFrames op, const QStringList &sources, PCItemIDList target, bool background = false)
{
    TFileOperationRequest request;
    request.Operation = op;
    // The request holds borrowed pointers into these lists. They are freed when the function
    // returns, so they must last through the call below.
    std::vector<std::unique_ptr<TOwnedPidl>> owned;
    for (const QString &s : sources) {
        owned.push_back(std::make_unique<TOwnedPidl>(GetPIDLFromPath(s)));
        request.Sources.push_back(owned.back()->P);
    }
    request.Target = target;
    request.Background = background;
    return RequestFileOperation(request);
}

QString RunTool(const QString &program, const QStringList &args, int *exitCode)
{
    // Normal and error output are joined, so a failing comparison can print what the tool said;
    // the exit code goes to the caller, who must pass a valid pointer.
    const TRunResult r = testsupport::Run(program, args, 30000);
    *exitCode = r.ExitCode;
    return QString::fromLocal8Bit(r.StdOut + r.StdErr);
}

} // namespace

// Copies a tree of difficult names, modes and links, lets cp -a make a reference copy, and has
// diff and rsync compare the two. The worker's result is thus measured against tools that do not
// share its code.
TEST_F(WorkerTest, TreeCopyThroughTheRequestDoorMatchesCpA)
{
    const QString s = P("src/tree");
    const QByteArray ns = ToNativePath(s);
    ASSERT_TRUE(Put(s + "/plain", "plain"));
    ASSERT_TRUE(Put(s + "/sub/deeper/file", Pattern(200000)));
    ASSERT_TRUE(Put(s + "/new\nline", "newline"));
    ASSERT_TRUE(Put(s + "/pipe|name", "pipe"));
    ASSERT_TRUE(Put(s + "/read-only", "ro"));
    // Written as raw bytes, since names that are not valid UTF-8 cannot be typed as ordinary
    // strings; the copy must keep them byte for byte.
    ASSERT_TRUE(WriteFileBytes(ns + "/bad-\xff\xfe-name", "not UTF-8"));
    ASSERT_TRUE(WriteFileBytes(ns + "/sub/\xe9t\xe9", "latin-1"));
    ASSERT_EQ(::chmod((ns + "/read-only").constData(), 0444), 0);
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("../plain"), s + "/sub/file-link"));
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("deeper"), s + "/sub/dir-link"));
    // Points from inside sub back to sub itself. A copy that followed links would go round in a
    // circle, so this one has to be recreated as a link with its target text unchanged.
    ASSERT_TRUE(NativeCreateSymlink(s + "/sub", s + "/sub/deeper/absolute-dir-link"));
    Mkdir(QStringLiteral("ours"));
    Mkdir(QStringLiteral("ref"));

    TScopedEngine engine;
    TOwnedPidl target(GetPIDLFromPath(P("ours")));
    ASSERT_TRUE(Request(opCopy, {s}, target.P));
    int rc = 0;
    // The slash after ref makes cp place the tree inside that folder, giving ref/tree as the
    // counterpart of ours/tree.
    RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), s, P("ref/")}, &rc);
    ASSERT_EQ(rc, 0);

    // Compares contents and names; with --no-dereference links are compared as links instead of
    // through their targets.
    const QString diff =
        RunTool(QStringLiteral("diff"),
                {QStringLiteral("-r"), QStringLiteral("--no-dereference"), P("ref/tree"), P("ours/tree")}, &rc);
    EXPECT_EQ(rc, 0) << qPrintable(diff);
    for (const char *l : {"/sub/file-link", "/sub/dir-link", "/sub/deeper/absolute-dir-link"})
        EXPECT_TRUE(S_ISLNK(LStat(P("ours/tree") + l).st_mode)) << l;
    // A dry run changes nothing and lists what rsync would still have to update, which brings in
    // permissions and file times that diff does not look at. An empty list means no difference;
    // the times of folders and links are left out of the comparison.
    const QString changes = RunTool(QStringLiteral("rsync"),
                                    {QStringLiteral("-a"), QStringLiteral("--dry-run"),
                                     QStringLiteral("--itemize-changes"), QStringLiteral("--omit-dir-times"),
                                     QStringLiteral("--omit-link-times"), P("ref/tree/"), P("ours/tree/")},
                                    &rc);
    EXPECT_EQ(rc, 0) << qPrintable(changes);
    EXPECT_TRUE(changes.trimmed().isEmpty()) << qPrintable(changes);
}

// Sends each kind of operation through the door in turn, using up one source file per kind, and
// then checks that virtual places are turned down on either side of the request.
TEST_F(WorkerTest, RequestDoorRunsEachKindAndRefusesVirtualTargets)
{
    for (const char *name : {"a", "b", "c", "d", "e"})
        ASSERT_TRUE(Put(P(QStringLiteral("src/") + name), name));
    Mkdir(QStringLiteral("dst"));
    TScopedEngine engine;
    TMessageApiDouble messages;
    TOwnedPidl dst(GetPIDLFromPath(P("dst")));

    EXPECT_TRUE(Request(opMoveRename, {P("src/a")}, dst.P));
    EXPECT_FALSE(Exists(P("src/a")));
    EXPECT_EQ(ReadFile(P("dst/a")), "a");

    EXPECT_TRUE(Request(opRecycle, {P("src/b")}, nullptr));
    EXPECT_FALSE(Exists(P("src/b")));
    const TRunResult list = testsupport::Run(QStringLiteral("trash-list"), {});
    EXPECT_TRUE(QString::fromUtf8(list.StdOut).contains(P("src/b"))) << list.StdOut.toStdString();

    EXPECT_TRUE(Request(opKill, {P("src/c")}, nullptr));
    EXPECT_FALSE(Exists(P("src/c")));
    // The file must be absent from the trash as well, which tells a permanent delete from a
    // recycling.
    EXPECT_FALSE(QString::fromUtf8(testsupport::Run(QStringLiteral("trash-list"), {}).StdOut).contains(P("src/c")));

    EXPECT_TRUE(Request(opLink, {P("src/d")}, dst.P));
    EXPECT_TRUE(S_ISLNK(LStat(P("dst/d")).st_mode));
    EXPECT_EQ(ReadFile(P("dst/d")), "d");

    // In the background the request answers at once; the copy follows.
    EXPECT_TRUE(Request(opCopy, {P("src/e")}, dst.P, true));
    // Waits for the content rather than for the file's existence, because the file may exist
    // before its data is written.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(P("dst/e")) == "e"; }));

    // A link whose target is gone is an item like any other (a paste or a
    // drop of one): copied as the link it is, then deleted.
    ASSERT_EQ(::symlink("gone", ToNativePath(P("src/dangling")).constData()), 0);
    EXPECT_TRUE(Request(opCopy, {P("src/dangling")}, dst.P));
    EXPECT_EQ(NativeReadLink(P("dst/dangling")), QStringLiteral("gone"));
    EXPECT_TRUE(Request(opKill, {P("dst/dangling")}, nullptr));
    EXPECT_FALSE(Exists(P("dst/dangling")));
    // Confirms that none of the accepted requests showed a message, so the two calls counted below
    // belong to the refusals.
    EXPECT_TRUE(messages.Calls().isEmpty());

    // A virtual target or source: refused with a message, nothing done.
    ASSERT_NE(TLRecyclePIDL, nullptr);
    EXPECT_FALSE(Request(opCopy, {P("src/e")}, TLRecyclePIDL));
    // Built by hand because Request makes its sources from paths, while this one uses the Computer
    // item's list directly.
    TFileOperationRequest fromComputer;
    fromComputer.Operation = opCopy;
    fromComputer.Sources = {TLMyComputerPIDL};
    fromComputer.Target = dst.P;
    EXPECT_FALSE(RequestFileOperation(fromComputer));
    const QList<TMessageApiCall> calls = messages.Calls();
    ASSERT_EQ(calls.size(), 2);
    for (const TMessageApiCall &call : calls)
        EXPECT_EQ(call.Text, QStringLiteral("An error occured during the operation."));
    // What the accepted requests left in the folder: a moved, d linked, e copied. The dangling
    // link was deleted again and the refused copy added nothing.
    EXPECT_EQ(QDir(P("dst")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
              (QStringList{"a", "d", "e"}));
}

namespace {

// "sleep 300 < file": another process holding the file open.
class THolder
{
public:
    // Starts the helper process with the file as its standard input. Pid is -1 if the start fails,
    // which the test checks before relying on the lock.
    explicit THolder(const QString &file)
    {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const QByteArray in = ToNativePath(file);
        // The child opens the file as descriptor 0 before sleep starts, so the file stays open for
        // the life of that process while the test program itself holds nothing.
        posix_spawn_file_actions_addopen(&fa, 0, in.constData(), O_RDONLY, 0);
        // Writable arrays, because the argument list takes char pointers that are not const.
        char sleep[] = "sleep", secs[] = "300";
        char *argv[] = {sleep, secs, nullptr};
        if (posix_spawnp(&FPid, "sleep", &fa, nullptr, argv, environ) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~THolder()
    {
        // The check matters: kill with -1 would signal every process the user is allowed to
        // signal. After the kill, waitpid collects the child so that no zombie is left.
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
};

} // namespace

// Two locked sources, one dialog: "apply to all" together with Ignore on the first has to cover
// the second. The unlocked file is copied and both skipped names appear in the alert.
TEST_F(WorkerTest, LockedSourcesShowTheHolderOnceWithIgnoreAll)
{
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(Put(P(QStringLiteral("src/") + name), name));
    Mkdir(QStringLiteral("dst"));
    THolder holderA(P("src/a")), holderB(P("src/b"));
    ASSERT_GT(holderA.Pid(), 0);
    // Waits until the process scan can see the helper for b; the one for a was started earlier and
    // is checked right after.
    ASSERT_TRUE(WaitFor([&] { return ScanLockingProcessIds(P("src/b")).size() == 1; }));
    ASSERT_EQ(ScanLockingProcessIds(P("src/a")).size(), 1u);
    TFaultyFileSystem fs;
    // An open file does not block reading on Linux, so the busy error is injected; the helper
    // provides the process ID that the dialog is to show.
    fs.FailOn(TFsOp::Open, ToNativePath(P("src/a")), EBUSY);
    fs.FailOn(TFsOp::Open, ToNativePath(P("src/b")), EBUSY);
    TWorkerRun run(&fs);
    TfrmFileOpProgr *window = run.Worker->ProgressWindow();
    QStringList shown;
    bool ownedByWindow = false;
    // Runs in place of the dialog's own display: notes the process ID and the parent, ticks the
    // box and returns Ignore. It captures local variables by reference, so it is cleared after the
    // run.
    TLockingProcess::SetShowHookForTests([&](TfrmFileInUseDialog &dialog) {
        shown << dialog.lblPID->text();
        ownedByWindow = dialog.parentWidget() == window;
        dialog.chkApplytoAll->setChecked(true);
        return int(TLockingProcess::mrIgnore);
    });
    run.Worker->ListPaths = {P("src/a"), P("src/b"), P("src/c")};
    run.Worker->DestPath = P("dst");
    const TOutcome &out = run.Run();
    TLockingProcess::SetShowHookForTests({});
    // Just the holder of a: a second entry would mean that the dialog had come up again for b.
    EXPECT_EQ(shown, QStringList{QString::number(holderA.Pid())});
    EXPECT_TRUE(ownedByWindow);
    EXPECT_TRUE(out.Asked.empty());
    EXPECT_FALSE(Exists(P("dst/a")));
    EXPECT_FALSE(Exists(P("dst/b")));
    EXPECT_EQ(ReadFile(P("dst/c")), "c");
    EXPECT_EQ(out.AlertText, kFailure + QStringLiteral("\na\nb"));
}

namespace {

// A destination with room for a few bytes only.
class TSmallDisk : public TFaultyFileSystem
{
public:
    // Calls the real query first and changes its result only on success, leaving 4 blocks of 1,024
    // bytes, or 4,096 bytes free. Errors pass through unchanged.
    int Statvfs(const QByteArray &path, struct statvfs *st) override
    {
        const int r = TFaultyFileSystem::Statvfs(path, st);
        if (r == 0) {
            st->f_frsize = 1024;
            st->f_bavail = 4;
        }
        return r;
    }
};

} // namespace

// Two files of 8,192 bytes need 16,384 bytes where 4,096 are reported free, so the worker asks
// before copying. The disk really has room, so a copy that goes on regardless succeeds.
TEST_F(WorkerTest, FreeSpaceQuestionIsATaskDialogOverTheProgressWindow)
{
    ASSERT_TRUE(Put(P("src/a"), QByteArray(8192, 'a')));
    ASSERT_TRUE(Put(P("src/b"), QByteArray(8192, 'b')));
    Mkdir(QStringLiteral("dst"));
    // Numbers of the two command links: 101 carries on with the copy, 100 stops it.
    for (const int answer : {100, 101}) {
        SCOPED_TRACE(answer);
        TSmallDisk fs;
        TWorkerRun run(&fs);
        TfrmFileOpProgr *window = run.Worker->ProgressWindow();
        QString title;
        bool overWindow = false;
        // Reads and answers the dialog while it is open, as its title and parent cannot be read
        // after it has closed.
        TTaskDialogDriver driver([&](QDialog *d) {
            title = d->findChild<QLabel *>(QStringLiteral("Title"))->text();
            overWindow = d->parentWidget() == window && window->isVisible();
            d->findChild<QCommandLinkButton *>(QStringLiteral("CommandLink%1").arg(answer))->click();
        });
        run.Worker->ListPaths = {P("src/a"), P("src/b")};
        run.Worker->DestPath = P("dst");
        const TOutcome &out = run.Run();
        // One question for the whole operation, not one for each file.
        EXPECT_EQ(driver.Shown, 1);
        EXPECT_EQ(title, QStringLiteral("Not enough disk space"));
        EXPECT_TRUE(overWindow);
        EXPECT_EQ(Exists(P("dst/a")), answer == 101);
        EXPECT_EQ(out.AlertText, answer == 101 ? kSuccess : kFailure);
    }
}

// The command-file route exists: its failures are tried in test_elevation.cpp.
TEST_F(WorkerTest, TheShellRouteFlagFallsBackToTheOwnEngine)
{
    ASSERT_TRUE(Put(P("src/a"), "a"));
    Mkdir(QStringLiteral("dst"));
    struct Case
    {
        const char *Name;
        // Applied after the usual setup, so a case can change any setting of the worker just
        // before it starts.
        std::function<void(TtrdFileOperations &)> Set;
        bool Copied;
    };
    const Case cases[] = {
        // The shell's own service is not there: the flag is ignored.
        {"shell route", [](TtrdFileOperations &w) { w.UseSystemForFileOperationsForVistaUp = true; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkerRun run;
        run.Worker->ListPaths = {P("src/a")};
        run.Worker->DestPath = P("dst");
        c.Set(*run.Worker);
        const TOutcome &out = run.Run();
        EXPECT_TRUE(out.EveryOpAreDone);
        EXPECT_EQ(Exists(P("dst/a")), c.Copied);
        if (c.Copied) {
            EXPECT_TRUE(out.Asked.empty());
            EXPECT_EQ(out.AlertText, kSuccess);
        } else {
            ASSERT_EQ(out.Asked.size(), 1u);
            EXPECT_EQ(out.Asked[0].Msg, QStringLiteral("An error occured during the operation."));
            EXPECT_EQ(out.Asked[0].MsgType, dtError);
            EXPECT_EQ(out.AlertText, kFailure);
        }
    }
}

// Tries to copy and to move src into its own subfolder, named directly and through a link,
// together with a second, valid item. The refusal has to concern src alone, as following it would
// copy the folder into itself without end.
TEST_F(WorkerTest, FolderIntoItselfIsRefused)
{
    ASSERT_TRUE(Put(P("src/inner/f"), "f"));
    ASSERT_TRUE(Put(P("other/g"), "g"));
    // The destination named straight, or through a link to the folder: the
    // folders are compared as the file system resolves them.
    ASSERT_EQ(::symlink(ToNativePath(P("src")).constData(), ToNativePath(P("via")).constData()), 0);
    for (const QString &dest : {P("src/inner"), P("via/inner")}) {
        for (TOperationKind kind : {okCopy, okMove}) {
            SCOPED_TRACE(kind);
            SCOPED_TRACE(dest.toStdString());
            TWorkerRun run;
            run.Worker->OperationKind = kind;
            run.Worker->ListPaths = {P("src"), P("other")};
            run.Worker->DestPath = dest;
            const TOutcome &out = run.Run();
            // No answer is scripted, so the message gets the fallback Cancel; the other item must
            // be processed all the same.
            ASSERT_EQ(out.Asked.size(), 1u);
            EXPECT_EQ(out.Asked[0].Msg,
                      QStringLiteral("'%1' cannot be %2. Please change your selection.")
                          .arg(P("src"), kind == okCopy ? QStringLiteral("copied") : QStringLiteral("moved")));
            // The other item is done all the same.
            EXPECT_EQ(QDir(P("src/inner")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
                      QStringList({"f", "other"}));
            EXPECT_EQ(out.AlertText, kFailure + QStringLiteral("\nsrc"));
            // Undoes the successful half so that the next round starts from the same tree: a copy
            // is removed, a moved folder is put back.
            if (kind == okCopy)
                QDir(P("src/inner/other")).removeRecursively();
            else
                ASSERT_TRUE(NativeRename(P("src/inner/other"), P("other")));
        }
    }
    EXPECT_EQ(ReadFile(P("src/inner/f")), "f");
    EXPECT_EQ(ReadFile(P("other/g")), "g");
    // A top-level link to the folder is copied as the folder's content (into
    // itself: refused) but moved as the link it is.
    TWorkerRun copy;
    // The copy is tried before the move, because the move takes the link via away from its place.
    copy.Worker->ListPaths = {P("via")};
    copy.Worker->DestPath = P("src/inner");
    EXPECT_EQ(copy.Run().Asked.size(), 1u);
    EXPECT_FALSE(Exists(P("src/inner/via")));
    TWorkerRun move;
    move.Worker->OperationKind = okMove;
    move.Worker->ListPaths = {P("via")};
    move.Worker->DestPath = P("src/inner");
    EXPECT_TRUE(move.Run().Asked.empty());
    EXPECT_TRUE(S_ISLNK(LStat(P("src/inner/via")).st_mode));
}

TEST_F(WorkerTest, AwkwardNamesMoveAndDelete)
{
    const QByteArray root = ToNativePath(Root);
    // Invalid UTF-8, a line break, a pipe, a leading dash and surrounding spaces: names that break
    // code which splits lists on a character, trims text or converts paths with loss.
    const QList<QByteArray> names = {"bad-\xff\xfe", "new\nline", "pipe|name", "-dash", " blank "};
    ASSERT_EQ(::mkdir((root + "/src").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/dst").constData(), 0755), 0);
    QStringList sources, moved;
    for (const QByteArray &n : names) {
        ASSERT_TRUE(WriteFileBytes(root + "/src/" + n, n));
        // The worker takes QString paths, so the bytes are converted in a way that has to lead
        // back to the same file name.
        sources << FromNativePath(root + "/src/" + n);
        moved << FromNativePath(root + "/dst/" + n);
    }
    // Across file systems (the rename refused), so each file is copied and deleted.
    TFaultyFileSystem fs;
    fs.FailOn(TFsOp::Rename, root + "/src/*", EXDEV);
    TWorkerRun move(&fs);
    move.Worker->OperationKind = okMove;
    move.Worker->ListPaths = sources;
    move.Worker->DestPath = P("dst");
    EXPECT_EQ(move.Run().AlertText, kSuccess);
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(Exists(sources[i])) << names[i].toStdString();
        // Each file contains its own name in bytes, so two files that were swapped or merged would
        // be noticed.
        EXPECT_EQ(ReadFile(moved[i]), names[i]) << names[i].toStdString();
    }
    // Deletes the files just moved, so the same names also go through the permanent delete.
    TWorkerRun kill;
    kill.Worker->OperationKind = okKill;
    kill.Worker->ListPaths = moved;
    const TOutcome &out = kill.Run();
    EXPECT_TRUE(out.Asked.empty());
    EXPECT_EQ(out.AlertText, kSuccess);
    for (const QString &m : moved)
        EXPECT_FALSE(Exists(m));
}

TEST_F(WorkerTest, PauseHoldsTheWorkerUntilResumeOrCancel)
{
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resume" : "cancel");
        // The second round needs c to be missing from dst again, or the check that the worker was
        // held would fail at once.
        NativeRemoveTree(P("dst"));
        ASSERT_TRUE(Put(P("src/a"), "a"));
        ASSERT_TRUE(Put(P("src/b"), "b"));
        ASSERT_TRUE(Put(P("src/c"), "c"));
        ASSERT_TRUE(Put(P("dst/b"), "old"));
        TWorkerRun run;
        // The control is shared with the worker, so the test can cancel directly, without the
        // window's buttons.
        std::shared_ptr<TWorkerControl> control = run.Worker->Control();
        run.Worker->ListPaths = {P("src/a"), P("src/b"), P("src/c")};
        run.Worker->DestPath = P("dst");
        // The user pauses while the question about b is open.
        run.OnQuestion = [&](TFileOpQuestion &) { run.Worker->ProgressWindow()->BtnPauseClick(); };
        // Yes for b lets the worker finish that file and then meet the pause before the next one.
        run.Answer(dmmrYes);
        // Start instead of Run, because the test has to act while the worker is being held.
        run.Start();
        ASSERT_TRUE(WaitFor([&] { return run.Outcome->Asked.size() == 1; }));
        // Held after b, before c.
        EXPECT_FALSE(run.Wait(300));
        // After 300 ms without an end, c must still be missing; the worker is waiting and not
        // merely slow to report.
        EXPECT_FALSE(Exists(P("dst/c")));
        if (resume)
            run.Worker->ProgressWindow()->btnResumeClick();
        else
            control->SetCancel(true);
        // Cancelling has to wake a paused worker; if it stayed asleep, this wait would time out.
        ASSERT_TRUE(run.Wait());
        // Holds in both rounds, since b was answered and written before the pause took effect.
        EXPECT_EQ(ReadFile(P("dst/b")), "b");
        EXPECT_EQ(Exists(P("dst/c")), resume);
        EXPECT_EQ(run.Outcome->AlertText, resume ? kSuccess : kFailure);
    }
}

namespace {

// The absolute lists of the trash's entries whose original path is listed.
std::vector<PItemIDList> TrashEntriesOf(const QStringList &originals)
{
    // The lists in the result belong to the caller. An empty result means that nothing matched or
    // that the trash could not be opened, so the caller checks the count.
    std::vector<PItemIDList> out;
    TShellFolderPtr trash;
    if (TLDesktopFolder->BindToObject(TLRecyclePIDL, &trash) != S_OK)
        return out;
    std::unique_ptr<IEnumIDList> e;
    if (trash->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e) != S_OK)
        return out;
    PItemIDList child = nullptr;
    while (e->Next(&child, nullptr)) {
        // The enumeration yields lists relative to the trash; they are joined to the trash's own
        // list to become absolute, and the relative one is freed straight away.
        PItemIDList full = ILCombine(TLRecyclePIDL, child);
        ILFree(child);
        TTrashEntry entry;
        // Entries that are kept pass to the result; all others are freed here, so each combined
        // list has exactly one owner.
        if (ShellTrashEntryOf(full, &entry) && originals.contains(entry.OriginalPath))
            out.push_back(full);
        else
            ILFree(full);
    }
    return out;
}

} // namespace

// With UseSystemClipboard set, the result depends on the target item: the trash recycles, the
// desktop copies into its folder, Computer accepts nothing. With a kill and no target, entries of
// the trash are purged after one question.
TEST_F(WorkerTest, DropRouteHandsItemsToTheNamespacesDropTargets)
{
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(Put(P(QStringLiteral("src/") + name), name));
    TScopedEngine engine;
    TMessageApiDouble messages;
    InitGlobalVariables();
    // Prepares a run of this kind without starting it. The target is cloned, so the worker gets a
    // list of its own and the caller's stays untouched.
    const auto dropRun = [](TOperationKind kind, const QStringList &paths, PCItemIDList target) {
        auto run = std::make_unique<TWorkerRun>();
        run->Worker->OperationKind = kind;
        run->Worker->UseSystemClipboard = true;
        run->Worker->ListPaths = paths;
        run->Worker->DestPathPIDL = target ? ILClone(target) : nullptr;
        return run;
    };

    {
        SCOPED_TRACE("moved onto the Trash: recycled");
        auto run = dropRun(okMove, {P("src/a")}, TLRecyclePIDL);
        const TOutcome &out = run->Run();
        EXPECT_FALSE(Exists(P("src/a")));
        EXPECT_TRUE(QString::fromUtf8(testsupport::Run(QStringLiteral("trash-list"), {}).StdOut).contains(P("src/a")));
        EXPECT_EQ(out.AlertText, kSuccess);
    }
    {
        SCOPED_TRACE("copied onto the desktop: its folder takes the copy");
        // The desktop folder lies in the test's own home and need not exist yet.
        ASSERT_TRUE(QDir().mkpath(ShellDesktopDirectory()));
        // An empty item list stands for the desktop, the root of the shell namespace.
        TOwnedPidl desktop(ILCreateEmpty());
        auto run = dropRun(okCopy, {P("src/b")}, desktop.P);
        const TOutcome &out = run->Run();
        EXPECT_EQ(ReadFile(ShellDesktopDirectory() + QStringLiteral("/b")), "b");
        EXPECT_TRUE(Exists(P("src/b")));
        EXPECT_EQ(out.AlertText, kSuccess);
    }
    {
        SCOPED_TRACE("onto Computer, which takes no drop: nothing done, failure reported");
        auto run = dropRun(okCopy, {P("src/c")}, TLMyComputerPIDL);
        const TOutcome &out = run->Run();
        EXPECT_TRUE(Exists(P("src/c")));
        // A target that takes no drop produces no question, so the alert is where the user learns
        // of the failure.
        EXPECT_EQ(out.AlertText, kFailure);
        EXPECT_TRUE(out.Asked.empty());
    }
    // Prints any message shown so far, which says more than a bare count would; the three drops
    // above are expected to run without one.
    for (const TMessageApiCall &c : messages.Calls())
        ADD_FAILURE() << "unexpected message: " << c.Routine.toStdString() << ": " << c.Text.toStdString();

    // Three entries of the trash deleted: one question with the count; Cancel
    // keeps them, OK purges them.
    for (const char *name : {"x", "y", "z"})
        ASSERT_TRUE(Put(P(QStringLiteral("bin/") + name), name));
    const QStringList binned{P("bin/x"), P("bin/y"), P("bin/z")};
    ASSERT_EQ(testsupport::Run(QStringLiteral("trash-put"), binned).ExitCode, 0);
    // Cancel goes first because it leaves the three entries in place for the OK round.
    for (int32_t answer : {mrCancel, mrOk}) {
        SCOPED_TRACE(answer);
        messages.ClearCalls();
        messages.Script(answer);
        // Looked up afresh in each round, since the lists of the previous round were handed to its
        // worker.
        std::vector<PItemIDList> entries = TrashEntriesOf(binned);
        ASSERT_EQ(entries.size(), 3u);
        auto run = dropRun(okKill, {}, nullptr);
        run->Worker->ListFullPIDLs.assign(entries.begin(), entries.end());
        const TOutcome &out = run->Run();
        ASSERT_EQ(messages.Calls().size(), 1);
        EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("Deletion of 3 item(s). Continue?"));
        EXPECT_EQ(messages.Calls()[0].Type, uint32_t(MB_OKCANCEL | MB_ICONQUESTION));
        // Read after the run: with Cancel all three paths must still be listed, with OK none of
        // them.
        const QString listed = QString::fromUtf8(testsupport::Run(QStringLiteral("trash-list"), {}).StdOut);
        for (const QString &path : binned)
            EXPECT_EQ(listed.contains(path), answer == mrCancel) << qPrintable(path);
        EXPECT_EQ(out.AlertText, answer == mrOk ? kSuccess : kFailure);
    }
}
