// The filter record a panel uses twice: to hide items it does not show (the
// display filter) and to select or deselect items (the selection filter).
// Held by value and copied whole. Also the dialog in which the user edits
// such a record.
#pragma once

#include "platform/nativefs/TLFindData.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QTimeEdit;
class QWidget;
class TMaskComboBox;
class TTLLanguageController;

struct TFilterAttributes
{
    QString CurFilterFN; // name masks separated by ";"
    // UTC FILETIME bounds, both inclusive: the three lower bounds first, then
    // the three upper ones, each group last-write, creation, last-access.
    FILETIME CurFilterModDateFrom{};
    FILETIME CurFilterCreatDateFrom{};
    FILETIME CurFilterLastAccDateFrom{};
    FILETIME CurFilterModDateTo{};
    FILETIME CurFilterCreatDateTo{};
    FILETIME CurFilterLastAccDateTo{};
    // Bits an item must all have: 0x1 read-only, 0x2 hidden, 0x4 system,
    // 0x20 archive, 0x800 compressed.
    int32_t CurFilterAttributes = 0;
    bool bFilterOnFN = false;
    bool bFilterOnModDate = false;
    bool bFilterOnCreatDate = false;
    bool bFilterOnLastAccDate = false;
    bool bFilterOnAttr = false;
    // The filter also applies to folders and to items without attributes.
    bool bFilterOnFNIncFolder = false;
};

// What the next showing of the filter dialog is for.
enum TFilterUsage : int
{
    fuFilterList = 0, // the panel's display filter
    fuSelect = 1,     // select the matching items
    fuDeselect = 2    // deselect the matching items
};

// True when every mask of a ";"-separated text is a valid mask of the
// dialog's syntax: "*", "?" and bracketed sets ("[abc]", "[a-z]", "[!0-9]");
// a "[" without its "]" or an empty set is not.
bool IsValidFilterMask(const QString &maskText);

// The filter dialog. One instance serves the whole process (frmFilterSettings
// below); between uses it keeps its criterion check boxes, its mask history
// and its size. The opener sets FilterUsage, loads the panel's values (mask,
// bounds, attribute bits: SetFilterAttributes or the controls themselves),
// shows it modally and, on OK, reads the controls back (BuiltFilterAttributes
// gives the record they make).
class TfrmFilterSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFilterSettings(QWidget *owner = nullptr);
    ~TfrmFilterSettings() override;

    TFilterUsage FilterUsage = fuFilterList;

    // Writing fills the mask text, both pickers of each bound and the five
    // attribute boxes; the criterion boxes keep the state the user left.
    // Reading gives the copy stored by the last write.
    const TFilterAttributes &FilterAttributes() const { return FFilterAttributes; }
    void SetFilterAttributes(const TFilterAttributes &value);

    // The record the controls make as they stand: trimmed mask text, each
    // bound the date of its date picker joined with the time of its time
    // picker (local time, stored as UTC), the attribute bits, the five
    // criterion flags, and never a filter on folders. The bounds are taken
    // as they are, even a lower one after its upper one.
    TFilterAttributes BuiltFilterAttributes() const;

    QScrollArea *ScrollBox = nullptr;
    QCheckBox *chkFileName = nullptr;
    TMaskComboBox *edFilterName = nullptr;
    QLabel *lblHint = nullptr;

    QCheckBox *chkModDate = nullptr;
    QWidget *GridModDate = nullptr;
    QLabel *lblMDFrom = nullptr;
    QDateEdit *DTPModDateFrom = nullptr;
    QTimeEdit *DTPModTimeFrom = nullptr;
    QLabel *lblMDTo = nullptr;
    QDateEdit *DTPModDateTo = nullptr;
    QTimeEdit *DTPModTimeTo = nullptr;

    QCheckBox *chkCreatDate = nullptr;
    QWidget *GridCreatDate = nullptr;
    QLabel *lblCDFrom = nullptr;
    QDateEdit *DTPCreatDateFrom = nullptr;
    QTimeEdit *DTPCreatTimeFrom = nullptr;
    QLabel *lblCDTo = nullptr;
    QDateEdit *DTPCreatDateTo = nullptr;
    QTimeEdit *DTPCreatTimeTo = nullptr;

    QCheckBox *chkLastAccDate = nullptr;
    QWidget *GridAccDate = nullptr;
    QLabel *lblADFrom = nullptr;
    QDateEdit *DTPLastAccDateFrom = nullptr;
    QTimeEdit *DTPLastAccTimeFrom = nullptr;
    QLabel *lblADTo = nullptr;
    QDateEdit *DTPLastAccDateTo = nullptr;
    QTimeEdit *DTPLastAccTimeTo = nullptr;

    QCheckBox *chkAttrs = nullptr;
    QWidget *GridAttrib = nullptr;
    QCheckBox *chkReadOnly = nullptr;
    QCheckBox *chkArchive = nullptr;
    QCheckBox *chkHidden = nullptr;
    QCheckBox *chkCompressed = nullptr;
    QCheckBox *chkSystem = nullptr;

    QWidget *PanelButtons = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

public slots:
    void FormShow();
    void chkFileNameClick();
    void chkModDateClick();
    void chkCreatDateClick();
    void chkLastAccDateClick();
    void chkAttrsClick();
    // Refuses an invalid mask with a message and stays open; accepts otherwise.
    void btnOKClick();
    void btnClearClick();
    void DKLCLanguageChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void ApplyUsageCaption();
    TFilterAttributes FFilterAttributes;
    TTLLanguageController *FLanguage = nullptr;
};

// The process-wide dialog; null until the main window makes it on first use.
extern TfrmFilterSettings *frmFilterSettings;
