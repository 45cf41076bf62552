// A pane thumbnail travelling through the real request engine: the worker
// fills the holder it was given, even after the pane has let go of the item,
// and a result for a record that was re-listed meanwhile lands in nothing the
// new record owns.
#include "foundation/ImageExtract.h"
#include "foundation/MPThreadManagerTL.h"
#include "foundation/clsTLShellItem.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/libDrawing.h"

#include "../support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

namespace {

// Receives results as a pane does: applies one only to a record that is still
// listed with the same list and the same holder, and releases every request.
class TPaneDouble : public QObject
{
public:
    QList<PFSItem> Listed;
    int Delivered = 0;
    int Applied = 0;
    std::shared_ptr<TThumbRequestFormats> LastHolder;

    bool event(QEvent *e) override
    {
        if (e->type() != WM_COMMONTHREADCALLBACK)
            return QObject::event(e);
        auto *m = static_cast<TWMThreadRequest *>(e);
        auto *r = dynamic_cast<TThumbnailThreadRequest *>(m->Request);
        ++Delivered;
        if (r) {
            LastHolder = r->ThumbRqstFrmt;
            auto *item = static_cast<PFSItem>(r->Item);
            if (FSItemAnswerApplies(Listed, item, r->PIDL) && item->ThumbRqstFrmt() == r->ThumbRqstFrmt) {
                item->ThumbExtractionStatus = tesExtractedIfAny;
                ++Applied;
            }
        }
        m->Request->Release();
        return true;
    }
};

// An own-decoder source that waits inside the extraction until the test lets
// it go, so the test can discard the item while the worker is busy with it.
struct TGate
{
    std::mutex Lock;
    std::condition_variable Cv;
    bool Entered = false;
    bool Open = false;

    bool Pass(const QString &path, TThumbRequestFormats &thumb)
    {
        {
            std::unique_lock l(Lock);
            Entered = true;
            Cv.notify_all();
            Cv.wait(l, [this] { return Open; });
        }
        QString dim;
        return ExtractThumbGX(path, dim, thumb);
    }
    bool WaitEntered()
    {
        std::unique_lock l(Lock);
        return Cv.wait_for(l, std::chrono::seconds(20), [this] { return Entered; });
    }
    void Release()
    {
        std::lock_guard l(Lock);
        Open = true;
        Cv.notify_all();
    }
};

class ThumbRequestEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FPicture = FDir.path() + QStringLiteral("/photo.png");
        QImage img(400, 200, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(FPicture));
        DrawingThumPriorityMethod = 2; // our own decoders only: no thumbnailer runs
        M = std::make_unique<TCommonThreadManager>();
        M->SetStepModeForTest(true);
        M->SetEnabled(true);
        M->RegisterControl(&Pane);
        // Pass 0 sorts an empty queue.
        M->Thread()->StepForTest(1);
        ASSERT_TRUE(M->Thread()->WaitStepsDoneForTest(20000));
    }
    void TearDown() override
    {
        M.reset();
        SetThumbSourcesForTest({});
        DrawingThumPriorityMethod = 0;
        FreeModelItems(Pane.Listed);
        EXPECT_EQ(ThreadRequestsAlive.load(), 0) << "a request was not released exactly once";
    }

    PFSItem ListItem()
    {
        auto *item = new TFSItem;
        item->SetFullID(GetPIDLFromPath(FPicture));
        item->SetThumbRqstFrmt(std::make_shared<TThumbRequestFormats>());
        item->ThumbRqstFrmt()->Width = 100;
        item->ThumbRqstFrmt()->Height = 100;
        Pane.Listed.append(item);
        return item;
    }
    void Queue(PFSItem item)
    {
        auto *r = new TThumbnailThreadRequest;
        r->ID = kThreadRequestThumbnail;
        r->Priority = 50;
        r->Window = &Pane;
        r->Item = item;
        r->PIDL = item->CloneFullID();
        r->ThumbRqstFrmt = item->ThumbRqstFrmt();
        item->ThumbExtractionStatus = tesExtracting;
        M->AddRequest(r);
    }
    void Deliver() { QCoreApplication::sendPostedEvents(M.get(), WM_COMMONTHREADNOTIFIER); }

    QTemporaryDir FDir;
    QString FPicture;
    TPaneDouble Pane;
    std::unique_ptr<TCommonThreadManager> M;
};

} // namespace

TEST_F(ThumbRequestEngineTest, AListedItemGetsItsThumbnail)
{
    PFSItem item = ListItem();
    Queue(item);
    M->Thread()->StepForTest(1);
    ASSERT_TRUE(M->Thread()->WaitStepsDoneForTest(20000));
    Deliver();
    EXPECT_EQ(Pane.Applied, 1);
    EXPECT_EQ(item->ThumbExtractionStatus, tesExtractedIfAny);
    ASSERT_TRUE(item->ThumbRqstFrmt()->HasBitmap());
    EXPECT_EQ(item->ThumbRqstFrmt()->Bitmap->size(), QSize(100, 50));
}

TEST_F(ThumbRequestEngineTest, TheHolderOutlivesAnItemDiscardedWhileTheWorkerFillsIt)
{
    TGate gate;
    SetThumbSourcesForTest({.Plugins = nullptr,
                            .Shell = nullptr,
                            .Own = [&gate](const QString &p, TThumbRequestFormats &t) { return gate.Pass(p, t); }});
    PFSItem item = ListItem();
    std::weak_ptr<TThumbRequestFormats> holder = item->ThumbRqstFrmt();
    Queue(item);
    M->Thread()->StepForTest(1);
    ASSERT_TRUE(gate.WaitEntered());

    // The pane re-lists: its records go, the worker still holds the holder.
    FreeModelItems(Pane.Listed);
    EXPECT_FALSE(holder.expired());
    gate.Release();
    ASSERT_TRUE(M->Thread()->WaitStepsDoneForTest(20000));
    Deliver();

    EXPECT_EQ(Pane.Delivered, 1);
    EXPECT_EQ(Pane.Applied, 0) << "the record is gone: nothing may be applied";
    ASSERT_TRUE(Pane.LastHolder);
    EXPECT_TRUE(Pane.LastHolder->HasBitmap()) << "the worker filled the holder it was given";
    Pane.LastHolder.reset();
    EXPECT_TRUE(holder.expired()) << "the holder goes with the last request that used it";
}

TEST_F(ThumbRequestEngineTest, ALateResultForAReListedItemChangesNothing)
{
    PFSItem old = ListItem();
    Queue(old);
    M->Thread()->StepForTest(1);
    ASSERT_TRUE(M->Thread()->WaitStepsDoneForTest(20000));

    // Re-listed before the result was dispatched: a new record for the same
    // file, with a holder of its own.
    FreeModelItems(Pane.Listed);
    PFSItem fresh = ListItem();
    Deliver();

    EXPECT_EQ(Pane.Delivered, 1);
    EXPECT_EQ(Pane.Applied, 0);
    EXPECT_EQ(fresh->ThumbExtractionStatus, tesNothing);
    EXPECT_FALSE(fresh->ThumbRqstFrmt()->HasBitmap());
}
