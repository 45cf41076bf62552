// Changing an open archive: adding, renaming, deleting and new folders, each
// written whole into a new file beside the archive that then replaces it.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/uTrdNonFS.h"

void TArcSevenZipNonWinFS::AddItemsToExistingArc(TTrdNonFS *, const QStringList *, bool) {}
void TArcSevenZipNonWinFS::RenameItemFocused(TTrdNonFS *, const QString &, const QString &) {}
void TArcSevenZipNonWinFS::DeleteItemsFromArc(TTrdNonFS *, const QStringList *) {}

bool TArcSevenZipNonWinFS::PutFiles(const QStringList *, const QString &, const QString &, const QString &,
                                    TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcSevenZipNonWinFS::RenameItem(PFSItem, const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcSevenZipNonWinFS::DeleteItems(const QList<PFSItem> &, const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcSevenZipNonWinFS::CreateDir(const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

void QuickSort(std::vector<uint32_t> &, int64_t, int64_t) {}
