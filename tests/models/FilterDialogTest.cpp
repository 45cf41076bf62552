// The filter dialog driven as a user would, without a modal loop: it is shown
// offscreen, its controls are set by object name and its buttons clicked.
// Messages go to the scripted message API. Then the record it builds is fed
// to a real panel controller over a real folder.
#include "../support/ControllerFakes.h"
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmFilter.h"
#include "models/frmLVControler.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLFileCategories.h"
#include "ui/TLLanguageController.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace testsupport;

namespace {

// FILETIME of a local date-time as `date` computes it, so that the time-zone
// rules are not only Qt's.
FILETIME ExpectedFileTime(const QString &localDateTime)
{
    // The text is read as local time under the zone in force for the child process, and "+%s"
    // prints it as seconds since 1970 UTC. A test that sets TZ therefore has to do so before
    // calling this.
    const TRunResult r = Run(QStringLiteral("date"), {QStringLiteral("-d"), localDateTime, QStringLiteral("+%s")});
    EXPECT_EQ(r.ExitCode, 0) << localDateTime.toStdString();
    // The trim drops the newline that date prints. Text that is no number would give 0, so the
    // exit code check above is what tells a failed run from the real second 0.
    const int64_t secs = QString::fromUtf8(r.StdOut).trimmed().toLongLong();
    // FILETIME counts 100 ns ticks from 1601, so the seconds are moved to that epoch first and
    // then multiplied by ten million. For "1970-01-01 01:00:00" in Paris, secs is 0 and the result
    // is the epoch offset alone, in ticks.
    return UInt64ToFileTime(uint64_t(secs + kFileTimeUnixEpochSeconds) * 10000000ULL);
}

// Joins the two halves of a FILETIME into one number, which EXPECT_EQ can compare and print.
uint64_t Ticks(const FILETIME &ft)
{
    return FileTimeToUInt64(ft);
}

// Gives a test a fresh English dialog and a message double that is already in place when the
// dialog is built. The dialog is never run modally: tests show it, work its controls and read back
// its state.
class FilterDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the dialog is constructed: the tests compare English captions, and a
        // language set by an earlier test in the same process would otherwise carry over.
        TLResetToEnglish();
        Dialog = std::make_unique<TfrmFilterSettings>();
    }
    void TearDown() override
    {
        // The pointer can be null here, since CriterionBoxesKeepThePreviousUse destroys the dialog
        // itself.
        if (Dialog)
            Dialog->hide();
    }

    // Finds a child by object name and by class, so a control of the wrong class counts as missing
    // too. EXPECT records the failure without ending the test, so null can come back; a caller
    // that goes on to use the pointer relies on the name being there.
    template <class T> T *Control(const char *name) const
    {
        T *c = Dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // One bound of a date range is spread over two controls, a date picker and a time picker; this
    // sets the pair together.
    void SetPickers(const char *dateName, const char *timeName, QDate d, QTime t) const
    {
        Control<QDateEdit>(dateName)->setDate(d);
        Control<QTimeEdit>(timeName)->setTime(t);
    }

    // Declared before Dialog so that it is built first and destroyed last; the dialog can thus
    // report messages to it during its whole life.
    TMessageApiDouble Msg;
    std::unique_ptr<TfrmFilterSettings> Dialog;
};

TEST_F(FilterDialogTest, ControlsCaptionsAndHintsAsDesigned)
{
    struct TCase
    {
        const char *Name;
        const char *Text;
        // An empty string demands that the control has no tooltip; it does not skip the check.
        const char *Hint;
    };
    // The "&" in a caption marks the shortcut letter and is part of the text property, so moving a
    // shortcut to another letter breaks the comparison as well.
    const TCase cases[] = {
        {"chkFileName", "&File name", "Check this box if you want to add a file name pattern to the filter rules"},
        {"chkModDate", "&Modification date",
         "Check this box if you want to add the modification date of the items to the filter rules"},
        {"chkCreatDate", "C&reation date",
         "Check this box if you want to add the creation date of the items to the filter rules"},
        {"chkLastAccDate", "&Last accessed date",
         "Check this box if you want to add the \"last accessed\" date of the items to the filter rules"},
        {"chkAttrs", "&Attributes",
         "Check this box if you want to add attribute properties of the items to the filter rules"},
        {"chkReadOnly", "R&ead only", ""},
        {"chkArchive", "Arch&ive", ""},
        {"chkHidden", "Hi&dden", ""},
        {"chkCompressed", "C&ompressed", ""},
        {"chkSystem", "&System", ""},
        {"btnClear", "Clear form", ""},
        {"btnOK", "&OK", "Apply the settings and close this dialog box"},
        {"btnCancel", "&Cancel", "Discard the settings and close this dialog box"},
        {"btnHelp", "&Help", ""},
        {"lblHint",
         "*, ?, [ and ] can be used for the filename mask pattern. Multiple masks have to be separated by "
         "semicolons \";\"",
         ""},
        {"lblMDFrom", "Between: ", ""},
        {"lblCDFrom", "Between: ", ""},
        {"lblADFrom", "Between: ", ""},
        {"lblMDTo", "And: ", ""},
        {"lblCDTo", "And: ", ""},
        {"lblADTo", "And: ", ""},
    };
    for (const TCase &c : cases) {
        // Looked up as plain QWidget because the table mixes check boxes, buttons and labels, and
        // findChild also accepts derived classes.
        QWidget *w = Control<QWidget>(c.Name);
        ASSERT_NE(w, nullptr);
        // The text is read through the property system: QCheckBox, QPushButton and QLabel each
        // have a "text" property but share no base class method for it.
        EXPECT_EQ(w->property("text").toString(), QString::fromUtf8(c.Text)) << c.Name;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.Hint)) << c.Name;
    }
    EXPECT_EQ(Control<QWidget>("edFilterName")->toolTip(),
              QStringLiteral("To filter the results, enter a file mask and press ENTER.\r\nOr select an existing "
                             "mask from the dropdown list.\r\nMasks support the wildcards * and ?\r\nMultiple masks "
                             "can be defined by separating them with ';'"));
    // Looks at the real class of the object carrying that name, which must be the mask combo box
    // and not merely some editable field.
    EXPECT_NE(qobject_cast<TMaskComboBox *>(Control<QWidget>("edFilterName")), nullptr);
    // The class is part of the lookup, so a time picker under one of these date names would fail,
    // and the other way round in the next loop.
    for (const char *name : {"DTPModDateFrom", "DTPModDateTo", "DTPCreatDateFrom", "DTPCreatDateTo",
                             "DTPLastAccDateFrom", "DTPLastAccDateTo"})
        EXPECT_NE(Control<QDateEdit>(name), nullptr);
    for (const char *name : {"DTPModTimeFrom", "DTPModTimeTo", "DTPCreatTimeFrom", "DTPCreatTimeTo",
                             "DTPLastAccTimeFrom", "DTPLastAccTimeTo"})
        EXPECT_NE(Control<QTimeEdit>(name), nullptr);

    // As created: only the name criterion on, the four grids disabled, the
    // criterion boxes bold, no help.
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Filter Settings"));
    EXPECT_TRUE(Dialog->chkFileName->isChecked());
    EXPECT_TRUE(Dialog->edFilterName->isEnabled());
    for (const char *grid : {"GridModDate", "GridCreatDate", "GridAccDate", "GridAttrib"})
        EXPECT_FALSE(Control<QWidget>(grid)->isEnabled()) << grid;
    // Bold type sets the five criterion boxes apart from the attribute boxes below them, for which
    // chkReadOnly stands in as the counter-check.
    for (QCheckBox *box :
         {Dialog->chkFileName, Dialog->chkModDate, Dialog->chkCreatDate, Dialog->chkLastAccDate, Dialog->chkAttrs})
        EXPECT_TRUE(box->font().bold()) << box->objectName().toStdString();
    EXPECT_FALSE(Dialog->chkReadOnly->font().bold());
    EXPECT_TRUE(Dialog->btnOK->isDefault());
    // The window must be shown before visibility is tested: isVisible() is false for every child
    // of a hidden window, so the check on the help button would pass without proving anything.
    Dialog->show();
    EXPECT_FALSE(Dialog->btnHelp->isVisible());

    // Each criterion box carries its controls with it.
    Dialog->chkModDate->click();
    // A control inside a disabled grid reports itself disabled, so this picker shows that the
    // whole modification date grid was switched on, while the creation date picker shows that its
    // neighbour was left alone.
    EXPECT_TRUE(Dialog->DTPModTimeTo->isEnabled());
    EXPECT_FALSE(Dialog->DTPCreatDateFrom->isEnabled());
    Dialog->chkAttrs->click();
    EXPECT_TRUE(Dialog->chkCompressed->isEnabled());
    // Flags no file here has are not offered.
    EXPECT_FALSE(Dialog->chkArchive->isVisible());
    EXPECT_FALSE(Dialog->chkSystem->isVisible());
    EXPECT_TRUE(Dialog->chkReadOnly->isVisible());
    EXPECT_TRUE(Dialog->chkHidden->isVisible());
    // The box starts checked, so this click turns the name criterion off, and both the mask field
    // and its hint label must follow.
    Dialog->chkFileName->click();
    EXPECT_FALSE(Dialog->edFilterName->isEnabled());
    EXPECT_FALSE(Dialog->lblHint->isEnabled());
}

TEST_F(FilterDialogTest, CaptionNamesTheUse)
{
    // The first use comes again at the end, to show that the caption also changes back after a
    // selection use and is not set just once.
    const std::pair<TFilterUsage, const char *> cases[] = {{fuFilterList, "Filter settings"},
                                                           {fuSelect, "Selection settings"},
                                                           {fuDeselect, "Deselection settings"},
                                                           {fuFilterList, "Filter settings"}};
    for (const auto &[usage, caption] : cases) {
        // The use is set while the dialog is hidden and the caption is read after show(), which is
        // the order the main window's use of a kept instance needs too; hiding at the end makes
        // the next pass a new showing.
        Dialog->FilterUsage = usage;
        Dialog->show();
        EXPECT_EQ(Dialog->windowTitle(), QString::fromUtf8(caption)) << int(usage);
        Dialog->hide();
    }
    // Pins the numeric values: a new use inserted before or between these three would shift them
    // and fail here.
    EXPECT_EQ(int(fuFilterList), 0);
    EXPECT_EQ(int(fuSelect), 1);
    EXPECT_EQ(int(fuDeselect), 2);
}

TEST_F(FilterDialogTest, LanguageChangeKeepsTheUseCaption)
{
    // Holds a small language file of the test's own, so the expected German texts do not depend on
    // installed translations.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(WriteFile(tmp.filePath(QStringLiteral("Deutsch.lng")),
                          "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                          "TLCommMaskHint=Maske eingeben\nTLFilterSelect=Auswahl\nfrmFilterCaption=Filter\n"
                          "frmFilterChkFileName=&Dateiname\n"));
    // Restores English even when an ASSERT leaves the test early, since the language manager is
    // shared by the whole process. Being declared after tmp, it is destroyed first, while the
    // language folder still exists.
    struct TBackToEnglish
    {
        ~TBackToEnglish() { TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, QString()); }
    } backToEnglish;
    // The selection use is chosen on purpose: the language file also has frmFilterCaption=Filter,
    // so a title of "Filter" instead of "Auswahl" would mean that translating the form had
    // overwritten the caption of the use.
    Dialog->FilterUsage = fuSelect;
    Dialog->show();
    // The id must match LanguageID in the file. The dialog is already open, so its texts have to
    // change in place, without being shown again.
    ASSERT_TRUE(TTLLanguageManager::Instance().SetLanguage(1031, tmp.path()));
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Auswahl"));
    EXPECT_EQ(Dialog->edFilterName->toolTip(), QStringLiteral("Maske eingeben"));
    EXPECT_EQ(Dialog->chkFileName->text(), QStringLiteral("&Dateiname"));
    // Switches back while the dialog is still open, to check the way from a translated text to the
    // built-in English one; the guard's later call covers early exits.
    TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, QString());
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Selection settings"));
    EXPECT_EQ(Dialog->chkFileName->text(), QStringLiteral("&File name"));
}

TEST_F(FilterDialogTest, ClearLeavesOnlyTheNameMaskEverything)
{
    // Puts every checked control into the opposite of its cleared state first, so that each
    // expectation after the click proves a change and not a default.
    Dialog->chkModDate->setChecked(true);
    Dialog->chkCreatDate->setChecked(true);
    Dialog->chkLastAccDate->setChecked(true);
    Dialog->chkAttrs->setChecked(true);
    Dialog->chkFileName->setChecked(false);
    Dialog->chkReadOnly->setChecked(true);
    Dialog->edFilterName->setEditText(QStringLiteral("*.txt"));
    Dialog->show();

    Control<QPushButton>("btnClear")->click();
    EXPECT_TRUE(Dialog->isVisible()); // clearing does not close
    EXPECT_TRUE(Dialog->chkFileName->isChecked());
    EXPECT_EQ(Dialog->edFilterName->currentText(), QStringLiteral("*.*"));
    EXPECT_TRUE(Dialog->edFilterName->isEnabled());
    for (QCheckBox *box : {Dialog->chkModDate, Dialog->chkCreatDate, Dialog->chkLastAccDate, Dialog->chkAttrs})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // The grids must follow their boxes when code unchecks them, not just when the user clicks.
    for (QWidget *grid : {Dialog->GridModDate, Dialog->GridCreatDate, Dialog->GridAccDate, Dialog->GridAttrib})
        EXPECT_FALSE(grid->isEnabled()) << grid->objectName().toStdString();

    // The cleared state must reach the record as well: a name filter on "*.*" and no date or
    // attribute criterion.
    const TFilterAttributes r = Dialog->BuiltFilterAttributes();
    EXPECT_TRUE(r.bFilterOnFN);
    EXPECT_EQ(r.CurFilterFN, QStringLiteral("*.*"));
    EXPECT_FALSE(r.bFilterOnModDate || r.bFilterOnCreatDate || r.bFilterOnLastAccDate || r.bFilterOnAttr);
}

TEST_F(FilterDialogTest, OKRefusesAnInvalidMaskAndStaysOpen)
{
    struct TCase
    {
        const char *Mask;
        bool NameOn;
        bool Accepted;
    };
    // The pair "a]b" and "[a;b]" shows the order of the rules. The second is cut at ";" into "[a"
    // and "b]"; "b]" alone would pass like "a]b", but "[a" is an unclosed set, and one faulty part
    // refuses the whole text.
    const TCase cases[] = {
        {"[ab]*", true, true},     {"*.t?t; *.doc", true, true}, {"[!0-9]*.log", true, true},
        {"a]b", true, true},                               // a lone "]" is an ordinary character
        {"", true, true},                                  // no mask at all is still no faulty one
        {"[ab", true, false},                              // unclosed set
        {"*.txt;x[", true, false}, {"[a;b]", true, false}, // the filter splits at ";" before it matches
        {"[]x", true, false},                              // an empty set matches nothing
        {"[!]", true, false},      {"[ab", false, true},   // the name criterion off: the text is not used
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Mask);
        // One message double serves all cases, so the calls of the case before are dropped;
        // otherwise the count of exactly one message below would not hold.
        Msg.ClearCalls();
        Dialog->chkFileName->setChecked(c.NameOn);
        Dialog->edFilterName->setEditText(QString::fromUtf8(c.Mask));
        // show() does not reset the result as exec() does. Without this, the Accepted of an
        // earlier case would still stand when a later mask is refused, and the check that the
        // result is not Accepted would fail.
        Dialog->setResult(0);
        Dialog->show();
        Dialog->btnOK->click();
        if (c.Accepted) {
            EXPECT_TRUE(Msg.Calls().isEmpty());
            EXPECT_FALSE(Dialog->isVisible());
            EXPECT_EQ(Dialog->result(), int(QDialog::Accepted));
        } else {
            const QList<TMessageApiCall> calls = Msg.Calls();
            EXPECT_EQ(calls.size(), 1);
            // When no message came, an empty call stands in for the missing one. The test then
            // reports plain mismatches and goes on to the next mask, where front() on an empty
            // list would be undefined behaviour.
            const TMessageApiCall call = calls.isEmpty() ? TMessageApiCall() : calls.front();
            EXPECT_EQ(call.Routine, QStringLiteral("MessageBoxWithTitle"));
            EXPECT_EQ(call.Title, QStringLiteral("Invalid mask"));
            EXPECT_EQ(call.Text, QStringLiteral("The mask pattern is not a valid one, please verify and correct it."));
            EXPECT_EQ(call.Buttons, CommonButtons({tcbOk}));
            EXPECT_EQ(call.Icon, tiError);
            EXPECT_TRUE(Dialog->isVisible());
            EXPECT_NE(Dialog->result(), int(QDialog::Accepted));
            EXPECT_EQ(Dialog->edFilterName->currentText(), QString::fromUtf8(c.Mask)); // left for correcting
        }
        // A refused mask leaves the dialog open, so it is closed here to let the next case start
        // from a hidden one.
        Dialog->hide();
    }
}

TEST_F(FilterDialogTest, CriterionBoxesKeepThePreviousUse)
{
    // The process-wide instance, as the main window keeps it.
    frmFilterSettings = Dialog.get();

    // The two records differ in mask, attributes and start date, so a value left over from the
    // first use would show up in the second.
    TFilterAttributes leftPanel;
    leftPanel.CurFilterFN = QStringLiteral("*.txt");
    // Bits 0x1 and 0x20 belong to the read-only and archive boxes; the other panel's 0x2 and 0x800
    // belong to hidden and compressed. The sets do not overlap, so all four boxes must change
    // between the uses.
    leftPanel.CurFilterAttributes = 0x1 | 0x20;
    leftPanel.CurFilterModDateFrom = ExpectedFileTime(QStringLiteral("2023-01-02 03:04:05"));
    leftPanel.bFilterOnFN = true;
    TFilterAttributes rightPanel;
    rightPanel.CurFilterFN = QStringLiteral("[ab]*");
    rightPanel.CurFilterAttributes = 0x2 | 0x800;
    rightPanel.CurFilterModDateFrom = ExpectedFileTime(QStringLiteral("2024-06-07 08:09:10"));
    // Every flag of the record on: the dialog must not take them over.
    rightPanel.bFilterOnFN = rightPanel.bFilterOnModDate = rightPanel.bFilterOnCreatDate =
        rightPanel.bFilterOnLastAccDate = rightPanel.bFilterOnAttr = rightPanel.bFilterOnFNIncFolder = true;

    // First use, for the left panel: the user switches to date and attributes.
    frmFilterSettings->FilterUsage = fuSelect;
    // Loads the values before the dialog is shown; which criteria are on stays with the check
    // boxes.
    frmFilterSettings->SetFilterAttributes(leftPanel);
    frmFilterSettings->show();
    // From the initial state, with only the name criterion on, the three clicks give name off,
    // modification date on and attributes on. That is the state the second use has to find again.
    frmFilterSettings->chkFileName->click();
    frmFilterSettings->chkModDate->click();
    frmFilterSettings->chkAttrs->click();
    frmFilterSettings->btnOK->click();
    ASSERT_FALSE(frmFilterSettings->isVisible());

    // Second use, for the right panel: its values, the boxes as left.
    frmFilterSettings->FilterUsage = fuFilterList;
    frmFilterSettings->SetFilterAttributes(rightPanel);
    frmFilterSettings->show();
    // The record just loaded has every flag set, so an unchecked name box can only come from the
    // click in the first use.
    EXPECT_FALSE(frmFilterSettings->chkFileName->isChecked());
    EXPECT_TRUE(frmFilterSettings->chkModDate->isChecked());
    EXPECT_FALSE(frmFilterSettings->chkCreatDate->isChecked());
    EXPECT_FALSE(frmFilterSettings->chkLastAccDate->isChecked());
    EXPECT_TRUE(frmFilterSettings->chkAttrs->isChecked());
    EXPECT_TRUE(frmFilterSettings->GridModDate->isEnabled());
    EXPECT_FALSE(frmFilterSettings->edFilterName->isEnabled());
    // The mask is loaded although its field is disabled, so it is there when the user turns the
    // criterion back on.
    EXPECT_EQ(frmFilterSettings->edFilterName->currentText(), QStringLiteral("[ab]*"));
    // The stored FILETIME is converted to local time and split over the two pickers.
    EXPECT_EQ(frmFilterSettings->DTPModDateFrom->date(), QDate(2024, 6, 7));
    EXPECT_EQ(frmFilterSettings->DTPModTimeFrom->time(), QTime(8, 9, 10));
    EXPECT_FALSE(frmFilterSettings->chkReadOnly->isChecked());
    EXPECT_FALSE(frmFilterSettings->chkArchive->isChecked());
    EXPECT_TRUE(frmFilterSettings->chkHidden->isChecked());
    EXPECT_TRUE(frmFilterSettings->chkCompressed->isChecked());
    EXPECT_FALSE(frmFilterSettings->chkSystem->isChecked());
    // The property gives back what was written, whatever the controls show.
    EXPECT_TRUE(frmFilterSettings->FilterAttributes().bFilterOnCreatDate);
    EXPECT_TRUE(frmFilterSettings->FilterAttributes().bFilterOnFNIncFolder);

    // The flags of the built record come from the boxes, not from the loaded record: creation date
    // was true there and is false here. bFilterOnFNIncFolder has no box in this dialog and comes
    // out false, although the loaded record had it set.
    const TFilterAttributes built = frmFilterSettings->BuiltFilterAttributes();
    EXPECT_FALSE(built.bFilterOnFN);
    EXPECT_TRUE(built.bFilterOnModDate);
    EXPECT_FALSE(built.bFilterOnCreatDate);
    EXPECT_TRUE(built.bFilterOnAttr);
    EXPECT_FALSE(built.bFilterOnFNIncFolder);

    // Destroys the dialog while the global still points to it; TearDown copes with the empty
    // pointer.
    Dialog.reset();
    EXPECT_EQ(frmFilterSettings, nullptr); // the global never dangles
}

// Sets all controls from a table, builds the record and compares its six bounds with what `date`
// computes, then loads that record into a second dialog and builds again to check the way back.
TEST_F(FilterDialogTest, BuiltRecordFromControlStates)
{
    // A zone with summer time, so both offsets of the year show up.
    TScopedEnv tz("TZ", "Europe/Paris");

    // Criteria: N name, M modification, C creation, L last access, A attributes.
    // Attribute boxes: r read-only, a archive, h hidden, c compressed, s system.
    // Bounds, local time: modification from/to, creation from/to, last access from/to.
    struct TCase
    {
        const char *Label;
        const char *Mask;
        const char *Criteria;
        const char *AttrBoxes;
        // The position links three tables: entry i is typed into pickers[i] and compared with
        // bounds[i], so their order must stay the same.
        std::array<const char *, 6> Bounds;
        const char *ExpectedMask;
        int32_t ExpectedAttrs;
    };
    // A filler for bounds a case does not care about. They are compared all the same, because the
    // record carries all six bounds even when their criteria are off.
    const char *d = "2024-01-01 00:00:00";
    // Paris is one hour ahead of UTC in winter and two in summer, so 2024-01-15 09:30 is 08:30 UTC
    // and 2024-07-15 18:45:59 is 16:45:59 UTC. On 2024-03-31, 01:59:59 and 03:00:00 are one second
    // apart, as the hour between does not exist; on 2024-10-27, 01:00 to 04:00 lasts four hours.
    // The bounds avoid the missing and the repeated hour, where a local time has no single
    // meaning. The last one, 2038-01-19 04:14:08, is 2147483648 Unix seconds, one more than a
    // signed 32-bit number holds.
    const TCase cases[] = {
        {"all off", "*.*", "", "", {d, d, d, d, d, d}, "*.*", 0},
        {"name trimmed, winter and summer bounds",
         "  *.txt;[ab]*  ",
         "NM",
         "",
         {"2024-01-15 09:30:00", "2024-07-15 18:45:59", "2021-03-04 05:06:07", "2021-03-04 05:06:08",
          "1999-12-31 23:59:59", "2000-01-01 00:00:00"},
         "*.txt;[ab]*",
         0},
        {"one day between two times", "x", "C", "", {d, d, "2023-05-10 08:00:00", "2023-05-10 17:30:00", d, d}, "x", 0},
        {"lower after upper, taken as is",
         "",
         "L",
         "",
         {d, d, d, d, "2025-06-01 12:00:00", "2024-06-01 12:00:00"},
         "",
         0},
        {"attribute bits", "*", "A", "rahcs", {d, d, d, d, d, d}, "*", 0x1 | 0x20 | 0x2 | 0x800 | 0x4},
        {"read-only and hidden", "*", "A", "rh", {d, d, d, d, d, d}, "*", 0x1 | 0x2},
        {"everything on, around the clock changes",
         "*.log",
         "NMCLA",
         "as",
         {"2024-03-31 01:59:59", "2024-03-31 03:00:00", "2024-10-27 01:00:00", "2024-10-27 04:00:00",
          "1970-01-01 01:00:00", "2038-01-19 04:14:08"},
         "*.log",
         0x20 | 0x4},
    };
    const char *pickers[6][2] = {
        {"DTPModDateFrom", "DTPModTimeFrom"},         {"DTPModDateTo", "DTPModTimeTo"},
        {"DTPCreatDateFrom", "DTPCreatTimeFrom"},     {"DTPCreatDateTo", "DTPCreatTimeTo"},
        {"DTPLastAccDateFrom", "DTPLastAccTimeFrom"}, {"DTPLastAccDateTo", "DTPLastAccTimeTo"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        const QString criteria = QString::fromUtf8(c.Criteria);
        const QString attrBoxes = QString::fromUtf8(c.AttrBoxes);
        // Typed in with its outer blanks; ExpectedMask holds the trimmed form the record must
        // carry.
        Dialog->edFilterName->setEditText(QString::fromUtf8(c.Mask));
        Dialog->chkFileName->setChecked(criteria.contains(u'N'));
        Dialog->chkModDate->setChecked(criteria.contains(u'M'));
        Dialog->chkCreatDate->setChecked(criteria.contains(u'C'));
        Dialog->chkLastAccDate->setChecked(criteria.contains(u'L'));
        Dialog->chkAttrs->setChecked(criteria.contains(u'A'));
        // The same dialog serves all cases, so every box is set each time, to off as well as on,
        // and nothing is left from the case before.
        Dialog->chkReadOnly->setChecked(attrBoxes.contains(u'r'));
        Dialog->chkArchive->setChecked(attrBoxes.contains(u'a'));
        Dialog->chkHidden->setChecked(attrBoxes.contains(u'h'));
        Dialog->chkCompressed->setChecked(attrBoxes.contains(u'c'));
        Dialog->chkSystem->setChecked(attrBoxes.contains(u's'));
        for (int i = 0; i < 6; ++i) {
            // Used just to parse the text. Its date and time go to the pickers unchanged, so the
            // conversion to UTC under test is the dialog's own.
            const QDateTime local =
                QDateTime::fromString(QString::fromUtf8(c.Bounds[size_t(i)]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            ASSERT_TRUE(local.isValid());
            SetPickers(pickers[i][0], pickers[i][1], local.date(), local.time());
        }

        const TFilterAttributes r = Dialog->BuiltFilterAttributes();
        EXPECT_EQ(r.CurFilterFN, QString::fromUtf8(c.ExpectedMask));
        EXPECT_EQ(r.bFilterOnFN, criteria.contains(u'N'));
        EXPECT_EQ(r.bFilterOnModDate, criteria.contains(u'M'));
        EXPECT_EQ(r.bFilterOnCreatDate, criteria.contains(u'C'));
        EXPECT_EQ(r.bFilterOnLastAccDate, criteria.contains(u'L'));
        EXPECT_EQ(r.bFilterOnAttr, criteria.contains(u'A'));
        EXPECT_FALSE(r.bFilterOnFNIncFolder);
        EXPECT_EQ(r.CurFilterAttributes, c.ExpectedAttrs);
        // Points into r in the order of TCase::Bounds, so r must stay alive as long as the array
        // is used.
        const FILETIME *bounds[6] = {&r.CurFilterModDateFrom, &r.CurFilterModDateTo,       &r.CurFilterCreatDateFrom,
                                     &r.CurFilterCreatDateTo, &r.CurFilterLastAccDateFrom, &r.CurFilterLastAccDateTo};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Ticks(*bounds[i]), Ticks(ExpectedFileTime(QString::fromUtf8(c.Bounds[size_t(i)])))) << i;

        // Loading the record back shows the same values in the pickers and boxes.
        TfrmFilterSettings other;
        // A fresh dialog holds no earlier values, so whatever it builds must come from r, by way
        // of UTC to local time and back. The criterion flags are not compared, since loading a
        // record leaves the boxes alone.
        other.SetFilterAttributes(r);
        const TFilterAttributes again = other.BuiltFilterAttributes();
        const FILETIME *againBounds[6] = {&again.CurFilterModDateFrom,     &again.CurFilterModDateTo,
                                          &again.CurFilterCreatDateFrom,   &again.CurFilterCreatDateTo,
                                          &again.CurFilterLastAccDateFrom, &again.CurFilterLastAccDateTo};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Ticks(*againBounds[i]), Ticks(*bounds[i])) << i;
        EXPECT_EQ(again.CurFilterAttributes, r.CurFilterAttributes);
        EXPECT_EQ(again.CurFilterFN, r.CurFilterFN);
    }
}

// The record the dialog builds drives the controller's display filter and
// its selection and deselection by filter, set syntax included.
class FilterDialogOnControllerTest : public FilterDialogTest
{
protected:
    // The base SetUp comes first because MaskRecord needs the dialog, and the folder is filled
    // before the controller is pointed at it.
    void SetUp() override
    {
        FilterDialogTest::SetUp();
        InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        ASSERT_TRUE(NativeCreateDir(Root + QStringLiteral("/alpha")));
        ASSERT_TRUE(NativeCreateDir(Root + QStringLiteral("/zeta")));
        // The names are picked to tell right from wrong for "[ab]*": "Banana.doc" needs case to be
        // ignored, "bx" has no extension, and "[ab].txt" would match only if the brackets were
        // taken literally. The folder "alpha" fits the mask too and shows whether folders are left
        // out of a selection.
        for (const char *name : {"apple.txt", "Banana.doc", "cherry.txt", "bx", "[ab].txt"})
            ASSERT_TRUE(WriteFile(Root + u'/' + QString::fromUtf8(name), "x"));
        Ctl = std::make_unique<TFrmLVControler>(&Lv, &Window);
        ASSERT_TRUE(Ctl->SetPath(Root, false));
    }
    void TearDown() override
    {
        // The order matters: the controller goes first, so it is no longer there when the messages
        // for Window are flushed, and Window itself, a member, still exists at that point.
        Ctl.reset();
        GlobalThreadManager()->FlushMessageCache(&Window, 0);
        FilterDialogTest::TearDown();
    }

    // What a user sets in the dialog before OK: a mask alone.
    TFilterAttributes MaskRecord(const QString &mask)
    {
        // Clearing first makes the name mask the sole criterion, whatever an earlier call left in
        // the controls. The mask passed in must be a valid one, or OK keeps the dialog open.
        Dialog->btnClearClick();
        Dialog->edFilterName->setEditText(mask);
        Dialog->show();
        Dialog->btnOK->click();
        EXPECT_EQ(Dialog->result(), int(QDialog::Accepted));
        // Read after the dialog has closed: the controls keep their state while hidden.
        return Dialog->BuiltFilterAttributes();
    }
    QStringList Names(bool selectedOnly) const
    {
        QStringList out;
        TBaseFrmLVModel *m = Ctl->ModelInUse();
        for (int i = 0; i < m->Count(); ++i) {
            PFSItem item = m->Items(i);
            // The entry for the parent folder is never listed; unselected entries are dropped when
            // only the selection is asked for.
            if (item->IsUpDir || (selectedOnly && !item->Selected))
                continue;
            out << item->FileData.cFileName;
        }
        // Makes the result independent of the model's order. The sort compares character codes, so
        // capitals come first, which is why "Banana.doc" stands before "alpha" in the expected
        // lists.
        out.sort();
        return out;
    }

    // The members are destroyed in reverse order, so the controller, declared last, goes before
    // the fakes, the list and the window it was given.
    TScopedControllerFakes Fakes;
    TFakeLVSyncsManager Lv;
    QObject Window;
    QTemporaryDir FTmp;
    QString Root;
    std::unique_ptr<TFrmLVControler> Ctl;
};

TEST_F(FilterDialogOnControllerTest, RecordDrivesDisplayAndSelectionFilters)
{
    const TFilterAttributes sets = MaskRecord(QStringLiteral("[ab]*"));

    // Selection: files only, sets honoured, case ignored.
    Ctl->SetSelectionAttrs(sets);
    Ctl->SelectByFilter();
    EXPECT_EQ(Names(true),
              (QStringList{QStringLiteral("Banana.doc"), QStringLiteral("apple.txt"), QStringLiteral("bx")}));

    // Deselection by another mask leaves the rest of the selection.
    Ctl->SetSelectionAttrs(MaskRecord(QStringLiteral("*.txt")));
    // "*.txt" also fits "cherry.txt" and "[ab].txt", but those were not selected, so "apple.txt"
    // is the one name that drops out.
    Ctl->DeSelectByFilter();
    EXPECT_EQ(Names(true), (QStringList{QStringLiteral("Banana.doc"), QStringLiteral("bx")}));

    // Display filter: the folders stay, the files are those of the mask.
    Ctl->SetFilterAttrs(MaskRecord(QStringLiteral("[ab]*; c*")));
    // The listing is read again so that the new filter takes effect. The blank after ";" must not
    // count, or "cherry.txt" would be missing; "zeta" fits neither mask and stays because it is a
    // folder, while "[ab].txt" is filtered out.
    Ctl->ReReadSource();
    EXPECT_EQ(Names(false),
              (QStringList{QStringLiteral("Banana.doc"), QStringLiteral("alpha"), QStringLiteral("apple.txt"),
                           QStringLiteral("bx"), QStringLiteral("cherry.txt"), QStringLiteral("zeta")}));
}

} // namespace
