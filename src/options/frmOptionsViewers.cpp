// The Viewers page of the options dialog: map providers, the PDF view's
// default display mode, forced view modes and the "Open with" display mode.
#include "options/frmOptions.h"

#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLSkins.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace TrovelanderSetting;

namespace {

// The PDF view's display modes as they are stored, in the list's order.
const char *const kPdfModeValues[] = {"automatic",         "single page",         "facing", "book view", "continuous",
                                      "continuous facing", "continuous book view"};
// Runs parallel to kPdfModeValues: the combo index picks the stored name. A new mode needs an
// entry at the same place in both arrays, and the literal 7 in PdfDisplayModeValue and
// TSVisionneusesShow has to grow with them.
const char *const kPdfModeCaptions[] = {"Automatic",         "Single page",         "Facing", "Book view", "Continuous",
                                        "Continuous facing", "Continuous book view"};
// Role on column 0 of a row that holds the mode's number. Column 1 is display text and is not read
// back when the rows are saved.
constexpr int kModeRole = Qt::UserRole;

} // namespace

// Index 3 gives "book view"; an index outside 0 to 6, such as the -1 of a combo without a choice,
// gives a null string.
QString TTLOptions::PdfDisplayModeValue(int32_t index)
{
    return index >= 0 && index < 7 ? QLatin1String(kPdfModeValues[index]) : QString();
}

QString TTLOptions::ViewerModeName(int32_t mode) const
{
    // The viewer hands over only the names of the modes it shows: a mode it
    // has no name for shows its number.
    return mode >= 0 && mode < ListViewerModes.size() ? ListViewerModes.at(mode) : QString::number(mode);
}

void TTLOptions::BuildViewersPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    gbMaps = new QGroupBox(QStringLiteral("Maps"), page);
    gbMaps->setObjectName(QStringLiteral("gbMaps"));
    auto *maps = new QHBoxLayout(gbMaps);
    maps->addWidget(new QLabel(QStringLiteral("Click on the button to configure the Maps Providers"), gbMaps), 1);
    btnMapsSettings = new QPushButton(QStringLiteral("Open maps settings..."), gbMaps);
    btnMapsSettings->setObjectName(QStringLiteral("btnMapsSettings"));
    maps->addWidget(btnMapsSettings);
    v->addWidget(gbMaps);
    // The callback is tested at the moment of the click, so it may be set after the page was
    // built.
    connect(btnMapsSettings, &QPushButton::clicked, this, [this] {
        if (OnMapsSettings)
            OnMapsSettings(this);
    });

    auto *pdf = new QGroupBox(QStringLiteral("PDF"), page);
    pdf->setObjectName(QStringLiteral("gbPDF"));
    auto *p = new QHBoxLayout(pdf);
    p->addWidget(new QLabel(QStringLiteral("Default display mode"), pdf));
    cboPDFDefaultDisplayMode = new QComboBox(pdf);
    cboPDFDefaultDisplayMode->setObjectName(QStringLiteral("cboPDFDefaultDisplayMode"));
    for (const char *caption : kPdfModeCaptions)
        cboPDFDefaultDisplayMode->addItem(QLatin1String(caption));
    p->addWidget(cboPDFDefaultDisplayMode, 1);
    v->addWidget(pdf);
    // activated comes from the user's choice and not from setCurrentIndex, so loading the page
    // does not run the handler.
    connect(cboPDFDefaultDisplayMode, &QComboBox::activated, this, [this] { cboPDFDefaultDisplayModeSelect(); });

    auto *force = new QGroupBox(QStringLiteral("Force View Modes"), page);
    force->setObjectName(QStringLiteral("gbForceViewModes"));
    auto *f = new QVBoxLayout(force);
    auto *help = new QLabel(QStringLiteral("Insert masks below. Separate them with semicolons if there are more than "
                                           "one. Then select the View Mode and finally press the 'Add' button."),
                            force);
    help->setWordWrap(true);
    f->addWidget(help);
    auto *addRow = new QHBoxLayout;
    edFileExtToForceViewMode = new QLineEdit(force);
    edFileExtToForceViewMode->setObjectName(QStringLiteral("edFileExtToForceViewMode"));
    cboViewModes = new QComboBox(force);
    cboViewModes->setObjectName(QStringLiteral("cboViewModes"));
    btnAddFileExtToForceViewMode = new QPushButton(QStringLiteral("Add"), force);
    btnAddFileExtToForceViewMode->setObjectName(QStringLiteral("btnAddFileExtToForceViewMode"));
    addRow->addWidget(edFileExtToForceViewMode, 1);
    addRow->addWidget(cboViewModes);
    addRow->addWidget(btnAddFileExtToForceViewMode);
    f->addLayout(addRow);
    lvFileViewMode = new QTreeWidget(force);
    lvFileViewMode->setObjectName(QStringLiteral("lvFileViewMode"));
    lvFileViewMode->setColumnCount(2);
    lvFileViewMode->setHeaderHidden(true);
    lvFileViewMode->setRootIsDecorated(false);
    lvFileViewMode->header()->resizeSection(0, PxlDPI(200));
    lvFileViewMode->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFileViewMode->setMouseTracking(true);
    // Mouse events over the rows go to the viewport, not to the tree itself, so the filter has to
    // sit there. Mouse tracking makes moves arrive without a pressed button.
    lvFileViewMode->viewport()->installEventFilter(this);
    f->addWidget(lvFileViewMode, 1);
    v->addWidget(force, 1);

    // A child of the viewport, so that it shares the coordinates visualItemRect returns and
    // lvFileViewModeHover can move it straight onto a row.
    pnlEditForceViewMode = new QWidget(lvFileViewMode->viewport());
    pnlEditForceViewMode->setObjectName(QStringLiteral("pnlEditForceViewMode"));
    pnlEditForceViewMode->setAutoFillBackground(true);
    auto *editRow = new QHBoxLayout(pnlEditForceViewMode);
    editRow->setContentsMargins(0, 0, 0, 0);
    cboExistingViewModes = new QComboBox(pnlEditForceViewMode);
    cboExistingViewModes->setObjectName(QStringLiteral("cboExistingViewModes"));
    btnDeleteExistingViewMode = new QToolButton(pnlEditForceViewMode);
    btnDeleteExistingViewMode->setObjectName(QStringLiteral("btnDeleteExistingViewMode"));
    btnDeleteExistingViewMode->setText(QStringLiteral("\u2718"));
    editRow->addWidget(cboExistingViewModes);
    editRow->addWidget(btnDeleteExistingViewMode);
    pnlEditForceViewMode->hide();

    connect(btnAddFileExtToForceViewMode, &QPushButton::clicked, this, [this] { btnAddFileExtToForceViewModeClick(); });
    connect(cboExistingViewModes, &QComboBox::activated, this,
            [this](int index) { cboExistingViewModesChange(index); });
    connect(btnDeleteExistingViewMode, &QToolButton::clicked, this, [this] { btnDeleteExistingViewModeClick(); });
    connect(lvFileViewMode, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { lvFileViewModeDblClick(item); });

    auto *openWith = new QGroupBox(QStringLiteral("\"Open with\" display mode"), page);
    openWith->setObjectName(QStringLiteral("gbOpenWith"));
    auto *o = new QVBoxLayout(openWith);
    rbOpenWithAuto = new QRadioButton(
        QStringLiteral("Auto (recommended): Compact if Viewer is embedded, Full if Viewer is a standalone window."),
        openWith);
    rbOpenWithAuto->setObjectName(QStringLiteral("rbOpenWithAuto"));
    rbOpenWithCompact = new QRadioButton(
        QStringLiteral("Compact: Displays a single dropdown button; all apps are listed in its popup menu."), openWith);
    rbOpenWithCompact->setObjectName(QStringLiteral("rbOpenWithCompact"));
    rbOpenWithFull = new QRadioButton(
        QStringLiteral("Full: Shows all apps directly as icons in the toolbar, for quicker access."), openWith);
    rbOpenWithFull->setObjectName(QStringLiteral("rbOpenWithFull"));
    auto *group = new QButtonGroup(openWith);
    // The tags are the stored values: Auto 0, Full 1, Compact 2.
    group->addButton(rbOpenWithAuto, 0);
    group->addButton(rbOpenWithFull, 1);
    group->addButton(rbOpenWithCompact, 2);
    // The order on screen is Auto, Compact, Full and differs from the stored numbers, so a
    // button's place must not be used as its value.
    for (QRadioButton *rb : {rbOpenWithAuto, rbOpenWithCompact, rbOpenWithFull}) {
        o->addWidget(rb);
        // A switch toggles two buttons, the one left and the one chosen. Reacting to the checked
        // one gives a single call per switch.
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                SimpleApplyEnable();
        });
    }
    v->addWidget(openWith);
}

// Fills the page from the settings once; later calls return early so that rows and choices not yet
// applied are not overwritten.
void TTLOptions::TSVisionneusesShow()
{
    if (FLoaded[opViewers])
        return;
    FLoaded[opViewers] = true;
    // Without a callback the button would do nothing, so the whole group is hidden.
    gbMaps->setVisible(bool(OnMapsSettings));
    {
        const QSignalBlocker block(cboPDFDefaultDisplayMode);
        // A stored index outside 0 to 6 selects nothing, and ApplyViewersPage then leaves the
        // setting as it is.
        cboPDFDefaultDisplayMode->setCurrentIndex(SumatraPDFDefaultDisplayModeIdx >= 0 &&
                                                          SumatraPDFDefaultDisplayModeIdx < 7
                                                      ? SumatraPDFDefaultDisplayModeIdx
                                                      : -1);
    }

    cboViewModes->clear();
    cboViewModes->addItems(ListViewerModes);
    // Adding items to an empty combo selects the first one, so the -1 has to be set explicitly.
    // btnAddFileExtToForceViewModeClick copes with that state.
    cboViewModes->setCurrentIndex(ListViewerModes.size() >= 2 ? 0 : -1);
    cboExistingViewModes->clear();
    cboExistingViewModes->addItems(ListViewerModes);
    lvFileViewMode->clear();
    if (ForcedViewModeExt) {
        // Sorts the settings list itself, not a copy. Rows added later go to the end and take
        // their sorted place at the next load.
        ForcedViewModeExt->sort();
        for (const QString &line : std::as_const(*ForcedViewModeExt)) {
            // A line is the masks, a bar and the mode number: "*.log|2" gives the masks "*.log"
            // and mode 2. The first bar splits it, and a line without one gets no row.
            const qsizetype bar = line.indexOf(u'|');
            if (bar < 0)
                continue;
            bool ok = false;
            int mode = line.mid(bar + 1, 999).toInt(&ok);
            // Text that is not a number falls back to mode 0: "*.log|x" is shown with the first
            // mode.
            if (!ok)
                mode = 0;
            // Passing the tree to the constructor appends the row and gives the tree ownership of
            // it.
            auto *row = new QTreeWidgetItem(lvFileViewMode, {line.left(bar), ViewerModeName(mode)});
            row->setData(0, kModeRole, mode);
        }
    }

    // Corrects the setting itself and not just the display, so an out-of-range value becomes Auto
    // even before Apply.
    if (OpenWithViewMode < 0 || OpenWithViewMode > 2)
        OpenWithViewMode = 0;
    QRadioButton *rb =
        OpenWithViewMode == 1 ? rbOpenWithFull : (OpenWithViewMode == 2 ? rbOpenWithCompact : rbOpenWithAuto);
    rb->setChecked(true); // runs its handler
}

void TTLOptions::cboPDFDefaultDisplayModeSelect()
{
    // Takes effect at once; Apply only saves it.
    SumatraPDFDefaultDisplayModeIdx = cboPDFDefaultDisplayMode->currentIndex();
    FLoaded[opViewers] = true;
    SimpleApplyEnable();
}

// Adds one row for the whole text, however many masks it holds: "*.log;*.txt" with mode 1 is later
// stored as "*.log;*.txt|1". Blank text is refused, but accepted text is not trimmed.
void TTLOptions::btnAddFileExtToForceViewModeClick()
{
    if (edFileExtToForceViewMode->text().trimmed().isEmpty())
        return;
    // With a single mode name nothing is selected: the first name is meant.
    int mode = cboViewModes->currentIndex();
    if (mode < 0 && cboViewModes->count() > 0)
        mode = 0;
    // Still negative means the combo has no names at all, so there is no mode to assign.
    if (mode < 0)
        return;
    auto *row = new QTreeWidgetItem(lvFileViewMode, {edFileExtToForceViewMode->text(), ViewerModeName(mode)});
    row->setData(0, kModeRole, mode);
    edFileExtToForceViewMode->clear();
    FLoaded[opViewers] = true;
    SimpleApplyEnable();
}

// Lays the edit panel over the mode column of the given row and notes that row in
// FEditedViewModeRow, which the combo and the delete button then act on. A row out of range hides
// the panel and resets the number to -1.
void TTLOptions::lvFileViewModeHover(int32_t row)
{
    if (row < 0 || row >= lvFileViewMode->topLevelItemCount()) {
        pnlEditForceViewMode->hide();
        FEditedViewModeRow = -1;
        return;
    }
    QTreeWidgetItem *item = lvFileViewMode->topLevelItem(row);
    const QRect r = lvFileViewMode->visualItemRect(item);
    // The mode column starts where column 0 ends, so the masks stay readable beside the panel.
    const int left = lvFileViewMode->header()->sectionSize(0);
    // Takes the taller of row and panel so the combo is not cut off: a row of 18 and a hint of 24
    // give 24, which overlaps the next row by 6 pixels.
    pnlEditForceViewMode->setFixedHeight(qMax(r.height(), pnlEditForceViewMode->sizeHint().height()));
    pnlEditForceViewMode->move(left, r.top());
    {
        // Showing the row's present mode must not pass for a choice made in the combo.
        const QSignalBlocker block(cboExistingViewModes);
        // A mode beyond the known names, say 5 with three names, shows an empty combo; the row
        // keeps its number until a mode is chosen.
        cboExistingViewModes->setCurrentIndex(
            item->data(0, kModeRole).toInt() < cboExistingViewModes->count() ? item->data(0, kModeRole).toInt() : -1);
    }
    FEditedViewModeRow = row;
    pnlEditForceViewMode->show();
    pnlEditForceViewMode->raise();
}

void TTLOptions::cboExistingViewModesChange(int32_t index)
{
    // topLevelItem returns null for -1, so a choice without a noted row changes nothing. The combo
    // was filled from ListViewerModes in order, which makes its index the mode number.
    QTreeWidgetItem *item = lvFileViewMode->topLevelItem(FEditedViewModeRow);
    if (!item || index < 0)
        return;
    item->setText(1, ViewerModeName(index));
    item->setData(0, kModeRole, index);
    FLoaded[opViewers] = true;
    SimpleApplyEnable();
}

void TTLOptions::btnDeleteExistingViewModeClick()
{
    pnlEditForceViewMode->hide();
    // Deleting the item also takes it out of the tree.
    if (QTreeWidgetItem *item = lvFileViewMode->topLevelItem(FEditedViewModeRow))
        delete item;
    // The rows below have moved up: after row 2 is deleted, the old row 3 answers to 2. A number
    // left standing would point at the wrong row.
    FEditedViewModeRow = -1;
    FLoaded[opViewers] = true;
    SimpleApplyEnable();
}

// Takes a row back for editing: its masks and mode go to the entry fields and the row is deleted,
// to be put back with Add. Both are read first, as the item no longer exists after the last call.
void TTLOptions::lvFileViewModeDblClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    edFileExtToForceViewMode->setText(item->text(0));
    const int mode = item->data(0, kModeRole).toInt();
    // A mode without a name in the combo leaves the current selection there unchanged.
    if (mode >= 0 && mode < cboViewModes->count())
        cboViewModes->setCurrentIndex(mode);
    // The delete handler works on the noted row, so it is pointed at the double-clicked one first.
    FEditedViewModeRow = lvFileViewMode->indexOfTopLevelItem(item);
    btnDeleteExistingViewModeClick();
}

void TTLOptions::ApplyViewersPage()
{
    // The PDF view reads its default display mode from [QuickView] itself.
    if (cboPDFDefaultDisplayMode->currentIndex() >= 0)
        SumatraPDFDefaultDisplayModeIdx = cboPDFDefaultDisplayMode->currentIndex();
    // Without a list and without rows there is nothing to store.
    if (!ForcedViewModeExt && lvFileViewMode->topLevelItemCount() > 0)
        ForcedViewModeExt = std::make_unique<QStringList>();
    // An existing list is emptied even when no rows are left, so that deleting the last row
    // reaches the settings. It is then rebuilt in the order of the rows.
    if (ForcedViewModeExt)
        ForcedViewModeExt->clear();
    for (int i = 0; ForcedViewModeExt && i < lvFileViewMode->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvFileViewMode->topLevelItem(i);
        // The number comes from the role, not from the caption in column 1, so a row with masks
        // "*.log" and mode 2 becomes "*.log|2", the form TSVisionneusesShow reads.
        ForcedViewModeExt->append(row->text(0) + u'|' + QString::number(row->data(0, kModeRole).toInt()));
    }
    // Writes back the numbers the loader maps to the buttons; with none checked the setting stays
    // as it is.
    if (rbOpenWithAuto->isChecked())
        OpenWithViewMode = 0;
    else if (rbOpenWithCompact->isChecked())
        OpenWithViewMode = 2;
    else if (rbOpenWithFull->isChecked())
        OpenWithViewMode = 1;
}
