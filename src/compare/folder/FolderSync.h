// Marks and synchronisation lists over the records of a folder comparison:
// which mark a row may take, marking rows with their descendants, and the
// source/destination lists that the synchronisation and the deletions hand
// to the file-operation worker.
#pragma once

#include "compare/folder/FolderDiffTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace TLFolderDiff {

// Whether a row with this existence, modification and kind may take the
// operation (marks and commands alike). esUnk allows only otNone.
bool CheckCapabilities(TOperationTodo Op, TExistenceInSide Existence, bool Modified, bool IsFolder);

// The mark glyph of a row in the right tree's mark column (0..21); -1 for a
// command tag set as a mark (nothing is drawn).
int MarkGlyphIndex(const TFolderDiffItem &Item);

// Every record of the tree in tree order (top level in display order,
// each followed by its descendants).
std::vector<TFolderDiffItem *> RecordsInTreeOrder(const std::vector<TFolderDiffItem *> &TopLevel);

// Marks Visited (in tree order): each row that may take Op gets it with all
// its descendants, any other gets otNone with all its descendants.
void ChangeOperationTodo(const std::vector<TFolderDiffItem *> &Visited, TOperationTodo Op);

// Pairs of strings: source, destination ("" for a deletion).
struct TSyncLists
{
    QStringList CopyLTR, CopyRTL, MoveLTR, MoveRTL, DelL, DelR;
};

// The copy and move lists of the marked rows (AllRows in tree order);
// delete marks are ignored. Items that no longer exist are left out, and so
// is what lies below a linked folder that is in the same list (the link is
// copied or moved as a link and carries it).
TSyncLists BuildSyncLists(const std::vector<TFolderDiffItem *> &AllRows, const QString &LeftFolder,
                          const QString &RightFolder);
// The delete lists: contents before their folders (each entry put in front).
// Nothing below a linked folder is listed: a link is deleted as a link and
// its target is never reached through it.
TSyncLists BuildDeleteLists(const std::vector<TFolderDiffItem *> &AllRows);

} // namespace TLFolderDiff
