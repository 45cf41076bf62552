// Process start-up: the role a process takes from its first argument, the
// rule that decides whether a main-window start asks a running instance
// first, and the language the installer hands over once.
//
// One executable serves every role; the main window starts the tools as
// further processes of the same program with these switches, so they are an
// external interface and must not change.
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

// The installer's language names, compared exactly (case included); 0 for
// any other name.
uint32_t TLInstallerLanguageID(const QString &languageName);

// Reads [General] "LanguageName" of the installer's hand-over file and
// deletes the file (a failed deletion is ignored), so the choice applies to
// one start only. 0 when the file, the key or the name is missing.
uint32_t TLReadInstallerLanguage(const QString &installerIniPath);

// The hand-over file's path: "Installer.ini" in the ini folder.
QString TLInstallerIniPath(const QString &iniFolder);

// The language of this start: the installer's choice when there is one
// (taken as it is), else the main ini's [General] "LanguageID" (default
// 1033, 0 -> 1033). A negative id names no language: it reads as 0, which
// the language layer serves with the built-in texts. Reads the main ini
// directly, not the settings store.
uint32_t TLStartupLanguageID(const QString &iniFolder, const QString &mainIniPath);
