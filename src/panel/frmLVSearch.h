// The search form a pane shows above its list in search mode: the criteria
// boxes, the buttons and the progress of a running search.
#pragma once

#include "panel/frmLVSearchCriteria.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class TRollPanel;

// What the search thread may touch: a copy of the options it reads and the
// folder it entered last, which the progress timer shows. Shared so a
// search outliving its form still writes into live memory.
struct TSearchThreadShare;

class TSearchForm : public QWidget
{
public:
    explicit TSearchForm(QWidget *parent);
    ~TSearchForm() override;

    // The form as data, and back. Writing runs the enabling rules.
    TSearchFormState ReadState() const;
    void WriteState(const TSearchFormState &state);
    // The enabling rules of the date rows, the size boxes and the depth.
    void ApplyEnabling();

    QWidget *pnlSearchButtons = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnSaveSearch = nullptr;
    QPushButton *btnLoadSearch = nullptr;
    QPushButton *btnExit = nullptr;

    QWidget *pnlSearchLite = nullptr;
    QComboBox *cboFileMasksLite = nullptr;
    QPushButton *btnAdvSearch = nullptr;
    QLabel *lblNameMaskLite = nullptr;
    QLabel *lblScopeLite = nullptr;

    TRollPanel *rpSearchNameLocation = nullptr;
    QLabel *lblNameMask = nullptr;
    QComboBox *cboFileMasks = nullptr;
    QLineEdit *edFolderList = nullptr;
    QToolButton *edFolderListButton = nullptr;
    QComboBox *cboSearchDepthOptions = nullptr;
    QSpinBox *seSearchDepthCustom = nullptr;
    QComboBox *cboFileContent = nullptr;
    QCheckBox *chkCaseSensitive = nullptr;
    QCheckBox *chkWholeWordOnly = nullptr;
    QCheckBox *chkDenyContent = nullptr;
    QCheckBox *chkHexadecimal = nullptr;
    QCheckBox *chkIgnoreReparsePoints = nullptr;
    QCheckBox *chkLookIntoSupportedArchives = nullptr;

    TRollPanel *rpSearchDateTime = nullptr;
    QRadioButton *rbDontRememberDate = nullptr;
    QRadioButton *rbWithinLastWeek = nullptr;
    QRadioButton *rbPastMonth = nullptr;
    QRadioButton *rbWithinPastYear = nullptr;
    QRadioButton *rbSpecifyDate = nullptr;
    struct TDateRowControls
    {
        QWidget *Panel = nullptr;
        QCheckBox *Check = nullptr;
        QDateEdit *DateFrom = nullptr;
        QTimeEdit *TimeFrom = nullptr;
        QDateEdit *DateTo = nullptr;
        QTimeEdit *TimeTo = nullptr;
    };
    std::array<TDateRowControls, 3> DateRows; // modified, accessed, created

    TRollPanel *rpSearchSizeAttr = nullptr;
    QRadioButton *rbSizeDontCare = nullptr;
    QRadioButton *rbSizeBetween = nullptr;
    QDoubleSpinBox *seSizeNum1 = nullptr;
    QDoubleSpinBox *seSizeNum2 = nullptr;
    QComboBox *cbSizeUnit1 = nullptr;
    QComboBox *cbSizeUnit2 = nullptr;
    std::array<QCheckBox *, sabCount> AttrBoxes{};
    QPushButton *sbResetDefaultAttrs = nullptr;

    // Set by the pane: whether it shows hidden and system items (the
    // attribute defaults follow it).
    std::function<bool()> ShowsHiddenSystem;

    // The progress images of the search button, advanced by the timer.
    int ProgressImage = -1;
    std::shared_ptr<TSearchThreadShare> ThreadShare;

private:
    void Build();
    void FillUnitBoxes();
};

// Stand-in for the criteria file dialog in tests: answers the chosen path,
// empty for cancel. Empty hook: the dialog runs.
using TSearchCriteriaFileHook = std::function<QString(bool save)>;
void SetSearchCriteriaFileHookForTests(TSearchCriteriaFileHook hook);

// The number of images the search button cycles through while searching.
constexpr int kSearchProgressImages = 18;
