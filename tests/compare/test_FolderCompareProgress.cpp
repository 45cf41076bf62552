// The comparison thread with its progress dialog, offscreen: pause, abort
// (questions answered by script), and the content switch that restarts the
// comparison in the same dialog.
#include "FolderTreeFixture.h"
#include "MessageApiDouble.h"

#include "compare/folder/frmComparisonProgress.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace TLFolderDiff;
using folderfixture::TFolderTreeFixture;

namespace {

// Runs the comparison through its modal progress dialog and steers it from inside that dialog's
// event loop. A comparison test builds a TSlowRun and hands Run() a script, which waits for
// comparer calls, clicks widgets found by name and lets go of the gate where one is used. Run()
// comes back when the dialog is done, so the checks after it see the final outcome, call count and
// item list. The counter and the gate are shared between the test's thread and the comparison,
// hence the atomic and the mutex.
constexpr int kFiles = 30;

// Equal trees of kFiles files of equal size, and a comparer that takes its
// time and counts its calls.
struct TSlowRun
{
    TFolderTreeFixture F;
    TFolderCompare Cmp;
    std::shared_ptr<std::atomic<int>> Calls = std::make_shared<std::atomic<int>>(0);
    // Holds every comparer call after the second until Release(): a test that
    // stops the run after two calls is not overtaken by the comparison
    // ending first on a slow machine.
    struct TGate
    {
        std::mutex Lock;
        std::condition_variable Opened;
        bool Closed = false;
    };
    std::shared_ptr<TGate> Gate = std::make_shared<TGate>();
    // Declared last and so destroyed first, while the comparer, the gate and the trees its run
    // worked with still exist.
    std::unique_ptr<TformComparisonProgress> Dlg = std::make_unique<TformComparisonProgress>();

    TSlowRun()
    {
        for (int i = 0; i < kFiles; ++i) {
            F.File('A', QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), "data");
            F.File('B', QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), "data");
        }
        F.SetTimes();
        auto calls = Calls;
        auto gate = Gate;
        Cmp.ContentComparer = [calls, gate](const QString &a, const QString &b) {
            // fetch_add returns the count before this call: the first two calls see 0 and 1 and
            // pass, the third sees 2 and waits if the gate is closed. The counter therefore counts
            // calls begun, and reads 3 while that third call is held.
            if (calls->fetch_add(1) >= 2) {
                std::unique_lock lock(gate->Lock);
                gate->Opened.wait(lock, [&gate] { return !gate->Closed; });
            }
            QThread::msleep(15);
            return CompareFileContents(a, b);
        };
    }
    void HoldAfterTwoCalls()
    {
        std::lock_guard lock(Gate->Lock);
        Gate->Closed = true;
    }
    // The flag changes under the lock, so a waiting comparer cannot miss it between testing the
    // flag and going to sleep. Notifying after the inner block spares the woken thread a wait for
    // the same mutex.
    void Release()
    {
        {
            std::lock_guard lock(Gate->Lock);
            Gate->Closed = false;
        }
        Gate->Opened.notify_all();
    }
    template <typename T> T *Child(const char *name) { return Dlg->findChild<T *>(QLatin1String(name)); }
    // Runs the comparison; act runs inside the dialog's modal loop.
    TComparisonOutcome Run(bool ignoreContent, std::function<void()> act)
    {
        // Queued before the blocking call below, so act starts once the dialog's loop turns. An
        // ASSERT failing inside act leaves only the lambda; the comparison still goes on to its
        // end.
        QTimer::singleShot(0, Dlg.get(), [act] { act(); });
        return Dlg->RunComparison(Cmp, F.A, F.B, ignoreContent, QStringLiteral("Ignore content"));
    }
    bool WaitCalls(int n) { return QTest::qWaitFor([&] { return Calls->load() >= n; }, 5000); }
    // No comparer call starts for a while: the thread is held.
    void ExpectHeld()
    {
        // 60 ms outlasts the 15 ms sleep of a call in progress. In the 150 ms that follow, a
        // thread not held would begin about ten more calls, so an unchanged count means it really
        // stands still.
        QTest::qWait(60); // a call already under way ends
        const int before = Calls->load();
        QTest::qWait(150);
        EXPECT_EQ(Calls->load(), before);
    }
};

} // namespace

TEST(FolderCompareProgress, RunsToTheEndAndShowsTheCounts)
{
    TSlowRun r;
    r.Cmp.ContentComparer = nullptr;
    const TComparisonOutcome out = r.Run(false, [] {});
    EXPECT_TRUE(out.Finished);
    EXPECT_FALSE(out.IgnoreContent);
    EXPECT_EQ(r.Cmp.FFolderDiffItems.size(), size_t(kFiles));
    // Items are counted per side, rows per pair: 30 files on each side give 60 items but 30 rows.
    EXPECT_EQ(r.Dlg->ItemsTotal(), 2 * kFiles);
    EXPECT_EQ(r.Dlg->ItemsCompared(), 2 * kFiles);
    EXPECT_EQ(r.Child<QLabel>("lblItemsComparedValue")->text(), QString::number(2 * kFiles));
    EXPECT_EQ(r.Dlg->windowTitle(), QStringLiteral("Folder comparison"));
    EXPECT_TRUE(r.Dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(r.Dlg->isVisible());
}

TEST(FolderCompareProgress, PauseHoldsTheThreadUntilResumed)
{
    TSlowRun r;
    const TComparisonOutcome out = r.Run(false, [&r] {
        ASSERT_TRUE(r.WaitCalls(2));
        QPushButton *pause = r.Child<QPushButton>("btnPause");
        EXPECT_EQ(pause->text(), QStringLiteral("&Pause"));
        pause->click();
        EXPECT_EQ(pause->text(), QStringLiteral("&Resume"));
        r.ExpectHeld();
        pause->click();
        EXPECT_EQ(pause->text(), QStringLiteral("&Pause"));
    });
    EXPECT_TRUE(out.Finished);
    EXPECT_EQ(r.Calls->load(), kFiles);
    EXPECT_EQ(r.Cmp.FFolderDiffItems.size(), size_t(kFiles));
}

TEST(FolderCompareProgress, CancelAsksAndAbortsOnYes)
{
    TSlowRun r;
    testsupport::TMessageApiDouble messages;
    messages.Script(mrYes);
    r.HoldAfterTwoCalls();
    const TComparisonOutcome out = r.Run(false, [&r] {
        // The result is kept and asserted only after Release(). Asserting here would, on failure,
        // leave the lambda with the gate still closed, and the blocked comparer would keep Run()
        // from returning.
        const bool twoCalls = r.WaitCalls(2);
        r.Child<QPushButton>("btnCancel")->click();
        r.Release();
        ASSERT_TRUE(twoCalls);
    });
    EXPECT_FALSE(out.Finished);
    EXPECT_LT(r.Calls->load(), kFiles);
    EXPECT_TRUE(r.Cmp.FFolderDiffItems.empty()); // nothing is kept
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("Are you sure you want to abort the operation?"));
    EXPECT_EQ(messages.Calls()[0].Type, uint32_t(MB_YESNO | MB_ICONQUESTION));
}

TEST(FolderCompareProgress, CloseAnsweredNoGoesOn)
{
    TSlowRun r;
    testsupport::TMessageApiDouble messages;
    messages.Script(mrNo);
    const TComparisonOutcome out = r.Run(false, [&r] {
        ASSERT_TRUE(r.WaitCalls(2));
        r.Dlg->close(); // the window's close box
        EXPECT_TRUE(r.Dlg->isVisible());
    });
    EXPECT_TRUE(out.Finished);
    EXPECT_EQ(r.Calls->load(), kFiles);
    EXPECT_EQ(messages.Calls().size(), 1);
}

TEST(FolderCompareProgress, CancelWhilePausedStopsOnlyAfterResume)
{
    TSlowRun r;
    testsupport::TMessageApiDouble messages;
    messages.Script(mrYes);
    r.HoldAfterTwoCalls();
    const TComparisonOutcome out = r.Run(false, [&r] {
        const bool twoCalls = r.WaitCalls(2);
        QPushButton *pause = r.Child<QPushButton>("btnPause");
        pause->click();
        r.Child<QPushButton>("btnCancel")->click();
        r.Release();
        ASSERT_TRUE(twoCalls);
        // The gate is open by now, so only the pause can hold the thread. The abort already
        // answered with Yes takes effect after the second click on the pause button, which is why
        // the dialog is still visible here.
        r.ExpectHeld();
        EXPECT_TRUE(r.Dlg->isVisible());
        EXPECT_EQ(pause->text(), QStringLiteral("&Resume"));
        pause->click();
    });
    EXPECT_FALSE(out.Finished);
    EXPECT_LT(r.Calls->load(), kFiles);
}

TEST(FolderCompareProgress, SwitchRestartsWithTheNewSetting)
{
    TSlowRun r;
    testsupport::TMessageApiDouble messages;
    messages.Script(mrYes);
    int callsAtSwitch = 0;
    const TComparisonOutcome out = r.Run(false, [&] {
        QCheckBox *sw = r.Child<QCheckBox>("swIgnoreContent");
        EXPECT_FALSE(sw->isChecked());
        EXPECT_EQ(sw->text(), QStringLiteral("No"));
        EXPECT_EQ(r.Child<QLabel>("lblIgnoreContent")->text(), QStringLiteral("Ignore content"));
        ASSERT_TRUE(r.WaitCalls(2));
        sw->click();
        // Read after the click, so calls made up to the switch are included. The old run may begin
        // one more before it stops: with 2 calls here, at most 3 are accepted at the end.
        callsAtSwitch = r.Calls->load();
        EXPECT_EQ(sw->text(), QStringLiteral("Yes"));
    });
    EXPECT_TRUE(out.Finished);
    EXPECT_TRUE(out.IgnoreContent);
    EXPECT_TRUE(r.Cmp.Options.IgnoreContent);
    // The new run reads no content at all and lists everything.
    EXPECT_LE(r.Calls->load(), callsAtSwitch + 1);
    EXPECT_EQ(r.Cmp.FFolderDiffItems.size(), size_t(kFiles));
    EXPECT_EQ(messages.Calls().size(), 1);
}

TEST(FolderCompareProgress, SwitchAnsweredNoKeepsTheSetting)
{
    TSlowRun r;
    testsupport::TMessageApiDouble messages;
    messages.Script(mrNo);
    const TComparisonOutcome out = r.Run(false, [&] {
        ASSERT_TRUE(r.WaitCalls(2));
        QCheckBox *sw = r.Child<QCheckBox>("swIgnoreContent");
        // A click toggles the box before its handlers run, so answering No has to set it back. The
        // final count of exactly 30 calls shows there was no restart, which would have compared
        // some files twice.
        sw->click();
        EXPECT_FALSE(sw->isChecked());
        EXPECT_EQ(sw->text(), QStringLiteral("No"));
    });
    EXPECT_TRUE(out.Finished);
    EXPECT_FALSE(out.IgnoreContent);
    EXPECT_EQ(r.Calls->load(), kFiles);
}

TEST(FolderCompareProgress, OneDialogPerProcess)
{
    QWidget owner;
    TformComparisonProgress *first = TformComparisonProgress::Instance(&owner);
    ASSERT_NE(first, nullptr);
    // A second call gives the same dialog and, with a null parent, leaves the first owner in
    // place. As its Qt parent, owner deletes the dialog at the end of the scope.
    EXPECT_EQ(TformComparisonProgress::Instance(nullptr), first);
    EXPECT_EQ(first->parent(), &owner);
}
