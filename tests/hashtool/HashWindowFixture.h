// What every test of the hash window stands on: a settings folder, a work
// folder and a temporary folder of its own, the message double, and the
// window itself, freed before the settings paths go back.
#pragma once

#include "../support/MessageApiDouble.h"
#include "TestSupport.h"
#include "foundation/libTLPIDLFcts.h"
#include "hashtool/frmHashes.h"
#include "settings/TrovelanderSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace hashtooltest {

class THashWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TrovelanderSetting::InitGlobalVariables();
        ::InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        FSavedFolder = TrovelanderSetting::TLIniFolderPath;
        FSavedFile = TrovelanderSetting::TLIniFilePath;
        TrovelanderSetting::TLIniFolderPath = Root + QStringLiteral("/ini/");
        TrovelanderSetting::TLIniFilePath = TrovelanderSetting::TLIniFolderPath + QStringLiteral("Trovelander.ini");
        ASSERT_TRUE(QDir().mkpath(TrovelanderSetting::TLIniFolderPath));
        W = Root + QStringLiteral("/w");
        ASSERT_TRUE(QDir().mkpath(W));
        // The per-user temporary folder of this test.
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/tmp")));
        FTmpDir = std::make_unique<testsupport::TScopedEnv>("TMPDIR", QFile::encodeName(Root + "/tmp"));
    }
    void TearDown() override
    {
        Form.reset();
        TrovelanderSetting::TLIniFolderPath = FSavedFolder;
        TrovelanderSetting::TLIniFilePath = FSavedFile;
        FTmpDir.reset();
    }

    QString MakeFile(const QString &rel, const QByteArray &bytes)
    {
        const QString path = W + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }

    QTemporaryDir FTmp;
    QString Root, W;
    QString FSavedFolder, FSavedFile;
    std::unique_ptr<testsupport::TScopedEnv> FTmpDir;
    std::unique_ptr<TformHashes> Form;
    testsupport::TMessageApiDouble Dlg;
};

} // namespace hashtooltest
