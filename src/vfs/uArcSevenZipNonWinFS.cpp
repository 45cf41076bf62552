/*
 * Presents an archive read through the 7-Zip library as a list of file items. Opening detects the
 * type, creates the matching library object, opens the file with it and turns each library item
 * into a list item, which the property text later sums up. The open archive lives in InArchive,
 * which is null whenever nothing is open. Two index tables, filled along with the list, translate
 * between list positions and the library's item numbers. The password is kept on the handler, so
 * one typed in the dialog or used by a finished operation serves again.
 */
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zInArchive.h"
#include "vfs/sevenzip/u7zOutArchive.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/uArchiveType.h"
#include "vfs/uTrdNonFS.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>

// The format table has its own id struct, so the fields are copied one by one into the GUID that
// CreateInArchive takes.
GUID ClassIdOf(TArchiveType type)
{
    const TArchiveGUID &g = ArchivePluginInfos[type].GUID;
    GUID out;
    out.Data1 = g.Data1;
    out.Data2 = g.Data2;
    out.Data3 = g.Data3;
    std::memcpy(out.Data4, g.Data4, sizeof out.Data4);
    return out;
}

namespace {

// Types whose entries the library may call folders without their being
// one (single streams and executables).
bool IsSingleStreamType(TArchiveType t)
{
    switch (t) {
    case atBz2:
    case atZ:
    case atNsis:
    case atLzma:
    case atLzma86:
    case atXz:
    case atMSLZ:
    case atFLV:
    case atSWF:
    case atSWFc:
    case atMBR:
    case atPe:
    case atElf:
    case atMach_O:
    case atMub:
    case atDmg:
    case atRpm:
    case atDeb:
    case atGz:
        return true;
    default:
        return false;
    }
}

QString FormatCount(int64_t n)
{
    return FormatNonFSCount(n);
}

// Gives the size twice, scaled and then in bytes in parentheses. Both go through double, which is
// exact up to 2^53 bytes.
QString SizeText(int64_t bytes)
{
    return ConvertSizeToString(double(bytes), sdDynamic) + QStringLiteral(" (") +
           ConvertSizeToString(double(bytes), sdB) + u')';
}

} // namespace

TArcSevenZipNonWinFS::TArcSevenZipNonWinFS()
    : bLastCheckedArcType(atUnk), FOpenArcType(atUnk), FDefaultDate{},
      FSelf(std::make_shared<TArcSevenZipNonWinFS *>(this))
{
    FPlugin.clear();
    Password.clear();
    FNonWinFSType = nwtARCTLX;
    ThreadRunningCount = 0;
    FRefreshNeedsReopening = true;
}

TArcSevenZipNonWinFS::~TArcSevenZipNonWinFS()
{
    // An exception leaving a destructor would end the program, so a failing close is swallowed and
    // the remaining clean-up still runs.
    try {
        CloseNonWinFS();
    } catch (...) {
    }
    ClearAllData();
    ReleaseStreamPosition();
    if (OutArchive)
        OutArchive->Release();
}

TArchiveType TArcSevenZipNonWinFS::DetectArchiveType(const QString &ArcPath)
{
    // Reset before detection: should that throw, the path is remembered with atUnk, which
    // OpenNonWinFS does not accept as a cached answer, so it detects again.
    bLastCheckedArcType = atUnk;
    FLastCheckedFilename = ArcPath;
    const TArchiveType t = ::DetectArchiveType(
        ArcPath, [](const QString &given, QString &first) { return GetFirstFileOfSpannedArchive(given, first); });
    bLastCheckedArcType = t;
    FPluginName = QStringLiteral("7zdll-") + QString::fromLatin1(ArchivePluginInfos[t].Name);
    return t;
}

void TArcSevenZipNonWinFS::GetPlugin(TArchiveType ArcType)
{
    Q_UNUSED(ArcType);
    // The class id travels with each binding object (FOpenArcType); the
    // library is the one found for this installation.
    FPlugin = Default7zLibraryPath();
}

void TArcSevenZipNonWinFS::GetPluginCaps(TArchiveType ArcType)
{
    // bz2, xz and gz can be written but hold a single stream, hence no PK_CAPS_MULTIPLE. Types
    // that are not listed can be read with several entries but not changed.
    switch (ArcType) {
    case atZip:
    case at7z:
    case atWim:
    case atTar:
    case atUnk:
        FNonFSCaps = PK_CAPS_BY_CONTENT | PK_CAPS_NEW | PK_CAPS_MODIFY | PK_CAPS_DELETE | PK_CAPS_MULTIPLE;
        break;
    case atBz2:
    case atXz:
    case atGz:
        FNonFSCaps = PK_CAPS_BY_CONTENT | PK_CAPS_NEW | PK_CAPS_MODIFY | PK_CAPS_DELETE;
        break;
    case atZ:
    case atLzma:
    case atMSLZ:
    case atRpm:
        FNonFSCaps = PK_CAPS_BY_CONTENT;
        break;
    case atNsis:
    case atFLV:
    case atSWF:
    case atSWFc:
    case atPe:
    case atHfs:
    case atComp:
    case atChm:
        FNonFSCaps = PK_CAPS_BY_CONTENT | PK_CAPS_MULTIPLE | PK_CAPS_HIDE;
        break;
    default:
        FNonFSCaps = PK_CAPS_BY_CONTENT | PK_CAPS_MULTIPLE;
        break;
    }
}

// This also closes whatever archive the handler has open. The detected type stays cached, so an
// OpenNonWinFS of the same path right afterwards skips detection.
bool TArcSevenZipNonWinFS::CanYouHandleThis(const QString &FilePath)
{
    bool result = false;
    try {
        result = DetectArchiveType(FilePath) != atUnk;
    } catch (...) {
        result = false;
    }
    CloseNonWinFS();
    return result;
}

bool TArcSevenZipNonWinFS::IsOperationThreadRunning()
{
    return ThreadRunningCount > 0;
}

// Takes one run off the count that IsOperationThreadRunning tests, so it has to be called exactly
// once for each run counted.
void TArcSevenZipNonWinFS::OnThreadTerminates(TTrdNonFS *Sender)
{
    TArcBaseNonWinFS::OnThreadTerminates(Sender);
    --ThreadRunningCount;
    // A password the run asked for serves the rest of this opening; one that
    // did not work is asked again next time.
    if (Sender && !Sender->LastOperOnError.load() && !Sender->Password().isEmpty())
        Password = Sender->Password();
}

void TArcSevenZipNonWinFS::CloseNonWinFS()
{
    if (!InArchive)
        return;
    // The member is cleared before Close, so nothing reached from there can use the dying object,
    // and Release runs even when Close throws. A second call finds null and returns, which lets
    // the destructor and OpenNonWinFS call this at any time.
    I7zInArchive *arc = InArchive;
    InArchive = nullptr;
    try {
        arc->Close();
    } catch (...) {
    }
    arc->Release();
}

// The two numberings part as soon as BuildItem skips an entry. With items 0, 1 and 2 where 1 is
// skipped, this table holds {0, 2} and the reverse one {0, -1, 1}: position 1 is item 2.
int64_t TArcSevenZipNonWinFS::ArchiveIndexOfPosition(qsizetype Position) const
{
    if (Position < 0 || size_t(Position) >= FArchiveIndexOfPosition.size())
        return -1;
    return FArchiveIndexOfPosition[size_t(Position)];
}

// Returns -1 for an index beyond the archive and also for an item that was skipped and so is not
// in the list.
qsizetype TArcSevenZipNonWinFS::PositionOfArchiveIndex(uint32_t Index) const
{
    if (Index >= FPositionOfArchiveIndex.size())
        return -1;
    return FPositionOfArchiveIndex[Index];
}

// Throws ENonWinFSError with its text in FLastErrorMsg when the type is unknown, the library
// object cannot be created, the file does not open or an entry cannot be read. An earlier opening
// is closed only once the type is known, so an unknown type leaves it open.
void TArcSevenZipNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    // A path on Linux names one file in one case only, so the cache is
    // asked with the exact path.
    TArchiveType type;
    if (FLastCheckedFilename == NonWinFSPath && bLastCheckedArcType != atUnk)
        type = bLastCheckedArcType;
    else
        type = DetectArchiveType(NonWinFSPath);
    if (type == atUnk) {
        FLastErrorMsg = ErrorMessage(14);
        throw ENonWinFSError(FLastErrorMsg);
    }

    FLongNonFSPath = NonWinFSPath;
    FShortNonFSPath = GetShortName(NonWinFSPath);
    if (FShortNonFSPath.isEmpty())
        FShortNonFSPath = FLongNonFSPath;

    const QFileInfo info(NonWinFSPath);
    // Stands in for entries that carry no time of their own.
    FDefaultDate = QDateTimeToFileTime(info.lastModified().toUTC());

    const QString ext = info.suffix().isEmpty() ? QString() : (u'.' + info.suffix().toUpper());
    // This names an entry the archive leaves nameless. "a.tar.gz" gives "a.tar" by losing its
    // suffix, while "a.tgz" gives "a" and gets ".tar" added below. The detected type is tested
    // along with the suffix, so a zip misnamed "a.tgz" gets no ".tar".
    FDefaultName = info.completeBaseName();
    if (info.suffix().isEmpty())
        FDefaultName = info.fileName();
    if (((ext == QLatin1String(".TBZ") || ext == QLatin1String(".TBZ2")) && type == atBz2) ||
        ((ext == QLatin1String(".TGZ") || ext == QLatin1String(".TPZ")) && type == atGz) ||
        (ext == QLatin1String(".TAZ") && type == atZ) ||
        (ext == QLatin1String(".TLZ") && (type == atLzma || type == atLzma86)))
        FDefaultName += QStringLiteral(".tar");
    if (ext == QLatin1String(".CPGZ") && type == atGz)
        FDefaultName += QStringLiteral(".cpio");
    if (type == atRpm)
        FDefaultName += QStringLiteral(".cpio.gz");
    if (type == atSWFc)
        FDefaultName += QStringLiteral("~.swf");

    // Has to come before InArchive is assigned again, or the previous object would never be
    // released.
    CloseNonWinFS();
    GetPlugin(type);
    FOpenArcType = type;
    try {
        T7zRef<I7zInArchive> arc = CreateInArchive(FPlugin, ClassIdOf(type));
        // Detach hands the reference over to InArchive; from here CloseNonWinFS or the failure
        // branch below must release it.
        InArchive = arc.Detach();
    } catch (const E7zError &e) {
        FLastErrorMsg = e.Message();
        throw ENonWinFSError(FLastErrorMsg);
    }
    // Both are set before OpenFile because an archive with encrypted headers needs the password
    // just to be opened. SevenGetPasswordCallback casts the pointer passed here straight back to
    // this class, so it must be this object itself.
    InArchive->SetPasswordCallback(this, SevenGetPasswordCallback);
    InArchive->SetPassword(Password);
    GetPluginCaps(type);
    QString reason;
    bool openFailed = true;
    try {
        InArchive->OpenFile(NonWinFSPath);
        openFailed = false;
    } catch (const E7zError &e) {
        // The library answers "not this format" for a cut or damaged file and
        // for headers a wrong password cannot read; anything else has a text
        // of its own.
        reason = e.Code() == S_FALSE ? TLText("TLArcErrOpenUnreadable") : e.Message();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = TLText("TLUnexpectedError");
    }
    // Nothing was opened, so the object is released without Close, and the null member marks the
    // handler as closed.
    if (openFailed) {
        I7zInArchive *arc = InArchive;
        InArchive = nullptr;
        arc->Release();
        FLastErrorMsg = TLText("TLArcErrOpenArc") + QStringLiteral("\r\n") + NonWinFSPath;
        if (!reason.isEmpty())
            FLastErrorMsg += QStringLiteral("\r\n") + reason;
        throw ENonWinFSError(FLastErrorMsg);
    }

    // BuildItem takes the current list size as the next position, so the list and both tables must
    // start empty together.
    ClearAllData();
    FArchiveIndexOfPosition.clear();
    FPositionOfArchiveIndex.clear();
    bool failed = false;
    const uint32_t count = InArchive->GetNumberOfItems();
    // Every item starts as not listed; BuildItem overwrites the -1 only for those it adds.
    FPositionOfArchiveIndex.assign(count, -1);
    FArchiveIndexOfPosition.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // An entry that fails does not stop the loop, but the opening as a whole is then reported
        // as failed.
        try {
            BuildItem(i, count, type);
        } catch (...) {
            failed = true;
        }
    }
    if (failed) {
        // The library had no text for the entry it could not describe; the
        // user still gets one.
        FLastErrorMsg = ErrorMessage(int(0x8000FFFF));
        if (FLastErrorMsg.isEmpty())
            FLastErrorMsg = TLText("TLUnexpectedError");
        throw ENonWinFSError(FLastErrorMsg);
    }
    // The base class opening comes last, when the list and both tables are complete.
    FLastErrorMsg.clear();
    TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
}

// Adds one library item to the list, or returns without adding it when it has no name among
// several. The unique_ptr frees the half-built item on that return and when a property read
// throws.
void TArcSevenZipNonWinFS::BuildItem(uint32_t Index, uint32_t ItemCount, TArchiveType ArcType)
{
    PROPVARIANT pv{};
    int64_t num = 0;
    // On success pv stays filled and the caller clears it, since the attribute step still looks at
    // its type. On a throw the caller's clearing is never reached, so it happens here.
    auto read = [&](uint32_t prop) {
        QString text;
        try {
            text = PropToWString(pv, Index, prop, ArcType, num);
        } catch (...) {
            InArchive->ClearItemProp(pv);
            throw;
        }
        return text;
    };

    std::unique_ptr<TFSItem> item(NewArcItem());
    item->Empty = true;
    item->IsUpDir = false;
    item->LVSize = -10;
    item->TextColor = 0x1FFFFFFF;

    QString path = read(kpidPath);
    InArchive->ClearItemProp(pv);
    // Without this "dir/" would end in a slash and get an empty DisplayName.
    path = RemoveEndPathDelim(path);
    if ((ArcType == atFLV || ArcType == atMub) && path.isEmpty()) {
        const QString e = read(kpidExtension);
        InArchive->ClearItemProp(pv);
        path = FDefaultName + u'.' + e;
    }
    if (!path.isEmpty() && (path.front() == u'/' || path.front() == u'\\'))
        path.remove(0, 1);
    // A sole nameless entry, as in a gz that stores no name, takes the default name. Among several
    // it is left out and its position stays -1.
    if (path.isEmpty()) {
        if (ItemCount != 1)
            return;
        path = FDefaultName;
    }
    item->SetFullPath(path);
    const qsizetype slash = path.lastIndexOf(u'/');
    item->DisplayName = slash < 0 ? path : path.mid(slash + 1);
    item->IsLink = ExtractFileExt(item->DisplayName).toUpper() == QLatin1String(".LNK");

    // PropToWString leaves num alone when a size is missing, so it is zeroed before each numeric
    // read; otherwise a missing size would show the value read before it.
    num = 0;
    read(kpidAttributes);
    const bool attrEmpty = pv.vt == VT_EMPTY;
    InArchive->ClearItemProp(pv);
    uint32_t attr = uint32_t(num);
    // Entered when the attributes are missing, zero or nothing but the directory bit; fuller
    // attributes are kept as stored. That bit may come from PropToWString, which asks the library
    // whether the item is a folder.
    if (attrEmpty || (attr & ~uint32_t(kNonFSAttrDirectory)) == 0) {
        // Archives made on this system keep the file's mode only as a POSIX
        // mode (tar, cpio): carried in the Unix-extension form.
        PROPVARIANT mode = InArchive->GetItemProp(Index, kpidPosixAttrib);
        // The mode goes into the upper 16 bits and 0x8000 marks it as present. A file of mode
        // 0100644 is 0x81A4 and becomes 0x81A48000; a folder of mode 040755 becomes 0x41ED8000
        // plus the directory bit.
        if (mode.vt == VT_UI4 && mode.ulVal != 0)
            attr = (attr & kNonFSAttrDirectory) | 0x8000u | (mode.ulVal << 16) |
                   (((mode.ulVal & 0170000u) == 0040000u) ? kNonFSAttrDirectory : 0u);
        InArchive->ClearItemProp(mode);
    }
    // The table of contents of a xar archive arrives marked as a folder; cleared, it is listed as
    // a file with its sizes.
    if (ArcType == atXar && attr == 16 && item->DisplayName == QLatin1String("[TOC].xml"))
        attr = 0;
    item->FileData.dwFileAttributes = attr;

    if (attr & kNonFSAttrDirectory) {
        // Folders start at zero; GetItemsProperties calls CalcDirSize before it shows their sizes.
        item->Details().PackSize = 0;
        item->Details().UnpSize = 0;
        item->IsFolder = true;
        item->LVSize = -1;
    } else {
        num = 0;
        read(kpidPackSize);
        InArchive->ClearItemProp(pv);
        item->Details().PackSize = num;
        num = 0;
        read(kpidSize);
        InArchive->ClearItemProp(pv);
        item->Details().UnpSize = num;
        item->IsFolder = false;
    }

    item->Details().HostOS = read(kpidHostOS);
    InArchive->ClearItemProp(pv);

    // Only the value is kept: its text (a local-time conversion per entry)
    // would be thrown away.
    pv = InArchive->GetItemProp(Index, kpidLastWriteTime);
    if (pv.vt == VT_FILETIME)
        item->Details().FileTime = pv.filetime;
    else
        item->Details().FileTime = FDefaultDate;
    InArchive->ClearItemProp(pv);
    item->FileData.ftLastWriteTime = item->Details().FileTime;

    item->Details().Method = read(kpidMethod);
    InArchive->ClearItemProp(pv);

    item->DirSizeComputed = false;
    item->IsFileSystem = true;
    item->ThumbIsForViewOnly = false;
    item->ThumbExtractionStatus = tesNothing;
    item->IconIsExtracting = false;

    // The position must be read before the item is added. Both tables change only here, after the
    // last property read, so an entry that threw earlier leaves no trace in them.
    FPositionOfArchiveIndex[Index] = FullArcTLNonWinFSList.size();
    FArchiveIndexOfPosition.push_back(Index);
    // From here the list owns the item.
    AddListedItem(item.release());
}

// Strings, booleans and times come back as text, numbers only through NumVal with an empty text.
// propVariant is left filled for the caller to inspect and must be cleared by it.
QString TArcSevenZipNonWinFS::PropToWString(PROPVARIANT &propVariant, uint32_t Idx, uint32_t aProperty,
                                            TArchiveType ArcType, int64_t &NumVal)
{
    QString result;
    propVariant = InArchive->GetItemProp(Idx, aProperty);
    switch (propVariant.vt) {
    case VT_EMPTY:
    case 1: // VT_NULL
        if (aProperty == kpidSize || aProperty == kpidPackSize || aProperty == kpidMethod || aProperty == kpidHostOS)
            result = QStringLiteral("0");
        else if (aProperty == kpidAttributes) {
            NumVal = 0;
            // Without stored attributes the library's own folder flag decides, and 16 is the
            // directory attribute. Single-stream types are not asked, so their content stays a
            // file.
            if (!IsSingleStreamType(ArcType) && InArchive->GetItemIsFolder(Idx))
                NumVal = 16;
        }
        break;
    case VT_I2:
        NumVal = propVariant.iVal;
        break;
    case VT_I4:
        NumVal = propVariant.lVal;
        break;
    case VT_UI1:
        NumVal = propVariant.bVal;
        break;
    case VT_UI2:
        NumVal = propVariant.uiVal;
        break;
    case VT_UI4:
        NumVal = propVariant.ulVal;
        break;
    case VT_I8:
        NumVal = propVariant.hVal;
        break;
    case VT_UI8:
        NumVal = int64_t(propVariant.uhVal);
        break;
    case VT_BSTR:
        result = WideToPath(propVariant.bstrVal);
        // Line breaks would split a name over several rows, so they are removed from every string
        // property.
        result.remove(u'\n');
        result.remove(u'\r');
        break;
    case VT_BOOL:
        result = propVariant.boolVal != 0 ? QStringLiteral("-1") : QStringLiteral("0");
        break;
    case VT_FILETIME: {
        const QDateTime local = FileTimeToDateTime(propVariant.filetime);
        result = QLocale::system().toString(local, QLocale::ShortFormat);
        break;
    }
    default:
        break;
    }
    return result;
}

// With an item and FullArchive false, the item's own lines come first; the archive totals follow
// in every case. A null item gives the totals alone.
QString TArcSevenZipNonWinFS::GetItemsProperties(bool FullArchive, PFSItem Item)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (!FullArchive && Item) {
        // Has to run before the size lines, as BuildItem left a folder's sizes at zero.
        CalcDirSize(Item);
        auto line = [&](const char *label, const QString &value) {
            text += TLText(label) + QStringLiteral(" - ") + value + crlf;
        };
        line("TLListColName", GetItemText(Item, 0));
        line("TLListColType", GetItemText(Item, 2));
        line("TLListColPackedSize", SizeText(Item->Details().PackSize));
        line("TLListColSize", SizeText(Item->Details().UnpSize));
        line("TLListColCRC", GetItemText(Item, 4));
        line("TLListColDate", GetItemText(Item, 5));
        line("TLListColMethod", GetItemText(Item, 6));
        line("TLListColAttrs", GetItemText(Item, 7));
        text += crlf;
    }
    text += TLFillPercentS(TLText("TLArcPlugInUsed"), {FPluginName}) + crlf;
    int64_t folders = 0;
    int64_t files = 0;
    int64_t unpacked = 0;
    int64_t packed = 0;
    for (const PFSItem it : std::as_const(FullArcTLNonWinFSList)) {
        // Folders are counted but not summed: the sizes CalcDirSize gives them would count their
        // files twice.
        if (it->FileData.dwFileAttributes & kNonFSAttrDirectory || it->IsFolder) {
            ++folders;
        } else {
            ++files;
            unpacked += it->Details().UnpSize;
            packed += it->Details().PackSize;
        }
    }
    text += TLFillPercentS(TLText("TLArcStatsNbrFolders"), {FormatCount(folders)}) + crlf;
    text += TLFillPercentS(TLText("TLArcStatsNbrFiles"), {FormatCount(files)}) + crlf;
    text += TLFillPercentS(TLText("TLArcStatsUnpackSize"), {SizeText(unpacked)}) + crlf;
    text += TLFillPercentS(TLText("TLArcStatsPackedSize"), {SizeText(packed)});
    return text;
}

// Asks for the password in a modal dialog while the library waits. The text goes to the library
// through the reference and to the handler, which passes it on when it next opens an archive. Any
// answer but OK returns E_ABORT.
int32_t SevenGetPasswordCallback(void *Sender, QString &Password)
{
    auto *handler = static_cast<TArcSevenZipNonWinFS *>(Sender);
    if (!handler)
        return E_ABORT;
    // No exception may travel back through the library's code, so a failing dialog counts as a
    // cancelled one.
    try {
        TformGetPassword dlg(TaskDialogMainForm());
        dlg.ArcPathName = handler->LongNonFSPath();
        dlg.ShowUserField = false;
        const int answer = dlg.exec();
        Password = dlg.edTypePwd->text();
        handler->Password = Password;
        return answer == TformGetPassword::mrOk ? S_OK : E_ABORT;
    } catch (...) {
        return E_ABORT;
    }
}
