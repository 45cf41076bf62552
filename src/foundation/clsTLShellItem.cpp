#include "foundation/clsTLShellItem.h"

#include "foundation/ImageExtract.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"

#include <QImage>

const TFSItemDetails &TFSItem::NoDetails()
{
    static const TFSItemDetails none;
    return none;
}

QString PathBelowFolder(const QString &folder, const QString &name)
{
    const bool slash = folder.endsWith(QLatin1Char('/'));
    QString path;
    path.reserve(folder.size() + (slash ? 0 : 1) + name.size());
    path += folder;
    if (!slash)
        path += QLatin1Char('/');
    path += name;
    return path;
}

QString TFSItem::FullPath() const
{
    return FPathIsFolder ? PathBelowFolder(FPath, FileData.cFileName) : FPath;
}

void TFSItem::SetFullPath(const QString &path)
{
    FPath = path;
    FPathIsFolder = false;
}

void TFSItem::SetFullPathBelow(const QString &folder)
{
    FPath = folder;
    FPathIsFolder = true;
}

TThumbRequestFormats &TFSItem::ThumbFormats()
{
    if (!ThumbRqstFrmt)
        ThumbRqstFrmt = std::make_shared<TThumbRequestFormats>();
    return *ThumbRqstFrmt;
}

PFSItem NewFSItem(const TShellFolderPtr &parent, PCItemIDList absolute, const WIN32_FIND_DATAW &fd,
                  const QString &displayName, const QString &fullPath)
{
    auto *item = new TFSItem;
    item->ShellFolder = parent;
    item->FullID = ILClone(absolute);
    item->ID = ILFindLastID(item->FullID);
    item->FileData = fd;
    item->DisplayName = displayName;
    item->SetFullPath(fullPath);
    if (parent && item->ID && !ILIsEmpty(item->ID)) {
        uint32_t attributes = SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK | SFGAO_FILESYSTEM;
        const PCItemIDList element = item->ID;
        parent->GetAttributesOf(1, &element, &attributes);
        // Items with find data are folders by their directory bit.
        item->IsFolder = fd.dwFileAttributes ? bool(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                             : bool(attributes & SFGAO_FOLDER);
        item->IsShared = attributes & SFGAO_SHARE;
        item->IsLink = attributes & SFGAO_LINK;
        item->IsFileSystem = attributes & SFGAO_FILESYSTEM;
    }
    return item;
}

PFSItem NewUpDirItem(PCItemIDList parentAbsolute, const QString &parentDisplayName, const QImage *upFolderPicture)
{
    auto *item = new TFSItem;
    item->IsUpDir = true;
    item->IsFolder = true;
    item->FullID = ILClone(parentAbsolute);
    item->ID = ILFindLastID(item->FullID);
    item->DisplayName = QStringLiteral("..");
    item->Details().TypeName = parentDisplayName;
    item->Details().sInfoTip = TLText("TLListParentFolder");
    item->LVSize = -2;
    item->OverlayIndex = -1;
    item->ThumbExtractionStatus = tesExtractedIfAny;
    item->ThumbIsForViewOnly = true;
    if (upFolderPicture && !upFolderPicture->isNull())
        item->ThumbFormats().StoreBitmap(*upFolderPicture);
    return item;
}

void FreeFSItem(PFSItem &item)
{
    if (!item)
        return;
    PIDLFreeAndNil(item->FullID);
    item->ID = nullptr;
    item->ThumbRqstFrmt.reset();
    delete item;
    item = nullptr;
}

void FreeModelItems(QList<PFSItem> &items)
{
    for (PFSItem &item : items)
        if (item && !item->SelfManaged)
            FreeFSItem(item);
    items.clear();
}

bool FSItemAnswerApplies(const QList<PFSItem> &listed, PFSItem item, PCItemIDList requestList)
{
    if (!item || !listed.contains(item))
        return false;
    return ILIsEqual(item->FullID, requestList);
}

bool FSItemWantsThumbnail(const TFSItem &item)
{
    return !item.IsUpDir && item.ThumbExtractionStatus == tesNothing;
}
