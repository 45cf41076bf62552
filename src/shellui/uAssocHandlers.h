// "Open with" lists: for a file extension, the desktop applications that
// handle its MIME type, loaded on a worker thread, cached per extension and
// dropped when the user's associations (mimeapps.list, the applications
// folders) change; and the filling of menus and tool bars from the cache.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QMenu;
class QToolBar;
class QWidget;
class QAction;
class TRegistryMonitorThread;

struct TAssocHandler
{
    QString sName;         // localised Name of the application
    QString sPath;         // the program: first Exec word resolved in PATH
    QString sIconLocation; // the Icon key (theme name or file)
    int32_t iIconIndex = 0;
    QString sImage16NameInColl;
    QString sImage32NameInColl;
    bool bIsRecommended = false;
    QString DesktopId; // what runs it: the desktop-file id
    QString DesktopFile;
    QImage Bitmap16, Bitmap32;
    bool UseIconHandle = false;
};
using PAssocHandler = std::shared_ptr<TAssocHandler>;
using TAssocHandlerList = QList<PAssocHandler>;
using PAssocHandlerList = std::shared_ptr<const TAssocHandlerList>; // null: no handler

// Named images shared by the menus that show handler icons.
// The manager remembers the collection of its latest load to delete the
// images of invalidated handlers; a collection going away tells it so.
class TImageCollection
{
public:
    TImageCollection() = default;
    ~TImageCollection();
    void Add(const QString &name, const QImage &image);
    void Delete(const QString &name);
    bool Contains(const QString &name) const;
    QImage Image(const QString &name) const;
    int Count() const;

private:
    mutable QMutex FLock;
    QHash<QString, QImage> FImages;
};

using THandlersReadyEvent =
    std::function<void(QObject *sender, const QString &extension, const PAssocHandlerList &handlers)>;
using TOnCacheClearForExt = std::function<void(QObject *sender, const QString &extension, bool clearingDone)>;
using TOnExtInvalidated = std::function<void(QObject *sender, const QString &extension)>;

// Used from the user-interface thread; only GetCachedHandlers may be called
// from any thread. Loads run on threads of their own and hand their result
// back as an event, so a caller waiting for a load keeps serving events.
class TAssocHandlerManager : public QObject
{
    Q_OBJECT
public:
    static TAssocHandlerManager *Instance();
    static void FreeInstance();

    void LoadHandlersAsync(const QString &extension, THandlersReadyEvent onReady, TImageCollection *imageCollection,
                           bool waitFor);
    PAssocHandlerList GetCachedHandlers(const QString &extension);
    bool InvokeHandler(const PAssocHandler &handler, const QString &filePath);
    bool InvokeHandlerByIndex(const QString &extension, int handlerIndex, const QString &filePath);
    void ShowOpenWithDialog(const QString &filePath, QWidget *parentWnd = nullptr);
    void InvalidateCacheFor(const QString &extension);
    void InvalidateAllCache();
    void Clear();

    std::function<void(QObject *sender)> OnBeforeCacheClear;
    std::function<void(QObject *sender)> OnAfterCacheClear;
    TOnCacheClearForExt OnCacheClearForExt;
    TOnExtInvalidated OnExtInvalidated;

    // Tests: loader threads started so far, and the watchers alive.
    int LoaderThreadsStarted() const { return FLoadsStarted; }
    int WatcherCount();
    // The file whose change drops a cached list: the user's mimeapps.list,
    // where a changed choice of application lands.
    static QString WatchedAssociationsFile();

private:
    friend class TImageCollection;
    struct TLoadJob;

    TAssocHandlerManager();
    ~TAssocHandlerManager() override;

    static TAssocHandlerList LoadExtHandlers(const QString &extension);
    static void ForgetCollection(TImageCollection *collection);
    void StartLoad(const std::shared_ptr<TLoadJob> &job);
    void Deliver(const std::shared_ptr<TLoadJob> &job);
    void AddToCache(const QString &extension, const PAssocHandlerList &handlers);
    void OnRegMonChanged(TRegistryMonitorThread *sender);

    std::map<QString, TRegistryMonitorThread *> FRegMons;
    std::map<QString, PAssocHandlerList> FCache;
    // Recursive: the ready event of a cache hit runs with it held and may
    // read the cache again.
    QRecursiveMutex FLock;
    TImageCollection *FImgCollection = nullptr;
    QList<std::shared_ptr<TLoadJob>> FPending;
    int FLoadsStarted = 0;
};

using TBeforeExecuteEvent = std::function<void(QObject *sender, QString &filePath, bool &abort)>;

class TAssocHandlerSpTBXHelper : public QObject
{
    Q_OBJECT
public:
    explicit TAssocHandlerSpTBXHelper(TBeforeExecuteEvent onBeforeExecute, QObject *parent = nullptr);

    void PopulateSubMenuItem(QMenu *submenuItem, const QString &fileExt, TImageCollection *virtImgLst, int imageHeight,
                             bool includeOpenWithButton, bool includeDefaultAppButton);
    void PopulatePopupMenu(QMenu *popupMenu, const QString &fileExt, TImageCollection *virtImgLst, int imageHeight,
                           bool includeOpenWithButton, bool includeDefaultAppButton);
    void PopulateToolbar(QToolBar *toolbar, const QString &fileExt, TImageCollection *virtImgLst, int imageHeight,
                         bool includeOpenWithButton, bool includeDefaultAppButton);

    QString MoreLabel;     // "Choose…"
    QString OpenWithLabel; // "Open with…"
    QImage MoreLabelImage16, MoreLabelImage32;

private:
    void PopulateItems(QWidget *parent, const QString &fileExt, TImageCollection *virtImgLst, int imageHeight,
                       bool includeOpenWithButton, bool includeDefaultAppButton);
    void DoItemClick(QAction *sender);

    TBeforeExecuteEvent FOnBeforeExecute;
};
