// Process start-up: the role a process takes from its first argument, the
// rule that decides whether a main-window start asks a running instance
// first, and the language the installer hands over once.
//
// The main window starts the tools as further processes of the program with
// these switches, so they are an external interface and must not change. The
// viewer roles, the hash tool and the duplicate finder run in executables of
// their own beside the main one, which passes such a start on to them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

enum class TLProcessRole
{
    prMainWindow,
    prViewer,
    prDiff,
    prOperation,
    prHash,
    prDupFinder,
};

struct TLRoleChoice
{
    TLProcessRole Role = TLProcessRole::prMainWindow;
    // The application title (localised for the roles that have a constant).
    QString Title;
    // Settings must be loaded before the role's form is created.
    bool LoadSettingsFirst = false;
    // The form owns the taskbar entry; the elevated operation keeps its form
    // hidden and leaves the taskbar alone.
    bool MainFormOnTaskbar = true;
    bool ShowMainForm = true;
};

// The role of a process from its tokens (entry 0 the program, then the
// arguments as TLArgumentTokens gives them). Switches compare without regard
// to case; the operation, hash and duplicate-finder switches need at least
// one more argument, else the process is a main window.
TLRoleChoice TLChooseProcessRole(const QStringList &tokens);

// A short, stable name of a role for messages ("viewer", "hash tool", ...).
QString TLProcessRoleName(TLProcessRole role);

// Whether a main-window start must ask the single-instance guard first:
// only with "RunOnce" on, and never when argument 1 is "-New" (a "-New"
// anywhere else does not count).
bool TLNeedsSingleInstanceCheck(const QStringList &tokens, bool runOnce);
// [General] "RunOnce" of the main ini, read directly (default false).
bool TLReadRunOnce(const QString &mainIniPath);

// The language of this start: the installer's one-time choice when there is
// one, else the main ini's [General] "LanguageID" (default 1033; 0 or a
// negative id -> 1033). Reads the main ini directly, not the settings store.
uint32_t TLStartupLanguageID(const QString &iniFolder, const QString &mainIniPath);

// Whether a start's first (non-empty) argument asks for a viewer role
// ("-TLViewer" or "-TLViewerIPC", compared without regard to case).
bool TLIsViewerStart(int argc, char **argv);
// Replaces this process with the viewer executable beside it, handing over
// the same arguments. Returns only when that fails: after a message on
// standard error, with the exit code to end with.
int TLExecViewerProcess(char **argv);

// Whether a start asks for the elevated file operation: "-TLOperation"
// (without regard to case) as the first non-empty argument with at least one
// non-empty argument after it, as TLChooseProcessRole decides.
bool TLIsOperationStart(int argc, char **argv);
// The elevated file operation: "-TLOperation", the command file, the socket
// of the instance that asked for it (in place of its window handle) and the
// skin name. It runs without any window (as root, a graphical program would
// be a needless risk, and pkexec gives it no display): no GUI application
// object is made. Answers the exit code.
int TLRunOperationProcess(int argc, char **argv);

// The duplicate finder's executable, built beside the program: only it maps
// the working database's library.
inline constexpr char TLDupFinderExecutableName[] = "trovelander-dupfinder";
// Whether a start asks for the duplicate finder: "-TLDupFinder" (without
// regard to case) as the first non-empty argument, with a non-empty argument
// after it, as TLChooseProcessRole decides.
bool TLIsDupFinderStart(int argc, char **argv);
// Replaces this process with the duplicate finder's executable, as
// TLExecViewerProcess does for the viewer.
int TLExecDupFinderProcess(char **argv);

// The hash tool's executable, built beside the program: the hash window
// needs none of the libraries the main window's panes draw with.
inline constexpr char TLHashExecutableName[] = "trovelander-hash";
// Whether a start asks for the hash tool: "-TLHash" (without regard to case)
// as the first non-empty argument, with a non-empty argument after it, as
// TLChooseProcessRole decides.
bool TLIsHashStart(int argc, char **argv);
// Replaces this process with the hash tool's executable, as
// TLExecViewerProcess does for the viewer.
int TLExecHashProcess(char **argv);
