// Colour judgements the skins make so that what they draw can be seen: a
// text readable on its face, a face dark enough for light marks, two faces
// the eye tells apart.
#pragma once

#include <QColor>

// The text colour to draw on a face: the one given when the eye can tell
// it from the face, else the fallback when it reads better and well enough,
// else black or white.
QColor ReadableTextOn(const QColor &text, const QColor &face, const QColor &fallback);
// A face dark enough to need light marks drawn on it.
bool IsDarkFace(const QColor &face);
// Two colours the eye hardly tells apart as faces side by side.
bool ColoursLookAlike(const QColor &a, const QColor &b);
