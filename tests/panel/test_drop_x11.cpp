// A drag from a panel to another program's window on a real X server
// (Xvfb): the other program, a plain window of another process that accepts
// drops, receives the selected paths through the X drag protocol.
#include "../support/ControllerFakes.h"
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "fileops/frmFileOp.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

// Exercises drags between a panel and a window of a second process, in both directions, on a real
// X server. Two tests each run a scenario in a child process under Xvfb, and that scenario starts
// this executable once more in the role of the other program. Parameters reach the second process
// through environment variables, so they must be set before it is spawned. The two sides then keep
// step through small files that one writes and the other polls for. A scenario reports through its
// exit code, where 0 is success and other values name the step that failed.
extern char **environ;

using namespace testsupport;

namespace {

// Both processes are built from these constants, so the dragging side knows where the window is
// without asking. The panel covers x 0 to 420, so a window starting at 460 never overlaps it.
const QPoint kForeignTopLeft(460, 40);
const QSize kForeignSize(240, 240);

// Writes a file whole under its final name (the other side polls for it).
void WriteWhole(const QString &path, const QByteArray &content)
{
    // The content goes to a ".part" name first, and the rename makes it appear under the final
    // name complete. A poller that tests only for existence can therefore read at once.
    // QFile::rename does not replace an existing file, so a path is meant to be written once.
    WriteFile(path + QStringLiteral(".part"), content);
    QFile::rename(path + QStringLiteral(".part"), path);
}

// The other program: takes whatever is dropped and writes the local paths
// of its URLs, one a line.
class TForeignDropWindow : public QWidget
{
public:
    // Without setAcceptDrops Qt would deliver no drag events to this widget.
    explicit TForeignDropWindow(const QString &out) : FOut(out) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        // Only the first entry writes the marker, since a drag may leave and come back.
        if (!FEntered) {
            FEntered = true;
            WriteWhole(FOut + QStringLiteral(".entered"), "1");
        }
        e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent *e) override
    {
        // Paths are written in the order of the URLs, and a URL that is not a local file is
        // written in encoded form, so it shows up in the comparison instead of vanishing.
        QByteArray lines;
        for (const QUrl &u : e->mimeData()->urls())
            lines += (u.isLocalFile() ? ToNativePath(u.toLocalFile()) : u.toEncoded()) + '\n';
        e->acceptProposedAction();
        WriteWhole(FOut, lines);
        // Quitting is delayed so that this handler returns and the answer to the drop can still go
        // out to the source.
        QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    }

private:
    // Base path: the dropped list goes here, and the ".ready" and ".entered" markers sit beside
    // it.
    QString FOut;
    bool FEntered = false;
};

int ForeignWindowScenario()
{
    const QString out = FromNativePath(qgetenv("TROVE_DROP_OUT"));
    TForeignDropWindow window(out);
    window.setWindowTitle(QStringLiteral("Foreign drop window"));
    window.setGeometry(QRect(kForeignTopLeft, kForeignSize));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    // Written only after the window is exposed, because the dragging side starts moving the
    // pointer as soon as it sees this file.
    WriteWhole(out + QStringLiteral(".ready"), "1");
    // Never outlives a test that went wrong.
    QTimer::singleShot(40000, qApp, &QCoreApplication::quit);
    return qApp->exec();
}
// The name must equal the role passed to TRoleProcess in the drag scenario.
TROVE_CHILD_SCENARIO("drop-x11-foreign-window", ForeignWindowScenario);

// This executable again in another role; killed if still running at the end.
class TRoleProcess
{
public:
    explicit TRoleProcess(const char *role)
    {
        // The role must be in the environment before posix_spawn, which hands the child environ as
        // it stands at that moment.
        TScopedEnv env("TROVE_TEST_CHILD", role);
        QByteArray exe = ToNativePath(QCoreApplication::applicationFilePath());
        char *argv[] = {exe.data(), nullptr};
        // posix_spawn reports failure by its return value and leaves the pid unspecified then, so
        // it is put back to -1, which Started and the destructor take as no child.
        if (posix_spawn(&FPid, exe.constData(), nullptr, nullptr, argv, environ) != 0)
            FPid = -1;
    }
    ~TRoleProcess()
    {
        // The test for a positive pid matters: kill with -1 would signal every process the user
        // may signal. A child that has already ended keeps its pid until waitpid reaps it, so the
        // signal cannot hit a stranger.
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    // A copy would kill and reap the same pid a second time.
    TRoleProcess(const TRoleProcess &) = delete;
    TRoleProcess &operator=(const TRoleProcess &) = delete;
    bool Started() const { return FPid > 0; }

private:
    pid_t FPid = -1;
};

// The text goes to stderr, which the test prints when the exit code is not 0.
int Fail(int code, const char *what)
{
    std::fprintf(stderr, "drag scenario: %s\n", what);
    return code;
}

// Runs on the X server: a panel on a folder of three files, two of them
// selected, dragged by the mouse onto the other program's window.
int DragToForeignWindowScenario()
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return Fail(2, "no temporary folder");
    InitGlobalVariables();
    TScopedXdgHome home(tmp.path() + QStringLiteral("/.home"));
    TrovelanderSetting::TLIniFilePath = tmp.path() + QStringLiteral("/.home/Trovelander.ini");
    const QString dir = tmp.path() + QStringLiteral("/items");
    QDir().mkpath(dir);
    for (const char *name : {"a.txt", "b.txt", "c d.txt"})
        WriteFile(dir + u'/' + QLatin1String(name), name);
    const QString out = tmp.path() + QStringLiteral("/received");
    TScopedEnv outEnv("TROVE_DROP_OUT", ToNativePath(out));
    TScopedControllerFakes fakes;
    TMessageApiDouble dialogs;

    TFrame2 frame;
    frame.setObjectName(QStringLiteral("Frame21"));
    frame.setGeometry(0, 0, 420, 320);
    frame.LVInit();
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame))
        return Fail(3, "the panel never showed");
    frame.ChangePath(dir);
    TFrmLVControler &ctl = *frame.Controler();
    QStringList expected;
    int first = -1;
    // The expected list is built in the panel's own row order, because the final comparison
    // depends on order. "b.txt" stays unselected to show that only the selection travels, and the
    // space in "c d.txt" checks that the path survives URL encoding.
    for (int i = 0; i < ctl.Count(); ++i) {
        const QString name = ctl.ItemFileName(i, false);
        if (name == QLatin1String("a.txt") || name == QLatin1String("c d.txt")) {
            ctl.SetItemSelected(i, true);
            expected << dir + u'/' + name;
            if (first < 0)
                first = i;
        }
    }
    if (expected.size() != 2)
        return Fail(4, "the folder was not listed");

    // Started after TROVE_DROP_OUT is set, and killed on each later return by its destructor.
    TRoleProcess foreign("drop-x11-foreign-window");
    if (!foreign.Started() || !WaitFor([&] { return QFile::exists(out + QStringLiteral(".ready")); }, 15000))
        return Fail(5, "the other program's window never showed");

    QAbstractItemView *view = frame.ListLayer()->CurrentListView();
    QWidget *viewport = view->viewport();
    const QRect itemRect = frame.ListLayer()->GetDisplayRect(first);
    // A point inside the first selected row, so the press lands on an item that belongs to the
    // selection.
    const QPoint from(itemRect.left() + 12, itemRect.center().y());
    QWindow *window = frame.windowHandle();
    // The moves are sent to the panel's window, so the target is expressed in its coordinates and
    // lies outside it. With the window at 0,0 it is (579, 159), the centre of the rectangle 460,40
    // to 699,279.
    const QPoint target = window->mapFromGlobal(QRect(kForeignTopLeft, kForeignSize).center());

    // The drag runs its own event loop from the move that starts it; the
    // pointer goes on moving and is released from inside that loop.
    bool entered = false;
    // Armed before the press, because the move that starts the drag returns only when the drag is
    // over; "entered" is read after that.
    QTimer::singleShot(0, [&] {
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window, from + (target - from) * step / 8);
        // The move is repeated at each poll so the drag keeps reporting its position until the
        // other window has written its marker. If the time runs out, the release below still
        // happens, which lets the drag loop end and the failure be reported.
        entered = WaitFor(
            [&] {
                QTest::mouseMove(window, target);
                return QFile::exists(out + QStringLiteral(".entered"));
            },
            10000);
        // A few more positions so the other side's answer has come back.
        for (int i = 0; i < 5; ++i) {
            // The waits on a condition that is never true are plain pauses of 60 ms. The last
            // position is target + (4, 4), where the button is then released.
            QTest::mouseMove(window, target + QPoint(i, i));
            WaitFor([] { return false; }, 60);
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, target + QPoint(4, 4));
    });
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The move must exceed the drag threshold: with a distance of 10 it is 14 pixels.
    QTest::mouseMove(viewport, from + QPoint(QGuiApplication::styleHints()->startDragDistance() + 4, 0));
    if (!entered)
        return Fail(6, "the drag never reached the other program's window");
    if (!WaitFor([&] { return QFile::exists(out); }, 15000))
        return Fail(7, "nothing was dropped");
    const QByteArray received = ReadFile(out);
    // Built in the same format as the other window writes, one native path and a newline each, so
    // a plain byte comparison covers content, count and order.
    QByteArray wanted;
    for (const QString &p : expected)
        wanted += ToNativePath(p) + '\n';
    if (received != wanted) {
        std::fprintf(stderr, "received:\n%s\nwanted:\n%s\n", received.constData(), wanted.constData());
        return Fail(8, "the other program received other paths");
    }
    return 0;
}
TROVE_CHILD_SCENARIO("drop-x11-drag", DragToForeignWindowScenario);

// The other program as the source: a window from which the paths in
// TROVE_DROP_PATHS are dragged to the screen point TROVE_DROP_AT; it lets go
// once the panel has seen the drag (TROVE_DROP_MARK appears).
int ForeignSourceScenario()
{
    // The list ends with a newline, so two paths split into three entries, the last one empty; the
    // loop that builds the URLs skips it.
    const QList<QByteArray> paths = qgetenv("TROVE_DROP_PATHS").split('\n');
    const QList<QByteArray> at = qgetenv("TROVE_DROP_AT").split(',');
    const QString mark = FromNativePath(qgetenv("TROVE_DROP_MARK"));
    QWidget window;
    window.setGeometry(QRect(kForeignTopLeft, kForeignSize));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    QWindow *handle = window.windowHandle();
    const QPoint start = window.rect().center();
    // The panel lies to the left of this window, so x comes out negative: screen x 200 with the
    // window at 460 gives -260.
    const QPoint target = handle->mapFromGlobal(QPoint(at.value(0).toInt(), at.value(1).toInt()));
    bool seen = false;
    // Queued before exec, which blocks until the drag ends, so these moves and the release run
    // inside it.
    QTimer::singleShot(0, [&] {
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(handle, start + (target - start) * step / 8);
        // Holds the pointer over the panel until the receiving process creates the mark file, so
        // the button is not released before the panel has taken notice of the drag.
        seen = WaitFor(
            [&] {
                QTest::mouseMove(handle, target);
                return QFile::exists(mark);
            },
            10000);
        for (int i = 0; i < 5; ++i) {
            QTest::mouseMove(handle, target + QPoint(i, i));
            WaitFor([] { return false; }, 60);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, target + QPoint(4, 4));
    });
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, start);
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QByteArray &p : paths)
        if (!p.isEmpty())
            urls << QUrl::fromLocalFile(FromNativePath(p));
    mime->setUrls(urls);
    auto *drag = new QDrag(&window);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    // Copy is the proposed action, with move also allowed; the receiving scenario expects the
    // panel to open a move all the same.
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (!seen)
        return 4;
    // The drop's answer reaches the source; a moment for the protocol to end.
    WaitFor([] { return false; }, 200);
    // IgnoreAction means the target did not accept the drop.
    return done == Qt::IgnoreAction ? 5 : 0;
}
TROVE_CHILD_SCENARIO("drop-x11-foreign-source", ForeignSourceScenario);

// Runs on the X server: another program drags two files onto the empty
// space of a panel's list; the panel offers the move into its folder.
int ReceiveFromForeignSourceScenario()
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return Fail(2, "no temporary folder");
    InitGlobalVariables();
    TScopedXdgHome home(tmp.path() + QStringLiteral("/.home"));
    TrovelanderSetting::TLIniFilePath = tmp.path() + QStringLiteral("/.home/Trovelander.ini");
    const QString src = tmp.path() + QStringLiteral("/src");
    const QString dst = tmp.path() + QStringLiteral("/dst");
    QDir().mkpath(src);
    QDir().mkpath(dst);
    QStringList dragged;
    QByteArray draggedEnv;
    for (const char *name : {"a.txt", "b.txt"}) {
        dragged << src + u'/' + QLatin1String(name);
        WriteFile(dragged.back(), name);
        // Paths are listed in the order of "dragged", which is later compared with the sources in
        // order.
        draggedEnv += ToNativePath(dragged.back()) + '\n';
    }
    TScopedControllerFakes fakes;
    TMessageApiDouble dialogs;
    struct TSeen
    {
        QStringList Sources;
        QString Target;
        TOperationBetweenFrames Operation = opNone;
    };
    QList<TSeen> seen;
    // Records what the operation dialog was about to do and answers as if it had been cancelled.
    // It captures "seen" by reference, so it must be removed before that list goes away.
    TformFileOp::SetShowInterceptorForTests([&](TformFileOp &d, bool) {
        TSeen s;
        for (const TFileOperated &item : d.Items())
            s.Sources << GetPathNameFromAbsoluteID(item.FullPIDL);
        // A missing target becomes an empty string, which then fails the comparison with the
        // destination folder.
        s.Target = d.PIDLTarget ? GetPathNameFromAbsoluteID(d.PIDLTarget) : QString();
        s.Operation = d.OperationType;
        seen << s;
        return int(QDialog::Rejected);
    });
    struct TResetInterceptor
    {
        // Runs on early returns too. Being declared after "seen" and before the panel, it is
        // destroyed after the panel and before the list.
        ~TResetInterceptor() { TformFileOp::SetShowInterceptorForTests({}); }
    } resetInterceptor;

    TFrame2 frame;
    frame.setObjectName(QStringLiteral("Frame21"));
    frame.setGeometry(0, 0, 420, 320);
    frame.LVInit();
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame))
        return Fail(3, "the panel never showed");
    frame.ChangePath(dst);
    QWidget *viewport = frame.ListLayer()->CurrentListView()->viewport();
    // Six pixels above the bottom edge, at mid width, in screen coordinates because another
    // process will aim at it.
    const QPoint empty = viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 6));
    // GetItemAt gives -1 where there is no item; a point on an item would not test a drop into the
    // panel's own folder.
    if (frame.ListLayer()->GetItemAt(viewport->width() / 2, viewport->height() - 6) != -1)
        return Fail(4, "no empty space in the list");

    const QString mark = tmp.path() + QStringLiteral("/seen");
    TScopedEnv pathsEnv("TROVE_DROP_PATHS", draggedEnv);
    TScopedEnv atEnv("TROVE_DROP_AT", QByteArray::number(empty.x()) + ',' + QByteArray::number(empty.y()));
    TScopedEnv markEnv("TROVE_DROP_MARK", ToNativePath(mark));
    TRoleProcess foreign("drop-x11-foreign-source");
    if (!foreign.Started())
        return Fail(5, "the other program did not start");
    // The drag passes: the list's view has it when it is over the panel.
    struct TDragSeen : QObject
    {
        bool Seen = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            // Stays true once a drag move has been seen, and returning false lets the view handle
            // the event as usual.
            Seen = Seen || e->type() == QEvent::DragMove;
            return false;
        }
    } dragSeen;
    // Qt delivers an item view's drag events to its viewport, so the filter goes there and not on
    // the view.
    viewport->installEventFilter(&dragSeen);
    if (!WaitFor([&] { return dragSeen.Seen; }, 15000))
        return Fail(6, "the drag never reached the panel");
    // This lets the source release the button, so it comes only after a drag move has reached the
    // list.
    WriteWhole(mark, "1");
    if (!WaitFor([&] { return !seen.isEmpty(); }, 15000))
        return Fail(7, "the drop started nothing");
    // Exactly one operation is expected, with the sources in dragged order and the panel's folder
    // as target.
    if (seen.size() != 1 || seen[0].Sources != dragged || seen[0].Target != dst || seen[0].Operation != opMoveRename)
        return Fail(8, "the drop started another operation");
    // After the drop the panel must have cleared both its drag-over flag and its drag data, or the
    // next drag would start from old state.
    if (frame.DragOver || frame.DragData())
        return Fail(9, "the drag left state behind");
    return 0;
}
TROVE_CHILD_SCENARIO("drop-x11-receive", ReceiveFromForeignSourceScenario);

} // namespace

TEST(DropX11, ADragFromAPanelGivesAnotherProgramTheSelectedPaths)
{
    if (const QString why = testsupport::XvfbChildSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // Both windows fit on this screen: the foreign one ends at x 700 and y 280, the panel at y
    // 320.
    const TRunResult r = testsupport::RunChildScenarioOnXvfb("drop-x11-drag", "800x600", 60000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

TEST(DropX11, AnotherProgramsDragOntoTheListOffersTheMoveIntoItsFolder)
{
    // An empty reason means the scenario can run here; otherwise the test is skipped, not failed.
    if (const QString why = testsupport::XvfbChildSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const TRunResult r = testsupport::RunChildScenarioOnXvfb("drop-x11-receive", "800x600", 60000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}
