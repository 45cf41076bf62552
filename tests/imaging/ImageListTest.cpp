// The image lists over the icon registry: indexes of paths, pictures at the
// four list sizes, resampling, copies into private lists and icon files.
#include "imaging/TLIconTheme.h"
#include "imaging/clsTLImageList.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/shellns/TLIconRegistry.h"

#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The picture is opaque whenever c is, so its pixels compare equal to qRgb(), which sets alpha to
// 255.
QImage Solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Qt takes a plain function as message handler, which can capture nothing, so the lines are
// gathered in a global. A test must clear it before installing the handler.
QStringList g_debugLines;
// While this handler is installed, messages of the other types are dropped and not printed.
void CollectDebug(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtDebugMsg)
        g_debugLines << msg;
}

// A user's world in a temporary folder, with the installed Adwaita theme.
class ImageListTest : public ::testing::Test
{
protected:
    // The home is redirected before the theme is reset, so the reset already runs with the
    // temporary folder in force.
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FXdg = std::make_unique<TScopedXdgHome>(FTmp.path());
        ResetIconThemeForTests(QStringLiteral("Adwaita"));
    }
    // The redirection ends before the theme is reset, so what the next test starts from does not
    // depend on this test's folder. The folder itself goes later, with the fixture.
    void TearDown() override
    {
        FXdg.reset();
        ResetIconThemeForTests();
    }
    // An empty rel gives the temporary folder itself with a trailing slash, which the tests use as
    // a directory that exists.
    QString Tmp(const QString &rel) const { return FTmp.path() + u'/' + rel; }

    // Declared before FXdg and therefore destroyed after it: the folder outlives the redirection
    // even if TearDown is not reached.
    QTemporaryDir FTmp;
    std::unique_ptr<TScopedXdgHome> FXdg;
};

} // namespace

TEST_F(ImageListTest, IndexesOfPathsExtensionsAndTypes)
{
    TTLIconRegistry &reg = TTLIconRegistry::Instance();
    const TTLImageList &list = TLImageListSysSmall();
    const QString text = Tmp("notes.txt");
    ASSERT_TRUE(WriteFile(text, "hello"));
    // The index of the MIME type is the yardstick: an existing file, a bare extension and a
    // deleted file must all arrive at it.
    const int textIndex = reg.IndexForMimeType(QStringLiteral("text/plain"));
    EXPECT_EQ(list.GetSystemIconIndex(text), textIndex);
    EXPECT_EQ(GetAssociatedIcon(QStringLiteral(".txt"), false, FILE_ATTRIBUTE_NORMAL), textIndex);

    // A deleted file no longer parses; its type still gives the icon.
    const QString gone = Tmp("gone.txt");
    ASSERT_TRUE(WriteFile(gone, "bye"));
    ASSERT_TRUE(QFile::remove(gone));
    // Secures the premise: with -1 here, the index found next can only come from the extension,
    // not from the file.
    ASSERT_EQ(GetShellIconIndex(gone), -1);
    EXPECT_EQ(list.GetSystemIconIndex(gone), textIndex);
    // This file was never created, and its extension is in capitals: the type is found without
    // regard to case.
    EXPECT_EQ(list.GetSystemIconIndex(Tmp("gone.PNG")), reg.IndexForMimeType(QStringLiteral("image/png")));
    // Neither the folder nor an extension exists, so the answer is the one for an empty extension,
    // still a usable index and not -1.
    EXPECT_EQ(list.GetSystemIconIndex(Tmp("no.such.folder/gone")),
              GetAssociatedIcon(QString(), false, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(list.GetSystemIconIndex(Tmp("")), reg.IndexOfThemeIcon(QStringLiteral("folder")));

    // The text icon is drawn from the theme's text picture.
    const TIconSpec spec = reg.Spec(textIndex);
    // The lookup takes the name together with its fallbacks, so the test holds whichever of them
    // leads to the picture.
    EXPECT_TRUE(IconThemeLookup(spec.ThemeName, spec.Fallbacks, 48).endsWith(QLatin1String("/text-x-generic.png")));
}

TEST_F(ImageListTest, SystemListsDrawAtTheirSizes)
{
    for (const TImgListStyle style : {ilsSmall, ilsLarge, ilsExtraLarge, ilsJumbo}) {
        const TTLImageList &list = TLImageListSys(style);
        const int size = NominalIconSize(style);
        SCOPED_TRACE(size);
        EXPECT_TRUE(list.SystemImgLst());
        EXPECT_EQ(list.Width(), size);
        EXPECT_EQ(list.Height(), size);
        EXPECT_EQ(list.Image(siDocument).size(), QSize(size, size));
        QImage glyph;
        // Extraction by index reports success as a bool; the overload for a path below has a third
        // outcome, an exception.
        EXPECT_TRUE(list.ExtractIcon(siFolderClosed, glyph));
        EXPECT_EQ(glyph.size(), QSize(size, size));
        const QString dir = Tmp("");
        EXPECT_TRUE(list.ExtractIcon(dir, glyph));
        // Extracting by path must give the very picture that the path's index stands for in the
        // same list.
        EXPECT_EQ(glyph, list.Image(list.GetSystemIconIndex(dir)));
        // Stricter than GetSystemIconIndex, which falls back to the file type for a missing path:
        // here the path has to exist.
        EXPECT_THROW(list.ExtractIcon(Tmp("missing.txt"), glyph), EOSError);
    }
    // Addresses are compared because the accessors must hand out the same shared list, not an
    // equal copy.
    EXPECT_EQ(&TLImageListSysSmall(), &TLImageListSys(ilsSmall));
    EXPECT_EQ(&TLImageListSysJumbo(), &TLImageListSys(ilsJumbo));
    // System lists draw from the registry and have no TImageList behind them. Code that uses
    // Handle() must first know that the list is private.
    EXPECT_EQ(TLImageListSysLarge().Handle(), nullptr);
}

TEST_F(ImageListTest, SmallerSizesAreBoxResampledOnWhiteAndNeverEnlarged)
{
    // 256 x 256: top quarter transparent, below it left half red, right half blue.
    QImage art(256, 256, QImage::Format_ARGB32);
    // The fill comes first and the loop paints only rows 64 to 255, which leaves rows 0 to 63
    // transparent.
    art.fill(Qt::transparent);
    for (int y = 64; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            art.setPixel(x, y, x < 128 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const QString artPath = Tmp("art.png");
    ASSERT_TRUE(art.save(artPath, "PNG"));
    const int index = TTLIconRegistry::Instance().IndexOfIconFile(artPath);

    // 256 / 16 is 16, so each result pixel covers a 16 x 16 block. The edges at y = 64 and x = 128
    // are multiples of 16, no block mixes two colours, and the values can be compared exactly.
    const QImage sixteen = ImgLstExtractIcoWithAlpha(index, 16, 16, ilsJumbo);
    ASSERT_EQ(sixteen.size(), QSize(16, 16));
    EXPECT_EQ(sixteen.pixel(0, 0), qRgb(255, 255, 255)); // transparency lands on white
    EXPECT_EQ(sixteen.pixel(0, 15), qRgb(255, 0, 0));
    EXPECT_EQ(sixteen.pixel(15, 15), qRgb(0, 0, 255));
    // 256 / 3 does not divide: the middle column averages red and blue.
    const QImage three = ImgLstExtractBmpWithAlpha(index, 3, 3, ilsJumbo);
    ASSERT_EQ(three.size(), QSize(3, 3));
    EXPECT_EQ(three.pixel(0, 2), qRgb(255, 0, 0));
    EXPECT_EQ(three.pixel(2, 2), qRgb(0, 0, 255));
    // The middle column covers x from 85.3 to 170.7 with the colour edge at 128 in its centre.
    // Each colour gives half, 127.5, and the tolerance of 2 leaves room for rounding.
    const QRgb mid = three.pixel(1, 2);
    EXPECT_NEAR(qRed(mid), 128, 2);
    EXPECT_NEAR(qBlue(mid), 128, 2);
    // Green can only come from the white ground, and the bottom row starts at y = 170.7, well
    // below the transparent quarter. In the top row the same channel measures the white: 255 * 64
    // / 85.333 is 191.25.
    EXPECT_EQ(qGreen(mid), 0);
    // Top row: a quarter of 256 is 64 rows transparent of the 85.3 covered.
    EXPECT_NEAR(qGreen(three.pixel(0, 0)), 255 * 64 / 85.333, 2);

    // At or above the list's size the picture comes back as it is.
    EXPECT_EQ(ImgLstExtractIcoWithAlpha(siDocument, 300, 300, ilsSmall), TLImageListSysSmall().Image(siDocument));
    // The list caps the result: asking the 16-pixel list for 300 gives 16.
    EXPECT_EQ(ImgLstExtractIcoWithAlpha(siDocument, 300, 300, ilsSmall).size(), QSize(16, 16));
    EXPECT_EQ(ImgLstExtractIcoWithAlpha(siDocument, 16, 16, ilsJumbo).size(), QSize(16, 16));
    // No resampling is needed at 256, yet the bitmap variant still puts white under the
    // transparent corner.
    const QImage bmp = ImgLstExtractBmpWithAlpha(index, 256, 256, ilsJumbo);
    EXPECT_EQ(bmp.size(), QSize(256, 256));
    EXPECT_EQ(bmp.pixel(0, 0), qRgb(255, 255, 255));

    // A small raster file is not blown up on the big list.
    const QString tinyPath = Tmp("tiny.png");
    ASSERT_TRUE(Solid(20, 20, Qt::green).save(tinyPath, "PNG"));
    const int tiny = TTLIconRegistry::Instance().IndexOfIconFile(tinyPath);
    // The list size is an upper bound, not a promise: callers must read the size from the picture
    // and not from Width().
    EXPECT_EQ(TLImageListSysJumbo().Image(tiny).size(), QSize(20, 20));
    // A request between the picture's 20 and the list's 256 also stays at 20, while 10 is below
    // both and is shrunk.
    EXPECT_EQ(ImgLstExtractIcoWithAlpha(tiny, 256, 256, ilsJumbo).size(), QSize(20, 20));
    EXPECT_EQ(ImgLstExtractIcoWithAlpha(tiny, 10, 10, ilsJumbo).size(), QSize(10, 10));
}

TEST_F(ImageListTest, AnIndexNeverHandedOutGivesNoIcon)
{
    // Counted from the registry's current end, so the index stays unknown however many icons
    // earlier tests have added.
    const int unknown = TTLIconRegistry::Instance().Count() + 1000;
    g_debugLines.clear();
    // Installed around the two calls alone and taken out before any check, so that a failing check
    // cannot leave the handler behind.
    const QtMessageHandler old = qInstallMessageHandler(CollectDebug);
    const QImage ico = ImgLstExtractIcoWithAlpha(unknown, 16, 16, ilsSmall);
    const QImage negative = ImgLstExtractIcoWithAlpha(-1, 16, 16, ilsLarge);
    qInstallMessageHandler(old);
    EXPECT_TRUE(ico.isNull());
    EXPECT_TRUE(negative.isNull());
    // One line for each refused call. The check has to be an ASSERT, since the next one reads
    // element 0.
    ASSERT_EQ(g_debugLines.size(), 2);
    EXPECT_TRUE(g_debugLines[0].startsWith(QLatin1String("libDrawing.ImgLstExtractIconWithAlpha::Error - ")));

    QImage glyph;
    // An unknown index is an ordinary false, and the picture passed in stays null.
    EXPECT_FALSE(TLImageListSysSmall().ExtractIcon(unknown, glyph));
    EXPECT_TRUE(glyph.isNull());
    TImageList target(16, 16);
    EXPECT_EQ(TLImageListSysSmall().CopyFromSysToImgList(unknown, target), -1);
    TTLImageList priv(false, ilsSmall);
    EXPECT_EQ(priv.StretchCopyFromTLImgl(unknown, TLImageListSysJumbo()), -1);
    // The -1 answers must not have left an empty entry behind in either list.
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(priv.Handle()->Count(), 0);
}

TEST_F(ImageListTest, CopiesIntoPrivateLists)
{
    const TTLImageList &sys = TLImageListSysJumbo();
    TImageList target(16, 16);
    // Brought down to the target's size.
    EXPECT_EQ(sys.CopyFromSysToImgList(siFolderClosed, target), 0);
    // The source picture is 256 pixels wide. The returned number is the position of the added
    // picture, so the next copy answers 1.
    EXPECT_EQ(target.Image(0).size(), QSize(16, 16));
    EXPECT_EQ(TLImageListSysSmall().CopyFromSysToImgList(Tmp(""), target), 1);
    // A missing path is reported as -1 here, whereas StretchCopyFromTLImgl throws for it further
    // down.
    EXPECT_EQ(TLImageListSysSmall().CopyFromSysToImgList(Tmp("missing"), target), -1);

    TTLImageList priv(false, ilsLarge);
    EXPECT_FALSE(priv.SystemImgLst());
    EXPECT_EQ(priv.CopyFromSysToImgList(siFolderClosed, target), -1); // not a system list
    // Here the list called on is the destination, and its own size of 32 decides, not the source's
    // 256.
    EXPECT_EQ(priv.StretchCopyFromTLImgl(siDocument, sys), 0);
    EXPECT_EQ(priv.Image(0).size(), QSize(32, 32));
    EXPECT_EQ(priv.StretchCopyFromTLImgl(Tmp(""), sys), 1);
    EXPECT_THROW(priv.StretchCopyFromTLImgl(Tmp("missing"), sys), EOSError);
    // The copy that threw added nothing: only the two successful ones are counted.
    EXPECT_EQ(priv.Handle()->Count(), 2);
    // Changing the size also empties the list, so positions handed out before are void.
    priv.SetSize(24, 24);
    EXPECT_EQ(priv.Width(), 24);
    EXPECT_EQ(priv.Handle()->Count(), 0);
    // A system list is never changed.
    TTLImageList &small = TLImageListSysSmall();
    // Both calls are ignored without an exception, while adding a picture to a system list answers
    // -1.
    small.SetSize(99, 99);
    small.Clear();
    EXPECT_EQ(small.Width(), 16);
    EXPECT_EQ(small.StretchCopyFromTLImgl(siDocument, sys), -1);
}

TEST_F(ImageListTest, IconFilesByPictureIndex)
{
    const QString red = Tmp("red.png"), blue = Tmp("blue.png"), ico = Tmp("two.ico");
    ASSERT_TRUE(Solid(16, 16, Qt::red).save(red, "PNG"));
    ASSERT_TRUE(Solid(32, 32, Qt::blue).save(blue, "PNG"));
    // The external convert tool joins the files in argument order: picture 0 is red at 16 pixels,
    // picture 1 blue at 32.
    const TRunResult made = testsupport::Run(QStringLiteral("convert"), {red, blue, ico});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();

    TTLImageList small(false, ilsSmall);
    TTLImageList large(false, ilsLarge);
    // The target's size plays no part in what follows: the list that extracts sets the size, so
    // pictures of 16 and 32 pixels end up side by side.
    TImageList target(32, 32);
    EXPECT_EQ(small.ExtractIconFromFile(ico, 0, target), 0);
    EXPECT_EQ(target.Image(0).pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(large.ExtractIconFromFile(ico, 1, target), 1);
    EXPECT_EQ(target.Image(1).size(), QSize(32, 32));
    EXPECT_EQ(target.Image(1).pixel(8, 8), qRgb(0, 0, 255));
    EXPECT_EQ(small.ExtractIconFromFile(ico, 1, target), 2); // drawn at the small list's size
    EXPECT_EQ(target.Image(2).size(), QSize(16, 16));
    // Two pictures allow the indexes 0 and 1 only. Refused calls use up no position, as the next
    // success answers 3.
    EXPECT_EQ(small.ExtractIconFromFile(ico, 2, target), -1);
    EXPECT_EQ(small.ExtractIconFromFile(ico, -1, target), -1);
    // Other image files have one picture; theme names are accepted.
    EXPECT_EQ(small.ExtractIconFromFile(red, 0, target), 3);
    EXPECT_EQ(small.ExtractIconFromFile(red, 1, target), -1);
    EXPECT_EQ(small.ExtractIconFromFile(QStringLiteral("text-x-generic"), 0, target), 4);
    EXPECT_EQ(small.ExtractIconFromFile(Tmp("missing.ico"), 0, target), -1);
    // Positions 0 to 4 came from five successes; the failures in between added nothing.
    EXPECT_EQ(target.Count(), 5);

    // Refused on the big lists, private or system.
    for (const TImgListStyle style : {ilsExtraLarge, ilsJumbo}) {
        TTLImageList big(false, style);
        EXPECT_EQ(big.ExtractIconFromFile(ico, 0, target), -1);
        EXPECT_EQ(TLImageListSys(style).ExtractIconFromFile(ico, 0, target), -1);
        // The refusal comes before the target is emptied: its five pictures are still there after
        // the loop.
        big.ExtractAllIconsFromFile(ico, target);
        EXPECT_TRUE(big.ExtractHIconFromFile(ico, 0).isNull());
    }
    EXPECT_EQ(target.Count(), 5);

    small.ExtractAllIconsFromFile(ico, target); // empties the list first
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Image(0).pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_EQ(target.Image(1).pixel(4, 4), qRgb(0, 0, 255));
    // Drawn as a registry file icon, the picture closest above the size is used.
    EXPECT_EQ(RenderIconFile(ico, 16).pixel(4, 4), qRgb(255, 0, 0));
    // 24 lies between the two pictures, so the blue one of 32 is shrunk rather than the red one of
    // 16 enlarged.
    EXPECT_EQ(RenderIconFile(ico, 24).pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(RenderIconFile(ico, 24).size(), QSize(24, 24));
    // With no picture of 256 or more the largest one serves, at its own 32 pixels.
    EXPECT_EQ(RenderIconFile(ico, 256).size(), QSize(32, 32));
    const QImage h = large.ExtractHIconFromFile(ico, 1);
    EXPECT_EQ(h.size(), QSize(32, 32));
    EXPECT_TRUE(large.ExtractHIconFromFile(ico, 5).isNull());
}

TEST_F(ImageListTest, InsertGlyphCentresOnTheWindowColour)
{
    const QRgb window = QGuiApplication::palette().color(QPalette::Window).rgb();
    // With a red window colour the glyph could not be told from its surroundings and the loop
    // below would prove nothing.
    ASSERT_NE(window, qRgb(255, 0, 0));
    // Left is (32 - W) / 2 and Top is (32 - H) / 2, rounded down: 9 gives 23 / 2 = 11, 1 gives 31
    // / 2 = 15 and 31 gives 0. An odd remainder therefore goes to the right and the bottom.
    const struct
    {
        int W, H;
        int Left, Top; // expected position in the 32-pixel list
    } cases[] = {{10, 6, 11, 13}, {9, 9, 11, 11}, {32, 32, 0, 0}, {1, 31, 15, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        // A new list for each case, so that every insertion answers 0.
        TTLImageList list(false, ilsLarge);
        ASSERT_EQ(list.InsertGlyphInImgl(Solid(c.W, c.H, Qt::red)), 0);
        const QImage img = list.Image(0);
        ASSERT_EQ(img.size(), QSize(32, 32));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.Left && x < c.Left + c.W && y >= c.Top && y < c.Top + c.H;
                // The whole 32-bit value is compared, so the area around the glyph must be opaque
                // as well.
                ASSERT_EQ(img.pixel(x, y), inside ? qRgb(255, 0, 0) : window) << x << "," << y;
            }
    }
    // Larger than the list: centred, the edges cut off.
    TTLImageList list(false, ilsSmall);
    // (16 - 20) / 2 is -2: two pixels are lost on each side, and (1, 1) of the result shows (3, 3)
    // of the glyph.
    QImage big = Solid(20, 20, Qt::blue);
    big.setPixel(2, 2, qRgb(255, 0, 0)); // lands on (0, 0) at offset -2
    ASSERT_EQ(list.InsertGlyphInImgl(big), 0);
    EXPECT_EQ(list.Image(0).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(list.Image(0).pixel(1, 1), qRgb(0, 0, 255));
    // A null picture and a system list are both refused with -1.
    EXPECT_EQ(list.InsertGlyphInImgl(QImage()), -1);
    EXPECT_EQ(TLImageListSysSmall().InsertGlyphInImgl(big), -1);

    const QString png = Tmp("glyph.png");
    ASSERT_TRUE(Solid(64, 64, Qt::green).save(png, "PNG"));
    EXPECT_EQ(list.InsertGlyphInImgl(png), 1);
    // The glyph is plain green, so only the size is checked here, not how 64 pixels became 16.
    EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
    EXPECT_EQ(list.InsertGlyphInImgl(Tmp("missing.png")), -1);
    // Position 2 also shows that the missing file added nothing.
    EXPECT_EQ(list.InsertGlyphInImgl(QIcon(png)), 2);
    EXPECT_EQ(list.InsertGlyphInImgl(QIcon()), -1);
}

TEST_F(ImageListTest, IconToBitmapStretchesOverBlack)
{
    QImage icon(4, 4, QImage::Format_ARGB32);
    // Columns 0 and 1 stay transparent, columns 2 and 3 become opaque white.
    icon.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            icon.setPixel(x, y, qRgb(255, 255, 255));
    const QImage bmp = IconToBitmap(icon, 10, 40); // height, then width
    ASSERT_EQ(bmp.size(), QSize(40, 10));
    // Each of the four icon columns is stretched over ten. x = 2 falls in transparent column 0 and
    // shows the black ground, x = 37 falls in white column 3. Both keep clear of the edge at 20,
    // where colours may blend.
    EXPECT_EQ(bmp.pixel(2, 5), qRgb(0, 0, 0));
    EXPECT_EQ(bmp.pixel(37, 5), qRgb(255, 255, 255));
    // A missing icon still gives a bitmap, all ground; only an empty size gives a null one.
    EXPECT_EQ(IconToBitmap(QImage(), 8, 8).pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_TRUE(IconToBitmap(icon, 0, 8).isNull());
}
