/*
 * Finds the applications that can open a file extension, caches them with their icons, and fills
 * menus and toolbars with them. LoadHandlersAsync answers from the cache or has StartLoad run a
 * worker; the worker builds the list and posts it back, and Deliver caches it, adds the icons to
 * the image collection and calls the ready event. Caching an extension also starts a monitor on
 * the associations file, and a reported change drops the entry again. The menu helper reads only
 * the cache, so a load must have finished before its menus can list applications.
 */
#include "shellui/uAssocHandlers.h"

#include "foundation/uUiThreadPost.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "foundation/uRegistryMonitorThread.h"
#include "imaging/TLIconTheme.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/xdg/TLXdg.h"
#include "shellui/TLChooseApplication.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QEventLoop>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------------------
// TImageCollection

TImageCollection::~TImageCollection()
{
    // The manager and its pending loads hold plain pointers to the collection. They are cleared
    // here, before the images go, so that a later Deliver or invalidation does not reach a
    // destroyed object.
    TAssocHandlerManager::ForgetCollection(this);
}

void TImageCollection::Add(const QString &name, const QImage &image)
{
    QMutexLocker lock(&FLock);
    FImages.insert(name, image);
}

void TImageCollection::Delete(const QString &name)
{
    QMutexLocker lock(&FLock);
    FImages.remove(name);
}

bool TImageCollection::Contains(const QString &name) const
{
    QMutexLocker lock(&FLock);
    return FImages.contains(name);
}

// A missing name gives a null image, which IconFrom turns into an empty icon.
QImage TImageCollection::Image(const QString &name) const
{
    QMutexLocker lock(&FLock);
    return FImages.value(name);
}

int TImageCollection::Count() const
{
    QMutexLocker lock(&FLock);
    return int(FImages.size());
}

// ---------------------------------------------------------------------------
// TAssocHandlerManager

// One load of one extension: filled by the loader thread, handed to the
// user-interface thread once.
struct TAssocHandlerManager::TLoadJob
{
    // The worker gets its own copy of this text and leaves the job's fields alone, which is why
    // they need no lock.
    QString Extension;
    THandlersReadyEvent OnReady;
    TImageCollection *Collection = nullptr; // nulled when the collection goes away
    TAssocHandlerList Handlers;
    // The associations changed while this load was reading them.
    bool Stale = false;
    // Set after the ready event has run, so a caller that waits resumes only when the event is
    // over.
    bool Done = false;
    // Points to a loop on the stack of LoadHandlersAsync and is valid only while that loop runs.
    QEventLoop *Waiting = nullptr;
};

namespace {

TAssocHandlerManager *gManager = nullptr;

// Loader threads still running. Process-wide rather than members, so a
// finishing thread never touches a manager that FreeInstance is deleting;
// never destroyed, so one finishing while the process ends never meets a
// destroyed lock either.
struct TLoaderWorkers
{
    std::mutex Lock;
    std::condition_variable Idle;
    int Count = 0;
};
TLoaderWorkers &Workers()
{
    // Allocated once and left in place on purpose; a static object would be destroyed at exit
    // while a worker might still lock it.
    static TLoaderWorkers *const workers = new TLoaderWorkers;
    return *workers;
}

// Gives a picture of exactly size by size pixels. An absolute path is rendered directly, and
// another text is looked up as an icon name in the theme.
QImage HandlerImage(const QString &icon, int size)
{
    QImage img;
    if (icon.startsWith(u'/')) {
        img = RenderIconFile(icon, size);
    } else if (!icon.isEmpty()) {
        const QString file = IconThemeLookup(icon, size);
        if (!file.isEmpty())
            img = RenderIconFile(file, size);
    }
    // Applications without a drawable icon share the generic program picture
    // (bundled when no theme has one either).
    if (img.isNull())
        img = RenderIconIndex(siApplication, size);
    if (img.width() == size && img.height() == size)
        return img;
    // A raster icon without this size: centred on a canvas of the size, so
    // every entry of a menu lines up.
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // Larger pictures shrink and smaller ones keep their size. For size 32, a 48x32 picture
    // becomes 32x21 and is drawn at (0, 5), while a 24x24 one is drawn unchanged at (4, 4).
    const QImage fit = img.width() > size || img.height() > size
                           ? img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : img;
    QPainter p(&canvas);
    p.drawImage((size - fit.width()) / 2, (size - fit.height()) / 2, fit);
    p.end();
    return canvas;
}

QIcon IconFrom(const TImageCollection *collection, const QString &name)
{
    if (!collection)
        return {};
    const QImage img = collection->Image(name);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

} // namespace

TAssocHandlerManager::TAssocHandlerManager() = default;

TAssocHandlerManager::~TAssocHandlerManager()
{
    Clear();
}

TAssocHandlerManager *TAssocHandlerManager::Instance()
{
    if (!gManager) {
        gManager = new TAssocHandlerManager();
        // Ready events and watchers belong to the user-interface thread,
        // whichever thread asked first.
        if (QCoreApplication::instance())
            gManager->moveToThread(QCoreApplication::instance()->thread());
    }
    return gManager;
}

// The workers capture the manager's address, so it may be deleted only once none of them is
// running.
void TAssocHandlerManager::FreeInstance()
{
    if (!gManager)
        return;
    {
        // Loader threads never wait for the user-interface thread (they post
        // their result), so this wait is short and cannot deadlock.
        std::unique_lock lock(Workers().Lock);
        // The predicate is tested under the lock before sleeping, so a worker that finished
        // earlier is not waited for.
        Workers().Idle.wait(lock, [] { return Workers().Count == 0; });
    }
    delete gManager;
    gManager = nullptr;
}

QString TAssocHandlerManager::WatchedAssociationsFile()
{
    return XdgConfigHome() + QStringLiteral("/mimeapps.list");
}

int TAssocHandlerManager::WatcherCount()
{
    QMutexLocker lock(&FLock);
    return int(FRegMons.size());
}

// Runs in a worker thread, or in the calling thread when no worker could be started. It uses no
// member of the manager, so it needs no lock; keep it that way.
TAssocHandlerList TAssocHandlerManager::LoadExtHandlers(const QString &extension)
{
    // The MIME lookup wants a file name, so ".txt" is asked for as "x.txt".
    const QString mime = XdgMimeTypeForFileName(QStringLiteral("x") + extension);
    int recommended = 0;
    const QStringList ids = XdgApplicationsForMimeType(mime, &recommended);
    TAssocHandlerList list;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        TXdgDesktopEntry entry;
        // Entries that cannot be read or have no name are left out and use up no number in the
        // image names below.
        if (!XdgReadApplication(ids[i], entry) || entry.Name.isEmpty())
            continue;
        auto h = std::make_shared<TAssocHandler>();
        h->sName = entry.Name;
        h->sPath = XdgExecProgramPath(entry.Exec);
        h->sIconLocation = entry.Icon;
        // The recommended applications come first in ids, so the test uses the position there and
        // not the one in list, which falls behind after a skipped entry.
        h->bIsRecommended = i < recommended;
        h->DesktopId = ids[i];
        h->DesktopFile = entry.FilePath;
        // Named by enumeration position; the names stay with the handler
        // when the list is sorted below.
        const QString base = extension + u'_' + QString::number(list.size());
        // The third usable application for ".txt" gets ".txt_2_16" and ".txt_2_32". Names repeat
        // from one load to the next, so a cache entry's images must be deleted together with it.
        h->sImage16NameInColl = base + QStringLiteral("_16");
        h->sImage32NameInColl = base + QStringLiteral("_32");
        h->Bitmap16 = HandlerImage(entry.Icon, 16);
        h->Bitmap32 = HandlerImage(entry.Icon, 32);
        list << h;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // A stable sort keeps applications of the same name in the order the system listed them.
    std::stable_sort(list.begin(), list.end(), [&](const PAssocHandler &a, const PAssocHandler &b) {
        return collator.compare(a->sName, b->sName) < 0;
    });
    return list;
}

// The ready event may run before this returns, when the list is cached, or later from Deliver.
// With waitFor the call returns only after the load was delivered. Without a collection, or with
// neither waiting nor an event, nothing is loaded and no event is sent.
void TAssocHandlerManager::LoadHandlersAsync(const QString &extension, THandlersReadyEvent onReady,
                                             TImageCollection *imageCollection, bool waitFor)
{
    if (!imageCollection || (!waitFor && !onReady))
        return;
    {
        QMutexLocker lock(&FLock);
        const auto it = FCache.find(extension);
        if (it != FCache.end()) {
            // Runs with FLock held. The list may be null: an extension without applications is
            // cached that way, so it is not loaded again at each request.
            if (onReady)
                onReady(this, extension, it->second);
            return;
        }
    }
    // Remembered so that InvalidateCacheFor can take the images out again.
    FImgCollection = imageCollection;
    auto job = std::make_shared<TLoadJob>();
    job->Extension = extension;
    job->OnReady = std::move(onReady);
    job->Collection = imageCollection;
    // Listed before the load starts, so that a change reported meanwhile can mark the job stale.
    FPending << job;
    StartLoad(job);
    if (waitFor && !job->Done) {
        // Serve the user-interface thread's events meanwhile: the result
        // arrives as one of them.
        QEventLoop loop;
        job->Waiting = &loop;
        loop.exec();
        job->Waiting = nullptr;
    }
}

void TAssocHandlerManager::StartLoad(const std::shared_ptr<TLoadJob> &job)
{
    ++FLoadsStarted;
    {
        std::lock_guard lock(Workers().Lock);
        // Counted before the worker exists; otherwise FreeInstance could see zero and delete the
        // manager while the thread is starting.
        ++Workers().Count;
    }
    // The worker reads only the extension and hands its list over: the job
    // itself is touched in this thread only. A detached worker of the
    // program's own kind, so the program's end waits for it too.
    const bool started = StartDetachedWorker([this, job, extension = job->Extension] {
        TAssocHandlerList handlers = LoadExtHandlers(extension);
        PostToUiThread(
            [this, job, handlers] {
                job->Handlers = handlers;
                Deliver(job);
            },
            this);
        // Comes after the post, the worker's last use of the manager. Once the count is zero,
        // FreeInstance may delete it.
        std::lock_guard lock(Workers().Lock);
        --Workers().Count;
        Workers().Idle.notify_all();
    });
    if (!started) {
        {
            std::lock_guard lock(Workers().Lock);
            --Workers().Count;
        }
        // No thread to be had: load here rather than never answer.
        job->Handlers = LoadExtHandlers(job->Extension);
        // Posted and not called directly, so the result arrives as an event in this case too and a
        // waiting caller can enter its loop first.
        PostToUiThread([this, job] { Deliver(job); }, this);
    }
}

// Finishes a load in the user-interface thread: it caches the list, adds the images and calls the
// ready event, in that order, so the event already finds everything in place.
void TAssocHandlerManager::Deliver(const std::shared_ptr<TLoadJob> &job)
{
    if (job->Stale) {
        // Read before the change the watcher reported: caching it would keep
        // the old list until the next change. Read again.
        job->Stale = false;
        job->Handlers.clear();
        // The job stays in FPending during the second read, so another change can mark it again.
        // Done is still false, and a waiting caller keeps waiting.
        StartLoad(job);
        return;
    }
    FPending.removeOne(job);
    PAssocHandlerList list;
    {
        QMutexLocker lock(&FLock);
        const auto it = FCache.find(job->Extension);
        // Happens when two requests for one extension both miss the cache before either load is
        // delivered. Both events then receive the same list.
        if (it != FCache.end()) {
            // Another load of this extension finished first: its list (and
            // its images, named by position) stay; this one is dropped.
            list = it->second;
        } else {
            // When the collection is gone the list is still cached, only without pictures in a
            // collection.
            if (job->Collection) {
                for (const PAssocHandler &h : job->Handlers) {
                    if (h->Bitmap16.isNull() && h->Bitmap32.isNull())
                        continue;
                    job->Collection->Add(h->sImage16NameInColl, h->Bitmap16);
                    job->Collection->Add(h->sImage32NameInColl, h->Bitmap32);
                }
            }
            if (!job->Handlers.isEmpty())
                list = std::make_shared<const TAssocHandlerList>(job->Handlers);
            // AddToCache takes FLock again while it is held here, so FLock must be a recursive
            // lock.
            AddToCache(job->Extension, list);
        }
    }
    job->Handlers.clear();
    auto finish = [&job] {
        job->Done = true;
        if (job->Waiting)
            job->Waiting->quit();
    };
    // The waiting loop has to be ended even when the event throws, or LoadHandlersAsync would not
    // return.
    try {
        if (job->OnReady)
            job->OnReady(this, job->Extension, list);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Does nothing for an extension already cached. Otherwise it stores the list, null included, and
// starts a monitor, so that an extension without applications is also read again after a change.
void TAssocHandlerManager::AddToCache(const QString &extension, const PAssocHandlerList &handlers)
{
    QMutexLocker lock(&FLock);
    if (FCache.find(extension) != FCache.end())
        return;
    FCache[extension] = handlers;
    if (FRegMons.find(extension) != FRegMons.end())
        return;
    auto *mon = new TRegistryMonitorThread(WatchedAssociationsFile(), false);
    mon->TextTag = extension;
    mon->OnChange = [this](TRegistryMonitorThread *sender) { OnRegMonChanged(sender); };
    FRegMons[extension] = mon;
    mon->Start();
}

void TAssocHandlerManager::OnRegMonChanged(TRegistryMonitorThread *sender)
{
    // Copied first, because the invalidation terminates the very monitor that is passed in as
    // sender.
    const QString extension = sender->TextTag;
    InvalidateCacheFor(extension);
    if (OnExtInvalidated)
        OnExtInvalidated(this, extension);
}

// Null means either that the extension is not loaded or that it has no applications; callers
// cannot tell which.
PAssocHandlerList TAssocHandlerManager::GetCachedHandlers(const QString &extension)
{
    QMutexLocker lock(&FLock);
    const auto it = FCache.find(extension);
    return it != FCache.end() ? it->second : PAssocHandlerList();
}

// Answers true only when the start code is SE_START_OK.
bool TAssocHandlerManager::InvokeHandler(const PAssocHandler &handler, const QString &filePath)
{
    if (!handler || filePath.trimmed().isEmpty())
        return false;
    // Like an item that cannot be made from a vanished path: silently nothing.
    if (!NativePathExists(filePath))
        return false;
    return ExecuteDesktopEntry(QApplication::activeWindow(), handler->DesktopFile, {filePath}) == SE_START_OK;
}

bool TAssocHandlerManager::InvokeHandlerByIndex(const QString &extension, int handlerIndex, const QString &filePath)
{
    if (filePath.trimmed().isEmpty() || handlerIndex < 0)
        return false;
    const PAssocHandlerList list = GetCachedHandlers(extension);
    // Covers an index from a menu that was filled before the cache entry was dropped or became
    // shorter.
    if (!list || handlerIndex >= list->size())
        return false;
    return InvokeHandler(list->at(handlerIndex), filePath);
}

void TAssocHandlerManager::ShowOpenWithDialog(const QString &filePath, QWidget *parentWnd)
{
    if (filePath.trimmed().isEmpty())
        return;
    TLChooseApplication dialog(filePath, parentWnd ? parentWnd : QApplication::activeWindow());
    dialog.Run();
}

// Drops the list, its monitor and its images together. OnCacheClearForExt is called before with
// false and after with true, also when the work throws, so listeners can rely on the pair. The
// extension need not be cached: loads under way are marked in either case.
void TAssocHandlerManager::InvalidateCacheFor(const QString &extension)
{
    if (OnCacheClearForExt)
        OnCacheClearForExt(this, extension, false);
    try {
        // A load that is still reading may have seen the old associations. Deliver reads again for
        // a marked job instead of caching its list.
        for (const auto &job : std::as_const(FPending))
            if (job->Extension == extension)
                job->Stale = true;
        QMutexLocker lock(&FLock);
        const auto it = FCache.find(extension);
        if (it != FCache.end()) {
            const auto mon = FRegMons.find(extension);
            if (mon != FRegMons.end()) {
                // The monitor ends with its entry; the next AddToCache for this extension starts a
                // new one.
                mon->second->Terminate();
                FRegMons.erase(mon);
            }
            if (it->second && FImgCollection) {
                // Must come before the entry is erased, since the image names are stored only in
                // its handlers.
                for (const PAssocHandler &h : *it->second) {
                    FImgCollection->Delete(h->sImage16NameInColl);
                    FImgCollection->Delete(h->sImage32NameInColl);
                }
            }
            FCache.erase(it);
        }
    } catch (...) {
        if (OnCacheClearForExt)
            OnCacheClearForExt(this, extension, true);
        throw;
    }
    if (OnCacheClearForExt)
        OnCacheClearForExt(this, extension, true);
}

void TAssocHandlerManager::InvalidateAllCache()
{
    if (OnBeforeCacheClear)
        OnBeforeCacheClear(this);
    QStringList extensions;
    {
        QMutexLocker lock(&FLock);
        // The names are collected first because InvalidateCacheFor erases from FCache, which would
        // break a loop running over it. The lock is released before the events are called.
        for (const auto &entry : FCache)
            extensions << entry.first;
    }
    for (const QString &ext : extensions)
        InvalidateCacheFor(ext);
    if (OnAfterCacheClear)
        OnAfterCacheClear(this);
}

// Used by the destructor: it stops the monitors and empties the maps without calling events or
// removing images from the collection.
void TAssocHandlerManager::Clear()
{
    QMutexLocker lock(&FLock);
    for (auto &mon : FRegMons)
        mon.second->Terminate();
    FRegMons.clear();
    FCache.clear();
}

void TAssocHandlerManager::ForgetCollection(TImageCollection *collection)
{
    // A collection may outlive the manager, and its destructor must not create a new one through
    // Instance.
    if (!gManager)
        return;
    if (gManager->FImgCollection == collection)
        gManager->FImgCollection = nullptr;
    for (const auto &job : std::as_const(gManager->FPending))
        if (job->Collection == collection)
            job->Collection = nullptr;
}

// ---------------------------------------------------------------------------
// TAssocHandlerSpTBXHelper

TAssocHandlerSpTBXHelper::TAssocHandlerSpTBXHelper(TBeforeExecuteEvent onBeforeExecute, QObject *parent)
    : QObject(parent), MoreLabel(QStringLiteral("Choose…")), OpenWithLabel(QStringLiteral("Open with…")),
      FOnBeforeExecute(std::move(onBeforeExecute))
{
}

void TAssocHandlerSpTBXHelper::PopulateSubMenuItem(QMenu *submenuItem, const QString &fileExt,
                                                   TImageCollection *virtImgLst, int imageHeight,
                                                   bool includeOpenWithButton, bool includeDefaultAppButton)
{
    if (submenuItem)
        PopulateItems(submenuItem, fileExt, virtImgLst, imageHeight, includeOpenWithButton, includeDefaultAppButton);
}

void TAssocHandlerSpTBXHelper::PopulatePopupMenu(QMenu *popupMenu, const QString &fileExt, TImageCollection *virtImgLst,
                                                 int imageHeight, bool includeOpenWithButton,
                                                 bool includeDefaultAppButton)
{
    if (popupMenu)
        PopulateItems(popupMenu, fileExt, virtImgLst, imageHeight, includeOpenWithButton, includeDefaultAppButton);
}

void TAssocHandlerSpTBXHelper::PopulateToolbar(QToolBar *toolbar, const QString &fileExt, TImageCollection *virtImgLst,
                                               int imageHeight, bool includeOpenWithButton,
                                               bool includeDefaultAppButton)
{
    if (toolbar)
        PopulateItems(toolbar, fileExt, virtImgLst, imageHeight, includeOpenWithButton, includeDefaultAppButton);
}

// Builds the entries from top to bottom as label, default application, separator, other
// applications, separator, "Choose…". The default application and the label are inserted at the
// front; the others are appended.
void TAssocHandlerSpTBXHelper::PopulateItems(QWidget *parent, const QString &fileExt, TImageCollection *virtImgLst,
                                             int imageHeight, bool includeOpenWithButton, bool includeDefaultAppButton)
{
    // Cleared now; our own entries are freed later, since this may run from
    // one of their own click handlers.
    for (QAction *a : parent->actions()) {
        parent->removeAction(a);
        // Actions that belong to another object are only taken out of the menu, not deleted.
        if (a->parent() == parent)
            a->deleteLater();
    }
    const PAssocHandlerList list = TAssocHandlerManager::Instance()->GetCachedHandlers(fileExt);
    QString defaultId;
    if (includeDefaultAppButton) {
        TAssociatedExececutable info;
        info.GetFriendlyAppName = true;
        info.GetApp_ID = true;
        // Asks for the default by file name, again with "x" in front of the extension. Without
        // includeDefaultAppButton the id stays empty and no entry is moved to the top.
        FindAssocExecutableInfo(QStringLiteral("x") + fileExt, info);
        defaultId = info.App_ID;
    }
    // Only two picture sizes exist: a height of 24 uses the 16 pixel one.
    const bool large = imageHeight >= 32;
    if (list) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            const PAssocHandler &h = list->at(i);
            auto *item = new QAction(h->sName, parent);
            // The position in the cached list, which DoItemClick hands to InvokeHandlerByIndex.
            // The menu order may differ from it, as the default application is moved to the front.
            item->setData(int(i));
            item->setToolTip(h->sPath);
            item->setIcon(IconFrom(virtImgLst, large ? h->sImage32NameInColl : h->sImage16NameInColl));
            connect(item, &QAction::triggered, this, [this, item] { DoItemClick(item); });
            // Two applications may share a name: the default one is known
            // by its desktop-file id.
            if (!defaultId.isEmpty() && h->DesktopId == defaultId) {
                const QList<QAction *> current = parent->actions();
                QAction *first = current.isEmpty() ? nullptr : current.first();
                auto *sep = new QAction(parent);
                sep->setSeparator(true);
                // With A, B and C in the list and B the default, the menu holds A when B is
                // reached. The separator goes before A and B before the separator, and C is
                // appended later: B, separator, A, C. In an empty menu, first is null and
                // insertAction appends.
                parent->insertAction(first, sep);
                parent->insertAction(sep, item);
            } else {
                parent->addAction(item);
            }
        }
    }
    if (includeOpenWithButton) {
        auto *sep = new QAction(parent);
        sep->setSeparator(true);
        parent->addAction(sep);
        if (virtImgLst) {
            if (!MoreLabelImage16.isNull() && !virtImgLst->Contains(QStringLiteral("TL_More_16")))
                virtImgLst->Add(QStringLiteral("TL_More_16"), MoreLabelImage16);
            if (!MoreLabelImage32.isNull() && !virtImgLst->Contains(QStringLiteral("TL_More_32")))
                virtImgLst->Add(QStringLiteral("TL_More_32"), MoreLabelImage32);
        }
        auto *more = new QAction(MoreLabel, parent);
        // No list position is negative, so -1 marks the entry that opens the dialog.
        more->setData(-1);
        more->setIcon(IconFrom(virtImgLst, large ? QStringLiteral("TL_More_32") : QStringLiteral("TL_More_16")));
        connect(more, &QAction::triggered, this, [this, more] { DoItemClick(more); });
        parent->addAction(more);
        if (auto *bar = qobject_cast<QToolBar *>(parent)) {
            // The tool button exists only once the action has been added to the bar, so this has
            // to follow addAction.
            if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(more)))
                button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
    }
    auto *label = new QAction(OpenWithLabel, parent);
    label->setEnabled(false);
    const QList<QAction *> current = parent->actions();
    // Inserted last so that it ends up above the default application. It is disabled and serves as
    // a heading.
    parent->insertAction(current.isEmpty() ? nullptr : current.first(), label);
}

void TAssocHandlerSpTBXHelper::DoItemClick(QAction *sender)
{
    QString filePath;
    // The callback must supply the path and set abort to false. Without a callback, or with one
    // that leaves abort alone, the click starts nothing.
    bool abort = true;
    if (FOnBeforeExecute)
        FOnBeforeExecute(sender, filePath, abort);
    if (abort)
        return;
    const int tag = sender->data().toInt();
    TAssocHandlerManager *manager = TAssocHandlerManager::Instance();
    if (tag == -1)
        manager->ShowOpenWithDialog(filePath, QApplication::activeWindow());
    else
        manager->InvokeHandlerByIndex(ExtractFileExt(filePath), tag, filePath);
}
