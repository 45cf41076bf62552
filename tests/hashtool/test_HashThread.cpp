// The hash worker over real files: its values against the peer tools, one
// read per file, progress, cancel, and files that cannot be read.
#include "HashToolTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace hashtooltest;

namespace {

THashChoice ChoiceOf(std::initializer_list<THashAlgo> algos)
{
    THashChoice c{};
    for (THashAlgo a : algos)
        c[a] = true;
    return c;
}

THashChoice AllAvailable()
{
    THashChoice c{};
    for (const THashCatalogueRow &row : HashCatalogue())
        c[row.Algo] = HashAlgoAvailable(row.Algo);
    return c;
}

// A worker over files with entries of its own, its calls served by `ui`.
struct TWork
{
    QObject Ui;
    THashThread Thread;
    QList<THashInput *> Entries;
    QList<int32_t> Done;            // files reported done, in order
    QList<int32_t> ProgressPercent; // every progress call
    std::function<void(THashThread *)> OnProgress;

    TWork(const QStringList &files, const THashChoice &choice)
    {
        Thread.Chosen = choice;
        Thread.Files = files;
        for (const QString &f : files) {
            auto *e = new THashInput;
            e->FileToHash = f;
            Entries.append(e);
        }
        Thread.HashList = Entries;
        Thread.UiTarget = &Ui;
        Thread.OnFileDone = [this](THashThread *, int32_t i, const THashResultArray &results, const QString &error,
                                   bool ok) {
            Done.append(i);
            if (ok)
                Entries[i]->Hashes = results;
            else
                Entries[i]->ErrorMsg = error;
        };
        Thread.OnProgressDone = [this](THashThread *t) {
            ProgressPercent.append(t->CurrentItemPercentDone);
            if (OnProgress)
                OnProgress(t);
        };
    }
    ~TWork() { qDeleteAll(Entries); }
};

QString MakeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
}

} // namespace

// Every size around the block boundary, every algorithm at once: each value
// equals the peer tool's (or, for the rows no tool computes, the value of
// the whole content fed in one call), has its row's length, comes in
// catalogue order, and every file is read exactly once.
TEST(HashThread, ValuesMatchPeersAndEachFileIsReadOnce)
{
    QTemporaryDir dir;
    const qsizetype sizes[] = {0, 1, 55, 64, 8191, 8192, 8193, 1024 * 1024 + 1};
    QStringList files;
    QList<QByteArray> contents;
    int64_t total = 0;
    for (qsizetype size : sizes) {
        contents.append(Content(size, uint32_t(size)));
        files.append(MakeFile(dir, QStringLiteral("f%1.bin").arg(size), contents.last()));
        total += size;
    }
    const THashChoice all = AllAvailable();
    TWork work(files, all);
    ASSERT_TRUE(RunToEnd(work.Thread));
    EXPECT_EQ(work.Thread.BytesRead(), total);

    for (qsizetype f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].toStdString());
        const QHash<THashAlgo, QString> peers = PeerValues(files[f]);
        const THashResultArray &results = work.Entries[f]->Hashes;
        QStringList expectedNames;
        for (const THashCatalogueRow &row : HashCatalogue())
            if (all[row.Algo])
                expectedNames << QString::fromUtf16(row.Name);
        QStringList names;
        for (const THashResult &r : results)
            names << r.HashName;
        EXPECT_EQ(names, expectedNames);
        for (const THashResult &r : results) {
            const THashCatalogueRow *row = nullptr;
            for (const THashCatalogueRow &c : HashCatalogue())
                if (QString::fromUtf16(c.Name) == r.HashName)
                    row = &c;
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(r.HashValue.size(), row->Digits) << r.HashName.toStdString();
            EXPECT_EQ(r.HashValue, r.HashValue.toUpper());
            const QString expected = peers.value(row->Algo, OneCallValue(row->Algo, contents[f]));
            EXPECT_EQ(r.HashValue, expected) << r.HashName.toStdString();
        }
    }
}

// The empty message's values of the two CRCs, and the choice in any order
// gives its values in catalogue order.
TEST(HashThread, EmptyFileAndCatalogueOrder)
{
    QTemporaryDir dir;
    const QString empty = MakeFile(dir, QStringLiteral("empty"), {});
    const QString abc = MakeFile(dir, QStringLiteral("abc"), QByteArrayLiteral("abc"));
    struct Case
    {
        THashChoice Choice;
        QString File;
        QStringList Names;
        QStringList Values; // empty: only the names are checked
    };
    const Case cases[] = {
        {ChoiceOf({haCRC32, haCRC16}), empty, {C_CRC16_NAME, C_CRC32_NAME}, {"1D0F", "00000000"}},
        {ChoiceOf({haSHA3_512, haMD2}), abc, {C_MD2_NAME, C_SHA3_512_NAME}, {}},
        {ChoiceOf({haMD5}), abc, {C_MD5_NAME}, {"900150983CD24FB0D6963F7D28E17F72"}},
    };
    for (const Case &c : cases) {
        TWork work({c.File}, c.Choice);
        ASSERT_TRUE(RunToEnd(work.Thread));
        QStringList names, values;
        for (const THashResult &r : work.Entries[0]->Hashes) {
            names << r.HashName;
            values << r.HashValue;
        }
        EXPECT_EQ(names, c.Names);
        if (!c.Values.isEmpty()) {
            EXPECT_EQ(values, c.Values);
        }
        // A file read in no block reports no intermediate progress: only its end.
        if (c.File == empty) {
            EXPECT_EQ(work.ProgressPercent, QList<int32_t>{100});
        }
    }
}

// Files that cannot be read leave a gap in their own entry only, with the
// reason; the files after them are hashed. A pipe is skipped without
// blocking; a file that shrinks while it is read reports that instead of
// ending the work.
TEST(HashThread, UnreadableFilesLeaveAGapOnlyInTheirOwnEntry)
{
    QTemporaryDir dir;
    const QString first = MakeFile(dir, QStringLiteral("a"), Content(100));
    const QString vanished = MakeFile(dir, QStringLiteral("b"), Content(100));
    const QString fifo = dir.filePath(QStringLiteral("c.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString shrinking = MakeFile(dir, QStringLiteral("d"), Content(3 * 8192));
    const QString last = MakeFile(dir, QStringLiteral("e"), Content(200));
    ASSERT_TRUE(QFile::remove(vanished));

    TWork work({first, vanished, fifo, shrinking, last}, ChoiceOf({haMD5, haCRC32}));
    // The shrinking file loses its tail once its first block is read.
    work.OnProgress = [&](THashThread *t) {
        if (t->CurrentItemIdx == 3 && t->CurrentItemPercentDone > 0 && t->CurrentItemPercentDone < 100) {
            ASSERT_EQ(::truncate(QFile::encodeName(shrinking).constData(), 8192 + 10), 0);
        }
    };
    ASSERT_TRUE(RunToEnd(work.Thread));

    struct Expect
    {
        bool HasValues;
        bool HasError;
    };
    const Expect expect[] = {{true, false}, {false, true}, {false, true}, {false, true}, {true, false}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(!work.Entries[i]->Hashes.isEmpty(), expect[i].HasValues);
        EXPECT_EQ(!work.Entries[i]->ErrorMsg.isEmpty(), expect[i].HasError);
    }
    EXPECT_EQ(work.Done, (QList<int32_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(work.Entries[4]->Hashes.size(), 2);
    EXPECT_EQ(work.Entries[4]->Hashes[1].HashValue, OneCallValue(haMD5, Content(200)));
}

// A cancel during a large file stops its reading within one block; that
// file and the rest get no values and no row update.
TEST(HashThread, CancelStopsWithinOneBlock)
{
    QTemporaryDir dir;
    const QString big = MakeFile(dir, QStringLiteral("big"), Content(4 * 1024 * 1024));
    const QString after = MakeFile(dir, QStringLiteral("after"), Content(10));
    TWork work({big, after}, ChoiceOf({haSHA256, haMD5}));
    int64_t readAtCancel = -1;
    work.OnProgress = [&](THashThread *t) {
        if (readAtCancel < 0 && t->CurrentItemPercentDone >= 0 && t->CurrentItemPercentDone < 100) {
            readAtCancel = t->BytesRead();
            t->Cancel = true;
        }
    };
    ASSERT_TRUE(RunToEnd(work.Thread));
    ASSERT_GE(readAtCancel, 0);
    EXPECT_LE(work.Thread.BytesRead() - readAtCancel, THashThread::kBlockSize);
    EXPECT_TRUE(work.Done.isEmpty());
    EXPECT_TRUE(work.Entries[0]->Hashes.isEmpty());
    EXPECT_TRUE(work.Entries[1]->Hashes.isEmpty());
}

// Progress of one file: the first change reports at once, later ones at
// most once per interval; the end always reports 100.
TEST(HashThread, ProgressIsReportedAtMostOncePerInterval)
{
    QTemporaryDir dir;
    const QString big = MakeFile(dir, QStringLiteral("big"), Content(8 * 1024 * 1024));
    TWork work({big}, ChoiceOf({haSHA512}));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunToEnd(work.Thread));
    const qint64 elapsed = clock.elapsed();
    ASSERT_FALSE(work.ProgressPercent.isEmpty());
    EXPECT_EQ(work.ProgressPercent.last(), 100);
    const qsizetype intermediate = work.ProgressPercent.size() - 1;
    EXPECT_GE(intermediate, 1);
    EXPECT_LE(intermediate, 1 + elapsed / THashThread::kProgressIntervalMs);
    // Percentages only grow.
    EXPECT_TRUE(std::is_sorted(work.ProgressPercent.begin(), work.ProgressPercent.end()));
}

// No files: the work ends at once.
TEST(HashThread, NoFilesEndsAtOnce)
{
    TWork work({}, ChoiceOf({haMD5}));
    ASSERT_TRUE(RunToEnd(work.Thread));
    EXPECT_EQ(work.Thread.BytesRead(), 0);
    EXPECT_TRUE(work.ProgressPercent.isEmpty());
}
