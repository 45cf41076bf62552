/*
 * Turns a command line into a process role, in two forms that have to agree. Raw argv is tested by
 * the TLIs...Start functions before a Qt object exists; the viewer, hash and duplicate finder
 * starts have a matching function that replaces this process with a sibling executable, while the
 * elevated operation runs here under a QCoreApplication. TLChooseProcessRole makes the same choice
 * from the token list and adds the title and window flags. The remaining functions read start-up
 * settings from the main ini, falling back to defaults when it cannot be read.
 */
#include "app/TLProcessRoles.h"

#include "app/UHandleNonCMDParams.h"
#include "fileops/trdFileOperations.h"
#include "foundation/uUiThreadPost.h"

#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "viewer/TLListerManager.h"

#include <QCoreApplication>

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <iterator>
#include <memory>

namespace {

bool IsSwitch(const QStringList &tokens, qsizetype at, const char *name)
{
    return at < tokens.size() && tokens[at].compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The folder of the running executable, from the kernel (no Qt object exists yet).
std::string OwnExecutableFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so its result is the only length of the path and is
    // handed to the string constructor below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return {};
    std::string s(path, size_t(n));
    const size_t slash = s.rfind('/');
    // "/opt/t/prog" gives "/opt/t"; "/prog" gives an empty string, to which ExecSibling adds the
    // slash again.
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

} // namespace

TLRoleChoice TLChooseProcessRole(const QStringList &tokens)
{
    // Token 0 is the program, so argCount > 1 means the switch has at least one argument after it.
    // A bare "-TLHash" therefore falls through to the main window, while a bare "-TLViewer" or
    // "-TLDiff" still selects its role.
    const qsizetype argCount = tokens.size() - 1;
    TLRoleChoice c;
    if (IsSwitch(tokens, 1, "-TLViewer") || IsSwitch(tokens, 1, "-TLViewerIPC")) {
        c.Role = TLProcessRole::prViewer;
        c.Title = TLText("TLTitleViewer");
    } else if (IsSwitch(tokens, 1, "-TLDiff")) {
        c.Role = TLProcessRole::prDiff;
        c.Title = TLText("TLTitleDiff");
        c.LoadSettingsFirst = true;
    } else if (argCount > 1 && IsSwitch(tokens, 1, "-TLOperation")) {
        c.Role = TLProcessRole::prOperation;
        c.Title = TLText("TLTitleOperation");
        c.MainFormOnTaskbar = false;
        c.ShowMainForm = false;
    } else if (argCount > 1 && IsSwitch(tokens, 1, "-TLHash")) {
        c.Role = TLProcessRole::prHash;
        c.Title = QStringLiteral("Trovelander Hash Tool");
    } else if (argCount > 1 && IsSwitch(tokens, 1, "-TLDupFinder")) {
        c.Role = TLProcessRole::prDupFinder;
        c.Title = QStringLiteral("Trovelander Duplicates Finder");
    } else {
        c.Role = TLProcessRole::prMainWindow;
        c.Title = QStringLiteral("Trovelander");
    }
    return c;
}

QString TLProcessRoleName(TLProcessRole role)
{
    switch (role) {
    case TLProcessRole::prMainWindow:
        return QStringLiteral("main window");
    case TLProcessRole::prViewer:
        return QStringLiteral("viewer");
    case TLProcessRole::prDiff:
        return QStringLiteral("compare window");
    case TLProcessRole::prOperation:
        return QStringLiteral("elevated file operation");
    case TLProcessRole::prHash:
        return QStringLiteral("hash tool");
    case TLProcessRole::prDupFinder:
        return QStringLiteral("duplicate finder");
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn when a new role has no name here.
    return {};
}

bool TLNeedsSingleInstanceCheck(const QStringList &tokens, bool runOnce)
{
    // "-New" counts only as the first argument, in any case; further back it does not switch the
    // check off.
    return runOnce && !IsSwitch(tokens, 1, "-New");
}

bool TLReadRunOnce(const QString &mainIniPath)
{
    const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(mainIniPath);
    return ini && ini->ReadBool(QStringLiteral("General"), QStringLiteral("RunOnce"), false);
}

uint32_t TLStartupLanguageID(const QString &iniFolder, const QString &mainIniPath)
{
    // Stays in force when the ini cannot be read; the same value is the default for a missing key.
    int32_t id = TLEnglishLanguageID;
    if (const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(mainIniPath))
        id = ini->ReadInteger(QStringLiteral("General"), QStringLiteral("LanguageID"), TLEnglishLanguageID);
    return uint32_t(TLChooseStartupLanguageID(iniFolder, id));
}

bool TLIsViewerStart(int argc, char **argv)
{
    // The tokens leave empty arguments out, so the role's switch is the
    // first argument that is not empty.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] != 0)
            return strcasecmp(argv[i], "-TLViewer") == 0 || strcasecmp(argv[i], "-TLViewerIPC") == 0;
    return false;
}

namespace {

// Whether the first non-empty argument is the switch (without regard to
// case) and a non-empty argument follows it: the tokens leave empty
// arguments out, so this is the choice TLChooseProcessRole makes.
bool IsSwitchWithArgument(int argc, char **argv, const char *name)
{
    // For the arguments "", "-TLHash", "", "a" this stops at index 2 and the second loop finds "a"
    // at 4, so the answer is true; without "a" it is false.
    int i = 1;
    while (i < argc && (!argv[i] || argv[i][0] == 0))
        ++i;
    if (i >= argc || strcasecmp(argv[i], name) != 0)
        return false;
    for (++i; i < argc; ++i)
        if (argv[i] && argv[i][0] != 0)
            return true;
    return false;
}

// Becomes the executable of that name beside this one, with the same
// arguments; returns only when that fails.
int ExecSibling(const char *name, const char *what, char **argv)
{
    const std::string sibling = OwnExecutableFolder() + '/' + name;
    char *const program = const_cast<char *>(sibling.c_str());
    char *const own = argv[0];
    argv[0] = program;
    execv(program, argv);
    // Saved at once, because later library calls may overwrite errno before the message is
    // printed.
    const int error = errno;
    // The caller's array must not keep a pointer into sibling, which is destroyed on return.
    argv[0] = own;
    std::fprintf(stderr, "Trovelander: the %s %s cannot start: %s\n", what, sibling.c_str(), std::strerror(error));
    return 1;
}

} // namespace

int TLExecViewerProcess(char **argv)
{
    return ExecSibling(TLViewerExecutableName, "viewer", argv);
}

bool TLIsDupFinderStart(int argc, char **argv)
{
    return IsSwitchWithArgument(argc, argv, "-TLDupFinder");
}

int TLExecDupFinderProcess(char **argv)
{
    return ExecSibling(TLDupFinderExecutableName, "duplicate finder", argv);
}

bool TLIsHashStart(int argc, char **argv)
{
    return IsSwitchWithArgument(argc, argv, "-TLHash");
}

int TLExecHashProcess(char **argv)
{
    return ExecSibling(TLHashExecutableName, "hash tool", argv);
}

bool TLIsOperationStart(int argc, char **argv)
{
    return IsSwitchWithArgument(argc, argv, "-TLOperation");
}

int TLRunOperationProcess(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Trovelander"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TROVE_VERSION));
    PrepareUiThreadPost();
    // Token 1 is the switch, and 2 and 3 go to the operation. TLIsOperationStart vouches only for
    // token 2; value() yields an empty string for a missing one instead of reading past the end.
    const QStringList tokens = TLArgumentTokens(QCoreApplication::arguments());
    // The skin (argument 4) has nothing to colour here.
    return RunElevatedOperation(tokens.value(2), tokens.value(3),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/Lang"));
}
