// The configuration watcher: OnChange in the user-interface thread after real
// changes of real files, re-armed after atomic replacement, silent after
// Terminate and for paths that cannot be watched.
#include "foundation/uRegistryMonitorThread.h"

#include "../support/TestSupport.h"
#include "platform/ini/TLIniFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

using testsupport::WriteFile;

namespace {

// Runs the event loop until pred holds; the time-out only guards against a
// hang, it is not part of what is tested.
bool ProcessEventsUntil(const std::function<bool()> &pred, int guardMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A few more rounds of the event loop, so that anything already reported by
// the system has been handled.
void DrainEvents()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Counts the calls of one watcher and remembers where they ran. Terminates
// the watchers it made when it goes, also when a test stops early.
struct TProbe
{
    ~TProbe()
    {
        for (const QPointer<TRegistryMonitorThread> &m : Made) {
            if (m && !m->Terminated())
                m->Terminate();
        }
    }
    std::vector<QPointer<TRegistryMonitorThread>> Made;
    int Calls = 0;
    bool AllInUiThread = true;
    int32_t LastTag = 0;
    QString LastTextTag;

    TRegistryMonitorThread *Make(const QString &path, bool subtree)
    {
        auto *m = new TRegistryMonitorThread(path, subtree);
        m->OnChange = [this](TRegistryMonitorThread *sender) {
            ++Calls;
            AllInUiThread = AllInUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            LastTag = sender->Tag;
            LastTextTag = sender->TextTag;
        };
        Made.emplace_back(m);
        return m;
    }
};

void WriteAtomically(const QString &path, const QString &value)
{
    TMemIniFile ini(path);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), value);
    ini.UpdateFile(); // temporary file + rename, the way every settings write goes
}

class RegistryMonitorTest : public ::testing::Test
{
protected:
    void TearDown() override { DrainEvents(); }
    QTemporaryDir FDir;
    QString Path(const QString &name) const { return FDir.path() + QLatin1Char('/') + name; }
};

} // namespace

TEST_F(RegistryMonitorTest, EveryKindOfRewriteReachesTheHandlerInTheUiThread)
{
    ASSERT_TRUE(FDir.isValid());
    const QString file = Path(QStringLiteral("watched.ini"));
    WriteAtomically(file, QStringLiteral("0"));
    TProbe probe;
    TRegistryMonitorThread *m = probe.Make(file, false);
    m->Tag = 42;
    m->TextTag = QStringLiteral("roots");
    m->Start();
    ASSERT_TRUE(m->Running());

    // Replaced by rename, written in place, replaced again: the watch must
    // survive the first replacement for the later changes to be seen.
    WriteAtomically(file, QStringLiteral("1"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return probe.Calls >= 1; }));
    ASSERT_TRUE(WriteFile(file, "[S]\nk=in place, longer\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return probe.Calls >= 2; }));
    WriteAtomically(file, QStringLiteral("3"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return probe.Calls >= 3; }));

    EXPECT_TRUE(probe.AllInUiThread);
    EXPECT_EQ(probe.LastTag, 42);
    EXPECT_EQ(probe.LastTextTag, QStringLiteral("roots"));
    EXPECT_TRUE(m->Running());
}

TEST_F(RegistryMonitorTest, AFileThatAppearsOrVanishesIsAChange)
{
    ASSERT_TRUE(FDir.isValid());
    const QString file = Path(QStringLiteral("later.ini"));
    TProbe probe;
    TRegistryMonitorThread *m = probe.Make(file, false);
    m->Start();
    ASSERT_TRUE(m->Running()); // the folder exists; the file may come later

    ASSERT_TRUE(WriteFile(file, "[S]\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return probe.Calls >= 1; }));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(ProcessEventsUntil([&] { return probe.Calls >= 2; }));
}

TEST_F(RegistryMonitorTest, NothingArrivesAfterTerminate)
{
    ASSERT_TRUE(FDir.isValid());
    const QString file = Path(QStringLiteral("watched.ini"));
    WriteAtomically(file, QStringLiteral("0"));
    TProbe stopped, control;
    QPointer<TRegistryMonitorThread> m = stopped.Make(file, false);
    TRegistryMonitorThread *c = control.Make(file, false);
    m->Start();
    c->Start();

    // The system reports this change before Terminate, but the report is
    // only handled afterwards: it must not get through. The control watcher
    // proves the change was reported.
    WriteAtomically(file, QStringLiteral("1"));
    m->Terminate();
    EXPECT_TRUE(m->Terminated());
    EXPECT_FALSE(m->Running());
    ASSERT_TRUE(ProcessEventsUntil([&] { return control.Calls >= 1; }));
    DrainEvents();
    EXPECT_EQ(stopped.Calls, 0);
    EXPECT_TRUE(m.isNull()) << "a terminated watcher is freed by the event loop";
}

TEST_F(RegistryMonitorTest, TerminateFromInsideTheHandler)
{
    ASSERT_TRUE(FDir.isValid());
    const QString file = Path(QStringLiteral("watched.ini"));
    WriteAtomically(file, QStringLiteral("0"));
    int calls = 0;
    TProbe control;
    QPointer<TRegistryMonitorThread> m = new TRegistryMonitorThread(file, false);
    control.Made.emplace_back(m.data()); // cleaned up with the control on early exit
    m->OnChange = [&calls](TRegistryMonitorThread *sender) {
        ++calls;
        sender->Terminate();
    };
    TRegistryMonitorThread *c = control.Make(file, false);
    m->Start();
    c->Start();

    WriteAtomically(file, QStringLiteral("1"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return calls == 1 && control.Calls >= 1; }));
    WriteAtomically(file, QStringLiteral("2"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return control.Calls >= 2; }));
    DrainEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(m.isNull());
}

TEST_F(RegistryMonitorTest, APathThatCannotBeWatchedEndsSilently)
{
    ASSERT_TRUE(FDir.isValid());
    const QString missing = Path(QStringLiteral("missing"));
    struct TCase
    {
        const char *Name;
        QString Path;
        bool Subtree;
    };
    const TCase cases[] = {
        {"file in a missing folder", missing + QStringLiteral("/cfg.ini"), false},
        {"missing folder named as one", missing + QStringLiteral("/"), true},
        {"relative path", QStringLiteral("missing/cfg.ini"), false},
        {"empty path", QString(), false},
    };
    std::vector<std::unique_ptr<TProbe>> probes;
    std::vector<QPointer<TRegistryMonitorThread>> watchers;
    for (const TCase &tc : cases) {
        probes.push_back(std::make_unique<TProbe>());
        TRegistryMonitorThread *m = probes.back()->Make(tc.Path, tc.Subtree);
        m->Start();
        EXPECT_FALSE(m->Running()) << tc.Name;
        watchers.emplace_back(m);
    }
    // Making the folder and the file later changes nothing for them; a
    // watcher on the parent shows the change was there to be seen.
    TProbe control;
    TRegistryMonitorThread *c = control.Make(FDir.path(), false);
    c->Start();
    ASSERT_TRUE(QDir().mkpath(missing));
    ASSERT_TRUE(WriteFile(missing + QStringLiteral("/cfg.ini"), "[S]\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return control.Calls >= 1; }));
    DrainEvents();
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(probes[i]->Calls, 0) << cases[i].Name;
        ASSERT_FALSE(watchers[i].isNull()) << "an ended watcher stays valid until terminated";
        watchers[i]->Terminate();
    }
}

TEST_F(RegistryMonitorTest, AFolderCountsFileContentOnlyWithTheSubtree)
{
    ASSERT_TRUE(FDir.isValid());
    const QString folder = Path(QStringLiteral("conf.d"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/a.ini"), "[S]\nk=1\n"));
    TProbe subtree, flat;
    TRegistryMonitorThread *s = subtree.Make(folder, true);
    TRegistryMonitorThread *f = flat.Make(folder, false);
    s->Start();
    f->Start();
    ASSERT_TRUE(s->Running());
    ASSERT_TRUE(f->Running());

    // A content change of a file inside: only the subtree watcher sees it.
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/a.ini"), "[S]\nk=22\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return subtree.Calls >= 1; }));
    DrainEvents();
    EXPECT_EQ(flat.Calls, 0);

    // A new entry in the folder: both.
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/b.ini"), "[S]\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return subtree.Calls >= 2 && flat.Calls >= 1; }));

    // The new file is watched too.
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/b.ini"), "[S]\nk=3\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return subtree.Calls >= 3; }));
}
