// The request classes of the background request engine. The manager and its
// worker are in MPThreadManagerTL.cpp.
#include "foundation/MPThreadManagerTL.h"

#include "foundation/libTLPIDLFcts.h"

std::atomic<int> ThreadsAlive{0};
std::atomic<int> ThreadRequestsAlive{0};

TCommonThreadRequest::TCommonThreadRequest()
{
    // Only this base constructor and destructor touch the counter, so a derived request still
    // counts once. Relaxed order is enough because no other data is published through the count.
    ThreadRequestsAlive.fetch_add(1, std::memory_order_relaxed);
}

TCommonThreadRequest::~TCommonThreadRequest()
{
    ThreadRequestsAlive.fetch_sub(1, std::memory_order_relaxed);
}

void TCommonThreadRequest::Prioritize(std::vector<TCommonThreadRequest *> &)
{
}

void TCommonThreadRequest::Assign(const TCommonThreadRequest &source)
{
    Window = source.Window;
    ID = source.ID;
    Item = source.Item;
    RemainingRequests = source.RemainingRequests;
    CallbackWndMessage = source.CallbackWndMessage;
    Priority = source.Priority;
    Tag = source.Tag;
}

// With three references, the calls find 3, 2 and 1, and the last one deletes; a count still at 0
// drops to -1 and deletes too. The acquire-release order makes the other receivers' writes visible
// before the destructor runs.
void TCommonThreadRequest::Release()
{
    // The last of several receivers frees it; a count that was never raised
    // (an undelivered request) frees it at once.
    if (RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
    {
        RefCount.store(0, std::memory_order_relaxed);
        delete this;
    }
}

TPIDLThreadRequest::~TPIDLThreadRequest()
{
    ILFree(PIDL);
}

void TPIDLThreadRequest::Assign(const TCommonThreadRequest &source)
{
    TCommonThreadRequest::Assign(source);
    // A source of another class still hands over the base fields and leaves PIDL as it was.
    if (auto *s = dynamic_cast<const TPIDLThreadRequest *>(&source))
    {
        // Frees the list held from an earlier Assign. The clone gives each request its own list,
        // so either can be destroyed first.
        ILFree(PIDL);
        PIDL = ILClone(s->PIDL);
    }
}

TCommonThreadRequest *TShellIconThreadRequest::Create() const
{
    return new TShellIconThreadRequest;
}

bool TShellIconThreadRequest::HandleRequest()
{
    ImageIndex = GetShellIconIndex(PIDL);
    // Reports done whatever index came back; the receiver judges ImageIndex itself.
    return true;
}

void TShellIconThreadRequest::Assign(const TCommonThreadRequest &source)
{
    TPIDLThreadRequest::Assign(source);
    if (auto *s = dynamic_cast<const TShellIconThreadRequest *>(&source))
    {
        ImageIndex = s->ImageIndex;
        Large = s->Large;
        Open = s->Open;
        OverlayIndex = s->OverlayIndex;
    }
}

void TPIDLCallbackThreadRequest::Assign(const TCommonThreadRequest &source)
{
    TPIDLThreadRequest::Assign(source);
    if (auto *s = dynamic_cast<const TPIDLCallbackThreadRequest *>(&source))
    {
        // Copying the std::function also copies what its closure captured, while TargetObject goes
        // null by itself once that object is destroyed.
        CallbackProc = s->CallbackProc;
        TargetObject = s->TargetObject;
    }
}
