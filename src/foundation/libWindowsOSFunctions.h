// Facts about the running system and a few process and window services.
// The program's feature switches compare TWindowsVersion ordinals; on Linux
// the detected release is fixed to the newest member, so every "this release
// or later" branch takes the modern path. The readable system name comes from
// /etc/os-release.
#pragma once

#include <QString>
#include <cstdint>
#include <sys/types.h>

class QWidget;

enum TWindowsVersion : int
{
    twvUnknow,
    twvWin31,
    twvWin951,
    twvWin952,
    tWvWin981,
    tWvWin982,
    tWvWinme,
    tWvWin9x,
    tWvWinnt35,
    tWvWinnt4,
    tWvWin2k,
    tWvWinxp,
    tWvWinServer2003,
    tWvWinServer2003R2,
    tWvWinVista,
    tWvWinServer2008,
    tWvWinServer2008R2,
    tWvWinSeven,
    tWvWinServer2012,
    tWvWin8,
    tWvWinServer2012R2,
    tWvWin81,
    tWvWin10,
    tWvWin11,
    tWvWinnt
};

// The text of each member ("Windows 11" ...), as the table of releases names
// them; "?" for a value outside the enumeration.
QString WindowsVersionText(TWindowsVersion v);

// What the About box and diagnostics show about the running system.
struct TOSInfo
{
    QString PrettyName; // os-release PRETTY_NAME, "Debian GNU/Linux 12 (bookworm)"
    QString Name;       // NAME
    QString Id;         // ID
    QString VersionId;  // VERSION_ID
    QString KernelName; // uname sysname
    QString KernelRelease;
    QString Machine;
};
// Reads an os-release file and uname. Without a path: /etc/os-release, else
// /usr/lib/os-release. Missing fields take the os-release defaults ("Linux",
// "Linux", "linux"), so PrettyName is never empty.
TOSInfo ReadOSInfo(const QString &osReleasePath = QString());

// Process-wide facts, set once before main() runs and never written after;
// every thread may read them.
extern TWindowsVersion GlobalWindowsVersion; // always tWvWinnt
extern QString GlobalWindowsVersionStr;      // the os-release PRETTY_NAME
extern bool Win32PlatformIsUnicode;          // true
extern bool GlobalShowEncryptCompressedColor;
extern bool IsRunning32On64; // false
// The running system, read once on first use (thread-safe).
const TOSInfo &GlobalOSInfo();

TWindowsVersion WindowsVersion();
QString WindowsVersionStr();
// Whether encrypted and compressed files show in their own colour: true until
// the setting exists.
bool ShowEncryptCompressedColor();
bool Running32On64Fct();
// There is no file-system redirection on Linux: Disable answers nullptr and
// Revert has nothing to give back.
void *Wow64RedirectDisable();
void Wow64RedirectRevert(void *token);
// A per-user key: the decimal uid.
QString GetUserSID();

// Keeps the system and the display awake while media plays: the desktop's
// screen-saver inhibitor on the session bus, else a logind "idle:sleep"
// inhibitor on the system bus. Repeated calls hold one inhibitor; AllowSleep
// gives it back. Both answer false when no bus or service is reachable.
bool PreventSleep();
bool AllowSleep();
void FlashTitleBarEx(QWidget *window, int repeatCount);
// The outermost ancestor; nullptr when the widget has no parent.
QWidget *GetTopLevelWindow(QWidget *window);
// Restores a minimised window (to maximised when it was), shows, raises and
// activates it; whether it is visible. The window system may still refuse to
// move the focus (Wayland).
bool SetForegroundWindowAdvanced(QWidget *window);

// The executable of a process; empty when the process does not exist or has
// none (kernel threads, zombies). Raises EOSError when it exists but may not
// be inspected.
QString GetExePathFromPID(pid_t processId);
// The user name owning a process; empty on any failure.
QString GetUserFromPID(pid_t processId);
// Windows are only known for this process (user-interface thread only):
// other processes have no main window here.
QWidget *GetMainHandleOfPID(pid_t processId);
bool BringProcessToFront(pid_t processId);
// Kills a process (SIGKILL). False when it does not exist or may not be
// signalled, and always for ids <= 0, which name process groups.
bool TerminateProcessByID(pid_t processId);
