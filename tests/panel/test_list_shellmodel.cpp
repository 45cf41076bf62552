// The list layer driven by the real shell folder model over a real folder:
// the model sets the count and the columns, sorts with the header arrow, and
// the layer paints the model's own texts.
#include "../support/ShellModelFixture.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libFileFolderFcts.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmLVShellModel.h"
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsModel.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class ListLayerShellModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Files.Root = Tmp.path();
        Window = std::make_unique<QWidget>();
        Window->resize(700, 400);
        Layer = new TfrmLVSyncsManager(Window.get());
        Layer->setGeometry(0, 0, 700, 400);
        Layer->SetViewMode(vmReport);
        Model.InitFS(Layer, &Events);
        Model.SetAlternativeView(nullptr);
        Layer->OnLVQueryGetText = [this](int32_t i, int32_t column, QString &text) {
            Model.ListviewGetText(uint32_t(i), column, text, sfByte);
        };
        Layer->OnLVQueryInitItem = [this](int32_t i) {
            Prepared.push_back(i);
            Model.InitFSItems(i, i);
        };
        Window->show();
    }
    void TearDown() override
    {
        GlobalThreadManager()->FlushMessageCache(&Events, 0);
        Window.reset();
    }

    QTemporaryDir Tmp;
    testsupport::TRootedFiles Files;
    QObject Events;
    testsupport::TTestShellModel Model;
    std::vector<int> Prepared;
    std::unique_ptr<QWidget> Window;
    TfrmLVSyncsManager *Layer = nullptr;
};

TEST_F(ListLayerShellModelTest, AFolderListingBecomesTheRowsAndTheirTexts)
{
    Files.Make(QStringLiteral("alpha.txt"), QByteArray(1234, 'a'));
    Files.Make(QStringLiteral("beta.bin"), "bb");
    Files.MakeDir(QStringLiteral("gamma"));
    ASSERT_TRUE(Model.SetPath(Files.Root, true));
    ASSERT_EQ(Layer->ItemsCount(), Model.Count());
    ASSERT_EQ(Model.Count(), 4); // "..", two files, one folder

    QStringList names;
    for (int i = 0; i < Layer->ItemsCount(); ++i)
        names << Layer->ItemModel()->data(Layer->ItemModel()->index(i, 0)).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("alpha.txt"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("gamma")));
    const int alpha = int(names.indexOf(QStringLiteral("alpha.txt")));
    // The size is read when the row is prepared, which the layer does before
    // it first answers for the row.
    const QString size = Layer->ItemModel()->data(Layer->ItemModel()->index(alpha, ctSize)).toString();
    EXPECT_TRUE(size.contains(QStringLiteral("1"))) << size.toStdString();

    // The report shows the default columns the model asked for.
    EXPECT_TRUE(Layer->TLColumnHeaders()->IsDefaultColumns);
    EXPECT_EQ(Layer->ItemModel()->columnCount(), 8);

    // Painting the real rows asks the model for each visible row once.
    Layer->SetItemsCount(Model.Count());
    Prepared.clear();
    Layer->VirtualTree()->viewport()->grab();
    EXPECT_EQ(int(Prepared.size()), Model.Count());
    Layer->VirtualTree()->viewport()->grab();
    EXPECT_EQ(int(Prepared.size()), Model.Count());
}

TEST_F(ListLayerShellModelTest, SortingPutsTheArrowOnTheSortedColumnOnly)
{
    Files.Make(QStringLiteral("a"), "1");
    Files.Make(QStringLiteral("b"), "22");
    ASSERT_TRUE(Model.SetPath(Files.Root, true));
    Model.SetImageSortAscIdx(10);
    Model.SetImageSortDescIdx(11);
    Model.SortList(0);
    Model.SortList(2);
    const int32_t arrow = Layer->ItemModel()->HeaderImage(2);
    EXPECT_TRUE(arrow == 10 || arrow == 11) << arrow;
    for (int c = 0; c < Layer->ItemModel()->columnCount(); ++c) {
        if (c != 2) {
            EXPECT_EQ(Layer->ItemModel()->HeaderImage(c), -1) << c;
        }
    }
}

TEST_F(ListLayerShellModelTest, TheModelSwitchesStylesThroughTheLayer)
{
    Files.Make(QStringLiteral("one"));
    ASSERT_TRUE(Model.SetPath(Files.Root, true));
    const int32_t count = Layer->ItemsCount();
    Layer->SetFocusedItemIndex(1);
    Layer->SetViewMode(vmThumbs);
    EXPECT_EQ(Layer->ViewMode(), vmThumbs);
    EXPECT_EQ(Layer->ItemsCount(), count);
    EXPECT_EQ(Layer->FocusedItemIndex(), 1);
}
} // namespace
