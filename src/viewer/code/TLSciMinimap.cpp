/*
 * Shows the main editor's document a second time in a small editor and marks the lines visible in
 * the main view with a rectangle. SyncScroll carries the main view's position over: it collects
 * line numbers and heights, lets MinimapSyncScroll do the arithmetic and stores the rectangle that
 * the layer paints. Mouse input runs the other way: the layer passes it to the Layer methods,
 * which scroll the main view, and the rectangle moves when SyncScroll runs again.
 */
#include "viewer/code/TLSciMinimap.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// --- arithmetic -------------------------------------------------------------------------------

TMinimapScrollResult MinimapSyncScroll(const TMinimapScrollInput &In)
{
    // The lower limits of 1 here and below keep the divisions valid when a view has no height or
    // reports nothing.
    const int h = std::max(1, In.MiniLineH);
    const int height = std::max(0, In.MiniHeight);
    const int count = std::max(1, In.LastDoc - In.FirstDoc + 1);
    const int rectH = std::min(count * h, height);
    const int miniVisible = std::max(1, height / h);
    // The furthest useful scroll: 1000 lines with 100 visible give 900.
    const int maxFirst = std::max(0, In.MiniLines - miniVisible);
    int first = In.MiniFirst;
    int top = h * (In.FirstDoc - first);
    if (top < 0) {
        // Scrolls up just far enough, rounded up to whole lines. With FirstDoc 90, first 100 and h
        // 2, top is -20, (20 + 1) / 2 = 10 lines are taken off, and top becomes 0.
        const int newFirst = std::max(0, first - (-top + h - 1) / h);
        if (newFirst != first) {
            first = newFirst;
            top = h * (In.FirstDoc - first);
        }
    } else if (top + rectH > height) {
        // The same downwards. Top 190 and height 60 in a view of 200 stick out by 50; (50 + 1) / 2
        // = 25 lines bring top to 140, so the rectangle ends exactly at 200.
        const int newFirst = std::min(maxFirst, first + (top + rectH - height + h - 1) / h);
        if (newFirst != first) {
            first = newFirst;
            top = h * (In.FirstDoc - first);
        }
        // At the end of the document the minimap cannot scroll further, so the rectangle is pinned
        // to the lower edge.
        if (newFirst == maxFirst && top + rectH > height)
            top = height - rectH;
    }
    top = std::max(0, top);
    if (top + rectH > height)
        top = std::max(0, height - rectH);
    return {first, top, rectH};
}

int MinimapLineAtY(int Y, int MiniLineH, int DisplayLineOfDoc0)
{
    // Y 37 at 2 pixels a line is 18 lines down; a negative Y counts as 0.
    return DisplayLineOfDoc0 + std::max(0, Y) / std::max(1, MiniLineH);
}

int MinimapMainDocLine(int D, int MiniLines, int MainLines)
{
    if (MiniLines <= 0)
        return 0;
    return int(std::nearbyint(double(D) / double(MiniLines) * double(MainLines)));
}

// --- the layer --------------------------------------------------------------------------------

// Lies over the small editor: paints the rectangle of the main view's lines
// and a faint veil, and takes every mouse event of the minimap.
class TTLSciMinimapLayer : public QWidget
{
public:
    TTLSciMinimapLayer(TTLSciMinimap *Owner, QWidget *Parent) : QWidget(Parent), FOwner(Owner)
    {
        setObjectName(QStringLiteral("MinimapLayer"));
        // Without a background of its own, the layer lets the small editor show through its
        // translucent colours.
        setAttribute(Qt::WA_NoSystemBackground);
        // Moves are thus reported only while a button is held, which is all that dragging needs.
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 10));
        const QRect r = FOwner->VisibleRect();
        if (r.height() <= 0)
            return;
        p.fillRect(r, QColor(0, 0, 0, 127));
        QPen pen(QColor(255, 0, 0, 127), 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen is 2 pixels wide and centred on its line, so the frame is drawn one pixel
        // further in to stay within the rectangle.
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        FOwner->LayerMouseDown(e->button(), int(e->position().y()));
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        FOwner->LayerMouseMove(int(e->position().y()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        FOwner->LayerMouseUp(e->button());
        e->accept();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        const int dy = e->angleDelta().y();
        // Purely sideways wheel movement scrolls nothing, yet is accepted below like the rest.
        if (dy != 0)
            FOwner->LayerWheel(dy > 0);
        e->accept();
    }

private:
    TTLSciMinimap *FOwner;
};

// --- the minimap ------------------------------------------------------------------------------

TTLSciMinimap::TTLSciMinimap(QObject *Owner, QWidget *Parent, QsciScintilla *MasterScintilla)
    : QObject(Owner), FMainView(MasterScintilla)
{
    FControl = new QWidget(Parent);
    FControl->setObjectName(QStringLiteral("TLSciMinimap"));
    if (Parent) {
        if (Parent->layout())
            Parent->layout()->addWidget(FControl);
        else {
            auto *lay = new QVBoxLayout(Parent);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->addWidget(FControl);
        }
    }
    auto *lay = new QVBoxLayout(FControl);
    lay->setContentsMargins(0, 0, 0, 0);
    FMinimap = new QsciScintilla(FControl);
    FMinimap->setObjectName(QStringLiteral("Minimap"));
    FMinimap->setFrameShape(QFrame::NoFrame);
    FMinimap->setReadOnly(true);
    FMinimap->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(FMinimap);
    connect(FMinimap, &QsciScintillaBase::SCN_ZOOM, this, &TTLSciMinimap::OnZoom);

    // The layer is in no layout, so its size is set by hand here and again by the event filter. It
    // must lie on top, or the small editor would get the mouse events.
    FLayer = new TTLSciMinimapLayer(this, FControl);
    FLayer->setGeometry(FControl->rect());
    FLayer->raise();
    FControl->installEventFilter(this);

    if (FMainView)
        InitMinimap();
}

TTLSciMinimap::~TTLSciMinimap()
{
    // The small editor lets go of the shared document before it goes.
    if (FMinimap && FSharedDoc)
        FMinimap->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, 0L);
    // Takes the small editor and the layer along as its children, so it has to follow the release
    // of the document.
    delete FControl.data();
}

void TTLSciMinimap::InitMinimap()
{
    if (!FMinimap || !FMainView)
        return;
    // Both editors then work on one document, and edits show in both without copying. The pointer
    // is read here alone: a main view that is given another document needs this method again.
    FSharedDoc = FMainView->SendScintilla(QsciScintillaBase::SCI_GETDOCPOINTER);
    FMinimap->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, FSharedDoc);
    FMinimap->SendScintilla(QsciScintillaBase::SCI_SETZOOM, long(cMinimapZoom));
    FMinimap->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 0L);
    FMinimap->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0L);
    FMinimap->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 1L);
    for (unsigned long m = 0; m <= 3; ++m)
        FMinimap->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, m, 0L);
    FMinimap->SendScintilla(QsciScintillaBase::SCI_SETCARETSTYLE, 0L);
    // Styles come before the scroll, because fonts and sizes decide the line height that
    // SyncScroll measures.
    RefreshStyling();
    SyncScroll();
}

int TTLSciMinimap::MiniLineHeight() const
{
    return std::max(1, int(FMinimap->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L)));
}

void TTLSciMinimap::SyncScroll()
{
    // A call that comes back in while the small editor is being scrolled returns at once.
    if (!FMinimap || !FMainView || FUpdating)
        return;
    FUpdating = true;
    QsciScintilla *main = FMainView;
    const long firstVisible = main->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    TMinimapScrollInput in;
    // Folding makes display lines and document lines differ, so both ends of the range are
    // converted to document lines.
    in.FirstDoc = int(main->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, firstVisible));
    const int mainH = std::max(1, int(main->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L)));
    // 600 pixels at 20 a line show 30 rows, so the last is 29 below the first. A view lower than
    // one row counts as showing its first line.
    const int shown = main->viewport()->height() / mainH;
    in.LastDoc =
        int(main->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, firstVisible + std::max(0, shown - 1)));
    in.MiniLines = int(FMinimap->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    in.MiniLineH = MiniLineHeight();
    in.MiniHeight = FMinimap->viewport()->height();
    in.MiniFirst = int(FMinimap->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    TMinimapScrollResult r = MinimapSyncScroll(in);
    if (r.NewFirst != in.MiniFirst) {
        FMinimap->SendScintilla(QsciScintillaBase::SCI_LINESCROLL, 0UL, long(r.NewFirst - in.MiniFirst));
        // The editor may stop short of the line asked for: place the
        // rectangle from where it really is.
        const int actual = int(FMinimap->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
        if (actual != r.NewFirst) {
            in.MiniFirst = actual;
            r = MinimapSyncScroll(in);
            r.NewFirst = actual;
        }
    }
    // The layer covers the whole container, so the rectangle is moved from the viewport's
    // coordinates to the container's.
    const QPoint origin = FMinimap->viewport()->mapTo(FControl, QPoint(0, 0));
    FVisibleRect = QRect(origin.x(), origin.y() + r.Top, FMinimap->viewport()->width(), r.RectH);
    if (FLayer)
        FLayer->update();
    FUpdating = false;
}

void TTLSciMinimap::RefreshScrollPos()
{
    if (FMinimap)
        SyncScroll();
}

void TTLSciMinimap::RefreshStyling()
{
    if (!FMinimap || !FMainView)
        return;
    // The lexer and its keywords live with the shared document; the style
    // attributes belong to each editor and are copied over.
    QsciScintilla *main = FMainView;
    char font[256];
    for (long s = 0; s <= QsciScintillaBase::STYLE_MAX; ++s) {
        FMinimap->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, s,
                                main->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, s));
        FMinimap->SendScintilla(QsciScintillaBase::SCI_STYLESETBACK, s,
                                main->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, s));
        FMinimap->SendScintilla(QsciScintillaBase::SCI_STYLESETBOLD, s,
                                main->SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, s));
        FMinimap->SendScintilla(QsciScintillaBase::SCI_STYLESETITALIC, s,
                                main->SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, s));
        FMinimap->SendScintilla(QsciScintillaBase::SCI_STYLESETEOLFILLED, s,
                                main->SendScintilla(QsciScintillaBase::SCI_STYLEGETEOLFILLED, s));
        FMinimap->SendScintilla(QsciScintillaBase::SCI_STYLESETSIZE, s,
                                main->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, s));
        font[0] = 0;
        // Called without a buffer, the editor returns the length of the name without its closing
        // zero. Names of 256 bytes or more do not fit and are passed over; the small editor then
        // keeps the font it had.
        const long n = main->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, (unsigned long)s, (void *)nullptr);
        if (n > 0 && n < long(sizeof font)) {
            main->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, (unsigned long)s, (void *)font);
            font[n] = 0;
            FMinimap->SendScintilla(QsciScintillaBase::SCI_STYLESETFONT, (uintptr_t)s, (const char *)font);
        }
    }
    // The sizes copied above are the main view's own; the minimap's different scale comes from
    // this zoom alone.
    FMinimap->SendScintilla(QsciScintillaBase::SCI_SETZOOM, long(cMinimapZoom));
}

void TTLSciMinimap::AdaptOnResize()
{
    SyncScroll();
    if (FLayer && FControl)
        FLayer->setGeometry(FControl->rect());
}

void TTLSciMinimap::OnZoom()
{
    // Setting the zoom raises the same signal again; the comparison ends that round once the value
    // is right.
    if (FMinimap && FMinimap->SendScintilla(QsciScintillaBase::SCI_GETZOOM) != cMinimapZoom)
        FMinimap->SendScintilla(QsciScintillaBase::SCI_SETZOOM, long(cMinimapZoom));
}

void TTLSciMinimap::ScrollMainTo(int Y)
{
    if (!FMinimap || !FMainView)
        return;
    // Y counts from the top of the small document, not of the window. It becomes a display line,
    // then a document line of the minimap, then one of the main view.
    const int display = MinimapLineAtY(Y, MiniLineHeight(),
                                       int(FMinimap->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, 0L)));
    const int d = int(FMinimap->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, long(display)));
    const int miniLines = int(FMinimap->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    const int mainLines = int(FMainView->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    const int target = MinimapMainDocLine(d, miniLines, mainLines);
    // A document line; with folded blocks the main view's display line differs.
    const long firstShown = FMainView->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, long(target));
    FMainView->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, firstShown);
}

void TTLSciMinimap::InvisibleRectCenterOnClick(int Y)
{
    // The rectangle itself follows when the main view reports its scroll.
    ScrollMainTo(Y - FVisibleRect.height() / 2);
}

void TTLSciMinimap::LayerMouseDown(Qt::MouseButton Button, int Y)
{
    if (Button != Qt::LeftButton || !FMinimap)
        return;
    // The window position of the document's first line: scrolled by 100 lines of 2 pixels, it is
    // -200.
    const int zeroPos = -int(FMinimap->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE)) * MiniLineHeight();
    // QRect's bottom is the last row inside, so both comparisons include the edge.
    if (Y >= FVisibleRect.top() && Y <= FVisibleRect.bottom()) {
        FDragging = true;
        // Keeps the grip point, so that pressing alone moves nothing. With zeroPos -200, top 40
        // and Y 50, the offset is 50 - 240 = -190; a move at Y 50 then asks for 240, where the
        // rectangle already begins.
        FDragOffsetY = Y - (FVisibleRect.top() - zeroPos);
    } else
        InvisibleRectCenterOnClick(Y - zeroPos);
}

void TTLSciMinimap::LayerMouseMove(int Y)
{
    // Moves with another button held end here, since the left one alone starts a drag.
    if (FDragging)
        ScrollMainTo(Y - FDragOffsetY);
}

void TTLSciMinimap::LayerMouseUp(Qt::MouseButton Button)
{
    if (Button == Qt::LeftButton)
        FDragging = false;
}

void TTLSciMinimap::LayerWheel(bool Up)
{
    // Wheel up means towards the start, hence the negative count of three lines.
    if (FMainView)
        FMainView->SendScintilla(QsciScintillaBase::SCI_LINESCROLL, 0UL, Up ? -3L : 3L);
}

bool TTLSciMinimap::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == FControl && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
        AdaptOnResize();
    // The base class returns false, so the container still handles the event itself.
    return QObject::eventFilter(watched, e);
}
