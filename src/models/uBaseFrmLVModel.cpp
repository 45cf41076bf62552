// Shared model behaviour: construction, the item store, selection and focus,
// statistics, the ".." icons, the drag-over highlight, drops that carry no
// item-ID lists and the feed of the alternative view. Sorting, the display
// filter and colours live in uBaseFrmLVModelSort.cpp.
#include "models/uBaseFrmLVModel.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/ImageExtract.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/uDragDropAdapters.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <sys/stat.h>

bool gExtractedUpIcon = false;
int32_t gIconUpIndexInImgList16 = -1;
std::shared_ptr<TThumbRequestFormats> gIconUpBMP256;

namespace {

constexpr int32_t kScrollFlag = static_cast<int32_t>(kDropEffectScroll);
constexpr qint64 kCopyBlock = 1048576;
// The longest file name the kernel accepts, in bytes.
constexpr qsizetype kMaxNameBytes = 255;
// Extensions up to this many bytes survive when a long name is shortened.
constexpr qsizetype kMaxKeptExtBytes = 32;
// Numbered candidates tried before giving up on a free name.
constexpr int kMaxFreeNameAttempts = 10000;

qsizetype NativeLength(const QString &name)
{
    return ToNativePath(name).size();
}

// Drops characters from the end, never half of a surrogate pair, until the
// text with the fixed tail fits in the byte limit.
QString CutToFit(QString head, const QString &tail, qsizetype limit)
{
    while (!head.isEmpty() && NativeLength(head + tail) > limit) {
        head.chop(1);
        if (!head.isEmpty() && head.back().isHighSurrogate())
            head.chop(1);
    }
    return head;
}

// Characters a file name cannot hold, and control characters (a line break
// in a name only confuses), become "_".
QString SanitizedName(const QString &text)
{
    QString name = RemoveInvalideCharsForPath(text);
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    return name;
}

// A name from another program reduced to one harmless component of the
// target folder: the last path component (either separator), invalid and
// control characters replaced. Empty when nothing usable is left ("." and
// ".." included).
QString SafeBaseName(const QString &untrusted)
{
    QString name = untrusted;
    while (!name.isEmpty() && (name.back() == u'/' || name.back() == u'\\'))
        name.chop(1);
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    name = SanitizedName(name);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

// Splits a name into the part that may be shortened or numbered and the
// extension that is kept ("archive.tar" -> "archive" + ".tar").
void SplitForNumbering(const QString &name, QString &stem, QString &ext)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && NativeLength(name.mid(dot)) <= kMaxKeptExtBytes) {
        stem = name.left(dot);
        ext = name.mid(dot);
    } else {
        stem = name;
        ext.clear();
    }
}

// "stem ext", "stem (2)ext", ... shortened to the byte limit.
QString Candidate(const QString &stem, const QString &ext, int number)
{
    const QString tail = (number > 1 ? QStringLiteral(" (%1)").arg(number) : QString()) + ext;
    return CutToFit(stem, tail, kMaxNameBytes) + tail;
}

// The n-th name (from 1) a dropped file may take in its folder.
using TFreshNames = std::function<QString(int n)>;

// stem + ext in folder, else the first free " (n)".
TFreshNames NumberedNames(const QString &folder, const QString &stem, const QString &ext)
{
    return [dir = IncludeTrailingPathDelimiter(folder), stem, ext](int n) { return dir + Candidate(stem, ext, n); };
}

TFreshNames NumberedNames(const QString &folder, const QString &name)
{
    QString stem, ext;
    SplitForNumbering(name, stem, ext);
    return NumberedNames(folder, stem, ext);
}

// The "TL_" prefix and a random hexadecimal number, for data that came
// without a name.
TFreshNames UniqueTLNames(const QString &folder)
{
    return [dir = IncludeTrailingPathDelimiter(folder)](int) {
        const uint32_t number = QRandomGenerator::global()->bounded(1u, 0x10000u);
        return dir + QStringLiteral("TL_") + QString::number(number, 16).toUpper() + QStringLiteral(".tmp");
    };
}

struct TWrittenFile
{
    QString Path; // empty on failure
    int Error = 0;
};

// What fill writes into the descriptor becomes a new file through the safe
// writer, named with the first of the names that no file takes: a drop cut
// short (a failing source, a full disk, a kill) leaves nothing under any
// name, and a name taken, a planted link too, is never written through.
TWrittenFile WriteFreshFile(const TFreshNames &names, const std::function<int(int fd)> &fill)
{
    TWrittenFile out;
    const mode_t mask = umask(0);
    umask(mask);
    TSafeFileWriter writer;
    if ((out.Error = writer.Begin(names(1), 0666 & ~mask)) || (out.Error = fill(writer.Fd())) ||
        (out.Error = writer.CloseData()))
        return out;
    for (int n = 1; n <= kMaxFreeNameAttempts; ++n) {
        if (n > 1)
            writer.SetFinalPath(names(n));
        out.Error = writer.Commit(false);
        if (out.Error != EEXIST)
            break;
    }
    if (out.Error == 0)
        out.Path = writer.FinalPath();
    return out;
}

void ShowSystemError(int error)
{
    ShowMessage(SystemErrorMessage(error), true);
}

// Copies a stream into fd in blocks; 0 on success, else the errno to show.
int CopyStream(const TDropStream &stream, int fd)
{
    if (!stream.Read)
        return 0;
    QByteArray block(kCopyBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 got = stream.Read(block.data(), kCopyBlock);
        if (got == 0)
            return 0;
        if (got < 0 || got > kCopyBlock)
            return EIO;
        if (!NativeWriteAll(fd, block.constData(), size_t(got)))
            return errno ? errno : EIO;
    }
}

// An address may come from any program: a line break in it would add lines
// to the shortcut file.
QString SingleLineUrl(const QString &url)
{
    QString out;
    out.reserve(url.size());
    for (QChar c : url)
        if (c != u'\r' && c != u'\n' && !c.isNull())
            out += c;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and binding

TCommonFrmLVModel::TCommonFrmLVModel()
{
    Filter = QStringLiteral("*.*");
    ActToPerformAfterOperation = nullptr;
    FDraggingOverListDropEffect = -1;
    FDraggingOverListShiftState = TShiftState();
}

TCommonFrmLVModel::~TCommonFrmLVModel()
{
    TCommonFrmLVModel::ClearIDList();
    PIDLFreeAndNil(FullPIDL);
}

void TCommonFrmLVModel::InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator)
{
    FCanCalcDirSize = true;
    LVSync = lvSyncsManager;
    FThreadCallbackDestinator = threadCallbackDestinator;
    FilterAttrs.bFilterOnFN = false;
    FilterAttrs.bFilterOnModDate = false;
    FilterAttrs.bFilterOnCreatDate = false;
    FilterAttrs.bFilterOnLastAccDate = false;
    FilterAttrs.bFilterOnAttr = false;
    SetSortOrderAsc(true);
    FSortWithLogicalOrder = true;
    PathIsVirtualFolder = true;
    FIsWindowsFS = true;
    BoldedListItem = nullptr;
}

void TCommonFrmLVModel::CloseFS() {}

void TCommonFrmLVModel::SetAlternativeView(TfrmLVAlterBase *value)
{
    FAlternativeView = value;
}

bool TCommonFrmLVModel::AlternativeViewShowsMe() const
{
    return FAlternativeView && FAlternativeView->CurrentSource() == this;
}

// ---------------------------------------------------------------------------
// Item store

void TCommonFrmLVModel::ClearIDList()
{
    if (AlternativeViewShowsMe())
        FAlternativeView->Clear();
    for (PFSItem &item : FItems) {
        if (!item || item->SelfManaged)
            continue;
        try {
            FreeFSItem(item);
        } catch (...) {
            // One record that cannot be freed must not keep the others.
        }
    }
    FItems.clear();
    PresortClear();
    // The highlighted record is freed or no longer listed: never keep a dangling pointer.
    BoldedListItem = nullptr;
}

void TCommonFrmLVModel::IDListPopulated()
{
    RefillAlternativeView();
}

void TCommonFrmLVModel::RefillAlternativeView()
{
    if (!FAlternativeView)
        return;
    FAlternativeView->SetCurrentSource(this);
    FAlternativeView->BeginUpdate();
    FAlternativeView->Clear();
    for (PFSItem item : std::as_const(FItems))
        FAlternativeView->AddItem(item);
    FAlternativeView->EndUpdate();
}

PFSItem TCommonFrmLVModel::GetFSItem(int32_t itemIdx)
{
    if (itemIdx < 0 || itemIdx >= Count())
        return nullptr;
    return FItems.at(itemIdx);
}

PFSItem TCommonFrmLVModel::GetFSItem(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    try {
        for (PFSItem item : std::as_const(FItems))
            if (item && item->HasFullID() && item->FullIDIs(pidl))
                return item;
    } catch (...) {
    }
    return nullptr;
}

PFSItem TCommonFrmLVModel::GetFSItemFocused()
{
    if (!LVSync)
        return nullptr;
    const int32_t row = LVSync->GetFocusedItemIndex();
    return row < 0 ? nullptr : GetFSItem(row);
}

void TCommonFrmLVModel::ListviewGetImageIndex(uint32_t index, int32_t column, bool overlay, bool &vGhosted,
                                              int32_t &vImageIndex)
{
    if (column != 0 || index > uint32_t(INT32_MAX))
        return;
    PFSItem item = GetFSItem(int32_t(index));
    if (!item)
        return;
    if (item->ImageIndex == -1)
        CreateRightIcone(int32_t(index));
    vImageIndex = overlay ? item->OverlayIndex : item->ImageIndex;
    vGhosted = item->IsGhosted;
}

void TCommonFrmLVModel::CreateRightIcone(int32_t) {}

void TCommonFrmLVModel::WMCommonThreadCallback(TWMThreadRequest &) {}

void TCommonFrmLVModel::IconIsGenerated(PFSItem item)
{
    if (!item)
        return;
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
    if (AlternativeViewShowsMe())
        FAlternativeView->IconGenerated(item);
}

void TCommonFrmLVModel::ThumbIsGenerated(PFSItem item)
{
    if (!item)
        return;
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
    if (AlternativeViewShowsMe())
        FAlternativeView->ThumbGenerated(item);
}

// ---------------------------------------------------------------------------
// Selection

void TCommonFrmLVModel::SelectAll(bool withFolders)
{
    for (PFSItem item : std::as_const(FItems)) {
        if (item->IsFileSystem || PathIsVirtualFolder)
            item->Selected = withFolders || !item->IsFolder;
        if (item->IsUpDir)
            item->Selected = false;
    }
}

void TCommonFrmLVModel::InvertSelection()
{
    for (PFSItem item : std::as_const(FItems))
        item->Selected = !item->Selected && !item->IsUpDir;
}

void TCommonFrmLVModel::DeselectAll()
{
    for (PFSItem item : std::as_const(FItems))
        item->Selected = false;
}

void TCommonFrmLVModel::SelectByFilter()
{
    for (PFSItem item : std::as_const(FItems)) {
        const uint32_t attrs = item->FileData.dwFileAttributes;
        if (item->IsUpDir || (attrs & 0x10) != 0 || attrs == 0)
            continue;
        if (MayBeDisplayed(item->FileData, SelectionAttrs))
            item->Selected = true;
    }
}

void TCommonFrmLVModel::DeselectByFilter()
{
    for (PFSItem item : std::as_const(FItems)) {
        if (item->IsUpDir || (item->FileData.dwFileAttributes & 0x10) != 0)
            continue;
        if (MayBeDisplayed(item->FileData, SelectionAttrs))
            item->Selected = false;
    }
}

// ---------------------------------------------------------------------------
// Focus

bool TCommonFrmLVModel::SetFocusedItem(int32_t ind, bool scrollToIt)
{
    const int32_t lastRow = LVSync ? LVSync->GetItemsCount() - 1 : Count() - 1;
    if (FItems.isEmpty() || ind < 0 || ind > lastRow)
        return false;
    if (ind != 0 && FItems.at(0)->IsUpDir)
        FItems.at(0)->Focused = false;
    if (FocusedIndex < uint32_t(Count()))
        FItems.at(int(FocusedIndex))->Focused = false;
    if (ind > Count() - 1)
        return false;
    FItems.at(ind)->Focused = true;
    FocusedIndex = uint32_t(ind);
    if (LVSync) {
        LVSync->SetFocusedItemIndex(ind);
        if (scrollToIt && LVSync->GetFocusedItemIndex() >= 0)
            LVSync->MakeVisible(LVSync->GetFocusedItemIndex(), false);
    }
    if (AlternativeViewShowsMe())
        FAlternativeView->SetFocusedItem(ind);
    return true;
}

namespace {

// Focuses item 0, then the first item after ".." that matches.
template <typename Match> bool FocusFirstMatch(TCommonFrmLVModel &model, Match match)
{
    if (model.Count() > 0)
        model.SetFocusedItem(0, true);
    for (int i = 0; i < model.Count(); ++i) {
        PFSItem item = model.Items(i);
        if (!item->IsUpDir && match(item))
            return model.SetFocusedItem(i, true);
    }
    return false;
}

} // namespace

bool TCommonFrmLVModel::SetFocusedByPidl(PCItemIDList pidl)
{
    return FocusFirstMatch(*this, [pidl](PFSItem item) { return pidl && item->FullIDIs(pidl); });
}

bool TCommonFrmLVModel::SetFocusedByFileName(const QString &fileName)
{
    return FocusFirstMatch(*this,
                           [&](PFSItem item) { return WideCompareStr(item->FileData.cFileName, fileName) == 0; });
}

bool TCommonFrmLVModel::SetFocusedByCaption(const QString &caption)
{
    return FocusFirstMatch(*this, [&](PFSItem item) { return WideCompareStr(item->DisplayName, caption) == 0; });
}

bool TCommonFrmLVModel::SetFocusedByFullPath(const QString &fullPath)
{
    return FocusFirstMatch(*this, [&](PFSItem item) { return WideCompareStr(item->FullPath(), fullPath) == 0; });
}

int32_t TCommonFrmLVModel::FindLVIndexByCaption(const QString &caption)
{
    for (int i = 0; i < Count(); ++i)
        if (WideCompareStr(FItems.at(i)->DisplayName, caption) == 0)
            return i;
    return LVSync ? std::max(LVSync->GetFocusedItemIndex(), -1) : -1;
}

int32_t TCommonFrmLVModel::FindLVIndexByFileName(const QString &fileName)
{
    for (int i = 0; i < Count(); ++i)
        if (WideCompareStr(FItems.at(i)->FileData.cFileName, fileName) == 0)
            return i;
    return LVSync ? std::max(LVSync->GetFocusedItemIndex(), -1) : -1;
}

// ---------------------------------------------------------------------------
// Statistics

void TCommonFrmLVModel::ReturnSelectionStats(int64_t &nbShellItems, int64_t &nbFiles, int64_t &nbFolders,
                                             int64_t &nbVirtuals, int64_t &sizeFiles, int64_t &sizeFolders)
{
    nbShellItems = nbFiles = nbFolders = nbVirtuals = sizeFiles = sizeFolders = 0;
    const bool tellView = AlternativeViewShowsMe();
    for (int i = 0; i < Count(); ++i) {
        PFSItem item = FItems.at(i);
        if (tellView)
            FAlternativeView->SetSelectedItem(i, item->Selected);
        if (!item->Selected)
            continue;
        ++nbShellItems;
        if (!item->IsFileSystem) {
            ++nbVirtuals;
        } else if (item->IsFolder) {
            ++nbFolders;
            if (item->LVSize >= 0)
                sizeFolders += item->LVSize;
        } else {
            ++nbFiles;
            // The listed size is filled when the item is first painted; a
            // selection kept over a re-read holds items not painted yet, whose
            // size the find data already knows.
            sizeFiles += item->LVSize >= 0 ? item->LVSize : GetItemSize(item->FileData, true);
        }
    }
    NbrOfSelectedItems = nbShellItems;
}

// ---------------------------------------------------------------------------
// ".." icons

void TCommonFrmLVModel::SetUpDirIcons(const QString &upIcon16, const QString &upIcon256)
{
    if (!gExtractedUpIcon) {
        if (!upIcon16.isEmpty() && NativeFileExists(upIcon16)) {
            gIconUpIndexInImgList16 = GetShellIconIndex(upIcon16);
            gExtractedUpIcon = true;
        } else {
            gIconUpIndexInImgList16 = -1;
        }
    }
    if (!upIcon256.isEmpty() && NativeFileExists(upIcon256)) {
        if (!gIconUpBMP256)
            gIconUpBMP256 = std::make_shared<TThumbRequestFormats>();
        gIconUpBMP256->Bitmap.reset();
        gIconUpBMP256->BmpPremult.reset();
        gIconUpBMP256->AllowIcon = true;
        gIconUpBMP256->Width = TrovelanderSetting::ThumbSize;
        gIconUpBMP256->Height = TrovelanderSetting::ThumbSize;
        // Our own picture, decoded here: asking the desktop's thumbnailers
        // would start a process before the first paint and leave a cached
        // thumbnail of a file in our temporary folder behind.
        QImage picture;
        if (std::unique_ptr<QFile> f = NativeOpenFile(upIcon256, QIODevice::ReadOnly))
            picture = QImageReader(f.get()).read();
        if (!picture.isNull())
            picture = picture.scaled(TrovelanderSetting::ThumbSize, TrovelanderSetting::ThumbSize, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        if (!gIconUpBMP256->StoreBitmap(picture))
            gIconUpBMP256->Bitmap = std::make_unique<QImage>(); // the file vanished in between
    }
}

// ---------------------------------------------------------------------------
// Drag over a panel

void TCommonFrmLVModel::RemoveDragHighlight()
{
    if (!BoldedListItem)
        return;
    BoldedListItem->Bolded = false;
    BoldedListItem->SetLastDrop(-1, TShiftState());
    if (LVSync)
        LVSync->RepaintItem(BoldedListItem->IndexInList);
    BoldedListItem = nullptr;
}

void TCommonFrmLVModel::DoDragOver(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect)
{
    const int32_t li = LVSync ? LVSync->GetItemAt(point.x(), point.y()) : -1;
    PFSItem item = GetFSItem(li);
    if (!item) {
        if (BoldedListItem || FDraggingOverListDropEffect == -1 || !(shiftState == FDraggingOverListShiftState)) {
            RemoveDragHighlight();
            GetDropEffectOnPath(ddTarget, effect, shiftState, point);
            FDraggingOverListDropEffect = effect;
            FDraggingOverListShiftState = shiftState;
            effect |= kScrollFlag;
        } else {
            effect = FDraggingOverListDropEffect;
        }
        return;
    }
    if (BoldedListItem == item && item->LastShiftState() == shiftState && item->Bolded) {
        effect = item->LastDropEffect();
        return;
    }
    if (BoldedListItem && BoldedListItem != item) {
        BoldedListItem->Bolded = false;
        if (LVSync)
            LVSync->RepaintItem(BoldedListItem->IndexInList);
        BoldedListItem = nullptr;
    }
    BoldedListItem = item;
    GetDropEffectOnItem(ddTarget, li, effect, shiftState, point);
    item->Bolded = effect != 0;
    item->SetLastDrop(effect, shiftState);
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
    effect |= kScrollFlag;
}

void TCommonFrmLVModel::DoDragLeave()
{
    RemoveDragHighlight();
    FDraggingOverListDropEffect = -1;
    FDraggingOverListShiftState = TShiftState();
}

int32_t TCommonFrmLVModel::DragOverWichItem()
{
    return BoldedListItem ? BoldedListItem->IndexInList : -1;
}

// ---------------------------------------------------------------------------
// Drops without item-ID lists

QStringList TCommonFrmLVModel::DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID)
{
    QStringList written;
    if (!target)
        return written;
    const bool hasStreams = !target->Streams.isEmpty();
    const QString url = SingleLineUrl(target->URL);
    if (!hasStreams && url.isEmpty())
        return written;

    const QString destFolder = targetID ? GetPathNameFromAbsoluteID(targetID) : QString();
    if (destFolder.isEmpty() || !destFolder.startsWith(u'/')) {
        ShowSystemError(ENOENT);
        return written;
    }

    if (hasStreams) {
        for (const TDropStream &stream : std::as_const(target->Streams)) {
            const QString name = SafeBaseName(stream.Name);
            const TWrittenFile file =
                WriteFreshFile(name.isEmpty() ? UniqueTLNames(destFolder) : NumberedNames(destFolder, name),
                               [&stream](int fd) { return CopyStream(stream, fd); });
            if (file.Error) {
                ShowSystemError(file.Error);
                return written;
            }
            written << file.Path;
        }
        return written;
    }

    QString title = target->Title;
    if (title.isEmpty()) {
        title = url.left(128);
        if (title.back().isHighSurrogate())
            title.chop(1);
    }
    title = SanitizedName(title);
    // The extension stays whatever the length of the title.
    const QString ext = QStringLiteral(".url");
    const QByteArray content =
        QByteArrayLiteral("[InternetShortcut]\r\nURL=") + url.toUtf8() + QByteArrayLiteral("\r\n");
    const TWrittenFile file = WriteFreshFile(NumberedNames(destFolder, title, ext), [&content](int fd) {
        return NativeWriteAll(fd, content.constData(), size_t(content.size())) ? 0 : (errno ? errno : EIO);
    });
    if (file.Error) {
        ShowSystemError(file.Error);
        return written;
    }
    written << file.Path;
    return written;
}
