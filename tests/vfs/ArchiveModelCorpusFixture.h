// The archive panel model on real archives made by the real tools and read
// through the 7-Zip library: the panel controller of ArchiveModelTest with
// the real archive handler behind the packer registry's built-in entry, and
// the corpus of archives, made once per suite.
#pragma once

#include "ArchiveCorpus.h"
#include "ArchiveModelFixture.h"

#include "vfs/uArcSevenZipNonWinFS.h"

namespace archivemodeltest {

class ArchiveModelCorpusTest : public ArchiveModelTest
{
protected:
    static void SetUpTestSuite() { Corpus = new testsupport::TArchiveCorpus(); }
    static void TearDownTestSuite()
    {
        delete Corpus;
        Corpus = nullptr;
    }
    void SetUp() override
    {
        ArchiveModelTest::SetUp();
        ASSERT_TRUE(Corpus && Corpus->IsValid());
        TrovelanderSetting::arrNonWinFSIniRec = {BuiltIn(kDefaultExtensions)};
        TNonFSArchiveFolderList::SetHandlerMaker([](int32_t piType) -> std::unique_ptr<TBaseNonWinFS> {
            return piType == 2 ? std::make_unique<TArcSevenZipNonWinFS>() : nullptr;
        });
        MakeController();
    }

    // A copy of a corpus archive in the test's folder (the panel may be
    // sent to its folder, and a test may replace it).
    QString Copy(const QString &kind, const QString &as = QString())
    {
        const QString src = Corpus->Make(kind);
        EXPECT_FALSE(src.isEmpty());
        const QString dst = Root + u'/' + (as.isEmpty() ? QFileInfo(src).fileName() : as);
        QFile::remove(dst);
        EXPECT_TRUE(QFile::copy(src, dst));
        return dst;
    }
    QString Source(const QString &rel) const { return Corpus->SourceTree() + u'/' + rel; }

    static inline testsupport::TArchiveCorpus *Corpus = nullptr;

private:
    // The packer registry's line when the settings have none.
    static inline const QString kDefaultExtensions =
        QStringLiteral("7z;arj;bz2;bzip2;cab;cpgz;cpio;deb;dmg;elf;gz;gzip;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;"
                       "tbz2;tgz;tlz;tpz;taz;tzst;wim;xar;z;zip;zst;zstd;");
};

} // namespace archivemodeltest
