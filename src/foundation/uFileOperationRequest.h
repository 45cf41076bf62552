// The one door through which menus and verbs ask for a copy, move, recycle or
// delete of items: the copy engine installs its handler; until then the
// built-in handler recycles and deletes Trash entries itself and answers
// False for everything else.
#pragma once

#include "foundation/libFileFolderFcts.h"
#include "platform/shellns/TLItemIDList.h"

#include <functional>

struct TFileOperationRequest
{
    TOperationBetweenFrames Operation = opNone;
    TIDListArray Sources;        // absolute lists, not owned by the request
    PCItemIDList Target = nullptr; // absolute list of the destination folder; nil for recycle/delete
    bool Background = false;
};

using TFileOperationRequestHandler = std::function<bool(const TFileOperationRequest &request)>;

// Installs a handler; an empty one puts the built-in handler back. Returns the previous one.
TFileOperationRequestHandler SetFileOperationRequestHandler(TFileOperationRequestHandler handler);
bool RequestFileOperation(const TFileOperationRequest &request);
// What the built-in handler does (also usable by a handler that only adds to it).
bool DefaultFileOperationRequest(const TFileOperationRequest &request);

// Copies and moves that reach a real folder through the namespace's drop
// targets become requests through this door (the namespace cannot reach it
// itself). Installed once; a transfer handler installed before stays in
// charge.
void RouteShellTransfersToRequests();
