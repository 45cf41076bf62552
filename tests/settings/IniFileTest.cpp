#include "platform/ini/TLIniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(IniFile, Placeholder)
{
    QTemporaryDir tmp;
    TMemIniFile ini(tmp.path() + QStringLiteral("/a.ini"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("General")));
}
