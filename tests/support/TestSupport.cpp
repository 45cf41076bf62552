#include "TestSupport.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLItemIDList.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

TOwnedPidl::~TOwnedPidl()
{
    ILFree(P);
}

namespace {
QHash<QByteArray, TChildScenario> &Scenarios()
{
    static QHash<QByteArray, TChildScenario> scenarios;
    return scenarios;
}
} // namespace

bool RegisterChildScenario(const char *name, TChildScenario fn)
{
    Scenarios().insert(QByteArray(name), fn);
    return true;
}

TChildScenario FindChildScenario(const QByteArray &name)
{
    return Scenarios().value(name, nullptr);
}

TRunResult Run(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    TRunResult r;
    if (!p.waitForStarted(timeoutMs))
        return r;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.StdOut = p.readAllStandardOutput();
    r.StdErr = p.readAllStandardError();
    return r;
}

TRunResult Shell(const QString &command, int timeoutMs)
{
    return Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, timeoutMs);
}

bool WriteFileBytes(const QByteArray &nativePath, const QByteArray &content)
{
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    return WriteFileBytes(ToNativePath(path), content);
}

QByteArray ReadFile(const QString &path)
{
    auto f = NativeOpenFile(path, QIODevice::ReadOnly);
    return f ? f->readAll() : QByteArray();
}

namespace {

// One folder per test process, the same in every scope: the MIME database
// keeps the folders it found, so they must outlive each test's temporary root.
char gSysShareDir[4096];

QString SystemShareWithoutApplications()
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/trove-sys-share-") + QString::number(::getpid());
        QDir().mkpath(d);
        const QStringList shared =
            QDir(QStringLiteral("/usr/share")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString &name : shared) {
            if (name != QLatin1String("applications"))
                QFile::link(QStringLiteral("/usr/share/") + name, d + u'/' + name);
        }
        qstrncpy(gSysShareDir, QFile::encodeName(d).constData(), sizeof gSysShareDir);
        std::atexit([] {
            // Only our links go: nothing below them is touched.
            const QString d = QFile::decodeName(gSysShareDir);
            for (const QString &name : QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
                ::unlink(QFile::encodeName(d + u'/' + name).constData());
            ::rmdir(gSysShareDir);
        });
        return d;
    }();
    return dir;
}

} // namespace

TScopedXdgHome::TScopedXdgHome(const QString &root)
{
    const QList<QPair<const char *, QString>> vars = {
        {"HOME", root + QStringLiteral("/home")},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/home/.config")},
        {"XDG_DATA_HOME", root + QStringLiteral("/home/.local/share")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/home/.cache")},
        {"XDG_CONFIG_DIRS", root + QStringLiteral("/etc/xdg")},
        // The system data folder is seen through "sys-share" without its
        // desktop applications: the MIME database, icons and thumbnailers
        // stay, while the installed programs' associations (which change
        // with whatever packages the machine has) do not leak into fixtures.
        {"XDG_DATA_DIRS", root + QStringLiteral("/usr/share:/usr/local/share:") + SystemShareWithoutApplications()},
    };
    for (const auto &v : vars) {
        QDir().mkpath(v.second.section(u':', 0, 0));
        if (qEnvironmentVariableIsSet(v.first))
            FSaved << qMakePair(QByteArray(v.first), qgetenv(v.first));
        else
            FUnset << QByteArray(v.first);
        qputenv(v.first, v.second.toUtf8());
    }
}

TScopedXdgHome::~TScopedXdgHome()
{
    for (const auto &s : FSaved)
        qputenv(s.first.constData(), s.second);
    for (const auto &u : FUnset)
        qunsetenv(u.constData());
}

TScopedEnv::TScopedEnv(const char *name, const QByteArray &value)
    : FName(name), FOld(qgetenv(name)), FHadOld(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

TScopedEnv::~TScopedEnv()
{
    if (FHadOld)
        qputenv(FName.constData(), FOld);
    else
        qunsetenv(FName.constData());
}

} // namespace testsupport
