// Placeholder until the plug-in host lands.
#include "imaging/clsTLXPluginManagment.h"

TTLPlugin::TTLPlugin(const QString &) {}
TTLPlugin::~TTLPlugin() = default;
bool TTLPlugin::HandleThumb(const QString &, QImage &) { return false; }
bool TTLPluginManagment::TestAndHandleTLX(const QString &, const QStringList &) { return false; }
bool TTLPluginManagment::GiveMeThumbForThisFile(const QString &, QImage &) { return false; }
QString TLXPluginPath(const QString &, const QString &) { return {}; }
