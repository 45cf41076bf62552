// The launcher's icons: the cache key, where an item's icon comes from (over a
// fixture icon theme and fixture desktop entries and folders), the .ico files
// of the cache as icotool reads them, and items sharing their cache files.
#include "AppBarTestSupport.h"

#include "launcher/uAppBarIcons.h"

#include <QStandardPaths>

using namespace appbartest;
using namespace testsupport;

namespace {

class AppBarIconsTest : public AppBarFixture
{
};

TEST(AppBarIconKey, Md5OfPathAndIconLocationAsUtf16)
{
    TRecAppBar rec;
    rec.Path = QStringLiteral("/usr/bin/xterm");
    rec.IconFilePath = QStringLiteral("/usr/share/pixmaps/xterm-color_48x48.xpm");
    EXPECT_EQ(GetMD5_Unicode(rec), QStringLiteral("BC00BA33DDFDAE7733F49E8FEAF17CEC"));

    // Characters beyond Latin-1 take their two bytes; no separator between the two texts.
    TRecAppBar a, b;
    a.Path = QStringLiteral("/tmp/\u00e9t\u00e9");
    b.Path = QStringLiteral("/tmp/");
    b.IconFilePath = QStringLiteral("\u00e9t\u00e9");
    EXPECT_EQ(GetMD5_Unicode(a), GetMD5_Unicode(b));
    const TRunResult py = testsupport::Run(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import hashlib,sys;print(hashlib.md5(sys.argv[1].encode('utf-16-le')).hexdigest().upper())"),
         a.Path});
    ASSERT_EQ(py.ExitCode, 0);
    EXPECT_EQ(GetMD5_Unicode(a), QString::fromUtf8(py.StdOut).trimmed());

    EXPECT_TRUE(GetMD5_Unicode(TRecAppBar{}).isEmpty());
}

TEST_F(AppBarIconsTest, ResolutionChain)
{
    const QString png = Tmp.filePath(QStringLiteral("data/own.png"));
    ASSERT_TRUE(WritePng(png, 24, Qt::blue));
    const QString named = File(QStringLiteral("named.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Named\nExec=true\nIcon=fixture-app\n");
    const QString byPath = File(QStringLiteral("bypath.desktop"),
                                "[Desktop Entry]\nType=Application\nName=P\nExec=true\nIcon=" + png.toUtf8() + "\n");
    const QString marked = Folder(QStringLiteral("marked"));
    File(QStringLiteral("marked/.directory"), "[Desktop Entry]\nIcon=fixture-folder\n");
    const QString ownIconFolder = Folder(QStringLiteral("ownicon"));
    ASSERT_TRUE(WritePng(ownIconFolder + QStringLiteral("/folder.png"), 16, Qt::cyan));
    File(QStringLiteral("ownicon/.directory"), "[Desktop Entry]\nIcon=folder.png\n");
    const QString plain = Folder(QStringLiteral("plain"));
    const QString text = File(QStringLiteral("notes.txt"), "hello\n");
    const QString unknown = File(QStringLiteral("blob.zzqq"), QByteArray(64, '\x01'));

    struct Case
    {
        QString Path;
        QString Location;
    } cases[] = {
        {png, png},                                                     // an icon file is its own icon
        {named, QStringLiteral("fixture-app")},                         // a desktop entry's theme icon
        {byPath, png},                                                  // ... or icon file
        {marked, QStringLiteral("fixture-folder")},                     // a folder's .directory
        {ownIconFolder, ownIconFolder + QStringLiteral("/folder.png")}, // ... naming a file inside it
        {plain, QStringLiteral("folder")},                              // any other folder
        {text, QStringLiteral("text-plain")},                           // the MIME type's icon
        {unknown, AppBarGenericIconName},                               // the generic program icon
    };
    for (const Case &c : cases) {
        QString location;
        int32_t index = -7;
        ResolveIconLocation(c.Path, QStringLiteral("folder"), location, index);
        EXPECT_EQ(location, c.Location) << c.Path.toStdString();
        EXPECT_EQ(index, 0) << c.Path.toStdString();
        QImage small, large;
        RenderIconLocation(location, index, small, large);
        EXPECT_EQ(small.size(), QSize(AppBarSmallIconSide(), AppBarSmallIconSide())) << c.Path.toStdString();
        EXPECT_EQ(large.size(), QSize(2 * AppBarSmallIconSide(), 2 * AppBarSmallIconSide())) << c.Path.toStdString();
    }
}

TEST_F(AppBarIconsTest, CachedIconsAreIcoFilesIcotoolReads)
{
    if (QStandardPaths::findExecutable(QStringLiteral("icotool")).isEmpty())
        GTEST_SKIP() << "icotool (icoutils) is not installed";
    const QString program = File(QStringLiteral("tool.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\nIcon=fixture-app\n");
    TAppBar bar(nullptr);
    PRecAppBar rec = bar.CreateNewItem(program);
    ASSERT_NE(rec->FullPidl, nullptr);
    EXPECT_EQ(rec->IconFilePath, QStringLiteral("fixture-app"));
    const QString name = GetMD5_Unicode(*rec) + QStringLiteral(".ico");
    EXPECT_EQ(CacheFiles(AppBarIconsSmallFolder()), QStringList{name});
    EXPECT_EQ(CacheFiles(AppBarIconsLargeFolder()), QStringList{name});
    const int side = AppBarSmallIconSide();
    for (const auto &[folder, s] :
         {std::pair{AppBarIconsSmallFolder(), side}, std::pair{AppBarIconsLargeFolder(), 2 * side}}) {
        const TRunResult r = testsupport::Run(QStringLiteral("icotool"), {QStringLiteral("-l"), folder + name});
        ASSERT_EQ(r.ExitCode, 0) << r.StdErr.constData();
        EXPECT_TRUE(r.StdOut.contains(QStringLiteral("--width=%1 --height=%1").arg(s).toUtf8()))
            << r.StdOut.constData();
        // The image is the item's own (the red of the theme's icon), not a blank square.
        EXPECT_EQ(QImage(folder + name).pixelColor(s / 2, s / 2), QColor(Qt::red));
    }
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(AppBarIconsSmallFolder()).entryList(QDir::Files).size(), 1);
    FreeRecAppBar(rec);
}

TEST_F(AppBarIconsTest, ItemsWithTheSameTargetShareTheirCacheFiles)
{
    const QString program = File(QStringLiteral("tool.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\nIcon=fixture-app\n");
    const QString other = File(QStringLiteral("notes.txt"));
    TAppBar bar(nullptr);
    PItemIDList pidl = GetPIDLFromPath(program);
    PItemIDList otherPidl = GetPIDLFromPath(other);
    bar.AppendAppToBar(pidl, false);
    bar.AppendAppToBar(otherPidl, false);
    bar.AppendAppToBar(pidl, false);
    ILFree(pidl);
    ILFree(otherPidl);
    ASSERT_EQ(bar.Count(), 3);
    bar.Items(2)->Parameters = QStringLiteral("--other"); // parameters are no part of the key
    EXPECT_EQ(GetMD5_Unicode(*bar.Items(0)), GetMD5_Unicode(*bar.Items(2)));
    EXPECT_EQ(CacheFiles(AppBarIconsSmallFolder()).size(), 2);

    // Removing one with its cache takes the other's files too.
    const QString shared = GetMD5_Unicode(*bar.Items(0)) + QStringLiteral(".ico");
    bar.RemoveAppFromBar(2, true);
    EXPECT_FALSE(CacheFiles(AppBarIconsSmallFolder()).contains(shared));
    EXPECT_FALSE(CacheFiles(AppBarIconsLargeFolder()).contains(shared));
    EXPECT_EQ(CacheFiles(AppBarIconsSmallFolder()).size(), 1);
}

TEST_F(AppBarIconsTest, UnwritableDataFolderSaysSoAndKeepsTheItem)
{
    // A file where the data folder should be: no folder can be made below it, root or not.
    const QString locked = File(QStringLiteral("not-a-folder"));
    TrovelanderSetting::TLAppDataPath = locked + QLatin1Char('/');
    TMessageApiDouble dlg;
    dlg.SetFallbackAnswer(mrOk);
    TAppBar bar(nullptr);
    PRecAppBar rec = bar.CreateNewItem(File(QStringLiteral("notes.txt")));
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Routine, QStringLiteral("MessageBoxWithTitle"));
    EXPECT_EQ(dlg.Calls()[0].Title, QStringLiteral("Error writing settings"));
    EXPECT_TRUE(dlg.Calls()[0].Text.contains(locked)) << dlg.Calls()[0].Text.toStdString();
    EXPECT_NE(rec->FullPidl, nullptr);
    EXPECT_GT(rec->LocalIconID, 0); // its image is in the bar's lists all the same
    FreeRecAppBar(rec);
}

} // namespace
