// What other components may ask a panel: the focused item, the selected
// items as paths, names or folders, the focused item's capabilities and the
// folder shown. Nobody outside the panel reads its list layer.
#include "panel/frmLV.h"

#include "foundation/libVolumes.h"
#include "foundation/uClipboardFiles.h"
#include "models/frmLVControler.h"

namespace {

QString NamePart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The folder of a path without its trailing separator; the root stays "/".
QString DirPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

// Short names exist only on file systems that keep them, which Linux ones do
// not (vfat mounts do not show them either): the long path is the only name,
// so there is nothing to warn about and every path stays as it is.
bool TFrame2::CheckIfVolumeSupportsHeightThree(const QString &aPath, bool bShowAlert) const
{
    Q_UNUSED(bShowAlert);
    return VolumeSupports8dot3(aPath);
}

QString TFrame2::QueryFocusedFilePath(bool heightThree) const
{
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return QString();
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    if (focused < 0 || focused >= MyFrmLVControler->Count())
        return QString();
    const QString path = MyFrmLVControler->ItemFileName(focused, true);
    if (!heightThree)
        return path;
    CheckIfVolumeSupportsHeightThree(MyFrmLVControler->Path(), true);
    return GetShortName(path);
}

QString TFrame2::QueryFocusedFileName(bool heightThree) const
{
    return NamePart(QueryFocusedFilePath(heightThree));
}

QString TFrame2::QueryFocusedFileDir(bool heightThree) const
{
    return DirPart(QueryFocusedFilePath(heightThree));
}

std::unique_ptr<QStringList> TFrame2::QuerySelectedFilePathList(bool heightThree, bool includeNonSelectedFocusedIfNoHit,
                                                                bool addSrcObject, QList<PFSItem> *srcObjects) const
{
    if (heightThree && MyFrmLVControler)
        CheckIfVolumeSupportsHeightThree(MyFrmLVControler->Path(), true);
    auto list = std::make_unique<QStringList>();
    if (srcObjects)
        srcObjects->clear();
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return list;
    TFrmLVControler *c = MyFrmLVControler.get();
    auto add = [&](int32_t i) {
        list->append(c->ItemFileName(i, true));
        if (addSrcObject && srcObjects)
            srcObjects->append(c->GetItemFSItem(i));
    };
    const int32_t count = std::min(frmLVSyncsManager1->GetItemsCount(), c->Count());
    for (int32_t i = 0; i < count; ++i)
        if (c->ItemSelected(i) && !c->ItemIsUpDirDotDot(i))
            add(i);
    if (list->isEmpty() && includeNonSelectedFocusedIfNoHit) {
        const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
        if (focused >= 0 && focused < count && !c->ItemIsUpDirDotDot(focused))
            add(focused);
    }
    if (heightThree)
        for (QString &line : *list)
            line = GetShortName(line);
    return list;
}

std::unique_ptr<QStringList> TFrame2::QuerySelectedFileNameList(bool heightThree, bool includeNonSelectedFocusedIfNoHit,
                                                                bool addSrcObject, QList<PFSItem> *srcObjects) const
{
    auto list = QuerySelectedFilePathList(heightThree, includeNonSelectedFocusedIfNoHit, addSrcObject, srcObjects);
    for (QString &line : *list)
        line = NamePart(line);
    return list;
}

std::unique_ptr<QStringList> TFrame2::QuerySelectedFileDirList(bool heightThree, bool includeNonSelectedFocusedIfNoHit,
                                                               bool addSrcObject, QList<PFSItem> *srcObjects) const
{
    auto list = QuerySelectedFilePathList(heightThree, includeNonSelectedFocusedIfNoHit, addSrcObject, srcObjects);
    for (QString &line : *list)
        line = DirPart(line);
    return list;
}

PFSItem TFrame2::GetFocusedItem() const
{
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return nullptr;
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    if (focused < 0 || focused >= MyFrmLVControler->Count())
        return nullptr;
    return MyFrmLVControler->GetItemFSItem(focused);
}

void TFrame2::GetFocusedItemCapabilities(bool &renamable, bool &movable, bool &copiable, bool &recyclable,
                                         bool &deletable, bool &parentIsTarget, bool &parentIsPastable) const
{
    // Callers preset the answers: without a controller or a focused item
    // they stay as they were.
    if (!MyFrmLVControler || !frmLVSyncsManager1)
        return;
    const int32_t focused = frmLVSyncsManager1->GetFocusedItemIndex();
    if (focused < 0 || focused >= MyFrmLVControler->Count())
        return;
    MyFrmLVControler->GetItemCapabilities(focused, renamable, movable, copiable, recyclable, deletable, parentIsTarget);
    if (parentIsTarget)
        parentIsPastable = ClipboardHasFiles();
}

PCItemIDList TFrame2::GetPIDL() const
{
    return MyFrmLVControler ? MyFrmLVControler->FullPIDL() : nullptr;
}
