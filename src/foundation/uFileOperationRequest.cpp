#include "foundation/uFileOperationRequest.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"

#include <mutex>
#include <utility>

namespace {

// User-interface thread only, like every caller of the door.
TFileOperationRequestHandler &Handler()
{
    static TFileOperationRequestHandler handler;
    return handler;
}

// A file-system item goes to the trash of its volume; an item already in the
// trash is deleted for good (recycling what is recycled has no other meaning).
bool RecycleOne(PCItemIDList source)
{
    TTrashEntry entry;
    if (ShellTrashEntryOf(source, &entry))
        return DeleteFromTrash(entry);
    if (!IsFileSystem(source))
        return false;
    const QString path = GetPathNameFromAbsoluteID(source);
    return path.startsWith(u'/') && MoveToTrash(path);
}

bool KillOne(PCItemIDList source)
{
    TTrashEntry entry;
    return ShellTrashEntryOf(source, &entry) && DeleteFromTrash(entry);
}

} // namespace

TFileOperationRequestHandler SetFileOperationRequestHandler(TFileOperationRequestHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

bool RequestFileOperation(const TFileOperationRequest &request)
{
    // A copy: a handler may install another one while it runs.
    const TFileOperationRequestHandler handler = Handler();
    return handler ? handler(request) : DefaultFileOperationRequest(request);
}

bool DefaultFileOperationRequest(const TFileOperationRequest &request)
{
    if (request.Sources.empty())
        return false;
    bool (*one)(PCItemIDList) = nullptr;
    switch (request.Operation) {
    case opRecycle:
        one = RecycleOne;
        break;
    case opKill:
        one = KillOne;
        break;
    default:
        return false; // the copy engine's work
    }
    // Every source is tried: one that cannot go does not keep the others.
    bool all = true;
    for (PCItemIDList source : request.Sources)
        all = (source && one(source)) && all;
    return all;
}

void RouteShellTransfersToRequests()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TShellTransferHandler previous =
            SetShellTransferHandler([](uint32_t effect, const std::vector<PCItemIDList> &items, PCItemIDList target) {
                TIDListArray sources;
                for (PCItemIDList item : items)
                    sources.push_back(ILClone(item));
                TFileOperationRequest request;
                request.Operation = effect == DROPEFFECT_MOVE ? opMoveRename : opCopy;
                request.Sources = sources;
                request.Target = target;
                const bool started = RequestFileOperation(request);
                for (PItemIDList p : sources)
                    ILFree(p);
                return started;
            });
        if (previous)
            SetShellTransferHandler(std::move(previous));
    });
}
