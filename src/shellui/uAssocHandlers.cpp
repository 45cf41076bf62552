#include "shellui/uAssocHandlers.h"
void TImageCollection::Add(const QString &, const QImage &) {}
void TImageCollection::Delete(const QString &) {}
bool TImageCollection::Contains(const QString &) const { return false; }
QImage TImageCollection::Image(const QString &) const { return {}; }
int TImageCollection::Count() const { return 0; }
TAssocHandlerManager *TAssocHandlerManager::Instance() { static TAssocHandlerManager m; return &m; }
void TAssocHandlerManager::FreeInstance() {}
TAssocHandlerManager::TAssocHandlerManager() = default;
TAssocHandlerManager::~TAssocHandlerManager() = default;
void TAssocHandlerManager::LoadHandlersAsync(const QString &, THandlersReadyEvent, TImageCollection *, bool) {}
PAssocHandlerList TAssocHandlerManager::GetCachedHandlers(const QString &) { return {}; }
bool TAssocHandlerManager::InvokeHandler(const PAssocHandler &, const QString &) { return false; }
bool TAssocHandlerManager::InvokeHandlerByIndex(const QString &, int, const QString &) { return false; }
void TAssocHandlerManager::ShowOpenWithDialog(const QString &, QWidget *) {}
void TAssocHandlerManager::InvalidateCacheFor(const QString &) {}
void TAssocHandlerManager::InvalidateAllCache() {}
void TAssocHandlerManager::Clear() {}
TAssocHandlerSpTBXHelper::TAssocHandlerSpTBXHelper(TBeforeExecuteEvent, QObject *parent) : QObject(parent) {}
void TAssocHandlerSpTBXHelper::PopulateSubMenuItem(QMenu *, const QString &, TImageCollection *, int, bool, bool) {}
void TAssocHandlerSpTBXHelper::PopulatePopupMenu(QMenu *, const QString &, TImageCollection *, int, bool, bool) {}
void TAssocHandlerSpTBXHelper::PopulateToolbar(QToolBar *, const QString &, TImageCollection *, int, bool, bool) {}
