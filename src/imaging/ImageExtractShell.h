// "The shell's" thumbnails on a freedesktop desktop: the shared thumbnail
// cache ($XDG_CACHE_HOME/thumbnails, checked by URI and modification time)
// and the installed thumbnailers (/usr/share/thumbnailers), which are run on
// the file with an argument list (never a shell), a time-out and a size cap.
// With AllowIcon the file's icon at the box size stands in for a thumbnail.
#pragma once

#include "foundation/ImageExtract.h"
#include "platform/shellns/TLShellFolder.h"

#include <QString>

// Fills thumb (box = thumb.Width x thumb.Height); true on success.
bool ExtractImage(const TShellFolderPtr &folder, PCItemIDList relative, TThumbRequestFormats &thumb,
                  uint32_t flags = 0);
bool ExtractImage(const QString &fileName, TThumbRequestFormats &thumb, uint32_t flags = 0);
// The shell alone.
bool ExtractThumb(const TShellFolderPtr &folder, PCItemIDList relative, TThumbRequestFormats &thumb);
