// Item-ID lists: the identity of every item of the program's namespace.
// The byte format is fixed: elements that each begin with their own 16-bit
// little-endian byte count (the two count bytes included), ended by a 16-bit
// zero; the Desktop root is the empty list (the terminator alone). Lists are
// plain heap blocks (malloc/free) so they can be copied, compared, stored as
// text and handed between threads as bytes.
//
// Element payload: one kind byte, then the kind's data:
//   ikVirtualFolder  16-byte GUID of a virtual folder (Computer, Trash, ...)
//   ikFolderPath     an absolute folder path, native bytes (a mount point
//                    below Computer, a user folder below Libraries, ...)
//   ikName           one raw name component of a file-system item
//   ikTrashEntry     a trash entry: its trash folder path, NUL, entry name
#pragma once

#include <QByteArray>
#include <QUuid>
#include <cstdint>
#include <vector>

struct ITEMIDLIST; // opaque: starts with the first element's byte count
using PItemIDList = ITEMIDLIST *;
using PCItemIDList = const ITEMIDLIST *;
using TIDListArray = std::vector<PItemIDList>;
using PIDListArray = TIDListArray *;

enum TItemKind : uint8_t
{
    ikVirtualFolder = 0x01,
    ikFolderPath = 0x02,
    ikName = 0x03,
    ikTrashEntry = 0x04,
};

// Byte count of the first element (0 at the terminator or for nil).
uint16_t ILElementSize(PCItemIDList pidl);
// The element after the first one; nullptr when pidl is nil or at the terminator.
PCItemIDList ILGetNext(PCItemIDList pidl);
PItemIDList ILGetNext(PItemIDList pidl);
// Size in bytes including the terminator; 0 for nil.
uint32_t ILGetSize(PCItemIDList pidl);
int ILGetCount(PCItemIDList pidl);
bool ILIsEmpty(PCItemIDList pidl); // nil or the terminator alone

PItemIDList ILClone(PCItemIDList pidl);      // nil for nil
PItemIDList ILCloneFirst(PCItemIDList pidl); // the first element as a list of its own
PItemIDList ILCombine(PCItemIDList parent, PCItemIDList child);
PItemIDList ILCreateEmpty();
// The last element (a pointer into pidl); pidl itself when empty; nil for nil.
PCItemIDList ILFindLastID(PCItemIDList pidl);
PItemIDList ILFindLastID(PItemIDList pidl);
// Cuts the last element off in place; false when there is none.
bool ILRemoveLastID(PItemIDList pidl);
bool ILIsEqual(PCItemIDList a, PCItemIDList b);
// parent is an ancestor of child (immediate: its direct parent).
bool ILIsParent(PCItemIDList parent, PCItemIDList child, bool immediate);
void ILFree(PItemIDList pidl);
// Frees every list of the array and empties it.
void ILFreeArray(TIDListArray &lists);

// Owns one list and frees it on every path out of a scope.
struct TPidlGuard
{
    PItemIDList P = nullptr;
    explicit TPidlGuard(PItemIDList p = nullptr) : P(p) {}
    ~TPidlGuard() { ILFree(P); }
    TPidlGuard(const TPidlGuard &) = delete;
    TPidlGuard &operator=(const TPidlGuard &) = delete;
    void Reset(PItemIDList p = nullptr)
    {
        if (p != P)
            ILFree(P);
        P = p;
    }
    PItemIDList Release()
    {
        PItemIDList p = P;
        P = nullptr;
        return p;
    }
};

// A one-element list of a kind and payload; nil when the payload is too long.
PItemIDList ILCreateElement(TItemKind kind, const QByteArray &payload);
PItemIDList ILCreateVirtualFolder(const QUuid &guid);
TItemKind ILElementKind(PCItemIDList element); // 0 for nil or the terminator
QByteArray ILElementPayload(PCItemIDList element);
QUuid ILElementGuid(PCItemIDList element); // null unless ikVirtualFolder

// Raw bytes (terminator included) and back.
QByteArray ILToBytes(PCItemIDList pidl);
// A list from raw bytes; nil unless the structure is valid (every count at
// least 2 and within the data, a zero terminator ending the data exactly).
PItemIDList ILFromBytes(const QByteArray &bytes);
bool ILIsValidBytes(const char *data, size_t size);
