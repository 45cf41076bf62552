/*
 * Turns folder GUIDs into paths and item ID lists by way of one static table, kDefinitions. The
 * manager walks the table when Instance() is first called and keeps an entry for each row; its
 * getters hand out copies of those entries. The two path functions bypass the manager: they scan
 * the same table and work the path out again at each call, so they can differ from the stored
 * entries after a change of the environment. ResolveKnowFolderGuidPath relies on KnownFolderPath
 * for each GUID it finds.
 */
#include "foundation/TLKnownFolders.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/xdg/TLXdg.h"
#include "platform/xdg/TLXdgUserDirs.h"

#include <QStandardPaths>

#include <algorithm>

// These strings are parsed during static initialisation, so a static initialiser in another file
// may still find the identifiers null. The table below stores their addresses, not copies.
const QUuid FOLDERID_Desktop(QStringLiteral("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"));
const QUuid FOLDERID_Downloads(QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}"));
const QUuid FOLDERID_Templates(QStringLiteral("{A63293E8-664E-48DB-A079-DF759E0509F7}"));
const QUuid FOLDERID_Public(QStringLiteral("{DFDF76A2-C82A-4D63-906A-5644AC457385}"));
const QUuid FOLDERID_Documents(QStringLiteral("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}"));
const QUuid FOLDERID_Music(QStringLiteral("{4BD8D571-6D19-48D3-BE97-422220080E43}"));
const QUuid FOLDERID_Pictures(QStringLiteral("{33E28130-4E1E-4676-835A-98395C3BC3BB}"));
const QUuid FOLDERID_Videos(QStringLiteral("{18989B1D-99B5-455B-841C-AB7C74E4DDFC}"));
const QUuid FOLDERID_Profile(QStringLiteral("{5E6C858F-0E22-4760-9AFE-EA3317B67173}"));
const QUuid FOLDERID_RoamingAppData(QStringLiteral("{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}"));
const QUuid FOLDERID_LocalAppData(QStringLiteral("{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}"));
// Base folders without a counterpart elsewhere: identifiers of our own.
const QUuid FOLDERID_XdgCache(QStringLiteral("{7A2F5C1E-3B8D-4E6A-9C41-0D5E2B7F8A13}"));
const QUuid FOLDERID_XdgState(QStringLiteral("{C3E9A7B2-5F14-4D8C-A6E0-91B2D4F7C356}"));
const QUuid FOLDERID_XdgRuntime(QStringLiteral("{4D81B6F3-2A9C-4E57-8B3D-6F0A1C9E2D74}"));
const QUuid FOLDERID_ComputerFolder(QStringLiteral("{0AC0837C-BBF8-452A-850D-79D08E667CA7}"));
const QUuid FOLDERID_RecycleBinFolder(QStringLiteral("{B7534046-3ECB-4C18-BE4E-64CD4CB7D6AC}"));
const QUuid FOLDERID_NetworkFolder(QStringLiteral("{D20BEEC4-5CA8-4905-AE3B-BF251EA09B53}"));
const QUuid FOLDERID_Libraries(QStringLiteral("{1B3EA5DC-B587-4786-B4EF-BD1DC332AEAE}"));

namespace {

// UserDir outranks the GUID when the path is worked out. A file-system row without UserDir needs
// its own branch in DefinitionPath, or it ends up with an empty path and no PIDL.
struct TDefinition
{
    const QUuid *Guid;
    TTLKFCategory Category;
    const char *CanonicalName;
    const char *UserDir;   // user-dirs.dirs name, or nullptr
    const char *TextConst; // localisation constant of the display name, or nullptr for the folder's own name
};

// The catalogue, in the order it is listed.
const TDefinition kDefinitions[] = {
    {&FOLDERID_Profile, kfCatPerUser, "Profile", nullptr, "TLShellHome"},
    {&FOLDERID_Desktop, kfCatPerUser, "Desktop", "DESKTOP", nullptr},
    {&FOLDERID_Documents, kfCatPerUser, "Personal", "DOCUMENTS", nullptr},
    {&FOLDERID_Downloads, kfCatPerUser, "Downloads", "DOWNLOAD", nullptr},
    {&FOLDERID_Music, kfCatPerUser, "My Music", "MUSIC", nullptr},
    {&FOLDERID_Pictures, kfCatPerUser, "My Pictures", "PICTURES", nullptr},
    {&FOLDERID_Videos, kfCatPerUser, "My Video", "VIDEOS", nullptr},
    {&FOLDERID_Templates, kfCatPerUser, "Templates", "TEMPLATES", nullptr},
    {&FOLDERID_Public, kfCatCommon, "Public", "PUBLICSHARE", nullptr},
    {&FOLDERID_RoamingAppData, kfCatPerUser, "AppData", nullptr, "TLKnownConfig"},
    {&FOLDERID_LocalAppData, kfCatPerUser, "Local AppData", nullptr, "TLKnownData"},
    {&FOLDERID_XdgCache, kfCatPerUser, "Cache", nullptr, "TLKnownCache"},
    {&FOLDERID_XdgState, kfCatPerUser, "State", nullptr, "TLKnownState"},
    {&FOLDERID_XdgRuntime, kfCatPerUser, "Runtime", nullptr, "TLKnownRuntime"},
    {&FOLDERID_ComputerFolder, kfCatVirtual, "MyComputerFolder", nullptr, nullptr},
    {&FOLDERID_RecycleBinFolder, kfCatVirtual, "RecycleBinFolder", nullptr, nullptr},
    {&FOLDERID_NetworkFolder, kfCatVirtual, "NetworkPlacesFolder", nullptr, nullptr},
    {&FOLDERID_Libraries, kfCatVirtual, "Libraries", nullptr, nullptr},
};

QString BaseDir(const char *envName, const QString &fallbackBelowHome)
{
    // A value counts only when it is absolute. With XDG_CACHE_HOME unset, empty or set to "cache",
    // the result is the home directory plus "/.cache". The fallback is appended as it stands, so
    // it must start with a slash; an empty one means that there is no default, as for
    // XDG_RUNTIME_DIR.
    const QString v = qEnvironmentVariable(envName);
    if (v.startsWith(u'/'))
        return v;
    return fallbackBelowHome.isEmpty() ? QString() : ShellHomeDirectory() + fallbackBelowHome;
}

// The folder path of a file-system definition; empty for virtual ones.
QString DefinitionPath(const TDefinition &d)
{
    if (d.UserDir)
        return XdgUserDir(QString::fromLatin1(d.UserDir));
    const QUuid &g = *d.Guid;
    if (g == FOLDERID_Profile)
        return ShellHomeDirectory();
    if (g == FOLDERID_RoamingAppData)
        return XdgConfigHome();
    if (g == FOLDERID_LocalAppData)
        return XdgDataHome();
    if (g == FOLDERID_XdgCache)
        return BaseDir("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    if (g == FOLDERID_XdgState)
        return BaseDir("XDG_STATE_HOME", QStringLiteral("/.local/state"));
    if (g == FOLDERID_XdgRuntime)
        return BaseDir("XDG_RUNTIME_DIR", QString());
    return {};
}

PItemIDList VirtualPIDL(const QUuid &g)
{
    // The shared lists are read after this call. Each caller gets a clone, because the catalogue
    // frees the PIDL of every entry and must not free the shared lists themselves.
    InitGlobalVariables();
    if (g == FOLDERID_ComputerFolder)
        return ILClone(TLMyComputerPIDL);
    if (g == FOLDERID_RecycleBinFolder)
        return ILClone(TLRecyclePIDL);
    if (g == FOLDERID_NetworkFolder)
        return ILClone(TLNetWorkPIDL);
    if (g == FOLDERID_Libraries)
        return ILClone(TLLibrariesPIDL);
    return nullptr;
}

// ASCII letters only, as the catalogue's callers sort it.
bool LessAsciiNoCase(const QString &a, const QString &b)
{
    // Letters a to z are folded to upper case and the rest compares by UTF-16 code unit, so "ab"
    // sorts before "a_" (0x42 against 0x5F) and "É" after "Z". When one name is the start of the
    // other, the shorter comes first.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= u'a' && ca <= u'z')
            ca -= 32;
        if (cb >= u'a' && cb <= u'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

} // namespace

TTLKnownFoldersManager &TTLKnownFoldersManager::Instance()
{
    // Built by the first caller, with C++ guarding against two threads doing it at once. Paths and
    // display names stay as they were at that moment.
    static TTLKnownFoldersManager instance;
    return instance;
}

TTLKnownFoldersManager::TTLKnownFoldersManager()
{
    LoadKnownFolders();
}

TTLKnownFoldersManager::~TTLKnownFoldersManager()
{
    // Copies returned by the getters carry the same pointers, so their PIDLs are dead once the
    // manager is destroyed at exit.
    for (TTLKnownFolder &f : FKnownFolders)
        ILFree(f.PIDL);
}

void TTLKnownFoldersManager::LoadKnownFolders()
{
    for (const TDefinition &d : kDefinitions) {
        TTLKnownFolder f;
        f.GUID = *d.Guid;
        f.Category = d.Category;
        const QString path = DefinitionPath(d);
        // Both branches yield a list that the entry then owns. An empty path, such as the runtime
        // folder without its variable, skips the conversion.
        f.PIDL = d.Category == kfCatVirtual ? VirtualPIDL(f.GUID) : (path.isEmpty() ? nullptr : GetPIDLFromPath(path));
        // Without a PIDL the entry is still listed, but with empty Path and DisplayName. Find
        // therefore returns true for it, and callers must test PIDL themselves.
        if (f.PIDL) {
            f.Path = d.Category == kfCatVirtual ? QStringLiteral("shell:") + QLatin1String(d.CanonicalName) : path;
            f.DisplayName = d.TextConst ? TLText(d.TextConst) : GetDisplayNameFromAbsoluteID(f.PIDL);
        }
        FKnownFolders << f;
    }
}

QList<TTLKnownFolder> TTLKnownFoldersManager::GetAllKnownFolders(bool sortByDisplayName) const
{
    QList<TTLKnownFolder> out = FKnownFolders;
    // Sorting works on the copy, so the catalogue keeps its table order. Being stable, it leaves
    // equal names in that order, among them the entries without a PIDL, whose empty names come
    // first.
    if (sortByDisplayName)
        std::stable_sort(out.begin(), out.end(), [](const TTLKnownFolder &a, const TTLKnownFolder &b) {
            return LessAsciiNoCase(a.DisplayName, b.DisplayName);
        });
    return out;
}

QList<TTLKnownFolder> TTLKnownFoldersManager::GetAllKnownFoldersByCategory(TTLKFCategory category,
                                                                          bool sortByDisplayName) const
{
    QList<TTLKnownFolder> out;
    for (const TTLKnownFolder &f : GetAllKnownFolders(sortByDisplayName))
        if (f.Category == category)
            out << f;
    return out;
}

bool TTLKnownFoldersManager::Find(const QUuid &guid, TTLKnownFolder *folder) const
{
    for (const TTLKnownFolder &f : FKnownFolders)
        if (f.GUID == guid) {
            // A null folder asks just whether the identifier is known. When nothing matches, the
            // caller's record is left untouched.
            if (folder)
                *folder = f;
            return true;
        }
    return false;
}

QString KnownFolderPath(const QUuid &guid)
{
    for (const TDefinition &d : kDefinitions)
        if (*d.Guid == guid)
            return DefinitionPath(d);
    return {};
}

QString KnownFolderPathOrStandard(const QUuid &guid)
{
    for (const TDefinition &d : kDefinitions) {
        if (*d.Guid != guid)
            continue;
        // A user folder that the configuration doesn't name is replaced by its standard folder,
        // provided that exists. A configured one falls through to DefinitionPath, and its
        // existence isn't tested here.
        if (d.UserDir && !XdgUserDirsConfigured().contains(QLatin1String(d.UserDir))) {
            const QString standard = XdgUserDirStandardFolder(QLatin1String(d.UserDir));
            return !standard.isEmpty() && NativeDirectoryExists(standard) ? standard : QString();
        }
        return DefinitionPath(d);
    }
    return {};
}

QString ResolveKnowFolderGuidPath(const QString &pathWithGuids)
{
    // Without both braces no part can be a GUID, so the text goes back unchanged, repeated slashes
    // included.
    if (!pathWithGuids.contains(u'{') || !pathWithGuids.contains(u'}'))
        return pathWithGuids;
    const QStringList parts = pathWithGuids.split(u'/');
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.startsWith(u'{') && part.endsWith(u'}')) {
            const QUuid g(part);
            // Malformed GUIDs parse to null. They, unknown identifiers and virtual folders give no
            // path, so the part stays as written.
            const QString path = g.isNull() ? QString() : KnownFolderPath(g);
            if (!path.isEmpty())
                part = path;
        }
        // For "/a" the parts are "" and "a": the second finds an empty result and adds the root
        // slash. A result already ending in a slash gets no other, so "//a" becomes "/a" if it is
        // rebuilt here.
        if (i > 0 && !result.endsWith(u'/'))
            result += u'/';
        result += part;
    }
    return result;
}
