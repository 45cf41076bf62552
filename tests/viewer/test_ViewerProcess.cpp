// Real viewer processes: the built program started by the manager in the
// viewer role, talking over the link; the refusal of a bad command line; a
// viewer on a huge file. Each child gets its own home, settings,
// temporary and runtime folders.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "XvfbChild.h"
#include "viewer/TLListerManager.h"
#include "viewer/TLViewerIPC.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using testsupport::TScopedEnv;
using testsupport::TScopedXdgHome;
using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

// A viewer on a slow machine may take a while to come up; nothing waits
// longer than this.
constexpr int kStartMs = 30000;

class ViewerProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        Home = std::make_unique<TScopedXdgHome>(Root.path());
        const QString tmp = Root.filePath(QStringLiteral("tmp"));
        const QString run = Root.filePath(QStringLiteral("run"));
        QDir().mkpath(tmp);
        QDir().mkpath(run);
        ::chmod(QFile::encodeName(run).constData(), 0700);
        Tmp = std::make_unique<TScopedEnv>("TMPDIR", QFile::encodeName(tmp));
        Run = std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(run));
        Qpa = std::make_unique<TScopedEnv>("QT_QPA_PLATFORM", QByteArray("offscreen"));
        static int seq = 0;
        Manager = std::make_unique<TTLListerManager>(QStringLiteral("TL_8") + QString::number(++seq));
        Manager->SetViewerExecutable(QStringLiteral(TROVE_EXE_PATH));
        Manager->SetRequestObserver([this](const TTLIPCMessage &m) {
            for (const TTLIPCMessage::TValue &v : m.Values())
                Requests << v.Name;
        });
        File1 = Root.filePath(QStringLiteral("first.txt"));
        File2 = Root.filePath(QStringLiteral("second.txt"));
        ASSERT_TRUE(WriteFile(File1, "first file\n"));
        ASSERT_TRUE(WriteFile(File2, "second file\n"));
    }
    void TearDown() override { Manager.reset(); }

    // The viewer reports its caption once it has opened a file.
    bool WaitForTitle(int index, const QString &title)
    {
        return WaitFor(
            [&] { return Manager->ProcessList().size() > index && Manager->GetProcessMainformTitle(index) == title; },
            kStartMs);
    }

    QTemporaryDir Root;
    std::unique_ptr<TScopedXdgHome> Home;
    std::unique_ptr<TScopedEnv> Tmp, Run, Qpa;
    std::unique_ptr<TTLListerManager> Manager;
    QStringList Requests;
    QString File1, File2;
};

} // namespace

TEST_F(ViewerProcessTest, HandshakeFileChangeAndCloseByName)
{
    QWidget host;
    host.resize(300, 200);
    int events = 0;
    Manager->SetOnProcessTerminate([&](void *) { ++events; });
    Manager->SetOnEmbeddedProcessTerminate([&](void *) { ++events; });
    ASSERT_TRUE(Manager->CreateNewTLLister({File1}, false, false, &host, QStringLiteral("101needle")));
    ASSERT_TRUE(WaitForTitle(0, QStringLiteral("first.txt"))) << Requests.join(u' ').toStdString();
    // Registered, asked to embed, then the search, then the list.
    ASSERT_GE(Requests.size(), 4);
    EXPECT_EQ(Requests.mid(0, 4), (QStringList{QStringLiteral("myhandle"), QStringLiteral("embedded"),
                                               QStringLiteral("searchparams"), QStringLiteral("list")}));
    const TIPCProcess &rec = *Manager->ProcessList()[0];
    EXPECT_NE(rec.ProcessMainformHandle, 0u);
    EXPECT_TRUE(Manager->IsProcessEmbedded(0));

    Manager->EmbeddedChangeFile(&host, File2);
    ASSERT_TRUE(WaitForTitle(0, QStringLiteral("second.txt"))) << Requests.join(u' ').toStdString();
    EXPECT_TRUE(Requests.contains(QStringLiteral("filename")));
    EXPECT_EQ(Manager->GetProcessFilenameInHost(&host, false), QStringLiteral("second.txt"));

    // Closed by name, whatever the letter case: asked to quit, it ends.
    const qint64 pid = rec.JvProcess->processId();
    QElapsedTimer t;
    t.start();
    Manager->DeleteProcess(File2.toUpper(), false);
    const qint64 ms = t.elapsed();
    RecordProperty("close_ms", int(ms));
    EXPECT_TRUE(Manager->ProcessList().isEmpty());
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    // A viewer ended by the manager raises nothing.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(events, 0);
}

TEST_F(ViewerProcessTest, AKilledViewerIsNoticedOnce)
{
    int term = 0, embTerm = 0;
    qsizetype sizeAtEvent = -1;
    Manager->SetOnProcessTerminate([&](void *) {
        sizeAtEvent = Manager->ProcessList().size();
        ++term;
    });
    Manager->SetOnEmbeddedProcessTerminate([&](void *) { ++embTerm; });
    ASSERT_TRUE(Manager->CreateNewTLLister({File1}, false, false, nullptr, QString()));
    ASSERT_TRUE(WaitForTitle(0, QStringLiteral("first.txt")));
    EXPECT_FALSE(Manager->IsProcessEmbedded(0));
    const qint64 pid = Manager->ProcessList()[0]->JvProcess->processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return term > 0; }, kStartMs));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(term, 1);
    EXPECT_EQ(embTerm, 0);
    EXPECT_EQ(sizeAtEvent, 0);
    // The manager goes on: another viewer starts and registers.
    ASSERT_TRUE(Manager->CreateNewTLLister({File2}, false, false, nullptr, QString()));
    EXPECT_TRUE(WaitForTitle(0, QStringLiteral("second.txt")));
}

TEST_F(ViewerProcessTest, APlayerKilledOrHungInItsBackEndTakesOnlyItsViewerDown)
{
    // A tone the viewer plays: its process then holds the playback engines.
    const QString song = Root.filePath(QStringLiteral("tone.ogg"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), song, QStringLiteral("synth"), QStringLiteral("20"),
                                      QStringLiteral("sine"), QStringLiteral("440")});
    ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0) << sox.readAllStandardError().constData();
    int term = 0;
    Manager->SetOnProcessTerminate([&](void *) { ++term; });
    auto enginesLoaded = [](qint64 pid) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libtrovelander-media.so");
    };

    ASSERT_TRUE(Manager->CreateNewTLLister({song}, false, false, nullptr, QString()));
    ASSERT_TRUE(WaitForTitle(0, QStringLiteral("tone.ogg")));
    qint64 pid = Manager->ProcessList()[0]->JvProcess->processId();
    ASSERT_TRUE(WaitFor([&] { return enginesLoaded(pid); }, kStartMs));
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return term == 1; }, kStartMs));

    // A player that stops answering (stopped in its engine) is ended by the
    // close, and the manager goes on.
    ASSERT_TRUE(Manager->CreateNewTLLister({song}, false, false, nullptr, QString()));
    ASSERT_TRUE(WaitForTitle(0, QStringLiteral("tone.ogg")));
    pid = Manager->ProcessList()[0]->JvProcess->processId();
    ASSERT_TRUE(WaitFor([&] { return enginesLoaded(pid); }, kStartMs));
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    Manager->DeleteProcess(song, false);
    EXPECT_TRUE(Manager->ProcessList().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 5000));
    ASSERT_TRUE(Manager->CreateNewTLLister({File1}, false, false, nullptr, QString()));
    EXPECT_TRUE(WaitForTitle(0, QStringLiteral("first.txt")));
}

TEST_F(ViewerProcessTest, WrongArgumentCountSaysInvalidParametersWithoutHanging)
{
    // The message waits for its OK; it is also written to the error stream,
    // which is what a test can see of a child's dialog.
    QProcess child;
    child.start(QStringLiteral(TROVE_EXE_PATH),
                {QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_1"), QStringLiteral("x"),
                 QStringLiteral("0"), QStringLiteral("1")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray err;
    const bool said = WaitFor(
        [&] {
            err += child.readAllStandardError();
            return err.contains("Invalid parameters") || child.state() == QProcess::NotRunning;
        },
        kStartMs);
    child.kill();
    child.waitForFinished(5000);
    EXPECT_TRUE(said);
    EXPECT_TRUE(err.contains("Invalid parameters")) << err.toStdString();
}

TEST_F(ViewerProcessTest, AViewerOpensAFourGiBFile)
{
    // What it keeps resident is measured by bench_viewer_memory.
    const QString big = Root.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write("start of a sparse file\n") > 0);
        // Sparse: the blocks in between are never written.
        ASSERT_TRUE(f.resize(qint64(4) << 30));
    }
    ASSERT_TRUE(Manager->CreateNewTLLister({big}, false, false, nullptr, QString()));
    ASSERT_TRUE(WaitForTitle(0, QStringLiteral("big.bin")));
    EXPECT_EQ(Manager->ProcessList()[0]->JvProcess->state(), QProcess::Running);
}

namespace {

// The host side of the embedding test, run in a copy of this test program
// on the X server the test started: a shown host window and a manager that
// starts an embedded viewer into it. 0 when the viewer's window became a
// child of the host's window.
int EmbedHostScenario()
{
    const QString file = qEnvironmentVariable("TROVE_EMBED_FILE");
    QWidget host;
    host.resize(640, 400);
    host.show();
    TTLListerManager manager(QStringLiteral("TL_6") + QString::number(qint64(::getpid())));
    manager.SetViewerExecutable(QStringLiteral(TROVE_EXE_PATH));
    if (!manager.CreateNewTLLister({file}, false, false, &host, QString()))
        return 10;
    if (!WaitFor([&] { return manager.GetProcessMainformTitle(0) == QFileInfo(file).fileName(); }, kStartMs))
        return 11;
    if (!manager.IsProcessEmbedded(0))
        return 12;
    const uint64_t viewer = manager.ProcessList()[0]->ProcessMainformHandle;
    const QString hostId = viewertest::XId(uint64_t(host.winId()));
    const QString viewerId = viewertest::XId(viewer);
    const bool child = WaitFor([&] { return viewertest::XChildOf(hostId, viewerId); }, 10000);
    if (!child)
        std::fprintf(stderr, "host %s has no child %s\n", qPrintable(hostId), qPrintable(viewerId));
    manager.Clear();
    return child ? 0 : 13;
}
TROVE_CHILD_SCENARIO("viewer_embed_host", EmbedHostScenario);

} // namespace

TEST_F(ViewerProcessTest, EmbeddedViewerBecomesAChildWindowOfTheHostUnderX11)
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TROVE_EMBED_FILE"), File1);
    const viewertest::TXvfbChildResult run =
        viewertest::RunChildScenarioUnderXvfb("viewer_embed_host", extra, 2 * kStartMs);
    if (!run.SkipReason.isEmpty())
        GTEST_SKIP() << run.SkipReason.toStdString();
    ASSERT_TRUE(run.Ended) << run.Output.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
}

namespace {

// The preview of a web page, then of a text file, in one embedded viewer: the
// web view makes Qt replace the viewer's window; the new window must be put
// back inside the host's, never left on the desktop. 0 when it is.
int EmbedWebThenTextScenario()
{
    const QString page = qEnvironmentVariable("TROVE_EMBED_PAGE");
    const QString file = qEnvironmentVariable("TROVE_EMBED_FILE");
    QWidget host;
    host.resize(640, 400);
    host.show();
    TTLListerManager manager(QStringLiteral("TL_7") + QString::number(qint64(::getpid())));
    manager.SetViewerExecutable(QStringLiteral(TROVE_EXE_PATH));
    if (!manager.CreateNewTLLister({page}, false, false, &host, QString()))
        return 10;
    if (!WaitFor([&] { return manager.GetProcessMainformTitle(0) == QFileInfo(page).fileName(); }, kStartMs))
        return 11;
    const uint64_t first = manager.ProcessList()[0]->ProcessMainformHandle;
    // The web view comes up after the caption; the window it replaces is
    // announced anew.
    WaitFor([&] { return manager.ProcessList()[0]->ProcessMainformHandle != first; }, 15000);
    manager.EmbeddedChangeFile(&host, file);
    if (!WaitFor([&] { return manager.GetProcessMainformTitle(0) == QFileInfo(file).fileName(); }, kStartMs))
        return 12;
    const QString hostId = viewertest::XId(uint64_t(host.winId()));
    const auto viewerId = [&] { return viewertest::XId(manager.ProcessList()[0]->ProcessMainformHandle); };
    const bool child = WaitFor([&] { return viewertest::XChildOf(hostId, viewerId()); }, 10000);
    const QByteArray desktop =
        testsupport::Run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}, 5000)
            .StdOut;
    const bool onDesktop = desktop.contains("\"" + QFileInfo(file).fileName().toUtf8() + "\"");
    if (!child || onDesktop)
        std::fprintf(stderr, "host %s, viewer %s, child %d, on the desktop %d\n%s\n", qPrintable(hostId),
                     qPrintable(viewerId()), int(child), int(onDesktop), desktop.constData());
    manager.Clear();
    return child && !onDesktop ? 0 : 13;
}
TROVE_CHILD_SCENARIO("viewer_embed_web_then_text", EmbedWebThenTextScenario);

} // namespace

TEST_F(ViewerProcessTest, APreviewStaysEmbeddedAfterAWebPage)
{
    const QString page = Root.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(WriteFile(page, "<html><body><h1>A page</h1><p>Some words.</p></body></html>\n"));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TROVE_EMBED_PAGE"), page);
    extra.insert(QStringLiteral("TROVE_EMBED_FILE"), File1);
    const viewertest::TXvfbChildResult run =
        viewertest::RunChildScenarioUnderXvfb("viewer_embed_web_then_text", extra, 3 * kStartMs);
    if (!run.SkipReason.isEmpty())
        GTEST_SKIP() << run.SkipReason.toStdString();
    ASSERT_TRUE(run.Ended) << run.Output.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
}
