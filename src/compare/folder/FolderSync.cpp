#include "compare/folder/FolderSync.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QSet>

namespace TLFolderDiff {

namespace {

bool OnLeft(TExistenceInSide e)
{
    return e == esLeft || e == esBoth;
}

bool OnRight(TExistenceInSide e)
{
    return e == esRight || e == esBoth;
}

// The item is still what the comparison saw: a folder that is a folder, a
// file that is a file (links followed, as the listing saw them).
bool StillExists(const TFolderItem *item)
{
    if (!item)
        return false;
    return item->IsFolder ? NativeDirectoryExists(item->AbsolutePath) : NativeFileExists(item->AbsolutePath);
}

bool IsFolderLink(const TFolderItem *item)
{
    return item->IsLink && item->IsFolder;
}

// Whether the path of the item passes through a linked folder.
bool BelowFolderLink(const TFolderItem *item)
{
    for (const TFolderItem *p = item->ParentItem; p; p = p->ParentItem)
        if (IsFolderLink(p))
            return true;
    return false;
}

// Whether a linked folder above the item is already in the list: the link
// is copied or moved as a link and carries its content, so the content
// reached through it must not be handled a second time (a copy would land
// on the very file it reads, through the new link).
bool CarriedByListedLink(const TFolderItem *item, const QSet<const TFolderItem *> &listedLinks)
{
    for (const TFolderItem *p = item->ParentItem; p; p = p->ParentItem)
        if (listedLinks.contains(p))
            return true;
    return false;
}

QString WithDelimiter(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Where a copy or move towards the other side lands: onto the counterpart
// when there is one, else into the nearest folder that has a counterpart.
// Folders paired across name case ("Sub" and "sub") are one folder to the
// user; going by the source's own spelling would create a second folder
// beside the counterpart on a case-sensitive disk.
QString Destination(const TFolderDiffItem *row, bool toRight, const QString &otherRoot)
{
    const TFolderItem *src = toRight ? row->FolderItem1 : row->FolderItem2;
    if (const TFolderItem *other = toRight ? row->FolderItem2 : row->FolderItem1)
        return other->AbsolutePath;
    for (const TFolderDiffItem *p = row->ParentItem; p; p = p->ParentItem) {
        const TFolderItem *parentSrc = toRight ? p->FolderItem1 : p->FolderItem2;
        const TFolderItem *parentOther = toRight ? p->FolderItem2 : p->FolderItem1;
        if (parentSrc && parentOther && src->RelativePath.startsWith(parentSrc->RelativePath + u'/'))
            return parentOther->AbsolutePath + src->RelativePath.mid(parentSrc->RelativePath.size());
    }
    return otherRoot + src->RelativePath;
}

// A linked folder that was not looked into is an unknown row. Inside a
// folder marked for a copy, move or deletion it still goes with it, as the
// link it is: left behind, it would make the copy incomplete and the folder
// around it impossible to remove.
bool UncomparedLink(const TFolderDiffItem *row, const TFolderItem *item)
{
    return row->Existence == esUnk && item && item->IsLink && NativeIsSymlink(item->AbsolutePath);
}

// One side's contribution to a copy or move list.
struct TSyncSide
{
    QStringList *List;
    QSet<const TFolderItem *> Links;

    void Add(const TFolderItem *source, const QString &dest)
    {
        if (CarriedByListedLink(source, Links))
            return;
        if (IsFolderLink(source))
            Links.insert(source);
        *List << source->AbsolutePath << dest;
    }
};

} // namespace

bool CheckCapabilities(TOperationTodo Op, TExistenceInSide Existence, bool Modified, bool IsFolder)
{
    if (Op == otNone)
        return true;
    if (Existence == esUnk)
        return false;
    switch (Op) {
    case otCopyLTR:
    case otMoveLTR:
        return Existence == esLeft || (Existence == esBoth && Modified);
    case otCopyRTL:
    case otMoveRTL:
        return Existence == esRight || (Existence == esBoth && Modified);
    case otDelLeft:
        return OnLeft(Existence);
    case otDelRight:
        return OnRight(Existence);
    case otDelBoth:
        return Existence == esBoth;
    case otCompare:
        return Existence == esBoth && !IsFolder;
    case otQuickViewLeft:
    case otEditLeft:
        return OnLeft(Existence) && !IsFolder;
    case otQuickViewRight:
    case otEditRight:
        return OnRight(Existence) && !IsFolder;
    default:
        return false;
    }
}

int MarkGlyphIndex(const TFolderDiffItem &Item)
{
    switch (Item.OperationTodo) {
    case otNone:
        break;
    case otCopyLTR:
        return 8;
    case otCopyRTL:
        return 9;
    case otMoveLTR:
        return 10;
    case otMoveRTL:
        return 11;
    case otDelLeft:
        return 17;
    case otDelRight:
        return 18;
    case otDelBoth:
        return 20;
    default:
        return -1; // command tags are no marks: nothing is drawn
    }
    int glyph = 0;
    switch (Item.Existence) {
    case esUnk:
        return 19;
    case esLeft:
        glyph = 1;
        break;
    case esRight:
        glyph = 2;
        break;
    case esBoth:
        glyph = Item.Modified ? 0 : 3;
        break;
    }
    return Item.IsFolder ? glyph + 4 : glyph;
}

std::vector<TFolderDiffItem *> RecordsInTreeOrder(const std::vector<TFolderDiffItem *> &TopLevel)
{
    std::vector<TFolderDiffItem *> out;
    // An explicit stack: trees can be deeper than the call stack allows.
    std::vector<TFolderDiffItem *> stack(TopLevel.rbegin(), TopLevel.rend());
    while (!stack.empty()) {
        TFolderDiffItem *item = stack.back();
        stack.pop_back();
        out.push_back(item);
        stack.insert(stack.end(), item->ChildrenItems.rbegin(), item->ChildrenItems.rend());
    }
    return out;
}

void ChangeOperationTodo(const std::vector<TFolderDiffItem *> &Visited, TOperationTodo Op)
{
    for (TFolderDiffItem *row : Visited) {
        const TOperationTodo mark = CheckCapabilities(Op, row->Existence, row->Modified, row->IsFolder) ? Op : otNone;
        // The descendants take the row's mark untested; a descendant visited
        // later tests for itself and may overwrite it.
        std::vector<TFolderDiffItem *> stack{row};
        while (!stack.empty()) {
            TFolderDiffItem *item = stack.back();
            stack.pop_back();
            item->OperationTodo = mark;
            stack.insert(stack.end(), item->ChildrenItems.begin(), item->ChildrenItems.end());
        }
    }
}

TSyncLists BuildSyncLists(const std::vector<TFolderDiffItem *> &AllRows, const QString &LeftFolder,
                          const QString &RightFolder)
{
    TSyncLists lists;
    TSyncSide copyLTR{&lists.CopyLTR, {}}, moveLTR{&lists.MoveLTR, {}};
    TSyncSide copyRTL{&lists.CopyRTL, {}}, moveRTL{&lists.MoveRTL, {}};
    const QString leftRoot = WithDelimiter(LeftFolder);
    const QString rightRoot = WithDelimiter(RightFolder);
    for (const TFolderDiffItem *row : AllRows) {
        const TOperationTodo op = row->OperationTodo;
        // An uncompared link goes only where nothing stands in its way.
        if ((op == otCopyLTR || op == otMoveLTR) &&
            (OnLeft(row->Existence) || (UncomparedLink(row, row->FolderItem1) && !row->FolderItem2)) &&
            StillExists(row->FolderItem1)) {
            (op == otCopyLTR ? copyLTR : moveLTR).Add(row->FolderItem1, Destination(row, true, rightRoot));
        } else if ((op == otCopyRTL || op == otMoveRTL) &&
                   (OnRight(row->Existence) || (UncomparedLink(row, row->FolderItem2) && !row->FolderItem1)) &&
                   StillExists(row->FolderItem2)) {
            (op == otCopyRTL ? copyRTL : moveRTL).Add(row->FolderItem2, Destination(row, false, leftRoot));
        }
    }
    return lists;
}

TSyncLists BuildDeleteLists(const std::vector<TFolderDiffItem *> &AllRows)
{
    // Contents must come before their folders: the entries are gathered in
    // tree order and the lists reversed (the same as putting each in front).
    // What lies below a linked folder is never deleted through the link:
    // deleting the link removes the link alone and its target stays whole.
    std::vector<const TFolderItem *> left, right;
    auto add = [](std::vector<const TFolderItem *> &list, const TFolderItem *item) {
        if (StillExists(item) && !BelowFolderLink(item))
            list.push_back(item);
    };
    for (const TFolderDiffItem *row : AllRows) {
        const TOperationTodo op = row->OperationTodo;
        if ((op == otDelLeft || op == otDelBoth) &&
            (OnLeft(row->Existence) || UncomparedLink(row, row->FolderItem1)))
            add(left, row->FolderItem1);
        if ((op == otDelRight || op == otDelBoth) &&
            (OnRight(row->Existence) || UncomparedLink(row, row->FolderItem2)))
            add(right, row->FolderItem2);
    }
    auto pairs = [](const std::vector<const TFolderItem *> &items) {
        QStringList list;
        list.reserve(qsizetype(items.size()) * 2);
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            list << (*it)->AbsolutePath << QString();
        return list;
    };
    TSyncLists lists;
    lists.DelL = pairs(left);
    lists.DelR = pairs(right);
    return lists;
}

} // namespace TLFolderDiff
