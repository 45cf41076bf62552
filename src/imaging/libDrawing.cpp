/*
 * Turns a file into an opaque thumbnail held by a TThumbRequestFormats. The requests at the end,
 * or a direct call, reach Internal_ExtractThumb through a PIDL or a file name, and it tries the
 * sources in turn until one answers true. Our own source, ExtractThumbGX, picks a decoder by
 * extension; the decoder finds the picture's size, fits it with FitInsideSize and paints over the
 * window colour. The plug-in host, the cached colour and the test sources are shared between
 * threads, so each has its own mutex and is copied out under it.
 */
#include "imaging/libDrawing.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/DWGView.h"
#include "imaging/ImageExtractShell.h"
#include "imaging/TLIconTheme.h"
#include "imaging/TLQoi.h"
#include "imaging/clsTLXPluginManagment.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLIconRegistry.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <optional>

std::atomic<uint8_t> DrawingThumPriorityMethod{0};

namespace {

// Decoders may allocate this much for one picture (megabytes).
constexpr int kAllocationLimitMB = 256;
// Vector and QOI files are read whole; larger ones are not thumbnailed.
constexpr qint64 kMaxWholeFileBytes = qint64(256) * 1024 * 1024;

// Lower-casing comes before the sort because SortedContains does a binary search with a lower-case
// extension; an entry out of order could be missed. Removing duplicates keeps the order.
QStringList QtImageExtensions()
{
    QStringList list;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        list << QString::fromLatin1(f).toLower();
    list.sort();
    list.removeDuplicates();
    return list;
}

bool SortedContains(const QStringList &sorted, const QString &ext)
{
    return std::binary_search(sorted.cbegin(), sorted.cend(), ext);
}

double RoundHalfEven(double v)
{
    const double r = std::round(v); // halves away from zero
    // An exact half goes to the even neighbour: 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 *
    // round(1.75) = 4. Other values keep the ordinary rounding.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        return 2.0 * std::round(v / 2.0);
    return r;
}

// The background of thumbnails. The palette belongs to the user-interface
// thread; workers use the colour it last read there (or read it once
// themselves when the user-interface thread has not drawn a thumbnail yet).
QColor WindowColour()
{
    static std::mutex lock;
    static std::optional<QColor> cached;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    std::lock_guard guard(lock);
    // Without a QGuiApplication there is no palette to ask, so the last colour read is used, or
    // white if there is none.
    if (!app)
        return cached.value_or(QColor(Qt::white));
    if (QThread::currentThread() == app->thread() || !cached)
        cached = QGuiApplication::palette().color(QPalette::Window);
    return *cached;
}

// The fitted, opaque thumbnail: the window colour, then the picture over it.
QImage MakeThumbBitmap(QSize fitted)
{
    QImage bmp(fitted, QImage::Format_RGB32);
    if (!bmp.isNull())
        bmp.fill(WindowColour());
    return bmp;
}

// Paints a decoded picture, stretched to the fitted size, over the background, so transparent
// parts show the window colour. A null picture or a failed allocation stores nothing.
bool StoreDrawn(const QImage &picture, QSize fitted, TThumbRequestFormats &thumb)
{
    QImage bmp = MakeThumbBitmap(fitted);
    if (bmp.isNull() || picture.isNull())
        return false;
    {
        // The painter lives in its own block so that it has finished with bmp before bmp is moved
        // into the holder.
        QPainter p(&bmp);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), fitted), picture);
    }
    return thumb.StoreBitmap(std::move(bmp));
}

QString Dim(QSize s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

// An empty result stands for a file that did not open, is too large, has no content or could not
// be read; callers need not tell these apart.
QByteArray ReadWholeFile(const QString &path)
{
    std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!f || f->size() > kMaxWholeFileBytes)
        return {};
    // The read is capped as well as the size check, so a file that grows in between still cannot
    // exceed the limit.
    return f->read(kMaxWholeFileBytes);
}

bool ExtractThumbSvg(const QString &path, QString &originalDim, TThumbRequestFormats &thumb)
{
    const QByteArray data = ReadWholeFile(path);
    if (data.isEmpty())
        return false;
    QSvgRenderer svg(data);
    if (!svg.isValid())
        return false;
    QSize size = svg.defaultSize();
    // A drawing without a usable default size is measured by its view box; if that is empty too,
    // the fitted size comes out empty and there is no thumbnail.
    if (size.isEmpty())
        size = svg.viewBoxF().size().toSize();
    const QSize fitted = FitInsideSize(QSize(thumb.Width, thumb.Height), size);
    if (fitted.isEmpty())
        return false;
    QImage bmp = MakeThumbBitmap(fitted);
    if (bmp.isNull())
        return false;
    {
        QPainter p(&bmp);
        p.setRenderHint(QPainter::Antialiasing);
        // Vector data is rendered straight at the fitted size, so nothing is resampled. As
        // FitInsideSize never enlarges, a 16 x 16 drawing gives a 16 x 16 thumbnail even in a 256
        // box.
        svg.render(&p, QRectF(0, 0, fitted.width(), fitted.height()));
    }
    originalDim = Dim(size);
    return thumb.StoreBitmap(std::move(bmp));
}

bool ExtractThumbQoi(const QString &path, QString &originalDim, TThumbRequestFormats &thumb)
{
    const QImage img = QoiDecode(ReadWholeFile(path), qint64(kAllocationLimitMB) * 1024 * 1024);
    if (img.isNull())
        return false;
    const QSize fitted = FitInsideSize(QSize(thumb.Width, thumb.Height), img.size());
    if (fitted.isEmpty())
        return false;
    originalDim = Dim(img.size());
    return StoreDrawn(img, fitted, thumb);
}

bool ExtractThumbDWG(const QString &path, QString &originalDim, TThumbRequestFormats &thumb)
{
    // The holder is declared before the view that is given its address, so it is destroyed after
    // the view.
    TDWGImageHolder holder;
    TDWGView view;
    view.SetTImage(&holder);
    try {
        view.SetDWGFile(path);
    } catch (...) {
        return false;
    }
    if (!view.HasPreview() || holder.Picture.isNull())
        return false;
    const QSize fitted = FitInsideSize(QSize(thumb.Width, thumb.Height), holder.Picture.size());
    if (fitted.isEmpty())
        return false;
    originalDim = Dim(holder.Picture.size());
    return StoreDrawn(holder.Picture, fitted, thumb);
}

// Qt's readers, decoding at the thumbnail's size where the format can (JPEG
// decodes at 1/2, 1/4 or 1/8 directly, which is most of the speed of a
// folder of photos).
bool ExtractThumbQt(const QString &path, const QString &ext, QString &originalDim, TThumbRequestFormats &thumb)
{
    std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!f)
        return false;
    // The reader only borrows the file; f is declared first and so outlives it. The extension is
    // passed as the format to try.
    QImageReader reader(f.get(), ext.toLatin1());
    // This limit is a static setting of QImageReader, so it holds for the whole process and not
    // just for this reader. A picture that needs more fails to read and comes back null.
    reader.setAllocationLimit(kAllocationLimitMB);
    const QSize box(thumb.Width, thumb.Height);
    // Some formats cannot tell their size before decoding. Then fitted stays empty here, the
    // picture is decoded at full size, and the fit is worked out from the result below.
    const QSize original = reader.size();
    QSize fitted;
    if (original.isValid() && !original.isEmpty()) {
        fitted = FitInsideSize(box, original);
        if (fitted.isEmpty())
            return false;
        // Not for palette pictures: the readers' own scaling of those keeps
        // the palette format and loses the colours (1-bit PNGs turn black).
        const QImage::Format format = reader.imageFormat();
        const bool palette =
            format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
        if (fitted != original && !palette)
            reader.setScaledSize(fitted);
    }
    QImage img = reader.read();
    if (img.isNull())
        return false;
    // Palette and 1-bit pictures do not all draw faithfully; 32 bits do.
    if (img.depth() != 32)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // After a scaled decode img has the reduced size, so the reader's earlier answer is preferred:
    // it is what originalDim must report.
    const QSize own = original.isValid() && !original.isEmpty() ? original : img.size();
    if (fitted.isEmpty())
        fitted = FitInsideSize(box, own);
    if (fitted.isEmpty())
        return false;
    originalDim = Dim(own);
    return StoreDrawn(img, fitted, thumb);
}

// ---------------------------------------------------------------------------
// The chain's sources

std::mutex gSourcesLock;
TThumbSources gTestSources;

// Hands out a copy, so the lock is not held while the sources run, which can take long.
TThumbSources CurrentSources()
{
    std::lock_guard guard(gSourcesLock);
    return gTestSources;
}

bool PluginSource(const QString &path, TThumbRequestFormats &thumb)
{
    const std::shared_ptr<TTLPluginManagment> host = clsTLPIManagment();
    // Plug-ins open the file themselves; a named pipe would never answer.
    if (!host || !NativeIsRegularFile(path))
        return false;
    try {
        // The plug-in draws on a picture of the full requested box, not a fitted one, so its
        // thumbnail is stored at exactly Width x Height.
        QImage bmp(thumb.Width, thumb.Height, QImage::Format_RGB32);
        if (bmp.isNull())
            return false; // no memory for it, or an empty box
        bmp.fill(WindowColour());
        if (host->GiveMeThumbForThisFile(path, bmp))
            return thumb.StoreBitmap(std::move(bmp));
    } catch (const std::bad_alloc &) {
        return false;
    } catch (...) {
        // A failing plug-in must not end the chain.
    }
    return false;
}

bool ShellSource(const QString &path, TThumbRequestFormats &thumb)
{
    return ExtractImage(path, thumb);
}

bool OwnSource(const QString &path, TThumbRequestFormats &thumb)
{
    QString dim;
    return ExtractThumbGX(path, dim, thumb);
}

// Runs the chain for one path. The plug-ins are asked with AllowIcon as the caller set it; it is
// switched off only for the sources after them.
bool Internal_ExtractThumb(const QString &path, TThumbRequestFormats &thumb)
{
    const TThumbSources test = CurrentSources();
    const auto plugins = test.Plugins ? test.Plugins : PluginSource;
    const auto shell = test.Shell ? test.Shell : ShellSource;
    const auto own = test.Own ? test.Own : OwnSource;

    if (plugins(path, thumb))
        return true;

    // The sources below should give real thumbnails; the icon comes last.
    const bool allowIcon = thumb.AllowIcon;
    thumb.AllowIcon = false;
    // Puts the caller's AllowIcon back on every way out, including an exception from a source,
    // since the holder belongs to the caller and may be used again.
    struct TRestore
    {
        TThumbRequestFormats &T;
        bool V;
        ~TRestore() { T.AllowIcon = V; }
    } restore{thumb, allowIcon};

    bool done = false;
    // The || stops at the first source that succeeds. An unknown value runs neither source, but
    // the icon step below still applies.
    switch (DrawingThumPriorityMethod.load()) {
    case 0:
        done = shell(path, thumb) || own(path, thumb);
        break;
    case 1:
        done = own(path, thumb) || shell(path, thumb);
        break;
    case 2:
        done = own(path, thumb);
        break;
    default:
        break;
    }
    // The shell is asked again, this time with icons allowed. This happens for every priority,
    // even 2, where the shell was not asked for a thumbnail.
    if (!done && allowIcon) {
        thumb.AllowIcon = true;
        done = shell(path, thumb);
    }
    // A source's true is not enough by itself: the holder must really have a bitmap, which is what
    // the entry points promise.
    return done && thumb.HasBitmap();
}

struct TPidlFree
{
    void operator()(ITEMIDLIST *p) const { ILFree(p); }
};

} // namespace

const QStringList &DrawingWICExtList()
{
    static const QStringList list = QtImageExtensions();
    return list;
}

// Both lists stand for "what the framework's readers know", which on this
// platform is one set.
const QStringList &DrawingGraphicExExtList()
{
    static const QStringList list = QtImageExtensions();
    return list;
}

// Appends to the caller's list without clearing it, so entries already there stay and may be
// repeated.
void GetWICSupportedFileExtensions(QStringList &extList)
{
    extList << QtImageExtensions();
}

namespace {
std::mutex gHostLock;
std::shared_ptr<TTLPluginManagment> gHost;
} // namespace

std::shared_ptr<TTLPluginManagment> clsTLPIManagment()
{
    std::lock_guard guard(gHostLock);
    return gHost;
}

// A request that still holds the former host keeps its plug-ins loaded. If nobody does, the
// assignment destroys that host and unloads them within this call.
void SetTLPIManagment(std::shared_ptr<TTLPluginManagment> host)
{
    std::lock_guard guard(gHostLock);
    gHost = std::move(host);
}

// Any exception from the path lookup or the chain becomes false, so HandleRequest can ignore
// failures. An item without a path has no thumbnail.
bool ExtractThumbForPIDL(PCItemIDList fullPIDL, TThumbRequestFormats &thumb)
{
    try {
        if (!fullPIDL)
            return false;
        const QString path = GetPathNameFromAbsoluteID(fullPIDL);
        if (path.isEmpty())
            return false;
        return Internal_ExtractThumb(path, thumb);
    } catch (...) {
        return false;
    }
}

// The path is first turned into a PIDL, and a path that gives none is refused. The chain then uses
// the path the PIDL names, or the given one when that is empty. The PIDL is freed through
// TPidlFree on every return.
bool ExtractThumbForFilename(const QString &filePath, TThumbRequestFormats &thumb)
{
    std::unique_ptr<ITEMIDLIST, TPidlFree> pidl(GetPIDLFromPath(filePath));
    if (!pidl)
        return false;
    const QString path = GetPathNameFromAbsoluteID(pidl.get());
    return Internal_ExtractThumb(path.isEmpty() ? filePath : path, thumb);
}

bool ExtractThumbGX(const QString &path, QString &originalDim, TThumbRequestFormats &thumb)
{
    // Only regular files: opening a named pipe would hold the worker forever.
    if (thumb.Width <= 0 || thumb.Height <= 0 || !NativeIsRegularFile(path))
        return false;
    // The extension loses its dot and its capitals, so "Photo.JPG" is looked up as "jpg", the form
    // the extension lists use.
    const QString ext = ExtractFileExt(path).mid(1).toLower();
    try {
        if (ext == QLatin1String("svg"))
            return ExtractThumbSvg(path, originalDim, thumb);
        if (ext == QLatin1String("qoi"))
            return ExtractThumbQoi(path, originalDim, thumb);
        if (ext == QLatin1String("dwg"))
            return ExtractThumbDWG(path, originalDim, thumb);
        // Icons are the shell's business.
        if (ext == QLatin1String("ico") || ext.isEmpty())
            return false;
        if (SortedContains(DrawingWICExtList(), ext) && ExtractThumbQt(path, ext, originalDim, thumb))
            return true;
        // The second list is the same set of readers here; asking it again
        // would only repeat the failed decode.
        return false;
    } catch (...) {
        return false;
    }
}

// Takes the ratio from the width first, then replaces it by the height's if the result is still
// too tall. For a 300 x 900 picture in a 100 x 100 box the ratio is 3, the height would be 300, so
// it becomes 9 and the answer is 33 x 100. The minimum of 1 keeps very thin pictures visible: 1000
// x 1 gives 100 x 1.
QSize FitInsideSize(QSize box, QSize picture)
{
    if (box.width() <= 0 || box.height() <= 0 || picture.width() <= 0 || picture.height() <= 0)
        return {};
    const double w0 = picture.width(), h0 = picture.height();
    double ratio = 1.0;
    if (box.width() < w0)
        ratio = w0 / box.width();
    if (h0 / ratio > box.height())
        ratio = h0 / box.height();
    const int w = qMax(1, int(RoundHalfEven(w0 / ratio)));
    const int h = qMax(1, int(RoundHalfEven(h0 / ratio)));
    return {w, h};
}

QRect ResizeRectProportionally(const QRect &srcRect, const QRect &destRect)
{
    const int sw = srcRect.width(), sh = srcRect.height();
    const int dw = destRect.width(), dh = destRect.height();
    // Negative sizes are as meaningless as zero ones here.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return destRect;
    double factor = 1.0;
    // The smaller of the two scales wins, found by comparing shapes. For 400 x 200 in 100 x 100, 1
    // < 2 picks the width: factor 0.25, size 100 x 50, placed 25 below the top.
    if (dw < sw || dh < sh)
        factor = double(dw) / dh < double(sw) / sh ? double(dw) / sw : double(dh) / sh;
    const int w = int(RoundHalfEven(sw * factor));
    const int h = int(RoundHalfEven(sh * factor));
    return QRect(destRect.left() + (dw - w) / 2, destRect.top() + (dh - h) / 2, w, h);
}

namespace {
std::once_flag gShieldOnce;
QImage gShield;
} // namespace

// A theme without the icon leaves gShield null, and the lookup is not repeated. call_once makes
// other threads wait for the first call to finish, so the getters can read gShield without a lock.
void GetUACShield()
{
    std::call_once(gShieldOnce, [] {
        const int index = TTLIconRegistry::Instance().IndexOfThemeIcon(QStringLiteral("security-high"));
        if (index >= 0)
            gShield = RenderIconIndex(index, 16);
    });
}

QImage TLUACShield()
{
    GetUACShield();
    return gShield;
}

QImage TLUACShieldPNG()
{
    GetUACShield();
    return gShield;
}

// Without any screen the answer is an empty rectangle, which callers must expect.
QRect ScreenWorkArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    return area.isEmpty() ? screen->geometry() : area;
}

void SetThumbSourcesForTest(TThumbSources sources)
{
    std::lock_guard guard(gSourcesLock);
    gTestSources = std::move(sources);
}

// ---------------------------------------------------------------------------
// Requests

TCommonThreadRequest *TThumbnailThreadRequest::Create() const
{
    return new TThumbnailThreadRequest;
}

// Fills the worker's own holder when there is one, otherwise the item's. The answer is true even
// when no thumbnail was made; success shows only in the holder's bitmap.
bool TThumbnailThreadRequest::HandleRequest()
{
    TThumbRequestFormats *target = Result ? Result.get() : ThumbRqstFrmt.get();
    if (target && PIDL)
        ExtractThumbForPIDL(PIDL, *target);
    return true;
}

// The holders are copied as shared pointers, so both requests then refer to the same ones. A
// source of another type passes on only the base class's fields.
void TThumbnailThreadRequest::Assign(const TCommonThreadRequest &source)
{
    TPIDLThreadRequest::Assign(source);
    if (const auto *s = dynamic_cast<const TThumbnailThreadRequest *>(&source)) {
        ThumbRqstFrmt = s->ThumbRqstFrmt;
        Result = s->Result;
    }
}

TCommonThreadRequest *TThumbnailPIDLThreadRequest::Create() const
{
    return new TThumbnailPIDLThreadRequest;
}

// There is no separate Result here: the worker writes straight into the holder that the requester
// shares, and true again says nothing about success.
bool TThumbnailPIDLThreadRequest::HandleRequest()
{
    if (ThumbRqstFrmt && PIDL)
        ExtractThumbForPIDL(PIDL, *ThumbRqstFrmt);
    return true;
}

void TThumbnailPIDLThreadRequest::Assign(const TCommonThreadRequest &source)
{
    TPIDLThreadRequest::Assign(source);
    if (const auto *s = dynamic_cast<const TThumbnailPIDLThreadRequest *>(&source))
        ThumbRqstFrmt = s->ThumbRqstFrmt;
}
