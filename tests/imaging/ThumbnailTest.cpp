// Thumbnails: the sizing rules, the order of the sources, our own decoders on
// pictures made by ImageMagick, the QOI decoder, the freedesktop cache and
// installed thumbnailers, and the engine's thumbnail requests.
#include "foundation/libTLPIDLFcts.h"
#include "imaging/ImageExtractShell.h"
#include "imaging/TLQoi.h"
#include "imaging/clsTLXPluginManagment.h"
#include "imaging/libDrawing.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include "../support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPalette>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <array>
#include <stdexcept>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// Convert is slow on big pictures; every fixture is made once per run.
class TFixtures
{
public:
    // The function-local static is built on first use and lives until the process ends, when
    // QTemporaryDir removes the folder with the fixtures in it. All tests share this one instance,
    // so a picture made by one test is there for the next.
    static TFixtures &Get()
    {
        static TFixtures f;
        return f;
    }
    QString Path(const QString &name) const { return FDir.path() + u'/' + name; }
    bool HaveConvert() const { return FHaveConvert; }

    // Makes name with ImageMagick once; false when that failed.
    bool Make(const QString &name, const QStringList &args)
    {
        // The name alone is the key, so the arguments of a later call with the same name are
        // ignored. Two tests that share a name, as with photo.jpeg, must therefore pass the same
        // arguments.
        if (FMade.contains(name))
            return true;
        if (!FHaveConvert)
            return false;
        // The output path goes last, where convert expects it, and its extension picks the format
        // that is written.
        const TRunResult r = Run(QStringLiteral("convert"), QStringList(args) << Path(name));
        // ADD_FAILURE marks the running test as failed but does not stop it, so callers wrap Make
        // in ASSERT_TRUE. A name that failed is not recorded, and a later call runs convert again.
        if (r.ExitCode != 0 || !QFile::exists(Path(name))) {
            ADD_FAILURE() << "convert failed for " << name.toStdString() << ": " << r.StdErr.toStdString();
            return false;
        }
        FMade << name;
        return true;
    }

private:
    // The constructor body runs after the default member initialisers, so the result of the search
    // replaces the false given at the declaration.
    TFixtures() { FHaveConvert = !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty(); }
    QTemporaryDir FDir;
    QStringList FMade;
    bool FHaveConvert = false;
};

// The colour expected wherever a picture was transparent. It is read from the palette at each call
// instead of being fixed, so the checks hold under a light or a dark theme.
QColor WindowColour()
{
    return QApplication::palette().color(QPalette::Window);
}

// Compares channel by channel and ignores alpha, so a test that cares about opacity has to check
// qAlpha itself. The default tolerance leaves room for lossy formats: a red of 0x33, which is 51,
// accepts 41 to 61.
bool Near(QRgb a, QColor b, int tolerance = 10)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// Width and Height go in as the box to fit. After a successful extraction RasterFormats expects
// them to hold the size of the picture instead, so a test that needs a certain box takes a new
// holder.
std::shared_ptr<TThumbRequestFormats> Holder(int w, int h, bool allowIcon = false)
{
    auto t = std::make_shared<TThumbRequestFormats>();
    t->Width = w;
    t->Height = h;
    t->AllowIcon = allowIcon;
    return t;
}

// Each test gets its own home and XDG folders, so nothing reads or writes
// the real user's thumbnail cache, and the chain starts from its defaults.
class ThumbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // a home of its own.
        ASSERT_TRUE(FHome.isValid());
        FXdg = std::make_unique<TScopedXdgHome>(FHome.path());
    }
    void TearDown() override
    {
        // These settings belong to the process, not to the fixture. TearDown also runs after a
        // failed assertion in the test body, so a test that stops halfway does not leave its
        // sources, method or time-out to the next one. Dropping the sources matters most: those of
        // ThumbChainTest hold a pointer to the fixture, which is about to be destroyed.
        SetThumbSourcesForTest({});
        DrawingThumPriorityMethod = 0;
        SetThumbnailerTimeoutForTest(0);
        // Ends the XDG redirection while the folder it points to still exists.
        FXdg.reset();
    }
    QString Home(const QString &name) const { return FHome.path() + u'/' + name; }

    // Declared before FXdg, because members are destroyed in reverse order and the folder has to
    // outlive the redirection into it.
    QTemporaryDir FHome;
    std::unique_ptr<TScopedXdgHome> FXdg;
};

// ---------------------------------------------------------------------------
// Sizing

TEST(ThumbSizing, FitInside)
{
    struct TCase
    {
        QSize Box, Picture, Expected;
    };
    // The smaller of the two ratios scales both sides: 3 x 5 in 2 x 2 gives min(2/3, 2/5) = 0.4,
    // so 1.2 x 2 becomes 1 x 2. A side that would round to 0 is raised to 1. The expected {} is a
    // default QSize, which is -1 x -1 and not 0 x 0, so a refusal has to return the invalid size.
    const TCase cases[] = {
        {{100, 100}, {4000, 1000}, {100, 25}},
        {{100, 100}, {50, 40}, {50, 40}},  // never enlarged
        {{2, 2}, {3, 5}, {1, 2}},          // 1.2 rounds to 1
        {{100, 100}, {1000, 1}, {100, 1}}, // not 100 x 0
        {{100, 100}, {1, 1000}, {1, 100}},
        {{100, 100}, {3000, 2000}, {100, 67}},
        {{10, 10}, {25, 10}, {10, 4}}, // 4.0
        {{10, 10}, {20, 5}, {10, 2}},  // 2.5 rounds to even
        {{10, 10}, {20, 7}, {10, 4}},  // 3.5 rounds to even
        {{0, 100}, {50, 40}, {}},      // an empty box: no thumbnail
        {{100, 0}, {50, 40}, {}},
        {{100, 100}, {0, 40}, {}},
        {{-5, 100}, {50, 40}, {}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FitInsideSize(c.Box, c.Picture), c.Expected)
            << c.Picture.width() << "x" << c.Picture.height() << " in " << c.Box.width() << "x" << c.Box.height();
}

TEST(ThumbSizing, ResizeRectProportionally)
{
    struct TCase
    {
        QRect Src, Dest, Expected;
    };
    // In the first row 200 x 100 is halved to 100 x 50. That leaves 50 spare rows, and half of
    // them, 25, moves the top from 10 to 35. The third row keeps its size and is centred: (100 -
    // 40) / 2 = 30 and (100 - 20) / 2 = 40. When the source or the destination has an empty side,
    // the destination comes back unchanged.
    const TCase cases[] = {
        // (10, 35) to (110, 85) with exclusive right and bottom.
        {QRect(0, 0, 200, 100), QRect(10, 10, 100, 100), QRect(10, 35, 100, 50)},
        {QRect(0, 0, 100, 200), QRect(10, 10, 100, 100), QRect(35, 10, 50, 100)},
        {QRect(0, 0, 40, 20), QRect(0, 0, 100, 100), QRect(30, 40, 40, 20)}, // centred, not enlarged
        {QRect(0, 0, 0, 100), QRect(5, 5, 100, 100), QRect(5, 5, 100, 100)},
        {QRect(0, 0, 200, 100), QRect(5, 5, 0, 100), QRect(5, 5, 0, 100)},
        {QRect(0, 0, 200, 0), QRect(5, 5, 100, 100), QRect(5, 5, 100, 100)},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ResizeRectProportionally(c.Src, c.Dest), c.Expected);
}

TEST(ThumbSizing, ExtensionListsAndScreen)
{
    const QStringList &wic = DrawingWICExtList();
    for (const char *ext : {"jpg", "jpeg", "png", "gif", "tiff", "webp", "bmp"})
        EXPECT_TRUE(wic.contains(QLatin1String(ext))) << ext;
    // Comparing with a sorted copy without duplicates checks both properties at once: a list in
    // another order or with a repeated entry differs from it.
    QStringList sorted = wic;
    sorted.sort();
    sorted.removeDuplicates();
    EXPECT_EQ(wic, sorted);
    // The names must be lower case, without exception; UPPER.PNG in RasterFormats covers a file
    // whose own extension is not.
    for (const QString &e : wic)
        EXPECT_EQ(e, e.toLower());
    EXPECT_EQ(DrawingGraphicExExtList(), wic);

    // The list starts with an entry that is no picture extension. The total of one more than the
    // full list shows that the call appends and leaves what was there.
    QStringList added{QStringLiteral("zzz")};
    GetWICSupportedFileExtensions(added);
    EXPECT_EQ(added.size(), wic.size() + 1);

    EXPECT_FALSE(ScreenWorkArea().isEmpty());
    const QImage shield = TLUACShield();
    ASSERT_FALSE(shield.isNull());
    EXPECT_LE(shield.width(), 16);
    EXPECT_EQ(TLUACShieldPNG().size(), shield.size());
}

// ---------------------------------------------------------------------------
// The chain

class ThumbChainTest : public ThumbTest
{
protected:
    // Each source records its letter and the AllowIcon it saw; the ones
    // named in succeed make a 1x1 picture.
    void Install(const QString &succeed)
    {
        // Builds one fake source per letter. The lambda copies succeed and the letter but keeps a
        // plain pointer to the fixture for FCalls, so the sources must be uninstalled before the
        // fixture goes, which TearDown does.
        auto make = [this, succeed](QChar letter) {
            return [this, succeed, letter](const QString &, TThumbRequestFormats &t) {
                // The flag is read at the moment of the call, so the log shows what the chain
                // passed to this source and not what the caller first asked for. A plug-in call
                // with icons allowed is logged as P1.
                FCalls << QString(letter) + (t.AllowIcon ? u'1' : u'0');
                if (!succeed.contains(letter))
                    return false;
                QImage img(1, 1, QImage::Format_RGB32);
                img.fill(Qt::red);
                return t.StoreBitmap(img);
            };
        };
        // The braces fill TThumbSources by position: plug-ins, shell, own decoders. Reordering its
        // members would silently swap the letters in the logs.
        SetThumbSourcesForTest({make(u'P'), make(u'S'), make(u'O')});
    }
    // One entry per call in call order, such as P1, S0, O0. It keeps growing until it is cleared,
    // so a test with several cases clears it before each one.
    QStringList FCalls;
};

TEST_F(ThumbChainTest, OrderPerMethodAndIconRetry)
{
    const QString file = Home(QStringLiteral("some.bin"));
    // The file has to exist, because the file-name route first turns the path into an item-ID list
    // and a missing file has none. Its content does not matter to the fake sources.
    ASSERT_TRUE(WriteFile(file, "x"));
    struct TCase
    {
        int Method;
        bool AllowIcon;
        QString Succeed;
        QString Calls;
        bool Result;
    };
    // Plug-ins come first and see the caller's own flag. The middle steps see it cleared: shell
    // then own for method 0, own then shell for 1, own alone for 2, and nothing for the unknown
    // value 7. If all of them fail and icons were allowed, the shell is asked again with the flag
    // set, hence the trailing S1. The first success ends the chain, so with S succeeding method 0
    // stops at S0.
    const TCase cases[] = {
        {0, false, {}, QStringLiteral("P0 S0 O0"), false},
        {0, true, {}, QStringLiteral("P1 S0 O0 S1"), false},
        {1, true, {}, QStringLiteral("P1 O0 S0 S1"), false},
        {2, false, {}, QStringLiteral("P0 O0"), false},
        {2, true, {}, QStringLiteral("P1 O0 S1"), false},
        {7, true, {}, QStringLiteral("P1 S1"), false},
        {7, false, {}, QStringLiteral("P0"), false},
        {0, true, QStringLiteral("P"), QStringLiteral("P1"), true}, // plug-ins whatever the method
        {2, true, QStringLiteral("P"), QStringLiteral("P1"), true},
        {0, true, QStringLiteral("S"), QStringLiteral("P1 S0"), true},
        {1, true, QStringLiteral("S"), QStringLiteral("P1 O0 S0"), true},
        {2, true, QStringLiteral("S"), QStringLiteral("P1 O0 S1"), true}, // only the icon retry reaches the shell
        {0, true, QStringLiteral("O"), QStringLiteral("P1 S0 O0"), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("method %1 allowIcon %2 succeed '%3'")
                         .arg(c.Method)
                         .arg(c.AllowIcon)
                         .arg(c.Succeed)
                         .toStdString());
        // Without this the calls of the case before would still stand in front of this one's.
        FCalls.clear();
        Install(c.Succeed);
        DrawingThumPriorityMethod = uint8_t(c.Method);
        auto t = Holder(64, 64, c.AllowIcon);
        EXPECT_EQ(ExtractThumbForFilename(file, *t), c.Result);
        EXPECT_EQ(FCalls.join(u' '), c.Calls);
        EXPECT_EQ(t->AllowIcon, c.AllowIcon); // restored
        // A chain that reports failure must not leave a bitmap in the holder, and one that reports
        // success must have stored one.
        EXPECT_EQ(t->HasBitmap(), c.Result);
    }
}

TEST_F(ThumbChainTest, ExceptionsAndTheRealPluginHost)
{
    const QString file = Home(QStringLiteral("some.bin"));
    ASSERT_TRUE(WriteFile(file, "x"));
    // Own stays empty. Under method 0 the shell is asked right after the plug-ins and throws, so
    // the chain never gets that far.
    TThumbSources throwing;
    throwing.Plugins = [](const QString &, TThumbRequestFormats &) { return false; };
    throwing.Shell = [](const QString &, TThumbRequestFormats &) -> bool { throw std::runtime_error("shell"); };
    SetThumbSourcesForTest(throwing);
    auto t = Holder(64, 64, false);
    // The item route answers false; the file-name route lets it through.
    TOwnedPidl pidl(GetPIDLFromPath(file));
    ASSERT_NE(pidl.P, nullptr);
    EXPECT_FALSE(ExtractThumbForPIDL(pidl.P, *t));
    EXPECT_THROW(ExtractThumbForFilename(file, *t), std::runtime_error);

    // A host whose plug-ins do not serve the file lets the chain go on.
    Install(QStringLiteral("O"));
    // Plugins and Shell stay empty here. With no plug-in source injected, the chain turns to the
    // host that is set below.
    TThumbSources sources;
    sources.Own = [this](const QString &, TThumbRequestFormats &th) {
        FCalls << QStringLiteral("O");
        QImage img(1, 1, QImage::Format_RGB32);
        img.fill(Qt::red);
        return th.StoreBitmap(img);
    };
    SetThumbSourcesForTest(sources);
    SetTLPIManagment(std::make_shared<TTLPluginManagment>());
    // Method 2 leaves the shell out of the middle steps, and the holder does not allow icons, so
    // there is no icon retry either. The log can then hold nothing but the own decoder's entry.
    DrawingThumPriorityMethod = 2;
    EXPECT_TRUE(ExtractThumbForFilename(file, *t));
    EXPECT_EQ(FCalls, QStringList{QStringLiteral("O")});
    // TearDown does not reset the plug-in host, so the test has to drop it itself or later tests
    // would run with it.
    SetTLPIManagment(nullptr);
}

TEST_F(ThumbChainTest, EntryPointsWithoutAnItem)
{
    // With no letter in the succeed list every source fails, so a false result alone would not
    // show whether the chain ran. The empty call log is what proves that a null item is turned
    // away before any source is asked.
    Install({});
    auto t = Holder(64, 64, true);
    EXPECT_FALSE(ExtractThumbForPIDL(nullptr, *t));
    EXPECT_TRUE(FCalls.isEmpty());
    // A file that does not exist has no item-ID list.
    EXPECT_FALSE(ExtractThumbForFilename(Home(QStringLiteral("missing/nothing.png")), *t));
}

// ---------------------------------------------------------------------------
// Our own decoders

struct TDecoderCase
{
    // The name doubles as the fixture's file name. Args leaves out the output path, which Make
    // appends. Expected is checked against the bitmap as well as the holder's Width and Height.
    const char *Name;
    QStringList Args;
    QSize Box, Expected;
    QColor Colour;
};

class ThumbOwnDecoderTest : public ThumbTest
{
};

TEST_F(ThumbOwnDecoderTest, RasterFormats)
{
    auto &fx = TFixtures::Get();
    if (!fx.HaveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    // The same colour as the xc:#3366cc canvases below, so any pixel of a thumbnail can be
    // compared with it.
    const QColor blue(0x33, 0x66, 0xcc);
    // Expected sizes follow the FitInside rules: 3000 x 2000 in 100 x 100 gives 100 x 66.7,
    // rounded to 67, and 300 x 100 gives 33.3, rounded to 33. The 30 x 20 picture is smaller than
    // its box and keeps its size.
    const TDecoderCase cases[] = {
        {"big.jpg", {"-size", "3000x2000", "xc:#3366cc", "-quality", "85"}, {100, 100}, {100, 67}, blue},
        {"photo.jpeg", {"-size", "300x200", "xc:#3366cc"}, {100, 100}, {100, 67}, blue},
        {"anim.gif", {"-size", "120x60", "xc:#3366cc"}, {100, 100}, {100, 50}, blue},
        {"scan.tiff", {"-size", "80x160", "xc:#3366cc"}, {100, 100}, {50, 100}, blue},
        {"scan.tif", {"-size", "80x160", "xc:#3366cc"}, {100, 100}, {50, 100}, blue},
        {"web.webp", {"-size", "200x100", "xc:#3366cc", "-define", "webp:lossless=true"}, {50, 50}, {50, 25}, blue},
        {"small.png", {"-size", "30x20", "xc:#3366cc"}, {100, 100}, {30, 20}, blue},
        {"UPPER.PNG", {"-size", "300x100", "xc:#3366cc"}, {100, 100}, {100, 33}, blue},
        {"plain.bmp", {"-size", "64x64", "xc:#3366cc"}, {32, 32}, {32, 32}, blue},
    };
    for (const TDecoderCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(fx.Make(QLatin1String(c.Name), c.Args));
        auto t = Holder(c.Box.width(), c.Box.height());
        QString dim;
        ASSERT_TRUE(ExtractThumbGX(fx.Path(QLatin1String(c.Name)), dim, *t));
        ASSERT_TRUE(t->HasBitmap());
        EXPECT_EQ(t->Bitmap->size(), c.Expected);
        EXPECT_EQ(QSize(t->Width, t->Height), c.Expected);
        EXPECT_EQ(t->Bitmap->depth(), 32);
        // The centre pixel is taken because it lies inside the picture for any size in the table
        // and away from edges that scaling might blend.
        EXPECT_TRUE(Near(t->Bitmap->pixel(t->Width / 2, t->Height / 2), c.Colour))
            << std::hex << t->Bitmap->pixel(t->Width / 2, t->Height / 2);
        // The text must give the size of the picture in the file, not that of the thumbnail. It is
        // read here by a separate reader, so the two have to agree.
        const QSize own = QImageReader(fx.Path(QLatin1String(c.Name))).size();
        EXPECT_EQ(dim, QStringLiteral("%1 x %2").arg(own.width()).arg(own.height()));
    }
    QString dim;
    auto t = Holder(100, 100);
    // The loop takes its expected text from QImageReader. This check pins one known size in plain
    // numbers, so an error shared by both sides would still show.
    ASSERT_TRUE(ExtractThumbGX(fx.Path(QStringLiteral("big.jpg")), dim, *t));
    EXPECT_EQ(dim, QStringLiteral("3000 x 2000"));
}

TEST_F(ThumbOwnDecoderTest, AlphaIsBlendedOntoTheWindowColour)
{
    auto &fx = TFixtures::Get();
    if (!fx.HaveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    // Left half opaque red, right half fully transparent.
    ASSERT_TRUE(fx.Make(QStringLiteral("alpha.png"),
                        {"-size", "40x20", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 19,19"}));
    auto t = Holder(100, 100);
    QString dim;
    ASSERT_TRUE(ExtractThumbGX(fx.Path(QStringLiteral("alpha.png")), dim, *t));
    // The picture is smaller than its box and is not scaled, so columns 5 and 35 sample the two
    // halves well away from the boundary.
    ASSERT_EQ(t->Bitmap->size(), QSize(40, 20));
    // The thumbnail itself must be opaque: the blend happens when it is made and is not left to
    // whoever paints it.
    EXPECT_EQ(qAlpha(t->Bitmap->pixel(35, 10)), 255);
    EXPECT_TRUE(Near(t->Bitmap->pixel(5, 10), QColor(Qt::red), 2));
    EXPECT_TRUE(Near(t->Bitmap->pixel(35, 10), WindowColour(), 2));
}

TEST_F(ThumbOwnDecoderTest, Svg)
{
    const QString svg = Home(QStringLiteral("shape.svg"));
    ASSERT_TRUE(WriteFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                               "<rect x='0' y='0' width='100' height='100' fill='#00ff00'/></svg>"));
    auto t = Holder(100, 100);
    QString dim;
    ASSERT_TRUE(ExtractThumbGX(svg, dim, *t));
    EXPECT_EQ(t->Bitmap->size(), QSize(100, 50));
    EXPECT_EQ(dim, QStringLiteral("200 x 100"));
    // At half size the 100-pixel green square covers columns 0 to 49. Column 25 is inside it, and
    // column 75 falls on the part the drawing leaves empty.
    EXPECT_TRUE(Near(t->Bitmap->pixel(25, 25), QColor(0, 255, 0), 2));
    EXPECT_TRUE(Near(t->Bitmap->pixel(75, 25), WindowColour(), 2)); // transparent part

    const QString broken = Home(QStringLiteral("broken.svg"));
    // The tag is never closed, so this is not well-formed XML and no drawing can come of it.
    ASSERT_TRUE(WriteFile(broken, "<svg xmlns='http://www.w3.org/2000/svg'"));
    auto t2 = Holder(100, 100);
    EXPECT_FALSE(ExtractThumbGX(broken, dim, *t2));
}

TEST_F(ThumbOwnDecoderTest, RefusalsAndOddNames)
{
    auto &fx = TFixtures::Get();
    if (!fx.HaveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_TRUE(fx.Make(QStringLiteral("icon.ico"), {"-size", "32x32", "xc:red"}));
    ASSERT_TRUE(fx.Make(QStringLiteral("photo.jpeg"), {"-size", "300x200", "xc:#3366cc"}));
    QString dim;
    {
        auto t = Holder(100, 100);
        EXPECT_FALSE(ExtractThumbGX(fx.Path(QStringLiteral("icon.ico")), dim, *t)); // the shell's business
        EXPECT_FALSE(ExtractThumbGX(Home(QStringLiteral("missing.png")), dim, *t));
        // dim has not been filled by any earlier call in this test, so an empty text shows that
        // neither refusal wrote to it. The check has to stay ahead of the calls below that
        // succeed.
        EXPECT_TRUE(dim.isEmpty());
    }
    {
        // One zero side is enough to make the box empty. The picture itself is a good one, so the
        // refusal can only come from the box.
        auto t = Holder(0, 100);
        EXPECT_FALSE(ExtractThumbGX(fx.Path(QStringLiteral("photo.jpeg")), dim, *t));
        EXPECT_FALSE(t->HasBitmap());
    }
    {
        // Garbage under a picture's extension.
        const QString fake = Home(QStringLiteral("fake.png"));
        // The content carries no PNG signature, so the extension gets the file as far as a decoder
        // and the decoder has to refuse it.
        ASSERT_TRUE(WriteFile(fake, QByteArray(5000, '\x7f')));
        auto t = Holder(100, 100);
        EXPECT_FALSE(ExtractThumbGX(fake, dim, *t));
    }
    {
        // A name that is not UTF-8.
        const QByteArray native = ToNativePath(FHome.path()) + "/caf\xe9-\xff.jpeg";
        ASSERT_TRUE(WriteFileBytes(native, ReadFile(fx.Path(QStringLiteral("photo.jpeg")))));
        auto t = Holder(100, 100);
        EXPECT_TRUE(ExtractThumbGX(FromNativePath(native), dim, *t));
        EXPECT_EQ(dim, QStringLiteral("300 x 200"));
        // Deleting by the converted name checks the round trip once more: a conversion that lost a
        // byte would not find the file.
        EXPECT_TRUE(NativeDeleteFile(FromNativePath(native)));
    }
    {
        // Named pipes under picture extensions: opening one for reading would
        // wait for a writer forever and hold the worker.
        for (const char *name : {"pipe.jpeg", "pipe.dwg", "pipe.svg"}) {
            const QString fifo = Home(QString::fromLatin1(name));
            // The mode lets the user read and write the pipe, so a refusal cannot be put down to
            // missing permissions.
            ASSERT_EQ(::mkfifo(ToNativePath(fifo).constData(), 0600), 0) << name;
            auto t = Holder(100, 100);
            // No writer ever opens the pipe. A decoder that opened it before checking the file
            // type would hang the test instead of failing it.
            EXPECT_FALSE(ExtractThumbGX(fifo, dim, *t)) << name;
            EXPECT_FALSE(t->HasBitmap()) << name;
        }
    }
}

// ---------------------------------------------------------------------------
// QOI

// A complete encoder after the format's description, so the decoder is
// checked against pictures that use every operation.
QByteArray EncodeQoi(const QImage &src, int channels)
{
    // This format stores colours without multiplying them by alpha, so the channel values go into
    // the stream exactly and a decoded pixel can be compared for equality.
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    QByteArray out("qoif");
    // Sizes are stored with the high byte first: a width of 90 is written as 00 00 00 5A.
    auto be32 = [&out](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out += char((v >> s) & 0xFF);
    };
    be32(uint32_t(img.width()));
    be32(uint32_t(img.height()));
    // The last two header bytes are the channel count and the colour space. The count tells how
    // the picture was stored and does not change how the operations are coded.
    out += char(channels);
    out += char(0);
    struct Px
    {
        // The defaults, opaque black, are also the pixel that counts as the previous one before
        // the first is read. A picture that starts with opaque black therefore starts with a run.
        uint8_t r = 0, g = 0, b = 0, a = 255;
        bool operator==(const Px &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };
    std::array<Px, 64> index{};
    // The format starts with every slot zero, alpha included, while a default Px has alpha 255.
    // Left as it is, slot 53, where opaque black belongs (255 * 11 % 64), would seem to hold it
    // already, and the encoder would point to an entry the decoder does not have.
    for (Px &p : index)
        p.a = 0;
    Px prev;
    int run = 0;
    const int total = img.width() * img.height();
    for (int i = 0; i < total; ++i) {
        const QRgb q = img.pixel(i % img.width(), i / img.width());
        // With three channels alpha is forced to 255. It then never differs from the previous
        // pixel, so the RGBA operation cannot occur.
        Px px{uint8_t(qRed(q)), uint8_t(qGreen(q)), uint8_t(qBlue(q)), uint8_t(channels == 4 ? qAlpha(q) : 255)};
        if (px == prev) {
            ++run;
            // A run is written at 62 pixels, as 0xC0 | 61 = 0xFD; 63 and 64 would give 0xFE and
            // 0xFF, the tags for RGB and RGBA. It is also written at the last pixel, since no
            // different pixel follows to end it.
            if (run == 62 || i == total - 1) {
                out += char(0xC0 | (run - 1));
                run = 0;
            }
            continue;
        }
        // The pending run comes before this pixel in the picture, so it has to be written before
        // the pixel's own operation.
        if (run > 0) {
            out += char(0xC0 | (run - 1));
            run = 0;
        }
        // Encoder and decoder must compute the same slot. Opaque yellow (255, 255, 0, 255) gives
        // 765 + 1275 + 0 + 2805 = 4845, and 4845 % 64 is 45.
        const int h = (px.r * 3 + px.g * 5 + px.b * 7 + px.a * 11) % 64;
        if (index[h] == px) {
            // The slot number is below 64, so its top two bits are zero, and those bits are the
            // tag of the INDEX operation.
            out += char(h);
        } else {
            index[h] = px;
            // DIFF, LUMA and RGB carry no alpha; the decoder keeps the previous one. They are open
            // to a pixel only if its alpha has not changed.
            if (px.a == prev.a) {
                // The cast wraps the differences modulo 256, as the decoder's byte addition does.
                // Going from 255 to 0 gives -255, which wraps to 1 and still fits the one-byte
                // DIFF.
                const int dr = int8_t(px.r - prev.r), dg = int8_t(px.g - prev.g), db = int8_t(px.b - prev.b);
                const int drg = dr - dg, dbg = db - dg;
                // Each difference lies in -2 to 1 and is stored plus 2 in two bits. Differences of
                // 1, 0 and -1 give 0x40 | 3 << 4 | 2 << 2 | 1 = 0x79.
                if (dr > -3 && dr < 2 && dg > -3 && dg < 2 && db > -3 && db < 2)
                    out += char(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2));
                else if (drg > -9 && drg < 8 && dg > -33 && dg < 32 && dbg > -9 && dbg < 8) {
                    // Green takes six bits with a bias of 32; red and blue are stored relative to
                    // green in four bits each with a bias of 8. Differences of 12, 10 and 9 give
                    // 0x80 | 42 = 0xAA, then 2 + 8 and -1 + 8 as 0xA7.
                    out += char(0x80 | (dg + 32));
                    out += char((drg + 8) << 4 | (dbg + 8));
                } else {
                    out += char(0xFE);
                    out += char(px.r);
                    out += char(px.g);
                    out += char(px.b);
                }
            } else {
                out += char(0xFF);
                out += char(px.r);
                out += char(px.g);
                out += char(px.b);
                out += char(px.a);
            }
        }
        // Runs skip this line through the continue, which does no harm because their pixel equals
        // prev anyway.
        prev = px;
    }
    // The end marker is eight bytes, seven zeros and a one. HostileInput relies on that length
    // when it cuts the stream.
    out += QByteArray(7, '\0');
    out += char(1);
    return out;
}

TEST_F(ThumbTest, QoiDecodesPixelEqualToItsPng)
{
    auto &fx = TFixtures::Get();
    if (!fx.HaveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    // Smooth gradients (DIFF, LUMA), noise (RGB), varying alpha (RGBA), flat
    // areas (RUN) and repeated colours (INDEX).
    ASSERT_TRUE(fx.Make(QStringLiteral("qoi-source.png"), {"-size",
                                                           "90x70",
                                                           "gradient:red-blue",
                                                           "(",
                                                           "-size",
                                                           "90x70",
                                                           "gradient:white-black",
                                                           ")",
                                                           "-alpha",
                                                           "off",
                                                           "-compose",
                                                           "copy_opacity",
                                                           "-composite",
                                                           "-fill",
                                                           "#10203080",
                                                           "-draw",
                                                           "rectangle 5,5 40,30",
                                                           "-fill",
                                                           "yellow",
                                                           "-draw",
                                                           "rectangle 50,40 89,69",
                                                           "(",
                                                           "-size",
                                                           "20x20",
                                                           "xc:",
                                                           "+noise",
                                                           "Random",
                                                           ")",
                                                           "-compose",
                                                           "over",
                                                           "-geometry",
                                                           "+60+5",
                                                           "-composite"}));
    QImage png(fx.Path(QStringLiteral("qoi-source.png")));
    ASSERT_FALSE(png.isNull());
    // The encoder converts to the same format, so source and decoded picture are compared on equal
    // terms.
    png = png.convertToFormat(QImage::Format_ARGB32);

    for (int channels : {4, 3}) {
        SCOPED_TRACE(channels);
        const QByteArray qoi = EncodeQoi(png, channels);
        const QImage decoded = QoiDecode(qoi);
        ASSERT_FALSE(decoded.isNull());
        ASSERT_EQ(decoded.size(), png.size());
        QImage expected = png;
        // The three-channel stream has no alpha, so the decoder must return opaque pixels. The
        // colours stay as they were, even where the source was transparent.
        if (channels == 3)
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    expected.setPixel(x, y, expected.pixel(x, y) | 0xFF000000u);
        // Differences are counted and checked once. An expectation per pixel could print up to 90
        // * 70 = 6300 failures for a single fault.
        int mismatches = 0;
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x)
                mismatches += decoded.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(mismatches, 0);
    }

    // Through the own decoders, by extension.
    const QString file = Home(QStringLiteral("pic.qoi"));
    ASSERT_TRUE(WriteFile(file, EncodeQoi(png, 4)));
    // The box is half the width: 90 x 70 scales by 0.5 to 45 x 35, and 35 already fits.
    auto t = Holder(45, 45);
    QString dim;
    ASSERT_TRUE(ExtractThumbGX(file, dim, *t));
    EXPECT_EQ(t->Bitmap->size(), QSize(45, 35));
    EXPECT_EQ(dim, QStringLiteral("90 x 70"));
}

TEST(ThumbQoi, HostileInput)
{
    QImage img(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            img.setPixel(x, y, qRgba(x * 30, y * 40, (x * y * 13) & 0xFF, 200 + x));
    const QByteArray good = EncodeQoi(img, 4);
    ASSERT_FALSE(QoiDecode(good).isNull());

    // Every cut before the end marker loses pixels; cutting the marker alone does not.
    for (qsizetype n = 0; n < good.size() - 8; ++n)
        EXPECT_TRUE(QoiDecode(good.left(n)).isNull()) << n;
    EXPECT_FALSE(QoiDecode(good.left(good.size() - 8)).isNull());

    auto header = [](uint32_t w, uint32_t h, int channels, int colorspace) {
        QByteArray b("qoif");
        for (uint32_t v : {w, h})
            for (int s = 24; s >= 0; s -= 8)
                b += char((v >> s) & 0xFF);
        b += char(channels);
        b += char(colorspace);
        // The 64 bytes of 0xFE read as 16 complete RGB operations. For the 2 x 2 headers that is
        // more than enough data, so those can only be refused for their channel count or colour
        // space.
        return b + QByteArray(64, '\xfe');
    };
    // The third entry is the good stream with one letter of the magic changed. The largest size is
    // there for the arithmetic: its pixel count still fits an unsigned 64-bit number, but four
    // bytes for each pixel no longer do.
    const QByteArray bad[] = {
        QByteArray(),
        QByteArray("qoif"),
        QByteArray("qoiX") + good.mid(4),
        header(0xFFFFFFFFu, 0xFFFFFFFFu, 4, 0),
        header(100000, 100000, 4, 0), // 10^10 pixels
        header(0, 10, 4, 0),
        header(10, 0, 4, 0),
        header(2, 2, 5, 0),
        header(2, 2, 4, 2),
        header(20000, 20000, 4, 0), // 1.6 GB of pixels: over the allocation cap
    };
    for (const QByteArray &b : bad)
        EXPECT_TRUE(QoiDecode(b).isNull());
    // The picture takes 7 * 5 * 4 = 140 bytes, so a cap of 139 is too small by one.
    EXPECT_TRUE(QoiDecode(good, 7 * 5 * 4 - 1).isNull()); // the caller's cap holds
}

// ---------------------------------------------------------------------------
// The freedesktop cache and thumbnailers

class ThumbShellTest : public ThumbTest
{
protected:
    // A cache entry as another program would have written it.
    void WriteCacheEntry(const QString &file, const QString &flavour, int side, QColor colour, int64_t mtime)
    {
        // The path comes from the same function the code under test uses, so UriAndCachePath has
        // to pin the real names. A failed ASSERT in this helper leaves only the helper; the test
        // that called it goes on.
        const QString entry = ThumbnailCachePath(file, flavour);
        ASSERT_TRUE(QDir().mkpath(entry.left(entry.lastIndexOf(u'/'))));
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(colour);
        // The two texts are stored inside the PNG and decide whether an entry is accepted. The URI
        // is plain ASCII because other bytes are percent-escaped, so reading it as Latin-1 loses
        // nothing. The time is a parameter so that a test can write a stale entry.
        img.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(ThumbnailUriForPath(file)));
        img.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        ASSERT_TRUE(img.save(entry, "png"));
    }
    // Whole seconds, the unit in which Thumb::MTime is stored; -1 if the file cannot be examined.
    static int64_t MTime(const QString &file)
    {
        struct stat s;
        return ::stat(ToNativePath(file).constData(), &s) == 0 ? int64_t(s.st_mtim.tv_sec) : -1;
    }
    // A thumbnailer of our own for text files.
    void InstallThumbnailer(const QString &exec, const QString &tryExec = {})
    {
        // The folder lies under the data home that the fixture set up. The file name is fixed, so
        // a second call replaces the thumbnailer of the first instead of adding another.
        const QString dir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/thumbnailers");
        ASSERT_TRUE(QDir().mkpath(dir));
        QByteArray text = "[Thumbnailer Entry]\n";
        if (!tryExec.isEmpty())
            text += "TryExec=" + tryExec.toUtf8() + "\n";
        text += "Exec=" + exec.toUtf8() + "\nMimeType=text/plain;\n";
        ASSERT_TRUE(WriteFile(dir + QStringLiteral("/test.thumbnailer"), text));
    }
    QString Clip()
    {
        // The folder is static, so the clip is encoded once per run and shared. An empty result
        // means that ffmpeg made no file, and the caller then skips its test.
        static QTemporaryDir dir;
        const QString clip = dir.path() + QStringLiteral("/clip.mp4");
        if (!QFile::exists(clip))
            testsupport::Run(QStringLiteral("ffmpeg"),
                             {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=320x240:rate=10",
                              "-pix_fmt", "yuv420p", clip});
        return QFile::exists(clip) ? clip : QString();
    }
};

TEST(ThumbShellNames, UriAndCachePath)
{
    EXPECT_EQ(ThumbnailUriForPath(QStringLiteral("/home/jens/photos/me.png")), "file:///home/jens/photos/me.png");
    // The escaping must match byte for byte, because the cache file name is the MD5 of this URI.
    // Another spelling of the same path would give another name, and entries made by other
    // programs would not be found. The letter ü becomes its two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(ThumbnailUriForPath(QStringLiteral("/tmp/a b#%?;[x]\u00fc,!$&'()*+=@~.png")),
              "file:///tmp/a%20b%23%25%3F%3B%5Bx%5D%C3%BC,!$&'()*+=@~.png");
    // A byte that is not valid UTF-8 is escaped as it stands, not replaced, so such a file still
    // gets a URI of its own.
    EXPECT_EQ(ThumbnailUriForPath(FromNativePath(QByteArray("/tmp/\xff"))), "file:///tmp/%FF");
    TScopedEnv cache("XDG_CACHE_HOME", "/c");
    EXPECT_EQ(ThumbnailCachePath(QStringLiteral("/home/jens/photos/me.png"), QStringLiteral("normal")),
              QStringLiteral("/c/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

TEST_F(ThumbShellTest, CachedEntryIsReusedOnlyWhenCurrent)
{
    const QString file = Home(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteFile(file, "hello"));
    // Read back from the file, so that each case can place its entry exactly on, before or after
    // the real time.
    const int64_t mtime = MTime(file);
    struct TCase
    {
        const char *Flavour;
        int Side;
        int64_t MTime;
        QSize Box;
        bool Used;
    };
    // The times must be equal: an entry one second older is refused, and so is one that is an hour
    // newer. For size, 128 covers a box of 100 but not one of 200, while 256 covers both.
    const TCase cases[] = {
        {"normal", 128, mtime, {100, 100}, true},
        {"large", 256, mtime, {100, 100}, true}, // a larger flavour serves too
        {"large", 256, mtime, {200, 200}, true},
        {"normal", 128, mtime, {200, 200}, false}, // too small for the box
        {"normal", 128, mtime - 1, {100, 100}, false},
        {"normal", 128, mtime + 3600, {100, 100}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Flavour) + " " + std::to_string(c.Box.width()));
        // Removes the entry of the case before, which could otherwise answer for this one.
        NativeRemoveTree(ThumbnailCacheFolder());
        WriteCacheEntry(file, QLatin1String(c.Flavour), c.Side, QColor(Qt::magenta), c.MTime);
        auto t = Holder(c.Box.width(), c.Box.height());
        ASSERT_EQ(ExtractImage(file, *t), c.Used);
        if (c.Used) {
            // The entries are square, so scaled down they fill the square box exactly.
            EXPECT_EQ(t->Bitmap->size(), c.Box);
            EXPECT_TRUE(Near(t->Bitmap->pixel(10, 10), QColor(Qt::magenta), 2));
        }
    }

    // An entry for another file (same name in the cache, other URI) is not ours.
    NativeRemoveTree(ThumbnailCacheFolder());
    WriteCacheEntry(file, QStringLiteral("normal"), 128, QColor(Qt::magenta), mtime);
    const QString entry = ThumbnailCachePath(file, QStringLiteral("normal"));
    QImage img(entry);
    // Only the URI is changed; name, time and size would all pass. The refusal therefore comes
    // from the URI check alone.
    img.setText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///elsewhere.txt"));
    ASSERT_TRUE(img.save(entry, "png"));
    auto t = Holder(100, 100);
    EXPECT_FALSE(ExtractImage(file, *t));
}

TEST_F(ThumbShellTest, ThumbnailerResultLandsInTheCacheAndReplacesAStaleEntry)
{
    const QString clip = Clip();
    if (clip.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpegthumbnailer")).isEmpty())
        GTEST_SKIP() << "ffmpeg or ffmpegthumbnailer is not installed";
    const QString file = Home(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(clip, file));
    // The magenta entry is ten seconds out of date. Its colour lets the test tell a reused entry
    // from a new picture.
    WriteCacheEntry(file, QStringLiteral("normal"), 128, QColor(Qt::magenta), MTime(file) - 10);

    auto t = Holder(100, 100);
    ASSERT_TRUE(ExtractImage(file, *t));
    // 320 x 240 fits 100 x 100 at 100 x 75, while the square stale entry would have given 100 x
    // 100.
    EXPECT_EQ(t->Bitmap->size(), QSize(100, 75));
    EXPECT_FALSE(Near(t->Bitmap->pixel(50, 37), QColor(Qt::magenta), 30));

    const QString entry = ThumbnailCachePath(file, QStringLiteral("normal"));
    QImageReader reader(entry);
    const QImage stored = reader.read();
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(ThumbnailUriForPath(file)));
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::MTime")), QString::number(MTime(file)));
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(file).size()));
    // The stored picture is fitted to the 128 side of the normal flavour, not to the requested
    // box: 320 x 240 becomes 128 x 96.
    EXPECT_EQ(stored.size(), QSize(128, 96));
    struct stat s;
    ASSERT_EQ(::stat(ToNativePath(entry).constData(), &s), 0);
    // The mask drops the file-type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    // No temporary file is left beside the entry.
    EXPECT_EQ(QDir(ThumbnailCacheFolder() + QStringLiteral("/normal")).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A larger box gets the flavour that covers it.
    auto big = Holder(200, 200);
    // A box of 200 is more than the normal flavour's 128, so the entry just made cannot serve and
    // the large one is produced. The small entry stays valid for small boxes.
    ASSERT_TRUE(ExtractImage(file, *big));
    EXPECT_EQ(big->Bitmap->size(), QSize(200, 150));
    EXPECT_TRUE(QFile::exists(ThumbnailCachePath(file, QStringLiteral("large"))));
}

TEST_F(ThumbShellTest, MisbehavingThumbnailers)
{
    auto &fx = TFixtures::Get();
    if (!fx.HaveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_TRUE(fx.Make(QStringLiteral("green.png"), {"-size", "64x32", "xc:#00ff00"}));
    const QString file = Home(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteFile(file, "hello"));
    // A short limit, so that the cases that sleep end at the time-out and do not hold up the run
    // for a minute each.
    SetThumbnailerTimeoutForTest(300);
    struct TCase
    {
        QString Exec;
        QString TryExec;
        bool Result;
    };
    // The TryExec row runs the same command as the working first row, so its failure comes from
    // the missing program alone. Several failing rows do create an output file, which shows that
    // success depends on the picture and not on the file being there.
    const TCase cases[] = {
        {QStringLiteral("cp %1 %o").arg(fx.Path(QStringLiteral("green.png"))), {}, true}, // a working one
        {QStringLiteral("sleep 60"), QStringLiteral("sleep"), false},                     // killed at the time-out
        {QStringLiteral("sh -c \"sleep 60; true\" %o"), {}, false},                       // its children too
        {QStringLiteral("truncate -s 40M %o"), {}, false},                                // output over the cap
        {QStringLiteral("cp %i %o"), {}, false},                                          // not a picture
        {QStringLiteral("false %o"), {}, false},                                          // fails
        {QStringLiteral("cp %1 %o").arg(fx.Path(QStringLiteral("green.png"))), QStringLiteral("no-such-program-x"),
         false},
        {QStringLiteral("/no/such/program %i %o"), {}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Exec.toStdString());
        // Without this, the picture stored by the first case would satisfy the later ones from the
        // cache. It also makes the code create the folders itself, which the permission check
        // below relies on.
        NativeRemoveTree(ThumbnailCacheFolder());
        InstallThumbnailer(c.Exec, c.TryExec);
        auto t = Holder(100, 100);
        ASSERT_EQ(ExtractImage(file, *t), c.Result);
        // A failed run must not leave an entry under the final name, or the next request would
        // pick it up.
        EXPECT_EQ(QFile::exists(ThumbnailCachePath(file, QStringLiteral("normal"))), c.Result);
        if (c.Result) {
            // Made by us: private to the user.
            for (const QString &dir : {ThumbnailCacheFolder(), ThumbnailCacheFolder() + QStringLiteral("/normal")}) {
                struct stat s;
                ASSERT_EQ(::stat(ToNativePath(dir).constData(), &s), 0);
                EXPECT_EQ(s.st_mode & 0777, 0700u);
            }
            EXPECT_EQ(t->Bitmap->size(), QSize(64, 32));
            EXPECT_TRUE(Near(t->Bitmap->pixel(5, 5), QColor(0, 255, 0), 2));
        }
    }
}

TEST_F(ThumbShellTest, FilesInsideTheCacheAreNotThumbnailed)
{
    auto &fx = TFixtures::Get();
    if (!fx.HaveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_TRUE(fx.Make(QStringLiteral("green.png"), {"-size", "64x32", "xc:#00ff00"}));
    // This thumbnailer works for text files, as MisbehavingThumbnailers shows. The refusals below
    // can then only come from where the file lies.
    InstallThumbnailer(QStringLiteral("cp %1 %o").arg(fx.Path(QStringLiteral("green.png"))));
    const QString inside = ThumbnailCacheFolder() + QStringLiteral("/normal/notes.txt");
    ASSERT_TRUE(QDir().mkpath(ThumbnailCacheFolder() + QStringLiteral("/normal")));
    ASSERT_TRUE(WriteFile(inside, "hello"));
    auto t = Holder(100, 100);
    EXPECT_FALSE(ExtractImage(inside, *t));
    EXPECT_FALSE(ExtractImage(ThumbnailCacheFolder() + QStringLiteral("/x/../normal/notes.txt"), *t));
}

TEST_F(ThumbShellTest, IconStandsInOnlyWhenAllowed)
{
    const QString file = Home(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteFile(file, "hello"));
    auto noIcon = Holder(48, 48, false);
    EXPECT_FALSE(ExtractImage(file, *noIcon));
    auto icon = Holder(48, 48, true);
    ASSERT_TRUE(ExtractImage(file, *icon));
    // An icon may come out smaller than the box, so only the upper bound is checked.
    EXPECT_LE(icon->Bitmap->width(), 48);
    EXPECT_LE(icon->Bitmap->height(), 48);
    // The icon fallback does not get round the empty box, even though icons are allowed here.
    auto empty = Holder(0, 0, true);
    EXPECT_FALSE(ExtractImage(file, *empty));
    EXPECT_FALSE(ExtractImage(QStringLiteral("relative/notes.txt"), *icon));
}

// ---------------------------------------------------------------------------
// The engine's requests

template <class TRequest> void CheckRequestKeepsHolder(const QString &picture)
{
    // The count is taken before any request is made and compared at the end, so requests that
    // already exist elsewhere do not matter. The assertions below return from this function early,
    // and the count is then not checked.
    const int alive = ThreadRequestsAlive.load();
    auto holder = Holder(100, 100);
    // Watches the holder without keeping it alive, so it shows when the last owner lets go.
    std::weak_ptr<TThumbRequestFormats> watch = holder;
    auto *queued = new TRequest;
    queued->ID = kThreadRequestThumbnail;
    queued->PIDL = GetPIDLFromPath(picture);
    ASSERT_NE(queued->PIDL, nullptr);
    // Any use of Item on the worker would crash here.
    queued->Item = reinterpret_cast<void *>(uintptr_t(0x10));
    queued->ThumbRqstFrmt = holder;

    // Create is called through the queued request and gives a new one of the same type, which the
    // dynamic_cast confirms; Assign then copies the fields. This is the copy that runs, while the
    // queued one may be deleted at any time.
    std::unique_ptr<TCommonThreadRequest> work(queued->Create());
    work->Assign(*queued);
    auto *copy = dynamic_cast<TRequest *>(work.get());
    ASSERT_NE(copy, nullptr);
    // The item-ID list must be a copy of its own, since the original goes away with the queued
    // request. Item is copied as a bare value and never followed.
    EXPECT_NE(copy->PIDL, queued->PIDL); // a clone
    EXPECT_EQ(copy->Item, queued->Item);

    // The list lets go of the item and its holder; the request still runs.
    delete queued;
    holder.reset();
    // With the queued request and the local pointer gone, the copy is the one owner left. An
    // expired pointer here would mean that it had not taken a share in the holder.
    ASSERT_FALSE(watch.expired());
    // Called directly on the test's thread, so the result is there when the call returns and no
    // waiting is needed.
    EXPECT_TRUE(copy->HandleRequest());
    ASSERT_TRUE(copy->ThumbRqstFrmt->HasBitmap());
    EXPECT_EQ(copy->ThumbRqstFrmt->Bitmap->size(), QSize(100, 67));
    work.reset();
    // Destroying the request releases the last share. If the holder were still alive, something
    // would have kept a reference to it.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ThreadRequestsAlive.load(), alive);

    // No holder: nothing to do, still done.
    TRequest bare;
    bare.PIDL = GetPIDLFromPath(picture);
    EXPECT_TRUE(bare.HandleRequest());
}

TEST_F(ThumbTest, RequestsFillTheSharedHolder)
{
    auto &fx = TFixtures::Get();
    if (!fx.HaveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_TRUE(fx.Make(QStringLiteral("photo.jpeg"), {"-size", "300x200", "xc:#3366cc"}));
    // Method 2 goes from the plug-ins to our own decoders, so the result does not depend on the
    // thumbnail cache or on installed thumbnailers.
    DrawingThumPriorityMethod = 2;
    CheckRequestKeepsHolder<TThumbnailThreadRequest>(fx.Path(QStringLiteral("photo.jpeg")));
    CheckRequestKeepsHolder<TThumbnailPIDLThreadRequest>(fx.Path(QStringLiteral("photo.jpeg")));
}

} // namespace
