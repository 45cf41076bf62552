// The viewer's image, web, system-preview and PDF renderers: the pure rules
// as tables, then each renderer over real files, thumbnailer scripts and
// a loopback server, and the frame's mode entries that show them.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/TLATViewer.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"
#include "viewer/meta/TLExifTool.h"
#include "viewer/render/TLImageView.h"
#include "viewer/render/TLWebView.h"
#include "viewer/render/frmPreviewHandler.h"
#include "viewer/render/frmSumatraTL.h"
#include "viewer/render/uHostPreview.h"
#include "viewer/web/TLWebEngine.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QWindow>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

// A picture whose top-left corner is black on white, so every turn is seen.
QImage CornerPicture(int w, int h)
{
    // The block covers a quarter of each side, so a 40x20 picture gets 10x5 black pixels at the
    // top left. That is large enough to survive JPEG compression and small enough to touch just
    // one corner.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, w / 4, h / 4, Qt::black);
    return img;
}

// The limit of 64 instead of plain zero leaves room for JPEG loss. The point has to lie inside the
// picture, so callers check the size first wherever it could be wrong.
bool Dark(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 64;
}

// The format is named outright because a buffer has no file suffix to derive it from. Quality 100
// keeps JPEG pixels close enough to black and white for Dark. A failed write is reported with
// EXPECT, since ASSERT cannot be used in a function that returns a value.
QByteArray Encode(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(100);
    EXPECT_TRUE(w.write(img));
    return bytes;
}

// A JPEG with an EXIF block holding only the orientation tag.
QByteArray JpegWithOrientation(const QImage &img, uint16_t orientation)
{
    // The tag is built as a big-endian TIFF block by hand and spliced into a finished JPEG. The
    // pixels stay as they were encoded, so any turn seen later comes from the tag. The explicit
    // lengths are needed because the literals contain zero bytes, at which a plain C string would
    // end.
    QByteArray jpeg = Encode(img, "jpeg");
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1
    // The value is stored high byte first, to match the "MM" byte order. A SHORT fills just two of
    // the entry's four value bytes, hence the two zero bytes after it.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    QByteArray app1("Exif\x00\x00", 6);
    app1 += tiff;
    // A JPEG segment's length counts its own two bytes but not the marker before it. Here the TIFF
    // block is 26 bytes and the "Exif" prefix 6, so the length written is 32 + 2 = 34.
    const int len = app1.size() + 2;
    QByteArray seg("\xFF\xE1", 2);
    seg += char(len >> 8);
    seg += char(len & 0xFF);
    seg += app1;
    // Offset 2 is just behind the two-byte start-of-image marker, which has to stay first in the
    // file.
    jpeg.insert(2, seg);
    return jpeg;
}

// A 1x1 GIF of two frames, black then white, looping.
QByteArray TwoFrameGif()
{
    // Every piece is given with its length because the data contains zero bytes. A changed literal
    // needs its count changed too, or the file is cut short or reads past the literal.
    QByteArray g("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    g += QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    g += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const QByteArray lzw[] = {QByteArray("\x02\x02\x44\x01\x00", 5), QByteArray("\x02\x02\x4c\x01\x00", 5)};
    // Both frames use the same control block and the same 1x1 descriptor and differ just in their
    // image data, so a change of colour at pixel (0, 0) means that the frame has changed.
    for (const QByteArray &data : lzw) {
        g += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        g += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        g += data;
    }
    g += ';';
    return g;
}

// A PDF of one page per text: the text in large letters above a black bar.
QByteArray MakePdf(const QStringList &pages)
{
    // Object numbers follow from the order of appending: the font is 1, page i has its content at
    // 2 + 2i and its page object at 3 + 2i, then come the page tree and the catalog. With two
    // pages the tree is 6 and the catalog 7. Inserting an object anywhere shifts the numbers
    // written into the references.
    QList<QByteArray> objs;
    objs << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const int n = int(pages.size());
    // Worked out in advance because each page names its parent before the page tree itself is
    // appended.
    const int pagesObj = 2 + 2 * n;
    QByteArray kids;
    for (int i = 0; i < n; ++i) {
        // The text goes into a PDF string as it is, so it must not hold unbalanced parentheses or
        // backslashes, and characters outside Latin-1 are lost.
        const QByteArray stream =
            "0 0 0 rg 72 400 400 120 re f BT /F1 40 Tf 72 600 Td (" + pages[i].toLatin1() + ") Tj ET";
        // The length covers the stream's own bytes, not the line breaks set around it.
        objs << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
        objs << "<< /Type /Page /Parent " + QByteArray::number(pagesObj) + " 0 R /MediaBox [0 0 612 792] /Contents " +
                    QByteArray::number(2 + 2 * i) + " 0 R /Resources << /Font << /F1 1 0 R >> >> >>";
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    }
    objs << "<< /Type /Pages /Kids [ " + kids + "] /Count " + QByteArray::number(n) + " >>";
    objs << "<< /Type /Catalog /Pages " + QByteArray::number(pagesObj) + " 0 R >>";
    QByteArray out = "%PDF-1.4\n";
    QList<int> offs;
    for (int i = 0; i < objs.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number,
        // which is where the cross-reference table has to lead.
        offs << int(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const int xref = int(out.size());
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. With seven objects the count is 8, and so is the trailer's size.
    out += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
    // Cross-reference entries are exactly 20 bytes: ten digits for the offset and ten characters
    // after it, including the blank before the line break. Readers find an entry by multiplying,
    // so the padding matters.
    for (int o : offs)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // The catalog was appended last, so the number of objects is also its object number.
    out += "trailer\n<< /Size " + QByteArray::number(objs.size() + 1) + " /Root " + QByteArray::number(objs.size()) +
           " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool ProcessGone(qint64 pid)
{
    // A process counts as gone when its stat file cannot be opened or its state is Z. An empty
    // read yields false, so a caller that polls simply asks again.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // search runs from the end. In "12 (a b) Z 1" the last one is followed by a blank and then by
    // the state letter.
    const qsizetype close = line.lastIndexOf(')');
    // A killed child of nobody in particular may wait as a zombie for its reaper.
    return close > 0 && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Notes each renderer the frame reports, in order, which lets a test tell a view shown at once
// from one reached by falling back.
struct TRenderRecorder : TFrmViewerRenderers
{
    // Points at the fixture's list instead of owning one: the recorder is handed over to the
    // frame, while the tests go on reading and clearing the list. The list has to outlive any
    // report.
    std::vector<std::pair<TTLViewerMode, QString>> *Shown;
    explicit TRenderRecorder(std::vector<std::pair<TTLViewerMode, QString>> *shown) : Shown(shown) {}
    void RendererShown(TFrmViewer &, TTLViewerMode mode, const QString &renderer) override
    {
        Shown->emplace_back(mode, renderer);
    }
};

class ViewerRenderersTest : public ViewerFrameFixture
{
protected:
    ViewerRenderersTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        // A fatal failure in the base set-up ends just that function, so it is checked here before
        // a frame is built on top of it.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        // This setting is static and outlasts a test. It is cleared before the frame is made, so
        // that no view mode forced elsewhere decides how these files open.
        TrovelanderSetting::ForcedViewModeExt.reset();
        MakeFrame(std::make_unique<TRenderRecorder>(&Shown));
    }
    void TearDown() override
    {
        ViewerFrameFixture::TearDown();
        // Undoes what the plain-browser test switches off. The switch is static, so without this
        // the later web tests would find the engine forbidden and skip themselves.
        TTLWebView::SetEngineAllowed(true);
    }

    // Grows with every report during a test. A test that counts entries over several files clears
    // it in between.
    std::vector<std::pair<TTLViewerMode, QString>> Shown;
};

} // namespace

// ---------------------------------------------------------------------------
// Pure rules

TEST(ViewerRenderersTables, OrientationTurnsThePictureOnceTheWayTheTagMeans)
{
    // The sides differ, so a quarter turn shows in the size as well as in the place of the dark
    // corner. For tag 6 the 40x20 picture becomes 20x40 and its top-left corner lands at (19, 0).
    const QImage src = CornerPicture(40, 20);
    struct TCase
    {
        int Orientation;
        QSize Size;
        QPoint DarkCorner; // where the black top-left corner lands
    };
    // 3, 6 and 8 turn the picture. The mirroring values 2 and 5 leave it as it is, and so do the
    // out-of-range values 0, 9 and -6.
    const TCase cases[] = {
        {1, {40, 20}, {0, 0}},  {3, {40, 20}, {39, 19}}, {6, {20, 40}, {19, 0}},
        {8, {20, 40}, {0, 39}}, {0, {40, 20}, {0, 0}},   {2, {40, 20}, {0, 0}},
        {5, {40, 20}, {0, 0}},  {9, {40, 20}, {0, 0}},   {-6, {40, 20}, {0, 0}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Orientation);
        const QImage out = ApplyOrientation(src, c.Orientation);
        EXPECT_EQ(out.size(), c.Size);
        EXPECT_TRUE(Dark(out, c.DarkCorner.x(), c.DarkCorner.y()));
        // Exactly one corner is dark.
        int dark = 0;
        // The check above would also pass for a picture that came out black all over; counting the
        // corners rules that out.
        for (QPoint p : {QPoint(0, 0), QPoint(out.width() - 1, 0), QPoint(0, out.height() - 1),
                         QPoint(out.width() - 1, out.height() - 1)})
            dark += Dark(out, p.x(), p.y());
        EXPECT_EQ(dark, 1);
    }
    // Only text that is a whole number once trimmed counts. "Rotate 90 CW" must not yield 90, and
    // "6.5" must not be cut to 6; both give 1, which means no turn.
    const QPair<QString, int> texts[] = {{"6", 6}, {" 8 ", 8}, {"3", 3}, {"Rotate 90 CW", 1}, {"", 1}, {"6.5", 1}};
    for (const auto &t : texts)
        EXPECT_EQ(OrientationFromNumericText(t.first), t.second) << qPrintable(t.first);
}

TEST(ViewerRenderersTables, WebRulesLetOnlyClicksOutAndOnlyLocalRequestsIn)
{
    // The verdict on a file link depends on what is on disk, so a real file is needed. A missing
    // file and a folder are both refused, though their URLs have the same form as the allowed one.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other page.html"));
    ASSERT_TRUE(WriteFile(file, "<p>x</p>"));
    const QUrl fileUrl = QUrl::fromLocalFile(file);
    QUrl withFragment = fileUrl;
    withFragment.setFragment(QStringLiteral("part"));
    // Local files that exist are followed, web and mail addresses go to the desktop, and the other
    // schemes tried lead nowhere. The upper-case HTTPS entry works because QUrl lowers the scheme
    // when it parses.
    const QPair<QUrl, TWebNavVerdict> links[] = {
        {fileUrl, TWebNavVerdict::Allow},
        {withFragment, TWebNavVerdict::Allow},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.html"))), TWebNavVerdict::Refuse},
        {QUrl::fromLocalFile(dir.path()), TWebNavVerdict::Refuse},
        {QUrl(QStringLiteral("http://127.0.0.1/page")), TWebNavVerdict::Desktop},
        {QUrl(QStringLiteral("HTTPS://example.invalid/")), TWebNavVerdict::Desktop},
        {QUrl(QStringLiteral("mailto:someone@example.invalid")), TWebNavVerdict::Desktop},
        {QUrl(QStringLiteral("javascript:alert(1)")), TWebNavVerdict::Refuse},
        {QUrl(QStringLiteral("ftp://127.0.0.1/x")), TWebNavVerdict::Refuse},
        {QUrl(QStringLiteral("x-custom-handler:run")), TWebNavVerdict::Refuse},
        {QUrl(QStringLiteral("data:text/html,hi")), TWebNavVerdict::Refuse},
    };
    for (const auto &l : links)
        EXPECT_EQ(WebLinkVerdict(l.first), l.second) << qPrintable(l.first.toString());

    // Of the combinations tried, just a user's click with the flag set is put to the link rule.
    // The same click without the flag is not, nor is a navigation of another origin or the
    // viewer's own load.
    EXPECT_TRUE(WebNavigationNeedsRule(TWebNavOrigin::UserClick, true));
    EXPECT_FALSE(WebNavigationNeedsRule(TWebNavOrigin::UserClick, false));
    EXPECT_FALSE(WebNavigationNeedsRule(TWebNavOrigin::Other, true));
    EXPECT_FALSE(WebNavigationNeedsRule(TWebNavOrigin::OwnLoad, false));

    // These are the resources a page pulls in, not links. Loopback addresses are refused like any
    // other network address, which is what lets a later test use a loopback server as its witness.
    const QPair<const char *, bool> requests[] = {
        {"file:///tmp/a.png", true},       {"data:image/png;base64,AAAA", true},     {"blob:file:///1", true},
        {"http://127.0.0.1/a.png", false}, {"https://example.invalid/a.css", false}, {"ws://127.0.0.1/", false},
        {"ftp://127.0.0.1/a", false},
    };
    for (const auto &r : requests)
        EXPECT_EQ(WebRequestAllowed(QUrl(QString::fromLatin1(r.first))), r.second) << r.first;
}

TEST(ViewerRenderersTables, PdfDisplayModes)
{
    const struct
    {
        int Index;
        bool Continuous, Whole;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, true},  {3, false, true}, {4, true, false},
                 {5, true, false}, {6, true, false}, {-1, true, false}, {99, true, false}};
    // Indexes 1 to 3 show single pages fitted whole. 0 and 4 to 6 scroll continuously without that
    // fit, and so do values outside the list such as -1 and 99, so a damaged setting still gives a
    // usable mode.
    for (const auto &c : cases) {
        const TPdfDisplayMode m = PdfDisplayModeOf(c.Index);
        EXPECT_EQ(m.Continuous, c.Continuous) << c.Index;
        EXPECT_EQ(m.FitWholePage, c.Whole) << c.Index;
    }
}

// ---------------------------------------------------------------------------
// Images

TEST_F(ViewerRenderersTest, PictureShowsInTheImageViewAtItsOwnSize)
{
    const QString png = Make(QStringLiteral("pic.png"), Encode(CornerPicture(40, 20), "png"));
    ASSERT_TRUE(Frame->Open(png));
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeImage);
    EXPECT_TRUE(Visible(Frame->Image32));
    EXPECT_FALSE(Visible(Frame->ATViewer1));
    EXPECT_TRUE(Frame->TBXItModeMM->isChecked());
    EXPECT_TRUE(Frame->StandInNotice().isEmpty());
    // Exactly one report means that the picture was shown directly, with no other view tried
    // before or after it.
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown.front(), std::make_pair(vTLmodeImage, QStringLiteral("Image32")));
    const QImage shown = Frame->Image32->Bitmap();
    EXPECT_EQ(shown.size(), QSize(40, 20));
    EXPECT_TRUE(Dark(shown, 0, 0));

    // Another view takes over: the picture goes.
    Frame->TBXItModeHexaClick(nullptr);
    EXPECT_FALSE(Visible(Frame->Image32));
    EXPECT_TRUE(Frame->Image32->Bitmap().isNull());
}

TEST_F(ViewerRenderersTest, UndecodableImageFallsBackToBinaryWithoutANotice)
{
    // The two files fail in different ways: the first starts with a genuine PNG signature and
    // breaks off after it, while the second has nothing of a JPEG but its suffix. The length of 18
    // is the 8 signature bytes plus 10 of text.
    const QString bad = Make(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    const QString jpg = Make(QStringLiteral("text.jpg"), QByteArray("just some text, no picture\n"));
    for (const QString &path : {bad, jpg}) {
        SCOPED_TRACE(qPrintable(path));
        // Both files run through the same frame, so the reports of the first would otherwise count
        // towards the second.
        Shown.clear();
        ASSERT_TRUE(Frame->Open(path));
        EXPECT_EQ(Frame->CurrentMode(), vTLmodeBinary);
        EXPECT_TRUE(Visible(Frame->ATViewer1));
        EXPECT_FALSE(Visible(Frame->Image32));
        EXPECT_EQ(Frame->ATViewer1->FileName(), path);
        EXPECT_TRUE(Frame->StandInNotice().isEmpty());
        // Two reports in this order show that the image view was tried first and that the frame
        // then moved on to the bytes by itself.
        ASSERT_EQ(Shown.size(), 2u);
        EXPECT_EQ(Shown.front(), std::make_pair(vTLmodeImage, QStringLiteral("Image32")));
        EXPECT_EQ(Shown.back(), std::make_pair(vTLmodeBinary, QStringLiteral("ATViewer1")));
    }
}

TEST_F(ViewerRenderersTest, OrientationSixJpegShowsTurnedOnce)
{
    const QString jpg = Make(QStringLiteral("turned.jpg"), JpegWithOrientation(CornerPicture(40, 20), 6));
    {
        // The fixture carries the tag as the image library reads it...
        QImageReader r(jpg);
        // QImageReader merely reports the transformation here. Applying it is off by default, so
        // the decoded picture still lies as stored.
        EXPECT_EQ(r.transformation(), QImageIOHandler::TransformationRotate90);
    }
    ASSERT_TRUE(Frame->Open(jpg));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeImage);
    // The picture turns when the tool has answered.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Frame->MetadataPending(); }, 30000));
    // The tool is asked directly whether it knows the tag. If it does not, the frame has nothing
    // to turn by, and the test is skipped instead of blaming the view.
    const TDescValNum tag = ExifToolWrapper().GetExifInfoRecord(CatImage, QStringLiteral("Orientation"));
    if (!tag.Exists)
        GTEST_SKIP() << "the ExifTool link answers nothing for the orientation tag in this build";
    // ...and the view turns it once: the black corner is now top-right.
    const QImage shown = Frame->Image32->Bitmap();
    // Fatal because the points below exist just in a 20x40 picture. A missing turn or a second one
    // would both give 40x20 and stop here.
    ASSERT_EQ(shown.size(), QSize(20, 40));
    EXPECT_TRUE(Dark(shown, 19, 0));
    EXPECT_FALSE(Dark(shown, 0, 0));
    EXPECT_FALSE(Dark(shown, 19, 39));
}

TEST_F(ViewerRenderersTest, ImageViewWithoutMetadataShowsThePictureAsStored)
{
    // The image library never turns a picture by itself: whatever turning
    // there is comes from the tag, once.
    TTLImageView view;
    const QString jpg = Make(QStringLiteral("stored.jpg"), JpegWithOrientation(CornerPicture(40, 20), 6));
    // The size passed is far larger than the picture, yet the bitmap stays at 40x20: loading does
    // not stretch a small picture.
    ASSERT_TRUE(view.LoadFromFile(jpg, QSize(1000, 1000)));
    EXPECT_EQ(view.Bitmap().size(), QSize(40, 20));
    // The quarter turn happens in this call and not during the load, so whoever knows the tag's
    // value has to pass it on once for each picture loaded.
    view.ApplyOrientationTag(6);
    EXPECT_EQ(view.Bitmap().size(), QSize(20, 40));
    EXPECT_TRUE(Dark(view.Bitmap(), 19, 0));
    // A failed load also drops the picture shown before, so that a stale one can't be taken for
    // the new file.
    EXPECT_FALSE(view.LoadFromFile(Dir.filePath(QStringLiteral("missing.png")), QSize(100, 100)));
    EXPECT_TRUE(view.Bitmap().isNull());
}

TEST_F(ViewerRenderersTest, AnimatedGifPlaysInTheImageView)
{
    const QString gif = Make(QStringLiteral("anim.gif"), TwoFrameGif());
    ASSERT_TRUE(Frame->Open(gif));
    // A GIF opens in web mode; the multimedia command shows it as a picture.
    Frame->TBXItModeMMClick(nullptr);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeImage);
    EXPECT_TRUE(Visible(Frame->Image32));
    EXPECT_FALSE(Visible(Frame->WebView));
    ASSERT_TRUE(Frame->Image32->IsAnimated());
    // Both frames come round.
    bool sawBlack = false, sawWhite = false;
    EXPECT_TRUE(WaitFor([&] {
        const QImage f = Frame->Image32->Bitmap();
        if (!f.isNull()) {
            sawBlack |= qGray(f.pixel(0, 0)) < 64;
            sawWhite |= qGray(f.pixel(0, 0)) > 192;
        }
        return sawBlack && sawWhite;
    }));
    Frame->TBXItModeBinaireClick(nullptr);
    // Leaving the image view also stops the animation, so nothing goes on playing behind the
    // binary view.
    EXPECT_FALSE(Frame->Image32->IsAnimated());
}

// ---------------------------------------------------------------------------
// PDF

TEST_F(ViewerRenderersTest, PdfRendersPageOneAndASecondOpenReplacesTheFirst)
{
    const QString first =
        Make(QStringLiteral("two pages.pdf"), MakePdf({QStringLiteral("First"), QStringLiteral("Second")}));
    const QString second = Make(QStringLiteral("one.pdf"), MakePdf({QStringLiteral("Only")}));
    ASSERT_TRUE(Frame->Open(first));
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeSumatra);
    EXPECT_TRUE(Visible(Frame->frmSumatra));
    EXPECT_FALSE(Visible(Frame->ATViewer1));
    EXPECT_TRUE(Frame->TBXItModeSumatraPDF->isChecked());
    // The pointer is kept across both opens: the second document is loaded into the same form, and
    // its page count drops from 2 to 1.
    TfrmSumatra *pdf = Frame->frmSumatra;
    ASSERT_EQ(pdf->Document()->pageCount(), 2);
    EXPECT_EQ(pdf->FilePath(), first);
    // This is half the page's 612x792 points. The 400x120 bar becomes 200x60 pixels, and taking
    // every second pixel both ways leaves about 3000 samples of it, well over the 500 asked for
    // below.
    const QImage page = pdf->Document()->render(0, QSize(306, 396));
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            dark += qGray(page.pixel(x, y)) < 64;
    EXPECT_GT(dark, 500) << "page 1 rendered blank";

    // The settings' display mode is taken at each open: "single page".
    const int savedMode = TrovelanderSetting::SumatraPDFDefaultDisplayModeIdx;
    TrovelanderSetting::SumatraPDFDefaultDisplayModeIdx = 1;
    ASSERT_TRUE(Frame->Open(second));
    // Put back straight after the open, since the static setting is shared with the other tests
    // and the view has already taken its value.
    TrovelanderSetting::SumatraPDFDefaultDisplayModeIdx = savedMode;
    // Index 1 is a single page fitted whole in the display mode table, and the view turns that
    // into its own page mode and zoom mode.
    EXPECT_EQ(pdf->View()->pageMode(), QPdfView::PageMode::SinglePage);
    EXPECT_EQ(pdf->View()->zoomMode(), QPdfView::ZoomMode::FitInView);
    EXPECT_EQ(pdf->Document()->pageCount(), 1);
    EXPECT_EQ(pdf->FilePath(), second);
    EXPECT_TRUE(pdf->IsLoaded());

    // Missing: false, nothing changes hands.
    TfrmSumatra alone;
    EXPECT_FALSE(alone.open(Dir.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_FALSE(alone.IsLoaded());
    // The form stays usable after a failed open. Closing then empties the document as well, which
    // the page count of 0 shows, instead of just hiding it.
    EXPECT_TRUE(alone.open(second));
    alone.Close(true);
    EXPECT_FALSE(alone.IsLoaded());
    EXPECT_EQ(alone.Document()->pageCount(), 0);
}

TEST_F(ViewerRenderersTest, DocumentThePdfViewCannotReadShowsItsBytes)
{
    // The file has the PDF header and nothing behind it, so the PDF view is chosen first and fails
    // on loading. The two reports checked below follow from that.
    const QString bad = Make(QStringLiteral("bad.pdf"), QByteArray("%PDF-1.4\nno objects at all\n"));
    ASSERT_TRUE(Frame->Open(bad));
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeBinary);
    EXPECT_TRUE(Visible(Frame->ATViewer1));
    EXPECT_FALSE(Visible(Frame->frmSumatra));
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown.front(), std::make_pair(vTLmodeSumatra, QStringLiteral("frmSumatra")));
    EXPECT_EQ(Shown.back(), std::make_pair(vTLmodeBinary, QStringLiteral("ATViewer1")));
}

// ---------------------------------------------------------------------------
// System preview over fixture thumbnailers

class ViewerPreviewTest : public ViewerRenderersTest
{
protected:
    void SetUp() override
    {
        // The order matters: the base set-up makes the frame, then the scoped XDG home takes
        // effect, and after that the thumbnailer folder below Dir is the one the look-up finds.
        ViewerRenderersTest::SetUp();
        Xdg = std::make_unique<testsupport::TScopedXdgHome>(Dir.path());
        Thumbnailers = Dir.path() + QStringLiteral("/usr/share/thumbnailers");
        ASSERT_TRUE(QDir().mkpath(Thumbnailers));
        ASSERT_TRUE(WriteFile(Dir.filePath(QStringLiteral("source.png")), Encode(CornerPicture(64, 32), "png")));
    }
    void TearDown() override
    {
        // The time limit is set through a free function and would outlast the test that shortens
        // it, so it goes back to 0 here whether or not the test touched it.
        SetPreviewThumbnailerTimeout(0);
        Xdg.reset();
        ViewerRenderersTest::TearDown();
    }
    QString Script(const QString &name, const QByteArray &body)
    {
        // The file needs execute permission because it is started as a program through its first
        // line. The body sees the Exec arguments in order, as $1, $2 and so on.
        const QString p = Dir.filePath(name);
        EXPECT_TRUE(WriteFile(p, "#!/bin/sh\n" + body));
        ::chmod(QFile::encodeName(p).constData(), 0755);
        return p;
    }
    void Entry(const QString &name, const QString &mime, const QString &exec)
    {
        // Look-up goes by MIME type, so one entry serves every file of that type. The assertion
        // ends just this helper, not the test that calls it.
        ASSERT_TRUE(WriteFile(Thumbnailers + u'/' + name,
                              "[Thumbnailer Entry]\nExec=" + exec.toUtf8() + "\nMimeType=" + mime.toUtf8() + ";\n"));
    }

    std::unique_ptr<testsupport::TScopedXdgHome> Xdg;
    QString Thumbnailers;
};

TEST_F(ViewerPreviewTest, TypesWithAThumbnailerGetItsPictureOthersNone)
{
    const QString copy = Script(QStringLiteral("thumb.sh"),
                                "cp \"" + Dir.filePath(QStringLiteral("source.png")).toUtf8() + "\" \"$2\"\n");
    Entry(QStringLiteral("fixture.thumbnailer"), QStringLiteral("text/csv"), copy + QStringLiteral(" %i %o %s"));
    const QString csv = Make(QStringLiteral("table.csv"), "a,b\n1,2\n");
    // No type claimed by the fixture's entry fits this suffix and these bytes, so the file stands
    // for those without a thumbnailer.
    const QString blob = Make(QStringLiteral("blob.zzqq"), QByteArray("\x01\x02\x03\x00\xff", 5));

    EXPECT_TRUE(GetPreviewHandlerCLSID(csv).isEmpty());
    // For thumbnailers the answer is the path of the entry file itself, while the preview-handler
    // look-up stays empty for the same file.
    EXPECT_EQ(GetThumbnailPreviewCLSID(csv), Thumbnailers + QStringLiteral("/fixture.thumbnailer"));
    EXPECT_TRUE(GetThumbnailPreviewCLSID(blob).isEmpty());
    // The same variable goes through the calls on purpose: after the CSV it holds ptThumbnail, so
    // the second call has to reset it actively when it returns false.
    TPreviewType type = ptNone;
    EXPECT_TRUE(IsFileSupported(csv, type));
    EXPECT_EQ(type, ptThumbnail);
    // An unsupported file never keeps the answer of the one before.
    EXPECT_FALSE(IsFileSupported(blob, type));
    EXPECT_EQ(type, ptNone);
    // The suffix alone would match the thumbnailer, but a file that does not exist is still not
    // supported.
    EXPECT_FALSE(IsFileSupported(Dir.filePath(QStringLiteral("missing.csv")), type));

    // Through the frame's mode entry.
    Frame->show();
    Frame->TBXItModeTextClick(nullptr);
    ASSERT_TRUE(Frame->Open(csv));
    Frame->TBXItModeOLEClick(nullptr);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeOLE);
    EXPECT_TRUE(Frame->TBXItModeOLE->isChecked());
    EXPECT_TRUE(Visible(Frame->FrmPrevHdlr));
    EXPECT_FALSE(Visible(Frame->ATViewer1));
    ASSERT_NE(Frame->FrmPrevHdlr->Thumbnail(), nullptr);
    EXPECT_TRUE(Frame->FrmPrevHdlr->Thumbnail()->IsLoaded());
    // 64x32 is the size of the fixture picture, so what is shown came out of the script, unscaled.
    EXPECT_EQ(Frame->FrmPrevHdlr->Thumbnail()->Thumb().size(), QSize(64, 32));
    EXPECT_EQ(Frame->FrmPrevHdlr->LastCheckedPreviewType(), ptThumbnail);

    // The unsupported file: the notice control, no crash, nothing loaded.
    ASSERT_TRUE(Frame->Open(blob));
    Frame->TBXItModeOLEClick(nullptr);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeOLE);
    // The frame holds one of two controls: the thumbnail one when a thumbnailer was found, else
    // the plain preview one, which here does nothing but draw the notice.
    EXPECT_EQ(Frame->FrmPrevHdlr->Thumbnail(), nullptr);
    ASSERT_NE(Frame->FrmPrevHdlr->Preview(), nullptr);
    EXPECT_FALSE(Frame->FrmPrevHdlr->Preview()->IsLoaded());
    EXPECT_EQ(Frame->FrmPrevHdlr->LastCheckedPreviewType(), ptNone);
    // The notice is painted, not kept in a label, so the test counts dark pixels. Twenty is a low
    // bar that asks for some lettering without depending on a font or a language.
    const QImage notice = Frame->FrmPrevHdlr->grab().toImage();
    int ink = 0;
    for (int y = 0; y < notice.height(); ++y)
        for (int x = 0; x < notice.width(); ++x)
            ink += qGray(notice.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20) << "the notice is not drawn";

    // Another view takes over: the control goes.
    Frame->TBXItModeBinaireClick(nullptr);
    EXPECT_FALSE(Visible(Frame->FrmPrevHdlr));
    EXPECT_EQ(Frame->FrmPrevHdlr->Preview(), nullptr);
}

TEST_F(ViewerPreviewTest, SameFileTwiceIsCheckedOnce)
{
    const QString copy = Script(QStringLiteral("thumb.sh"),
                                "cp \"" + Dir.filePath(QStringLiteral("source.png")).toUtf8() + "\" \"$2\"\n");
    Entry(QStringLiteral("fixture.thumbnailer"), QStringLiteral("text/csv"), copy + QStringLiteral(" %i %o"));
    const QString csv = Make(QStringLiteral("table.csv"), "a,b\n");
    // Used on its own, without the viewer's frame, so that every check of a file comes from the
    // calls below.
    TFrmPrevHdlr frame;
    frame.resize(300, 200);
    EXPECT_TRUE(frame.Open(csv));
    EXPECT_EQ(frame.LastCheckedFilePath(), csv);
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptThumbnail);
    // Resizing keeps the control and its picture.
    THostThumbnail *shown = frame.Thumbnail();
    ASSERT_NE(shown, nullptr);
    frame.resize(500, 400);
    // Lets the resize take effect first. The pointer comparison after it would catch a control
    // that was thrown away and built anew.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.Thumbnail(), shown);
    EXPECT_TRUE(shown->IsLoaded());
    // The thumbnailer goes away; the answer for the same file is not asked again.
    ASSERT_TRUE(QFile::remove(Thumbnailers + QStringLiteral("/fixture.thumbnailer")));
    // With the entry deleted, a fresh look-up could not answer ptThumbnail, so the type checked
    // next has to be the remembered one. The result of the call itself is left aside.
    frame.Open(csv);
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptThumbnail);
    // A different file is checked.
    frame.Open(Make(QStringLiteral("other.csv"), "c,d\n"));
    // Same suffix and type as before but another path, so the look-up runs again and now finds no
    // thumbnailer. What is remembered belongs to the path, not to the type.
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptNone);
    ASSERT_NE(frame.Preview(), nullptr);
}

TEST_F(ViewerPreviewTest, HangingThumbnailerIsKilledWithWhatItStarted)
{
    const QString pidFile = Dir.filePath(QStringLiteral("pid")), childFile = Dir.filePath(QStringLiteral("child"));
    // The shell writes its own process number, starts a sleep in the background, writes that
    // number too and waits. Killing the shell alone would leave the sleep running, which is the
    // case this test is for.
    const QString hang =
        Script(QStringLiteral("hang.sh"),
               "echo $$ > \"" + pidFile.toUtf8() + "\"\nsleep 60 &\necho $! > \"" + childFile.toUtf8() + "\"\nwait\n");
    Entry(QStringLiteral("hang.thumbnailer"), QStringLiteral("text/tab-separated-values"),
          hang + QStringLiteral(" %i %o"));
    const QString tsv = Make(QStringLiteral("table.tsv"), "a\tb\n");
    // Short enough for a test, yet long enough for the shell to write both process numbers before
    // it is killed; without them there is nothing to check.
    SetPreviewThumbnailerTimeout(1500);
    TFrmPrevHdlr frame;
    // Opening fails because no picture came, but the type stays ptThumbnail and the control exists
    // unloaded: finding a thumbnailer and getting a picture from it are separate answers.
    EXPECT_FALSE(frame.Open(tsv));
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptThumbnail);
    ASSERT_NE(frame.Thumbnail(), nullptr);
    EXPECT_FALSE(frame.Thumbnail()->IsLoaded());
    const qint64 pid = testsupport::ReadFile(pidFile).trimmed().toLongLong();
    const qint64 child = testsupport::ReadFile(childFile).trimmed().toLongLong();
    // A missing or empty pid file reads as 0, and /proc has no process 0, so ProcessGone would
    // report success for a script that never ran. Both numbers are therefore checked first.
    ASSERT_GT(pid, 0) << "the thumbnailer never ran";
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid) && ProcessGone(child); }, 10000));
}

// ---------------------------------------------------------------------------
// Web

TEST_F(ViewerRenderersTest, WebModeWithoutTheEngineShowsThePlainBrowserAndItsNotice)
{
    // Switched off before the page is opened, so that no engine can have been made by the time web
    // mode is entered. TearDown switches it on again.
    TTLWebView::SetEngineAllowed(false);
    const QString other = Make(QStringLiteral("other.html"), "<p>Other page</p>");
    const QString page =
        Make(QStringLiteral("page.html"), "<html><body><h1>Heading</h1><a href=\"other.html\">local</a> "
                                          "<a href=\"http://127.0.0.1:9/x\">web</a></body></html>");
    QList<QUrl> handed;
    // Takes the place of handing links to the desktop, so the test sees which addresses would
    // leave the viewer and no real browser is started.
    Frame->WebView->OnOpenExternal = [&](const QUrl &u) { handed << u; };
    ASSERT_TRUE(Frame->Open(page));
    Frame->TBXItModeWebClick(nullptr);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeWeb);
    EXPECT_TRUE(Frame->TBXItModeWeb->isChecked());
    EXPECT_TRUE(Visible(Frame->WebView));
    EXPECT_TRUE(Frame->WebView->UsesFallback());
    auto *notice = Frame->WebView->findChild<QLabel *>(QStringLiteral("lblWebFallback"));
    ASSERT_NE(notice, nullptr);
    // The frame is not shown in this test, so isVisible would be false for any child. isVisibleTo
    // asks whether the label would show along with the frame.
    EXPECT_TRUE(notice->isVisibleTo(Frame.get()));
    EXPECT_FALSE(notice->text().isEmpty());
    QTextBrowser *browser = Frame->WebView->FallbackBrowser();
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Heading")));

    // Emitting the signal stands for a click. A web address is handed out while the page in the
    // browser stays where it is.
    emit browser->anchorClicked(QUrl(QStringLiteral("http://127.0.0.1:9/x")));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.front(), QUrl(QStringLiteral("http://127.0.0.1:9/x")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Heading")));
    // The link is relative and has to be resolved against the current page before the rule can
    // find it as an existing file.
    emit browser->anchorClicked(QUrl(QStringLiteral("other.html")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Other page")));
    emit browser->anchorClicked(QUrl(QStringLiteral("x-custom-handler:run")));
    EXPECT_EQ(handed.size(), 1);
    // After the refused scheme the browser is still on the page reached by the click before it,
    // and nothing more was handed out.
    EXPECT_EQ(QFileInfo(browser->source().toLocalFile()).fileName(), QFileInfo(other).fileName());
}

TEST_F(ViewerRenderersTest, WebRendererThatDiesLeavesThePageInThePlainBrowser)
{
    const QString page = Make(QStringLiteral("page.html"), "<h1>Still here</h1>");
    ASSERT_TRUE(Frame->Open(page));
    Frame->TBXItModeWebClick(nullptr);
    TTLWebView *web = Frame->WebView;
    if (web->UsesFallback())
        GTEST_SKIP() << "the web engine cannot start here";
    auto *p = qobject_cast<TTLWebPage *>(web->Page());
    ASSERT_NE(p, nullptr);
    // Waiting for a positive number is essential: kill with 0 would send SIGKILL to the test's
    // whole process group, this program included.
    ASSERT_TRUE(WaitFor([&] { return p->renderProcessPid() > 0; }, 30000));
    ASSERT_EQ(::kill(pid_t(p->renderProcessPid()), SIGKILL), 0);
    // The death is noticed through the event loop some time after the kill, so the switch to the
    // plain browser has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return web->UsesFallback(); }, 30000));
    auto *notice = web->findChild<QLabel *>(QStringLiteral("lblWebFallback"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(Frame.get()));
    EXPECT_TRUE(web->FallbackBrowser()->toPlainText().contains(QStringLiteral("Still here")));
    // Losing the renderer changes what draws the page, not the mode: the frame stays in web mode
    // with the notice above the text.
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeWeb);
    // The next page gets the engine again.
    Frame->TBXItModeWebClick(nullptr);
    EXPECT_FALSE(web->UsesFallback());
}

// An engine that cannot draw on this display: it says so from inside its
// making (no drawing context), or once its page is up (the context could not
// be made current), as the module does.
struct TUndrawableEngine : TWebEngineFrame
{
    // The web view makes the engine through a plain function, so a test has no object to
    // configure. The statics carry its wishes in and its findings out. They outlast a test, and
    // this one is not reset by SetUp, so every test relying on it sets it first.
    static inline bool FailAtOnce = false;
    static inline int Made = 0;
    // A QPointer turns null by itself when the view is deleted, which is how a test sees that the
    // engine was really taken down.
    static inline QPointer<QWidget> LastView;
    // A copy of the callbacks given at making, so a test can report a failure later, from outside
    // any call into the engine.
    static inline TWebEngineHooks LastHooks;

    explicit TUndrawableEngine(QWidget *parent) : FView(new QWidget(parent))
    {
        FView->setObjectName(QStringLiteral("UndrawableEngineView"));
        LastView = FView;
    }
    // The view has a Qt parent but goes with the engine. Deleting it takes it out of the parent's
    // children, so the parent will not delete it a second time.
    ~TUndrawableEngine() override { delete FView; }
    QWidget *View() const override { return FView; }
    void Load(const QUrl &) override {}
    void Blank() override {}
    QList<QUrl> BlockedRequests() const override { return {}; }
    QObject *Page() const override { return nullptr; }

    static TWebEngineFrame *Make(QWidget *parent, const TWebEngineHooks &hooks)
    {
        ++Made;
        LastHooks = hooks;
        if (FailAtOnce) {
            // The report comes before the function returns, so the receiver has to cope with it
            // while it is still making the engine and has no engine to tear down yet. The null
            // returned afterwards goes with that report.
            hooks.CannotRender(QStringLiteral("no drawing context can be made"));
            return nullptr;
        }
        return new TUndrawableEngine(parent);
    }

private:
    QWidget *FView;
};

class WebCannotDrawTest : public ViewerRenderersTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewerRenderersTest::SetUp());
        TUndrawableEngine::Made = 0;
        TUndrawableEngine::LastHooks = {};
        TTLWebView::SetEngineFactory(&TUndrawableEngine::Make);
    }
    void TearDown() override
    {
        ViewerRenderersTest::TearDown();
        TTLWebView::SetEngineFactory(nullptr);
        TUndrawableEngine::LastHooks = {};
    }
    // Windows of the desktop other than the frame's own: a widget made a
    // window of its own and placed inside the frame's window is none.
    QStringList StrayWindows() const
    {
        QStringList out;
        // A native window with a parent window is embedded, even if Qt lists its widget as
        // top-level. What remains is visible, is not the frame and has no parent window. Name and
        // class are returned so that a failure says which widget it was.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != Frame.get() && w->isVisible() && !(w->windowHandle() && w->windowHandle()->parent()))
                out << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
        return out;
    }
    // The frame shows the HTML file's source under the notice that says why.
    void ExpectSourceUnderNotice(const QString &page)
    {
        // The file stays the same and just its view changes. Either text mode will do, and the
        // notice is compared by its language key so that the check holds in any interface
        // language.
        EXPECT_EQ(Frame->FilePlaying(), page);
        EXPECT_TRUE(Frame->CurrentMode() == vTLmodeText || Frame->CurrentMode() == vTLmodeUnicode)
            << int(Frame->CurrentMode());
        EXPECT_FALSE(Visible(Frame->WebView));
        EXPECT_EQ(Frame->StandInNotice(), TLText("TLViewWebCannotDraw"));
        ASSERT_FALSE(Shown.empty());
        EXPECT_NE(Shown.back().first, vTLmodeWeb);
    }
};

TEST_F(WebCannotDrawTest, AnEngineThatCannotDrawAtAllLeavesThePageAsItsSourceAndTheNextFileShows)
{
    TUndrawableEngine::FailAtOnce = true;
    Frame->show();
    const QString page = Make(QStringLiteral("page.html"), "<html><body><h1>Heading</h1></body></html>");
    const QString text = Make(QStringLiteral("notes.txt"), "plain notes\n");
    ASSERT_TRUE(Frame->Open(page));
    Frame->TBXItModeWebClick(nullptr);
    // The failure is reported from inside the making of the engine, and the frame may leave web
    // mode just after that call has returned, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return Frame->CurrentMode() != vTLmodeWeb; }, 5000)) << "the frame stays in web mode";
    ExpectSourceUnderNotice(page);
    EXPECT_EQ(TUndrawableEngine::Made, 1);
    EXPECT_TRUE(StrayWindows().isEmpty()) << qPrintable(StrayWindows().join(QLatin1Char(' ')));

    // The next file is shown, without the notice.
    ASSERT_TRUE(Frame->Open(text));
    // Runs whatever is still queued, so that a late reaction to the failed engine would show up in
    // the checks below instead of going unseen.
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame->FilePlaying(), text);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeText);
    EXPECT_TRUE(Frame->StandInNotice().isEmpty());
    EXPECT_TRUE(Visible(Frame->ATViewer1) || (Frame->frmScintilla && Visible(Frame->frmScintilla)));
    // Another page goes straight to its source: the engine is not asked again.
    const QString second = Make(QStringLiteral("second.html"), "<p>second</p>");
    ASSERT_TRUE(Frame->Open(second));
    // Asks for web mode outright. The failure was remembered, so the page ends up as source again,
    // and the count of engines made is still 1 at the end of the test.
    Frame->TBXItModeWebClick(nullptr);
    QCoreApplication::processEvents();
    ExpectSourceUnderNotice(second);
    // A picture in web mode has no source to read: the picture view shows it.
    const QString gif = Make(QStringLiteral("anim.gif"), TwoFrameGif());
    ASSERT_TRUE(Frame->Open(gif));
    Frame->TBXItModeWebClick(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeImage);
    EXPECT_TRUE(Visible(Frame->Image32));
    EXPECT_TRUE(Frame->StandInNotice().isEmpty());
    EXPECT_EQ(TUndrawableEngine::Made, 1);
    EXPECT_TRUE(StrayWindows().isEmpty()) << qPrintable(StrayWindows().join(QLatin1Char(' ')));
}

TEST_F(WebCannotDrawTest, AnEngineThatFailsOnceItsPageIsUpGivesWayToTheSource)
{
    // Needed although false is the initial value, since a test run earlier in the same process may
    // have left it true.
    TUndrawableEngine::FailAtOnce = false;
    Frame->show();
    const QString page = Make(QStringLiteral("page.html"), "<html><body><h1>Heading</h1></body></html>");
    const QString text = Make(QStringLiteral("notes.txt"), "plain notes\n");
    ASSERT_TRUE(Frame->Open(page));
    Frame->TBXItModeWebClick(nullptr);
    // The engine has been made and has reported nothing, so the frame has to stay in web mode
    // until the callback below is called.
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeWeb);
    ASSERT_FALSE(Frame->WebView->UsesFallback());
    ASSERT_TRUE(TUndrawableEngine::LastView);
    // An empty callback would throw when called below; this check gives a plain failure instead.
    ASSERT_TRUE(TUndrawableEngine::LastHooks.CannotRender);
    // The engine's view never becomes a window of the desktop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(StrayWindows().isEmpty()) << qPrintable(StrayWindows().join(QLatin1Char(' ')));

    // Called from outside the engine, as a failure noticed after the page is up would arrive. The
    // frame has to leave web mode and delete an engine that already exists, unlike in the test
    // before.
    TUndrawableEngine::LastHooks.CannotRender(QStringLiteral("the drawing context cannot be made current"));
    ASSERT_TRUE(WaitFor([&] { return Frame->CurrentMode() != vTLmodeWeb; }, 5000)) << "the frame stays in web mode";
    ExpectSourceUnderNotice(page);
    // The engine and its view are gone, and no window of theirs is left.
    EXPECT_FALSE(TUndrawableEngine::LastView);
    EXPECT_TRUE(StrayWindows().isEmpty()) << qPrintable(StrayWindows().join(QLatin1Char(' ')));

    ASSERT_TRUE(Frame->Open(text));
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame->FilePlaying(), text);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeText);
    EXPECT_TRUE(Frame->StandInNotice().isEmpty());
}

TEST_F(WebCannotDrawTest, TheRealEngineGivesWayWhenTheGraphicsStackLogsThatItCannotDraw)
{
    // The engine's module as the viewer loads it; the failure only as the
    // graphics stack reports it, in its log.
    TTLWebView::SetEngineFactory(nullptr);
    Frame->show();
    const QString page = Make(QStringLiteral("page.html"), "<html><body><h1>Heading</h1></body></html>");
    ASSERT_TRUE(Frame->Open(page));
    Frame->TBXItModeWebClick(nullptr);
    if (Frame->WebView->UsesFallback())
        GTEST_SKIP() << "the web engine cannot start here";
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeWeb);
    ASSERT_NE(Frame->WebView->Page(), nullptr);
    // The page loads while the test waits, as it would in the viewer.
    QObject *page0 = Frame->WebView->Page();
    bool loaded = false;
    // Connected after the first load has begun, which works because the finish is reported through
    // the event loop and that first runs in the wait below.
    QObject::connect(qobject_cast<QWebEnginePage *>(page0), &QWebEnginePage::loadFinished, [&] { loaded = true; });
    // Ends on a finished load, successful or not, or on the change to the plain browser. Web mode
    // has to hold up to this point, so that leaving it later can be put down to the log line.
    ASSERT_TRUE(WaitFor([&] { return loaded || Frame->WebView->UsesFallback(); }, 30000));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeWeb);
    // The engine's window sits inside the frame's, not on the desktop.
    ASSERT_NE(Frame->WebView->EngineHost(), nullptr);
    EXPECT_TRUE(Frame->WebView->EngineHost()->isVisible());
    EXPECT_TRUE(StrayWindows().isEmpty()) << qPrintable(StrayWindows().join(QLatin1Char(' ')));

    // Nothing is really broken here: the viewer has to recognise this very wording among Qt's log
    // messages. If the text it looks for changes, this line has to change with it.
    qWarning("QRhiGles2: Failed to make context current. Expect bad things to happen.");
    ASSERT_TRUE(WaitFor([&] { return Frame->CurrentMode() != vTLmodeWeb; }, 5000)) << "the frame stays in web mode";
    ExpectSourceUnderNotice(page);
    // The failure is remembered and the engine's page is gone, so the view holds no engine that
    // could still draw.
    EXPECT_TRUE(Frame->WebView->CannotDraw());
    EXPECT_EQ(Frame->WebView->Page(), nullptr);
}

TEST_F(ViewerRenderersTest, WebPageWithBlanksAndAccentsInItsNameIsLoaded)
{
    // Each oddity breaks a URL glued together from the path: "#" would start a fragment, "%20"
    // would be decoded to a blank, and the blank and the accent need encoding.
    const QString page = Make(QStringLiteral("my page %20 é#1.html"), "<p>loaded</p>");
    ASSERT_TRUE(Frame->Open(page));
    Frame->TBXItModeWebClick(nullptr);
    TTLWebView *web = Frame->WebView;
    if (web->UsesFallback())
        GTEST_SKIP() << "the web engine cannot start here";
    bool ok = false, done = false;
    // The first click made the page object, and its load may finish before anyone listens. The
    // connection is made now and the second click loads the page again.
    QObject::connect(qobject_cast<TTLWebPage *>(web->Page()), &QWebEnginePage::loadFinished, [&](bool r) {
        ok = r;
        done = true;
    });
    Frame->TBXItModeWebClick(nullptr);
    ASSERT_TRUE(WaitFor([&] { return done || web->UsesFallback(); }, 30000));
    if (web->UsesFallback())
        GTEST_SKIP() << "the web engine stopped here";
    EXPECT_TRUE(ok);
    auto *p = qobject_cast<TTLWebPage *>(web->Page());
    ASSERT_FALSE(p->Decisions().isEmpty());
    // The viewer's own load is logged among the decisions too, and the latest one has to be
    // accepted. The path read back from the URL then equals the original name, character for
    // character.
    EXPECT_TRUE(p->Decisions().back().Accepted);
    EXPECT_EQ(p->url().toLocalFile(), page);
}

TEST_F(ViewerRenderersTest, WebPageFollowsOnlyClicksAndLoadsNothingRemote)
{
    // A loopback server that must never be asked for anything.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // Connections are counted even if nothing is ever sent over them, so a bare attempt to
        // connect is enough to fail the test.
        while (QTcpSocket *s = server.nextPendingConnection()) {
            ++connections;
            s->close();
        }
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    const QString target = Make(QStringLiteral("target.html"), "<p>target</p>");
    const QString framed = Make(QStringLiteral("framed.html"), "<p>framed</p>");
    // The page tries five ways out by itself: a refresh to a local page, a remote style sheet, a
    // remote picture, a local frame and a script that changes the address. The local ones are
    // refused as well, since no click is behind them.
    const QString page =
        Make(QStringLiteral("page.html"), "<html><head><meta http-equiv=\"refresh\" content=\"0; url=target.html\">"
                                          "<link rel=\"stylesheet\" href=\"" +
                                              remote.toUtf8() +
                                              "/style.css\"></head>"
                                              "<body><img src=\"" +
                                              remote.toUtf8() +
                                              "/pixel.png\">"
                                              "<iframe src=\"framed.html\"></iframe>"
                                              "<script>location.href='" +
                                              remote.toUtf8() + "/script';</script></body></html>");
    QList<QUrl> handed;
    Frame->WebView->OnOpenExternal = [&](const QUrl &u) { handed << u; };
    Frame->show();
    ASSERT_TRUE(Frame->Open(page));
    Frame->TBXItModeWebClick(nullptr);
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeWeb);
    TTLWebView *web = Frame->WebView;
    if (web->UsesFallback())
        GTEST_SKIP() << "the web engine cannot start here; the plain browser is tested separately";
    auto *p = qobject_cast<TTLWebPage *>(web->Page());
    ASSERT_NE(p, nullptr);
    const QUrl targetUrl = QUrl::fromLocalFile(target), framedUrl = QUrl::fromLocalFile(framed);
    // Counts the decisions logged for one address. The log may already hold entries from the first
    // load, so the test compares counts before and after instead of asking whether an entry
    // exists.
    auto asked = [&](const QUrl &u) {
        int n = 0;
        for (const TTLWebPage::TDecision &d : p->Decisions())
            n += d.Url == u;
        return n;
    };
    // Entering the mode again loads the page once more, now with its end
    // seen: the resources are asked for before the page counts as loaded,
    // and the refresh and the frame come to the rule.
    int loaded = 0;
    QObject::connect(p, &QWebEnginePage::loadFinished, [&](bool) { ++loaded; });
    const int targetBefore = asked(targetUrl), framedBefore = asked(framedUrl);
    Frame->TBXItModeWebClick(nullptr);
    // All three conditions are needed: without them the checks below could pass simply because the
    // engine had not come round to asking yet.
    const bool reached = WaitFor(
        [&] {
            return web->UsesFallback() ||
                   (loaded > 0 && asked(targetUrl) > targetBefore && asked(framedUrl) > framedBefore);
        },
        30000);
    if (web->UsesFallback())
        GTEST_SKIP() << "the web engine stopped here; the plain browser is tested separately";
    ASSERT_TRUE(reached) << "the engine never finished the page or never asked about the refresh and the frame";
    // Goes through the whole log, first load included: no attempt at the refresh, the frame or a
    // remote address may have been accepted at any time.
    for (const TTLWebPage::TDecision &d : p->Decisions()) {
        if (d.Url == targetUrl || d.Url == framedUrl || d.Url.scheme() == QLatin1String("http")) {
            EXPECT_FALSE(d.Accepted) << qPrintable(d.Url.toString());
        }
    }
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(handed.isEmpty());
    // The address is still the page's own, so neither the refresh nor the script has moved it.
    EXPECT_EQ(p->url(), QUrl::fromLocalFile(page));

    // The rule as the page applies it to the user's clicks.
    using P = QWebEnginePage;
    // The result says whether the page itself may go there. A clicked web link gives false and is
    // handed out, so false alone does not mean that the click had no effect.
    EXPECT_FALSE(p->Decide(QUrl(remote + QStringLiteral("/clicked")), P::NavigationTypeLinkClicked, true));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.back(), QUrl(remote + QStringLiteral("/clicked")));
    EXPECT_FALSE(p->Decide(QUrl(QStringLiteral("mailto:a@example.invalid")), P::NavigationTypeLinkClicked, true));
    EXPECT_EQ(handed.size(), 2);
    // A click on an existing local file is the one case here that the page follows itself, and it
    // is not handed out: the count stays at 2 to the end.
    EXPECT_TRUE(p->Decide(targetUrl, P::NavigationTypeLinkClicked, true));
    // Inside a frame, or not a click: nowhere, and nothing handed out.
    EXPECT_FALSE(p->Decide(targetUrl, P::NavigationTypeLinkClicked, false));
    EXPECT_FALSE(p->Decide(QUrl(remote), P::NavigationTypeLinkClicked, false));
    EXPECT_FALSE(p->Decide(QUrl(remote), P::NavigationTypeRedirect, true));
    EXPECT_FALSE(p->Decide(targetUrl, P::NavigationTypeRedirect, true));
    EXPECT_FALSE(p->Decide(QUrl(remote), P::NavigationTypeFormSubmitted, true));
    EXPECT_FALSE(p->Decide(QUrl(QStringLiteral("x-custom-handler:run")), P::NavigationTypeLinkClicked, true));
    EXPECT_EQ(handed.size(), 2);
    EXPECT_EQ(connections, 0);
}
