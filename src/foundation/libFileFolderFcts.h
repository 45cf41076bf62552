// Routines through which the program handles files and folders by path:
// sizes and their display text, type names, the associated program, the
// texts of the report columns, path normalisation, the program's temporary
// folders, one-call file operations, folder listings, the rename-mask engine,
// link tests and a content comparison.
#pragma once

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLFindData.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

enum TCreateDirResult : int { cdrDone, cdrAlreadyExists, cdrErrorFileExists, cdrErrorAccessDenied };

enum TSizeFormat : int { sfByte, sfKilo, sfMega, sfGiga, sfTera, sfDynamic };

// Kind of an operation between the two panes.
enum TOperationBetweenFrames : int { opNone, opCopy, opMoveRename, opRecycle, opKill, opLink, opArchive, opUnarchive };

// What FindAssocExecutableInfo reports about the program that opens a file.
// The caller sets the Get* flags of the fields it wants.
struct TAssociatedExececutable
{
    QString FriendlyAppName;
    QString FriendlyDocName;
    QString ExecutablePath;
    QString Prog_ID;
    QString App_ID;
    QString App_IconRef;
    QString App_Publisher;
    bool GetFriendlyAppName = false;
    bool GetFriendlyDocName = false;
    bool GetProg_ID = false;
    bool GetApp_ID = false;
    bool GetApp_IconRef = false;
    bool GetApp_Publisher = false;
};

// Progress of a listing: current folder, folders and files found so far, and
// an abort flag the callback may set.
using TListContentProgress = std::function<void(const QString &folder, int folders, int files, bool &abort)>;

// Unit names of GetFormattedSize and titles of TLFileOperation; the main
// window replaces them with the current language's texts (LoadFileFolderFctsTexts).
extern QString TLUnitByte, TLUnitKB, TLUnitMB, TLUnitGB, TLUnitTB, TLUnitPB;
extern QString TLOpsTrdCopy, TLOpsTrdDelete, TLOpsTrdMove, TLOpsTrdRename;
// Re-reads the texts above from the language layer.
void LoadFileFolderFctsTexts();

// The cached program temporary folder (no trailing delimiter); empty until
// GetTLTempFolder first succeeds.
QString TLTempDir();

// Folders and sizes
TCreateDirResult TLForceDirectories(const QString &fullPath);
int64_t GetFileSize(const QString &fileName, bool noNegativeValue);
// Size on disk (allocated blocks); 4294967295 on failure, as callers compare.
int64_t GetCompressedFileSize64(const QString &fileName);
constexpr int64_t kCompressedFileSizeFailed = 4294967295LL;
QString GetFormattedSize(double size, TSizeFormat format);

// Texts of the report columns from find data
int64_t GetItemSize(const WIN32_FIND_DATAW &fd, bool noNegativeValue);
QString GetItemType(const WIN32_FIND_DATAW &fd, bool extension);
// The same for a namespace item: items without find data (virtual ones)
// take their type from the folder.
QString GetItemType(const TShellFolderPtr &folder, PCItemIDList relative, PCItemIDList absolute,
                    const WIN32_FIND_DATAW &fd, bool extension);
// The item's info tip (type, size, date); the file name and a line feed go
// in front unless the tip already begins with it. True whenever a folder and
// an element were given.
bool GetFileToolTip(const TShellFolderPtr &folder, PCItemIDList relative, QString &tip, const QString &fileName);
QString FormatDateTimeText(const QDateTime &dt);  // short date + long time, time left out at midnight
QString GetModDate(const WIN32_FIND_DATAW &fd);
QString GetLastDate(const WIN32_FIND_DATAW &fd);
QString GetCreationDate(const WIN32_FIND_DATAW &fd);
bool ValidFileTime(const FILETIME &ft);
QString GetAttributes(const WIN32_FIND_DATAW &fd);
QString GetAttributes(uint32_t attributes);

// Types and the associated program
QString GetFileType(const QString &extension, uint32_t attributes);
// Icon index (icon registry) of an extension; 3 when there is none.
int GetAssociatedIcon(const QString &extension, bool open, uint32_t attributes);
void FindAssocExecutableInfo(const QString &filePath, TAssociatedExececutable &info);
QString GetFileDescription(const QString &fullPath);

// Paths and names
QString GetLongName(const QString &path);
QString GetShortName(const QString &path);
QString GetabsolutePath(const QString &path);
bool IsPathAbsolute(const QString &path);
QString ExpandEnvironmentStrings(const QString &path);
QString RemoveInvalidCharFromName(const QString &name, QChar substitute);
QString RemoveInvalideCharsForPath(const QString &text);
QString ApplyMaskToFileName(const QString &fileName, const QString &mask);
QString SystemErrorMessage(int errorCode);
bool IsRunAsAdmin();
// Folder part and name part of a path ("/" delimiter; "\" when the path has no "/").
QString ExtractFilePath(const QString &path); // with trailing delimiter
QString ExtractFileName(const QString &path);
QString ExtractFileExt(const QString &path);  // with its dot; empty when none
QString IncludeTrailingPathDelimiter(const QString &path);
QString ExcludeTrailingPathDelimiter(const QString &path);

// Temporary folders and files. Every routine answers empty when the
// program's temporary folder cannot be had; callers treat empty as failure.
QString GetTempFolder();
QString GetTLTempFolder();
QString CreateFolderInTemp();
// Whether a folder name is one CreateFolderInTemp makes: "Tmp" and decimal
// digits. The name as the file system has it.
bool IsWorkFolderName(QByteArrayView name);
// Removes the work folders ("Tmp<n>") in tempFolder whose own modification
// time is older than maxAgeSeconds, whole trees, never following a link out
// of them. Files extracted and opened from them may outlive the program, so
// they are left for a later start instead of the exit. Answers how many
// went. Safe on a worker thread when tempFolder is given.
int RemoveOldFoldersInTemp(const QString &tempFolder, int64_t maxAgeSeconds = 24 * 60 * 60);
QString GetTempFileName(const QString &folder, const QString &prefix);

// One-call file operation. Operations and flags keep their numbers.
constexpr int FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4;
constexpr uint16_t FOF_SILENT = 0x4, FOF_RENAMEONCOLLISION = 0x8, FOF_NOCONFIRMATION = 0x10, FOF_ALLOWUNDO = 0x40,
                   FOF_NOCONFIRMMKDIR = 0x200, FOF_NOERRORUI = 0x400;
// Deleting with FOF_ALLOWUNDO moves to the trash; an item that cannot be
// recycled is kept, never deleted instead.
bool TLFileOperation(const QString &source, const QString &destination, int operation, uint16_t flags);

// Folder listings
QStringList ListFolderContent(const QString &folder, const QString &mask, bool returnFolders, bool returnFiles,
                              bool returnFullPath, bool returnHidden, const TListContentProgress &progress = {});
QStringList ListFolderContentRecursively(const QString &folder, const QString &mask, bool returnFolders,
                                         bool returnFiles, bool returnHidden,
                                         const TListContentProgress &progress = {});

// Links and reparse points
bool IsLinkReparsePoint(const QString &path);
uint32_t GetReparseTag(const QString &path);
bool IsLinkSymbolicLink(const QString &path);
bool IsLinkJunction(const QString &path);
bool IsLinkHardLink(const QString &path);

// Content comparison: True when both files hold the same bytes. Raises
// EFOpenError when a file cannot be opened and EReadError when a read fails.
bool FilesHashesAreSame(const QString &path1, const QString &path2);
// The comparison over two open devices (the seam tests use to inject failures).
bool DevicesHoldSameContent(QIODevice &first, QIODevice &second, const QString &name1, const QString &name2);

// Cloud storage. True when the item's content is not (fully) on this device
// or its sync is unfinished or failed: online only, download pending,
// syncing, error, warning, pending. False when the state cannot be read.
bool IsItemOnlineOnly(const QString &path);
// The path lies in a cloud-sync root of the current user (a root counts).
// The same function as in uOnlineStorageStatus.h, offered with the file
// routines; it is defined there.
bool IsOnlineFolderChild(const QString &path);

// Volumes. True when the volume holding path is mounted and answers: its file
// system can be queried and the folder can be read and entered. False for a
// removable medium that is gone (the mount point left behind, or the device
// answering I/O errors) and for an empty or relative path.
bool IsDriveReady(const QString &path);
