// The launcher bar of the real main window: its items read from
// "TLFavorites.ini" at start-up and saved with the settings, its commands
// (show or hide, big icons), tooltips after a language change, the model's
// requests to the active pane, and items dropped on the bar.
#include "test_main_view_fixture.h"

#include "fileops/frmFileOp.h"
#include "foundation/libShellExecute.h"
#include "launcher/uAppBar.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"

#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>

#include <sys/stat.h>

using namespace mainview;

namespace {

// Runs the launcher bar inside the real window. Each test first writes the bar's ini file with
// WriteBar, then opens the window, which reads it, and acts through the bar's actions, its manager
// or synthetic drop events. Results are read back from the bar's shape, the saved ini file, the
// panes, or files left by small shell scripts that stand in for launched programs. Those scripts
// run as processes of their own, so their output has to be waited for. The settings changed here
// are static, so SetUp keeps the old values and TearDown puts them back.
class MainAppBarTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        // The base runs first because the paths below are built on Root and on the settings
        // folder.
        MainViewTest::SetUp();
        SavedAppData = TrovelanderSetting::TLAppDataPath;
        TrovelanderSetting::TLAppDataPath = Root + QStringLiteral("/appdata/");
        SavedBig = TrovelanderSetting::DisplayAppBarWithBigIcons;
        Ini = TrovelanderSetting::TLIniFolderPath + QStringLiteral("TLFavorites.ini");
        Out = Root + QStringLiteral("/out");
        // Error texts are collected instead, so a test can check that there were none. The hook
        // holds this fixture's pointer and must not outlive it.
        SetShowErrMessageHook([this](QWidget *, const QString &, const QString &text) { Errors << text; });
    }
    void TearDown() override
    {
        // Removed before the fixture goes, since the hook writes to its Errors member.
        SetShowErrMessageHook({});
        MainViewTest::TearDown();
        TrovelanderSetting::TLAppDataPath = SavedAppData;
        TrovelanderSetting::DisplayAppBarWithBigIcons = SavedBig;
    }
    static QString PidlText(const QString &path)
    {
        PItemIDList p = GetPIDLFromPath(path);
        // EXPECT and not ASSERT: a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_NE(p, nullptr) << path.toStdString();
        const QString text = QString::fromLatin1(PIDLToString(p));
        // The text is already a copy of its own, so the list can be freed before the return.
        ILFree(p);
        return text;
    }
    // A launcher section with one entry per path ("#" for a separator) and
    // the fields given per index.
    void WriteBar(const QStringList &paths, const QByteArray &extra = {})
    {
        QByteArray text = "[Favorites]\nVisible=1\n[AppBar]\n";
        for (int i = 0; i < paths.size(); ++i) {
            // The entry's index is part of the key: {folder, "#", doc} gives PIDL0-1 and Path0,
            // then PIDL1-1=# without a path, then PIDL2-1 and Path2.
            text += QStringLiteral("PIDL%1-1=%2\n")
                        .arg(i)
                        .arg(paths[i] == QLatin1String("#") ? QStringLiteral("#") : PidlText(paths[i]))
                        .toUtf8();
            if (paths[i] != QLatin1String("#"))
                text += QStringLiteral("Path%1=%2\n").arg(i).arg(paths[i]).toUtf8();
        }
        // The text follows directly on the [AppBar] keys, so its lines belong to that section
        // until it opens another one, as "[Other]" does.
        text += extra;
        ASSERT_TRUE(testsupport::WriteFile(Ini, text));
    }
    // A program that writes its arguments (NUL after each) to <Out>.<name>
    // and appends a line to <Out>.<name>.runs per start.
    QString Recorder(const QString &name)
    {
        const QString path = W + QLatin1Char('/') + name;
        const QByteArray out = (Out + QLatin1Char('.') + name).toUtf8();
        // The arguments go to a ".tmp" file that is renamed when complete, so whoever sees the
        // final file never reads half of it. The run line is written before that, so it is there
        // as soon as the arguments are.
        EXPECT_TRUE(testsupport::WriteFile(path, "#!/bin/sh\necho run >> '" + out +
                                                     ".runs'\n"
                                                     "printf '%s\\0' \"$@\" > '" +
                                                     out +
                                                     ".tmp'\n"
                                                     "mv '" +
                                                     out + ".tmp' '" + out + "'\n"));
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }
    QStringList Recorded(const QString &name)
    {
        const QString out = Out + QLatin1Char('.') + name;
        // The start is asynchronous, hence the wait of up to 20 seconds. The placeholder makes the
        // caller's comparison fail with a readable text.
        if (!WaitFor([&] { return QFile::exists(out); }, 20000))
            return {QStringLiteral("<not started>")};
        QStringList args = QString::fromUtf8(testsupport::ReadFile(out)).split(QChar(0));
        // Every argument ends with a NUL, so the split leaves an empty piece at the end: "/p",
        // NUL, "a", NUL splits into "/p", "a" and "".
        args.removeLast();
        return args;
    }
    int Runs(const QString &name) const
    {
        // Does not wait for anything; call it after Recorded, when the start's line is sure to be
        // written.
        return int(testsupport::ReadFile(Out + QLatin1Char('.') + name + QStringLiteral(".runs")).count('\n'));
    }
    static QString Shape(TAppBar *bar)
    {
        QString s;
        // An entry without a FullPidl counts as a separator and shows as "|", so folder, separator
        // and document read "Projects | notes.txt".
        for (int i = 0; i < bar->Count(); ++i)
            s += bar->Items(i)->FullPidl ? QFileInfo(bar->Items(i)->Path).fileName() + u' ' : QStringLiteral("| ");
        return s.trimmed();
    }
    // Items dropped at a point of the launcher bar.
    static void Drop(TfrmMainGui &w, const QStringList &paths, const QPoint &at,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Can live on the stack, although the events only hold a pointer to it: sendEvent returns
        // after the event has been handled.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        // The bar gets the enter event before the drop, as in a real drag, with the same place,
        // actions and modifiers. The point is in the bar's own coordinates.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(w.tbAppBar, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                        modifiers);
        QCoreApplication::sendEvent(w.tbAppBar, &drop);
    }
    // The place of an entry's button, once the bar has laid out its buttons anew.
    static QRect ButtonRect(TfrmMainGui &w, int index)
    {
        // Pending events and the layout are worked off first; otherwise a button just added or
        // moved would still report its old place. Ask again after each change of the bar.
        QCoreApplication::processEvents();
        w.tbAppBar->layout()->activate();
        QWidget *button = w.tbAppBar->widgetForAction(w.AppBarManager->ActionOf(index));
        return button ? button->geometry() : QRect();
    }

    QString SavedAppData;
    bool SavedBig = false;
    QString Ini;
    // Common start of the recorders' files: for "tool" the arguments are in "out.tool" and the
    // starts in "out.tool.runs".
    QString Out;
    QStringList Errors;
};

} // namespace

TEST_F(MainAppBarTest, StartUpReadsTheBarAndTheSettingsSaveKeepsIt)
{
    const QString folder = MakeFolder(QStringLiteral("Projects"), 1);
    const QString doc = W + QStringLiteral("/notes.txt");
    ASSERT_TRUE(testsupport::WriteFile(doc, "x\n"));
    // Hint2 and Parameters0 go to the third and first entry by index. [Other] is foreign to the
    // bar and serves to show that saving leaves it alone.
    WriteBar({folder, "#", doc}, "Hint2=My notes\nParameters0=-a\n[Other]\nKeep=1\n");
    TrovelanderSetting::DisplayAppBarWithBigIcons = false;

    TfrmMainGui &w = Open();
    ASSERT_NE(w.AppBarManager, nullptr);
    EXPECT_EQ(w.AppBarManager->IniPath(), Ini);
    EXPECT_EQ(Shape(w.AppBarManager), QStringLiteral("Projects | notes.txt"));
    ASSERT_EQ(w.tbAppBar->actions().size(), 3);
    EXPECT_TRUE(w.tbAppBar->actions()[1]->isSeparator());
    EXPECT_TRUE(w.tbAppBar->actions()[2]->toolTip().startsWith(QStringLiteral("My notes\n\nPath: ")));

    // Showing and hiding the bar is a working command now.
    QAction *show = w.Act(QStringLiteral("ActShowHideAppBar"));
    ASSERT_NE(show, nullptr);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.AdjustActionEnabled();
    EXPECT_TRUE(show->isEnabled());
    show->trigger();
    // isHidden tells the bar's own state, whatever its parents' visibility.
    EXPECT_TRUE(w.tbAppBar->isHidden());
    show->trigger();
    EXPECT_FALSE(w.tbAppBar->isHidden());

    // Big icons: twice the side, kept in the settings, and the bar saved.
    QAction *big = w.Act(QStringLiteral("ActDisplayAppBarWithBigIcons"));
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(big->isChecked());
    const int small = w.tbAppBar->iconSize().width();
    // Changed in memory only, so finding it in the file further down proves that the icon command
    // saved the bar.
    w.AppBarManager->Items(2)->Parameters = QStringLiteral("--changed");
    big->trigger();
    EXPECT_TRUE(TrovelanderSetting::DisplayAppBarWithBigIcons);
    EXPECT_EQ(w.tbAppBar->iconSize().width(), 2 * small);
    EXPECT_EQ(TMemIniFile(Ini).ReadString(QStringLiteral("AppBar"), QStringLiteral("Parameters2"), {}),
              QStringLiteral("--changed"));

    // The window's save of all its settings saves the bar too; other sections stay.
    w.AppBarManager->Items(0)->Parameters = QStringLiteral("-b");
    w.SaveSettings(TrovelanderSetting::IniSections({TrovelanderSetting::isAllSections}));
    // Read from the file anew, after the save.
    const TMemIniFile ini(Ini);
    EXPECT_EQ(ini.ReadString(QStringLiteral("AppBar"), QStringLiteral("Parameters0"), {}), QStringLiteral("-b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), {}), QStringLiteral("1"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Favorites")));
}

TEST_F(MainAppBarTest, BigIconsFromTheSettingsAtStartUp)
{
    WriteBar({W});
    // Must be in place before Open, as the setting is to come from the file and not from the
    // static variable.
    ASSERT_TRUE(testsupport::WriteFile(TrovelanderSetting::TLIniFilePath, "[General]\nDisplayAppBarWithBigIcons=1\n"));
    TfrmMainGui &w = Open();
    EXPECT_TRUE(w.AppBarManager->LargeIcons());
    EXPECT_TRUE(w.Act(QStringLiteral("ActDisplayAppBarWithBigIcons"))->isChecked());
}

TEST_F(MainAppBarTest, TooltipsFollowALanguageChange)
{
    const QString lang = Root + QStringLiteral("/Lang");
    ASSERT_TRUE(QDir().mkpath(lang));
    ASSERT_TRUE(testsupport::WriteFile(lang + QStringLiteral("/German.lng"),
                                       "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                                       "frmAppBarPath=Pfad:\nfrmAppBarParams=Parameter:\n"));
    WriteBar({W});
    TfrmMainGui &w = Open();
    // The same action is asked again after each language change, so its tooltip has to be renewed
    // in place. The test itself refreshes nothing.
    QAction *item = w.AppBarManager->ActionOf(0);
    EXPECT_TRUE(item->toolTip().contains(QStringLiteral("\nPath: ")));
    TTLLanguageManager::Instance().SetLanguage(1031, lang);
    EXPECT_TRUE(item->toolTip().contains(QStringLiteral("\nPfad: "))) << item->toolTip().toStdString();
    EXPECT_TRUE(item->toolTip().contains(QStringLiteral("\nParameter: ")));
    TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, lang);
    EXPECT_TRUE(item->toolTip().contains(QStringLiteral("\nPath: ")));
}

TEST_F(MainAppBarTest, AFolderEntryBrowsesTheActivePane)
{
    const QString target = MakeFolder(QStringLiteral("Target"), 2);
    const QString start = MakeFolder(QStringLiteral("Start"), 1);
    WriteBar({target});
    TfrmMainGui &w = Open();
    ShowOn(w, start, start);
    w.AppBarManager->ActionOf(0)->trigger();
    EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame21) == target; })) << PanePath(w.Frame21).toStdString();
    // Both panes began in the same folder, so this shows that only one of them moved.
    EXPECT_EQ(PanePath(w.Frame22), start);
}

TEST_F(MainAppBarTest, ADropTargetClickedRunsOnThePaneSelection)
{
    const QString program = Recorder(QStringLiteral("sendto"));
    const QString folder = MakeFolder(QStringLiteral("Sel"), 3);
    // Clickable0=0 makes the first entry a drop target: a click hands it the pane's selection.
    WriteBar({program}, "Clickable0=0\n");
    TfrmMainGui &w = Open();
    ShowOn(w, folder, folder);
    // The folder is listed in the background; the rows can be selected only once they are there.
    ASSERT_TRUE(WaitFor([&] { return IndexOf(w.Frame21, QStringLiteral("f002.txt")) >= 0; }));
    TFrmLVControler *c = w.Frame21->Controler();

    c->DeselectAll();
    // Selection and focus are both taken away, so the click has nothing to work on and answers
    // with a single beep.
    c->SetFocusedItem(-1);
    w.AppBarManager->ActionOf(0)->trigger();
    EXPECT_EQ(Beeps, (std::vector<uint32_t>{MB_OK}));

    c->SetItemSelected(IndexOf(w.Frame21, QStringLiteral("f000.txt")), true);
    // f001.txt stays unselected, so the recorded arguments show that just the selection is passed,
    // not the whole folder.
    c->SetItemSelected(IndexOf(w.Frame21, QStringLiteral("f002.txt")), true);
    w.AppBarManager->ActionOf(0)->trigger();
    EXPECT_EQ(Recorded(QStringLiteral("sendto")),
              (QStringList{folder + QStringLiteral("/f000.txt"), folder + QStringLiteral("/f002.txt")}));
}

TEST_F(MainAppBarTest, DropsOnTheBar)
{
    const QString program = Recorder(QStringLiteral("tool"));
    const QString into = MakeFolder(QStringLiteral("Into"), 0);
    const QString files = MakeFolder(QStringLiteral("Files"), 0);
    // A blank and double quotes in the names show that each path arrives as one unchanged
    // argument.
    const QString a = files + QStringLiteral("/one file.txt"), b = files + QStringLiteral("/two\"quoted\".txt");
    for (const QString &f : {a, b})
        ASSERT_TRUE(testsupport::WriteFile(f, "x\n"));
    const QString p1 = W + QStringLiteral("/p1.txt"), p2 = W + QStringLiteral("/p2.txt"),
                  p3 = W + QStringLiteral("/p3.txt");
    for (const QString &f : {p1, p2, p3})
        ASSERT_TRUE(testsupport::WriteFile(f, "x\n"));
    WriteBar({program, into}, "Parameters0=/p\n");
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    TAppBar *bar = w.AppBarManager;

    // Two files on a program entry: one start with both, after its parameter.
    const QPoint onProgram = ButtonRect(w, 0).center();
    // Neither an index nor -1, the answer for no entry, so the check below proves that the call
    // sets it.
    int hovered = -2;
    EXPECT_EQ(w.GetAppBarDropEffect(onProgram, Qt::NoModifier, hovered), DROPEFFECT_COPY);
    EXPECT_EQ(hovered, 0);
    Drop(w, {a, b}, onProgram);
    EXPECT_EQ(Recorded(QStringLiteral("tool")), (QStringList{"/p", a, b}));
    // One start for both files, not one per file. Recorded has already waited, so the count is
    // ready.
    EXPECT_EQ(Runs(QStringLiteral("tool")), 1);
    EXPECT_EQ(Shape(bar), QStringLiteral("tool Into"));

    // Right of the last button: appended; left of the first: inserted before it.
    const QRect last = ButtonRect(w, 1);
    EXPECT_EQ(w.GetAppBarDropEffect(QPoint(last.right() + 30, last.center().y()), Qt::NoModifier, hovered),
              DROPEFFECT_LINK);
    EXPECT_EQ(hovered, -1);
    Drop(w, {p1}, QPoint(last.right() + 30, last.center().y()));
    EXPECT_EQ(Shape(bar), QStringLiteral("tool Into p1.txt"));
    // Measured again, because the appended entry made the bar lay out its buttons anew.
    const QRect first = ButtonRect(w, 0);
    ASSERT_GT(first.left(), 2) << "the bar's grip is left of its first button";
    Drop(w, {p2}, QPoint(first.left() - 2, first.center().y()));
    EXPECT_EQ(Shape(bar), QStringLiteral("p2.txt tool Into p1.txt"));

    // Several between two buttons: each inserted at the same place, so reversed.
    bar->InsertIntoBar(nullptr, 1);
    // The separator now stands at index 1. p1 is inserted there, then p3 at the same index, which
    // pushes p1 to 2 and the separator to 3.
    const QRect sep = ButtonRect(w, 1);
    Drop(w, {p1, p3}, sep.center());
    EXPECT_EQ(Shape(bar), QStringLiteral("p2.txt p3.txt p1.txt | tool Into p1.txt"));
    // The drop alone has saved the bar; nothing here asks for it.
    EXPECT_EQ(TMemIniFile(Ini).ReadString(QStringLiteral("AppBar"), QStringLiteral("Path1"), {}), p3);

    // On a folder entry with Shift: the files move into its folder, through
    // the operation dialog (answered with OK).
    const int intoIndex = 5;
    // Counted from 0 in the shape above: p2, p3, p1, the separator, tool, Into. This guards the
    // index against a change in the earlier steps.
    ASSERT_EQ(QFileInfo(bar->Items(intoIndex)->Path).fileName(), QStringLiteral("Into"));
    std::vector<TOperationBetweenFrames> operations;
    // Shows the dialog itself, presses OK and returns its result, so the operation goes on without
    // a user.
    TformFileOp::SetShowInterceptorForTests([&](TformFileOp &d, bool) {
        d.show();
        QCoreApplication::processEvents();
        operations.push_back(d.OperationType);
        d.btOK->click();
        return d.result();
    });
    Drop(w, {a}, ButtonRect(w, intoIndex).center(), Qt::ShiftModifier);
    // The file must be at the target and gone from its source; a copy would meet only the first
    // half. The work ends later, hence the wait.
    EXPECT_TRUE(
        WaitFor([&] { return QFile::exists(into + QStringLiteral("/one file.txt")) && !QFile::exists(a); }, 20000));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
}
