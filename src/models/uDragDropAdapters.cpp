// Placeholder until drag and drop lands.
#include "models/uDragDropAdapters.h"

#include <QMimeData>

TDropComboTarget::~TDropComboTarget()
{
    for (PItemIDList p : PIDLs)
        ILFree(p);
}
std::unique_ptr<TDropComboTarget> TDropComboTarget::FromMimeData(const QMimeData &) { return std::make_unique<TDropComboTarget>(); }
TDropPIDLSource::~TDropPIDLSource()
{
    for (PItemIDList p : PIDLs)
        ILFree(p);
}
QMimeData *TDropPIDLSource::MakeMimeData() const { return new QMimeData; }
