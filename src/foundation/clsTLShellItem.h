// One entry of a file pane: a namespace item, the ".." entry, a search hit or
// an archive entry. Models hold ordered lists of PFSItem; views, navigation,
// statistics and the background request engine read and update the same
// record. Records are created, changed and freed in the user-interface thread.
#pragma once

#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <memory>

class TThumbRequestFormats;
class QImage;

enum TThumbExtractionStatus : int { tesNothing, tesExtracting, tesExtractedIfAny };

// The key and mouse-button state a drop effect was computed for.
struct TShiftState
{
    Qt::KeyboardModifiers Keys;
    Qt::MouseButtons Buttons;
    bool IsEmpty() const { return Keys == Qt::NoModifier && Buttons == Qt::NoButton; }
    bool operator==(const TShiftState &o) const { return Keys == o.Keys && Buttons == o.Buttons; }
};

constexpr int32_t kTextColorNone = 0x1FFFFFFF;
constexpr int64_t kLVSizeNotComputed = -10;
constexpr uint8_t kOnlineStatusNotFetched = 255;

struct TFSItem
{
    bool IsUpDir = false;
    TShellFolderPtr ShellFolder; // the parent folder in which ID is relative
    PItemIDList FullID = nullptr; // owned
    PItemIDList ID = nullptr;     // the last element of FullID, never freed on its own
    WIN32_FIND_DATAW FileData;    // attributes 0: no find data
    bool Empty = true;
    bool Selected = false;
    bool Focused = false;
    bool Bolded = false;
    bool GotTypeName = false;
    bool IsFolder = false;
    bool IsShared = false;
    bool IsLink = false;
    bool IsFileSystem = false;
    bool IsGhosted = false;
    bool IsNTFSCompressed = false;
    int32_t LastDropEffect = -1;
    TShiftState LastShiftState;
    QString DisplayName;
    QString FullPath;
    QString TypeName;
    QString sInfoTip;
    int32_t ImageIndex = -1;
    int32_t OpenImageIndex = -1;
    int32_t ClosedImageIndex = -1;
    int32_t IndexInList = 0;
    int32_t OverlayIndex = -1;
    bool IconIsExtracting = false;
    uint8_t OnlineStorageStatus = kOnlineStatusNotFetched;
    bool OnlineStatusIsExtracting = false;
    TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
    int32_t TextColor = kTextColorNone;
    QString LVModifDate;
    QString LVCreatDate;
    QString LVAccessDate;
    QString LVAttrs;
    int64_t LVSize = kLVSizeNotComputed;
    QStringList VirtColDetails;
    // Shared so a background request can keep it alive after the record is freed.
    std::shared_ptr<TThumbRequestFormats> ThumbRqstFrmt;
    bool ThumbIsForViewOnly = false;
    bool sInfoTipOnlyForToolTip = false;
    // Archive entries
    QString HostOS;
    QString Method;
    int64_t PackSize = 0;
    int64_t UnpSize = 0;
    int64_t UnpVer = 0;
    int64_t FileCRC = 0;
    FILETIME FileTime;
    bool DirSizeComputed = false;
    bool SelfManaged = false;
};
using PFSItem = TFSItem *;

// A record for a namespace item: FullID is a clone of absolute, ID its last
// element, the folder flags from the item's attributes.
PFSItem NewFSItem(const TShellFolderPtr &parent, PCItemIDList absolute, const WIN32_FIND_DATAW &fd,
                  const QString &displayName, const QString &fullPath);
// The ".." record of a folder with a parent: FullID the parent's list.
PFSItem NewUpDirItem(PCItemIDList parentAbsolute, const QString &parentDisplayName, const QImage *upFolderPicture);
// Frees a record (its lists, its thumbnail holder reference) and nils the pointer.
void FreeFSItem(PFSItem &item);
// Frees the records a model owns and clears the list; SelfManaged records
// belong to someone else and are left alone.
void FreeModelItems(QList<PFSItem> &items);

// A background answer is for this record only while the record is still
// listed and still has the list the request was made with.
bool FSItemAnswerApplies(const QList<PFSItem> &listed, PFSItem item, PCItemIDList requestList);
// The record may be asked for a thumbnail ("..", and records that had their
// answer, never are).
bool FSItemWantsThumbnail(const TFSItem &item);
