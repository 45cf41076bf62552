#include "viewer/code/TLSciMinimap.h"

#include <Qsci/qsciscintilla.h>

TTLSciMinimap::TTLSciMinimap(QObject *Owner, QWidget *Parent, QsciScintilla *MasterScintilla)
    : QObject(Owner), FMainView(MasterScintilla)
{
    FMinimap = new QsciScintilla(Parent);
    FMinimap->setObjectName(QStringLiteral("Minimap"));
}

TTLSciMinimap::~TTLSciMinimap() = default;

void TTLSciMinimap::SyncScroll() {}
void TTLSciMinimap::RefreshScrollPos() {}
void TTLSciMinimap::RefreshStyling() {}
void TTLSciMinimap::AdaptOnResize() {}
