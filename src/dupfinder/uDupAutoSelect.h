// Automatic selection of duplicates: marks items of a result list for
// removal by one rule at a time (keep one item per group by date or by
// position, or mark the items whose name matches a mask or whose folder is
// one of a chosen set). It only sets the items' Selected flags.
#pragma once

#include "dupfinder/uDuplicateGroups.h"

#include <QString>
#include <QStringList>

#include <memory>

enum TAutoSelectMode : int
{
    asmKeepOldest = 1,
    asmKeepMostRecent = 2,
    asmKeepFirst = 3,
    asmKeepLast = 4,
    asmByFilenameMask = 5,
    asmByFolder = 6,
};

// Which date the two date rules compare.
enum TAutoSelectModeDateRef : int
{
    asmdrModified = 1,
    asmdrAccessed = 2,
    asmdrCreated = 3,
};

class TDuplicateManager
{
public:
    // Binds the result list (not owned); no mask, no folders, no date.
    explicit TDuplicateManager(TDuplicateGroups *AGroups) : FGroups(AGroups) {}

    // File-name masks of asmByFilenameMask ("*", "?", several separated by
    // ";", without regard to case).
    QString Mask() const { return FMask; }
    void SetMask(const QString &Value) { FMask = Value; }
    // Folders of asmByFolder; none (nullptr) clears them. A copy is kept.
    const QStringList *Folders() const { return FFolders.get(); }
    void SetFolders(const QStringList *Value);
    // Date of the two date rules. Anything but the three members keeps the
    // first item of every group.
    TAutoSelectModeDateRef DateToUse() const { return FDateToUse; }
    void SetDateToUse(TAutoSelectModeDateRef Value) { FDateToUse = Value; }

    // Clears every mark, then applies the rule to every group. Within a
    // group the items are taken in list order; a date rule keeps the item
    // nearer the top when dates are equal.
    void AutoSelect(TAutoSelectMode Mode);

private:
    TDuplicateGroups *FGroups;
    QString FMask;
    std::unique_ptr<QStringList> FFolders;
    TAutoSelectModeDateRef FDateToUse = TAutoSelectModeDateRef(0);
};
