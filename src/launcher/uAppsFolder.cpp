/*
 * Scans the applications folders and turns each desktop entry that passes the filters into a pane
 * record. CollectEntries only pairs ids with files; Populate then drops ids already seen, reads
 * the entry, resolves its executable and fills the record. Records and ids sit in two parallel
 * lists that share one index, so both must grow and be emptied together. The list owns its
 * records, and refilling it frees the old ones.
 */
#include "launcher/uAppsFolder.h"

#include "foundation/libTLPIDLFcts.h"
#include "launcher/uAppIdentity.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <memory>
#include <mutex>

namespace {

// id -> desktop file of one applications folder: "vendor/app.desktop" is the
// id "vendor-app.desktop".
void CollectEntries(const QString &folder, const QString &prefix, QList<QPair<QString, QString>> &out, int depth)
{
    // Stops at the ninth level below the applications folder, which bounds the recursion.
    if (depth > 8)
        return;
    // Files come before sub-folders, and this order decides duplicates: "vendor-app.desktop"
    // beside a folder "vendor" holding "app.desktop" gives the same id twice, and Populate keeps
    // the first.
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
    for (const QFileInfo &info : infos) {
        if (info.isDir()) {
            // Linked folders are not entered, so a link back to a parent cannot make the walk go
            // round; linked desktop files are still taken.
            if (!info.isSymLink())
                CollectEntries(info.filePath(), prefix + info.fileName() + u'-', out, depth + 1);
        } else if (info.fileName().endsWith(QLatin1String(".desktop"))) {
            out.append({prefix + info.fileName(), info.filePath()});
        }
    }
}

std::unique_ptr<TTLAppsFolder> GInstance;
std::once_flag GInstanceOnce;

} // namespace

TTLAppsFolder *TTLAppsFolder::Instance()
{
    // Other threads calling meanwhile wait until Populate has returned, so none sees a half-filled
    // list.
    std::call_once(GInstanceOnce, [] {
        GInstance.reset(new TTLAppsFolder);
        GInstance->Populate();
    });
    return GInstance.get();
}

TTLAppsFolder::~TTLAppsFolder()
{
    ClearFSItems();
}

void TTLAppsFolder::Clear()
{
    ClearFSItems();
    FItems.clear();
    FIds.clear();
}

// Pointers obtained through Items become invalid here, so a caller must not keep one across Clear
// or Populate.
void TTLAppsFolder::ClearFSItems()
{
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
        delete FItems[i];
        FItems.removeAt(i);
    }
    FIds.clear();
}

void TTLAppsFolder::Populate()
{
    Clear();
    // Must come before the loop, because resolving an entry by its display name may read the list
    // again.
    ForgetStartMenuShortcuts();
    QStringList folders{XdgDataHome() + QStringLiteral("/applications")};
    for (const QString &d : XdgDataDirs())
        folders << d + QStringLiteral("/applications");
    QSet<QString> seen;
    for (const QString &folder : folders) {
        QList<QPair<QString, QString>> entries;
        CollectEntries(folder, QString(), entries, 0);
        for (const auto &[id, file] : entries) {
            // A folder earlier in the list hides the same id further on, even
            // when its entry hides the application.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            TXdgDesktopEntry entry;
            if (!XdgReadDesktopEntry(file, entry) || entry.Type != QLatin1String("Application") || entry.Hidden ||
                entry.NoDisplay)
                continue;
            // Exec is passed as empty, so TryExec alone decides here whether the program counts as
            // installed.
            if (!entry.TryExec.isEmpty() && DesktopEntryExecutable(entry.TryExec, QString()).isEmpty())
                continue;
            auto *item = new TFSItem;
            item->SetFullID(GetPIDLFromPath(file));
            item->IsFileSystem = true;
            item->DisplayName = entry.Name;
            QString path = id;
            if (!IsExistingFilePath(path))
                path = ResolveAliasesToExecutable(item->FullID(), id, entry.Name);
            item->SetFullPath(path);
            // Find data of the executable, or of the entry itself while the
            // program is not found.
            if (!NativeFindFirst(IsExistingFilePath(path) ? path : file, item->FileData))
                item->FileData = WIN32_FIND_DATAW();
            TFSItemDetails &d = item->Details();
            d.TypeName = GetItemType(item->FileData, false);
            d.sInfoTip = entry.Comment;
            d.LVModifDate = GetModDate(item->FileData);
            d.LVAccessDate = GetLastDate(item->FileData);
            d.LVCreatDate = GetCreationDate(item->FileData);
            d.LVAttrs = GetAttributes(item->FileData);
            item->LVSize = GetItemSize(item->FileData, false);
            item->ImageIndex = item->OpenImageIndex = item->ClosedImageIndex = item->OverlayIndex = -1;
            // Taken before the append, so the first record gets 0 and the number equals its
            // position in both lists.
            item->IndexInList = int32_t(FItems.size());
            FItems.append(item);
            FIds.append(id);
        }
    }
}
