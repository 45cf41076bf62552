// The in-place rename editor on a real list layer: its selection cycle, its
// keys and button, how it closes, where it sits, and that while it has the
// keyboard no key reaches the list.
#include "test_list_input_fixture.h"

#include "panel/frmLVSyncsEdit.h"

#include <QHeaderView>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

namespace listinput {
namespace {

class RenameEditorTest : public ListInputTest
{
protected:
    void SetUp() override
    {
        ListInputTest::SetUp();
        SetItems({"report.final.txt", "My.Folder", "README", ".profile", "notes"});
        Folders = {1};
        Layer->OnQueryEdited = [this](int32_t i, QString &text) {
            Edits.push_back("edited " + std::to_string(i) + " " + text.toStdString());
        };
        Layer->OnEditionAborted = [this](QObject *) {
            Edits.push_back(std::string("aborted editing=") + (Layer->IsEditing() ? "1" : "0"));
        };
        Edit = Window->findChild<TLabelEditBox *>(QStringLiteral("edLabelEdit"));
    }

    // The selected text, or "|n" for a bare caret at n.
    QString Shown() const
    {
        return Edit->hasSelectedText() ? Edit->selectedText() : QStringLiteral("|%1").arg(Edit->cursorPosition());
    }
    void Open(int32_t i)
    {
        Layer->SetFocusedItemIndex(i);
        Layer->EditBegin(i);
    }

    TLabelEditBox *Edit = nullptr;
    std::vector<std::string> Edits;
};

TEST_F(RenameEditorTest, TheEditBoxIsNamedNotATabStopAndHasTheTickButton)
{
    ASSERT_NE(Edit, nullptr);
    EXPECT_EQ(Edit, Layer->LabelEdit());
    EXPECT_FALSE(Edit->isVisible());
    EXPECT_FALSE(Edit->focusPolicy() & Qt::TabFocus);
    QToolButton *tick = Edit->Button();
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->property("imageName").toString(), "tick-white");
    EXPECT_EQ(tick->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(tick->icon().isNull());
}

TEST_F(RenameEditorTest, SelectionCycleOnOpeningAndF2)
{
    struct TCase
    {
        int32_t Item;
        std::vector<QString> Steps; // on opening, then after each F2
    };
    const std::vector<TCase> cases = {
        {0, {"report.final", "txt", "report.final.txt", "report.final"}},
        {1, {"My.Folder", "My.Folder", "My.Folder"}},
        {2, {"README", "|6", "README"}},
        {3, {".profile", ".profile", ".profile"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(Names[size_t(c.Item)].toStdString());
        Open(c.Item);
        ASSERT_TRUE(Layer->IsEditing());
        ASSERT_TRUE(Edit->hasFocus());
        EXPECT_EQ(Layer->EditLabelOnItemIndex(), c.Item);
        EXPECT_EQ(Edit->text(), Names[size_t(c.Item)]);
        EXPECT_EQ(Shown(), c.Steps[0]);
        for (size_t k = 1; k < c.Steps.size(); ++k) {
            QTest::keyClick(Edit, Qt::Key_F2);
            EXPECT_EQ(Shown(), c.Steps[k]) << "after F2 #" << k;
        }
        Layer->EditStop();
        EXPECT_FALSE(Layer->IsEditing());
    }
}

TEST_F(RenameEditorTest, TheOwnersNameForRenamingMayDifferFromTheShownText)
{
    Layer->SetFocusedItemIndex(4);
    Layer->EditBegin(4, QStringLiteral("notes.md"));
    EXPECT_EQ(Edit->text(), "notes.md");
    EXPECT_EQ(Shown(), "notes");
}

TEST_F(RenameEditorTest, OutsideTheListNothingOpens)
{
    for (int32_t i : {-1, 5, 1000}) {
        Layer->EditBegin(i);
        EXPECT_FALSE(Layer->IsEditing()) << i;
        EXPECT_FALSE(Edit->isVisible()) << i;
        EXPECT_EQ(Layer->EditLabelOnItemIndex(), -1) << i;
    }
}

TEST_F(RenameEditorTest, EnterAndTheTickAskTheOwnerAndLeaveTheEditorOpen)
{
    Open(0);
    Edit->setText(QStringLiteral("renamed.txt"));
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(Edits, (std::vector<std::string>{"edited 0 renamed.txt"}));
    EXPECT_TRUE(Layer->IsEditing());
    EXPECT_TRUE(Edit->isVisible());

    // A failed rename leaves the text for another try; the tick asks again
    // without taking the focus from the text.
    Edits.clear();
    QTest::mouseClick(Edit->Button(), Qt::LeftButton);
    EXPECT_EQ(Edits, (std::vector<std::string>{"edited 0 renamed.txt"}));
    EXPECT_TRUE(Edit->hasFocus());

    // The owner closes it once the rename went through: no abort follows, and
    // the list gets the keyboard back.
    Layer->OnQueryEdited = [this](int32_t, QString &) { Layer->EditStop(); };
    Edits.clear();
    QTest::keyClick(Edit, Qt::Key_Enter);
    EXPECT_FALSE(Layer->IsEditing());
    EXPECT_FALSE(Edit->isVisible());
    EXPECT_TRUE(Edit->text().isEmpty());
    EXPECT_TRUE(Edits.empty());
    EXPECT_TRUE(Layer->VirtualTree()->hasFocus());
}

TEST_F(RenameEditorTest, EscapeOnReleaseAndLossOfFocusAbort)
{
    Open(0);
    QTest::keyPress(Edit, Qt::Key_Escape);
    EXPECT_TRUE(Layer->IsEditing()); // closes on the release, not the press
    QTest::keyRelease(Edit, Qt::Key_Escape);
    EXPECT_EQ(Edits, (std::vector<std::string>{"aborted editing=0"}));
    EXPECT_FALSE(Edit->isVisible());
    EXPECT_TRUE(Edit->text().isEmpty());

    Edits.clear();
    Open(2);
    Layer->VirtualTree()->setFocus(Qt::MouseFocusReason); // a click elsewhere in the list
    EXPECT_EQ(Edits, (std::vector<std::string>{"aborted editing=0"}));
    EXPECT_FALSE(Layer->IsEditing());
}

TEST_F(RenameEditorTest, KeysWhileEditingNeverReachTheListOrTheWindowsShortcuts)
{
    int listKeys = 0;
    Layer->OnLVQueryKeyDown = [&](int &, TLVShiftState) { ++listKeys; };
    int shortcuts = 0;
    for (QKeySequence k : {QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace),
                           QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return)}) {
        auto *s = new QShortcut(k, Window.get());
        QObject::connect(s, &QShortcut::activated, [&] { ++shortcuts; });
    }
    Open(0); // "report.final" selected
    QTest::keyClick(Edit, Qt::Key_Delete);
    EXPECT_EQ(Edit->text(), ".txt");
    QTest::keyClicks(Edit, QStringLiteral("ab"));
    QTest::keyClick(Edit, Qt::Key_Backspace);
    EXPECT_EQ(Edit->text(), "a.txt");
    QTest::keyClick(Edit, Qt::Key_F2);
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(listKeys, 0);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(Layer->GetFocusedItemIndex(), 0);
    // Esc ends the rename, still without the window's Esc shortcut.
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_FALSE(Layer->IsEditing());
    EXPECT_EQ(shortcuts, 0);
}

TEST_F(RenameEditorTest, PlacementInReportAndIconStyles)
{
    Open(0);
    const QRect label = Layer->GetLabelRect(0);
    // The report's label lies below the header, in the layer's coordinates.
    EXPECT_EQ(Edit->geometry().top(), label.top());
    EXPECT_EQ(Edit->geometry().left(), label.left());
    EXPECT_FALSE(Edit->alignment() & Qt::AlignHCenter);
    Layer->EditStop();

    // Icons: at least 180 px, centred text; the last tile of a row is pushed
    // back inside the layer's right edge.
    std::vector<QString> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(QStringLiteral("f%1.txt").arg(i));
    SetItems(many);
    Layer->SetViewMode(vmIcon);
    const QRect first = Layer->GetDisplayRect(0);
    const int perRow = Layer->width() / first.width();
    const int32_t lastInRow = perRow - 1;
    Open(lastInRow);
    EXPECT_TRUE(Edit->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(Edit->width(), PxlDPI(180));
    EXPECT_LE(Edit->geometry().right(), Layer->width() - 1);
    const QRect tileLabel = Layer->GetLabelRect(lastInRow);
    if (tileLabel.left() + tileLabel.width() / 2 + 90 > Layer->width()) {
        EXPECT_EQ(Edit->geometry().right(), Layer->width() - 1);
    }
    EXPECT_EQ(Edit->geometry().top(), tileLabel.top());
    Layer->EditStop();

    Open(0);
    const QRect l0 = Layer->GetLabelRect(0);
    EXPECT_EQ(Edit->geometry().left(), std::max(0, l0.left() + l0.width() / 2 - 90));
}

TEST_F(RenameEditorTest, StyleSwitchHidesItAndColumnResizeWidensIt)
{
    Open(0);
    QHeaderView *header = Layer->VirtualTree()->header();
    header->resizeSection(0, 320);
    const int margin = Layer->VirtualTree()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    EXPECT_EQ(Edit->width(), 320 - 2 * margin - PxlDPI(16));

    Layer->SetViewMode(vmThumbs);
    EXPECT_FALSE(Edit->isVisible());
    EXPECT_FALSE(Layer->IsEditing());
    EXPECT_EQ(Edits, (std::vector<std::string>{"aborted editing=0"}));
}

} // namespace
} // namespace listinput
