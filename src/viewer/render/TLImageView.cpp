/*
 * Decodes a picture or animation from a file and paints it centred, shrunk when it is larger than
 * the widget. Loading first tries the file as an animation, whose frame signal keeps replacing the
 * current bitmap; otherwise one still image is read and stored. Painting works from that bitmap
 * alone, whichever path filled it. A running movie reads from the open file held beside it, so
 * both are released together.
 */
#include "viewer/render/TLImageView.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QTransform>

namespace {

// Qt's own default; beyond it the picture is read at the size it is shown.
constexpr int kAllocationLimitMB = 256;

QSize FitDown(QSize picture, QSize box)
{
    // An empty box gives no scale to work from, so the size comes back unchanged.
    if (picture.isEmpty() || box.isEmpty())
        return picture;
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    // 1600x800 in an 800x600 box becomes 800x400.
    return picture.scaled(box, Qt::KeepAspectRatio);
}

} // namespace

QImage ApplyOrientation(const QImage &image, int orientation)
{
    switch (orientation) {
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

int OrientationFromNumericText(const QString &numeric)
{
    bool ok = false;
    const int v = numeric.trimmed().toInt(&ok);
    // " 6 " gives 6, while "6.0" or an empty text gives 1.
    return ok ? v : 1;
}

TTLImageView::TTLImageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image32"));
    setFocusPolicy(Qt::StrongFocus);
}

TTLImageView::~TTLImageView()
{
    // Members are destroyed before QWidget deletes its children, so a movie left to its parent
    // would outlive the file it reads.
    StopMovie();
}

void TTLImageView::StopMovie()
{
    if (FMovie) {
        FMovie->stop();
        delete FMovie;
        FMovie = nullptr;
    }
    FMovieFile.reset();
}

void TTLImageView::Clear()
{
    StopMovie();
    FBitmap = QImage();
    update();
}

void TTLImageView::SetBackground(const QColor &color)
{
    FBackground = color;
    update();
}

bool TTLImageView::LoadFromFile(const QString &path, QSize box)
{
    Clear();
    std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!f)
        return false;
    {
        QImageReader probe(f.get());
        if (probe.supportsAnimation() && probe.imageCount() > 1) {
            f->seek(0);
            auto *movie = new QMovie(f.get(), QByteArray(), this);
            if (movie->isValid()) {
                FMovieFile = std::move(f);
                FMovie = movie;
                connect(FMovie, &QMovie::frameChanged, this, [this](int) {
                    FBitmap = FMovie->currentImage();
                    update();
                });
                FMovie->start();
                FBitmap = FMovie->currentImage();
                return !FBitmap.isNull();
            }
            delete movie;
        }
    }
    // Probing may have moved the read position, and the still decoder must start at the first
    // byte.
    f->seek(0);
    QImageReader reader(f.get());
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kAllocationLimitMB);
    const QSize full = reader.size();
    // At four bytes a pixel, 8192x8192 just meets the limit and is read whole; 10000x8000 needs
    // 320,000,000 bytes and is scaled. The 64-bit product cannot overflow here.
    if (full.isValid() && qint64(full.width()) * full.height() * 4 > qint64(kAllocationLimitMB) * 1024 * 1024)
        reader.setScaledSize(FitDown(full, box));
    QImage img = reader.read();
    if (img.isNull())
        return false;
    SetBitmap(img);
    return true;
}

void TTLImageView::SetBitmap(const QImage &image)
{
    StopMovie();
    FBitmap = image;
    update();
}

QImage TTLImageView::Bitmap() const
{
    return FBitmap;
}

void TTLImageView::ApplyOrientationTag(int orientation)
{
    // The next frame would overwrite a turned one.
    if (FMovie)
        return;
    // Turns add up: calling twice with 6 gives a half turn.
    FBitmap = ApplyOrientation(FBitmap, orientation);
    update();
}

void TTLImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (FBackground.isValid())
        p.fillRect(rect(), FBackground);
    if (FBitmap.isNull())
        return;
    const QSize shown = FitDown(FBitmap.size(), size());
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform, shown != FBitmap.size());
    p.drawImage(target, FBitmap);
}
