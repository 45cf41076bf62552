#include "foundation/TLCommons.h"
#include "foundation/uUiThreadPost.h"

#include "platform/nativefs/TLFindData.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLPathMatch.h"

#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringDecoder>
#include <QStringList>
#include <QWidget>

#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

bool TLCanFocus(QWidget *control)
{
    if (!control)
        return false;
    QWidget *form = control->window();
    // isEnabled() already counts disabled ancestors; isVisibleTo(form) asks
    // whether the control would show with its window, so a hidden window is
    // judged on its own below.
    if (!control->isEnabled() || control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(form))
        return false;
    return form->isEnabled() && form->isVisible();
}

int GetAppCommandLParam(intptr_t lParam)
{
    // Bits 28..31 say which device sent the command; they are not part of it.
    return int((uintptr_t(lParam) >> 16) & 0xFFF);
}

int AppCommandFromKeyEvent(const QKeyEvent *event)
{
    if (!event || event->type() != QEvent::KeyPress)
        return 0;
    switch (event->key()) {
    case Qt::Key_Back:
        return APPCOMMAND_BROWSER_BACKWARD;
    case Qt::Key_Forward:
        return APPCOMMAND_BROWSER_FORWARD;
    case Qt::Key_Refresh:
        return APPCOMMAND_BROWSER_REFRESH;
    case Qt::Key_HomePage:
        return APPCOMMAND_BROWSER_HOME;
    case Qt::Key_VolumeMute:
        return APPCOMMAND_VOLUME_MUTE;
    case Qt::Key_VolumeDown:
        return APPCOMMAND_VOLUME_DOWN;
    case Qt::Key_VolumeUp:
        return APPCOMMAND_VOLUME_UP;
    case Qt::Key_MediaNext:
        return APPCOMMAND_MEDIA_NEXTTRACK;
    case Qt::Key_MediaPrevious:
        return APPCOMMAND_MEDIA_PREVIOUSTRACK;
    case Qt::Key_MediaStop:
        return APPCOMMAND_MEDIA_STOP;
    // X11 keyboards send their play/pause key as "play" (XF86AudioPlay); it
    // toggles, like the play/pause key everywhere else.
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        return APPCOMMAND_MEDIA_PLAY_PAUSE;
    case Qt::Key_MediaPause:
        return APPCOMMAND_MEDIA_PAUSE;
    default:
        return 0;
    }
}

int AppCommandFromMouseEvent(const QMouseEvent *event)
{
    // The command comes when the button is let go, so a press and its
    // release give one command, not two.
    if (!event || event->type() != QEvent::MouseButtonRelease)
        return 0;
    switch (event->button()) {
    case Qt::BackButton:
        return APPCOMMAND_BROWSER_BACKWARD;
    case Qt::ForwardButton:
        return APPCOMMAND_BROWSER_FORWARD;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// TDeleteOldFilesThread

TDeleteOldFilesThread::TDeleteOldFilesThread(const QString &rootFolder, const QString &extension, int32_t ageInDays,
                                             bool recursive, bool createSuspended)
    : FRootFolder(rootFolder), FExtension(extension.toLower()), FAgeInDays(ageInDays), FRecursive(recursive)
{
    // An empty root stays empty: "/" would make the whole system the cache.
    if (!FRootFolder.isEmpty() && !FRootFolder.endsWith(u'/'))
        FRootFolder += u'/';
    if (!FExtension.startsWith(u'.'))
        FExtension.prepend(u'.');
    if (!createSuspended)
        start(QThread::LowestPriority);
}

void TDeleteOldFilesThread::run()
{
    // Qt's thread priorities have no effect under Linux's normal scheduler;
    // the thread's own niceness does (it is per thread on Linux).
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
    // Only an absolute root: a relative one would depend on the current folder.
    if (FRootFolder.startsWith(u'/') && NativeDirectoryExists(FRootFolder))
        ProcessFolder(FRootFolder);
    {
        std::lock_guard done(FDoneLock);
    }
    // Not QThread::finished: Qt emits it from this thread while it still
    // works on the object, so a delete it triggers can run under its feet.
    // The user-interface thread joins the thread first, then frees it.
    PostToUiThread([this] {
        wait();
        delete this;
    });
}

TDeleteOldFilesThread::~TDeleteOldFilesThread()
{
    std::lock_guard done(FDoneLock);
}

void TDeleteOldFilesThread::ProcessFolder(const QString &folder)
{
    if (isInterruptionRequested())
        return;

    constexpr int64_t kTicksPerDay = 24LL * 60 * 60 * 10000000;
    const int64_t now = int64_t(FileTimeToUInt64(QDateTimeToFileTime(QDateTime::currentDateTimeUtc())));
    const int64_t days = FAgeInDays;
    int64_t limit; // files written before this FILETIME go
    if (days >= 0)
        limit = days > now / kTicksPerDay ? 0 : now - days * kTicksPerDay;
    else
        limit = -days > (std::numeric_limits<int64_t>::max() - now) / kTicksPerDay ? std::numeric_limits<int64_t>::max()
                                                                                   : now - days * kTicksPerDay;

    const QString mask = u'*' + FExtension;
    QStringList oldFiles;
    QStringList subFolders;
    {
        TNativeDirReader reader(folder);
        WIN32_FIND_DATAW fd;
        while (reader.Next(fd)) {
            // A link may lead anywhere, also out of this tree: links to
            // folders are not entered and links to files are not judged by
            // their target's age.
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            if (fd.IsDirectory()) {
                if (FRecursive)
                    subFolders << fd.cFileName;
                continue;
            }
            if (S_ISREG(fd.Mode) && MatchesMask(fd.cFileName, mask) &&
                int64_t(FileTimeToUInt64(fd.ftLastWriteTime)) < limit)
                oldFiles << fd.cFileName;
        }
    } // the folder is closed before going deeper, so depth costs no descriptors

    for (const QString &name : std::as_const(oldFiles)) {
        if (isInterruptionRequested())
            return;
        NativeDeleteFile(folder + name); // a file that cannot go stays; the next run tries again
    }
    for (const QString &name : std::as_const(subFolders))
        ProcessFolder(folder + name + u'/');
}

// ---------------------------------------------------------------------------
// Character set of text files

namespace {

// windows-1252 from 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString AnsiToUnicode(const QByteArray &bytes)
{
    QString result(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return result;
}

QString TEncoding::GetString(const QByteArray &bytes) const
{
    switch (FKind) {
    case ekUTF8:
        return QString::fromUtf8(bytes);
    case ekUnicode:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(bytes);
    case ekBigEndianUnicode:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless).decode(bytes);
    case ekAnsi:
        break;
    }
    return AnsiToUnicode(bytes);
}

bool IsValidUTF8(QIODevice *stream)
{
    if (!stream)
        return false;
    constexpr qint64 kBlockSize = 32768;
    constexpr qint64 kScanLimit = 1048576;
    QByteArray block(kBlockSize, Qt::Uninitialized);
    bool sawMultiByte = false;
    bool valid = true;
    int pending = 0; // continuation bytes still owed by a sequence begun in an earlier block
    stream->seek(0);
    for (;;) {
        const qint64 got = stream->read(block.data(), kBlockSize);
        const qint64 count = got < 0 ? 0 : got;
        for (qint64 i = 0; i < count && valid; ++i) {
            const unsigned char b = static_cast<unsigned char>(block[i]);
            if (pending > 0) {
                if ((b & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                if (--pending == 0)
                    sawMultiByte = true;
                continue;
            }
            if (b < 0x80)
                continue;
            if ((b & 0xE0) == 0xC0)
                pending = 1;
            else if ((b & 0xF0) == 0xE0)
                pending = 2;
            else if ((b & 0xF8) == 0xF0)
                pending = 3;
            else
                valid = false;
        }
        if (!valid)
            break;
        if (count < kBlockSize) {
            // The data ended inside a sequence: it was cut, not UTF-8.
            valid = pending == 0;
            break;
        }
        // A sequence cut by the scan limit is not held against the text.
        if (stream->pos() >= kScanLimit)
            break;
    }
    stream->seek(0);
    return valid && sawMultiByte;
}

TEncoding AutoDetectCharacterSet(QIODevice *stream)
{
    if (!stream)
        return TEncoding::ANSI();
    const qint64 start = stream->pos();
    const qint64 left = stream->size() - start;
    if (left >= 2) {
        const QByteArray mark = stream->read(2);
        if (mark == QByteArray("\xFF\xFE", 2))
            return TEncoding::Unicode();
        if (mark == QByteArray("\xFE\xFF", 2))
            return TEncoding::BigEndianUnicode();
        stream->seek(start);
    }
    if (left >= 3) {
        if (stream->read(3) == QByteArray("\xEF\xBB\xBF", 3))
            return TEncoding::UTF8();
        stream->seek(start);
    }
    if (IsValidUTF8(stream))
        return TEncoding::UTF8();
    return TEncoding::ANSI();
}

TEncoding AutoDetectCharacterSet(const QString &fileName)
{
    const std::unique_ptr<QFile> file = NativeOpenFile(fileName, QIODevice::ReadOnly);
    if (!file)
        return TEncoding::ANSI();
    return AutoDetectCharacterSet(file.get());
}
