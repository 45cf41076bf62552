// The wiring main() runs before any window, run here as main() runs it: a
// failed start shows its reason, tooltips show in our hint window, skin files
// reach the skin manager and the "New" entries carry the icons of their types.
#include <gtest/gtest.h>

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "app/TLProgramServices.h"
#include "foundation/libShellExecute.h"
#include "foundation/libShellNew.h"
#include "platform/shellns/TLIconRegistry.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLHintWindow.h"
#include "ui/TLSkins.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using testsupport::TMessageApiCall;
using testsupport::TMessageApiDouble;

// Runs the real start-up wiring against a temporary home and checks each hook from its far end.
// SetUp creates the folder, points the XDG home into it and then calls InstallProgramServices;
// each test triggers an ordinary action, such as a failed start or a tooltip event, and looks at
// what came out of the layer plugged in behind it. The hooks are process-wide, so TearDown takes
// them out again after every test.
class ProgramServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here ends SetUp and skips the test body, but GoogleTest still runs TearDown,
        // which therefore has to cope with hooks that were never installed.
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        FHome = std::make_unique<testsupport::TScopedXdgHome>(Root);
        InstallProgramServices();
    }
    void TearDown() override
    {
        // What the wiring put in place goes again: other tests of this program
        // expect the layers unplugged.
        SetShowErrMessageHook({});
        UninstallTLHintWindow();
        SetShellNewIconProvider({});
        TrovelanderSetting::SetCustomSkinRegistrar({});
        ResetFileNewListForTests();
    }

    QTemporaryDir FTmp;
    QString Root;
    // Declared after FTmp and so destroyed before it: the environment is released while the folder
    // it points to still exists.
    std::unique_ptr<testsupport::TScopedXdgHome> FHome;
};

TEST_F(ProgramServices, AFailedStartShowsItsReasonInAnErrorBox)
{
    TMessageApiDouble dlg;
    struct TCase
    {
        QString Path;
        int Code;
        const char *Text;
    };
    // Root exists, so the first path lacks only its file and gives 2; in the second the parent
    // folder is missing too, which gives 3.
    const TCase cases[] = {
        {Root + QStringLiteral("/missing.txt"), 2, "File not found"},
        {Root + QStringLiteral("/no-such-folder/missing.txt"), 3, "Path not found"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        // One double serves all rows, so its record is emptied first; otherwise the second row
        // would count two calls and fail the check for exactly one.
        dlg.ClearCalls();
        EXPECT_EQ(ExecuteFile(nullptr, c.Path, QString(), SW_SHOWNORMAL), c.Code);
        const QList<TMessageApiCall> calls = dlg.Calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].Routine, QStringLiteral("MessageBoxWithTitle"));
        EXPECT_EQ(calls[0].Title, QStringLiteral("Error"));
        EXPECT_EQ(calls[0].Text, QLatin1String(c.Text));
        EXPECT_EQ(calls[0].Buttons, CommonButtons({tcbOk}));
        EXPECT_EQ(calls[0].Icon, tiError);
    }
    dlg.ClearCalls();
    ShellExecuteResult(nullptr, SE_START_OK);
    EXPECT_TRUE(dlg.Calls().isEmpty()) << "a start that worked says nothing";
}

TEST_F(ProgramServices, TooltipsShowInTheHintWindow)
{
    ASSERT_NE(ApplicationHintWindow(), nullptr);
    QWidget w;
    w.setToolTip(QStringLiteral("What this does"));
    w.resize(100, 40);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Sending the event directly makes the tooltip appear without a resting mouse pointer or the
    // hover delay, so visibility can be checked right after it.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&w, &help);
    EXPECT_TRUE(ApplicationHintWindow()->isVisible());
}

TEST_F(ProgramServices, SkinFilesOfTheSkinFoldersReachTheSkinManager)
{
    // These paths are static and outlive the test, so they are kept here and put back before the
    // final check.
    const QString savedExe = TrovelanderSetting::TLExePath;
    const QString savedData = TrovelanderSetting::TLAppDataPath;
    TrovelanderSetting::TLExePath = Root + QStringLiteral("/program/");
    TrovelanderSetting::TLAppDataPath = TrovelanderSetting::TLExePath;
    const QString skin = TrovelanderSetting::TLExePath + QStringLiteral("Skins/Night.skn");
    ASSERT_TRUE(QDir().mkpath(TrovelanderSetting::TLExePath + QStringLiteral("Skins")));
    ASSERT_TRUE(testsupport::WriteFile(skin, "[Skin]\n"));
    TrovelanderSetting::LoadCustomSkins();
    TrovelanderSetting::TLExePath = savedExe;
    TrovelanderSetting::TLAppDataPath = savedData;
    EXPECT_TRUE(SkinManager().SkinFiles().contains(skin));
}

TEST_F(ProgramServices, NewEntriesCarryTheIconOfTheirType)
{
    // One template, so the list has an entry of its own beside the fixed kinds.
    const QString templates = Root + QStringLiteral("/Templates");
    ASSERT_TRUE(QDir().mkpath(templates));
    ASSERT_TRUE(testsupport::WriteFile(templates + QStringLiteral("/Note.txt"), "note\n"));
    // The desktop's user-dirs file names the templates folder, so the list is built from this
    // test's one template.
    ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/home/.config/user-dirs.dirs"),
                                       "XDG_TEMPLATES_DIR=\"" + templates.toUtf8() + "\"\n"));
    // Dropped after the template and its setting exist, so that the next use builds the list with
    // them in it.
    ResetFileNewListForTests();

    QMenu menu;
    PopulateMenuItem(&menu, {});
    int entries = 0;
    for (QAction *a : menu.actions()) {
        if (a->isSeparator())
            continue;
        ++entries;
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
    EXPECT_GE(entries, 4);

    QComboBox combo;
    PopulateCombobox(&combo);
    // Separators were left out of the count, so the combo box must hold just the real entries, one
    // row for each in the menu.
    ASSERT_EQ(combo.count(), entries);
    for (int i = 0; i < combo.count(); ++i)
        EXPECT_FALSE(combo.itemIcon(i).isNull()) << combo.itemText(i).toStdString();

    // The fixed kinds show what they make: a folder, a link.
    const TTLIconRegistry &icons = TTLIconRegistry::Instance();
    EXPECT_EQ(icons.Spec(ShellNewIconIndex(ShellNewTagFolder)).ThemeName, QStringLiteral("inode-directory"));
    EXPECT_EQ(icons.Spec(ReturnLNKIcons()).ThemeName, QStringLiteral("inode-symlink"));
    EXPECT_EQ(ShellNewIconIndex(ShellNewTagShortcut), ReturnLNKIcons());
    // A separator has no icon, and -1 is the index that says so.
    EXPECT_EQ(ShellNewIconIndex(ShellNewTagSeparator), -1);
}

} // namespace
