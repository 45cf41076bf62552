/*
 * Lets the user pick folders in a dialog and gives edit boxes path completion. For completion, one
 * process-wide list holds a record per attached edit box, with weak pointers to the box, its
 * completer and its folder model. The box owns the completer and the key filter, and the completer
 * owns the model, so destroying the box frees them all and the list only has to forget the record.
 * Functions that look up a box first drop the records whose box is gone.
 */
#include "ui/TLPathInput.h"

#include "foundation/TLKnownFolders.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>

namespace {

TSelectDirectoryHook &SelectDirectoryHook()
{
    static TSelectDirectoryHook hook;
    return hook;
}

QString StartFolder(const QString &directory)
{
    // Blanks around the path are ignored, so " /tmp " opens /tmp if it exists; relative text such
    // as "docs" goes on to the Desktop folder.
    const QString trimmed = directory.trimmed();
    if (!trimmed.isEmpty() && trimmed.startsWith(u'/') && NativeDirectoryExists(trimmed))
        return trimmed;
    const QString desktop = KnownFolderPath(FOLDERID_Desktop);
    if (!desktop.isEmpty() && NativeDirectoryExists(desktop))
        return desktop;
    // A desktop without a Desktop folder shows its files in the home folder.
    return QDir::homePath();
}

// Completion --------------------------------------------------------------

// Completes relative text in the entry's working folder instead of the
// process's current one, and hands back relative text for it, so what the
// user typed keeps its form.
class TPathCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;

    QString WorkingDir;

    QStringList splitPath(const QString &path) const override
    {
        // Remembered for pathFromIndex, which must undo what is added here: with WorkingDir
        // "/home/al", typed "do" is looked up as "/home/al/do" and the match "/home/al/docs" is
        // handed back as "docs". Text starting with "/" is left alone.
        FRelative = !path.startsWith(u'/') && WorkingDir.startsWith(u'/');
        return QCompleter::splitPath(FRelative ? WorkingBase() + path : path);
    }

    QString pathFromIndex(const QModelIndex &index) const override
    {
        const QString path = QCompleter::pathFromIndex(index);
        const QString base = WorkingBase();
        // The size test keeps the base folder itself from turning into an empty text.
        if (FRelative && path.startsWith(base) && path.size() > base.size())
            return path.mid(base.size());
        return path;
    }

private:
    QString WorkingBase() const { return WorkingDir.endsWith(u'/') ? WorkingDir : WorkingDir + u'/'; }

    mutable bool FRelative = false;
};

// Up or Down in the edit box opens the suggestions when they are closed.
class TDropListOnUpDown : public QObject
{
public:
    TDropListOnUpDown(QLineEdit *edit, QCompleter *completer) : QObject(edit), FEdit(edit), FCompleter(completer) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FEdit && event->type() == QEvent::KeyPress && FCompleter) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // With the list already open the key is passed on; otherwise returning true keeps the
            // edit box from also handling the key that opened it.
            if ((key == Qt::Key_Up || key == Qt::Key_Down) && !FCompleter->popup()->isVisible()) {
                // complete() works from the stored prefix, so the current text is stored first.
                FCompleter->setCompletionPrefix(FEdit->text());
                FCompleter->complete();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QLineEdit> FEdit;
    QPointer<QCompleter> FCompleter;
};

QList<TACRecord> &AutoCompleteList()
{
    static QList<TACRecord> list;
    return list;
}

void DropDestroyedEntries()
{
    AutoCompleteList().removeIf([](const TACRecord &r) { return r.EditBoxHandle.isNull(); });
}

qsizetype EntryOf(const QLineEdit *edit)
{
    // A null edit would match a record whose box is gone, so both callers rule out null and drop
    // such records first.
    const QList<TACRecord> &list = AutoCompleteList();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).EditBoxHandle == edit)
            return i;
    return -1;
}

void Detach(const TACRecord &entry)
{
    QLineEdit *edit = entry.EditBoxHandle;
    if (!edit)
        return;
    if (edit->completer() == entry.AutoCompletion)
        edit->setCompleter(nullptr);
    // By its C++ type: without a meta-object of its own, a search by class
    // would also take the edit's own children (its text control among them).
    const QObjectList children = edit->children();
    // Runs over a copy of the child list, because deleting a filter removes it from the real one.
    for (QObject *child : children)
        if (auto *filter = dynamic_cast<TDropListOnUpDown *>(child)) {
            edit->removeEventFilter(filter);
            delete filter;
        }
    // QLineEdit deletes a completer it is the parent of when that is replaced, so the pointer may
    // be null by now, and deleting null does nothing.
    delete entry.AutoCompletion.data(); // its model goes with it
}

QLineEdit *EditOfHandle(QWidget *handle)
{
    if (auto *edit = qobject_cast<QLineEdit *>(handle))
        return edit;
    // A combo box that is not editable has no line edit and gives null, which the callers ignore.
    if (auto *combo = qobject_cast<QComboBox *>(handle))
        return combo->lineEdit();
    return nullptr;
}

} // namespace

// Folder picker ------------------------------------------------------------

void SetSelectDirectoryHookForTests(TSelectDirectoryHook hook)
{
    SelectDirectoryHook() = std::move(hook);
}

bool WideSelectDirectory2(const QString &Caption, QString &Directory, bool AllowMultiSelect)
{
    QFileDialog dialog(QApplication::activeWindow(), Caption, StartFolder(Directory));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (AllowMultiSelect) {
        // The folder mode selects one folder; only the program's own dialog
        // lets its views take several.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Looked up by the names Qt gives its views, and only after the option above, since a
        // native dialog has no such widgets; a missing view is skipped.
        if (auto *list = dialog.findChild<QListView *>(QStringLiteral("listView")))
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
            tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

    QStringList chosen;
    bool accepted;
    if (const TSelectDirectoryHook &hook = SelectDirectoryHook()) {
        accepted = hook(dialog, chosen);
    } else {
        accepted = dialog.exec() == QDialog::Accepted;
        if (accepted)
            chosen = dialog.selectedFiles();
    }
    // OK without any folder counts as a cancel, and Directory is written only past this point.
    if (!accepted || chosen.isEmpty())
        return false;
    if (!AllowMultiSelect)
        chosen = chosen.mid(0, 1);
    Directory = chosen.join(u'|').remove(u'"');
    return true;
}

bool WideSelectDirectory2(const QString &Caption, QString &Directory, PItemIDList &pidl, bool AllowMultiSelect)
{
    // Overwritten without being freed, so the caller must release an earlier list itself.
    pidl = nullptr;
    if (!WideSelectDirectory2(Caption, Directory, AllowMultiSelect))
        return false;
    pidl = GetPIDLFromPath(Directory);
    return true;
}

// Path completion ---------------------------------------------------------

const QList<TACRecord> &ListOfAutoComplete()
{
    DropDestroyedEntries();
    return AutoCompleteList();
}

void SetEditBoxForAutoComplete(QLineEdit *EditBox, bool FoldersOnly, const QString &RootPath)
{
    if (!EditBox)
        return;
    DropDestroyedEntries();
    QList<TACRecord> &list = AutoCompleteList();
    const qsizetype at = EntryOf(EditBox);
    if (at >= 0) {
        // On a second attachment FoldersOnly is not read again, so the filter chosen first stays.
        // The record and the completer both carry the folder and are updated together.
        TACRecord &entry = list[at];
        entry.WorkingDir = RootPath;
        if (auto *completer = dynamic_cast<TPathCompleter *>(entry.AutoCompletion.data()))
            completer->WorkingDir = RootPath;
        // A folder that is not absolute leaves the listing where it was.
        if (entry.Strings && RootPath.startsWith(u'/'))
            entry.Strings->setRootPath(RootPath);
        return;
    }

    auto *completer = new TPathCompleter(EditBox);
    auto *model = new QFileSystemModel(completer);
    model->setFilter(FoldersOnly ? (QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot)
                                 : (QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot));
    // Completion lists names, it never draws them: no icons to look up.
    model->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
    model->setRootPath(RootPath.startsWith(u'/') ? RootPath : QString());
    completer->setModel(model);
    completer->WorkingDir = RootPath;
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive); // as the file names are
    EditBox->setCompleter(completer);
    EditBox->installEventFilter(new TDropListOnUpDown(EditBox, completer));

    TACRecord entry;
    entry.EditBoxHandle = EditBox;
    entry.WorkingDir = RootPath;
    entry.AutoCompletion = completer;
    entry.Strings = model;
    list.append(entry);
    // An edit box destroyed without being removed must not stay listed.
    QObject::connect(EditBox, &QObject::destroyed, [] { DropDestroyedEntries(); });
}

void SetEditBoxForAutoCompleteByHandle(QWidget *EditBoxHandle, bool FoldersOnly, const QString &RootPath)
{
    SetEditBoxForAutoComplete(EditOfHandle(EditBoxHandle), FoldersOnly, RootPath);
}

void RemoveEditboxFromAutoComplete(QLineEdit *EditBox)
{
    DropDestroyedEntries();
    if (!EditBox)
        return;
    const qsizetype at = EntryOf(EditBox);
    if (at < 0)
        return;
    // Taken out of the list before anything is deleted, so the list never shows a half-removed
    // record; the copy keeps the pointers Detach needs.
    const TACRecord entry = AutoCompleteList().takeAt(at);
    Detach(entry);
}

void RemoveEditboxFromAutoCompleteByHandle(QWidget *EditBoxHandle)
{
    RemoveEditboxFromAutoComplete(EditOfHandle(EditBoxHandle));
}

void FinalizeAutoComplete()
{
    const QList<TACRecord> entries = AutoCompleteList();
    // The list is emptied first and Detach works from the copy. The edit boxes themselves stay and
    // can be attached again.
    AutoCompleteList().clear();
    for (const TACRecord &entry : entries)
        Detach(entry);
}
