/*
 * Opens archives through a handler object from a 7-Zip format library and serves as the callback
 * object the library calls back while it opens and extracts. InArchive() makes the handler on
 * first use, and the item getters, the extraction and the updater share it until Close() drops it.
 * An extraction call first records in member fields where the data is to go, then runs the
 * library's Extract, which asks GetStream for a destination and hands the outcome to
 * SetOperationResult. Those fields hold one run at a time and are reset when it ends, also by an
 * exception. Byte counts and entry results reach the user of the class through one progress
 * callback.
 */
#include "vfs/sevenzip/u7zInArchive.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "vfs/uArcPathSafety.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wraps an errno value as the HRESULT of a system error: ENOENT, 2, becomes 0x80070002. Only the
// low 16 bits are kept, so the number cannot spill into the upper half.
E7zError SystemError(int err)
{
    const HRESULT code = HRESULT(0x80070000u | uint32_t(err & 0xFFFF));
    return E7zError(SystemMessageText(code), code);
}

// Runs a callback body for the library: no exception may cross into it.
template <class F> HRESULT Guarded(F &&body)
{
    try {
        return body();
    } catch (const E7zAbort &) {
        // A user's stop keeps a code of its own, so that it can be told from a failure.
        return E_ABORT;
    } catch (...) {
        return E_FAIL;
    }
}

// Passed to the handler's Open as the furthest offset, 1048576 bytes, at which it may look for the
// start of an archive.
constexpr uint64_t kMaxCheckStartPosition = 1 << 20;

// Creates the folders of path below root (root itself exists). Every
// component below root must be a real folder: a link there, whoever made
// it, could carry what follows out of root.
bool MakeFoldersBelow(const QString &root, const QString &path)
{
    if (path == root)
        return true;
    // The slash in the comparison matters: without it "/out2/a" would count as being below "/out".
    if (!path.startsWith(root + QLatin1Char('/')))
        return false;
    QString cur = root;
    const QStringList parts = path.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        cur += QLatin1Char('/') + part;
        // Checked one level at a time: for root "/out" and path "/out/a/b" first "/out/a", then
        // "/out/a/b". Folders made before a failure are left in place.
        if (!NativePathExists(cur)) {
            if (!NativeCreateDir(cur))
                return false;
        } else if (NativeIsSymlink(cur) || !NativeDirectoryExists(cur)) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- T7zArchive

T7zArchive::T7zArchive(const QString &lib) : T7zPlugin(lib)
{
    // A library can load and still not be a format library; this export tells the difference, and
    // the other methods of the class read through it.
    FGetHandlerProperty = reinterpret_cast<TGetHandlerPropertyFunc>(dlsym(FHandle, "GetHandlerProperty"));
    if (!FGetHandlerProperty)
        throw E7zError(QStringLiteral("%1 is not a Format library").arg(lib));
}

// The value belongs to the caller, who must clear it with VariantClear; a failed call throws and
// hands out nothing.
PROPVARIANT T7zArchive::GetHandlerProperty(PROPID propID) const
{
    PROPVARIANT v{};
    v.vt = VT_EMPTY;
    const HRESULT hr = FGetHandlerProperty(propID, &v);
    if (hr < 0)
        throw E7zError(SystemMessageText(hr), hr);
    return v;
}

GUID T7zArchive::GetLibGUIDProperty(PROPID propID) const
{
    PROPVARIANT v = GetHandlerProperty(propID);
    GUID g = GUID_NULL;
    // The GUID comes as raw bytes inside a BSTR, whose byte length is stored in the four bytes
    // before the text pointer. Anything shorter than 16 bytes gives GUID_NULL instead of a read
    // past the end.
    if (v.vt == VT_BSTR && v.bstrVal && reinterpret_cast<const uint32_t *>(v.bstrVal)[-1] >= sizeof(GUID))
        std::memcpy(&g, v.bstrVal, sizeof(GUID));
    VariantClear(&v);
    return g;
}

QString T7zArchive::GetLibStringProperty(PROPID propID) const
{
    PROPVARIANT v = GetHandlerProperty(propID);
    const QString s = PropVariantToString(v);
    VariantClear(&v);
    return s;
}

QString T7zArchive::Name() const
{
    return GetLibStringProperty(NHandlerPropID::kName);
}

GUID T7zArchive::ClassID() const
{
    return GetLibGUIDProperty(NHandlerPropID::kClassID);
}

QString T7zArchive::Extension() const
{
    return GetLibStringProperty(NHandlerPropID::kExtension);
}

// ---------------------------------------------------------------- T7zInArchive

T7zInArchive::T7zInArchive(const QString &lib, const GUID &classID) : T7zArchive(lib), FClassID(classID)
{
    ++g7zLiveObjects;
}

T7zInArchive::~T7zInArchive()
{
    // The handler's code lives in the library, so it is closed and released here, before the base
    // class part that holds the library is destroyed.
    if (FInArchive) {
        FInArchive->Close();
        FInArchive->Release();
        FInArchive = nullptr;
    }
    --g7zLiveObjects;
}

T7zRef<I7zInArchive> CreateInArchive(const QString &lib, const GUID &classID)
{
    return T7zRef<I7zInArchive>(new T7zInArchive(lib, classID));
}

HRESULT T7zInArchive::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // Each interface is a separate base with its own address, so the pointer must be cast to the
    // very interface asked for before it becomes void*. IUnknown is answered through one fixed
    // base, which gives the object a single identity. The library finds the password and volume
    // callbacks through this method, so an interface missing here is never called.
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
        *out = static_cast<IArchiveOpenCallback *>(this);
    else if (iid == IID_IArchiveExtractCallback || iid == IID_IProgress)
        *out = static_cast<IArchiveExtractCallback *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *out = static_cast<ICryptoGetTextPassword *>(this);
    else if (iid == IID_IArchiveOpenVolumeCallback)
        *out = static_cast<IArchiveOpenVolumeCallback *>(this);
    else if (iid == IID_IArchiveOpenSetSubArchiveName)
        *out = static_cast<IArchiveOpenSetSubArchiveName *>(this);
    else
        return E_NOINTERFACE;
    // The pointer handed out carries a reference that the receiver must release.
    AddRef();
    return S_OK;
}

uint32_t T7zInArchive::AddRef()
{
    return ++FRefCount;
}

uint32_t T7zInArchive::Release()
{
    // The count is kept in a local because no member may be read after the delete.
    const uint32_t n = --FRefCount;
    if (n == 0)
        delete this;
    return n;
}

// Creates the handler when there is none, with the class the constructor was given or, for
// GUID_NULL, the one the library names for itself. The reference is kept in FInArchive and is not
// the caller's to release. After Close() the next call makes a fresh handler with no archive open.
IInArchive *T7zInArchive::InArchive()
{
    if (!FInArchive) {
        const GUID cls = FClassID == GUID_NULL ? GetLibGUIDProperty(NHandlerPropID::kClassID) : FClassID;
        FInArchive = static_cast<IInArchive *>(CreateObject(cls, IID_IInArchive));
    }
    return FInArchive;
}

void T7zInArchive::OpenFile(const QString &fileName)
{
    QString path = fileName;
    QString first;
    // Given a later part of a split archive, opening starts from its first part.
    if (GetFirstFileOfSpannedArchive(fileName, first))
        path = first;
    THandleStream *h = THandleStream::OpenRead(path);
    // errno is read at once, before another call can change it.
    if (!h)
        throw SystemError(errno);
    T7zRef<T7zStream> stream(new T7zStream(h, path, true, nullptr, nullptr, soOwned));
    // Must be set before the open: while it runs, the library calls GetProperty and GetStream for
    // volumes, and both work from this name.
    FInArcName = path;
    OpenStream(stream.Get());
}

void T7zInArchive::OpenStream(IInStream *stream)
{
    const uint64_t maxStart = kMaxCheckStartPosition;
    RINOK(InArchive()->Open(stream, &maxStart, static_cast<IArchiveOpenCallback *>(this)));
}

void T7zInArchive::Close()
{
    // A password belongs to one archive, so one given with SetPassword before Close() no longer
    // counts afterwards. The callbacks stay set.
    FPasswordIsDefined = false;
    FSubArchiveMode = false;
    if (FInArchive) {
        FInArchive->Close();
        FInArchive->Release();
        FInArchive = nullptr;
    }
}

uint32_t T7zInArchive::GetNumberOfItems()
{
    uint32_t n = 0;
    RINOK(InArchive()->GetNumberOfItems(&n));
    return n;
}

// The handler's return code is not looked at: a value it leaves alone stays VT_EMPTY, which the
// size getter reads as 0 and the folder getter as false. The caller must clear what it gets.
PROPVARIANT T7zInArchive::GetItemProp(uint32_t item, PROPID propID)
{
    PROPVARIANT v{};
    v.vt = VT_EMPTY;
    InArchive()->GetProperty(item, propID, &v);
    return v;
}

void T7zInArchive::ClearItemProp(PROPVARIANT &value)
{
    VariantClear(&value);
}

QString T7zInArchive::GetItemPath(uint32_t index)
{
    PROPVARIANT v = GetItemProp(index, kpidPath);
    const QString s = PropVariantToString(v);
    VariantClear(&v);
    return s;
}

QString T7zInArchive::GetItemName(uint32_t index)
{
    PROPVARIANT v = GetItemProp(index, kpidName);
    const QString s = PropVariantToString(v);
    VariantClear(&v);
    return s;
}

uint64_t T7zInArchive::GetItemSize(uint32_t index)
{
    PROPVARIANT v = GetItemProp(index, kpidSize);
    uint64_t size = 0;
    // Handlers give sizes in 32 or 64 bits. Any other type yields 0, so an unknown size looks like
    // an empty file.
    if (v.vt == VT_UI8 || v.vt == VT_I8)
        size = v.uhVal;
    else if (v.vt == VT_UI4 || v.vt == VT_UINT)
        size = v.ulVal;
    VariantClear(&v);
    return size;
}

bool T7zInArchive::GetItemIsFolder(uint32_t index)
{
    PROPVARIANT v = GetItemProp(index, kpidIsDir);
    const bool folder = v.vt == VT_BOOL && v.boolVal != 0;
    VariantClear(&v);
    return folder;
}

uint32_t T7zInArchive::GetItemAttributes(uint32_t index)
{
    PROPVARIANT v = GetItemProp(index, kpidAttributes);
    uint32_t attr = (v.vt == VT_UI4 || v.vt == VT_UINT) ? v.ulVal : 0;
    const bool present = v.vt != VT_EMPTY;
    VariantClear(&v);
    // A value of an unexpected type still counts as present and gives 0; only a missing one leads
    // to the POSIX mode below.
    if (present)
        return attr;
    v = GetItemProp(index, kpidPosixAttrib);
    if (v.vt == VT_UI4 || v.vt == VT_UINT) {
        // Puts the POSIX mode in the upper 16 bits, the layout the link check in GetStreamForPath
        // reads. Mode 040755 is 0x41ED, so the result has 0x41ED in its upper half and the folder
        // flag set as well.
        attr = FILE_ATTRIBUTE_UNIX_EXTENSION | (v.ulVal << 16);
        if (S_ISDIR(v.ulVal))
            attr |= FILE_ATTRIBUTE_DIRECTORY;
    }
    VariantClear(&v);
    return attr;
}

// Runs to its end before returning, calling GetStream and SetOperationResult on this object
// meanwhile, so the destination fields must be set beforehand.
void T7zInArchive::RunExtract(const uint32_t *items, uint32_t count, bool test)
{
    RINOK(InArchive()->Extract(items, count, test ? 1 : 0, static_cast<IArchiveExtractCallback *>(this)));
}

// Writes one entry into the caller's stream, which stays the caller's. FStream is cleared on both
// ways out, or a later run would write into a stream that may be gone.
void T7zInArchive::ExtractItem(uint32_t item, THandleStream *stream, bool test)
{
    FStream = stream;
    try {
        RunExtract(&item, 1, test);
    } catch (...) {
        FStream = nullptr;
        throw;
    }
    FStream = nullptr;
}

// The callback chooses the stream of each entry. The library wants the item numbers in ascending
// order, and they are passed on as given.
void T7zInArchive::ExtractItems(const uint32_t *items, uint32_t count, bool test, void *sender,
                                T7zGetStreamCallBack callback)
{
    FExtractCallBack = callback;
    FExtractSender = sender;
    try {
        RunExtract(items, count, test);
    } catch (...) {
        FExtractCallBack = nullptr;
        FExtractSender = nullptr;
        throw;
    }
    FExtractCallBack = nullptr;
    FExtractSender = nullptr;
}

void T7zInArchive::ExtractAll(bool test, void *sender, T7zGetStreamCallBack callback)
{
    // A null list with the count 0xFFFFFFFF is the library's way of asking for all items.
    ExtractItems(nullptr, 0xFFFFFFFFu, test, sender, callback);
}

void T7zInArchive::ExtractTo(const QString &path)
{
    FExtractPath = path;
    // Trailing slashes must go, because MakeFoldersBelow adds its own: "/out/" would turn into
    // "/out//" and match no target.
    while (FExtractPath.size() > 1 && FExtractPath.endsWith(QLatin1Char('/')))
        FExtractPath.chop(1);
    FRefusedEntries = 0;
    FPendingResult = -1;
    FCurrentTarget.clear();
    FFolders.clear();
    auto finish = [this] {
        // Folders get their attributes and times once everything inside is
        // written: a read-only folder would refuse its own entries.
        for (auto it = FFolders.rbegin(); it != FFolders.rend(); ++it) {
            if (it->Attributes)
                ApplyArchiveAttributes(it->Path, it->Attributes);
            if (it->HasTime)
                SetFileLastWriteTime(it->Path, it->Time);
        }
        FFolders.clear();
        FExtractPath.clear();
        FCurrentTarget.clear();
        FWriter.Discard(); // an entry cut short never gets a name
        FPendingResult = -1;
    };
    try {
        RunExtract(nullptr, 0xFFFFFFFFu, false);
    } catch (...) {
        // An aborted run needs the same end as a whole one: the folders already made get their
        // attributes, and the unfinished file is dropped.
        finish();
        throw;
    }
    finish();
}

HRESULT T7zInArchive::GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askExtractMode)
{
    // Picks the destination in a fixed order: the single stream of ExtractItem, then the callback
    // of ExtractItems, then the folder of ExtractTo. With none of them set the entry gets no
    // stream and the run goes on.
    return Guarded([&]() -> HRESULT {
        if (!outStream)
            return E_INVALIDARG;
        *outStream = nullptr;
        FCurrentTarget.clear();
        // -1 means that nothing is pending. Resetting it here keeps a refusal the handler never
        // followed up from swallowing the next entry's result.
        FPendingResult = -1;
        // Entries that are only tested or skipped need no destination.
        if (askExtractMode != NAskMode::kExtract)
            return S_OK;
        if (FStream) {
            // The wrapper only refers to FStream, so the library's release of it leaves the
            // caller's stream alone.
            auto *s = new T7zStream(FStream, QString(), false, nullptr, nullptr, soReference);
            s->AddRef();
            *outStream = static_cast<IOutStream *>(s);
            return S_OK;
        }
        if (FExtractCallBack)
            return FExtractCallBack(FExtractSender, index, outStream);
        if (FExtractPath.isEmpty())
            return S_OK;
        const HRESULT hr = GetStreamForPath(index, outStream);
        // Not every handler reports an item it got no stream for, so a
        // refused entry is reported here, once.
        if (hr == S_OK && FPendingResult >= 0 && FProgressCallback)
            return FProgressCallback(FProgressSender, false, -(int64_t(FPendingResult) + 1));
        return hr;
    });
}

HRESULT T7zInArchive::GetStreamForPath(uint32_t index, ISequentialOutStream **outStream)
{
    // Refusals below return S_OK without a stream, with the reason in FPendingResult: an error
    // code would end the whole run, while this loses one entry. For an unnamed entry,
    // "notes.txt.gz" gives "notes.txt".
    QString entry = GetItemPath(index);
    // The one stream of a compressed file often has no name: it takes the
    // archive's name without its last extension, as the 7z command does.
    if (entry.isEmpty() && !FInArcName.isEmpty())
        entry = QFileInfo(FInArcName).completeBaseName();
    // An empty result means the entry's path has no place inside the destination.
    const QString target = MapArchivePathInside(FExtractPath, entry);
    if (target.isEmpty()) {
        ++FRefusedEntries;
        FPendingResult = NExtOperationResult::kDataError;
        return S_OK;
    }
    const uint32_t attr = GetItemAttributes(index);
    PROPVARIANT mt = GetItemProp(index, kpidMTime);
    bool hasTime = mt.vt == VT_FILETIME;
    FILETIME time = hasTime ? mt.filetime : FILETIME{0, 0};
    VariantClear(&mt);
    // Items without a time of their own (the stream of a .gz) take the
    // archive's.
    if (!hasTime && !FInArcName.isEmpty()) {
        struct stat st
        {
        };
        if (::stat(ToNativePath(FInArcName).constData(), &st) == 0) {
            time = UnixTimeToFileTime(st.st_mtim.tv_sec, uint32_t(st.st_mtim.tv_nsec));
            hasTime = true;
        }
    }

    if (GetItemIsFolder(index)) {
        if (!MakeFoldersBelow(FExtractPath, target)) {
            FPendingResult = NExtOperationResult::kUnavailable;
            return S_OK;
        }
        // The folder is made now, but its attributes and time wait for the end of ExtractTo.
        FFolders.push_back({target, attr, hasTime, time});
        return S_OK;
    }

    // Links are written as plain files holding what the archive stores for
    // them: a link made here could carry a later entry out of the
    // destination (the archive handler's extraction makes them, last).
    PROPVARIANT link = GetItemProp(index, kpidSymLink);
    // Handlers mark links in two ways, by a link target or by the file type in the Unix mode, and
    // either is enough. Mode 0120777 is 0xA1FF, and masked with S_IFMT it leaves 0xA000, which is
    // S_IFLNK.
    bool isLink = link.vt == VT_BSTR && link.bstrVal && link.bstrVal[0];
    VariantClear(&link);
    if ((attr & FILE_ATTRIBUTE_UNIX_EXTENSION) && ((attr >> 16) & S_IFMT) == S_IFLNK)
        isLink = true;
    const uint32_t attrToApply = isLink ? 0 : attr;

    // An archive may list a file without its folders or ahead of them, so they are made here too.
    // For "/out/a.txt" the parent is the destination itself and there is nothing to make.
    const QString parent = target.left(target.lastIndexOf(QLatin1Char('/')));
    if (!MakeFoldersBelow(FExtractPath, parent)) {
        FPendingResult = NExtOperationResult::kUnavailable;
        return S_OK;
    }
    // An existing file is replaced in one rename once the entry is whole;
    // a link entry's plain file gets the mode of any new file.
    if (FWriter.Begin(target, ArchiveAttributesMode(attrToApply, DefaultNewFileMode())) != 0) {
        FPendingResult = NExtOperationResult::kUnavailable;
        return S_OK;
    }
    // Kept for SetOperationResult, since setting the time now would be undone by the writes that
    // follow.
    FCurrentHasTime = hasTime;
    FCurrentTime = time;
    // The descriptor must outlive this stream: SetOperationResult still sets the time on it and
    // commits the file after the data has been written.
    auto *s = new T7zStream(new THandleStream(FWriter.Fd(), false), target, false, nullptr, nullptr, soOwned);
    s->AddRef();
    *outStream = static_cast<IOutStream *>(s);
    FCurrentTarget = target;
    return S_OK;
}

HRESULT T7zInArchive::PrepareOperation(int32_t)
{
    // Nothing is left to prepare, as GetStream has already seen the mode and set up the entry.
    return S_OK;
}

HRESULT T7zInArchive::SetOperationResult(int32_t opRes)
{
    return Guarded([&]() -> HRESULT {
        const int32_t result = opRes;
        // Taken once: the refusal replaces whatever the handler says about an entry it got no
        // stream for.
        if (FPendingResult >= 0) {
            // Already reported when its stream was refused.
            FPendingResult = -1;
            return S_OK;
        }
        // Only a file whose data came out whole gets its name.
        if (FWriter.Active()) {
            if (result == NExtOperationResult::kOK) {
                // Set after the last write and before the commit, so that the file has its right
                // time from the moment it bears its name.
                if (FCurrentHasTime)
                    SetHandleLastWriteTime(FWriter.Fd(), FCurrentTime);
                // Data that came out whole but cannot be put in place is reported as unavailable,
                // not as a success.
                if (FWriter.Commit(true) != 0) {
                    FWriter.Discard();
                    FCurrentTarget.clear();
                    FPendingResult = -1;
                    return FProgressCallback ? FProgressCallback(FProgressSender, false,
                                                                 -(int64_t(NExtOperationResult::kUnavailable) + 1))
                                             : S_OK;
                }
            } else
                FWriter.Discard();
        }
        FCurrentTarget.clear();
        FPendingResult = -1;
        if (!FProgressCallback)
            return S_OK;
        // Results share the callback with byte counts, so they are sent as negative numbers: 0,
        // success, goes as -1 and 2 as -3. The added 1 keeps success apart from a count of 0
        // bytes.
        return FProgressCallback(FProgressSender, false, -(int64_t(result) + 1));
    });
}

// Progress of an extraction; true marks the value as the total, false as the amount done. The
// callback's return code goes back to the library, which lets the callback stop the run.
HRESULT T7zInArchive::SetTotal(uint64_t total)
{
    return Guarded([&]() -> HRESULT {
        return FProgressCallback ? FProgressCallback(FProgressSender, true, int64_t(total)) : S_OK;
    });
}

HRESULT T7zInArchive::SetCompleted(const uint64_t *completed)
{
    return Guarded([&]() -> HRESULT {
        if (!FProgressCallback || !completed)
            return S_OK;
        return FProgressCallback(FProgressSender, false, int64_t(*completed));
    });
}

// Progress while opening, where the library may leave out either count. Only bytes are passed on,
// so an open that counts files alone shows no progress.
HRESULT T7zInArchive::SetTotal(const uint64_t *, const uint64_t *bytes)
{
    return Guarded([&]() -> HRESULT {
        if (!FProgressCallback || !bytes)
            return S_OK;
        return FProgressCallback(FProgressSender, true, int64_t(*bytes));
    });
}

HRESULT T7zInArchive::SetCompleted(const uint64_t *, const uint64_t *bytes)
{
    return Guarded([&]() -> HRESULT {
        if (!FProgressCallback || !bytes)
            return S_OK;
        return FProgressCallback(FProgressSender, false, int64_t(*bytes));
    });
}

// Asks the callback at most once per archive and reuses the answer. A refusal is passed on and not
// remembered, so the next request asks again. The library frees the string it receives.
HRESULT T7zInArchive::CryptoGetTextPassword(BSTR *password)
{
    return Guarded([&]() -> HRESULT {
        if (!password)
            return E_INVALIDARG;
        *password = nullptr;
        if (!FPasswordIsDefined) {
            if (!FPasswordCallback)
                return S_FALSE;
            QString p;
            const HRESULT hr = FPasswordCallback(FPasswordSender, p);
            if (hr != S_OK)
                return hr;
            FPassword = p;
            FPasswordIsDefined = true;
        }
        *password = SysAllocString(FPassword);
        return *password ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT T7zInArchive::GetProperty(PROPID propID, PROPVARIANT *value)
{
    return Guarded([&]() -> HRESULT {
        if (!value)
            return E_INVALIDARG;
        // The library derives the names of further volumes from this one: for "a.7z.001" it then
        // asks GetStream for "a.7z.002". The folder is left out, since GetStream adds it again.
        // Other properties are left untouched and still answered with S_OK.
        if (propID == kpidName) {
            VariantClear(value);
            value->bstrVal = SysAllocString(PathToLibraryText(QFileInfo(FInArcName).fileName()));
            value->vt = value->bstrVal ? VT_BSTR : VT_EMPTY;
        }
        return S_OK;
    });
}

HRESULT T7zInArchive::GetStream(const wchar_t *name, IInStream **inStream)
{
    return Guarded([&]() -> HRESULT {
        if (!inStream)
            return E_INVALIDARG;
        *inStream = nullptr;
        // Only a name beside the archive: the library builds it from ours,
        // but it stays in that folder whatever it holds.
        const QString file = QFileInfo(WideToPath(name)).fileName();
        if (file.isEmpty() || file == QLatin1String("..") || file == QLatin1String("."))
            return S_FALSE;
        const QString path = QFileInfo(FInArcName).path() + QLatin1Char('/') + file;
        // S_FALSE tells the library that there is no such volume, which is how it finds the end of
        // a set; it is not an error.
        if (!NativeIsRegularFile(path))
            return S_FALSE;
        THandleStream *h = THandleStream::OpenRead(path);
        if (!h)
            return S_FALSE;
        auto *s = new T7zStream(h, path, true, nullptr, nullptr, soOwned);
        s->AddRef();
        *inStream = static_cast<IInStream *>(s);
        return S_OK;
    });
}

HRESULT T7zInArchive::SetSubArchiveName(const wchar_t *name)
{
    return Guarded([&]() -> HRESULT {
        // Called by the library while it opens an archive held inside another; the mode lasts
        // until Close().
        FSubArchiveName = WideToPath(name);
        FSubArchiveMode = true;
        return S_OK;
    });
}

// The sender is kept as a bare pointer and handed back unchanged, so it must stay valid as long as
// the callback is set.
void T7zInArchive::SetPasswordCallback(void *sender, T7zPasswordCallback callback)
{
    FPasswordSender = sender;
    FPasswordCallback = callback;
}

void T7zInArchive::SetPassword(const QString &password)
{
    FPassword = password;
    // An empty password counts as none, so the callback is asked when one is needed. An empty
    // answer from the callback itself does count as given.
    FPasswordIsDefined = !password.isEmpty();
}

// The callback gets (true, total), (false, bytes done) or (false, negative entry result), and must
// check the sign before it treats a value as progress.
void T7zInArchive::SetProgressCallback(void *sender, T7zProgressCallback callback)
{
    FProgressSender = sender;
    FProgressCallback = callback;
}

void T7zInArchive::SetGetDestStreamCallBack(void *, T7zGetResultingArchiveStreamCallBack) {}

void T7zInArchive::SetPropertie(const QString &name, const PROPVARIANT &value)
{
    void *p = nullptr;
    // Settings are optional for a handler; one that takes none is passed over in silence. They
    // belong to the present handler and are lost with Close().
    if (InArchive()->QueryInterface(IID_ISetProperties, &p) != S_OK || !p)
        return;
    auto *setter = static_cast<ISetProperties *>(p);
    // This local must live through the call, as the array below only points into it.
    const std::wstring w = name.toStdWString();
    const wchar_t *names[1] = {w.c_str()};
    const HRESULT hr = setter->SetProperties(names, &value, 1);
    // Released before the result is checked, so that a failure cannot leave the reference behind.
    setter->Release();
    RINOK(hr);
}

// The updater is another interface of the same handler and therefore works on the archive open in
// it. The caller owns the reference and must release it.
IOutArchive *T7zInArchive::CreateIOutArchive()
{
    void *p = nullptr;
    if (InArchive()->QueryInterface(IID_IOutArchive, &p) != S_OK || !p)
        throw E7zError(QStringLiteral("Cannot create updater"));
    return static_cast<IOutArchive *>(p);
}

// The session calls throw instead of returning false, so that using them on a plain archive is not
// mistaken for a refusal by a server.
bool T7zInArchive::Back(QString &newCurrentFolder)
{
    newCurrentFolder.clear();
    throw E7zError(QStringLiteral("Back not implemented in T7zInArchive. Use TFTPInArchive."));
}

bool T7zInArchive::OpenFTP(TFTPSettings &, QStringList &)
{
    throw E7zError(QStringLiteral("OpenFTP not implemented in T7zInArchive. Use TFTPInArchive."));
}

bool T7zInArchive::FTPListPath(const QString &, QString &newCurrentFolder)
{
    newCurrentFolder.clear();
    throw E7zError(QStringLiteral("FTPListPath not implemented in T7zInArchive. Use TFTPInArchive."));
}

QString T7zInArchive::FTPCurrentDir()
{
    throw E7zError(QStringLiteral("FTPCurrentDir not implemented in T7zInArchive. Use TFTPInArchive."));
}

bool T7zInArchive::FTPPathExists(const QString &)
{
    throw E7zError(QStringLiteral("FTPPathExists not implemented in T7zInArchive. Use TFTPInArchive."));
}

// Does nothing instead of throwing: an archive keeps no listings, so there is nothing to forget.
void T7zInArchive::FTPClearCache() {}

QString T7zInArchive::GetLastResult()
{
    return {};
}

// Accepted and dropped, as a plain archive has no session to log or confirm.
void T7zInArchive::SetFTPLogCallback(void *, T7zFTPLogCallback) {}

void T7zInArchive::SetFTPConfirmActionCallback(void *, T7zFTPConfirmAction) {}
