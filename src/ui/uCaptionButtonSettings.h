// Glyphs of the small caption-like buttons (close, minimise, arrows) that
// some panels draw as text.
//
// The characters are plain Unicode that any text font has, so the buttons
// keep their own font: GCaptionButtonFont stays empty and means nothing here.
// Buttons that prefer an icon take the style's standard pixmap instead.
#pragma once

#include <QChar>
#include <QIcon>
#include <QString>
#include <QStyle>

extern QString GCaptionButtonFont;
extern QChar GCaptionButtonMinimize;
extern QChar GCaptionButtonMaximize;
extern QChar GCaptionButtonRestore;
extern QChar GCaptionButtonClose;
extern QChar GCaptionButtonArrowLeft;
extern QChar GCaptionButtonArrowRight;
extern QChar GCaptionButtonArrowUp;
extern QChar GCaptionButtonArrowDown;

// The style's picture for a glyph character above; SP_CustomBase for any
// other character.
QStyle::StandardPixmap CaptionButtonStandardPixmap(QChar glyph);
// That picture from the application style; a null icon without one.
QIcon CaptionButtonIcon(QChar glyph);
