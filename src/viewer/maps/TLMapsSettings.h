// The map settings (chosen service, one API key per service, a zoom value)
// kept in section "Maps" of the main ini, and the dialog that edits them.
#pragma once

#include "viewer/maps/TLStaticMaps.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;
class TMemIniFile;

extern uint32_t StaticMapsService;
extern std::array<QString, kStaticMapsProviderCount> StaticMapsProviderAPIKeys;
extern uint32_t StaticMapsZoom;
extern bool MapsParamLoaded;

// Reads the settings once per process (later calls do nothing); ini may be
// null for the main ini.
void GetMapsParams(TMemIniFile *ini = nullptr);
// Writes all map settings and puts the file on disk; false when it could
// not be written. The file holds API keys: it is kept readable by its owner
// only.
bool SetMapsParams(TMemIniFile *ini = nullptr);
// The key stored for a service (empty when none or out of range).
QString StaticMapsApiKey(int service);
// Forgets the loaded settings so the next GetMapsParams reads again (tests).
void ResetMapsParamsForTests();

class TformMapsSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TformMapsSettings(QWidget *parent = nullptr);

    QLineEdit *RetrieveEditForKey(int index) const;
    void UpdateAvailableProviders();
    void FormShow();
    void btnOKClick();

    QWidget *pnlTop = nullptr;
    QLabel *lblMapsExplanation = nullptr;
    QComboBox *cboMapProviders = nullptr;
    QScrollArea *pnlKeys = nullptr;
    QWidget *pnlBtn = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void FormCreate();
    void SelectCurrentService();
    std::array<QLineEdit *, kStaticMapsProviderCount> FEdits{};
};

// Made on first use and kept for the rest of the process.
extern TformMapsSettings *formMapsSettings;
TformMapsSettings *MapsSettingsForm();
// Shows the dialog modally (made on first use). Tests put their own shower
// in, which gets the dialog instead of a modal loop; empty restores it.
void ShowMapsSettings();
void SetMapsSettingsShower(std::function<void(TformMapsSettings &)> shower);
