// The Files and Folders color page and the File edition page of the options
// dialog. The colour rules are edited in the settings store itself, at once;
// the editor rules wait for Apply.
#include "options/frmOptions.h"

#include "options/TColorEdit.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLSkins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace TrovelanderSetting;

namespace {

// The parent widget owns the box, so no caller deletes it.
QCheckBox *NewBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The caption is the button's whole face; the callers pass a single symbol or dots, and no icon is
// set.
QToolButton *NewToolButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    return b;
}

QLineEdit *NewEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// A "..." button at the right end of a field.
QToolButton *AddBrowseButton(QLineEdit *field, const char *name)
{
    // The button becomes a sibling of the field, under the same parent. It is not placed yet: the
    // caller has to add it to the row layout after the field.
    auto *b = NewToolButton(field->parentWidget(), name, QStringLiteral("..."));
    return b;
}

} // namespace

// ---- Files and Folders color ----------------------------------------------------------------------

void TTLOptions::BuildFileColorsPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    chkHiddenSystem = NewBox(page, "chkHiddenSystem", QStringLiteral("Show hidden and system items"));
    chkTriLogicalOrder = NewBox(page, "chkTriLogicalOrder", QStringLiteral("Sort with Logical Order"));
    chkTriFolder = NewBox(page, "chkTriFolder", QStringLiteral("Sort folders"));
    chkAlternateNames =
        NewBox(page, "chkAlternateNames", QStringLiteral("Display alternative names (MSDOS 8.3 names)"));
    // No volume of this system keeps short names: the choice would change nothing.
    chkAlternateNames->hide();
    // The hidden box is wired, loaded and stored like the others, so the AlternateNames setting
    // passes through Apply unchanged.
    for (QCheckBox *box : {chkHiddenSystem, chkTriLogicalOrder, chkTriFolder, chkAlternateNames}) {
        v->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { SimpleApplyEnable(); });
    }
    v->addWidget(new QLabel(QStringLiteral("Size format"), page));
    cbFormatSize = new QComboBox(page);
    cbFormatSize->setObjectName(QStringLiteral("cbFormatSize"));
    // The position in this list is the stored value of FormatSize, from 0 for Bytes to 5 for
    // Dynamic. Reordering the entries would change the meaning of settings already saved.
    cbFormatSize->addItems({QStringLiteral("Bytes"), QStringLiteral("KiloBytes"), QStringLiteral("MegaBytes"),
                            QStringLiteral("GigaBytes"), QStringLiteral("TeraBytes"), QStringLiteral("Dynamic")});
    // activated is sent for a choice by the user and not for setCurrentIndex, so loading the page
    // does not count as a change.
    connect(cbFormatSize, &QComboBox::activated, this, [this] { SimpleApplyEnable(); });
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(cbFormatSize);
    sizeRow->addStretch(1);
    v->addLayout(sizeRow);

    chkFileColors = NewBox(page, "chkFileColors", QStringLiteral("Colorize items following given masks"));
    v->addWidget(chkFileColors);
    auto *help = new QLabel(QStringLiteral("Insert masks below. Separate them with semicolons if there are more than "
                                           "one. Then select the color and finally press the 'Add' button."),
                            page);
    help->setWordWrap(true);
    v->addWidget(help);
    auto *addRow = new QHBoxLayout;
    edFileCOlor = NewEdit(page, "edFileCOlor");
    cpbFileColor = new TColorEdit(page);
    cpbFileColor->setObjectName(QStringLiteral("cpbFileColor"));
    WireColorEdit(cpbFileColor);
    btnAdd = new QPushButton(QStringLiteral("Add"), page);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    addRow->addWidget(edFileCOlor, 1);
    addRow->addWidget(cpbFileColor);
    addRow->addWidget(btnAdd);
    v->addLayout(addRow);
    lbFileColorValue = new QListWidget(page);
    lbFileColorValue->setObjectName(QStringLiteral("lbFileColorValue"));
    // With tracking on, mouse moves are reported without a button held down, which hovering needs.
    lbFileColorValue->setMouseTracking(true);
    // Mouse events of a scroll area arrive at its viewport, not at the list widget, so the filter
    // has to sit there.
    lbFileColorValue->viewport()->installEventFilter(this);
    v->addWidget(lbFileColorValue, 1);

    // The row editor stands over the hovered rule.
    pnlEditColor = new QWidget(lbFileColorValue->viewport());
    pnlEditColor->setObjectName(QStringLiteral("pnlEditColor"));
    pnlEditColor->setAutoFillBackground(true);
    auto *editRow = new QHBoxLayout(pnlEditColor);
    editRow->setContentsMargins(0, 0, 0, 0);
    cpbExistingFileColor = new TColorEdit(pnlEditColor);
    cpbExistingFileColor->setObjectName(QStringLiteral("cpbExistingFileColor"));
    WireColorEdit(cpbExistingFileColor);
    btnDeleteFileColor = NewToolButton(pnlEditColor, "btnDeleteFileColor", QStringLiteral("\u2718"));
    editRow->addWidget(cpbExistingFileColor);
    editRow->addWidget(btnDeleteFileColor);
    // Gives the panel its width now; lbFileColorValueHover subtracts that width to align it to the
    // right edge.
    pnlEditColor->adjustSize();
    pnlEditColor->hide();

    connect(chkFileColors, &QCheckBox::clicked, this, [this] {
        chkFileColorsClick();
        SimpleApplyEnable();
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    // Shows the masks being typed in the colour they will get. btnAddClick takes this palette off
    // again.
    connect(cpbFileColor, &TColorEdit::Changed, this, [this] {
        QPalette pal = edFileCOlor->palette();
        pal.setColor(QPalette::Text, cpbFileColor->ShownColor());
        edFileCOlor->setPalette(pal);
    });
    // Writes the new colour into the settings list and the visible row together. FEditedColorRow
    // is -1 while no rule is being edited, and the range test also covers a row that has since
    // been removed.
    connect(cpbExistingFileColor, &TColorEdit::Changed, this, [this] {
        if (FEditedColorRow < 0 || FEditedColorRow >= listFileColorValue.size())
            return;
        listFileColorValue[FEditedColorRow].FileColor = cpbExistingFileColor->SelectedColor();
        lbFileColorValue->item(FEditedColorRow)->setForeground(cpbExistingFileColor->ShownColor());
        SimpleApplyEnable();
    });
    connect(btnDeleteFileColor, &QToolButton::clicked, this, [this] { btnDeleteFileColorClick(); });
    // The handler works with row numbers, because the same number indexes both the widget and
    // listFileColorValue.
    connect(lbFileColorValue, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { lbFileColorValueDblClick(lbFileColorValue->row(item)); });
}

// Loads the page on its first show and leaves it alone afterwards, so a return to it keeps changes
// still waiting for Apply.
void TTLOptions::TSFichiersShow()
{
    if (FLoaded[opFileColors])
        return;
    FLoaded[opFileColors] = true;
    chkHiddenSystem->setChecked(ShowHiddenSystem);
    chkTriLogicalOrder->setChecked(SortWithLogicalOrder);
    chkTriFolder->setChecked(SortFolders);
    chkAlternateNames->setChecked(AlternateNames);
    // A stored value outside the list selects nothing. With six entries, 5 is accepted while 6 and
    // -1 both give -1, and ApplyFileColorsPage then leaves the setting as it was.
    cbFormatSize->setCurrentIndex(FormatSize >= 0 && FormatSize < cbFormatSize->count() ? FormatSize : -1);
    chkFileColors->setChecked(CustomizeColors);
    // setChecked does not emit clicked, so the dependent controls have to be enabled or disabled
    // by hand.
    chkFileColorsClick();
    cpbFileColor->SetSelectedColor(GetThemeColor(ccNormalText), false);
    // Widget rows are rebuilt in the order of listFileColorValue. From here on row n and rule n
    // must stay the same rule: adding, deleting and recolouring each change both lists.
    lbFileColorValue->clear();
    for (const TFileColor &rule : listFileColorValue) {
        auto *item = new QListWidgetItem(rule.FileExtension, lbFileColorValue);
        item->setForeground(ThemeColorToQColor(rule.FileColor));
    }
    // Filling the controls is not a change by the user, so Apply is switched off last.
    BtnApply->setEnabled(false);
}

// Enables the mask field, colour, Add button and rule list together with the box. The rules
// themselves are kept when it is off.
void TTLOptions::chkFileColorsClick()
{
    const bool on = chkFileColors->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{edFileCOlor, cpbFileColor, btnAdd, lbFileColorValue})
        w->setEnabled(on);
}

void TTLOptions::btnAddClick()
{
    // Trimming is for this test alone: a field of blanks adds nothing, while blanks around a real
    // mask stay in the rule.
    if (edFileCOlor->text().trimmed().isEmpty())
        return;
    // The masks are kept as typed.
    const TFileColor rule{edFileCOlor->text(), cpbFileColor->SelectedColor()};
    // Appended to the settings list and to the widget, both at the end, which keeps their indexes
    // equal.
    listFileColorValue.append(rule);
    auto *item = new QListWidgetItem(rule.FileExtension, lbFileColorValue);
    item->setForeground(ThemeColorToQColor(rule.FileColor));
    cpbFileColor->SetSelectedColor(GetThemeColor(ccNormalText), false);
    // A default palette drops the text colour that the Changed handler put on the field, so the
    // next mask starts in the normal colour.
    edFileCOlor->setPalette(QPalette());
    edFileCOlor->clear();
    SimpleApplyEnable();
}

// Places the row editor over the given row and remembers that row in FEditedColorRow for the
// recolour and delete handlers. A row outside the list, such as -1 for the empty area, hides the
// editor and clears the number.
void TTLOptions::lbFileColorValueHover(int32_t row)
{
    if (row < 0 || row >= lbFileColorValue->count()) {
        pnlEditColor->hide();
        FEditedColorRow = -1;
        return;
    }
    const QRect r = lbFileColorValue->visualItemRect(lbFileColorValue->item(row));
    // A row lower than the editor's controls must not squash them: with a row of 18 and a hint of
    // 24 the panel is 24 high and overlaps the next row.
    pnlEditColor->setFixedHeight(qMax(r.height(), pnlEditColor->sizeHint().height()));
    // Right-aligned with a small gap: in a viewport 400 wide, a panel of 60 and a gap of 2 put its
    // left edge at 338.
    pnlEditColor->move(lbFileColorValue->viewport()->width() - pnlEditColor->width() - PxlDPI(2), r.top());
    // value() gives a default rule for an index out of range, where at() would assert.
    cpbExistingFileColor->SetSelectedColor(listFileColorValue.value(row).FileColor, false);
    FEditedColorRow = row;
    pnlEditColor->show();
    pnlEditColor->raise();
}

void TTLOptions::btnDeleteFileColorClick()
{
    // Copied first, because the member is reset below.
    const int row = FEditedColorRow;
    if (row < 0 || row >= listFileColorValue.size())
        return;
    // Removal shifts the later rules up by one in both lists, so they must lose the same row. The
    // editor is hidden and its number reset, since that number would now mean the next rule.
    listFileColorValue.removeAt(row);
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete lbFileColorValue->takeItem(row);
    pnlEditColor->hide();
    FEditedColorRow = -1;
    SimpleApplyEnable();
}

// Takes a rule back into the entry fields and removes it from the lists, so it can be changed and
// added again. Added again, it goes to the end and not to its former place.
void TTLOptions::lbFileColorValueDblClick(int32_t row)
{
    if (row < 0 || row >= listFileColorValue.size())
        return;
    // A copy rather than a reference, as the entry is removed from the list at the end of this
    // method.
    const TFileColor rule = listFileColorValue.at(row);
    edFileCOlor->setText(rule.FileExtension);
    cpbFileColor->SetSelectedColor(rule.FileColor, true);
    // btnDeleteFileColorClick works on FEditedColorRow, so the clicked row is put there first.
    FEditedColorRow = row;
    btnDeleteFileColorClick();
}

// Stores the boxes and the size format. The colour rules are absent because the handlers above
// have already written them to listFileColorValue.
void TTLOptions::ApplyFileColorsPage()
{
    ShowHiddenSystem = chkHiddenSystem->isChecked();
    SortWithLogicalOrder = chkTriLogicalOrder->isChecked();
    SortFolders = chkTriFolder->isChecked();
    AlternateNames = chkAlternateNames->isChecked();
    if (cbFormatSize->currentIndex() >= 0)
        FormatSize = cbFormatSize->currentIndex();
    CustomizeColors = chkFileColors->isChecked();
}

// ---- File edition ------------------------------------------------------------------------------------

void TTLOptions::BuildFileEditPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("Default file editor"), page));
    auto *defRow = new QHBoxLayout;
    edFileEditDefault = NewEdit(page, "edFileEditDefault");
    QToolButton *defBrowse = AddBrowseButton(edFileEditDefault, "btnFileEditDefaultBrowse");
    defRow->addWidget(edFileEditDefault, 1);
    defRow->addWidget(defBrowse);
    v->addLayout(defRow);
    v->addWidget(new QLabel(QStringLiteral("Custom file masks (separated by semicolons. Example: *.txt;*.ini)"), page));
    edFileEditExt = NewEdit(page, "edFileEditExt");
    v->addWidget(edFileEditExt);
    v->addWidget(
        new QLabel(QStringLiteral("Custom editor command (%1, if present, represents the file to be edited)"), page));
    auto *appRow = new QHBoxLayout;
    edFileEditApp = NewEdit(page, "edFileEditApp");
    QToolButton *appBrowse = AddBrowseButton(edFileEditApp, "btnFileEditAppBrowse");
    btnAddF4 = new QPushButton(QStringLiteral("Add"), page);
    btnAddF4->setObjectName(QStringLiteral("btnAddF4"));
    appRow->addWidget(edFileEditApp, 1);
    appRow->addWidget(appBrowse);
    appRow->addWidget(btnAddF4);
    v->addLayout(appRow);

    auto *listRow = new QHBoxLayout;
    LVFileEdit = new QTreeWidget(page);
    LVFileEdit->setObjectName(QStringLiteral("LVFileEdit"));
    LVFileEdit->setColumnCount(2);
    LVFileEdit->setHeaderLabels({QStringLiteral("File Masks"), QStringLiteral("Editor Program")});
    LVFileEdit->header()->setObjectName(QStringLiteral("hcFileEditionList"));
    LVFileEdit->header()->resizeSection(0, PxlDPI(150));
    LVFileEdit->header()->resizeSection(1, PxlDPI(250));
    LVFileEdit->setRootIsDecorated(false);
    // Editing starts with the platform's edit key or a click on a row already selected, and it
    // needs the ItemIsEditable flag, which is set wherever a row is created.
    LVFileEdit->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    listRow->addWidget(LVFileEdit, 1);
    auto *moves = new QVBoxLayout;
    btnFileEditUp = NewToolButton(page, "btnFileEditUp", QStringLiteral("\u25B2"));
    btnFileEditDown = NewToolButton(page, "btnFileEditDown", QStringLiteral("\u25BC"));
    btnFileEditDelete = NewToolButton(page, "btnFileEditDelete", QStringLiteral("\u2718"));
    for (QToolButton *b : {btnFileEditUp, btnFileEditDown, btnFileEditDelete})
        moves->addWidget(b);
    moves->addStretch(1);
    listRow->addLayout(moves);
    v->addLayout(listRow, 1);

    // textEdited reports typing and not setText, so loading the page does not enable Apply.
    connect(edFileEditDefault, &QLineEdit::textEdited, this, [this] { SimpleApplyEnable(); });
    connect(btnAddF4, &QPushButton::clicked, this, [this] { btnAddF4Click(); });
    connect(btnFileEditUp, &QToolButton::clicked, this, [this] { btnFileEditUpClick(); });
    connect(btnFileEditDown, &QToolButton::clicked, this, [this] { btnFileEditDownClick(); });
    connect(btnFileEditDelete, &QToolButton::clicked, this, [this] { btnFileEditDeleteClick(); });
    connect(LVFileEdit, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int column) {
        // A double-click on the masks edits them in place.
        if (column != 0)
            LVFileEditDblClick(item);
    });
    // Catches masks edited in place. The FLoaded test ignores changes made before the page has
    // been loaded.
    connect(LVFileEdit, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (column == 0 && FLoaded[opFileEdition])
            SimpleApplyEnable();
    });
    for (auto [button, field] : {std::pair{defBrowse, edFileEditDefault}, std::pair{appBrowse, edFileEditApp}})
        connect(button, &QToolButton::clicked, this, [this, field = field] {
            // Opens the dialog in the folder of the command's program, leaving out its arguments:
            // "/usr/bin/vim -g %1" gives /usr/bin. An empty field passes an empty folder.
            const QStringList parts = QProcess::splitCommand(field->text());
            const QString folder = parts.isEmpty() ? QString() : QFileInfo(parts.first()).absolutePath();
            const QString chosen = OpenDialog(folder);
            if (!chosen.isEmpty()) {
                field->setText(chosen);
                // setText does not emit textEdited, so the default editor has to enable Apply
                // here. A program chosen for a custom rule counts once it is added to the list.
                if (field == edFileEditDefault)
                    SimpleApplyEnable();
            }
        });
}

void TTLOptions::TSFileEditShow()
{
    if (FLoaded[opFileEdition])
        return;
    FLoaded[opFileEdition] = true;
    // FLoaded is already true, so without the blocker the itemChanged handler would take the
    // filling of the rows for edits by the user.
    const QSignalBlocker block(LVFileEdit);
    LVFileEdit->clear();
    // Entry 0 of EditorsParams is the default editor and has no row. With three entries, the first
    // fills this field and the other two become rows 0 and 1.
    edFileEditDefault->setText(EditorsParams.isEmpty() ? QString() : EditorsParams.first().AppForEdition);
    for (qsizetype i = 1; i < EditorsParams.size(); ++i) {
        auto *row = new QTreeWidgetItem(LVFileEdit, {EditorsParams[i].ExtensionMask, EditorsParams[i].AppForEdition});
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    BtnApply->setEnabled(false);
}

bool TTLOptions::EditorProgramExists(const QString &command) const
{
    // The program is the command's first word (quotes and backslashes as a
    // shell would read them), a path or a name looked up in PATH.
    const QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty())
        return false;
    const QString program = parts.first();
    // A slash makes it a path, tested directly; isFile rejects a folder. A bare name such as the
    // first word of "gedit %1" goes to the PATH search, which returns an empty string when nothing
    // is found.
    if (program.contains(u'/')) {
        const QFileInfo fi(program);
        return fi.exists() && fi.isFile();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Turns the two fields into a row at the end of the list. When a check fails the fields keep their
// text, so the user can correct it. EditorsParams does not change until Apply.
void TTLOptions::btnAddF4Click()
{
    if (edFileEditApp->text().isEmpty() || edFileEditExt->text().isEmpty()) {
        MessageBox(TLText("TLCommFieldEmpty"), MB_ICONERROR);
        return;
    }
    if (!EditorProgramExists(edFileEditApp->text())) {
        MessageBox(TLText("TLPrefsAppNotExists"), MB_ICONERROR);
        edFileEditApp->setFocus();
        return;
    }
    auto *row = new QTreeWidgetItem(LVFileEdit, {edFileEditExt->text(), edFileEditApp->text()});
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    edFileEditExt->clear();
    edFileEditApp->clear();
    SimpleApplyEnable();
}

// Moves the current row one place up. The order matters because ApplyFileEditPage stores the rows
// from top to bottom.
void TTLOptions::btnFileEditUpClick()
{
    QTreeWidgetItem *item = LVFileEdit->currentItem();
    if (!item)
        return;
    const int row = LVFileEdit->indexOfTopLevelItem(item);
    if (row <= 0) {
        Beep();
        return;
    }
    // Between these two calls the item belongs to no tree. Taking C out of A, B, C at row 2 leaves
    // A, B; inserting at 1 gives A, C, B.
    LVFileEdit->takeTopLevelItem(row);
    LVFileEdit->insertTopLevelItem(row - 1, item);
    // Taking the item out moves the current row elsewhere, so it is made current again and a
    // repeated click goes on moving the same rule.
    LVFileEdit->setCurrentItem(item);
    LVFileEdit->setFocus();
    SimpleApplyEnable();
}

void TTLOptions::btnFileEditDownClick()
{
    QTreeWidgetItem *item = LVFileEdit->currentItem();
    if (!item)
        return;
    const int row = LVFileEdit->indexOfTopLevelItem(item);
    // The last row cannot go lower: with three rows, row 2 beeps.
    if (row >= LVFileEdit->topLevelItemCount() - 1) {
        Beep();
        return;
    }
    LVFileEdit->takeTopLevelItem(row);
    // The index counts in the list without the item. Taking A out of A, B, C leaves B, C, and
    // inserting at 0 + 1 gives B, A, C.
    LVFileEdit->insertTopLevelItem(row + 1, item);
    LVFileEdit->setCurrentItem(item);
    LVFileEdit->setFocus();
    SimpleApplyEnable();
}

void TTLOptions::btnFileEditDeleteClick()
{
    QTreeWidgetItem *item = LVFileEdit->currentItem();
    if (!item)
        return;
    const int row = LVFileEdit->indexOfTopLevelItem(item);
    delete LVFileEdit->takeTopLevelItem(row);
    const int count = LVFileEdit->topLevelItemCount();
    if (count > 0) {
        // Selects the row that moved into the gap, or the new last one. Deleting row 0 of 3
        // selects 0 again; deleting row 2 leaves two rows and selects 1.
        LVFileEdit->setCurrentItem(LVFileEdit->topLevelItem(qMin(row, count - 1)));
        LVFileEdit->setFocus();
    }
    SimpleApplyEnable();
}

// Moves the rule into the entry fields. Both texts are read before the item is deleted, and the
// caller's pointer is dangling afterwards.
void TTLOptions::LVFileEditDblClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    edFileEditExt->setText(item->text(0));
    edFileEditApp->setText(item->text(1));
    delete LVFileEdit->takeTopLevelItem(LVFileEdit->indexOfTopLevelItem(item));
}

void TTLOptions::ApplyFileEditPage()
{
    QList<TEditFile> editors;
    // The default editor goes first with an empty mask, even when its command is empty, because
    // TSFileEditShow reads entry 0 as the default.
    editors.append({QString(), edFileEditDefault->text().trimmed()});
    for (int i = 0; i < LVFileEdit->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = LVFileEdit->topLevelItem(i);
        // Read back from the rows, so masks edited in place are included.
        editors.append({row->text(0).trimmed(), row->text(1).trimmed()});
    }
    // The new list is built completely and then replaces the old one in a single assignment.
    EditorsParams = editors;
}
