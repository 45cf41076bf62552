// The filter commands of the main window: the one filter dialog of the
// process, filled from the active pane's stored filter, and what its OK does
// to that pane's listing or selection.
#include "app/frmMain.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmFilter.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLFileCategories.h"
#include "settings/TLSettingsPanes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

using namespace TrovelanderSetting;

namespace {

// One pane's stored filter: the left pane keeps its own, every other pane
// (the right one, a search page's) shares the second set.
struct TPaneFilterSettings
{
    // The members refer to the settings variables themselves, so an assignment through this struct
    // changes the stored filter at once, even when the struct is const.
    QString &Name;
    QDateTime &ModFrom;
    QDateTime &ModTo;
    QDateTime &CreatFrom;
    QDateTime &CreatTo;
    QDateTime &AccFrom;
    QDateTime &AccTo;
    int32_t &Attributes;
    bool &OnName;
    bool &OnMod;
    bool &OnCreat;
    bool &OnAcc;
    bool &OnAttributes;
};

// The values are matched to the members by position alone. Many share a type, so two swapped
// entries would compile and quietly mix up, say, the creation and modification dates.
TPaneFilterSettings FilterSettingsOf(bool leftPane)
{
    if (leftPane)
        return {CurrentFilterNameLV1,        CurrentFilterModDateFromLV1,     CurrentFilterModDateToLV1,
                CurrentFilterCreatDateFromLV1, CurrentFilterCreatDateToLV1,   CurrentFilterLastAccDateFromLV1,
                CurrentFilterLastAccDateToLV1, CurrentFilterAttributesLV1,    ApplyfilterFNLV1,
                ApplyFilterModLV1,           ApplyFilterCreatLV1,             ApplyFilterLastAccLV1,
                ApplyFilterAttributesLV1};
    return {CurrentFilterNameLV2,          CurrentFilterModDateFromLV2,   CurrentFilterModDateToLV2,
            CurrentFilterCreatDateFromLV2, CurrentFilterCreatDateToLV2,   CurrentFilterLastAccDateFromLV2,
            CurrentFilterLastAccDateToLV2, CurrentFilterAttributesLV2,    ApplyfilterFNLV2,
            ApplyFilterModLV2,             ApplyFilterCreatLV2,           ApplyFilterLastAccLV2,
            ApplyFilterAttributesLV2};
}

// Turns the stored settings into the record that dialog and panes work with, converting each date
// to a file time. HandleFilterForm uses it twice: to fill the dialog, and after OK to build the
// filter it applies.
TFilterAttributes FilterRecordOf(const TPaneFilterSettings &s)
{
    TFilterAttributes r;
    r.CurFilterFN = s.Name;
    r.CurFilterModDateFrom = DateTimeToFileTime(s.ModFrom);
    r.CurFilterCreatDateFrom = DateTimeToFileTime(s.CreatFrom);
    r.CurFilterLastAccDateFrom = DateTimeToFileTime(s.AccFrom);
    r.CurFilterModDateTo = DateTimeToFileTime(s.ModTo);
    r.CurFilterCreatDateTo = DateTimeToFileTime(s.CreatTo);
    r.CurFilterLastAccDateTo = DateTimeToFileTime(s.AccTo);
    r.CurFilterAttributes = s.Attributes;
    r.bFilterOnFN = s.OnName;
    r.bFilterOnModDate = s.OnMod;
    r.bFilterOnCreatDate = s.OnCreat;
    r.bFilterOnLastAccDate = s.OnAcc;
    r.bFilterOnAttr = s.OnAttributes;
    // A name mask never hides folders.
    r.bFilterOnFNIncFolder = false;
    return r;
}

// Joins the two editors of one limit: a date of 5 March and a time of 14:30 give 5 March, 14:30.
QDateTime PickedDateTime(const QDateEdit *date, const QTimeEdit *time)
{
    return QDateTime(date->date(), time->time());
}

} // namespace

void TfrmMainGui::CreateFilterActions()
{
    // The first action stands for all three, which are created together.
    if (Act(QStringLiteral("actFilterSetting")))
        return;
    NewAction(
        QStringLiteral("actFilterSetting"), QStringLiteral("Filter settings"),
        [this] {
            // A pane showing search results gets no list filter, while the two selection commands
            // below have no such condition.
            if (FrmLVFocused && !FrmLVFocused->SearchMode())
                HandleFilterForm(fuFilterList);
        },
        QKeySequence(Qt::CTRL | Qt::Key_F12));
    NewAction(QStringLiteral("actFilterSelection"), QStringLiteral("Filter selection"),
              [this] { HandleFilterForm(fuSelect); });
    NewAction(QStringLiteral("actFilterDeselection"), QStringLiteral("Filter deselection"),
              [this] { HandleFilterForm(fuDeselect); });
}

// Serves all three commands. Whatever the usage, it shows the pane's stored filter and, on OK,
// writes the choices back before applying them, so listing and selection share one remembered
// filter per set.
void TfrmMainGui::HandleFilterForm(TFilterUsage usage)
{
    // 1. One dialog for the process, kept between uses with its boxes; it
    // goes with this window.
    if (!frmFilterSettings) {
        frmFilterSettings = new TfrmFilterSettings(this);
        // Done once, along with the dialog's creation, so later uses find the name box already set
        // up.
        TMaskComboBoxHelper::For(frmFilterSettings->edFilterName)->TakeOverComboBox(TLIniFilePath, false);
    }
    TfrmFilterSettings *dlg = frmFilterSettings;
    // 2.
    dlg->FilterUsage = usage;
    // Handles waiting events but leaves mouse and keyboard input in the queue.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Read only after those events have run, since they may change which pane has the focus.
    TFrame2 *pane = FrmLVFocused;
    if (!pane || !dlg)
        return;
    const TPaneFilterSettings stored = FilterSettingsOf(pane == Frame21);

    // 3. The pane's values; the criterion boxes keep what they showed last.
    dlg->SetFilterAttributes(FilterRecordOf(stored));

    // 4.
    QPointer<TFrame2> target = pane;
    // The dialog runs its own event loop, in which the pane may be destroyed. The QPointer then
    // reads null, and the test below leaves without touching the settings.
    const int answer = OnFilterDialogForTests ? OnFilterDialogForTests(*dlg) : dlg->exec();
    if (answer != QDialog::Accepted || !target || !frmFilterSettings)
        return;

    // 5.
    const QString typed = dlg->edFilterName->currentText();
    // The filter uses the trimmed text, so " *.txt " becomes "*.txt".
    const QString mask = typed.trimmed();
    if (dlg->chkFileName->isChecked()) {
        stored.Name = mask;
        // The helper is given the text as typed; afterwards the box is set to the trimmed mask
        // that is really used.
        TMaskComboBoxHelper::For(dlg->edFilterName)->UpdateFilterStringsItem(typed);
        dlg->edFilterName->setEditText(mask);
    }

    // 6. The dialog's own reading of its boxes; the dates exactly as picked.
    const TFilterAttributes picked = dlg->BuiltFilterAttributes();
    stored.OnName = picked.bFilterOnFN;
    stored.OnMod = picked.bFilterOnModDate;
    stored.OnCreat = picked.bFilterOnCreatDate;
    stored.OnAcc = picked.bFilterOnLastAccDate;
    stored.OnAttributes = picked.bFilterOnAttr;
    // Stored even when the name criterion is off, so the mask is there again next time; OnName
    // decides whether it counts.
    stored.Name = mask;
    // The dates come straight from the editors and not from the picked record, which saves them a
    // conversion to file time and back.
    stored.ModFrom = PickedDateTime(dlg->DTPModDateFrom, dlg->DTPModTimeFrom);
    stored.ModTo = PickedDateTime(dlg->DTPModDateTo, dlg->DTPModTimeTo);
    stored.CreatFrom = PickedDateTime(dlg->DTPCreatDateFrom, dlg->DTPCreatTimeFrom);
    stored.CreatTo = PickedDateTime(dlg->DTPCreatDateTo, dlg->DTPCreatTimeTo);
    stored.AccFrom = PickedDateTime(dlg->DTPLastAccDateFrom, dlg->DTPLastAccTimeFrom);
    stored.AccTo = PickedDateTime(dlg->DTPLastAccDateTo, dlg->DTPLastAccTimeTo);
    stored.Attributes = picked.CurFilterAttributes;

    // 7.-8.
    const TFilterAttributes filter = FilterRecordOf(stored);
    switch (dlg->FilterUsage) {
    case fuFilterList:
        // The new filter must be in place before the refresh, which is what rebuilds the listing
        // with it.
        target->ResetFilter(filter);
        target->tbToolRefreshClick(target, true);
        break;
    case fuSelect:
        // The selection has a filter of its own, so the pane's listing filter stays untouched and
        // no refresh is needed.
        target->ResetSelFilter(filter);
        target->SelectByFilter();
        break;
    case fuDeselect:
        target->ResetSelFilter(filter);
        target->DeSelectByFilter();
        break;
    }
}
