// The icon-theme lookup and the drawing of registry indexes, on the installed
// Adwaita theme and on small themes written into a temporary folder.
#include "imaging/TLIconTheme.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLIconRegistry.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace testsupport;

namespace {

QImage Solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

void SavePng(const QString &path, const QImage &img)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

bool HasOpaquePixel(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255)
                return true;
    return false;
}

quint32 Crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Every test starts from freshly read themes and leaves none cached.
class IconThemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        ResetIconThemeForTests();
    }
    void TearDown() override { ResetIconThemeForTests(); }
    QString Tmp(const QString &rel) const { return FTmp.path() + u'/' + rel; }

    QTemporaryDir FTmp;
};

} // namespace

TEST_F(IconThemeTest, InstalledThemeDrawsAtTheListSizes)
{
    TScopedEnv home("XDG_DATA_HOME", Tmp("home").toUtf8());
    TScopedEnv dirs("XDG_DATA_DIRS", "/usr/share");
    ResetIconThemeForTests();
    ASSERT_EQ(CurrentIconThemeName(), QStringLiteral("Adwaita"));
    EXPECT_EQ(IconThemeLookup(QStringLiteral("text-x-generic"), 48),
              QStringLiteral("/usr/share/icons/Adwaita/48x48/mimetypes/text-x-generic.png"));
    for (const int index : {int(siDocument), int(siFolderClosed), int(siComputer)}) {
        for (const int size : {16, 32, 48, 256}) {
            SCOPED_TRACE(testing::Message() << "index " << index << " size " << size);
            const QImage img = RenderIconIndex(index, size);
            EXPECT_EQ(img.size(), QSize(size, size));
            EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
            // Drawn from the theme, not the built-in picture.
            EXPECT_NE(img, BundledFallbackIcon(index, size));
        }
    }
    // Unknown names and names that could leave the icon folders find nothing.
    EXPECT_TRUE(IconThemeLookup(QStringLiteral("no-such-icon-anywhere"), 32).isEmpty());
    EXPECT_TRUE(IconThemeLookup(QStringLiteral("../Adwaita/index"), 32).isEmpty());
    // A fallback name is used when the first has no file.
    EXPECT_TRUE(IconThemeLookup(QStringLiteral("no-such-icon"), {QStringLiteral("folder")}, 32)
                    .endsWith(QLatin1String("/folder.png")));
}

TEST_F(IconThemeTest, OwnThemeInheritanceAndClosestSize)
{
    const QString data = Tmp("data");
    const QString icons = data + QStringLiteral("/icons");
    TScopedEnv home("XDG_DATA_HOME", Tmp("home").toUtf8());
    TScopedEnv dirs("XDG_DATA_DIRS", data.toUtf8());
    for (const char *theme : {"Child", "Parent", "hicolor"})
        QDir().mkpath(icons + u'/' + QLatin1String(theme));
    // Child inherits Parent, which names Child again (a loop must not hang)
    // and hicolor (which must still come last).
    ASSERT_TRUE(WriteFile(icons + QStringLiteral("/Child/index.theme"),
                          "[Icon Theme]\nName=Child\nInherits=Parent\n"
                          "Directories=16x16/apps,48x48/apps,scalable/apps,../escape\n\n"
                          "[16x16/apps]\nSize=16\nType=Fixed\n\n"
                          "[48x48/apps]\nSize=48\nType=Fixed\n\n"
                          "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
                          "[../escape]\nSize=16\nType=Fixed\n"));
    ASSERT_TRUE(WriteFile(icons + QStringLiteral("/Parent/index.theme"),
                          "[Icon Theme]\nName=Parent\nInherits=Child,hicolor\nDirectories=32x32/apps\n\n"
                          "[32x32/apps]\nSize=32\nType=Threshold\n"));
    ASSERT_TRUE(WriteFile(icons + QStringLiteral("/hicolor/index.theme"),
                          "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\n"));
    SavePng(icons + QStringLiteral("/Child/16x16/apps/sized.png"), Solid(16, 16, Qt::red));
    SavePng(icons + QStringLiteral("/Child/48x48/apps/sized.png"), Solid(48, 48, Qt::red));
    SavePng(icons + QStringLiteral("/Child/16x16/apps/both.png"), Solid(16, 16, Qt::red));
    SavePng(icons + QStringLiteral("/Parent/32x32/apps/both.png"), Solid(32, 32, Qt::blue));
    SavePng(icons + QStringLiteral("/Parent/32x32/apps/parent-only.png"), Solid(32, 32, Qt::blue));
    SavePng(icons + QStringLiteral("/hicolor/32x32/apps/parent-only.png"), Solid(32, 32, Qt::green));
    SavePng(icons + QStringLiteral("/hicolor/32x32/apps/hicolor-only.png"), Solid(32, 32, Qt::green));
    SavePng(icons + QStringLiteral("/loose.png"), Solid(24, 24, Qt::green));
    SavePng(icons + QStringLiteral("/escape/sneaky.png"), Solid(16, 16, Qt::green));
    QDir().mkpath(icons + QStringLiteral("/Child/scalable/apps"));
    ASSERT_TRUE(WriteFile(icons + QStringLiteral("/Child/scalable/apps/vector.svg"),
                          "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                          "<rect width='16' height='16' fill='#0000ff'/></svg>"));
    ResetIconThemeForTests(QStringLiteral("Child"));

    const struct
    {
        const char *Name;
        int Size;
        const char *Expected; // relative to the icons folder; empty: none
    } cases[] = {
        {"sized", 16, "Child/16x16/apps/sized.png"},
        {"sized", 48, "Child/48x48/apps/sized.png"},
        {"sized", 40, "Child/48x48/apps/sized.png"},              // closest
        {"sized", 20, "Child/16x16/apps/sized.png"},              // closest
        {"sized", 32, "Child/48x48/apps/sized.png"},              // a tie goes to the larger file
        {"both", 32, "Child/16x16/apps/both.png"},                // the own theme before an exact parent
        {"parent-only", 32, "Parent/32x32/apps/parent-only.png"}, // before hicolor
        {"parent-only", 30, "Parent/32x32/apps/parent-only.png"}, // within the threshold
        {"hicolor-only", 32, "hicolor/32x32/apps/hicolor-only.png"},
        {"vector", 256, "Child/scalable/apps/vector.svg"},
        {"loose", 32, "loose.png"},
        {"sneaky", 16, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name << " at " << c.Size);
        const QString expected = *c.Expected ? icons + u'/' + QLatin1String(c.Expected) : QString();
        EXPECT_EQ(IconThemeLookup(QLatin1String(c.Name), c.Size), expected);
    }

    TTLIconRegistry &reg = TTLIconRegistry::Instance();
    // Vector files are drawn at the size asked for.
    const QImage vector = RenderIconIndex(reg.IndexOfThemeIcon(QStringLiteral("vector")), 256);
    EXPECT_EQ(vector.size(), QSize(256, 256));
    EXPECT_EQ(vector.pixel(128, 128), qRgb(0, 0, 255));
    // A raster-only name whose best file is small keeps its size.
    const QImage small = RenderIconIndex(reg.IndexOfThemeIcon(QStringLiteral("hicolor-only")), 256);
    EXPECT_EQ(small.size(), QSize(32, 32));
    const QImage down = RenderIconIndex(reg.IndexOfThemeIcon(QStringLiteral("sized")), 40);
    EXPECT_EQ(down.size(), QSize(40, 40)); // the 48 file, scaled down
    EXPECT_EQ(down.format(), QImage::Format_ARGB32_Premultiplied);
}

// A theme has thousands of files, read at every start: they are known by
// their names as the folder lists them, not looked at one by one. A link to
// a folder is still no icon, a link to a file still is.
TEST_F(IconThemeTest, LoadingAThemeLooksAtItsFilesByNameOnly)
{
    const QString icons = Tmp(QStringLiteral("data/icons"));
    TScopedEnv home("XDG_DATA_HOME", Tmp(QStringLiteral("home")).toUtf8());
    TScopedEnv dirs("XDG_DATA_DIRS", Tmp(QStringLiteral("data")).toUtf8());
    const QString apps = icons + QStringLiteral("/Many/16x16/apps");
    QDir().mkpath(apps);
    ASSERT_TRUE(WriteFile(icons + QStringLiteral("/Many/index.theme"),
                          "[Icon Theme]\nName=Many\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n"));
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(WriteFile(apps + QStringLiteral("/icon-%1.png").arg(i), QByteArray()));
    SavePng(Tmp(QStringLiteral("elsewhere/linked.png")), Solid(16, 16, Qt::red));
    QDir().mkpath(Tmp(QStringLiteral("elsewhere/folder.png")));
    ASSERT_TRUE(QFile::link(Tmp(QStringLiteral("elsewhere/linked.png")), apps + QStringLiteral("/linked.png")));
    ASSERT_TRUE(QFile::link(Tmp(QStringLiteral("elsewhere/folder.png")), apps + QStringLiteral("/folder.png")));

    const uint64_t before = NativeStatCount();
    ResetIconThemeForTests(QStringLiteral("Many"));
    PreloadIconTheme();
    EXPECT_LT(NativeStatCount() - before, uint64_t(kFiles));

    EXPECT_EQ(IconThemeLookup(QStringLiteral("icon-7"), 16), apps + QStringLiteral("/icon-7.png"));
    EXPECT_EQ(IconThemeLookup(QStringLiteral("linked"), 16), apps + QStringLiteral("/linked.png"));
    EXPECT_EQ(IconThemeLookup(QStringLiteral("folder"), 16), QString());
}

TEST_F(IconThemeTest, BundledPictureWithNoThemeInstalled)
{
    QDir().mkpath(Tmp("empty-data"));
    TScopedEnv home("XDG_DATA_HOME", Tmp("empty-home").toUtf8());
    TScopedEnv dirs("XDG_DATA_DIRS", Tmp("empty-data").toUtf8());
    ResetIconThemeForTests();
    EXPECT_TRUE(IconThemeLookup(QStringLiteral("folder"), 16).isEmpty());
    for (int index = 0; index < siStandardIconCount; ++index) {
        for (const int size : {16, 48, 256}) {
            SCOPED_TRACE(testing::Message() << "index " << index << " size " << size);
            const QImage img = RenderIconIndex(index, size);
            ASSERT_EQ(img.size(), QSize(size, size));
            EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE(HasOpaquePixel(img));
            EXPECT_EQ(img, BundledFallbackIcon(index, size));
        }
    }
    // Folders and files are told apart.
    EXPECT_NE(BundledFallbackIcon(siFolderClosed, 32), BundledFallbackIcon(siDocument, 32));
    EXPECT_EQ(BundledFallbackIcon(siPictures, 32), BundledFallbackIcon(siFolderClosed, 32));
    EXPECT_EQ(BundledFallbackIcon(siComputer, 32), BundledFallbackIcon(siDocument, 32));
    // No emblem without a theme.
    EXPECT_TRUE(RenderOverlay(oiLink, 16).isNull());
    EXPECT_TRUE(RenderOverlay(oiOverlayCount, 16).isNull());
}

TEST_F(IconThemeTest, BrokenAndHostileFilesGiveNoPicture)
{
    // A real PNG, then copies whose header claims 30000 x 30000 pixels (with a
    // correct checksum, so only the size is wrong) or that stop half-way.
    const QString good = Tmp("good.png");
    SavePng(good, Solid(64, 64, Qt::red));
    QByteArray png = ReadFile(good);
    ASSERT_GT(png.size(), 33);
    QByteArray huge = png;
    const auto put32 = [&huge](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 30000);
    put32(20, 30000);
    put32(29, Crc32(huge.mid(12, 17)));
    ASSERT_TRUE(WriteFile(Tmp("huge.png"), huge));
    ASSERT_TRUE(WriteFile(Tmp("cut.png"), png.left(40)));
    ASSERT_TRUE(WriteFile(Tmp("bad.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><rect"));
    EXPECT_EQ(RenderIconFile(good, 32).size(), QSize(32, 32));
    for (const char *name : {"huge.png", "cut.png", "bad.svg", "missing.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(RenderIconFile(Tmp(QLatin1String(name)), 32).isNull());
    }
    // An index standing for such a file still draws.
    const int index = TTLIconRegistry::Instance().IndexOfIconFile(Tmp("huge.png"));
    EXPECT_EQ(RenderIconIndex(index, 32), BundledFallbackIcon(index, 32));
}

TEST_F(IconThemeTest, WorkerThreadDrawsTheSamePixels)
{
    TScopedEnv home("XDG_DATA_HOME", Tmp("home").toUtf8());
    TScopedEnv dirs("XDG_DATA_DIRS", "/usr/share");
    const std::array<int, 3> indexes = {siDocument, siFolderClosed, siTrashEmpty};
    const std::array<int, 3> sizes = {16, 48, 256};
    const auto drawAll = [&] {
        std::vector<QImage> out;
        for (const int i : indexes)
            for (const int s : sizes)
                out.push_back(RenderIconIndex(i, s));
        return out;
    };
    // Nothing cached: the worker reads the themes and draws first.
    ResetIconThemeForTests(QStringLiteral("Adwaita"));
    std::vector<QImage> onWorker;
    std::thread([&] { onWorker = drawAll(); }).join();
    ResetIconThemeForTests(QStringLiteral("Adwaita"));
    const std::vector<QImage> onUi = drawAll();
    ASSERT_EQ(onWorker.size(), onUi.size());
    for (size_t k = 0; k < onUi.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(onUi[k].isNull());
        EXPECT_EQ(onWorker[k], onUi[k]);
    }
    // Two workers at once on empty caches.
    ResetIconThemeForTests(QStringLiteral("Adwaita"));
    std::vector<QImage> a, b;
    std::thread ta([&] { a = drawAll(); });
    std::thread tb([&] { b = drawAll(); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, onUi);
    EXPECT_EQ(b, onUi);
}
