// The launcher model: its [AppBar] section (golden round trip, long item-ID
// texts in pieces, separators, a gap), the cache clean-up at load, the SendTo
// defaults, the toolbar's items and tooltips, list operations, and a save
// that fails being logged.
#include "AppBarTestSupport.h"

#include "launcher/uAppBarIcons.h"
#include "platform/ini/TLIniFile.h"

#include <QAction>
#include <QtGlobal>

using namespace appbartest;
using namespace testsupport;

namespace {

// Each test works on a model tied to a real toolbar and an ini file in the temporary folder.
// Append fills the bar, SaveToIni and LoadFromIni take it to the file and back, and Shape and
// BarShape reduce the model and the toolbar to short strings such as "B|B", so that the two can be
// compared with each other and with the expected order.
class AppBarModelTest : public AppBarFixture
{
protected:
    void SetUp() override
    {
        AppBarFixture::SetUp();
        Ini = Tmp.filePath(QStringLiteral("TLFavorites.ini"));
        Bar = std::make_unique<QToolBar>();
        Model = std::make_unique<TAppBar>(Bar.get());
        Model->SetIniPath(Ini);
        // The further models some tests create do not set the section and still read the same one.
        Model->SetIniSection(QStringLiteral("AppBar"));
    }
    void TearDown() override
    {
        // The model goes before the toolbar it was given a plain pointer to.
        Model.reset();
        Bar.reset();
        AppBarFixture::TearDown();
    }
    // Gives the item-ID text in the form the PIDL keys hold, so that a test can write an ini file
    // by hand.
    static QString PidlText(const QString &path)
    {
        PItemIDList p = GetPIDLFromPath(path);
        EXPECT_NE(p, nullptr) << path.toStdString();
        const QString text = QString::fromLatin1(PIDLToString(p));
        ILFree(p);
        return text;
    }
    void Append(const QString &path)
    {
        // An empty path is passed on as a null list and asks for a separator.
        PItemIDList p = path.isEmpty() ? nullptr : GetPIDLFromPath(path);
        Model->AppendAppToBar(p, true);
        ILFree(p);
    }
    // "B" for a button, "|" for a separator, per item.
    QString Shape() const
    {
        QString s;
        for (int i = 0; i < Model->Count(); ++i)
            s += Model->Items(i)->FullPidl ? u'B' : u'|';
        return s;
    }
    // The same of the toolbar's actions.
    QString BarShape() const
    {
        // Read from the toolbar itself, so a change that reaches the list but not the buttons
        // shows up as a difference.
        QString s;
        for (QAction *a : Bar->actions())
            s += a->isSeparator() ? u'|' : u'B';
        return s;
    }

    QString Ini;
    std::unique_ptr<QToolBar> Bar;
    std::unique_ptr<TAppBar> Model;
};

TEST_F(AppBarModelTest, GoldenSectionRoundTripsAndOtherSectionsStay)
{
    const QString program = Data + QStringLiteral("/tool.sh");
    ASSERT_TRUE(MakeExecutable(program, "#!/bin/sh\nexit 0\n"));
    const QString folder = Folder(QStringLiteral("Projects"));
    const QString entry = File(QStringLiteral("viewer.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %F\nIcon=fixture-app\n");
    // This is exactly what a save has to write, so the order of the keys counts as well.
    // [Favorites] has a PIDL0-1 of its own, which must be neither read as an item nor changed. The
    // separator, item 1, has just its PIDL line and still takes up a number. The character \x01
    // stands for a line break in PersonalHint0, because an ini value is a single line.
    const QByteArray golden = "; kept as it was\n"
                              "[Favorites]\n"
                              "Visible=1\n"
                              "PIDL0-1=#4#0#1#0#0\n"
                              "\n"
                              "[AppBar]\n"
                              "PIDL0-1=" +
                              PidlText(program).toLatin1() +
                              "\n"
                              "IconFilePath0=fixture-app\n"
                              "SysIconID0=0\n"
                              "ShowCmd0=3\n"
                              "FileOp0=open\n"
                              "Parameters0=-x \"a b\"\n"
                              "Hint0=My tool\n"
                              "StartDir0=/tmp\n"
                              "Path0=" +
                              program.toUtf8() +
                              "\n"
                              "PersonalHint0=line one\x01line two\n"
                              "Clickable0=0\n"
                              "RunAs0=1\n"
                              "IsExecutable0=1\n"
                              "PIDL1-1=#\n"
                              "PIDL2-1=" +
                              PidlText(folder).toLatin1() +
                              "\n"
                              "IconFilePath2=folder\n"
                              "SysIconID2=0\n"
                              "ShowCmd2=1\n"
                              "FileOp2=\n"
                              "Parameters2=\n"
                              "Hint2=Projects\n"
                              "StartDir2=" +
                              Data.toUtf8() +
                              "\n"
                              "Path2=" +
                              folder.toUtf8() +
                              "\n"
                              "PersonalHint2=\n"
                              "Clickable2=1\n"
                              "RunAs2=0\n"
                              "IsExecutable2=0\n"
                              "PIDL3-1=" +
                              PidlText(entry).toLatin1() +
                              "\n"
                              "IconFilePath3=fixture-app\n"
                              "SysIconID3=0\n"
                              "ShowCmd3=1\n"
                              "FileOp3=\n"
                              "Parameters3=\n"
                              "Hint3=Viewer\n"
                              "StartDir3=" +
                              Data.toUtf8() +
                              "\n"
                              "Path3=" +
                              entry.toUtf8() +
                              "\n"
                              "PersonalHint3=\n"
                              "Clickable3=1\n"
                              "RunAs3=0\n"
                              "IsExecutable3=1\n"
                              "\n"
                              "[Other]\n"
                              "Key=value\n";
    ASSERT_TRUE(WriteFile(Ini, golden));
    Model->LoadFromIni();
    ASSERT_EQ(Shape(), QStringLiteral("B|BB"));
    const TRecAppBar &tool = *Model->Items(0);
    EXPECT_EQ(tool.Parameters, QStringLiteral("-x \"a b\""));
    // The \x01 of the file has become CR LF in memory; the save below has to turn it back.
    EXPECT_EQ(tool.PersonalHint, QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(tool.ShowCmd, 3);
    EXPECT_FALSE(tool.Clickable);
    EXPECT_TRUE(tool.RunAs);
    EXPECT_EQ(tool.FileOp, QStringLiteral("open"));

    ASSERT_TRUE(Model->SaveToIni());
    // Compared byte for byte, so the comment, the blank lines and the sections around [AppBar]
    // have to survive as well.
    EXPECT_EQ(ReadFile(Ini), golden);
}

TEST_F(AppBarModelTest, LongItemTextsArePiecesOf1024)
{
    // Find names whose item-ID text is exactly 1024 and 1025 characters long.
    QHash<int, QString> byLength;
    // A file name alone is limited to 255 bytes, so a folder with a long name helps to reach the
    // wanted length.
    const QString deep = QString(100, u'b');
    Folder(deep);
    // The length of the text is not predicted from the name: each candidate file is made and
    // measured, and deleted unless it is the first to give 1024 or 1025. The longest name has 249
    // + 2 = 251 letters, which still fits the limit of 255.
    for (int n = 20; n < 250 && byLength.size() < 2; ++n)
        for (int z = 0; z < 3; ++z) {
            const QString name = deep + u'/' + QString(n, u'a') + QString(z, u'z');
            const QString path = File(name);
            const int len = int(PidlText(path).size());
            if ((len == 1024 || len == 1025) && !byLength.contains(len))
                byLength.insert(len, path);
            else
                QFile::remove(path);
        }
    // Without both names the lookups below would yield empty paths, and an empty path appends a
    // separator.
    ASSERT_EQ(byLength.size(), 2);
    Append(byLength[1024]);
    Append(byLength[1025]);
    ASSERT_TRUE(Model->SaveToIni());

    const TMemIniFile ini(Ini);
    const QString s = QStringLiteral("AppBar");
    // Keys read PIDL<item>-<piece>, with items counted from 0 and pieces from 1. A text of 1024
    // characters fills one piece and must not leave an empty second one; 1025 gives 1024 + 1 and
    // no third piece.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("PIDL0-1"), QString()).size(), 1024);
    EXPECT_FALSE(ini.ValueExists(s, QStringLiteral("PIDL0-2")));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("PIDL1-1"), QString()).size(), 1024);
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("PIDL1-2"), QString()).size(), 1);
    EXPECT_FALSE(ini.ValueExists(s, QStringLiteral("PIDL1-3")));

    // A fresh model knows only what the file says, so it has to put the pieces together again by
    // itself.
    TAppBar again(nullptr);
    again.SetIniPath(Ini);
    again.LoadFromIni();
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Items(1)->Path, byLength[1025]);
    // Path has a key of its own and would be right even if the pieces were joined wrongly, so the
    // item-ID list is resolved as well.
    EXPECT_EQ(GetPathNameFromAbsoluteID(again.Items(1)->FullPidl), byLength[1025]);
}

TEST_F(AppBarModelTest, SeparatorsAndGapsAtLoad)
{
    const QString a = PidlText(File(QStringLiteral("a.txt"))), b = PidlText(File(QStringLiteral("b.txt")));
    // Loading stops at the first number without a key, so in the second row the item after the gap
    // is lost. A text that cannot be decoded costs only its own item, and the ones after it still
    // load.
    struct Case
    {
        const char *Name;
        QStringList Pieces; // piece 1 of items 0, 1, ...; empty: no key
        QString Shape;
    } cases[] = {
        {"two separators collapse", {a, "#", "#", b}, "B|B"},
        {"a gap ends the list", {a, b, "", a}, "BB"},
        {"a leading separator stays", {"#", a}, "|B"},
        {"a damaged text is skipped", {a, "#12#x", b}, "BB"},
    };
    for (const Case &c : cases) {
        QByteArray text = "[AppBar]\n";
        // An empty piece writes no line but still uses up its number: {a, b, "", a} gives PIDL0,
        // PIDL1 and PIDL3.
        for (int i = 0; i < c.Pieces.size(); ++i)
            if (!c.Pieces[i].isEmpty())
                text += QStringLiteral("PIDL%1-1=%2\n").arg(i).arg(c.Pieces[i]).toUtf8();
        ASSERT_TRUE(WriteFile(Ini, text));
        // The same model is loaded again in each round, so a load also has to replace the items of
        // the round before.
        Model->LoadFromIni();
        EXPECT_EQ(Shape(), c.Shape) << c.Name;
        EXPECT_EQ(BarShape(), c.Shape) << c.Name;
    }
}

TEST_F(AppBarModelTest, OrphanCacheFilesGoAtLoadClaimedOnesStay)
{
    Append(File(QStringLiteral("kept.txt")));
    // The load below takes its items from the file, so the item has to be saved first for its icon
    // to be claimed.
    ASSERT_TRUE(Model->SaveToIni());
    const QString claimed = GetMD5_Unicode(*Model->Items(0)) + QStringLiteral(".ico");
    // It has the form of a cache file, 32 hexadecimal digits and .ico, but no item's hash gives
    // this name.
    const QString orphan = QStringLiteral("0123456789ABCDEF0123456789ABCDEF.ico");
    for (const QString &folder : {AppBarIconsSmallFolder(), AppBarIconsLargeFolder()}) {
        ASSERT_TRUE(WriteFile(folder + orphan, "x"));
        // Not named like a cached icon, so the clean-up has to leave it alone.
        ASSERT_TRUE(WriteFile(folder + QStringLiteral("notes.txt"), "not an icon"));
    }
    Model->LoadFromIni();
    for (const QString &folder : {AppBarIconsSmallFolder(), AppBarIconsLargeFolder()}) {
        EXPECT_EQ(CacheFiles(folder), QStringList{claimed}) << folder.toStdString();
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("notes.txt")));
    }
}

TEST_F(AppBarModelTest, EmptyBarTakesTheSendToFolder)
{
    const QString sendTo = AppBarSendToFolder();
    // Stops the test before it writes anything if the folder is not inside the temporary one, so
    // the user's real SendTo folder is not touched.
    ASSERT_TRUE(sendTo.startsWith(Tmp.filePath(QStringLiteral("xdg")))) << sendTo.toStdString();
    ASSERT_TRUE(Write(sendTo + QStringLiteral("Text Editor.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Editor\nExec=true %F\n"));
    ASSERT_TRUE(MakeExecutable(sendTo + QStringLiteral("Mail Recipient.sh"), "#!/bin/sh\n"));
    ASSERT_TRUE(QDir().mkpath(sendTo + QStringLiteral("Backups")));
    // The leading dot hides this entry; it must not become a fourth button.
    ASSERT_TRUE(Write(sendTo + QStringLiteral(".hidden.desktop"), "[Desktop Entry]\nType=Application\n"));

    Model->LoadFromIni(); // no file at all
    // The three visible entries in order of their names, then a separator that closes the group.
    ASSERT_EQ(Shape(), QStringLiteral("BBB|"));
    // Only the application entry starts on a plain click; the folder and the script wait for
    // files. The hints use the file name without .sh or .desktop, which is why the last one says
    // "Text Editor" and not the "Editor" of the entry's Name key.
    struct Expect
    {
        QString Name;
        bool Clickable;
        QString Hint;
    } expect[] = {{"Backups", false, "Send to: Backups"},
                  {"Mail Recipient.sh", false, "Send to: Mail Recipient"},
                  {"Text Editor.desktop", true, "Send to: Text Editor"}};
    for (int i = 0; i < 3; ++i) {
        const TRecAppBar &rec = *Model->Items(i);
        EXPECT_EQ(rec.Path, sendTo + expect[i].Name);
        EXPECT_EQ(rec.Clickable, expect[i].Clickable) << i;
        EXPECT_EQ(rec.Hint, expect[i].Hint);
        EXPECT_EQ(rec.PersonalHint, QStringLiteral(".::Drop files on this item to execute the action::."));
    }

    // Emptying the bar saves an empty section: the next start takes the defaults again.
    Model->ClearAppBar(true);
    ASSERT_TRUE(Model->SaveToIni());
    TAppBar again(nullptr);
    again.SetIniPath(Ini);
    again.LoadFromIni();
    // Three entries and the closing separator.
    EXPECT_EQ(again.Count(), 4);
}

TEST_F(AppBarModelTest, AppendAndInsertRulesForSeparators)
{
    const QString a = File(QStringLiteral("a.txt")), b = File(QStringLiteral("b.txt"));
    // An empty bar accepts a separator as its first item. The second one is refused because the
    // last item already is a separator.
    Append({});
    EXPECT_EQ(Shape(), QStringLiteral("|"));
    Append({});
    EXPECT_EQ(Shape(), QStringLiteral("|"));
    Append(a);
    Append(b);
    EXPECT_EQ(Shape(), QStringLiteral("|BB"));
    Model->InsertIntoBar(nullptr, 1); // after a separator: refused
    EXPECT_EQ(Shape(), QStringLiteral("|BB"));
    // Only the item before the point is looked at. For index 2 that is item 1, a button, so the
    // separator goes in.
    Model->InsertIntoBar(nullptr, 2);
    EXPECT_EQ(Shape(), QStringLiteral("|B|B"));
    Model->InsertIntoBar(nullptr, 2); // the item after the point is not looked at
    EXPECT_EQ(Shape(), QStringLiteral("|B||B"));
    // At index 0 there is no item before the point, so a second separator in front is accepted.
    // Two in a row are therefore possible through an insert, though not through an append.
    Model->InsertIntoBar(nullptr, 0);
    EXPECT_EQ(Shape(), QStringLiteral("||B||B"));
    EXPECT_EQ(BarShape(), Shape());
    // The inserts moved the later items along, so each stored position has to be renumbered to
    // match its index.
    for (int i = 0; i < Model->Count(); ++i)
        EXPECT_EQ(Model->Items(i)->PositionInBar, uint32_t(i));
}

TEST_F(AppBarModelTest, RemovingTheFirstOfThree)
{
    for (const char *n : {"1.txt", "2.txt", "3.txt"})
        Append(File(QLatin1String(n)));
    // Copied before the removal, because the record moves to another index with it.
    const QString second = Model->Items(1)->Path;
    Model->RemoveAppFromBar(0, false);
    ASSERT_EQ(Model->Count(), 2);
    EXPECT_EQ(Model->Items(0)->PositionInBar, 0u);
    EXPECT_EQ(Model->Items(1)->PositionInBar, 1u);
    EXPECT_EQ(Model->Items(0)->Path, second);
    // The button has to go along with the item; the one left in front is the second file's.
    EXPECT_EQ(Bar->actions().size(), 2);
    EXPECT_EQ(Bar->actions()[0]->text(), QStringLiteral("2.txt"));
}

TEST_F(AppBarModelTest, ButtonsAndTooltips)
{
    const QString program = Data + QStringLiteral("/run me.sh");
    ASSERT_TRUE(MakeExecutable(program, "#!/bin/sh\n"));
    const QString doc = File(QStringLiteral("notes.txt"));
    Append(program);
    Append({});
    Append(doc);
    ASSERT_EQ(Bar->actions().size(), 3);
    QAction *button = Bar->actions()[0];
    EXPECT_EQ(button->text(), QStringLiteral("run me.sh"));
    EXPECT_EQ(Model->IndexOfAction(button), 0);
    EXPECT_TRUE(Bar->actions()[1]->isSeparator());
    // QAction answers with its text when no tooltip was set, so both forms mean that the separator
    // has no hint.
    EXPECT_TRUE(Bar->actions()[1]->toolTip().isEmpty() || Bar->actions()[1]->toolTip() == Bar->actions()[1]->text());
    EXPECT_TRUE(Model->Items(0)->IsExecutable);
    EXPECT_FALSE(Model->Items(2)->IsExecutable);

    PRecAppBar rec = Model->Items(0);
    rec->Hint = QStringLiteral("Runner");
    rec->PersonalHint = QStringLiteral("mine\r\nsecond");
    rec->Parameters = QStringLiteral("--fast");
    rec->RunAs = true;
    // Writing to the record's fields does not reach the button; its tooltip changes only when the
    // hints are built again.
    Model->CreateHints(-1, nullptr);
    // The CR LF of the personal hint appears as a plain line feed, and an empty line divides the
    // hints from the details. The start folder was not set by the test: the append took the folder
    // the program lies in.
    EXPECT_EQ(button->toolTip(), QStringLiteral("Runner\nmine\nsecond\n\nPath: %1\nParams: --fast\nStart folder: %2\n"
                                                "Will run after a prompt to set other credentials (Run As command)")
                                     .arg(program, Data));

    // A path too wide is shortened inside, its name kept.
    rec->Path = QStringLiteral("/very") + QString(40, u'/').replace(u'/', QStringLiteral("/long-folder-name")) +
                QStringLiteral("/end.sh");
    Model->CreateHints(0, nullptr);
    const QString pathLine = button->toolTip().split(u'\n').value(4);
    EXPECT_TRUE(pathLine.startsWith(QStringLiteral("Path: /very/"))) << pathLine.toStdString();
    EXPECT_TRUE(pathLine.endsWith(QStringLiteral("/end.sh"))) << pathLine.toStdString();
    // The path has 5 + 40 * 17 + 7 = 692 characters. The line is shorter than that even with
    // "Path: " in front, so the middle must have been cut.
    EXPECT_LT(pathLine.size(), rec->Path.size());

    // A rebuild clears Run As of what is no program.
    rec->Path = program;
    // Set by hand on a document, a state the rebuild has to correct. The program's path was
    // restored just above, so its own flag has a reason to stay.
    Model->Items(2)->RunAs = true;
    Model->CreateButtons();
    EXPECT_FALSE(Model->Items(2)->RunAs);
    EXPECT_TRUE(Model->Items(0)->RunAs);

    // Big icons: the toolbar's icons twice the side.
    Model->SetLargeIcons(true);
    EXPECT_EQ(Bar->iconSize(), QSize(2 * AppBarSmallIconSide(), 2 * AppBarSmallIconSide()));
    Model->SetLargeIcons(false);
    EXPECT_EQ(Bar->iconSize(), QSize(AppBarSmallIconSide(), AppBarSmallIconSide()));
}

TEST_F(AppBarModelTest, IsAlreadyInBarMatchesTargetsNeverSeparators)
{
    const QString a = File(QStringLiteral("a.txt")), b = File(QStringLiteral("b.txt"));
    Append(a);
    Append({});
    // These are new lists, not the ones the items hold, so a match has to come from the target and
    // not from the address.
    PItemIDList pa = GetPIDLFromPath(a), pb = GetPIDLFromPath(b);
    EXPECT_TRUE(Model->IsAlrearyInAppBar(pa));
    EXPECT_FALSE(Model->IsAlrearyInAppBar(pb));
    // A separator's FullPidl is null too, and the bar has one; a null list must still not count as
    // found.
    EXPECT_FALSE(Model->IsAlrearyInAppBar(nullptr));
    ILFree(pa);
    ILFree(pb);
}

// Warnings the program logs, while a test runs.
QStringList *gWarnings = nullptr;
void CollectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Other kinds of message are dropped and not passed to the earlier handler, so this handler
    // should be installed only around the call under test.
    if (gWarnings && type == QtWarningMsg)
        *gWarnings << text;
}

TEST_F(AppBarModelTest, FailedSaveIsLogged)
{
    Append(File(QStringLiteral("a.txt")));
    // The file is a link into a folder that does not exist: it reads as
    // empty, but the write beside its target fails (root or not).
    const QString link = Tmp.filePath(QStringLiteral("linked.ini"));
    const QString target = Tmp.filePath(QStringLiteral("no-such-folder/TLFavorites.ini"));
    ASSERT_TRUE(QFile::link(target, link));
    Model->SetIniPath(link);

    QStringList warnings;
    // The pointer is set before the handler is installed and cleared after the old one is back, so
    // the handler does not run without a list during the save.
    gWarnings = &warnings;
    const QtMessageHandler old = qInstallMessageHandler(CollectWarnings);
    const bool saved = Model->SaveToIni();
    qInstallMessageHandler(old);
    gWarnings = nullptr;

    EXPECT_FALSE(saved);
    // Exactly one warning: the failure must be neither silent nor reported twice.
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    // The message names the path the model was given, which is the link and not its target.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Launcher bar not written to \"%1\"").arg(link)))
        << warnings[0].toStdString();
    // The link must still point to its target: a save that replaced it with an ordinary file would
    // have cut the connection. Nor may the failed save create the target.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
