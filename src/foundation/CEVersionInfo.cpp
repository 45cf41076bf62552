#include "foundation/CEVersionInfo.h"
// (implementation in progress)
TCEVersionInfo::TCEVersionInfo(const QString &fileName) { GetInfo(fileName); }
void TCEVersionInfo::GetInfo(const QString &) {}
void TCEVersionInfo::SplitFileVersion(const QString &, QString &, QString &, QString &, QString &) {}
QByteArray ReadPEVersionResource(const QString &) { return {}; }
bool VersionBlockQueryValue(const QByteArray &, const QString &, QByteArray &, bool &) { return false; }
