// Command-line tokens and the pane switches "-TLLeft" / "-TLRight".
//
// One splitting rule serves every command-line text the program reads: a
// token ends at a character below 33 outside double quotes, quotes group and
// are dropped wherever they stand, and an empty "" pair where a token would
// begin is skipped. Token 0 always stands for the running program, whatever
// the text says, so a line handed over by a copy installed elsewhere reads the
// same as our own.
//
// On Linux the process's own arguments and a handed-over argument list arrive
// already split; TLArgumentTokens turns such a list into the same token list
// the text rule would give, so both forms meet in one pane-switch reader.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>

// Reads one token of text starting at pos into param; answers the position
// just behind the token (behind a closing quote, or the end of the text).
// param is empty when only separators were left.
qsizetype WideGetParamStr(QStringView text, qsizetype pos, QString &param);

// Number of non-empty tokens behind token 0.
int32_t WideNonCmdParamCount(const QString &nonCmd);

// Token Index of the text; Index 0 is the running program's own file name.
// Empty when the text ends first (or for a negative index).
QString WideNonCmdParamStr(int32_t index, const QString &nonCmd);

// The running program's full file name (the resolved executable).
QString WideGetModuleFileName();

// Entries 0..count of a command-line text, entry 0 being our own file name.
QStringList TLParamTokens(const QString &commandLine);

// The token list of an already split argument list (argv, entry 0 the
// program that sent it): entry 0 becomes our own file name, and empty
// arguments are left out, as the text rule never yields an empty token.
QStringList TLArgumentTokens(const QStringList &arguments);

enum class TLPaneSide
{
    Left,
    Right
};

// Which folder each side is asked to show; empty = leave that pane alone.
struct TLPaneParams
{
    QString Left;
    QString Right;
    bool operator==(const TLPaneParams &) const = default;
};

// Reads the pane switches of a token list (entry 0 the program): only when
// entry 1 is a switch; a second pair at entries 3/4 when present; the same
// side twice keeps the later path.
TLPaneParams TLParsePaneParams(const QStringList &tokens);

// The folder a pane switch names, as a text that means the same in whichever
// process reads it: a "file:" URL of this machine (what a desktop launcher or
// a pasted address may hand over) becomes its local path, its escaped bytes
// kept; a relative path is taken against workingFolder, the folder the start
// was made in (a running window that receives the line has a folder of its
// own). Absolute paths, other addresses ("ftp://...") and the namespace's
// "::{...}" names stay as they are.
QString TLPaneSwitchPath(const QString &text, const QString &workingFolder);
// The token list with the paths TLParsePaneParams reads made so by
// TLPaneSwitchPath; every other token unchanged.
QStringList TLResolvePaneSwitchPaths(const QStringList &tokens, const QString &workingFolder);
// The process's working folder, its bytes kept.
QString TLWorkingFolder();

// Opens the parsed folders: the left pane first, then the right one. The text
// goes on unchanged; the pane decides how to open it.
using TLChangePathFn = std::function<void(TLPaneSide side, const QString &path)>;
void HandleParam(const QStringList &tokens, const TLChangePathFn &changePath);
// The same for a whole command-line text (split by the rule above).
void HandleParam(const QString &params, const TLChangePathFn &changePath);
