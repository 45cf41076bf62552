// The process-wide list of the applications the desktop offers in its menus:
// one pane item record per desktop entry (Type=Application, not NoDisplay,
// not Hidden, TryExec found when given), in the order the applications
// folders list them (the user's folder first, each folder's ids in name
// order, the first folder having an id winning). An entry's item-ID list is
// that of its desktop file; its path is the executable when the
// desktop-file id resolves to one, else the id itself.
#pragma once

#include "foundation/clsTLShellItem.h"

#include <QList>

class TTLAppsFolder
{
public:
    // Made and filled on first call (any thread); later calls answer the same
    // list without reading the folders again.
    static TTLAppsFolder *Instance();

    ~TTLAppsFolder();
    TTLAppsFolder(const TTLAppsFolder &) = delete;
    TTLAppsFolder &operator=(const TTLAppsFolder &) = delete;

    // Empties the list and reads the applications folders again (the name
    // list of the identity routines too, so the data is fresh throughout).
    void Populate();
    void Clear();
    // Frees every record, the last first.
    void ClearFSItems();

    qsizetype Count() const { return FItems.size(); }
    TFSItem *Items(qsizetype index) const { return FItems.at(index); }
    // The desktop-file id of an entry, its parsing name.
    QString DesktopId(qsizetype index) const { return FIds.at(index); }

private:
    TTLAppsFolder() = default;
    QList<TFSItem *> FItems;
    QStringList FIds;
};
