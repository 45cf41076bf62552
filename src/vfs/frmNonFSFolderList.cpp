// The archive panel model: choosing the handler, entering, browsing and
// leaving the archive, and building the rows.
#include "vfs/frmNonFSFolderList.h"

#include "foundation/ImageExtract.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/clsTLColumnHeader.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "vfs/uBaseNonWinFS.h"

#include <QApplication>
#include <QRegularExpression>

#include <utility>

using namespace TrovelanderSetting;

namespace {

// The name the built-in handler has in the packer registry; never a file.
const QString kBuiltInPacker = QStringLiteral("TROVELANDER.TLX");
// Longest name kept in a row's find data.
constexpr int kMaxFindDataName = 256;
// RefreshList gives this value to records that arrive with no attributes, so that MayBeDisplayed
// is never handed a zero there.
constexpr uint32_t kAttrNormal = 128;

// A local static is built on first use, so a maker can be set before this unit's own globals are
// ready. All models share it, and it stays empty until SetHandlerMaker is called.
TNonFSArchiveFolderList::THandlerMaker &HandlerMaker()
{
    static TNonFSArchiveFolderList::THandlerMaker maker;
    return maker;
}

TNonFSArchiveFolderList::TAssociationTest &AssociationTest()
{
    static TNonFSArchiveFolderList::TAssociationTest test;
    return test;
}

// A test set through SetAssociationTest replaces the system lookup entirely. Otherwise a program
// path or a friendly name alone is enough for a yes.
bool HasAssociation(const QString &filePath)
{
    if (AssociationTest())
        return AssociationTest()(filePath);
    TAssociatedExececutable info;
    info.GetFriendlyAppName = true;
    FindAssocExecutableInfo(filePath, info);
    return !info.ExecutablePath.isEmpty() || !info.FriendlyAppName.isEmpty();
}

// Null when no maker has been set. The callers take null as "this record has no handler" and go on
// to the next one.
std::unique_ptr<TBaseNonWinFS> MakeHandler(int32_t piType)
{
    if (!HandlerMaker())
        return nullptr;
    return HandlerMaker()(piType);
}

// Trailing slashes are dropped first, so "/a/b/" gives "b". Text without a slash comes back whole,
// because lastIndexOf answers -1 and the cut then starts at 0. "/" alone gives an empty name.
QString FileNameOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

// "docs/img" gives "docs". Both "docs" and "/docs" give an empty string, which stands for the
// archive's root.
QString ParentOf(const QString &innerPath)
{
    const int slash = innerPath.lastIndexOf(u'/');
    return slash > 0 ? innerPath.left(slash) : QString();
}

} // namespace

void TNonFSArchiveFolderList::SetHandlerMaker(THandlerMaker Maker)
{
    HandlerMaker() = std::move(Maker);
}

void TNonFSArchiveFolderList::SetAssociationTest(TAssociationTest Test)
{
    AssociationTest() = std::move(Test);
}

TNonFSArchiveFolderList::TNonFSArchiveFolderList() = default;

TNonFSArchiveFolderList::~TNonFSArchiveFolderList()
{
    // Unlike CloseFS, this writes no settings. After a CloseFS it finds the handler already null
    // and has nothing left to delete.
    CloseNonWinFSHandler();
}

// ---------------------------------------------------------------------------
// Handler choice

TBaseNonWinFS *TNonFSArchiveFolderList::DoYouHandleThisNonFSW(const QString &NonWinFSPath, bool bForceInArchive)
{
    // Without bForceInArchive the extension decides and the file is not read here; with it the
    // extension is ignored and the handlers are asked about the file itself. Either way the first
    // record that fits wins, so the order of arrNonWinFSIniRec matters, and the caller owns the
    // handler returned.
    if (!bForceInArchive) {
        const QString ext = ExtractFileExt(NonWinFSPath).mid(1).toLower();
        if (ext.isEmpty())
            return nullptr;
        // Delimiters on both sides make only whole entries match: ";z;" is not found in
        // ";zip;7z;", while ";7z;" is. The extension was lowered above but the record's list is
        // compared as stored.
        const QString needle = u';' + ext + u';';
        for (const TNonWinFSIniRecord &rec : std::as_const(arrNonWinFSIniRec)) {
            if (!(u';' + rec.Extensions + u';').contains(needle))
                continue;
            // The built-in handler is exempt from the file test because its registry name has no
            // file behind it. A record whose packer is absent is passed over, and a later one may
            // still take the extension.
            const bool usable =
                rec.PackerPath.compare(kBuiltInPacker, Qt::CaseInsensitive) == 0 || NativeFileExists(rec.PackerPath);
            if (!usable)
                continue;
            std::unique_ptr<TBaseNonWinFS> handler = MakeHandler(rec.PIType);
            if (!handler)
                continue;
            handler->SetNonFSPIPath(rec.PackerPath);
            return handler.release();
        }
        return nullptr;
    }
    for (const TNonWinFSIniRecord &rec : std::as_const(arrNonWinFSIniRec)) {
        std::unique_ptr<TBaseNonWinFS> handler = MakeHandler(rec.PIType);
        // Only records that declare detection are asked; the others could be chosen by extension
        // alone.
        if (!handler || !handler->CompareCapsToNonFSCaps(rec.Capabilities, nwcCanDetect))
            continue;
        handler->SetNonFSPIPath(rec.PackerPath);
        bool yes = false;
        // A handler that throws while looking at the file counts as a no, so one failing packer
        // does not end the search. The refused handler is freed by its unique_ptr at the end of
        // the pass.
        try {
            yes = handler->CanYouHandleThis(NonWinFSPath);
        } catch (const std::exception &) {
            yes = false;
        }
        if (yes)
            return handler.release();
    }
    return nullptr;
}

TBaseNonWinFS *TNonFSArchiveFolderList::DoYouHandleThisNonFS(PCItemIDList NonFSFullPIDL, bool bForceInArchive)
{
    // A null or vanished item also wipes the memory of the last test, so a later SetPath cannot
    // take the present handler for a match.
    if (!NonFSFullPIDL || !ILIsExisting(NonFSFullPIDL)) {
        LastNonWinFSTested.clear();
        PIDLFreeAndNil(LastPIDLTested);
        return nullptr;
    }
    LastNonWinFSTested = GetPathNameFromAbsoluteID(NonFSFullPIDL);
    // When no program is associated with the file, its extension is not relied on and the
    // detecting handlers are asked instead.
    if (!bForceInArchive && !HasAssociation(LastNonWinFSTested))
        bForceInArchive = true;
    TBaseNonWinFS *handler = DoYouHandleThisNonFSW(LastNonWinFSTested, bForceInArchive);
    if (handler) {
        PIDLFreeAndNil(LastPIDLTested);
        // This copy is what SetPath compares with: an equal id list there means the file has been
        // tested and need not be tested again.
        LastPIDLTested = ILClone(NonFSFullPIDL);
    } else {
        LastNonWinFSTested.clear();
    }
    return handler;
}

bool TNonFSArchiveFolderList::DoYouHandleThisNonFSAndKeepHandler(PCItemIDList nonFSFullPIDL, bool bForceInArchive)
{
    // The new handler is found before the old one is given up, so a refusal leaves the old one in
    // place. After a success, SetPath with the same id list uses this handler without another
    // search.
    TBaseNonWinFS *handler = DoYouHandleThisNonFS(nonFSFullPIDL, bForceInArchive);
    if (!handler)
        return false;
    // The panel may show another model now: its list layer is left alone.
    ClearIDList();
    FreeHandler();
    NonWinFSHandler = handler;
    return true;
}

void TNonFSArchiveFolderList::FreeHandler()
{
    // The rows point into the handler's records: they go first.
    if (NonWinFSHandler && Count() > 0)
        ClearIDList();
    delete NonWinFSHandler;
    NonWinFSHandler = nullptr;
}

bool TNonFSArchiveFolderList::HasCaps(int Cap) const
{
    // Without a handler the answer is false for every capability, so callers need no null test of
    // their own.
    return NonWinFSHandler &&
           NonWinFSHandler->CompareCapsToNonFSCaps(NonWinFSHandler->NonFSCaps(), static_cast<TNonWinFSCaps>(Cap));
}

void TNonFSArchiveFolderList::Beep() const
{
    QApplication::beep();
}

// ---------------------------------------------------------------------------
// Life cycle

void TNonFSArchiveFolderList::InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator)
{
    TNonFSFolderList::InitFS(lvSyncsManager, threadCallbackDestinator);
    LoadNonFSFromIni(TLIniFilePath, QStringLiteral("NonWinFS"));
    FIsWindowsFS = false;
    PathIsVirtualFolder = true;
    FCanCalcDirSize = true;
    SetSortOrderAsc(true);
    BoldedListItem = nullptr;
}

void TNonFSArchiveFolderList::CloseFS()
{
    // Without a main ini (a program started without settings) there is
    // nothing to write back to.
    if (!TLIniFilePath.isEmpty())
        SaveNonFSToIni(QStringLiteral("NonWinFS"));
    // The rows and the handler go before the base class closes, the reverse of the order in
    // InitFS.
    CloseNonWinFSHandler();
    TNonFSFolderList::CloseFS();
}

void TNonFSArchiveFolderList::CloseNonWinFSHandler()
{
    // Forgetting the tested item forces the next SetPath to look for a handler afresh. The
    // archive's name goes too, so a caller that needs the name, the inner path or the password
    // afterwards must copy them first, as ReReadSource does.
    PIDLFreeAndNil(LastPIDLTested);
    PIDLFreeAndNil(FullPIDL);
    PIDLFreeAndNil(SimplePIDL);
    LastNonWinFSTested.clear();
    CurrentNonWinFSName.clear();
    // Called when the panel already shows another model (leaving the
    // archive): the list layer belongs to that one now.
    ClearIDList();
    FreeHandler();
}

// ---------------------------------------------------------------------------
// Opening and browsing

bool TNonFSArchiveFolderList::SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition)
{
    if (!aFullID)
        return false;
    // The handler is reused only if the last test was for this same item. Otherwise the search is
    // forced, so the file is recognised by detection and not by its extension.
    if (!LastPIDLTested || !NonWinFSHandler || !ILIsEqual(aFullID, LastPIDLTested)) {
        TBaseNonWinFS *handler = DoYouHandleThisNonFS(aFullID, true);
        if (!handler) {
            MessageBoxWithTitle(TLText("TLArcUnkFormatCaption"), TLText("TLArcUnkFormatTitle"), tcbOk, tiError);
            return false;
        }
        // The old rows point into the old handler's records, so they and the list's row count go
        // before that handler is freed.
        ClearIDList();
        if (LVSync)
            LVSync->SetItemsCount(0);
        FreeHandler();
        NonWinFSHandler = handler;
    }

    // Read only now, because the search above is what sets LastNonWinFSTested.
    const QString archive = LastNonWinFSTested;
    // Shared by success and failure: even an archive that did not open leaves its name and id list
    // in the model. It must run while the handler is alive, since the inner path is read from it.
    auto describe = [&] {
        FInternalPath = NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path());
        Address = archive;
        Path = archive;
        DisplayName = FileNameOf(archive);
        // Cloned before the old one is freed, so this also holds when aFullID is FullPIDL itself.
        PItemIDList copy = ILClone(aFullID);
        PIDLFreeAndNil(FullPIDL);
        FullPIDL = copy;
    };

    if (LVSync)
        LVSync->BeginUpdate();
    try {
        // Opening and closing at once brings any read error out here, before the panel is filled.
        // The rows are later built from the handler's records with the archive closed again.
        NonWinFSHandler->OpenNonWinFS(archive);
        NonWinFSHandler->CloseNonWinFS();
    } catch (const std::exception &e) {
        // The user learns which archive did not open and why.
        QString text = NonWinFSHandler->GetLastErrorMsg();
        // The handler's own message comes before the exception's text, and the archive's path is
        // put in front only if the text does not already contain it.
        if (text.isEmpty())
            text = QString::fromUtf8(e.what());
        if (!text.contains(archive))
            text = archive + QStringLiteral("\r\n") + text;
        MessageBox(text, MB_ICONERROR);
        describe();
        if (INeedToQuit)
            INeedToQuit(this);
        if (LVSync)
            LVSync->EndUpdate();
        return false;
    }
    if (LVSync)
        LVSync->EndUpdate();

    // Browsing starts at the root. If the handler refuses, the error is dropped and describe shows
    // whatever path the handler then reports.
    try {
        NonWinFSHandler->SetPath(QString());
    } catch (const std::exception &) {
    }
    CurrentNonWinFSName = archive;
    describe();
    // The root shows as the archive path followed by one delimiter, as a
    // folder inside it later does.
    Address = CurrentNonWinFSName + NonWinFSHandler->AddRootDelimiter(FInternalPath);
    Path = Address;
    UpdateColumns();
    RefreshList();
    SetFocusedItem(0, true);
    // Sorting can move rows, so the wanted position is applied only after it. A preselected item
    // comes last and overrides the position.
    SortList(FSortColumnIndex);
    SetFocusedItem(selectPosition, false);
    if (preselectedPIDL)
        SetFocusedByPidl(preselectedPIDL);
    if (LVSync && FocusedIndex < uint32_t(Count()))
        LVSync->MakeVisible(int32_t(FocusedIndex), false);
    return true;
}

bool TNonFSArchiveFolderList::SetPath(const QString &value, bool silent)
{
    Q_UNUSED(silent);
    if (!NonWinFSHandler)
        return false;
    QString copy = value;
    // IsThisPathRelative may rewrite the text to the form the handler knows. At the root there is
    // nothing to put in front, so a relative name is passed on as it is; in "docs", "img" becomes
    // "docs/img".
    if (IsThisPathRelative(copy) && !copy.isEmpty() && !NonWinFSHandler->Path().isEmpty()) {
        // The leading slash was excluded before trimming, but " /img" starts with a space and can
        // come back as "/img"; that form is not joined to the current folder.
        if (!copy.startsWith(u'/'))
            copy = NonWinFSHandler->AddEndPathDelim(NonWinFSHandler->Path()) + copy;
        copy = GetabsolutePath(copy);
    }

    // The list is told it has no rows before they are cleared, so it does not ask for rows that
    // are gone.
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearIDList();

    // Reads the place back from the handler instead of trusting the requested text, so it serves
    // both a successful move and a refused one.
    auto showCurrent = [this] {
        FInternalPath = NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path());
        DisplayName = FInternalPath;
        Address = CurrentNonWinFSName + NonWinFSHandler->AddRootDelimiter(DisplayName);
        Path = Address;
        try {
            RefreshList();
            SetFocusedItem(0, true);
            // A failed sort is caught separately: the rows stay in the handler's order and the
            // focus below is still set.
            try {
                SortList(FSortColumnIndex);
            } catch (const std::exception &) {
            }
            SetFocusedItem(0, true);
        } catch (const std::exception &) {
        }
    };

    try {
        NonWinFSHandler->SetPath(copy);
    } catch (const EFTPConnectionLost &) {
        if (INeedToQuit)
            INeedToQuit(this);
        return false;
    } catch (const std::exception &e) {
        // A refusal without a text still gets one: the user must see why
        // the folder did not change.
        QString text = QString::fromUtf8(e.what());
        if (text.isEmpty())
            text = NonWinFSHandler->GetLastErrorMsg();
        if (text.isEmpty())
            text = TLText("TLErrItemNotFound");
        MessageBox(text, MB_ICONERROR);
        try {
            // After a refusal the handler is sent to the path it still reports, and the list,
            // emptied above, is filled again from there. The answer is still false, so the caller
            // knows the requested folder was not entered.
            NonWinFSHandler->SetPath(NonWinFSHandler->AddRootDelimiter(NonWinFSHandler->Path()));
        } catch (const std::exception &) {
        }
        showCurrent();
        return false;
    }
    showCurrent();
    return true;
}

void TNonFSArchiveFolderList::AppendUpDirRow()
{
    auto *item = new TFSItem;
    item->IsUpDir = true;
    item->DisplayName = QStringLiteral("..");
    item->SelfManaged = false;
    item->Empty = true;
    item->IndexInList = 0;
    item->LVSize = -2;
    item->TextColor = kTextColorNone;
    item->IsFolder = true;
    item->ImageIndex = item->OpenImageIndex = item->ClosedImageIndex = item->OverlayIndex = -1;
    item->SetThumbRqstFrmt(std::make_shared<TThumbRequestFormats>());
    if (gIconUpBMP256 && gIconUpBMP256->Bitmap)
        item->ThumbRqstFrmt()->StoreBitmap(*gIconUpBMP256->Bitmap);
    // Set whether or not the up icon was loaded; without it the row simply has no picture.
    item->ThumbExtractionStatus = tesExtractedIfAny;
    item->ThumbIsForViewOnly = true;
    PIDLFreeAndNil(SimplePIDL);
    // Only at the root does ".." lead somewhere outside: the folder that
    // holds the archive.
    if (NonWinFSHandler && NonWinFSHandler->Path().isEmpty() && FullPIDL) {
        // The copy is cut, not FullPIDL, which must keep naming the archive. For "/home/u/x.zip"
        // the row gets the id list of "/home/u" and SimplePIDL keeps the last part, "x.zip". In
        // inner folders SimplePIDL stays null.
        PItemIDList parent = ILClone(FullPIDL);
        ILRemoveLastID(parent);
        item->SetFullID(parent);
        SimplePIDL = ILClone(ILFindLastID(FullPIDL));
    }
    FItems.append(item);
}

void TNonFSArchiveFolderList::RefreshList()
{
    NbrOfFolders = 0;
    NbrOfFiles = 0;
    TotFileSize = 0;
    TotSelectedItemSize = 0;
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearIDList();
    if (NonWinFSHandler) {
        const int32_t count = NonWinFSHandler->ItemCount();
        for (int32_t i = 0; i < count; ++i) {
            // The rows are the handler's own records, not copies, so the changes below are made in
            // the handler's data and the rows are valid only as long as it lives.
            PFSItem item = NonWinFSHandler->GetPArcTLItem(i);
            if (!item)
                continue;
            if (item->FileData.dwFileAttributes == 0)
                item->FileData.dwFileAttributes = kAttrNormal;
            // The size is split into two 32-bit halves as in Windows find data: 5368709120 bytes
            // give a high part of 1 and a low part of 1073741824.
            const uint64_t size = uint64_t(item->Details().UnpSize);
            item->FileData.nFileSizeHigh = uint32_t(size >> 32);
            item->FileData.nFileSizeLow = uint32_t(size & 0xFFFFFFFFu);
            item->FileData.cFileName = NonWinFSHandler->GetItemText(item, 0).left(kMaxFindDataName);
            item->SetFullID(nullptr);
            // The filter reads the find data, so it has to come after the fields above are filled.
            // A row left out here is missing from the counts and the total size as well.
            if (!MayBeDisplayed(item->FileData, FilterAttrs))
                continue;
            if (item->IsFolder) {
                ++NbrOfFolders;
            } else {
                ++NbrOfFiles;
                TotFileSize += item->Details().UnpSize;
            }
            FItems.append(item);
        }
    }
    AppendUpDirRow();
    // The ".." row is appended last with a provisional index of 0, so numbering waits until all
    // rows are in. The list learns the count only after that.
    for (int i = 0; i < FItems.size(); ++i)
        FItems[i]->IndexInList = i;
    if (LVSync)
        LVSync->SetItemsCount(Count());
    IDListPopulated();
}

void TNonFSArchiveFolderList::Back()
{
    if (!NonWinFSHandler)
        return;
    const QString current = NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path());
    if (!current.isEmpty()) {
        // Taken before SetPath changes the current folder. From "docs/img" the panel goes to
        // "docs" and focuses "img"; from "docs" the parent is empty and it goes to the root. At
        // the root itself, going back means leaving the archive.
        const QString left = FileNameOf(current);
        SetPath(NonWinFSHandler->AddRootDelimiter(ParentOf(current)), true);
        SetFocusedByFileName(left);
        return;
    }
    if (INeedToQuit)
        INeedToQuit(this);
}

void TNonFSArchiveFolderList::ListViewDblClick()
{
    PFSItem item = GetFSItemFocused();
    if (!item || !NonWinFSHandler)
        return;
    // Tested before IsFolder, because the ".." row is marked as a folder too.
    if (item->IsUpDir) {
        Back();
        return;
    }
    if (item->IsFolder) {
        const QString here = NonWinFSHandler->Path();
        // The path is given from the root, so SetPath does not try it as a folder below the
        // current one. In "docs", the row "img" leads to "docs/img".
        if (!here.isEmpty())
            SetPath(NonWinFSHandler->AddRootDelimiter(NonWinFSHandler->AddEndPathDelim(here) + item->DisplayName),
                    true);
        else
            SetPath(NonWinFSHandler->AddRootDelimiter(item->DisplayName), true);
        return;
    }
    const int32_t answer =
        DisplayMessageIfNotCheckedForRemember(QStringLiteral("List_ArcConfirmRunItem"), TLText("TLArcConfirmRunItem"),
                                              TLText("TLMsgRememberChoice"), tcbYes | tcbNo, tiWarning);
    if (answer != mrYes)
        return;
    QString tmp = CreateFolderInTemp();
    if (tmp.isEmpty() || !NativeDirectoryExists(tmp)) {
        MessageBox(TLText("TLOpsMngrErrTmpFolderFailed"), MB_ICONWARNING);
        return;
    }
    tmp = IncludeTrailingPathDelimiter(tmp);
    // The name is copied because the row may no longer exist once the extraction returns.
    const QString name = item->DisplayName;
    const QStringList one{item->FullPath()};
    // The model may be destroyed while GetFiles runs. The weak reference does not keep it alive
    // but shows that it has gone, and then the file is not run.
    const std::weak_ptr<int> alive = FAliveToken;
    bool ok = false;
    try {
        ok = NonWinFSHandler->GetFiles(&one, NonWinFSHandler->CurrentFileDealingWith, tmp, NonWinFSHandler->Path(),
                                       QStringLiteral("*.*"), nullptr, false, true);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        ok = false;
    }
    if (alive.expired())
        return;
    // Success alone is not enough: the file must really lie directly in the temporary folder under
    // its displayed name before it is run.
    if (ok && NativeFileExists(tmp + name))
        RunFile(tmp + name);
}

void TNonFSArchiveFolderList::ListViewKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);
    if (key == Qt::Key_Backspace)
        Back();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        ListViewDblClick();
}

void TNonFSArchiveFolderList::ReReadSource()
{
    if (!NonWinFSHandler)
        return;
    // Only an archive has a file that can vanish or be opened again. For FTP the handler stays,
    // and just the current folder is set again below.
    const bool ftp = NonWinFSHandler->NonWinFSType() == nwtFTP;
    if (!ftp && !NativeFileExists(CurrentNonWinFSName)) {
        if (INeedToQuit)
            INeedToQuit(this);
        return;
    }
    // Folder and focused name are copied now, because closing the handler below destroys both the
    // rows and the handler that hold them.
    const QString path = NonWinFSHandler->Path();
    PFSItem focused = GetFSItemFocused();
    const QString focusedName = focused ? focused->DisplayName : QString();
    if (!ftp) {
        // Made before the closing clears CurrentNonWinFSName; the guard owns the id list on every
        // return that follows.
        TPidlGuard pidl(GetPIDLFromPath(CurrentNonWinFSName));
        // Reading the file again is still the same opening: the password the
        // user gave for it goes to the handler that reads it, which SetPath
        // then takes as it is.
        const QString password = NonWinFSHandler->Password;
        CloseNonWinFSHandler();
        // The rows went with the handler; the list must not paint them while
        // the file is read.
        if (LVSync)
            LVSync->SetItemsCount(0);
        if (!pidl.P)
            return;
        if (DoYouHandleThisNonFSAndKeepHandler(pidl.P, true))
            NonWinFSHandler->Password = password;
        // This opens the archive at its root, which is why the former folder is entered again
        // below. If no handler was kept above, it searches once more and reports the failure
        // itself.
        if (!SetPath(pidl.P, nullptr, 0))
            return;
    }
    if (!NonWinFSHandler)
        return;
    SetPath(NonWinFSHandler->AddRootDelimiter(path), true);
    if (!focusedName.isEmpty())
        SetFocusedByCaption(focusedName);
}

bool TNonFSArchiveFolderList::IsThisPathRelative(QString &relativePath)
{
    if (!NonWinFSHandler)
        return false;
    if (relativePath.startsWith(u'\\') || relativePath.startsWith(u'/'))
        return false;
    // The text as typed comes first and the trimmed forms after it, so a folder whose name really
    // begins or ends with a space can be found before its trimmed namesake.
    const QString forms[] = {relativePath, QString(relativePath).remove(QRegularExpression(QStringLiteral("^\\s+"))),
                             QString(relativePath).remove(QRegularExpression(QStringLiteral("\\s+$"))),
                             relativePath.trimmed()};
    for (const QString &f : forms) {
        if (NonWinFSHandler->FolderIsSubfolderOfThisPath(f)) {
            // The form the handler found, as it found it (it trims).
            relativePath = NonWinFSHandler->RemoveEndPathDelim(f);
            return true;
        }
    }
    return false;
}

bool TNonFSArchiveFolderList::IsThisPathAbsolute(QString &absolutePath)
{
    if (!NonWinFSHandler)
        return false;
    // The text stays as typed unless it names a place in the archive: a
    // leading "/" is also the start of any file-system path the controller
    // goes on to test.
    QString inside = absolutePath;
    // Just one leading delimiter is removed, since the handler is asked with a path counted from
    // the archive's root.
    if (inside.startsWith(u'/') || inside.startsWith(u'\\'))
        inside = inside.mid(1);
    const QString forms[] = {inside, QString(inside).remove(QRegularExpression(QStringLiteral("^\\s+"))),
                             QString(inside).remove(QRegularExpression(QStringLiteral("\\s+$"))), inside.trimmed()};
    for (const QString &f : forms) {
        if (NonWinFSHandler->FolderIsSubfolderOfThisArc(f)) {
            // Kept from the root: the same text may also name a folder
            // below the current one, which SetPath would take first.
            absolutePath = NonWinFSHandler->AddRootDelimiter(NonWinFSHandler->RemoveEndPathDelim(f));
            return true;
        }
    }
    return false;
}

bool TNonFSArchiveFolderList::IsPathStillAvailable()
{
    if (!NonWinFSHandler)
        return false;
    // An FTP folder is reported as available without asking the server; only an archive's file is
    // looked for on disk.
    if (NonWinFSHandler->NonWinFSType() == nwtFTP)
        return true;
    return NativeFileExists(CurrentNonWinFSName);
}

bool TNonFSArchiveFolderList::EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList)
{
    Q_UNUSED(rootPIDL);
    Q_UNUSED(flag);
    Q_UNUSED(showHidden);
    Q_UNUSED(itemList);
    // Every call throws, so callers have to list folders through EnumeratePath instead.
    throw Exception(QStringLiteral("TNonFSFolderList doesn't support PIDL enumeration"));
}

bool TNonFSArchiveFolderList::EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                            std::unique_ptr<QStringList> &itemList)
{
    if (!NonWinFSHandler) {
        itemList.reset();
        return false;
    }
    // A list supplied by the caller is handed on as it is, and one is made if there is none. On
    // failure the pointer is reset even if the list was the caller's, so null always goes with
    // false.
    if (!itemList)
        itemList = std::make_unique<QStringList>();
    const bool ok = NonWinFSHandler->EnumerateSubFolders(rootPath, onlyFolder, sorted, showHidden, *itemList);
    if (!ok)
        itemList.reset();
    return ok;
}

bool TNonFSArchiveFolderList::HasSubFolder(const QString &fullPath)
{
    return NonWinFSHandler && NonWinFSHandler->HasSubFolder(fullPath);
}

QString TNonFSArchiveFolderList::InnerPathOf(const QString &FullItemName) const
{
    if (CurrentNonWinFSName.isEmpty())
        return {};
    // The added slash keeps a neighbour such as "/u/x.zip2/a" from passing as part of "/u/x.zip".
    // "/u/x.zip/docs/" gives "docs". An empty answer means either the archive's root or a path
    // outside it.
    const QString prefix = CurrentNonWinFSName + u'/';
    if (!FullItemName.startsWith(prefix))
        return {};
    QString inner = FullItemName.mid(prefix.size());
    while (inner.endsWith(u'/'))
        inner.chop(1);
    return inner;
}
