// The item-ID list walk of the results' engine. Real folders go through the
// same listing as the file-system walk (names first, a stat only for matches
// and folders entered); a child's absolute list is built only for those, as
// the folder's list plus the child's name element, so no entry is parsed.
// Virtual folders are enumerated through the namespace.
#include "models/FindFileWTL.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolder.h"

namespace {

// Everything a folder holds, hidden and system items included: the
// attribute criteria decide what counts, not the enumeration.
constexpr uint32_t kEnumAll = 0x100E0;

bool IsRealFolderPath(const QString &path)
{
    return path.startsWith(u'/') && !path.startsWith(QLatin1String("//"));
}

} // namespace

TFindFileWTL::~TFindFileWTL()
{
    StopSearchThread();
}

void TFindFileWTL::SearchForFiles()
{
    const TTargetPaths &targets = ActiveCriteria->Files.TargetPaths();
    for (int i = 0; i < targets.Count() && !Aborted(); ++i) {
        BeginTarget(targets.Items(i));
        PItemIDList pidl = GetPIDLFromPath(ActiveTarget->Folder);
        if (!pidl)
            continue;
        WIN32_FIND_DATAW self;
        if (NativeFindFirst(ActiveTarget->Folder, self))
            FirstVisit(self);
        SearchInPIDL(pidl);
    }
}

void TFindFileWTL::SearchInPIDL(PItemIDList aPIDL)
{
    TPidlGuard own(aPIDL);
    if (Aborted() || !aPIDL)
        return;
    const QString path = GetDisplayName(TLDesktopFolder, aPIDL, SHGDN_FORPARSING);
    WIN32_FIND_DATAW folderData;
    if (IsRealFolderPath(path) && NativeFindFirst(path, folderData) && folderData.IsDirectory()) {
        SearchInRealFolder(aPIDL, IncludeTrailingPathDelimiter(path), folderData.Device);
        return;
    }
    TLevelGuard level(FCurrentLevel);
    const TFolderIgnore ignore = DoFolderChange(IncludeTrailingPathDelimiter(path));
    if (TestsEntries(ignore) || MayWalkSubfolders(ignore))
        SearchInVirtualFolder(aPIDL, ignore);
}

void TFindFileWTL::SearchInRealFolder(PCItemIDList aPIDL, const QString &folder, uint64_t device)
{
    TLevelGuard level(FCurrentLevel);
    const TFolderIgnore ignore = DoFolderChange(folder);
    // The subfolders' paths and volumes are known from this listing, so
    // the walk below asks the namespace nothing per folder.
    WalkFileSystemFolder(
        folder, ignore,
        [&](const WIN32_FIND_DATAW &fd) {
            TPidlGuard child(RealFolderChildList(aPIDL, folder, fd, device));
            if (child.P)
                DoFileMatchEx(folder, fd, child.P);
        },
        [&](const WIN32_FIND_DATAW &fd) {
            TPidlGuard child(RealFolderChildList(aPIDL, folder, fd, device));
            if (child.P)
                SearchInRealFolder(child.P, folder + fd.cFileName + u'/', fd.Device);
        });
}

void TFindFileWTL::SearchInVirtualFolder(PCItemIDList aPIDL, TFolderIgnore ignore)
{
    try {
        TShellFolderPtr shellFolder;
        if (ILIsEmpty(aPIDL))
            shellFolder = TLDesktopFolder;
        else if (FAILED(TLDesktopFolder->BindToObject(aPIDL, &shellFolder)))
            return;
        std::unique_ptr<IEnumIDList> enumerator;
        if (!shellFolder || shellFolder->EnumObjects(kEnumAll, &enumerator) != S_OK || !enumerator)
            return;
        const bool tests = TestsEntries(ignore);
        PItemIDList relative = nullptr;
        WIN32_FIND_DATAW fd;
        while (!Aborted() && enumerator->Next(&relative, &fd)) {
            TPidlGuard relGuard(relative);
            relative = nullptr;
            // A child without find data is skipped alone; its siblings still count.
            if (fd.dwFileAttributes == 0 && !shellFolder->GetFindData(relGuard.P, &fd))
                continue;
            if (fd.dwFileAttributes == 0 || fd.cFileName.isEmpty())
                continue;
            TPidlGuard child(ILCombine(aPIDL, relGuard.P));
            if (!child.P)
                continue;
            const QString parsing = GetDisplayName(TLDesktopFolder, child.P, SHGDN_FORPARSING);
            const QString itemFolder = IncludeTrailingPathDelimiter(ExtractFilePath(parsing));
            if (tests && NameMatchesMasks(fd.cFileName) && fd.cFileName != QLatin1String(".") &&
                fd.cFileName != QLatin1String("..") && IsAcceptable(itemFolder, fd))
                DoFileMatchEx(itemFolder, fd, child.P);
            if (!Aborted() && WalksInto(ignore, fd) && FirstVisit(fd))
                SearchInPIDL(child.Release());
            fd = WIN32_FIND_DATAW();
        }
    } catch (...) {
        // A failing enumeration ends this folder only.
    }
}

void TFindFileWTL::DoFileMatchEx(const QString &folder, const WIN32_FIND_DATAW &findData, PCItemIDList aPIDL)
{
    if (Aborted())
        return;
    if (OnFileMatchEx)
        OnFileMatchEx(this, MakeFileDetails(folder, findData), findData, aPIDL);
    else
        DoFileMatch(folder, findData);
}
