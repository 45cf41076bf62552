/*
 * Turns the selected paths of a file operation into a flat list, then carries it out item by item.
 * PopulateFileList fills arrFileList, listing a folder before its contents, and adds up the volume
 * for the progress figures. ExecuteQueries goes through that list: it makes destination folders
 * itself and leaves files and links to FItems, so the list must be filled first, except for
 * shortcuts, which have their own. Source folders to be removed wait in arrDirListToDel until the
 * loop is through, and copied folders get their final mode and times at the very end. A cancel in
 * one step sets a flag that the loops test.
 */
#include "fileops/trdFileOperationsWalk.h"

#include "fileops/TLFileOpPaths.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops;

namespace {

} // namespace

// The policies and counters hold atomics and cannot be copied, so the caller's own objects are
// used and must outlive the walk. They have to be the ones given to items as well, or an answer
// "to all" would count in one of the two and not in the other.
TFileOperationsWalk::TFileOperationsWalk(TFileOperationItems &items, TFileSystem &fs, IFileOpWalkQuestions &questions,
                                         std::atomic<bool> &cancel, TFileOpPolicies &policies,
                                         TFileOpCounters &counters)
    : FItems(items), FFS(fs), FQuestions(questions), FCancel(cancel), FPolicies(policies), FCounters(counters)
{
}

// Builds the question from its fixed part and returns the answer. renamedPath is written whatever
// the answer was, so a caller has to test for dmmrRename and a non-empty path before using it.
TDlgMessModalResult TFileOperationsWalk::Ask(TFileOpQuestionKind kind, const QString &arg, const QString &fileToRename,
                                             QString *renamedPath, const QString &systemError)
{
    const TFileOpQuestionInfo info = FileOpQuestionInfo(kind);
    TFileOpQuestion q;
    q.Kind = kind;
    q.Msg = TLFillPercentS(TLText(info.TextName), {arg});
    if (!systemError.isEmpty())
        q.Msg += QStringLiteral("\r\n") + systemError;
    q.MsgType = info.Type;
    q.Buttons = info.Buttons;
    q.FileToRename = fileToRename;
    if (kind == TFileOpQuestionKind::CreateDir)
        q.Title = TLText("TLUnexpectedError");
    FQuestions.Ask(q);
    if (renamedPath)
        *renamedPath = q.RenamedPath;
    return q.Answer;
}

// The destination folder, ending in a separator because names are appended to it directly. With
// CurDir "/home/a" and DestPath "out" it gives "/home/a/out/"; an absolute DestPath stays as it
// is.
QString TFileOperationsWalk::DestRoot() const
{
    // Relative destinations belong to this operation's own folder, never to
    // the process's: two operations may run at once.
    const QString dest = CurDir.isEmpty() ? DestPath : QDir(CurDir).absoluteFilePath(DestPath);
    return WithSeparator(dest);
}

// The separator is taken off first: with a trailing slash the system resolves the link and would
// look at its target.
bool TFileOperationsWalk::IsPathSymLinkOrJunction(const QString &path)
{
    return NativeIsSymlink(WithoutSeparator(path));
}

// Sets the total afresh rather than adding to it, so it may be called after each folder while the
// list is still growing.
void TFileOperationsWalk::CountListed()
{
    // Items the first pass did already are part of the total.
    FCounters.NbTotFiles = DoneBeforeList + int64_t(arrFileList.size());
}

// Bytes of a regular file. Links, pipes, devices and paths that cannot be read count 0, so the
// total is not inflated by a link's target.
int64_t TFileOperationsWalk::ListedSize(const QString &path)
{
    struct stat st;
    if (FFS.Lstat(N(path), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size;
}

void TFileOperationsWalk::AddToArrFile(const QString &src, const QString &dst, int64_t size)
{
    TOperationItem item;
    item.Src = src;
    item.Dst = dst;
    item.Size = size;
    arrFileList.push_back(std::move(item));
}

// Builds arrFileList from ListPaths, either as ready pairs or by walking the folders. A cancel
// leaves a partial list; ExecuteQueries then stops before its first item because it tests the same
// flag.
void TFileOperationsWalk::PopulateFileList()
{
    arrFileList.clear();
    FDestRoot = DestRoot();
    if (SrcAndDstPopulatedByCaller) {
        // The paths come as source, destination, source, destination. Starting at 1 in steps of 2
        // leaves out a last source that has no destination.
        for (qsizetype i = 1; i < ListPaths.size(); i += 2) {
            int64_t size = 0;
            if (CountsAsOne())
                FCounters.VolTotal += 1;
            else
                FCounters.VolTotal += (size = ListedSize(ListPaths[i - 1]));
            AddToArrFile(ListPaths[i - 1], ListPaths[i], size);
        }
    } else {
        for (const QString &listed : ListPaths) {
            if (Cancelled())
                break;
            const QString p = WithoutSeparator(listed);
            struct stat st;
            // Stat follows links, so a link to a folder enters this branch too; the Lstat below
            // then tells it from a real folder. A link to nothing goes to the other branch and is
            // listed as a plain item.
            if (FFS.Stat(N(p), &st) == 0 && S_ISDIR(st.st_mode)) {
                // A link is acted on as itself by every kind but the copy:
                // moving, recycling or deleting the target's content would
                // reach data outside the selection.
                const bool link = FFS.Lstat(N(p), &st) == 0 && S_ISLNK(st.st_mode);
                // True for real folders, and for a link to a folder only when copying: such a copy
                // makes a real folder with the target's content.
                const bool expand = !(link && Kind != okCopy);
                if (!link && (Kind == okRecycle || Kind == okKill)) {
                    // One entry is enough to know that the folder is not empty. An empty one, or
                    // one that yields no entry, is listed without a question.
                    TNativeNameReader reader(FFS.Open(N(p), O_RDONLY | O_DIRECTORY));
                    if (reader.Next()) {
                        bool keep = FPolicies.ActOnDirNotEmpty == 1;
                        if (FPolicies.ActOnDirNotEmpty == 2) {
                            const TDlgMessModalResult a = Ask(TFileOpQuestionKind::DirNotEmpty, p);
                            if (a == dmmrCancel) {
                                SetCancel();
                                break;
                            }
                            if (a == dmmrNoToAll)
                                FPolicies.ActOnDirNotEmpty = 0;
                            else if (a == dmmrYesToAll)
                                FPolicies.ActOnDirNotEmpty = 1;
                            // A plain Yes or No holds for this folder alone, while the "to all"
                            // answers also change the policy for the next ones. Without a yes,
                            // neither the folder nor its content enters the list.
                            keep = a == dmmrYes || a == dmmrYesToAll;
                        }
                        if (!keep)
                            continue;
                    }
                }
                // The folder goes in before its content: ExecuteQueries must make it before
                // anything is put inside, and RemoveSourceFolders relies on the same order read
                // backwards.
                AddToArrFile(p, FDestRoot + NameOf(p));
                arrFileList.back().Expanded = expand && link;
                arrFileList.back().Folder = expand ? 1 : 0;
                if (!expand) {
                    if (CountsAsOne())
                        FCounters.VolTotal += 1;
                    continue;
                }
                FRepertoireParent = p;
                // Length of the source path that the destination root replaces. For "/home/a/docs"
                // the parent "/home/a/" has 8 characters, so "/home/a/docs/x.txt" keeps
                // "docs/x.txt", and under "/mnt/" becomes "/mnt/docs/x.txt".
                FPartStart = int(WithSeparator(ParentOf(p)).size());
                RecurseDir(WithSeparator(p));
            } else {
                int64_t size = 0;
                if (CountsAsOne())
                    FCounters.VolTotal += 1;
                else
                    FCounters.VolTotal += (size = ListedSize(p));
                AddToArrFile(p, FDestRoot + NameOf(p), size);
                arrFileList.back().Folder = 0;
            }
        }
    }
    CountListed();
    if (!Cancelled())
        CheckFreeSpace();
}

// Adds everything below dir, depth first. dir must end in a separator, since names are appended to
// it, and must lie under the folder FPartStart was computed for.
void TFileOperationsWalk::RecurseDir(const QString &dir)
{
    // Read through an open folder and looked at relative to it: no path is
    // walked per entry, and no depth is too deep.
    TNativeNameReader reader(FFS.Open(N(dir), O_RDONLY | O_DIRECTORY));
    QString name;
    struct stat st;
    // Names are kept as they are, blank ones too: every one of them is a real
    // item of the folder.
    while (!Cancelled() && reader.Next()) {
        reader.NameInto(name);
        const QString path = dir + name;
        QString dst;
        dst.reserve(FDestRoot.size() + path.size() - FPartStart);
        dst.append(FDestRoot).append(QStringView(path).mid(FPartStart));
        // The directory says which entries are plain folders; only links and
        // files (for their size) are looked at.
        bool folder = reader.IsFolder();
        // A link inside the tree is listed as an item of its own and not entered, even when
        // copying. A link back to a parent folder therefore cannot make the walk endless.
        if (folder && reader.LStat(st) && S_ISLNK(st.st_mode))
            folder = false;
        if (folder) {
            AddToArrFile(path, dst);
            arrFileList.back().Folder = 1;
            RecurseDir(path + u'/');
            continue;
        }
        int64_t size = 0;
        if (CountsAsOne())
            FCounters.VolTotal += 1;
        else if (reader.LStat(st) && S_ISREG(st.st_mode))
            FCounters.VolTotal += (size = st.st_size);
        AddToArrFile(path, dst, size);
        arrFileList.back().Folder = 0;
    }
    CountListed();
    FQuestions.Snapshot();
}

// Free bytes for the volume of path, or -1 when unknown, which CheckFreeSpace takes as enough.
int64_t TFileOperationsWalk::GetFreeDiskSpace(const QString &path)
{
    // The destination may not exist yet: its nearest existing folder says.
    QString p = WithoutSeparator(path);
    struct stat st;
    // For "/mnt/usb/new/sub" with only "/mnt/usb" present, two steps up find the folder to ask
    // about. The test for "/" ends the climb.
    while (p != u"/" && FFS.Stat(N(p), &st) != 0)
        p = ParentOf(p);
    struct statvfs vfs;
    if (FFS.Statvfs(N(p), &vfs) != 0)
        return -1;
    // Virtual file systems report no blocks at all: nothing to compare with.
    if (vfs.f_blocks == 0)
        return -1;
    // f_bavail leaves out the blocks reserved for privileged users, and it counts in units of
    // f_frsize: 250000 blocks of 4096 bytes are 1024000000 bytes. Widening both before multiplying
    // avoids an overflow of a narrower type.
    return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

// Asks once, before anything is written, when the listed volume exceeds the free space. A list of
// one item is not checked here. PopulateFileList ignores the result; a refusal takes effect
// through the cancel flag.
bool TFileOperationsWalk::CheckFreeSpace()
{
    if ((Kind != okCopy && Kind != okMove) || arrFileList.size() <= 1)
        return true;
    const int64_t free = GetFreeDiskSpace(FDestRoot);
    if (free < 0 || free >= FCounters.VolTotal)
        return true;
    const QString links = TLText("TLOpsTrdErrDiskFullCancelTitle") + QStringLiteral("\\n") +
                          TLText("TLOpsTrdErrDiskFullCancelHint") + u'\n' + TLText("TLOpsTrdErrDiskFullContinueTitle") +
                          QStringLiteral("\\n") + TLText("TLOpsTrdErrDiskFullContinueHint");
    const int answer =
        FQuestions.AskFreeSpace(TLText("TLOpsTrdErrDiskFullTitle"), TLText("TLOpsTrdErrDiskFullHint"), links);
    if (answer == IFileOpWalkQuestions::kFreeSpaceCancel) {
        SetCancel();
        return false;
    }
    FQuestions.RestartDisplayTimer();
    return true;
}

// Makes fullPath with its missing parents, asking when that fails. dmmrRename means that
// createdFolderName is a new path and the caller must redirect what lies below. dmmrOK means go
// on: it is also returned when the user passed over the problem, so it does not prove that the
// folder exists.
TDlgMessModalResult TFileOperationsWalk::TLWideForceDirectories(const QString &fullPath, QString &createdFolderName)
{
    createdFolderName = WithoutSeparator(fullPath);
    bool renamed = false;
    int error = 0;
    for (;;) {
        struct stat st;
        const QByteArray n = N(createdFolderName);
        // Stat accepts a link to a folder as the destination folder.
        bool made = FFS.Stat(n, &st) == 0 && S_ISDIR(st.st_mode);
        bool collision = false;
        if (!made) {
            if (FFS.Lstat(n, &st) == 0) {
                collision = true; // a file (or a link to nothing) has the name
            } else {
                // The missing parents, from the nearest existing one down.
                QStringList missing{createdFolderName};
                QString p = ParentOf(createdFolderName);
                // For "/mnt/a/b/c" with only "/mnt" there, the list becomes "/mnt/a", "/mnt/a/b",
                // "/mnt/a/b/c", the order in which Mkdir can succeed.
                while (p != u"/" && FFS.Lstat(N(p), &st) != 0) {
                    missing.prepend(p);
                    p = ParentOf(p);
                }
                made = true;
                for (const QString &m : std::as_const(missing))
                    if (FFS.Mkdir(N(m), 0777) != 0 && errno != EEXIST) {
                        made = false;
                        error = errno;
                        break;
                    }
                // EEXIST was let through above, as another process may have made the folder
                // meanwhile. This look makes sure that the name now belongs to a folder and not to
                // a file.
                if (made && !(FFS.Stat(n, &st) == 0 && S_ISDIR(st.st_mode))) {
                    made = false;
                    error = errno ? errno : ENOTDIR;
                }
            }
        }
        if (made)
            return renamed ? dmmrRename : dmmrOK;
        if (collision) {
            QString newPath;
            const TDlgMessModalResult a =
                Ask(TFileOpQuestionKind::CreateDirCollision, createdFolderName, createdFolderName, &newPath);
            if (a == dmmrCancel)
                return dmmrCancel;
            if (a == dmmrRename && !newPath.isEmpty()) {
                createdFolderName = WithoutSeparator(newPath);
                renamed = true;
                // The chosen name goes through the same checks, so it may collide and be asked
                // about again.
                continue;
            }
            return dmmrOK;
        }
        const TDlgMessModalResult a =
            Ask(TFileOpQuestionKind::CreateDir, createdFolderName, {}, nullptr, SystemErrorMessage(error));
        if (a == dmmrCancel)
            return dmmrCancel;
        if (a == dmmrTryElevated)
            return dmmrTryElevated;
        return dmmrOK;
    }
}

// Redirects the destinations from fromIdx on after a folder got another name. With "/mnt/docs"
// renamed to "/mnt/docs (2)", "/mnt/docs/x" becomes "/mnt/docs (2)/x", while "/mnt/docs2/x" stays
// because the compared prefix ends in a separator. The folder's own entry does not match either,
// so the caller sets it.
void TFileOperationsWalk::UpdateRenamedDestFolder(const QString &srcDir, const QString &renameDir, size_t fromIdx)
{
    const QString from = WithSeparator(srcDir);
    const QString to = WithSeparator(renameDir);
    if (from == to)
        return;
    // Only what lies inside the folder moves with it: a sibling whose name
    // differs by letter case, or a name that merely contains the folder's
    // path, is another item.
    for (size_t i = fromIdx; i < arrFileList.size(); ++i) {
        QString &dst = arrFileList[i].Dst;
        if (dst.startsWith(from))
            dst.replace(0, from.size(), to);
    }
}

// Uses what the listing noted; a negative Folder means that nobody looked yet. A link counts as a
// folder then only if it is marked Expanded and its target is a folder.
bool TFileOperationsWalk::IsWalkFolder(const TOperationItem &item)
{
    // The listing looked already; one more look per file is a tenth of a
    // small file's copy.
    if (item.Folder >= 0)
        return item.Folder == 1;
    struct stat st;
    const QByteArray n = N(item.Src);
    if (FFS.Lstat(n, &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return true;
    return S_ISLNK(st.st_mode) && item.Expanded && FFS.Stat(n, &st) == 0 && S_ISDIR(st.st_mode);
}

// Always false, so that a caller can store it as "not complete" and stop. The flag is set even
// when no DoSelfElevation callback is installed.
bool TFileOperationsWalk::HandOver()
{
    bAskedForElevation = true;
    if (DoSelfElevation)
        DoSelfElevation();
    return false;
}

// Carries out the operation. The loop ends early on a cancel or a hand-over; source folders are
// then left alone, but folders already made still get their attributes.
void TFileOperationsWalk::ExecuteQueries()
{
    if (Kind == okCreateShortcut) {
        const QString dest = DestRoot();
        for (PCItemIDList pidl : std::as_const(ListPIDLsForShortCut)) {
            if (Cancelled())
                return;
            FItems.DoCreateShortCut(pidl, dest);
        }
        FCounters.TickLastUpdate = 0;
        FQuestions.Snapshot();
        return;
    }
    FItems.BeginOperation();
    FCreatedFolders.clear();
    arrDirListToDel.clear();
    bool complete = true;
    for (size_t i = 0; i < arrFileList.size(); ++i) {
        if (Cancelled()) {
            complete = false;
            break;
        }
        TOperationItem &item = arrFileList[i];
        FichierSrcEnCours = item.Src;
        FichierDstEnCours = item.Dst;
        // Stays in force when no branch below fits the operation and the item, which then ends as
        // a cancel.
        TOperationStatus result = osErrorCancel;
        if (IsWalkFolder(item)) {
            ++FCounters.NbDoneFiles;
            if (Kind == okCopy || Kind == okMove) {
                QString created;
                const TDlgMessModalResult a = TLWideForceDirectories(item.Dst, created);
                if (a == dmmrCancel) {
                    SetCancel();
                    complete = false;
                    break;
                }
                if (a == dmmrTryElevated) {
                    complete = HandOver();
                    break;
                }
                if (a == dmmrRename) {
                    // Has to come before item.Dst is changed, because the old path is the prefix
                    // to look for.
                    UpdateRenamedDestFolder(item.Dst, created, i);
                    item.Dst = created;
                }
                FichierDstEnCours = created;
                struct stat st;
                if (FFS.Stat(N(item.Src), &st) == 0) {
                    // Writable by us until its content is in.
                    FFS.Chmod(N(created), (st.st_mode & 07777) | S_IRWXU);
                    FCreatedFolders.push_back({created, st.st_mode, st.st_atim, st.st_mtim});
                }
                result = osDone;
            }
            if (Kind == okMove || Kind == okRecycle || Kind == okKill) {
                // The folder still holds its content now, so its removal waits for
                // RemoveSourceFolders and its status stays pending.
                result = osPending;
                arrDirListToDel.append(item.Src);
            }
        } else if (Kind == okCopy && item.Status == osPending) {
            result = FItems.DoCopyFile(item.Src, item.Dst);
        } else if (Kind == okMove && item.Status == osPending) {
            result = FItems.DoMoveFile(item.Src, item.Dst, false);
        } else if (Kind == okMove && item.Status == osElevateDelSrc) {
            // The copy was already made and only the removal of the source was refused, so the
            // file is not copied a second time.
            result = FItems.DoKillFile(item.Src, true);
        } else if (Kind == okKill && (item.Status == osPending || item.Status == osElevateDelSrc)) {
            result = FItems.DoKillFile(item.Src, true);
        } else if (Kind == okRecycle && item.Status == osPending) {
            result = FItems.DoRecycleFile(item.Src, false);
        } else if (item.Status != osPending) {
            result = item.Status; // handled before: a replayed list
        }
        // An Elevate answer deep inside the item (a folder it had to make, say)
        // hands it over whatever the routine made of it.
        if (const std::optional<TOperationStatus> elevate = FItems.TakeElevation())
            result = *elevate;
        if (result == osPending)
            continue;
        if (result == osErrorCancel) {
            SetCancel();
            complete = false;
            break;
        }
        if (result == osElevate || result == osElevateDelSrc) {
            // Only this status is recorded, since it tells a later run that the copy exists. After
            // osElevate the item keeps its old status and is done from the start.
            if (result == osElevateDelSrc)
                item.Status = result;
            complete = HandOver();
            break;
        }
        item.Status = result;
    }
    if (complete && !Cancelled() && (Kind == okMove || Kind == okRecycle || Kind == okKill))
        complete = RemoveSourceFolders();
    ApplyFolderAttributes();
    if (complete && !Cancelled()) {
        FCounters.TickLastUpdate = 0;
        FQuestions.Snapshot();
    }
}

// Removes or recycles the folders set aside by the loop. False means cancelled or handed over; a
// folder that was merely skipped does not stop the others.
bool TFileOperationsWalk::RemoveSourceFolders()
{
    // Walk order puts every folder before its sub-folders: last to first
    // removes the deepest first. A caller's own pairs may come in any order
    // (contents before their folders, say): ordered by depth, the same holds.
    if (SrcAndDstPopulatedByCaller)
        std::stable_sort(arrDirListToDel.begin(), arrDirListToDel.end(), [](const QString &a, const QString &b) {
            // Fewer separators means higher up: "/a" (1) sorts before "/a/b/c" (3), and the
            // backward loop takes "/a/b/c" first.
            return WithoutSeparator(a).count(u'/') < WithoutSeparator(b).count(u'/');
        });
    for (qsizetype i = arrDirListToDel.size() - 1; i >= 0; --i) {
        if (Cancelled())
            return false;
        const QString &folder = arrDirListToDel[i];
        FichierSrcEnCours = folder;
        const TOperationStatus r =
            Kind == okRecycle ? FItems.DoRecycleFile(folder, false) : FItems.DoKillFile(folder, false);
        if (r == osErrorCancel) {
            SetCancel();
            return false;
        }
        if (r == osElevate || r == osElevateDelSrc)
            return HandOver();
    }
    return !Cancelled();
}

// Gives the folders their source's times and mode once nothing more is written into them, as each
// new entry would change the folder's time again. A parent handled before its sub-folders could
// also lose the search permission needed to reach them.
void TFileOperationsWalk::ApplyFolderAttributes()
{
    // Deepest first, so a folder's time is set after its sub-folders change.
    for (auto it = FCreatedFolders.rbegin(); it != FCreatedFolders.rend(); ++it) {
        const int fd = FFS.Open(N(it->Dst), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const struct timespec times[2] = {it->ATime, it->MTime};
        FFS.Futimens(fd, times);
        FFS.Close(fd);
        // The mode comes last: it may take away the read permission that Open needed above.
        FFS.Chmod(N(it->Dst), it->Mode & 07777);
    }
    FCreatedFolders.clear();
}
