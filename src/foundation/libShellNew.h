// The kinds of new item a user can create in a folder: a simple file, a
// folder, a shortcut and one entry per template of the user's and the
// system's templates folders. The list is read once per process.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QVector>
#include <functional>

class QAction;
class QComboBox;
class QMenu;

enum TCreationMode {
    cmUnknown = 0,
    cmNullFile = 1,
    cmFileName = 2,
    cmCommand = 3,
    cmDataData = 4,
    cmDataString = 5
};

struct TFileNew
{
    QString Extension; // with its dot; empty for a template without one
    QString FileType;
    int IconeIndex = -1; // index in TTLIconRegistry
    TCreationMode CreationMode = cmUnknown;
    QString CreationMedium; // template path for cmFileName
    QByteArray CreationData;
    QString RegistryKey; // the folder the template was found in
};

// Tags of the fixed kinds (menu data, request tags).
constexpr int ShellNewTagSimpleFile = -3;
constexpr int ShellNewTagFolder = -2;
constexpr int ShellNewTagShortcut = -1;
constexpr int ShellNewTagSeparator = 99999;

extern QVector<TFileNew> FileNewDescription;
extern bool bShellNewLoaded;

// Reads the templates; does nothing once done in this process.
void LoadFileNewList();
// Forgets the list so the next call reads it again.
void ResetFileNewListForTests();

// Drawing icon registry indexes belongs to the imaging layer: the program
// installs the drawer the fillers below take their icons from. Without one
// the entries carry no icons. An empty function removes it.
using TShellNewIconProvider = std::function<QIcon(int iconIndex)>;
void SetShellNewIconProvider(TShellNewIconProvider provider);

// The icon registry index of the shortcut kind (a symbolic link's type).
int ReturnLNKIcons();
// The icon registry index of a kind: the fixed kinds by the type of what
// they make, entries by the type of their template; -1 for the separator
// and tags outside the list.
int ShellNewIconIndex(int tag);

// Fills a "New" submenu; each action carries its tag in data() and the icon
// of its kind.
bool PopulateMenuItem(QMenu *submenu, const std::function<void(QAction *)> &onClick);
// Fills the create-item combo box: positions 0-2 are the fixed kinds,
// position 3 + i the entry i; each with the icon of its kind.
bool PopulateCombobox(QComboBox *comboBox);

// Creates the item of kind tag in destFolder, named name when not empty, at
// the first free name (Base, "Base (2)", ...). Never replaces anything.
// Returns the path made; empty on failure and for the shortcut kind.
QString OnShellNewRequest(int tag, const QString &destFolder, const QString &name);
