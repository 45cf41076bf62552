/* The binary interface of a thumbnail plug-in: a shared object in the
 * program's "Plugins" folder exporting these four C functions. Booleans are
 * one byte (0 false, anything else true). Plain C, so plug-ins can be built
 * with any compiler. */
#ifndef TLX_PLUGIN_ABI_H
#define TLX_PLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The picture a plug-in draws into: width x height pixels, 32-bit 0xAARRGGBB
 * words (blue first in memory on little-endian machines), rows `stride` bytes
 * apart. The host makes a new one of the thumbnail box's size for each call,
 * filled opaque white; whatever the plug-in draws there is the thumbnail. */
typedef struct TLXPixmap
{
    int32_t width;
    int32_t height;
    int32_t stride;
    uint32_t *pixels;
} TLXPixmap;

/* True: the library is a thumbnail plug-in of this program. */
typedef uint8_t (*TLXIsPluginForTLFn)(void);
/* Stores in *slot (nil on entry) the address of the plug-in's name, a
 * constant zero-terminated UTF-16 text that lives as long as the library;
 * the host copies it (at most 1024 characters) and never frees it. A string
 * the plug-in allocated cannot be handed over: host and plug-in need not
 * share an allocator or even a compiler, so only constant texts cross. A
 * slot left nil is an empty name. */
typedef void (*TLXPluginNameFn)(const uint16_t **slot);
/* True: the plug-in makes thumbnails now. Asked before every thumbnail. */
typedef uint8_t (*TLXDoYouGiveViewForThumbnailFn)(void);
/* Draws the thumbnail of the file (full path, zero-terminated UTF-16) into
 * target; true when it drew. The host makes no two calls into one plug-in at
 * the same time, but calls may come from different threads. Nothing may be
 * thrown across this boundary. */
typedef uint8_t (*TLXViewForThumbnailFn)(const uint16_t *path, TLXPixmap *target);

#ifdef __cplusplus
}
#endif

#endif
