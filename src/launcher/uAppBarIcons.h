// The launcher items' icons: where an item's icon comes from (an icon file,
// a desktop entry's Icon=, a folder's .directory, its MIME type, the generic
// program icon), and the cache that keeps every item's small and large image
// as .ico files below the per-user data folder, named by a key made of the
// item's path and icon location.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <cstdint>

struct TRecAppBar;

// The location of items that have no icon of their own; it never uses the cache.
extern const QString AppBarGenericIconName; // "application-x-executable"

// The cache key of an item: upper-case hexadecimal MD5 of Path followed by
// IconFilePath as UTF-16LE; empty when both are empty.
QString GetMD5_Unicode(const TRecAppBar &RecApp);
// The two cache folders, with a trailing "/".
QString AppBarIconsSmallFolder();
QString AppBarIconsLargeFolder();
// The side of a small icon (the large one is twice that).
int AppBarSmallIconSide();
// Writes one image as an icon file of side sqSize; false when the image is
// null or the write failed.
bool SaveIcon(const QString &DestPath, const QImage &Icon, int sqSize);
// Image 0 of the bar's lists.
QIcon AppBarFallbackIcon();

// The icon location of a path: the file itself for icon files, a desktop
// entry's Icon=, a folder's .directory Icon= (else folderIconPath), the MIME
// type's icon names, else AppBarGenericIconName. IconPath is a file path or a
// theme icon name, never empty.
void ResolveIconLocation(const QString &path, const QString &folderIconPath, QString &IconPath, int32_t &IconIndex);
// The images of a location at the small and the large side: image IconIndex
// of an icon file (an .ico holds several), or the theme's icon of that name.
// Null images when there is none.
void RenderIconLocation(const QString &IconPath, int32_t IconIndex, QImage &SmallIcon, QImage &LargeIcon);
// How many images an icon file holds (1 for a theme icon or a one-image file, 0 when none).
int IconLocationImageCount(const QString &IconPath);
