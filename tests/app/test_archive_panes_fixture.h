// A main window whose panes open .7z and .zip archives through the 7-Zip
// library, with a program temporary folder of the test's own, so no other
// run's work folders come and go in it. Derived fixtures set up their files
// after ArchivePanesTest::SetUp and call ArchivePanesTest::TearDown last.
#pragma once

#include "../vfs/ArchiveModelFixture.h"
#include "test_main_panes_fixture.h"

#include "foundation/libFileFolderFcts.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/uArcSevenZipNonWinFS.h"

#include <QDir>

namespace testsupport {

class ArchivePanesTest : public MainPanesTest
{
protected:
    void SetUp() override
    {
        MainPanesTest::SetUp();
        FSavedTmp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/tmp")));
        qputenv("TMPDIR", (Root + QStringLiteral("/tmp")).toUtf8());
        ASSERT_TRUE(GetTLTempFolder().startsWith(Root));
        TrovelanderSetting::LoadNonFSFromIni(TrovelanderSetting::TLIniFilePath, QStringLiteral("NonWinFS"));
        SavedRegistry = TrovelanderSetting::arrNonWinFSIniRec;
        TrovelanderSetting::TNonWinFSIniRecord rec;
        rec.Extensions = QStringLiteral("7z;zip");
        rec.Capabilities = 192;
        rec.PackerPath = QStringLiteral("TROVELANDER.TLX");
        rec.PIType = 2;
        TrovelanderSetting::arrNonWinFSIniRec = {rec};
        TNonFSModelFactories f = NonFSModelFactories();
        SavedFactories = f;
        f.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
        SetNonFSModelFactories(f);
        TNonFSArchiveFolderList::SetHandlerMaker([](int32_t piType) -> std::unique_ptr<TBaseNonWinFS> {
            return piType == 2 ? std::make_unique<TArcSevenZipNonWinFS>() : nullptr;
        });
        TNonFSArchiveFolderList::SetAssociationTest([](const QString &) { return true; });
        TNonFSArchiveFolderList::SetExtractDialogRunner([](TNonFSExtractChoice &) { return true; });
    }
    void TearDown() override
    {
        Win.reset();
        TNonFSArchiveFolderList::SetHandlerMaker({});
        TNonFSArchiveFolderList::SetAssociationTest({});
        TNonFSArchiveFolderList::SetExtractDialogRunner({});
        SetNonFSModelFactories(SavedFactories);
        TrovelanderSetting::arrNonWinFSIniRec = SavedRegistry;
        qputenv("TMPDIR", FSavedTmp);
        MainPanesTest::TearDown();
    }

private:
    QList<TrovelanderSetting::TNonWinFSIniRecord> SavedRegistry;
    TNonFSModelFactories SavedFactories;
    QByteArray FSavedTmp;
};

} // namespace testsupport
