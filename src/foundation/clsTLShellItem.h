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

enum TThumbExtractionStatus : int
{
    tesNothing,
    tesExtracting,
    tesExtractedIfAny
};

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

// What a record shows in detail columns, tips and archive views: texts
// computed for the rows painted and the fields of archive and FTP entries.
// A large folder's records mostly never need it, so it is made on first use.
struct TFSItemDetails
{
    QString TypeName;
    QString sInfoTip;
    QString LVModifDate;
    QString LVCreatDate;
    QString LVAccessDate;
    QString LVAttrs;
    QStringList VirtColDetails;
    // Archive entries
    QString HostOS;
    QString Method;
    int64_t PackSize = 0;
    int64_t UnpSize = 0;
    int64_t UnpVer = 0;
    int64_t FileCRC = 0;
    FILETIME FileTime;
};

// Fields ordered by size so the record carries no padding: a folder of a
// million entries holds a million of them.
struct TFSItem
{
    TShellFolderPtr ShellFolder;  // the parent folder in which ID is relative
    PItemIDList FullID = nullptr; // owned
    PItemIDList ID = nullptr;     // the last element of FullID, never freed on its own
    WIN32_FIND_DATAW FileData;    // attributes 0: no find data
    QString DisplayName;
    // Shared so a background request can keep it alive after the record is
    // freed; nil until the record is first asked for a thumbnail
    // (ThumbFormats makes it).
    std::shared_ptr<TThumbRequestFormats> ThumbRqstFrmt;
    int64_t LVSize = kLVSizeNotComputed;
    TShiftState LastShiftState;
    int32_t LastDropEffect = -1;
    int32_t ImageIndex = -1;
    int32_t OpenImageIndex = -1;
    int32_t ClosedImageIndex = -1;
    int32_t IndexInList = 0;
    int32_t OverlayIndex = -1;
    int32_t TextColor = kTextColorNone;
    TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
    uint8_t OnlineStorageStatus = kOnlineStatusNotFetched;
    bool IsUpDir = false;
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
    bool IconIsExtracting = false;
    bool OnlineStatusIsExtracting = false;
    bool ThumbIsForViewOnly = false;
    bool sInfoTipOnlyForToolTip = false;
    bool DirSizeComputed = false;
    bool SelfManaged = false;

    // The item's path: a file-system path, or its path inside an archive or
    // on an FTP server. The entries of a folder listing share their folder's
    // path and add their own name when asked (a million paths kept whole
    // would cost more than the rest of their records).
    QString FullPath() const;
    void SetFullPath(const QString &path);
    // The path is folder, a delimiter and the find data's name.
    void SetFullPathBelow(const QString &folder);

    // The thumbnail holder, made on first use.
    TThumbRequestFormats &ThumbFormats();

    // The detail part, made on first use (for writing, or reading where an
    // empty part would be made anyway).
    TFSItemDetails &Details()
    {
        if (!FDetails.P)
            FDetails.P = std::make_unique<TFSItemDetails>();
        return *FDetails.P;
    }
    // Reading without making it: a record without one shows empty details.
    const TFSItemDetails &Details() const { return FDetails.P ? *FDetails.P : NoDetails(); }
    bool HasDetails() const { return FDetails.P != nullptr; }

private:
    // A copy of a record has a copy of its details.
    struct TDetailsHolder
    {
        std::unique_ptr<TFSItemDetails> P;
        TDetailsHolder() = default;
        TDetailsHolder(const TDetailsHolder &o) : P(o.P ? std::make_unique<TFSItemDetails>(*o.P) : nullptr) {}
        TDetailsHolder &operator=(const TDetailsHolder &o)
        {
            if (this != &o)
                P = o.P ? std::make_unique<TFSItemDetails>(*o.P) : nullptr;
            return *this;
        }
    };
    static const TFSItemDetails &NoDetails();
    TDetailsHolder FDetails;
    // The whole path, or (FPathIsFolder) the folder's, shared by its entries.
    QString FPath;
    bool FPathIsFolder = false;
};
using PFSItem = TFSItem *;

// folder, a delimiter unless it ends with one, and name.
QString PathBelowFolder(const QString &folder, const QString &name);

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
