/*
 * Lets the user choose where and how an archive is made and gathers the choices in
 * FCompressionInfo. The constructor builds, connects and fills the controls once; the dialog is
 * then reused, with FormShow preparing each showing. FOptions holds the entries and selections
 * that fit the chosen format: a choice in a format, level, method or size list goes to it first,
 * then ShowOptions writes the whole state back to the controls while FFilling keeps their handlers
 * quiet. OK runs its checks, fills FCompressionInfo, creates the destination folder and accepts.
 * Closing, by OK or Cancel, passes through done(), which stores the settings.
 */
#include "vfs/frmCreateArchive.h"

#include "foundation/TLCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLRecentDestinations.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPathInput.h"
#include "ui/TLRollPanel.h"
#include "ui/TLRollPanelCombo.h"
#include "ui/TLSkins.h"
#include "vfs/frmExtractArchive.h"
#include "vfs/uArcCreationOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ts = TrovelanderSetting;

namespace {

// The one dialog of the run. Its destroyed signal sets this back to null, so a call after the main
// window has taken the dialog with it builds a new one instead of using a dangling pointer.
TformCreateArchive *gFormCreateArchive = nullptr;

// Pixels for 9 point text; ApplyStartSize scales them for other sizes. The two heights are lower
// bounds, as ExpandedHeightOf takes more when the options need it.
constexpr int kDesignWidth = 460;
constexpr int kSecurityExpandedHeight = 180;
constexpr int kAdvancedExpandedHeight = 210;
constexpr uint32_t kIniLockTimeoutMs = 5000;
// Classic zip encryption keys passwords of at most this many characters.
constexpr int kZipCryptoMaxPasswordLength = 99;

// Names in the user's ini file, shared by LoadFromIni and SaveToIni. After a renaming, the values
// stored so far are no longer found and the defaults apply, format 0 and level 5.
const QString kArcParamsSection = QStringLiteral("RecentArcParams");
const QString kLastFormatKey = QStringLiteral("LastFormat");
const QString kLastLevelKey = QStringLiteral("LastLevel");

// The text is a key for TLText, not the words shown. The same key has to stand in the table of
// RetranslateTexts, or the label keeps the language it was built with.
QLabel *NewLabel(const char *name, const char *text, QWidget *parent)
{
    auto *label = new QLabel(TLText(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QComboBox *NewList(const char *name, QWidget *parent, QLabel *label)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    // One width for every list, wide enough for its longest entry ("Deflate64").
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(10);
    if (label)
        label->setBuddy(combo);
    return combo;
}

QCheckBox *NewCheck(const char *name, const char *text, QWidget *parent)
{
    auto *check = new QCheckBox(TLText(text), parent);
    check->setObjectName(QLatin1String(name));
    return check;
}

// A list refilled by the program: its entries and selection, no change event.
void FillList(QComboBox *combo, const TArcOptionList &list)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(list.Captions());
    // Adding items to an empty combo box selects the first one by itself, so -1 has to be set
    // explicitly to show that nothing is selected.
    combo->setCurrentIndex(list.HasSelection() ? list.ItemIndex : -1);
}

// A list with fewer than two entries or no selection leaves the choice to the
// library.
uint32_t SelectedOption(const QComboBox *combo, const TArcOptionList &list)
{
    const int index = combo->currentIndex();
    if (combo->count() < 2 || index < 0 || index >= list.Count())
        return kCompressionDefault;
    // FillList keeps box and list in the same order, so the index of the box finds the entry. Its
    // Value goes to the library, never the translated caption.
    return static_cast<uint32_t>(list.Entries[index].Value);
}

// The options of a roll panel, lined up with the controls above the panels.
void AddPanelContent(TRollPanel *panel, QWidget *content)
{
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 6, 0, 6);
    box->addWidget(content);
}

// Accepts the codes 32 to 127. A tab (9) and an "é" (233) fail; an empty string passes, as there
// is no character to refuse.
bool IsAsciiString(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 127; });
}

} // namespace

// A password box keeps what the user selected when it takes the focus: the
// line edit's select-all on keyboard focus is undone right after it happens.
class TNoSelectAllOnFocus : public QObject
{
public:
    using QObject::QObject;

protected:
    // The filter sees FocusIn before the line edit does. Deselecting at once would be undone by
    // the select-all that follows, so the call is queued and runs after the event has been
    // handled. The event itself is passed on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only keyboard focus selects everything; a selection the program
        // makes (a refused password) stays.
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            auto *edit = qobject_cast<QLineEdit *>(watched);
            // Shortcut focus comes from the letter of a buddy label. A plain setFocus() carries
            // another reason, which is why the selection made by CheckPassword survives.
            if (edit &&
                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason))
                QMetaObject::invokeMethod(edit, &QLineEdit::deselect, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

// The order of the steps matters. RetranslateTexts and ApplyStartSize need the finished controls
// and panels, LoadFromIni needs FormEditPathList and IniFilePath, and SelectFormat uses the format
// and level that LoadFromIni has read.
TformCreateArchive::TformCreateArchive(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FMainWindow(owner), FOptions(std::make_unique<TArcCreationOptions>(GetNumberOfProcessors()))
{
    ts::InitGlobalVariables();
    setObjectName(QStringLiteral("formCreateArchive"));
    setModal(true);
    setSizeGripEnabled(true);

    QGridLayout *mainGrid = BuildMainArea();
    BuildSecurityPanel();
    BuildAdvancedPanel();
    for (TRollPanel *panel : {rpSecurity, rpAdvanced}) {
        panel->RollAnimation = false;
        // RollPanelClick sizes the dialog itself, so the panels are told not to pass their height
        // change on to the parent.
        panel->SetApplyHeightVariationToParent(false);
        panel->OnHeaderClick = [this](QObject *sender) { RollPanelClick(static_cast<TRollPanel *>(sender)); };
    }

    BuildButtons();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(mainGrid);
    layout->addWidget(rpSecurity);
    layout->addWidget(rpAdvanced);
    layout->addStretch(1);
    layout->addWidget(pnlBtns);

    FormEditPathList = new TMyFormSpComboList(this);
    FormEditPathList->setObjectName(QStringLiteral("FormEditPathList"));
    FormEditPathList->OnSelectItem = [this](QObject *) { FormEditPathListOnSelect(); };

    RetranslateTexts();
    ConnectControls();
    ApplyStartSize();
    // An empty path turns both LoadFromIni and SaveToIni into calls that do nothing.
    IniFilePath = ts::TLIniFilePath;
    LoadFromIni();
    // The option lists are still empty at this point, also when nothing could be loaded; this call
    // fills them for the first time.
    SelectFormat(FLastArcFormatUsed);
}

// The grid is returned without a parent; the constructor's addLayout takes ownership of it.
QGridLayout *TformCreateArchive::BuildMainArea()
{
    lblArcFormat = NewLabel("lblArcFormat", "frmCreateArchiveLblArcFormat", this);
    cboArcFormat = NewList("cboArcFormat", this, lblArcFormat);
    // One entry for each row of Cg_Formats, in table order, so the index of the box is also the
    // format index that FOptions works with and the ini file stores.
    for (const TFormatInfo &format : Cg_Formats)
        cboArcFormat->addItem(format.Name);

    lblPathAndHist = NewLabel("lblPathAndHist", "frmCreateArchiveLblPath", this);
    SpTBXBEPathAndHist = new QLineEdit(this);
    SpTBXBEPathAndHist->setObjectName(QStringLiteral("SpTBXBEPathAndHist"));
    lblPathAndHist->setBuddy(SpTBXBEPathAndHist);
    SpTBXBEPathAndHistButton = new QToolButton(this);
    SpTBXBEPathAndHistButton->setObjectName(QStringLiteral("SpTBXBEPathAndHistButton"));
    SpTBXBEPathAndHistButton->setArrowType(Qt::DownArrow);
    SpTBXBEPathAndHistSubEditButton0 = new QToolButton(this);
    SpTBXBEPathAndHistSubEditButton0->setObjectName(QStringLiteral("SpTBXBEPathAndHistSubEditButton0"));
    SpTBXBEPathAndHistSubEditButton0->setText(QStringLiteral("..."));
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(2);
    pathRow->addWidget(SpTBXBEPathAndHist, 1);
    pathRow->addWidget(SpTBXBEPathAndHistButton);
    pathRow->addWidget(SpTBXBEPathAndHistSubEditButton0);

    lblOutArcMask = NewLabel("lblOutArcMask", "frmCreateArchiveLblOutArcMask", this);
    cboOutArcMask = NewList("cboOutArcMask", this, lblOutArcMask);
    cboOutArcMask->setEditable(true);
    cboOutArcMask->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chkCreateTarFirst = NewCheck("chkCreateTarFirst", "frmCreateArchiveChkCreateTarFirst", this);
    ChkOneArcByItemToHandle = NewCheck("ChkOneArcByItemToHandle", "frmCreateArchiveChkOneArcByItem", this);

    lblFileFilter = NewLabel("lblFileFilter", "frmCreateArchiveLblFileFilter", this);
    cboFileFilter = NewList("cboFileFilter", this, lblFileFilter);
    cboFileFilter->setEditable(true);
    chkCreateSFX = NewCheck("chkCreateSFX", "frmCreateArchiveChkCreateSFX", this);
    // These controls stay hidden and outside the grid, but cboFileFilter is still in use: it
    // carries the caller's filter from SetFilter to FillCompressionInfo.
    lblFileFilter->hide();
    cboFileFilter->hide();
    chkCreateSFX->hide();

    auto *mainGrid = new QGridLayout;
    mainGrid->setColumnStretch(1, 1);
    mainGrid->addWidget(lblArcFormat, 0, 0);
    mainGrid->addWidget(cboArcFormat, 0, 1, Qt::AlignLeft);
    mainGrid->addWidget(lblPathAndHist, 1, 0, 1, 2);
    mainGrid->addLayout(pathRow, 2, 0, 1, 2);
    mainGrid->addWidget(lblOutArcMask, 3, 0, 1, 2);
    mainGrid->addWidget(cboOutArcMask, 4, 0, 1, 2);
    mainGrid->addWidget(chkCreateTarFirst, 5, 0, 1, 2);
    mainGrid->addWidget(ChkOneArcByItemToHandle, 6, 0, 1, 2);
    return mainGrid;
}

void TformCreateArchive::BuildSecurityPanel()
{
    rpSecurity = new TRollPanel(this, QStringLiteral("rpSecurity"));
    rpSecurity->SetHeaderCaption(TLText("frmCreateArchiveRpSecurity"));
    auto *security = new QWidget(rpSecurity);
    // PanelContent looks the options up by this object name among the direct children of the
    // panel. Renamed here alone, the lookup gives null and rolling the panel fails.
    security->setObjectName(QStringLiteral("pnlSecurity"));
    lblPwdOri = NewLabel("lblPwdOri", "frmCreateArchiveLblPwdOri", security);
    edPwdOri = new QLineEdit(security);
    edPwdOri->setObjectName(QStringLiteral("edPwdOri"));
    lblPwdOri->setBuddy(edPwdOri);
    lblConfirmPwd = NewLabel("lblConfirmPwd", "frmCreateArchiveLblConfirmPwd", security);
    edConfirmPwd = new QLineEdit(security);
    edConfirmPwd->setObjectName(QStringLiteral("edConfirmPwd"));
    lblConfirmPwd->setBuddy(edConfirmPwd);
    auto *keepSelection = new TNoSelectAllOnFocus(this);
    for (QLineEdit *edit : {edPwdOri, edConfirmPwd}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->installEventFilter(keepSelection);
    }
    lblEncryptionFormat = NewLabel("lblEncryptionFormat", "frmCreateArchiveLblEncryptionFormat", security);
    cboEncryptionFormat = NewList("cboEncryptionFormat", security, lblEncryptionFormat);
    ChkShowPwd = NewCheck("ChkShowPwd", "frmCreateArchiveChkShowPwd", security);
    chkEncryptNames = NewCheck("chkEncryptNames", "frmCreateArchiveChkEncryptNames", security);
    auto *securityGrid = new QGridLayout(security);
    securityGrid->setColumnStretch(1, 1);
    securityGrid->addWidget(lblPwdOri, 0, 0);
    securityGrid->addWidget(edPwdOri, 0, 1);
    securityGrid->addWidget(lblConfirmPwd, 1, 0);
    securityGrid->addWidget(edConfirmPwd, 1, 1);
    securityGrid->addWidget(lblEncryptionFormat, 2, 0);
    securityGrid->addWidget(cboEncryptionFormat, 2, 1, Qt::AlignLeft);
    securityGrid->addWidget(ChkShowPwd, 3, 1);
    securityGrid->addWidget(chkEncryptNames, 4, 1);
    securityGrid->setContentsMargins(0, 0, 0, 0);
    securityGrid->setRowStretch(5, 1); // spare height below the options, not between them
    AddPanelContent(rpSecurity, security);
}

void TformCreateArchive::BuildAdvancedPanel()
{
    rpAdvanced = new TRollPanel(this, QStringLiteral("rpAdvanced"));
    rpAdvanced->SetHeaderCaption(TLText("frmCreateArchiveRpAdvanced"));
    auto *advanced = new QWidget(rpAdvanced);
    advanced->setObjectName(QStringLiteral("pnlAdvanced"));
    lblCompressionLvl = NewLabel("lblCompressionLvl", "frmCreateArchiveLblCompressionLvl", advanced);
    cboCompressionLvl = NewList("cboCompressionLvl", advanced, lblCompressionLvl);
    lblCompressionMethod = NewLabel("lblCompressionMethod", "frmCreateArchiveLblCompressionMethod", advanced);
    cboCompressionMethod = NewList("cboCompressionMethod", advanced, lblCompressionMethod);
    lblDictionarySize = NewLabel("lblDictionarySize", "frmCreateArchiveLblDictionarySize", advanced);
    cboDictionarySize = NewList("cboDictionarySize", advanced, lblDictionarySize);
    lblWordSize = NewLabel("lblWordSize", "frmCreateArchiveLblWordSize", advanced);
    cboWordSize = NewList("cboWordSize", advanced, lblWordSize);
    lblSolidBlockSize = NewLabel("lblSolidBlockSize", "frmCreateArchiveLblSolidBlockSize", advanced);
    cboSolidBlockSize = NewList("cboSolidBlockSize", advanced, lblSolidBlockSize);
    lblNbrCPUThread = NewLabel("lblNbrCPUThread", "frmCreateArchiveLblNbrCPUThread", advanced);
    cboNbrCPUThread = NewList("cboNbrCPUThread", advanced, lblNbrCPUThread);
    lblTotCPU = new QLabel(NumThreadsLabel(FOptions->Processors), advanced);
    lblTotCPU->setObjectName(QStringLiteral("lblTotCPU"));
    lblSplitVolumeSize = NewLabel("lblSplitVolumeSize", "frmCreateArchiveLblSplitVolumeSize", advanced);
    cboSplitVolumeSize = NewList("cboSplitVolumeSize", advanced, lblSplitVolumeSize);
    // Index 0 means "no split". FillCompressionInfo reports split volumes only for an index above
    // 0, and RetranslateTexts renames item 0, so this entry has to stay first.
    cboSplitVolumeSize->addItem(TLText("frmCreateArchiveNoSplit"));
    cboSplitVolumeSize->setCurrentIndex(0);
    lblSplitVolumeSize->hide();
    cboSplitVolumeSize->hide();
    auto *threadRow = new QHBoxLayout;
    threadRow->addWidget(cboNbrCPUThread);
    threadRow->addWidget(lblTotCPU);
    threadRow->addStretch(1);
    auto *advancedGrid = new QGridLayout(advanced);
    advancedGrid->setColumnStretch(1, 1);
    const std::pair<QLabel *, QComboBox *> rows[] = {
        {lblCompressionLvl, cboCompressionLvl}, {lblCompressionMethod, cboCompressionMethod},
        {lblDictionarySize, cboDictionarySize}, {lblWordSize, cboWordSize},
        {lblSolidBlockSize, cboSolidBlockSize},
    };
    // The five pairs take grid rows 0 to 4. The counter then stands at 5 for the thread row, and
    // the stretch goes to row 6, below everything.
    int row = 0;
    for (const auto &[label, combo] : rows) {
        advancedGrid->addWidget(label, row, 0);
        advancedGrid->addWidget(combo, row, 1, Qt::AlignLeft);
        ++row;
    }
    advancedGrid->addWidget(lblNbrCPUThread, row, 0);
    advancedGrid->addLayout(threadRow, row, 1);
    advancedGrid->setContentsMargins(0, 0, 0, 0);
    advancedGrid->setRowStretch(row + 1, 1);
    AddPanelContent(rpAdvanced, advanced);
}

void TformCreateArchive::BuildButtons()
{
    pnlBtns = new QWidget(this);
    pnlBtns->setObjectName(QStringLiteral("pnlBtns"));
    btnHelp = new QPushButton(TLText("frmCreateArchiveHelp"), pnlBtns);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->hide();
    btnOK = new QPushButton(TLText("frmCreateArchiveOK"), pnlBtns);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(TLText("frmCreateArchiveCancel"), pnlBtns);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *btnRow = new QHBoxLayout(pnlBtns);
    btnRow->setContentsMargins(0, 0, 0, 0);
    btnRow->addWidget(btnHelp);
    btnRow->addStretch(1);
    btnRow->addWidget(btnOK);
    btnRow->addWidget(btnCancel);
}

// Runs before the lists are first filled. From here on, code that changes a control has to block
// its signals or set FFilling, unless the handler is meant to run.
void TformCreateArchive::ConnectControls()
{
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpTBXBEPathAndHistButton, &QToolButton::clicked, this, [this] { SpTBXBEPathAndHistButtonClick(); });
    connect(SpTBXBEPathAndHistSubEditButton0, &QToolButton::clicked, this,
            [this] { SpTBXBEPathAndHistSubEditButton0Click(); });
    // The hint shows the whole destination, also when the box is too narrow.
    connect(SpTBXBEPathAndHist, &QLineEdit::textChanged, SpTBXBEPathAndHist, &QWidget::setToolTip);
    connect(ChkShowPwd, &QCheckBox::toggled, this, [this] { ChkShowPwdClick(); });
    // toggled also fires when the program sets the box. AskForTarFirst relies on this to get the
    // archive renamed.
    connect(chkCreateTarFirst, &QCheckBox::toggled, this, [this] { SetArchiveNameBox(); });
    connect(ChkOneArcByItemToHandle, &QCheckBox::toggled, this, [this] { SetArchiveNameBox(); });
    connect(cboArcFormat, &QComboBox::currentIndexChanged, this, [this] { cboArcFormatChange(); });
    connect(cboCompressionLvl, &QComboBox::currentIndexChanged, this, [this] { cboCompressionLvlChange(); });
    connect(cboCompressionMethod, &QComboBox::currentIndexChanged, this, [this] { cboCompressionMethodChange(); });
    connect(cboDictionarySize, &QComboBox::currentIndexChanged, this, [this] { cboDictionarySizeChange(); });
    connect(cboWordSize, &QComboBox::currentIndexChanged, this, [this] { cboWordSizeChange(); });
    // Lists no other choice rebuilds keep the user's selection in the option
    // state, so a refill after another change shows it again.
    for (const auto &[combo, list] :
         {std::pair{cboSolidBlockSize, &FOptions->SolidBlocks}, std::pair{cboNbrCPUThread, &FOptions->Threads},
          std::pair{cboEncryptionFormat, &FOptions->EncryptionMethods}})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, list](int index) {
            // The index must not be written back while ShowOptions refills the lists. The captured
            // pointer leads into *FOptions, so that object has to stay the same one for the life
            // of the dialog.
            if (!FFilling)
                list->ItemIndex = index;
        });
}

void TformCreateArchive::ApplyStartSize()
{
    // The main window's font; a larger text widens the dialog and its option
    // panels with it.
    ApplyMainWindowFont();
    int width = kDesignWidth;
    FSecurityHeight = kSecurityExpandedHeight;
    FAdvancedHeight = kAdvancedExpandedHeight;
    const int points = font().pointSize();
    // pointSize() is -1 for a font sized in pixels; the design values then stay as they are. With
    // 12 points the width becomes 460 * 12 / 9 = 613 and the panel heights 240 and 280.
    if (points > 0 && points != 9) {
        width = width * points / 9;
        FSecurityHeight = FSecurityHeight * points / 9;
        FAdvancedHeight = FAdvancedHeight * points / 9;
    }
    setMinimumWidth(width);
    // Both panels start rolled up: most archives need neither.
    for (TRollPanel *panel : {rpSecurity, rpAdvanced}) {
        panel->SetExpandedHeigth(ExpandedHeightOf(panel));
        panel->SetRollState(rsCollapsed);
        // A hidden widget takes no focus, so the Tab key cannot land on an option inside a
        // rolled-up panel. RollPanelClick shows the content again.
        PanelContent(panel)->hide();
    }
}

TformCreateArchive::~TformCreateArchive()
{
    // FormShow registered the box for completion. The child widgets are destroyed only after this
    // body has run, so the pointer is still valid here.
    RemoveEditboxFromAutoComplete(SpTBXBEPathAndHist);
}

// ---- The caller's view -------------------------------------------------------------

QString TformCreateArchive::DstPath() const
{
    return SpTBXBEPathAndHist->text();
}

void TformCreateArchive::SetDstPath(const QString &value)
{
    SpTBXBEPathAndHist->setText(value);
}

void TformCreateArchive::SetDstFilenameMask(const QString &value)
{
    // Kept apart from the text of the name box, because SetArchiveNameBox builds the name anew
    // from this mask whenever the format or one of the two check boxes changes.
    FDstFilenameMask = value;
    SetArchiveNameBox();
}

QString TformCreateArchive::Filter() const
{
    return cboFileFilter->currentText();
}

void TformCreateArchive::SetFilter(const QString &value)
{
    cboFileFilter->setEditText(value);
}

int TformCreateArchive::ShowModal()
{
    // exec() returns once done() has run. Read FCompressionInfo only after mrOk: after a cancel it
    // may still hold the choices of an earlier OK.
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

// ---- Texts and fonts ------------------------------------------------------------------

void TformCreateArchive::RetranslateTexts()
{
    setWindowTitle(TLText("frmCreateArchiveCaption"));
    const std::pair<QWidget *, const char *> texts[] = {
        {lblArcFormat, "frmCreateArchiveLblArcFormat"},
        {lblPathAndHist, "frmCreateArchiveLblPath"},
        {lblOutArcMask, "frmCreateArchiveLblOutArcMask"},
        {chkCreateTarFirst, "frmCreateArchiveChkCreateTarFirst"},
        {ChkOneArcByItemToHandle, "frmCreateArchiveChkOneArcByItem"},
        {lblFileFilter, "frmCreateArchiveLblFileFilter"},
        {chkCreateSFX, "frmCreateArchiveChkCreateSFX"},
        {lblPwdOri, "frmCreateArchiveLblPwdOri"},
        {lblConfirmPwd, "frmCreateArchiveLblConfirmPwd"},
        {lblEncryptionFormat, "frmCreateArchiveLblEncryptionFormat"},
        {ChkShowPwd, "frmCreateArchiveChkShowPwd"},
        {chkEncryptNames, "frmCreateArchiveChkEncryptNames"},
        {lblCompressionLvl, "frmCreateArchiveLblCompressionLvl"},
        {lblCompressionMethod, "frmCreateArchiveLblCompressionMethod"},
        {lblDictionarySize, "frmCreateArchiveLblDictionarySize"},
        {lblWordSize, "frmCreateArchiveLblWordSize"},
        {lblSolidBlockSize, "frmCreateArchiveLblSolidBlockSize"},
        {lblNbrCPUThread, "frmCreateArchiveLblNbrCPUThread"},
        {lblSplitVolumeSize, "frmCreateArchiveLblSplitVolumeSize"},
        {btnOK, "frmCreateArchiveOK"},
        {btnCancel, "frmCreateArchiveCancel"},
        {btnHelp, "frmCreateArchiveHelp"},
    };
    // Check boxes and push buttons are both QAbstractButton. A widget that is neither a label nor
    // a button would be passed over in silence, so other kinds need a line of their own below.
    for (const auto &[widget, name] : texts) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(TLText(name));
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->setText(TLText(name));
    }
    rpSecurity->SetHeaderCaption(TLText("frmCreateArchiveRpSecurity"));
    rpAdvanced->SetHeaderCaption(TLText("frmCreateArchiveRpAdvanced"));
    cboSplitVolumeSize->setItemText(0, TLText("frmCreateArchiveNoSplit"));
    SpTBXBEPathAndHistSubEditButton0->setToolTip(TLText("TLDialogOpenSelectDir"));
    cboFileFilter->setToolTip(TLText("TLCommMaskHint"));
    btnOK->setToolTip(TLText("frmCreateArchiveOKHint"));
    btnCancel->setToolTip(TLText("frmCreateArchiveCancelHint"));
}

void TformCreateArchive::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || !FOptions)
        return;
    RetranslateTexts();
    // The level and size entries carry their values, so only their texts
    // follow the language; the selections stay.
    for (TArcOptionEntry &e : FOptions->Levels.Entries)
        e.Caption = LevelName(static_cast<int32_t>(e.Value));
    for (TArcOptionEntry &e : FOptions->Dictionaries.Entries)
        e.Caption = DictionarySizeText(e.Value);
    // The former value is put back afterwards instead of false, so a language change that arrives
    // during a refill does not end that refill's protection early.
    const bool wasFilling = FFilling;
    FFilling = true;
    for (const auto &[combo, list] :
         {std::pair{cboCompressionLvl, &FOptions->Levels}, std::pair{cboDictionarySize, &FOptions->Dictionaries}}) {
        const QSignalBlocker block(combo);
        // Both limits are tested, so a box and a list of different length cannot lead to an entry
        // that does not exist.
        for (int i = 0; i < combo->count() && i < list->Count(); ++i)
            combo->setItemText(i, list->Entries[i].Caption);
    }
    FFilling = wasFilling;
}

void TformCreateArchive::ApplyMainWindowFont()
{
    // Without an owner the application font serves. FormShow calls this too, so a font the main
    // window has changed since the last showing is taken over.
    const QFont f = FMainWindow ? FMainWindow->font() : QApplication::font();
    setFont(f);
    rpSecurity->setFont(f);
    rpAdvanced->setFont(f);
}

void TformCreateArchive::ApplySkin()
{
    SkinChildComponents(this);
}

// ---- Roll panels -----------------------------------------------------------------------

QWidget *TformCreateArchive::PanelContent(TRollPanel *panel) const
{
    return panel->findChild<QWidget *>(panel == rpSecurity ? QStringLiteral("pnlSecurity")
                                                           : QStringLiteral("pnlAdvanced"),
                                       Qt::FindDirectChildrenOnly);
}

int32_t TformCreateArchive::ExpandedHeightOf(TRollPanel *panel) const
{
    // Never smaller than what the options need, so no label is cut with a
    // larger font.
    const int32_t designed = panel == rpSecurity ? FSecurityHeight : FAdvancedHeight;
    const QMargins margins = panel->layout()->contentsMargins();
    // With a header of 24 pixels, margins of 6 above and below, and options that need 170, the sum
    // is 24 + 6 + 170 + 6 = 206, which wins over a designed height of 180.
    return std::max(designed, panel->HeaderHeight() + margins.top() + PanelContent(panel)->sizeHint().height() +
                                  margins.bottom());
}

// Expects the panel to have changed its state already, whether by a click on its header or by
// CheckPassword, and brings content, panel height and dialog height into line with it.
void TformCreateArchive::RollPanelClick(TRollPanel *panel)
{
    const bool expanded = panel->RollState() == rsExpanded;
    const int32_t dialogHeight = height(); // before the layout follows the panel
    QWidget *content = PanelContent(panel);
    content->setVisible(expanded);
    if (expanded) {
        // Measured again at each expansion, since the font may have changed since the last one.
        panel->SetExpandedHeigth(ExpandedHeightOf(panel));
        SetWidgetHeight(panel, panel->ExpandedHeigth());
    }
    // An expanded height of 180 and a header of 24 give 156: a dialog 300 high grows to 456 and
    // returns to 300 when the panel is rolled up.
    const int32_t variation = panel->ExpandedHeigth() - panel->HeaderHeight();
    // The dialog grows or shrinks by what the panel gained or lost.
    layout()->activate();
    // The activated layout already counts the new panel height, so its minimum is current. It
    // keeps the dialog from ending up smaller than its contents when the user has reduced it by
    // hand in between.
    resize(width(), std::max(minimumSizeHint().height(), dialogHeight + (expanded ? variation : -variation)));
}

// ---- The option lists ---------------------------------------------------------------------

void TformCreateArchive::SelectFormat(int32_t index)
{
    // Catches the -1 of a box without a selection as well as an index beyond the format table.
    if (index < 0 || index >= cboArcFormat->count())
        index = 0;
    // The level handed over is the remembered one, not the one now in the box. State comes first,
    // then controls, then name: ShowOptions sets whether the TAR box is enabled, and
    // SetArchiveNameBox reads that.
    FOptions->FormatChanged(index, FLastLevelUsed);
    ShowOptions();
    SetArchiveNameBox();
}

void TformCreateArchive::ShowOptions()
{
    // Everything is written back, because one choice can change the entries of other lists. The
    // handlers return at once while this flag is set; otherwise a change made here could call
    // FOptions and this method again.
    FFilling = true;
    {
        const QSignalBlocker block(cboArcFormat);
        cboArcFormat->setCurrentIndex(FOptions->FormatIndex);
    }
    FillList(cboCompressionLvl, FOptions->Levels);
    FillList(cboCompressionMethod, FOptions->Methods);
    FillList(cboDictionarySize, FOptions->Dictionaries);
    FillList(cboWordSize, FOptions->Orders);
    FillList(cboSolidBlockSize, FOptions->SolidBlocks);
    FillList(cboNbrCPUThread, FOptions->Threads);
    FillList(cboEncryptionFormat, FOptions->EncryptionMethods);
    // Has to follow the filling: disabling a list removes its selection, and a FillList after that
    // would replace what was set here.
    ShowEnabledStates();
    FFilling = false;
}

void TformCreateArchive::ShowEnabledStates()
{
    const TArcControlsEnabled &e = FOptions->Enabled;
    // A list that becomes disabled loses its selection, a box its text.
    const auto enableList = [](QComboBox *combo, TArcOptionList *list, bool enable) {
        combo->setEnabled(enable);
        if (!enable) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(-1);
            // The stored index is cleared together with the box, or the next FillList would bring
            // the old selection back. With the signal blocked, the connected handler cannot do it.
            if (list)
                list->ItemIndex = -1;
        }
    };
    const auto enableEdit = [](QLineEdit *edit, bool enable) {
        edit->setEnabled(enable);
        // No password can then reach FillCompressionInfo for a format that takes none. It also
        // means that passing through such a format loses a password already typed.
        if (!enable)
            edit->clear();
    };
    enableList(cboSolidBlockSize, &FOptions->SolidBlocks, e.SolidBlock);
    lblSolidBlockSize->setEnabled(e.SolidBlock);
    enableList(cboNbrCPUThread, &FOptions->Threads, e.NumThreads);
    lblNbrCPUThread->setEnabled(e.NumThreads);
    lblTotCPU->setEnabled(e.NumThreads);
    // Unlike lists and text boxes, a disabled check box keeps its tick, and the choice returns
    // with a format that allows it. Code that reads one of these boxes therefore has to test
    // isEnabled() as well as isChecked().
    chkCreateTarFirst->setEnabled(e.CreateTarBefore);
    enableEdit(edPwdOri, e.Password);
    // With the password shown in clear there is nothing to confirm.
    enableEdit(edConfirmPwd, e.Password && !ChkShowPwd->isChecked());
    lblPwdOri->setEnabled(e.Password);
    lblConfirmPwd->setEnabled(e.Password);
    ChkShowPwd->setEnabled(e.Password);
    lblEncryptionFormat->setEnabled(e.Password);
    enableList(cboEncryptionFormat, &FOptions->EncryptionMethods, e.Password);
    chkEncryptNames->setEnabled(e.EncryptFileNames);
}

void TformCreateArchive::SetArchiveNameBox()
{
    // One archive per item: each archive is named after its item, so the name
    // is a mask over the item's name; otherwise it follows the caller's mask.
    const bool perItem = ChkOneArcByItemToHandle->isEnabled() && ChkOneArcByItemToHandle->isChecked();
    const bool tarFirst = chkCreateTarFirst->isEnabled() && chkCreateTarFirst->isChecked();
    const QString mask = perItem ? QStringLiteral("*.*") : FDstFilenameMask;
    // Built from the mask and not from the present text of the box, so extensions do not pile up
    // when one format follows another. A name typed by hand is replaced too.
    cboOutArcMask->setEditText(SetArchiveName(mask, FOptions->Format(), tarFirst));
}

void TformCreateArchive::cboArcFormatChange()
{
    if (FFilling)
        return;
    SelectFormat(cboArcFormat->currentIndex());
}

void TformCreateArchive::cboCompressionLvlChange()
{
    if (FFilling)
        return;
    FOptions->LevelChanged(cboCompressionLvl->currentIndex());
    ShowOptions();
    SetArchiveNameBox();
}

void TformCreateArchive::cboCompressionMethodChange()
{
    if (FFilling)
        return;
    FOptions->MethodChanged(cboCompressionMethod->currentIndex());
    ShowOptions();
    SetArchiveNameBox();
}

void TformCreateArchive::cboDictionarySizeChange()
{
    if (FFilling)
        return;
    FOptions->DictionaryChanged(cboDictionarySize->currentIndex());
    // The dictionary and word size handlers leave the name box alone, so a typed name survives
    // them, while a change of format, level or method rebuilds it.
    ShowOptions();
}

void TformCreateArchive::cboWordSizeChange()
{
    if (FFilling)
        return;
    FOptions->OrderChanged(cboWordSize->currentIndex());
    ShowOptions();
}

// ---- Showing ----------------------------------------------------------------------------

void TformCreateArchive::showEvent(QShowEvent *event)
{
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored. Preparing the dialog then would wipe a password the user has just typed.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TformCreateArchive::FormShow()
{
    // SaveToIni can return before it clears these two. Without the reset, cancelling this showing
    // could store the destination of the one before.
    FPushed = false;
    FPushedDestination.clear();
    ApplyMainWindowFont();
    LoadFromIni();
    // The remembered format may differ from the one the lists were left with
    // (changed, then cancelled): rebuild them, so every list belongs to the
    // format shown. The same format keeps the previous showing's choices.
    if (FLastArcFormatUsed != FOptions->FormatIndex)
        SelectFormat(FLastArcFormatUsed);

    {
        // The signal is blocked because SetArchiveNameBox runs further down anyway, once all the
        // controls it reads are ready.
        const QSignalBlocker block(ChkOneArcByItemToHandle);
        ChkOneArcByItemToHandle->setChecked(false);
    }
    ChkOneArcByItemToHandle->setEnabled(FEnableOneArcByItem);
    // Nothing of a password carries over to the next archive.
    edPwdOri->clear();
    edConfirmPwd->clear();
    ChkShowPwd->setChecked(false);
    // setChecked emits toggled only when the state changes. The direct call sets the echo modes
    // and the confirmation box also when the check box was clear already.
    ChkShowPwdClick();
    SetArchiveNameBox();

    SetEditBoxForAutoComplete(SpTBXBEPathAndHist, true, BaseFolder.isEmpty() ? QDir::currentPath() : BaseFolder);
    ApplySkin();

    // Only the first showing takes the preferred size; later ones keep the size the user gave the
    // dialog.
    if (!FShownBefore) {
        adjustSize();
        FShownBefore = true;
    }
    // Subtracting half the dialog's size centres it: 460 by 300 on an available area of 1920 by
    // 1040 at the origin puts the corner at 730, 370.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    SpTBXBEPathAndHist->setFocus();
}

void TformCreateArchive::ChkShowPwdClick()
{
    const bool shown = ChkShowPwd->isChecked();
    edPwdOri->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    edConfirmPwd->setEchoMode(QLineEdit::Password);
    // The same rule as in ShowEnabledStates, which applies it when the format changes; the two
    // have to agree. CheckPassword skips the comparison while the password is shown, so the
    // cleared box does no harm.
    edConfirmPwd->setEnabled(!shown && FOptions->Enabled.Password);
    if (shown)
        edConfirmPwd->clear();
}

// ---- Destination --------------------------------------------------------------------

QStringList TformCreateArchive::History() const
{
    return FormEditPathList->Items();
}

void TformCreateArchive::SpTBXBEPathAndHistButtonClick()
{
    FormEditPathList->DropDownBelow(SpTBXBEPathAndHist);
}

void TformCreateArchive::FormEditPathListOnSelect()
{
    const QString chosen = FormEditPathList->HideAndTakeChoice();
    // An empty result means nothing was chosen; the path already typed stays.
    if (!chosen.isEmpty())
        SpTBXBEPathAndHist->setText(chosen);
}

void TformCreateArchive::SpTBXBEPathAndHistSubEditButton0Click()
{
    QString directory = SpTBXBEPathAndHist->text();
    if (WideSelectDirectory2(TLText("TLDialogOpenSelectDir"), directory, false))
        SpTBXBEPathAndHist->setText(directory);
}

QString TformCreateArchive::DestinationFolder() const
{
    // Resolved the same way as in the extract dialog: both offer the same
    // recent destinations, so an entry means one folder in either.
    const QString typed = SpTBXBEPathAndHist->text().trimmed();
    // Blanks alone count as empty. An empty result stands for the caller's folder:
    // FillCompressionInfo then writes a bare name and CreateDestination creates nothing.
    return typed.isEmpty() ? QString()
                           : TformExtractArchive::AbsoluteDestination(typed, BaseFolder.isEmpty() ? QDir::currentPath()
                                                                                                  : BaseFolder);
}

// ---- OK and closing -------------------------------------------------------------------

void TformCreateArchive::btnOKClick()
{
    // The order counts. This question may rename the archive, so it comes before
    // FillCompressionInfo reads the name, and the folder is created last, so a declined question
    // or a refused password leaves no new folder behind. A step that fails returns with the dialog
    // still open.
    if (!AskForTarFirst())
        return;
    // Taken over only here, so browsing through formats and then cancelling does not change what
    // is remembered. It happens before the password check: a refusal followed by Cancel still
    // stores these two.
    FLastArcFormatUsed = FOptions->FormatIndex;
    FLastLevelUsed = static_cast<int32_t>(FOptions->Levels.SelectedValue(-1));
    if (!CheckPassword())
        return;
    FillCompressionInfo();
    if (!CreateDestination())
        return;
    const QString typed = SpTBXBEPathAndHist->text();
    if (!typed.trimmed().isEmpty()) {
        // Stored as typed: a relative entry keeps meaning "below where we are".
        FormEditPathList->SetItems(ts::PushRecentDestination(FormEditPathList->Items(), typed).mid(0, kHistoryMax));
        // Kept for SaveToIni, which accept() reaches through done(). It adds the entry once more,
        // to the list as it is stored by then.
        FPushed = true;
        FPushedDestination = typed;
    }
    accept();
}

bool TformCreateArchive::AskForTarFirst()
{
    const TFormatInfo &format = FOptions->Format();
    const bool perItem = ChkOneArcByItemToHandle->isEnabled() && ChkOneArcByItemToHandle->isChecked();
    const bool severalInOne = ForMultipleItems && !perItem;
    // Asks only for a MonoFile format with the TAR box enabled and not ticked. Three files going
    // into one archive ask; the same three with one archive per item do not; a folder among the
    // items asks in both cases.
    if (!chkCreateTarFirst->isEnabled() || chkCreateTarFirst->isChecked() || !format.MonoFile ||
        !(severalInOne || ForAtLeastOneFolder))
        return true;
    const QString question = TLFillPercentS(TLText("TLArcConfirmTARBeforeCompress"), {cboArcFormat->currentText()});
    // Any answer but Yes ends the OK here, and the user can pick another format in the open
    // dialog.
    if (MessageBox(question, MB_YESNO | MB_ICONQUESTION) != mrYes)
        return false;
    chkCreateTarFirst->setChecked(true); // renames the archive with the TAR extension
    return true;
}

bool TformCreateArchive::CheckPassword()
{
    const QString password = edPwdOri->text();
    // An empty password means no encryption, so nothing is checked, not even text left in the
    // confirmation box.
    if (!edPwdOri->isEnabled() || password.isEmpty())
        return true;
    // Shows the message, leads the user to the box concerned and returns false, so a failed check
    // can return the call directly.
    const auto refuse = [this](const char *message, QLineEdit *edit) {
        MessageBox(TLText(message), MB_OK | MB_ICONERROR);
        // The box to correct must be in view, also when its panel was rolled up.
        if (rpSecurity->RollState() != rsExpanded) {
            // RollPanelClick reads the new state, so it has to come second. It shows the options
            // and makes room for them; a box that is still hidden could not take the focus.
            rpSecurity->SetRollState(rsExpanded);
            RollPanelClick(rpSecurity);
        }
        edit->selectAll();
        if (TLCanFocus(edit))
            edit->setFocus();
        return false;
    };
    if (!ChkShowPwd->isChecked() && password != edConfirmPwd->text())
        return refuse("TLArcPasswordsDoNotMatch", edConfirmPwd);
    // The whole name has to be ZIP, in any letter case. A longer name that merely contains it
    // skips the rules below.
    if (cboArcFormat->currentText().toUpper() == QLatin1String("ZIP")) {
        if (!IsAsciiString(password))
            return refuse("TLArcErrPWCharSetZip", edPwdOri);
        // A password of 100 characters is refused with classic encryption and accepted when the
        // chosen entry contains "AES". With no entry selected the text is empty, so the limit
        // applies.
        if (!cboEncryptionFormat->currentText().toUpper().contains(QLatin1String("AES")) &&
            password.length() > kZipCryptoMaxPasswordLength)
            return refuse("TLArcErrPWTooLong", edPwdOri);
    }
    return true;
}

void TformCreateArchive::FillCompressionInfo()
{
    // Filled as a fresh object and assigned at the end, so no field of an earlier OK is left over.
    TCompressionInfo info;
    const QString name = cboOutArcMask->currentText().trimmed();
    const QString folder = DestinationFolder();
    // Folder "/data/out" and name "docs.zip" give "/data/out/docs.zip".
    info.DestMask = folder.isEmpty() ? name : IncludeTrailingPathDelimiter(folder) + name;
    info.Filter = cboFileFilter->currentText();
    info.OneArcByItem = ChkOneArcByItemToHandle->isChecked() && ChkOneArcByItemToHandle->isEnabled();
    info.ArcFormat = FOptions->Format().ArcType;
    info.ArcType = nwtARCTLX;
    info.ArcPrecedeByTar = chkCreateTarFirst->isChecked() && chkCreateTarFirst->isEnabled();
    info.CreateSFX = false;
    info.secEncrypt = edPwdOri->isEnabled() && !edPwdOri->text().isEmpty();
    info.secPassWord = edPwdOri->text();
    // The library's own default is the first mode; only another one is named.
    if (cboEncryptionFormat->count() > 1 && cboEncryptionFormat->currentIndex() > 0)
        info.secEncryptMode = cboEncryptionFormat->currentText().remove(u'-');
    info.secEncryptHeaderNames = chkEncryptNames->isEnabled() && chkEncryptNames->isChecked();
    // When names are not encrypted, this tells whether the user left the box clear or the format
    // does not offer it.
    info.secEncryptHeaderAllowed = chkEncryptNames->isEnabled();
    info.optComprLvl = SelectedOption(cboCompressionLvl, FOptions->Levels);
    info.optComprMthd = SelectedOption(cboCompressionMethod, FOptions->Methods);
    info.optDictSize = SelectedOption(cboDictionarySize, FOptions->Dictionaries);
    info.optOrder = SelectedOption(cboWordSize, FOptions->Orders);
    info.optNbrThread = SelectedOption(cboNbrCPUThread, FOptions->Threads);
    // Not read through SelectedOption, whose 32-bit result would cut large blocks: 4 GiB is 2^32
    // and would become 0.
    if (!cboSolidBlockSize->isEnabled()) {
        info.optSolidBlockSize = kCompressionDefault;
    } else {
        const int index = cboSolidBlockSize->currentIndex();
        const bool chosen = cboSolidBlockSize->count() >= 2 && index >= 0 && index < FOptions->SolidBlocks.Count();
        // The entry's value is a code that has to be converted to bytes. An enabled list without a
        // usable selection gives 0, which is passed on as 0 and not as kCompressionDefault.
        const int64_t bytes = chosen ? SolidBlockSizeBytes(FOptions->SolidBlocks.Entries[index].Value) : 0;
        // "Solid" has no limit: the library's default, which is solid.
        info.optSolidBlockSize = bytes < 0 ? uint64_t(kCompressionDefault) : uint64_t(bytes);
    }
    info.optSplitVolumes = cboSplitVolumeSize->currentIndex() > 0;
    FCompressionInfo = info;
}

bool TformCreateArchive::CreateDestination()
{
    const QString folder = DestinationFolder();
    if (folder.isEmpty())
        return true; // the caller completes the name with its own folder
    const TCreateDirResult made = TLForceDirectories(folder);
    // A folder that exists already is as good as a new one; any other result keeps the dialog
    // open.
    if (made == cdrDone || made == cdrAlreadyExists)
        return true;
    MessageBox(TLText("TLErrDestPathCannotCreate"), MB_OK | MB_ICONERROR);
    return false;
}

void TformCreateArchive::done(int r)
{
    // QDialog sends accept() and reject() through here, so OK, Cancel, Esc and the window's close
    // button all store the settings. Saving comes first, because the base call hides the dialog
    // and lets exec() return.
    FormEditPathList->hide();
    SaveToIni();
    QDialog::done(r);
}

void TformCreateArchive::LoadFromIni()
{
    if (IniFilePath.isEmpty())
        return;
    // A failure here only logs a warning: whatever was not read yet keeps its value and the dialog
    // still opens.
    try {
        const TMemIniFile ini(IniFilePath);
        FormEditPathList->SetItems(ts::LoadRecentDestinations(ini).mid(0, kHistoryMax));
        FLastLevelUsed = ini.ReadInteger(kArcParamsSection, kLastLevelKey, 5);
        FLastArcFormatUsed = ini.ReadInteger(kArcParamsSection, kLastFormatKey, 0);
        // The stored index may not fit the present format table; it falls back to the first format
        // before it can be used to address an entry.
        if (FLastArcFormatUsed < 0 || FLastArcFormatUsed >= Cg_FormatsCount)
            FLastArcFormatUsed = 0;
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
    }
}

void TformCreateArchive::SaveToIni()
{
    if (IniFilePath.isEmpty())
        return;
    // The handle lives until the method ends, so reading the stored list, adding to it and writing
    // it back happen under one lock. Without a handle nothing is stored and closing goes on.
    ts::TLockedIniFile safe = ts::SafeCreateIni(IniFilePath, kIniLockTimeoutMs);
    if (!safe)
        return;
    try {
        safe->WriteInteger(kArcParamsSection, kLastFormatKey, FLastArcFormatUsed);
        safe->WriteInteger(kArcParamsSection, kLastLevelKey, FLastLevelUsed);
        // Another dialog may have added to the shared list while this one
        // was open: start from what is stored, put this dialog's entry first.
        QStringList list = ts::LoadRecentDestinations(*safe);
        if (FPushed)
            list = ts::PushRecentDestination(list, FPushedDestination);
        list = list.mid(0, kHistoryMax);
        ts::SaveRecentDestinations(*safe, list);
        // The writes above change only the copy in memory; this call puts them into the file.
        safe->UpdateFile();
        // The drop-down takes over the merged list, including what other dialogs have added.
        FormEditPathList->SetItems(list);
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
    }
    // Cleared after a failed write too, so the entry is not tried again at a later closing.
    FPushed = false;
    FPushedDestination.clear();
}

// ---- The instance of the run ------------------------------------------------------------

TformCreateArchive *formCreateArchive(QWidget *mainWindow)
{
    // The argument counts only in the call that creates the dialog; later calls return the
    // existing one with the owner it was given then.
    if (!gFormCreateArchive) {
        gFormCreateArchive = new TformCreateArchive(mainWindow);
        // Freed with the main window when the run ends that way.
        QObject::connect(gFormCreateArchive, &QObject::destroyed, [] { gFormCreateArchive = nullptr; });
    }
    return gFormCreateArchive;
}

void FreeFormCreateArchive()
{
    // Deleting null does nothing, so this may be called twice or without a dialog ever having been
    // shown. The delete also takes the dialog off its parent, so the main window does not free it
    // again.
    delete gFormCreateArchive;
    gFormCreateArchive = nullptr;
}
