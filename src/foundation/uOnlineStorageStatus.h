// Cloud-synchronised storage: which folders of the current user are roots of
// a sync client, and the sync state of one item.
//
// The roots come from "$XDG_CONFIG_HOME/Trovelander/SyncRootManager.ini":
// one section per sync provider, in file order; in each, the key named by the
// current user's id (GetUserSID) holds that user's root folder. Keys of other
// users and empty values are ignored. The file is watched while the program
// runs, so a provider added meanwhile is seen without a restart.
//
// There is no desktop-wide standard through which sync clients publish the
// state of a file; the state comes from an IOnlineStatusProvider installed by
// whoever can answer it. Without one every item is "nothing".
#pragma once

#include "foundation/MPThreadManagerTL.h"
#include "platform/shellns/TLItemIDList.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class TRegistryMonitorThread;

// The state of an item; the numbers are those sync clients use for it.
enum TOnlineStorageStatusIcons : int
{
    ossiNothing = 0,              // not cloud storage, or unknown
    ossiAvailOnline = 1,          // available online only
    ossiAvailOnDevice = 2,        // available on this device
    ossiAvailOnDeviceAlways = 3,  // always kept on this device
    ossiSyncPendingUpload = 4,    // upload pending
    ossiSyncPeindingDownload = 5, // download pending
    ossiSyncing = 6,              // transferring
    ossiError = 7,
    ossiWarning = 8,
    ossiExcluded = 9,   // excluded from synchronisation
    ossiSynPending = 10 // pending, unspecified
};

struct TOnlineStorageStatus
{
    QString FilePath;
    TOnlineStorageStatusIcons NumericValue = ossiNothing;
    QString TextValue; // the provider's display text of the state
};

// Answers the raw state of a path and, when it has one, its display text.
// No answer (std::nullopt) means "cannot be read". Called from the request
// engine's worker thread as well as from the caller's thread.
class IOnlineStatusProvider
{
public:
    virtual ~IOnlineStatusProvider() = default;
    virtual std::optional<int64_t> StateValue(const QString &path, QString &displayText) = 0;
};

// Installs the provider (null removes it); safe from any thread. A call
// already running keeps the provider it started with alive until it returns.
void SetOnlineStatusProvider(std::shared_ptr<IOnlineStatusProvider> provider);
std::shared_ptr<IOnlineStatusProvider> OnlineStatusProvider();

// Module start and end, called from the program's start and end (and by
// tests, which may start again after pointing XDG_CONFIG_HOME elsewhere).
// Init reads the roots once and starts watching the file; calling it while
// started first shuts down. Both run in the user-interface thread.
void InitOnlineStorageStatus();
void ShutdownOnlineStorageStatus();

// The file the roots are read from.
QString SyncRootManagerFileName();

// Re-reads the roots; the watcher's OnChange. Runs in the user-interface
// thread.
void ListOnlineFoldersFromRegistry(TRegistryMonitorThread *sender = nullptr);

// The roots of the current user, each with a trailing "/", in file order.
// Empty while none are loaded.
QStringList OnlineFolderList();
// The watcher of the roots file; null while the module is not started.
TRegistryMonitorThread *RegMon();

// Path + "/" equals a root. File names are case-sensitive, so is this.
bool IsOnlineFolder(const QString &path);
// Path + "/" begins with a root; a root itself counts. "CloudDriveX" is not
// a child of "CloudDrive/".
bool IsOnlineFolderChild(const QString &path);

// The state of a file or folder; ossiNothing with no text when there is no
// provider, it has no answer, it fails, or the value lies outside 0..10.
TOnlineStorageStatus FetchOnlineStatus(const QString &path);
// The same for an item's file-system path; nothing for items without one.
TOnlineStorageStatus FetchOnlineStatus(PCItemIDList pidl);

// The cloud state of a pane item, fetched by the request engine
// (kThreadRequestOnlineStatus, priority 25).
class TOnlineStatusThreadRequest : public TPIDLThreadRequest
{
public:
    TCommonThreadRequest *Create() const override;
    // OnlineStorageStatus := FetchOnlineStatus(PIDL).NumericValue; true.
    bool HandleRequest() override;
    // Also copies the result, so it survives whichever copy gets delivered.
    void Assign(const TCommonThreadRequest &source) override;

    TOnlineStorageStatusIcons OnlineStorageStatus = ossiNothing;
};
