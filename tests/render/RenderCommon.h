// What the render programs share: grabbing a shown window (from the screen
// on a real display, else the window's own rendering), saving it, and the
// check that a written picture shows something.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace render {

inline bool OnRealDisplay()
{
    return QGuiApplication::platformName() != QStringLiteral("offscreen");
}

// What is on the screen inside rect (global coordinates).
inline QImage GrabScreen(const QRect &rect)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

// settleMs: time for the window manager, the first paint and whatever the
// window fetches in the background (icons).
inline QImage GrabWindow(QWidget *w, int settleMs = 300)
{
    (void)QTest::qWaitForWindowExposed(w);
    QTest::qWait(settleMs);
    QImage shot = OnRealDisplay() ? GrabScreen(w->frameGeometry()) : QImage();
    if (shot.isNull())
        shot = w->grab().toImage();
    return shot;
}

inline bool Save(const QImage &img, const QString &path)
{
    if (img.isNull() || !img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(QDir::toNativeSeparators(path)), img.width(), img.height());
    return true;
}

// A written picture that shows something: readable, of some size, and more
// than a couple of colours.
inline bool LooksRendered(const QString &path)
{
    const QImage img(path);
    if (img.isNull() || img.width() < 20 || img.height() < 20) {
        std::fprintf(stderr, "%s: missing or too small\n", qPrintable(path));
        return false;
    }
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    if (colours.size() < 8) {
        std::fprintf(stderr, "%s: blank (%d colours)\n", qPrintable(path), int(colours.size()));
        return false;
    }
    return true;
}

} // namespace render
