// A panel's navigation history: the trail of visits that Back and Forward
// walk (with a current position, cut after it at every new visit), and the
// recently visited paths. Not saved between runs; user-interface thread only.
#pragma once

#include "foundation/libTLPIDLFcts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class THistorique
{
public:
    THistorique() = default;
    ~THistorique();
    THistorique(const THistorique &) = delete;
    THistorique &operator=(const THistorique &) = delete;

    // Records a visit. AddPath takes the list (which may be nil: archive and
    // FTP locations have none); AddPIDL records a copy of the caller's list
    // under its parsing name.
    void AddPath(const QString &path, PItemIDList pidl);
    void AddPIDL(PCItemIDList absolutePIDL);

    bool GetCanGoBackward() const;
    bool GetCanGoForward() const;
    bool CanGoBackward() const { return GetCanGoBackward(); }
    bool CanGoForward() const { return GetCanGoForward(); }

    // One step back or forward: the entry's list, which stays the history's
    // (valid until its next change); nil when the step is impossible (nothing
    // moves) or when the entry has no list (the position has moved).
    PCItemIDList GetPreviousID();
    PCItemIDList GetNextID();
    // The same step, answering the entry's path; empty when impossible.
    QString GetPreviousPath();
    QString GetNextPath();

    // Drop-down entries, nearest first, as path + "%" + index; blank paths
    // are left out. Nothing is appended when the step is impossible.
    void GetPreviousItems(QStringList &list) const;
    void GetNextItems(QStringList &list) const;
    // The recent paths appended to list, which is then sorted.
    void GetHistoryItems(QStringList &list) const;
    // The position a drop-down entry carried; an index outside the trail is
    // ignored.
    void ChosenPathTagIndex(int32_t tagValue);

    int32_t CurrentIndex() const { return FCurrentIndex; }
    void SetCurrentIndex(int32_t index) { FCurrentIndex = index; }
    int32_t MaxItemsToKeep() const { return FMaxItemsToKeep; }
    int32_t Count() const { return static_cast<int32_t>(PIDLListPreviousNext.size()); }
    // The path of the visit at index; empty outside the trail.
    QString PathAt(int32_t index) const;

private:
    void DeleteEntry(int32_t index);
    // The drop-down entries one way from the current visit, nearest first.
    void AppendItems(QStringList &list, int32_t step) const;

    // Distinct recent paths, newest first.
    QStringList PathHistory;
    // The trail, oldest first; both lists describe the same visits.
    std::vector<PItemIDList> PIDLListPreviousNext; // owned, nil for list-less visits
    QStringList PathListPreviousNext;
    int32_t FCurrentIndex = -1;
    int32_t FMaxItemsToKeep = 50;
};
