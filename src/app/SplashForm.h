// The splash window shown while the main window is being built: the product
// name, its tag line, the version and a line with the current start-up step.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

// The three texts of the splash as the version information gives them.
struct TSplashTexts
{
    QString Name;    // the product name, with " (Portable)" in portable mode
    QString TagLine; // the file description without the product's prefix
    QString Version; // "Version " and the product version
};

// The description without a leading "Trovelander - " or "Trovelander x64 - "
// (compared with case); a cut text keeps at most 1000 characters, a
// description without either prefix is kept whole.
QString SplashTagLine(const QString &fileDescription);
TSplashTexts SplashTexts(const QString &productName, const QString &fileDescription, const QString &productVersion,
                         bool portable);

class TSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TSplash(QWidget *parent = nullptr);

    // Fills the labels from the running program's version information and
    // the portable flag of the settings. Whatever goes wrong leaves the texts
    // the window was built with.
    void FormCreate();
    // Shows a start-up step in the status line at once, also while the
    // event loop does not run yet.
    void ShowStep(const QString &text);
    // Enlarges or shrinks fonts and sizes by percent (100 keeps them).
    void ScaleBy(int32_t percent);

    QFrame *pnlSplash = nullptr;
    QToolButton *btnLogo = nullptr;
    QLabel *lblAboutName = nullptr;
    QLabel *lblAboutTagLine = nullptr;
    QLabel *lblAboutVersion = nullptr;
    QLineEdit *Label2 = nullptr;
};

// The splash while it exists; the main window creates it and the start-up
// frees it once the main window is built.
extern TSplash *Splash;
