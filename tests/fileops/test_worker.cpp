// The file-operation worker on real folders: the destination check, the
// first pass, the progress texts, the end alert, cancelling, concurrent
// operations and their rename answers, and the engine behind the request door.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLLanguageController.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

[[maybe_unused]] struct stat LStat(const QString &path)
{
    struct stat st = {};
    ::lstat(ToNativePath(path).constData(), &st);
    return st;
}

[[maybe_unused]] bool Exists(const QString &path)
{
    return NativePathExists(path);
}

[[maybe_unused]] QByteArray Pattern(qsizetype size, int seed = 0)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7 + seed) & 0xFF);
    return b;
}

// What a finished worker left to see.
struct TOutcome
{
    bool Ended = false;
    int Shown = 0; // times the progress window was shown
    QString Caption;
    QString AlertHeader;
    QString AlertText;
    std::vector<TFileOpQuestion> Asked;
};

// Counts the times a widget is shown.
class TShowCounter : public QObject
{
public:
    int Shown = 0;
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

    explicit TWorkerRun(TFileSystem *fs = nullptr) : Worker(new TtrdFileOperations(fs))
    {
        Outcome = std::make_shared<TOutcome>();
        TfrmFileOpProgr *window = Worker->ProgressWindow();
        window->EndPauseMs = 0;
        Shows = std::make_shared<TShowCounter>();
        window->installEventFilter(Shows.get());
        auto outcome = Outcome;
        auto shows = Shows;
        TtrdFileOperations *w = Worker;
        QObject::connect(Worker, &TtrdFileOperations::OperationEnded, [outcome, shows, w] {
            TfrmFileOpProgr *win = w->ProgressWindow();
            outcome->Ended = true;
            outcome->Shown = shows->Shown;
            if (win) {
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
        Worker->SetQuestionScriptForTests([outcome, answers, this](TFileOpQuestion &q) {
            outcome->Asked.push_back(q);
            if (OnQuestion)
                OnQuestion(q);
            if (answers->empty()) {
                q.Answer = dmmrCancel;
                return;
            }
            q.Answer = answers->front().first;
            q.RenamedPath = answers->front().second;
            answers->pop_front();
        });
    }

    void Answer(TDlgMessModalResult a, const QString &renamed = {}) { Answers->push_back({a, renamed}); }
    void Start() { Worker->start(); }
    bool Wait(int ms = 20000)
    {
        auto outcome = Outcome;
        return WaitFor([outcome] { return outcome->Ended; }, ms);
    }
    const TOutcome &Run()
    {
        Start();
        EXPECT_TRUE(Wait());
        return *Outcome;
    }

    TtrdFileOperations *Worker;
    std::shared_ptr<TOutcome> Outcome;
    std::shared_ptr<TAnswers> Answers;
    std::shared_ptr<TShowCounter> Shows;
    // Called in the user-interface thread with each question before it is answered.
    std::function<void(TFileOpQuestion &)> OnQuestion;
};

const QString kSuccess = QStringLiteral("The operation completed successfully");
const QString kFailure = QStringLiteral("The operation has been aborted or has encountered a problem.");

class WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        Home = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/xdg"));
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Trovelander"));
        FSavedCount = CountOperationsRunning;
        // A question that reaches a real dialog by mistake must not hang the run.
        Watchdog.setInterval(3000);
        QObject::connect(&Watchdog, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected dialog " << modal->objectName().toStdString();
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
            }
        });
        Watchdog.start();
    }
    void TearDown() override
    {
        Watchdog.stop();
        CountOperationsRunning = FSavedCount;
    }
    QString P(const QString &name) const { return Root + u'/' + name; }
    void Mkdir(const QString &name) { ASSERT_TRUE(QDir().mkpath(P(name))); }

    QTemporaryDir Tmp;
    QString Root;
    std::unique_ptr<TScopedXdgHome> Home;
    int32_t FSavedCount = 0;
    QTimer Watchdog;
};

} // namespace

TEST_F(WorkerTest, ShortCopyNeverShowsTheWindowButShowsTheAlert)
{
    ASSERT_TRUE(WriteFile(P("a.txt"), "alpha"));
    Mkdir(QStringLiteral("dst"));
    const int32_t before = CountOperationsRunning;
    TWorkerRun run;
    run.Worker->ListPaths = {P("a.txt")};
    run.Worker->DestPath = P("dst");
    const TOutcome &out = run.Run();
    EXPECT_EQ(ReadFile(P("dst/a.txt")), "alpha");
    EXPECT_TRUE(out.Asked.empty());
    EXPECT_EQ(out.Shown, 0);
    EXPECT_EQ(out.AlertHeader, QStringLiteral("Trovelander - Copy finished"));
    EXPECT_EQ(out.AlertText, kSuccess);
    EXPECT_EQ(CountOperationsRunning, before);
}
