// The Colors page of the options dialog: the colour scheme of the pane lists
// and a preview of six rows drawn in the scheme chosen.
#include "options/frmOptions.h"

#include "options/TColorEdit.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLSkins.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace TrovelanderSetting;

namespace {

// One colour row: its caption, the desktop colour shown beside it, the user
// colour edit and the setting it edits.
struct TColorRow
{
    // Shown as the label of the row, or as the text of the chkOdd box for the last row.
    const char *Caption;
    // Besides filling the disabled sample, this is the colour RepaintPreview draws with while the
    // System scheme is chosen.
    TColor SystemColor;
    const char *EditName;
    // Address of the global setting, so that loading reads and ApplyColorsPage writes through the
    // table without a branch for each colour.
    int32_t *Setting;
};

// The order is a contract: the arrays of edits in BuildColorsPage, TSCouleursShow and
// ApplyColorsPage are matched to this table by index, and RepaintPreview picks rows by number,
// such as 7 for the odd lines. A row moved or inserted here has to be moved in those places too,
// or a colour is stored under another setting.
const TColorRow kColorRows[] = {
    {"List background", clWindow, "cpbColorBackground", &ColorBackground},
    {"Normal item", clWindowText, "cpbColorTexte", &ColorTexte},
    {"Selected item", clHighlightText, "cpbColorSelection", &ColorSelection},
    {"Selected item background", clHighlight, "cpbColorBackgrSelection", &ColorBackgrSelection},
    {"Focused item", clHighlightText, "cpbColorCurrTexte", &ColorCurrTexte},
    {"Focused item background", clMenuHighlight, "cpbColorCurrBckGrTexte", &ColorCurrBckGrTexte},
    {"Compressed item (NTFS)", clWindowText, "cpbColorCompressed", &ColorCompressed},
    {"Odd lines", clWindow, "cpbColorOdd", &ColorOdd},
};

} // namespace

// Creates the controls and wires them, but loads no setting; TSCouleursShow does that on the first
// show. The radio buttons and boxes are connected before ListView1 exists, which is harmless
// because nothing here changes their state.
void TTLOptions::BuildColorsPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    auto *scheme = new QHBoxLayout;
    rbSysteme = new QRadioButton(QStringLiteral("System"), page);
    rbSysteme->setObjectName(QStringLiteral("rbSysteme"));
    rbPerso = new QRadioButton(QStringLiteral("User"), page);
    rbPerso->setObjectName(QStringLiteral("rbPerso"));
    rbImmersive = new QRadioButton(QStringLiteral("Immersive"), page);
    rbImmersive->setObjectName(QStringLiteral("rbImmersive"));
    auto *schemeGroup = new QButtonGroup(page);
    // A change of scheme toggles two buttons, one off and one on. The handler acts on the one
    // going on, so rbPersoClick runs once per change.
    for (QRadioButton *rb : {rbSysteme, rbPerso, rbImmersive}) {
        schemeGroup->addButton(rb);
        scheme->addWidget(rb);
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rbPersoClick();
        });
    }
    scheme->addStretch(1);
    v->addLayout(scheme);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("System"), page), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("User"), page), 0, 2);
    // Addresses of the members, not their values: the edits do not exist yet and the loop below
    // stores each new one through its pointer.
    TColorEdit **edits[] = {&cpbColorBackground, &cpbColorTexte,          &cpbColorSelection,  &cpbColorBackgrSelection,
                            &cpbColorCurrTexte,  &cpbColorCurrBckGrTexte, &cpbColorCompressed, &cpbColorOdd};
    // Grid row 0 holds the two headings, so table row i goes to grid row i + 1. Row 7, the odd
    // lines, lands in grid row 8 and its sample is named cpbSystem8.
    for (int i = 0; i < 8; ++i) {
        const TColorRow &row = kColorRows[i];
        // The odd lines colour is optional, so its caption is a box that turns it on instead of a
        // plain label.
        if (i == 7) {
            chkOdd = new QCheckBox(QLatin1String(row.Caption), page);
            chkOdd->setObjectName(QStringLiteral("chkOdd"));
            grid->addWidget(chkOdd, i + 1, 0);
        } else {
            grid->addWidget(new QLabel(QLatin1String(row.Caption), page), i + 1, 0);
        }
        auto *sample = new TColorEdit(page);
        sample->setObjectName(QStringLiteral("cpbSystem%1").arg(i + 1));
        sample->SetSelectedColor(row.SystemColor, false);
        sample->setEnabled(false);
        grid->addWidget(sample, i + 1, 1);
        auto *edit = new TColorEdit(page);
        edit->setObjectName(QLatin1String(row.EditName));
        WireColorEdit(edit);
        connect(edit, &TColorEdit::Changed, this, [this] { ColorPreviewChanged(); });
        grid->addWidget(edit, i + 1, 2);
        *edits[i] = edit;
    }
    grid->setColumnStretch(3, 1);
    v->addLayout(grid);
    chkBoldSel = new QCheckBox(QStringLiteral("Selected items in bold text"), page);
    chkBoldSel->setObjectName(QStringLiteral("chkBoldSel"));
    v->addWidget(chkBoldSel);
    // The clicked signal comes from the user and not from setChecked, so loading the page does not
    // run this. The odd colour can be edited when both the box and the User scheme are on.
    connect(chkOdd, &QCheckBox::clicked, this, [this] {
        cpbColorOdd->setEnabled(chkOdd->isChecked() && rbPerso->isChecked());
        ColorPreviewChanged();
    });
    connect(chkBoldSel, &QCheckBox::clicked, this, [this] { ColorPreviewChanged(); });

    ListView1 = new QListWidget(page);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setSelectionMode(QAbstractItemView::NoSelection);
    ListView1->setFocusPolicy(Qt::NoFocus);
    // The six rows made here are permanent: TSCouleursShow and RepaintPreview fetch items 0 to 5
    // without a null check. Rows 0 and 1 get the folder icon, rows 2 to 5 the file icon.
    for (int i = 0; i < 6; ++i) {
        auto *item = new QListWidgetItem(ListView1);
        item->setIcon(style()->standardIcon(i < 2 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    }
    v->addWidget(ListView1, 1);
}

// Captions are renewed at each show, but the settings are loaded once, guarded by FLoaded, so that
// coming back to the page keeps changes not yet applied.
void TTLOptions::TSCouleursShow()
{
    // The preview rows take their captions from the row labels every time.
    const char *captions[] = {"Compressed item (NTFS)", "Selected item", "Selected item",
                              "Focused item",           "Normal item",   "Normal item"};
    for (int i = 0; i < 6; ++i)
        ListView1->item(i)->setText(QLatin1String(captions[i]));
    if (FLoaded[opColors])
        return;
    FLoaded[opColors] = true;
    TColorEdit *edits[] = {cpbColorBackground, cpbColorTexte,          cpbColorSelection,  cpbColorBackgrSelection,
                           cpbColorCurrTexte,  cpbColorCurrBckGrTexte, cpbColorCompressed, cpbColorOdd};
    for (int i = 0; i < 8; ++i)
        edits[i]->SetSelectedColor(*kColorRows[i].Setting, false);
    // ImmersiveSkin outranks UserColor: with both set, the Immersive button is chosen.
    QRadioButton *scheme = ImmersiveSkin ? rbImmersive : (UserColor ? rbPerso : rbSysteme);
    // A button that is already checked emits no toggled signal, so the handler has to be called by
    // hand to set the edits and the preview.
    if (scheme->isChecked())
        rbPersoClick();
    else
        scheme->setChecked(true); // runs the scheme's handler
    chkOdd->setChecked(OddLine);
    chkBoldSel->setChecked(SelectedBold);
    // The scheme's handler ran before chkOdd got its stored state, so the odd colour edit is set
    // again here. The repaint that follows is needed for the same reason: setChecked on the two
    // boxes does not emit clicked.
    cpbColorOdd->setEnabled(OddLine && rbPerso->isChecked());
    RepaintPreview();
    BtnApply->setEnabled(false);
}

// Serves all three scheme buttons, not just the User one. It reads the buttons afresh, enables the
// colour edits for the User scheme alone and redraws the preview.
void TTLOptions::rbPersoClick()
{
    const bool user = rbPerso->isChecked();
    for (TColorEdit *e : {cpbColorBackground, cpbColorTexte, cpbColorSelection, cpbColorBackgrSelection,
                          cpbColorCurrTexte, cpbColorCurrBckGrTexte, cpbColorCompressed, cpbColorOdd})
        e->setEnabled(user);
    // The loop above enabled the odd colour edit with the others; it must go back to disabled when
    // the odd lines box is off.
    if (user && chkOdd)
        cpbColorOdd->setEnabled(chkOdd->isChecked());
    // Apply stands for "differs from the stored scheme": going back to it
    // disables Apply again.
    const bool differs =
        rbImmersive->isChecked() != ImmersiveSkin || (user && !UserColor) || (rbSysteme->isChecked() && UserColor);
    BtnApply->setEnabled(differs);
    RepaintPreview();
}

void TTLOptions::ColorPreviewChanged()
{
    SimpleApplyEnable();
    RepaintPreview();
}

void TTLOptions::RepaintPreview()
{
    // The preview list is the last control made on the page, so a repaint asked for without it has
    // nothing to draw on.
    if (!ListView1)
        return;
    struct TRowLook
    {
        QColor Text;
        QColor Back;
        bool Bold = false;
    };
    // Rows follow the captions set in TSCouleursShow: 0 is compressed, 1 and 2 selected, 3
    // focused, 4 and 5 normal. Both branches first fill the six with the normal look and then
    // override the special ones.
    TRowLook rows[6];
    QColor listBack, listText;
    const bool bold = chkBoldSel->isChecked();
    if (rbImmersive->isChecked()) {
        listBack = ThemeColorToQColor(GetThemeColor(ccNormalBackground, true));
        listText = ThemeColorToQColor(GetThemeColor(ccNormalText, true));
        for (TRowLook &r : rows)
            r = {listText, listBack, false};
        rows[0].Text = ThemeColorToQColor(GetThemeColor(ccCompressed, true));
        for (int i : {1, 2})
            rows[i] = {ThemeColorToQColor(GetThemeColor(ccSelectedText, true)),
                       ThemeColorToQColor(GetThemeColor(ccSelectedBackground, true)), bold};
        rows[3] = {ThemeColorToQColor(GetThemeColor(ccFocusedText, true)),
                   ThemeColorToQColor(GetThemeColor(ccFocusedBackground, true)), false};
    } else {
        const bool user = rbPerso->isChecked();
        // Takes the edit's colour in the User scheme and the desktop colour of the table row
        // otherwise. The number must be the index of that same edit in kColorRows.
        auto pick = [user](TColorEdit *edit, int row) {
            return ThemeColorToQColor(user ? edit->SelectedColor() : kColorRows[row].SystemColor);
        };
        listBack = pick(cpbColorBackground, 0);
        listText = pick(cpbColorTexte, 1);
        for (TRowLook &r : rows)
            r = {listText, listBack, false};
        // Must come before the selected and focused rows are set. Rows 1 and 3 get the odd
        // background here and lose it again below, since selection and focus win; row 5 is the one
        // that keeps it.
        if (user && chkOdd->isChecked())
            for (int i : {1, 3, 5})
                rows[i].Back = pick(cpbColorOdd, 7);
        // Changes the text alone, so the compressed row keeps the list background.
        rows[0].Text = pick(cpbColorCompressed, 6);
        for (int i : {1, 2})
            rows[i] = {pick(cpbColorSelection, 2), pick(cpbColorBackgrSelection, 3), user && bold};
        rows[3] = {pick(cpbColorCurrTexte, 4), pick(cpbColorCurrBckGrTexte, 5), false};
    }
    // The palette colours the empty part of the list, below the six rows; the rows have their own
    // brushes.
    QPalette pal = ListView1->palette();
    pal.setColor(QPalette::Base, listBack);
    pal.setColor(QPalette::Text, listText);
    ListView1->setPalette(pal);
    for (int i = 0; i < 6; ++i) {
        QListWidgetItem *item = ListView1->item(i);
        item->setForeground(rows[i].Text);
        item->setBackground(rows[i].Back);
        QFont f = ListView1->font();
        f.setBold(rows[i].Bold);
        item->setFont(f);
    }
    // Grid lines in the preview follow the exploration page's box.
    ListView1->setStyleSheet(chkGrid && chkGrid->isChecked()
                                 ? QStringLiteral("QListWidget::item { border-bottom: 1px solid palette(mid); }")
                                 : QString());
}

// Copies the controls into the settings. The User colours are stored whatever the scheme, so a
// user's palette survives a switch to System or Immersive.
void TTLOptions::ApplyColorsPage()
{
    UserColor = rbPerso->isChecked();
    TColorEdit *edits[] = {cpbColorBackground, cpbColorTexte,          cpbColorSelection,  cpbColorBackgrSelection,
                           cpbColorCurrTexte,  cpbColorCurrBckGrTexte, cpbColorCompressed, cpbColorOdd};
    for (int i = 0; i < 8; ++i)
        *kColorRows[i].Setting = edits[i]->SelectedColor();
    OddLine = chkOdd->isChecked();
    SelectedBold = chkBoldSel->isChecked();
    // Compared before the setting is overwritten, so the skin is reapplied just when the choice
    // has changed. ImmersiveSkin must have its new value before SetSkin runs.
    if (rbImmersive->isChecked() != ImmersiveSkin) {
        ImmersiveSkin = rbImmersive->isChecked();
        // Every skinned window takes the colours the switch now gives.
        SkinManager().SetSkin(SkinManager().CurrentSkinName());
        SkinChildComponents(this);
    }
}
