// Shortening a path for display in a given pixel width.
#pragma once

#include <QString>

class QFontMetrics;

// The path as it fits in `width` pixels when drawn with `fm`.
// EllipsesOnlyAtEnd: the text is cut at its end ("/home/al…").
// Otherwise the ellipsis goes inside the path: as much of the start as fits
// is kept together with the last component ("/home/alice/…/report.pdf"); when
// even "…/name" is too wide, the name alone is cut at its end. A path that
// fits is returned whole. A little slack (five blanks) is kept free in the
// middle-ellipsis mode so that the text never touches the edge of its label.
// An empty path or a width of 0 or less gives an empty text; so does a width
// too small for a single ellipsis.
QString PathCompactPath(const QFontMetrics &fm, const QString &path, int width, bool EllipsesOnlyAtEnd);
