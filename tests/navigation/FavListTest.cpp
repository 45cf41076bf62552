// The favourites list: its defaults on a first start, the ini section it is
// kept in, the overwrite question on a duplicate alias, sorting and hints.
#include "navigation/clsTLFavList.h"

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/ini/TLIniFile.h"
#include "platform/shellns/TLItemIDList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Each test runs on a fresh fixture with its own temporary directory, so ini files and folders
// left by one test cannot reach another.
class FavListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with paths in a
        // directory that was never created.
        ASSERT_TRUE(Tmp.isValid());
        ::InitGlobalVariables();
        // Only the path is set. The file stays absent until a test writes or saves it, and the
        // first-start tests depend on that.
        Ini = Tmp.filePath(QStringLiteral("TLFavorites.ini"));
    }
    QString Folder(const QString &name)
    {
        const QString path = Tmp.filePath(name);
        // EXPECT is used because ASSERT needs a function that returns void. mkpath also succeeds
        // on a folder that already exists, so a test may add the same folder twice.
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Adds a favourite on a real folder.
    bool Add(TTLFavList &list, const QString &folder, const QString &alias, const QString &comment = QString())
    {
        // The helper owns this id list and frees it before returning, so the entry has to hold its
        // own copy for later checks on the list to work.
        PItemIDList p = GetPIDLFromPath(Folder(folder));
        EXPECT_NE(p, nullptr) << folder.toStdString();
        // The result goes back to the caller instead of being asserted, because a refused
        // overwrite is expected to give false.
        const bool added = list.AddFav(p, comment, alias);
        PIDLFreeAndNil(p);
        return added;
    }
    static QStringList Aliases(const TTLFavList &list)
    {
        // The aliases come out in list order, so one comparison covers the count, the names and
        // their positions.
        QStringList out;
        for (int32_t i = 0; i < list.Count(); ++i)
            out << list.GetAlias(i);
        return out;
    }

    QTemporaryDir Tmp;
    QString Ini;
    // Must match the [Favorites] header that some tests write into the ini text by hand.
    const QString S = QStringLiteral("Favorites");
};

TEST_F(FavListTest, FirstStartFollowsTheUserDirsFile)
{
    QTemporaryDir home;
    TScopedXdgHome xdg(home.path());
    const QString h = home.path() + QStringLiteral("/home");
    // The folder names differ from the standard English ones, so a list that ignored this file
    // could not pass.
    ASSERT_TRUE(WriteFile(h + QStringLiteral("/.config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                                         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                                         "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                                                         "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"));
    for (const char *d : {"Dokumente", "Bilder", "Musik", "Videos"})
        ASSERT_TRUE(QDir().mkpath(h + u'/' + QLatin1String(d)));

    TTLFavList list;
    list.LoadFromIni(Ini, S);
    EXPECT_TRUE(list.Visible);
    // Five entries are the desktop plus the four folders. The assertion is fatal because the lines
    // below index into the list.
    ASSERT_EQ(list.Count(), 5) << Aliases(list).join(u'|').toStdString();
    EXPECT_TRUE(ILIsEqual(list.Items(0)->FullPIDL, TLDesktopVirtPIDL));
    EXPECT_EQ(list.GetAlias(0), GetDisplayNameFromAbsoluteID(TLDesktopVirtPIDL));
    // Guards the comparison above, which would also hold if both names were empty.
    EXPECT_FALSE(list.GetAlias(0).isEmpty());
    EXPECT_EQ(Aliases(list).mid(1), (QStringList{"Dokumente", "Bilder", "Musik", "Videos"}));
    // Index 0 is the desktop and 1 is Dokumente, so Bilder, the second folder in the file, is at
    // 2.
    EXPECT_EQ(list.GetPath(2), h + QStringLiteral("/Bilder"));
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(list.GetComment(i).isEmpty());
    // Loading does not create the file.
    EXPECT_FALSE(QFileInfo::exists(Ini));
}

TEST_F(FavListTest, FirstStartWithoutUserDirsTakesTheStandardFoldersThatExist)
{
    QTemporaryDir home;
    TScopedXdgHome xdg(home.path());
    const QString h = home.path() + QStringLiteral("/home");
    // No user-dirs file: the standard folders that exist (Music does not).
    // A file that sets one to the home folder is followed as it stands.
    const struct
    {
        // A null pointer means the case runs without a user-dirs file.
        const char *UserDirs;
        // The aliases expected after the desktop entry. The text <home> is a placeholder, replaced
        // below by the display name of the home folder.
        QStringList Aliases;
    } cases[] = {
        {nullptr, {"Documents", "Pictures", "Videos"}},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", {"Documents", "<home>", "Videos"}},
    };
    // Downloads exists too but is in neither expected list, so existing alone does not make a
    // folder a default.
    for (const char *d : {"Documents", "Pictures", "Videos", "Downloads"})
        ASSERT_TRUE(QDir().mkpath(h + u'/' + QLatin1String(d)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.UserDirs ? c.UserDirs : "no file");
        // Clears what an earlier case wrote. The result is ignored because there may be nothing to
        // remove.
        QFile::remove(h + QStringLiteral("/.config/user-dirs.dirs"));
        if (c.UserDirs) {
            ASSERT_TRUE(WriteFile(h + QStringLiteral("/.config/user-dirs.dirs"), c.UserDirs));
        }
        TTLFavList list;
        // Loading leaves the ini file absent, so the second pass through the loop is a first start
        // as well.
        list.LoadFromIni(Ini, S);
        ASSERT_GE(list.Count(), 1);
        EXPECT_TRUE(ILIsEqual(list.Items(0)->FullPIDL, TLDesktopVirtPIDL));
        PItemIDList homePidl = GetPIDLFromPath(h);
        QStringList expected = c.Aliases;
        // The home folder's name varies with the temporary directory, so it is looked up here. The
        // first case has no placeholder and stays unchanged.
        expected.replaceInStrings(QStringLiteral("<home>"), GetDisplayNameFromAbsoluteID(homePidl));
        PIDLFreeAndNil(homePidl);
        EXPECT_EQ(Aliases(list).mid(1), expected) << Aliases(list).join(u'|').toStdString();
    }
}

TEST_F(FavListTest, AnExistingFileWithoutEntriesGivesNoDefaults)
{
    // Three ways to have a file but no usable entry: no bytes at all, only a foreign section, and
    // an entry whose first id list piece is empty. The last one must not bring back its alias.
    for (const QByteArray &content : {QByteArray(), QByteArray("[AppBar]\nCount=0\n"),
                                      QByteArray("[Favorites]\nVisible=0\nPIDL0-1=\nAlias0=lost\n")}) {
        ASSERT_TRUE(WriteFile(Ini, content));
        TTLFavList list;
        // An entry present before loading shows that LoadFromIni replaces the contents and does
        // not append to them.
        Add(list, QStringLiteral("old"), QStringLiteral("old"));
        list.LoadFromIni(Ini, S);
        EXPECT_EQ(list.Count(), 0) << content.toStdString();
        // Visible is true unless the file says otherwise, so only the third content turns it off.
        EXPECT_EQ(list.Visible, !content.contains("Visible=0")) << content.toStdString();
    }
}

TEST_F(FavListTest, TheSectionRoundTripsInPiecesAndKeepsOtherSections)
{
    // A folder deep enough for its list to need three pieces.
    QString deep = QStringLiteral("deep");
    // Measures the text form that gets split in the ini file. Folder also creates the directory,
    // so the path exists when its id list is built.
    auto textSize = [this](const QString &folder) {
        PItemIDList p = GetPIDLFromPath(Folder(folder));
        const qsizetype n = PIDLToString(p).size();
        PIDLFreeAndNil(p);
        return n;
    };
    // Pieces hold 1024 characters, so a text must exceed 2048 to need a third. A text of 2300
    // would be cut into 1024, 1024 and 252.
    while (textSize(deep) <= 2048)
        deep += QStringLiteral("/a_rather_long_folder_name_to_grow_the_list");
    // The AppBar section has to survive the save, while Stale must go because it is in the
    // favourites section but is no favourites key.
    ASSERT_TRUE(WriteFile(Ini, "[AppBar]\nCount=1\nItem0=/bin/true\n\n[Favorites]\nStale=1\n"));

    TTLFavList list;
    list.Visible = false;
    // The comment carries characters that mean something in ini syntax, to show that they survive
    // inside a value.
    ASSERT_TRUE(Add(list, QStringLiteral("plain"), QStringLiteral("Plain"), QStringLiteral("first = one; #x")));
    ASSERT_TRUE(Add(list, deep, QStringLiteral("Musique été 日本 🎵"), QStringLiteral("Ünïcode comment")));
    ASSERT_TRUE(list.AddFav(TLDesktopVirtPIDL, QString(), QStringLiteral("Root")));
    ASSERT_TRUE(list.SaveToIni(Ini, S));

    {
        // Reads the file without TTLFavList, so a mistake made the same way in saving and loading
        // would still show.
        TMemIniFile raw(Ini);
        EXPECT_EQ(raw.ReadString(QStringLiteral("AppBar"), QStringLiteral("Item0"), QString()),
                  QStringLiteral("/bin/true"));
        EXPECT_FALSE(raw.ValueExists(S, QStringLiteral("Stale")));
        EXPECT_EQ(raw.ReadString(S, QStringLiteral("Visible"), QString()), QStringLiteral("0"));
        const QString whole = QString::fromLatin1(PIDLToString(list.Items(1)->FullPIDL));
        // Keys are PIDL, the entry index from 0, a dash and the piece number from 1. PIDL1-1 is
        // therefore the first piece of the second entry.
        const QString p1 = raw.ReadString(S, QStringLiteral("PIDL1-1"), QString());
        const QString p2 = raw.ReadString(S, QStringLiteral("PIDL1-2"), QString());
        const QString p3 = raw.ReadString(S, QStringLiteral("PIDL1-3"), QString());
        EXPECT_EQ(p1.size(), 1024);
        EXPECT_EQ(p2.size(), 1024);
        EXPECT_EQ(p3.size(), whole.size() - 2048);
        // Joining the pieces in number order must give the whole text back, with nothing lost or
        // repeated at the cuts.
        EXPECT_EQ(p1 + p2 + p3, whole);
        EXPECT_FALSE(raw.ValueExists(S, QStringLiteral("PIDL1-4")));
        EXPECT_EQ(raw.ReadString(S, QStringLiteral("PIDL2-1"), QString()), QStringLiteral("#0#0"));
        EXPECT_EQ(raw.ReadString(S, QStringLiteral("Alias1"), QString()), QStringLiteral("Musique été 日本 🎵"));
    }
    // UTF-8 without a byte-order mark.
    const QByteArray bytes = ReadFile(Ini);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Compares raw bytes, because reading through the ini class would not show which encoding is
    // on disk.
    EXPECT_TRUE(bytes.contains(QStringLiteral("Alias1=Musique été 日本 🎵").toUtf8()));

    TTLFavList back;
    back.LoadFromIni(Ini, S);
    // A new list starts visible, so false can only have come from the file.
    EXPECT_FALSE(back.Visible);
    ASSERT_EQ(back.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(ILIsEqual(back.Items(i)->FullPIDL, list.Items(i)->FullPIDL)) << i;
        EXPECT_EQ(back.GetAlias(i), list.GetAlias(i));
        EXPECT_EQ(back.GetComment(i), list.GetComment(i));
        EXPECT_EQ(back.GetPath(i), list.GetPath(i));
    }
    EXPECT_EQ(back.GetPath(1), Tmp.filePath(deep));
}

TEST_F(FavListTest, ADuplicateAliasAsksBeforeOverwriting)
{
    struct Case
    {
        int32_t Answer;
        QStringList Expected;
        // The folder that the music alias must lead to afterwards, which tells the old entry from
        // the new one whatever the case of the alias.
        QString MusicPath;
    };
    // On Yes the old entry at index 0 goes and the new one is appended, so Docs moves to the
    // front. No and Cancel leave the list as it was.
    const Case cases[] = {
        {mrYes, {"Docs", "music"}, Tmp.filePath(QStringLiteral("new"))},
        {mrNo, {"Music", "Docs"}, Tmp.filePath(QStringLiteral("old"))},
        {mrCancel, {"Music", "Docs"}, Tmp.filePath(QStringLiteral("old"))},
    };
    for (const Case &c : cases) {
        TMessageApiDouble dlg;
        TTLFavList list;
        Add(list, QStringLiteral("old"), QStringLiteral("Music"));
        Add(list, QStringLiteral("docs"), QStringLiteral("Docs"));
        // Two different aliases ask nothing, so the one call counted below belongs to the third
        // Add.
        ASSERT_TRUE(dlg.Calls().isEmpty());
        dlg.Script(c.Answer);
        EXPECT_EQ(Add(list, QStringLiteral("new"), QStringLiteral("music")), c.Answer == mrYes);
        EXPECT_EQ(Aliases(list), c.Expected) << c.Answer;
        // The lookup ignores case: MUSIC finds Music as well as music.
        EXPECT_EQ(list.GetPath(list.IndexOfAlias(QStringLiteral("MUSIC"))), c.MusicPath);
        ASSERT_EQ(dlg.Calls().size(), 1);
        const TMessageApiCall call = dlg.Calls()[0];
        EXPECT_EQ(call.Routine, QStringLiteral("DisplayMessageIfNotCheckedForRemember"));
        EXPECT_EQ(call.MsgID, QStringLiteral("Fav_CreateCollision"));
        // The question names the alias being added, in its own spelling, not the stored one.
        EXPECT_EQ(call.Text, QStringLiteral("music\r\nalready exists!\r\nDo you want to overwrite?"));
        // Cancel is not among the buttons but can still come back as an answer, and the table
        // above treats it like No.
        EXPECT_EQ(call.Buttons, TTaskDialogCommonButtons(tcbYes | tcbNo));
        EXPECT_EQ(call.Icon, tiWarning);
    }
}

TEST_F(FavListTest, ABlankAliasBecomesTheDisplayNameAndAStoredDuplicateIsAsked)
{
    TMessageApiDouble dlg;
    TTLFavList list;
    ASSERT_TRUE(Add(list, QStringLiteral("Projekte"), QString()));
    // Spaces and tabs alone count as blank.
    ASSERT_TRUE(Add(list, QStringLiteral("Other"), QStringLiteral("  \t")));
    EXPECT_EQ(Aliases(list), (QStringList{"Projekte", "Other"}));
    list.SetAlias(1, QString());
    EXPECT_EQ(list.GetAlias(1), QStringLiteral("Other"));
    // A comment can be cleared, unlike an alias, which falls back to the folder name.
    list.SetComment(1, QStringLiteral("c"));
    list.SetComment(1, QString());
    EXPECT_EQ(list.GetComment(1), QString());
    EXPECT_TRUE(dlg.Calls().isEmpty());

    // Two stored entries whose aliases differ only by case: the second one
    // is asked about while loading.
    list.SetAlias(1, QStringLiteral("PROJEKTE"));
    // SetAlias does not check for duplicates, so the list now holds Projekte and PROJEKTE and both
    // are saved.
    ASSERT_TRUE(list.SaveToIni(Ini, S));
    // No keeps the entry that was loaded first and drops the second.
    dlg.Script(mrNo);
    TTLFavList back;
    back.LoadFromIni(Ini, S);
    EXPECT_EQ(Aliases(back), QStringList{"Projekte"});
    // The double has been in place since the start of the test, so a count of one also shows that
    // renaming and saving asked nothing.
    EXPECT_EQ(dlg.Calls().size(), 1);
}

TEST_F(FavListTest, SortingFollowsEachListsOwnOrder)
{
    TTLFavList up, down;
    for (const char *a : {"banana", "Cherry", "apple", "Date"}) {
        Add(up, QLatin1String(a), QLatin1String(a));
        Add(down, QLatin1String(a), QLatin1String(a));
    }
    // Set on one list only, before sorting. The other list must keep its own order.
    down.SetSortOrder(soDescending);
    up.SortList();
    down.SortList();
    // The comparison ignores case. By character code, Cherry and Date would come before apple and
    // banana.
    EXPECT_EQ(Aliases(up), (QStringList{"apple", "banana", "Cherry", "Date"}));
    EXPECT_EQ(Aliases(down), (QStringList{"Date", "Cherry", "banana", "apple"}));
    EXPECT_EQ(up.SortOrder(), soAscending);
}

TEST_F(FavListTest, HintsShowThePathOfFolderItemsAndTheNameOfVirtualOnes)
{
    TTLFavList list;
    Add(list, QStringLiteral("Work"), QStringLiteral("Work"), QStringLiteral("Projects"));
    ASSERT_NE(TLRecyclePIDL, nullptr);
    ASSERT_TRUE(list.AddFav(TLRecyclePIDL, QStringLiteral("bin"), QStringLiteral("Trash")));
    EXPECT_EQ(list.GetHint(0), QStringLiteral("Work - Projects (") + Tmp.filePath(QStringLiteral("Work")) + u')');
    EXPECT_EQ(list.GetHint(1), QStringLiteral("Trash - bin (") + GetDisplayNameFromAbsoluteID(TLRecyclePIDL) + u')');
    // For a virtual folder the hint must show the display name, so it has to differ from a hint
    // built with the path.
    EXPECT_NE(list.GetHint(1), QStringLiteral("Trash - bin (") + list.GetPath(1) + u')');
    // The list has two entries, so 2 is the first index past the end. Bad indexes give empty
    // results, not a failure.
    for (int32_t bad : {-1, 2, 100}) {
        EXPECT_TRUE(list.GetHint(bad).isEmpty());
        EXPECT_TRUE(list.GetPath(bad).isEmpty());
        EXPECT_EQ(list.GetPIDL(bad), nullptr);
    }
    PItemIDList copy = list.GetPIDL(0);
    EXPECT_TRUE(ILIsEqual(copy, list.Items(0)->FullPIDL));
    // Equal content at another address: GetPIDL hands out a copy, which the caller has to free.
    EXPECT_NE(copy, list.Items(0)->FullPIDL);
    PIDLFreeAndNil(copy);
}

TEST_F(FavListTest, DeletingByListAndByPath)
{
    TTLFavList list;
    Add(list, QStringLiteral("a"), QStringLiteral("A"));
    Add(list, QStringLiteral("b"), QStringLiteral("B"));
    // The same folder may be listed twice as long as the aliases differ.
    Add(list, QStringLiteral("a"), QStringLiteral("A again"));
    // Deleting by path removes only the first match, so the second entry on folder a stays.
    list.DeleteFavItem(Tmp.filePath(QStringLiteral("a")));
    EXPECT_EQ(Aliases(list), (QStringList{"B", "A again"}));
    list.DeleteFavItem(Tmp.filePath(QStringLiteral("nowhere")));
    // An index outside the list is ignored, as is the unknown path above.
    list.DeleteFavItem(7);
    EXPECT_EQ(list.Count(), 2);
    PItemIDList b = GetPIDLFromPath(Tmp.filePath(QStringLiteral("b")));
    // The cast picks the overload that takes an id list. This list was built separately from the
    // stored one, so the match goes by content and not by address.
    list.DeleteFavItem(static_cast<PCItemIDList>(b));
    PIDLFreeAndNil(b);
    EXPECT_EQ(Aliases(list), QStringList{"A again"});
}

} // namespace
