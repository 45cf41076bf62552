// The image view of the viewer: one picture scaled down to fit and centred,
// or an animation played as it comes.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

class QFile;
class QMovie;

// The picture as it is meant to be seen for an EXIF orientation value: 3 a
// half turn, 6 a quarter turn clockwise, 8 a quarter turn counter-clockwise;
// every other value leaves it as it is.
QImage ApplyOrientation(const QImage &image, int orientation);

// The orientation value of a tag's numeric text: 1 (as stored) when the
// text is no whole number.
int OrientationFromNumericText(const QString &numeric);

class TTLImageView : public QWidget
{
    Q_OBJECT
public:
    explicit TTLImageView(QWidget *parent = nullptr);
    ~TTLImageView() override;

    // Decodes the file with the image library (orientation tags are not
    // applied here). A picture larger than the memory limit allows is read
    // scaled to fit box. Files with several frames play as an animation.
    // False when the file cannot be decoded; the view is then empty.
    bool LoadFromFile(const QString &path, QSize box);
    // Shows a still picture.
    void SetBitmap(const QImage &image);
    // The still picture shown (the current frame of an animation).
    QImage Bitmap() const;
    bool IsAnimated() const { return FMovie != nullptr; }
    // Turns the still picture by an orientation value (see ApplyOrientation).
    void ApplyOrientationTag(int orientation);
    void Clear();
    void SetBackground(const QColor &color);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void StopMovie();

    QImage FBitmap;
    QColor FBackground;
    std::unique_ptr<QFile> FMovieFile;
    QMovie *FMovie = nullptr;
};
