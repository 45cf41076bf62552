#include "compare/folder/FolderSync.h"

namespace TLFolderDiff {

bool CheckCapabilities(TOperationTodo Op, TExistenceInSide, bool, bool) { return Op == otNone; }
int MarkGlyphIndex(const TFolderDiffItem &) { return 19; }
std::vector<TFolderDiffItem *> RecordsInTreeOrder(const std::vector<TFolderDiffItem *> &) { return {}; }
void ChangeOperationTodo(const std::vector<TFolderDiffItem *> &, TOperationTodo) {}
TSyncLists BuildSyncLists(const std::vector<TFolderDiffItem *> &, const QString &, const QString &) { return {}; }
TSyncLists BuildDeleteLists(const std::vector<TFolderDiffItem *> &) { return {}; }

} // namespace TLFolderDiff
