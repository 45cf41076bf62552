/*
 * Checks that texts bound through TTLLanguageController follow a language change made in the
 * global TTLLanguageManager. Each test binds widget properties to a text identifier, switches the
 * language using a small German file written to a temporary folder, and reads the properties back.
 * The controller rereads its bound texts first and then emits DKLangLanguageChanged. The manager
 * is shared by the whole process, so the fixture returns it to English after each test.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

namespace {

const QString English = QStringLiteral("To apply those changes, Trovelander needs a restart");
// Must equal the TLPrefsNeedARestart entry that SetUp writes to the language file.
const QString German = QStringLiteral("Trovelander muss neu gestartet werden");

class LanguageController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        ASSERT_TRUE(testsupport::WriteFile(Tmp.path() + QStringLiteral("/German.lng"),
                                           "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                                           "TLPrefsNeedARestart=Trovelander muss neu gestartet werden\n"));
    }
    // Without this a test that ends in German would change the texts later tests expect.
    void TearDown() override { TLResetToEnglish(); }
    QTemporaryDir Tmp;
};

} // namespace

TEST_F(LanguageController, LanguageChangeRereadsBoundTexts)
{
    QWidget window;
    auto *label = new QLabel(&window);
    auto *button = new QPushButton(&window);
    auto *controller = new TTLLanguageController(&window);
    controller->AddProperty(&window, "windowTitle", QStringLiteral("TLPrefsNeedARestart"));
    controller->AddProperty(label, "text", QStringLiteral("TLPrefsNeedARestart"));
    controller->AddProperty(button, "toolTip", QStringLiteral("TLPrefsNeedARestart"));
    // Bound texts are set at once.
    EXPECT_EQ(label->text(), English);
    EXPECT_EQ(window.windowTitle(), English);

    QSignalSpy changed(controller, &TTLLanguageController::DKLangLanguageChanged);
    // The window's own handler sees the new texts already in place.
    QString seenByHandler;
    // Copies the label's text while the signal is being delivered. Were the signal sent before the
    // rereading, this would hold the English text.
    QObject::connect(controller, &TTLLanguageController::DKLangLanguageChanged, &window,
                     [&] { seenByHandler = label->text(); });

    EXPECT_TRUE(TTLLanguageManager::Instance().SetLanguage(1031, Tmp.path()));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(label->text(), German);
    EXPECT_EQ(window.windowTitle(), German);
    EXPECT_EQ(button->toolTip(), German);
    EXPECT_EQ(seenByHandler, German);

    EXPECT_TRUE(TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, Tmp.path()));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(label->text(), English);
}

TEST_F(LanguageController, FailedChangeFallsBackToEnglishAndStillTells)
{
    QWidget window;
    auto *label = new QLabel(&window);
    auto *controller = new TTLLanguageController(&window);
    controller->AddProperty(label, "text", QStringLiteral("TLPrefsNeedARestart"));
    // Starts from German, so the English text at the end shows a real fallback and not an
    // unchanged label.
    ASSERT_TRUE(TTLLanguageManager::Instance().SetLanguage(1031, Tmp.path()));
    ASSERT_EQ(label->text(), German);

    QSignalSpy changed(controller, &TTLLanguageController::DKLangLanguageChanged);
    EXPECT_FALSE(TTLLanguageManager::Instance().SetLanguage(1036, Tmp.path())); // no French file
    // A failed change is announced too, exactly once, since the texts have changed all the same.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(label->text(), English);
}

TEST_F(LanguageController, DestroyedControlsAndWindowsAreLeftAlone)
{
    QWidget window;
    auto *label = new QLabel(&window);
    auto *kept = new QLabel(&window);
    auto *controller = new TTLLanguageController(&window);
    controller->AddProperty(label, "text", QStringLiteral("TLPrefsNeedARestart"));
    controller->AddProperty(kept, "text", QStringLiteral("TLPrefsNeedARestart"));
    // The binding for this label is still registered; the language change below must skip it and
    // still update the label bound after it.
    delete label;
    {
        // A window closed earlier takes its controller with it.
        QWidget gone;
        // Owned by the inner window, so it is destroyed at the end of this block and must not be
        // reached by the later change.
        auto *c = new TTLLanguageController(&gone);
        c->AddProperty(&gone, "windowTitle", QStringLiteral("TLPrefsNeedARestart"));
    }
    EXPECT_TRUE(TTLLanguageManager::Instance().SetLanguage(1031, Tmp.path()));
    EXPECT_EQ(kept->text(), German);
}
