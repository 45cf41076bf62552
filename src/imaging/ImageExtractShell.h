// "The shell's" thumbnails on a freedesktop desktop: the shared thumbnail
// cache ($XDG_CACHE_HOME/thumbnails, checked by URI and modification time)
// and the installed thumbnailers (/usr/share/thumbnailers), which are run on
// the file with an argument list (never a shell), a time-out and a size cap.
// With AllowIcon the file's icon at the box size stands in for a thumbnail.
#pragma once

#include "foundation/ImageExtract.h"
#include "platform/shellns/TLShellFolder.h"

#include <QImage>
#include <QString>

// Fills thumb (box = thumb.Width x thumb.Height); true on success.
bool ExtractImage(const TShellFolderPtr &folder, PCItemIDList relative, TThumbRequestFormats &thumb,
                  uint32_t flags = 0);
bool ExtractImage(const QString &fileName, TThumbRequestFormats &thumb, uint32_t flags = 0);
// The shell alone.
bool ExtractThumb(const TShellFolderPtr &folder, PCItemIDList relative, TThumbRequestFormats &thumb);

// The shared cache folder, $XDG_CACHE_HOME/thumbnails (no trailing slash).
QString ThumbnailCacheFolder();
// The URI a cache entry is keyed by: "file://" and the path's bytes
// percent-encoded the way GLib does it, so entries made by other programs
// of the desktop are found and ours are found by them.
QByteArray ThumbnailUriForPath(const QString &absolutePath);
// <cache folder>/<flavour>/<md5 of the URI>.png; flavour "normal", "large",
// "x-large" or "xx-large".
QString ThumbnailCachePath(const QString &absolutePath, const QString &flavour);

// The installed thumbnailer (its ".thumbnailer" entry file) that serves the
// file's type or a type it derives from; empty when none does.
QString InstalledThumbnailerFor(const QString &path);
// The picture the file's installed thumbnailers make at the given size,
// trying them from the most specific type on until one succeeds; each is
// killed, with all it started, after timeoutMs. Null when none succeeds.
QImage InstalledThumbnailerPicture(const QString &path, int size, int timeoutMs);

// Tests: the time an installed thumbnailer may run before it is killed
// (milliseconds; 0 or less restores the default of 10 s).
void SetThumbnailerTimeoutForTest(int ms);
