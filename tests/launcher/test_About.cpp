// The About box: its texts, the credits page and where its links go.
#include "launcher/frmAbout.h"

#include "foundation/CEVersionInfo.h"
#include "settings/TrovelanderSetting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

// Points the program folder at an empty temporary one, so a test decides whether a credits page
// lies there. Both settings are static and are restored after the test.
class AboutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldExePath = TrovelanderSetting::TLExePath;
        FOldPortable = TrovelanderSetting::TLPortableInstall;
        // The trailing slash belongs to the value: it is a prefix for file names.
        TrovelanderSetting::TLExePath = FDir.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        TrovelanderSetting::TLExePath = FOldExePath;
        TrovelanderSetting::TLPortableInstall = FOldPortable;
    }
    QTemporaryDir FDir;
    QString FOldExePath;
    bool FOldPortable = false;
};

} // namespace

TEST_F(AboutTest, NameVersionAndPortableMark)
{
    const struct
    {
        bool Portable;
        QString Name;
    } cases[] = {{false, QStringLiteral("Trovelander")}, {true, QStringLiteral("Trovelander (Portable)")}};
    // The version the build gave the program.
    const TCEVersionInfo own(QCoreApplication::applicationFilePath());
    // Without this check, an empty version on both sides would let the comparison below pass while
    // showing nothing.
    ASSERT_FALSE(own.ProductVersion().isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Portable);
        // Set before the box is constructed, so the new box sees this case's value.
        TrovelanderSetting::TLPortableInstall = c.Portable;
        TFrmAbout about;
        about.Run([&](TFrmAbout &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("About Trovelander"));
            EXPECT_EQ(d.lblAboutName->text(), c.Name);
            EXPECT_TRUE(d.lblAboutName->font().bold());
            // Twice the dialog's own size, so 9 points give 18. The tolerance absorbs
            // floating-point rounding.
            EXPECT_NEAR(d.lblAboutName->font().pointSizeF(), d.font().pointSizeF() * 2, 0.01);
            EXPECT_TRUE(d.lblAboutTagLine->font().bold());
            EXPECT_FALSE(d.lblAboutTagLine->text().isEmpty());
            EXPECT_EQ(d.lblAboutVersion->text(), own.ProductVersion());
            EXPECT_TRUE(d.btnOK->isDefault());
        });
        EXPECT_FALSE(about.isVisible());
    }
}

// The program folder's credits page wins over the built-in one; links clicked
// in it open the default browser (web pages only) and the page stays.
TEST_F(AboutTest, CreditsPageAndItsLinks)
{
    {
        // With no credits.html in the program folder yet, the built-in page is shown. The block
        // destroys this box before the file is written.
        TFrmAbout about;
        EXPECT_TRUE(about.WebBrowser->toPlainText().contains(QStringLiteral("Qt")));
    }
    QFile credits(FDir.filePath(QStringLiteral("credits.html")));
    ASSERT_TRUE(credits.open(QIODevice::WriteOnly));
    // The accented letter is written as its two UTF-8 bytes and the page declares no charset, so
    // the check below holds only if the file is read as UTF-8.
    credits.write("<html><body><p>Local credits \xc3\xa9</p><a href=\"https://example.org/x\">x</a></body></html>");
    credits.close();

    // A new box, made after the file is closed and its content is on disk.
    TFrmAbout about;
    QList<QUrl> opened;
    // Collects the addresses in a list, so the test can see what would be opened.
    about.OnOpenUrl = [&](const QUrl &url) { opened.append(url); };
    about.Run([&](TFrmAbout &d) {
        EXPECT_EQ(d.WebBrowser->toPlainText().trimmed().split(u'\n').first(), QStringLiteral("Local credits \u00e9"));
        const QString before = d.WebBrowser->toHtml();
        // The signal is emitted directly, without a mouse click, so links that are not in the page
        // can be tried too.
        for (const char *link : {"https://example.org/x", "javascript:alert(1)", "file:///etc/passwd"})
            emit d.WebBrowser->anchorClicked(QUrl(QLatin1String(link)));
        EXPECT_EQ(d.WebBrowser->toHtml(), before);
    });
    // The whole list is compared: the javascript: or file: address getting through would make it
    // longer and fail the test.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/x"))});
}

// Link labels with no web page behind them are not offered.
TEST_F(AboutTest, LinksWithoutAddressAreHidden)
{
    TFrmAbout about;
    // A child of a hidden window also reports itself as not visible, so the labels are checked
    // inside Run and not after it has closed the box.
    about.Run([&](TFrmAbout &d) {
        for (QLabel *l : {d.lblAboutTLHome, d.lblTLLicense, d.lblDonate})
            EXPECT_FALSE(l->isVisible()) << l->objectName().toStdString();
    });
}
