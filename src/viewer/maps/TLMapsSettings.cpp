/*
 * Keeps the static map provider, zoom and API keys in globals, reads and writes them in the "Maps"
 * section of an ini file, and provides the dialog that edits the provider and keys. GetMapsParams
 * fills the globals once and SetMapsParams writes them back. The dialog is a single reused
 * instance: it loads the globals into its edits when shown, and OK checks the choice, copies the
 * edits back and saves. Provider numbers, key slots and edits all share the index order of
 * CStaticMapsProviders, so these must stay in step.
 */
#include "viewer/maps/TLMapsSettings.h"

#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

uint32_t StaticMapsService = 0;
// Indexed like CStaticMapsProviders; an empty string means that no key is stored.
std::array<QString, kStaticMapsProviderCount> StaticMapsProviderAPIKeys;
uint32_t StaticMapsZoom = 12;
bool MapsParamLoaded = false;
TformMapsSettings *formMapsSettings = nullptr;

namespace {

const QString kSection = QStringLiteral("Maps");
constexpr uint32_t kDefaultZoom = 12, kMaxZoom = 17;
// When set, takes the place of the modal display in ShowMapsSettings.
std::function<void(TformMapsSettings &)> GShower;

void ReadFrom(const TMemIniFile &ini)
{
    const int32_t service = ini.ReadInteger(kSection, QStringLiteral("StaticMapsService"), 0);
    // An index outside the provider table becomes 0, since other code uses it as an array index. A
    // stored -1, for example, gives provider 0.
    StaticMapsService = service >= 0 && service < kStaticMapsProviderCount ? uint32_t(service) : 0;
    for (int i = 0; i < kStaticMapsProviderCount; ++i)
        StaticMapsProviderAPIKeys[size_t(i)] = ini.ReadString(kSection, CStaticMapsProviders()[size_t(i)].IniKey, {});
    const int32_t zoom = ini.ReadInteger(kSection, QStringLiteral("StaticMapsZoom"), int32_t(kDefaultZoom));
    // A zoom outside 0 to 17 falls back to the default instead of being clamped: 17 is kept, 18
    // becomes 12.
    StaticMapsZoom = zoom >= 0 && uint32_t(zoom) <= kMaxZoom ? uint32_t(zoom) : kDefaultZoom;
}

// Writes the globals as they stand. They should have been loaded first, or the defaults replace
// the stored keys.
void WriteTo(TMemIniFile &ini)
{
    ini.WriteInteger(kSection, QStringLiteral("StaticMapsService"), StaticMapsService);
    for (int i = 0; i < kStaticMapsProviderCount; ++i)
        ini.WriteString(kSection, CStaticMapsProviders()[size_t(i)].IniKey, StaticMapsProviderAPIKeys[size_t(i)]);
    ini.WriteInteger(kSection, QStringLiteral("StaticMapsZoom"), StaticMapsZoom);
    // API keys are secrets.
    ini.SetPrivate(true);
    ini.UpdateFile();
}

} // namespace

// Loads the settings on the first call; later calls return at once, even with a different ini.
// Without an ini the program's own file is read, and if that cannot be read, an empty one supplies
// the defaults.
void GetMapsParams(TMemIniFile *ini)
{
    if (MapsParamLoaded)
        return;
    if (ini)
        ReadFrom(*ini);
    else if (auto own = ReadIniIfReadable(TrovelanderSetting::TLIniFilePath))
        ReadFrom(*own);
    else
        ReadFrom(TMemIniFile(QString()));
    MapsParamLoaded = true;
}

// Saves to the given ini or, without one, to the program's own file under a lock. Returns false if
// the lock is not obtained or an Exception is thrown, which is logged rather than passed on.
bool SetMapsParams(TMemIniFile *ini)
{
    try {
        if (ini) {
            WriteTo(*ini);
            return true;
        }
        TrovelanderSetting::TLockedIniFile own =
            TrovelanderSetting::SafeCreateIni(TrovelanderSetting::TLIniFilePath, 5000);
        if (!own)
            return false;
        WriteTo(*own);
        return true;
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
        return false;
    }
}

// Returns an empty string for an index outside the table. It does not load the settings, so
// GetMapsParams has to run first.
QString StaticMapsApiKey(int service)
{
    if (service < 0 || service >= kStaticMapsProviderCount)
        return {};
    return StaticMapsProviderAPIKeys[size_t(service)];
}

// Resets the memory copy and leaves the file alone; the next GetMapsParams reads again.
void ResetMapsParamsForTests()
{
    MapsParamLoaded = false;
    StaticMapsService = 0;
    StaticMapsZoom = kDefaultZoom;
    for (QString &k : StaticMapsProviderAPIKeys)
        k.clear();
}

// ---------------------------------------------------------------------------

TformMapsSettings::TformMapsSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formMapsSettings"));
    setWindowTitle(TLText("formMapsSettingsCaption"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(354, 320);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *topLay = new QVBoxLayout(pnlTop);
    topLay->setContentsMargins(10, 10, 10, 6);
    lblMapsExplanation = new QLabel(TLText("formMapsSettingslblMapsExplanation"), pnlTop);
    lblMapsExplanation->setObjectName(QStringLiteral("lblMapsExplanation"));
    lblMapsExplanation->setWordWrap(true);
    topLay->addWidget(lblMapsExplanation);
    cboMapProviders = new QComboBox(pnlTop);
    cboMapProviders->setObjectName(QStringLiteral("cboMapProviders"));
    cboMapProviders->setEditable(false);
    topLay->addWidget(cboMapProviders);
    lay->addWidget(pnlTop);

    pnlKeys = new QScrollArea(this);
    pnlKeys->setObjectName(QStringLiteral("pnlKeys"));
    pnlKeys->setFrameShape(QFrame::NoFrame);
    pnlKeys->setWidgetResizable(true);
    auto *keysInner = new QWidget(pnlKeys);
    auto *keysLay = new QVBoxLayout(keysInner);
    keysLay->setContentsMargins(10, 10, 10, 10);
    pnlKeys->setWidget(keysInner);
    lay->addWidget(pnlKeys, 1);

    pnlBtn = new QWidget(this);
    pnlBtn->setObjectName(QStringLiteral("pnlBtn"));
    auto *btnLay = new QHBoxLayout(pnlBtn);
    btnLay->setContentsMargins(5, 5, 5, 5);
    btnLay->addStretch(1);
    btnOK = new QPushButton(TLText("formMapsSettingsbtnOK"), pnlBtn);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setFixedSize(100, 28);
    btnCancel = new QPushButton(TLText("formMapsSettingsbtnCancel"), pnlBtn);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(100, 28);
    btnLay->addWidget(btnOK);
    btnLay->addWidget(btnCancel);
    lay->addWidget(pnlBtn);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Needs the combo box and the keys' layout from above. The stretch is added afterwards, so
    // that it lies below the last edit and keeps the rows at the top.
    FormCreate();
    keysLay->addStretch(1);
}

// Creates a label and an edit for each provider that needs a key. Such a provider enters the list
// only if it has a key; the others are listed at once.
void TformMapsSettings::FormCreate()
{
    GetMapsParams();
    auto *inner = pnlKeys->widget();
    auto *keysLay = static_cast<QVBoxLayout *>(inner->layout());
    const auto &providers = CStaticMapsProviders();
    for (int i = 0; i < kStaticMapsProviderCount; ++i) {
        const TStaticMapsProvider &p = providers[size_t(i)];
        if (p.APIKeyRequired) {
            auto *lbl = new QLabel(p.ProviderName, inner);
            lbl->setObjectName(QStringLiteral("lbl_") + p.IniKey);
            auto *edit = new QLineEdit(StaticMapsProviderAPIKeys[size_t(i)], inner);
            edit->setObjectName(QStringLiteral("Edit_") + p.IniKey);
            // The provider's index, by which btnOKClick finds the slot the text belongs to.
            edit->setProperty("Tag", i);
            lbl->setBuddy(edit);
            keysLay->addWidget(lbl);
            keysLay->addWidget(edit);
            // The list follows a key when its edit loses the focus.
            edit->installEventFilter(this);
            // Covers Enter as well, which finishes the edit without moving the focus.
            connect(edit, &QLineEdit::editingFinished, this, [this] { UpdateAvailableProviders(); });
            // Slots of providers that need no key are not filled here, so users of FEdits test for
            // null.
            FEdits[size_t(i)] = edit;
            if (!StaticMapsProviderAPIKeys[size_t(i)].isEmpty())
                cboMapProviders->addItem(p.ProviderName);
        } else
            cboMapProviders->addItem(p.ProviderName);
    }
    SelectCurrentService();
}

// Only watches: the event is passed on, so the edit still handles its own loss of focus.
bool TformMapsSettings::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::FocusOut && qobject_cast<QLineEdit *>(watched))
        UpdateAvailableProviders();
    return QDialog::eventFilter(watched, e);
}

QLineEdit *TformMapsSettings::RetrieveEditForKey(int index) const
{
    if (index < 0 || index >= kStaticMapsProviderCount)
        return nullptr;
    return FEdits[size_t(index)];
}

// Selects by name, because the list leaves out providers without a key and its rows do not match
// provider indexes: provider 2 is in row 1 if provider 0 is missing. A provider that is not listed
// leaves nothing selected.
void TformMapsSettings::SelectCurrentService()
{
    const QString name = StaticMapsService < kStaticMapsProviderCount
                             ? CStaticMapsProviders()[StaticMapsService].ProviderName
                             : QString();
    cboMapProviders->setCurrentIndex(cboMapProviders->findText(name, Qt::MatchExactly));
}

// Rebuilds the list from the text in the edits, not from the stored keys, so a newly typed key
// makes its provider available before OK. The selection then returns to the stored service if it
// is listed.
void TformMapsSettings::UpdateAvailableProviders()
{
    // Emptying and refilling would otherwise emit a selection change for each step.
    const QSignalBlocker block(cboMapProviders);
    cboMapProviders->clear();
    const auto &providers = CStaticMapsProviders();
    for (int i = 0; i < kStaticMapsProviderCount; ++i) {
        const TStaticMapsProvider &p = providers[size_t(i)];
        if (!p.APIKeyRequired || (FEdits[size_t(i)] && !FEdits[size_t(i)]->text().isEmpty()))
            cboMapProviders->addItem(p.ProviderName);
    }
    SelectCurrentService();
}

// Puts the stored keys back into the edits on each show. The form is reused, so text from a
// cancelled visit would otherwise still be there.
void TformMapsSettings::FormShow()
{
    SkinChildComponents(this);
    for (int i = 0; i < kStaticMapsProviderCount; ++i)
        if (FEdits[size_t(i)])
            FEdits[size_t(i)]->setText(StaticMapsProviderAPIKeys[size_t(i)]);
    SelectCurrentService();
    // Comes after the edits are filled, as it reads them to decide which providers to list.
    UpdateAvailableProviders();
}

void TformMapsSettings::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Reloading then would discard keys the user has typed but not saved.
    if (!e->spontaneous())
        FormShow();
}

// Turns the chosen name back into a provider index, checks its key and then stores and saves
// everything. No global changes before the check has passed, so a refused choice leaves the
// settings as they were.
void TformMapsSettings::btnOKClick()
{
    const QString chosen = cboMapProviders->currentText();
    const auto &providers = CStaticMapsProviders();
    // Stays 0, the first provider, if no name matches, as when nothing is selected.
    int index = 0;
    for (int i = 0; i < kStaticMapsProviderCount; ++i)
        if (providers[size_t(i)].ProviderName == chosen) {
            index = i;
            break;
        }
    const TStaticMapsProvider &p = providers[size_t(index)];
    if (p.APIKeyRequired && (!FEdits[size_t(index)] || FEdits[size_t(index)]->text().isEmpty())) {
        MessageBoxWithTitle(TLFillPercentS(TLText("TLMapsProviderNeedsAPIKey"), {p.ProviderName}),
                            TLText("TLTitleNormal"), CommonButtons({tcbOk}), tiError);
        return;
    }
    StaticMapsService = uint32_t(index);
    // Takes over all keys, not just the chosen provider's. An emptied edit clears its stored key.
    for (QLineEdit *edit : FEdits)
        if (edit)
            StaticMapsProviderAPIKeys[size_t(edit->property("Tag").toInt())] = edit->text();
    SetMapsParams();
    accept();
}

// Creates the form on first use and returns the same one afterwards. The caller must not keep the
// pointer beyond the form's life.
TformMapsSettings *MapsSettingsForm()
{
    if (!formMapsSettings) {
        formMapsSettings = new TformMapsSettings(nullptr);
        // Owned by the application: it goes when the application does.
        static bool routineAdded = false;
        // Registered once even if the form is created again: the routine reads the global when it
        // runs, and deleting a null pointer does nothing.
        if (!routineAdded) {
            routineAdded = true;
            qAddPostRoutine([] { delete formMapsSettings; });
        }
        // Clears the global whenever the form is destroyed, so that the next call makes a new form
        // instead of returning a dangling pointer.
        QObject::connect(formMapsSettings, &QObject::destroyed, [] { formMapsSettings = nullptr; });
    }
    return formMapsSettings;
}

// An empty function brings back the normal modal display.
void SetMapsSettingsShower(std::function<void(TformMapsSettings &)> shower)
{
    GShower = std::move(shower);
}

void ShowMapsSettings()
{
    TformMapsSettings *form = MapsSettingsForm();
    if (GShower) {
        GShower(*form);
        return;
    }
    // Centres the form in the usable area of the primary screen. With an area of 1920 by 1040 at
    // the origin and a form of 354 by 320, the centres (959, 519) and (176, 159) put the corner at
    // (783, 360).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    form->exec();
}
