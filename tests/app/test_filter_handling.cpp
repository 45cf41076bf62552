// The filter commands of the real main window: which pane's stored filter the
// dialog shows and receives, what OK stores, and what each usage does to the
// pane's listing and selection.
#include "test_main_view_fixture.h"

#include "app/frmMainSearch.h"
#include "models/frmFilter.h"
#include "platform/nativefs/TLFindData.h"
#include "settings/TLFileCategories.h"
#include "settings/TLSettingsPanes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QTimeEdit>

namespace {

using namespace TrovelanderSetting;

// Drives the filter commands through the window's actions, with a hook answering the dialog in
// place of a user. A test opens the window, makes a pane active with Enter, installs the answer
// and triggers the action; only then does the hook run. Results are read in two places: the
// CurrentFilter and ApplyFilter variables, one set per side, and the attributes held by the pane's
// controller. Those variables live outside the fixture, so a test that depends on a starting value
// assigns it before the trigger.
class FilterHandling : public mainview::MainViewTest
{
protected:
    // The window over `left` and `right`, the given pane active.
    TfrmMainGui &Opened(const QString &left, const QString &right)
    {
        TfrmMainGui &w = Open();
        ShowOn(w, left, right);
        QCoreApplication::processEvents();
        return w;
    }
    // The next filter dialog runs `act` and answers OK.
    static void AnswerOk(TfrmMainGui &w, std::function<void(TfrmFilterSettings &)> act)
    {
        // `act` is copied into the hook because it runs later, at the trigger. Anything `act`
        // itself captures by reference must still be alive then. No button is clicked: the
        // returned code alone stands for OK.
        w.OnFilterDialogForTests = [act](TfrmFilterSettings &dlg) {
            act(dlg);
            return int(QDialog::Accepted);
        };
    }
    // The pane the user works in: its list holds the keyboard, so the pending
    // focus work the dialog lets run keeps it active.
    static void Enter(TfrmMainGui &w, TFrame2 *pane)
    {
        if (QAbstractItemView *list = ListOf(pane))
            list->setFocus();
        // Events are processed between taking the focus and Activate, so a focus change handled
        // here cannot have the last word on which pane is active.
        QCoreApplication::processEvents();
        Activate(w, pane);
    }
    static bool History(const QString &mask)
    {
        // A history that does not exist counts as one without the mask. A false result alone
        // therefore proves little; the test that uses it also checks a mask that must be present.
        return TMaskComboBoxHelper::FilterStrings && TMaskComboBoxHelper::FilterStrings->contains(mask);
    }
    // Both overloads reduce a time to one 64-bit number, because FILETIME is a plain struct of two
    // halves that EXPECT_EQ cannot compare directly.
    static uint64_t Ft(const FILETIME &ft) { return FileTimeToUInt64(ft); }
    static uint64_t Ft(const QDateTime &dt) { return FileTimeToUInt64(DateTimeToFileTime(dt)); }
};

TEST_F(FilterHandling, EachSideShowsAndReceivesOnlyItsOwnSettings)
{
    // Both panes show the same folder, so the stored settings are what tells the two sides apart.
    TfrmMainGui &w = Opened(W, W);
    const QDateTime leftFrom(QDate(2020, 1, 2), QTime(3, 4));
    const QDateTime rightFrom(QDate(2021, 5, 6), QTime(7, 8));
    const QDateTime picked(QDate(2024, 3, 1), QTime(14, 30));
    CurrentFilterNameLV1 = QStringLiteral("*.left");
    CurrentFilterModDateFromLV1 = leftFrom;
    CurrentFilterAttributesLV1 = 1;
    CurrentFilterNameLV2 = QStringLiteral("*.right");
    CurrentFilterModDateFromLV2 = rightFrom;
    // The read-only box stands for bit 1. The left value 1 has it and the right value 2 does not,
    // so the box must appear checked for the left pane and unchecked for the right.
    CurrentFilterAttributesLV2 = 2;

    // Name, ModFrom and Attributes are references to the stored settings, so after the trigger
    // they show what OK wrote. The remaining values are copies fixed here. The second row expects
    // "*.new" on the other side because the first round has already stored it there.
    const struct
    {
        TFrame2 *Pane;
        QString &Name;
        QDateTime &ModFrom;
        int32_t &Attributes;
        QString OtherName;
        QString ShownMask;
        QDateTime ShownFrom;
        bool ShownReadOnly;
    } sides[] = {
        {w.Frame22, CurrentFilterNameLV2, CurrentFilterModDateFromLV2, CurrentFilterAttributesLV2,
         QStringLiteral("*.left"), QStringLiteral("*.right"), rightFrom, false},
        {w.Frame21, CurrentFilterNameLV1, CurrentFilterModDateFromLV1, CurrentFilterAttributesLV1,
         QStringLiteral("*.new"), QStringLiteral("*.left"), leftFrom, true},
    };
    for (const auto &s : sides) {
        SCOPED_TRACE(s.Pane->objectName().toStdString());
        Enter(w, s.Pane);
        QString shownMask;
        QDateTime shownFrom;
        bool shownReadOnly = false;
        // The shown values must be read before the boxes and editors are changed, or the test
        // would only see its own input.
        AnswerOk(w, [&](TfrmFilterSettings &dlg) {
            shownMask = dlg.edFilterName->currentText();
            shownFrom = QDateTime(dlg.DTPModDateFrom->date(), dlg.DTPModTimeFrom->time());
            shownReadOnly = dlg.chkReadOnly->isChecked();
            dlg.chkFileName->setChecked(true);
            // The surrounding spaces are deliberate: the stored mask is expected without them.
            dlg.edFilterName->setEditText(QStringLiteral("  *.new "));
            dlg.DTPModDateFrom->setDate(picked.date());
            dlg.DTPModTimeFrom->setTime(picked.time());
            dlg.chkReadOnly->setChecked(false);
            dlg.chkHidden->setChecked(false);
            dlg.chkSystem->setChecked(true);
        });
        w.Act(QStringLiteral("actFilterSetting"))->trigger();

        EXPECT_EQ(shownMask, s.ShownMask);
        EXPECT_EQ(shownFrom, s.ShownFrom);
        EXPECT_EQ(shownReadOnly, s.ShownReadOnly);
        EXPECT_EQ(s.Name, QStringLiteral("*.new"));
        EXPECT_EQ(s.ModFrom, picked);
        // Only the system box, bit 4, is left checked. The archive and compressed boxes are not
        // touched here; the starting values 1 and 2 leave them clear, so the sum is exactly 4.
        EXPECT_EQ(s.Attributes, 4);
        // The right pane went first: the left pane's set was still untouched.
        EXPECT_EQ(s.Pane == w.Frame22 ? CurrentFilterNameLV1 : CurrentFilterNameLV2, s.OtherName);
    }
    // Checked once more after both rounds: the right side's date must have survived the left
    // side's OK.
    EXPECT_EQ(CurrentFilterModDateFromLV1, picked);
    EXPECT_EQ(CurrentFilterModDateFromLV2, picked);
}

TEST_F(FilterHandling, EveryBoundJoinsTheDatePickersDayWithTheTimePickersTime)
{
    TfrmMainGui &w = Opened(W, W);
    Enter(w, w.Frame21);
    // Each row ties a date picker and a time picker to the variable and the filter field they must
    // reach. All six picked moments differ, so two crossed bounds would show up as a mismatch.
    const struct
    {
        QDateEdit *TfrmFilterSettings::*Date;
        QTimeEdit *TfrmFilterSettings::*Time;
        QDateTime &Stored;
        FILETIME TFilterAttributes::*Filter;
        QDateTime Picked;
    } bounds[] = {
        {&TfrmFilterSettings::DTPModDateFrom, &TfrmFilterSettings::DTPModTimeFrom, CurrentFilterModDateFromLV1,
         &TFilterAttributes::CurFilterModDateFrom, QDateTime(QDate(2024, 3, 1), QTime(14, 30))},
        {&TfrmFilterSettings::DTPModDateTo, &TfrmFilterSettings::DTPModTimeTo, CurrentFilterModDateToLV1,
         &TFilterAttributes::CurFilterModDateTo, QDateTime(QDate(2024, 3, 2), QTime(9, 5))},
        {&TfrmFilterSettings::DTPCreatDateFrom, &TfrmFilterSettings::DTPCreatTimeFrom, CurrentFilterCreatDateFromLV1,
         &TFilterAttributes::CurFilterCreatDateFrom, QDateTime(QDate(2019, 12, 31), QTime(23, 59))},
        {&TfrmFilterSettings::DTPCreatDateTo, &TfrmFilterSettings::DTPCreatTimeTo, CurrentFilterCreatDateToLV1,
         &TFilterAttributes::CurFilterCreatDateTo, QDateTime(QDate(2020, 1, 1), QTime(0, 1))},
        {&TfrmFilterSettings::DTPLastAccDateFrom, &TfrmFilterSettings::DTPLastAccTimeFrom,
         CurrentFilterLastAccDateFromLV1, &TFilterAttributes::CurFilterLastAccDateFrom,
         QDateTime(QDate(2023, 7, 14), QTime(12, 0))},
        {&TfrmFilterSettings::DTPLastAccDateTo, &TfrmFilterSettings::DTPLastAccTimeTo, CurrentFilterLastAccDateToLV1,
         &TFilterAttributes::CurFilterLastAccDateTo, QDateTime(QDate(2023, 7, 15), QTime(6, 45))},
    };
    AnswerOk(w, [&](TfrmFilterSettings &dlg) {
        dlg.chkModDate->setChecked(true);
        dlg.chkCreatDate->setChecked(false);
        dlg.chkLastAccDate->setChecked(true);
        // For the first bound the date picker holds 2024-03-01 01:02 and the time picker
        // 1999-09-09 14:30; the result must be 2024-03-01 14:30.
        for (const auto &b : bounds) {
            // Each picker carries a decoy in the half that must not count.
            (dlg.*b.Date)->setDateTime(QDateTime(b.Picked.date(), QTime(1, 2)));
            (dlg.*b.Time)->setDateTime(QDateTime(QDate(1999, 9, 9), b.Picked.time()));
        }
    });
    w.Act(QStringLiteral("actFilterSetting"))->trigger();

    // Taken after the trigger, since this is a copy and would not follow a later change.
    const TFilterAttributes filter = w.Frame21->Controler()->FilterAttrs();
    for (const auto &b : bounds) {
        SCOPED_TRACE(b.Picked.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(b.Stored, b.Picked);
        EXPECT_EQ(Ft(filter.*b.Filter), Ft(b.Picked));
    }
    EXPECT_TRUE(ApplyFilterModLV1);
    // The unchecked creation box only clears the flag. The loop above still expects both creation
    // dates to be stored and handed to the filter.
    EXPECT_FALSE(ApplyFilterCreatLV1);
    EXPECT_TRUE(ApplyFilterLastAccLV1);
    EXPECT_TRUE(filter.bFilterOnModDate);
    EXPECT_FALSE(filter.bFilterOnCreatDate);
    EXPECT_FALSE(filter.bFilterOnFNIncFolder);
}

TEST_F(FilterHandling, AttributeBitsFillTheBoxesAndAreRebuiltFromThem)
{
    TfrmMainGui &w = Opened(W, W);
    Enter(w, w.Frame22);
    const struct
    {
        int32_t Stored;
        int32_t Picked;
    } cases[] = {{0, 1 | 2 | 4 | 32 | 2048},
                 {1, 2},
                 {2 | 4, 32},
                 {32 | 2048, 1 | 4},
                 {1 | 2 | 4 | 32 | 2048, 0},
                 // Bits the dialog has no box for are dropped.
                 {16 | 1, 2048}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        CurrentFilterAttributesLV2 = c.Stored;
        // Starts at -1, which no set of boxes can produce. If the dialog never opened, the case
        // with Stored 0 would otherwise pass.
        int32_t shown = -1;
        AnswerOk(w, [&](TfrmFilterSettings &dlg) {
            const std::pair<QCheckBox *, int32_t> boxes[] = {{dlg.chkReadOnly, 1},
                                                             {dlg.chkHidden, 2},
                                                             {dlg.chkSystem, 4},
                                                             {dlg.chkArchive, 32},
                                                             {dlg.chkCompressed, 2048}};
            shown = 0;
            // Each box is read before it is set, so one pass collects the old bits and enters the
            // new ones. With Stored 2 | 4 and Picked 32, `shown` becomes 6 and only the archive
            // box ends up checked.
            for (const auto &[box, bit] : boxes) {
                shown |= box->isChecked() ? bit : 0;
                box->setChecked((c.Picked & bit) != 0);
            }
            dlg.chkAttrs->setChecked(true);
        });
        w.Act(QStringLiteral("actFilterSetting"))->trigger();
        // Bit 16 has no box, so it is masked out of the expectation: Stored 16 | 1 is 17 and must
        // show as 1. The other cases do not contain the bit and are unaffected.
        EXPECT_EQ(shown, c.Stored & ~16);
        EXPECT_EQ(CurrentFilterAttributesLV2, c.Picked);
        // Holds for Picked 0 as well: the flag follows the criterion box, not whether any
        // attribute is chosen.
        EXPECT_TRUE(ApplyFilterAttributesLV2);
        EXPECT_EQ(w.Frame22->Controler()->FilterAttrs().CurFilterAttributes, c.Picked);
    }
}

TEST_F(FilterHandling, TheMaskHistoryGrowsOnlyWithTheNameBoxCheckedWhichKeepsItsState)
{
    TfrmMainGui &w = Opened(W, W);
    Enter(w, w.Frame21);

    AnswerOk(w, [](TfrmFilterSettings &dlg) {
        dlg.chkFileName->setChecked(false);
        dlg.edFilterName->setEditText(QStringLiteral(" *.unticked "));
    });
    w.Act(QStringLiteral("actFilterSetting"))->trigger();
    EXPECT_EQ(CurrentFilterNameLV1, QStringLiteral("*.unticked")) << "the mask is stored all the same";
    EXPECT_FALSE(ApplyfilterFNLV1);
    EXPECT_FALSE(History(QStringLiteral("*.unticked")));

    AnswerOk(w, [](TfrmFilterSettings &dlg) {
        dlg.chkFileName->setChecked(true);
        dlg.edFilterName->setEditText(QStringLiteral(" *.ticked "));
    });
    w.Act(QStringLiteral("actFilterSetting"))->trigger();
    EXPECT_EQ(CurrentFilterNameLV1, QStringLiteral("*.ticked"));
    EXPECT_TRUE(ApplyfilterFNLV1);
    EXPECT_TRUE(History(QStringLiteral("*.ticked")));

    // The criterion boxes are not filled from the settings: they show what
    // the user left, here on the other pane too.
    ApplyfilterFNLV2 = false;
    // The right pane's flag is false while the box was last left checked on the left pane. A box
    // filled from the settings would therefore appear unchecked, which tells the two behaviours
    // apart.
    Enter(w, w.Frame22);
    bool nameBox = false;
    // Set directly because AnswerOk always accepts, and this round needs Cancel.
    w.OnFilterDialogForTests = [&](TfrmFilterSettings &dlg) {
        nameBox = dlg.chkFileName->isChecked();
        return int(QDialog::Rejected);
    };
    const QString rightMask = CurrentFilterNameLV2;
    w.Act(QStringLiteral("actFilterSetting"))->trigger();
    EXPECT_TRUE(nameBox);
    EXPECT_EQ(CurrentFilterNameLV2, rightMask) << "Cancel stores nothing";
    EXPECT_FALSE(ApplyfilterFNLV2);
}

TEST_F(FilterHandling, ListUsageFiltersTheListingSelectionUsagesOnlyTheSelection)
{
    const QString dir = MakeFolder(QStringLiteral("items"), 0);
    for (const char *name : {"x.txt", "y.doc", "z.txt"})
        ASSERT_TRUE(testsupport::WriteFile(dir + QLatin1Char('/') + QLatin1String(name), "x"));
    TfrmMainGui &w = Opened(dir, W);
    Enter(w, w.Frame21);
    TFrmLVControler *c = w.Frame21->Controler();
    // The row count is taken from the pane instead of being written as 3, so any further row in
    // the listing does not matter.
    const int listed = c->Count();
    // Only the pointer is captured, which is enough because the masks passed in are string
    // literals and outlive the hook.
    const auto mask = [&w](const char *m) {
        AnswerOk(w, [m](TfrmFilterSettings &dlg) {
            dlg.chkFileName->setChecked(true);
            dlg.edFilterName->setEditText(QLatin1String(m));
        });
    };

    mask("*.txt");
    w.Act(QStringLiteral("actFilterSelection"))->trigger();
    EXPECT_EQ(c->Count(), listed) << "selecting hides nothing";
    EXPECT_FALSE(c->FilterAttrs().bFilterOnFN);
    EXPECT_EQ(c->SelectionAttrs().CurFilterFN, QStringLiteral("*.txt"));
    EXPECT_TRUE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("x.txt"))));
    EXPECT_TRUE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("z.txt"))));
    EXPECT_FALSE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("y.doc"))));

    // Builds on the selection just made: of x.txt and z.txt, "x.*" takes away the first and must
    // leave the second.
    mask("x.*");
    w.Act(QStringLiteral("actFilterDeselection"))->trigger();
    EXPECT_EQ(c->Count(), listed);
    EXPECT_FALSE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("x.txt"))));
    EXPECT_TRUE(c->ItemSelected(IndexOf(w.Frame21, QStringLiteral("z.txt"))));

    mask("*.doc");
    w.Act(QStringLiteral("actFilterSetting"))->trigger();
    // IndexOf gives -1 for a name that is not listed, so x.txt is now hidden and not merely
    // unselected.
    EXPECT_EQ(IndexOf(w.Frame21, QStringLiteral("x.txt")), -1);
    EXPECT_GE(IndexOf(w.Frame21, QStringLiteral("y.doc")), 0);
    EXPECT_EQ(c->FilterAttrs().CurFilterFN, QStringLiteral("*.doc"));
    EXPECT_EQ(c->SelectionAttrs().CurFilterFN, QStringLiteral("x.*")) << "the selection filter stays";
}

TEST_F(FilterHandling, ASearchPagesPaneWorksWithTheSecondSet)
{
    TfrmMainGui &w = Opened(W, W);
    CreateSearchActions(w);
    Enter(w, w.Frame21);
    w.Act(QStringLiteral("ActSearchForShellItem"))->trigger();
    TFrame2 *searchPane = w.PCLeft->currentWidget()->findChild<TFrame2 *>();
    ASSERT_NE(searchPane, nullptr);
    // Guards the rest of the test: were the ordinary left pane still on the current tab, the
    // checks below would be about the wrong pane.
    ASSERT_NE(searchPane, w.Frame21);
    Enter(w, searchPane);
    CurrentFilterNameLV1 = QStringLiteral("*.one");
    CurrentFilterNameLV2 = QStringLiteral("*.two");

    QString shown;
    AnswerOk(w, [&](TfrmFilterSettings &dlg) {
        shown = dlg.edFilterName->currentText();
        dlg.chkFileName->setChecked(true);
        dlg.edFilterName->setEditText(QStringLiteral("*.found"));
    });
    w.Act(QStringLiteral("actFilterSelection"))->trigger();
    // The search page sits among the left side's tabs, yet the second set must appear. Choosing
    // the set by side would show "*.one".
    EXPECT_EQ(shown, QStringLiteral("*.two"));
    EXPECT_EQ(CurrentFilterNameLV2, QStringLiteral("*.found"));
    EXPECT_EQ(CurrentFilterNameLV1, QStringLiteral("*.one"));
    EXPECT_EQ(searchPane->Controler()->SelectionAttrs().CurFilterFN, QStringLiteral("*.found"));

    // The listing filter is refused on a pane in search mode.
    bool opened = false;
    // The hook records that it was reached, and rejects so that a dialog opened by mistake would
    // not be answered with OK.
    w.OnFilterDialogForTests = [&](TfrmFilterSettings &) {
        opened = true;
        return int(QDialog::Rejected);
    };
    w.Act(QStringLiteral("actFilterSetting"))->trigger();
    EXPECT_FALSE(opened);
}

} // namespace
