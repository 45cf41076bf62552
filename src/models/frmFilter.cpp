/*
 * Builds the filter dialog in code and moves a TFilterAttributes in and out of its controls: a
 * name mask, three date ranges and a set of attributes. The constructor runs FormCreate, which
 * creates the controls, binds their texts and connects the signals; SetFilterAttributes then fills
 * in the values and BuiltFilterAttributes reads them back. A check box in front of each criterion
 * enables its controls and becomes the matching bFilterOn switch in the result. OK refuses a
 * malformed mask while the name criterion is on, and the caption follows FilterUsage.
 */
#include "models/frmFilter.h"

#include "foundation/TLCommons.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLPathMatch.h"
#include "settings/TLFileCategories.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

// The destructor clears this when it points at the dialog being destroyed, so test it for null
// before use.
TfrmFilterSettings *frmFilterSettings = nullptr;

namespace {


// The earliest instant a file time holds; what an empty bound shows.
const QDate kFirstFileTimeDate(1601, 1, 1);

// One mask (no ";"): every "[" opens a set that a later "]" closes and that
// holds at least one character.
bool IsValidSingleMask(const QString &mask)
{
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] != u'[')
            continue;
        // The first "]" closes the set, so "[]a]" counts as an empty set and fails. A "]" without
        // a "[" before it is never looked at and passes.
        const qsizetype close = mask.indexOf(u']', i + 1);
        if (close < 0)
            return false;
        qsizetype first = i + 1;
        // A leading "!" is not a member of the set: "[!a]" has first = 2 and close = 3 and passes,
        // "[!]" has both at 2 and fails.
        if (first < close && mask[first] == u'!')
            ++first;
        if (first == close)
            return false;
        // Goes on behind the set, so a "[" inside it opens nothing: "[[]" is one set that holds
        // "[".
        i = close;
    }
    return true;
}

QDateEdit *NewDatePicker(QWidget *parent, const char *name)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    // Qt's own minimum lies in 1752; without this line the date of an empty bound would be moved
    // up to it.
    picker->setMinimumDate(kFirstFileTimeDate);
    return picker;
}

QTimeEdit *NewTimePicker(QWidget *parent, const char *name)
{
    auto *picker = new QTimeEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

QLabel *NewLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QCheckBox *NewCheckBox(QWidget *parent, const char *name)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// A bound shown in its two pickers: the local date and the local time of day.
void ShowBound(const FILETIME &bound, QDateEdit *datePicker, QTimeEdit *timePicker)
{
    // A bound that does not convert to a valid date is shown as the first file time date at
    // midnight, since the pickers are never blank.
    const QDateTime local = FileTimeToDateTime(bound);
    datePicker->setDate(local.isValid() ? local.date() : kFirstFileTimeDate);
    timePicker->setTime(local.isValid() ? local.time() : QTime(0, 0));
}

// Joins the two pickers into one local time, the reverse of the split in ShowBound; the two must
// agree on the time zone.
FILETIME ReadBound(const QDateEdit *datePicker, const QTimeEdit *timePicker)
{
    return DateTimeToFileTime(QDateTime(datePicker->date(), timePicker->time()));
}

} // namespace

// Only the form of the sets is checked, not whether a mask can match anything. A text that splits
// into no masks passes.
bool IsValidFilterMask(const QString &maskText)
{
    // Checked mask by mask, as the filter will split and use them: "[a;b]"
    // would pass as one text yet filter with an unclosed "[a".
    for (const QString &mask : SplitMaskSpec(maskText))
        if (!IsValidSingleMask(mask))
            return false;
    return true;
}

TfrmFilterSettings::TfrmFilterSettings(QWidget *owner) : QDialog(owner)
{
    FormCreate();
}

// Compares first, so destroying another instance leaves the global pointer alone.
TfrmFilterSettings::~TfrmFilterSettings()
{
    if (frmFilterSettings == this)
        frmFilterSettings = nullptr;
}

// Runs once, from the constructor. The order counts: the controls must exist before the language
// bindings and connections name them, and the closing Click calls need the finished grids.
void TfrmFilterSettings::FormCreate()
{
    setObjectName(QStringLiteral("frmFilterSettings"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // Set before the bold copy further down is taken, which starts from this font.
    if (QWidget *w = parentWidget())
        setFont(w->window()->font());

    // Created without a parent: ScrollBox takes ownership in setWidget.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollContent"));

    chkFileName = NewCheckBox(content, "chkFileName");
    chkFileName->setChecked(true);
    edFilterName = new TMaskComboBox(content);
    edFilterName->setObjectName(QStringLiteral("edFilterName"));
    edFilterName->setEditable(true);
    edFilterName->setInsertPolicy(QComboBox::NoInsert);
    lblHint = NewLabel(content, "lblHint");
    // Keeps the hint from being read as rich text, whatever characters the mask syntax uses.
    lblHint->setTextFormat(Qt::PlainText);
    lblHint->setWordWrap(true);

    // The pointers are references to the dialog's own members, so what the loop below creates
    // through a row lands in fields such as chkModDate. The three date criteria are thus built by
    // the same code; a further one needs an entry in rows, in this field order.
    struct TDateRow
    {
        QCheckBox *&Check;
        const char *CheckName;
        QWidget *&Grid;
        const char *GridName;
        QLabel *&From;
        const char *FromName;
        QDateEdit *&DateFrom;
        const char *DateFromName;
        QTimeEdit *&TimeFrom;
        const char *TimeFromName;
        QLabel *&To;
        const char *ToName;
        QDateEdit *&DateTo;
        const char *DateToName;
        QTimeEdit *&TimeTo;
        const char *TimeToName;
    };
    const TDateRow rows[] = {
        {chkModDate, "chkModDate", GridModDate, "GridModDate", lblMDFrom, "lblMDFrom", DTPModDateFrom, "DTPModDateFrom",
         DTPModTimeFrom, "DTPModTimeFrom", lblMDTo, "lblMDTo", DTPModDateTo, "DTPModDateTo", DTPModTimeTo,
         "DTPModTimeTo"},
        {chkCreatDate, "chkCreatDate", GridCreatDate, "GridCreatDate", lblCDFrom, "lblCDFrom", DTPCreatDateFrom,
         "DTPCreatDateFrom", DTPCreatTimeFrom, "DTPCreatTimeFrom", lblCDTo, "lblCDTo", DTPCreatDateTo, "DTPCreatDateTo",
         DTPCreatTimeTo, "DTPCreatTimeTo"},
        {chkLastAccDate, "chkLastAccDate", GridAccDate, "GridAccDate", lblADFrom, "lblADFrom", DTPLastAccDateFrom,
         "DTPLastAccDateFrom", DTPLastAccTimeFrom, "DTPLastAccTimeFrom", lblADTo, "lblADTo", DTPLastAccDateTo,
         "DTPLastAccDateTo", DTPLastAccTimeTo, "DTPLastAccTimeTo"},
    };

    auto *criteria = new QVBoxLayout(content);
    criteria->addWidget(chkFileName);
    criteria->addWidget(edFilterName);
    criteria->addWidget(lblHint);
    for (const TDateRow &row : rows) {
        row.Check = NewCheckBox(content, row.CheckName);
        // Labels and pickers become children of this widget, so enabling or disabling it covers
        // the whole range at once.
        row.Grid = new QWidget(content);
        row.Grid->setObjectName(QLatin1String(row.GridName));
        row.From = NewLabel(row.Grid, row.FromName);
        row.DateFrom = NewDatePicker(row.Grid, row.DateFromName);
        row.TimeFrom = NewTimePicker(row.Grid, row.TimeFromName);
        row.To = NewLabel(row.Grid, row.ToName);
        row.DateTo = NewDatePicker(row.Grid, row.DateToName);
        row.TimeTo = NewTimePicker(row.Grid, row.TimeToName);
        auto *grid = new QGridLayout(row.Grid);
        grid->addWidget(row.From, 0, 0);
        grid->addWidget(row.DateFrom, 0, 1);
        grid->addWidget(row.TimeFrom, 0, 2);
        grid->addWidget(row.To, 1, 0);
        grid->addWidget(row.DateTo, 1, 1);
        grid->addWidget(row.TimeTo, 1, 2);
        grid->setColumnStretch(1, 1);
        criteria->addWidget(row.Check);
        criteria->addWidget(row.Grid);
    }

    chkAttrs = NewCheckBox(content, "chkAttrs");
    GridAttrib = new QWidget(content);
    GridAttrib->setObjectName(QStringLiteral("GridAttrib"));
    chkReadOnly = NewCheckBox(GridAttrib, "chkReadOnly");
    chkArchive = NewCheckBox(GridAttrib, "chkArchive");
    chkHidden = NewCheckBox(GridAttrib, "chkHidden");
    chkCompressed = NewCheckBox(GridAttrib, "chkCompressed");
    chkSystem = NewCheckBox(GridAttrib, "chkSystem");
    auto *attrs = new QGridLayout(GridAttrib);
    attrs->addWidget(chkReadOnly, 0, 0);
    attrs->addWidget(chkHidden, 0, 1);
    attrs->addWidget(chkCompressed, 1, 0);
    // No file here carries the archive or system flag: a filter on them
    // would hide everything. The boxes keep a stored filter's state but are
    // not offered.
    chkArchive->hide();
    chkSystem->hide();
    criteria->addWidget(chkAttrs);
    criteria->addWidget(GridAttrib);
    criteria->addStretch(1);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setWidget(content);

    PanelButtons = new QWidget(this);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    btnClear = new QPushButton(PanelButtons);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    // A dialog's push button can otherwise become the default while it has the focus, and Enter
    // would then clear instead of confirm.
    btnClear->setAutoDefault(false);
    btnOK = new QPushButton(PanelButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(PanelButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnHelp = new QPushButton(PanelButtons);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    btnHelp->setVisible(false); // there is no help to show
    auto *buttons = new QHBoxLayout(PanelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(btnClear);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto *main = new QVBoxLayout(this);
    // Only the criteria scroll; the stretch gives them the extra height and the buttons stay in
    // view below.
    main->addWidget(ScrollBox, 1);
    main->addWidget(PanelButtons);

    QFont bold = font();
    bold.setBold(true);
    for (QCheckBox *box : {chkFileName, chkModDate, chkCreatDate, chkLastAccDate, chkAttrs})
        box->setFont(bold);

    // Each entry ties a property of a widget to a text key. The boxes, labels and buttons above
    // were created without text, so one left out here stays blank.
    FLanguage = new TTLLanguageController(this);
    FLanguage->AddProperty(this, "windowTitle", QStringLiteral("frmFilterCaption"));
    FLanguage->AddProperty(chkFileName, "text", QStringLiteral("frmFilterChkFileName"));
    FLanguage->AddProperty(chkFileName, "toolTip", QStringLiteral("frmFilterChkFileNameHint"));
    FLanguage->AddProperty(lblHint, "text", QStringLiteral("frmFilterMaskSyntaxHint"));
    FLanguage->AddProperty(chkModDate, "text", QStringLiteral("frmFilterChkModDate"));
    FLanguage->AddProperty(chkModDate, "toolTip", QStringLiteral("frmFilterChkModDateHint"));
    FLanguage->AddProperty(chkCreatDate, "text", QStringLiteral("frmFilterChkCreatDate"));
    FLanguage->AddProperty(chkCreatDate, "toolTip", QStringLiteral("frmFilterChkCreatDateHint"));
    FLanguage->AddProperty(chkLastAccDate, "text", QStringLiteral("frmFilterChkLastAccDate"));
    FLanguage->AddProperty(chkLastAccDate, "toolTip", QStringLiteral("frmFilterChkLastAccDateHint"));
    for (QLabel *from : {lblMDFrom, lblCDFrom, lblADFrom})
        FLanguage->AddProperty(from, "text", QStringLiteral("frmFilterBetween"));
    for (QLabel *to : {lblMDTo, lblCDTo, lblADTo})
        FLanguage->AddProperty(to, "text", QStringLiteral("frmFilterAnd"));
    FLanguage->AddProperty(chkAttrs, "text", QStringLiteral("frmFilterChkAttrs"));
    FLanguage->AddProperty(chkAttrs, "toolTip", QStringLiteral("frmFilterChkAttrsHint"));
    FLanguage->AddProperty(chkReadOnly, "text", QStringLiteral("frmFilterChkReadOnly"));
    FLanguage->AddProperty(chkArchive, "text", QStringLiteral("frmFilterChkArchive"));
    FLanguage->AddProperty(chkHidden, "text", QStringLiteral("frmFilterChkHidden"));
    FLanguage->AddProperty(chkCompressed, "text", QStringLiteral("frmFilterChkCompressed"));
    FLanguage->AddProperty(chkSystem, "text", QStringLiteral("frmFilterChkSystem"));
    FLanguage->AddProperty(btnClear, "text", QStringLiteral("frmFilterBtnClear"));
    FLanguage->AddProperty(btnOK, "text", QStringLiteral("frmFilterBtnOK"));
    FLanguage->AddProperty(btnOK, "toolTip", QStringLiteral("frmFilterBtnOKHint"));
    FLanguage->AddProperty(btnCancel, "text", QStringLiteral("frmFilterBtnCancel"));
    FLanguage->AddProperty(btnCancel, "toolTip", QStringLiteral("frmFilterBtnCancelHint"));
    FLanguage->AddProperty(btnHelp, "text", QStringLiteral("frmFilterBtnHelp"));
    connect(FLanguage, &TTLLanguageController::DKLangLanguageChanged, this, &TfrmFilterSettings::DKLCLanguageChanged);
    // Not bound through FLanguage, so DKLCLanguageChanged has to set it again.
    edFilterName->setToolTip(TLText("TLCommMaskHint"));

    // The toggled signal fires on setChecked as well as on a click, but only on a real change.
    // btnClearClick relies on the first; the second is why the handlers are also called once
    // below.
    connect(chkFileName, &QCheckBox::toggled, this, &TfrmFilterSettings::chkFileNameClick);
    connect(chkModDate, &QCheckBox::toggled, this, &TfrmFilterSettings::chkModDateClick);
    connect(chkCreatDate, &QCheckBox::toggled, this, &TfrmFilterSettings::chkCreatDateClick);
    connect(chkLastAccDate, &QCheckBox::toggled, this, &TfrmFilterSettings::chkLastAccDateClick);
    connect(chkAttrs, &QCheckBox::toggled, this, &TfrmFilterSettings::chkAttrsClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmFilterSettings::btnClearClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFilterSettings::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The grids follow their boxes from the start: only the name is on.
    chkFileNameClick();
    chkModDateClick();
    chkCreatDateClick();
    chkLastAccDateClick();
    chkAttrsClick();

    resize(540, 640);
}

void TfrmFilterSettings::SetFilterAttributes(const TFilterAttributes &value)
{
    // BuiltFilterAttributes makes a new record from the controls and leaves this copy as it was
    // given.
    FFilterAttributes = value;
    edFilterName->setEditText(value.CurFilterFN);
    ShowBound(value.CurFilterModDateFrom, DTPModDateFrom, DTPModTimeFrom);
    ShowBound(value.CurFilterModDateTo, DTPModDateTo, DTPModTimeTo);
    ShowBound(value.CurFilterCreatDateFrom, DTPCreatDateFrom, DTPCreatTimeFrom);
    ShowBound(value.CurFilterCreatDateTo, DTPCreatDateTo, DTPCreatTimeTo);
    ShowBound(value.CurFilterLastAccDateFrom, DTPLastAccDateFrom, DTPLastAccTimeFrom);
    ShowBound(value.CurFilterLastAccDateTo, DTPLastAccDateTo, DTPLastAccTimeTo);
    // Bits beyond these five have no box: they are not shown, and BuiltFilterAttributes does not
    // return them.
    chkReadOnly->setChecked(value.CurFilterAttributes & int32_t(FILE_ATTRIBUTE_READONLY));
    chkHidden->setChecked(value.CurFilterAttributes & int32_t(FILE_ATTRIBUTE_HIDDEN));
    chkSystem->setChecked(value.CurFilterAttributes & int32_t(FILE_ATTRIBUTE_SYSTEM));
    chkArchive->setChecked(value.CurFilterAttributes & int32_t(FILE_ATTRIBUTE_ARCHIVE));
    chkCompressed->setChecked(value.CurFilterAttributes & int32_t(FILE_ATTRIBUTE_COMPRESSED));
}

// Reads every control, also those of a criterion that is off, so its values travel along while the
// bFilterOn fields tell which ones count. The mask is not checked here; btnOKClick does that
// before the dialog is accepted.
TFilterAttributes TfrmFilterSettings::BuiltFilterAttributes() const
{
    TFilterAttributes r;
    r.CurFilterFN = edFilterName->currentText().trimmed();
    r.CurFilterModDateFrom = ReadBound(DTPModDateFrom, DTPModTimeFrom);
    r.CurFilterCreatDateFrom = ReadBound(DTPCreatDateFrom, DTPCreatTimeFrom);
    r.CurFilterLastAccDateFrom = ReadBound(DTPLastAccDateFrom, DTPLastAccTimeFrom);
    r.CurFilterModDateTo = ReadBound(DTPModDateTo, DTPModTimeTo);
    r.CurFilterCreatDateTo = ReadBound(DTPCreatDateTo, DTPCreatTimeTo);
    r.CurFilterLastAccDateTo = ReadBound(DTPLastAccDateTo, DTPLastAccTimeTo);
    // The hidden archive and system boxes are read too, so those bits of a loaded filter come back
    // unchanged.
    r.CurFilterAttributes = (chkReadOnly->isChecked() ? int32_t(FILE_ATTRIBUTE_READONLY) : 0) |
                            (chkHidden->isChecked() ? int32_t(FILE_ATTRIBUTE_HIDDEN) : 0) | (chkSystem->isChecked() ? int32_t(FILE_ATTRIBUTE_SYSTEM) : 0) |
                            (chkArchive->isChecked() ? int32_t(FILE_ATTRIBUTE_ARCHIVE) : 0) |
                            (chkCompressed->isChecked() ? int32_t(FILE_ATTRIBUTE_COMPRESSED) : 0);
    r.bFilterOnFN = chkFileName->isChecked();
    r.bFilterOnModDate = chkModDate->isChecked();
    r.bFilterOnCreatDate = chkCreatDate->isChecked();
    r.bFilterOnLastAccDate = chkLastAccDate->isChecked();
    r.bFilterOnAttr = chkAttrs->isChecked();
    // The dialog has no control for this one, so the result always has it off.
    r.bFilterOnFNIncFolder = false;
    return r;
}

void TfrmFilterSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as after minimizing; they must not
    // move the focus or repeat the setup while the user is at work.
    if (!event->spontaneous())
        FormShow();
}

// Needs FilterUsage set before the dialog is shown. The title set here replaces the bound one, and
// an unknown use falls back to the plain filter caption.
void TfrmFilterSettings::ApplyUsageCaption()
{
    switch (FilterUsage) {
    case fuSelect:
        setWindowTitle(TLText("TLFilterSelect"));
        break;
    case fuDeselect:
        setWindowTitle(TLText("TLFilterDeselect"));
        break;
    case fuFilterList:
    default:
        setWindowTitle(TLText("TLFilterFilter"));
        break;
    }
}

void TfrmFilterSettings::FormShow()
{
    ApplyUsageCaption();
    SkinChildComponents(this);
    // The name field is disabled while chkFileName is off, hence the question before it gets the
    // focus.
    if (TLCanFocus(edFilterName))
        edFilterName->setFocus();
}

// Field and hint have no common container as the dates have, so both are switched here. The text
// stays in the field while it is disabled.
void TfrmFilterSettings::chkFileNameClick()
{
    const bool on = chkFileName->isChecked();
    edFilterName->setEnabled(on);
    lblHint->setEnabled(on);
}

// Disabling the grid greys out its labels and pickers but keeps their values, so switching the
// criterion on again brings back the earlier range. The handlers below work the same way.
void TfrmFilterSettings::chkModDateClick()
{
    GridModDate->setEnabled(chkModDate->isChecked());
}

void TfrmFilterSettings::chkCreatDateClick()
{
    GridCreatDate->setEnabled(chkCreatDate->isChecked());
}

void TfrmFilterSettings::chkLastAccDateClick()
{
    GridAccDate->setEnabled(chkLastAccDate->isChecked());
}

void TfrmFilterSettings::chkAttrsClick()
{
    GridAttrib->setEnabled(chkAttrs->isChecked());
}

// Returns to a filter on the name alone. The check boxes' toggled signals disable the grids; the
// dates and attribute boxes keep their values and merely stop counting. The dialog stays open, so
// nothing is accepted until OK.
void TfrmFilterSettings::btnClearClick()
{
    chkFileName->setChecked(true);
    edFilterName->setEditText(QStringLiteral("*.*"));
    chkModDate->setChecked(false);
    chkCreatDate->setChecked(false);
    chkLastAccDate->setChecked(false);
    chkAttrs->setChecked(false);
}

void TfrmFilterSettings::btnOKClick()
{
    // Moves to the name field before the check, so that the focus belongs to the mask when the
    // message box closes.
    if (TLCanFocus(edFilterName))
        edFilterName->setFocus();
    // With the name criterion off a malformed mask is let through, as bFilterOnFN is then false in
    // the result.
    if (chkFileName->isChecked() && !IsValidFilterMask(edFilterName->currentText())) {
        MessageBoxWithTitle(TLText("TLMaskInvalidCaption"), TLText("TLMaskInvalidTitle"), CommonButtons({tcbOk}),
                            tiError);
        return; // the user's input stays as typed, for correcting
    }
    accept();
}

// Reached through the connection made in FormCreate. The tooltip and the usage caption are texts
// set directly, so without this they would stay in the old language.
void TfrmFilterSettings::DKLCLanguageChanged()
{
    edFilterName->setToolTip(TLText("TLCommMaskHint"));
    // The bound caption is the one before the first showing; once shown, the
    // caption names the use.
    if (isVisible())
        ApplyUsageCaption();
}
