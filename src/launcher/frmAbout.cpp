/*
 * Builds the modal About box in code, fills it with the program's name, version, web links and
 * credits, and passes its link clicks through one filter. The constructor makes the widgets,
 * connects their signals and ends with FormCreate, which sets links, fonts and icon before it
 * loads the texts and the credits page. Clicks on the page and on the link labels meet in
 * OpenLink, which hands accepted web addresses to the replaceable OnOpenUrl. FDropToDefaultBrowser
 * holds back clicks on the page until FirstCreditsLoad has filled it. Colours and the height of
 * the top band are worked out again at each show.
 */
#include "launcher/frmAbout.h"

#include "foundation/CEVersionInfo.h"
#include "foundation/TLWebAddress.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QLabel *NewLabel(QWidget *parent, const char *name)
{
    // The parent owns the label and deletes it, so callers may keep the bare pointer for as long
    // as the parent lives.
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TFrmAbout::TFrmAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("About Trovelander"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    setModal(true);
    // Set before FormCreate, so a link has somewhere to go from the start; a caller can replace it
    // once the box is constructed.
    OnOpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };

    auto *layout = new QVBoxLayout(this);
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *top = new QHBoxLayout(pnlTop);
    imgTLIcon = NewLabel(pnlTop, "imgTLIcon");
    imgTLIcon->setAlignment(Qt::AlignTop);
    top->addWidget(imgTLIcon);
    auto *texts = new QVBoxLayout;
    lblAboutName = NewLabel(pnlTop, "lblAboutName");
    lblAboutTagLine = NewLabel(pnlTop, "lblAboutTagLine");
    lblAboutVersion = NewLabel(pnlTop, "lblAboutVersion");
    lblAboutTLHome = NewLabel(pnlTop, "lblAboutTLHome");
    for (QLabel *l : {lblAboutName, lblAboutTagLine, lblAboutVersion, lblAboutTLHome})
        texts->addWidget(l);
    texts->addStretch();
    top->addLayout(texts, 1);
    layout->addWidget(pnlTop);

    imgLicenseLogo = NewLabel(this, "imgLicenseLogo");
    imgLicenseLogo->setAlignment(Qt::AlignCenter);
    layout->addWidget(imgLicenseLogo);
    lblTLLicense = NewLabel(this, "lblTLLicense");
    lblTLLicense->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblTLLicense);
    WebBrowser = new QTextBrowser(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // With both settings off the browser never navigates by itself: a click only emits
    // anchorClicked, and the handler below decides what happens.
    WebBrowser->setOpenLinks(false);
    WebBrowser->setOpenExternalLinks(false);
    layout->addWidget(WebBrowser, 1);

    auto *bottom = new QHBoxLayout;
    lblDonate = NewLabel(this, "lblDonate");
    bottom->addWidget(lblDonate);
    bottom->addStretch();
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setToolTip(QStringLiteral("Close this dialog box"));
    btnOK->setDefault(true);
    bottom->addWidget(btnOK);
    layout->addLayout(bottom);
    // Esc closes the box through QDialog::reject.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // The credits page stays; the link leaves for the default browser.
        if (FDropToDefaultBrowser)
            OpenLink(url);
    });
    for (QLabel *l : {lblAboutTLHome, lblTLLicense, lblDonate})
        connect(l, &QLabel::linkActivated, this, [this](const QString &link) { OpenLink(QUrl(link)); });

    auto *language = new TTLLanguageController(this);
    // Runs inside a Qt slot, and an exception must not travel through the event loop. After a
    // failure the labels keep whatever they showed before.
    connect(language, &TTLLanguageController::DKLangLanguageChanged, this, [this] {
        try {
            DKLCFrmAboutBoxLanguageChanged();
        } catch (...) {
        }
    });

    resize(480, 520);
    // Must come last: it uses the labels and the browser made above.
    FormCreate();
}

// Fills the finished widgets. SetLink may hide a label whose address is unusable, so the links are
// set before the box is first shown and measured in showEvent.
void TFrmAbout::FormCreate()
{
    FDropToDefaultBrowser = false;
    SetLink(lblTLLicense, "TLWebSiteLicense", false);
    SetLink(lblDonate, "TLWebSiteDonate", true);
    SetLink(lblAboutTLHome, "TLWebSite", false);

    QFont nameFont = lblAboutName->font();
    nameFont.setBold(true);
    // A font set in pixels reports a point size of -1, so doubling has to use whichever unit the
    // font has: 10 pt becomes 20 pt, 13 px becomes 26 px.
    if (nameFont.pointSizeF() > 0)
        nameFont.setPointSizeF(nameFont.pointSizeF() * 2);
    else
        nameFont.setPixelSize(nameFont.pixelSize() * 2);
    lblAboutName->setFont(nameFont);
    QFont tagFont = lblAboutTagLine->font();
    tagFont.setBold(true);
    lblAboutTagLine->setFont(tagFont);
    lblAboutTagLine->setText(QStringLiteral("Two panes, every file at hand."));

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        imgTLIcon->setPixmap(icon.pixmap(48, 48));

    // A failure to read the texts or the credits must not keep the box from opening, since this
    // runs within the constructor.
    try {
        DKLCFrmAboutBoxLanguageChanged();
        FirstCreditsLoad();
    } catch (...) {
    }
}

// The second parameter is the key of a text, not an address; the address itself is looked up with
// TLText. The label ends up either hidden and empty or showing one link.
void TFrmAbout::SetLink(QLabel *label, const char *addressConst, bool underline)
{
    const QString address = TLText(addressConst).trimmed();
    // Strict parsing turns a malformed address into an invalid URL instead of a repaired one.
    const QUrl url(address, QUrl::StrictMode);
    if (!TLIsWebAddress(url)) {
        // No page to go to: no link to offer.
        label->clear();
        label->setToolTip({});
        label->hide();
        return;
    }
    QString caption = label == lblDonate ? QStringLiteral("Support Trovelander, donate!") : address;
    // Escaped before the span is put around it; the other way round the span's own tags would
    // appear as text.
    caption = caption.toHtmlEscaped();
    if (!underline)
        caption = QStringLiteral("<span style=\"text-decoration:none\">%1</span>").arg(caption);
    label->setTextFormat(Qt::RichText);
    // The URL is percent-encoded and then HTML-escaped, so an & in a query becomes &amp; inside
    // the attribute. Both values go into one arg() call because it substitutes in a single pass:
    // with chained calls a "%20" in the address would be taken for a place marker.
    label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), caption));
    // Makes the label emit linkActivated, which the constructor connected to OpenLink, rather than
    // open the address itself.
    label->setOpenExternalLinks(false);
    label->setToolTip(address);
    label->show();
}

// Builds the name from scratch on each call, so repeated language changes never add the portable
// suffix twice.
void TFrmAbout::DKLCFrmAboutBoxLanguageChanged()
{
    const TCEVersionInfo info(QCoreApplication::applicationFilePath());
    QString name = info.ProductName();
    if (TrovelanderSetting::TLPortableInstall)
        name += QStringLiteral(" (") + TLText("TLPortable") + QLatin1Char(')');
    // Plain text keeps a < or & in the name from being read as markup.
    lblAboutName->setTextFormat(Qt::PlainText);
    lblAboutName->setText(name);
    lblAboutVersion->setTextFormat(Qt::PlainText);
    lblAboutVersion->setText(info.ProductVersion());
}

void TFrmAbout::FirstCreditsLoad()
{
    FDropToDefaultBrowser = false;
    // The file name is joined without a separator, so TLExePath has to end in a slash.
    const QString local = TrovelanderSetting::TLExePath + QStringLiteral("credits.html");
    QFile file(local);
    // With an empty folder the name would be relative and would pick up a credits.html from the
    // current working directory.
    if (!TrovelanderSetting::TLExePath.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // Relative images and style sheets of the page come from its folder.
        WebBrowser->setSearchPaths({TrovelanderSetting::TLExePath});
        // The bytes are decoded as UTF-8 whatever character set the page declares. The search path
        // is set first so that the page's relative resources can be found.
        WebBrowser->setHtml(QString::fromUtf8(file.readAll()));
    } else
        WebBrowser->setHtml(BuiltInCredits());
    FDropToDefaultBrowser = true;
}

QString TFrmAbout::BuiltInCredits()
{
    return QStringLiteral("<html><body>"
                          "<h3>Credits</h3>"
                          "<p>Trovelander is built with these components and libraries; thanks to their authors.</p>"
                          "<ul>"
                          "<li><a href=\"https://www.qt.io/\">Qt</a> (LGPL 3; Qt Charts GPL 3)</li>"
                          "<li><a href=\"https://riverbankcomputing.com/software/qscintilla\">QScintilla</a> "
                          "(GPL 3)</li>"
                          "<li><a href=\"https://www.7-zip.org/\">7-Zip</a> (LGPL 2.1)</li>"
                          "<li><a href=\"https://www.sqlite.org/\">SQLite</a> (public domain)</li>"
                          "<li><a href=\"https://exiftool.org/\">ExifTool</a> (Artistic License / GPL)</li>"
                          "<li><a href=\"https://www.videolan.org/vlc/libvlc.html\">libVLC</a> (LGPL 2.1)</li>"
                          "<li><a href=\"https://taglib.org/\">TagLib</a> (LGPL 2.1 / MPL 1.1)</li>"
                          "<li><a href=\"https://github.com/projectM-visualizer/projectm\">projectM</a> "
                          "(LGPL 2.1)</li>"
                          "<li><a href=\"https://www.openssl.org/\">OpenSSL</a> (Apache 2.0)</li>"
                          "</ul>"
                          "</body></html>");
}

// Common exit for the credits page and the labels. The page may come from a file on disk, so its
// links can hold other kinds of address; those are dropped without a message. An empty OnOpenUrl
// is tested because calling it would throw.
void TFrmAbout::OpenLink(const QUrl &url)
{
    if (!TLIsWebAddress(url))
        return;
    if (OnOpenUrl)
        OnOpenUrl(url);
}

// Called on every show, so the page takes the theme colours in force at that moment. An invalid
// colour leaves that palette entry as it was.
void TFrmAbout::ApplyPageColours()
{
    try {
        const QColor back = ThemeColorToQColor(GetThemeColor(ccNormalBackground));
        const QColor text = ThemeColorToQColor(GetThemeColor(ccNormalText));
        QPalette pal = WebBrowser->palette();
        if (back.isValid())
            pal.setColor(QPalette::Base, back);
        if (text.isValid())
            pal.setColor(QPalette::Text, text);
        WebBrowser->setPalette(pal);
    } catch (...) {
    }
}

void TFrmAbout::showEvent(QShowEvent *event)
{
    // The top band is tall enough for every label on its right.
    int height = pnlTop->height();
    // Labels hidden by SetLink don't count. bottom() is the last row inside the label, so a label
    // at y 60 that is 20 high ends at 79 and asks for 81, one pixel to spare.
    for (QLabel *l : {lblAboutName, lblAboutTagLine, lblAboutVersion, lblAboutTLHome})
        if (l->isVisible())
            height = std::max(height, l->geometry().bottom() + 2);
    pnlTop->setMinimumHeight(height);
    ApplyPageColours();
    QDialog::showEvent(event);
}

// Without a hook this blocks in exec() until the user closes the box. With one, show() returns at
// once and the hook runs to its end before the box is closed.
void TFrmAbout::Run(const std::function<void(TFrmAbout &)> &testHook)
{
    if (!testHook) {
        exec();
        return;
    }
    show();
    testHook(*this);
    // The hook may have closed the box already, for instance by clicking OK; its result must then
    // stand.
    if (isVisible())
        reject();
}
