// What the launcher tests share: a private data folder for the icon cache, a
// private XDG home, a small icon theme of our own, and items made from real
// files in a temporary folder.
#pragma once

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "launcher/uAppBar.h"
#include "settings/TrovelanderSetting.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace appbartest {

// A square image of one colour.
inline QImage Solid(int side, QColor colour)
{
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Missing folders are made first. The result of mkpath is not looked at: if it fails, save fails
// too and the caller sees false.
inline bool WritePng(const QString &path, int side, QColor colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return Solid(side, colour).save(path, "PNG");
}

// Writes a file, making its folders first.
inline bool Write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return testsupport::WriteFile(path, content);
}

// Replaces the content, then sets mode 0755 whatever the umask left. False means that either the
// write or the chmod failed.
inline bool MakeExecutable(const QString &path, const QByteArray &content)
{
    if (!Write(path, content))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// A derived fixture that overrides SetUp calls this one first, because it needs Tmp and Data, and
// calls this TearDown last.
class AppBarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Xdg = std::make_unique<testsupport::TScopedXdgHome>(Tmp.filePath(QStringLiteral("xdg")));
        ::InitGlobalVariables();
        // These settings and the icon theme are static, shared by the whole test process, so the
        // old values are kept here and put back in TearDown.
        SavedAppData = TrovelanderSetting::TLAppDataPath;
        TrovelanderSetting::TLAppDataPath = Tmp.filePath(QStringLiteral("appdata")) + QLatin1Char('/');
        SavedThemePaths = QIcon::themeSearchPaths();
        SavedTheme = QIcon::themeName();
        const QString theme = Tmp.filePath(QStringLiteral("icons/fixture"));
        // The folder names and sizes must match the loop below, which writes files such as
        // icons/fixture/16/folder.png and icons/fixture/32/folder.png.
        ASSERT_TRUE(Write(theme + QStringLiteral("/index.theme"),
                          "[Icon Theme]\nName=fixture\nDirectories=16,32\n\n"
                          "[16]\nSize=16\nType=Fixed\n\n[32]\nSize=32\nType=Fixed\n"));
        for (const auto &[name, colour] : ThemeIcons())
            for (int side : {16, 32})
                ASSERT_TRUE(WritePng(theme + QStringLiteral("/%1/%2.png").arg(side).arg(name), side, colour));
        // The search path is the parent of the theme folder, and the theme name is the folder's
        // name. The list is replaced, not extended.
        QIcon::setThemeSearchPaths({Tmp.filePath(QStringLiteral("icons"))});
        QIcon::setThemeName(QStringLiteral("fixture"));
        Data = Tmp.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(Data));
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(SavedThemePaths);
        QIcon::setThemeName(SavedTheme);
        TrovelanderSetting::TLAppDataPath = SavedAppData;
    }
    static QList<std::pair<QString, QColor>> ThemeIcons()
    {
        return {{QStringLiteral("application-x-executable"), Qt::gray},
                {QStringLiteral("folder"), Qt::yellow},
                {QStringLiteral("text-plain"), Qt::white},
                {QStringLiteral("fixture-app"), Qt::red},
                {QStringLiteral("fixture-folder"), Qt::green}};
    }
    // The name may hold subfolders, as in "marked/.directory". A failed write is reported with
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the path is returned
    // either way.
    QString File(const QString &name, const QByteArray &content = "x")
    {
        const QString path = Data + QLatin1Char('/') + name;
        EXPECT_TRUE(Write(path, content)) << name.toStdString();
        return path;
    }
    QString Folder(const QString &name)
    {
        const QString path = Data + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Sorted by name, so lists can be compared directly. A folder that does not exist gives an
    // empty list.
    static QStringList CacheFiles(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral("*.ico")}, QDir::Files, QDir::Name);
    }

    // Declared first, so it is destroyed last: the XDG home inside it is given up before the
    // folder is deleted.
    QTemporaryDir Tmp;
    std::unique_ptr<testsupport::TScopedXdgHome> Xdg;
    QString Data;
    QString SavedAppData;
    QStringList SavedThemePaths;
    QString SavedTheme;
};

} // namespace appbartest
