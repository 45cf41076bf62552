// Desktop alerts: short notices that fade in near a corner of the screen, stay
// a while, fade out and close, without taking the focus. Open alerts stack;
// the one under the pointer stays until the pointer leaves.
//
// Simplest use:
//   auto *alert = new TSpTBXDesktopAlert(mainWindow);
//   alert->SetHeaderText("Copy"); alert->SetMessageText("3 files copied");
//   alert->SetImage(picture); alert->SetAutoFree(true); alert->Execute();
#pragma once

#include "ui/SpTBXDesktopAlertTimer.h"
#include "ui/SpTBXFormDesktopAlert.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>



// An alert starts out as asFade; see FAlertStyle.
enum TSpTBXAlertStyle : int
{
    asFade = 0,
    asCenterGrow = 1,
};

// Each option is one bit, so options combine with the | operator: daoCanClick | daoCanClose is 0x1
// + 0x8 = 0x9. A new option needs an unused bit, the next one being 0x10.
enum TSpTBXDesktopAlertOption : int
{
    daoCanClick = 0x1,
    daoCanMove = 0x2,
    daoCanMoveAnywhere = 0x4,
    daoCanClose = 0x8,
};
Q_DECLARE_FLAGS(TSpTBXDesktopAlertOptions, TSpTBXDesktopAlertOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSpTBXDesktopAlertOptions)

enum TDesktopAlertPosition : int
{
    dapTopLeft = 0,
    dapTopRight = 1,
    dapBottomLeft = 2,
    dapBottomRight = 3,
    dapCustom = 4,
    dapDesktopCenter = 5,
    dapMainFormCenter = 6,
    dapOwnerFormCenter = 7,
    dapActiveFormCenter = 8,
    // From here on the values run in groups of four, each in the order of the first four: top
    // left, top right, bottom left, bottom right. The main form's group starts at 9, the owner
    // form's at 13, the active form's at 17, so dapOwnerFormBottomLeft is 13 + 2 = 15. Keep that
    // order when adding a group.
    dapMainFormTopLeft = 9,
    dapMainFormTopRight = 10,
    dapMainFormBottomLeft = 11,
    dapMainFormBottomRight = 12,
    dapOwnerFormTopLeft = 13,
    dapOwnerFormTopRight = 14,
    dapOwnerFormBottomLeft = 15,
    dapOwnerFormBottomRight = 16,
    dapActiveFormTopLeft = 17,
    dapActiveFormTopRight = 18,
    dapActiveFormBottomLeft = 19,
    dapActiveFormBottomRight = 20,
};

enum TSpTBXStyleHandlerStatus : int
{
    hsIdle = 0,
    hsStartAnim = 1,
    hsEndAnim = 2,
    hsDisplay = 3,
};

// Base of the settings objects that report their own changes. OnChange is a single slot, not a
// list: setting a second listener replaces the first.
class TSpTBXDesktopAlertChangePersistent
{
public:
    virtual ~TSpTBXDesktopAlertChangePersistent() = default;
    std::function<void(TSpTBXDesktopAlertChangePersistent *Sender)> OnChange;

protected:
    // Protected, so that only the derived settings classes can report a change.
    void Change();
};

class TSpTBXDesktopAlertColors : public TSpTBXDesktopAlertChangePersistent
{
public:
    TColor WindowFrom() const { return FWindowFrom; }
    void SetWindowFrom(TColor v);
    TColor CaptionTo() const { return FCaptionTo; }
    void SetCaptionTo(TColor v);
    TColor WindowTo() const { return FWindowTo; }
    void SetWindowTo(TColor v);
    TColor Frame() const { return FFrame; }
    void SetFrame(TColor v);
    TColor CaptionFrom() const { return FCaptionFrom; }
    void SetCaptionFrom(TColor v);
    void Assign(const TSpTBXDesktopAlertColors &Source);

private:
    // Takes the field by reference, which lets one routine serve the setters of all five colours.
    void Set(TColor &field, TColor v);
    TColor FWindowFrom = 0xFFE7CE;
    TColor FCaptionTo = 0x944110;
    TColor FWindowTo = 0xE7A67B;
    TColor FFrame = 0x943000;
    TColor FCaptionFrom = 0xD68652;
};

class TSpTBXDesktopAlertLocation : public TSpTBXDesktopAlertChangePersistent
{
public:
    int32_t Top() const { return FTop; }
    void SetTop(int32_t v);
    int32_t Left() const { return FLeft; }
    void SetLeft(int32_t v);
    TDesktopAlertPosition Position() const { return FPosition; }
    void SetPosition(TDesktopAlertPosition v);
    bool AlwaysResetPosition() const { return FAlwaysResetPosition; }
    // Only stores the flag. OnChange is not called, so a listener does not learn of this change.
    void SetAlwaysResetPosition(bool v) { FAlwaysResetPosition = v; }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t v);
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t v);

private:
    void Set(int32_t &field, int32_t v);
    int32_t FTop = 0;
    int32_t FLeft = 0;
    // The same default corner as in TSpTBXDesktopAlertStack.
    TDesktopAlertPosition FPosition = dapBottomRight;
    bool FAlwaysResetPosition = true;
    int32_t FHeight = 0;
    int32_t FWidth = 0;
};

struct TSpTBXDesktopAlertButtonItem
{
    // -1 lies outside any image list; TSpTBXDesktopAlertButton draws no picture for a negative
    // index.
    int32_t ImageIndex = -1;
    TNotifyEvent OnClick;
    int32_t Tag = 0;
    // Copies the whole item, the click handler included.
    void Assign(const TSpTBXDesktopAlertButtonItem &Source) { *this = Source; }
};

// The items are held by unique_ptr, so a reference to one stays valid while the vector grows; it
// ends with Clear or with the list itself. The same ownership rules out plain copying of the list,
// which is why there is an Assign.
class TSpTBXDesktopAlertButtons
{
public:
    TSpTBXDesktopAlertButtonItem &Add();
    int Count() const { return int(FItems.size()); }
    // at() throws std::out_of_range for a bad index. A negative index turns into a huge size_t and
    // is caught the same way.
    TSpTBXDesktopAlertButtonItem &Items(int index) { return *FItems.at(size_t(index)); }
    // Destroys the items, so references taken from Add or Items must not be used afterwards.
    void Clear() { FItems.clear(); }
    void Assign(const TSpTBXDesktopAlertButtons &Source);

private:
    std::vector<std::unique_ptr<TSpTBXDesktopAlertButtonItem>> FItems;
};

// Drives one pop-up's animation: start steps, the display time, end steps.
class TSpTBXCustomDesktopAlertStyleHandler
{
public:
    explicit TSpTBXCustomDesktopAlertStyleHandler(TSpTBXCustomFormDesktopAlert *OwnerForm);
    virtual ~TSpTBXCustomDesktopAlertStyleHandler();

    // The handler keeps ownership; the pointer is good only as long as the handler lives.
    TSpTBXAlertTimer *AnimTimer() const { return FAnimTimer.get(); }
    // Null once the window has been destroyed, so test it before use.
    TSpTBXCustomFormDesktopAlert *OwnerForm() const { return FOwnerForm; }
    uint32_t CurrentStep() const { return FCurrentStep; }
    // The pop-up's pointer checks call DoEndAnimation only while this is false, so they do not
    // start the end phase over one that is still active.
    bool Active() const;
    TSpTBXStyleHandlerStatus Status() const { return FStatus; }
    uint32_t StartInterval() const { return FStartInterval; }
    uint32_t StartSteps() const { return FStartSteps; }
    uint32_t EndInterval() const { return FEndInterval; }
    uint32_t EndSteps() const { return FEndSteps; }
    // With 0 the pop-up's pointer checks never start the end animation, so an alert stays open as
    // far as they are concerned. A click on a button can still start it.
    uint32_t DisplayDuration() const { return FDisplayDuration; }
    // Only stores the value; a timer that is already counting is not touched.
    void SetDisplayDuration(uint32_t v) { FDisplayDuration = v; }

    // The pop-up sets this to 0 while a button's click code runs or its menu is open, and puts the
    // old value back afterwards. An override must therefore cope with being called in the middle
    // of an animation, and with 0.
    virtual void SetEndInterval(uint32_t Value);
    virtual void SetEndSteps(uint32_t Value);
    virtual void SetStartInterval(uint32_t Value);
    virtual void SetStartSteps(uint32_t Value);

    // The pop-up calls this last when it is shown, after AbortAnimation and after its content has
    // been laid out.
    virtual void DoStartAnimation();
    // Called by the pop-up when the pointer is away and no phase is active, and after a button
    // click that leaves the pointer outside.
    virtual void DoEndAnimation();
    virtual void DoDisplay();
    // Called by the pop-up before each new show, when the pointer enters and when a drag begins.
    // It can therefore arrive in any phase, also when nothing is running.
    virtual void AbortAnimation();

    // Copies timings and the style's own limits (StyleOptions).
    virtual void Assign(const TSpTBXCustomDesktopAlertStyleHandler &Source);

protected:
    virtual void StartAnimTimer();
    virtual void EndAnimTimer();
    // Neither style below overrides this one: the display phase is common to both, while the start
    // and end phases have their own versions.
    virtual void DisplayTimer();
    virtual void PrepareStartAnimation();
    // A new style has to supply this and PrepareEndAnimation; the other phase methods have a base
    // version to fall back on.
    virtual void FinalizeStartAnimation() = 0;
    virtual void PrepareEndAnimation() = 0;
    virtual void FinalizeEndAnimation();

    std::unique_ptr<TSpTBXAlertTimer> FAnimTimer;
    // The handler does not own the window. The window can delete itself when it closes, and the
    // QPointer then turns null instead of dangling.
    QPointer<TSpTBXCustomFormDesktopAlert> FOwnerForm;
    uint32_t FStartSteps = 1;
    uint32_t FEndSteps = 1;
    uint32_t FEndInterval = 0;
    // In milliseconds, like every interval of TSpTBXAlertTimer, where 0 means that the timer does
    // not fire.
    uint32_t FStartInterval = 0;
    uint32_t FDisplayDuration = 0;
    uint32_t FCurrentStep = 0;
    TSpTBXStyleHandlerStatus FStatus = hsIdle;
};

// Animates by changing the opacity of the whole window, between the two alpha limits. The default
// limits, 0 and 255, span the full range from invisible to opaque.
class TSpTBXFadeAlertStyleHandler : public TSpTBXCustomDesktopAlertStyleHandler
{
public:
    explicit TSpTBXFadeAlertStyleHandler(TSpTBXCustomFormDesktopAlert *OwnerForm);
    uint8_t MinAlphaBlendValue() const { return FMinAlphaBlendValue; }
    // Stored as given, without a comparison with the other limit; the caller keeps the minimum at
    // or below the maximum.
    void SetMinAlphaBlendValue(uint8_t v) { FMinAlphaBlendValue = v; }
    uint8_t MaxAlphaBlendValue() const { return FMaxAlphaBlendValue; }
    void SetMaxAlphaBlendValue(uint8_t v) { FMaxAlphaBlendValue = v; }
    // The alpha last given to the window.
    uint8_t AlphaBlendValue() const { return FAlpha; }
    // Told every alpha given to the window, in order (for observers and tests).
    std::function<void(uint8_t Alpha)> OnAlphaChanged;

    void AbortAnimation() override;
    // The parameter is the base type, so the source may be a handler of another style than this
    // one.
    void Assign(const TSpTBXCustomDesktopAlertStyleHandler &Source) override;

protected:
    void StartAnimTimer() override;
    void EndAnimTimer() override;
    void PrepareStartAnimation() override;
    void FinalizeStartAnimation() override;
    void PrepareEndAnimation() override;
    void FinalizeEndAnimation() override;

private:
    // AlphaBlendValue and OnAlphaChanged describe what was given to the window, so a change of
    // opacity belongs here and not in a direct call on the window.
    void SetAlpha(uint8_t alpha);
    uint8_t FMinAlphaBlendValue = 0;
    uint8_t FMaxAlphaBlendValue = 255;
    // Opaque, as a window is before its opacity has been set for the first time.
    uint8_t FAlpha = 255;
};

// Animates by showing only a part of the window. The limits are percentages, 0.0 to 100.0 by
// default, not fractions of 1.
class TSpTBXCenterGrowAlertStyleHandler : public TSpTBXCustomDesktopAlertStyleHandler
{
public:
    explicit TSpTBXCenterGrowAlertStyleHandler(TSpTBXCustomFormDesktopAlert *OwnerForm);
    double MinGrowthPercentage() const { return FMinGrowthPercentage; }
    void SetMinGrowthPercentage(double v);
    double MaxGrowthPercentage() const { return FMaxGrowthPercentage; }
    void SetMaxGrowthPercentage(double v);
    // The visible part of the window, in window coordinates.
    QRect GrowRegion() const { return FRegion; }

    void AbortAnimation() override;
    void Assign(const TSpTBXCustomDesktopAlertStyleHandler &Source) override;

protected:
    void StartAnimTimer() override;
    void EndAnimTimer() override;
    void PrepareStartAnimation() override;
    void FinalizeStartAnimation() override;
    void PrepareEndAnimation() override;
    void FinalizeEndAnimation() override;

private:
    void DoGrowRegion(double P);
    double FMinGrowthPercentage = 0.0;
    double FMaxGrowthPercentage = 100.0;
    QRect FRegion;
};

// Places the open pop-ups of one corner, oldest nearest the corner. A list
// slot may be empty while a pop-up under the pointer keeps its place.
class TSpTBXDesktopAlertStack : public QObject
{
    Q_OBJECT
public:
    explicit TSpTBXDesktopAlertStack(QObject *owner = nullptr);
    ~TSpTBXDesktopAlertStack() override;

    // Empty slots are null.
    TSpTBXCustomFormDesktopAlert *Items(int index) const;
    // Counts the empty slots too, so a loop over the stack must test each Items result for null.
    int Count() const { return int(FItems.size()); }
    TDesktopAlertPosition Position() const { return FPosition; }
    // Only stores the corner; pop-ups that are already open are not moved by this call.
    void SetPosition(TDesktopAlertPosition v) { FPosition = v; }

    virtual void UpdatePositions();
    virtual void Add(TSpTBXCustomFormDesktopAlert *Form);
    virtual void Remove(TSpTBXCustomFormDesktopAlert *Form);

private:
    // The stack does not own the pop-ups. One that is deleted without Remove leaves a null entry
    // behind, not a dangling pointer.
    QList<QPointer<TSpTBXCustomFormDesktopAlert>> FItems;
    TDesktopAlertPosition FPosition = dapBottomRight;
};

// The stack every alert without its own uses; made on first use.
TSpTBXDesktopAlertStack *GlobalStacker();

// Holds the settings and the style handler; the window on screen is a separate object that points
// back here. The window asks for StyleHandler at each use instead of keeping the pointer, so it
// follows a change of handler and finds none once the alert is gone.
class TSpTBXCustomDesktopAlert : public QObject
{
    Q_OBJECT
public:
    explicit TSpTBXCustomDesktopAlert(QObject *owner = nullptr);
    ~TSpTBXCustomDesktopAlert() override;

    TSpTBXCustomDesktopAlertStyleHandler *StyleHandler() const { return FStyleHandler.get(); }
    // Null when the alert uses the global stack.
    TSpTBXDesktopAlertStack *AlertStack() const { return FStacker; }
    void SetAlertStack(TSpTBXDesktopAlertStack *Value);
    TSpTBXAlertStyle AlertStyle() const { return FAlertStyle; }
    void SetAlertStyle(TSpTBXAlertStyle Value);
    bool AutoFocus() const { return FAutoFocus; }
    void SetAutoFocus(bool v) { FAutoFocus = v; }
    bool AutoFree() const { return FAutoFree; }
    void SetAutoFree(bool v) { FAutoFree = v; }
    TSpTBXDesktopAlertOptions Options() const { return FOptions; }
    void SetOptions(TSpTBXDesktopAlertOptions Value);
    // Gives the alert's own object, so edits made through the reference change this alert
    // directly.
    TSpTBXDesktopAlertColors &Colors() { return *FColors; }
    // Copies the values; the caller keeps its object and can drop it after the call.
    void SetColors(const TSpTBXDesktopAlertColors &Value) { FColors->Assign(Value); }
    TSpTBXDesktopAlertLocation &Location() { return *FLocation; }
    void SetStyleOptions(const TSpTBXCustomDesktopAlertStyleHandler &Value);

    // Shows the alert; ParentWnd gets the activation back when no control
    // had the focus. Always true.
    virtual bool Execute(QWidget *ParentWnd);
    // With the application's active window as ParentWnd.
    bool Execute();
    void Close(bool Immediate = false);
    bool Showing() const;

    // The reference rectangle and the corner a position places alerts in.
    static TDesktopAlertPosition GetEffectiveRectAndPosition(QObject *Owner, TDesktopAlertPosition Position,
                                                             QRect &Rect);

protected:
    TSpTBXDesktopAlertStack *EffectiveStack() const;
    void DoLocationChange();

    // Not owned. If the stack is deleted this becomes null by itself, which is also the value that
    // stands for the global stack.
    QPointer<TSpTBXDesktopAlertStack> FStacker;
    std::unique_ptr<TSpTBXDesktopAlertColors> FColors;
    std::unique_ptr<TSpTBXDesktopAlertLocation> FLocation;
    // All four bits are set, 0xF: a new alert can be clicked, moved and closed until SetOptions
    // narrows this.
    TSpTBXDesktopAlertOptions FOptions = daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose;
    bool FAutoFocus = false;
    bool FAutoFree = false;
    TSpTBXAlertStyle FAlertStyle = asFade;
    std::unique_ptr<TSpTBXCustomDesktopAlertStyleHandler> FStyleHandler;
    // The window can outlive a call or delete itself on closing, so test this for null each time.
    QPointer<TSpTBXFormDesktopAlert> FDesktopForm;
    bool FDestroying = false;
};

class TSpTBXDesktopAlert : public TSpTBXCustomDesktopAlert
{
    Q_OBJECT
public:
    explicit TSpTBXDesktopAlert(QObject *owner = nullptr);
    ~TSpTBXDesktopAlert() override;

    // Overriding one overload hides the others of the same name; the using-declaration below keeps
    // the call without arguments available.
    bool Execute(QWidget *ParentWnd) override;
    using TSpTBXCustomDesktopAlert::Execute;

    // Null as long as no window has been made, and again after the window was deleted.
    TSpTBXFormDesktopAlert *DesktopForm() const { return FDesktopForm; }
    TSpTBXDesktopAlertButtons &Buttons() { return FButtons; }
    const QList<QImage> &Images() const { return FImages; }
    void SetImages(const QList<QImage> &v) { FImages = v; }
    QObject *Data() const { return FData; }
    // The object is not owned. Data returns null once it has been deleted elsewhere.
    void SetData(QObject *v) { FData = v; }

    QString HeaderText() const;
    void SetHeaderText(const QString &v);
    QString MessageText() const;
    void SetMessageText(const QString &v);
    QFont Font() const;
    void SetFont(const QFont &v);
    QFont HeaderFont() const;
    void SetHeaderFont(const QFont &v);
    QImage Image() const;
    void SetImage(const QImage &v);
    QMenu *DropDownMenu() const;
    // The pop-up shows its drop-down button only if it has a menu at the moment it is shown.
    void SetDropDownMenu(QMenu *v);
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *v);
    QString Hint() const;
    void SetHint(const QString &v);
    Qt::LayoutDirection BiDiMode() const;
    void SetBiDiMode(Qt::LayoutDirection v);
    TNotifyEvent OnCloseButtonClick() const;
    void SetOnCloseButtonClick(TNotifyEvent v);

    TCloseEvent OnClose;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMessageClick;
    TNotifyEvent OnShow;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnShown;
    // The pop-up raises its own events of these names in the order OnShowing, OnShow, OnShown. The
    // first two come before the content is laid out, the last after the start animation has been
    // set going.
    TNotifyEvent OnShowing;

    // The extra buttons made on the pop-up by the last Execute.
    const QList<TSpTBXDesktopAlertButton *> &FormButtons() const { return FFormButtons; }

private:
    void InternalMessageClick();
    void InternalOnClose(QObject *Sender, TCloseAction &Action);
    void InternalOnMove(QObject *Sender);

    QList<QImage> FImages;
    TSpTBXDesktopAlertButtons FButtons;
    QPointer<QObject> FData;
    // Plain pointers, which do not turn null. Buttons that are children of the pop-up are
    // destroyed with it, so check DesktopForm before using them.
    QList<TSpTBXDesktopAlertButton *> FFormButtons;
    QPointer<QMenu> FPopupMenu;
    QImage FImage;
};
