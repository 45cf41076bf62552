/*
 * Draws a location as a row of crumb buttons with arrows, and reports a new location when the user
 * picks a crumb, a row of the pop-up list or types a path. SetPIDL and SetPath rebuild the crumbs
 * from an item-ID list or a text, and fill parallel lists indexed by crumb number. Clicks read
 * those lists and end in OnNewPath; the bar itself stays where it is until its owner sets the
 * location. An edit box takes the toolbar's place while editing. Widths change in LayoutBar and
 * Resize, which must run after crumbs, fonts or sizes change.
 */
#include "navigation/TLCrumbBar.h"

#include "imaging/clsTLImageList.h"
#include "models/frmLVShellModel.h"
#include "models/uBaseFrmLVModel.h"
#include "navigation/FormSpComboVT.h"
#include "navigation/TLDisplayNames.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLIconRegistry.h"
#include "ui/TLPathInput.h"
#include "ui/TLSkinColours.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

// ---- Items of the bar's toolbars ------------------------------------------------------

// A crumb button, a crumb's arrow, or the main arrow. Checked is shown, never
// toggled by a click: the bar decides (pop-up open, drop target).
class TCrumbToolItem : public QToolButton
{
public:
    enum TKind
    {
        ikCrumb,
        ikArrow,
    };
    // The tag is the crumb's index in the bar's parallel lists; the main arrow carries -1 and is
    // wired to a handler of its own.
    TCrumbToolItem(TCustomTLCrumbBar *bar, TKind kind, int32_t tag, QWidget *parent)
        : QToolButton(parent), FBar(bar), Kind(kind), Tag(tag)
    {
        // Without this, setChecked would have no effect, and the checked state is how an open
        // pop-up or a drop target is shown.
        setCheckable(true);
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        setProperty("tag", tag);
    }
    TCustomTLCrumbBar *FBar;
    TKind Kind;
    int32_t Tag;

    // The height is read from the bar at each call, so a change of SavItemsHeight takes effect at
    // the next layout without touching the items.
    QSize sizeHint() const override
    {
        const int h = FBar->SavItemsHeight;
        if (Kind == ikArrow)
            return {PxlDPI(14), h};
        const QFontMetrics fm = fontMetrics();
        // The caption is measured as it is drawn: "R&&D" is stored for the mnemonic rules but
        // shows as "R&D", so counting both ampersands would leave the crumb too wide.
        return {fm.horizontalAdvance(QString(text()).replace(QLatin1String("&&"), QLatin1String("&"))) + PxlDPI(10), h};
    }

protected:
    // QAbstractButton calls this on a click and would toggle a checkable button. The empty body
    // leaves the state to the bar's own setChecked calls.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        const bool hot = underMouse() && isEnabled();
        // A skin whose active face can hardly be told from the inactive one
        // (the dark skin's two greys) leaves the active pane's bar unmarked:
        // a line of the highlight under its crumbs marks it.
        if (FBar->Active() && ColoursLookAlike(FBar->ColorActiveCaption, FBar->ColorInactiveCaption)) {
            const int line = std::max(2, PxlDPI(2));
            p.fillRect(QRect(0, height() - line, width(), line),
                       QApplication::palette().color(QPalette::Active, QPalette::Highlight));
        }
        if (hot || isChecked()) {
            QStyleOptionToolButton opt;
            initStyleOption(&opt);
            opt.text.clear();
            opt.icon = QIcon();
            opt.state |= QStyle::State_Raised;
            if (isChecked())
                opt.state |= QStyle::State_Sunken;
            // The style supplies just the panel. The caption or the arrow is drawn over it below
            // in a colour from GetColor, which a style would not know.
            p.drawPrimitive(QStyle::PE_PanelButtonTool, opt);
        }
        if (Kind == ikCrumb) {
            p.setPen(FBar->GetColor(hot || isChecked(), false));
            p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
            return;
        }
        // The arrow: right while closed, down while its pop-up is open or it
        // stands for a drop target.
        const int s = std::max(2, PxlDPI(3));
        // Both triangles have the same size, turned. With s = 3 the closed one is 4 wide and 6
        // high, the open one 6 wide and 4 high.
        const QPointF c = QRectF(rect()).center();
        QPainterPath glyph;
        if (isChecked()) {
            glyph.moveTo(c.x() - s, c.y() - s / 2.0);
            glyph.lineTo(c.x() + s, c.y() - s / 2.0);
            glyph.lineTo(c.x(), c.y() + s / 2.0 + 1);
        } else {
            glyph.moveTo(c.x() - s / 2.0, c.y() - s);
            glyph.lineTo(c.x() + s / 2.0 + 1, c.y());
            glyph.lineTo(c.x() - s / 2.0, c.y() + s);
        }
        glyph.closeSubpath();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(glyph, FBar->GetColor(hot, false));
    }
    // The hot look is read from underMouse() while painting, so entering and leaving must each ask
    // for a repaint.
    void enterEvent(QEnterEvent *e) override
    {
        QToolButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent *e) override
    {
        QToolButton::leaveEvent(e);
        update();
    }
};

// Holds the crumb toolbar and moves it sideways; buttons at the edges appear
// while crumbs lie beyond them.
class TCrumbPageScroller : public QWidget
{
public:
    explicit TCrumbPageScroller(QWidget *parent) : QWidget(parent)
    {
        FLeft = MakeButton(QStringLiteral("TLCrumb_ScrollLeft"), Qt::LeftArrow, -1);
        FRight = MakeButton(QStringLiteral("TLCrumb_ScrollRight"), Qt::RightArrow, 1);
    }
    void SetContent(QWidget *content) { FContent = content; }
    int Position() const { return FPosition; }
    int Range() const { return FContent ? FContent->width() : 0; }
    // The furthest useful shift: content 500 wide in a view of 300 gives 200. Content that fits
    // gives 0, which also keeps both edge buttons hidden.
    int MaxPosition() const { return std::max(0, Range() - width()); }
    // The one place that moves the content. It clamps whatever it is given, so callers may
    // overshoot at either end, and it renews the edge buttons' places and visibility. It must
    // therefore run again after the view or the content changes its width.
    void SetPosition(int position)
    {
        FPosition = std::clamp(position, 0, MaxPosition());
        if (FContent)
            FContent->move(-FPosition, 0);
        const int bw = PxlDPI(12);
        FLeft->setGeometry(0, 0, bw, height());
        FRight->setGeometry(width() - bw, 0, bw, height());
        FLeft->setVisible(FPosition > 0);
        FRight->setVisible(FPosition < MaxPosition());
        // The content widget is created after the buttons and so lies above them as a later
        // sibling; unraised, the buttons would be covered by the crumbs.
        FLeft->raise();
        FRight->raise();
    }

protected:
    void wheelEvent(QWheelEvent *e) override
    {
        const QPoint d = e->angleDelta();
        // A sideways movement wins over a vertical one. One notch is 120 units, so a delta of 240
        // makes two steps and moves the content by twice PxlDPI(40), towards the start because a
        // positive delta lowers the position.
        const int steps = (d.x() != 0 ? d.x() : d.y()) / 120;
        SetPosition(FPosition - steps * PxlDPI(40));
        e->accept();
    }

private:
    QToolButton *MakeButton(const QString &name, Qt::ArrowType arrow, int direction)
    {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setArrowType(arrow);
        b->setAutoRaise(true);
        // Holding the button down repeats clicked, so the content keeps moving until the button is
        // let go or SetPosition reaches the end.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, direction] { SetPosition(FPosition + direction * PxlDPI(20)); });
        return b;
    }
    QWidget *FContent = nullptr;
    QToolButton *FLeft = nullptr;
    QToolButton *FRight = nullptr;
    int FPosition = 0;
};

namespace {

// Captions are shown with mnemonics: a literal "&" is written twice.
QString DoubleAmpersands(QString s)
{
    return s.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Trailing slashes are dropped first, so "/home/docs/" gives "docs". The root stays "/" and a text
// without a slash comes back whole, so a non-empty path never gives an empty caption.
QString LastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype i = p.lastIndexOf(QLatin1Char('/'));
    return i < 0 || p.size() == 1 ? p : p.mid(i + 1);
}

QIcon IconOfIndex(int index)
{
    const QImage img = TLImageListSysSmall().Image(index);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

bool IsFTPText(const QString &text)
{
    const qsizetype at = text.toUpper().indexOf(QLatin1String("FTP"));
    return at == 0 || at == 1;
}

// Environment variables written %NAME% are replaced by their values (an unset
// one stays as written); a leading "~" is the home folder.
QString ExpandTypedPath(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            const qsizetype end = text.indexOf(u'%', i + 1);
            // Rules out an unclosed "%" (end is -1) and the empty name in "%%"; both are copied as
            // typed.
            if (end > i + 1) {
                const QByteArray name = text.mid(i + 1, end - i - 1).toLocal8Bit();
                if (qEnvironmentVariableIsSet(name.constData())) {
                    out += qEnvironmentVariable(name.constData());
                    // Continues after the closing sign, so a value that itself contains "%" is not
                    // expanded again. For an unset name just the first "%" is copied and its
                    // closing sign may open the next name: with A unset and B set, "%A%B%" becomes
                    // "%A" followed by B's value.
                    i = end;
                    continue;
                }
            }
        }
        out += c;
    }
    // Runs on the expanded text, so a variable whose value starts with "~/" is resolved too. A
    // text such as "~name" is left alone.
    if (out == QLatin1String("~") || out.startsWith(QLatin1String("~/")))
        out = QDir::homePath() + out.mid(1);
    return out;
}

QString UnquoteSpaces(const QString &text)
{
    // The length test keeps a single quote character, which both starts and ends the text, from
    // being taken for a quoted pair.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------

TCustomTLCrumbBar::TCustomTLCrumbBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TLCrumbBar"));
    InitGlobalVariables();
    const QPalette pal = QApplication::palette();
    ColorActiveCaption = pal.color(QPalette::Active, QPalette::Highlight);
    ColorActiveCaptionText = pal.color(QPalette::Active, QPalette::HighlightedText);
    ColorInactiveCaption = pal.color(QPalette::Active, QPalette::Window);
    ColorInactiveCaptionText = pal.color(QPalette::Active, QPalette::WindowText);

    // Room for a line of text plus a margin, with a floor for small fonts. The crumbs and both
    // size hints take their height from this value.
    SavItemsHeight = std::max(PxlDPI(22), fontMetrics().height() + PxlDPI(8));
    FGoButtonWidth = PxlDPI(22);

    MainToolbar = new QWidget(this);
    MainToolbar->setObjectName(QStringLiteral("MainToolbar"));
    MainToolbar->setAutoFillBackground(true);

    FilteredDirButton = new QToolButton(MainToolbar);
    FilteredDirButton->setObjectName(QStringLiteral("FilteredDirButton"));
    FilteredDirButton->setAutoRaise(true);
    FilteredDirButton->setFocusPolicy(Qt::NoFocus);
    FilteredDirButton->hide();
    // The callback is tested at the click, so the owner may set or clear it at any time after
    // construction.
    connect(FilteredDirButton, &QToolButton::clicked, this, [this] {
        if (OnFilterButtonClick)
            OnFilterButtonClick(this);
    });

    MainToolbarButton = new QToolButton(MainToolbar);
    MainToolbarButton->setObjectName(QStringLiteral("MainToolbarButton"));
    MainToolbarButton->setAutoRaise(true);
    MainToolbarButton->setFocusPolicy(Qt::NoFocus);
    SetLeadingIcon(siFolderClosed);
    connect(MainToolbarButton, &QToolButton::clicked, this, [this] { TBItemMainIconClick(); });

    FMainArrow = new TCrumbToolItem(this, TCrumbToolItem::ikArrow, -1, MainToolbar);
    FMainArrow->setObjectName(QStringLiteral("TLCrumb_MainArrow"));
    connect(FMainArrow, &QToolButton::clicked, this, [this] { TBItemMainArrowClick(); });

    ScrollWindow = new TCrumbPageScroller(MainToolbar);
    ScrollWindow->setObjectName(QStringLiteral("TLCrumb_ScrollWindow"));
    // The crumbs are child buttons that take their own left presses, so the filter on these two
    // widgets sees the presses that land beside them.
    ScrollWindow->installEventFilter(this);
    DynamicToolBar = new QWidget(ScrollWindow);
    DynamicToolBar->setObjectName(QStringLiteral("TLCrumb_DynamicToolBar"));
    DynamicToolBar->installEventFilter(this);
    ScrollWindow->SetContent(DynamicToolBar);

    FEditCrumb = new QLineEdit(this);
    FEditCrumb->setObjectName(QStringLiteral("FEditCrumb"));
    FEditCrumb->hide();
    FEditCrumb->installEventFilter(this);

    FGoButton = new QToolButton(this);
    FGoButton->setObjectName(QStringLiteral("FGoButton"));
    FGoButton->setFocusPolicy(Qt::NoFocus);
    FGoButton->setText(TLText("TLOK"));
    FGoButton->hide();
    connect(FGoButton, &QToolButton::clicked, this, [this] { FGoButtonClick(); });

    PopupComboVT = new TPopupComboVT(this);
    PopupComboVT->setObjectName(QStringLiteral("PopupComboVT"));

    // Both calls touch the toolbars, the scroller and the leading button, so they stay last. The
    // Desktop has an empty list and gives a single crumb, which leaves the bar with a location
    // from the start.
    SetActive(true);
    SetPIDL(TLDesktopVirtPIDL);
}

TCustomTLCrumbBar::~TCustomTLCrumbBar()
{
    // The pop-up goes first: it points at the bold path.
    delete PopupComboVT;
    PopupComboVT = nullptr;
    PIDLFreeAndNil(FHighlightPIDL);
    for (PItemIDList &p : FSubPIDLList)
        PIDLFreeAndNil(p);
    PIDLFreeAndNil(FPIDL);
}

QSize TCustomTLCrumbBar::sizeHint() const
{
    return {PxlDPI(300), SavItemsHeight};
}

QSize TCustomTLCrumbBar::minimumSizeHint() const
{
    return {PxlDPI(60), SavItemsHeight};
}

// ---- Crumbs ---------------------------------------------------------------------------

void TCustomTLCrumbBar::ClearCrumb()
{
    // An item may be the one whose click is being answered: it goes once
    // control is back in the event loop.
    for (TCrumbToolItem *item : FCrumbItems) {
        // Deletion is put off, so the old items must be hidden at once or they would stay on
        // screen among the new crumbs.
        item->hide();
        item->deleteLater();
    }
    for (TCrumbToolItem *item : FArrowItems) {
        item->hide();
        item->deleteLater();
    }
    // The remembered item is about to be deleted. The main arrow outlives the crumbs and may stay
    // remembered while its pop-up is open.
    if (FPopupedItem && FPopupedItem != FMainArrow)
        FPopupedItem = nullptr;
    FCrumbItems.clear();
    FArrowItems.clear();
    for (PItemIDList &p : FSubPIDLList)
        PIDLFreeAndNil(p);
    FSubPIDLList.clear();
    FSubDirList.clear();
    FSubModelToEnum.clear();
    FTextCrumbsShown = false;
}

// Appends one entry to each parallel list, so the number of paths so far is the new index.
// fullPIDL is cloned and stays the caller's. A text crumb passes null, and that null entry later
// makes clicks and pop-ups go by the path.
void TCustomTLCrumbBar::AddCrumbItem(PCItemIDList fullPIDL, const QString &fullPath, const QString &displayName,
                                     TBaseFrmLVModel *modelToEnum)
{
    const auto index = static_cast<int32_t>(FSubDirList.size());
    FSubPIDLList.push_back(ILClone(fullPIDL));
    FSubDirList << fullPath;
    FSubModelToEnum.push_back(modelToEnum);
    // A blank display name would leave a crumb without text, so the last part of the path stands
    // in.
    const QString caption = displayName.trimmed().isEmpty() ? LastComponent(fullPath) : displayName;

    auto *crumb = new TCrumbToolItem(this, TCrumbToolItem::ikCrumb, index, DynamicToolBar);
    crumb->setObjectName(QStringLiteral("TLCrumb_Crumb%1").arg(index));
    crumb->setText(DoubleAmpersands(caption));
    crumb->setToolTip(FHint);
    connect(crumb, &QToolButton::clicked, this, [this, crumb] { TBItemClick(crumb); });
    auto *arrow = new TCrumbToolItem(this, TCrumbToolItem::ikArrow, index, DynamicToolBar);
    arrow->setObjectName(QStringLiteral("TLCrumb_Arrow%1").arg(index));
    arrow->setToolTip(FHint);
    connect(arrow, &QToolButton::clicked, this, [this, arrow] { TBItemClick(arrow); });
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    crumb->show();
    arrow->show();
    FCrumbItems.push_back(crumb);
    FArrowItems.push_back(arrow);
}

void TCustomTLCrumbBar::SetLeadingIcon(int iconIndex)
{
    MainToolbarButton->setIcon(IconOfIndex(iconIndex));
    MainToolbarButton->setProperty("imageIndex", iconIndex);
}

void TCustomTLCrumbBar::SetPIDL(PCItemIDList fullPIDL)
{
    ShowPIDL(fullPIDL, false);
}

// Rebuilds the bar from an absolute list, which stays the caller's; null changes nothing. force
// rebuilds even when the list equals the present location.
void TCustomTLCrumbBar::ShowPIDL(PCItemIDList fullPIDL, bool force)
{
    if (!fullPIDL)
        return;
    const bool isDesktop = ILIsEmpty(fullPIDL);
    // An unchanged location keeps its crumbs and scroll position. Text crumbs rule this out,
    // because the list then names the archive while the bar shows a place inside it.
    if (!force && !isDesktop && !FTextCrumbsShown && FPIDL && ILIsEqual(fullPIDL, FPIDL))
        return;
    // Cloned before the old list is freed, since the caller may pass the bar's own FPIDL.
    PItemIDList copy = ILClone(fullPIDL);
    PIDLFreeAndNil(FPIDL);
    FPIDL = copy;
    FPath = GetPathNameFromAbsoluteID(FPIDL);

    DynamicToolBar->setUpdatesEnabled(false);
    ClearCrumb();
    if (!ModelToUseToEnum)
        ModelToUseToEnum = ShellModel;
    // The location and each ancestor, outermost first, below the Desktop.
    std::vector<PItemIDList> levels;
    levels.push_back(ILClone(FPIDL));
    // Each pass clones the last level and cuts its final element: a list of three elements gives
    // levels of 3, 2 and 1. The Desktop counts 0, so the loop is skipped and it remains the single
    // level.
    while (ILGetCount(levels.back()) > 1) {
        PItemIDList up = ILClone(levels.back());
        ILRemoveLastID(up);
        levels.push_back(up);
    }
    std::reverse(levels.begin(), levels.end());
    for (PItemIDList &level : levels) {
        AddCrumbItem(level, GetPathNameFromAbsoluteID(level), GetDisplayNameFromAbsoluteID(level), ModelToUseToEnum);
        // AddCrumbItem has made its own clone, so the temporary level can go.
        ILFree(level);
    }
    SetLeadingIcon(TLImageListSysSmall().GetSystemIconIndex(FPIDL));
    SetActive(FActive);
    DynamicToolBar->setUpdatesEnabled(true);
    // The new crumbs have no places yet. This sets them side by side and scrolls to the deepest
    // one.
    Resize();
}

void TCustomTLCrumbBar::AddTextCrumbs(const QStringList &components, bool firstIsRoot, TBaseFrmLVModel *model)
{
    // Each crumb's path runs from the root through every component up to its
    // own, so a click leads to its own folder.
    QString path = QStringLiteral("/");
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i > 0 || !firstIsRoot)
            path += components[i] + QLatin1Char('/');
        AddCrumbItem(nullptr, path, components[i], model);
    }
    // Makes a later ShowPIDL rebuild the bar even if its list equals FPIDL.
    FTextCrumbsShown = true;
}

// Tries the text in turn as an existing file or folder, as an FTP address and as a path leading
// into an archive. A blank text, or one equal to the current path, leaves the bar as it is, as
// does one for which no existing ancestor is found.
void TCustomTLCrumbBar::SetPath(const QString &fullPath)
{
    QString text = fullPath;
    // "/usr/" and "/usr" are one location, so a single closing slash goes. The root keeps its
    // slash, and a text ending in two slashes is left as given.
    if (text.size() > 1 && text.endsWith(QLatin1Char('/')) && !text.endsWith(QLatin1String("//")))
        text.chop(1);
    if (text.trimmed().isEmpty() || text == FPath)
        return;

    if (NativeDirectoryExists(text) || NativeFileExists(text)) {
        PItemIDList pidl = GetPIDLFromPath(this, text);
        ShowPIDL(pidl, FTextCrumbsShown);
        PIDLFreeAndNil(pidl);
        // ShowPIDL has stored the path derived from the list. The caller's text replaces it, so
        // that setting the same text again is recognised above as no change.
        FPath = text;
        return;
    }

    if (IsFTPText(text)) {
        DynamicToolBar->setUpdatesEnabled(false);
        ClearCrumb();
        // An FTP location has no item-ID list, so from here on FPath alone describes it.
        PIDLFreeAndNil(FPIDL);
        FPath = text;
        while (FPath.endsWith(QLatin1Char('/')))
            FPath.chop(1);
        // "ftp://server/dir/sub": the scheme, the empty part between the two
        // slashes and the server make the first crumb.
        QStringList parts = FPath.split(QLatin1Char('/'));
        QStringList components;
        // A password written into the address is never shown.
        if (parts.size() >= 3) {
            // The last "@" ends the user part, because a password may contain one itself.
            // "user:pw@host" becomes "user@host", while the port in "user@host:21" stays since its
            // colon comes after the "@".
            const qsizetype at = parts[2].lastIndexOf(QLatin1Char('@'));
            const qsizetype colon = parts[2].indexOf(QLatin1Char(':'));
            if (at > 0 && colon >= 0 && colon < at)
                parts[2].remove(colon, at - colon);
        }
        components << QStringList(parts.mid(0, 3)).join(QLatin1Char('/'));
        for (qsizetype i = 3; i < parts.size(); ++i)
            if (!parts[i].isEmpty())
                components << parts[i];
        if (!ModelToUseToEnum)
            ModelToUseToEnum = ShellModel;
        AddTextCrumbs(components, true, ModelToUseToEnum);
        SetLeadingIcon(siNetworkFolder);
        SetActive(FActive);
        DynamicToolBar->setUpdatesEnabled(true);
        Resize();
        return;
    }

    // A path inside an archive: the nearest existing item above it. A file
    // there is the archive, shown by its list, with the parts inside it as
    // text crumbs; a folder there (nothing of the text exists below it) is
    // shown as it is, the bar keeping the text as its location.
    QString existing = text;
    // Cuts one component per pass: "/a/b.zip/x/y", then "/a/b.zip/x", then "/a/b.zip", which
    // exists. A first-level item leads on to "/". A text with no slash left gives an empty parent
    // and the bar is not changed.
    for (;;) {
        if (NativeDirectoryExists(existing) || NativeFileExists(existing))
            break;
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        const QString parent = cut <= 0 ? (cut == 0 ? QStringLiteral("/") : QString()) : existing.left(cut);
        if (parent.isEmpty() || parent == existing)
            return;
        existing = parent;
    }
    PItemIDList pidl = GetPIDLFromPath(this, existing);
    if (!pidl)
        return;
    // The loop ended on something that exists, so what is not a folder is a file.
    const bool isFile = !NativeDirectoryExists(existing);
    // ShowPIDL hands ModelToUseToEnum to each crumb it makes. The crumbs down to the archive are
    // real folders and need the shell model; the caller's model is put back afterwards for the
    // crumbs inside the archive.
    TBaseFrmLVModel *enumModel = ModelToUseToEnum;
    ModelToUseToEnum = ShellModel;
    DynamicToolBar->setUpdatesEnabled(false);
    // Forced because the archive's list may already be the bar's location, while the text below it
    // has changed.
    ShowPIDL(pidl, true);
    PIDLFreeAndNil(pidl);
    ModelToUseToEnum = enumModel ? enumModel : ShellModel;
    FPath = text;
    if (isFile) {
        // The extra 1 skips the slash after the archive's name: for "/a/b.zip/x/y" the rest is
        // "x/y".
        const QString inner = text.mid(existing.size() + 1);
        AddTextCrumbs(inner.split(QLatin1Char('/'), Qt::SkipEmptyParts), false, ModelToUseToEnum);
    }
    SetActive(FActive);
    DynamicToolBar->setUpdatesEnabled(true);
    Resize();
}

// Gives the name as the user sees it, undoing the doubled ampersands. text() returns a copy, so
// the button keeps its caption.
QString TCustomTLCrumbBar::CrumbCaption(int32_t index) const
{
    if (index < 0 || index >= CrumbCount())
        return {};
    return FCrumbItems[static_cast<size_t>(index)]->text().replace(QLatin1String("&&"), QLatin1String("&"));
}

QString TCustomTLCrumbBar::CrumbPath(int32_t index) const
{
    return index < 0 || index >= CrumbCount() ? QString() : FSubDirList[index];
}

// The list still belongs to the bar and is freed with the crumbs at the next change of location; a
// caller who needs it longer must clone it.
PCItemIDList TCustomTLCrumbBar::CrumbPIDL(int32_t index) const
{
    return index < 0 || index >= CrumbCount() ? nullptr : FSubPIDLList[static_cast<size_t>(index)];
}

QToolButton *TCustomTLCrumbBar::CrumbButton(int32_t index) const
{
    return index < 0 || index >= CrumbCount() ? nullptr : FCrumbItems[static_cast<size_t>(index)];
}

QToolButton *TCustomTLCrumbBar::CrumbArrow(int32_t index) const
{
    return index < 0 || index >= CrumbCount() ? nullptr : FArrowItems[static_cast<size_t>(index)];
}

QToolButton *TCustomTLCrumbBar::PopupedItem() const
{
    return FPopupedItem;
}

int32_t TCustomTLCrumbBar::ScrollPosition() const
{
    return ScrollWindow->Position();
}

// ---- Reports --------------------------------------------------------------------------

void TCustomTLCrumbBar::DoReturnNewPIDL(PCItemIDList newPIDL)
{
    if (!OnNewPath)
        return;
    // The handler usually gives the bar its new location, which frees the
    // crumbs: it gets values of its own.
    const QString path = GetPathNameFromAbsoluteID(newPIDL);
    PItemIDList copy = ReturnPIDLInNewPathEvent ? ILClone(newPIDL) : nullptr;
    // A copy is called because the handler may assign OnNewPath anew, which would destroy the
    // function object while it runs.
    const auto handler = OnNewPath;
    handler(this, path, copy);
    PIDLFreeAndNil(copy);
}

void TCustomTLCrumbBar::DoReturnNewPathW(const QString &newPath)
{
    if (!OnNewPath)
        return;
    // newPath may refer to an entry of FSubDirList, which is emptied when the handler sets a new
    // location.
    const QString path = newPath;
    const auto handler = OnNewPath;
    handler(this, path, nullptr);
}

// ---- Clicks ---------------------------------------------------------------------------

void TCustomTLCrumbBar::TBItemClick(TCrumbToolItem *item)
{
    const int32_t i = item->Tag;
    if (i < 0 || i >= CrumbCount())
        return;
    if (item->Kind == TCrumbToolItem::ikCrumb) {
        if (PCItemIDList pidl = FSubPIDLList[static_cast<size_t>(i)]) {
            // The stored list is freed if the handler changes the location, so a clone is passed
            // on and released here.
            PItemIDList copy = ILClone(pidl);
            DoReturnNewPIDL(copy);
            ILFree(copy);
        } else {
            DoReturnNewPathW(FSubDirList[i]);
        }
        return;
    }
    if (!CrumbHasSubFolder(i)) {
        Beep();
        return;
    }
    ShowCrumbPopup(item, i);
}

// The caller must have checked the index. A crumb with an item-ID list is asked of the namespace
// first and then of a model; a text crumb goes straight to its model, and without one counts as
// having no sub-folders.
bool TCustomTLCrumbBar::CrumbHasSubFolder(int32_t index) const
{
    PCItemIDList pidl = FSubPIDLList[static_cast<size_t>(index)];
    if (pidl) {
        if (ILIsEmpty(pidl))
            return true; // the Desktop always holds Home and Computer
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        // last points into pidl and is not freed on its own. A folder that cannot be bound is
        // answered as having no sub-folders.
        if (FAILED(SHBindToParent(pidl, nullptr, &parent, &last)) || !parent || !HasSubFolder(parent, last))
            return false;
        // The namespace marks every folder of the file system as having
        // sub-folders without looking: a read of the folder answers.
        const QString &path = FSubDirList[index];
        TBaseFrmLVModel *model = ShellModel ? ShellModel : FSubModelToEnum[static_cast<size_t>(index)];
        if (model && path.startsWith(QLatin1Char('/')))
            return model->HasSubFolder(path);
        // A virtual folder has no path starting with a slash that a model could read, so the
        // namespace's answer stands.
        return true;
    }
    TBaseFrmLVModel *model = FSubModelToEnum[static_cast<size_t>(index)];
    return model && model->HasSubFolder(FSubDirList[index]);
}

void TCustomTLCrumbBar::Beep()
{
    if (OnBeepForTests)
        OnBeepForTests();
    else
        QApplication::beep();
}

// Leaves the pop-up hidden and empty, ready to be filled. The order matters: the old rows go
// before the highlight list they are compared with is freed.
void TCustomTLCrumbBar::PreparePopup(TBaseFrmLVModel *model)
{
    TPopupComboVT *p = PopupComboVT;
    p->hide();
    p->CleanAllItems();
    p->SetIsLikeMenu(FPopupIsLikeMenu);
    p->SetIsPIDLEnum(FPopupIsPIDLEnum);
    PIDLFreeAndNil(FHighlightPIDL);
    // The pop-up merely borrows this pointer. A clone of its own keeps it valid if FPIDL is
    // replaced while the pop-up is open; whoever frees it must also clear PIDLPathToHighlight.
    FHighlightPIDL = ILClone(FPIDL);
    p->PIDLPathToHighlight = FHighlightPIDL;
    p->ModelInUse = model;
}

// Call it before FormResize, which sizes the pop-up within these limits.
void TCustomTLCrumbBar::ConstrainPopup(int32_t defaultMaxWidth)
{
    TPopupComboVT *p = PopupComboVT;
    // What the pop-up needs besides its rows: a height of 202 with ten rows of 20 leaves 2. The
    // least height is then one row plus that, 22.
    const int chrome = p->GetHeight() - p->GetItemCount() * p->RowHeight();
    const int maxH = FPopupMaxHeight > 0 ? FPopupMaxHeight : PxlDPI(400);
    const int maxW = FPopupMaxWidth > 0 ? FPopupMaxWidth : defaultMaxWidth;
    // A configured maximum below the usual minimum wins, so the two limits cannot cross.
    const int minW = std::min(PxlDPI(120), maxW);
    p->setMinimumSize(minW, std::min(p->RowHeight() + chrome, maxH));
    p->setMaximumSize(std::max(minW, maxW), maxH);
}

// Handed to CorrectFormPosition as the caller's left edge, so a pop-up that does not fit ends
// flush with the desktop's right side: an edge of 1920 and a width of 300 put it at 1620.
// QRect::right() is the last pixel inside, hence the 1.
int TCustomTLCrumbBar::DesktopRightEdge(QPoint at) const
{
    QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableVirtualGeometry().right() + 1 : at.x();
}

// Remembers the arrow so that PopupNeedToClose can turn it back, and checks it, which makes it
// point down.
void TCustomTLCrumbBar::OpenPopup(TCrumbToolItem *arrow)
{
    TPopupComboVT *p = PopupComboVT;
    p->OnNeedToClose = [this](TPopupComboVT *, bool lostFocus, bool selected, bool, PItemIDList pidl,
                              const QString &path) { PopupNeedToClose(lostFocus, selected, pidl, path); };
    p->show();
    FPopupedItem = arrow;
    arrow->setChecked(true);
    arrow->update();
}

void TCustomTLCrumbBar::ShowCrumbPopup(TCrumbToolItem *arrow, int32_t index)
{
    const auto k = static_cast<size_t>(index);
    TBaseFrmLVModel *model = FSubModelToEnum[k];
    if (!model)
        model = ShellModel;
    PreparePopup(model);
    try {
        // SetRootPIDL takes ownership, so it gets a clone and the crumb keeps its list.
        if (FSubPIDLList[k])
            PopupComboVT->SetRootPIDL(ILClone(FSubPIDLList[k]));
        else
            PopupComboVT->SetRootPath(FSubDirList[index]);
    } catch (const Exception &) {
        // Nothing to list after all: answered as a folder without sub-folders.
        PopupComboVT->CleanAllItems();
        PopupComboVT->PIDLPathToHighlight = nullptr;
        PIDLFreeAndNil(FHighlightPIDL);
        Beep();
        return;
    }
    // Somewhat left of the arrow's right edge, right under it.
    const QPoint inScroller(DynamicToolBar->x() + arrow->geometry().right() + 1 - PxlDPI(60),
                            arrow->geometry().bottom() + 1);
    const QPoint topLeft = ScrollWindow->mapToGlobal(inScroller);
    // The steps build on one another: the correction starts from the corner set here and needs the
    // final width, which FormResize settles within the limits of ConstrainPopup.
    PopupComboVT->move(topLeft);
    ConstrainPopup(PxlDPI(300));
    PopupComboVT->FormResize();
    PopupComboVT->CorrectFormPosition(DesktopRightEdge(topLeft));
    OpenPopup(arrow);
}

void TCustomTLCrumbBar::TBItemMainArrowClick()
{
    PreparePopup(ShellModel);
    try {
        PopupComboVT->SetRootPIDL(ILClone(TLDesktopVirtPIDL));
    } catch (const Exception &) {
        // An empty Desktop still offers itself.
    }
    // Positions 0 and 1 put the Desktop itself and a separator line above the sub-folders listed
    // so far.
    PopupComboVT->AddPIDLItem(ILClone(TLDesktopVirtPIDL), 0);
    PopupComboVT->AddItem(QStringLiteral("-"), QString(), -1, 1);
    const QPoint topLeft = FMainArrow->mapToGlobal(QPoint(0, FMainArrow->height()));
    PopupComboVT->move(topLeft);
    PopupComboVT->CorrectFormPosition(DesktopRightEdge(topLeft));
    ConstrainPopup(PxlDPI(200));
    PopupComboVT->FormResize();
    OpenPopup(FMainArrow);
}

// Takes ownership of selectedFullPIDL and frees it on each way out, also when nothing is reported
// because the focus was lost.
void TCustomTLCrumbBar::PopupNeedToClose(bool senderLostFocus, bool selected, PItemIDList selectedFullPIDL,
                                         const QString &stringPath)
{
    // The path may live in a row that the emptying below frees.
    const QString path = stringPath;
    PopupComboVT->OnNeedToClose = nullptr;
    // The handler is already cleared, so a close report raised by the hiding cannot come back in
    // here.
    PopupComboVT->hide();
    PopupComboVT->CleanAllItems();
    PopupComboVT->PIDLPathToHighlight = nullptr;
    PIDLFreeAndNil(FHighlightPIDL);
    if (FPopupedItem) {
        FPopupedItem->setChecked(false);
        FPopupedItem->update();
        FPopupedItem = nullptr;
    }
    // Reported last, with the pop-up emptied and the arrow released: the handler usually sets a
    // new location, which deletes the crumb whose arrow was open.
    if (!senderLostFocus && selected) {
        if (selectedFullPIDL)
            DoReturnNewPIDL(selectedFullPIDL);
        else
            DoReturnNewPathW(path);
    }
    PIDLFreeAndNil(selectedFullPIDL);
}

void TCustomTLCrumbBar::TBItemMainIconClick()
{
    SetEditing(true);
}

// ---- Edit mode ------------------------------------------------------------------------

void TCustomTLCrumbBar::SetEditing(bool editing)
{
    if (editing) {
        // Asking again while the box is open just returns the focus to it; the text typed so far
        // is kept and OnBeginEdit is not repeated.
        if (FEditing && FEditCrumb->isVisible()) {
            FEditCrumb->setFocus(Qt::OtherFocusReason);
            return;
        }
        FEditing = true;
        if (OnBeginEdit)
            OnBeginEdit(this);
        FEditCrumb->setText(TLLocationForDisplay(FPath, FPIDL));
        // What is typed first replaces the location rather than adding to it.
        FEditCrumb->selectAll();
        LayoutBar();
        FEditCrumb->show();
        FGoButton->show();
        MainToolbar->hide();
        // The box stays invisible as long as the bar or one of its parents is hidden, and then the
        // focus is not asked for.
        if (FEditCrumb->isVisible() && FEditCrumb->isEnabled())
            FEditCrumb->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Cleared before the box is hidden: hiding takes the focus away, and the event filter answers
    // a lost focus by leaving edit mode only while this flag is set.
    FEditing = false;
    // OnEndEdit is thus called once per visible edit, and not for a bar that was not being edited.
    if (!FEditCrumb->isVisible() || FLeavingEdit)
        return;
    FLeavingEdit = true;
    MainToolbar->show();
    FEditCrumb->hide();
    FGoButton->hide();
    FLeavingEdit = false;
    Resize();
    if (OnEndEdit)
        OnEndEdit(this);
}

void TCustomTLCrumbBar::EditCrumbEnter()
{
    // Done at each gain of focus, so completion works from the path the bar has now.
    SetEditBoxForAutoComplete(FEditCrumb, true, FPath);
}

void TCustomTLCrumbBar::EditCrumbExit()
{
    SetEditing(false);
}

void TCustomTLCrumbBar::FGoButtonClick()
{
    // Spaces around the text go first so that the quotes are at its ends; spaces inside the quotes
    // survive.
    const QString typed = ExpandTypedPath(UnquoteSpaces(FEditCrumb->text().trimmed()));
    // A relative text is taken from the folder the bar shows, never from the
    // process's current folder.
    QString folder = typed;
    if (QDir::isRelativePath(folder) && FPath.startsWith(QLatin1Char('/')))
        folder = FPath + QLatin1Char('/') + folder;
    if (!folder.isEmpty() && folder.startsWith(QLatin1Char('/')) && NativeDirectoryExists(folder)) {
        // Resolves "." and ".." and doubled slashes: "bin" typed at the root gives "//bin", which
        // becomes "/bin".
        folder = QDir::cleanPath(folder);
        PItemIDList pidl = GetPIDLFromPath(this, folder);
        if (pidl)
            DoReturnNewPIDL(pidl);
        else
            DoReturnNewPathW(folder);
        PIDLFreeAndNil(pidl);
    } else if (PItemIDList pidl = TLVirtualFolderFromDisplayName(typed)) {
        // The box shows virtual folders by name: the name leads back there.
        DoReturnNewPIDL(pidl);
        PIDLFreeAndNil(pidl);
    } else if (FPIDL && TLIsVirtualParsingName(FPath) && typed == TLLocationForDisplay(FPath, FPIDL)) {
        DoReturnNewPIDL(FPIDL);
    } else {
        DoReturnNewPathW(typed);
    }
    SetEditing(false);
}

// ---- Filter indicator, hints, scale ---------------------------------------------------

void TCustomTLCrumbBar::SetFilterButtonVisible(bool visible)
{
    FFilterButtonVisible = visible;
    FilteredDirButton->setVisible(visible);
    // The button stands before the leading icon, so everything to its right has to move.
    LayoutBar();
}

void TCustomTLCrumbBar::SetFilteredButtonImage(int32_t imageIndex)
{
    FFilteredButtonImage = imageIndex;
    QImage img = FFilteredImages ? FFilteredImages->Image(imageIndex) : TLImageListSysSmall().Image(imageIndex);
    FilteredDirButton->setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
}

void TCustomTLCrumbBar::SetFilteredButtonImage(const TImageList *imagesList, int32_t imageIndex)
{
    // Just the pointer is kept, and later calls with an index alone draw from it too, so the list
    // must outlive its use here. Null goes back to the system's small icons.
    FFilteredImages = imagesList;
    SetFilteredButtonImage(imageIndex);
}

void TCustomTLCrumbBar::SetFilterButtonHint(const QString &hint)
{
    FilteredDirButton->setToolTip(hint);
}

QString TCustomTLCrumbBar::FilterButtonHint() const
{
    return FilteredDirButton->toolTip();
}

void TCustomTLCrumbBar::SetHint(const QString &hint)
{
    // Kept for crumbs made later, which take it in AddCrumbItem.
    FHint = hint;
    DynamicToolBar->setToolTip(hint);
    for (TCrumbToolItem *item : FCrumbItems)
        item->setToolTip(hint);
    for (TCrumbToolItem *item : FArrowItems)
        item->setToolTip(hint);
}

// Rescales from the present sizes by the ratio of the two percentages: a row of 20 going from 100
// to 150 becomes 30. Zero or negative percentages change nothing, which also keeps the division
// valid.
void TCustomTLCrumbBar::ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent)
{
    if (oldScalePercent <= 0 || newScalePercent <= 0)
        return;
    // The starting height is that of the surrounding widget where there is one, then the bar's
    // own, and SavItemsHeight if that is not positive.
    const int base = parentWidget() ? parentWidget()->height() : height();
    const int32_t h = MulDiv(base > 0 ? base : SavItemsHeight, newScalePercent, oldScalePercent);
    if (h > 0)
        SavItemsHeight = h;
    const int32_t go = MulDiv(FGoButtonWidth, newScalePercent, oldScalePercent);
    if (go > 0)
        FGoButtonWidth = go;
    const int32_t row = MulDiv(PopupComboVT->RowHeight(), newScalePercent, oldScalePercent);
    if (row > 0)
        PopupComboVT->SetRowHeight(row);
    for (TCrumbToolItem *item : FCrumbItems)
        item->updateGeometry();
    updateGeometry();
    LayoutBar();
}

// ---- Colours --------------------------------------------------------------------------

QColor TCustomTLCrumbBar::GetColor(bool hotTracked, bool forBackGround) const
{
    const QColor back = FActive ? ColorActiveCaption : ColorInactiveCaption;
    if (forBackGround)
        return back;
    const QColor plain = FActive ? ColorActiveCaptionText : ColorInactiveCaptionText;
    QColor text = plain;
    // The default skin has no hot text colour to offer, and a skin may leave its own unset as
    // clNone; both keep the plain caption colour.
    if (hotTracked && SkinManager().CurrentSkinName() != QLatin1String("Default")) {
        const TColor c = SkinManager().CurrentSkin().Options(skncToolbarItem, sknsHotTrack).TextColor;
        if (c != clNone)
            text = ThemeColorToQColor(c);
    }
    // A hot crumb's skin colour (purple) or the focused text on the
    // highlight may not show on the face: a readable one takes over.
    return ReadableTextOn(text, back, plain);
}

void TCustomTLCrumbBar::SetActive(bool active)
{
    // Stored first because GetColor below picks its colours by it.
    FActive = active;
    const bool skinned = SkinManager().CurrentSkinName() != QLatin1String("Default");
    QPalette pal = MainToolbar->palette();
    pal.setColor(QPalette::Window, GetColor(false, true));
    pal.setColor(QPalette::Button, GetColor(false, true));
    // Without a skin an active bar keeps the text colour it had; its crumbs
    // take theirs from GetColor when painted.
    if (!active || skinned) {
        pal.setColor(QPalette::WindowText, GetColor(false, false));
        pal.setColor(QPalette::ButtonText, GetColor(false, false));
    }
    MainToolbar->setPalette(pal);
    ScrollWindow->setPalette(pal);
    DynamicToolBar->setPalette(pal);
    MainToolbar->update();
    DynamicToolBar->update();
}

void TCustomTLCrumbBar::Repaint()
{
    update();
    // Same state, but the colours may have been changed since: this puts them into the palettes
    // again.
    SetActive(FActive);
    QPalette pal = FEditCrumb->palette();
    pal.setColor(QPalette::Base, ColorInactiveCaption);
    pal.setColor(QPalette::Text, ColorActiveCaptionText);
    FEditCrumb->setPalette(pal);
}

void TCustomTLCrumbBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Crumb widths are measured with the font, so the places after a font change would no longer
    // match the captions.
    if (event->type() == QEvent::FontChange)
        LayoutBar();
}

// ---- Drop targets ---------------------------------------------------------------------

void TCustomTLCrumbBar::UncheckAll()
{
    for (TCrumbToolItem *item : FCrumbItems)
        item->setChecked(false);
    for (TCrumbToolItem *item : FArrowItems)
        if (item != FPopupedItem)
            item->setChecked(false);
}

// Finds the crumb under a point of the bar and marks it as the drop target. A miss returns false
// with the bar's own location, so the outputs are filled either way. The caller owns pidl, which
// is null for a text crumb.
bool TCustomTLCrumbBar::GetHitInfo(QPoint point, PItemIDList &pidl, QString &path)
{
    UncheckAll();
    int32_t hit = -1;
    if (MainToolbar->isVisible()) {
        const QPoint inScroller = ScrollWindow->mapFrom(this, point);
        // The visible part is tested first. Crumbs scrolled out to the left keep their geometry,
        // and a point over the icon or the main arrow could otherwise hit one of them.
        if (ScrollWindow->rect().contains(inScroller)) {
            const QPoint inBar = DynamicToolBar->mapFrom(ScrollWindow, inScroller);
            for (int32_t i = 0; i < CrumbCount() && hit < 0; ++i) {
                const auto k = static_cast<size_t>(i);
                if (FCrumbItems[k]->geometry().contains(inBar) || FArrowItems[k]->geometry().contains(inBar))
                    hit = i;
            }
        }
    }
    if (hit >= 0) {
        const auto k = static_cast<size_t>(hit);
        path = FSubDirList[hit];
        pidl = ILClone(FSubPIDLList[k]);
        FCrumbItems[k]->setChecked(true);
        // Marks both halves, so the crumb and its arrow look like one target wherever the point
        // lies.
        FArrowItems[k]->setChecked(true);
    } else {
        path = FPath;
        pidl = ILClone(FPIDL);
    }
    DynamicToolBar->update();
    return hit >= 0;
}

void TCustomTLCrumbBar::DragLeave()
{
    UncheckAll();
    DynamicToolBar->update();
}

// ---- Layout ---------------------------------------------------------------------------

void TCustomTLCrumbBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutBar();
}

void TCustomTLCrumbBar::LayoutBar()
{
    const int h = height();
    const int w = width();
    MainToolbar->setGeometry(0, 0, w, h);
    // The edit box and its button cover the same area as the toolbar; SetEditing decides which of
    // them is shown, so all are laid out together.
    FEditCrumb->setGeometry(0, 0, std::max(0, w - FGoButtonWidth), h);
    FGoButton->setGeometry(w - FGoButtonWidth, 0, FGoButtonWidth, h);
    int x = 0;
    const int iconW = std::max(h, PxlDPI(22));
    // isVisibleTo answers whether the button would show with the toolbar, so the layout is right
    // even while the toolbar is hidden for editing.
    if (FilteredDirButton->isVisibleTo(MainToolbar)) {
        FilteredDirButton->setGeometry(x, 0, iconW, h);
        x += iconW;
    }
    MainToolbarButton->setGeometry(x, 0, iconW, h);
    x += iconW;
    FMainArrow->setGeometry(x, 0, FMainArrow->sizeHint().width(), h);
    x += FMainArrow->width();
    // The crumbs get what is left. At a scale of 1, a bar 300 wide and 22 high without the filter
    // button spends 22 on the icon and 14 on the arrow, leaving 264; a narrower bar stops at 0.
    ScrollWindow->setGeometry(x, 0, std::max(0, w - x), h);
    Resize();
}

void TCustomTLCrumbBar::Resize()
{
    // The crumbs side by side on their toolbar, then the deepest levels
    // brought into view when they do not all fit.
    const int h = ScrollWindow->height() > 0 ? ScrollWindow->height() : SavItemsHeight;
    int x = 0;
    for (size_t i = 0; i < FCrumbItems.size(); ++i) {
        for (TCrumbToolItem *item : {FCrumbItems[i], FArrowItems[i]}) {
            const int iw = item->sizeHint().width();
            item->setGeometry(x, 0, iw, h);
            x += iw;
        }
    }
    // The scroller works out its range from this width, so it is set before SetPosition is called.
    DynamicToolBar->resize(x, h);
    if (MainToolbar->width() <= 0)
        return;
    // With crumbs 500 wide in a view of 264 the position becomes 236, which puts the last crumb at
    // the right edge.
    if (DynamicToolBar->width() > ScrollWindow->width())
        ScrollWindow->SetPosition(DynamicToolBar->width() - ScrollWindow->width());
    else
        ScrollWindow->SetPosition(0);
}

// ---- Events of the parts --------------------------------------------------------------

bool TCustomTLCrumbBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FEditCrumb) {
        switch (event->type()) {
        case QEvent::FocusIn:
            EditCrumbEnter();
            break;
        case QEvent::FocusOut:
            // The completion list takes the focus for a moment; that is not
            // leaving the box.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && FEditing)
                EditCrumbExit();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // The press is swallowed so that neither the box nor a surrounding dialog acts on
                // it; the bar answers when the key is released.
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto *ke = static_cast<QKeyEvent *>(event);
            // A key held down sends repeated releases; the bar waits for the real one.
            if (ke->isAutoRepeat())
                break;
            if (ke->key() == Qt::Key_Escape) {
                SetEditing(false);
                return true;
            }
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                FGoButtonClick();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == ScrollWindow || watched == DynamicToolBar) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            TBItemMainIconClick();
            return true;
        }
        // A right click on a crumb or on the toolbar travels up through the parents to the
        // scroller. Answering it there alone gives one menu per click, at the same place in the
        // chain for all of them.
        if (event->type() == QEvent::ContextMenu && watched == ScrollWindow) {
            if (OnCrumbContextPopup) {
                OnCrumbContextPopup(ScrollWindow, static_cast<QContextMenuEvent *>(event)->globalPos());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
