/* A thumbnail plug-in for the host's tests, built several times with
 * different switches:
 *   TLX_COLOR 0xAARRGGBB  the colour it paints the whole target with
 *   TLX_NOT_PLUGIN        IsPluginForTL answers false
 *   TLX_NO_NAME           no PluginName export
 *   TLX_NOT_NOW           DoYouGiveViewForThumbnail answers false
 *   TLX_SLOW              each ViewForThumbnail lingers, so overlapping calls
 *                         would show in tlx_max_inside
 *   TLX_NAME_RED/_BLUE/_SLOW  which name PluginName gives
 * Every build counts its ViewForThumbnail calls in tlx_calls and remembers
 * the last path it was given in tlx_last_path. */
#define _POSIX_C_SOURCE 200809L

#include "imaging/TLXPluginABI.h"

#include <stdatomic.h>
#include <time.h>

#define TLX_EXPORT __attribute__((visibility("default")))

#ifndef TLX_COLOR
#define TLX_COLOR 0xFF0000FFu
#endif
/* Kept here rather than on the command line: a build tool's quoting is no
 * place for a non-ASCII name. */
#if defined(TLX_NAME_RED)
#define TLX_NAME u"Rot\u2013Maler"
#elif defined(TLX_NAME_BLUE)
#define TLX_NAME u"Blue"
#elif defined(TLX_NAME_SLOW)
#define TLX_NAME u"Slow"
#else
#define TLX_NAME u"Fixture"
#endif

TLX_EXPORT atomic_int tlx_calls;
TLX_EXPORT atomic_int tlx_max_inside;
TLX_EXPORT uint16_t tlx_last_path[4096];

static atomic_int inside;

TLX_EXPORT uint8_t IsPluginForTL(void)
{
#ifdef TLX_NOT_PLUGIN
    return 0;
#else
    return 1;
#endif
}

#ifndef TLX_NO_NAME
static const uint16_t name[] = TLX_NAME;

TLX_EXPORT void PluginName(const uint16_t **slot)
{
    *slot = name;
}
#endif

TLX_EXPORT uint8_t DoYouGiveViewForThumbnail(void)
{
#ifdef TLX_NOT_NOW
    return 0;
#else
    return 1;
#endif
}

TLX_EXPORT uint8_t ViewForThumbnail(const uint16_t *path, TLXPixmap *target)
{
    int now = atomic_fetch_add(&inside, 1) + 1;
    int seen = atomic_load(&tlx_max_inside);
    while (now > seen && !atomic_compare_exchange_weak(&tlx_max_inside, &seen, now)) {
    }
    atomic_fetch_add(&tlx_calls, 1);

    size_t n = 0;
    while (path[n] != 0 && n + 1 < sizeof tlx_last_path / sizeof tlx_last_path[0]) {
        tlx_last_path[n] = path[n];
        ++n;
    }
    tlx_last_path[n] = 0;

    for (int32_t y = 0; y < target->height; ++y) {
        uint32_t *row = (uint32_t *)((char *)target->pixels + (size_t)y * (size_t)target->stride);
        for (int32_t x = 0; x < target->width; ++x)
            row[x] = TLX_COLOR;
    }

#ifdef TLX_SLOW
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, 0);
#endif
    atomic_fetch_sub(&inside, 1);
    return 1;
}
