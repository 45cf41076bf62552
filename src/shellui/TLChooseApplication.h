// The "Choose…" entry of the Open-with lists: every desktop application,
// those registered for the file's type first, with a filter field and the
// choice to make the chosen one the type's default.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TLChooseApplication : public QDialog
{
    Q_OBJECT
public:
    explicit TLChooseApplication(const QString &filePath, QWidget *parent = nullptr);

    QString FilePath() const { return FFilePath; }
    QString MimeType() const { return FMimeType; }
    // The desktop-file id of the selected application; empty when none.
    QString SelectedDesktopId() const;
    // Selects an application of the list (visible under the current
    // filter); false when it is not there.
    bool SelectApplication(const QString &desktopId);
    // Start code of the last start (SE_START_OK when it worked); 0 before.
    int LastStartCode() const { return FLastStartCode; }

    // OK: writes the default when asked, starts the application with the
    // file and closes. Nothing happens while no application is selected.
    void accept() override;

    // Shows the dialog modally and answers its result. Tests set
    // ExecHookForTests to drive the dialog instead (select, accept) without
    // a modal loop; its answer stands for the dialog's result.
    int Run();
    static std::function<int(TLChooseApplication *)> ExecHookForTests;

    QListWidget *lstApplications;
    QLineEdit *edtFilter;
    QCheckBox *chkUseAsDefault;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    void Fill();
    void ApplyFilter(const QString &text);
    void UpdateButtons();

    QString FFilePath;
    QString FMimeType;
    int FLastStartCode = 0;
};
