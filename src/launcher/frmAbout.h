#pragma once

// The About box: the program's name, version and web pages, and the credits
// page, whose links open in the user's default browser.

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;
class QWidget;

class TFrmAbout : public QDialog
{
public:
    explicit TFrmAbout(QWidget *owner = nullptr);

    // Shows the box modally; with a test hook the box is shown, the hook works
    // on it, and it is closed.
    void Run(const std::function<void(TFrmAbout &)> &testHook = {});

    // Opens a page in the default browser (tests replace it).
    std::function<void(const QUrl &)> OnOpenUrl;

    QLabel *imgTLIcon = nullptr;
    QLabel *lblAboutName = nullptr;
    QLabel *lblAboutTagLine = nullptr;
    QLabel *lblAboutVersion = nullptr;
    QLabel *lblAboutTLHome = nullptr;
    QLabel *imgLicenseLogo = nullptr;
    QLabel *lblTLLicense = nullptr;
    QTextBrowser *WebBrowser = nullptr;
    QLabel *lblDonate = nullptr;
    QPushButton *btnOK = nullptr;
    QWidget *pnlTop = nullptr;

    // Texts of the current language (also run on every language change).
    void DKLCFrmAboutBoxLanguageChanged();
    void FirstCreditsLoad();
    // The built-in credits page.
    static QString BuiltInCredits();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void SetLink(QLabel *label, const char *addressConst, bool underline);
    void OpenLink(const QUrl &url);
    void ApplyPageColours();

    bool FDropToDefaultBrowser = false;
};
