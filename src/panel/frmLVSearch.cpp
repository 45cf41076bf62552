// The pane's search mode: the form, its mapping onto the search engine, the
// buttons and the progress display, and the criteria files.
#include "panel/frmLVSearch.h"

#include "foundation/libFileFolderFcts.h"
#include "models/FindFileWTL.h"
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLFileCategories.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPathInput.h"
#include "ui/TLRollPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cmath>

// State shared between the window thread and the search thread. It is held by shared_ptr, and the
// folder callback in SearchStart keeps its own reference, so a search that is still winding down
// has valid memory even if the form is already destroyed.
struct TSearchThreadShare
{
    // Copied from the form when a search starts; read by the search thread.
    std::atomic<bool> IgnoreReparsePoints{true};
    // Covers FolderChanged as well as LastFolder: the two are written together and must be read
    // together, or a reader could pair a new flag with an old folder.
    QMutex Lock;
    QString LastFolder; // guarded by Lock
    // Set by the search thread for each folder it enters and cleared by UpdateSearchProgress when
    // it takes the folder. Folders entered between two ticks overwrite each other, so only the
    // latest is shown.
    bool FolderChanged = false;
};

namespace {

// A function-local static is built on first use, so the hook can be set at any time without
// depending on the order of static initialisation. It is returned by reference because the setter
// assigns through it.
TSearchCriteriaFileHook &CriteriaFileHook()
{
    static TSearchCriteriaFileHook hook;
    return hook;
}

// The parent owns the new widget and deletes it, so callers keep plain pointers. The object name
// is what style sheets and findChild look a control up by.
template <typename T> T *Named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// An editable box whose history offers its entries in a list under the
// box: a completion written into the box would change what the search runs
// without the user taking it.
QComboBox *HistoryBox(QWidget *parent, const char *name)
{
    auto *box = Named<QComboBox>(parent, name);
    box->setEditable(true);
    // An editable box gets its completer together with its line edit, so this has to come after
    // setEditable; before that, completer() returns null and the default inline completion would
    // stay on.
    if (QCompleter *c = box->completer())
        c->setCompletionMode(QCompleter::PopupCompletion);
    return box;
}

QCheckBox *Check(QWidget *parent, const char *name, const char *textKey)
{
    auto *c = Named<QCheckBox>(parent, name);
    c->setText(TLText(textKey));
    return c;
}

QRadioButton *Radio(QWidget *parent, const char *name, const char *textKey)
{
    auto *r = Named<QRadioButton>(parent, name);
    r->setText(TLText(textKey));
    return r;
}

// Draws the image for one progress step. The index runs from 0 to kSearchProgressImages - 1.
QIcon ProgressIcon(int index)
{
    // A ring with a gap that turns one step per image.
    const int size = 16;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 120, 200), 2.5));
    // QPainter counts angles in sixteenths of a degree and anticlockwise, so the minus sign makes
    // the ring turn clockwise. With eight images, for example, index 1 would start at -45 * 16 =
    // -720. The division is a whole-number one, so the steps close the circle evenly only for a
    // count that divides 360.
    const int start = -index * (360 / kSearchProgressImages) * 16;
    p.drawArc(QRectF(2, 2, size - 4, size - 4), start, 270 * 16);
    // Painting has to end before the pixmap is handed to the icon, since a pixmap must not be
    // copied while a painter is still active on it.
    p.end();
    return QIcon(pm);
}

// The inverse of FromCheckState. A value outside the three states falls through to the partial
// check, the same result as grayed.
Qt::CheckState ToCheckState(TSearchAttrState s)
{
    switch (s) {
    case sasChecked:
        return Qt::Checked;
    case sasUnchecked:
        return Qt::Unchecked;
    case sasGrayed:
        break;
    }
    return Qt::PartiallyChecked;
}

TSearchAttrState FromCheckState(Qt::CheckState s)
{
    switch (s) {
    case Qt::Checked:
        return sasChecked;
    case Qt::Unchecked:
        return sasUnchecked;
    case Qt::PartiallyChecked:
        break;
    }
    return sasGrayed;
}

// One row per date criterion. The columns are the panel, its check box, the from date, from time,
// to date and to time, then the language key of the check box. The row number is also the index
// into DateRows and into the state's Dates, so reordering rows here changes which criterion a
// control stands for.
const char *const kDateRowNames[3][7] = {
    {"pnlModDateTime", "ChkModDate", "DTPModDateFrom", "DTPModTimeFrom", "DTPModDateTo", "DTPModTimeTo",
     "frmLVSearchChkModDate"},
    {"pnlLastAccDate", "ChkLastAccDate", "DTPLastAccDateFrom", "DTPLastAccTimeFrom", "DTPLastAccDateTo",
     "DTPLastAccTimeTo", "frmLVSearchChkLastAccDate"},
    {"pnlCreatDate", "ChkCreatDate", "DTPCreatDateFrom", "DTPCreatTimeFrom", "DTPCreatDateTo", "DTPCreatTimeTo",
     "frmLVSearchChkCreatDate"},
};

// The folder names of the boxes' language keys: "frmLVSearch" + box name.
QString AttrText(int box)
{
    return TLText(QStringLiteral("frmLVSearch") + QLatin1String(SearchAttrBoxInfo(box).ObjectName));
}

// QFileInfo::exists follows symbolic links, so a link whose target is gone counts as missing, and
// so does an empty path.
bool IsFolderOrFile(const QString &path)
{
    return QFileInfo::exists(path);
}

} // namespace

// The hook stands in for the file dialog of both saving and loading. It receives true for saving
// and returns the path, where an empty string means cancelled. Setting an empty function brings
// the dialog back.
void SetSearchCriteriaFileHookForTests(TSearchCriteriaFileHook hook)
{
    CriteriaFileHook() = std::move(hook);
}

// ---- The form ------------------------------------------------------------------

TSearchForm::TSearchForm(QWidget *parent) : QWidget(parent), ThreadShare(std::make_shared<TSearchThreadShare>())
{
    setObjectName(QStringLiteral("SearchForm"));
    Build();
}

TSearchForm::~TSearchForm() = default;

// Creates every control once and wires only the attribute reset, which needs nothing but the form.
// The other signals are connected by the pane in EnsureSearchForm, because their handlers belong
// to it.
void TSearchForm::Build()
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(2, 2, 2, 2);
    col->setSpacing(2);

    pnlSearchButtons = Named<QWidget>(this, "pnlSearchButtons");
    auto *buttons = new QHBoxLayout(pnlSearchButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnSearch = Named<QPushButton>(pnlSearchButtons, "btnSearch");
    btnSearch->setText(TLText("frmLVSearchBtnSearch"));
    btnSearch->setDefault(true);
    btnSearch->setAutoDefault(true);
    btnSaveSearch = Named<QPushButton>(pnlSearchButtons, "btnSaveSearch");
    btnSaveSearch->setText(TLText("frmLVSearchBtnSaveSearch"));
    btnLoadSearch = Named<QPushButton>(pnlSearchButtons, "btnLoadSearch");
    btnLoadSearch->setText(TLText("frmLVSearchBtnLoadSearch"));
    btnExit = Named<QPushButton>(pnlSearchButtons, "btnExit");
    btnExit->setText(TLText("frmLVSearchBtnExit"));
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnSaveSearch);
    buttons->addWidget(btnLoadSearch);
    buttons->addStretch(1);
    buttons->addWidget(btnExit);
    col->addWidget(pnlSearchButtons);

    pnlSearchLite = Named<QWidget>(this, "pnlSearchLite");
    auto *lite = new QGridLayout(pnlSearchLite);
    lite->setContentsMargins(0, 0, 0, 0);
    lblNameMaskLite = Named<QLabel>(pnlSearchLite, "lblNameMaskLite");
    cboFileMasksLite = HistoryBox(pnlSearchLite, "cboFileMasksLite");
    btnAdvSearch = Named<QPushButton>(pnlSearchLite, "btnAdvSearch");
    btnAdvSearch->setText(TLText("frmLVSearchBtnAdvSearch"));
    lblScopeLite = Named<QLabel>(pnlSearchLite, "lblScopeLite");
    // Folder names are arbitrary text. Without this a name that looks like markup would be
    // rendered as rich text instead of being shown as it is.
    lblScopeLite->setTextFormat(Qt::PlainText);
    lite->addWidget(lblNameMaskLite, 0, 0);
    lite->addWidget(cboFileMasksLite, 0, 1);
    lite->addWidget(btnAdvSearch, 0, 2);
    lite->addWidget(lblScopeLite, 1, 0, 1, 3);
    lite->setColumnStretch(1, 1);
    col->addWidget(pnlSearchLite);

    // Builds one collapsible section and returns the panel with the body its controls go into. The
    // layout's top margin equals the header height, so the body starts below the header instead of
    // covering it.
    const auto makeSection = [&](const char *name, const char *captionKey) {
        auto *rp = new TRollPanel(this, QLatin1String(name));
        rp->SetHeaderCaption(TLText(captionKey));
        auto *body = new QWidget(rp);
        body->setObjectName(QLatin1String(name) + QStringLiteral("Body"));
        auto *lay = new QVBoxLayout(rp);
        lay->setContentsMargins(0, rp->HeaderHeight(), 0, 0);
        lay->addWidget(body);
        col->addWidget(rp);
        return std::make_pair(rp, body);
    };

    // Name and location.
    auto [rpName, nameBody] = makeSection("rpSearchNameLocation", "frmLVSearchRpNameLocation");
    rpSearchNameLocation = rpName;
    auto *g = new QGridLayout(nameBody);
    g->setContentsMargins(4, 2, 4, 2);
    lblNameMask = Named<QLabel>(nameBody, "lblNameMask");
    lblNameMask->setText(TLText("frmLVSearchLblNameMask"));
    cboFileMasks = HistoryBox(nameBody, "cboFileMasks");
    cboFileMasks->setEditText(QStringLiteral("*.*"));
    auto *lblFolders = Named<QLabel>(nameBody, "lblFolderList");
    lblFolders->setText(TLText("frmLVSearchLblFolderList"));
    edFolderList = Named<QLineEdit>(nameBody, "edFolderList");
    edFolderListButton = Named<QToolButton>(nameBody, "edFolderListSubEditButton0");
    edFolderListButton->setText(QStringLiteral("..."));
    cboSearchDepthOptions = Named<QComboBox>(nameBody, "cboSearchDepthOptions");
    // The index of an entry is cast to TSearchDepthOption and back in ReadState and WriteState, so
    // the order here has to stay the order of that enumeration.
    cboSearchDepthOptions->addItems({TLText("frmLVSearchDepthUnlimited"), TLText("frmLVSearchDepthOnlySelected"),
                                     TLText("frmLVSearchDepthChoose")});
    seSearchDepthCustom = Named<QSpinBox>(nameBody, "seSearchDepthCustom");
    seSearchDepthCustom->setRange(1, 1000);
    auto *lblContent = Named<QLabel>(nameBody, "lblFileContent");
    lblContent->setText(TLText("frmLVSearchLblFileContent"));
    cboFileContent = HistoryBox(nameBody, "cboFileContent");
    chkCaseSensitive = Check(nameBody, "chkCaseSensitive", "frmLVSearchChkCaseSensitive");
    chkWholeWordOnly = Check(nameBody, "chkWholeWordOnly", "frmLVSearchChkWholeWordOnly");
    chkDenyContent = Check(nameBody, "chkDenyContent", "frmLVSearchChkDenyContent");
    chkHexadecimal = Check(nameBody, "chkHexadecimal", "frmLVSearchChkHexadecimal");
    chkIgnoreReparsePoints = Check(nameBody, "chkIgnoreReparsePoints", "frmLVSearchChkIgnoreReparsePoints");
    chkIgnoreReparsePoints->setChecked(true);
    // Folders reached through a symbolic link are skipped, as find does
    // without -L; the box keeps what criteria files say, but its Windows
    // name means nothing here, so it is not shown.
    chkIgnoreReparsePoints->hide();
    chkLookIntoSupportedArchives = Named<QCheckBox>(nameBody, "chkLookIntoSupportedArchives");
    chkLookIntoSupportedArchives->hide();
    g->addWidget(lblNameMask, 0, 0);
    g->addWidget(cboFileMasks, 0, 1, 1, 3);
    g->addWidget(lblFolders, 1, 0);
    g->addWidget(edFolderList, 1, 1, 1, 2);
    g->addWidget(edFolderListButton, 1, 3);
    g->addWidget(cboSearchDepthOptions, 2, 1);
    g->addWidget(seSearchDepthCustom, 2, 2);
    g->addWidget(lblContent, 3, 0);
    g->addWidget(cboFileContent, 3, 1, 1, 3);
    g->addWidget(chkCaseSensitive, 4, 1);
    g->addWidget(chkWholeWordOnly, 4, 2);
    g->addWidget(chkDenyContent, 5, 1);
    g->addWidget(chkHexadecimal, 5, 2);
    g->addWidget(chkIgnoreReparsePoints, 6, 1);
    g->setColumnStretch(1, 1);

    // Date and time.
    auto [rpDate, dateBody] = makeSection("rpSearchDateTime", "frmLVSearchRpDateTime");
    rpSearchDateTime = rpDate;
    auto *dg = new QGridLayout(dateBody);
    dg->setContentsMargins(4, 2, 4, 2);
    // Radio buttons with the same parent exclude each other. The date buttons sit in this body and
    // the size buttons in another, which makes two independent groups without a QButtonGroup.
    rbDontRememberDate = Radio(dateBody, "rbDontRememberDate", "frmLVSearchRbDontRememberDate");
    rbWithinLastWeek = Radio(dateBody, "rbWithinLastWeek", "frmLVSearchRbWithinLastWeek");
    rbPastMonth = Radio(dateBody, "rbPastMonth", "frmLVSearchRbPastMonth");
    rbWithinPastYear = Radio(dateBody, "rbWithinPastYear", "frmLVSearchRbWithinPastYear");
    rbSpecifyDate = Radio(dateBody, "rbSpecifyDate", "frmLVSearchRbSpecifyDate");
    rbDontRememberDate->setChecked(true);
    dg->addWidget(rbDontRememberDate, 0, 0);
    dg->addWidget(rbWithinLastWeek, 0, 1);
    dg->addWidget(rbPastMonth, 0, 2);
    dg->addWidget(rbWithinPastYear, 1, 0);
    dg->addWidget(rbSpecifyDate, 1, 1);
    // Row r of the name table fills DateRows[r] and goes into grid row 2 + r, below the two rows
    // of radio buttons.
    for (int r = 0; r < 3; ++r) {
        TDateRowControls &row = DateRows[size_t(r)];
        row.Panel = Named<QWidget>(dateBody, kDateRowNames[r][0]);
        auto *rl = new QHBoxLayout(row.Panel);
        rl->setContentsMargins(0, 0, 0, 0);
        row.Check = Check(row.Panel, kDateRowNames[r][1], kDateRowNames[r][6]);
        row.DateFrom = Named<QDateEdit>(row.Panel, kDateRowNames[r][2]);
        row.TimeFrom = Named<QTimeEdit>(row.Panel, kDateRowNames[r][3]);
        row.DateTo = Named<QDateEdit>(row.Panel, kDateRowNames[r][4]);
        row.TimeTo = Named<QTimeEdit>(row.Panel, kDateRowNames[r][5]);
        for (QDateEdit *d : {row.DateFrom, row.DateTo})
            d->setCalendarPopup(true);
        for (QTimeEdit *t : {row.TimeFrom, row.TimeTo})
            t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        rl->addWidget(row.Check, 1);
        rl->addWidget(row.DateFrom);
        rl->addWidget(row.TimeFrom);
        rl->addWidget(row.DateTo);
        rl->addWidget(row.TimeTo);
        dg->addWidget(row.Panel, 2 + r, 0, 1, 3);
    }

    // Size and attributes.
    auto [rpSize, sizeBody] = makeSection("rpSearchSizeAttr", "frmLVSearchRpSizeAttr");
    rpSearchSizeAttr = rpSize;
    auto *sg = new QGridLayout(sizeBody);
    sg->setContentsMargins(4, 2, 4, 2);
    rbSizeDontCare = Radio(sizeBody, "rbSizeDontCare", "frmLVSearchRbSizeDontCare");
    rbSizeBetween = Radio(sizeBody, "rbSizeBetween", "frmLVSearchRbSizeBetween");
    rbSizeDontCare->setChecked(true);
    // Whole numbers up to 999,999,999,999,999, which a double holds exactly.
    const auto sizeBox = [&](const char *name) {
        auto *s = Named<QDoubleSpinBox>(sizeBody, name);
        s->setDecimals(0);
        s->setRange(0, double(kSearchSizeNumMax));
        return s;
    };
    seSizeNum1 = sizeBox("seSizeNum1");
    seSizeNum2 = sizeBox("seSizeNum2");
    cbSizeUnit1 = Named<QComboBox>(sizeBody, "cbSizeUnit1");
    cbSizeUnit2 = Named<QComboBox>(sizeBody, "cbSizeUnit2");
    FillUnitBoxes();
    sg->addWidget(rbSizeDontCare, 0, 0);
    sg->addWidget(rbSizeBetween, 1, 0);
    sg->addWidget(seSizeNum1, 1, 1);
    sg->addWidget(cbSizeUnit1, 1, 2);
    sg->addWidget(seSizeNum2, 1, 3);
    sg->addWidget(cbSizeUnit2, 1, 4);
    auto *attrs = Named<QWidget>(sizeBody, "pnlSearchAttributes");
    auto *ag = new QGridLayout(attrs);
    ag->setContentsMargins(0, 0, 0, 0);
    // The order in which the form shows them.
    const int shown[sabCount] = {sabArchive,    sabReadonly,   sabDirectory,   sabNormal,
                                 sabVirtual,    sabOffline,    sabHidden,      sabSystem,
                                 sabCompressed, sabEncrypted,  sabTemporary,   sabNotContentIndexed,
                                 sabDevice,     sabSparseFile, sabReparsePoint};
    // Counts only the boxes that are shown, while the loop index counts all of them. The grid is
    // four wide, so the sixth visible box, cell 5, lands in row 1, column 1.
    int cell = 0;
    for (int i = 0; i < sabCount; ++i) {
        const int box = shown[i];
        const TSearchAttrBoxInfo &info = SearchAttrBoxInfo(box);
        auto *c = Named<QCheckBox>(attrs, info.ObjectName);
        c->setTristate(true);
        c->setText(AttrText(box));
        // Stored under the attribute's own number, not its place on screen, so that AttrBoxes and
        // the state's Attributes share one index whatever the display order is. Hidden boxes are
        // stored too, as ReadState and WriteState go through all sabCount entries without a null
        // check.
        AttrBoxes[size_t(box)] = c;
        // An attribute no file here ever has, or that means nothing to a user
        // of this system, would be a choice that finds nothing or puzzles:
        // its box keeps its state for criteria files but is not shown. The
        // others close up in the same order.
        if (!info.ExistsHere) {
            c->hide();
            continue;
        }
        ag->addWidget(c, cell / 4, cell % 4);
        ++cell;
    }
    sg->addWidget(attrs, 2, 0, 1, 5);
    sbResetDefaultAttrs = Named<QPushButton>(sizeBody, "sbResetDefaultAttrs");
    sbResetDefaultAttrs->setText(TLText("frmLVSearchSbResetDefaultAttrs"));
    sg->addWidget(sbResetDefaultAttrs, 3, 0);
    col->addStretch(1);

    connect(sbResetDefaultAttrs, &QPushButton::clicked, this, [this] {
        // The reset is worked out on a full copy of the state, but only the attributes are written
        // back, so masks, dates and sizes the user has entered stay untouched.
        TSearchFormState s = ReadState();
        // The callback is empty until the pane installs it; hidden and system items then count as
        // not shown.
        s.ResetAttributes(ShowsHiddenSystem && ShowsHiddenSystem());
        for (int b = 0; b < sabCount; ++b)
            AttrBoxes[size_t(b)]->setCheckState(ToCheckState(s.Attributes[size_t(b)]));
    });
}

// The position in the list is what the state keeps as the size unit: 0 for bytes, 1 for KB, 2 for
// MB, 3 for GB. Translated names may change, their order may not.
void TSearchForm::FillUnitBoxes()
{
    const QStringList units{TLText("TLUnitByte"), TLText("TLUnitKB"), TLText("TLUnitMB"), TLText("TLUnitGB")};
    for (QComboBox *c : {cbSizeUnit1, cbSizeUnit2}) {
        c->clear();
        c->addItems(units);
        c->setCurrentIndex(0);
    }
}

// Takes a snapshot of the controls as plain values. Searching, saving and resetting work on this
// copy, so nothing behind them has to touch a widget.
TSearchFormState TSearchForm::ReadState() const
{
    TSearchFormState s;
    s.FileMasks = cboFileMasks->currentText();
    s.FolderList = edFolderList->text();
    // A box without a current entry reports -1, which the bound turns into 0, the first depth
    // option.
    s.Depth = TSearchDepthOption(qBound(0, cboSearchDepthOptions->currentIndex(), 2));
    s.DepthCustom = seSearchDepthCustom->value();
    s.Content = cboFileContent->currentText();
    s.CaseSensitive = chkCaseSensitive->isChecked();
    s.WholeWord = chkWholeWordOnly->isChecked();
    s.Negate = chkDenyContent->isChecked();
    s.Hexadecimal = chkHexadecimal->isChecked();
    s.IgnoreReparsePoints = chkIgnoreReparsePoints->isChecked();
    if (rbWithinLastWeek->isChecked())
        s.DateMode = sdmLastWeek;
    else if (rbPastMonth->isChecked())
        s.DateMode = sdmLastMonth;
    else if (rbWithinPastYear->isChecked())
        s.DateMode = sdmLastYear;
    else if (rbSpecifyDate->isChecked())
        s.DateMode = sdmSpecify;
    else
        s.DateMode = sdmIgnore;
    for (int r = 0; r < 3; ++r) {
        const TDateRowControls &row = DateRows[size_t(r)];
        s.Dates[size_t(r)] = {row.Check->isChecked(), row.DateFrom->date(), row.TimeFrom->time(), row.DateTo->date(),
                              row.TimeTo->time()};
    }
    // Read from the "between" button, so the size is ignored whenever that one is not checked,
    // even if neither button were.
    s.SizeDontCare = !rbSizeBetween->isChecked();
    // The spin box holds a double; rounding rather than truncating keeps a value stored a hair
    // below a whole number from losing one.
    s.SizeNum1 = int64_t(std::llround(seSizeNum1->value()));
    s.SizeUnit1 = cbSizeUnit1->currentIndex();
    s.SizeNum2 = int64_t(std::llround(seSizeNum2->value()));
    s.SizeUnit2 = cbSizeUnit2->currentIndex();
    for (int b = 0; b < sabCount; ++b)
        s.Attributes[size_t(b)] = FromCheckState(AttrBoxes[size_t(b)]->checkState());
    return s;
}

// Puts a state into the controls. The order matters where a control's signal triggers
// ApplyEnabling, and the closing call brings the enabled states in line even if no control changed
// and no signal was sent.
void TSearchForm::WriteState(const TSearchFormState &s)
{
    cboFileMasks->setEditText(s.FileMasks);
    edFolderList->setText(s.FolderList);
    cboSearchDepthOptions->setCurrentIndex(int(s.Depth));
    // The custom depth is written only if it is in use; otherwise the spin box keeps its number. A
    // caller that wants it changed anyway has to set it directly, as SearchShow does.
    if (s.Depth == sdoChooseDepth)
        seSearchDepthCustom->setValue(s.DepthCustom);
    cboFileContent->setEditText(s.Content);
    chkCaseSensitive->setChecked(s.CaseSensitive);
    chkWholeWordOnly->setChecked(s.WholeWord);
    chkDenyContent->setChecked(s.Negate);
    // Indexed by the date mode's number, so the buttons must stand in the order of that
    // enumeration. A number outside 0 to 4, which a state filled from a file might hold, is pulled
    // to the nearest end.
    QRadioButton *dateRadio[] = {rbDontRememberDate, rbWithinLastWeek, rbPastMonth, rbWithinPastYear, rbSpecifyDate};
    // The radio button has to be set before the row check boxes below. Their toggled signals lead
    // to ApplyEnabling, which unchecks every row while "specify" is not selected, so a row checked
    // too early would lose its check at once.
    dateRadio[qBound(0, int(s.DateMode), 4)]->setChecked(true);
    for (int r = 0; r < 3; ++r) {
        const TSearchDateRow &d = s.Dates[size_t(r)];
        TDateRowControls &row = DateRows[size_t(r)];
        row.Check->setChecked(d.Checked);
        // An invalid date or time means the state has none to offer, and the control keeps the
        // value it shows.
        if (d.DateFrom.isValid())
            row.DateFrom->setDate(d.DateFrom);
        if (d.TimeFrom.isValid())
            row.TimeFrom->setTime(d.TimeFrom);
        if (d.DateTo.isValid())
            row.DateTo->setDate(d.DateTo);
        if (d.TimeTo.isValid())
            row.TimeTo->setTime(d.TimeTo);
    }
    (s.SizeDontCare ? rbSizeDontCare : rbSizeBetween)->setChecked(true);
    seSizeNum1->setValue(double(s.SizeNum1));
    cbSizeUnit1->setCurrentIndex(s.SizeUnit1);
    seSizeNum2->setValue(double(s.SizeNum2));
    cbSizeUnit2->setCurrentIndex(s.SizeUnit2);
    for (int b = 0; b < sabCount; ++b)
        AttrBoxes[size_t(b)]->setCheckState(ToCheckState(s.Attributes[size_t(b)]));
    ApplyEnabling();
}

// Derives what can be edited from the radio buttons, the row checks and the depth box. It may be
// called at any time and as often as needed, because it recomputes everything and keeps no state
// of its own.
void TSearchForm::ApplyEnabling()
{
    const bool specify = rbSpecifyDate->isChecked();
    for (TDateRowControls &row : DateRows) {
        // Leaving "specify" drops the row checks, so coming back starts with none checked. If a
        // check really changes, its signal enters this method again; the inner call finds that box
        // already unchecked, so the nesting ends.
        if (!specify)
            row.Check->setChecked(false);
        row.Check->setEnabled(specify);
        const bool on = specify && row.Check->isChecked();
        for (QWidget *w : {static_cast<QWidget *>(row.DateFrom), static_cast<QWidget *>(row.TimeFrom),
                           static_cast<QWidget *>(row.DateTo), static_cast<QWidget *>(row.TimeTo)})
            w->setEnabled(on);
    }
    const bool between = rbSizeBetween->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(seSizeNum1), static_cast<QWidget *>(seSizeNum2),
                       static_cast<QWidget *>(cbSizeUnit1), static_cast<QWidget *>(cbSizeUnit2)})
        w->setEnabled(between);
    seSearchDepthCustom->setEnabled(cboSearchDepthOptions->currentIndex() == sdoChooseDepth);
}

// ---- The pane in search mode ------------------------------------------------------

namespace {

// The language texts carry "%s" where the value goes.
QString FormatS(const QString &text, const QString &value)
{
    QString out = text;
    // Only the first mark is replaced, and the value goes in literally, so a "%s" inside the value
    // is not expanded again. "%s items" with "12" gives "12 items"; a text without the mark comes
    // back unchanged.
    const qsizetype at = out.indexOf(QLatin1String("%s"));
    if (at >= 0)
        out.replace(at, 2, value);
    return out;
}

// Changes only the text colour in a copy of the label's palette, leaving its other colours alone.
// The colour stays until the next call, so each search phase has to set its own.
void SetLabelColour(QLabel *label, const QColor &colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// Returns the chosen path, or an empty string when the user cancels, which both callers take as
// "do nothing".
QString AskCriteriaFile(QWidget *parent, bool save)
{
    if (CriteriaFileHook())
        return CriteriaFileHook()(save);
    QFileDialog dialog(parent, TLText(save ? "TLListFindSave" : "TLListFindLoad"), TrovelanderSetting::TLIniFolderPath);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot;
    // Hidden files are offered only if the user has them shown elsewhere; a criteria file with a
    // leading dot is otherwise missing from the list.
    if (TrovelanderSetting::ShowHiddenSystem)
        filters |= QDir::Hidden | QDir::System;
    dialog.setFilter(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

// Creates the form on first need and returns the same one afterwards. All connections are made in
// that first call, so repeated calls cannot connect a signal twice and run a handler twice. The
// form is a child of pnlSearch, which deletes it.
TSearchForm *TFrame2::EnsureSearchForm()
{
    if (FSearchForm)
        return FSearchForm;
    FSearchForm = new TSearchForm(pnlSearch);
    if (!pnlSearch->layout()) {
        auto *lay = new QVBoxLayout(pnlSearch);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    pnlSearch->layout()->addWidget(FSearchForm);
    TSearchForm *f = FSearchForm;
    // A callback rather than a copied value: the reset button then sees the pane's setting as it
    // is at the moment of the click.
    f->ShowsHiddenSystem = [this] { return FShowSystemAndHidden; };
    connect(f->btnSearch, &QPushButton::clicked, this, [this, f] { btnSearchClick(f->btnSearch); });
    connect(f->btnExit, &QPushButton::clicked, this, [this, f] { btnSearchClick(f->btnExit); });
    // Enter in a text box runs the search, as the default button of a dialog
    // would (a pane has no default button of its own).
    for (QComboBox *box : {f->cboFileMasksLite, f->cboFileMasks, f->cboFileContent})
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this, f] {
            // While a search runs the same button aborts it, so Enter in a text box would stop the
            // search without this test. During an abort the button is disabled and Enter does
            // nothing.
            if (!GetSearchModeSearching() && f->btnSearch->isEnabled())
                f->btnSearch->click();
        });
    connect(f->btnAdvSearch, &QPushButton::clicked, this, [this] { btnAdvSearchClick(); });
    connect(f->btnSaveSearch, &QPushButton::clicked, this, [this] { btnSaveSearchClick(); });
    connect(f->btnLoadSearch, &QPushButton::clicked, this, [this] { btnLoadSearchClick(); });
    connect(f->edFolderListButton, &QToolButton::clicked, this, [this] { edFolderListSubEditButton0Click(); });
    // The toggled signal also fires when code changes a button, not just on a click, so states
    // written by WriteState pass through the same handler.
    for (QRadioButton *r : {f->rbDontRememberDate, f->rbWithinLastWeek, f->rbPastMonth, f->rbWithinPastYear,
                            f->rbSpecifyDate, f->rbSizeDontCare, f->rbSizeBetween})
        connect(r, &QRadioButton::toggled, this, [this, r] { SearchRbOrChkParamClick(r); });
    for (auto &row : f->DateRows) {
        QCheckBox *c = row.Check;
        connect(c, &QCheckBox::toggled, this, [this, c] { SearchRbOrChkParamClick(c); });
    }
    connect(f->cboSearchDepthOptions, &QComboBox::currentIndexChanged, this,
            [this, f] { SearchRbOrChkParamClick(f->cboSearchDepthOptions); });
    // The other sections are closed only if this one is expanded when the handler runs. Otherwise
    // they are left alone, so all three can be closed at the same time.
    f->rpSearchNameLocation->OnHeaderClick = [this, f](QObject *) {
        // One section open at a time: the one clicked.
        if (f->rpSearchNameLocation->RollState() == rsExpanded) {
            f->rpSearchDateTime->SetRollState(rsCollapsed);
            f->rpSearchSizeAttr->SetRollState(rsCollapsed);
        }
    };
    f->rpSearchDateTime->OnHeaderClick = [f](QObject *) {
        if (f->rpSearchDateTime->RollState() == rsExpanded) {
            f->rpSearchNameLocation->SetRollState(rsCollapsed);
            f->rpSearchSizeAttr->SetRollState(rsCollapsed);
        }
    };
    f->rpSearchSizeAttr->OnHeaderClick = [f](QObject *) {
        if (f->rpSearchSizeAttr->RollState() == rsExpanded) {
            f->rpSearchNameLocation->SetRollState(rsCollapsed);
            f->rpSearchDateTime->SetRollState(rsCollapsed);
        }
    };
    return f;
}

// Switches the pane to search mode and resets the criteria. Null masks or a null folder list mean
// "keep what the form has", with a default if that is empty. It can be called again while already
// in search mode, which is how the lite form turns into the advanced one.
void TFrame2::SearchShow(const QStringList *ItemMasks, const QStringList *BaseDir, TSearchLiteSetting lite)
{
    TSearchForm *f = EnsureSearchForm();
    switch (lite) {
    case slsForceLite:
        f->pnlSearchLite->show();
        for (TRollPanel *rp : {f->rpSearchNameLocation, f->rpSearchDateTime, f->rpSearchSizeAttr})
            rp->hide();
        break;
    case slsForceAdvanced:
        f->pnlSearchLite->hide();
        for (TRollPanel *rp : {f->rpSearchNameLocation, f->rpSearchDateTime, f->rpSearchSizeAttr})
            rp->show();
        break;
    case slsKeepAsItIs:
        break;
    }

    pnlSearch->show();
    if (TreePaneOpen())
        SetTreePaneOpen(false);
    HideDrivesPane();
    for (QWidget *w : {pnlCrumbBar, SpTBXPnlTabFolder, svTree, svDrives})
        if (w)
            w->hide();
    for (QLabel *l : {stbLbl0, stbLbl1, stbLbl2})
        l->setText(QStringLiteral(" "));
    AdjustHeightStatusBarsContainer();
    pbDiskGauge->hide();
    // GetSearchModeSearching answers false as long as this is not set, whatever the engine is
    // doing.
    FSearchMode = true;
    if (MyFrmLVControler)
        MyFrmLVControler->SearchFrameShow();

    for (QComboBox *c : {f->cboFileMasks, f->cboFileMasksLite}) {
        c->setToolTip(TLText("TLCommMaskHint"));
        TMaskComboBoxHelper::For(c)->TakeOverComboBox(TrovelanderSetting::TLIniFilePath, false);
    }

    if (ItemMasks && !ItemMasks->isEmpty()) {
        // Every mask gets a trailing separator, the last one too: "*.cpp" and "*.h" become
        // "*.cpp;*.h;".
        QString masks;
        for (const QString &m : *ItemMasks)
            masks += m + QLatin1Char(';');
        f->cboFileMasks->setEditText(masks);
    } else if (f->cboFileMasks->currentText().isEmpty()) {
        f->cboFileMasks->setEditText(QStringLiteral("*.*"));
    }
    f->cboFileMasksLite->setEditText(f->cboFileMasks->currentText());

    f->cboFileContent->addItems(TrovelanderSetting::ContentStrings);
    // Adding entries to an empty box makes the first one current and puts its text into the edit
    // line. Without clearing it, an old search text would look like one the user had just entered.
    f->cboFileContent->clearEditText();

    if (BaseDir) {
        // Paths that no longer exist are dropped. If none of the given ones exists the box ends up
        // empty; the home folder is used only when no list was passed at all.
        QStringList kept;
        for (const QString &d : *BaseDir)
            if (IsFolderOrFile(d))
                kept << d;
        f->edFolderList->setText(kept.join(QLatin1Char(';')).remove(QLatin1Char('"')));
    } else if (f->edFolderList->text().isEmpty()) {
        // The home folder, not the root: a walk of "/" would wander into
        // /proc and /sys.
        f->edFolderList->setText(QDir::homePath());
    }
    f->lblScopeLite->setText(f->edFolderList->text().replace(QLatin1Char(';'), QLatin1String("; ")));

    // Starts from the form's current values so that what is not reset below, such as the folder
    // list just filled in, survives the WriteState call.
    TSearchFormState reset = f->ReadState();
    reset.Depth = sdoUnlimited;
    reset.CaseSensitive = false;
    reset.WholeWord = false;
    reset.Negate = false;
    reset.DateMode = sdmIgnore;
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    // Both ends of each range start at the present moment, taken once, so all three rows show the
    // same time.
    for (TSearchDateRow &row : reset.Dates)
        row = {false, today, now, today, now};
    reset.SizeDontCare = true;
    reset.SizeNum1 = reset.SizeNum2 = 0;
    reset.SizeUnit1 = reset.SizeUnit2 = 0;
    reset.ResetAttributes(FShowSystemAndHidden);
    reset.FileMasks = f->cboFileMasks->currentText();
    reset.Content.clear();
    f->WriteState(reset);
    // WriteState leaves the spin box alone for an unlimited depth, so its starting value has to be
    // set here.
    f->seSearchDepthCustom->setValue(1);

    // isVisibleTo asks whether the panel would show if the pane did. A plain isVisible would be
    // false while the pane itself is not on screen yet, and the advanced branch would be taken by
    // mistake.
    if (f->pnlSearchLite->isVisibleTo(this)) {
        f->lblNameMaskLite->setText(f->lblNameMask->text());
        f->cboFileMasksLite->setFocus();
    } else {
        // Animation is off while the starting layout is set up, so the sections take their final
        // state at once, and back on afterwards for the user's own clicks.
        for (TRollPanel *rp : {f->rpSearchNameLocation, f->rpSearchDateTime, f->rpSearchSizeAttr})
            rp->RollAnimation = false;
        f->rpSearchDateTime->SetRollState(rsCollapsed);
        f->rpSearchSizeAttr->SetRollState(rsCollapsed);
        f->rpSearchNameLocation->SetRollState(rsExpanded);
        if (pnlSearch->isVisibleTo(this))
            f->cboFileMasks->setFocus();
        for (TRollPanel *rp : {f->rpSearchNameLocation, f->rpSearchDateTime, f->rpSearchSizeAttr})
            rp->RollAnimation = true;
    }
    if (layout())
        layout()->activate();
}

// The text typed in the lite box has to be copied first: SearchShow without masks keeps
// cboFileMasks and then overwrites the lite box with it, so the input would be lost. The folder
// list is kept as well, while the other criteria start afresh.
void TFrame2::btnAdvSearchClick()
{
    TSearchForm *f = EnsureSearchForm();
    f->cboFileMasks->setEditText(f->cboFileMasksLite->currentText());
    SearchShow(nullptr, nullptr, slsForceAdvanced);
}

// One button both starts and aborts, depending on whether the engine is busy at the time of the
// click.
void TFrame2::btnSearchClick(QObject *sender)
{
    TSearchForm *f = EnsureSearchForm();
    if (sender == f->btnSearch) {
        if (GetSearchModeSearching()) {
            SearchAbort();
            return;
        }
        // SearchStart reads only the advanced mask box, so in the lite form the visible text has
        // to be moved there first.
        if (f->pnlSearchLite->isVisibleTo(this))
            f->cboFileMasks->setEditText(f->cboFileMasksLite->currentText());
        SearchStart();
    } else if (sender == f->btnExit) {
        // During a search the exit button only aborts; leaving search mode takes a second click
        // once the search has ended.
        if (GetSearchModeSearching())
            SearchAbort();
        else
            SearchQuit();
    }
}

// Asks the engine each time instead of keeping a flag, so the answer stays true after an abort
// request for as long as the engine is still busy. Every missing link in the chain counts as not
// searching.
bool TFrame2::GetSearchModeSearching() const
{
    if (!FSearchMode || !MyFrmLVControler || !MyFrmLVControler->SearchModel())
        return false;
    const TFindFileWTL *engine = MyFrmLVControler->SearchModel()->SearchFindFile();
    return engine && engine->Busy();
}

// Remembers the entries, checks the criteria, connects the callbacks and then starts the engine.
// The histories are updated before the check, so a refused entry is remembered too and can be
// picked again for correction.
void TFrame2::SearchStart()
{
    TSearchForm *f = EnsureSearchForm();
    const QString rawMasks = f->cboFileMasks->currentText();
    TMaskComboBoxHelper::For(f->cboFileMasks)->UpdateFilterStringsItem(rawMasks);
    f->cboFileMasks->setEditText(rawMasks.trimmed());
    const QString rawContent = f->cboFileContent->currentText();
    QStringList contents;
    TrovelanderSetting::UpdateContentStringsItem(rawContent, &contents);
    // Clearing an editable box also empties its text, which is why the content was read beforehand
    // and is put back, trimmed, after the new history.
    f->cboFileContent->clear();
    f->cboFileContent->addItems(contents);
    f->cboFileContent->setEditText(rawContent.trimmed());

    TFindFileWTL *engine = MyFrmLVControler ? MyFrmLVControler->SearchFindFile() : nullptr;
    if (!engine)
        throw Exception(TLText("TLListFindErrCreate"));

    // Read only now, after the masks and the content have been trimmed in their boxes, so the
    // search runs with exactly what the form shows.
    const TSearchFormState state = f->ReadState();
    const TSearchRequestError error = BuildSearchCriteria(state, QDateTime::currentDateTime(), engine->Criteria());
    if (error == sreInvalidHex) {
        MessageBoxWithTitle(FormatS(TLText("TLListFindErrHexaCaption"), state.Content),
                            TLText("TLListFindErrHexaTitle"), TTaskDialogCommonButtons(1), tiError);
        return;
    }
    // The largest entry, 999,999,999,999,999 GB, would be about 10 to the power of 24 bytes, while
    // a signed 64-bit number ends near 9.2 times 10 to the power of 18.
    if (error == sreSizeTooLarge) {
        // A size times its unit beyond 64 bits: refused before anything starts.
        MessageBox(TLText("TLListFindErrSizeTooLarge"), MB_ICONERROR);
        return;
    }

    // A reference of its own for the callback below to capture. Capturing the form instead would
    // let the search thread reach into a widget.
    std::shared_ptr<TSearchThreadShare> share = f->ThreadShare;
    share->IgnoreReparsePoints.store(state.IgnoreReparsePoints, std::memory_order_release);
    {
        // Drops what an earlier search left behind, so the first progress tick cannot show a
        // folder of that search.
        QMutexLocker lock(&share->Lock);
        share->LastFolder.clear();
        share->FolderChanged = false;
    }
    MyFrmLVControler->SetOnSearchBegin([this](QObject *sender) { FindFileSearchBegin(sender); });
    MyFrmLVControler->SetOnSearchFinish([this](QObject *sender) { FindFileSearchFinish(sender); });
    MyFrmLVControler->SetOnFileMatch([](QObject *, const TFileDetails &) {});
    // Runs in the search thread: reads only the copy taken above and leaves
    // the folder for the progress timer to show.
    MyFrmLVControler->SetOnFolderChange([share](QObject *, const QString &folder, TFolderIgnore &ignore) {
        if (share->IgnoreReparsePoints.load(std::memory_order_acquire)) {
            QString path = folder;
            // With a trailing slash the system resolves a link to its target, and the link itself
            // would go unnoticed. "/data/link/" becomes "/data/link"; a lone "/" is kept.
            while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            if (IsLinkReparsePoint(path)) {
                // Returning here leaves LastFolder untouched, so a skipped folder never appears in
                // the progress display.
                ignore = fiThisAndSubfolders;
                return;
            }
        }
        ignore = fiNone;
        QMutexLocker lock(&share->Lock);
        share->LastFolder = folder;
        share->FolderChanged = true;
    });
    MyFrmLVControler->SetOnSearchOpenFolder([this](QObject *, PCItemIDList folder, PCItemIDList item) {
        if (OnSearchQueryOpenFolder)
            OnSearchQueryOpenFolder(this, folder, item);
    });
    // Comes after all the callbacks are set, since the search may report its beginning and its
    // first folder as soon as it starts.
    MyFrmLVControler->SearchFrameStart();

    // Reached only when the criteria were accepted and the start did not throw, so a refused
    // search leaves the values of the last valid one in place.
    FLastValidSearchExpression = f->cboFileContent->currentText();
    FLastValidSearchWholeWord = state.WholeWord;
    FLastValidSearchCaseSensitive = state.CaseSensitive;
    FLastValidSearchHexa = state.Hexadecimal;
}

// Turns the search button into the abort button and locks loading and saving of criteria until
// FindFileSearchFinish releases them.
void TFrame2::FindFileSearchBegin(QObject *)
{
    TSearchForm *f = EnsureSearchForm();
    f->btnSearch->setText(TLText("TLListFindAbort"));
    f->btnSearch->setEnabled(true);
    f->btnExit->setEnabled(true);
    f->btnLoadSearch->setEnabled(false);
    f->btnSaveSearch->setEnabled(false);
    stbLbl0->setText(QStringLiteral("."));
    stbLbl2->setText(QStringLiteral("."));
    // An aborted search leaves this label red; the neutral colour is borrowed from its neighbour,
    // which is never recoloured here.
    SetLabelColour(stbLbl1, stbLbl0->palette().color(QPalette::WindowText));
    stbLbl1->setText(TLText("TLListFindSearching"));
    // The progress update adds one before drawing, so -1 makes the first image number 0.
    f->ProgressImage = -1;
    SetPanelTimer(2, 100);
}

// Runs on each progress tick and once more from FindFileSearchFinish, so that the final item count
// and the last folder are shown even if they arrived after the last tick.
void TFrame2::UpdateSearchProgress()
{
    TSearchForm *f = FSearchForm;
    // Takes the pointer directly rather than through EnsureSearchForm: a tick with no form has
    // nothing to show and should not create one.
    if (!f)
        return;
    f->ProgressImage = (f->ProgressImage + 1) % kSearchProgressImages;
    f->btnSearch->setIcon(ProgressIcon(f->ProgressImage));
    stbLbl0->setText(FormatS(TLText("TLListFindResItemsFound"), QString::number(frmLVSyncsManager1->ItemsCount())));
    QString folder;
    bool changed = false;
    {
        // Only the copying happens under the lock. The label is set afterwards, so the search
        // thread never waits for the display to update.
        QMutexLocker lock(&f->ThreadShare->Lock);
        changed = f->ThreadShare->FolderChanged;
        folder = f->ThreadShare->LastFolder;
        f->ThreadShare->FolderChanged = false;
    }
    if (changed)
        stbLbl2->setText(folder);
}

// Only requests the end of the search. The buttons stay disabled until FindFileSearchFinish
// enables them, which rules out a second abort or a new start in between.
void TFrame2::SearchAbort()
{
    TSearchForm *f = EnsureSearchForm();
    f->btnSearch->setText(TLText("TLListFindWait"));
    for (QPushButton *b : {f->btnSearch, f->btnExit, f->btnLoadSearch, f->btnSaveSearch})
        b->setEnabled(false);
    SetLabelColour(stbLbl1, Qt::red);
    stbLbl1->setText(TLText("TLListFindAborting"));
    // The request comes last: should the search finish within this call, the texts and buttons set
    // by the finish handler must not be overwritten by the "aborting" ones.
    if (MyFrmLVControler)
        MyFrmLVControler->SearchFrameAbort();
}

void TFrame2::FindFileSearchFinish(QObject *)
{
    TSearchForm *f = EnsureSearchForm();
    KillPanelTimer(2);
    // The timer is stopped before this last update. The update also sets a progress image on the
    // button, so the icon has to be cleared after it, further down.
    UpdateSearchProgress();
    for (QPushButton *b : {f->btnSearch, f->btnExit, f->btnLoadSearch, f->btnSaveSearch})
        b->setEnabled(true);
    f->btnSearch->setText(TLText("TLListFindSearch"));
    f->btnSearch->setIcon(QIcon());
    const TFindFileWTL *engine = MyFrmLVControler && MyFrmLVControler->SearchModel()
                                     ? MyFrmLVControler->SearchModel()->SearchFindFile()
                                     : nullptr;
    // An aborted search and a complete one end in the same handler; the engine's own flag is what
    // tells them apart.
    if (engine && engine->Aborted()) {
        SetLabelColour(stbLbl1, Qt::red);
        stbLbl1->setText(TLText("TLListFindResAborted"));
    } else {
        SetLabelColour(stbLbl1, stbLbl0->palette().color(QPalette::WindowText));
        stbLbl1->setText(TLText("TLListFindResComplete"));
    }
}

// Asks a running search to abort and passes the request to leave on to OnSearchQuit. FSearchMode
// is not changed here, so without a handler the pane stays in search mode.
void TFrame2::SearchQuit()
{
    if (GetSearchModeSearching())
        SearchAbort();
    if (OnSearchQuit)
        OnSearchQuit(this);
}

// The sender does not matter, because ApplyEnabling works out every dependent control anew.
// Signals arriving before FSearchForm is set are ignored.
void TFrame2::SearchRbOrChkParamClick(QObject *)
{
    if (FSearchForm)
        FSearchForm->ApplyEnabling();
}

void TFrame2::edFolderListSubEditButton0Click()
{
    TSearchForm *f = EnsureSearchForm();
    const QString current = f->edFolderList->text().trimmed();
    f->edFolderList->setText(current);
    // The folder dialog starts at the first entry: "/home/a;/srv/b" gives "/home/a", and an empty
    // list gives an empty string. The same variable then receives the user's choice.
    QString chosen = current.section(QLatin1Char(';'), 0, 0);
    if (!WideSelectDirectory2(TLText("TLListFindAddSrcFolder"), chosen, false))
        return;
    const QString list = AskAddOrReplaceFolder(current, chosen, this);
    // A null string means no new list, and the box keeps its text. An empty but non-null string is
    // a result like any other and would be written.
    if (!list.isNull())
        f->edFolderList->setText(list);
}

// Saves what the form shows at this moment, not the criteria of the last search.
void TFrame2::SaveSearchCriteriaTo(const QString &path)
{
    TSearchForm *f = EnsureSearchForm();
    TMemIniFile ini(path);
    SaveSearchCriteria(ini, f->ReadState());
    // The values are collected in memory; this call is what writes them to the file.
    ini.UpdateFile();
    MessageBox(TLText("TLListFindSaveSuccess"), MB_ICONINFORMATION);
}

void TFrame2::LoadSearchCriteriaFrom(const QString &path)
{
    TSearchForm *f = EnsureSearchForm();
    const TMemIniFile ini(path);
    // Loading works on top of the current form values rather than on an empty state.
    TSearchFormState state = f->ReadState();
    LoadSearchCriteria(ini, state);
    f->WriteState(state);
    // The lite controls mirror the advanced ones and have to follow. In the lite form
    // btnSearchClick copies the lite masks over cboFileMasks, so an old text left there would
    // replace the loaded masks when the search starts.
    f->cboFileMasksLite->setEditText(f->cboFileMasks->currentText());
    f->lblScopeLite->setText(f->edFolderList->text().replace(QLatin1Char(';'), QLatin1String("; ")));
}

void TFrame2::btnSaveSearchClick()
{
    const QString path = AskCriteriaFile(this, true);
    if (!path.isEmpty())
        SaveSearchCriteriaTo(path);
}

void TFrame2::btnLoadSearchClick()
{
    const QString path = AskCriteriaFile(this, false);
    if (!path.isEmpty())
        LoadSearchCriteriaFrom(path);
}
