// The archive panel model: items leaving the archive as real files
// (extraction to a folder, the clipboard, drags to other programs, running a
// file), and the requests that change the archive (insertion, drops, delete,
// new folders and items), which its handler carries out in workers.
#include "vfs/frmNonFSFolderList.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "foundation/libShellNew.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/libWindowsOSFunctions.h"
#include "foundation/uClipboardFiles.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "ui/SynTaskDialogExt.h"
#include "vfs/uBaseNonWinFS.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

TNonFSArchiveFolderList::TExtractDialogRunner &DialogRunner()
{
    static TNonFSArchiveFolderList::TExtractDialogRunner runner;
    return runner;
}

TNonFSArchiveFolderList::TFileRunner &FileRunner()
{
    static TNonFSArchiveFolderList::TFileRunner runner;
    return runner;
}

TNonFSArchiveFolderList::TDragRunner &DragRunner()
{
    static TNonFSArchiveFolderList::TDragRunner runner;
    return runner;
}

QWidget *AppWindow()
{
    return GetMainHandleOfPID(::getpid());
}

QString LastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

// What a destination path was before an extraction: whether it existed, and
// its modification time and size when it is a file.
struct TDestState
{
    bool Exists = false;
    bool IsDir = false;
    int64_t MTimeNs = 0;
    int64_t Size = 0;
};

TDestState StateOf(const QString &path)
{
    TDestState s;
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return s;
    s.Exists = true;
    s.IsDir = S_ISDIR(st.st_mode);
    s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.Size = int64_t(st.st_size);
    return s;
}

// The drag data of items leaving an archive: the list of the placeholder
// files in the drag's work folder. The first time a drop target asks for the
// list, the items are extracted over their placeholders; every later request
// gets the same answer without a second extraction.
class TArchiveDragMimeData final : public QMimeData
{
public:
    TArchiveDragMimeData(QList<QUrl> urls, std::function<bool()> extract)
        : FUrls(std::move(urls)), FExtract(std::move(extract))
    {
    }

    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString &mimeType) const override { return mimeType == QLatin1String("text/uri-list"); }
    int ExtractionCount() const { return FExtractions; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType != QLatin1String("text/uri-list"))
            return {};
        if (!FAsked) {
            FAsked = true;
            ++FExtractions;
            try {
                FOk = FExtract && FExtract();
            } catch (...) {
                FOk = false;
            }
        }
        if (!FOk)
            return {};
        if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
            QByteArray bytes;
            for (const QUrl &u : FUrls)
                bytes += u.toEncoded() + "\r\n";
            return bytes;
        }
        QVariantList list;
        for (const QUrl &u : FUrls)
            list << u;
        return list;
    }

private:
    QList<QUrl> FUrls;
    std::function<bool()> FExtract;
    mutable bool FAsked = false;
    mutable bool FOk = false;
    mutable int FExtractions = 0;
};

} // namespace

void TNonFSArchiveFolderList::SetExtractDialogRunner(TExtractDialogRunner Runner)
{
    DialogRunner() = std::move(Runner);
}

void TNonFSArchiveFolderList::SetFileRunner(TFileRunner Runner)
{
    FileRunner() = std::move(Runner);
}

void TNonFSArchiveFolderList::SetDragRunner(TDragRunner Runner)
{
    DragRunner() = std::move(Runner);
}

void TNonFSArchiveFolderList::RunFile(const QString &FilePath) const
{
    if (FileRunner())
        FileRunner()(FilePath);
    else
        ExecuteFile(AppWindow(), FilePath, QString(), SW_SHOWNORMAL);
}

bool TNonFSArchiveFolderList::RunExtractDialog(TNonFSExtractChoice &Choice) const
{
    // Every extraction from a server is a download, whichever route asked.
    Choice.ConfirmForFTP = NonWinFSHandler && NonWinFSHandler->NonWinFSType() == nwtFTP;
    // A program without the dialog extracts where it was asked to.
    return !DialogRunner() || DialogRunner()(Choice);
}

// ---------------------------------------------------------------------------
// Extraction

QStringList TNonFSArchiveFolderList::SelectedInnerPaths(bool FocusedFileOnly) const
{
    QStringList list;
    if (!FocusedFileOnly)
        for (PFSItem item : FItems)
            if (item && !item->IsUpDir && item->Selected)
                list << item->FullPath();
    if (list.isEmpty() && FocusedIndex < uint32_t(FItems.size())) {
        PFSItem focused = FItems.at(int(FocusedIndex));
        if (focused && !focused->IsUpDir)
            list << focused->FullPath();
    }
    return list;
}

bool TNonFSArchiveFolderList::ExtractFilesSelected(const QString &destinationPath, bool bSilent, bool backGround,
                                                   bool performFinalAction, bool focusedFileOnly)
{
    const QStringList list = SelectedInnerPaths(focusedFileOnly);
    if (list.isEmpty()) {
        if (!bSilent)
            MessageBox(TLText("TLErrNoItemSelected"), MB_ICONWARNING);
        return false;
    }
    return ExtractItems(list, destinationPath, bSilent, backGround, performFinalAction);
}

bool TNonFSArchiveFolderList::ExtractFSItem(PFSItem fsItem, const QString &destinationPath, bool bSilent,
                                            bool backGround, bool performFinalAction)
{
    if (!fsItem || fsItem->IsUpDir)
        return false;
    return ExtractItems(QStringList{fsItem->FullPath()}, destinationPath, bSilent, backGround, performFinalAction);
}

namespace {

// The destination the dialog's answer names: its folder, or when that was
// emptied the one the caller gave, or the folder of the archive; with one
// folder per archive, the archive's name below it.
QString ChosenDestination(const TNonFSExtractChoice &choice, const QString &given, const QString &archive)
{
    QString dest = choice.Destination.trimmed().isEmpty() ? given : choice.Destination;
    if (dest.trimmed().isEmpty())
        dest = ExtractFilePath(archive);
    if (choice.OneFolderPerArchive)
        dest = IncludeTrailingPathDelimiter(dest) + LastComponent(archive);
    return IncludeTrailingPathDelimiter(dest);
}

} // namespace

bool TNonFSArchiveFolderList::ExtractThroughHandler(const QStringList &InnerPaths, const QString &Given,
                                                    const QString &Root, bool bSilent, bool BackGround,
                                                    bool PerformFinalAction,
                                                    const std::function<void(const QString &Dest)> &BeforeRun)
{
    const QString archive = NonWinFSHandler->CurrentFileDealingWith.isEmpty() ? CurrentNonWinFSName
                                                                              : NonWinFSHandler->CurrentFileDealingWith;
    TNonFSExtractChoice choice;
    choice.Destination = Given;
    // A typed relative destination lies beside the archive, in the folder
    // the pane was opened from; a server has no local folder of its own, so
    // there it lies below the suggested one.
    const bool server = NonWinFSHandler->NonWinFSType() == nwtFTP;
    choice.BaseFolder = server ? (Given.startsWith(u'/') ? Given : QString()) : ExtractFilePath(archive);
    if (!bSilent && !RunExtractDialog(choice))
        return false;
    if (!choice.Password.isEmpty())
        NonWinFSHandler->Password = choice.Password;
    const QString dest = ChosenDestination(choice, Given, archive);
    if (BeforeRun)
        BeforeRun(dest);
    try {
        return NonWinFSHandler->GetFiles(
            &InnerPaths, archive, dest, Root, choice.Filter.isEmpty() ? QStringLiteral("*.*") : choice.Filter,
            PerformFinalAction ? ActToPerformAfterOperation : nullptr, BackGround, bSilent);
    } catch (const std::exception &e) {
        if (!bSilent)
            MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
}

bool TNonFSArchiveFolderList::ExtractItems(const QStringList &arrFullPaths, const QString &destinationPath,
                                           bool bSilent, bool backGround, bool performFinalAction)
{
    if (!NonWinFSHandler || arrFullPaths.isEmpty())
        return false;
    return ExtractThroughHandler(arrFullPaths, destinationPath, NonWinFSHandler->Path(), bSilent, backGround,
                                 performFinalAction, nullptr);
}

bool TNonFSArchiveFolderList::ExtractItemsReporting(const QStringList &FullItemNames, const QString &Destination,
                                                    bool bSilent, QStringList &Extracted)
{
    Extracted.clear();
    if (!NonWinFSHandler)
        return false;
    // Only the items of the folder shown can be taken from it by name.
    const QString here = NonWinFSHandler->Path();
    QStringList inner;
    QStringList names;
    for (const QString &full : FullItemNames) {
        const QString path = InnerPathOf(full);
        if (path.isEmpty() || !path.startsWith(here) || path.mid(here.size()).contains(u'/'))
            continue;
        inner << path;
        names << full;
    }
    if (inner.isEmpty())
        return false;

    // What stands at each destination before the run, to tell afterwards
    // which items the run really wrote.
    QString dest;
    std::vector<TDestState> before;
    const bool ok = ExtractThroughHandler(inner, Destination, here, bSilent, false, false, [&](const QString &d) {
        dest = d;
        before.reserve(size_t(inner.size()));
        for (const QString &path : std::as_const(inner))
            before.push_back(StateOf(dest + LastComponent(path)));
    });
    // A run that reported a failure tells nothing reliable per item: none
    // counts, so a move deletes nothing.
    if (!ok)
        return false;
    for (int i = 0; i < inner.size(); ++i) {
        const TDestState now = StateOf(dest + LastComponent(inner.at(i)));
        const TDestState &was = before[size_t(i)];
        if (!now.Exists)
            continue;
        // An item kept by the user's answer (an existing copy not replaced)
        // did not arrive; a folder that was there already may hold skipped
        // entries.
        if (was.Exists && (was.IsDir || now.IsDir || (was.MTimeNs == now.MTimeNs && was.Size == now.Size)))
            continue;
        Extracted << names.at(i);
    }
    return true;
}

bool TNonFSArchiveFolderList::DeleteItemsByName(const QStringList &FullItemNames, bool BackGround)
{
    if (!NonWinFSHandler || FullItemNames.isEmpty())
        return false;
    if (!HasCaps(nwcCanModify) || !ArchiveWritingAvailable()) {
        MessageBox(TLText("TLErrNonFSReadOnly"), MB_ICONERROR);
        return false;
    }
    // Only rows of the folder shown can be named here; a name that is no
    // longer listed is left alone.
    QList<PFSItem> rows;
    for (const QString &full : FullItemNames) {
        const QString inner = InnerPathOf(full);
        if (inner.isEmpty())
            continue;
        for (PFSItem item : std::as_const(FItems))
            if (item && !item->IsUpDir && item->FullPath() == inner && !rows.contains(item))
                rows << item;
    }
    if (rows.isEmpty())
        return false;
    return DeleteRows(rows, BackGround);
}

bool TNonFSArchiveFolderList::DeleteRows(const QList<PFSItem> &Rows, bool BackGround)
{
    bool ok = false;
    try {
        ok = NonWinFSHandler->DeleteItems(Rows, QStringLiteral("*.*"), ActToPerformAfterOperation, BackGround);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
    if (ok)
        ReReadSource();
    return ok;
}

// ---------------------------------------------------------------------------
// Clipboard

bool TNonFSArchiveFolderList::ExtractForClipboard(TDropPIDLSource *ddSource, bool bCut)
{
    Q_UNUSED(ddSource);
    if (!NonWinFSHandler)
        return false;
    QString question = TLText("TLArcConfirmCopy");
    if (bCut)
        question += QStringLiteral("\r\n") + TLText("TLArcConfirmCut");
    const int32_t answer = DisplayMessageIfNotCheckedForRemember(
        QStringLiteral("List_ArcConfirmCopyCut"), question, TLText("TLMsgRememberChoice"), tcbYes | tcbNo, tiQuestion);
    if (answer == mrNo)
        return false;
    const QString tmp = CreateFolderInTemp();
    if (tmp.isEmpty() || !NativeDirectoryExists(tmp)) {
        MessageBox(TLText("TLOpsMngrErrTmpFolderFailed"), MB_ICONWARNING);
        return false;
    }
    const std::weak_ptr<int> alive = FAliveToken;
    const bool ok = ExtractFilesSelected(IncludeTrailingPathDelimiter(tmp), true, false, false, false);
    if (alive.expired())
        return false;
    if (!ok) {
        MessageBox(TLText("TLOpsMngrErrUnArcFailed"), MB_ICONERROR);
        return false;
    }
    TIDListArray lists;
    for (const QString &entry : ListFolderContent(tmp, QStringLiteral("*"), true, true, true, true))
        if (PItemIDList pidl = GetPIDLFromPath(entry))
            lists.push_back(pidl);
    if (!lists.empty())
        QGuiApplication::clipboard()->setMimeData(MakeFilesMimeData(lists, bCut));
    for (PItemIDList p : lists)
        ILFree(p);
    return !lists.empty();
}

void TNonFSArchiveFolderList::CutItemsToClipboard(TDropPIDLSource *ddSource)
{
    ExtractForClipboard(ddSource, true);
}

void TNonFSArchiveFolderList::CopyItemsToClipboard(TDropPIDLSource *ddSource)
{
    ExtractForClipboard(ddSource, false);
}

void TNonFSArchiveFolderList::PasteItemFromClipboard(TDropComboTarget *ddTarget)
{
    Q_UNUSED(ddTarget);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !FullPIDL)
        return;
    TIDListArray lists;
    bool cut = false;
    if (!ReadFilesMimeData(*data, lists, &cut))
        return;
    LaunchFileOperation(FullPIDL, nullptr, nullptr, nullptr, lists, cut ? opMoveRename : opCopy, TShiftState{}, false,
                        false);
    for (PItemIDList p : lists)
        ILFree(p);
}

// ---------------------------------------------------------------------------
// Drag out

void TNonFSArchiveFolderList::BeginDrag(TDropPIDLSource *ddSource)
{
    if (!NonWinFSHandler)
        return;
    PFSItem focused = GetFSItemFocused();
    const bool markedForDrag = focused && !focused->IsUpDir && !focused->Selected;
    if (markedForDrag)
        focused->Selected = true;
    struct TUnmark
    {
        TNonFSArchiveFolderList *Self;
        PFSItem Item;
        bool Marked;
        std::weak_ptr<int> Alive;
        ~TUnmark()
        {
            if (Marked && !Alive.expired() && Self->ItemList().contains(Item))
                Item->Selected = false;
        }
    } unmark{this, focused, markedForDrag, FAliveToken};

    const QString tmp = CreateFolderInTemp();
    if (tmp.isEmpty() || !NativeDirectoryExists(tmp)) {
        MessageBox(TLText("TLOpsMngrErrTmpFolderFailed"), MB_ICONWARNING);
        return;
    }
    LastTmpFolderForDD = IncludeTrailingPathDelimiter(tmp);

    QStringList inner;
    QList<QUrl> urls;
    for (PFSItem item : std::as_const(FItems)) {
        if (!item || item->IsUpDir || !item->Selected)
            continue;
        const QString placeholder = LastTmpFolderForDD + item->DisplayName;
        bool made = false;
        if (item->IsFolder) {
            made = NativeCreateDir(placeholder, 0700);
        } else {
            // writer: an empty placeholder made new (O_EXCL) in a folder of our own; the extraction replaces it
            made = NativeOpenFile(placeholder, QIODevice::WriteOnly | QIODevice::NewOnly) != nullptr;
        }
        if (!made)
            continue;
        inner << item->FullPath();
        urls << QUrl::fromLocalFile(placeholder);
    }
    if (urls.isEmpty())
        return;

    // The extraction waits for the drop: a drag that is cancelled costs
    // nothing but the empty placeholders.
    const std::weak_ptr<int> alive = FAliveToken;
    const QString dest = LastTmpFolderForDD;
    auto extract = [this, alive, inner, dest]() -> bool {
        if (alive.expired())
            return false;
        try {
            return ExtractItems(inner, dest, true, false, true);
        } catch (...) {
            return false;
        }
    };
    auto *data = new TArchiveDragMimeData(urls, extract);
    // A drop on a pane of this window asks the pane the drag started in
    // first: it may extract straight into that pane's folder instead.
    if (ddSource && ddSource->SourcePane)
        data->setProperty("troveDragSourcePane", QVariant::fromValue(ddSource->SourcePane));
    if (DragRunner()) {
        DragRunner()(data);
        return;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ||
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        delete data;
        return;
    }
    QObject *source = AppWindow();
    auto *drag = new QDrag(source ? source : QCoreApplication::instance());
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
}

void TNonFSArchiveFolderList::DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop)
{
    Q_UNUSED(sender);
    Q_UNUSED(dragType);
    // The drag's own data extracts on the drop (see BeginDrag): a second
    // extraction here would only write the same files again.
    continueDrop = true;
}

// ---------------------------------------------------------------------------
// Drops and file operations

void TNonFSArchiveFolderList::GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                                                  QPoint point)
{
    Q_UNUSED(dropTarget);
    Q_UNUSED(shiftState);
    Q_UNUSED(point);
    effect = HasCaps(nwcCanPut) && ArchiveWritingAvailable() ? 1 : 0;
}

void TNonFSArchiveFolderList::GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect,
                                                  TShiftState shiftState, QPoint point)
{
    Q_UNUSED(dropTarget);
    Q_UNUSED(itemIndex);
    Q_UNUSED(shiftState);
    Q_UNUSED(point);
    effect = HasCaps(nwcCanPut) && ArchiveWritingAvailable() ? 2 : 0;
}

namespace {

TOperationBetweenFrames OperationOfDropEffect(int32_t effect)
{
    switch (effect & 7) {
    case 1:
        return opCopy;
    case 2:
        return opMoveRename;
    case 4:
        return opLink;
    default:
        return opNone;
    }
}

// Sets the model's path for the time of one call (a drop onto a folder row
// inserts there), and puts it back however the call ends.
class TPathOverride
{
public:
    TPathOverride(QString &path, const QString &value) : FPath(path), FSaved(path)
    {
        if (!value.isEmpty())
            FPath = value;
    }
    ~TPathOverride() { FPath = FSaved; }
    TPathOverride(const TPathOverride &) = delete;
    TPathOverride &operator=(const TPathOverride &) = delete;

private:
    QString &FPath;
    QString FSaved;
};

} // namespace

void TNonFSArchiveFolderList::DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                                     bool dragDropFromThisApp, TNotifyEvent onFileOpCreated,
                                     TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed)
{
    // The row under the pointer counts only when the drag highlighted a
    // folder there.
    PFSItem folderRow = nullptr;
    if (LVSync && LVSync->GetItemAt(point.x(), point.y()) != -1 && BoldedListItem && BoldedListItem->IsFolder)
        folderRow = BoldedListItem;
    const bool onFolderRow = folderRow != nullptr;
    const QString folderRowInner = folderRow ? folderRow->FullPath() : QString();
    const bool folderRowUp = folderRow && folderRow->IsUpDir;
    RemoveDragHighlight();
    if (!ddTarget || effect == 0 || uint32_t(effect) == kDropEffectScroll || !FullPIDL)
        return;
    // The folder row's place, as a model path (archive path, "/", folder
    // inside it); ".." stands for the folder above, which at the root is the
    // root itself: a drop never leaves the archive.
    QString target;
    if (onFolderRow) {
        QString inner = folderRowInner;
        if (folderRowUp) {
            inner = NonWinFSHandler ? NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path()) : QString();
            inner = inner.contains(u'/') ? inner.left(inner.lastIndexOf(u'/')) : QString();
        }
        target = CurrentNonWinFSName + u'/' + inner;
    }

    // File contents or a link without items are not taken: the shared
    // routine writes real files, and a place inside an archive is none.
    if (ddTarget->PIDLs.empty())
        return;

    const TOperationBetweenFrames op = OperationOfDropEffect(effect);
    if (dragDropFromThisApp) {
        TPathOverride path(Path, target);
        LaunchFileOperation(FullPIDL, onFileOpCreated, onFileOpLaunched, onFileOpDestroyed, ddTarget->PIDLs, op,
                            shiftState, true, false);
        return;
    }

    // Another program waits for its drop to end: the items are taken now and
    // inserted from the event loop, in the foreground, once the drop is over.
    // It is answered as a copy: a source told "moved" removes its files at
    // once, before they could be read here.
    effect = 1;
    auto items = std::make_shared<TIDListArray>();
    for (PCItemIDList p : ddTarget->PIDLs)
        if (PItemIDList copy = ILClone(p))
            items->push_back(copy);
    const std::weak_ptr<int> alive = FAliveToken;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, items, target, shiftState, onFileOpLaunched]() {
            struct TFree
            {
                TIDListArray &A;
                ~TFree()
                {
                    for (PItemIDList p : A)
                        ILFree(p);
                    A.clear();
                }
            } freeItems{*items};
            if (alive.expired() || !FullPIDL)
                return;
            TPathOverride path(Path, target);
            LaunchFileOperation(FullPIDL, nullptr, onFileOpLaunched, nullptr, *items, opCopy, shiftState, false,
                                false);
        },
        Qt::QueuedConnection);
}

bool TNonFSArchiveFolderList::InsertIntoArchive(const QStringList &Sources, bool BackGround)
{
    // Any kind of operation inserts copies: a move into an archive leaves
    // its sources where they are (the router asks the user to agree first).
    bool ok = false;
    try {
        ok = NonWinFSHandler->PutFiles(&Sources, CurrentNonWinFSName, Path, QStringLiteral("*.*"),
                                       ActToPerformAfterOperation, BackGround);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
    if (ok && !BackGround)
        ReReadSource();
    return ok;
}

bool TNonFSArchiveFolderList::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                                  TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                                  const TIDListArray &arrFullPIDLs,
                                                  TOperationBetweenFrames operationType, TShiftState shift,
                                                  bool bBackGround, bool bSilent)
{
    Q_UNUSED(onFileOpCreated);
    Q_UNUSED(onFileOpDestroyed);
    Q_UNUSED(shift);
    Q_UNUSED(bSilent);
    if (fullPIDLCible && FullPIDL && NonWinFSHandler && ILIsEqual(fullPIDLCible, FullPIDL)) {
        // Into the open archive, whatever the kind.
        if (!HasCaps(nwcCanModify) || !ArchiveWritingAvailable()) {
            MessageBox(TLText("TLErrNonFSReadOnly"), MB_ICONERROR);
            return false;
        }
        QStringList sources;
        for (PCItemIDList p : arrFullPIDLs) {
            const QString path = GetPathNameFromAbsoluteID(p);
            if (!path.isEmpty())
                sources << path;
        }
        if (onFileOpLaunched)
            onFileOpLaunched(nullptr);
        if (sources.isEmpty())
            return false;
        return InsertIntoArchive(sources, bBackGround);
    }
    if (arrFullPIDLs.empty()) {
        MessageBox(TLText("TLErrNoItemSelected"), MB_ICONERROR);
        return false;
    }
    // Seam: unpacking several archives (opUnarchive) and packing items into
    // new archives (opArchive) come with the multi-archive runs.
    return LaunchMultiArchiveOperation(fullPIDLCible, arrFullPIDLs, operationType, bBackGround);
}

bool TNonFSArchiveFolderList::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                                  TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                                  TOperationBetweenFrames operationType, bool bBackGround, bool bSilent,
                                                  bool srcIsParentFolder)
{
    Q_UNUSED(onFileOpCreated);
    Q_UNUSED(onFileOpDestroyed);
    Q_UNUSED(srcIsParentFolder);
    bool result = false;
    switch (operationType) {
    case opCopy:
        result = ExtractFilesSelected(GetPathNameFromAbsoluteID(fullPIDLCible), bSilent, bBackGround, true, false);
        break;
    case opRecycle:
    case opKill: {
        // Both delete from the archive: nothing there can go to a bin.
        if (!HasCaps(nwcCanModify) || !ArchiveWritingAvailable()) {
            MessageBox(TLText("TLErrNonFSReadOnly"), MB_ICONERROR);
            return false;
        }
        QList<PFSItem> rows;
        for (PFSItem item : std::as_const(FItems))
            if (item && !item->IsUpDir && item->Selected)
                rows << item;
        if (rows.isEmpty()) {
            PFSItem focused = GetFSItemFocused();
            if (FocusedIndex == 0 || !focused || focused->IsUpDir) {
                Beep();
                return false;
            }
            rows << focused;
        }
        result = DeleteRows(rows, true);
        break;
    }
    default:
        Beep();
        return false;
    }
    if (onFileOpLaunched)
        onFileOpLaunched(nullptr);
    return result;
}

bool TNonFSArchiveFolderList::CanCreateDir()
{
    return HasCaps(nwcCanModify) && HasCaps(nwcCanPutMultiple) && ArchiveWritingAvailable();
}

bool TNonFSArchiveFolderList::CreateNewDir(const QString &newDirPath, const QString &newDirName)
{
    // The folder is always made in the folder shown: the path given is
    // either empty or the model's own.
    Q_UNUSED(newDirPath);
    if (!NonWinFSHandler || !CanCreateDir() || newDirName.isEmpty()) {
        Beep();
        return false;
    }
    // Names are relative to the folder shown; "a/b" makes both.
    QString name = newDirName;
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    while (name.endsWith(u'/'))
        name.chop(1);
    if (name.isEmpty()) {
        Beep();
        return false;
    }
    bool ok = false;
    try {
        ok = NonWinFSHandler->CreateDir(NonWinFSHandler->Path() + name, ActToPerformAfterOperation, false);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
    const std::weak_ptr<int> alive = FAliveToken;
    ReReadSource();
    if (!alive.expired())
        SetFocusedByFileName(name.section(u'/', 0, 0));
    return ok;
}

QString TNonFSArchiveFolderList::CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName)
{
    if (IsPathAbsolute(filePath) || IsPathAbsolute(fileName))
        return OnShellNewRequest(senderTag, filePath, fileName);
    if (senderTag == ShellNewTagFolder) {
        CreateNewDir(filePath.isEmpty() ? Path : filePath, fileName);
        return {};
    }
    if (!NonWinFSHandler || !FullPIDL || fileName.isEmpty() || !HasCaps(nwcCanModify) || !ArchiveWritingAvailable()) {
        Beep();
        return {};
    }

    // The free name: the number goes before the extension, the template's
    // or, for a plain file, the one the name carries.
    QString base = fileName;
    QString ext;
    if (senderTag >= 0) {
        LoadFileNewList();
        if (senderTag < FileNewDescription.size())
            ext = FileNewDescription[senderTag].Extension;
    } else {
        const int dot = base.lastIndexOf(u'.');
        if (dot > 0) {
            ext = base.mid(dot);
            base.truncate(dot);
        }
    }
    const QString here = NonWinFSHandler->Path();
    QString name = base;
    for (int n = 2; NonWinFSHandler->FileExistsInArc(here + name + ext) ||
                    NonWinFSHandler->FolderExistsInArc(here + name + ext);
         ++n)
        name = base + u'[' + QString::number(n) + u']';

    const QString tmp = CreateFolderInTemp();
    if (tmp.isEmpty() || !NativeDirectoryExists(tmp))
        return {};
    struct TRemoveTmp
    {
        QString Folder;
        ~TRemoveTmp() { TLFileOperation(Folder, QString(), FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION); }
    } removeTmp{tmp};

    QString created = OnShellNewRequest(senderTag, tmp, senderTag >= 0 ? name : name + ext);
    if (created.isEmpty())
        return {};
    if (!NativeFileExists(created) && !NativeDirectoryExists(created)) {
        created = IncludeTrailingPathDelimiter(tmp) + name + ext;
        // writer: a new empty file (O_EXCL) in a folder of our own, copied into the archive
        auto f = NativeOpenFile(created, QIODevice::WriteOnly | QIODevice::NewOnly);
        if (!f)
            return {};
    }
    const QString displayName = LastComponent(created);
    TPidlGuard pidl(GetPIDLFromPath(created));
    if (!pidl.P)
        return {};
    const std::weak_ptr<int> alive = FAliveToken;
    const bool ok = LaunchFileOperation(FullPIDL, nullptr, nullptr, nullptr, TIDListArray{pidl.P}, opCopy,
                                        TShiftState{}, false, false);
    if (alive.expired() || !ok)
        return {};
    SetFocusedByFileName(displayName);
    return IncludeTrailingPathDelimiter(Path) + displayName;
}

void TNonFSArchiveFolderList::OnThreadTerminates(bool LastOperOnError)
{
    LastModalThreadOnError = LastOperOnError;
}
