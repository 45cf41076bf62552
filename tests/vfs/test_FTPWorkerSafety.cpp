// What the download and upload workers keep safe, against real servers on
// 127.0.0.1: a folder the server refuses is reported and the run fails, the
// server's times are kept, a pipe in an uploaded folder is left out and
// named, and a download killed in its middle leaves nothing under the final
// name (an overwritten file stays whole).
#include "test_FTPNonWinFSFixture.h"

#include "../support/FtpScriptedServer.h"
#include "../support/TestSupport.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace ftpfstest;

namespace {

QJsonObject FileEntry(const QString &Name, const QString &Data)
{
    return QJsonObject{{QStringLiteral("name"), Name}, {QStringLiteral("data"), Data}};
}
QJsonObject FolderEntry(const QString &Name)
{
    return QJsonObject{{QStringLiteral("name"), Name}, {QStringLiteral("dir"), true}};
}
QByteArray Scenario(const QJsonObject &Tree, const QJsonObject &Replies = {})
{
    QJsonObject s{{QStringLiteral("user"), QStringLiteral("probe")},
                  {QStringLiteral("password"), QStringLiteral("secret")},
                  {QStringLiteral("tree"), Tree}};
    if (!Replies.isEmpty())
        s.insert(QStringLiteral("replies"), Replies);
    return QJsonDocument(s).toJson(QJsonDocument::Compact);
}

TFTPSettings SettingsFor(int Port)
{
    TFTPSettings rec;
    rec.TargetHost = QStringLiteral("127.0.0.1");
    rec.TargetPort = QString::number(Port);
    rec.UserName = QStringLiteral("probe");
    rec.Password = QStringLiteral("secret");
    rec.Timeout = 15000;
    rec.PassiveMode = true;
    return rec;
}

int64_t MTimeOf(const QString &Path)
{
    struct stat st;
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int64_t(st.st_mtim.tv_sec) : -1;
}

bool SetMTime(const QString &Path, int64_t Seconds)
{
    const struct timeval times[2] = {{time_t(Seconds), 0}, {time_t(Seconds), 0}};
    return ::utimes(QFile::encodeName(Path).constData(), times) == 0;
}

// Every name in Folder, hidden ones too, but the temporaries a killed writer
// of ours may leave where a file system makes no file without a name (the
// next write into the folder removes them; they never pass for a file).
QStringList Everything(const QString &Folder)
{
    QStringList n = QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    n.removeIf([](const QString &name) { return name.startsWith(QLatin1String(".trovelander-part-")); });
    n.sort();
    return n;
}

} // namespace

// ---- A folder the server refuses to open ---------------------------------

TEST(FtpWorkerSafety, AFolderTheServerRefusesIsNamedAndTheDownloadFails)
{
    TestSupport::TFtpScriptedServer server;
    const QJsonObject tree{
        {QStringLiteral("/"), QJsonArray{FolderEntry(QStringLiteral("pub"))}},
        {QStringLiteral("/pub"), QJsonArray{FolderEntry(QStringLiteral("locked")), FolderEntry(QStringLiteral("open")),
                                            FileEntry(QStringLiteral("a.txt"), QStringLiteral("alpha"))}},
        {QStringLiteral("/pub/open"), QJsonArray{FileEntry(QStringLiteral("o.txt"), QStringLiteral("open"))}},
        {QStringLiteral("/pub/locked"), QJsonArray{FileEntry(QStringLiteral("s.txt"), QStringLiteral("secret"))}}};
    // The server lists the folder but will not let anyone in.
    const QJsonObject replies{{QStringLiteral("CWD /pub/locked/"), QStringLiteral("550 Permission denied.")},
                              {QStringLiteral("CWD /pub/locked"), QStringLiteral("550 Permission denied.")},
                              {QStringLiteral("CWD locked"), QStringLiteral("550 Permission denied.")}};
    ASSERT_TRUE(server.Start(Scenario(tree, replies))) << server.Error().toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dest = tmp.path() + QStringLiteral("/down/");

    QStringList log;
    TFTPSettings rec = SettingsFor(server.Port());
    TFTPNonWinFS h;
    ASSERT_TRUE(h.OpenNonWinFSFTP(rec, &log));
    h.SetPath(QStringLiteral("/pub"));
    TScriptedUser user;
    const QStringList wanted{QStringLiteral("/pub/locked"), QStringLiteral("/pub/open"), QStringLiteral("/pub/a.txt")};
    EXPECT_FALSE(
        h.GetFiles(&wanted, h.CurrentFileDealingWith, dest, h.Path(), QStringLiteral("*.*"), nullptr, false, false));

    // What could come came; the refused folder is not made to look done.
    EXPECT_EQ(testsupport::ReadFile(dest + QStringLiteral("open/o.txt")), QByteArray("open"));
    EXPECT_EQ(testsupport::ReadFile(dest + QStringLiteral("a.txt")), QByteArray("alpha"));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("locked")));
    // The end report names it, with the server's reason.
    ASSERT_EQ(user.Notes.size(), 1) << user.Notes.join(u'|').toStdString();
    EXPECT_TRUE(user.Notes.first().contains(QStringLiteral("/pub/locked"))) << user.Notes.first().toStdString();
    EXPECT_TRUE(user.Notes.first().contains(QStringLiteral("Permission denied"))) << user.Notes.first().toStdString();
    const QStringList lines = FTPLogSnapshot(&log);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.contains(QStringLiteral("refused")) && l.contains(QStringLiteral("/pub/locked"));
    }));
}

// ---- The server's times ---------------------------------------------------

namespace {

// Files and a folder with times of the past on the server, downloaded by the
// worker: each file gets the server's time, whether the listing gave it
// (MLSD) or the session asked for it (MDTM).
void ExpectServerTimesKept(const QString &Root, const QString &Local, std::unique_ptr<TFTPNonWinFS> h)
{
    const int64_t older = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc()).toSecsSinceEpoch();
    const int64_t newer = QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58), QTimeZone::utc()).toSecsSinceEpoch();
    ASSERT_TRUE(SetMTime(Root + QStringLiteral("/pub/a.txt"), older));
    ASSERT_TRUE(SetMTime(Root + QStringLiteral("/pub/sub/deep/d.txt"), newer));
    const QString dest = Local + QStringLiteral("/times/");
    TScriptedUser user;
    const QStringList wanted{QStringLiteral("/pub/a.txt"), QStringLiteral("/pub/sub")};
    EXPECT_TRUE(
        h->GetFiles(&wanted, h->CurrentFileDealingWith, dest, h->Path(), QStringLiteral("*.*"), nullptr, false, false));
    EXPECT_EQ(MTimeOf(dest + QStringLiteral("a.txt")), older);
    EXPECT_EQ(MTimeOf(dest + QStringLiteral("sub/deep/d.txt")), newer);
    EXPECT_EQ(testsupport::ReadFile(dest + QStringLiteral("a.txt")), QByteArray("alpha\n"));
    EXPECT_TRUE(user.Notes.isEmpty()) << user.Notes.join(u'|').toStdString();
}

class FtpNoMlsdTimes : public FtpServerTest
{
protected:
    void SetUp() override
    {
        NoMlsd = true;
        FtpServerTest::SetUp();
    }
};

} // namespace

TEST_F(FtpServerTest, DownloadsKeepTheTimesTheListingGives)
{
    ExpectServerTimesKept(Root, Local, Open(QStringLiteral("/pub")));
}

TEST_F(FtpNoMlsdTimes, DownloadsKeepTheTimesTheServerAnswersToMDTM)
{
    ExpectServerTimesKept(Root, Local, Open(QStringLiteral("/pub")));
    EXPECT_GE(Server.CountCommand(QStringLiteral("MDTM")), 2);
}

// ---- A pipe in an uploaded folder -----------------------------------------

TEST_F(FtpServerTest, UploadLeavesOutAPipeAndNamesItWithoutWaitingOnIt)
{
    const QString tree = Local + QStringLiteral("/up/tree");
    ASSERT_TRUE(QDir().mkpath(tree));
    ASSERT_TRUE(testsupport::WriteFile(tree + QStringLiteral("/u1.txt"), "one\n"));
    ASSERT_TRUE(testsupport::WriteFile(tree + QStringLiteral("/z.txt"), "last\n"));
    const QString pipe = tree + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // A link to the pipe is no file either.
    ASSERT_EQ(::symlink("pipe", QFile::encodeName(tree + QStringLiteral("/to-pipe")).constData()), 0);

    // Should the upload open the pipe and wait for a writer, a writer comes
    // after a while, so that the test fails instead of hanging.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread rescue([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            return;
        for (int i = 0; i < 2; ++i) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });

    auto h = Open(QStringLiteral("/pub"));
    TScriptedUser user;
    const QStringList sources{tree};
    const bool ok = h->PutFiles(&sources, h->CurrentFileDealingWith, h->CurrentFileDealingWith + QStringLiteral("/pub"),
                                QStringLiteral("*.*"), nullptr, false);
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    rescue.join();

    EXPECT_TRUE(ok);
    EXPECT_EQ(testsupport::ReadFile(Root + QStringLiteral("/pub/tree/u1.txt")), QByteArray("one\n"));
    EXPECT_EQ(testsupport::ReadFile(Root + QStringLiteral("/pub/tree/z.txt")), QByteArray("last\n"));
    EXPECT_EQ(OnDisk(QStringLiteral("/pub/tree")), (QStringList{QStringLiteral("u1.txt"), QStringLiteral("z.txt")}));
    EXPECT_EQ(Server.CountCommand(QStringLiteral("STOR")), 2);
    ASSERT_EQ(user.Notes.size(), 1) << user.Notes.join(u'|').toStdString();
    EXPECT_TRUE(user.Notes.first().contains(pipe)) << user.Notes.first().toStdString();
    EXPECT_TRUE(user.Notes.first().contains(tree + QStringLiteral("/to-pipe"))) << user.Notes.first().toStdString();
}

// ---- A download killed in its middle --------------------------------------

namespace {

constexpr int kStallAt = 1 << 20;

// The child downloads big.bin from the scripted server (TROVE_FTP_PORT) into
// TROVE_FTP_DEST through the worker, overwriting without a question; the
// server stops sending after kStallAt bytes and the child waits there to be
// killed.
int KilledDownloadScenario()
{
    TFTPSettings rec = SettingsFor(qEnvironmentVariableIntValue("TROVE_FTP_PORT"));
    QStringList log;
    TFTPNonWinFS h;
    if (!h.OpenNonWinFSFTP(rec, &log))
        return 4;
    const QStringList wanted{QStringLiteral("/big.bin")};
    h.GetFiles(&wanted, h.CurrentFileDealingWith, qEnvironmentVariable("TROVE_FTP_DEST"), h.Path(),
               QStringLiteral("*.*"), nullptr, false, true);
    std::fprintf(stderr, "the download ended instead of waiting to be killed\n");
    return 3;
}
TROVE_CHILD_SCENARIO("ftp-download-killed", KilledDownloadScenario);

// The bytes written so far into a file the process holds open below Folder
// (under any name, or under none); -1 while it holds none.
int64_t HeldFileSize(qint64 Pid, const QString &Folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(Pid);
    int64_t size = -1;
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + u'/' + fd);
        if (!target.startsWith(Folder + u'/'))
            continue;
        struct stat st;
        if (::stat(QFile::encodeName(fds + u'/' + fd).constData(), &st) == 0 && S_ISREG(st.st_mode))
            size = std::max<int64_t>(size, st.st_size);
    }
    return size;
}

} // namespace

TEST(FtpWorkerSafety, ADownloadKilledMidwayLeavesNothingUnderTheFinalNameAndTheOldFileWhole)
{
    QString data(4 * kStallAt, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = QChar(u'a' + int(i % 26));
    QJsonObject big = FileEntry(QStringLiteral("big.bin"), data);
    big.insert(QStringLiteral("stall_after"), kStallAt);
    TestSupport::TFtpScriptedServer server;
    ASSERT_TRUE(server.Start(Scenario({{QStringLiteral("/"), QJsonArray{big}}}))) << server.Error().toStdString();

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dest = tmp.path() + QStringLiteral("/down");
    ASSERT_TRUE(QDir().mkpath(dest));
    const QString final = dest + QStringLiteral("/big.bin");

    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "over an existing file" : "a new file");
        const QByteArray old("the file that was there before, whole\n");
        if (overwrite) {
            ASSERT_TRUE(testsupport::WriteFile(final, old));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("ftp-download-killed"));
        env.insert(QStringLiteral("TROVE_FTP_PORT"), QString::number(server.Port()));
        env.insert(QStringLiteral("TROVE_FTP_DEST"), dest);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted());
        const bool midway = testsupport::WaitFor(
            [&] { return HeldFileSize(child.processId(), dest) >= kStallAt || child.state() == QProcess::NotRunning; },
            60000);
        ASSERT_TRUE(midway && child.state() == QProcess::Running) << child.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        if (overwrite) {
            EXPECT_EQ(testsupport::ReadFile(final), old);
            EXPECT_EQ(Everything(dest), QStringList{QStringLiteral("big.bin")});
        } else {
            EXPECT_FALSE(QFileInfo::exists(final));
            EXPECT_EQ(Everything(dest), QStringList());
        }
    }
}
