/*
 * Names the socket after the executable's product version, so copies of different versions do not
 * meet; registering after SingleInst() has built its object changes nothing.
 */
#include "app/UMySingleInst.h"

#include "foundation/CEVersionInfo.h"

#include <QCoreApplication>

QString TMySingleInst::WdwClassName() const
{
    const QString version = TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion();
    return QStringLiteral("Trovelander.") + version;
}

uint32_t TMySingleInst::WaterMark() const
{
    return TLSingleInstWaterMark;
}

void RegisterMySingleInst()
{
    RegisterSingleInstClass([]() -> std::unique_ptr<TSingleInst> { return std::make_unique<TMySingleInst>(); });
}
