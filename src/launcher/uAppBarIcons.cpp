/*
 * Turns an item's target into a small and a large icon and keeps those images in two cache folders
 * on disk. ResolveIconLocation picks a location, which is an absolute icon file or a theme icon
 * name, and RenderIconLocation draws it at both sizes. TAppBar::LoadIconFromDiskAndApply drives
 * the rest: it fills the cache through ExtractAndSaveIcon when a file is absent, reads it back or
 * draws directly, then appends to the bar's two image lists. Those lists grow in step, so one
 * index serves both. A null image means "no icon" throughout.
 */
#include "launcher/uAppBarIcons.h"

#include "launcher/uAppBar.h"

#include "foundation/libTLPIDLFcts.h"
#include "hash/DECHashMD.h"
#include "hash/DECUtil.h"
#include "imaging/TLIconTheme.h"
#include "platform/lang/TLLanguage.h"
#include "platform/xdg/TLXdg.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QStyle>

const QString AppBarGenericIconName = QStringLiteral("application-x-executable");

namespace {

// Files that are icons themselves.
bool IsIconContainer(const QString &path)
{
    // Only the text after the last dot counts, in either case: "logo.v2.PNG" is an icon file.
    static const QStringList exts = {QStringLiteral("ico"),  QStringLiteral("png"), QStringLiteral("svg"),
                                     QStringLiteral("svgz"), QStringLiteral("xpm"), QStringLiteral("cur")};
    return exts.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

// The image of an icon at a side, centred on a transparent square.
QImage Square(const QImage &image, int side)
{
    // Null in, null out, so callers can test the result for "no icon" instead of getting a
    // transparent square.
    if (image.isNull())
        return {};
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // The aspect ratio is kept and the rest stays transparent: a 32x16 image at side 16 is scaled
    // to 16x8 and drawn at y = (16 - 8) / 2 = 4.
    const QImage scaled = image.size() == QSize(side, side)
                              ? image
                              : image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    return out;
}

// Image index of an icon file at a side: the one of that size when the file
// holds several, else image `index`.
QImage ReadFileImage(const QString &path, int32_t index, int side)
{
    QImageReader reader(path);
    // The size has to be set before the read, so that a vector image is drawn at the wanted side
    // instead of being scaled from its default size.
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && reader.format() == "svg")
        reader.setScaledSize(QSize(side, side));
    const int count = reader.imageCount();
    // An index outside the file, such as the -1 a new item starts with, leaves the reader on the
    // first image.
    if (count > 1 && index >= 0 && index < count)
        reader.jumpToImage(index);
    return Square(reader.read(), side);
}

// A theme icon at a side: the program's own theme lookup (the desktop's
// theme, else Adwaita, then hicolor), else what Qt's theme engine has.
QImage ThemeImage(const QString &name, int side)
{
    const QString file = IconThemeLookup(name, side);
    if (!file.isEmpty()) {
        // A file that is found but does not render is no final answer; Qt's theme engine is still
        // asked below.
        const QImage img = RenderIconFile(file, side);
        if (!img.isNull())
            return Square(img, side);
    }
    const QIcon icon = QIcon::fromTheme(name);
    return icon.isNull() ? QImage() : Square(icon.pixmap(side, side).toImage(), side);
}

// Tests only that a name can be found, without drawing it. The 32 is just the side handed to the
// lookup, not the size later shown.
bool HasThemeIcon(const QString &name)
{
    return !IconThemeLookup(name, 32).isEmpty() || QIcon::hasThemeIcon(name);
}

} // namespace

// Gives the base name of an item's cache files, identical in both folders. IconFilePath is part of
// the hashed text, so changing it moves the item to another cache entry; expand its variables
// before calling. An item with neither path nor icon location gets an empty key, which callers
// take as "no cache".
QString GetMD5_Unicode(const TRecAppBar &RecApp)
{
    const QString text = RecApp.Path + RecApp.IconFilePath;
    if (text.isEmpty())
        return {};
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Low byte first whatever the machine's byte order, so the key stays the same everywhere:
        // "A" gives the bytes 41 00.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    THash_MD5 md5;
    return QString::fromLatin1(md5.CalcBytes(bytes).toHex().toUpper());
}

QString AppBarIconsSmallFolder()
{
    // TLAppDataPath must end in a slash, because the rest is joined on directly. The result ends
    // in one too, and callers append the file name as it is.
    return TrovelanderSetting::TLAppDataPath + QStringLiteral("Resources/AppBarIcons/Small/");
}

QString AppBarIconsLargeFolder()
{
    return TrovelanderSetting::TLAppDataPath + QStringLiteral("Resources/AppBarIcons/Large/");
}

int AppBarSmallIconSide()
{
    // Without an application or style there is nothing to measure, hence the fixed 16. Large icons
    // are twice this side wherever they are made.
    if (qApp && QApplication::style())
        return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    return 16;
}

bool SaveIcon(const QString &DestPath, const QImage &Icon, int sqSize)
{
    if (Icon.isNull())
        return false;
    // Through a temporary of its own beside the final name: a half-written
    // icon never carries that name, and two programs caching the same item
    // at once do not write into one file.
    QSaveFile out(DestPath); // writer: our own icon cache; an unreadable entry is drawn from its location
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&out, "ico");
    if (!writer.write(Square(Icon, sqSize))) {
        // Drops the temporary, so an icon already stored under the final name stays as it was.
        out.cancelWriting();
        return false;
    }
    // The final name appears or is replaced only here, so this result decides whether the icon was
    // stored.
    return out.commit();
}

QIcon AppBarFallbackIcon()
{
    QIcon icon;
    // Holds both sides, for instance 16 and 32, so that either toolbar size finds a matching
    // image. The style's file icon steps in only when neither could be drawn.
    for (int side : {AppBarSmallIconSide(), 2 * AppBarSmallIconSide()}) {
        const QImage img = ThemeImage(AppBarGenericIconName, side);
        if (!img.isNull())
            icon.addPixmap(QPixmap::fromImage(img));
    }
    if (icon.isNull() && qApp && QApplication::style())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

void ResolveIconLocation(const QString &path, const QString &folderIconPath, QString &IconPath, int32_t &IconIndex)
{
    // Cleared first, so no earlier location survives into the tests for an empty one below. For
    // the same reason the caller must not pass one string as both path and IconPath.
    IconPath.clear();
    IconIndex = 0;
    const QFileInfo fi(path);
    if (fi.isFile() && IsIconContainer(path)) {
        IconPath = fi.absoluteFilePath();
        return;
    }
    if (fi.isFile() && fi.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        // An unreadable entry or one without an icon leaves IconPath empty, and the file then goes
        // on to the MIME type step.
        TXdgDesktopEntry entry;
        if (XdgReadDesktopEntry(path, entry))
            IconPath = entry.Icon.trimmed();
    } else if (fi.isDir()) {
        // The folder's own setting wins over folderIconPath. With "cover.png" set and that file
        // present in the folder, the result is its absolute path; a name without a dot, such as
        // "folder-music", stays a theme name.
        const QString directory = fi.absoluteFilePath() + QStringLiteral("/.directory");
        if (QFileInfo(directory).isFile())
            IconPath = XdgReadKeyFileGroup(directory, QStringLiteral("Desktop Entry")).value(QStringLiteral("Icon"));
        if (IconPath.isEmpty())
            IconPath = folderIconPath;
        // A relative icon file of a folder lives in the folder.
        if (!IconPath.isEmpty() && !QDir::isAbsolutePath(IconPath) && IconPath.contains(QLatin1Char('.')) &&
            QFileInfo(fi.absoluteFilePath() + QLatin1Char('/') + IconPath).isFile())
            IconPath = fi.absoluteFilePath() + QLatin1Char('/') + IconPath;
    }
    if (IconPath.isEmpty() && fi.isFile()) {
        // The specific name is tried before the generic one, and only a name that some theme has
        // is taken; otherwise the generic program icon below is used.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(fi);
        for (const QString &name : {mime.iconName(), mime.genericIconName()})
            if (!name.isEmpty() && HasThemeIcon(name)) {
                IconPath = name;
                break;
            }
    }
    if (IconPath.isEmpty())
        IconPath = AppBarGenericIconName;
}

void RenderIconLocation(const QString &IconPath, int32_t IconIndex, QImage &SmallIcon, QImage &LargeIcon)
{
    const int side = AppBarSmallIconSide();
    SmallIcon = QImage();
    LargeIcon = QImage();
    if (IconPath.isEmpty())
        return;
    // An absolute path is only ever read as a file; if it is gone, both images stay null and no
    // theme is asked. IconIndex matters for files alone.
    if (QDir::isAbsolutePath(IconPath)) {
        if (!QFileInfo(IconPath).isFile())
            return;
        SmallIcon = ReadFileImage(IconPath, IconIndex, side);
        LargeIcon = ReadFileImage(IconPath, IconIndex, side * 2);
        return;
    }
    SmallIcon = ThemeImage(IconPath, side);
    LargeIcon = SmallIcon.isNull() ? QImage() : ThemeImage(IconPath, side * 2);
}

int IconLocationImageCount(const QString &IconPath)
{
    if (IconPath.isEmpty())
        return 0;
    if (!QDir::isAbsolutePath(IconPath))
        return HasThemeIcon(IconPath) ? 1 : 0;
    QImageReader reader(IconPath);
    if (!reader.canRead())
        return 0;
    // imageCount() may answer 0 or -1 for a readable file whose format does not count its images;
    // that still means one image.
    return qMax(1, reader.imageCount());
}

// ---- The model's icon operations ---------------------------------------------------

void TAppBar::CreateIcon(PCItemIDList FullPidl, const TShellFolderPtr &ShellFolder, QString &IconPath,
                         int32_t &IconIndex, QImage &SmallIcon, QImage &LargeIcon)
{
    if (FFolderIconPath.isEmpty())
        FFolderIconPath = QStringLiteral("folder");
    QString path;
    // The parent folder is asked for the name of the last element first; the absolute list serves
    // when that gives nothing.
    if (ShellFolder && FullPidl)
        path = GetDisplayName(ShellFolder, ILFindLastID(FullPidl), SHGDN_FORPARSING);
    if (path.isEmpty())
        path = GetPathNameFromAbsoluteID(FullPidl);
    ResolveIconLocation(path, FFolderIconPath, IconPath, IconIndex);
    // If the generic icon replaces the images below, IconPath still keeps the location that was
    // resolved, not the generic name.
    RenderIconLocation(IconPath, IconIndex, SmallIcon, LargeIcon);
    // A location the theme lacks shows the generic program icon.
    if (SmallIcon.isNull())
        RenderIconLocation(AppBarGenericIconName, 0, SmallIcon, LargeIcon);
}

void TAppBar::ExtractAndSaveIcon(PRecAppBar PRecApp, QImage HSMIcon, QImage HLGIcon)
{
    if (!PRecApp)
        return;
    const bool ok = QDir().mkpath(AppBarIconsSmallFolder()) && QDir().mkpath(AppBarIconsLargeFolder());
    if (!ok) {
        MessageBoxWithTitle(
            TLText("TLIniErrWriteCaption").replace(QStringLiteral("%s"), TrovelanderSetting::TLAppDataPath),
            TLText("TLIniErrWriteTitle"), MessageBoxButtons(MB_OK), MessageBoxIcon(MB_ICONERROR));
        return;
    }
    // Resolving anew overwrites both the item's IconFilePath and its SysIconID, so it happens only
    // when the caller brought no image at all.
    if (HSMIcon.isNull() && HLGIcon.isNull()) {
        PRecApp->IconFilePath.clear();
        CreateIcon(PRecApp->FullPidl, PRecApp->ShellFolder, PRecApp->IconFilePath, PRecApp->SysIconID, HSMIcon,
                   HLGIcon);
    }
    if (HSMIcon.isNull())
        return;
    // Must come before the key is made: "$HOME/a.png" and its expanded form hash differently, and
    // LoadIconFromDiskAndApply looks the files up by the expanded one.
    PRecApp->IconFilePath = AppBarExpandEnvironment(PRecApp->IconFilePath);
    const QString key = GetMD5_Unicode(*PRecApp);
    if (key.isEmpty())
        return;
    const int side = AppBarSmallIconSide();
    SaveIcon(AppBarIconsSmallFolder() + key + QStringLiteral(".ico"), HSMIcon, side);
    if (!HLGIcon.isNull())
        SaveIcon(AppBarIconsLargeFolder() + key + QStringLiteral(".ico"), HLGIcon, side * 2);
}

bool TAppBar::LoadIconFromDiskAndApply(PRecAppBar PRecApp)
{
    if (!PRecApp)
        return false;
    // Stays -1 on every path that returns false, so a failed load never leaves an old index
    // behind.
    PRecApp->LocalIconID = -1;
    PRecApp->IconFilePath = AppBarExpandEnvironment(PRecApp->IconFilePath);
    const QString key = GetMD5_Unicode(*PRecApp);
    const QString small = key.isEmpty() ? QString() : AppBarIconsSmallFolder() + key + QStringLiteral(".ico");
    const QString large = key.isEmpty() ? QString() : AppBarIconsLargeFolder() + key + QStringLiteral(".ico");
    if (!key.isEmpty() && (!QFileInfo::exists(small) || !QFileInfo::exists(large))) {
        // A location the item already has (one the user chose in the editor)
        // fills the cache; only an item without one is resolved anew.
        QImage s, l;
        // If nothing can be drawn here, ExtractAndSaveIcon resolves the location anew. Should that
        // change IconFilePath, the files get a new key while small and large still hold the old
        // names, and this call draws from the location further down.
        RenderIconLocation(PRecApp->IconFilePath, PRecApp->SysIconID, s, l);
        ExtractAndSaveIcon(PRecApp, s, l);
    }
    // The generic location never uses the cache: such an item shows what the
    // namespace shows for it.
    const bool generic = PRecApp->IconFilePath == AppBarGenericIconName && PRecApp->SysIconID == 0;
    if (!key.isEmpty() && !generic && QFileInfo::exists(small) && QFileInfo::exists(large)) {
        const QImage s(small), l(large);
        // A cached small icon that cannot be read falls through to drawing from the location; an
        // unreadable large one is replaced by the small.
        if (!s.isNull()) {
            FImageList << QIcon(QPixmap::fromImage(s));
            FImageListLarge << QIcon(QPixmap::fromImage(l.isNull() ? s : l));
            // With only the fallback image at index 0, the first item loaded gets 1.
            PRecApp->LocalIconID = int32_t(FImageList.size() - 1);
            return true;
        }
    }
    const QString &loc = PRecApp->IconFilePath;
    QImage s, l;
    if (!loc.isEmpty() && loc != QLatin1String("*") && loc != QLatin1String("%1") && !generic)
        RenderIconLocation(loc, PRecApp->SysIconID, s, l);
    // The location goes into locals, so the item keeps its own IconFilePath and SysIconID and only
    // borrows the images.
    if (s.isNull() && PRecApp->FullPidl) {
        QString where;
        int32_t index = 0;
        CreateIcon(PRecApp->FullPidl, PRecApp->ShellFolder, where, index, s, l);
    }
    if (s.isNull())
        return false;
    FImageList << QIcon(QPixmap::fromImage(s));
    FImageListLarge << QIcon(QPixmap::fromImage(l.isNull() ? s : l));
    PRecApp->LocalIconID = int32_t(FImageList.size() - 1);
    return true;
}

int TAppBar::AppendImages(const QImage &small, const QImage &large)
{
    // The small image is scaled but not padded to a square: a 64x32 original at side 16 becomes
    // 16x8.
    const QImage s = small.isNull() ? large.scaled(AppBarSmallIconSide(), AppBarSmallIconSide(), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation)
                                    : small;
    FImageList << QIcon(QPixmap::fromImage(s));
    // Both lists take an entry on every call, even for null images; skipping one would shift all
    // later indexes apart.
    FImageListLarge << QIcon(QPixmap::fromImage(large.isNull() ? s : large));
    return int(FImageList.size() - 1);
}
