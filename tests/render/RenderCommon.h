// What the render programs share: grabbing a shown window (from the screen
// on a real display, else the window's own rendering), saving it, and the
// check that a written picture shows something.
#pragma once

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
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

// The command line every render program takes: [--check] <output folder>.
// Answers 0 with `check` and the created folder, else the exit code.
inline int ParseRenderArgs(const QStringList &appArguments, const char *program, bool &check, QDir &out)
{
    QStringList args = appArguments.mid(1);
    check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: %s [--check] <output folder>\n", program);
        return 2;
    }
    out = QDir(args.first());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    return 0;
}

// A home of its own for the demo programs, made before anything reads the
// settings folders (so the user's settings and caches are never touched).
class TDemoHome
{
public:
    TDemoHome()
    {
        if (!FHome.isValid())
            return;
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(var, QFile::encodeName(Path() + QLatin1Char('/') + QLatin1String(var)));
        QDir().mkpath(Path() + QStringLiteral("/XDG_RUNTIME_DIR"));
        QFile::setPermissions(Path() + QStringLiteral("/XDG_RUNTIME_DIR"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool IsValid() const { return FHome.isValid(); }
    QString Path() const { return FHome.path(); }

private:
    QTemporaryDir FHome;
};

// A sample folder: sub-folders and files of the given sizes.
inline bool MakeSampleFolder(const QString &root, const QStringList &dirs, const QList<QPair<QString, int>> &files)
{
    bool ok = QDir().mkpath(root);
    for (const QString &d : dirs)
        ok = ok && QDir().mkpath(root + QLatin1Char('/') + d);
    for (const auto &f : files) {
        QFile file(root + QLatin1Char('/') + f.first);
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(QByteArray(f.second, 'x')) == f.second;
    }
    return ok;
}

} // namespace render
