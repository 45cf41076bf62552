// The dialog that asks for the password of an archive (and, for FTP
// connections, the user name as well).
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Usage: create, set ArcPathName (and for FTP ShowUserField plus the known
// user name in edTypeUserName), exec(); mrOk means confirmed, anything else
// cancelled; then read edTypePwd / edTypeUserName and free the dialog.
class TformGetPassword : public QDialog
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TformGetPassword(QWidget *owner = nullptr);

    // Archive path or server address named in the message.
    QString ArcPathName;
    // Shows the user-name row.
    bool ShowUserField = false;

    QLabel *lblMsg = nullptr;
    QLabel *lbUser = nullptr;
    QLineEdit *edTypeUserName = nullptr;
    QLabel *lbPassword = nullptr;
    QLineEdit *edTypePwd = nullptr;
    QCheckBox *chkShowPwd = nullptr;
    QWidget *pnlbtn = nullptr;
    QLabel *imgKey = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    // Re-reads every caption from the language layer.
    void ApplyLanguage();

    void setVisible(bool visible) override;
    // Escape, the close box and Cancel all answer mrCancel.
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void PrepareForShow();
    void PrepareMessage();
    void ApplyShowPassword();
    // Width available to the text of lblMsg.
    int MessageWidth() const;
};
