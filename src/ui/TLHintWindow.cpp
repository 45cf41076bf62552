/*
 * Draws plain-text hint windows with an optional bold header and a thumbnail at the left, and
 * answers the application's tooltip requests with one of them. CalcHintRect measures and stores
 * the caption and the header height, ActivateHint places and shows the window, and Paint draws
 * from the stored values, so measuring has to come first. UpdateBitmap repeats the measuring and
 * showing when a thumbnail arrives or goes. An event filter on the application object fills a hint
 * window of its own from widget or item tooltips and hides it on input, on leaving or after a
 * timeout.
 */
#include "ui/TLHintWindow.h"

#include "foundation/ImageExtract.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

// The destructor resets this when it points to the window being destroyed, so it does not dangle.
TTLHintWindow *GlobalTLHint = nullptr;
std::function<void()> TTLHintWindow::TestHookFreeThumbnail;

namespace {

// Rectangles here follow the drawing routines' convention: right and bottom
// are exclusive, so width = right - left.
struct TEdges
{
    int L = 0, T = 0, R = 0, B = 0;
    int Width() const { return R - L; }
    int Height() const { return B - T; }
    void Inflate(int dx, int dy)
    {
        L -= dx;
        T -= dy;
        R += dx;
        B += dy;
    }
    QRect ToRect() const { return QRect(L, T, std::max(0, R - L), std::max(0, B - T)); }
    // Adds the width to the left edge because QRect::right() is inclusive: for QRect(0, 0, 10, 5)
    // it gives 9, while R must be 10.
    static TEdges From(const QRect &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
};

// "&" stays literal (no mnemonic flag); direction follows the window's.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop;

// The tooltip measure every hint gets: the text wrapped at maxWidth, plus a
// little room.
TEdges PlatformHintRect(const QFont &font, int maxWidth, const QString &hint)
{
    const QFontMetrics fm(font);
    const QRect m = fm.boundingRect(QRect(0, 0, maxWidth, 1 << 20), kTextFlags | Qt::TextWordWrap, hint);
    return {0, 0, m.width() + 6, m.height() + 2};
}

QFont BoldOf(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

// ---------------------------------------------------------------------------

TTLHintImage::TTLHintImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
}

void TTLHintImage::SetPicture(const QImage &picture)
{
    FPicture = picture;
    update();
}

void TTLHintImage::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    // Drawn unscaled from the corner, so the widget must already have the picture's size;
    // UpdateBitmap sets it from the thumbnail's Width and Height.
    QPainter p(this);
    p.drawImage(QPoint(0, 0), FPicture);
}

// ---------------------------------------------------------------------------

TTLHintWindow::TTLHintWindow(QObject *owner)
    : QWidget(qobject_cast<QWidget *>(owner), Qt::ToolTip | Qt::FramelessWindowHint), FCaller(owner)
{
    // A hint must not take the keyboard focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The owner may be a plain QObject or null; the window then has no parent and takes the
    // application's font.
    if (auto *w = qobject_cast<QWidget *>(owner))
        setFont(w->window()->font());
    else
        setFont(QApplication::font());
}

TTLHintWindow::~TTLHintWindow()
{
    if (GlobalTLHint == this)
        GlobalTLHint = nullptr;
    // An exception must not leave a destructor. If the hook throws, the delete is skipped and the
    // base class still frees the picture, which is a child of this window.
    try {
        if (TestHookFreeThumbnail)
            TestHookFreeThumbnail();
        delete ABitmap.data();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("TLHitWindow::Error - crash TTLHintWindow.Destroy");
    }
}

bool TTLHintWindow::ThumbnailShown() const
{
    // Not isVisible(): that is false for every child while the window itself
    // is hidden, and the window is measured before it shows.
    return ABitmap && !ABitmap->isHidden();
}

QRect TTLHintWindow::CalcHintRect(int32_t MaxWidth, const QString &AHint, const void *)
{
    // Stays 0 without a header. Paint and UpdateBitmap use this value and WideCaption later, so
    // this method does more than measure.
    HeaderHeight = 0;
    WideCaption = AHint;

    const QFontMetrics fm(font());
    // Without the word-wrap flag the text breaks only at its own line breaks, just as Paint draws
    // it.
    const QRect m = fm.boundingRect(QRect(0, 0, MaxWidth, MaxWidth), kTextFlags, AHint);
    TEdges r{0, 0, m.width(), m.height()};
    r.R += 6;
    r.B += 2;
    // The cap applies to the text alone; margins and thumbnail come on top. With MaxWidth 500 a
    // long line gives 520 pixels, before any picture. A text of 100 x 16 becomes 106 x 18 and then
    // 126 x 38, with its corner at (-10, -10), so callers must move the result into place.
    r.R = std::min(r.R, int(MaxWidth));
    r.Inflate(10, 10);

    if (ThumbnailShown()) {
        // Leaves 5 pixels between picture and text, and below raises the height so that the
        // picture has 5 pixels above and below it.
        r.R += ABitmap->width() + 5;
        if (r.Height() < ABitmap->height() + 10)
            r.B = r.T + ABitmap->height() + 10;
    }

    if (!Header.isEmpty()) {
        TEdges h = PlatformHintRect(BoldOf(font()), MaxWidth, Header);
        h.Inflate(10, 10);
        r.R = std::max(r.R, h.R);
        r.B += h.Height();
        // The bottom edge, not the full height: a header measured as 18 high spans -10 to 28, so
        // the window grows by 38 while the text area starts at 28.
        HeaderHeight = h.B;
    }
    return r.ToRect();
}

void TTLHintWindow::ActivateHint(QRect Rect, const QString &AHint)
{
    setWindowTitle(AHint);
    // Keep the whole hint on the screen it is shown on.
    QScreen *screen = QGuiApplication::screenAt(Rect.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Right and bottom are corrected first, left and top last, so a hint larger than the
        // screen keeps its top left corner visible. On a screen 1920 wide, a hint 200 wide at x
        // 1900 moves to 1720.
        const QRect area = screen->geometry();
        if (Rect.top() + Rect.height() > area.top() + area.height())
            Rect.moveTop(area.top() + area.height() - Rect.height());
        if (Rect.left() + Rect.width() > area.left() + area.width())
            Rect.moveLeft(area.left() + area.width() - Rect.width());
        if (Rect.left() < area.left())
            Rect.moveLeft(area.left());
        if (Rect.top() < area.top())
            Rect.moveTop(area.top());
    }
    setGeometry(Rect);
    show();
    // show() does nothing to a window already visible, so a changed text needs its own repaint
    // request.
    update();
}

void TTLHintWindow::ActivateHintData(QRect Rect, const QString &AHint, const void *)
{
    ActivateHint(Rect, AHint);
}

void TTLHintWindow::ResizeToContent()
{
    // Measures the stored caption again and keeps the window's position, subject to the screen
    // limits. Ending in ActivateHint, it also shows a window that was hidden.
    QRect r = CalcHintRect(500, WideCaption, nullptr);
    r.moveTopLeft(pos());
    ActivateHint(r, WideCaption);
}

void TTLHintWindow::UpdateBitmap(const TThumbRequestFormats *AThumb)
{
    if (AThumb && AThumb->HasBitmap()) {
        // Created at the first thumbnail and then reused; a null or empty thumbnail only hides it.
        if (!ABitmap) {
            ABitmap = new TTLHintImage(this);
            ABitmap->setObjectName(QStringLiteral("ABitmap"));
            ABitmap->move(5, 0);
            ABitmap->hide();
        }
        ABitmap->setGeometry(5, HeaderHeight + 5, AThumb->Width, AThumb->Height);
        // The picture is drawn with its alpha over the hint's own painting, so
        // its background always matches the hint's.
        ABitmap->SetPicture(*AThumb->Bitmap);
        // Must precede ResizeToContent: CalcHintRect reserves room only for a picture that is not
        // hidden.
        ABitmap->show();
        ResizeToContent();
        // Measuring may have given the header another height.
        ABitmap->move(5, HeaderHeight + 5);
        update();
    } else {
        if (ABitmap)
            ABitmap->hide();
        ResizeToContent();
    }
}

void TTLHintWindow::Hide()
{
    QWidget::hide();
    FTag = -1;
    // Otherwise the next measurement would still reserve room for the old picture.
    if (ABitmap)
        ABitmap->hide();
}

void TTLHintWindow::Paint(QPainter &painter, const QRect &clientRect)
{
    const QColor back = ThemeColorToQColor(GetThemeColor(ccFocusedBackground));
    const QColor text = ThemeColorToQColor(GetThemeColor(ccFocusedText));
    painter.fillRect(clientRect, back);
    painter.setPen(text);

    const TEdges client = TEdges::From(clientRect);
    if (!Header.isEmpty()) {
        painter.setFont(BoldOf(font()));
        TEdges h = client;
        // Undoes half of the 10 pixel margin from CalcHintRect: with HeaderHeight 28 the text runs
        // from 5 to 23, the 18 pixels measured for it.
        h.B = HeaderHeight;
        h.Inflate(-5, -5);
        // The line ends where the header's text area ends (end point excluded).
        painter.drawLine(0, HeaderHeight, h.R - 1, HeaderHeight);
        // Measured with wrapping, so drawn with it: a long header keeps all
        // its lines inside the room it was given.
        painter.drawText(h.ToRect(), kTextFlags | Qt::TextWordWrap, Header);
    }

    TEdges t = client;
    // With a picture 64 wide, which covers 5 to 69, the text starts at 64 + 5 + 5 = 74.
    if (ThumbnailShown())
        t.L += ABitmap->width() + 5;
    if (!Header.isEmpty())
        t.T += HeaderHeight;
    t.Inflate(-5, -5);
    painter.setFont(font());
    painter.drawText(t.ToRect(), kTextFlags, WideCaption);
}

void TTLHintWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter, rect());
}

// ---------------------------------------------------------------------------
// Application-wide tooltips

namespace {

// Answers the application's tooltip requests with our hint window. Rich-text
// tooltips are left to Qt, which can render them; ours draws plain text.
class TTLHintFilter : public QObject
{
public:
    // The hint window has no parent, so the filter owns it and deletes it.
    explicit TTLHintFilter(QObject *parent) : QObject(parent), FHint(new TTLHintWindow(nullptr))
    {
        FHint->setObjectName(QStringLiteral("ApplicationHintWindow"));
        // ShowFor restarts it for each hint, with 40 ms more per character up to 100: 25
        // characters give 11 seconds, and the longest time is 14.
        FHideTimer.setSingleShot(true);
        QObject::connect(&FHideTimer, &QTimer::timeout, this, [this] { HideHint(); });
    }
    ~TTLHintFilter() override { delete FHint.data(); }

    TTLHintWindow *Hint() const { return FHint; }

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            // True ends the request here; false lets Qt go on with its own handling.
            return ShowFor(qobject_cast<QWidget *>(obj), static_cast<QHelpEvent *>(event));
        case QEvent::Leave:
        case QEvent::Hide:
            // Other widgets leave and hide all the time; only the one the hint belongs to counts.
            if (obj == FShownFor)
                HideHint();
            break;
        case QEvent::MouseMove:
            // Within an item view the tip belongs to one item.
            if (obj == FShownFor && FIndex.isValid()) {
                if (auto *view = ViewOf(FShownFor);
                    view && view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()) != FIndex)
                    HideHint();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::ApplicationDeactivate:
            HideHint();
            break;
        default:
            break;
        }
        // These events are only watched, so they must still reach their receivers.
        return false;
    }

private:
    static QAbstractItemView *ViewOf(QWidget *w)
    {
        auto *view = w ? qobject_cast<QAbstractItemView *>(w->parentWidget()) : nullptr;
        // Only the viewport qualifies, not a view's other children, because indexAt expects
        // viewport coordinates and the event positions are relative to the widget that received
        // them.
        return view && view->viewport() == w ? view : nullptr;
    }

    bool ShowFor(QWidget *w, QHelpEvent *help)
    {
        if (!w || !FHint)
            return false;
        QString text;
        QPersistentModelIndex index;
        if (auto *view = ViewOf(w)) {
            // Where no item lies under the pointer the index is invalid and its data empty, so the
            // request falls through to Qt below.
            index = view->indexAt(help->pos());
            text = index.data(Qt::ToolTipRole).toString();
        } else {
            text = w->toolTip();
        }
        if (text.isEmpty() || Qt::mightBeRichText(text))
            return false; // the widget (or its parent) answers as Qt would

        QScreen *screen = QGuiApplication::screenAt(help->globalPos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const int maxWidth = screen ? screen->geometry().width() : 800;
        // Set before measuring, since CalcHintRect uses the window's current font.
        FHint->setFont(w->window()->font());
        QRect r = FHint->CalcHintRect(maxWidth, text, nullptr);
        // Below the pointer's hot spot, as desktop tooltips appear.
        r.moveTopLeft(help->globalPos() + QPoint(2, 16));
        FHint->ActivateHint(r, text);
        FHint->SetTag(0);
        // Remembered so that eventFilter can tell when the pointer leaves this widget or, through
        // FIndex, this item.
        FShownFor = w;
        FIndex = index;
        // Long texts stay longer, as the desktop's own tooltips do.
        FHideTimer.start(10000 + 40 * int(std::min<qsizetype>(text.size(), 100)));
        help->accept();
        return true;
    }

    void HideHint()
    {
        FHideTimer.stop();
        if (FHint && FHint->isVisible())
            FHint->Hide();
        FShownFor = nullptr;
        FIndex = QPersistentModelIndex();
    }

    QPointer<TTLHintWindow> FHint;
    QPointer<QWidget> FShownFor;
    QPersistentModelIndex FIndex;
    QTimer FHideTimer;
};

QPointer<TTLHintFilter> gHintFilter;

} // namespace

void InstallTLHintWindow()
{
    // Repeated calls do nothing, and there must be an application object to filter.
    if (gHintFilter || !qApp)
        return;
    // The application is the parent, so the filter goes with it at the latest; the QPointer then
    // becomes null and a later install can start afresh.
    gHintFilter = new TTLHintFilter(qApp);
    qApp->installEventFilter(gHintFilter);
}

void UninstallTLHintWindow()
{
    if (!gHintFilter)
        return;
    qApp->removeEventFilter(gHintFilter);
    // Deletes the hint window too and clears gHintFilter, so pointers obtained from
    // ApplicationHintWindow are invalid from here on.
    delete gHintFilter.data();
}

TTLHintWindow *ApplicationHintWindow()
{
    // Null while no filter is installed. The filter keeps ownership, so callers must not delete
    // the window.
    return gHintFilter ? gHintFilter->Hint() : nullptr;
}
