// The corpus itself: every kind is made and the 7z command reads it back as
// the fixture promises, so a failing archive test never blames our reader for
// a broken fixture.
#include "ArchiveCorpus.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(ArchiveCorpus, EveryKindIsMadeAndTheToolReadsTheGoodOnes)
{
    TArchiveCorpus corpus;
    ASSERT_TRUE(corpus.IsValid());
    for (const QString &kind : TArchiveCorpus::Kinds()) {
        SCOPED_TRACE(kind.toStdString());
        const QString path = corpus.Make(kind);
        ASSERT_FALSE(path.isEmpty());
        if (kind == QLatin1String("zip-damaged") || kind == QLatin1String("7z-truncated"))
            continue;
        const bool encrypted = kind.contains(QLatin1String("crypto")) || kind.contains(QLatin1String("aes")) ||
                               kind.contains(QLatin1String("hdrenc"));
        const QList<TSltEntry> entries = ListWith7z(path, encrypted ? TArchiveCorpus::Password() : QString());
        if (kind == QLatin1String("zip-empty")) {
            EXPECT_TRUE(entries.isEmpty());
            continue;
        }
        // A compressed tar is one stream holding the tar: the tool lists that
        // single entry (unnamed for bzip2 and xz).
        if (kind.startsWith(QLatin1String("tar."))) {
            EXPECT_EQ(entries.size(), 1);
            continue;
        }
        bool sawNonAscii = false, sawUpper = false, sawLower = false;
        for (const TSltEntry &e : entries) {
            sawNonAscii |= e.Path == QString::fromUtf8("sub/Größe.txt");
            sawUpper |= e.Path == QLatin1String("Foo/x.txt");
            sawLower |= e.Path == QLatin1String("foo/y.txt");
        }
        EXPECT_TRUE(sawNonAscii && sawUpper && sawLower) << entries.size() << " entries";
    }
}
