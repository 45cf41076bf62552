/*
 * Answers questions about the running system, keeps it awake during playback, and finds, activates
 * or kills windows and processes. System facts come from os-release and uname through one cached
 * TOSInfo, which GlobalWindowsVersionStr fills during static initialisation; the release ordinal
 * is a fixed constant. PreventSleep and AllowSleep share one locked record of the single inhibitor
 * held, so whichever service granted it is the one asked to release it. The process functions read
 * /proc and the user database or send a signal, while window lookup works on this process's own Qt
 * widgets.
 */
#include "foundation/libWindowsOSFunctions.h"

#include "platform/core/TLExceptions.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QMutex>
#include <QWidget>

#include <array>
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

// Indexed by the enumerator's value, so the order must match TWindowsVersion: tWvWin11 is 23 and
// finds "Windows 11". The size follows the last enumerator; a text left out would still compile
// and leave a null pointer at the end.
constexpr std::array<const char *, tWvWinnt + 1> kWindowsVersionTexts = {
    "?",
    "Windows 3.1",
    "Windows 95 OSR 1",
    "Windows 95 OSR 2",
    "Windows 98 OSR 1",
    "Windows 98 OSR 2",
    "Windows Me",
    "Windows 9x",
    "Windows NT 3.5",
    "Windows NT 4",
    "Windows 2000",
    "Windows XP",
    "Windows Server 2003",
    "Windows Server 2003 R2",
    "Windows Vista",
    "Windows Server 2008",
    "Windows Server 2008 R2",
    "Windows Seven",
    "Windows Server 2012",
    "Windows 8",
    "Windows Server 2012 R2",
    "Windows 8.1",
    "Windows 10",
    "Windows 11",
    "Windows NT",
};

// An os-release file is a few hundred bytes; anything past this is not one.
constexpr qint64 kMaxOSReleaseSize = 64 * 1024;

constexpr bool kShowEncryptCompressedColorDefault = true;

// Accepts ASCII letters, digits and underscores, with no digit in front. The 0x80 limit is needed
// because isLetterOrNumber also accepts letters of other scripts.
bool IsOSReleaseKey(QStringView key)
{
    if (key.isEmpty() || key[0].isDigit())
        return false;
    for (QChar c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_')
            return false;
    return true;
}

// The value of one assignment, unquoted the way a shell would read it:
// '...' literally, "..." with \" \\ \$ \` escapes, a backslash elsewhere
// taking the next character as it is.
QString UnquoteOSReleaseValue(QStringView raw)
{
    // Quoting can change in the middle of a value and the pieces are joined: a"b c"'d' gives ab
    // cd. A quote that is never closed simply runs to the end of the line.
    enum
    {
        Plain,
        Single,
        Double
    } quote = Plain;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        switch (quote) {
        case Plain:
            if (c == u'\'')
                quote = Single;
            else if (c == u'"')
                quote = Double;
            else if (c == u'\\') {
                // The increment consumes the escaped character, so an escaped quote does not open
                // a quoted part. A backslash at the very end has nothing to escape and is dropped.
                if (i + 1 < raw.size())
                    out += raw[++i];
            } else
                out += c;
            break;
        case Single:
            if (c == u'\'')
                quote = Plain;
            else
                out += c;
            break;
        case Double:
            // Before any character other than the four escapable ones the backslash is kept: "a\n"
            // yields a, backslash, n, whereas "a\$" yields a$.
            if (c == u'"')
                quote = Plain;
            else if (c == u'\\' && i + 1 < raw.size() && QStringView(u"\"\\$`").contains(raw[i + 1]))
                out += raw[++i];
            else
                out += c;
            break;
        }
    }
    return out;
}

// False means only that the file could not be opened. A readable file without useful lines still
// gives true and leaves info as it was, so the caller does not go on to the next file.
bool ReadOSReleaseFile(const QString &path, TOSInfo &info)
{
    const auto file = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!file)
        return false;
    const QString text = QString::fromUtf8(file->read(kMaxOSReleaseSize));
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Splits at the first equals sign, so a value may contain more of them. Zero means an
        // empty key and -1 no assignment at all; such lines are skipped without giving up on the
        // rest.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || !IsOSReleaseKey(line.left(eq)))
            continue;
        const QStringView key = line.left(eq);
        const QString value = UnquoteOSReleaseValue(line.mid(eq + 1));
        // Keys match case-sensitively, and a key that occurs twice keeps its last value.
        if (key == u"PRETTY_NAME")
            info.PrettyName = value;
        else if (key == u"NAME")
            info.Name = value;
        else if (key == u"ID")
            info.Id = value;
        else if (key == u"VERSION_ID")
            info.VersionId = value;
    }
    return true;
}

} // namespace

QString WindowsVersionText(TWindowsVersion v)
{
    if (v < twvUnknow || v > tWvWinnt)
        return QStringLiteral("?");
    return QString::fromLatin1(kWindowsVersionTexts[size_t(v)]);
}

TOSInfo ReadOSInfo(const QString &osReleasePath)
{
    TOSInfo info;
    // A path given by the caller is the only file tried; if it cannot be opened, the defaults
    // below apply rather than the system's own files.
    if (!osReleasePath.isEmpty())
        ReadOSReleaseFile(osReleasePath, info);
    else if (!ReadOSReleaseFile(QStringLiteral("/etc/os-release"), info))
        ReadOSReleaseFile(QStringLiteral("/usr/lib/os-release"), info);
    // Tested after parsing, so a key assigned an empty value gets the default as well. VersionId
    // has none and may stay empty.
    if (info.PrettyName.isEmpty())
        info.PrettyName = QStringLiteral("Linux");
    if (info.Name.isEmpty())
        info.Name = QStringLiteral("Linux");
    if (info.Id.isEmpty())
        info.Id = QStringLiteral("linux");

    struct utsname u;
    // If uname fails, the three kernel fields stay empty and the os-release part is still
    // returned.
    if (::uname(&u) == 0) {
        info.KernelName = QString::fromUtf8(u.sysname);
        info.KernelRelease = QString::fromUtf8(u.release);
        info.Machine = QString::fromUtf8(u.machine);
    }
    return info;
}

const TOSInfo &GlobalOSInfo()
{
    // A local static is built on the first call, which makes it usable from the initialiser of
    // GlobalWindowsVersionStr further down.
    static const TOSInfo info = ReadOSInfo();
    return info;
}

// Constant-initialised, so they hold their values even for code that runs in
// another unit's static initialisation.
constinit TWindowsVersion GlobalWindowsVersion = tWvWinnt;
constinit bool Win32PlatformIsUnicode = true;
constinit bool GlobalShowEncryptCompressedColor = kShowEncryptCompressedColorDefault;
constinit bool IsRunning32On64 = false;
// Set before main(); WindowsVersionStr never writes it again, so readers in
// other threads never race with a writer.
QString GlobalWindowsVersionStr = GlobalOSInfo().PrettyName;

TWindowsVersion WindowsVersion()
{
    return GlobalWindowsVersion;
}

QString WindowsVersionStr()
{
    // Goes to the cached record instead of the global string, so it also works before that global
    // has been initialised.
    return GlobalOSInfo().PrettyName;
}

bool ShowEncryptCompressedColor()
{
    return kShowEncryptCompressedColorDefault;
}

bool Running32On64Fct()
{
    return false;
}

void *Wow64RedirectDisable()
{
    return nullptr;
}

void Wow64RedirectRevert(void *token)
{
    // Nothing is ever switched off, so there is never anything to give back;
    // a token from elsewhere is the only way to get here with one.
    if (!IsRunning32On64 || !token)
        return;
    throw Exception(QStringLiteral("Can not revert 64 Bit Redirection, recommend restarting application"));
}

QString GetUserSID()
{
    return QString::number(::getuid());
}

// ---------------------------------------------------------------------------
// Sleep inhibition

namespace {

// A missing or hung service must not freeze the caller (often the UI thread).
constexpr int kDBusTimeoutMs = 1000;

// Lock guards all the other fields. ByScreenSaver has a meaning only while Held is true, and it
// tells whether Cookie or LogindFd is what must be given back.
struct TSleepInhibition
{
    QMutex Lock;
    bool Held = false;
    bool ByScreenSaver = false;
    uint Cookie = 0;
    // logind keeps the inhibitor while this descriptor stays open.
    QDBusUnixFileDescriptor LogindFd;
};

TSleepInhibition &SleepInhibition()
{
    static TSleepInhibition s;
    return s;
}

QString InhibitorWho()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Trovelander") : name;
}

QString InhibitorWhy()
{
    return QStringLiteral("Playing media");
}

// Serves as both the bus name and the interface name in the calls below.
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

bool ScreenSaverInhibit(uint &cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    call << InhibitorWho() << InhibitorWhy();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    // The reply must be exactly one unsigned integer. Without the type check, toUInt could turn an
    // unexpected answer into 0 and pass it off as a cookie.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().at(0).metaType().id() != QMetaType::UInt)
        return false;
    cookie = reply.arguments().at(0).toUInt();
    return true;
}

bool ScreenSaverUnInhibit(uint cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    return bus.call(call, QDBus::Block, kDBusTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool LogindInhibit(QDBusUnixFileDescriptor &fd)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // "block" holds off idle and sleep until the descriptor is closed; logind's "delay" mode would
    // only postpone sleep briefly.
    call << QStringLiteral("idle:sleep") << InhibitorWho() << InhibitorWhy() << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    const QVariant v = reply.arguments().at(0);
    if (v.metaType() != QMetaType::fromType<QDBusUnixFileDescriptor>())
        return false;
    const QDBusUnixFileDescriptor received = v.value<QDBusUnixFileDescriptor>();
    if (!received.isValid())
        return false;
    // Assigned only after every check has passed, so a failed call leaves the caller's descriptor
    // untouched.
    fd = received;
    return true;
}

} // namespace

bool PreventSleep()
{
    // The bus connections need the application object.
    if (!QCoreApplication::instance())
        return false;
    TSleepInhibition &s = SleepInhibition();
    // Held across the bus calls, so two threads cannot each take an inhibitor. A second caller may
    // therefore wait for both calls to time out, about two seconds at 1000 ms each.
    QMutexLocker locker(&s.Lock);
    if (s.Held)
        return true;
    if (ScreenSaverInhibit(s.Cookie)) {
        s.Held = true;
        s.ByScreenSaver = true;
        return true;
    }
    if (LogindInhibit(s.LogindFd)) {
        s.Held = true;
        s.ByScreenSaver = false;
        return true;
    }
    return false;
}

bool AllowSleep()
{
    TSleepInhibition &s = SleepInhibition();
    QMutexLocker locker(&s.Lock);
    if (!s.Held)
        return false;
    // Cleared before the release is attempted, so a failed UnInhibit does not stop the next
    // PreventSleep from asking anew. Calls are not counted: one AllowSleep ends the inhibition
    // however often PreventSleep was called.
    s.Held = false;
    if (s.ByScreenSaver)
        return QCoreApplication::instance() && ScreenSaverUnInhibit(s.Cookie);
    s.LogindFd = QDBusUnixFileDescriptor(); // closing our copy ends the inhibitor
    return true;
}

// ---------------------------------------------------------------------------
// Windows

void FlashTitleBarEx(QWidget *window, int repeatCount)
{
    // A count of zero must not reach alert(), where a duration of 0 means until the window becomes
    // active. The cast also rules out a program running without widgets.
    if (!window || repeatCount <= 0 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    constexpr int kFlashPeriodMs = 100;
    QApplication::alert(window->window(), repeatCount * kFlashPeriodMs);
}

QWidget *GetTopLevelWindow(QWidget *window)
{
    if (!window || !window->parentWidget())
        return nullptr;
    // Climbs past windows that have a parent, such as an owned dialog, where QWidget::window()
    // would stop at the dialog itself.
    QWidget *w = window;
    while (w->parentWidget())
        w = w->parentWidget();
    return w;
}

bool SetForegroundWindowAdvanced(QWidget *window)
{
    if (!window)
        return false;
    if (window->isMinimized())
        // Clearing only the minimised state brings a maximised window back
        // maximised, as restoring it from the task bar would.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window->isVisible();
}

// ---------------------------------------------------------------------------
// Processes

QString GetExePathFromPID(pid_t processId)
{
    if (processId <= 0)
        return {};
    // Cleared first so that an empty result with errno still 0 can be told from a real error, and
    // copied right after the call because later calls may overwrite it.
    errno = 0;
    const QString path = NativeReadLink(QStringLiteral("/proc/%1/exe").arg(processId));
    const int error = errno;
    if (!path.isEmpty())
        return path;
    // Gone, a zombie, or a kernel thread without an executable.
    if (error == 0 || error == ENOENT || error == ESRCH)
        return {};
    EOSError::Raise(error);
}

QString GetUserFromPID(pid_t processId)
{
    if (processId <= 0)
        return {};
    WIN32_FIND_DATAW fd;
    // The owner of the /proc directory stands for the owner of the process.
    if (!NativeFindFirst(QStringLiteral("/proc/%1").arg(processId), fd))
        return {};
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(uid_t(fd.Uid), &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles while the entry does not fit: 16384 bytes reach 1 MiB after six
        // rounds, and a further ERANGE then ends in an empty result.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown uid is not an error for getpwuid_r: it returns 0 and leaves found null.
        if (rc != 0 || !found || !found->pw_name)
            return {};
        // pw_name points into buffer, so the name has to be copied into the QString before
        // returning.
        return QString::fromLocal8Bit(found->pw_name);
    }
}

namespace {

bool IsMainWindowCandidate(QWidget *w)
{
    // A dialog owned by another widget has a parent and is passed over, which leaves its owner to
    // be found.
    if (!w || !w->isWindow() || w->parentWidget() || !w->isVisible())
        return false;
    // Tool tips and pop-up menus are transient, never a process's main window.
    const Qt::WindowType type = w->windowType();
    return type != Qt::ToolTip && type != Qt::Popup && type != Qt::Desktop;
}

} // namespace

QWidget *GetMainHandleOfPID(pid_t processId)
{
    if (processId != ::getpid() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    // The active window first: of several candidates it is the one the user
    // works in.
    if (QWidget *active = QApplication::activeWindow(); IsMainWindowCandidate(active))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (IsMainWindowCandidate(w))
            return w;
    return nullptr;
}

bool BringProcessToFront(pid_t processId)
{
    QWidget *w = GetMainHandleOfPID(processId);
    // For another process the lookup gives nullptr, so the answer is false and nothing is raised.
    return w && SetForegroundWindowAdvanced(w);
}

bool TerminateProcessByID(pid_t processId)
{
    // kill() reads 0 as "my process group" and -1 as "every process I may
    // signal"; neither is a process id.
    if (processId <= 0)
        return false;
    // True means the signal was sent, not that the process has already gone. SIGKILL cannot be
    // caught, so the target gets no chance to save or clean up.
    if (::kill(processId, SIGKILL) == 0)
        return true;
    if (errno == ESRCH || errno == EPERM)
        return false;
    EOSError::RaiseLastOSError();
}
