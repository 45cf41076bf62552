/*
 * Shows the folder of one FTP connection as the rows of a file panel and turns panel actions into
 * calls on the connection's handler. SetPathFTP creates the handler, logs in and shows the first
 * folder; navigation, typed paths, new folders and uploads then go through NonWinFSHandler, which
 * they test for null because there may be no connection. A new folder or a successful foreground
 * upload is followed by ReReadSource, which drops the session cache before listing again. The cell
 * texts, sort keys and column kinds all hang on one set of column numbers.
 */
#include "vfs/ftp/frmLVNonFSModelFTP.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"
#include "vfs/ftp/uFTPArchive.h"
#include "vfs/ftp/uFTPNonWinFS.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>

namespace {

// Name, size and type are handed on to the archive model by number, so these positions must agree
// with its own; date and attributes are answered here.
constexpr int kColName = 0;
constexpr int kColSize = 1;
constexpr int kColType = 2;
constexpr int kColDate = 3;
constexpr int kColAttrs = 4;
// The part of a typed address kept after the connection's own address.
constexpr int kMaxTypedPath = 260;

// A text of spaces only gives an empty string, as i then reaches the size. "  a b " becomes "a b
// ": the trailing space stays.
QString LeftTrimmed(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
}

QString RightTrimmed(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

} // namespace

TNonFSFTPServerFolderList::TNonFSFTPServerFolderList() = default;

TNonFSFTPServerFolderList::~TNonFSFTPServerFolderList() = default;

// Null both when there is no handler and when it is of another class, so the result has to be
// tested.
TFTPNonWinFS *TNonFSFTPServerFolderList::FTPHandler() const
{
    return dynamic_cast<TFTPNonWinFS *>(NonWinFSHandler);
}

void TNonFSFTPServerFolderList::InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator)
{
    // The base goes first so that the values set below have the last word.
    TNonFSArchiveFolderList::InitFS(lvSyncsManager, threadCallbackDestinator);
    lLog = nullptr;
    FIsWindowsFS = false;
    PathIsVirtualFolder = true;
    FCanCalcDirSize = false;
}

void TNonFSFTPServerFolderList::CloseFS()
{
    // The handler logs out as it goes; the log's last line comes after.
    CloseNonWinFSHandler();
    // The log is borrowed from the caller of SetPathFTP and must still exist here. lLog is null
    // when SetPathFTP never ran, and then no line is written.
    if (lLog)
        FTPLogAppend(lLog, QStringLiteral("END TL FTP LOG:"));
    // The archive model writes the packer registry back as it closes; a
    // connection has nothing of it to keep.
    TNonFSFolderList::CloseFS();
}

// Replaces the connection. The old handler is closed before the new login starts, so a failed
// login leaves the panel without a handler, not back on the previous server.
bool TNonFSFTPServerFolderList::SetPathFTP(const TFTPSettings &recFTP, QStringList *log)
{
    lLog = log;
    CloseNonWinFSHandler();
    auto *handler = new TFTPNonWinFS();
    // Whatever the login writes into its settings stays in this copy.
    TFTPSettings rec = recFTP;
    bool opened = false;
    try {
        // Until the login succeeds only this method owns the handler, so both ways of failing
        // delete it. An exception goes on to the caller, who gets its text.
        opened = handler->OpenNonWinFSFTP(rec, lLog);
    } catch (...) {
        delete handler;
        throw;
    }
    if (!opened) {
        delete handler;
        return false;
    }
    NonWinFSHandler = handler;
    // ServerPathOf looks for this name in typed texts, and uploads pass it to PutFiles.
    CurrentNonWinFSName = handler->CurrentFileDealingWith;
    if (!recFTP.InitDir.isEmpty()) {
        // An InitDir that cannot be shown does not end the connection: the listing is read again
        // and the result is still true.
        if (!SetPath(recFTP.InitDir, true))
            ReReadSource();
    } else {
        SetPath(handler->Path(), true);
    }
    UpdateColumns();
    return opened;
}

void TNonFSFTPServerFolderList::ReReadSource()
{
    // The cache has to go before the base reads again; the other way round, old entries could fill
    // the rows once more.
    if (TFTPNonWinFS *h = FTPHandler())
        h->ClearSessionCache();
    TNonFSArchiveFolderList::ReReadSource();
}

// Goes up one folder and puts the focus on the folder just left. From "/pub/docs" left is "docs",
// the new path is "/pub" and the row "docs" gets the focus. At the root, going up means leaving
// the connection, which the user is asked to confirm.
void TNonFSFTPServerFolderList::Back()
{
    if (!NonWinFSHandler)
        return;
    const QString current = NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path());
    const QString left = current.mid(current.lastIndexOf(u'/') + 1);
    if (!current.isEmpty() && current != QLatin1String("/")) {
        const qsizetype slash = current.lastIndexOf(u'/');
        // For "/pub" the last slash is at 0 and left(0) would be empty, so the root is named
        // outright.
        SetPath(slash > 0 ? current.left(slash) : QStringLiteral("/"), false);
        SetFocusedByFileName(left);
        return;
    }
    if (INeedToQuit) {
        const int32_t answer = DisplayMessageIfNotCheckedForRemember(
            QStringLiteral("List_FTPConfirmClose"), TLText("TLListConfirmCloseFTP"), TLText("TLMsgRememberChoice"),
            tcbOk | tcbCancel, tiQuestion);
        if (answer == mrOk)
            INeedToQuit(this);
        return;
    }
    if (!left.isEmpty())
        SetFocusedByFileName(left);
}

// Typed paths. Linux has no drive letters, so "/home/u" typed while a
// server is shown cannot be told from a server path: while this model is
// current, a text containing "/" is a path on the server. Local folders are
// reached through item-ID lists (crumb bar, drive bar, folder tree), never
// through a typed text; another address ("ftp://", "file://", ...) is left
// to the controller.
std::optional<bool> TNonFSFTPServerFolderList::ServerPathOf(QString &Text) const
{
    // This decided false also lets both callers use NonWinFSHandler further down without a test of
    // their own.
    if (!NonWinFSHandler)
        return false;
    if (Text.trimmed().isEmpty()) {
        Text = QStringLiteral("/");
        return true;
    }
    if (!CurrentNonWinFSName.isEmpty()) {
        const qsizetype at = Text.indexOf(CurrentNonWinFSName, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            Text = Text.mid(at + CurrentNonWinFSName.size(), kMaxTypedPath);
            if (Text.isEmpty())
                Text = QStringLiteral("/");
            return true;
        }
    }
    const qsizetype scheme = Text.indexOf(QLatin1String("://"));
    if (scheme == 3 || scheme == 4 || Text.indexOf(QLatin1String(":\\")) == 1)
        return false;
    if (Text.contains(u'/'))
        return true;
    // A bare word such as "docs" may be a folder name, which only the handler can tell.
    return std::nullopt;
}

bool TNonFSFTPServerFolderList::IsThisPathRelative(QString &relativePath)
{
    // The condition asks whether a decision was made, not what it was: a decided false returns
    // here too.
    if (const std::optional<bool> decided = ServerPathOf(relativePath))
        return *decided;
    // Names on a server may begin or end with spaces, so the text is tried as typed before its
    // trimmed forms. The form that matches is written back for the caller to use.
    const QString forms[] = {relativePath, LeftTrimmed(relativePath), RightTrimmed(relativePath),
                             relativePath.trimmed()};
    for (const QString &f : forms) {
        if (NonWinFSHandler->FolderIsSubfolderOfThisPath(f)) {
            relativePath = f;
            return true;
        }
    }
    return false;
}

// Works like IsThisPathRelative but puts the question to FolderIsSubfolderOfThisArc. When no form
// matches, the text stays as typed.
bool TNonFSFTPServerFolderList::IsThisPathAbsolute(QString &absolutePath)
{
    if (const std::optional<bool> decided = ServerPathOf(absolutePath))
        return *decided;
    const QString forms[] = {absolutePath, LeftTrimmed(absolutePath), RightTrimmed(absolutePath),
                             absolutePath.trimmed()};
    for (const QString &f : forms) {
        if (NonWinFSHandler->FolderIsSubfolderOfThisArc(f)) {
            absolutePath = f;
            return true;
        }
    }
    return false;
}

bool TNonFSFTPServerFolderList::CreateNewDir(const QString &newDirPath, const QString &newDirName)
{
    // Always in the folder shown.
    Q_UNUSED(newDirPath);
    if (!NonWinFSHandler || !CanCreateDir() || newDirName.trimmed().isEmpty()) {
        QApplication::beep();
        return false;
    }
    bool ok = false;
    try {
        // An exception is shown and ends the method without a new listing; a plain false still
        // leads to the re-read below.
        ok = NonWinFSHandler->CreateDir(newDirName, ActToPerformAfterOperation, false);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
    ReReadSource();
    QString first = newDirName;
    // For "a/b" the row to focus in this folder is "a". A name that starts with a separator has
    // its cut at 0 and is kept whole.
    const qsizetype cut = first.indexOf(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (cut > 0)
        first.truncate(cut);
    SetFocusedByFileName(first);
    return ok;
}

QString TNonFSFTPServerFolderList::GetDisplaynameForRenaming(uint32_t itemIndex)
{
    PFSItem item = GetFSItem(int32_t(itemIndex));
    return item ? item->DisplayName : QString();
}

bool TNonFSFTPServerFolderList::DirSize(int32_t itemIndex)
{
    Q_UNUSED(itemIndex);
    return false;
}

bool TNonFSFTPServerFolderList::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                                    TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                                    const TIDListArray &arrFullPIDLs,
                                                    TOperationBetweenFrames operationType, TShiftState shift,
                                                    bool bBackGround, bool bSilent)
{
    // A server folder has no item-ID list: items sent without a target, or
    // to this model's (none), go up to the folder shown.
    if (fullPIDLCible && !(FullPIDL && ILIsEqual(fullPIDLCible, FullPIDL)))
        return TNonFSArchiveFolderList::LaunchFileOperation(fullPIDLCible, std::move(onFileOpCreated),
                                                            std::move(onFileOpLaunched), std::move(onFileOpDestroyed),
                                                            arrFullPIDLs, operationType, shift, bBackGround, bSilent);
    if (!NonWinFSHandler)
        return false;
    if (operationType != opCopy && operationType != opMoveRename) {
        QApplication::beep();
        return false;
    }
    QStringList sources;
    // Items without a path in the file system, such as virtual shell folders, are left out of the
    // upload.
    for (PCItemIDList p : arrFullPIDLs) {
        const QString path = GetPathNameFromAbsoluteID(p);
        if (!path.isEmpty())
            sources << path;
    }
    // The notice carries null, as this branch has no operation object, and goes out before the
    // sources are checked, so it comes even when nothing can be uploaded.
    if (onFileOpLaunched)
        onFileOpLaunched(nullptr);
    if (sources.isEmpty())
        return false;
    bool ok = false;
    try {
        ok = NonWinFSHandler->PutFiles(&sources, CurrentNonWinFSName, Path, QStringLiteral("*.*"),
                                       ActToPerformAfterOperation, bBackGround);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
    // A background upload may still be running at this point, so a listing read now could miss its
    // files.
    if (ok && !bBackGround)
        ReReadSource();
    return ok;
}

// ---------------------------------------------------------------------------
// Presentation

void TNonFSFTPServerFolderList::ListviewGetText(uint32_t index, int32_t column, QString &cellText,
                                                TSizeFormat formatSizeSetting)
{
    // An index past the end leaves cellText as the caller passed it.
    if (index >= uint32_t(Count()))
        return;
    PFSItem item = FItems.at(int(index));
    // The up row is settled before the switch, so its Details are never asked for a date or
    // attributes.
    if (item->IsUpDir) {
        cellText.clear();
        if (column == kColName)
            cellText = item->DisplayName;
        else if (column == kColType)
            cellText = TLText("TLListUpDirType"); // as in a folder pane
        return;
    }
    switch (column) {
    case kColName:
    case kColSize:
    case kColType:
        TNonFSArchiveFolderList::ListviewGetText(index, column, cellText, formatSizeSetting);
        break;
    case kColDate: {
        const QDateTime dt = FileTimeToDateTime(item->Details().FileTime);
        cellText = dt.isValid() ? QLocale::system().toString(dt, QLocale::ShortFormat) : QString();
        break;
    }
    case kColAttrs:
        cellText = item->Details().LVAttrs;
        break;
    default:
        cellText.clear();
        break;
    }
}

// Size and date give no string; their keys come from GetItemIntForSort and GetItemDateForSort.
QString TNonFSFTPServerFolderList::GetItemStringForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return {};
    switch (columnIndex) {
    case kColName:
    case kColType:
        return TNonFSArchiveFolderList::GetItemStringForSort(item, columnIndex);
    case kColAttrs:
        return item->Details().LVAttrs;
    default:
        return {};
    }
}

// There is one date column, so the index is not looked at. A null item gets the zero time, the
// earliest possible.
FILETIME TNonFSFTPServerFolderList::GetItemDateForSort(PFSItem item, int32_t columnIndex)
{
    Q_UNUSED(columnIndex);
    return item ? item->Details().FileTime : FILETIME{};
}

int64_t TNonFSFTPServerFolderList::GetItemIntForSort(PFSItem item, int32_t columnIndex)
{
    return item && columnIndex == kColSize ? item->Details().UnpSize : 0;
}

bool TNonFSFTPServerFolderList::ColumnIsDate(int32_t columnIndex)
{
    return columnIndex == kColDate;
}

bool TNonFSFTPServerFolderList::ColumnIsSize(int32_t columnIndex)
{
    return columnIndex == kColSize;
}

bool TNonFSFTPServerFolderList::ColumnsAreShell()
{
    return false;
}

// The keys for size, date and attributes come straight from the item's Details.
bool TNonFSFTPServerFolderList::SortKeysNeedCompletion(int32_t columnIndex)
{
    return columnIndex == kColType;
}

// Server items have no item-ID lists to compare, so every pair counts as equal.
int32_t TNonFSFTPServerFolderList::ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2)
{
    Q_UNUSED(columnIndex);
    Q_UNUSED(pidl1);
    Q_UNUSED(pidl2);
    return 0;
}
