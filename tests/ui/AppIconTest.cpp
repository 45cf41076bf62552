// The program's own icon: compiled in, drawn at every size a title bar, the
// tray or a launcher asks for, and named by the desktop entry shipped beside it.
#include "ui/TLAppIcon.h"

#include "platform/xdg/TLXdg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QString ResourcesFolder()
{
    return QDir::cleanPath(QStringLiteral(TROVE_TEST_DATA_DIR) + QStringLiteral("/../../resources"));
}

// Counts the pixels that are neither transparent nor of the first colour
// met: a blank or one-colour square is no picture.
int DrawnPixels(const QImage &img)
{
    int drawn = 0;
    QRgb first = 0;
    bool haveFirst = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            if (!haveFirst) {
                first = p;
                haveFirst = true;
            } else if (p != first) {
                ++drawn;
            }
        }
    return drawn;
}

TEST(AppIcon, IsCompiledInAndDrawsAtEverySize)
{
    EXPECT_TRUE(QFile::exists(TLAppIconPath()));
    for (const QIcon &icon : {TLAppIcon(), TLAppAdminIcon()})
        for (int size : {16, 22, 32, 48, 64, 256}) {
            SCOPED_TRACE(size);
            ASSERT_FALSE(icon.isNull());
            const QImage img = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(img.size(), QSize(size, size));
            // A picture with detail, filling its square (corners rounded off).
            EXPECT_GT(DrawnPixels(img), size * size / 4);
            EXPECT_NE(qAlpha(img.pixel(size / 2, size / 2)), 0);
        }
    // The administrator's icon is told apart from the plain one.
    EXPECT_NE(TLAppIcon().pixmap(32).toImage(), TLAppAdminIcon().pixmap(32).toImage());
}

TEST(AppIcon, BecomesTheApplicationsIcon)
{
    const QIcon before = QApplication::windowIcon();
    TLInstallAppIcon();
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), TLAppIcon().pixmap(32).toImage());
    QApplication::setWindowIcon(before);
}

TEST(AppIcon, TheDesktopEntryStartsTheProgramForFoldersWithTheIcon)
{
    const QString folder = ResourcesFolder();
    TXdgDesktopEntry entry;
    ASSERT_TRUE(XdgReadDesktopEntry(folder + QStringLiteral("/trovelander.desktop"), entry));
    EXPECT_EQ(entry.Type, QStringLiteral("Application"));
    EXPECT_EQ(entry.Name, QStringLiteral("Trovelander"));
    // A launcher hands the folder over as a local path, which the left
    // pane's switch opens.
    EXPECT_EQ(entry.Exec, QStringLiteral("trovelander -TLLeft %f"));
    EXPECT_EQ(entry.Icon, QStringLiteral("trovelander"));
    EXPECT_TRUE(entry.MimeTypes.contains(QStringLiteral("inode/directory")));
    EXPECT_FALSE(entry.Hidden || entry.NoDisplay || entry.Terminal);
    const auto group =
        XdgReadKeyFileGroup(folder + QStringLiteral("/trovelander.desktop"), QStringLiteral("Desktop Entry"));
    const QStringList categories = group.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    for (const char *c : {"System", "FileTools", "FileManager"})
        EXPECT_TRUE(categories.contains(QLatin1String(c))) << c;
    // The icon it names is the one compiled in.
    QFile shipped(folder + QStringLiteral("/icons/") + entry.Icon + QStringLiteral(".svg"));
    QFile compiled(TLAppIconPath());
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    ASSERT_TRUE(compiled.open(QIODevice::ReadOnly));
    EXPECT_EQ(shipped.readAll(), compiled.readAll());
}

} // namespace
