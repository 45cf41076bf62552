// The controller's models, their life, the routing of paths to them and the
// settings copied into them.
#include "models/frmLVControler.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/clsTLImageList.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace {

// Longest text kept of an address or of the path inside an archive.
constexpr int kMaxInnerPath = 260;
constexpr uint32_t kIconError = 0x10;

// Tests pretend the TLS libraries are missing through SetSSLCheckForTest.
std::function<bool()> &SSLCheck()
{
    static std::function<bool()> check;
    return check;
}

bool TLSAvailable()
{
    return SSLCheck() ? SSLCheck()() : QSslSocket::supportsSsl();
}

// Controllers alive, and FTP models each has left but not freed yet: an FTP
// model asking to be left is usually inside one of its own calls, so it is
// freed on a later turn of the event loop (or when the controller ends).
std::unordered_set<const TFrmLVControler *> &LiveControllers()
{
    static std::unordered_set<const TFrmLVControler *> live;
    return live;
}

std::unordered_map<const TFrmLVControler *, std::vector<TNonFSFTPFolderList *>> &PendingFree()
{
    static std::unordered_map<const TFrmLVControler *, std::vector<TNonFSFTPFolderList *>> pending;
    return pending;
}

void FreePendingFTPModels(const TFrmLVControler *owner)
{
    auto it = PendingFree().find(owner);
    if (it == PendingFree().end())
        return;
    std::vector<TNonFSFTPFolderList *> models = std::move(it->second);
    PendingFree().erase(it);
    for (TNonFSFTPFolderList *m : models) {
        m->CloseFS();
        delete m;
    }
}

struct THourglass
{
    THourglass()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            FShown = false;
    }
    ~THourglass()
    {
        if (FShown)
            QGuiApplication::restoreOverrideCursor();
    }
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;

private:
    bool FShown = true;
};

struct TListUpdate
{
    explicit TListUpdate(TfrmLVSyncsServices *m) : FManager(m)
    {
        if (FManager)
            FManager->BeginUpdate();
    }
    ~TListUpdate()
    {
        if (FManager)
            FManager->EndUpdate();
    }
    TListUpdate(const TListUpdate &) = delete;
    TListUpdate &operator=(const TListUpdate &) = delete;

private:
    TfrmLVSyncsServices *FManager;
};


enum class TFTPScheme
{
    None,
    FTP,
    FTPS,
    SFTP
};

TFTPScheme SchemeOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive))
        return TFTPScheme::SFTP;
    if (t.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive))
        return TFTPScheme::FTPS;
    if (t.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        return TFTPScheme::FTP;
    return TFTPScheme::None;
}

void ShowCannotBrowse(const QString &path)
{
    QString text = TLText("TLListCannotBrowseCaption");
    text.replace(QLatin1String("%s"), path);
    MessageBoxWithTitle(text, TLText("TLListCannotBrowseTitle"), CommonButtons({tcbOk}), tiError);
    QApplication::beep();
}

// "scheme://user:password@host/dir" as "scheme://host/dir".
QString AddressWithoutUser(const QString &address)
{
    const qsizetype start = address.indexOf(QLatin1String("://"));
    if (start < 0)
        return address;
    const qsizetype hostStart = start + 3;
    const qsizetype slash = address.indexOf(u'/', hostStart);
    const qsizetype end = slash < 0 ? address.size() : slash;
    const qsizetype at = address.lastIndexOf(u'@', end - 1);
    if (at < hostStart)
        return address;
    return address.left(hostStart) + address.mid(at + 1);
}

// An absolute path with nothing left to resolve: no ".", "..", or empty
// components between the root and the end.
bool IsExpandedAbsolute(const QString &s)
{
    if (!s.startsWith(u'/'))
        return false;
    if (s == QLatin1String("/"))
        return true;
    const QStringList parts = s.mid(1).split(u'/');
    for (int i = 0; i < parts.size(); ++i) {
        const QString &c = parts[i];
        if (c == QLatin1String(".") || c == QLatin1String(".."))
            return false;
        if (c.isEmpty() && i != parts.size() - 1)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Life

TFrmLVControler::TFrmLVControler(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator)
    : FLVSyncsManager(lvSyncsManager), FThreadCallbackDestinator(threadCallbackDestinator)
{
    auto shell = std::make_unique<TIShellFolderList>();
    shell->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    std::unique_ptr<TNonFSFolderList> archive;
    if (NonFSModelFactories().MakeArchiveModel)
        archive = NonFSModelFactories().MakeArchiveModel();
    if (!archive)
        throw Exception(QStringLiteral("No archive model can be made"));
    archive->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    archive->INeedToQuit = [this](TCommonNonWinFSFrmLVModel *sender) { NonFSNeedToQuit(sender); };
    FShellModel = shell.release();
    FNonFSModel = archive.release();
    FModel = FShellModel;
    FCurrentFTPIdx = -1;
    LiveControllers().insert(this);
}

TFrmLVControler::~TFrmLVControler()
{
    LiveControllers().erase(this);
    FreePendingFTPModels(this);
    FNonFSModel->CloseFS();
    delete FNonFSModel;
    FNonFSModel = nullptr;
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP) {
        m->CloseFS();
        delete m;
    }
    FarrNonFSModelFTP.clear();
    if (FSearchModel) {
        FSearchModel->CloseFS();
        delete FSearchModel;
        FSearchModel = nullptr;
    }
    FShellModel->CloseFS();
    delete FShellModel;
    FShellModel = nullptr;
    FModel = nullptr;
}

TNonFSFTPFolderList *TFrmLVControler::ModelInUseForNonWinFSFTP() const
{
    if (FCurrentFTPIdx < 0 || FCurrentFTPIdx >= int32_t(FarrNonFSModelFTP.size()))
        return nullptr;
    return FarrNonFSModelFTP[size_t(FCurrentFTPIdx)];
}

void TFrmLVControler::MakeCurrent(TBaseFrmLVModel *model)
{
    // The list layer goes to another model: a listing still arriving must
    // not insert rows into that model's list.
    TBaseFrmLVModel *next = model ? model : FShellModel;
    if (FShellModel && next != FShellModel)
        FShellModel->CancelListing();
    TBaseFrmLVModel *previous = FModel;
    FModel = next;
    FCurrentFTPIdx = -1;
    for (size_t i = 0; i < FarrNonFSModelFTP.size(); ++i)
        if (FarrNonFSModelFTP[i] == FModel)
            FCurrentFTPIdx = int32_t(i);
    // The header still has the columns of the model shown before, and a
    // model shown again (a connection kept open, the search results) is
    // only re-read, not opened: it brings its own columns back here.
    if (previous && next != previous)
        next->UpdateColumns();
}

bool TFrmLVControler::IsFTPModel(const TBaseFrmLVModel *model) const
{
    return dynamic_cast<const TNonFSFTPFolderList *>(model) != nullptr;
}

TNonFSFTPFolderList *TFrmLVControler::MakeFTPModel()
{
    if (!NonFSModelFactories().MakeFTPModel)
        return nullptr;
    std::unique_ptr<TNonFSFTPFolderList> m = NonFSModelFactories().MakeFTPModel();
    if (!m)
        return nullptr;
    m->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    m->INeedToQuit = [this](TCommonNonWinFSFrmLVModel *sender) { NonFSNeedToQuit(sender); };
    m->ActToPerformAfterOperation = FNonFSModel->ActToPerformAfterOperation;
    m->SetAlternativeView(FAlternativeView);
    return m.release();
}

// ---------------------------------------------------------------------------
// Opening paths

bool TFrmLVControler::SetPath(const QString &value, bool silent)
{
    Q_UNUSED(silent)
    THourglass hourglass;
    // An address is no file path: resolving ".." in it would eat its host.
    const QString s = SchemeOf(value) != TFTPScheme::None ? value.trimmed() : GetabsolutePath(value);
    TListUpdate update(FLVSyncsManager);
    UpdateModelForThisPath(-1, &s, ptWideString);
    return true;
}

bool TFrmLVControler::SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition)
{
    THourglass hourglass;
    {
        TListUpdate update(FLVSyncsManager);
        UpdateModelForThisPath(-1, aFullID, ptItemIDList);
    }
    FModel->SetFocusedItem(selectPosition, false);
    if (preselectedPIDL)
        FModel->SetFocusedByPidl(preselectedPIDL);
    return true;
}

void TFrmLVControler::EnterOrDblClickPressed(int32_t itemIndex)
{
    PFSItem item = FModel->Items(itemIndex);
    if (!item)
        return;
    if (item->IsUpDir) {
        Back();
        return;
    }
    if (FModel->GetFSItemFocused() != item)
        FModel->SetFocusedItem(itemIndex, false);
    TListUpdate update(FLVSyncsManager);
    UpdateModelForThisPath(itemIndex, FModel, ptModelObject);
}

void TFrmLVControler::Back()
{
    FModel->Back();
}

void TFrmLVControler::ForceInArchive()
{
    if (FModel == FShellModel)
        FForceInArchive = true;
}

void TFrmLVControler::LanguageHasChanged()
{
    FModel->LanguageHasChanged();
}

void TFrmLVControler::ReReadSource()
{
    THourglass hourglass;
    if (FModel == FNonFSModel && !FNonFSModel->IsPathStillAvailable()) {
        const QString archivePath = FNonFSModel->CurrentNonWinFSName;
        MakeCurrent(FShellModel);
        FShellModel->SetPath(archivePath, true);
        return;
    }
    FModel->ReReadSource();
}

void TFrmLVControler::UpdateModelForThisPath(int32_t itemIndex, const void *pointer, PointerType kind)
{
    PItemIDList pidl = nullptr;
    QString insidePath;
    if (kind == ptModelObject) {
        if (FModel != FShellModel) {
            FModel->ListViewDblClick();
            return;
        }
        PFSItem item = FModel->Items(itemIndex);
        if (!item)
            return;
        pidl = item->CloneFullID();
    } else if (kind == ptItemIDList) {
        pidl = ILClone(static_cast<PCItemIDList>(pointer));
    } else {
        QString s = *static_cast<const QString *>(pointer);
        if (s.isEmpty())
            s = QStringLiteral("/");
        if (s == QLatin1String("..")) {
            FModel->Back();
            return;
        }
        if (FModel->IsThisPathRelative(s) || FModel->IsThisPathAbsolute(s)) {
            FModel->SetPath(s, false);
            return;
        }
        if (SchemeOf(s) != TFTPScheme::None) {
            OpenFTPAddress(s);
            return;
        }
        // A path into an archive: the longest leading part that is a file.
        if (s.startsWith(u'/')) {
            QString candidate = s;
            while (!candidate.isEmpty()) {
                if (NativeFileExists(candidate)) {
                    if (candidate != s) {
                        insidePath = s.mid(candidate.size() + 1).left(kMaxInnerPath);
                        s = candidate;
                    }
                    break;
                }
                const int slash = candidate.lastIndexOf(u'/');
                const QString shorter = slash > 0 ? candidate.left(slash) : QString();
                if (shorter == candidate)
                    break;
                candidate = shorter;
            }
        }
        if (s.startsWith(QLatin1String("\\\\"))) {
            // Network shares written that way have no counterpart here.
            ShowCannotBrowse(s);
            return;
        }
        if (IsExpandedAbsolute(s) && NativePathExists(s)) {
            pidl = GetPIDLFromPath(s);
            if (!pidl) {
                ShowCannotBrowse(s);
                return;
            }
        } else {
            MakeCurrent(FShellModel);
            FShellModel->SetPath(s, true);
            return;
        }
    }
    if (!pidl)
        return;

    TPidlGuard copy(pidl);
    const QString parsingName = GetPathNameFromAbsoluteID(copy.P);
    const bool force = FForceInArchive;
    FForceInArchive = false;
    const bool isFile = !parsingName.isEmpty() && ILFileIsExisting(copy.P);
    if (isFile) {
        if (FNonFSModel->DoYouHandleThisNonFSAndKeepHandler(copy.P, force)) {
            FNonFSModel->FilterAttrs = FShellModel->FilterAttrs;
            MakeCurrent(FNonFSModel);
            bool opened = false;
            try {
                opened = FNonFSModel->SetPath(copy.P, nullptr, 0);
                if (opened && !insidePath.isEmpty())
                    FNonFSModel->SetPath(insidePath, true);
            } catch (const std::exception &) {
                opened = false;
            }
            if (opened || force)
                return;
        } else if (force) {
            return;
        }
    }
    MakeCurrent(FShellModel);
    if (kind == ptModelObject)
        FShellModel->ListViewDblClick();
    else
        FShellModel->SetPath(copy.P, copy.P, 0);
}

// ---------------------------------------------------------------------------
// FTP addresses

bool TFrmLVControler::IsServerAddress(const QString &text)
{
    return SchemeOf(text) != TFTPScheme::None;
}

bool TFrmLVControler::ParseFTPAddress(const QString &address, TFTPSettings &recFTP)
{
    recFTP = TFTPSettings();
    const QString t = address.trimmed();
    QString rest;
    switch (SchemeOf(t)) {
    case TFTPScheme::FTPS:
        recFTP.AutoTLS = true;
        rest = t.mid(7);
        break;
    case TFTPScheme::FTP:
        rest = t.mid(6);
        break;
    default:
        return false;
    }
    rest = rest.left(kMaxInnerPath);

    const int slash = rest.indexOf(u'/');
    const QString authority = slash >= 0 ? rest.left(slash) : rest;
    if (slash >= 0)
        recFTP.InitDir = rest.mid(slash);

    QString hostPort = authority;
    const int at = authority.lastIndexOf(u'@');
    if (at > 0) {
        const QString userPart = authority.left(at);
        hostPort = authority.mid(at + 1);
        const int colon = userPart.indexOf(u':');
        if (colon > 0) {
            recFTP.UserName = userPart.left(colon);
            recFTP.Password = userPart.mid(colon + 1);
        } else {
            recFTP.UserName = userPart;
        }
    } else {
        recFTP.UserName = QStringLiteral("anonymous");
    }

    QString host;
    QString port;
    if (hostPort.startsWith(u'[')) {
        const int close = hostPort.indexOf(u']');
        if (close < 0)
            return false;
        host = hostPort.mid(1, close - 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return false;
            port = after.mid(1);
        }
    } else {
        const int colon = hostPort.lastIndexOf(u':');
        host = colon >= 0 ? hostPort.left(colon) : hostPort;
        if (colon >= 0)
            port = hostPort.mid(colon + 1);
    }
    if (host.isEmpty())
        return false;
    recFTP.TargetHost = host;
    recFTP.TargetPort = QStringLiteral("21");
    if (!port.isEmpty()) {
        for (QChar c : port)
            if (c < u'0' || c > u'9')
                return false;
        bool ok = false;
        const int n = port.toInt(&ok);
        if (!ok || n < 1 || n > 65535)
            return false;
        recFTP.TargetPort = QString::number(n);
    }
    recFTP.Timeout = 15000;
    recFTP.PassiveMode = true;
    return true;
}

void TFrmLVControler::OpenFTPAddress(const QString &s)
{
    const TFTPScheme scheme = SchemeOf(s);
    if (scheme == TFTPScheme::SFTP) {
        MessageBox(TLText("TLListSFTPunsupp"), kIconError);
        FModel->ReReadSource();
        return;
    }
    if (scheme == TFTPScheme::FTPS && !TLSAvailable()) {
        MessageBox(TLText("TLListFTPSMissingSSLTLS"), kIconError);
        FModel->ReReadSource();
        return;
    }
    const QString lower = s.trimmed().toLower();
    for (size_t i = 0; i < FarrNonFSModelFTP.size(); ++i) {
        TNonFSFTPFolderList *m = FarrNonFSModelFTP[i];
        const QString name = m->CurrentNonWinFSName.toLower();
        // The name must end where a host ends, or "host" would also take
        // "hostile.example" and "host:2121".
        if (name.isEmpty() || !lower.startsWith(name))
            continue;
        if (lower.size() != name.size() && lower.at(name.size()) != u'/')
            continue;
        if (!IsFTPModel(FModel))
            FLastModelBeforeFTP = FModel;
        MakeCurrent(m);
        m->ReReadSource();
        return;
    }
    TFTPSettings rec;
    if (!ParseFTPAddress(s, rec)) {
        // The user part may hold a password: the message names the address
        // without it.
        ShowCannotBrowse(AddressWithoutUser(s.trimmed()));
        FModel->ReReadSource();
        return;
    }
    FTPLogClear(FTPLog);
    if (!IsFTPModel(FModel))
        FLastModelBeforeFTP = FModel;
    try {
        SetPathFTP(rec, FTPLog);
    } catch (const std::exception &) {
        FModel->ReReadSource();
    }
}

// ---------------------------------------------------------------------------
// Models asking to be left, background results

void TFrmLVControler::NonFSNeedToQuit(TBaseFrmLVModel *sender)
{
    if (!sender)
        return;
    if (auto *ftp = dynamic_cast<TNonFSFTPFolderList *>(sender)) {
        const bool wasCurrent = FModel == ftp;
        auto it = std::find(FarrNonFSModelFTP.begin(), FarrNonFSModelFTP.end(), ftp);
        if (it != FarrNonFSModelFTP.end()) {
            const int32_t index = int32_t(it - FarrNonFSModelFTP.begin());
            if (OnFTPConnectAction)
                OnFTPConnectAction(this, ftp->CurrentNonWinFSName, index, ftpcaDisconnect);
            FarrNonFSModelFTP.erase(FarrNonFSModelFTP.begin() + index);
            PendingFree()[this].push_back(ftp);
            const TFrmLVControler *self = this;
            QTimer::singleShot(0, QCoreApplication::instance(), [self]() {
                if (LiveControllers().count(self))
                    FreePendingFTPModels(self);
            });
        }
        if (!wasCurrent) {
            // Another model is shown: only the index of the current connection moves.
            MakeCurrent(FModel);
            return;
        }
        TBaseFrmLVModel *back = FLastModelBeforeFTP;
        if (!back || IsFTPModel(back))
            back = FShellModel;
        MakeCurrent(back);
        FCurrentFTPIdx = -1;
        FModel->ReReadSource();
        return;
    }
    if (sender == FNonFSModel) {
        TPidlGuard archive(ILClone(FNonFSModel->FullPIDL));
        MakeCurrent(FShellModel);
        if (archive.P && ILFileIsExisting(archive.P)) {
            TPidlGuard folder(ILClone(archive.P));
            ILRemoveLastID(folder.P);
            FShellModel->SetPath(folder.P, archive.P, 0);
        } else if (archive.P) {
            FShellModel->SetPath(archive.P, nullptr, 0);
        }
        FNonFSModel->CloseFS();
        return;
    }
    MakeCurrent(FShellModel);
    TPidlGuard folder(ILClone(FShellModel->FullPIDL));
    if (folder.P)
        FShellModel->SetPath(folder.P, nullptr, 0);
}

void TFrmLVControler::WMCommonThreadCallback(TWMThreadRequest &msg)
{
    if (FModel == FShellModel || (FSearchModel && FModel == FSearchModel))
        FModel->WMCommonThreadCallback(msg);
}

// ---------------------------------------------------------------------------
// Settings

void TFrmLVControler::SetSortOrderAsc(bool value)
{
    FSortOrderAsc = value;
    FShellModel->SetSortOrderAsc(value);
    FNonFSModel->SetSortOrderAsc(value);
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->SetSortOrderAsc(value);
    if (FSearchModel)
        FSearchModel->SetSortOrderAsc(value);
}

void TFrmLVControler::SetSortColumn(int32_t value)
{
    FSortColumn = value;
    FShellModel->SetSortColumnIndex(value);
    FNonFSModel->SetSortColumnIndex(value);
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->SetSortColumnIndex(value);
    if (FSearchModel)
        FSearchModel->SetSortColumnIndex(value);
}

void TFrmLVControler::SetFolderMustBeSorted(bool value)
{
    FFolderMustBeSorted = value;
    FShellModel->SetbSortFolders(value);
    FNonFSModel->SetbSortFolders(value);
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->SetbSortFolders(value);
    // Search results mix folders of many places: they always stay sorted.
    if (FSearchModel)
        FSearchModel->SetbSortFolders(true);
}

void TFrmLVControler::SetSortWithLogicalOrder(bool value)
{
    FSortWithLogicalOrder = value;
    FShellModel->FSortWithLogicalOrder = value;
    FNonFSModel->FSortWithLogicalOrder = value;
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->FSortWithLogicalOrder = value;
    if (FSearchModel)
        FSearchModel->FSortWithLogicalOrder = true;
}

void TFrmLVControler::SetImageSortAscIdx(int32_t value)
{
    FImageSortAscIdx = value;
    FShellModel->SetImageSortAscIdx(value);
    FNonFSModel->SetImageSortAscIdx(value);
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->SetImageSortAscIdx(value);
}

void TFrmLVControler::SetImageSortDescIdx(int32_t value)
{
    FImageSortDescIdx = value;
    FShellModel->SetImageSortDescIdx(value);
    FNonFSModel->SetImageSortDescIdx(value);
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->SetImageSortDescIdx(value);
}

void TFrmLVControler::SetActionAfterOperation(std::function<void()> action)
{
    FShellModel->ActToPerformAfterOperation = action;
    FNonFSModel->ActToPerformAfterOperation = action;
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->ActToPerformAfterOperation = action;
    if (FSearchModel)
        FSearchModel->ActToPerformAfterOperation = action;
}

void TFrmLVControler::SetAlternativeView(TfrmLVAlterBase *view)
{
    // The view let go no longer asks this controller for items.
    if (FAlternativeView && FAlternativeView != view) {
        FAlternativeView->SetParentLV(nullptr);
        FAlternativeView->OnFocusedItemChanged = nullptr;
    }
    FAlternativeView = view;
    FShellModel->SetAlternativeView(view);
    FNonFSModel->SetAlternativeView(view);
    for (TNonFSFTPFolderList *m : FarrNonFSModelFTP)
        m->SetAlternativeView(view);
    if (!view)
        return;
    view->SetParentLV(this);
    view->OnFocusedItemChanged = [this](TfrmLVAlterBase *, int32_t index) { FModel->SetFocusedItem(index, true); };
    ReReadSource();
}

void TFrmLVControler::SetShowHiddenAndSystem(bool value)
{
    FShowHiddenAndSystem = value;
    FModel->bShowHiddenSystem = value;
}

void TFrmLVControler::SetUseShellNS(bool value)
{
    FUseShellNS = value;
    FModel->EnumFileSystemTroughShell = value;
}

void TFrmLVControler::SetSSLCheckForTest(std::function<bool()> check)
{
    SSLCheck() = std::move(check);
}
