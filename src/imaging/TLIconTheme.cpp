// Placeholder until the theme lookup lands: everything draws the fallback.
#include "imaging/TLIconTheme.h"

#include <QPainter>

QString IconThemeLookup(const QString &, int) { return {}; }
QString IconThemeLookup(const QString &, const QStringList &, int) { return {}; }
QString CurrentIconThemeName() { return QStringLiteral("Adwaita"); }
void ResetIconThemeForTests(const QString &) {}
QImage RenderIconIndex(int index, int size) { return BundledFallbackIcon(index, size); }
QImage RenderIconFile(const QString &path, int size)
{
    QImage img(path);
    if (img.isNull())
        return img;
    if (img.width() > size || img.height() > size)
        img = img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
QImage BundledFallbackIcon(int, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::lightGray);
    return img;
}
QImage RenderOverlay(int, int) { return {}; }
