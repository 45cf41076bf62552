#include "panel/TLRubberBandRules.h"

#include <algorithm>
#include <cstdlib>

void TSelRectRules::Hide()
{
    FShown = false;
    FBand = QRect();
    FItemsUnderSelRect.clear();
}

bool TSelRectRules::MouseEvent(bool leftButtonHeld, QPoint point, QSize clientSize, bool enabled,
                               int32_t dragThreshold)
{
    if (!enabled || !FHost.OnLVItemSelChngdByList)
        return false;
    if (!leftButtonHeld) {
        Hide();
        return false;
    }
    if (FShown) {
        // Both axes must be beyond the threshold: a purely sideways drag
        // leaves the band as it is.
        if (std::abs(point.x() - FSelRectOriginPt.x()) <= dragThreshold
            || std::abs(point.y() - FSelRectOriginPt.y()) <= dragThreshold)
            return false;
        const QPoint clamped(std::clamp(point.x(), 0, std::max(clientSize.width(), 0)),
                             std::clamp(point.y(), 0, std::max(clientSize.height(), 0)));
        // Corner points, not QRect(p1, p2): the band spans exactly the two points.
        FBand = QRect(QPoint(std::min(FSelRectOriginPt.x(), clamped.x()),
                             std::min(FSelRectOriginPt.y(), clamped.y())),
                      QSize(std::abs(clamped.x() - FSelRectOriginPt.x()),
                            std::abs(clamped.y() - FSelRectOriginPt.y())));
        UpdateCoveredItems();
        return true;
    }
    const int32_t hit = FHost.GetItemAt ? FHost.GetItemAt(point) : -1;
    if (hit >= 0) {
        Hide();
        return false;
    }
    FShown = true;
    FSelRectOriginPt = point;
    FBand = QRect(point, QSize(0, 0));
    FItemsUnderSelRect.clear();
    FSelectionSnapShot.clear();
    if (FHost.OnQuerySelectionSnapShot)
        FHost.OnQuerySelectionSnapShot(FSelectionSnapShot);
    return true;
}

void TSelRectRules::Restore(int32_t index)
{
    // Items the list gained while the band was drawn have no snapshot state:
    // they keep whatever they have.
    if (index >= 0 && static_cast<size_t>(index) < FSelectionSnapShot.size())
        FHost.OnLVItemSelChngdByList(index, FSelectionSnapShot[static_cast<size_t>(index)]);
}

void TSelRectRules::UpdateCoveredItems()
{
    TIntegerArray covered;
    const int32_t count = FHost.ItemsCount ? FHost.ItemsCount() : 0;
    if (FHost.GetDisplayRect) {
        for (int32_t i = 0; i < count; ++i) {
            if (FHost.GetDisplayRect(i).intersects(FBand))
                covered.push_back(i);
        }
    }
    // Both lists are ascending: what left the band is a merge difference.
    for (const int32_t old : FItemsUnderSelRect) {
        if (!std::binary_search(covered.begin(), covered.end(), old))
            Restore(old);
    }
    for (const int32_t index : covered)
        FHost.OnLVItemSelChngdByList(index, true);
    FItemsUnderSelRect = std::move(covered);
}
