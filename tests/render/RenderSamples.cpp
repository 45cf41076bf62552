// Renders the hint window and a stack of desktop alerts into PNG files, so their
// look can be checked by eye on a real X11 server:
//
//   trove_render_samples [--check] <output folder>
//
// On a real display the pictures are grabbed from the screen, as the user
// would see them; on the offscreen platform each window renders itself.
// --check reads the files back and fails unless each shows a picture.
#include "foundation/ImageExtract.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/SpTBXFormDesktopAlert.h"
#include "ui/TLHintWindow.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "RenderCommon.h"

using namespace render;

namespace {

// A photo-like thumbnail with soft, transparent edges, so the blending over
// the hint's background shows.
std::unique_ptr<TThumbRequestFormats> SampleThumbnail()
{
    QImage img(96, 72, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(4, 4, 88, 64), 10, 10);
        QLinearGradient sky(0, 4, 0, 68);
        sky.setColorAt(0, QColor(70, 130, 220));
        sky.setColorAt(0.6, QColor(180, 215, 250));
        sky.setColorAt(0.61, QColor(60, 150, 70));
        sky.setColorAt(1, QColor(30, 100, 40));
        p.fillPath(frame, sky);
        QRadialGradient sun(QPointF(68, 22), 12);
        sun.setColorAt(0, QColor(255, 230, 90));
        sun.setColorAt(1, QColor(255, 200, 40, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sun);
        p.drawEllipse(QPointF(68, 22), 12, 12);
    }
    auto thumb = std::make_unique<TThumbRequestFormats>();
    thumb->StoreBitmap(img.convertToFormat(QImage::Format_ARGB32));
    return thumb;
}

QImage RenderHint()
{
    TTLHintWindow hint(nullptr);
    hint.Header = QStringLiteral("3 files selected, 2.41 MB");
    const QString text = QStringLiteral("Type: PNG image\nSize: 182 KB\nDimensions: 1920 x 1440\n"
                                        "Modified: 14.12.2026 03:52\nTags: holiday & sea");
    QRect r = hint.CalcHintRect(500, text);
    r.moveTopLeft(QPoint(120, 120));
    hint.ActivateHint(r, text);
    const auto thumb = SampleThumbnail();
    hint.UpdateBitmap(thumb.get());
    return GrabWindow(&hint);
}

// A 40 px icon for the alerts: the theme's information icon, or a drawn one.
QImage AlertIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("dialog-information"));
    if (!themed.isNull())
        return themed.pixmap(40, 40).toImage();
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 2, 36, 36));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(24);
    p.setFont(f);
    p.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, QStringLiteral("i"));
    return img;
}

// Three alerts that stay (display time 0), stacked up from the bottom-right
// corner of the screen, and the corner they fill.
QImage RenderAlertStack()
{
    struct Sample
    {
        QString Header;
        QString Message;
    };
    const Sample samples[] = {
        {QStringLiteral("Copy finished"), QStringLiteral("12 files (48.2 MB) copied to /home/ann/Backup")},
        {QStringLiteral("Move finished"), QStringLiteral("3 folders moved to /media/usb/Photos")},
        {QStringLiteral("Delete finished"), QStringLiteral("27 items moved to the trash")},
    };
    std::vector<std::unique_ptr<TSpTBXDesktopAlert>> alerts;
    for (const Sample &s : samples) {
        auto alert = std::make_unique<TSpTBXDesktopAlert>();
        alert->Location().SetPosition(dapBottomRight);
        alert->StyleHandler()->SetDisplayDuration(0);
        alert->SetHeaderText(s.Header);
        alert->SetMessageText(s.Message);
        alert->SetImage(AlertIcon());
        alert->Execute(nullptr);
        alerts.push_back(std::move(alert));
    }
    QRect stack;
    for (const auto &a : alerts) {
        QWidget *form = a->DesktopForm();
        if (!form)
            return {};
        (void)QTest::qWaitForWindowExposed(form);
        stack |= form->frameGeometry();
    }
    QTest::qWait(1000); // the fade-in takes 250 ms
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // From a little above and left of the stack to the screen's corner.
    const QRect corner(QPoint(std::max(screen.left(), stack.left() - 24), std::max(screen.top(), stack.top() - 24)),
                       screen.bottomRight());
    QImage shot = OnRealDisplay() ? GrabScreen(corner) : QImage();
    if (shot.isNull()) {
        shot = QImage(corner.size(), QImage::Format_ARGB32);
        shot.fill(QColor(60, 60, 60));
        QPainter p(&shot);
        for (const auto &a : alerts)
            p.drawImage(a->DesktopForm()->frameGeometry().topLeft() - corner.topLeft(),
                        a->DesktopForm()->grab().toImage());
    }
    for (const auto &a : alerts)
        a->Close(true);
    return shot;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool check = false;
    QDir out;
    if (const int rc = ParseRenderArgs(app.arguments(), "trove_render_samples", check, out))
        return rc;

    QStringList written;
    const QString hintPath = out.filePath(QStringLiteral("hint-thumbnail.png"));
    if (!Save(RenderHint(), hintPath))
        return 1;
    written << hintPath;
    const QString alertPath = out.filePath(QStringLiteral("alert-stack.png"));
    if (!Save(RenderAlertStack(), alertPath))
        return 1;
    written << alertPath;

    if (check)
        for (const QString &path : written)
            if (!LooksRendered(path))
                return 1;
    return 0;
}
