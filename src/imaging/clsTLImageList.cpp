/*
 * Turns paths, item lists, icon indexes and image files into icon pictures of a wanted size. A
 * system list stores no pictures: its index is a registry index, and the picture is asked from the
 * icon theme code when needed. A private list keeps its pictures in a TImageList and numbers them
 * in the order they were added. Paths and item lists are first resolved to a registry index, which
 * the process-wide system lists draw and the box filter shrinks if needed. Pictures from files
 * take another way: they are loaded at a size limit, then fitted to the list that receives them.
 */
#include "imaging/clsTLImageList.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/TLIconTheme.h"
#include "platform/core/TLExceptions.h"
#include "platform/nativefs/TLFindData.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/shellns/TLShellFolder.h"
#include "platform/shellns/TLShellTypes.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Given to QImageReader, which refuses a picture that needs more memory once decoded; 64 MiB is
// 4096 x 4096 pixels at 4 bytes.
constexpr int kAllocationLimitMiB = 64;
// An .ico holds a handful of pictures; a count beyond this is a broken file.
constexpr int kMaxPicturesPerFile = 256;

// An index the registry never handed out has no icon; every other index
// draws (the bundled picture stands in for a missing theme icon).
bool IndexHasIcon(int index)
{
    return index >= 0 && index < TTLIconRegistry::Instance().Count();
}

// A picture added to another list is brought down to that list's size.
int AddFitted(TImageList &list, QImage picture)
{
    if (picture.isNull())
        return -1;
    // Shrinks with the proportions kept and adds no padding: 64 x 48 for a 32 x 32 list is stored
    // as 32 x 24. A smaller picture keeps its size.
    if (picture.width() > list.Width() || picture.height() > list.Height())
        picture = picture.scaled(list.Width(), list.Height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return list.Add(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Parses a path by the Desktop folder; throws the namespace's failure as an
// operating-system error.
PItemIDList ParsePathOrThrow(const QString &path)
{
    InitGlobalVariables();
    PItemIDList pidl = nullptr;
    // A missing desktop folder counts as E_FAIL, which reaches the caller as EINVAL.
    const HRESULT hr = TLDesktopFolder ? TLDesktopFolder->ParseDisplayName(path, &pidl, nullptr) : E_FAIL;
    if (SUCCEEDED(hr) && pidl)
        return pidl;
    // Success without a list is an error too, and a list that came with a failure is freed before
    // the throw. Raise must not return, as no value follows it.
    if (pidl)
        PIDLFreeAndNil(pidl);
    EOSError::Raise(hr == E_FILE_NOT_FOUND ? ENOENT : hr == E_ACCESSDENIED ? EACCES : EINVAL);
}

// Frees an item list at the end of the scope, also when an exception passes through. Keep it a
// local that is not copied: a copy would free the same list twice.
struct TOwnedList
{
    PItemIDList P;
    ~TOwnedList() { PIDLFreeAndNil(P); }
};

// The slash alone decides: "folder.png" is looked up as a theme name, "./folder.png" is opened as
// a file.
bool IsThemeName(const QString &s)
{
    return !s.isEmpty() && !s.contains(u'/');
}

// Told by the file name, so that vector files go to RenderIconFile, which draws them at the wanted
// size, and not through the raster reader.
bool IsSvgFile(const QString &path)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

// The number of pictures an icon source offers: an .ico its pictures, any
// other image file or a theme name one, nothing when it does not load.
int PictureCount(const QString &source)
{
    // The sizes 32 and 16 here are mere probes; the answer is just whether there is a picture.
    if (IsThemeName(source))
        return IconThemeLookup(source, 32).isEmpty() ? 0 : 1;
    if (IsSvgFile(source))
        return RenderIconFile(source, 16).isNull() ? 0 : 1;
    std::unique_ptr<QFile> file = NativeOpenFile(source, QIODevice::ReadOnly);
    if (!file)
        return 0;
    QImageReader reader(file.get());
    reader.setAllocationLimit(kAllocationLimitMiB);
    if (!reader.canRead())
        return 0;
    // A reader that cannot count its pictures reports 0, yet canRead has found one, so the lower
    // bound is 1.
    return qBound(1, reader.imageCount(), kMaxPicturesPerFile);
}

// Picture number index of an icon source at size pixels at most; null when
// there is no such picture.
QImage LoadPicture(const QString &source, int index, int size)
{
    if (index < 0)
        return {};
    if (IsThemeName(source)) {
        if (index != 0)
            return {};
        const QString file = IconThemeLookup(source, size);
        return file.isEmpty() ? QImage() : RenderIconFile(file, size);
    }
    if (IsSvgFile(source))
        return index == 0 ? RenderIconFile(source, size) : QImage();
    std::unique_ptr<QFile> file = NativeOpenFile(source, QIODevice::ReadOnly);
    if (!file)
        return {};
    QImageReader reader(file.get());
    reader.setAllocationLimit(kAllocationLimitMiB);
    if (!reader.canRead())
        return {};
    // The same bounds as in PictureCount, so an index below that count is not turned away here.
    const int count = qBound(1, reader.imageCount(), kMaxPicturesPerFile);
    if (index >= count)
        return {};
    // The reader already stands at picture 0, so formats that cannot jump still give their first
    // picture.
    if (index > 0 && !reader.jumpToImage(index))
        return {};
    QImage img = reader.read();
    if (img.isNull())
        return {};
    if (img.width() > size || img.height() > size)
        img = img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Area-averaging (box) downsampling: each target pixel is the mean of the
// source pixels it covers, weighted by the covered fraction. Works on
// premultiplied pixels, so transparent edges do not darken.
struct TContribution
{
    // Weights[k] belongs to source pixel First + k. The weights of one target pixel add up to 1,
    // apart from rounding.
    int First = 0;
    std::vector<double> Weights;
};

// For 5 source and 2 target pixels the scale is 2.5. Target 0 covers 0 to 2.5 and takes pixels 0,
// 1, 2 with weights 0.4, 0.4, 0.2; target 1 covers 2.5 to 5 and takes pixels 2, 3, 4 with 0.2,
// 0.4, 0.4. Both lengths must be above 0.
std::vector<TContribution> BoxContributions(int srcLen, int dstLen)
{
    std::vector<TContribution> out(static_cast<size_t>(dstLen));
    const double scale = double(srcLen) / dstLen;
    for (int i = 0; i < dstLen; ++i) {
        const double from = i * scale;
        const double to = (i + 1) * scale;
        const int first = int(from);
        // Subtracting 1 after ceil leaves out a pixel that is only touched: a span ending at 4.0
        // stops at pixel 3. The qMin keeps a rounding error at the far end from reaching past the
        // source.
        const int last = qMin(srcLen - 1, int(std::ceil(to)) - 1);
        TContribution &c = out[size_t(i)];
        c.First = first;
        for (int s = first; s <= last; ++s) {
            const double w = qMin(to, double(s + 1)) - qMax(from, double(s));
            c.Weights.push_back(qMax(0.0, w / scale));
        }
    }
    return out;
}

// Gives exactly width x height without keeping proportions. Each target row sums its source rows,
// averaged across by cols and weighted down by rows; a source row on a boundary counts in both
// target rows.
QImage BoxResample(const QImage &source, int width, int height)
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage dst(width, height, QImage::Format_ARGB32_Premultiplied);
    // Must come before the contributions are made: a null image here also stands for a zero
    // length, which they would divide by.
    if (src.isNull() || dst.isNull())
        return {};
    const auto cols = BoxContributions(src.width(), width);
    const auto rows = BoxContributions(src.height(), height);
    // Four sums per target pixel, in the order alpha, red, green, blue; they are cleared for each
    // target row.
    std::vector<double> line(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0.0);
        const TContribution &r = rows[size_t(y)];
        for (size_t k = 0; k < r.Weights.size(); ++k) {
            const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(r.First + int(k)));
            const double wy = r.Weights[k];
            for (int x = 0; x < width; ++x) {
                const TContribution &c = cols[size_t(x)];
                double a = 0, rr = 0, g = 0, b = 0;
                for (size_t j = 0; j < c.Weights.size(); ++j) {
                    const QRgb p = in[c.First + int(j)];
                    const double w = c.Weights[j];
                    a += qAlpha(p) * w;
                    rr += qRed(p) * w;
                    g += qGreen(p) * w;
                    b += qBlue(p) * w;
                }
                double *acc = &line[size_t(x) * 4];
                acc[0] += a * wy;
                acc[1] += rr * wy;
                acc[2] += g * wy;
                acc[3] += b * wy;
            }
        }
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double *acc = &line[size_t(x) * 4];
            const int a = qBound(0, int(acc[0] + 0.5), 255);
            // Premultiplied colour may not exceed its alpha, and rounding in the sums could push
            // it just above, hence the qMin with a.
            out[x] = qRgba(qMin(a, int(acc[1] + 0.5)), qMin(a, int(acc[2] + 0.5)), qMin(a, int(acc[3] + 0.5)), a);
        }
    }
    return dst;
}

// The result is opaque: half-transparent black turns mid-grey. The icon is drawn unscaled at the
// top left, so a smaller canvas would cut it off; the callers pass the icon's own size.
QImage OnWhite(const QImage &icon, QSize canvasSize)
{
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.drawImage(QPoint(0, 0), icon);
    p.end();
    return canvas;
}

// The icon of a system list at its own size, or null with the trace.
QImage SystemListIcon(int iconIndex, TImgListStyle style)
{
    if (!IndexHasIcon(iconIndex)) {
        qDebug().noquote() << QStringLiteral("libDrawing.ImgLstExtractIconWithAlpha::Error - ") +
                                  QStringLiteral("Invalid icon index %1.").arg(iconIndex);
        return {};
    }
    return TLImageListSys(style).Image(iconIndex);
}

// A value outside the four styles becomes ilsSmall. TLImageListSys relies on this to stay inside
// its array.
TImgListStyle ValidStyle(TImgListStyle style)
{
    return style >= ilsSmall && style <= ilsJumbo ? style : ilsSmall;
}

} // namespace

int NominalIconSize(TImgListStyle style)
{
    switch (style) {
    case ilsSmall:
        return 16;
    case ilsLarge:
        return 32;
    case ilsExtraLarge:
        return 48;
    case ilsJumbo:
        return 256;
    }
    // Reached by a value outside the enum, and agrees with ValidStyle's choice of the small list.
    return 16;
}

// ---------------------------------------------------------------------------
// TImageList

TImageList::TImageList(int width, int height) : FWidth(width), FHeight(height) {}

// Returns the new picture's position, or -1 for a null picture. The size is not checked here;
// AddFitted does that for its callers.
int TImageList::Add(const QImage &picture)
{
    if (picture.isNull())
        return -1;
    FImages.push_back(picture);
    return Count() - 1;
}

QImage TImageList::Image(int index) const
{
    return index >= 0 && index < Count() ? FImages[size_t(index)] : QImage();
}

void TImageList::Clear()
{
    FImages.clear();
}

// Drops the pictures, since they were fitted to the old size; positions handed out before are void
// afterwards.
void TImageList::SetSize(int width, int height)
{
    FWidth = width;
    FHeight = height;
    FImages.clear();
}

// ---------------------------------------------------------------------------
// TTLImageList

TTLImageList::TTLImageList(bool system, TImgListStyle style)
    : FSystemImgList(system), FWidth(NominalIconSize(ValidStyle(style))), FHeight(FWidth),
      FImagelistStyle(ValidStyle(style)), FPrivate(FWidth, FHeight)
{
}

void TTLImageList::InitInstanceImageList()
{
    if (!FSystemImgList)
        return;
    // Creating the registry puts the standard icons in; reading the theme
    // name here settles it in the user-interface thread when we are there.
    TTLIconRegistry::Instance();
    CurrentIconThemeName();
}

void TTLImageList::Clear()
{
    if (!FSystemImgList)
        FPrivate.Clear();
}

// Does nothing on a system list, whose size belongs to its style, or for a size that is not
// positive. Otherwise it also empties the list. The style stays, so it no longer tells the list's
// size.
void TTLImageList::SetSize(int width, int height)
{
    if (FSystemImgList || width <= 0 || height <= 0)
        return;
    FPrivate.SetSize(width, height);
    FWidth = FPrivate.Width();
    FHeight = FPrivate.Height();
}

int TTLImageList::GetSystemIconIndex(PCItemIDList absolute) const
{
    return GetShellIconIndex(absolute);
}

int TTLImageList::GetSystemIconIndex(const QString &path) const
{
    const int index = GetShellIconIndex(path);
    if (index != -1)
        return index;
    // Gone from disk (or unparsable): the type's icon still tells what it was.
    const qsizetype slash = path.lastIndexOf(u'/');
    // Passing just the last path part keeps a dot in a folder name out of the extension:
    // "/a.d/readme" hands over "readme". Without a slash, lastIndexOf gives -1 and the whole text
    // is used.
    return GetAssociatedIcon(ExtractFileExt(path.mid(slash + 1)), false, FILE_ATTRIBUTE_NORMAL);
}

// The meaning of index depends on the list: a registry index for a system list, a position among
// the added pictures for a private one. Both give a null image when it is out of range.
QImage TTLImageList::Image(int index) const
{
    if (!FSystemImgList)
        return FPrivate.Image(index);
    return IndexHasIcon(index) ? RenderIconIndex(index, FWidth) : QImage();
}

// Here index is a registry index even on a private list, whose own pictures are not looked at. A
// private list of style ilsLarge set to 24 x 24 gets the 32-pixel system icon shrunk to 24 x 24.
bool TTLImageList::ExtractIcon(int index, QImage &glyph) const
{
    glyph = ImgLstExtractIcoWithAlpha(index, FWidth, FHeight, FImagelistStyle);
    return !glyph.isNull();
}

bool TTLImageList::ExtractIcon(PCItemIDList absolute, QImage &glyph) const
{
    return ExtractIcon(GetSystemIconIndex(absolute), glyph);
}

// Throws EOSError for a path that cannot be parsed, whereas GetSystemIconIndex with a path falls
// back to the file type's icon.
bool TTLImageList::ExtractIcon(const QString &path, QImage &glyph) const
{
    TOwnedList pidl{ParsePathOrThrow(path)};
    return ExtractIcon(pidl.P, glyph);
}

bool TTLImageList::ExtractIconFromCSIDL(int csidl, QImage &glyph) const
{
    PItemIDList p = nullptr;
    GetPIDLFromCSIDL(p, csidl);
    if (!p) {
        // Clears glyph so that the caller does not go on with a picture from an earlier call.
        glyph = QImage();
        return false;
    }
    TOwnedList pidl{p};
    return ExtractIcon(pidl.P, glyph);
}

bool TTLImageList::ExtractHIcon(PCItemIDList absolute, QImage &icon) const
{
    icon = FSystemImgList ? Image(GetSystemIconIndex(absolute)) : QImage();
    return !icon.isNull();
}

int TTLImageList::CopyFromSysToImgList(int index, TImageList &imgList) const
{
    if (!FSystemImgList)
        return -1;
    return AddFitted(imgList, Image(index));
}

// Answers -1 for a path without an item list, where ExtractIcon and StretchCopyFromTLImgl throw.
int TTLImageList::CopyFromSysToImgList(const QString &filePathName, TImageList &imgList) const
{
    if (!FSystemImgList)
        return -1;
    PItemIDList p = GetPIDLFromPath(filePathName);
    if (!p)
        return -1;
    TOwnedList pidl{p};
    return CopyFromSysToImgList(GetSystemIconIndex(pidl.P), imgList);
}

// Adds to this private list; src lends just its style, and the picture comes from the system list
// of that style. For a 48 x 48 list and a 32-pixel icon the icon is stored at 32 x 32, not
// stretched up.
int TTLImageList::StretchCopyFromTLImgl(int srcIndex, const TTLImageList &src)
{
    if (FSystemImgList)
        return -1;
    return FPrivate.Add(ImgLstExtractIcoWithAlpha(srcIndex, FWidth, FHeight, src.ImagelistStyle()));
}

int TTLImageList::StretchCopyFromTLImgl(PCItemIDList absolute, const TTLImageList &src)
{
    return StretchCopyFromTLImgl(GetShellIconIndex(absolute), src);
}

int TTLImageList::StretchCopyFromTLImgl(const QString &path, const TTLImageList &src)
{
    TOwnedList pidl{ParsePathOrThrow(path)};
    return StretchCopyFromTLImgl(pidl.P, src);
}

int TTLImageList::ExtractIconFromFile(const QString &fromFile, int index, TImageList &imgList) const
{
    if (FImagelistStyle == ilsExtraLarge || FImagelistStyle == ilsJumbo)
        return -1;
    // Two limits apply, first this list's width and then imgList's size: a 48-pixel picture passed
    // by a 16-pixel list into a 32-pixel one ends at 16.
    return AddFitted(imgList, LoadPicture(fromFile, index, FWidth));
}

void TTLImageList::ExtractAllIconsFromFile(const QString &fromFile, TImageList &imgList) const
{
    if (FImagelistStyle == ilsExtraLarge || FImagelistStyle == ilsJumbo)
        return;
    // Cleared after the style test, so the two large styles leave imgList untouched; a source
    // without pictures leaves it empty.
    imgList.Clear();
    const int count = PictureCount(fromFile);
    // A picture that fails to load is skipped and later ones move up, so a position in imgList
    // need not be the picture's number in the file.
    for (int i = 0; i < count; ++i)
        ExtractIconFromFile(fromFile, i, imgList);
}

// Goes through a temporary list to reuse the fitting of ExtractIconFromFile, and so is also null
// for the two large styles.
QImage TTLImageList::ExtractHIconFromFile(const QString &fromFile, int index) const
{
    TImageList temporary(FWidth, FHeight);
    const int added = ExtractIconFromFile(fromFile, index, temporary);
    return added < 0 ? QImage() : temporary.Image(added);
}

int TTLImageList::InsertGlyphInImgl(const QImage &bitmap)
{
    if (FSystemImgList || bitmap.isNull())
        return -1;
    const QColor window = QGuiApplication::instance() ? QGuiApplication::palette().color(QPalette::Window)
                                                      : QPalette().color(QPalette::Window);
    QImage canvas(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(window);
    QPainter p(&canvas);
    // Centres without scaling: a 10-pixel bitmap in a 16-pixel list starts at 3, a 24-pixel one at
    // -4 and loses 4 pixels on either side. Transparent parts show the window colour.
    p.drawImage(QPoint((FWidth - bitmap.width()) / 2, (FHeight - bitmap.height()) / 2), bitmap);
    p.end();
    return FPrivate.Add(canvas);
}

int TTLImageList::InsertGlyphInImgl(const QIcon &icon)
{
    if (FSystemImgList || icon.isNull())
        return -1;
    // The pixmap can be larger than asked on a high-density screen, so it is fitted again.
    return AddFitted(FPrivate, icon.pixmap(QSize(FWidth, FHeight)).toImage());
}

int TTLImageList::InsertGlyphInImgl(const QString &fileName)
{
    if (FSystemImgList || fileName.isEmpty())
        return -1;
    // A file, not a theme name: a bare name means nothing here.
    if (IsThemeName(fileName))
        return -1;
    // The longer side is the loading limit, and AddFitted then applies both: for a 32 x 16 list a
    // square picture loads at 32 and is stored as 16 x 16.
    return AddFitted(FPrivate, LoadPicture(fileName, 0, qMax(FWidth, FHeight)));
}

// ---------------------------------------------------------------------------
// Process-wide lists

TTLImageList &TLImageListSys(TImgListStyle style)
{
    // Made together on first use; C++ makes the initialisation thread-safe.
    static TTLImageList *const lists = [] {
        // The order must match the numeric values of the styles, as the style is used as the array
        // index. The lists live until the process ends, so references to them may be kept.
        static TTLImageList made[4] = {{true, ilsSmall}, {true, ilsLarge}, {true, ilsExtraLarge}, {true, ilsJumbo}};
        for (TTLImageList &l : made)
            l.InitInstanceImageList();
        return made;
    }();
    return lists[ValidStyle(style)];
}

TTLImageList &TLImageListSysSmall()
{
    return TLImageListSys(ilsSmall);
}
TTLImageList &TLImageListSysLarge()
{
    return TLImageListSys(ilsLarge);
}
TTLImageList &TLImageListSysExtraLarge()
{
    return TLImageListSys(ilsExtraLarge);
}
TTLImageList &TLImageListSysJumbo()
{
    return TLImageListSys(ilsJumbo);
}

// ---------------------------------------------------------------------------
// Icons at other sizes

QImage ImgLstExtractIcoWithAlpha(int iconIndex, int width, int height, TImgListStyle style)
{
    const QImage icon = SystemListIcon(iconIndex, ValidStyle(style));
    if (icon.isNull() || width <= 0 || height <= 0)
        return {};
    // Measured against the picture itself: a theme whose best file is
    // smaller than the list keeps that file's size, and is never enlarged.
    if (width >= icon.width() && height >= icon.height())
        return icon;
    // A shrunk icon comes back opaque on white, while the unshrunk one above keeps its
    // transparency. One smaller side is enough to get here: 48 x 48 asked at 48 x 24 is squeezed
    // to that size.
    return BoxResample(OnWhite(icon, icon.size()), width, height);
}

// Unlike ImgLstExtractIcoWithAlpha this puts the icon on white at full size too, so the result has
// no transparency in either case.
QImage ImgLstExtractBmpWithAlpha(int iconIndex, int width, int height, TImgListStyle style)
{
    const QImage icon = SystemListIcon(iconIndex, ValidStyle(style));
    if (icon.isNull() || width <= 0 || height <= 0)
        return {};
    const QImage onWhite = OnWhite(icon, icon.size());
    if (width >= icon.width() && height >= icon.height())
        return onWhite;
    return BoxResample(onWhite, width, height);
}

// Mind the order: height comes before width, the reverse of the functions above. The icon is
// stretched to fill the whole bitmap, up or down and without keeping proportions; transparent
// parts turn black, and a null icon gives a plain black bitmap.
QImage IconToBitmap(const QImage &icon, int height, int width)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::black);
    if (!icon.isNull()) {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, width, height), icon);
    }
    return bitmap;
}
