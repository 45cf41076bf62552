/*
 * Marks duplicates for removal, one group at a time. AutoSelect clears the Selected flags of all
 * groups in a first pass and applies the chosen rule in a second. The date rules read their dates
 * through DateOf, and the folder rule compares what FolderOf returns with the copy held by
 * SetFolders. Mask, folders and date choice are read during the run, so they must be set before
 * it.
 */
#include "dupfinder/uDupAutoSelect.h"

#include "platform/nativefs/TLPathMatch.h"

namespace {

QDateTime DateOf(const TDuplicateItem *item, TAutoSelectModeDateRef ref)
{
    switch (ref) {
    case asmdrModified:
        return item->LastModified;
    case asmdrAccessed:
        return item->LastAccessed;
    case asmdrCreated:
        return item->Created;
    }
    return {};
}

// The item's folder: its path without the last component and without a
// trailing delimiter (the root gives an empty text).
QString FolderOf(const QString &fullPath)
{
    // Without a slash lastIndexOf gives -1, and left(-1) would return the whole text; the clamp to
    // 0 gives an empty folder instead. "/a/b.txt" becomes "/a".
    QString folder = fullPath.left(std::max<qsizetype>(fullPath.lastIndexOf(u'/'), 0));
    while (folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace

void TDuplicateManager::SetFolders(const QStringList *Value)
{
    FFolders.reset();
    if (!Value)
        return;
    FFolders = std::make_unique<QStringList>(*Value);
    FFolders->sort(Qt::CaseInsensitive);
}

void TDuplicateManager::AutoSelect(TAutoSelectMode Mode)
{
    if (!FGroups)
        return;
    // The position rules write only true, and an empty mask or a null folder list writes nothing,
    // so old marks would survive without this pass.
    for (int32_t g = 0; g < FGroups->GetGroupCount(); ++g) {
        TDuplicateGroup *group = FGroups->GetGroup(g);
        for (int32_t i = 0; i < group->Count(); ++i)
            group->Items(i)->Selected = false;
    }
    for (int32_t g = 0; g < FGroups->GetGroupCount(); ++g) {
        TDuplicateGroup *group = FGroups->GetGroup(g);
        const int32_t n = group->Count();
        if (n == 0)
            continue;
        switch (Mode) {
        case asmKeepOldest:
        case asmKeepMostRecent: {
            const bool valid = FDateToUse >= asmdrModified && FDateToUse <= asmdrCreated;
            // For dates 5, 3, 3 asmKeepOldest moves the keeper to index 1 and leaves it there;
            // asmKeepMostRecent stays at 0.
            int32_t keeper = 0;
            for (int32_t i = 1; valid && i < n; ++i) {
                const QDateTime kept = DateOf(group->Items(keeper), FDateToUse);
                const QDateTime other = DateOf(group->Items(i), FDateToUse);
                // Strictly: with equal dates the item nearer the top stays.
                if (Mode == asmKeepOldest ? kept > other : other > kept)
                    keeper = i;
            }
            for (int32_t i = 0; i < n; ++i)
                group->Items(i)->Selected = i != keeper;
            break;
        }
        case asmKeepFirst:
            for (int32_t i = 1; i < n; ++i)
                group->Items(i)->Selected = true;
            break;
        case asmKeepLast:
            for (int32_t i = 0; i < n - 1; ++i)
                group->Items(i)->Selected = true;
            break;
        case asmByFilenameMask:
            if (FMask.isEmpty())
                break;
            // This rule holds back no keeper: a group whose names all match is marked whole.
            for (int32_t i = 0; i < n; ++i)
                group->Items(i)->Selected = PathMatchSpec(group->Items(i)->FileName, FMask);
            break;
        case asmByFolder:
            if (!FFolders)
                break;
            for (int32_t i = 0; i < n; ++i) {
                const QString folder = FolderOf(group->Items(i)->FullPath);
                bool found = false;
                for (const QString &f : *FFolders)
                    found = found || folder.compare(f, Qt::CaseInsensitive) == 0;
                group->Items(i)->Selected = found;
            }
            break;
        }
    }
}
