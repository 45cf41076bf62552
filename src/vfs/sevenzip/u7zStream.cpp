/*
 * Gives the 7-Zip library seekable streams over Linux file descriptors and stamps times and
 * permissions on the files behind them. A set of numbered volumes is found and opened during
 * construction and then reads as one long file: a logical position is mapped to a volume and an
 * offset by the sizes measured at that time. Names and streams are kept in two parallel lists, so
 * the same index must mean the same volume in both. The stream deletes itself on its last release,
 * and its destructor stamps the files it owns before telling the creator. Exceptions inside reads,
 * writes and seeks are turned into result codes. The remaining functions work on paths and modes
 * without any stream.
 */
#include "vfs/sevenzip/u7zStream.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "vfs/sevenzip/u7zPlugin.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void FileTimeToUnixTime(const FILETIME &fileTime, int64_t &seconds, uint32_t &nanoseconds)
{
    // Moves the count of 100 ns ticks from the 1601 epoch to the 1970 one, so times before 1970
    // become negative.
    const int64_t t = int64_t(FileTimeToUInt64(fileTime)) - kFileTimeUnixEpochSeconds * 10000000LL;
    int64_t s = t / 10000000LL;
    int64_t rest = t % 10000000LL;
    // Division truncates toward zero, but tv_nsec may not be negative. One tick before 1970 gives
    // s = 0 and rest = -1, which is corrected to s = -1 and rest = 9999999, or 999999900 ns.
    if (rest < 0) {
        rest += 10000000LL;
        --s;
    }
    seconds = s;
    nanoseconds = uint32_t(rest * 100);
}

} // namespace

// ---------------------------------------------------------------- THandleStream

THandleStream::THandleStream(int fd, bool ownsHandle) : FHandle(fd), FOwnsHandle(ownsHandle) {}

THandleStream::~THandleStream()
{
    // A handle of -1 is a legal state: OpenVolume uses such objects as placeholders for volumes
    // that did not open.
    if (FOwnsHandle && FHandle >= 0)
        ::close(FHandle);
}

THandleStream *THandleStream::OpenRead(const QString &path)
{
    const int fd = ::open(ToNativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    // The caller owns the returned object, which closes the descriptor when deleted. Null means
    // open failed.
    return fd < 0 ? nullptr : new THandleStream(fd);
}

int64_t THandleStream::Read(void *buffer, int64_t size)
{
    // read(2) may return less than asked, so the loop goes on until the size is met or the file
    // ends. A short count therefore means end of file. An error gives -1 even when earlier rounds
    // delivered bytes, and the descriptor has then already moved.
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(FHandle, static_cast<char *>(buffer) + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void *buffer, int64_t size)
{
    // Partial writes are continued, so the result is the full size or -1. After -1 some of the
    // data may already be in the file.
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(FHandle, static_cast<const char *>(buffer) + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += n;
    }
    return done;
}

int64_t THandleStream::Seek(int64_t offset, int origin)
{
    // Origins follow the COM order: 0 start, 1 current, anything else end. The result is the new
    // offset, or -1 with errno set, which T7zStream::Seek turns into its result code.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return ::lseek(FHandle, off_t(offset), whence);
}

int64_t THandleStream::Size() const
{
    struct stat st
    {
    };
    // Callers in T7zStream clamp the -1 to 0, so a file that cannot be measured counts as empty.
    if (FHandle < 0 || ::fstat(FHandle, &st) != 0)
        return -1;
    return st.st_size;
}

bool THandleStream::SetSize(int64_t size)
{
    return ::ftruncate(FHandle, off_t(size)) == 0;
}

// ---------------------------------------------------------------- T7zStream

T7zStream::T7zStream(THandleStream *stream, const QString &name, bool lookForParts, void *freedSender,
                     T7zStreamFreedCallback freedCallback, TStreamOwnership ownership, bool applyDateAndAttr,
                     uint32_t dwLowDateTime, uint32_t dwHighDateTime, uint32_t attrToApply)
    : FOwnership(ownership), F7zStreamFreedSender(freedSender), F7zStreamFreedCallback(freedCallback), FArcName(name),
      FApplyDateAndAttr(applyDateAndAttr), FdwLowDateTime(dwLowDateTime), FdwHighDateTime(dwHighDateTime),
      FAttrToApply(attrToApply)
{
    ++g7zLiveObjects;
    FStream.push_back(stream);
    FStreamName << name;
    // HasMultiVolume does more than answer: it appends the names it finds to FStreamName and opens
    // those files into FStream, so both lists must already hold the first volume.
    if (lookForParts && HasMultiVolume() && FStream.size() > 1) {
        // Volumes that could not be opened end the set where they are.
        int usable = 0;
        // With four volumes of which the third did not open, usable stops at 2. The fourth is
        // dropped as well, because a gap would shift all data after it.
        while (usable < int(FStream.size()) && FStream[size_t(usable)] && FStream[size_t(usable)]->IsValid())
            ++usable;
        // Index 0 is the caller's stream and is deleted just when ownership was handed over.
        // Deletion comes before the resize, which would otherwise lose the pointers.
        for (int i = usable; i < int(FStream.size()); ++i)
            if (FOwnership == soOwned || i > 0)
                delete FStream[size_t(i)];
        FStream.resize(size_t(usable));
        FStreamName = FStreamName.mid(0, usable);
        FArcSize = 0;
        for (int i = 0; i < usable; ++i) {
            // These sizes are measured once and fix the layout of the logical file; Read and Seek
            // rely on them and do not ask the files again.
            FVolumeSizes.push_back(std::max<int64_t>(0, FStream[size_t(i)]->Size()));
            FArcSize += FVolumeSizes.back();
        }
        FMultivolume = usable > 1;
    } else {
        // Names found beside a set that did not open are forgotten.
        FStreamName = QStringList{name};
        FArcSize = stream ? std::max<int64_t>(0, stream->Size()) : 0;
    }
}

T7zStream::~T7zStream()
{
    const FILETIME ft{FdwLowDateTime, FdwHighDateTime};
    for (size_t i = 0; i < FStream.size(); ++i) {
        // Volumes past the first are always ours: we opened them.
        const bool owned = FOwnership == soOwned || i > 0;
        if (!owned)
            continue;
        THandleStream *s = FStream[i];
        // The time needs the descriptor and so is set before the delete closes it. The attributes
        // go by path afterwards; chmod leaves the last-write time alone, so the stamp survives. A
        // borrowed first stream was skipped above and gets neither.
        if (FApplyDateAndAttr && s && s->IsValid())
            SetHandleLastWriteTime(s->Handle(), ft);
        delete s;
        if (FApplyDateAndAttr && FAttrToApply != 0 && i < size_t(FStreamName.size()))
            ApplyArchiveAttributes(FStreamName[qsizetype(i)], FAttrToApply);
    }
    FStream.clear();
    FStreamName.clear();
    // Called after the owned files are closed, so the receiver can already reopen or move them.
    if (F7zStreamFreedCallback)
        F7zStreamFreedCallback(F7zStreamFreedSender);
    --g7zLiveObjects;
}

HRESULT T7zStream::QueryInterface(const GUID &iid, void **out)
{
    // Each interface is a separate base with its own address, so the pointer must be cast to the
    // exact interface before it passes through void**. IUnknown is answered with the IInStream
    // base each time, which keeps identity comparisons valid. The caller receives one reference
    // and must release it.
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInStream || iid == IID_ISequentialInStream)
        *out = static_cast<IInStream *>(this);
    else if (iid == IID_IOutStream || iid == IID_ISequentialOutStream)
        *out = static_cast<IOutStream *>(this);
    else if (iid == IID_IStreamGetSize)
        *out = static_cast<IStreamGetSize *>(this);
    else if (iid == IID_IOutStreamFinish)
        *out = static_cast<IOutStreamFinish *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

uint32_t T7zStream::AddRef()
{
    return ++FRefCount;
}

uint32_t T7zStream::Release()
{
    // The count is copied first, because FRefCount no longer exists once the object has deleted
    // itself.
    const uint32_t n = --FRefCount;
    if (n == 0)
        delete this;
    return n;
}

THandleStream *T7zStream::GetStream(int index) const
{
    return index >= 0 && index < int(FStream.size()) ? FStream[size_t(index)] : nullptr;
}

QString T7zStream::VolumeName(int index) const
{
    return index >= 0 && index < FStreamName.size() ? FStreamName[index] : QString();
}

int64_t T7zStream::VolumeSize(int index) const
{
    // FVolumeSizes is filled just for a set of volumes, so a plain single file answers 0 here.
    return index < int(FVolumeSizes.size()) ? FVolumeSizes[size_t(index)] : 0;
}

bool T7zStream::HasMultiVolume()
{
    // Just the first volume of a set starts a search; opening name.7z.002 directly is treated as a
    // single file.
    const QString suffix = QFileInfo(FArcName).suffix();
    if (suffix != QLatin1String("000") && suffix != QLatin1String("001"))
        return false;
    const QString base = FArcName.left(FArcName.size() - suffix.size());
    // The digit count of the first volume's extension is kept: .099 is
    // followed by .100, not .0100.
    const int width = int(suffix.size());
    for (int n = suffix.toInt() + 1;; ++n) {
        const QString candidate = base + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        // The first missing number ends the set: with .001, .002 and .004 present, .004 is not
        // taken.
        if (!NativePathExists(candidate))
            break;
        FStreamName << candidate;
    }
    if (FStreamName.size() <= 1)
        return false;
    // Opens each volume found, but the answer depends on the last one: if it is empty or cannot be
    // opened, the constructor falls back to the first file alone.
    return OpenVolume(int(FStreamName.size()));
}

bool T7zStream::OpenVolume(int count)
{
    if (count <= 0 || count > FStreamName.size())
        return false;
    // count is the number of volumes wanted, not an index. A file that fails to open still takes a
    // slot, as a placeholder with handle -1, so FStream stays in step with FStreamName.
    while (int(FStream.size()) < count) {
        const int i = int(FStream.size());
        THandleStream *s = THandleStream::OpenRead(FStreamName[i]);
        FStream.push_back(s ? s : new THandleStream(-1));
    }
    // A reference to the slot itself, so that a reopened stream replaces the placeholder in the
    // list. If reopening fails, a new placeholder goes in and the slot is not left null.
    THandleStream *&last = FStream[size_t(count - 1)];
    if (!last || !last->IsValid()) {
        delete last;
        last = THandleStream::OpenRead(FStreamName[count - 1]);
        if (!last) {
            last = new THandleStream(-1);
            return false;
        }
        last->Seek(0, 0);
    }
    return last->Size() > 0;
}

HRESULT T7zStream::Read(void *data, uint32_t size, uint32_t *processed)
{
    if (processed)
        *processed = 0;
    // No C++ exception may leave through the library's frames. E7zAbort becomes E_ABORT so that a
    // cancel stays distinct from an error, which becomes E_FAIL.
    try {
        if (size == 0)
            return S_OK;
        if (!FMultivolume) {
            THandleStream *s = FStream.empty() ? nullptr : FStream[0];
            // Seeks before each read, so the result depends on FArcPosition and not on where the
            // descriptor was left. At end of file the read gives 0 bytes with S_OK.
            if (!s || s->Seek(FArcPosition, 0) < 0)
                return E_FAIL;
            const int64_t n = s->Read(data, size);
            if (n < 0)
                return E_FAIL;
            FArcPosition += n;
            if (processed)
                *processed = uint32_t(n);
            return S_OK;
        }
        // Exactly at the end is a normal end of file, with 0 bytes and S_OK. Beyond it, which Seek
        // permits for a set, reading is an error.
        if (FArcPosition == FArcSize)
            return S_OK;
        if (FArcPosition > FArcSize)
            return E_FAIL;
        int vol = 0;
        int64_t before = 0;
        // With volumes of 100, 100 and 50 bytes and position 150, this stops at vol = 1 with
        // before = 100, so the offset is 50. The <= moves a position on a boundary to the next
        // volume and passes over empty ones.
        while (vol < int(FStream.size()) && before + VolumeSize(vol) <= FArcPosition)
            before += VolumeSize(vol++);
        if (vol >= int(FStream.size()))
            return E_FAIL;
        int64_t offset = FArcPosition - before;
        uint32_t done = 0;
        bool failed = false;
        while (done < size && vol < int(FStream.size())) {
            THandleStream *s = FStream[size_t(vol)];
            if (!s || !s->IsValid()) {
                if (!OpenVolume(vol + 1))
                    return done == 0 ? S_FALSE : S_OK;
                s = FStream[size_t(vol)];
            }
            // Limits the read to what is left in this volume. In the example, a request for 100
            // bytes takes 50 from the second volume, then 50 from the third at offset 0.
            const int64_t want = std::min<int64_t>(size - done, VolumeSize(vol) - offset);
            if (want > 0) {
                if (s->Seek(offset, 0) < 0) {
                    failed = true;
                    break;
                }
                const int64_t n = s->Read(static_cast<char *>(data) + done, want);
                if (n < 0) {
                    failed = true;
                    break;
                }
                done += uint32_t(n);
                if (n < want) // the volume shrank under us
                    break;
            }
            ++vol;
            offset = 0;
        }
        // Bytes read before a failure still count: position and processed both advance by done,
        // and the failure itself shows as S_FALSE.
        FArcPosition += done;
        if (processed)
            *processed = done;
        return failed ? S_FALSE : S_OK;
    } catch (const E7zAbort &) {
        return E_ABORT;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT T7zStream::Seek(int64_t offset, uint32_t origin, uint64_t *newPosition)
{
    try {
        if (FMultivolume) {
            // One logical stream over the whole set.
            int64_t base = origin == 0 ? 0 : origin == 1 ? FArcPosition : origin == 2 ? FArcSize : -1;
            // An unknown origin gave base = -1 and is told apart here from a position before the
            // start. For a set of 250 bytes, origin 2 with offset -50 gives 200, while -300 is
            // refused.
            if (base < 0 || base + offset < 0)
                return origin > 2 ? E_INVALIDARG : HRESULT(0x80070083u); // negative seek
            FArcPosition = base + offset;
        } else {
            if (FStream.empty() || !FStream[0])
                return E_FAIL;
            if (origin > 2)
                return E_INVALIDARG;
            // A relative seek is worked out from FArcPosition and sent as an absolute one, so a
            // descriptor moved by someone else does not distort it.
            int64_t target = offset;
            if (origin == 1)
                target += FArcPosition;
            const int64_t pos = FStream[0]->Seek(target, origin == 1 ? 0 : int(origin));
            // errno goes into the low 16 bits, so EINVAL (22) becomes 0x80070016, which
            // SystemMessageText can turn back into the system's text.
            if (pos < 0)
                return HRESULT(0x80070000u | uint32_t(errno & 0xFFFF));
            FArcPosition = pos;
        }
        if (newPosition)
            *newPosition = uint64_t(FArcPosition);
        return S_OK;
    } catch (const E7zAbort &) {
        return E_ABORT;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT T7zStream::Write(const void *data, uint32_t size, uint32_t *processed)
{
    if (processed)
        *processed = 0;
    try {
        if (FStream.empty() || !FStream[0])
            return E_FAIL;
        // Writes go to the first stream at the descriptor's own offset, which Seek has placed.
        // Afterwards the offset is read back, so that FArcPosition matches for the next read or
        // relative seek.
        const int64_t n = FStream[0]->Write(data, size);
        if (n < 0)
            return HRESULT(0x80070000u | uint32_t(errno & 0xFFFF));
        if (processed)
            *processed = uint32_t(n);
        FArcPosition = FStream[0]->Seek(0, 1);
        return S_OK;
    } catch (const E7zAbort &) {
        return E_ABORT;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT T7zStream::SetSize(uint64_t newSize)
{
    if (FStream.empty() || !FStream[0])
        return E_FAIL;
    return FStream[0]->SetSize(int64_t(newSize)) ? S_OK : HRESULT(0x80070000u | uint32_t(errno & 0xFFFF));
}

HRESULT T7zStream::GetSize(uint64_t *size)
{
    // The constructor stores 0 for a file that is empty or cannot be measured, so S_FALSE covers
    // both and the output is left untouched.
    if (FArcSize < 1)
        return S_FALSE;
    if (size)
        *size = uint64_t(FArcSize);
    return S_OK;
}

HRESULT T7zStream::OutStreamFinish()
{
    // Nothing is buffered in this class; Write has already passed the data to the descriptor.
    return S_OK;
}

// ---------------------------------------------------------------- volume names

bool GetFirstFileOfSpannedArchive(const QString &fileName, QString &firstVolume)
{
    const QFileInfo fi(fileName);
    const QString suffix = fi.suffix();
    if (suffix.isEmpty())
        return false;
    const QString ext = QLatin1Char('.') + suffix.toLower();
    // The dot counts, so .7z has length 3 and is turned away; the volume patterns below all need
    // at least three characters after the dot.
    if (ext.size() <= 3)
        return false;
    const QString base = fileName.left(fileName.size() - ext.size());
    // QChar::isDigit accepts digits of other scripts, so the upper bound '9' keeps the test to
    // ASCII.
    auto isDigits = [](const QString &s) {
        for (QChar c : s)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        return !s.isEmpty();
    };
    QString candidate;
    // In a split zip the .zip file is the last part, so both name.zip and name.z05 lead to
    // name.z01. In the branches below, name.r00 leads to name.rar and name.003 to name.001.
    if (ext == QLatin1String(".zip") || (ext.size() == 4 && ext.startsWith(QLatin1String(".z")) &&
                                         isDigits(ext.mid(2)) && ext != QLatin1String(".z01")))
        candidate = base + QStringLiteral(".z01");
    else if (ext.size() == 4 && ext.startsWith(QLatin1String(".r")) && isDigits(ext.mid(2)))
        candidate = base + QStringLiteral(".rar");
    else if (ext.size() == 4 && isDigits(ext.mid(1)) && ext != QLatin1String(".001"))
        candidate = base + QStringLiteral(".001");
    else if (ext == QLatin1String(".rar")) {
        // name.partNN.rar: the whole digit run becomes 1 at the same width
        // (part02 -> part01, part3 -> part1).
        const int at = int(fileName.indexOf(QLatin1String(".part"), 0, Qt::CaseInsensitive));
        if (at >= 0) {
            int end = at + 5;
            while (end < fileName.size() && fileName[end].isDigit() && fileName[end].unicode() <= '9')
                ++end;
            const int width = end - (at + 5);
            if (width > 0)
                candidate = fileName.left(at + 5) + QStringLiteral("%1").arg(1, width, 10, QLatin1Char('0')) +
                            fileName.mid(end);
        }
    }
    // A name that already is the first volume, such as name.part1.rar, yields itself and counts as
    // no match. firstVolume is written just on success.
    if (candidate.isEmpty() || candidate == fileName || !NativePathExists(candidate))
        return false;
    firstVolume = candidate;
    return true;
}

// ---------------------------------------------------------------- times

// ---------------------------------------------------------------- stamping

bool ApplyArchiveAttributes(const QString &path, uint32_t attributes)
{
    const QByteArray native = ToNativePath(path);
    struct stat st
    {
    };
    // chmod follows symbolic links and would change the target's mode, so a link is refused here.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    const mode_t mode = ArchiveAttributesMode(attributes, st.st_mode & 07777);
    if (mode == (st.st_mode & 07777))
        return true;
    return ::chmod(native.constData(), mode) == 0;
}

mode_t ArchiveAttributesMode(uint32_t attributes, mode_t mode)
{
    mode &= 07777;
    // The upper 16 bits hold a Unix mode. 0x81ED is octal 100755; the mask drops the file type and
    // leaves 0755. Setuid and setgid are removed, so 04755 also ends as 0755, but the sticky bit
    // stays.
    if (attributes & FILE_ATTRIBUTE_UNIX_EXTENSION)
        mode = mode_t((attributes >> 16) & 07777) & ~mode_t(S_ISUID | S_ISGID);
    // Must come after the Unix mode is taken, which would otherwise bring the write bits back:
    // 0644 ends as 0444.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    return mode;
}

mode_t DefaultNewFileMode()
{
    // umask(2) would change it for every thread while it is read back.
    mode_t mask = 022;
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The kernel prints this value in octal. A mask of 0077 gives new files 0600; if
                // the file or the line cannot be read, the default 022 gives 0644.
                mask = mode_t(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

namespace {

// The access time left alone, the last-write time set.
void LastWriteTimes(const FILETIME &fileTime, struct timespec times[2])
{
    int64_t sec;
    uint32_t nsec;
    FileTimeToUnixTime(fileTime, sec, nsec);
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(sec);
    times[1].tv_nsec = long(nsec);
}

} // namespace

bool SetHandleLastWriteTime(int fd, const FILETIME &fileTime)
{
    struct timespec times[2];
    LastWriteTimes(fileTime, times);
    // Needs an open descriptor, so T7zStream's destructor calls it before closing the file.
    return ::futimens(fd, times) == 0;
}

bool SetFileLastWriteTime(const QString &path, const FILETIME &fileTime)
{
    struct timespec times[2];
    LastWriteTimes(fileTime, times);
    // With AT_SYMLINK_NOFOLLOW a symbolic link gets the time itself and its target is left alone.
    return ::utimensat(AT_FDCWD, ToNativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
