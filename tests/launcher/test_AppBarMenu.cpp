// The launcher bar's context menu: which items show on a button, a separator
// and empty space, and what Remove (with its remembered answer), Remove all,
// Add separator, Go to it and Run As do.
#include "AppBarTestSupport.h"

#include "foundation/libShellExecute.h"
#include "launcher/uAppBarLaunch.h"
#include "launcher/uAppBarMenu.h"
#include "platform/ini/TLIniFile.h"

#include <QAction>

using namespace appbartest;
using namespace testsupport;

namespace {

// The bar holds three items at fixed places: 0 a program, 1 a separator, 2 a document. Open
// requests the menu at a point on the toolbar, OnPopupForTests passes it to Shown, and the tests
// trigger its actions directly. Results are read from the model, the ini file and the icon cache.
class AppBarMenuTest : public AppBarFixture
{
protected:
    void SetUp() override
    {
        AppBarFixture::SetUp();
        Bin = Tmp.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(Bin));
        PathEnv = std::make_unique<TScopedEnv>("PATH", QFile::encodeName(Bin) + ":/usr/bin:/bin");
        Ini = Tmp.filePath(QStringLiteral("TLFavorites.ini"));
        Bar = std::make_unique<QToolBar>();
        Model = std::make_unique<TAppBar>(Bar.get());
        Model->SetIniPath(Ini);
        Model->OnPopupForTests = [this](TAppBarPopup *menu) { Shown = menu; };
        Program = Data + QStringLiteral("/prog.sh");
        ASSERT_TRUE(MakeExecutable(Program, "#!/bin/sh\nexit 0\n"));
        Doc = File(QStringLiteral("doc.txt"));
        // The empty path becomes a null list, which the model takes as a separator.
        for (const QString &p : {Program, QString(), Doc}) {
            PItemIDList pidl = p.isEmpty() ? nullptr : GetPIDLFromPath(p);
            Model->AppendAppToBar(pidl, true);
            ILFree(pidl);
        }
        // Open takes its points from the geometry of the actions, which is valid only once the
        // toolbar has a size, is shown and has handled its layout events.
        Bar->resize(400, 40);
        Bar->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The model was built on the raw toolbar pointer, so it has to go first.
        Model.reset();
        Bar.reset();
        AppBarFixture::TearDown();
    }
    // The menu as it opens at item index (-1: right of the last one).
    TAppBarPopup *Open(int index)
    {
        // Cleared so that a menu that fails to open shows up as null and not as the one from the
        // call before.
        Shown = nullptr;
        QPoint at;
        if (index < 0) {
            // Needs at least one action on the bar; 40 pixels past its right edge lies beyond the
            // buttons.
            const QRect last = Bar->actionGeometry(Bar->actions().last());
            at = QPoint(last.right() + 40, last.center().y());
        } else {
            at = Bar->actionGeometry(Model->ActionOf(index)).center();
        }
        Model->TBXBarContextPopup(at);
        EXPECT_NE(Shown, nullptr);
        return Shown;
    }
    static QString Visible(TAppBarPopup *m)
    {
        QStringList names;
        // Object names are preferred to captions, so the comparison does not depend on the
        // wording. The menu's own separators are left out.
        for (QAction *a : m->actions())
            if (a->isVisible() && !a->isSeparator())
                names << (a->objectName().isEmpty() ? a->text() : a->objectName());
        return names.join(u' ');
    }
    QString Shape() const
    {
        QString s;
        for (int i = 0; i < Model->Count(); ++i)
            s += Model->Items(i)->FullPidl ? u'B' : u'|';
        return s;
    }

    QString Bin, Ini, Program, Doc;
    std::unique_ptr<TScopedEnv> PathEnv;
    std::unique_ptr<QToolBar> Bar;
    std::unique_ptr<TAppBar> Model;
    TAppBarPopup *Shown = nullptr;
};

TEST_F(AppBarMenuTest, ItemsShownPerPlace)
{
    const QString all = QStringLiteral("AppBarLaunch AppBarRunAs AppBarAddseparator AppBarAddPrograms "
                                       "AppBarGotoAppDir AppBarDeletebutton AppBarDeleteAllbuttons AppBarProperties");
    // Run As needs both a program and pkexec, so it is missing in the second row for want of
    // pkexec and in the third because the item is a document. The removed text includes its
    // trailing space, which keeps one space between the remaining names.
    struct Case
    {
        int Index;
        bool Pkexec;
        QString Shown;
        QString RemoveCaption;
    } cases[] = {
        {0, true, all, "Remove button"},
        {0, false, QString(all).remove(QStringLiteral("AppBarRunAs ")), "Remove button"},
        {2, true, QString(all).remove(QStringLiteral("AppBarRunAs ")), "Remove button"}, // a document
        {1, true, "AppBarAddPrograms AppBarDeletebutton AppBarDeleteAllbuttons AppBarProperties", "Remove separator"},
        {-1, true, "AppBarAddseparator AppBarAddPrograms AppBarDeleteAllbuttons AppBarProperties", ""},
    };
    for (const Case &c : cases) {
        const QString pkexec = Bin + QStringLiteral("/pkexec");
        if (c.Pkexec)
            ASSERT_TRUE(MakeExecutable(pkexec, "#!/bin/sh\n"));
        else
            QFile::remove(pkexec);
        TAppBarPopup *m = Open(c.Index);
        ASSERT_NE(m, nullptr);
        // Tag carries the index of the item the menu was opened on, -1 for empty space.
        EXPECT_EQ(m->Tag(), c.Index);
        EXPECT_EQ(Visible(m), c.Shown) << c.Index << " pkexec " << c.Pkexec;
        if (!c.RemoveCaption.isEmpty()) {
            EXPECT_EQ(m->AppBarDeletebutton->text(), c.RemoveCaption);
        }
    }
    EXPECT_EQ(Open(2)->AppBarGotoAppDir->statusTip(), Doc);
    EXPECT_TRUE(Open(1)->AppBarGotoAppDir->statusTip().isEmpty());
}

TEST_F(AppBarMenuTest, RemoveAsksOnceRememberedAndDeletesTheCacheFiles)
{
    TMessageApiDouble dlg;
    // The answer has to be set before the action is triggered, because the question is asked
    // during the trigger.
    dlg.Script(mrNo);
    Open(2)->AppBarDeletebutton->trigger();
    EXPECT_EQ(Shape(), QStringLiteral("B|B"));
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].MsgID, QStringLiteral("AppBar_ConfirmRemoveItem"));
    EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("Are you sure you want to remove this item?"));

    // The cache file is named after a hash of the item's record, so the name has to be worked out
    // while the item still exists.
    const QString key = GetMD5_Unicode(*Model->Items(2)) + QStringLiteral(".ico");
    ASSERT_TRUE(QFile::exists(AppBarIconsSmallFolder() + key));
    dlg.Script(mrYes);
    Open(2)->AppBarDeletebutton->trigger();
    EXPECT_EQ(Shape(), QStringLiteral("B|"));
    EXPECT_FALSE(QFile::exists(AppBarIconsSmallFolder() + key));
    EXPECT_FALSE(QFile::exists(AppBarIconsLargeFolder() + key));
    // Saved at once.
    EXPECT_FALSE(TMemIniFile(Ini).ValueExists(QStringLiteral("AppBar"), QStringLiteral("PIDL2-1")));
    // The separator's key is still there, which shows that the document's key is missing because
    // it was removed and not because the file is empty.
    EXPECT_TRUE(TMemIniFile(Ini).ValueExists(QStringLiteral("AppBar"), QStringLiteral("PIDL1-1")));

    // The separator goes too.
    dlg.Script(mrYes);
    Open(1)->AppBarDeletebutton->trigger();
    EXPECT_EQ(Shape(), QStringLiteral("B"));
}

TEST_F(AppBarMenuTest, RemoveAllWarnsThenEmptiesBarAndCache)
{
    TMessageApiDouble dlg;
    dlg.Script(mrNo);
    Open(-1)->AppBarDeleteAllbuttons->trigger();
    EXPECT_EQ(Model->Count(), 3);
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Type, MB_YESNO | MB_ICONWARNING);
    dlg.Script(mrYes);
    // Opened on a button this time: the command still empties the whole bar.
    Open(0)->AppBarDeleteAllbuttons->trigger();
    EXPECT_EQ(Model->Count(), 0);
    EXPECT_TRUE(CacheFiles(AppBarIconsSmallFolder()).isEmpty());
    EXPECT_TRUE(CacheFiles(AppBarIconsLargeFolder()).isEmpty());
    EXPECT_TRUE(Bar->actions().isEmpty());
}

TEST_F(AppBarMenuTest, AddSeparatorBeforeTheButtonOrAtTheEnd)
{
    // The new separator goes before the clicked item, so at index 0 it becomes the first one.
    Open(0)->AppBarAddseparator->trigger();
    EXPECT_EQ(Shape(), QStringLiteral("|B|B"));
    Open(-1)->AppBarAddseparator->trigger();
    EXPECT_EQ(Shape(), QStringLiteral("|B|B|"));
    Open(-1)->AppBarAddseparator->trigger(); // the last one already is
    EXPECT_EQ(Shape(), QStringLiteral("|B|B|"));
    // Items are numbered from 0 in the file, so PIDL4 is the fifth and last of "|B|B|"; "#" is the
    // text of a separator.
    EXPECT_EQ(TMemIniFile(Ini).ReadString(QStringLiteral("AppBar"), QStringLiteral("PIDL4-1"), {}),
              QStringLiteral("#"));
}

TEST_F(AppBarMenuTest, GoToItBrowsesTheParentWithTheItemFocused)
{
    QString folder, focused;
    // The first list is the folder to open, the second the item to focus in it. The second is a
    // full list too, as it resolves to a whole path.
    Model->OnFolderToBrowse = [&](QObject *, PCItemIDList f, PCItemIDList p) {
        folder = GetPathNameFromAbsoluteID(f);
        focused = GetPathNameFromAbsoluteID(p);
    };
    Open(2)->AppBarGotoAppDir->trigger();
    EXPECT_EQ(folder, Data);
    EXPECT_EQ(focused, Doc);
}

TEST_F(AppBarMenuTest, RunAsIsForThisStartOnly)
{
    const QString pkexec = Bin + QStringLiteral("/pkexec");
    const QString out = Tmp.filePath(QStringLiteral("pkexec.out"));
    ASSERT_TRUE(MakeExecutable(pkexec, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.toUtf8() + ".tmp'\nmv '" +
                                           out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n"));
    // No message may appear in this part, so one that does fails the test.
    SetShowErrMessageHook([](QWidget *, const QString &, const QString &text) { ADD_FAILURE() << text.toStdString(); });
    Open(0)->AppBarRunAs->trigger();
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(out); }, 20000));
    EXPECT_EQ(ReadFile(out), Program.toUtf8() + "\n");
    // The command needs the flag only for its own start; left set, it would make each later click
    // ask for other credentials.
    EXPECT_FALSE(Model->Items(0)->RunAs);

    // Also when the start fails.
    QFile::remove(pkexec);
    SetShowErrMessageHook([](QWidget *, const QString &, const QString &) {});
    Model->Items(0)->RunAs = false;
    Open(0)->AppBarRunAs->trigger();
    EXPECT_FALSE(Model->Items(0)->RunAs);
    // This fixture's TearDown does not clear the hook, so the test does it itself.
    SetShowErrMessageHook({});
}

} // namespace
