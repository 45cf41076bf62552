#include "foundation/TLCommons.h"

#include "platform/nativefs/TLFindData.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLPathMatch.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include <limits>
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
    // Queued to the creating thread, which owns this object.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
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
    std::lock_guard done(FDoneLock);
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
