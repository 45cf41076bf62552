// The catalogue of known folders (the user's folders, the home and base
// folders, and the namespace's virtual folders), read once per process, and
// the resolver that turns path parts made of a known folder's GUID in braces
// into that folder's path.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QList>
#include <QString>
#include <QUuid>

enum TTLKFCategory : int { kfCatVirtual = 1, fkCatFixed = 2, kfCatCommon = 3, kfCatPerUser = 4 };

struct TTLKnownFolder
{
    QUuid GUID;
    PItemIDList PIDL = nullptr; // owned by the catalogue; nil when the folder does not exist
    QString Path;               // "shell:" + canonical name for folders without a path
    QString DisplayName;
    TTLKFCategory Category = kfCatPerUser;
};

// Known-folder identifiers the program asks for by name.
extern const QUuid FOLDERID_Desktop;
extern const QUuid FOLDERID_Downloads;
extern const QUuid FOLDERID_Templates;
extern const QUuid FOLDERID_Public;
extern const QUuid FOLDERID_Documents;
extern const QUuid FOLDERID_Music;
extern const QUuid FOLDERID_Pictures;
extern const QUuid FOLDERID_Videos;
extern const QUuid FOLDERID_Profile;
extern const QUuid FOLDERID_RoamingAppData; // $XDG_CONFIG_HOME
extern const QUuid FOLDERID_LocalAppData;   // $XDG_DATA_HOME
extern const QUuid FOLDERID_XdgCache;
extern const QUuid FOLDERID_XdgState;
extern const QUuid FOLDERID_XdgRuntime;
extern const QUuid FOLDERID_ComputerFolder;
extern const QUuid FOLDERID_RecycleBinFolder;
extern const QUuid FOLDERID_NetworkFolder;
extern const QUuid FOLDERID_Libraries;

class TTLKnownFoldersManager
{
public:
    static TTLKnownFoldersManager &Instance();
    ~TTLKnownFoldersManager();

    // Copies of the entries; their PIDLs still belong to the catalogue.
    QList<TTLKnownFolder> GetAllKnownFolders(bool sortByDisplayName) const;
    QList<TTLKnownFolder> GetAllKnownFoldersByCategory(TTLKFCategory category, bool sortByDisplayName) const;
    // The entry of an identifier; false when the catalogue has none.
    bool Find(const QUuid &guid, TTLKnownFolder *folder) const;

private:
    TTLKnownFoldersManager();
    void LoadKnownFolders();

    QList<TTLKnownFolder> FKnownFolders;
};

// The file-system path of a known folder, read now (not from the catalogue);
// empty for virtual and unknown folders.
QString KnownFolderPath(const QUuid &guid);
// As KnownFolderPath, except for a user folder the user-dirs file does not
// name: there the folder a desktop creates on a first login ($HOME/Documents,
// ...) when it exists, as file choosers and desktops show it, and empty when
// it does not.
QString KnownFolderPathOrStandard(const QUuid &guid);

// Replaces each path part that is a known folder's GUID in braces by that
// folder's path; other parts stay. Leading empty parts are kept, so an
// absolute path keeps its root.
QString ResolveKnowFolderGuidPath(const QString &pathWithGuids);
