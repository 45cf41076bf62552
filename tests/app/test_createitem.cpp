// The create-item dialog over a real pane's controller and real folders,
// with a templates folder of its own.
#include "test_main_view_fixture.h"

#include "app/frmCreateItem.h"
#include "foundation/libShellNew.h"
#include "platform/lang/TLLanguage.h"
#include "shellui/TLLinkDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using mainview::MainViewTest;

// Drives the dialog as a user would (choose a row, type a name, press OK), then compares the disk,
// CreatedItem and the recorded message boxes with what was asked. SetUp makes a home with one
// template, points Frame21 at the folder D and hands its controller to the dialog. The tests share
// Choose and PressOK and name a kind by its tag: -3 file, -2 folder, -1 shortcut, 0 and up a
// template row. TearDown destroys the dialog before the window whose controller it was given.
class CreateItemTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // The folder is called Vorlagen and not Templates, so Letter.txt is found only through
        // this entry.
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/home/.config/user-dirs.dirs"),
                                           "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"));
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/home/Vorlagen")));
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/home/Vorlagen/Letter.txt"), "Dear reader,\n"));
        // Comes after the template is written and before the dialog is built, so no list gathered
        // for an earlier test stays in use.
        ResetFileNewListForTests();
        D = MakeFolder(QStringLiteral("d"), 0);
        Other = MakeFolder(QStringLiteral("other"), 0);
        TfrmMainGui &w = Open();
        w.Frame21->ChangePath(D);
        Dialog = std::make_unique<TformCreateItem>();
        Dialog->SetControlerToUse(w.Frame21->Controler());
    }
    void TearDown() override
    {
        Dialog.reset();
        // The script set by the shortcut test captures that test's locals by reference, so it must
        // not outlive the test.
        SetCreateLinkDialogScriptForTests(nullptr);
        ResetFileNewListForTests();
        MainViewTest::TearDown();
    }
    void Choose(int32_t tag)
    {
        // The three fixed rows have negative tags: -3 is row 0, -1 is row 2, and template tag 0 is
        // row 3. setCurrentIndex does not emit activated(), the signal of a user's choice, so the
        // handler is called by hand.
        Dialog->cbItemType->setCurrentIndex(tag + 3);
        Dialog->cbItemTypeClick();
    }
    // Looks for a row ending in the bracketed extension, such as " [.txt]", and skips the three
    // fixed rows. The first match wins; -99 is no tag at all, so a caller must check for it before
    // Choose.
    int TemplateTag(const QString &ext) const
    {
        for (int i = 3; i < Dialog->cbItemType->count(); ++i)
            if (Dialog->cbItemType->itemText(i).endsWith(QStringLiteral(" [") + ext + u']'))
                return i - 3;
        return -99;
    }
    // OK as the user presses it; answers the dialog's result.
    int PressOK()
    {
        // click() runs the handler before it returns, so the result can be read without exec() or
        // an event loop.
        Dialog->btnOK->click();
        return Dialog->result();
    }

    QString D, Other;
    std::unique_ptr<TformCreateItem> Dialog;
};

TEST_F(CreateItemTest, EachKindIsMadeWhereTheNameSays)
{
    // The cases run in order on one dialog and one folder, so each needs a name that no earlier
    // case has made. Created is empty for folders: the caller gets a path back only for files.
    struct
    {
        const char *Case;
        int32_t Tag;
        QString Typed;
        QString Expected; // the item on disk
        bool Folder;
        QString Created; // CreatedItem afterwards
    } const cases[] = {
        {"simple file", -3, "note.txt", D + "/note.txt", false, D + "/note.txt"},
        {"folder (no path comes back)", -2, "Stuff", D + "/Stuff", true, QString()},
        // An absolute path: made in that folder under its last component.
        {"absolute file", -3, Other + "/abs.txt", Other + "/abs.txt", false, Other + "/abs.txt"},
        {"absolute folder", -2, Other + "/AbsDir", Other + "/AbsDir", true, QString()},
        // Nested names below the pane's folder, also where the folder is still missing.
        {"nested folder", -2, "x/y", D + "/x/y", true, QString()},
        {"nested file", -3, "deep/er/n.txt", D + "/deep/er/n.txt", false, D + "/deep/er/n.txt"},
    };
    for (const auto &c : cases) {
        // The row comes before the name, because choosing a row replaces the text with its own
        // proposal.
        Choose(c.Tag);
        Dialog->edItemName->setText(c.Typed);
        EXPECT_EQ(PressOK(), int(QDialog::Accepted)) << c.Case;
        const QFileInfo made(c.Expected);
        EXPECT_TRUE(made.exists()) << c.Case;
        EXPECT_EQ(made.isDir(), c.Folder) << c.Case;
        EXPECT_EQ(Dialog->CreatedItem(), c.Created) << c.Case;
    }
    // Nothing of the absolute cases landed in the pane's folder.
    EXPECT_FALSE(QFileInfo::exists(D + "/abs.txt"));
    EXPECT_FALSE(QFileInfo::exists(D + "/AbsDir"));
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(CreateItemTest, ATemplateRowProposesItsTypeNameAndCopiesTheTemplate)
{
    const int32_t tag = TemplateTag(QStringLiteral(".txt"));
    ASSERT_GE(tag, 0);
    Choose(tag);
    const QString row = Dialog->cbItemType->currentText();
    // The type's description is read from the row, as its wording is not fixed here. A row "X
    // [.txt]" gives "X", the proposed name "New X" and, after OK, the file "New X.txt": the
    // extension is added on creation and not shown in the edit field.
    const QString typeName = row.left(row.indexOf(QStringLiteral(" [.")));
    EXPECT_EQ(Dialog->edItemName->text(), QStringLiteral("New ") + typeName);
    EXPECT_TRUE(Dialog->rgActionAfterCreation->isEnabled());

    EXPECT_EQ(PressOK(), int(QDialog::Accepted));
    const QString made = D + QStringLiteral("/New ") + typeName + QStringLiteral(".txt");
    EXPECT_EQ(Dialog->CreatedItem(), made);
    QFile f(made);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Dear reader,\n"));
}

TEST_F(CreateItemTest, TheTypeDecidesTheNameAndTheAfterCreationChoice)
{
    struct
    {
        int32_t Tag;
        bool NameEnabled;
        QString Name;
        bool AfterCreation;
    } const cases[] = {
        {-3, true, QStringLiteral("New ") + TLText("TLCommSimpleFile"), true},
        {-2, true, QStringLiteral("New ") + TLText("TLCommFolder"), false},
        {-1, false, QString(), false},
    };
    for (const auto &c : cases) {
        // Text left over from before must not survive the choice: file and folder put their
        // proposal in its place, the shortcut empties it.
        Dialog->edItemName->setText(QStringLiteral("typed"));
        Choose(c.Tag);
        EXPECT_EQ(Dialog->ItemToCreateTag(), c.Tag);
        EXPECT_EQ(Dialog->edItemName->isEnabled(), c.NameEnabled) << c.Tag;
        EXPECT_EQ(Dialog->lblEditName->isEnabled(), c.NameEnabled) << c.Tag;
        EXPECT_EQ(Dialog->edItemName->text(), c.Name) << c.Tag;
        EXPECT_EQ(Dialog->rgActionAfterCreation->isEnabled(), c.AfterCreation) << c.Tag;
    }
    // Without a controller nothing is opened afterwards either.
    Dialog->SetControlerToUse(nullptr);
    // The last case left the shortcut row chosen, which disables the group by itself. Choosing the
    // file row again shows that the missing controller alone is enough.
    Choose(-3);
    EXPECT_FALSE(Dialog->rgActionAfterCreation->isEnabled());
    EXPECT_FALSE(Dialog->AllowCreation());
}

TEST_F(CreateItemTest, AShortcutIsMadeThroughTheLinkDialogInThePanesFolder)
{
    const QString target = MakeFolder(QStringLiteral("target"), 1);
    QString askedFolder;
    // Stands in for the link dialog: it receives the destination folder, fills in target and name
    // through the references, and true means OK.
    SetCreateLinkDialogScriptForTests([&](const QString &destFolder, QString &t, QString &name) {
        askedFolder = destFolder;
        t = target;
        name = QStringLiteral("to target");
        return true;
    });
    Choose(-1);
    EXPECT_EQ(PressOK(), int(QDialog::Accepted));
    EXPECT_EQ(askedFolder, D);
    ASSERT_FALSE(Dialog->CreatedItem().isEmpty());
    EXPECT_TRUE(Dialog->CreatedItem().startsWith(D + u'/')) << qPrintable(Dialog->CreatedItem());
    // exists() follows a link to its target, so isSymLink also accepts a link that cannot be
    // followed.
    EXPECT_TRUE(QFileInfo(Dialog->CreatedItem()).exists() || QFileInfo(Dialog->CreatedItem()).isSymLink());
}

TEST_F(CreateItemTest, WithoutAControllerTheErrorIsShownAndTheDialogStillClosesWithOK)
{
    Dialog->SetControlerToUse(nullptr);
    Choose(-3);
    Dialog->edItemName->setText(QStringLiteral("lost.txt"));
    // Accepted does not prove that anything was made: after the error CreatedItem still holds the
    // bare typed name, with no folder in front.
    EXPECT_EQ(PressOK(), int(QDialog::Accepted));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLErrDestPathNotSet"));
    // The mask keeps only the icon bits of the message box type, so the choice of buttons does not
    // matter here.
    EXPECT_EQ(Dlg.Calls()[0].Type & 0xF0u, MB_ICONERROR);
    EXPECT_EQ(Dialog->CreatedItem(), QStringLiteral("lost.txt"));
    EXPECT_FALSE(QFileInfo::exists(D + "/lost.txt"));
}

// At 96 dpi the sizes grow by points / 9 and are cut to whole pixels: 420 * 10 / 9 gives 466, 330
// gives 366 and 75 gives 83. The last case runs on the dialog the second one enlarged and expects
// the base size again, so each call must work from the base and not from the current size.
TEST_F(CreateItemTest, ALargerFontGrowsTheDialogOnlyAt96Dpi)
{
    struct
    {
        int32_t Points, Dpi;
        QSize Client;
        int32_t OKWidth;
    } const cases[] = {
        {9, 96, {420, 330}, 75},
        {10, 96, {466, 366}, 83},
        {10, 120, {420, 330}, 75},
    };
    for (const auto &c : cases) {
        Dialog->ApplyFontScale(c.Points, c.Dpi);
        EXPECT_EQ(Dialog->size(), c.Client) << c.Points << "pt at " << c.Dpi;
        EXPECT_EQ(Dialog->btnOK->minimumWidth(), c.OKWidth) << c.Points << "pt at " << c.Dpi;
    }
}

} // namespace
