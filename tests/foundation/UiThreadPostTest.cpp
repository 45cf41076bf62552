#include "foundation/uUiThreadPost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

void ProcessUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000); // deadlock guard only
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

// Work posted by workers runs in the user-interface thread, in order, and
// sees everything the worker wrote before posting; work whose context is
// gone is dropped.
TEST(UiThreadPost, WorkerResultsRunInTheUiThreadInOrderAndDieWithTheirContext)
{
    std::vector<int> seen;
    auto *context = new QObject;
    int droppedRuns = 0;
    ASSERT_TRUE(StartDetachedWorker([&] {
        for (int i = 0; i < 50; ++i) {
            auto value = std::make_shared<int>(i);
            PostToUiThread([&, value] {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                seen.push_back(*value);
            });
        }
        PostToUiThread([&] { ++droppedRuns; }, context);
    }));
    ASSERT_TRUE(WaitForDetachedWorkers(30000));
    delete context;
    ProcessUntil([&] { return seen.size() == 50; });
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(droppedRuns, 0);
}
