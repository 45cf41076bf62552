// Drawing the icon registry's indexes: a freedesktop icon-theme lookup of our
// own (Qt's theme engine is not safe off the user-interface thread, and the
// request engine draws icons on its worker) plus a bundled fallback picture,
// so every index always draws, also with no icon theme installed.
//
// Thread-safe: any thread may call every routine here.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The file of a theme icon for a wanted size, following the freedesktop icon
// theme rules: the current theme, the themes it inherits, then "hicolor";
// exact sizes first, then the closest; base folders $XDG_DATA_HOME/icons,
// $XDG_DATA_DIRS/*/icons, /usr/share/pixmaps. Empty when no theme has it.
QString IconThemeLookup(const QString &name, int size);
// The first of name and fallbacks that a theme has.
QString IconThemeLookup(const QString &name, const QStringList &fallbacks, int size);

// The theme searched first: the desktop's theme when Qt reports one (read in
// the user-interface thread on first use), else "Adwaita".
QString CurrentIconThemeName();
// Loads the folders of the current theme and the themes it inherits now, so
// the first icon drawn finds them. Any thread; a drawing that comes while this
// runs waits for it instead of loading them a second time. A worker finds the
// desktop's theme only once the user-interface thread has asked
// CurrentIconThemeName.
void PreloadIconTheme();
// Tests: how often the folders of a theme chain were loaded in this process.
int IconThemeChainLoadsForTests();
// Tests: forget cached theme data (after changing XDG_DATA_DIRS) and use
// themeName first (empty: as above).
void ResetIconThemeForTests(const QString &themeName = QString());

// The picture of a registry index at size x size pixels at most, in
// Format_ARGB32_Premultiplied. Vector icons are drawn at the size; raster
// icons are scaled down, never up (a smaller best file keeps its own size).
// Never null: an index with no file draws the bundled fallback.
QImage RenderIconIndex(int index, int size);
// The same for an image file (.png, .svg, .ico, .xpm, ...); null when it
// does not load.
QImage RenderIconFile(const QString &path, int size);
// The built-in picture drawn for an index that no installed theme has: a
// folder shape for folder-like indexes, a page for the others.
QImage BundledFallbackIcon(int index, int size);
// An overlay emblem (TOverlayIcon) at size; null for an unknown overlay.
QImage RenderOverlay(int overlayIndex, int size);
