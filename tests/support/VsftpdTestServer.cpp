/*
 * Runs a real vsftpd as a child process and reads its protocol log back for tests. Start makes
 * sure the login user exists, writes a configuration into a private temporary folder, launches the
 * server and probes its port until a connection succeeds. The folder is kept between starts and
 * removed by the destructor, whereas each Start begins with a new log and a new port. Log and
 * CountCommand work from the file on disk, so they still answer after Stop.
 */
#include "VsftpdTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace TestSupport {

namespace {

const QString kVsftpd = QStringLiteral("/usr/sbin/vsftpd");

// True only if the program starts within 10 s and then exits normally with code 0 within 30 s. Its
// output is not passed on, so callers word their own error.
bool RunQuiet(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    // Closing the input signals end of file, without which a program reading standard input to its
    // end, such as chpasswd, would keep waiting.
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The system user vsftpd logs in: made once, its password set every time
// (another run may have changed it).
bool EnsureUser(QString &error)
{
    // The user is looked up again after a failed useradd: another test process may have created it
    // between the first lookup and the attempt, and then the failure does not matter.
    const QByteArray name = TVsftpdTestServer::User().toUtf8();
    if (!::getpwnam(name.constData()) &&
        !RunQuiet(QStringLiteral("useradd"),
                  {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/tmp"), QStringLiteral("-s"),
                   QStringLiteral("/bin/bash"), TVsftpdTestServer::User()}) &&
        !::getpwnam(name.constData())) {
        error = QStringLiteral("useradd %1 failed").arg(TVsftpdTestServer::User());
        return false;
    }
    // chpasswd reads lines of the form name:password from standard input, which also keeps the
    // password off the command line.
    if (!RunQuiet(QStringLiteral("chpasswd"), {}, name + ':' + TVsftpdTestServer::Password().toUtf8() + '\n')) {
        error = QStringLiteral("chpasswd failed");
        return false;
    }
    return true;
}

// Listening on port 0 makes the system choose an unused port. The socket closes when the function
// returns, which leaves the port for vsftpd to bind. The result is 0 if listening fails.
int FreePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

} // namespace

QString TVsftpdTestServer::User()
{
    return QStringLiteral("trovftp");
}

QString TVsftpdTestServer::Password()
{
    return QStringLiteral("secret");
}

TVsftpdTestServer::TVsftpdTestServer() = default;

TVsftpdTestServer::~TVsftpdTestServer()
{
    // The server has to be gone before its folder is deleted, as it keeps its log there.
    Stop();
    if (!FDir.isEmpty())
        QDir(FDir).removeRecursively();
}

QString TVsftpdTestServer::Unavailable()
{
    if (!QFile::exists(kVsftpd))
        return QStringLiteral("vsftpd is not installed (apt-get install vsftpd)");
    if (::geteuid() != 0)
        return QStringLiteral("vsftpd logs in a system user: the test must run as root");
    return {};
}

// May be called again on the same object: a running server is stopped first. Each failing return
// leaves its reason in FError.
bool TVsftpdTestServer::Start(const TOptions &options)
{
    Stop();
    // An empty reason means vsftpd can run here; only then is EnsureUser called, which fills in
    // the same string if it fails.
    FError = Unavailable();
    if (!FError.isEmpty() || !EnsureUser(FError))
        return false;
    // The configuration below names this folder as secure_chroot_dir, and vsftpd refuses sessions
    // when it does not exist.
    QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
    // The served folder is the user's to read and write.
    QFile::setPermissions(options.Root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    if (FDir.isEmpty()) {
        QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/tlvsftpd-XXXXXX"));
        // The temporary object dies at the end of this block while the folder must live on, so
        // automatic removal is off and the destructor of this class deletes it.
        tmp.setAutoRemove(false);
        FDir = tmp.path();
    }
    FLogFile = FDir + QStringLiteral("/vsftpd.log");
    // Removing the log of an earlier start makes CountCommand count from zero for this server.
    QFile::remove(FLogFile);
    FPort = FreePort();
    // The upper bound is exclusive, so the first passive port lies between 20000 and 49999 and the
    // last one, 100 higher, is at most 50099. The random start makes it unlikely that servers
    // running side by side share a range.
    const int pasvMin = 20000 + int(QRandomGenerator::global()->bounded(30000));
    // background=NO keeps vsftpd the direct child of FProcess, so that stopping the process stops
    // the server. log_ftp_protocol writes the command lines CountCommand looks for, and it needs
    // xferlog_std_format=NO to have effect.
    QString conf = QStringLiteral("listen=YES\n"
                                  "listen_ipv6=NO\n"
                                  "listen_address=127.0.0.1\n"
                                  "listen_port=%1\n"
                                  "background=NO\n"
                                  "anonymous_enable=NO\n"
                                  "local_enable=YES\n"
                                  "write_enable=YES\n"
                                  "local_umask=022\n"
                                  "local_root=%2\n"
                                  "pam_service_name=vsftpd\n"
                                  "secure_chroot_dir=/var/run/vsftpd/empty\n"
                                  "seccomp_sandbox=NO\n"
                                  "pasv_enable=YES\n"
                                  "pasv_min_port=%3\n"
                                  "pasv_max_port=%4\n"
                                  "xferlog_enable=YES\n"
                                  "xferlog_std_format=NO\n"
                                  "log_ftp_protocol=YES\n"
                                  "vsftpd_log_file=%5\n")
                       .arg(FPort)
                       .arg(options.Root)
                       .arg(pasvMin)
                       .arg(pasvMin + 100)
                       .arg(FLogFile);
    // Without a certificate the TLS options are ignored and the server speaks plain FTP. With one,
    // the force settings refuse logins and transfers that are not encrypted. The same PEM file
    // serves as certificate and key, hence %2 twice.
    if (!options.CertPem.isEmpty()) {
        conf += QStringLiteral("ssl_enable=YES\n"
                               "allow_anon_ssl=NO\n"
                               "force_local_logins_ssl=YES\n"
                               "force_local_data_ssl=YES\n"
                               "require_ssl_reuse=%1\n"
                               "ssl_ciphers=HIGH\n"
                               "rsa_cert_file=%2\n"
                               "rsa_private_key_file=%2\n"
                               "implicit_ssl=%3\n")
                    .arg(options.RequireSslReuse ? QStringLiteral("YES") : QStringLiteral("NO"), options.CertPem,
                         options.ImplicitTls ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
    const QString confFile = FDir + QStringLiteral("/vsftpd.conf");
    {
        // The file lives in its own block so that it is closed, and its buffer written out, before
        // vsftpd reads it.
        QFile f(confFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) < 0) {
            FError = QStringLiteral("cannot write ") + confFile;
            return false;
        }
    }
    FProcess = std::make_unique<QProcess>();
    // With both channels merged, a single readAll gets whatever vsftpd printed, whichever stream
    // it used.
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->start(kVsftpd, {confFile});
    if (!FProcess->waitForStarted(10000)) {
        FError = QStringLiteral("cannot start vsftpd");
        FProcess.reset();
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        if (FProcess->state() != QProcess::Running) {
            FError = QStringLiteral("vsftpd exited at start: ") + QString::fromLocal8Bit(FProcess->readAll());
            FProcess.reset();
            return false;
        }
        // A connection that succeeds is the proof that the server listens; abort then drops it at
        // once without logging in. A refused attempt returns early, and the short sleep keeps the
        // loop from spinning.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(FPort));
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(20);
    }
    FError = QStringLiteral("vsftpd did not listen within 10 s");
    // Stop leaves FError alone, so the reason set just before survives.
    Stop();
    return false;
}

// Asks with SIGTERM first and kills after 5 s without an exit. Does nothing when no server is
// running, so Start and the destructor can call it freely.
void TVsftpdTestServer::Stop()
{
    if (FProcess) {
        FProcess->terminate();
        if (!FProcess->waitForFinished(5000)) {
            FProcess->kill();
            FProcess->waitForFinished(5000);
        }
        FProcess.reset();
    }
}

QString TVsftpdTestServer::Log() const
{
    // A log that cannot be opened, for instance because nothing has been written yet, reads as
    // empty and makes CountCommand return 0.
    QFile f(FLogFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int TVsftpdTestServer::CountCommand(const QString &verb) const
{
    // '... FTP command: Client "127.0.0.1", "RETR name"'
    static const QRegularExpression re(QStringLiteral("FTP command: Client \"[^\"]*\", \"(.*)\"$"));
    int n = 0;
    // The whole log is read again on each call, so a test can poll this while the server is
    // running.
    for (const QString &line : Log().split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch())
            continue;
        // The greedy group runs to the last quote of the line, so a file name that itself contains
        // quotes is captured whole.
        const QString cmd = m.captured(1);
        // The verb must be the entire command or be followed by a space: "RETR" counts "RETR
        // name", but "RET" does not. The comparison is case-sensitive.
        if (cmd == verb || cmd.startsWith(verb + u' '))
            ++n;
    }
    return n;
}

} // namespace TestSupport
