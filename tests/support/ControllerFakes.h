// Stand-ins for the archive, FTP and search models a panel controller owns
// before their real classes exist: they record what the controller asked and
// answer as the test says. The archive fake accepts files whose name matches
// its mask ("*.zip" by default).
#pragma once

#include "models/frmSearchFS.h"
#include "models/uNonFSModels.h"
#include "platform/core/TLExceptions.h"
#include "platform/nativefs/TLPathMatch.h"
#include "foundation/libTLPIDLFcts.h"

#include <QFile>
#include <QStringList>
#include <functional>
#include <vector>

namespace testsupport {

// The calls a fake model saw, as readable lines ("SetPath pidl /a/b.zip").
struct TModelCallLog
{
    // Lines stay in call order, so a test can check the sequence as well as the counts.
    QStringList Calls;
    void Add(const QString &line) { Calls << line; }
    // Matching is by prefix: "SetPath" counts the text and the pidl form, and on the FTP fake also
    // "SetPathFTP". Pass "SetPath pidl" to count one form alone. An empty prefix counts every
    // line.
    int CountOf(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : Calls)
            n += c.startsWith(prefix);
        return n;
    }
};

// Puts the recording and the preset answers on top of whichever model class is passed as Base, so
// the archive and FTP fakes share one body. A test sets the public fields before acting and reads
// Log and the Last... fields afterwards. IsPathStillAvailable, ContextMenuPopup and the stubs
// further down log nothing, so a missing line does not prove they were not called.
template <class Base>
class TFakeNonFSModelT : public Base
{
public:
    TModelCallLog Log;
    // Compared with the last part of the path only, so folder names never decide the match.
    QString AcceptMask = QStringLiteral("*.zip");
    bool SetPathResult = true;
    bool StillAvailable = true;
    bool LaunchResult = true;
    bool ExtractResult = true;
    int32_t ContextMenuAnswer = kOwnMenuAllowEdit;
    // Files written by the extraction operations into the destination.
    QStringList ExtractNames{QStringLiteral("extracted.txt")};
    // The item lists of the last LaunchFileOperation (list form), as paths.
    QStringList LastLaunchItems;
    // Both forms of LaunchFileOperation overwrite this and the two flags below, so they describe
    // the latest launch only; Log keeps the earlier ones.
    TOperationBetweenFrames LastOperation = opNone;
    bool LastSilent = false;
    // True when at least one of the three callbacks was set, so it does not show that all of them
    // were.
    bool LastHadEvents = false;

    // The mask alone decides: force is logged but does not rescue a mismatch. With "*.zip",
    // "/a/b.zip" is cut to "b.zip", accepted, and the full path becomes CurrentNonWinFSName.
    // "/a/b.txt" is logged too, but gives false and leaves the name as it was.
    bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList pidl, bool force) override
    {
        const QString path = GetPathNameFromAbsoluteID(pidl);
        Log.Add(QStringLiteral("Handle %1%2").arg(path, force ? QStringLiteral(" forced") : QString()));
        if (!MatchesMask(path.section(u'/', -1), AcceptMask))
            return false;
        this->CurrentNonWinFSName = path;
        return true;
    }
    // Records the call and answers; unlike the pidl form it leaves FullPIDL alone even when it
    // succeeds.
    bool SetPath(const QString &value, bool silent) override
    {
        Log.Add(QStringLiteral("SetPath text %1%2").arg(value, silent ? QStringLiteral(" silent") : QString()));
        return SetPathResult;
    }
    bool SetPath(PCItemIDList aFullID, PCItemIDList, int32_t) override
    {
        Log.Add(QStringLiteral("SetPath pidl %1").arg(GetPathNameFromAbsoluteID(aFullID)));
        // The model keeps a clone of its own, so aFullID stays with the caller. A refused path
        // leaves the previous FullPIDL in place, and the controller can still read where the model
        // was.
        if (SetPathResult) {
            ILFree(this->FullPIDL);
            this->FullPIDL = ILClone(aFullID);
        }
        return SetPathResult;
    }
    void ReReadSource() override { Log.Add(QStringLiteral("ReReadSource")); }
    void Back() override { Log.Add(QStringLiteral("Back")); }
    void ListViewDblClick() override { Log.Add(QStringLiteral("ListViewDblClick")); }
    void CloseFS() override { Log.Add(QStringLiteral("CloseFS")); }
    bool IsPathStillAvailable() override { return StillAvailable; }
    int32_t ContextMenuPopup(QPoint, bool, TNotifyEvent) override { return ContextMenuAnswer; }
    // No file operation happens. The three callbacks are noted but never raised, so a test that
    // needs the end of an operation must bring it about itself. The item lists are turned into
    // paths at once, which keeps LastLaunchItems valid whatever the caller does with the pidls
    // later.
    bool LaunchFileOperation(PCItemIDList target, TNotifyEvent created, TNotifyEvent launched, TNotifyEvent destroyed,
                             const TIDListArray &items, TOperationBetweenFrames op, TShiftState, bool,
                             bool silent) override
    {
        LastLaunchItems.clear();
        for (PItemIDList p : items)
            LastLaunchItems << GetPathNameFromAbsoluteID(p);
        LastOperation = op;
        LastSilent = silent;
        LastHadEvents = created || launched || destroyed;
        // The operation is logged as its number in the enum, so an expected line is best built
        // with int(op) as well.
        Log.Add(QStringLiteral("Launch list %1 -> %2").arg(int(op)).arg(GetPathNameFromAbsoluteID(target)));
        return LaunchResult;
    }
    // The selection form carries no items and does not touch LastLaunchItems, which still shows
    // the last list form after this call.
    bool LaunchFileOperation(PCItemIDList target, TNotifyEvent created, TNotifyEvent launched, TNotifyEvent destroyed,
                             TOperationBetweenFrames op, bool, bool silent, bool srcIsParentFolder) override
    {
        LastOperation = op;
        LastSilent = silent;
        LastHadEvents = created || launched || destroyed;
        Log.Add(QStringLiteral("Launch selection %1 -> %2%3")
                    .arg(int(op))
                    .arg(GetPathNameFromAbsoluteID(target), srcIsParentFolder ? QStringLiteral(" parent") : QString()));
        return LaunchResult;
    }
    // Throws instead of returning false, so code that asks this model for pidls has to cope with
    // an exception.
    bool EnumeratePIDL(PCItemIDList, bool, bool, TIDListArray &) override
    {
        throw Exception(QStringLiteral("TNonFSFolderList doesn't support PIDL enumeration"));
    }
    void CloseNonWinFSHandler() override { Log.Add(QStringLiteral("CloseNonWinFSHandler")); }
    // The three extraction calls differ only in the line they log. All write the files in
    // ExtractNames, whatever was selected or passed in.
    bool ExtractFilesSelected(const QString &destinationPath, bool, bool, bool, bool focusedFileOnly) override
    {
        Log.Add(QStringLiteral("ExtractFilesSelected%1").arg(focusedFileOnly ? QStringLiteral(" focused") : QString()));
        return WriteExtracted(destinationPath);
    }
    bool ExtractFSItem(PFSItem, const QString &destinationPath, bool, bool, bool) override
    {
        Log.Add(QStringLiteral("ExtractFSItem"));
        return WriteExtracted(destinationPath);
    }
    bool ExtractItems(const QStringList &, const QString &destinationPath, bool, bool, bool) override
    {
        Log.Add(QStringLiteral("ExtractItems"));
        return WriteExtracted(destinationPath);
    }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    // From here on the overrides are inert: they return an empty, zero or false value and log
    // nothing. Parameter names are kept in the signatures, hence the warning switched off around
    // them.
    QString GetItemStringForSort(PFSItem item, int32_t columnIndex) override { return {}; }
    FILETIME GetItemDateForSort(PFSItem item, int32_t columnIndex) override { return {}; }
    int64_t GetItemIntForSort(PFSItem item, int32_t columnIndex) override { return 0; }
    QString GetItemName(bool fullPath) override { return {}; }
    QString GetItemName(int32_t index, bool fullPath) override { return {}; }
    QString GetItemName(PFSItem item, bool fullPath) override { return {}; }
    bool ColumnIsDate(int32_t columnIndex) override { return false; }
    bool ColumnIsSize(int32_t columnIndex) override { return false; }
    bool ColumnsAreShell() override { return false; }
    void SortList(int32_t columnIndex) override {}
    int32_t ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2) override { return 0; }
    void InitFSItems(int32_t startIndex, int32_t endIndex) override {}
    void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) override {}
    void ListViewKeyDown(int &key, Qt::KeyboardModifiers shift) override {}
    bool GenerateThumbnail(uint32_t itemIndex, bool allowIcons) override { return false; }
    void GetHintText(uint32_t itemIndex, QString &myHintText) override {}
    bool RenameItem(uint32_t itemIndex, const QString &newName) override { return false; }
    bool IsItemRenamable(uint32_t itemIndex) override { return false; }
    QString GetDisplaynameForRenaming(uint32_t itemIndex) override { return {}; }
    QString CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName) override { return {}; }
    void ShowProperties(bool forParentFolder) override {}
    bool CanCreateDir() override { return false; }
    bool CreateNewDir(const QString &newDirPath, const QString &newDirName) override { return false; }
    bool DirSize(int32_t itemIndex) override { return false; }
    // The flags are left as the caller set them, so a caller must initialise them before asking.
    void GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable, bool &recyclable, bool &deletable, bool &parentIsTarget) override {}
    void GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState, QPoint point) override {}
    void GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect, TShiftState shiftState, QPoint point) override {}
    void CutItemsToClipboard(TDropPIDLSource *ddSource) override {}
    void CopyItemsToClipboard(TDropPIDLSource *ddSource) override {}
    void PasteItemFromClipboard(TDropComboTarget *ddTarget) override {}
    void BeginDrag(TDropPIDLSource *ddSource) override {}
    void DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect, bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed) override {}
    void DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop) override {}
    bool IsThisPathRelative(QString &relativePath) override { return false; }
    bool IsThisPathAbsolute(QString &absolutePath) override { return false; }
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden, std::unique_ptr<QStringList> &itemList) override { return false; }
    bool HasSubFolder(const QString &fullPath) override { return false; }
    void LanguageHasChanged() override {}
#pragma GCC diagnostic pop

private:
    // Writes a one-byte file for each name, replacing one already there. The folder must exist,
    // since opening a file does not create it; a name that cannot be opened is skipped. The answer
    // does not depend on the writing: with ExtractResult false the files still appear, like an
    // extraction that failed part way.
    bool WriteExtracted(const QString &dir)
    {
        for (const QString &n : ExtractNames) {
            QFile f(dir + u'/' + n);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
        return ExtractResult;
    }
};

using TFakeArchiveModel = TFakeNonFSModelT<TNonFSFolderList>;

// Adds the connection step to the shared fake; paths, launches and extraction behave as in the
// template.
class TFakeFTPModel : public TFakeNonFSModelT<TNonFSFTPFolderList>
{
public:
    // Looked at only when ConnectThrows is false, because the exception comes first.
    bool ConnectResult = true;
    bool ConnectThrows = false;
    // Stored before the outcome is decided, so refused connections can be inspected too.
    TFTPSettings LastSettings;
    // Raised inside SetPathFTP after a successful connection (e.g. to ask to
    // be left from inside the model's own call).
    std::function<void(TFakeFTPModel *)> DuringConnect;

    bool SetPathFTP(const TFTPSettings &recFTP, QStringList *log) override
    {
        LastSettings = recFTP;
        Log.Add(QStringLiteral("SetPathFTP %1").arg(recFTP.TargetHost));
        // The caller may pass no log. The line is added before the outcome is known, so failed
        // attempts leave it as well.
        if (log)
            *log << QStringLiteral("connect %1").arg(recFTP.TargetHost);
        if (ConnectThrows)
            throw Exception(QStringLiteral("connection refused"));
        if (!ConnectResult)
            return false;
        QString name = recFTP.AutoTLS ? QStringLiteral("ftps://") : QStringLiteral("ftp://");
        if (!recFTP.UserName.isEmpty())
            name += recFTP.UserName + u'@';
        name += recFTP.TargetHost;
        if (!recFTP.TargetPort.isEmpty() && recFTP.TargetPort != QLatin1String("21"))
            name += u':' + recFTP.TargetPort;
        CurrentNonWinFSName = name;
        // Runs after the name is set but before the caller has its true, so the callback meets a
        // connected model whose own call is still on the stack.
        if (DuringConnect)
            DuringConnect(this);
        return true;
    }
};

// Overrides only start and abort, so neither runs a search; everything else is the behaviour of
// TFrmSearchFS.
class TFakeSearchModel : public TFrmSearchFS
{
public:
    TModelCallLog Log;
    void SearchStart() override { Log.Add(QStringLiteral("SearchStart")); }
    void SearchAbort() override { Log.Add(QStringLiteral("SearchAbort")); }
};

// Installs factories making the archive and FTP fakes (and, when asked, the
// search fake) for the life of the object; the last models made are kept
// (not owned) for inspection.
class TScopedControllerFakes
{
public:
    // Models are listed in the order they were made. The pointers do not own them, so an entry
    // must not be used once the controller has destroyed its model.
    std::vector<TFakeArchiveModel *> Archives;
    std::vector<TFakeFTPModel *> FTPs;
    std::vector<TFakeSearchModel *> Searches;
    // Called on each new FTP model before it is used.
    std::function<void(TFakeFTPModel *)> SetUpFTP;

    // The factories capture this object's address, so it must stay in place and outlive every use
    // of them. The previous set is saved first, for the destructor to put back.
    TScopedControllerFakes()
    {
        FSaved = NonFSModelFactories();
        TNonFSModelFactories f;
        f.MakeArchiveModel = [this]() -> std::unique_ptr<TNonFSFolderList> {
            auto m = std::make_unique<TFakeArchiveModel>();
            Archives.push_back(m.get());
            return m;
        };
        f.MakeFTPModel = [this]() -> std::unique_ptr<TNonFSFTPFolderList> {
            auto m = std::make_unique<TFakeFTPModel>();
            // Set-up comes before the model is handed over, so answers such as ConnectResult are
            // ready for a connection made straight away. The model is not yet in FTPs at this
            // point.
            if (SetUpFTP)
                SetUpFTP(m.get());
            FTPs.push_back(m.get());
            return m;
        };
        SetNonFSModelFactories(f);
    }
    // Search panes get the fake search model from now on. Off by default: a
    // pane's search runs the real engine and results model over real folders.
    void UseFakeSearchModel()
    {
        SetSearchModelFactory([this]() -> std::unique_ptr<TFrmSearchFS> {
            auto m = std::make_unique<TFakeSearchModel>();
            Searches.push_back(m.get());
            return m;
        });
    }
    // The archive and FTP factories return to the saved set, so nested objects must end in reverse
    // order. The search factory is cleared rather than restored, whether or not UseFakeSearchModel
    // was called.
    ~TScopedControllerFakes()
    {
        SetNonFSModelFactories(FSaved);
        SetSearchModelFactory(nullptr);
    }

private:
    TNonFSModelFactories FSaved;
};

} // namespace testsupport
