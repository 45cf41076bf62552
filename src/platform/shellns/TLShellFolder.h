// The folder objects of the program's namespace. Every folder the panes can
// show (the Desktop root, Computer, file-system folders, Trash, Network,
// Libraries) answers the same operations: parse a name to an item-ID list,
// bind a child to its folder object, enumerate children, give names and
// attributes, compare, give detail columns and a drop target.
#pragma once

#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IShellFolder;
using TShellFolderPtr = std::shared_ptr<IShellFolder>;

// One enumeration of a folder's children.
class IEnumIDList
{
public:
    virtual ~IEnumIDList() = default;
    // The next child as a new one-element relative list (the caller frees it
    // with ILFree); fd, when given, receives its find data (attributes 0 for
    // items that have none). False at the end.
    virtual bool Next(PItemIDList *pidl, WIN32_FIND_DATAW *fd) = 0;
};

// A drop target of an item: tells the drop effect for a drag and carries it out.
class IDropTarget
{
public:
    virtual ~IDropTarget() = default;
    // The effect a drop of the given items (absolute lists) would have with
    // this key state (MK_* bits), limited to the allowed effects.
    virtual uint32_t DragOver(const std::vector<PCItemIDList> &items, uint32_t keyState, uint32_t allowed) = 0;
    // Carries out a drop of the items (absolute lists). *effect holds the
    // effects the source allows and receives the one carried out (0 when
    // none). S_OK only when every item was taken.
    virtual HRESULT Drop(const std::vector<PCItemIDList> &items, uint32_t keyState, uint32_t *effect);
};

// Copies and moves of items dropped onto a real folder are the copy engine's
// work, and the engine lives above this layer: it installs itself here.
// effect is DROPEFFECT_COPY or DROPEFFECT_MOVE; items are absolute lists of
// real files or folders; target is the folder's absolute list. Answers
// whether the transfer was handed over. Without a handler such drops fail.
using TShellTransferHandler =
    std::function<bool(uint32_t effect, const std::vector<PCItemIDList> &items, PCItemIDList target)>;
// Returns the handler that was installed before.
TShellTransferHandler SetShellTransferHandler(TShellTransferHandler handler);

// One column of a folder's detail view, or one item's text in it.
struct SHELLDETAILS
{
    int Format = 0; // LVCFMT_LEFT 0, LVCFMT_RIGHT 1, LVCFMT_CENTER 2
    int CharWidth = 0;
    QString Text;
};

class IShellFolder : public std::enable_shared_from_this<IShellFolder>
{
public:
    virtual ~IShellFolder() = default;

    // The folder's own absolute list (owned by the folder).
    virtual PCItemIDList GetCurFolder() const = 0;
    // The file-system path of the folder; empty for virtual folders.
    virtual QString FileSystemPath() const { return {}; }

    // A name relative to this folder (several components allowed) to a new
    // relative list. The Desktop root also takes absolute paths and "::{GUID}".
    virtual HRESULT ParseDisplayName(const QString &name, PItemIDList *pidl, uint32_t *attributes) = 0;
    virtual HRESULT EnumObjects(uint32_t flags, std::unique_ptr<IEnumIDList> *enumerator) = 0;
    // Binds a relative list (one or more elements) to its folder object.
    virtual HRESULT BindToObject(PCItemIDList pidl, TShellFolderPtr *folder) = 0;
    // Negative, zero or positive in the HRESULT's low 16 bits, as the
    // original interface; column in the low 16 bits of lParam.
    virtual HRESULT CompareIDs(intptr_t lParam, PCItemIDList a, PCItemIDList b) = 0;
    // inOut: the bits asked for; afterwards the bits all items have.
    virtual HRESULT GetAttributesOf(uint32_t count, const PCItemIDList *items, uint32_t *inOut) = 0;
    virtual HRESULT GetDisplayNameOf(PCItemIDList pidl, uint32_t flags, QString *name) = 0;
    virtual HRESULT GetDropTarget(PCItemIDList pidl, std::shared_ptr<IDropTarget> *target);
    // Detail columns: pidl nil asks for the column header.
    virtual HRESULT GetDetailsOf(PCItemIDList pidl, uint32_t column, SHELLDETAILS *details);
    // The state bits of a detail column (SHCOLSTATE_*: value type in the low
    // four bits, 0x10 shown by default, 0x100 hidden). E_NOTIMPL: the folder
    // tells no states, every column it describes is meant to be shown.
    virtual HRESULT GetDefaultColumnState(uint32_t column, uint32_t *flags);
    // Find data of a child; false for items without.
    virtual bool GetFindData(PCItemIDList pidl, WIN32_FIND_DATAW *fd);
    // GetAttributesOf for one child whose find data the caller read in this
    // folder's enumeration: a folder whose attributes follow from find data
    // answers from it instead of looking at the item again (inOut as in
    // GetAttributesOf). False when the folder cannot tell from find data;
    // the caller asks GetAttributesOf then. Safe on any thread.
    virtual bool GetAttributesFromFindData(PCItemIDList pidl, const WIN32_FIND_DATAW &fd, uint32_t *inOut);
    // Icon of a child as an index of the icon registry; false when the folder
    // cannot tell (GIL_OPENICON asks for the open-folder form).
    virtual bool GetIconOf(PCItemIDList pidl, uint32_t gilFlags, int *index);
    // Overlay of a child, one-based (0: none).
    virtual HRESULT GetOverlayIndex(PCItemIDList pidl, int *oneBasedIndex);
};

constexpr uint32_t GIL_OPENICON = 0x1;
constexpr uint32_t GIL_FORSHELL = 0x2;

// Builds "0xFFFF0000 | (result & 0xFFFF)"-style CompareIDs answers.
inline HRESULT MakeCompareResult(int order)
{
    return HRESULT(uint16_t(int16_t(order < 0 ? -1 : order > 0 ? 1 : 0)));
}
inline int CompareResultOrder(HRESULT hr)
{
    return int(int16_t(uint16_t(hr & 0xFFFF)));
}
