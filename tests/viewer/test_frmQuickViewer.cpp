// The viewer process's window: its command-line check, the tiling of several
// stand-alone viewers, the search handed over by the main process, and the
// stand-alone form in this process (start, size, tiling, Escape, refusal).
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "XvfbChild.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLListerManager.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/stat.h>

using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

// The form makes its frame itself: only the folder and the ini are shared.
struct TQuickViewerEnv
{
    // none of the form's own set-up is needed here: the folder and the ini redirect are members,
    // so both are in place before the body writes the file.
    TQuickViewerEnv()
    {
        File = Dir.filePath(QStringLiteral("shown.txt"));
        WriteFile(File, "hello viewer\n");
    }
    // Has to stay above Ini, whose initialiser reads Dir.path(). Members are destroyed in reverse
    // order, so the redirect ends while the folder still exists.
    QTemporaryDir Dir;
    TViewerIniRedirect Ini{Dir.path()};
    QString File;
};

} // namespace

// A row is the argument list without the program's own name. The stand-alone form wants an
// existing file or folder after the switch; the linked form wants five or eight words, so four,
// six and seven are refused. The switch is matched without regard to letter case, as "-tlviewer"
// and "-TLVIEWERIPC" show.
TEST(QuickViewerArgs, Table)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    ASSERT_TRUE(WriteFile(file, "x"));
    const QString folder = dir.path();
    const QString missing = dir.filePath(QStringLiteral("missing"));
    using M = TTLViewerStartArgs;
    struct TRow
    {
        QStringList Args;
        M::TMode Mode;
        QString Position;
        bool HasPosition;
    };
    // Rows 11 and 12, counted from 0, are read again by index after the loop for their remaining
    // fields. A row put in front of them shifts these indexes, so new rows belong at the end.
    const std::vector<TRow> rows = {
        {{QStringLiteral("-TLViewer")}, M::vsaInvalid, {}, false},
        {{QStringLiteral("-TLViewer"), missing}, M::vsaInvalid, {}, false},
        {{QStringLiteral("-tlviewer"), file}, M::vsaStandAlone, {}, false},
        {{QStringLiteral("-TLViewer"), folder}, M::vsaStandAlone, {}, false},
        {{QStringLiteral("-TLViewer"), file, QStringLiteral("2/3")}, M::vsaStandAlone, QStringLiteral("2/3"), true},
        // A skin word before the position does not hide the position.
        {{QStringLiteral("-TLViewer"), file, QStringLiteral("Dark"), QStringLiteral(" 2 / 4")},
         M::vsaStandAlone,
         QStringLiteral(" 2 / 4"),
         true},
        {{QStringLiteral("-TLViewer"), file, QStringLiteral("abc")}, M::vsaStandAlone, QStringLiteral("abc"), true},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id")},
         M::vsaInvalid,
         {},
         false},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("1"), QStringLiteral("5")},
         M::vsaInvalid,
         {},
         false},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6")},
         M::vsaInvalid,
         {},
         false},
        // A server name that is not ours never becomes a socket path.
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("../../etc/x"), QStringLiteral("id"),
          QStringLiteral("1")},
         M::vsaInvalid,
         {},
         false},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("-1"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("1")},
         M::vsaLinked,
         {},
         false},
        {{QStringLiteral("-TLVIEWERIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
         M::vsaLinked,
         {},
         false},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Args.join(QLatin1Char(' ')).toStdString());
        const TTLViewerStartArgs a = TLCheckViewerArguments(row.Args);
        EXPECT_EQ(a.Mode, row.Mode);
        if (row.Mode == M::vsaStandAlone) {
            EXPECT_EQ(a.PositionArg, row.Position);
            EXPECT_EQ(a.HasPositionArg, row.HasPosition);
        }
    }
    // Row 11 has five words: "-1" asks for the files to be deleted on exit, "TL_12" yields the
    // handle 12, "id" is the record's ID and the last "1" requests embedding. With no further
    // words there is no ExifTool to adopt.
    const TTLViewerStartArgs linked = TLCheckViewerArguments(rows[11].Args);
    EXPECT_TRUE(linked.DeleteFilesOnExit);
    EXPECT_TRUE(linked.EmbedRequested);
    EXPECT_EQ(linked.ParentAppHandle, 12u);
    EXPECT_EQ(linked.ID, QStringLiteral("id"));
    EXPECT_FALSE(linked.AdoptExifTool);
    // Row 12 carries "0" for both flags and three more numbers, which is what turns AdoptExifTool
    // on.
    const TTLViewerStartArgs eight = TLCheckViewerArguments(rows[12].Args);
    EXPECT_FALSE(eight.DeleteFilesOnExit);
    EXPECT_FALSE(eight.EmbedRequested);
    EXPECT_TRUE(eight.AdoptExifTool);
}

// The text is "cell/count" with both numbers counted from 1, blanks allowed. The area is divided
// into a grid for the count, and the chosen cell comes back in the last parameter. A refused text
// returns false, and the rectangle is then not looked at.
TEST(QuickViewerTiling, Table)
{
    const QRect area(0, 0, 1920, 1040);
    struct TRow
    {
        const char *Pos;
        bool Accepted;
        QRect Rect;
    };
    // On 1920 x 1040, three viewers become three columns of 640, so "2/3" starts at x = 640. Four
    // become a 2 by 2 grid of 960 x 520, and the last cell starts at (960, 520). Five rows would
    // each be 1040 / 5 = 208 high, which is refused.
    const std::vector<TRow> rows = {
        {"2/3", true, QRect(640, 0, 640, 1040)},
        {"1/1", true, QRect(0, 0, 1920, 1040)},
        {" 4 / 4 ", true, QRect(960, 520, 960, 520)},
        // Five viewers: five rows waste nothing and win, but are too low.
        {"3/5", false, {}},
        {"0/2", false, {}},
        {"3/2", false, {}},
        {"abc", false, {}},
        {"2-3", false, {}},
        {"/3", false, {}},
    };
    for (const TRow &row : rows) {
        QRect r;
        EXPECT_EQ(GetMultiInstancesRect(QString::fromLatin1(row.Pos), area, r), row.Accepted) << row.Pos;
        if (row.Accepted) {
            EXPECT_EQ(r, row.Rect) << row.Pos;
        }
    }
    // The work area's own place shifts the cells.
    QRect r;
    // Two viewers stand side by side, each 1920 / 2 = 960 wide. The second starts at 100 + 960 =
    // 1060 and keeps the area's top of 50; without the offset it would land at (960, 0).
    ASSERT_TRUE(GetMultiInstancesRect(QStringLiteral("2/2"), QRect(100, 50, 1920, 1040), r));
    EXPECT_EQ(r, QRect(1060, 50, 960, 1040));
    EXPECT_EQ(TLThreeQuarterSize(QSize(1921, 1081)), QSize(1440, 810));
}

// The value is three flag characters for case, whole word and hexa, followed by the text to find.
// "101needle" therefore sets case and hexa and searches for "needle". A blank after the flags
// belongs to the text, and a value with nothing after them, or with fewer than three characters,
// is not taken.
TEST(QuickViewerSearchParams, Table)
{
    struct TRow
    {
        const char *Value;
        bool Taken;
        bool Case, Whole, Hexa;
        const char *Text;
    };
    const std::vector<TRow> rows = {
        {"101needle", true, true, false, true, "needle"},
        {"010 two words", true, false, true, false, " two words"},
        {"000", false, false, false, false, ""},
        {"00", false, false, false, false, ""},
        {"", false, false, false, false, ""},
    };
    for (const TRow &row : rows) {
        TTLViewerSearchParams sp;
        EXPECT_EQ(TLParseSearchParams(QString::fromLatin1(row.Value), sp), row.Taken) << row.Value;
        if (row.Taken) {
            EXPECT_EQ(sp.CaseSensitive, row.Case);
            EXPECT_EQ(sp.WholeWord, row.Whole);
            EXPECT_EQ(sp.Hexa, row.Hexa);
            EXPECT_EQ(sp.Text, QString::fromLatin1(row.Text));
        }
    }
}

TEST(QuickViewerForm, StandAloneOpensItsFileAtThreeQuartersAndTiles)
{
    TQuickViewerEnv env;
    testsupport::TMessageApiDouble dlg;
    {
        // The constructor checks the arguments and settles Started(); the title takes the file's
        // name by the end of ShowViewer. Before that call it is still the program's own.
        TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File});
        ASSERT_TRUE(form.Started());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Trovelander Viewer"));
        form.ShowViewer();
        EXPECT_EQ(form.FrmViewerOut->FilePlaying(), env.File);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("shown.txt"));
        // Three quarters of the whole screen, not of the work area; the tiled form below takes its
        // cell from availableGeometry() instead. The two bases differ wherever a panel takes room.
        EXPECT_EQ(form.size(), TLThreeQuarterSize(form.screen()->size()));
        // Stand-alone: no detach or close items, the list walk is there.
        EXPECT_FALSE(form.FrmViewerOut->TBXItDetach->isVisible());
        EXPECT_FALSE(form.FrmViewerOut->TBXItExit->isEnabled());
        EXPECT_TRUE(form.FrmViewerOut->TBXItPrev->isVisible());
    }
    {
        TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File, QStringLiteral("1/1")});
        ASSERT_TRUE(form.Started());
        form.ShowViewer();
        QRect cell;
        ASSERT_TRUE(GetMultiInstancesRect(QStringLiteral("1/1"), form.screen()->availableGeometry(), cell));
        EXPECT_EQ(form.geometry().size(), cell.size());
    }
    {
        // A refused position keeps the three-quarter size.
        TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File, QStringLiteral("3/2")});
        // The third of two cells does not exist, yet the start succeeds: a bad position costs the
        // tiling, not the viewer.
        ASSERT_TRUE(form.Started());
        form.ShowViewer();
        EXPECT_EQ(form.size(), TLThreeQuarterSize(form.screen()->size()));
    }
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST(QuickViewerForm, EscapeClosesAStandAloneViewer)
{
    TQuickViewerEnv env;
    testsupport::TMessageApiDouble dlg;
    TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File});
    ASSERT_TRUE(form.Started());
    form.ShowViewer();
    ASSERT_TRUE(form.isVisible());
    // sendEvent delivers the key at once and in this thread, so the form's state can be read on
    // the next line. Closing hides the form without destroying it, which is why the frame can
    // still be asked for its file.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.FrmViewerOut, &esc);
    EXPECT_FALSE(form.isVisible());
    // Closing empties the frame.
    EXPECT_TRUE(form.FrmViewerOut->FilePlaying().isEmpty());
}

TEST(QuickViewerForm, EscapeWhileTheFindBarShowsClosesTheBarNotTheViewer)
{
    TQuickViewerEnv env;
    testsupport::TMessageApiDouble dlg;
    TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File});
    ASSERT_TRUE(form.Started());
    form.ShowViewer();
    QApplication::setActiveWindow(&form);
    // Wherever the focus is: in the bar's box, or back in the view after a
    // search.
    for (bool inBox : {true, false}) {
        SCOPED_TRACE(inBox ? "focus in the find box" : "focus in the view");
        form.FrmViewerOut->SpTBXpopFind->trigger();
        ASSERT_TRUE(form.FrmViewerOut->pnlSearch->isVisible());
        QWidget *target = inBox ? static_cast<QWidget *>(form.FrmViewerOut->cbFindValue)
                                : static_cast<QWidget *>(form.FrmViewerOut->ATViewer1);
        target->setFocus(Qt::OtherFocusReason);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes where a real one would, to the widget holding the focus. That may be a
        // child of the target, or nothing at all on a platform without focus, and then the target
        // itself receives it.
        QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &esc);
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.FrmViewerOut->pnlSearch->isVisible());
    }
    // With the bar gone, Escape closes the viewer again.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.FrmViewerOut, &esc);
    EXPECT_FALSE(form.isVisible());
}

// Three ways to be refused: a file that does not exist, no path at all, and a linked start with
// six words. Each must give one message, leave Started() false and still leave a frame that can be
// asked and holds no file.
TEST(QuickViewerForm, BadArgumentsSayInvalidParametersAndOpenNothing)
{
    TQuickViewerEnv env;
    const std::vector<QStringList> cases = {
        {QStringLiteral("-TLViewer"), env.Dir.filePath(QStringLiteral("missing.txt"))},
        {QStringLiteral("-TLViewer")},
        {QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_1"), QStringLiteral("x"),
         QStringLiteral("0"), QStringLiteral("1")},
    };
    for (const QStringList &args : cases) {
        testsupport::TMessageApiDouble dlg;
        dlg.SetFallbackAnswer(mrOk);
        TTLQuickViewer form(args);
        EXPECT_FALSE(form.Started());
        ASSERT_EQ(dlg.Calls().size(), 1);
        EXPECT_EQ(dlg.Calls()[0].Routine, QStringLiteral("MessageBoxWithTitle"));
        EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("Invalid parameters"));
        EXPECT_EQ(dlg.Calls()[0].Icon, tiError);
        EXPECT_TRUE(form.FrmViewerOut->FilePlaying().isEmpty());
    }
}

namespace {

// The manager on a thread of its own, so that a viewer form of this thread
// can talk to it: the form's requests wait for answers, which a manager in
// the same thread could never give. Work reaches that thread through a queue
// under a std::mutex (only an empty wake-up goes through Qt's queue), so the
// thread sanitizer sees the hand-over both ways.
class TManagerThread
{
public:
    // The thread has to run and own the context before the first Call, so that the posted event
    // meets the right event loop. The manager is then built inside that thread, since Qt objects
    // belong to the thread that creates them.
    explicit TManagerThread(const QString &name)
    {
        FThread.start();
        FContext.moveToThread(&FThread);
        Call([&] { Manager = std::make_unique<TTLListerManager>(name); });
    }
    // The manager is freed by a last Call while the event loop still runs; after quit() the same
    // call would wait for ever. wait() then makes sure the thread is gone before the members are
    // destroyed.
    ~TManagerThread()
    {
        Call([&] { Manager.reset(); });
        FThread.quit();
        FThread.wait();
    }
    // Runs f in the manager's thread and returns when it has finished, so f may capture the
    // caller's locals by reference. There is one slot for work: calls must not overlap, and a Call
    // made from the manager's own thread would block itself.
    void Call(std::function<void()> f)
    {
        {
            std::lock_guard lock(FContext.Lock);
            FContext.Work = std::move(f);
            // Cleared under the same lock that stores the work, before the wake-up is posted. Left
            // true from the previous call, it would let the wait below return before f has run.
            FContext.Done = false;
        }
        QCoreApplication::postEvent(&FContext, new QEvent(QEvent::User));
        std::unique_lock lock(FContext.Lock);
        // The predicate covers both orders: if the work is already finished when the wait begins,
        // it returns without needing a notification, and a spurious wake-up goes back to waiting.
        FContext.Finished.wait(lock, [this] { return FContext.Done; });
    }

    std::unique_ptr<TTLListerManager> Manager;

private:
    struct TContext : QObject
    {
        std::mutex Lock;
        std::condition_variable Finished;
        std::function<void()> Work;
        bool Done = true;
        void customEvent(QEvent *) override
        {
            std::function<void()> work;
            {
                std::lock_guard lock(Lock);
                work = std::move(Work);
            }
            if (work)
                work();
            std::lock_guard lock(Lock);
            Done = true;
            Finished.notify_all();
        }
    };
    QThread FThread;
    TContext FContext;
};

} // namespace

class QuickViewerLinked : public ::testing::Test
{
protected:
    // The runtime folder and its variable are in place before the manager starts, and the form
    // made later in this process reads the same environment. The XDG rules want that folder open
    // to its owner alone, hence mode 0700.
    void SetUp() override
    {
        ASSERT_TRUE(Run.isValid());
        ::chmod(QFile::encodeName(Run.path()).constData(), 0700);
        RunEnv = std::make_unique<testsupport::TScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(Run.path()));
        static int seq = 0;
        // A new name for each test of the process, TL_51 and then TL_52, so that no test meets the
        // server of an earlier one. The "TL_" and digits form is what the argument check accepts.
        Server = QStringLiteral("TL_5") + QString::number(++seq);
        Thread = std::make_unique<TManagerThread>(Server);
        File2 = Env.Dir.filePath(QStringLiteral("second.txt"));
        WriteFile(File2, "second\n");
    }
    void TearDown() override { Thread.reset(); }

    // Registers one viewer under the ID "v1", which is the ID that Args puts on the command line.
    // The record moves into the manager, so it must be filled in before AddRecord.
    void AddRecord(const QStringList &files, QWidget *host, const QString &search)
    {
        Thread->Call([&] {
            auto r = std::make_unique<TIPCProcess>();
            r->ID = QStringLiteral("v1");
            r->FileList = files;
            r->EmbedParent = host;
            Thread->Manager->AddRecord(std::move(r));
            // The search is the manager's, set by its last start.
            Thread->Manager->SetViewerExecutable(QStringLiteral("/nonexistent/viewer"));
            // The program set just above does not exist, so no second viewer comes up; the call is
            // made for the search string it leaves behind.
            Thread->Manager->CreateNewTLLister({}, false, false, nullptr, search);
        });
    }
    QStringList Args(bool embed) const
    {
        return {QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), Server, QStringLiteral("v1"),
                embed ? QStringLiteral("1") : QStringLiteral("0")};
    }

    TQuickViewerEnv Env;
    QTemporaryDir Run;
    std::unique_ptr<testsupport::TScopedEnv> RunEnv;
    QString Server;
    std::unique_ptr<TManagerThread> Thread;
    QString File2;
};

TEST_F(QuickViewerLinked, StartTakesSearchAndListUpToTheFirstGap)
{
    testsupport::TMessageApiDouble dlg;
    AddRecord({Env.File, QString(), File2}, nullptr, QStringLiteral("101needle"));
    TTLQuickViewer form(Args(false));
    ASSERT_TRUE(form.Started());
    ASSERT_TRUE(form.Filelist);
    EXPECT_EQ(*form.Filelist, QStringList{Env.File});
    EXPECT_TRUE(form.FrmViewerOut->FLastSearchCaseSensitive);
    EXPECT_FALSE(form.FrmViewerOut->FLastSearchWholeWord);
    EXPECT_TRUE(form.FrmViewerOut->FLastSearchHexa);
    EXPECT_EQ(form.FrmViewerOut->FLastSearchContent, QStringLiteral("needle"));
    EXPECT_FALSE(form.FEmbedded);
    EXPECT_FALSE(form.FrmViewerOut->TBXItDetach->isVisible());
    form.ShowViewer();
    EXPECT_EQ(form.FrmViewerOut->FilePlaying(), Env.File);
    // The main side learns the caption.
    QString title;
    EXPECT_TRUE(WaitFor([&] {
        Thread->Call([&] { title = Thread->Manager->GetProcessMainformTitle(0); });
        return title == QStringLiteral("shown.txt");
    }));
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(QuickViewerLinked, EmbeddedViewerFollowsTheFileAsksToCloseAndDetaches)
{
    testsupport::TMessageApiDouble dlg;
    QWidget host;
    host.resize(500, 300);
    host.winId();
    AddRecord({Env.File}, &host, QStringLiteral("000"));
    // Written by the manager's thread while it answers the form's requests,
    // which travel through a local socket the thread sanitizer cannot follow.
    std::atomic<int> closeQueries = 0, embTerm = 0;
    std::atomic<void *> closeSender = nullptr;
    Thread->Call([&] {
        Thread->Manager->SetOnEmbeddedProcessCloseQuery([&](void *s) {
            closeSender = s;
            ++closeQueries;
        });
        Thread->Manager->SetOnEmbeddedProcessTerminate([&](void *) { ++embTerm; });
    });
    TTLQuickViewer form(Args(true));
    ASSERT_TRUE(form.Started());
    EXPECT_TRUE(form.FEmbedded);
    // "000" carries no search text: the frame keeps its own.
    EXPECT_TRUE(form.FrmViewerOut->FLastSearchContent.isEmpty());
    // This display cannot hold another process's window: a notice says so
    // and the viewer keeps a window of its own.
    EXPECT_FALSE(form.IsReparented());
    // isVisibleTo, not isVisible: the form has not been shown yet, so isVisible() would be false
    // for its children whatever their own state.
    EXPECT_TRUE(form.lblEmbedNotice->isVisibleTo(&form));
    EXPECT_TRUE(form.FrmViewerOut->TBXItDetach->isVisible());
    EXPECT_TRUE(form.FrmViewerOut->TBXItExit->isEnabled());
    EXPECT_FALSE(form.FrmViewerOut->TBXItPrev->isVisible());
    form.ShowViewer();
    bool embedded = false;
    Thread->Call([&] { embedded = Thread->Manager->IsProcessEmbedded(0); });
    EXPECT_TRUE(embedded);

    Thread->Call([&] { Thread->Manager->EmbeddedChangeFile(&host, File2); });
    EXPECT_TRUE(WaitFor([&] { return form.FrmViewerOut->FilePlaying() == File2; }));
    Thread->Call([&] { Thread->Manager->EmbeddedChangeFile(&host, QString()); });
    EXPECT_TRUE(WaitFor([&] { return form.FrmViewerOut->FilePlaying().isEmpty(); }));

    // Closing an embedded viewer is the main window's decision.
    form.FrameCloseQuery();
    // Readable straight after the call, since the form's request waits for the manager's answer.
    // The sender is the widget stored as EmbedParent.
    EXPECT_EQ(closeQueries.load(), 1);
    EXPECT_EQ(closeSender.load(), static_cast<void *>(&host));
    EXPECT_TRUE(form.isVisible());

    // Detaching undoes the effects of embedding: the manager's record, the notice, the hidden list
    // walk and the size, which becomes that of a stand-alone viewer.
    form.FrameDetachQuery();
    EXPECT_FALSE(form.FEmbedded);
    EXPECT_EQ(embTerm.load(), 1);
    Thread->Call([&] { embedded = Thread->Manager->IsProcessEmbedded(0); });
    EXPECT_FALSE(embedded);
    EXPECT_FALSE(form.lblEmbedNotice->isVisibleTo(&form));
    EXPECT_FALSE(form.FrmViewerOut->TBXItDetach->isVisible());
    EXPECT_TRUE(form.FrmViewerOut->TBXItPrev->isVisible());
    EXPECT_EQ(form.size(), TLThreeQuarterSize(form.screen()->size()));
    EXPECT_TRUE(form.isVisible());
    // Detached, a file change of the host no longer reaches it.
    Thread->Call([&] { Thread->Manager->EmbeddedChangeFile(&host, File2); });
    // The condition cannot become true, so this uses up its full 100 ms. It gives a wrongly sent
    // change time to arrive before the next line states that the frame is still empty.
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(form.FrmViewerOut->FilePlaying().isEmpty());
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(QuickViewerLinked, NoMainProcessMeansTheRegistrationMessage)
{
    testsupport::TMessageApiDouble dlg;
    dlg.SetFallbackAnswer(mrOk);
    QStringList args = Args(false);
    // Index 2 is the server name in the order of Args. This one is well formed, so the start
    // passes the argument check and fails on the connection, with a different message from
    // "Invalid parameters".
    args[2] = QStringLiteral("TL_4242424242");
    TTLQuickViewer form(args);
    EXPECT_FALSE(form.Started());
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text,
              QStringLiteral("Communication with main Trovelander instance failed for embedding."));
    EXPECT_EQ(dlg.Calls()[0].Title, QStringLiteral("Inter-process problem"));
}

namespace {

using viewertest::XChildOf;
using viewertest::XId;

// Run on an X server in a copy of this program: a viewer form embeds into a
// host window through the link, then detaches. 0 when the window went into
// the host and came out again.
int EmbedDetachScenario()
{
    TQuickViewerEnv env;
    QTemporaryDir run;
    ::chmod(QFile::encodeName(run.path()).constData(), 0700);
    testsupport::TScopedEnv runEnv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
    testsupport::TMessageApiDouble dlg;
    QWidget host;
    host.resize(500, 300);
    host.show();
    const QString hostId = XId(uint64_t(host.winId()));
    const QString server = QStringLiteral("TL_3") + QString::number(qint64(::getpid()));
    TManagerThread thread(server);
    thread.Call([&] {
        auto r = std::make_unique<TIPCProcess>();
        r->ID = QStringLiteral("v1");
        r->FileList = {env.File};
        r->EmbedParent = &host;
        thread.Manager->AddRecord(std::move(r));
    });
    TTLQuickViewer form(
        {QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), server, QStringLiteral("v1"), QStringLiteral("1")});
    // The return values 20 to 25 mark the step that failed and become the exit code the parent
    // test compares with 0. Here the link or the reparenting did not happen.
    if (!form.Started() || !form.IsReparented())
        return 20;
    form.ShowViewer();
    const QString viewerId = XId(uint64_t(form.winId()));
    if (!WaitFor([&] { return XChildOf(hostId, viewerId); }, 10000))
        return 21;
    // Kept at the host's size by the manager.
    if (!WaitFor([&] { return form.size() == host.size(); }, 5000))
        return 22;
    form.FrameDetachQuery();
    if (form.IsReparented() || form.FEmbedded)
        return 23;
    if (!WaitFor([&] { return !XChildOf(hostId, viewerId) && form.isVisible(); }, 10000))
        return 24;
    return dlg.Calls().isEmpty() ? 0 : 25;
}
TROVE_CHILD_SCENARIO("viewer_embed_detach", EmbedDetachScenario);

} // namespace

TEST(QuickViewerX11, EmbedsIntoTheHostWindowAndDetachesAgain)
{
    QProcessEnvironment extra;
    // The limit of 60 s leaves room for the waits inside the scenario, which add up to at most 10
    // + 5 + 10 = 25 s.
    const viewertest::TXvfbChildResult run = viewertest::RunChildScenarioUnderXvfb("viewer_embed_detach", extra, 60000);
    if (!run.SkipReason.isEmpty())
        GTEST_SKIP() << run.SkipReason.toStdString();
    ASSERT_TRUE(run.Ended) << run.Output.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
}
