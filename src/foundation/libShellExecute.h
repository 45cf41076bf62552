// Starting programs and documents. An executable file runs directly; any
// other file opens with the default desktop application of its MIME type.
// File names always travel as separate arguments, never through a shell.
#pragma once

#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
struct TXdgDesktopEntry;

// Show commands callers pass on; a started program decides its own window.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// Answer of a start that worked; codes up to 32 are failures.
constexpr int SE_START_OK = 42;

// The foundation cannot show boxes itself: the program installs the shower
// (a message box with the main instruction, the text, OK and the error icon).
// Without one, errors are not shown.
using TShowErrMessageHook =
    std::function<void(QWidget *owner, const QString &mainInstruction, const QString &text)>;
void SetShowErrMessageHook(TShowErrMessageHook hook);

// The text shown for a failed start code; empty for codes that show nothing.
QString ShellExecuteErrorText(int code);
void ShowErrMessage(QWidget *owner, const QString &text);
void ShellExecuteResult(QWidget *owner, int code);
// The same text with what the start was about (the program or file missing
// or refused) on a line of its own, when subject is not empty.
void ShellExecuteResult(QWidget *owner, int code, const QString &subject);
// Shows the error of a path that cannot be started because it is not there
// (or a folder on its way is not, or may not be looked into), naming it;
// answers the code shown.
int ReportMissingFile(QWidget *owner, const QString &path);

// Starts the file and shows the error of a failed start. Programs (binaries
// by their content, scripts by their "#!" line, with the x bit) run directly;
// any other file, also one that merely has the x bit, opens with its default
// application. A shortcut runs its target: a desktop entry of type Link
// opens its path, or its URL with the scheme's application; one of type
// Application starts when it has the x bit (the desktops' trust mark for
// launchers), otherwise it opens as a document. Parameters are only passed
// to programs (split like a command line, no shell involved).
// Answers the start code (SE_START_OK, or the error code shown).
int ExecuteFile(QWidget *owner, const QString &filePath, const QString &parameters, int showCmd);
// Starts a program with its arguments as they are (one argument each, no
// shell) in the working folder given; a bare program name is looked up in
// PATH. Shows nothing: answers the start code (SE_START_OK, 2 when the
// program is not found, other codes up to 32 for other failures).
int ExecuteProgram(const QString &program, const QStringList &arguments, const QString &workDir);
// "open" or no verb on a file-system item starts it as ExecuteFile does and
// answers its start code. Every other verb ("properties", "delete" ...; the
// handler compares without regard to case), and "open" on a virtual item,
// goes to the verb handler (an empty verb reaches it as "open"): 1 when the
// handler carried it out, 0 when it did not or none is installed.
int ExecuteFromPIDL(QWidget *owner, PCItemIDList absolutePidl, const QString &verb, int showCmd);

// The 1-based position of the blank ending the program part of a
// Windows-style command text ("C:\App.exe /x").
int PosParamInCmd(const QString &command);

// The argument list of a desktop entry's Exec value for one file: field codes
// expanded, the program first.
QStringList ExpandDesktopExec(const TXdgDesktopEntry &entry, const QString &filePath);
// The same for several files: %F and %U take them all, %f and %u the first
// (callers start one process per file when the entry takes single files only).
QStringList ExpandDesktopExec(const TXdgDesktopEntry &entry, const QStringList &filePaths);

// Starts a desktop application with files (one process per file when its
// Exec takes single files only) and shows the error of a failed start,
// naming the entry's program (the entry itself when it cannot be read).
// workDir empty: the first file's folder. Answers the start code.
int ExecuteDesktopEntry(QWidget *owner, const QString &desktopFile, const QStringList &filePaths,
                        const QString &workDir = QString());
// What a failed start of a desktop entry names: the program of its Exec, as
// a full path when it is found, else as written; the entry itself when it
// cannot be read.
QString DesktopEntryProgramName(const QString &desktopFile);

// Verbs other than "open" on an item-ID list ("properties", "delete" ...) go
// to the context-menu provider, which the shell UI layer installs here.
using TShellVerbHandler = std::function<bool(QWidget *owner, PCItemIDList absolutePidl, const QString &verb)>;
void SetShellVerbHandler(TShellVerbHandler handler);

// A drop of files onto an item that is not a folder: a program (as
// ExecuteFile tells them) starts in its own folder with the dropped paths as
// arguments; a desktop entry of type Application starts as
// ExecuteDesktopEntry does. effect is the drop effect asked (left as it is
// when the item takes the drop, set to 0 otherwise). False when the item has
// no drop handler or the start failed (its error is shown); True without a
// start when effect is 0 or nothing was dropped.
bool DropHandlerExecute(const QStringList &droppedPaths, const TShellFolderPtr &folder, PCItemIDList relative,
                        uint32_t &effect);
