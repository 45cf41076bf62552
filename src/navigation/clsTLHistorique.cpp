/*
 * Keeps a panel's trail of visits with a position in it, and apart from that a list of distinct
 * recent paths. A new visit goes in right after the position, whatever lay ahead is dropped, and
 * the oldest visits go once the trail is too long. Stepping back or forward only moves the
 * position. The trail is held in two parallel lists, item lists and paths, which must grow and
 * shrink together.
 */
#include "navigation/clsTLHistorique.h"

namespace {

// Blank after trimming spaces and control characters.
bool IsBlank(const QString &path)
{
    for (const QChar c : path)
        if (c.unicode() > u' ')
            return false;
    return true;
}

} // namespace

THistorique::~THistorique()
{
    for (auto it = PIDLListPreviousNext.rbegin(); it != PIDLListPreviousNext.rend(); ++it)
        PIDLFreeAndNil(*it);
}

void THistorique::DeleteEntry(int32_t index)
{
    // The index is not checked, and the position is left alone: AddPath corrects it when it drops
    // the oldest entry.
    PIDLFreeAndNil(PIDLListPreviousNext[size_t(index)]);
    PIDLListPreviousNext.erase(PIDLListPreviousNext.begin() + index);
    PathListPreviousNext.removeAt(index);
}

void THistorique::AddPath(const QString &path, PItemIDList pidl)
{
    // Recent paths: a path seen before keeps its place. File-system paths
    // differ by case on Linux, so the comparison keeps case.
    if (!IsBlank(path)) {
        if (!PathHistory.contains(path))
            PathHistory.insert(0, path);
        while (PathHistory.size() > FMaxItemsToKeep)
            PathHistory.removeLast();
    }

    // With A, B, C and the position on A, a visit to D first gives A, D, B, C; the loop below then
    // removes C and B, last first so that the lower indexes still hold.
    ++FCurrentIndex;
    if (FCurrentIndex < Count()) {
        PIDLListPreviousNext.insert(PIDLListPreviousNext.begin() + FCurrentIndex, pidl);
        PathListPreviousNext.insert(FCurrentIndex, path);
    } else {
        PIDLListPreviousNext.push_back(pidl);
        PathListPreviousNext.append(path);
    }
    // The forward trail goes: the new visit is the last one.
    for (int32_t i = Count() - 1; i > FCurrentIndex; --i)
        DeleteEntry(i);
    // With a limit of 50 the trail holds 500 visits. The 501st drops the oldest, and the position
    // goes from 500 to 499 to stay on the new visit.
    while (Count() > 10 * FMaxItemsToKeep) {
        DeleteEntry(0);
        --FCurrentIndex;
    }
}

void THistorique::AddPIDL(PCItemIDList absolutePIDL)
{
    AddPath(GetPathNameFromAbsoluteID(absolutePIDL), absolutePIDL ? ILClone(absolutePIDL) : nullptr);
}

bool THistorique::GetCanGoBackward() const
{
    return FCurrentIndex > 0;
}

bool THistorique::GetCanGoForward() const
{
    return FCurrentIndex < Count() - 1;
}

PCItemIDList THistorique::GetPreviousID()
{
    // Moves the same position as GetPreviousPath, so calling both goes back two visits.
    if (!GetCanGoBackward())
        return nullptr;
    --FCurrentIndex;
    return PIDLListPreviousNext[size_t(FCurrentIndex)];
}

PCItemIDList THistorique::GetNextID()
{
    if (!GetCanGoForward())
        return nullptr;
    ++FCurrentIndex;
    return PIDLListPreviousNext[size_t(FCurrentIndex)];
}

QString THistorique::GetPreviousPath()
{
    if (!GetCanGoBackward())
        return {};
    --FCurrentIndex;
    return PathListPreviousNext[FCurrentIndex];
}

QString THistorique::GetNextPath()
{
    if (!GetCanGoForward())
        return {};
    ++FCurrentIndex;
    return PathListPreviousNext[FCurrentIndex];
}

void THistorique::AppendItems(QStringList &list, int32_t step) const
{
    // From position 3, a step of -1 visits 2, 1 and 0. The number after "%" is what
    // ChosenPathTagIndex takes back.
    for (int32_t i = FCurrentIndex + step; i >= 0 && i < Count(); i += step)
        if (!IsBlank(PathListPreviousNext[i]))
            list.append(PathListPreviousNext[i] + u'%' + QString::number(i));
}

void THistorique::GetPreviousItems(QStringList &list) const
{
    AppendItems(list, -1);
}

void THistorique::GetNextItems(QStringList &list) const
{
    AppendItems(list, 1);
}

void THistorique::GetHistoryItems(QStringList &list) const
{
    list.append(PathHistory);
    list.sort(Qt::CaseInsensitive);
}

void THistorique::ChosenPathTagIndex(int32_t tagValue)
{
    // A stale or made-up index would leave the position outside the trail.
    if (tagValue >= 0 && tagValue < Count())
        FCurrentIndex = tagValue;
}

QString THistorique::PathAt(int32_t index) const
{
    return index >= 0 && index < Count() ? PathListPreviousNext[index] : QString();
}
