#include "foundation/libShellExecute.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/xdg/TLXdg.h"
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

TShowErrMessageHook &ErrHook()
{
    static TShowErrMessageHook hook;
    return hook;
}

TShellVerbHandler &VerbHandler()
{
    static TShellVerbHandler handler;
    return handler;
}

bool HasDesktopSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

// A regular file that is a program: the x bit alone is not enough, since
// documents copied from other file systems often carry it. Binaries are
// told by their content, scripts by their "#!" line (what the kernel needs
// to run them).
bool IsRunnableProgram(const QString &path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode) || !(st.st_mode & 0111))
        return false;
    auto file = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!file) {
        // Execute-only binaries cannot be read but still run; a start that
        // fails reports itself.
        return errno == EACCES;
    }
    const QByteArray head = file->read(4096);
    if (head.startsWith("#!"))
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForData(head);
    for (const char *name : {"application/x-executable", "application/x-pie-executable", "application/x-sharedlib"})
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

QString ParentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The failure code of a path that cannot be started: missing file, missing
// folder on the way, or no right to look.
int ErrorForMissing(const QString &path)
{
    struct stat st;
    if (::stat(ToNativePath(path).constData(), &st) == 0)
        return 0;
    const int err = errno;
    if (err == EACCES || err == EPERM)
        return 5;
    if (err == ENOTDIR)
        return 3;
    if (err == ENOMEM)
        return 8;
    return NativeDirectoryExists(ParentOf(path)) ? 2 : 3;
}

// Starts a program that outlives us, with its arguments as native bytes:
// QProcess would re-encode names that are not UTF-8 and so hand the program
// a file that does not exist. The grandchild is adopted by init, so nothing
// is left to reap; the working folder is set in the child only. Answers 0,
// or the errno of the failed start.
int SpawnDetached(const QString &program, const QStringList &args, const QString &workDir)
{
    // A relative name would be looked up in the child's working folder.
    if (!program.startsWith(u'/'))
        return ENOENT;
    // Everything the child touches is made before fork: after it, only
    // async-signal-safe calls are allowed in a threaded process.
    const TNativeArgv argv(program, args);
    const QByteArray dir = ToNativePath(workDir);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return err;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::setsid();
            if (dir.isEmpty() || ::chdir(dir.constData()) == 0)
                ::execv(argv.Program(), argv.Argv());
            const int err = errno;
            [[maybe_unused]] const ssize_t w = ::write(pipeFds[1], &err, sizeof err);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int err = errno;
            [[maybe_unused]] const ssize_t w = ::write(pipeFds[1], &err, sizeof err);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on exec: no bytes means the program runs.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(pipeFds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    return n == ssize_t(sizeof err) ? (err ? err : ENOEXEC) : 0;
}

int StartDetached(const QString &program, const QStringList &args, const QString &workDir)
{
    const int err = SpawnDetached(program, args, workDir);
    if (err == 0)
        return SE_START_OK;
    if (err == ENOMEM)
        return 8;
    const QByteArray native = ToNativePath(program);
    if (::access(native.constData(), F_OK) != 0) {
        const int missing = ErrorForMissing(program);
        return missing ? missing : 2;
    }
    if (err == EACCES || err == EPERM || ::access(native.constData(), X_OK) != 0)
        return 5;
    // Started but refused by the system (no interpreter, wrong format, a
    // working folder that is gone): the start failed all the same, say so
    // rather than stay silent.
    return 31;
}

int StartDesktopEntry(const TXdgDesktopEntry &entry, const QStringList &filePaths, const QString &workDir);

int OpenDocument(const QString &path, bool isDir)
{
    const QString mime = isDir ? QStringLiteral("inode/directory")
                               : XdgMimeTypeForFileName(path.mid(path.lastIndexOf(u'/') + 1));
    const QString id = XdgDefaultApplicationId(mime);
    if (id.isEmpty())
        return 31;
    TXdgDesktopEntry entry;
    if (!XdgReadDesktopEntry(XdgFindDesktopFile(id), entry))
        return 31;
    return StartDesktopEntry(entry, {path}, isDir ? path : ParentOf(path));
}

} // namespace

void SetShowErrMessageHook(TShowErrMessageHook hook)
{
    ErrHook() = std::move(hook);
}

QString ShellExecuteErrorText(int code)
{
    switch (code) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Out of memory");
    case 26: return QStringLiteral("A sharing violation occured");
    case 27: return QStringLiteral("File association information not complete");
    case 28: return QStringLiteral("DDE operation timed out");
    case 29: return QStringLiteral("DDE operation failed");
    case 30: return QStringLiteral("DDE operation busy");
    case 31: return QStringLiteral("File association not available");
    case 32: return QStringLiteral("Dynamic-link library not found");
    default: return {};
    }
}

void ShowErrMessage(QWidget *owner, const QString &text)
{
    if (ErrHook())
        ErrHook()(owner, QStringLiteral("Error"), text);
}

void ShellExecuteResult(QWidget *owner, int code)
{
    ShellExecuteResult(owner, code, QString());
}

void ShellExecuteResult(QWidget *owner, int code, const QString &subject)
{
    const QString text = ShellExecuteErrorText(code);
    if (!text.isEmpty())
        ShowErrMessage(owner, subject.isEmpty() ? text : text + QStringLiteral("\r\n") + subject);
}

int ReportMissingFile(QWidget *owner, const QString &path)
{
    const int missing = ErrorForMissing(path);
    const int code = missing ? missing : 2;
    ShellExecuteResult(owner, code, path);
    return code;
}

namespace {

// A URL opens with the application registered for its scheme.
int OpenUrl(const QString &url, const QString &workDir)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme.isEmpty())
        return 31;
    TXdgDesktopEntry entry;
    if (!XdgReadDesktopEntry(XdgFindDesktopFile(XdgDefaultApplicationId(QStringLiteral("x-scheme-handler/") + scheme)),
                             entry))
        return 31;
    return StartDesktopEntry(entry, {url}, workDir);
}

int StartFile(const QString &filePath, const QString &parameters, bool followLinkEntry)
{
    struct stat st;
    // Nothing changes the current folder, so a relative name has nothing to
    // resolve against.
    if (filePath.isEmpty() || !filePath.startsWith(u'/'))
        return 2;
    if (::stat(ToNativePath(filePath).constData(), &st) != 0)
        return ErrorForMissing(filePath);
    if (S_ISDIR(st.st_mode))
        return OpenDocument(filePath, true);
    if (IsRunnableProgram(filePath, st)) {
        const QString params = parameters.trimmed();
        return StartDetached(filePath, params.isEmpty() ? QStringList() : QProcess::splitCommand(params),
                             ParentOf(filePath));
    }
    // Running a shortcut runs what it points at. A link entry is followed
    // once (a link to a link entry opens as a document: no loops); an
    // application entry starts only when marked executable, the trust mark
    // desktops ask of launchers that were not installed.
    TXdgDesktopEntry entry;
    if (S_ISREG(st.st_mode) && HasDesktopSuffix(filePath) && XdgReadDesktopEntry(filePath, entry)) {
        if (entry.Type == QLatin1String("Link") && followLinkEntry) {
            const QString target = GetLinkTarget(filePath);
            if (target.startsWith(u'/'))
                return StartFile(target, QString(), false);
            if (!target.isEmpty())
                return OpenUrl(target, ParentOf(filePath));
        } else if (entry.Type == QLatin1String("Application") && (st.st_mode & 0111)) {
            return StartDesktopEntry(entry, {}, ParentOf(filePath));
        }
    }
    return OpenDocument(filePath, false);
}

} // namespace

int ExecuteFile(QWidget *owner, const QString &filePath, const QString &parameters, int showCmd)
{
    Q_UNUSED(showCmd);
    const int rc = StartFile(filePath, parameters, true);
    ShellExecuteResult(owner, rc);
    return rc;
}

int ExecuteProgram(const QString &program, const QStringList &arguments, const QString &workDir)
{
    if (program.isEmpty())
        return 2;
    QString path = program;
    if (!path.contains(u'/')) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return 2;
    } else if (!path.startsWith(u'/')) {
        // Nothing changes the current folder: a relative path means nothing here.
        return 2;
    }
    return StartDetached(path, arguments, workDir);
}

int ExecuteFromPIDL(QWidget *owner, PCItemIDList absolutePidl, const QString &verb, int showCmd)
{
    Q_UNUSED(showCmd);
    if (!absolutePidl)
        return 0;
    const bool open = verb.isEmpty() || verb == QLatin1String("open");
    if (open && IsFileSystem(absolutePidl)) {
        // Folders open with their default application too; a vanished item
        // reports its missing file or folder.
        return ExecuteFile(owner, GetPathNameFromAbsoluteID(absolutePidl), QString(), SW_SHOWNORMAL);
    }
    if (!VerbHandler())
        return 0;
    return VerbHandler()(owner, absolutePidl, verb.isEmpty() ? QStringLiteral("open") : verb) ? 1 : 0;
}

int PosParamInCmd(const QString &command)
{
    const qsizetype len = command.size();
    if (len < 5)
        return 261;
    for (qsizetype pos = 5; pos <= len; ++pos) {
        if (command[pos - 1] != u' ')
            continue;
        const QString ext = command.mid(pos - 5, 4).toUpper();
        if (ext == QLatin1String(".EXE") || ext == QLatin1String(".DLL"))
            return pos == len ? int(len + 1) : int(pos);
    }
    return int(len + 1);
}

QStringList ExpandDesktopExec(const TXdgDesktopEntry &entry, const QString &filePath)
{
    return ExpandDesktopExec(entry, filePath.isEmpty() ? QStringList() : QStringList{filePath});
}

QStringList ExpandDesktopExec(const TXdgDesktopEntry &entry, const QStringList &filePaths)
{
    QStringList out;
    const QStringList words = XdgSplitExec(XdgUnescapeValue(entry.Exec));
    for (const QString &w : words) {
        // Codes standing alone may become zero, one or many arguments.
        if (w == QLatin1String("%i")) {
            if (!entry.Icon.isEmpty())
                out << QStringLiteral("--icon") << entry.Icon;
            continue;
        }
        if (w == QLatin1String("%F") || w == QLatin1String("%U")) {
            out << filePaths;
            continue;
        }
        if (w == QLatin1String("%f") || w == QLatin1String("%u")) {
            if (!filePaths.isEmpty())
                out << filePaths.first();
            continue;
        }
        QString arg;
        bool onlyCodes = true;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (w[i] != u'%' || i + 1 >= w.size()) {
                arg += w[i];
                onlyCodes = false;
                continue;
            }
            const QChar c = w[++i];
            if (c == u'f' || c == u'F' || c == u'u' || c == u'U') {
                // Inside a word a list code can only stand for one file.
                arg += filePaths.value(0);
                onlyCodes = false;
            } else if (c == u'c') {
                arg += entry.Name;
                onlyCodes = false;
            } else if (c == u'k') {
                arg += entry.FilePath;
                onlyCodes = false;
            } else if (c == u'%') {
                arg += u'%';
                onlyCodes = false;
            }
            // Deprecated and unknown codes are dropped.
        }
        if (!onlyCodes || !arg.isEmpty())
            out << arg;
    }
    return out;
}

namespace {

bool DesktopExecTakesManyFiles(const TXdgDesktopEntry &entry)
{
    const QStringList words = XdgSplitExec(XdgUnescapeValue(entry.Exec));
    return words.contains(QLatin1String("%F")) || words.contains(QLatin1String("%U"));
}

int StartDesktopEntry(const TXdgDesktopEntry &entry, const QStringList &filePaths, const QString &workDir)
{
    const QString program = XdgExecProgramPath(entry.Exec);
    if (program.isEmpty())
        return 31;
    // An entry that takes single files starts once per file.
    QList<QStringList> runs;
    if (filePaths.size() > 1 && !DesktopExecTakesManyFiles(entry)) {
        for (const QString &f : filePaths)
            runs << QStringList{f};
    } else {
        runs << filePaths;
    }
    int rc = SE_START_OK;
    for (const QStringList &files : runs) {
        QStringList args = ExpandDesktopExec(entry, files);
        if (args.isEmpty())
            return 27;
        args.removeFirst();
        rc = StartDetached(program, args, workDir);
        if (rc != SE_START_OK)
            return rc == 2 || rc == 3 ? 31 : rc;
    }
    return rc;
}

} // namespace

int ExecuteDesktopEntry(QWidget *owner, const QString &desktopFile, const QStringList &filePaths,
                        const QString &workDir)
{
    TXdgDesktopEntry entry;
    if (!XdgReadDesktopEntry(desktopFile, entry) || entry.Exec.isEmpty()) {
        ShellExecuteResult(owner, 31, desktopFile);
        return 31;
    }
    const int rc = StartDesktopEntry(entry, filePaths,
                                     workDir.isEmpty() && !filePaths.isEmpty() ? ParentOf(filePaths.first()) : workDir);
    // "File association not available" alone leaves the user guessing which
    // program is missing: the one the entry names is told.
    if (rc != SE_START_OK)
        ShellExecuteResult(owner, rc, DesktopEntryProgramName(desktopFile));
    return rc;
}

QString DesktopEntryProgramName(const QString &desktopFile)
{
    TXdgDesktopEntry entry;
    if (!XdgReadDesktopEntry(desktopFile, entry) || entry.Exec.isEmpty())
        return desktopFile;
    const QString program = XdgExecProgramPath(entry.Exec);
    return program.isEmpty() ? XdgSplitExec(XdgUnescapeValue(entry.Exec)).value(0) : program;
}

void SetShellVerbHandler(TShellVerbHandler handler)
{
    VerbHandler() = std::move(handler);
}

bool DropHandlerExecute(const QStringList &droppedPaths, const TShellFolderPtr &folder, PCItemIDList relative,
                        uint32_t &effect)
{
    const QString receiver = folder && relative ? GetDisplayName(folder, relative, SHGDN_FORPARSING) : QString();
    struct stat st;
    if (!receiver.startsWith(u'/') || ::stat(ToNativePath(receiver).constData(), &st) != 0) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    const bool program = IsRunnableProgram(receiver, st);
    TXdgDesktopEntry entry;
    const bool application = !program && S_ISREG(st.st_mode) && HasDesktopSuffix(receiver) &&
                             XdgReadDesktopEntry(receiver, entry) && entry.Type == QLatin1String("Application");
    if (!program && !application) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    // The item takes drops; a drop that carries nothing is left, not run.
    if (effect == DROPEFFECT_NONE || droppedPaths.isEmpty())
        return true;
    int rc;
    if (program) {
        rc = StartDetached(receiver, droppedPaths, ParentOf(receiver));
        ShellExecuteResult(nullptr, rc);
    } else {
        rc = ExecuteDesktopEntry(nullptr, receiver, droppedPaths);
    }
    if (rc != SE_START_OK) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    return true;
}
