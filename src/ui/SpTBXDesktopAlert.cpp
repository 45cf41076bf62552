/*
 * Shows small notification windows that appear by fading or growing, stay for a while and go away
 * again. The alert component places its window, copies options, colours and events to it, shows it
 * and then hands it to a stack, which lines up visible windows from one corner of the screen or of
 * a form. A style handler drives the look with one timer whose callback is swapped for each phase:
 * start, display, end. The end phase closes the window, and the close handler takes it off the
 * stack. Position is shared state: the alert's location and its stack are kept in step through
 * change notifications.
 */
#include "ui/SpTBXDesktopAlert.h"

#include "ui/SynTaskDialogEngine.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Persistent option sets

void TSpTBXDesktopAlertChangePersistent::Change()
{
    if (OnChange)
        OnChange(this);
}

void TSpTBXDesktopAlertColors::Set(TColor &field, TColor v)
{
    if (field == v)
        return;
    field = v;
    Change();
}

void TSpTBXDesktopAlertColors::SetWindowFrom(TColor v) { Set(FWindowFrom, v); }
void TSpTBXDesktopAlertColors::SetCaptionTo(TColor v) { Set(FCaptionTo, v); }
void TSpTBXDesktopAlertColors::SetWindowTo(TColor v) { Set(FWindowTo, v); }
void TSpTBXDesktopAlertColors::SetFrame(TColor v) { Set(FFrame, v); }
void TSpTBXDesktopAlertColors::SetCaptionFrom(TColor v) { Set(FCaptionFrom, v); }

// Writes the fields directly instead of through Set, so the listener hears one Change for the
// whole set, even if nothing differs.
void TSpTBXDesktopAlertColors::Assign(const TSpTBXDesktopAlertColors &Source)
{
    FWindowFrom = Source.FWindowFrom;
    FCaptionTo = Source.FCaptionTo;
    FWindowTo = Source.FWindowTo;
    FFrame = Source.FFrame;
    FCaptionFrom = Source.FCaptionFrom;
    Change();
}

void TSpTBXDesktopAlertLocation::Set(int32_t &field, int32_t v)
{
    if (field == v)
        return;
    field = v;
    Change();
}

void TSpTBXDesktopAlertLocation::SetTop(int32_t v) { Set(FTop, v); }
void TSpTBXDesktopAlertLocation::SetLeft(int32_t v) { Set(FLeft, v); }
void TSpTBXDesktopAlertLocation::SetHeight(int32_t v) { Set(FHeight, v); }
void TSpTBXDesktopAlertLocation::SetWidth(int32_t v) { Set(FWidth, v); }

// Unlike the other setters this notifies even when the value is the same. DoLocationChange may
// call it again from inside the notification; that ends because the second round finds alert and
// stack equal.
void TSpTBXDesktopAlertLocation::SetPosition(TDesktopAlertPosition v)
{
    FPosition = v;
    Change();
}

// Items are held by pointer, so the returned reference stays valid while the list grows. It dies
// when the list is cleared, which Assign does too.
TSpTBXDesktopAlertButtonItem &TSpTBXDesktopAlertButtons::Add()
{
    FItems.push_back(std::make_unique<TSpTBXDesktopAlertButtonItem>());
    return *FItems.back();
}

void TSpTBXDesktopAlertButtons::Assign(const TSpTBXDesktopAlertButtons &Source)
{
    // Without this test, assigning a list to itself would clear the source before it is copied.
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto &item : Source.FItems)
        Add().Assign(*item);
}

// ---------------------------------------------------------------------------
// Style handlers

TSpTBXCustomDesktopAlertStyleHandler::TSpTBXCustomDesktopAlertStyleHandler(TSpTBXCustomFormDesktopAlert *OwnerForm)
    : FAnimTimer(std::make_unique<TSpTBXAlertTimer>()), FOwnerForm(OwnerForm)
{
}

TSpTBXCustomDesktopAlertStyleHandler::~TSpTBXCustomDesktopAlertStyleHandler() = default;

bool TSpTBXCustomDesktopAlertStyleHandler::Active() const
{
    return FAnimTimer->Enabled();
}

void TSpTBXCustomDesktopAlertStyleHandler::SetEndInterval(uint32_t Value)
{
    FEndInterval = Value;
    // A running fade-out follows at once; 0 holds it where it is.
    if (FStatus == hsEndAnim)
        FAnimTimer->SetInterval(Value);
}

void TSpTBXCustomDesktopAlertStyleHandler::SetEndSteps(uint32_t Value)
{
    // The step count is a divisor in the fade and grow calculations, so 0 becomes 1: the phase
    // then ends on its first tick.
    FEndSteps = Value == 0 ? 1 : Value;
}

void TSpTBXCustomDesktopAlertStyleHandler::SetStartInterval(uint32_t Value)
{
    FStartInterval = Value;
    if (FStatus == hsStartAnim)
        FAnimTimer->SetInterval(Value);
}

void TSpTBXCustomDesktopAlertStyleHandler::SetStartSteps(uint32_t Value)
{
    FStartSteps = Value == 0 ? 1 : Value;
}

// Copies settings only, not the phase, the step or the timer. Going through the setters raises
// zero steps to 1 and gives a start or end phase that is already running its new interval.
void TSpTBXCustomDesktopAlertStyleHandler::Assign(const TSpTBXCustomDesktopAlertStyleHandler &Source)
{
    SetStartInterval(Source.FStartInterval);
    SetStartSteps(Source.FStartSteps);
    SetEndInterval(Source.FEndInterval);
    SetEndSteps(Source.FEndSteps);
    FDisplayDuration = Source.FDisplayDuration;
}

// Begins the first phase from step 0, also when another phase is running, as the timer is stopped
// before its callback is replaced. PrepareStartAnimation sets the initial look and shows the
// window before the first tick is due.
void TSpTBXCustomDesktopAlertStyleHandler::DoStartAnimation()
{
    if (FStartSteps == 0)
        return;
    FAnimTimer->SetEnabled(false);
    FAnimTimer->OnTimer = [this] { StartAnimTimer(); };
    FAnimTimer->SetInterval(FStartInterval);
    FCurrentStep = 0;
    PrepareStartAnimation();
    FStatus = hsStartAnim;
    FAnimTimer->SetEnabled(true);
}

// The derived handlers draw before they call this, so a tick shows the step count from before the
// increment. With 10 steps the first tick draws step 0, the tenth draws step 9, and
// FinalizeStartAnimation then sets the full look.
void TSpTBXCustomDesktopAlertStyleHandler::StartAnimTimer()
{
    ++FCurrentStep;
    if (FCurrentStep >= FStartSteps) {
        FAnimTimer->SetEnabled(false);
        FinalizeStartAnimation();
        DoDisplay();
    }
}

void TSpTBXCustomDesktopAlertStyleHandler::DoDisplay()
{
    // A duration of 0 means no time limit: the timer was stopped by StartAnimTimer, and the window
    // stays until something else closes it. The status is then still hsStartAnim.
    if (FDisplayDuration == 0)
        return;
    FAnimTimer->SetEnabled(false);
    FAnimTimer->OnTimer = [this] { DisplayTimer(); };
    FAnimTimer->SetInterval(FDisplayDuration);
    FCurrentStep = 0;
    FStatus = hsDisplay;
    FAnimTimer->SetEnabled(true);
}

// Only goes idle with the timer off, which makes Active() false. The end phase is not started
// here; it needs a call of DoEndAnimation.
void TSpTBXCustomDesktopAlertStyleHandler::DisplayTimer()
{
    FAnimTimer->SetEnabled(false);
    FStatus = hsIdle;
}

// Can interrupt a start or display phase. PrepareEndAnimation of the fade and grow handlers jumps
// to the full look first, so a window caught half way in begins its way out from the maximum.
void TSpTBXCustomDesktopAlertStyleHandler::DoEndAnimation()
{
    if (FEndSteps == 0)
        return;
    FAnimTimer->SetEnabled(false);
    FAnimTimer->OnTimer = [this] { EndAnimTimer(); };
    FAnimTimer->SetInterval(FEndInterval);
    FCurrentStep = 0;
    PrepareEndAnimation();
    FStatus = hsEndAnim;
    FAnimTimer->SetEnabled(true);
}

// Here the derived handlers call the base first and draw afterwards, the reverse of
// StartAnimTimer. The first tick therefore draws step 1, and the last one still draws after the
// window was closed.
void TSpTBXCustomDesktopAlertStyleHandler::EndAnimTimer()
{
    ++FCurrentStep;
    if (FCurrentStep >= FEndSteps) {
        FAnimTimer->SetEnabled(false);
        FinalizeEndAnimation();
    }
}

// The derived handlers set their minimum look before calling this, so that the window does not
// flash up in full when it is shown.
void TSpTBXCustomDesktopAlertStyleHandler::PrepareStartAnimation()
{
    if (FOwnerForm && !FOwnerForm->isVisible())
        FOwnerForm->show();
}

// Closing runs the alert's close handler while the timer callback is still on the call stack. That
// is why the auto-free case there posts an event instead of deleting anything.
void TSpTBXCustomDesktopAlertStyleHandler::FinalizeEndAnimation()
{
    if (FOwnerForm)
        FOwnerForm->close();
}

// Completes the running phase at once: a start jumps to its final look, an end closes the window.
// The fade and grow handlers override this with a different rule.
void TSpTBXCustomDesktopAlertStyleHandler::AbortAnimation()
{
    FAnimTimer->SetEnabled(false);
    if (FStatus == hsStartAnim)
        FinalizeStartAnimation();
    else if (FStatus == hsEndAnim)
        FinalizeEndAnimation();
}

namespace {
// The defaults of both styles: 10 steps of 25 make a start of 250, the display lasts 1400, and 10
// steps of 50 make an end of 500.
void SetDefaultTimings(TSpTBXCustomDesktopAlertStyleHandler &h)
{
    h.SetStartSteps(10);
    h.SetStartInterval(25);
    h.SetDisplayDuration(1400);
    h.SetEndSteps(10);
    h.SetEndInterval(50);
}
} // namespace

TSpTBXFadeAlertStyleHandler::TSpTBXFadeAlertStyleHandler(TSpTBXCustomFormDesktopAlert *OwnerForm)
    : TSpTBXCustomDesktopAlertStyleHandler(OwnerForm)
{
    SetDefaultTimings(*this);
}

void TSpTBXFadeAlertStyleHandler::SetAlpha(uint8_t alpha)
{
    // The value is stored and reported even without a window. For the window it is scaled to 0..1,
    // so 255 gives 1.0 and 51 gives 0.2.
    FAlpha = alpha;
    if (OnAlphaChanged)
        OnAlphaChanged(alpha);
    // Needs a compositing window manager; without one the window simply
    // shows at full strength.
    if (FOwnerForm)
        FOwnerForm->setWindowOpacity(alpha / 255.0);
}

void TSpTBXFadeAlertStyleHandler::PrepareStartAnimation()
{
    SetAlpha(FMinAlphaBlendValue);
    TSpTBXCustomDesktopAlertStyleHandler::PrepareStartAnimation();
}

void TSpTBXFadeAlertStyleHandler::StartAnimTimer()
{
    const int range = int(FMaxAlphaBlendValue) - int(FMinAlphaBlendValue);
    // The step is cast to a signed type because it is unsigned: a maximum below the minimum gives
    // a negative range, which must stay negative. From 0 to 250 in 10 steps, step 3 gives 75.
    SetAlpha(uint8_t(FMinAlphaBlendValue + range * int64_t(FCurrentStep) / int64_t(FStartSteps)));
    TSpTBXCustomDesktopAlertStyleHandler::StartAnimTimer();
}

void TSpTBXFadeAlertStyleHandler::FinalizeStartAnimation()
{
    SetAlpha(FMaxAlphaBlendValue);
}

void TSpTBXFadeAlertStyleHandler::PrepareEndAnimation()
{
    SetAlpha(FMaxAlphaBlendValue);
}

void TSpTBXFadeAlertStyleHandler::EndAnimTimer()
{
    TSpTBXCustomDesktopAlertStyleHandler::EndAnimTimer();
    const int range = int(FMaxAlphaBlendValue) - int(FMinAlphaBlendValue);
    // The minimum with FEndSteps keeps the result inside the range, so the last step lands exactly
    // on the lower value. From 250 down to 0 in 10 steps, step 4 gives 150.
    SetAlpha(uint8_t(FMaxAlphaBlendValue - range * int64_t(std::min(FCurrentStep, FEndSteps)) / int64_t(FEndSteps)));
}

void TSpTBXFadeAlertStyleHandler::FinalizeEndAnimation()
{
    SetAlpha(FMinAlphaBlendValue);
    TSpTBXCustomDesktopAlertStyleHandler::FinalizeEndAnimation();
}

// Rescues a window that is fading out: the timer stops and full strength returns, without closing
// it. A start or display phase goes on undisturbed.
void TSpTBXFadeAlertStyleHandler::AbortAnimation()
{
    if (FStatus == hsStartAnim || FStatus == hsDisplay)
        return;
    FAnimTimer->SetEnabled(false);
    SetAlpha(FMaxAlphaBlendValue);
}

void TSpTBXFadeAlertStyleHandler::Assign(const TSpTBXCustomDesktopAlertStyleHandler &Source)
{
    TSpTBXCustomDesktopAlertStyleHandler::Assign(Source);
    // A handler of another style passes on just the timings; the alpha limits are taken only from
    // a fade handler.
    if (auto *fade = dynamic_cast<const TSpTBXFadeAlertStyleHandler *>(&Source)) {
        FMinAlphaBlendValue = fade->FMinAlphaBlendValue;
        FMaxAlphaBlendValue = fade->FMaxAlphaBlendValue;
    }
}

TSpTBXCenterGrowAlertStyleHandler::TSpTBXCenterGrowAlertStyleHandler(TSpTBXCustomFormDesktopAlert *OwnerForm)
    : TSpTBXCustomDesktopAlertStyleHandler(OwnerForm)
{
    SetDefaultTimings(*this);
}

void TSpTBXCenterGrowAlertStyleHandler::SetMinGrowthPercentage(double v)
{
    FMinGrowthPercentage = std::clamp(v, 0.0, 100.0);
}

void TSpTBXCenterGrowAlertStyleHandler::SetMaxGrowthPercentage(double v)
{
    FMaxGrowthPercentage = std::clamp(v, 0.0, 100.0);
}

// Shows the centred part of the window that is P percent of its width and height. For a window of
// 200 x 100, 50 percent gives a part of 100 x 50 at (50, 25).
void TSpTBXCenterGrowAlertStyleHandler::DoGrowRegion(double P)
{
    if (!FOwnerForm)
        return;
    const int w = FOwnerForm->width();
    const int h = FOwnerForm->height();
    const int rw = int(std::lround(P * w / 100.0));
    const int rh = int(std::lround(P * h / 100.0));
    FRegion = QRect((w - rw) / 2, (h - rh) / 2, rw, rh);
    // An empty mask means "no mask" to Qt, which would show the whole
    // window; a pixel outside the window hides it all instead.
    FOwnerForm->setMask(FRegion.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(FRegion));
    FOwnerForm->update();
}

void TSpTBXCenterGrowAlertStyleHandler::PrepareStartAnimation()
{
    DoGrowRegion(FMinGrowthPercentage);
    TSpTBXCustomDesktopAlertStyleHandler::PrepareStartAnimation();
}

void TSpTBXCenterGrowAlertStyleHandler::StartAnimTimer()
{
    DoGrowRegion(FMinGrowthPercentage
                 + (FMaxGrowthPercentage - FMinGrowthPercentage) * double(FCurrentStep) / double(FStartSteps));
    TSpTBXCustomDesktopAlertStyleHandler::StartAnimTimer();
}

void TSpTBXCenterGrowAlertStyleHandler::FinalizeStartAnimation()
{
    DoGrowRegion(FMaxGrowthPercentage);
}

void TSpTBXCenterGrowAlertStyleHandler::PrepareEndAnimation()
{
    DoGrowRegion(FMaxGrowthPercentage);
}

void TSpTBXCenterGrowAlertStyleHandler::EndAnimTimer()
{
    TSpTBXCustomDesktopAlertStyleHandler::EndAnimTimer();
    // Shrinks by the share of steps done, limited to FEndSteps. From 100 down to 0 percent in 10
    // steps, step 4 leaves 60 percent.
    DoGrowRegion(FMaxGrowthPercentage
                 - (FMaxGrowthPercentage - FMinGrowthPercentage) * double(std::min(FCurrentStep, FEndSteps))
                       / double(FEndSteps));
}

void TSpTBXCenterGrowAlertStyleHandler::FinalizeEndAnimation()
{
    DoGrowRegion(FMinGrowthPercentage);
    TSpTBXCustomDesktopAlertStyleHandler::FinalizeEndAnimation();
}

// The same rule as for the fade: only a window on its way out, or an idle one, is brought back to
// full size.
void TSpTBXCenterGrowAlertStyleHandler::AbortAnimation()
{
    if (FStatus == hsStartAnim || FStatus == hsDisplay)
        return;
    FAnimTimer->SetEnabled(false);
    DoGrowRegion(FMaxGrowthPercentage);
}

void TSpTBXCenterGrowAlertStyleHandler::Assign(const TSpTBXCustomDesktopAlertStyleHandler &Source)
{
    TSpTBXCustomDesktopAlertStyleHandler::Assign(Source);
    if (auto *grow = dynamic_cast<const TSpTBXCenterGrowAlertStyleHandler *>(&Source)) {
        FMinGrowthPercentage = grow->FMinGrowthPercentage;
        FMaxGrowthPercentage = grow->FMaxGrowthPercentage;
    }
}

// ---------------------------------------------------------------------------
// Stack

TSpTBXDesktopAlertStack::TSpTBXDesktopAlertStack(QObject *owner) : QObject(owner) {}

TSpTBXDesktopAlertStack::~TSpTBXDesktopAlertStack() = default;

// Can return null, since Remove may leave gaps between the entries. The index must be in range.
TSpTBXCustomFormDesktopAlert *TSpTBXDesktopAlertStack::Items(int index) const
{
    return FItems.at(index).data();
}

void TSpTBXDesktopAlertStack::Add(TSpTBXCustomFormDesktopAlert *Form)
{
    // Nothing here looks for duplicates. The alert's Execute closes a visible window first, and
    // its close handler removes the entry, before the window is added again.
    FItems.append(Form);
    UpdatePositions();
}

void TSpTBXDesktopAlertStack::Remove(TSpTBXCustomFormDesktopAlert *Form)
{
    // A null Form must not reach indexOf, as it would match a gap.
    const int index = Form ? int(FItems.indexOf(Form)) : -1;
    if (index < 0)
        return;
    FItems[index] = nullptr;
    // Later windows move down into the nearest gap before them, except one under the pointer,
    // which keeps its slot. Removing A from A, B, C, D with the pointer over B moves C to slot 0
    // and then D to slot 2, giving C, B, D.
    for (int i = index + 1; i < FItems.size(); ++i) {
        TSpTBXCustomFormDesktopAlert *form = FItems[i];
        if (!form || form->PointerIsOver())
            continue;
        for (int j = i - 1; j >= 0; --j)
            if (!FItems[j]) {
                FItems[j] = form;
                FItems[i] = nullptr;
                break;
            }
    }
    // Only gaps at the end are dropped. One in front of a window that kept its slot stays until a
    // later Remove can fill it.
    while (!FItems.isEmpty() && !FItems.last())
        FItems.removeLast();
    UpdatePositions();
}

// Lines the windows up in list order from the corner, without space for gaps or hidden windows. At
// a bottom corner the height is subtracted before placing, at a top corner it is added afterwards:
// with the bottom at 1000 and windows 80 high, the tops are 920 and 840.
void TSpTBXDesktopAlertStack::UpdatePositions()
{
    if (FItems.isEmpty())
        return;
    QRect r;
    const TDesktopAlertPosition corner = TSpTBXCustomDesktopAlert::GetEffectiveRectAndPosition(parent(), FPosition, r);
    // Computed by hand because QRect::right() and bottom() are one less than position plus size.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    int y = (corner == dapBottomLeft || corner == dapBottomRight) ? bottom : r.y();
    for (const auto &item : std::as_const(FItems)) {
        TSpTBXCustomFormDesktopAlert *form = item.data();
        if (!form || !form->isVisible())
            continue;
        switch (corner) {
        case dapTopLeft:
            form->SetNewOrigin(r.x(), y);
            y += form->height();
            break;
        case dapTopRight:
            form->SetNewOrigin(right - form->width(), y);
            y += form->height();
            break;
        case dapBottomLeft:
            y -= form->height();
            form->SetNewOrigin(r.x(), y);
            break;
        case dapBottomRight:
            y -= form->height();
            form->SetNewOrigin(right - form->width(), y);
            break;
        // Centre and custom positions have no corner to stack from, so the windows stay where they
        // are.
        default:
            return;
        }
    }
}

TSpTBXDesktopAlertStack *GlobalStacker()
{
    static std::unique_ptr<TSpTBXDesktopAlertStack> GStacker;
    if (!GStacker)
        GStacker = std::make_unique<TSpTBXDesktopAlertStack>();
    return GStacker.get();
}

// ---------------------------------------------------------------------------
// Alert component

TSpTBXCustomDesktopAlert::TSpTBXCustomDesktopAlert(QObject *owner)
    : QObject(owner), FColors(std::make_unique<TSpTBXDesktopAlertColors>()),
      FLocation(std::make_unique<TSpTBXDesktopAlertLocation>())
{
    // Only the position needs a listener, to keep it in step with the stack. Colours are read
    // afresh at each Execute.
    FLocation->OnChange = [this](TSpTBXDesktopAlertChangePersistent *) { DoLocationChange(); };
}

TSpTBXCustomDesktopAlert::~TSpTBXCustomDesktopAlert()
{
    // By now the derived part of the object is already destroyed, and the window's callbacks lead
    // into it. They are therefore cleared before close() is called.
    FDestroying = true;
    if (TSpTBXFormDesktopAlert *form = FDesktopForm) {
        // The window outlives us until its deferred delete: it must not call back.
        form->OnClose = nullptr;
        form->OnShowing = form->OnShow = form->OnShown = nullptr;
        form->OnMouseEnter = form->OnMouseLeave = form->OnUserMove = form->OnMessageClick = nullptr;
        if (form->isVisible())
            form->close();
        // With OnClose cleared, the close handler no longer takes the window off the stack, so it
        // is done here.
        EffectiveStack()->Remove(form);
        form->deleteLater();
        FDesktopForm = nullptr;
    }
    FStyleHandler.reset();
}

// A stack given to the alert imposes its position. FStacker must be set first: otherwise the
// notification from SetPosition would compare with the previous stack, or write the position into
// the global one. Null goes back to the global stack and leaves the position alone.
void TSpTBXCustomDesktopAlert::SetAlertStack(TSpTBXDesktopAlertStack *Value)
{
    FStacker = Value;
    if (Value)
        FLocation->SetPosition(Value->Position());
}

TSpTBXDesktopAlertStack *TSpTBXCustomDesktopAlert::EffectiveStack() const
{
    return FStacker ? FStacker.data() : GlobalStacker();
}

// The new handler starts with default timings, so style options set before are lost. It is built
// completely before the old one is replaced: an unknown style throws and leaves handler and style
// as they were. The handler gets the window that exists at this moment.
void TSpTBXCustomDesktopAlert::SetAlertStyle(TSpTBXAlertStyle Value)
{
    std::unique_ptr<TSpTBXCustomDesktopAlertStyleHandler> handler;
    switch (Value) {
    case asFade: handler = std::make_unique<TSpTBXFadeAlertStyleHandler>(FDesktopForm); break;
    case asCenterGrow: handler = std::make_unique<TSpTBXCenterGrowAlertStyleHandler>(FDesktopForm); break;
    default: throw std::runtime_error("Unknown alert style");
    }
    FStyleHandler = std::move(handler);
    FAlertStyle = Value;
}

void TSpTBXCustomDesktopAlert::SetOptions(TSpTBXDesktopAlertOptions Value)
{
    // Moving anywhere is an extension of being movable and is dropped without it.
    if (!Value.testFlag(daoCanMove))
        Value.setFlag(daoCanMoveAnywhere, false);
    FOptions = Value;
}

void TSpTBXCustomDesktopAlert::SetStyleOptions(const TSpTBXCustomDesktopAlertStyleHandler &Value)
{
    if (FStyleHandler)
        FStyleHandler->Assign(Value);
}

bool TSpTBXCustomDesktopAlert::Execute()
{
    return Execute(QApplication::activeWindow());
}

// Without Immediate the window closes only at the end of the end phase, so it is still showing
// when this returns.
void TSpTBXCustomDesktopAlert::Close(bool Immediate)
{
    if (!Showing())
        return;
    if (Immediate)
        FDesktopForm->close();
    else if (FStyleHandler)
        FStyleHandler->DoEndAnimation();
}

bool TSpTBXCustomDesktopAlert::Showing() const
{
    return FDesktopForm && FDesktopForm->isVisible();
}

namespace {
QRect CentredIn(const QRect &r, int width, int height)
{
    // A window larger than the rectangle sticks out on both sides. In a width of 1920, one 300
    // wide gets an offset of 810.
    return QRect(r.x() + (r.width() - width) / 2, r.y() + (r.height() - height) / 2, width, height);
}

QWidget *OwnerForm(QObject *owner)
{
    auto *w = qobject_cast<QWidget *>(owner);
    return w && w->isWindow() ? w : nullptr;
}
} // namespace

// Reduces a position relative to a form to a plain corner and gives the rectangle it refers to. If
// that form does not exist, the rectangle stays the primary screen: dapMainFormTopRight without a
// main form becomes the top right of the screen. Centre and custom positions come back unchanged.
TDesktopAlertPosition TSpTBXCustomDesktopAlert::GetEffectiveRectAndPosition(QObject *Owner,
                                                                           TDesktopAlertPosition Position, QRect &Rect)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    Rect = screen ? (screen->availableGeometry().isEmpty() ? screen->geometry() : screen->availableGeometry())
                  : QRect();
    QWidget *mainForm = TaskDialogMainForm();
    QWidget *activeForm = QApplication::activeWindow();
    QWidget *ownerForm = OwnerForm(Owner);
    // The range tests rely on the enum listing the corners of each group in one run, from top left
    // to bottom right.
    if (Position >= dapMainFormTopLeft && Position <= dapMainFormBottomRight && mainForm)
        Rect = mainForm->frameGeometry();
    else if (Position >= dapActiveFormTopLeft && Position <= dapActiveFormBottomRight && activeForm)
        Rect = activeForm->frameGeometry();
    else if (Position >= dapOwnerFormTopLeft && Position <= dapOwnerFormBottomRight && ownerForm)
        Rect = ownerForm->frameGeometry();
    switch (Position) {
    case dapMainFormTopLeft:
    case dapOwnerFormTopLeft:
    case dapActiveFormTopLeft: return dapTopLeft;
    case dapMainFormTopRight:
    case dapOwnerFormTopRight:
    case dapActiveFormTopRight: return dapTopRight;
    case dapMainFormBottomLeft:
    case dapOwnerFormBottomLeft:
    case dapActiveFormBottomLeft: return dapBottomLeft;
    case dapMainFormBottomRight:
    case dapOwnerFormBottomRight:
    case dapActiveFormBottomRight: return dapBottomRight;
    default: return Position;
    }
}

// Places and prepares the window but does not show it; the derived Execute does that when this
// returns true.
bool TSpTBXCustomDesktopAlert::Execute(QWidget *ParentWnd)
{
    Q_ASSERT(FDesktopForm);
    if (!FDesktopForm)
        return false;
    TSpTBXFormDesktopAlert *form = FDesktopForm;
    if (form->isVisible())
        form->close();
    // Closing runs the close handler, which gives the window away when auto-free is on, so the
    // pointer has to be tested again.
    if (!FDesktopForm)
        return false;

    QRect r;
    const TDesktopAlertPosition position = GetEffectiveRectAndPosition(parent(), FLocation->Position(), r);
    // A width or height of 0 stands for the default size.
    const int width = FLocation->Width() != 0 ? FLocation->Width() : cDefaultAlertFormWidth;
    const int height = FLocation->Height() != 0 ? FLocation->Height() : cDefaultAlertFormHeight;
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    QRect place(r.x(), r.y(), width, height);
    switch (position) {
    case dapTopLeft: break;
    case dapTopRight: place.moveTopLeft(QPoint(right - width, r.y())); break;
    case dapBottomLeft: place.moveTopLeft(QPoint(r.x(), bottom - height)); break;
    case dapBottomRight: place.moveTopLeft(QPoint(right - width, bottom - height)); break;
    // Left and Top are screen coordinates. The close handler stores the last place there, so a
    // custom alert comes back where it was.
    case dapCustom: place.moveTopLeft(QPoint(FLocation->Left(), FLocation->Top())); break;
    case dapDesktopCenter:
    case dapMainFormCenter:
    case dapOwnerFormCenter:
    case dapActiveFormCenter: {
        // The centre of the area is the fallback when the wanted form is missing. For the owner
        // form, the window of ParentWnd is tried before that.
        place = CentredIn(r, width, height);
        QWidget *active = QApplication::activeWindow();
        QWidget *mainForm = TaskDialogMainForm();
        if (position == dapActiveFormCenter && active)
            place = CentredIn(active->frameGeometry(), width, height);
        else if (position == dapMainFormCenter && mainForm)
            place = CentredIn(mainForm->frameGeometry(), width, height);
        else if (position == dapOwnerFormCenter) {
            if (QWidget *owner = OwnerForm(parent()))
                place = CentredIn(owner->frameGeometry(), width, height);
            else if (ParentWnd)
                place = CentredIn(ParentWnd->window()->frameGeometry(), width, height);
        }
        break;
    }
    default: break;
    }
    form->setGeometry(place);
    form->SetMoveable(FOptions.testFlag(daoCanMove));
    form->SetMoveAnywhere(FOptions.testFlag(daoCanMoveAnywhere));
    form->SetWindowColorFrom(FColors->WindowFrom());
    form->SetWindowColorTo(FColors->WindowTo());
    form->SetCaptionColorFrom(FColors->CaptionFrom());
    form->SetCaptionColorTo(FColors->CaptionTo());
    form->SetFrameColor(FColors->Frame());
    return true;
}

// Settles a difference between alert and stack. With the global stack the alert wins, which
// changes the position for all alerts that share it; with a stack of its own the stack wins and
// the alert's value is overwritten.
void TSpTBXCustomDesktopAlert::DoLocationChange()
{
    TSpTBXDesktopAlertStack *stack = EffectiveStack();
    if (stack->Position() == FLocation->Position())
        return;
    if (!FStacker)
        stack->SetPosition(FLocation->Position());
    else
        FLocation->SetPosition(stack->Position());
}

// ---------------------------------------------------------------------------

TSpTBXDesktopAlert::TSpTBXDesktopAlert(QObject *owner) : TSpTBXCustomDesktopAlert(owner)
{
    SetAlertStyle(asFade);
    FDesktopForm = new TSpTBXFormDesktopAlert(this);
    // Once more, so that the handler knows its window.
    SetAlertStyle(asFade);
}

TSpTBXDesktopAlert::~TSpTBXDesktopAlert()
{
    FButtons.Clear();
}

// Texts, fonts and hint live in the window itself. Once auto-free has given it away, the getters
// return empty defaults and the setters do nothing.
QString TSpTBXDesktopAlert::HeaderText() const { return FDesktopForm ? FDesktopForm->lblHeader->text() : QString(); }
void TSpTBXDesktopAlert::SetHeaderText(const QString &v)
{
    if (FDesktopForm)
        FDesktopForm->lblHeader->setText(v);
}
QString TSpTBXDesktopAlert::MessageText() const { return FDesktopForm ? FDesktopForm->lblText->text() : QString(); }
void TSpTBXDesktopAlert::SetMessageText(const QString &v)
{
    if (!FDesktopForm)
        return;
    FDesktopForm->lblText->setText(v);
    // Paints at once, so new text appears even if the caller does not return to the event loop
    // soon.
    FDesktopForm->lblText->repaint();
}
QFont TSpTBXDesktopAlert::Font() const { return FDesktopForm ? FDesktopForm->lblText->font() : QFont(); }
void TSpTBXDesktopAlert::SetFont(const QFont &v)
{
    if (FDesktopForm)
        FDesktopForm->lblText->setFont(v);
}
QFont TSpTBXDesktopAlert::HeaderFont() const { return FDesktopForm ? FDesktopForm->lblHeader->font() : QFont(); }
void TSpTBXDesktopAlert::SetHeaderFont(const QFont &v)
{
    if (FDesktopForm)
        FDesktopForm->lblHeader->setFont(v);
}
QImage TSpTBXDesktopAlert::Image() const { return FImage; }
void TSpTBXDesktopAlert::SetImage(const QImage &v)
{
    FImage = v;
    if (FDesktopForm)
        FDesktopForm->imIcon->setPixmap(v.isNull() ? QPixmap() : QPixmap::fromImage(v));
}
QMenu *TSpTBXDesktopAlert::DropDownMenu() const { return FDesktopForm ? FDesktopForm->tbDropDown->DropDownMenu() : nullptr; }
void TSpTBXDesktopAlert::SetDropDownMenu(QMenu *v)
{
    if (FDesktopForm)
        FDesktopForm->tbDropDown->SetDropDownMenu(v);
}
void TSpTBXDesktopAlert::SetPopupMenu(QMenu *v)
{
    FPopupMenu = v;
    if (!FDesktopForm)
        return;
    FDesktopForm->setContextMenuPolicy(v ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    // Removes the connection of an earlier call; otherwise one right click would open the menu
    // once for each call.
    QObject::disconnect(FDesktopForm, &QWidget::customContextMenuRequested, this, nullptr);
    if (v)
        connect(FDesktopForm, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
            if (FPopupMenu && FDesktopForm)
                FPopupMenu->popup(FDesktopForm->mapToGlobal(pos));
        });
}
QString TSpTBXDesktopAlert::Hint() const { return FDesktopForm ? FDesktopForm->toolTip() : QString(); }
void TSpTBXDesktopAlert::SetHint(const QString &v)
{
    if (FDesktopForm)
        FDesktopForm->setToolTip(v);
}
Qt::LayoutDirection TSpTBXDesktopAlert::BiDiMode() const
{
    return FDesktopForm ? FDesktopForm->layoutDirection() : Qt::LeftToRight;
}
void TSpTBXDesktopAlert::SetBiDiMode(Qt::LayoutDirection v)
{
    if (FDesktopForm)
        FDesktopForm->setLayoutDirection(v);
}
TNotifyEvent TSpTBXDesktopAlert::OnCloseButtonClick() const
{
    return FDesktopForm ? FDesktopForm->tbClose->OnClick : TNotifyEvent();
}
void TSpTBXDesktopAlert::SetOnCloseButtonClick(TNotifyEvent v)
{
    if (FDesktopForm)
        FDesktopForm->tbClose->OnClick = std::move(v);
}

bool TSpTBXDesktopAlert::Execute(QWidget *ParentWnd)
{
    if (!TSpTBXCustomDesktopAlert::Execute(ParentWnd))
        return false;
    TSpTBXFormDesktopAlert *form = FDesktopForm;

    // The forwarders look up the alert's handler when the event happens, so one assigned after
    // Execute still works. They pass the alert as sender, not the window.
    form->OnShowing = [this](QObject *) {
        if (OnShowing)
            OnShowing(this);
    };
    form->OnShow = [this](QObject *) {
        if (OnShow)
            OnShow(this);
    };
    form->OnShown = [this](QObject *) {
        if (OnShown)
            OnShown(this);
    };
    form->OnClose = [this](QObject *sender, TCloseAction &action) { InternalOnClose(sender, action); };
    form->OnMouseEnter = [this](QObject *) {
        if (OnMouseEnter)
            OnMouseEnter(this);
    };
    form->OnMouseLeave = [this](QObject *) {
        if (OnMouseLeave)
            OnMouseLeave(this);
    };
    form->OnUserMove = [this](QObject *sender) { InternalOnMove(sender); };
    form->OnMessageClick = [this](QObject *) { InternalMessageClick(); };

    form->SetCloseable(FOptions.testFlag(daoCanClose));
    form->SetClickableMessage(FOptions.testFlag(daoCanClick));
    // The default is installed only if there is no handler. A handler set by the user replaces
    // closing, so it has to close the alert itself if that is wanted.
    if (!form->tbClose->OnClick)
        form->tbClose->OnClick = [form](QObject *) { form->acCloseExecute(); };

    // Buttons are built anew from the items each time, so changes to the items show at the next
    // Execute.
    qDeleteAll(FFormButtons);
    FFormButtons.clear();
    for (int i = 0; i < FButtons.Count(); ++i) {
        const TSpTBXDesktopAlertButtonItem &item = FButtons.Items(i);
        auto *button = new TSpTBXDesktopAlertButton(form);
        button->setObjectName(QStringLiteral("DesktopAlertButton%1").arg(i));
        // Each button is 21 wide with a gap of 1, so they start at 2, 24, 46 and so on, along the
        // lower edge.
        button->setGeometry(2 + 22 * i, form->height() - 23, 21, 21);
        button->SetToolType(abtImage);
        button->SetImages(FImages);
        button->SetImageIndex(item.ImageIndex);
        button->setProperty("Tag", item.Tag);
        button->InternalClick = item.OnClick;
        button->OnClick = [form](QObject *sender) { form->DoButtonClick(sender); };
        button->show();
        FFormButtons.append(button);
    }

    // Another alert may have changed the shared stack's position since, so the location takes it
    // over before the window is stacked.
    FLocation->SetPosition(EffectiveStack()->Position());

    // Showing the window runs handlers that may destroy these widgets; guarded pointers turn null
    // then.
    QPointer<QWidget> focused;
    QPointer<QWidget> parentWnd = ParentWnd;
    if (!FAutoFocus)
        focused = QApplication::focusWidget();
    form->SetAllowFocus(FAutoFocus);

    const QFont font = Font();
    QScreen *screen = QGuiApplication::primaryScreen();
    // Scales the window with the font, from a base of 9 points and only at 96 dpi: 12 points turn
    // 300 x 90 into 400 x 120. The point size is negative for a font set in pixels, which is left
    // out.
    if (font.pointSizeF() > 0 && !qFuzzyCompare(font.pointSizeF(), 9.0) && screen
        && qRound(screen->logicalDotsPerInch()) == 96) {
        const double factor = font.pointSizeF() / 9.0;
        form->resize(int(std::lround(form->width() * factor)), int(std::lround(form->height() * factor)));
    }

    form->ShowNoActivate();

    // Gives the focus back if showing the window took it. If no widget had it before, or that
    // widget is gone, the parent window is activated instead.
    if (!FAutoFocus && QApplication::focusWidget() != focused.data()) {
        if (focused) {
            focused->activateWindow();
            focused->setFocus();
        } else if (parentWnd) {
            parentWnd->activateWindow();
        }
    }

    // Must follow the showing, because the stack passes over hidden windows when it assigns
    // places.
    EffectiveStack()->Add(form);
    return true;
}

void TSpTBXDesktopAlert::InternalMessageClick()
{
    if (!OnMessageClick || !FOptions.testFlag(daoCanClick) || !FStyleHandler)
        return;
    TSpTBXCustomDesktopAlertStyleHandler *h = FStyleHandler.get();
    const uint32_t saved = h->EndInterval();
    // An interval of 0 holds a fade-out that is already running while the handler works, for
    // example in a dialog. The saved value is put back on both ways out, also when the handler
    // throws.
    h->SetEndInterval(0);
    try {
        OnMessageClick(this);
    } catch (...) {
        h->SetEndInterval(saved);
        throw;
    }
    h->SetEndInterval(saved);
    // With the pointer still over the window it stays open; otherwise the click is followed by the
    // end phase.
    if (FDesktopForm && !FDesktopForm->PointerIsOver())
        h->DoEndAnimation();
}

void TSpTBXDesktopAlert::InternalOnClose(QObject *, TCloseAction &Action)
{
    if (FDestroying)
        return;
    TSpTBXFormDesktopAlert *form = FDesktopForm;
    if (!form)
        return;
    // Stored before OnClose is called, so that the handler already sees the final place.
    if (FLocation->Position() == dapCustom) {
        FLocation->SetTop(form->y());
        FLocation->SetLeft(form->x());
    }
    if (OnClose)
        OnClose(this, Action);
    EffectiveStack()->Remove(form);
    // The window is still inside its close event and the alert may be inside a timer callback, so
    // neither is deleted here. The posted message carries both pointers. Clearing FDesktopForm
    // keeps the destructor away from the window and makes a later Execute return false.
    if (FAutoFree) {
        form->OnClose = nullptr;
        QCoreApplication::postEvent(form, new TLMessageEvent(JvDeskTopAlertAutoFree - WM_USER,
                                                             reinterpret_cast<qintptr>(form),
                                                             reinterpret_cast<qintptr>(this)));
        FDesktopForm = nullptr;
    }
}

// A window dragged by the user leaves the stack, so the others close up and no longer push it
// around. Its position becomes custom, unless the alert has a stack of its own, whose position
// DoLocationChange then restores.
void TSpTBXDesktopAlert::InternalOnMove(QObject *)
{
    if (FLocation->AlwaysResetPosition() || FLocation->Position() == dapCustom)
        return;
    EffectiveStack()->Remove(FDesktopForm);
    FLocation->SetPosition(dapCustom);
}
