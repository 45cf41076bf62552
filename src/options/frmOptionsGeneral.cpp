// The General and File exploration pages of the options dialog.
#include "options/frmOptions.h"

#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace TrovelanderSetting;

namespace {

// The object name is what findChild and style sheets look a control up by.
QCheckBox *NewBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QComboBox *NewCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    return combo;
}

// The desktop's own user-interface font: what the program shows without a
// custom font.
QFont IconFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

} // namespace

// Makes a box stand for a command of the main window, which holds the real state. The text, state
// and connection are set up here, so it must run once per box; the callers guard that with
// FActionBoxesBound.
void TTLOptions::BindActionBox(QCheckBox *box, QAction *action)
{
    // A caller that supplies no such command gets no box, rather than one that does nothing.
    if (!action) {
        box->hide();
        return;
    }
    // Drops the shortcut marks of the menu text: "&Big icons" becomes "Big icons".
    box->setText(action->text().remove(QLatin1Char('&')));
    box->setChecked(action->isChecked());
    // The window's command acts at once and stays the keeper of the setting.
    connect(box, &QCheckBox::clicked, this, [box, a = QPointer<QAction>(action)](bool checked) {
        // The QPointer turns null when the action is destroyed, which may happen while the dialog
        // is open.
        if (!a)
            return;
        // trigger() flips a checkable action, so it is called just when the two states differ;
        // otherwise the click would undo itself.
        if (a->isChecked() != checked)
            a->trigger();
        // Shows what the action really did, as a command that is disabled keeps its old state.
        // setChecked emits no clicked signal, so this does not call the handler again.
        box->setChecked(a->isChecked());
    });
}

// ---- General ----------------------------------------------------------------------------------

void TTLOptions::BuildGeneralPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    chkCentralToolBar = NewBox(page, "chkCentralToolBar", QStringLiteral("Display Central toolbar"));
    chkShowClassicUI = NewBox(page, "chkShowClassicUI", QStringLiteral("Use Classic UI instead of Ribbon UI"));
    ChCkSysTray = NewBox(page, "ChCkSysTray", QStringLiteral("Put icon in System Tray when minimized"));
    ChCkSysTrayOnClose = NewBox(page, "ChCkSysTrayOnClose", QStringLiteral("Put icon in System Tray when closed"));
    chkRunOnce = NewBox(page, "chkRunOnce", QStringLiteral("Allow only one Instance of Trovelander"));
    for (QCheckBox *box : {chkCentralToolBar, chkShowClassicUI})
        v->addWidget(box);
    // Bound to the window's command, which is made with the launcher bar.
    chkAppBarBigIcons = NewBox(page, "chkAppBarBigIcons", QString());
    v->addWidget(chkAppBarBigIcons);
    for (QCheckBox *box : {ChCkSysTray, ChCkSysTrayOnClose, chkRunOnce})
        v->addWidget(box);

    auto *grid = new QGridLayout;
    auto *languageLabel = new QLabel(QStringLiteral("Language"), page);
    languageLabel->setObjectName(QStringLiteral("lblLanguage"));
    grid->addWidget(languageLabel, 0, 0);
    cboLanguage = NewCombo(page, "cboLanguage");
    grid->addWidget(cboLanguage, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Theme"), page), 0, 1);
    cboThemes = NewCombo(page, "cboThemes");
    grid->addWidget(cboThemes, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Check for update frequency"), page), 2, 0);
    cboAutoUpdate = NewCombo(page, "cboAutoUpdate");
    // The index is cast to TAutoUpdateFrequency on Apply, so the order of these entries has to
    // match that type.
    cboAutoUpdate->addItems(
        {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"), QStringLiteral("Never")});
    grid->addWidget(cboAutoUpdate, 3, 0);
    v->addLayout(grid);

    chkUseCustFont =
        NewBox(page, "chkUseCustFont", QStringLiteral("Use custom font (not recommended and need a restart)"));
    v->addWidget(chkUseCustFont);
    auto *font = new QHBoxLayout;
    cbFontName = new QFontComboBox(page);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    spnFontSize = new QSpinBox(page);
    spnFontSize->setObjectName(QStringLiteral("spnFontSize"));
    // The box clamps values to this range: a stored size of 20 is shown as 18.
    spnFontSize->setRange(7, 18);
    font->addWidget(cbFontName, 1);
    font->addWidget(spnFontSize);
    v->addLayout(font);
    chkShowRSS = NewBox(page, "chkShowRSS", QStringLiteral("Display RSS news"));
    v->addWidget(chkShowRSS);
    v->addStretch(1);

    // chkAppBarBigIcons is left out, since its command acts at once and does not wait for Apply.
    for (QCheckBox *box :
         {chkCentralToolBar, chkShowClassicUI, ChCkSysTray, ChCkSysTrayOnClose, chkRunOnce, chkShowRSS})
        connect(box, &QCheckBox::clicked, this, [this] { SimpleApplyEnable(); });
    connect(cboAutoUpdate, &QComboBox::activated, this, [this] { SimpleApplyEnable(); });
    connect(chkUseCustFont, &QCheckBox::clicked, this, [this] { chkUseCustFontClick(); });
    connect(cboLanguage, &QComboBox::activated, this, [this] { cboLanguageChange(); });
    connect(cboThemes, &QComboBox::activated, this, [this] { cboThemesChange(); });
}

// Fills the General page from the settings. It has no FLoaded test of its own, so a direct call
// refills the controls and discards choices not yet applied; TSAffichageShow has the test.
void TTLOptions::LoadGeneralControls()
{
    FLoaded[opGeneral] = true;
    // The loader may run again, and a second BindActionBox would connect the click twice: the
    // first handler would trigger the action and the second would run after it.
    if (!FActionBoxesBound[0]) {
        FActionBoxesBound[0] = true;
        BindActionBox(chkAppBarBigIcons, ActDisplayAppBarWithBigIcons);
    }
    // Without a system tray the two boxes are hidden, but they are still loaded and stored, so the
    // settings survive.
    ChCkSysTray->setVisible(TrayAvailable);
    ChCkSysTrayOnClose->setVisible(TrayAvailable);

    chkShowClassicUI->setChecked(ShowOldToolbars);
    ChCkSysTray->setChecked(PutInSysTray);
    ChCkSysTrayOnClose->setChecked(PutInSysTrayOnClose);
    chkRunOnce->setChecked(RunOnce);

    // Languages: every language file, sorted; the built-in language has none.
    {
        // Keeps signals of clear and addItem away from listeners while the list is rebuilt.
        const QSignalBlocker block(cboLanguage);
        cboLanguage->clear();
        QList<TLLanguageFile> langs = TLScanLanguageFiles(TLExePath + QStringLiteral("Lang"));
        // Sorts by file name without folder and last extension, ignoring case. An entry without a
        // file path has an empty name here and so comes first.
        std::sort(langs.begin(), langs.end(), [](const TLLanguageFile &a, const TLLanguageFile &b) {
            return QFileInfo(a.FilePath)
                       .completeBaseName()
                       .compare(QFileInfo(b.FilePath).completeBaseName(), Qt::CaseInsensitive) < 0;
        });
        for (const TLLanguageFile &lang : langs) {
            const QString text =
                lang.FilePath.isEmpty() ? lang.LanguageName : QFileInfo(lang.FilePath).completeBaseName();
            // The language ID travels as item data, because the position depends on the sorting.
            // cboLanguageChange reads it back.
            cboLanguage->addItem(text, lang.LanguageID);
        }
        // findData returns -1 for a language that is not in the list, which leaves the box without
        // a selection.
        cboLanguage->setCurrentIndex(cboLanguage->findData(TLCurrentLanguageID()));
        // Without language files there is nothing to choose from.
        cboLanguage->setVisible(cboLanguage->count() > 0);
        if (QLabel *label = findChild<QLabel *>(QStringLiteral("lblLanguage")))
            label->setVisible(cboLanguage->count() > 0);
    }

    // Skins: sorted, then "Default" and "Dark" at the top.
    {
        const QSignalBlocker block(cboThemes);
        cboThemes->clear();
        QStringList names;
        // SkinsList may name a skin twice; the first occurrence is kept.
        for (const QString &name : SkinManager().SkinsList())
            if (!names.contains(name))
                names << name;
        names.sort(Qt::CaseInsensitive);
        // The later name ends up first. From Aqua, Dark, Default the first pass gives Default,
        // Aqua, Dark and the second Dark, Default, Aqua.
        for (const char *top : {"Default", "Dark"}) {
            // The index is -1 for a missing skin and 0 for one already at the top; neither needs a
            // move.
            const qsizetype at = names.indexOf(QLatin1String(top));
            if (at > 0)
                names.move(at, 0);
        }
        cboThemes->addItems(names);
        cboThemes->setCurrentIndex(names.indexOf(SkinManager().CurrentSkinName()));
    }

    // Keeps a damaged setting inside the four entries: 7 becomes 3 and -2 becomes 0.
    cboAutoUpdate->setCurrentIndex(qBound(0, int(AutoUpdateFrequency), 3));
    cbFontName->setCurrentFont(QFont(GUIFont));
    // A family that is not installed would be replaced by a similar one in the box, so the stored
    // name is written over it.
    cbFontName->setEditText(GUIFont);
    spnFontSize->setValue(GUIFontSize);
    // The setting and the box have opposite senses: the box is on when the system font is not
    // used.
    chkUseCustFont->setChecked(!GUIFontUseSystem);
    // Has to follow the name and size above, because with the box off it replaces them with the
    // desktop's font.
    chkUseCustFontClick();
    chkShowRSS->setChecked(AutoGetNewsRSS);
    // chkUseCustFontClick calls SimpleApplyEnable even during loading, so Apply is switched off
    // after it.
    BtnApply->setEnabled(false);
}

// These four boxes sit on the File exploration page but are filled along with the General page, so
// that page must have been built before this runs.
void TTLOptions::LoadGeneralExplorationBoxes()
{
    chkUnderlineFolders->setChecked(UnderlineFolders);
    chkShowAttributesColumn->setChecked(ShowColumnAttributes);
    chkShowCreationColumn->setChecked(ShowColumnCreationDate);
    chkShowLastAccessColumn->setChecked(ShowColumnLastAccDate);
}

// Loads on the first show; later shows keep what the user has chosen since.
void TTLOptions::TSAffichageShow()
{
    if (FLoaded[opGeneral])
        return;
    LoadGeneralControls();
    LoadGeneralExplorationBoxes();
    BtnApply->setEnabled(false);
}

// Runs for a click and also from LoadGeneralControls. With the box off the name and size show the
// desktop's font and cannot be edited, and a custom font picked before is not brought back when
// the box is turned on again.
void TTLOptions::chkUseCustFontClick()
{
    const bool custom = chkUseCustFont->isChecked();
    cbFontName->setEnabled(custom);
    spnFontSize->setEnabled(custom);
    if (!custom) {
        const QFont f = IconFont();
        cbFontName->setCurrentFont(f);
        cbFontName->setEditText(f.family());
        // pointSize is -1 for a font measured in pixels; 9 is shown in that case.
        spnFontSize->setValue(f.pointSize() > 0 ? f.pointSize() : 9);
    }
    SimpleApplyEnable();
}

// Acts at once, without waiting for Apply.
void TTLOptions::cboLanguageChange()
{
    const int index = cboLanguage->currentIndex();
    if (index < 0)
        return;
    // Remembered before the switch, because renewing the texts of the list can lose its selection.
    const int frequency = cboAutoUpdate->currentIndex();
    // Every open window re-reads its texts at once.
    TTLLanguageManager::Instance().SetLanguage(cboLanguage->itemData(index).toInt(),
                                               TLExePath + QStringLiteral("Lang"));
    // Restores the choice the user had made, and falls back on the stored setting if there was
    // none. With a remembered index of 2, Monthly is selected again, in the new language.
    if (cboAutoUpdate->currentIndex() < 0)
        cboAutoUpdate->setCurrentIndex(frequency >= 0 ? frequency : int(AutoUpdateFrequency));
    AdjustNodesText();
}

// Changes the skin at once, while its name is stored later by ApplyGeneralPage. FSkinChosen tells
// that method the skin is the user's own choice and not a substitute for one that could not be
// found.
void TTLOptions::cboThemesChange()
{
    const QString name = cboThemes->currentText();
    if (name.isEmpty())
        return;
    SkinManager().SetSkin(name);
    FSkinChosen = true;
    // The dialog's own controls are restyled after the manager has taken the new skin.
    SkinChildComponents(this);
}

void TTLOptions::ApplyGeneralPage(bool restartAccepted)
{
    auto writeFont = [this] {
        const bool custom = chkUseCustFont->isChecked();
        GUIFontUseSystem = !custom;
        if (custom) {
            GUIFont = cbFontName->currentText();
            GUIFontSize = spnFontSize->value();
        } else {
            // The font is stored even when the desktop's is used, so GUIFont and GUIFontSize
            // describe what is shown. A font without a point size leaves the stored size alone.
            const QFont f = IconFont();
            GUIFont = f.family();
            GUIFontSize = f.pointSize() > 0 ? f.pointSize() : GUIFontSize;
        }
    };
    if (restartAccepted)
        writeFont();
    CentralToolBarVisible = chkCentralToolBar->isChecked();
    PutInSysTray = ChCkSysTray->isChecked();
    PutInSysTrayOnClose = ChCkSysTrayOnClose->isChecked();
    RunOnce = chkRunOnce->isChecked();
    // A stored skin the skin manager does not know (it shows "Default")
    // stays stored until the user chooses one.
    if (FSkinChosen || SkinManager().SkinsList().contains(SkinManagerSkin))
        SkinManagerSkin = SkinManager().CurrentSkinName();
    // Without a selection the index is -1, which is no valid frequency, so the stored one stays.
    if (cboAutoUpdate->currentIndex() >= 0)
        AutoUpdateFrequency = TAutoUpdateFrequency(cboAutoUpdate->currentIndex());
    writeFont();
    AutoGetNewsRSS = chkShowRSS->isChecked();
    // The interface style is not written here; it is handed to the window's callbacks, after the
    // other settings of the page are stored. Either callback may be unset, and then the choice has
    // no effect.
    if (chkShowClassicUI->isChecked()) {
        if (CallBackSwitchMenuToClassic)
            CallBackSwitchMenuToClassic(this);
    } else if (CallBackSwitchMenuToRibbon) {
        CallBackSwitchMenuToRibbon(this);
    }
}

// ---- File exploration ---------------------------------------------------------------------------

void TTLOptions::BuildExplorationPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    pnlPanes = new QWidget(page);
    pnlPanes->setObjectName(QStringLiteral("pnlPanes"));
    auto *panes = new QHBoxLayout(pnlPanes);
    panes->setContentsMargins(0, 0, 0, 0);
    // Builds the two groups with the same code, left first, and stores the pointers in the members
    // of that side. The lists stay empty until TSExplorateursShow fills them.
    for (bool left : {true, false}) {
        auto *group = new QGroupBox(left ? QStringLiteral("Left Pane") : QStringLiteral("Right Pane"), pnlPanes);
        group->setObjectName(left ? QStringLiteral("gbLeftPane") : QStringLiteral("gbRightPane"));
        auto *g = new QVBoxLayout(group);
        g->addWidget(new QLabel(QStringLiteral("Display mode"), group));
        QComboBox *combo = NewCombo(group, left ? "cboDispLeft" : "cboDispRight");
        g->addWidget(combo);
        // Both groups take half of the panel each.
        panes->addWidget(group, 1);
        (left ? gbLeftPane : gbRightPane) = group;
        (left ? cboDispLeft : cboDispRight) = combo;
        connect(combo, &QComboBox::activated, this, [this] { SimpleApplyEnable(); });
    }
    v->addWidget(pnlPanes);

    chkIndivTool = NewBox(page, "chkIndivTool", QStringLiteral("Display pane toolbar"));
    chkUseSystemForFileOperations =
        NewBox(page, "chkUseSystemForFileOperations", QStringLiteral("Use system for file operations"));
    chkHotAndSingleClick = NewBox(page, "chkHotAndSingleClick", QStringLiteral("Use single click to open items"));
    chkUnderlineFolders = NewBox(page, "chkUnderlineFolders", QStringLiteral("Underline folders"));
    chkGrid = NewBox(page, "chkGrid", QStringLiteral("Display grid lines in pane lists"));
    chkUse64bitmenu = NewBox(page, "chkUse64bitmenu", QStringLiteral("Use 64 bits context menu"));
    // Neither has a meaning here: context menus run in this process, and
    // there is no file-operation service of the desktop to hand copies to.
    chkUse64bitmenu->hide();
    chkUseSystemForFileOperations->hide();
    // Includes the two hidden boxes, whose settings are loaded and stored like the rest and so
    // pass through unchanged.
    for (QCheckBox *box : {chkIndivTool, chkUseSystemForFileOperations, chkHotAndSingleClick, chkUnderlineFolders,
                           chkGrid, chkUse64bitmenu}) {
        v->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { SimpleApplyEnable(); });
    }
    // The window's commands bound to boxes come with the caller's fields.
    chkFolderTabBottom = NewBox(page, "chkFolderTabBottom", QString());
    // The caption stays empty until BindActionBox copies it from the action.
    SpTBXCheckBox3 = NewBox(page, "SpTBXCheckBox3", QString());
    SpTBXCheckBox4 = NewBox(page, "SpTBXCheckBox4", QString());
    SpTBXCheckBox2 = NewBox(page, "SpTBXCheckBox2", QString());
    // Not connected to SimpleApplyEnable: a click on one of these runs a window command
    // immediately, leaving nothing to apply.
    for (QCheckBox *box : {chkFolderTabBottom, SpTBXCheckBox3, SpTBXCheckBox4, SpTBXCheckBox2})
        v->addWidget(box);

    auto *columns = new QGroupBox(QStringLiteral("Additional Columns Visibility"), page);
    columns->setObjectName(QStringLiteral("gbColumns"));
    auto *c = new QVBoxLayout(columns);
    c->addWidget(new QLabel(QStringLiteral("Select the additional columns to show when in regular folders"), columns));
    chkShowAttributesColumn = NewBox(columns, "chkShowAttributesColumn", QStringLiteral("Show 'Attributes' column"));
    chkShowCreationColumn = NewBox(columns, "chkShowCreationColumn", QStringLiteral("Show 'Creation date' column"));
    chkShowLastAccessColumn =
        NewBox(columns, "chkShowLastAccessColumn", QStringLiteral("Show 'Last accessed date' column"));
    for (QCheckBox *box : {chkShowAttributesColumn, chkShowCreationColumn, chkShowLastAccessColumn}) {
        c->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { SimpleApplyEnable(); });
    }
    v->addWidget(columns);
    v->addStretch(1);
}

// Fills the page on its first show. The commands are bound here and not while building, because
// the caller sets its action fields after the page has been made.
void TTLOptions::TSExplorateursShow()
{
    if (FLoaded[opExploration])
        return;
    FLoaded[opExploration] = true;
    // The action-bound boxes take the caller's commands now.
    if (!FActionBoxesBound[1]) {
        // Kept apart from FLoaded so that loading the page again would not connect the boxes a
        // second time.
        FActionBoxesBound[1] = true;
        BindActionBox(chkFolderTabBottom, ActFolderTabBottom);
        BindActionBox(SpTBXCheckBox3, ActLVCheckBoxes);
        BindActionBox(SpTBXCheckBox4, ActLVRectangleMarquee);
        BindActionBox(SpTBXCheckBox2, ActLVAutoShowInfotip);
    }

    // Holds references to the names and selections, so both panes share the loop below without
    // copying their arrays.
    const struct
    {
        QComboBox *Combo;
        const std::array<QString, 6> &Names;
        const QString &Selected;
    } panes[] = {{cboDispLeft, ListDispLeft, SelectedDisplayModeLeft},
                 {cboDispRight, ListDispRight, SelectedDisplayModeRight}};
    for (const auto &p : panes) {
        p.Combo->clear();
        // Stays -1 when no name matches or the stored name is empty, and the list then shows no
        // selection.
        int selected = -1;
        for (int i = 0; i < 6; ++i) {
            p.Combo->addItem(p.Names[i]);
            if (!p.Selected.isEmpty() && p.Names[i] == p.Selected)
                selected = i; // the last of equal names wins
        }
        p.Combo->setCurrentIndex(selected);
    }
    chkIndivTool->setChecked(ShowListToolbar);
    chkUseSystemForFileOperations->setChecked(UseSystemForFileOperationsForVistaUp);
    chkHotAndSingleClick->setChecked(HotTrackAndSingleClick);
    chkGrid->setChecked(GridLine);
    chkUse64bitmenu->setChecked(Use64bitsContextMenu);
    // Filled by the General page's loader; a dialog showing this page
    // without it (never the case from the main window) fills them here.
    if (!FLoaded[opGeneral])
        LoadGeneralExplorationBoxes();
    BtnApply->setEnabled(false);
}

// Stores the page. The boxes bound to window commands are missing on purpose, as those commands
// keep their own state.
void TTLOptions::ApplyExplorationPage()
{
    // Style and Flow are references, so assigning to them in the loop changes the settings of that
    // pane, although the array is const.
    const struct
    {
        QComboBox *Combo;
        int32_t &Style;
        bool &Flow;
    } panes[] = {{cboDispLeft, StyleLV1Thumb, ThumbFlowLV1Visible}, {cboDispRight, StyleLV2Thumb, ThumbFlowLV2Visible}};
    for (const auto &p : panes) {
        const int index = p.Combo->currentIndex();
        // Entries 0 to 4 are list styles stored by their index: entry 3 gives style 3 with the
        // flow view off.
        if (index >= 0 && index <= 4) {
            p.Style = index;
            p.Flow = false;
        } else if (index == 5) {
            // The sixth entry is the flow view. It has a flag of its own, and the style goes back
            // to 0 instead of storing 5.
            p.Flow = true;
            p.Style = 0;
        } else {
            // Nothing is selected: the flow view is turned off and the pane keeps its stored
            // style.
            p.Flow = false;
        }
    }
    ShowListToolbar = chkIndivTool->isChecked();
    UnderlineFolders = chkUnderlineFolders->isChecked();
    GridLine = chkGrid->isChecked();
    HotTrackAndSingleClick = chkHotAndSingleClick->isChecked();
    Use64bitsContextMenu = chkUse64bitmenu->isChecked();
    UseSystemForFileOperationsForVistaUp = chkUseSystemForFileOperations->isChecked();
    ShowColumnLastAccDate = chkShowLastAccessColumn->isChecked();
    ShowColumnCreationDate = chkShowCreationColumn->isChecked();
    ShowColumnAttributes = chkShowAttributesColumn->isChecked();
}
