// Starting launcher items: the argument list a program gets (parameters split
// once, each dropped name an argument of its own, no shell), folders browsed
// or handed back for a drop, shortcuts to folders, elevation through pkexec,
// and drop targets clicked with and without a selection in the pane.
#include "AppBarTestSupport.h"

#include "foundation/libShellExecute.h"
#include "launcher/uAppBarLaunch.h"

using namespace appbartest;
using namespace testsupport;

namespace {

// Each test gets its own program folder at the front of PATH, script programs that record how they
// were started, and a model with no toolbar. A test adds items with Add, starts them through
// ExecuteApp or ExecuteAppWithParams, and reads the script's record with Recorded. Error texts and
// beeps are collected in Errors and Beeps, so a failed start can be checked like a good one.
class AppBarLaunchTest : public AppBarFixture
{
protected:
    void SetUp() override
    {
        AppBarFixture::SetUp();
        Bin = Tmp.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(Bin));
        // Bin comes first so that a script there wins over a system program of the same name. The
        // system folders stay because the recorder scripts call mv. Held in a member, the setting
        // outlives SetUp.
        Path = std::make_unique<TScopedEnv>("PATH", QFile::encodeName(Bin) + ":/usr/bin:/bin");
        Out = Tmp.filePath(QStringLiteral("out"));
        SetShowErrMessageHook([this](QWidget *, const QString &, const QString &text) { Errors << text; });
        Model.OnBeep = [this] { ++Beeps; };
    }
    void TearDown() override
    {
        // The hook's lambda holds a pointer to this fixture, so it has to go before the fixture
        // does.
        SetShowErrMessageHook({});
        AppBarFixture::TearDown();
    }
    // A program that writes its arguments (NUL after each) and its working
    // folder to <Out>.<name>, the file appearing whole.
    QString Recorder(const QString &name, const QString &folder = QString())
    {
        const QString path = (folder.isEmpty() ? Data : folder) + QLatin1Char('/') + name;
        // Only the file name goes into the record's name, so Recorded finds it from a bare name or
        // a full path: "pkexec" and <Bin>/pkexec both lead to <Out>.pkexec. Two recorders of one
        // name in different folders would share a record.
        const QString out = Out + QLatin1Char('.') + QFileInfo(name).fileName();
        // NUL is the one character an argument cannot contain, so names with spaces, quotes or
        // line breaks can be told apart. The text goes to a .tmp file that mv then renames within
        // the same folder, so a waiting test cannot read half a record. Without arguments printf
        // still runs its format once, and the record begins with an empty string.
        EXPECT_TRUE(MakeExecutable(path, "#!/bin/sh\n"
                                         "{ printf '%s\\0' \"$@\"; printf 'cwd=%s\\0' \"$PWD\"; } > '" +
                                             out.toUtf8() +
                                             ".tmp'\n"
                                             "mv '" +
                                             out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n"));
        return path;
    }
    // The arguments a recorder got (its working folder last, as "cwd=...").
    QStringList Recorded(const QString &name)
    {
        const QString out = Out + QLatin1Char('.') + QFileInfo(name).fileName();
        // The program runs as a process of its own, so its record turns up some time after the
        // start. On a timeout the marker is returned; it equals no real record, since those end in
        // "cwd=...", and the comparison fails with a readable text.
        if (!WaitFor([&] { return QFile::exists(out); }, 20000))
            return {QStringLiteral("<not started>")};
        QStringList args = QString::fromUtf8(ReadFile(out)).split(QChar(0));
        // Splitting "a<NUL>cwd=/x<NUL>" gives "a", "cwd=/x" and an empty piece.
        args.removeLast(); // after the last NUL
        return args;
    }
    int Add(const QString &path)
    {
        PItemIDList p = GetPIDLFromPath(path);
        EXPECT_NE(p, nullptr) << path.toStdString();
        Model.AppendAppToBar(p, false);
        // The list is freed here, while the item's own FullPidl is still used by the tests later
        // on.
        ILFree(p);
        return Model.Count() - 1;
    }
    TIDListArray Lists(const QStringList &paths)
    {
        // The caller owns these lists and has to release them with ILFreeArray after the drop.
        TIDListArray lists;
        for (const QString &p : paths)
            lists.push_back(GetPIDLFromPath(p));
        return lists;
    }

    QString Bin;
    QString Out;
    std::unique_ptr<TScopedEnv> Path;
    QStringList Errors;
    int Beeps = 0;
    // Declared last and therefore destroyed first, while the Beeps counter its callback changes
    // still exists.
    TAppBar Model{nullptr};
};

TEST(AppBarArguments, ParametersSplitOnceDroppedNamesWhole)
{
    // A space, both kinds of quote, a line break and a dollar sign: each would be altered if the
    // names went through the splitter or a shell.
    const QStringList names = {QStringLiteral("/tmp/a b"), QStringLiteral("/tmp/it's \"q\""),
                               QStringLiteral("/tmp/line\nbreak $HOME")};
    // Only double quotes group words: "a b" becomes one argument without its quotes, whereas 'c d'
    // falls apart at the space and keeps its apostrophes. "$HOME;" and "rm" stay plain text
    // because nothing expands or runs them. Blank parameters add no argument at all, not an empty
    // one.
    struct Case
    {
        QString Parameters;
        QStringList Args;
    } cases[] = {
        {"/p", {"/p"}},
        {"", {}},
        {"   ", {}},
        {"-o \"a b\" 'c d' $HOME; rm -rf x", {"-o", "a b", "'c", "d'", "$HOME;", "rm", "-rf", "x"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppBarArguments(c.Parameters, names), c.Args + names) << c.Parameters.toStdString();
}

TEST_F(AppBarLaunchTest, DropOnProgramGivesEachNameItsOwnArgument)
{
    const QString program = Recorder(QStringLiteral("tool"));
    const QString a = File(QStringLiteral("two words.txt"));
    const QString b = File(QStringLiteral("it's \"quoted\"\nand $HOME.txt"));
    const QString start = Folder(QStringLiteral("start here"));
    const int i = Add(program);
    Model.Items(i)->Parameters = QStringLiteral("/p");
    Model.Items(i)->StartDir = start;
    TIDListArray dropped = Lists({a, b});
    // A null answer means that the model dealt with the drop itself; a folder item answers with
    // its list instead.
    EXPECT_EQ(Model.ExecuteAppWithParams(i, dropped, 1, {}), nullptr);
    ILFreeArray(dropped);
    EXPECT_EQ(Recorded(program), (QStringList{"/p", a, b, "cwd=" + start}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
}

TEST_F(AppBarLaunchTest, DropOnProgramWithoutParametersUsesItsDropHandler)
{
    const QString program = Recorder(QStringLiteral("tool"));
    const QString a = File(QStringLiteral("a b.txt")), b = File(QStringLiteral("c.txt"));
    const int i = Add(program);
    TIDListArray dropped = Lists({a, b});
    Model.ExecuteAppWithParams(i, dropped, 1, {});
    ILFreeArray(dropped);
    // No StartDir is set here, so the expected working folder is the one the program lies in.
    EXPECT_EQ(Recorded(program), (QStringList{a, b, "cwd=" + Data}));
}

TEST_F(AppBarLaunchTest, DropOnDesktopApplicationStartsItOnceWithAllFiles)
{
    // The script lies in Bin because the Exec line below names it without a path and it has to be
    // found through PATH.
    const QString program = Recorder(QStringLiteral("viewer"), Bin);
    const QString entry =
        File(QStringLiteral("viewer.desktop"), "[Desktop Entry]\nType=Application\nName=V\nExec=viewer --open %F\n");
    const QString a = File(QStringLiteral("x y.png")), b = File(QStringLiteral("z.png"));
    const int i = Add(entry);
    EXPECT_TRUE(Model.Items(i)->Clickable);
    TIDListArray dropped = Lists({a, b});
    Model.ExecuteAppWithParams(i, dropped, 1, {});
    ILFreeArray(dropped);
    const QStringList got = Recorded(program);
    // %F stands for all files, each as a separate argument. One start per file would give
    // "--open", one name and then the working folder. What follows the third argument is left
    // unchecked.
    EXPECT_EQ(got.mid(0, 3), (QStringList{"--open", a, b}));
}

TEST_F(AppBarLaunchTest, FolderItemAnswersItsListToADropAndBrowsesOnClick)
{
    const QString folder = Folder(QStringLiteral("Target"));
    const QString a = File(QStringLiteral("a.txt"));
    const int i = Add(folder);
    TIDListArray dropped = Lists({a});
    PCItemIDList answer = Model.ExecuteAppWithParams(i, dropped, 2, {});
    ILFreeArray(dropped);
    // The addresses are compared: the answer is the item's own list and not a copy, so it still
    // belongs to the model.
    EXPECT_EQ(answer, Model.Items(i)->FullPidl);

    QStringList browsed;
    Model.OnFolderToBrowse = [&](QObject *sender, PCItemIDList folderPidl, PCItemIDList preselect) {
        EXPECT_EQ(sender, &Model);
        EXPECT_EQ(preselect, nullptr);
        browsed << GetPathNameFromAbsoluteID(folderPidl);
    };
    Model.ExecuteApp(i);
    // A link to a folder browses where it points, not where it lies.
    const QString real = Folder(QStringLiteral("deep/real"));
    const QString link = Data + QStringLiteral("/shortcut");
    ASSERT_TRUE(QFile::link(real, link));
    const int l = Add(link);
    Model.ExecuteApp(l);
    // One entry per click, in order; the second is the link's target, not the path of the link.
    EXPECT_EQ(browsed, (QStringList{folder, real}));
}

TEST_F(AppBarLaunchTest, RunAsGoesThroughPkexecWhateverTheVerb)
{
    const QString pkexec = Recorder(QStringLiteral("pkexec"), Bin);
    // Makes sure the script is the one found, since otherwise the click below would start the
    // system's pkexec. The script only records and never runs the program it is given.
    ASSERT_EQ(AppBarPkexecPath(), pkexec);
    const QString program = Data + QStringLiteral("/admin tool");
    ASSERT_TRUE(MakeExecutable(program, "#!/bin/sh\nexit 0\n"));
    const int i = Add(program);
    PRecAppBar rec = Model.Items(i);
    // A verb that would not start the program by itself; RunAs has to take precedence over it.
    rec->FileOp = QStringLiteral("properties");
    rec->Parameters = QStringLiteral("--all \"x y\"");
    rec->RunAs = true;
    Model.ExecuteApp(i);
    EXPECT_EQ(Recorded(QStringLiteral("pkexec")), (QStringList{program, "--all", "x y", "cwd=" + Data}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();

    // Without pkexec the start fails as one of a missing program, loudly,
    // naming it.
    QFile::remove(pkexec);
    EXPECT_TRUE(AppBarPkexecPath().isEmpty());
    Model.ExecuteApp(i);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], ShellExecuteErrorText(2) + QStringLiteral("\r\npkexec"));
}

// An entry whose program or target is missing says which: the program an
// application entry names (clicked, run as administrator, or with files
// dropped on it), or the path of an entry moved or removed since it was added.
TEST_F(AppBarLaunchTest, AMissingProgramOrPathIsNamed)
{
    // With pkexec present, the run-as case can fail only because of the program the entry names.
    Recorder(QStringLiteral("pkexec"), Bin);
    const QString app = File(QStringLiteral("gone-app.desktop"),
                             "[Desktop Entry]\nType=Application\nName=G\nExec=no-such-program-here --x %F\n");
    const QString program = Recorder(QStringLiteral("tool"));
    const QString document = File(QStringLiteral("notes.txt"), "text");
    const QString inFolder = File(QStringLiteral("folder/inside.txt"), "text");
    const QString dropped = File(QStringLiteral("dropped.txt"), "x");
    // The items are added while their files exist and the files are removed afterwards, which
    // leaves stale entries in the model. The application entry itself stays; only the program in
    // its Exec line is missing.
    const int iApp = Add(app), iProgram = Add(program), iDocument = Add(document), iInFolder = Add(inFolder);
    ASSERT_TRUE(QFile::remove(program));
    ASSERT_TRUE(QFile::remove(document));
    ASSERT_TRUE(QDir(Data + QStringLiteral("/folder")).removeRecursively());

    const QString association = ShellExecuteErrorText(31), notFound = ShellExecuteErrorText(2),
                  pathNotFound = ShellExecuteErrorText(3);
    // One missing program is reported in two ways: as a missing association when the entry is
    // clicked or gets files, as a file not found when it is run as administrator. A removed
    // document gives code 2, but code 3 once its whole folder is gone.
    const struct
    {
        const char *What;
        std::function<void()> Start;
        QString Error;
    } cases[] = {
        {"application clicked", [&] { Model.ExecuteApp(iApp); }, association + "\r\nno-such-program-here"},
        {"files dropped on the application",
         [&] {
             TIDListArray lists = Lists({dropped});
             Model.ExecuteAppWithParams(iApp, lists, 1, {});
             ILFreeArray(lists);
         },
         association + "\r\nno-such-program-here"},
        {"application run as administrator",
         [&] {
             // The flag is put back because the cases share this item.
             Model.Items(iApp)->RunAs = true;
             Model.ExecuteApp(iApp);
             Model.Items(iApp)->RunAs = false;
         },
         notFound + "\r\nno-such-program-here"},
        {"program removed", [&] { Model.ExecuteApp(iProgram); }, notFound + "\r\n" + program},
        {"document removed", [&] { Model.ExecuteApp(iDocument); }, notFound + "\r\n" + document},
        {"folder removed", [&] { Model.ExecuteApp(iInFolder); }, pathNotFound + "\r\n" + inFolder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Starting from an empty list, the comparison below also proves that the start gave
        // exactly one message.
        Errors.clear();
        c.Start();
        EXPECT_EQ(Errors, QStringList{c.Error});
    }
    EXPECT_FALSE(QFile::exists(Out + QStringLiteral(".pkexec"))) << "nothing missing is started";
}

TEST_F(AppBarLaunchTest, ClickedDropTargetTakesThePaneSelection)
{
    const QString program = Recorder(QStringLiteral("sender"));
    const QString a = File(QStringLiteral("first file.txt")), b = File(QStringLiteral("second.txt"));
    const int i = Add(program);
    // A click on an item that is not Clickable asks the owner for the selected files instead of
    // simply starting the program.
    Model.Items(i)->Clickable = false;

    // No owner to ask: a beep, nothing runs.
    Model.ExecuteApp(i);
    EXPECT_EQ(Beeps, 1);

    QStringList selection;
    int asked = 0;
    // The selection is captured by reference, so assigning to it later changes the answer without
    // a new handler.
    Model.OnAppBarNeedsSelectedFiles = [&](QObject *, TAppBarDragSource &source) {
        ++asked;
        for (const QString &p : selection)
            source.PIDLs.push_back(GetPIDLFromPath(p));
    };
    Model.ExecuteApp(i); // nothing selected
    EXPECT_EQ(asked, 1);
    // Beeps counts on from the start of the test: one for the missing owner, one for the empty
    // selection.
    EXPECT_EQ(Beeps, 2);
    EXPECT_FALSE(QFile::exists(Out + QStringLiteral(".sender")));

    selection = {a, b};
    Model.ExecuteApp(i);
    EXPECT_EQ(Beeps, 2);
    EXPECT_EQ(Recorded(program), (QStringList{a, b, "cwd=" + Data}));

    // With parameters too, the selection follows them.
    QFile::remove(Out + QStringLiteral(".sender"));
    Model.Items(i)->Parameters = QStringLiteral("--to x");
    Model.ExecuteApp(i);
    // The first run's record was removed above; otherwise Recorded would return the old arguments
    // at once.
    EXPECT_EQ(Recorded(program), (QStringList{"--to", "x", a, b, "cwd=" + Data}));
}

TEST_F(AppBarLaunchTest, ProgramsAreTold)
{
    const QString script = Recorder(QStringLiteral("script.sh"));
    const QString marked = File(QStringLiteral("marked.txt"), "just text\n");
    ASSERT_EQ(::chmod(QFile::encodeName(marked).constData(), 0755), 0);
    // The two entries differ in their Type: an Application counts as a program, a Link does not.
    const QString app = File(QStringLiteral("app.desktop"), "[Desktop Entry]\nType=Application\nName=A\nExec=true\n");
    const QString link =
        File(QStringLiteral("link.desktop"), "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.org/\n");
    EXPECT_TRUE(IsExecutableTarget(script));
    EXPECT_TRUE(IsExecutableTarget(QStringLiteral("/bin/true")));
    EXPECT_TRUE(IsExecutableTarget(app));
    EXPECT_FALSE(IsExecutableTarget(marked)); // the x bit alone makes no program
    EXPECT_FALSE(IsExecutableTarget(link));
    EXPECT_FALSE(IsExecutableTarget(Data));
    EXPECT_FALSE(IsExecutableTarget(QStringLiteral("::{00000000-0000-0000-0000-000000000000}")));
}

} // namespace
