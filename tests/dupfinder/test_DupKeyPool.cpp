// The key threads' hand-over to the writer: every key arrives, in any mix of
// thread count and run-ahead, the writer consuming in order as the engine
// does; and a pool freed with files still unkeyed ends without waiting for
// the writer.
#include "DupTestSupport.h"

#include "dupfinder/uDupKeyPool.h"
#include "platform/nativefs/TLNativePath.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <vector>

using namespace duptest;

namespace {

struct TPoolCase
{
    int32_t Threads;
    int32_t RunAhead;
    bool Whole;
};

// Waits for job i as the engine does (short waits until it is done);
// false after a minute, which only a lost wake-up would take.
// One file of the given size per job, in folder, each with other bytes.
void PutJobFiles(std::vector<TDupKeyJob> &jobs, const QString &folder, int size)
{
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].Path = ToNativePath(folder + QStringLiteral("/f%1").arg(i));
        Put(FromNativePath(jobs[i].Path), Bytes(size, uint32_t(i)));
    }
}

bool AwaitJob(TDupKeyPool &pool, size_t i)
{
    QElapsedTimer t;
    t.start();
    while (!pool.WaitFor(i, 50))
        if (t.elapsed() > 60000)
            return false;
    return true;
}

} // namespace

TEST(DupKeyPool, EveryKeyArrivesInOrderForAnyThreadCountAndRunAhead)
{
    QTemporaryDir tmp;
    constexpr int kFiles = 300;
    std::vector<QByteArray> contents;
    std::vector<QByteArray> paths;
    for (int i = 0; i < kFiles; ++i) {
        // Sizes on both sides of the first block, some files empty.
        contents.push_back(Bytes(i % 7 == 0 ? 0 : (i * 37) % 3000, uint32_t(i)));
        paths.push_back(ToNativePath(tmp.path() + QStringLiteral("/f%1").arg(i)));
        Put(FromNativePath(paths.back()), contents.back());
    }
    const TPoolCase cases[] = {{1, 1, false}, {2, 1, false},  {4, 1, true},  {2, 3, true},
                               {4, 5, false}, {3, 512, true}, {8, 2, false}, {3, TDupKeyPool::kAllAhead, false}};
    for (const TPoolCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Threads << " threads, " << c.RunAhead << " ahead, whole " << c.Whole);
        std::vector<TDupKeyJob> jobs(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            jobs[size_t(i)].Path = paths[size_t(i)];
            jobs[size_t(i)].Whole = c.Whole;
            // A skipped job is handed over like any other, unopened.
            jobs[size_t(i)].Skip = i % 50 == 3;
        }
        std::atomic<uint64_t> opened{0};
        {
            TDupKeyPool pool(jobs, c.RunAhead, opened, {}, c.Threads);
            for (size_t i = 0; i < jobs.size(); ++i) {
                ASSERT_TRUE(AwaitJob(pool, i)) << "job " << i << " never arrived";
                const TDupKeyJob &job = jobs[i];
                if (job.Skip) {
                    EXPECT_FALSE(job.Ok);
                } else {
                    ASSERT_TRUE(job.Ok) << i;
                    const QByteArray &all = contents[i];
                    const bool whole = c.Whole || all.size() <= 1024;
                    EXPECT_EQ(job.Whole, whole) << i;
                    EXPECT_EQ(job.Key,
                              QCryptographicHash::hash(whole ? all : all.left(1024), QCryptographicHash::Md5).toHex())
                        << i;
                }
                pool.Consumed(i);
            }
        }
        EXPECT_EQ(opened.load(), uint64_t(kFiles - kFiles / 50));
    }
}

TEST(DupKeyPool, OpensNoMoreThanItsRunAheadAndEndsWhileItsThreadsWaitForRoom)
{
    QTemporaryDir tmp;
    std::vector<TDupKeyJob> jobs(200);
    PutJobFiles(jobs, tmp.path(), 100);
    std::atomic<uint64_t> opened{0};
    {
        TDupKeyPool pool(jobs, 4, opened, {}, 3);
        ASSERT_TRUE(AwaitJob(pool, 0));
        pool.Consumed(0);
        ASSERT_TRUE(AwaitJob(pool, 4));
        // The threads now wait for room: the pool's end must wake them.
    }
    // Jobs 0 to 3 were allowed at first, job 4 once job 0 was consumed.
    EXPECT_EQ(opened.load(), 5u);
}

// The end hook runs once, on the thread that finished the last job, and sees
// every job's result without consuming any; a pool ended first never runs it.
TEST(DupKeyPool, TheEndHookSeesEveryResultOnceAndNeverAfterAnEarlyEnd)
{
    QTemporaryDir tmp;
    std::vector<TDupKeyJob> jobs(120);
    PutJobFiles(jobs, tmp.path(), 2000);
    std::atomic<uint64_t> opened{0};
    std::atomic<int> calls{0};
    std::atomic<size_t> keyedSeen{0};
    {
        TDupKeyPool pool(jobs, TDupKeyPool::kAllAhead, opened, {}, 3, [&] {
            size_t keyed = 0;
            for (const TDupKeyJob &job : jobs)
                keyed += job.Ok && job.Key.size() == 32 ? 1 : 0;
            keyedSeen = keyed;
            ++calls;
        });
        // Nothing consumed: every job runs all the same.
        ASSERT_TRUE(AwaitJob(pool, jobs.size() - 1));
        for (int waited = 0; calls.load() == 0 && waited < 5000; waited += 5)
            QThread::msleep(5);
    }
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(keyedSeen.load(), jobs.size());

    // Ended while its threads still wait for room: no hook.
    std::vector<TDupKeyJob> more(50);
    for (size_t i = 0; i < more.size(); ++i)
        more[i].Path = jobs[i].Path;
    calls = 0;
    {
        TDupKeyPool pool(more, 2, opened, {}, 2, [&] { ++calls; });
        ASSERT_TRUE(AwaitJob(pool, 1));
    }
    EXPECT_EQ(calls.load(), 0);
}
