// The dialog in which the user pastes a personal VirusTotal API key or lets
// the program use its built-in one. It only checks the form of the key (64
// hexadecimal characters, either case, nothing trimmed) and reports the
// choice through its result: mrOK (the caller takes edUserKey's text as
// typed), mrIgnore ("use the internal key" or Esc) or mrCancel (window
// closed); for the last two the caller drops the user's key. The internal
// key is offered only by a copy that has one.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmVirusTotalKey : public QDialog
{
    Q_OBJECT

public:
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrIgnore = 5;

    explicit TfrmVirusTotalKey(QWidget *parent = nullptr);

    // Sets the edit box's text (a key stored earlier); validates like typing.
    void SetKey(const QString &key);
    QString Key() const;

    static bool IsValidKey(const QString &text);

    QLabel *lblVTAPIKey1 = nullptr;
    QLabel *SpTBXLabel1 = nullptr;
    QLabel *SpTBXLabel2 = nullptr;
    QLineEdit *edUserKey = nullptr;
    QLabel *SpTBXLabel3 = nullptr;
    QPushButton *btnUseTLKey = nullptr;
    QPushButton *btnDone = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void edUserKeyChange();
};
