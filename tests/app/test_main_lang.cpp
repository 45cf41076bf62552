// Edit shortcuts withdrawn while text is typed, and a language change
// reaching every open window.
#include "test_main_panes_fixture.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

// Checks that the editing keys leave the window's commands while text is typed and come back
// afterwards, and that a language change reaches the whole process. The shortcut tests report
// focus through FramePropertyChanged or open the real rename editor, press keys, and count the
// commands run in Runs. The language tests write a small German.lng, switch the language through
// the manager or the menu handler, and compare labels, global texts and the ini. The language is
// process-wide, so it has to be set back after each of those tests.
const char *const kEditCommands[] = {
    "ActExitTL",
    "ActGoUpDir",
    "ActGoUpDirL",
    "ActGoUpDirR",
    "ActCutItems",
    "ActCopyItems",
    "ActPasteItems",
    "ActRecycle",
    "ActCalcOneDirSize",
    "actFilterSelection",
    "actFilterDeselection",
    "ActOpenInOppositePaneL",
    "ActOpenInOppositePaneR",
    "ActRename",
    "ActEscape",
    "ActSelAllItems",
};

// Tests of this fixture build their window with MakeWindowWithEditCommands, so that each name in
// kEditCommands has an action to look up.
class MainEditShortcutsTest : public MainPanesTest
{
protected:
    // The order matters: the actions must exist and belong to the window before the keys are given
    // out, and the window is shown last, ready for focus and key events.
    void MakeWindowWithEditCommands()
    {
        MakeWindow();
        for (const char *name : kEditCommands)
            EnsureAct(name, false);
        // A QAction's shortcut fires only through a widget the action was added to, so actions not
        // yet on the window are added to it.
        for (QAction *a : Win->AMGeneralActions->findChildren<QAction *>())
            if (!a->associatedObjects().contains(Win.get()))
                Win->addAction(a);
        Win->EnableEditShortcuts();
        ShowWindow();
    }
    // Sums the runs of all commands, so zero means that no command ran, whatever its name. Entries
    // that a lookup such as Runs["ActRename"] creates count as zero and do not disturb the sum.
    int CommandRuns() const
    {
        int n = 0;
        for (const auto &r : Runs)
            n += r.second;
        return n;
    }
};

TEST_F(MainEditShortcutsTest, DisablingRemovesTheKeysOfAllCommandsAndEnablingGivesThemBack)
{
    MakeWindowWithEditCommands();
    TfrmMainGui &w = *Win;
    // Holds 11 of the 16 edit commands: the withdrawal is checked for all of them, the exact key
    // given back only for these. KeypadModifier keeps the keypad's plus and minus apart from the
    // keys of the main block.
    const std::map<std::string, QKeySequence> keys = {
        {"ActExitTL", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {"ActGoUpDirR", QKeySequence(Qt::Key_Backspace)},
        {"ActRecycle", QKeySequence(Qt::Key_Delete)},
        {"ActCalcOneDirSize", QKeySequence(Qt::Key_Space)},
        {"actFilterSelection", QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
        {"actFilterDeselection", QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
        {"ActOpenInOppositePaneL", QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {"ActOpenInOppositePaneR", QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {"ActRename", QKeySequence(Qt::Key_F2)},
        {"ActEscape", QKeySequence(Qt::Key_Escape)},
        {"ActSelAllItems", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    // A pane's text field takes the keyboard, then gives it back.
    w.FramePropertyChanged(w.Frame21, pcFrame2Focused, false);
    EXPECT_FALSE(w.EditShortcutsEnabled());
    for (const char *name : kEditCommands)
        EXPECT_TRUE(w.Act(QLatin1String(name))->shortcut().isEmpty()) << name;
    // The actions' own shortcuts are empty by now, so the window has to know each key from
    // elsewhere to give it back.
    w.FramePropertyChanged(w.Frame21, pcFrame2Focused, true);
    for (const auto &k : keys)
        EXPECT_EQ(w.Act(QLatin1String(k.first.c_str()))->shortcut(), k.second) << k.first;
    // A confirmation dialog of a file operation works the other way round.
    w.FramePropertyChanged(w.Frame22, pcFileOperation, true);
    EXPECT_TRUE(w.Act(QStringLiteral("ActRename"))->shortcut().isEmpty());
    w.FramePropertyChanged(w.Frame22, pcFileOperation, false);
    EXPECT_EQ(w.Act(QStringLiteral("ActRename"))->shortcut(), QKeySequence(Qt::Key_F2));
}

TEST_F(MainEditShortcutsTest, WhileATextFieldHasTheFocusTheEditingKeysEditItsText)
{
    MakeWindowWithEditCommands();
    TfrmMainGui &w = *Win;
    auto *field = new QLineEdit(QStringLiteral("abcdef"), w.centralWidget());
    field->setObjectName(QStringLiteral("edFilter"));
    field->show();
    field->setFocus();
    ASSERT_TRUE(WaitFor([&] { return field->hasFocus(); }));

    // The keys work as commands while nobody types: F2 is one of them.
    QTest::keyClick(field, Qt::Key_F2);
    // Proves that the shortcut does reach a command from this field, so the zero runs counted
    // later come from the withdrawal and not from a dead key.
    ASSERT_EQ(Runs["ActRename"], 1);
    Runs.clear();

    w.FramePropertyChanged(w.Frame21, pcFrame2Focused, false);
    // Traced from "abc|def": Backspace leaves "ab|def", Delete "ab|ef", Space "ab |ef" and the
    // keypad plus "ab +|ef". F2, Esc and Ctrl+Left leave the text alone.
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_F2);
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "ab +ef");
    EXPECT_EQ(CommandRuns(), 0);

    // Given back: Backspace goes up once, not three times nor zero times
    // (one key on the active pane's command and both side commands).
    w.FramePropertyChanged(w.Frame21, pcFrame2Focused, true);
    // A focused line edit claims Backspace for its own editing, so a button takes the focus to let
    // the key reach the shortcuts.
    auto *button = new QPushButton(QStringLiteral("x"), w.centralWidget());
    button->show();
    button->setFocus();
    ASSERT_TRUE(WaitFor([&] { return button->hasFocus(); }));
    QTest::keyClick(button, Qt::Key_Backspace);
    // Qt triggers none of several enabled actions that share a key, as it is ambiguous, which
    // would give zero here. The total of one shows that no side command ran as well.
    EXPECT_EQ(Runs["ActGoUpDir"], 1);
    EXPECT_EQ(CommandRuns(), 1);
}

TEST_F(MainEditShortcutsTest, TheRenameEditorKeepsItsKeysAndGivesThemBackWhenItCloses)
{
    MakeFile(QStringLiteral("alpha.txt"));
    MakeWindowWithEditCommands();
    TfrmMainGui &w = *Win;
    TFrame2 *left = w.Frame21;
    left->ChangePath(W);
    ListOf(left)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return ListOf(left)->hasFocus(); }));
    // RenameFocused works on the focused item, so alpha.txt is picked first.
    left->ListLayer()->SetFocusedItemIndex(IndexOf(left, QStringLiteral("alpha.txt")));

    left->RenameFocused();
    auto *editor = left->findChild<QLineEdit *>(QStringLiteral("edLabelEdit"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
    // No FramePropertyChanged is sent by hand here: opening the editor must withdraw the keys by
    // itself.
    EXPECT_FALSE(w.EditShortcutsEnabled());
    editor->setText(QStringLiteral("alpha.txt"));
    // Traced from "alpha|.txt": Backspace leaves "alph|.txt", Delete "alph|txt" and Space "alph
    // |txt".
    editor->setCursorPosition(5);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Space);
    EXPECT_EQ(editor->text(), "alph txt");
    // F2 is the editor's own (it moves the selection), not "Rename".
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_EQ(editor->text(), "alph txt");
    EXPECT_EQ(CommandRuns(), 0);
    // Esc ends the editing in the editor, not as the window's command.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(CommandRuns(), 0);
    EXPECT_FALSE(left->ListLayer()->IsEditing());
    EXPECT_TRUE(w.EditShortcutsEnabled());
    // The editor held "alph txt" when Esc was pressed; the old name still in the list shows that
    // the edit was dropped.
    EXPECT_GE(IndexOf(left, QStringLiteral("alpha.txt")), 0);
}

class MainLanguageTest : public MainPanesTest
{
protected:
    // The language manager is one per process, so German left behind would change the texts later
    // tests see. English is set first, then LoadFileFolderFctsTexts runs, and the base class tears
    // down last.
    void TearDown() override
    {
        TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, LangFolder);
        LoadFileFolderFctsTexts();
        MainPanesTest::TearDown();
    }
    QString LangFolder;
};

TEST_F(MainLanguageTest, ALanguageChangeReachesEveryOpenWindow)
{
    LangFolder = Root + QStringLiteral("/Lang");
    ASSERT_TRUE(QDir().mkpath(LangFolder));
    // LanguageID is the number later passed to SetLanguage, and [Texts] holds just the entries
    // this test looks at.
    ASSERT_TRUE(WriteFile(LangFolder + QStringLiteral("/German.lng"),
                          "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                          "TLUnitKB=KiB-de\nTLOpsTrdCopy=Kopieren\nTLListCurPath=Aktueller Pfad\n"));
    MakeWindow();
    TfrmMainGui &w = *Win;
    // The menu bar's "Tools" as the language layer has translated it, and one
    // of the other "Tools" entries.
    QMenu *assistant = w.findChild<QMenu *>(QStringLiteral("TLAssistant1"));
    if (!assistant) {
        assistant = new QMenu(&w);
        assistant->setObjectName(QStringLiteral("TLAssistant1"));
    }
    QAction *tools = w.findChild<QAction *>(QStringLiteral("TLTools"));
    if (!tools) {
        tools = new QAction(QStringLiteral("Tools"), &w);
        tools->setObjectName(QStringLiteral("TLTools"));
    }
    // German.lng has no entry with this word, so "Werkzeuge" on TLTools further down must have
    // been copied from this menu title.
    assistant->setTitle(QStringLiteral("Werkzeuge"));

    // Another window of the process, with its own controller.
    QWidget other;
    auto *label = new QLabel(&other);
    auto *controller = new TTLLanguageController(&other);
    controller->AddProperty(label, "text", QStringLiteral("TLListCurPath"));
    other.show();
    // The label was created without text, so the controller has already filled it in before any
    // language change.
    ASSERT_EQ(label->text(), "Current path");

    TTLLanguageManager::Instance().SetLanguage(1031, LangFolder);
    EXPECT_EQ(TLCurrentLanguageID(), 1031);
    EXPECT_EQ(label->text(), "Aktueller Pfad");
    // The main window's own work: process-wide texts, tools captions, title,
    // and the language kept in the ini at once.
    EXPECT_EQ(TLUnitKB, "KiB-de");
    EXPECT_EQ(TLOpsTrdCopy, "Kopieren");
    EXPECT_EQ(tools->text(), "Werkzeuge");
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Trovelander x64 "))) << w.windowTitle().toStdString();
    // Opens the ini anew on each call, so it sees what was really stored and not a value held by
    // the window; 0 stands for a missing entry.
    const auto storedLanguage = [] {
        return TMemIniFile(TrovelanderSetting::TLIniFilePath)
            .ReadInteger(QStringLiteral("General"), QStringLiteral("LanguageID"), 0);
    };
    EXPECT_EQ(storedLanguage(), 1031);
    // The panes' size texts follow the units.
    EXPECT_TRUE(GetFormattedSize(2048, sfKilo).contains(QStringLiteral("KiB-de")));

    // The folder holds only German.lng, so going back to English must work without a language file
    // there.
    TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, LangFolder);
    EXPECT_EQ(TLUnitKB, "KB");
    EXPECT_EQ(label->text(), "Current path");
    EXPECT_EQ(storedLanguage(), TLEnglishLanguageID);
}

TEST_F(MainLanguageTest, TheLanguagesMenuChangesTheLanguageOfEveryWindow)
{
    const QString savedExe = TrovelanderSetting::TLExePath;
    // TLExePath is process-wide, and a failed ASSERT leaves the test early; the destructor puts
    // the old path back in either case.
    struct TRestore
    {
        QString S;
        ~TRestore() { TrovelanderSetting::TLExePath = S; }
    } restore{savedExe};
    // LanguageItemClick is given no folder, so the Lang folder has to be found from this path; it
    // is set before the window is made.
    TrovelanderSetting::TLExePath = Root + QStringLiteral("/");
    LangFolder = Root + QStringLiteral("/Lang");
    ASSERT_TRUE(QDir().mkpath(LangFolder));
    ASSERT_TRUE(WriteFile(LangFolder + QStringLiteral("/German.lng"),
                          "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                          "TLListCurPath=Aktueller Pfad\n"));
    MakeWindow();
    QWidget other;
    auto *label = new QLabel(&other);
    auto *controller = new TTLLanguageController(&other);
    controller->AddProperty(label, "text", QStringLiteral("TLListCurPath"));

    QAction german(QStringLiteral("German"));
    // The id travels in the action's data and matches LanguageID in German.lng; the caption is
    // just text.
    german.setData(1031);
    Win->LanguageItemClick(&german);
    EXPECT_EQ(TLCurrentLanguageID(), 1031);
    EXPECT_EQ(label->text(), "Aktueller Pfad") << "another window hears the menu's change";
    EXPECT_EQ(TMemIniFile(TrovelanderSetting::TLIniFilePath)
                  .ReadInteger(QStringLiteral("General"), QStringLiteral("LanguageID"), 0),
              1031)
        << "the main window's own controller ran its change handler";
}

} // namespace
