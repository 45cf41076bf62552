/*
 * Decides which kind of preview a file can have and provides the two controls that draw it. The
 * check asks for an in-window handler first and for an installed thumbnailer second. The thumbnail
 * control makes its picture once, when the path is set, and painting only scales that picture.
 */
#include "viewer/render/uHostPreview.h"

#include "imaging/ImageExtractShell.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QPainter>

#include <atomic>

namespace {

// A thumbnailer parses untrusted files while the viewer waits for it.
constexpr int kDefaultTimeoutMs = 5000;
std::atomic<int> gTimeoutMs{kDefaultTimeoutMs};

} // namespace

QString GetPreviewHandlerCLSID(const QString &)
{
    return {};
}

QString GetThumbnailPreviewCLSID(const QString &AFilePath)
{
    return InstalledThumbnailerFor(AFilePath);
}

bool IsFileSupported(const QString &FilePath, TPreviewType &aPreviewType)
{
    if (!GetPreviewHandlerCLSID(FilePath).isEmpty()) {
        aPreviewType = ptPreviewHandler;
        return true;
    }
    if (!GetThumbnailPreviewCLSID(FilePath).isEmpty()) {
        aPreviewType = ptThumbnail;
        return true;
    }
    // Never the answer of the file checked before.
    aPreviewType = ptNone;
    return false;
}

void SetPreviewThumbnailerTimeout(int ms)
{
    // The value is atomic, so it can be changed while another thread reads it. 250 stays 250; 0
    // and -1 both give 5000.
    gTimeoutMs = ms > 0 ? ms : kDefaultTimeoutMs;
}

// ---------------------------------------------------------------------------

THostThumbnail::THostThumbnail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HostThumbnail"));
}

void THostThumbnail::SetFilePath(const QString &Value)
{
    FFilePath = Value;
    FLoaded = false;
    AThumb = QImage();
    QSize box = size();
    // A control just added to a layout may not have its final size yet, so the parent's size is
    // used when it is wider.
    if (parentWidget() && box.width() < parentWidget()->width())
        box = parentWidget()->size();
    // The longer side is asked for, within limits: 90 x 60 gives 128, 640 x 480 gives 640 and 1600
    // x 900 gives 1024.
    const int side = qBound(128, qMax(box.width(), box.height()), 1024);
    if (NativeFileExists(Value))
        AThumb = InstalledThumbnailerPicture(Value, side, gTimeoutMs.load());
    // A missing file and a thumbnailer without a result both end here with a null picture, thus
    // not loaded.
    FLoaded = !AThumb.isNull();
    update();
}

void THostThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (AThumb.isNull()) {
        // The thumbnailer gave nothing: say so rather than show a blank.
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, TLText("TLViewNoPreview"));
        return;
    }
    // A 400 x 200 picture in a 300 x 300 control becomes 300 x 150 and is drawn at (0, 75).
    QSize shown = AThumb.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, AThumb);
}

THostPreviewHandler::THostPreviewHandler(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HostPreviewHandler"));
}

void THostPreviewHandler::SetFilePath(const QString &Value)
{
    FFilePath = Value;
    // Stays false on this path, so Open in the frame answers false for a file that only gets the
    // message.
    FLoaded = false;
    FPreviewGUIDStr = GetPreviewHandlerCLSID(Value);
    update();
}

void THostPreviewHandler::paintEvent(QPaintEvent *)
{
    if (!FPreviewGUIDStr.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, TLText("TLViewNoPreview"));
}
