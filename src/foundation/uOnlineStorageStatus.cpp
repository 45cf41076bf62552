/*
 * Keeps the current user's sync root folders in memory and looks up the sync state of single
 * items. Init loads the roots from the ini file and starts a monitor whose change callback loads
 * them again; the path tests compare against that cached list and never touch the disk. State
 * lookups take a separate route: they ask the installed provider and do not consult the roots.
 * Provider and roots each have their own mutex, and no function holds both.
 */
#include "foundation/uOnlineStorageStatus.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/libWindowsOSFunctions.h"
#include "foundation/uRegistryMonitorThread.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/xdg/TLXdg.h"

#include <QPointer>

#include <mutex>
#include <utility>

namespace {

std::mutex gProviderMutex;
std::shared_ptr<IOnlineStatusProvider> gProvider;

// Rebuilt in the user-interface thread only; the lock lets the path tests be
// asked from any thread (the file helpers forward to them).
std::mutex gRootsMutex;
QStringList gOnlineFolderList;

QPointer<TRegistryMonitorThread> gRegMon;

QString WithTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

void SetOnlineStatusProvider(std::shared_ptr<IOnlineStatusProvider> provider)
{
    std::shared_ptr<IOnlineStatusProvider> old;
    {
        std::lock_guard<std::mutex> lock(gProviderMutex);
        old = std::exchange(gProvider, std::move(provider));
    }
    // The old provider goes here, outside the lock (its destructor may be
    // slow), or later with the last call still using it.
}

std::shared_ptr<IOnlineStatusProvider> OnlineStatusProvider()
{
    std::lock_guard<std::mutex> lock(gProviderMutex);
    return gProvider;
}

QString SyncRootManagerFileName()
{
    return XdgConfigHome() + QStringLiteral("/Trovelander/SyncRootManager.ini");
}

void ListOnlineFoldersFromRegistry(TRegistryMonitorThread *)
{
    // Built in a local list and moved into place at the end, so readers see the old list or the
    // new one, never a partial one, and do not wait for file reading.
    QStringList roots;
    try {
        const TMemIniFile ini(SyncRootManagerFileName());
        const QString user = GetUserSID();
        for (const QString &provider : ini.ReadSections()) {
            const QString root = ini.ReadString(provider, user, QString());
            if (!root.isEmpty())
                roots.append(WithTrailingSlash(root));
        }
    } catch (const Exception &) {
        // Unreadable: no roots, as when the file is missing.
        roots.clear();
    }
    std::lock_guard<std::mutex> lock(gRootsMutex);
    gOnlineFolderList = std::move(roots);
}

QStringList OnlineFolderList()
{
    std::lock_guard<std::mutex> lock(gRootsMutex);
    return gOnlineFolderList;
}

TRegistryMonitorThread *RegMon()
{
    // Non-null does not prove that changes are seen: Start may have given up because the ini
    // file's folder is absent. Running() tells.
    return gRegMon.data();
}

void InitOnlineStorageStatus()
{
    // Without this, a second call would overwrite gRegMon and leave the earlier monitor running.
    ShutdownOnlineStorageStatus();
    InitGlobalVariables();
    ListOnlineFoldersFromRegistry(nullptr);
    auto *monitor = new TRegistryMonitorThread(SyncRootManagerFileName(), true);
    monitor->OnChange = [](TRegistryMonitorThread *sender) { ListOnlineFoldersFromRegistry(sender); };
    monitor->Start();
    gRegMon = monitor;
}

void ShutdownOnlineStorageStatus()
{
    // Stopped before the list is cleared, so a late OnChange cannot fill it again.
    if (TRegistryMonitorThread *monitor = gRegMon.data())
        monitor->Terminate(); // frees itself through the event loop
    // The object lives on until the event loop deletes it; resetting here keeps RegMon() from
    // returning a terminated monitor.
    gRegMon = nullptr;
    std::lock_guard<std::mutex> lock(gRootsMutex);
    gOnlineFolderList.clear();
}

bool IsOnlineFolder(const QString &path)
{
    // An empty path would become "/" below and match a root of "/".
    if (path.isEmpty())
        return false;
    const QString probe = WithTrailingSlash(path);
    std::lock_guard<std::mutex> lock(gRootsMutex);
    return gOnlineFolderList.contains(probe, Qt::CaseSensitive);
}

bool IsOnlineFolderChild(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString probe = WithTrailingSlash(path);
    std::lock_guard<std::mutex> lock(gRootsMutex);
    for (const QString &root : gOnlineFolderList) {
        // Both sides end in a slash: "/h/Cloud/a/" starts with "/h/Cloud/", while "/h/CloudX/"
        // differs at the "X".
        if (probe.startsWith(root, Qt::CaseSensitive))
            return true;
    }
    return false;
}

TOnlineStorageStatus FetchOnlineStatus(const QString &path)
{
    TOnlineStorageStatus answer;
    answer.FilePath = path;
    if (path.isEmpty())
        return answer;
    // The local reference lets StateValue run without the lock, even if the provider is replaced
    // meanwhile.
    const std::shared_ptr<IOnlineStatusProvider> provider = OnlineStatusProvider();
    if (!provider)
        return answer;
    QString text;
    std::optional<int64_t> value;
    try {
        value = provider->StateValue(path, text);
    } catch (...) {
        // A provider that fails is a state that cannot be read.
        return answer;
    }
    if (!value)
        return answer;
    // Compared in 64 bits before narrowing: 4294967298 would otherwise be cut to 2 and pass for
    // ossiAvailOnDevice.
    if (*value >= ossiNothing && *value <= ossiSynPending)
        answer.NumericValue = static_cast<TOnlineStorageStatusIcons>(*value);
    answer.TextValue = text;
    return answer;
}

TOnlineStorageStatus FetchOnlineStatus(PCItemIDList pidl)
{
    // Only items with a file-system path have a state; virtual folders parse
    // to "::{GUID}" names.
    QString path = pidl ? GetPathNameFromAbsoluteID(pidl) : QString();
    // A null list or a virtual folder ends up as an empty path, for which the overload returns
    // before asking the provider.
    if (!path.startsWith(QLatin1Char('/')))
        path.clear();
    return FetchOnlineStatus(path);
}

TCommonThreadRequest *TOnlineStatusThreadRequest::Create() const
{
    return new TOnlineStatusThreadRequest;
}

bool TOnlineStatusThreadRequest::HandleRequest()
{
    OnlineStorageStatus = FetchOnlineStatus(PIDL).NumericValue;
    return true;
}

void TOnlineStatusThreadRequest::Assign(const TCommonThreadRequest &source)
{
    TPIDLThreadRequest::Assign(source);
    // A source of another request type leaves the present status unchanged.
    if (auto *s = dynamic_cast<const TOnlineStatusThreadRequest *>(&source))
        OnlineStorageStatus = s->OnlineStorageStatus;
}
