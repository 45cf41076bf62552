/*
 * Builds the start-up window and fills it from the version information of the running program. The
 * constructor creates all widgets and then calls FormCreate, which gets its strings from
 * SplashTexts; that function and SplashTagLine touch no widget. ShowStep and ScaleBy later change
 * the widgets the constructor made.
 */
#include "app/SplashForm.h"

#include "foundation/CEVersionInfo.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLAppIcon.h"
#include "ui/TLSkins.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// The class neither sets nor clears this pointer, so whoever creates or frees the window must do
// it.
TSplash *Splash = nullptr;

namespace {

const QString kPrefix = QStringLiteral("Trovelander - ");
const QString kPrefix64 = QStringLiteral("Trovelander x64 - ");
constexpr qsizetype kMaxTagLine = 1000;

// A QFont has its size in points or in pixels, and the getter of the unused unit gives -1, hence
// the two tests. At 150 percent, 10 points become 15. The lower bound of 1 is there because Qt
// does not accept a pixel size of 0.
void ScaleFont(QWidget *w, int32_t percent)
{
    QFont f = w->font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * percent / 100.0);
    else if (f.pixelSize() > 0)
        f.setPixelSize(qMax(1, MulDiv(f.pixelSize(), percent, 100)));
    w->setFont(f);
}

} // namespace

QString SplashTagLine(const QString &fileDescription)
{
    // Neither prefix begins the other, so the order of the tests does not matter. They are 14 and
    // 18 characters long, and mid starts right after them.
    if (fileDescription.startsWith(kPrefix))
        return fileDescription.mid(kPrefix.size(), kMaxTagLine);
    if (fileDescription.startsWith(kPrefix64))
        return fileDescription.mid(kPrefix64.size(), kMaxTagLine);
    return fileDescription;
}

TSplashTexts SplashTexts(const QString &productName, const QString &fileDescription, const QString &productVersion,
                         bool portable)
{
    TSplashTexts t;
    t.Name = portable ? productName + QStringLiteral(" (Portable)") : productName;
    t.TagLine = SplashTagLine(fileDescription);
    t.Version = QStringLiteral("Version ") + productVersion;
    return t;
}

TSplash::TSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Splash"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Widgets get a parent that deletes them, so the member pointers own nothing.
    pnlSplash = new QFrame(this);
    pnlSplash->setObjectName(QStringLiteral("pnlSplash"));
    pnlSplash->setFrameShape(QFrame::Box);
    outer->addWidget(pnlSplash);

    auto *body = new QVBoxLayout(pnlSplash);
    body->setContentsMargins(PxlDPI(12), PxlDPI(12), PxlDPI(12), PxlDPI(8));
    auto *top = new QHBoxLayout;
    body->addLayout(top, 1);

    btnLogo = new QToolButton(pnlSplash);
    btnLogo->setObjectName(QStringLiteral("btnLogo"));
    btnLogo->setAutoRaise(true);
    btnLogo->setFocusPolicy(Qt::NoFocus);
    btnLogo->setIcon(TLAppIcon());
    btnLogo->setIconSize(QSize(PxlDPI(64), PxlDPI(64)));
    top->addWidget(btnLogo, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    top->addLayout(texts, 1);
    // This text remains if FormCreate fails; the tag line and version are then empty.
    lblAboutName = new QLabel(QStringLiteral("Trovelander"), pnlSplash);
    lblAboutName->setObjectName(QStringLiteral("lblAboutName"));
    QFont nameFont = lblAboutName->font();
    nameFont.setBold(true);
    // A font sized in pixels reports -1 here and only turns bold; one of 10 points grows to 16.
    if (nameFont.pointSizeF() > 0)
        nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    lblAboutName->setFont(nameFont);
    lblAboutTagLine = new QLabel(pnlSplash);
    lblAboutTagLine->setObjectName(QStringLiteral("lblAboutTagLine"));
    lblAboutTagLine->setWordWrap(true);
    lblAboutVersion = new QLabel(pnlSplash);
    lblAboutVersion->setObjectName(QStringLiteral("lblAboutVersion"));
    texts->addWidget(lblAboutName);
    texts->addWidget(lblAboutTagLine);
    texts->addWidget(lblAboutVersion);
    texts->addStretch(1);

    Label2 = new QLineEdit(pnlSplash);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setReadOnly(true);
    Label2->setFrame(false);
    Label2->setFocusPolicy(Qt::NoFocus);
    body->addWidget(Label2);

    resize(PxlDPI(420), PxlDPI(180));
    // Must come last, since it writes to the labels created above.
    FormCreate();
}

void TSplash::FormCreate()
{
    try {
        const TCEVersionInfo info(QStringLiteral("/proc/self/exe"));
        // All three texts are ready before the first label changes, so an exception while reading
        // leaves every label as it was.
        const TSplashTexts t = SplashTexts(info.ProductName(), info.FileDescription(), info.ProductVersion(),
                                           TrovelanderSetting::TLPortableInstall);
        lblAboutName->setText(t.Name);
        lblAboutTagLine->setText(t.TagLine);
        lblAboutVersion->setText(t.Version);
    } catch (...) {
        // The splash is decoration: it keeps the texts it was built with.
    }
}

void TSplash::ShowStep(const QString &text)
{
    Label2->setText(text);
    // repaint draws at once, where update would wait for the event loop. A hidden window just
    // keeps the text until it is shown.
    if (isVisible())
        Label2->repaint();
}

void TSplash::ScaleBy(int32_t percent)
{
    // Zero and negative values are ignored. The percentage applies to the current size, so calls
    // multiply: 150 twice takes a width of 420 to 630 and then to 945.
    if (percent <= 0 || percent == 100)
        return;
    // The casts give the list one element type, as QLabel and QLineEdit pointers differ.
    for (QWidget *w : {static_cast<QWidget *>(lblAboutName), static_cast<QWidget *>(lblAboutTagLine),
                       static_cast<QWidget *>(lblAboutVersion), static_cast<QWidget *>(Label2)})
        ScaleFont(w, percent);
    const QSize icon = btnLogo->iconSize();
    btnLogo->setIconSize(QSize(MulDiv(icon.width(), percent, 100), MulDiv(icon.height(), percent, 100)));
    resize(MulDiv(width(), percent, 100), MulDiv(height(), percent, 100));
}
