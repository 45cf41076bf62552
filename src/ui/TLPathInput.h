// Where the user types or picks a path: the folder picker and the path
// completion of edit boxes. User-interface thread only.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QCompleter;
class QFileDialog;
class QFileSystemModel;
class QLineEdit;
class QWidget;

// Folder picker ------------------------------------------------------------

// Lets the user pick a folder (or several, with AllowMultiSelect). The dialog
// opens in Directory when that (trimmed) is an existing folder, else in the
// Desktop folder. On OK Directory becomes the chosen folder, or all chosen
// folders joined by "|", with every double quote removed, and the answer is
// true. On cancel Directory is left as it was and the answer is false.
bool WideSelectDirectory2(const QString &Caption, QString &Directory, bool AllowMultiSelect);
// As above; on OK pidl also receives the item-ID list of the new Directory
// (nil when it does not parse, as a "|"-joined choice of several does), on
// cancel nil. The caller frees it.
bool WideSelectDirectory2(const QString &Caption, QString &Directory, PItemIDList &pidl, bool AllowMultiSelect);

// Stands in for running the dialog: gets it set up as the user would see it,
// fills `chosen` with the picked folders and answers true for OK. Empty hook:
// the dialog runs.
using TSelectDirectoryHook = std::function<bool(QFileDialog &dialog, QStringList &chosen)>;
void SetSelectDirectoryHookForTests(TSelectDirectoryHook hook);

// Path completion ---------------------------------------------------------

// One edit box with completion. WorkingDir is the folder relative text is
// completed in (the process's current folder is never changed for it).
struct TACRecord
{
    QPointer<QLineEdit> EditBoxHandle;
    QString WorkingDir;
    QPointer<QCompleter> AutoCompletion;
    QPointer<QFileSystemModel> Strings; // the folder listing completions come from
};

// The edit boxes with completion, one entry each.
const QList<TACRecord> &ListOfAutoComplete();

// Attaches completion of file and folder paths (only folders with
// FoldersOnly) to an edit box: suggestions drop down while typing, and Up or
// Down opens the list. Attaching an edit box a second time keeps its entry and
// only moves its working folder to RootPath. An edit box that is destroyed
// leaves the list by itself.
void SetEditBoxForAutoComplete(QLineEdit *EditBox, bool FoldersOnly, const QString &RootPath);
// The same for an edit handle: a line edit, or an editable combo box (its
// line edit). Other widgets are ignored.
void SetEditBoxForAutoCompleteByHandle(QWidget *EditBoxHandle, bool FoldersOnly, const QString &RootPath);

// Takes completion off the edit box and drops its entry; nothing when it has
// none.
void RemoveEditboxFromAutoComplete(QLineEdit *EditBox);
void RemoveEditboxFromAutoCompleteByHandle(QWidget *EditBoxHandle);

// Takes completion off every edit box (at program end).
void FinalizeAutoComplete();
