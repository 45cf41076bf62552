/*
 * Turns a glyph character into the icon with which the application style draws the same button.
 * The glyph globals are both the text a panel draws and the keys of the lookup. CaptionButtonIcon
 * gets a pixmap id from CaptionButtonStandardPixmap and then asks the style for the icon.
 */
#include "uCaptionButtonSettings.h"

#include <QApplication>

QString GCaptionButtonFont;
QChar GCaptionButtonMinimize(0x2013);   // en dash
QChar GCaptionButtonMaximize(0x25A1);   // white square
QChar GCaptionButtonRestore(0x2750);    // two overlapping squares
QChar GCaptionButtonClose(0x2715);      // multiplication x
QChar GCaptionButtonArrowLeft(0x25C0);  // black left-pointing triangle
QChar GCaptionButtonArrowRight(0x25B6); // black right-pointing triangle
QChar GCaptionButtonArrowUp(0x25B2);    // black up-pointing triangle
QChar GCaptionButtonArrowDown(0x25BC);  // black down-pointing triangle

QStyle::StandardPixmap CaptionButtonStandardPixmap(QChar glyph)
{
    if (glyph == GCaptionButtonMinimize)
        return QStyle::SP_TitleBarMinButton;
    if (glyph == GCaptionButtonMaximize)
        return QStyle::SP_TitleBarMaxButton;
    if (glyph == GCaptionButtonRestore)
        return QStyle::SP_TitleBarNormalButton;
    if (glyph == GCaptionButtonClose)
        return QStyle::SP_TitleBarCloseButton;
    if (glyph == GCaptionButtonArrowLeft)
        return QStyle::SP_ArrowLeft;
    if (glyph == GCaptionButtonArrowRight)
        return QStyle::SP_ArrowRight;
    if (glyph == GCaptionButtonArrowUp)
        return QStyle::SP_ArrowUp;
    if (glyph == GCaptionButtonArrowDown)
        return QStyle::SP_ArrowDown;
    // Lies above Qt's built-in pixmap ids, so it can mean "no picture" without clashing with a
    // real result.
    return QStyle::SP_CustomBase;
}

QIcon CaptionButtonIcon(QChar glyph)
{
    const QStyle::StandardPixmap sp = CaptionButtonStandardPixmap(glyph);
    // Styles need a QApplication; with a plainer application object, or none, the cast gives null
    // and the style is not touched.
    if (sp == QStyle::SP_CustomBase || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return QIcon();
    return QApplication::style()->standardIcon(sp);
}
