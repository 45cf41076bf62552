// The application's hint window: every tooltip shows in it, and the file
// panel keeps one of its own for item info-tips (bold header, a rule, the
// text, and a thumbnail left of the text). It paints with the focused-item
// theme colours, so it follows the skin.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;
class TThumbRequestFormats;

// The thumbnail beside the hint text: its picture at its own size from the
// top-left corner, blended with its alpha over the hint's background (the
// control paints no background of its own).
class TTLHintImage : public QWidget
{
public:
    explicit TTLHintImage(QWidget *parent);
    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage FPicture;
};

class TTLHintWindow : public QWidget
{
    Q_OBJECT
public:
    // The window uses the font of the owner's window (the main window), or
    // the application font without an owner widget.
    explicit TTLHintWindow(QObject *owner = nullptr);
    ~TTLHintWindow() override;

    QObject *Caller() const { return FCaller; }

    // Size needed to show AHint (no word wrap, "&" literal) and, when set,
    // Header above it and the thumbnail beside it. The rectangle starts at
    // (-10, -10): callers place it where the hint should appear.
    virtual QRect CalcHintRect(int32_t MaxWidth, const QString &AHint, const void *AData = nullptr);
    // Shows the window at Rect (kept on the screen) without activating it.
    virtual void ActivateHint(QRect Rect, const QString &AHint);
    virtual void ActivateHintData(QRect Rect, const QString &AHint, const void *AData);
    // Shows the thumbnail of AThumb left of the text, or removes it when
    // AThumb or its bitmap is missing; then lays the window out again.
    void UpdateBitmap(const TThumbRequestFormats *AThumb);
    // Hides the window and its thumbnail; the tag becomes -1 (no item shown).
    void Hide();

    int32_t Tag() const { return FTag; }
    void SetTag(int32_t tag) { FTag = tag; }

    // Draws the hint into painter over clientRect (what paintEvent shows).
    void Paint(QPainter &painter, const QRect &clientRect);

    // The text last measured, painted under the header.
    QString WideCaption;
    // The thumbnail image (objectName "ABitmap"), made on first need.
    QPointer<TTLHintImage> ABitmap;
    // Height of the header block; 0 without header.
    int32_t HeaderHeight = 0;
    // Bold header text; empty = no header. Set it before measuring.
    QString Header;

    // Test seam: runs while the thumbnail image is freed at destruction; a
    // throw here stands for a failure of that release.
    static std::function<void()> TestHookFreeThumbnail;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool ThumbnailShown() const;
    void ResizeToContent();

    QObject *FCaller = nullptr;
    int32_t FTag = 0;
};

// The file panel's info-tip window, created by the file panel on first use.
extern TTLHintWindow *GlobalTLHint;

// Makes TTLHintWindow the window every tooltip of the application shows in:
// an application event filter answers tooltip requests with it. Called once
// by the start-up after the QApplication exists; repeated calls do nothing.
void InstallTLHintWindow();
// Removes the filter and the window again (tests, shutdown).
void UninstallTLHintWindow();
// The application-wide tooltip window; nullptr before InstallTLHintWindow.
TTLHintWindow *ApplicationHintWindow();
