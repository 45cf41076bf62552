// The "Create file or folder" dialog: makes an empty file, a folder, a
// shortcut or a document from one of the user's templates in the folder a
// pane shows (or in the folder of an absolute path typed as the name).
// Made once and kept for the process; each use sets the controller and the
// type. User-interface thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class TFrmLVControler;

class TformCreateItem : public QDialog
{
    Q_OBJECT
public:
    explicit TformCreateItem(QWidget *parent = nullptr);
    ~TformCreateItem() override;

    TFrmLVControler *ControlerToUse() const { return FControlerToUse; }
    void SetControlerToUse(TFrmLVControler *value) { FControlerToUse = value; }
    // After OK: the path the controller made, or the typed name when the
    // creation failed.
    const QString &CreatedItem() const { return FCreatedItem; }
    // Kind of item: -3 simple file, -2 folder, -1 shortcut, 0.. templates.
    int32_t ItemToCreateTag() const { return FItemToCreateTag; }

    // A controller is set and its folder takes new items.
    bool AllowCreation() const;
    // The kind, the proposed name and the enabled controls for the selected type.
    void cbItemTypeClick();
    // Creates the item; the dialog closes with OK whatever happened.
    void btnOKClick();
    // The after-creation choice: 0 nothing, 1 editor, 2 associated program.
    int32_t ActionAfterCreation() const;

    // Modal; tests replace the showing (the interceptor gets the prepared
    // dialog and answers the modal result).
    int ShowModal();
    using TShowInterceptor = std::function<int(TformCreateItem &dialog)>;
    static void SetShowInterceptorForTests(TShowInterceptor interceptor);

    // The design sizes grow with a font other than 9 points, at 96 dpi only.
    void ApplyFontScale(int32_t fontPointSize, int32_t screenDpi);
    static constexpr int32_t DesignClientWidth = 420;
    static constexpr int32_t DesignClientHeight = 330;
    static constexpr int32_t DesignButtonPanelHeight = 41;
    static constexpr int32_t DesignOKWidth = 75;

    QLabel *lblChooseType = nullptr;
    QComboBox *cbItemType = nullptr;
    QLabel *lblEditName = nullptr;
    QLineEdit *edItemName = nullptr;
    QGroupBox *rgActionAfterCreation = nullptr;
    QRadioButton *rbNothing = nullptr;
    QRadioButton *rbEditor = nullptr;
    QRadioButton *rbProgram = nullptr;
    QWidget *pnlButtons = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void OKClicked();
    TFrmLVControler *FControlerToUse = nullptr;
    int32_t FItemToCreateTag = -2;
    QString FCreatedItem;
};

// The one create-item dialog of the process (made on first use).
TformCreateItem *formCreateItem();
