// The list layer's structure: three views over one owner-data model, the
// adapters' count, focus, hit tests and rectangles, and style switching.
#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsAdapters.h"
#include "panel/frmLVSyncsModel.h"
#include "platform/core/TLMessages.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {
namespace ts = TrovelanderSetting;

// A shown top-level window holding one layer, at 96 dpi.
class ListLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPxlDPIScreenDpi(96);
        FSavedThumbSize = ts::ThumbSize;
        ts::ThumbSize = 100;
        Window = std::make_unique<QWidget>();
        Window->resize(640, 480);
        Layer = new TfrmLVSyncsManager(Window.get());
        Layer->setObjectName(QStringLiteral("frmLVSyncsManager1"));
        Layer->setGeometry(0, 0, 640, 480);
        Layer->OnLVQueryGetText = [](int32_t i, int32_t column, QString &text) {
            text = column == 0 ? QStringLiteral("item %1").arg(i) : QString();
        };
        Layer->SetViewMode(vmReport);
        Window->show();
    }
    void TearDown() override
    {
        Window.reset();
        ts::ThumbSize = FSavedThumbSize;
        SetPxlDPIScreenDpi(0);
    }

    std::unique_ptr<QWidget> Window;
    TfrmLVSyncsManager *Layer = nullptr;
    int32_t FSavedThumbSize = 0;
};

TEST_F(ListLayerTest, ThreeNamedViewsOverOneModel)
{
    auto *tree = Window->findChild<QTreeView *>(QStringLiteral("VirtualTree"));
    auto *tiles = Window->findChild<QListView *>(QStringLiteral("SmartView"));
    auto *list = Window->findChild<QListView *>(QStringLiteral("WinListView"));
    ASSERT_TRUE(tree && tiles && list);
    EXPECT_EQ(tree->model(), Layer->ItemModel());
    EXPECT_EQ(tiles->model(), Layer->ItemModel());
    EXPECT_EQ(list->model(), Layer->ItemModel());
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(tree), static_cast<QAbstractItemView *>(tiles),
                                 static_cast<QAbstractItemView *>(list)})
        EXPECT_EQ(v->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(tiles->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Layer->CurrentListView(), tree);
}

TEST_F(ListLayerTest, SwitchReportToThumbsKeepsCountAndFocusInView)
{
    Layer->SetItemsCount(500);
    Layer->SetFocusedItemIndex(120);
    Layer->SetViewMode(vmThumbs);
    EXPECT_EQ(Layer->CurrentListView(), Layer->SmartView());
    EXPECT_TRUE(Layer->SmartView()->isVisible());
    EXPECT_FALSE(Layer->VirtualTree()->isVisible());
    EXPECT_EQ(Layer->ItemsCount(), 500);
    EXPECT_EQ(Layer->FocusedItemIndex(), 120);
    const QRect r = Layer->GetDisplayRect(120);
    EXPECT_TRUE(Layer->SmartView()->viewport()->rect().contains(r)) << r.x() << "," << r.y();
}
} // namespace
