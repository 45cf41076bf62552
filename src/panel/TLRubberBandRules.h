// The selection arithmetic of the file panel's rubber band: when a band
// starts, how it follows the pointer and which items it selects or gives back.
// Free of widgets: the list layer feeds mouse events in client coordinates of
// the shown list control, draws the band at Band() and answers the callbacks.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

using TBooleanArray = std::vector<bool>;
using TIntegerArray = std::vector<int32_t>;

class TSelRectRules
{
public:
    struct THost
    {
        std::function<int32_t()> ItemsCount;
        std::function<int32_t(QPoint)> GetItemAt;    // -1 over empty space
        std::function<QRect(int32_t)> GetDisplayRect;
        // Fills the selection state of every item when a band starts.
        std::function<void(TBooleanArray &)> OnQuerySelectionSnapShot;
        // The band asks the owner to set one item's selection. Without it the
        // band is unavailable.
        std::function<void(int32_t index, bool selected)> OnLVItemSelChngdByList;
    };

    explicit TSelRectRules(THost host) : FHost(std::move(host)) {}

    // Every mouse down, move and up of the shown control. `enabled` is the
    // ShowRectangleMarquee setting, `dragThreshold` the system drag distance.
    // Answers whether the band took the event (a taken move goes no further).
    bool MouseEvent(bool leftButtonHeld, QPoint point, QSize clientSize, bool enabled,
                    int32_t dragThreshold);

    // Hides the band and forgets the covered items (button released over the
    // band window, or the layer tearing down).
    void Hide();

    bool Shown() const { return FShown; }
    QRect Band() const { return FBand; }
    QPoint SelRectOriginPt() const { return FSelRectOriginPt; }
    const TIntegerArray &ItemsUnderSelRect() const { return FItemsUnderSelRect; }

private:
    void UpdateCoveredItems();
    void Restore(int32_t index);

    THost FHost;
    bool FShown = false;
    QRect FBand;
    QPoint FSelRectOriginPt;
    TBooleanArray FSelectionSnapShot;
    TIntegerArray FItemsUnderSelRect;
};
