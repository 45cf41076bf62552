/*
 * Tests the list of file categories, its storage in an ini section, and the combo box helper that
 * lists the categories ahead of the filter texts a user has typed. The category manager is a
 * process-wide instance and the helper keeps its history and last ini path in statics, so the
 * fixture resets these around each test. A typical test writes an ini by hand, lets the helper
 * take over a combo box with it, then compares three views of the result: the file read afresh,
 * the static history and the combo box rows. Rows follow one fixed order, categories first and
 * history after them, which is why the index 11 keeps coming back. The one case that needs a
 * process without any earlier take-over runs in a child process.
 */
#include "settings/TLFileCategories.h"

#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

// This one section holds both the category list (Count, Name_i, InternalName_i, Extensions_i) and
// the history (UserFilterString), so a rewrite of the list has to leave the history key alone.
const QString Ex = QStringLiteral("DefaultMaskCategoriesEx");
// Must stay the same text as the masks of Expected[0]; the tests compare row 0 of the combo box
// with both.
const QString ImagesMasks = QStringLiteral("*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.tif;*.tiff;*.ico;*.webp;*.heic;*.raw");

// One row of the expected built-in list; the masks are kept as one text joined with semicolons,
// the form in which the ini stores them.
struct TExpectedCategory
{
    const char *Name;
    const char *InternalName;
    const char *Masks;
};

// The position in this table counts: it is the number in the ini keys, the value of IndexInList
// and the row in the combo box. The order also settles overlaps, as *.ts stands under both Video
// and Code and the earlier one takes the file. The catch-all *.* has to come last, or it would
// take names meant for the others.
const TExpectedCategory Expected[] = {
    {"Images", "imagesmask", "*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.tif;*.tiff;*.ico;*.webp;*.heic;*.raw"},
    {"Video", "videomask", "*.mp4;*.mkv;*.avi;*.mov;*.flv;*.wmv;*.mpeg;*.mpg;*.m4v;*.ts;*.webm"},
    {"Audio", "audiomask", "*.mp3;*.wav;*.flac;*.aac;*.ogg;*.wma;*.m4a;*.aiff"},
    {"Documents", "documentsmask", "*.doc;*.docx;*.dot;*.xls;*.xlsx;*.ppt;*.pptx;*.pdf;*.txt;*.rtf;*.odt;*.ods;*.odp"},
    {"Compr. Arch.", "archivesmask", "*.zip;*.rar;*.7z;*.tar;*.gz;*.bz2;*.iso;*.dmg"},
    {"Databases", "databasesmask", "*.mdb;*.accdb;*.sqlite;*.db;*.db3;*.sql;*.fdb;*.ldf;*.ibd"},
    {"3D & CAD", "cadmask", "*.3ds;*.obj;*.stl;*.fbx;*.dae;*.max;*.blend;*.dxf;*.dwg;*.iges;*.step;*.stp"},
    {"Code", "codemask",
     "*.pas;*.cpp;*.c;*.h;*.cs;*.js;*.ts;*.java;*.py;*.rb;*.php;*.html;*.css;*.json;*.xml;*.bat;*.sh;*.ps1"},
    {"Fonts", "fontsmask", "*.ttf;*.otf;*.woff;*.woff2;*.fon"},
    {"Config./Syst.", "configmask", "*.ini;*.cfg;*.conf;*.log;*.dat;*.bak;*.tmp;*.reg"},
    {"All", "allmask", "*.*"},
};

TFileCategoryManager *Mgr()
{
    return TFileCategoryManager::Instance();
}

// Puts the process-wide list back to the built-in categories.
void ResetToBuiltIns()
{
    // An ini without a Count makes LoadFromIni fall back to the built-in list. The object is a
    // throwaway because loading also writes the built-in entries into it.
    TMemIniFile empty(QString{});
    Mgr()->LoadFromIni(&empty);
}

QString Str(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList Items(const QComboBox &combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

// Builds the row text the combo box shows for a category, for example "[Fonts]
// *.ttf;*.otf;*.woff;*.woff2;*.fon".
QString EntryOf(const TExpectedCategory &e)
{
    return QStringLiteral("[") + Str(e.Name) + QStringLiteral("] ") + Str(e.Masks);
}

// Gives a test its own temporary folder and a clean shared state. IniPath is only a name at first:
// a test that wants the file writes it itself, and some depend on it being absent.
class FileCategories : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        IniPath = Dir.filePath(QStringLiteral("Trovelander.ini"));
        ResetToBuiltIns();
        // Null is a state of its own here: a take-over leaves a list behind even when the history
        // is empty, and tests check for that difference.
        TMaskComboBoxHelper::FilterStrings.reset();
        TMaskComboBoxHelper::LastUsedIni.clear();
    }
    // Repeats the reset so that categories or history left by the last test do not reach other
    // tests in this process.
    void TearDown() override
    {
        ResetToBuiltIns();
        TMaskComboBoxHelper::FilterStrings.reset();
        TMaskComboBoxHelper::LastUsedIni.clear();
    }
    QTemporaryDir Dir;
    QString IniPath;
};

// Expects the ini to hold exactly the built-in list, under keys numbered 0 to 10. It says nothing
// about the history key, which callers check themselves since its value differs between them.
void ExpectBuiltInSection(const TMemIniFile &ini)
{
    EXPECT_EQ(ini.ReadInteger(Ex, QStringLiteral("Count"), -1), 11);
    for (int i = 0; i < 11; ++i) {
        const QString idx = QString::number(i);
        EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("Name_") + idx, {}), Str(Expected[i].Name)) << i;
        EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("InternalName_") + idx, {}), Str(Expected[i].InternalName)) << i;
        EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("Extensions_") + idx, {}), Str(Expected[i].Masks)) << i;
    }
}

} // namespace

// Pins the order and content of the built-in list. An index just outside it, 11 or -1, must throw
// instead of answering null.
TEST_F(FileCategories, BuiltInListInTableOrder)
{
    ASSERT_EQ(Mgr()->Count(), 11);
    for (int i = 0; i < 11; ++i) {
        const TFileCategory *c = Mgr()->Categories(i);
        EXPECT_EQ(c->Name(), Str(Expected[i].Name));
        EXPECT_EQ(c->InternalName(), Str(Expected[i].InternalName));
        EXPECT_EQ(c->Masks().join(u';'), Str(Expected[i].Masks));
        EXPECT_EQ(c->IndexInList(), i);
    }
    EXPECT_THROW(Mgr()->Categories(11), EArgumentOutOfRangeException);
    EXPECT_THROW(Mgr()->Categories(-1), EArgumentOutOfRangeException);
}

TEST_F(FileCategories, CategoryBasics)
{
    // An internal name of spaces only counts as missing, and the display name stands in for it.
    TFileCategory blank(QStringLiteral("Mine"), QStringLiteral("   "));
    EXPECT_EQ(blank.InternalName(), QStringLiteral("Mine"));
    EXPECT_FALSE(blank.MatchesFile(QStringLiteral("anything"))); // no masks match nothing
    // Masks are trimmed and put into lower case when they are added, so the stored form differs
    // from what was passed in.
    blank.AddMask(QStringLiteral("  *.PNG "));
    blank.AddMask(QStringLiteral("Read?e"));
    EXPECT_EQ(blank.Masks(), QStringList({QStringLiteral("*.png"), QStringLiteral("read?e")}));
    EXPECT_TRUE(blank.MatchesFile(QStringLiteral("A.Png")));
    // The question mark stands for one character: in "read?e" it takes the M of README, and case
    // does not matter.
    EXPECT_TRUE(blank.MatchesFile(QStringLiteral("README")));
    // A mask has to cover the whole name, so *.png does not accept a name that merely contains
    // ".png".
    EXPECT_FALSE(blank.MatchesFile(QStringLiteral("a.png.txt")));

    TFileCategory named(QStringLiteral("Mine"), QStringLiteral("minemask"));
    EXPECT_EQ(named.InternalName(), QStringLiteral("minemask"));
}

TEST_F(FileCategories, FindCategoryForFile)
{
    // The pairs cover the less obvious outcomes. "clip.ts" fits Video and Code and goes to Video,
    // the earlier one. "backup.tar.gz" is judged by its end, *.gz. "photo.jpg.part" fits no image
    // mask and drops to the catch-all, as does "Makefile", because *.* also accepts a name without
    // a dot.
    const struct
    {
        const char *File;
        const char *Internal;
    } cases[] = {
        {"photo.JPG", "imagesmask"},       {"Makefile", "allmask"},         {".bashrc", "allmask"},
        {"song.mp3", "audiomask"},         {"clip.ts", "videomask"},        {"notes.TXT", "documentsmask"},
        {"backup.tar.gz", "archivesmask"}, {"app.sqlite", "databasesmask"}, {"part.STEP", "cadmask"},
        {"main.cpp", "codemask"},          {"font.woff2", "fontsmask"},     {"x.conf", "configmask"},
        {"archive.unknownext", "allmask"}, {"photo.jpg.part", "allmask"},
    };
    for (const auto &c : cases) {
        const TFileCategory *cat = Mgr()->FindCategoryForFile(Str(c.File));
        ASSERT_NE(cat, nullptr) << c.File;
        EXPECT_EQ(cat->InternalName(), Str(c.Internal)) << c.File;
    }

    // Without the catch-all, a name nobody takes finds nothing.
    TMemIniFile ini(QString{});
    // Loading replaces the list instead of adding to it, so this single category leaves no *.*
    // behind. It has no InternalName_0 on purpose; a load must cope with that.
    ini.WriteInteger(Ex, QStringLiteral("Count"), 1);
    ini.WriteString(Ex, QStringLiteral("Name_0"), QStringLiteral("Pics"));
    ini.WriteString(Ex, QStringLiteral("Extensions_0"), QStringLiteral("*.png"));
    Mgr()->LoadFromIni(&ini);
    EXPECT_EQ(Mgr()->FindCategoryForFile(QStringLiteral("Makefile")), nullptr);
    // Compares pointers: the search answers the list's own object, not a copy.
    EXPECT_EQ(Mgr()->FindCategoryForFile(QStringLiteral("a.PNG")), Mgr()->Categories(0));
}

TEST_F(FileCategories, NewIniGetsBuiltIns)
{
    ASSERT_TRUE(WriteFile(IniPath, "[General]\nKeep=1\n"));
    TMaskComboBox combo;
    // The path is padded with spaces to show that it is trimmed before use; LastUsedIni then holds
    // the trimmed form. Even without forcing, this take-over adds the missing categories to an
    // existing file.
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(QStringLiteral("  ") + IniPath + QStringLiteral(" "), false);
    EXPECT_EQ(TMaskComboBoxHelper::LastUsedIni, IniPath);

    TMemIniFile ini(IniPath);
    ExpectBuiltInSection(ini);
    EXPECT_TRUE(ini.ValueExists(Ex, QStringLiteral("UserFilterString")));
    // The default "x" would come back if the key were missing, so this tells an empty stored
    // history from none at all.
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("UserFilterString"), QStringLiteral("x")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Keep"), {}), QStringLiteral("1"));
    ASSERT_TRUE(TMaskComboBoxHelper::FilterStrings);
    EXPECT_TRUE(TMaskComboBoxHelper::FilterStrings->isEmpty());
}

TEST_F(FileCategories, BuiltInNamesFollowLanguageInUse)
{
    const QString lng = Dir.filePath(QStringLiteral("German.lng"));
    // Only the Images category gets a translation, which is enough to see whether names come from
    // the language file.
    ASSERT_TRUE(WriteFile(lng, "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\nTLMaskCatImages=Bilder\n"));
    // The language applies to the whole process and the fixture does not restore it, so the return
    // to English further down matters to later tests as well.
    ASSERT_TRUE(TLLoadLanguageFile(lng));
    ASSERT_TRUE(WriteFile(IniPath, ""));
    TMaskComboBox combo;
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    TMemIniFile ini(IniPath);
    // The name is stored in the language that was in use when the section was written.
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("Name_0"), {}), QStringLiteral("Bilder"));
    EXPECT_EQ(combo.itemText(0), QStringLiteral("[Bilder] ") + ImagesMasks);

    // The entry follows the language of the moment, whatever name was stored.
    TLResetToEnglish();
    // The internal name is looked up without regard to case and decides the result; the stored
    // name "Bilder" is ignored because the internal name is a built-in one.
    EXPECT_EQ(TFileCategoryManager::LocalizedName(QStringLiteral("IMAGESMASK"), QStringLiteral("Bilder")),
              QStringLiteral("Images"));
    // An empty text adds nothing to the history but still rebuilds the rows, which makes this call
    // a plain refresh.
    TMaskComboBoxHelper::For(&combo)->UpdateFilterStringsItem(QString());
    EXPECT_EQ(combo.itemText(0), QStringLiteral("[Images] ") + ImagesMasks);
}

TEST_F(FileCategories, SaveLoadRoundTrip)
{
    // Added categories go behind the built-in ones, so this one gets index 11 and the next one 12.
    TFileCategory *mine = Mgr()->AddCategory(QStringLiteral("My stuff"), QStringLiteral("mine"));
    mine->AddMask(QStringLiteral("*.Foo"));
    mine->AddMask(QStringLiteral("notes*"));
    Mgr()->AddCategory(QStringLiteral("Empty"), QString());

    // A longer stale list and the history are in the section already.
    ASSERT_TRUE(WriteFile(IniPath, "[DefaultMaskCategoriesEx]\nCount=20\nName_19=stale\nUserFilterString=*.a%*.b\n"
                                   "[Other]\nx=1\n"));
    {
        TMemIniFile ini(IniPath);
        // Saving changes the ini object only; UpdateFile below brings the change to disk. The old
        // numbered keys must go, or Name_19 would outlive the shorter list of 13, while the
        // history and other sections have to survive.
        Mgr()->SaveToIni(&ini);
        ini.UpdateFile();
    }
    TMemIniFile ini(IniPath);
    EXPECT_EQ(ini.ReadInteger(Ex, QStringLiteral("Count"), 0), 13);
    EXPECT_FALSE(ini.ValueExists(Ex, QStringLiteral("Name_19")));
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("UserFilterString"), {}), QStringLiteral("*.a%*.b"));
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("Extensions_11"), {}), QStringLiteral("*.foo;notes*"));
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("InternalName_12"), {}), QStringLiteral("Empty"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("x"), {}), QStringLiteral("1"));

    // Puts the list back to 11 first, so the 13 entries found afterwards can only come from the
    // load.
    ResetToBuiltIns();
    Mgr()->LoadFromIni(&ini);
    ASSERT_EQ(Mgr()->Count(), 13);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(Mgr()->Categories(i)->Name(), Str(Expected[i].Name));
        EXPECT_EQ(Mgr()->Categories(i)->InternalName(), Str(Expected[i].InternalName));
        EXPECT_EQ(Mgr()->Categories(i)->Masks().join(u';'), Str(Expected[i].Masks));
    }
    EXPECT_EQ(Mgr()->Categories(11)->Name(), QStringLiteral("My stuff"));
    EXPECT_EQ(Mgr()->Categories(11)->InternalName(), QStringLiteral("mine"));
    EXPECT_EQ(Mgr()->Categories(11)->Masks(), QStringList({QStringLiteral("*.foo"), QStringLiteral("notes*")}));
    EXPECT_EQ(Mgr()->Categories(12)->IndexInList(), 12);
    // A category without masks survives saving and loading; it is not dropped as empty.
    EXPECT_TRUE(Mgr()->Categories(12)->Masks().isEmpty());

    // Nothing happens without a file object.
    Mgr()->LoadFromIni(nullptr);
    // Null is accepted by both calls, and the count below shows that the load did not fall back to
    // the built-in list.
    Mgr()->SaveToIni(nullptr);
    EXPECT_EQ(Mgr()->Count(), 13);
}

TEST_F(FileCategories, LoadReadsHandEditedSection)
{
    TMemIniFile ini(QString{});
    ini.WriteInteger(Ex, QStringLiteral("Count"), 2);
    ini.WriteString(Ex, QStringLiteral("Name_0"), QStringLiteral("Raw Pics"));
    ini.WriteString(Ex, QStringLiteral("InternalName_0"), QStringLiteral("  "));
    // Splitting at the semicolons gives " *.CR2 ", an empty item, a blank item, "*.NEF" and an
    // empty item. Trimming, dropping the blanks and lowering the case leaves *.cr2 and *.nef.
    ini.WriteString(Ex, QStringLiteral("Extensions_0"), QStringLiteral(" *.CR2 ;; ;*.NEF;"));
    ini.WriteString(Ex, QStringLiteral("Name_1"), QStringLiteral("Bilder"));
    // Written in mixed case to show that a built-in internal name is recognised in any case, so
    // the row reads "[Images]" and not "[Bilder]".
    ini.WriteString(Ex, QStringLiteral("InternalName_1"), QStringLiteral("ImagesMask"));
    ini.WriteString(Ex, QStringLiteral("Extensions_1"), QStringLiteral("*.jpg"));
    Mgr()->LoadFromIni(&ini);
    ASSERT_EQ(Mgr()->Count(), 2);
    const TFileCategory *raw = Mgr()->Categories(0);
    EXPECT_EQ(raw->InternalName(), QStringLiteral("Raw Pics"));
    EXPECT_EQ(raw->Masks(), QStringList({QStringLiteral("*.cr2"), QStringLiteral("*.nef")}));

    // A blank internal name shows the stored name; a built-in one the
    // language's name.
    TMaskComboBox combo;
    TMaskComboBoxHelper::For(&combo)->UpdateFilterStringsItem(QString());
    EXPECT_EQ(Items(combo), QStringList({QStringLiteral("[Raw Pics] *.cr2;*.nef"), QStringLiteral("[Images] *.jpg")}));
}

TEST_F(FileCategories, HostileCountStaysBounded)
{
    // A count that is not a positive number brings the built-in list back. The -1 marks the case
    // without an exact expectation: a huge count must neither be believed nor discard the entry
    // that is really there.
    const struct
    {
        const char *Count;
        int ExpectedCount;
    } cases[] = {{"-5", 11}, {"0", 11}, {"abc", 11}, {"2147483647", -1}};
    for (const auto &c : cases) {
        TMemIniFile ini(QString{});
        ini.WriteString(Ex, QStringLiteral("Count"), Str(c.Count));
        ini.WriteString(Ex, QStringLiteral("Name_0"), QStringLiteral("One"));
        ini.WriteString(Ex, QStringLiteral("Extensions_0"), QStringLiteral("*.one"));
        QElapsedTimer t;
        t.start();
        Mgr()->LoadFromIni(&ini);
        if (c.ExpectedCount >= 0) {
            EXPECT_EQ(Mgr()->Count(), c.ExpectedCount) << c.Count;
            EXPECT_EQ(Mgr()->Categories(0)->InternalName(), QStringLiteral("imagesmask")) << c.Count;
            // The fallback also repairs the ini object: the bad count is replaced by 11.
            EXPECT_EQ(ini.ReadInteger(Ex, QStringLiteral("Count"), 0), 11) << c.Count;
        } else {
            // No more entries than the section has keys.
            EXPECT_LE(Mgr()->Count(), ini.ReadSection(Ex).size()) << c.Count;
            EXPECT_EQ(Mgr()->Categories(0)->Name(), QStringLiteral("One"));
        }
    }
}

TEST_F(FileCategories, MigratesOlderSection)
{
    // History items are separated by percent signs, and an item with a space in it stands in
    // double quotes, so this text holds two items: *.txt and my *.log.
    ASSERT_TRUE(WriteFile(IniPath, "[DefaultMaskCategories]\nUserFilterString=*.txt%\"my *.log\"\n"));
    TMaskComboBox combo;
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    TMemIniFile ini(IniPath);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("DefaultMaskCategories")));
    ExpectBuiltInSection(ini);
    // The history text moves to the new section as it was, quotes included; only the list in
    // memory is split and unquoted.
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("UserFilterString"), {}), QStringLiteral("*.txt%\"my *.log\""));
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings, QStringList({QStringLiteral("*.txt"), QStringLiteral("my *.log")}));
    // Eleven categories plus two history items, so the history starts at row 11.
    ASSERT_EQ(combo.count(), 13);
    EXPECT_EQ(combo.itemText(11), QStringLiteral("*.txt"));
    EXPECT_EQ(combo.itemText(12), QStringLiteral("my *.log"));
}

TEST_F(FileCategories, OlderSectionDroppedWhenCategoriesExist)
{
    // Both sections carry a history. The newer one wins, and the older section is still removed
    // instead of being merged.
    ASSERT_TRUE(WriteFile(IniPath, "[DefaultMaskCategories]\nUserFilterString=*.old\n"
                                   "[DefaultMaskCategoriesEx]\nCount=1\nName_0=Pics\nInternalName_0=pics\n"
                                   "Extensions_0=*.png\nUserFilterString=*.new\n"));
    TMaskComboBox combo;
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    TMemIniFile ini(IniPath);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("DefaultMaskCategories")));
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("UserFilterString"), {}), QStringLiteral("*.new"));
    EXPECT_EQ(Items(combo), QStringList({QStringLiteral("[Pics] *.png"), QStringLiteral("*.new")}));
}

TEST_F(FileCategories, HistoryWrittenBeforeCategoriesIsKept)
{
    // An ini that got the history before it ever had the categories (the
    // file was made after the first take-over) keeps that history.
    ASSERT_TRUE(WriteFile(IniPath, "[DefaultMaskCategoriesEx]\nUserFilterString=*.keep%*.me\n"));
    TMaskComboBox combo;
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    TMemIniFile ini(IniPath);
    // The missing Count is what triggers writing the built-in list, even though the section itself
    // already exists.
    ExpectBuiltInSection(ini);
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("UserFilterString"), {}), QStringLiteral("*.keep%*.me"));
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings, QStringList({QStringLiteral("*.keep"), QStringLiteral("*.me")}));
}

TEST_F(FileCategories, MigratesFilesFilterString)
{
    // Splits into *.a, *.B, *.b, an empty item and *.c. The list in memory keeps the first
    // spelling, *.B, and drops *.b and the empty item, while the text copied to the new key stays
    // unfiltered.
    ASSERT_TRUE(WriteFile(IniPath, "[Files]\nFilterString=*.a%*.B%*.b%%*.c\nOther=7\n"));
    TMaskComboBox combo;
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    TMemIniFile ini(IniPath);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Files"), QStringLiteral("FilterString")));
    // Only the moved key leaves the Files section, since its other settings do not belong to the
    // filter history.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Files"), QStringLiteral("Other"), {}), QStringLiteral("7"));
    EXPECT_EQ(ini.ReadString(Ex, QStringLiteral("UserFilterString"), {}), QStringLiteral("*.a%*.B%*.b%%*.c"));
    // Duplicates (any case) and empty items are left out.
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings,
              QStringList({QStringLiteral("*.a"), QStringLiteral("*.B"), QStringLiteral("*.c")}));

    // With a history in the new place the older key stays untouched.
    ASSERT_TRUE(WriteFile(IniPath, "[Files]\nFilterString=*.old\n[DefaultMaskCategoriesEx]\nUserFilterString=*.new\n"));
    // Forced, because the file was rewritten after the first take-over and has to be read again.
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    TMemIniFile again(IniPath);
    EXPECT_EQ(again.ReadString(QStringLiteral("Files"), QStringLiteral("FilterString"), {}), QStringLiteral("*.old"));
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings, QStringList({QStringLiteral("*.new")}));
}

TEST_F(FileCategories, TakeOverCutsHistoryTo40)
{
    QStringList many;
    for (int i = 0; i < 45; ++i)
        many << QStringLiteral("*.e%1").arg(i);
    // Writes *.e0 to *.e44, five more than the limit. As the history runs from newest to oldest,
    // cutting at the end keeps *.e0 to *.e39 and loses the oldest.
    ASSERT_TRUE(WriteFile(IniPath, "[DefaultMaskCategoriesEx]\nUserFilterString=" + many.join(u'%').toUtf8() + "\n"));
    TMaskComboBox combo;
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings, many.mid(0, 40));
    EXPECT_EQ(combo.count(), 11 + 40);
}

TEST_F(FileCategories, HistoryRules)
{
    ASSERT_TRUE(WriteFile(IniPath, ""));
    TMaskComboBox combo;
    combo.setEditable(true);
    TMaskComboBoxHelper *h = TMaskComboBoxHelper::For(&combo);
    h->TakeOverComboBox(IniPath, true);
    auto stored = [&] {
        return TMemIniFile(IniPath).ReadString(Ex, QStringLiteral("UserFilterString"), QStringLiteral("<none>"));
    };

    // A category's masks are no history entry; the same text in another case is.
    h->UpdateFilterStringsItem(QStringLiteral("  ") + ImagesMasks + QStringLiteral(" "));
    EXPECT_TRUE(TMaskComboBoxHelper::FilterStrings->isEmpty());
    EXPECT_EQ(stored(), QString());
    h->UpdateFilterStringsItem(ImagesMasks.toUpper());
    // The comparison with category masks respects case, unlike the search for duplicates within
    // the history.
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings, QStringList({ImagesMasks.toUpper()}));
    EXPECT_EQ(stored(), ImagesMasks.toUpper());

    h->UpdateFilterStringsItem(QStringLiteral("   "));
    EXPECT_EQ(TMaskComboBoxHelper::FilterStrings->size(), 1);

    // Newest first; entering a known text again (any case) moves it up.
    h->UpdateFilterStringsItem(QStringLiteral("*.txt"));
    h->UpdateFilterStringsItem(QStringLiteral("my *.log"));
    h->UpdateFilterStringsItem(QStringLiteral("*.TXT"));
    // The second *.TXT replaces *.txt instead of joining it: the entry moves to the front and
    // takes the new spelling.
    const QStringList expected({QStringLiteral("*.TXT"), QStringLiteral("my *.log"), ImagesMasks.toUpper()});
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings, expected);
    // The space in "my *.log" calls for quotes in the stored text; the other two items go in bare.
    EXPECT_EQ(stored(), QStringLiteral("*.TXT%\"my *.log\"%") + ImagesMasks.toUpper());
    EXPECT_EQ(Items(combo).mid(11), expected);

    // At most 40, the oldest dropped.
    for (int i = 0; i < 50; ++i)
        h->UpdateFilterStringsItem(QStringLiteral("*.n%1").arg(i));
    // Fifty new entries on top of the three old ones: *.n49 is the newest, and counting back 40
    // ends at *.n10, so the three old ones and *.n0 to *.n9 are gone.
    ASSERT_EQ(TMaskComboBoxHelper::FilterStrings->size(), 40);
    EXPECT_EQ(TMaskComboBoxHelper::FilterStrings->first(), QStringLiteral("*.n49"));
    EXPECT_EQ(TMaskComboBoxHelper::FilterStrings->last(), QStringLiteral("*.n10"));
    // Splitting the stored text must give back the list in memory, so the file was cut to 40 as
    // well.
    EXPECT_EQ(DelimitedTextToList(stored(), u'%'), *TMaskComboBoxHelper::FilterStrings);
    EXPECT_EQ(combo.count(), 51);
}

TEST_F(FileCategories, HistoryNotWrittenToMissingIni)
{
    ASSERT_TRUE(WriteFile(IniPath, ""));
    TMaskComboBox combo;
    TMaskComboBoxHelper *h = TMaskComboBoxHelper::For(&combo);
    h->TakeOverComboBox(IniPath, true);
    // The folder is missing too, so a write would first have to create it; the last check shows
    // that this does not happen.
    const QString missing = Dir.filePath(QStringLiteral("gone/Trovelander.ini"));
    h->TakeOverComboBox(missing, true); // keeps categories and history
    EXPECT_EQ(TMaskComboBoxHelper::LastUsedIni, missing);
    EXPECT_EQ(combo.count(), 11);
    // The entry is still usable in this session, only the write is left out.
    h->UpdateFilterStringsItem(QStringLiteral("*.x"));
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings, QStringList({QStringLiteral("*.x")}));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("gone"))));
}

TEST_F(FileCategories, HistoryWriteSkippedWhenIniCannotBeLocked)
{
    ASSERT_TRUE(WriteFile(IniPath, "[DefaultMaskCategoriesEx]\nUserFilterString=*.old\n"));
    TMaskComboBox combo;
    TMaskComboBoxHelper *h = TMaskComboBoxHelper::For(&combo);
    h->TakeOverComboBox(IniPath, true);
    // Taken after the take-over, which itself adds the categories to the file; only changes from
    // here on count.
    const QByteArray before = ReadFile(IniPath);

    // Another writer holds the lock and never lets go: the change stays in
    // memory, the file as it was.
    {
        // Lives to the end of the inner block, so the lock is held during the update and during
        // the comparison after it.
        TIniFileLock other(IniPath);
        ASSERT_TRUE(other.TryLock());
        h->UpdateFilterStringsItem(QStringLiteral("*.busy"));
        EXPECT_EQ(ReadFile(IniPath), before);
    }
    // A lock file that cannot be made (a folder in its place).
    ASSERT_TRUE(QFile::remove(IniPath + QStringLiteral(".lock")));
    // The folder has the name the lock file would get, so the lock fails for another reason than a
    // rival holder. The old lock file had to be removed first to free that name.
    ASSERT_TRUE(QDir().mkdir(IniPath + QStringLiteral(".lock")));
    h->UpdateFilterStringsItem(QStringLiteral("*.nolock"));
    EXPECT_EQ(ReadFile(IniPath), before);
    // Neither failed write cost an entry: both new texts stand before the one read from the file,
    // newest first.
    EXPECT_EQ(*TMaskComboBoxHelper::FilterStrings,
              QStringList({QStringLiteral("*.nolock"), QStringLiteral("*.busy"), QStringLiteral("*.old")}));
}

TEST_F(FileCategories, ComboEntryTexts)
{
    // For a built-in internal name the passed display name is ignored; for an unknown one, as in
    // the next check, it is shown. Without masks the row still ends in the space after the
    // bracket.
    EXPECT_EQ(TMaskComboBoxHelper::CreateDefaultFilterStringCategory(QStringLiteral("codemask"),
                                                                     QStringLiteral("Whatever"),
                                                                     {QStringLiteral("*.c"), QStringLiteral("*.h")}),
              QStringLiteral("[Code] *.c;*.h"));
    EXPECT_EQ(
        TMaskComboBoxHelper::CreateDefaultFilterStringCategory(QStringLiteral("mine"), QStringLiteral("Mine"), {}),
        QStringLiteral("[Mine] "));

    ASSERT_TRUE(WriteFile(IniPath, ""));
    TMaskComboBox combo;
    TMaskComboBoxHelper *h = TMaskComboBoxHelper::For(&combo);
    h->TakeOverComboBox(IniPath, true);
    ASSERT_EQ(combo.count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(combo.itemText(i), EntryOf(Expected[i]));

    // The row is recognised in any case, and the answer is the category's own mask text, not the
    // upper-case text passed in.
    EXPECT_EQ(h->ReturnFilterStringsFromSelection(QStringLiteral("[IMAGES] ") + ImagesMasks.toUpper()), ImagesMasks);
    EXPECT_EQ(h->ReturnFilterStringsFromSelection(QStringLiteral("[All] *.*")), QStringLiteral("*.*"));
    // Brackets alone do not make a category: a text that matches no row comes back unchanged,
    // brackets included.
    EXPECT_EQ(h->ReturnFilterStringsFromSelection(QStringLiteral("[Nope] *.x")), QStringLiteral("[Nope] *.x"));
    EXPECT_EQ(h->ReturnFilterStringsFromSelection(QStringLiteral("*.txt")), QStringLiteral("*.txt"));
}

TEST_F(FileCategories, SelectingCategoryShowsMasksAndDropDownRestores)
{
    ASSERT_TRUE(WriteFile(IniPath, "[DefaultMaskCategoriesEx]\nUserFilterString=*.txt\n"));
    TMaskComboBox combo;
    combo.setEditable(true);
    combo.show();
    TMaskComboBoxHelper::For(&combo)->TakeOverComboBox(IniPath, true);
    // The helper is a child object of its combo box, found by this object name, which is how a
    // second call to For can return the same one.
    TMaskComboBoxHelper *h = combo.findChild<TMaskComboBoxHelper *>(QStringLiteral("MaskComboBoxHelper"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TMaskComboBoxHelper::For(&combo), h); // one helper per combo box
    // An editable QComboBox would otherwise add typed text as a row of its own on Enter, beside
    // the history the helper manages.
    EXPECT_EQ(combo.insertPolicy(), QComboBox::NoInsert);

    // Choosing the Images entry puts its plain masks into the edit field.
    combo.setCurrentIndex(0);
    // Qt sends activated only for a choice by the user, not for setCurrentIndex, so the test sends
    // it by hand.
    emit combo.activated(0);
    EXPECT_EQ(combo.currentIndex(), 0);
    // The row text itself is replaced by the plain masks, and that is why opening the list has to
    // restore it.
    EXPECT_EQ(combo.itemText(0), ImagesMasks);
    EXPECT_EQ(combo.lineEdit()->text(), ImagesMasks);

    // A history entry stays as it is.
    combo.setCurrentIndex(11);
    emit combo.activated(11);
    EXPECT_EQ(combo.itemText(11), QStringLiteral("*.txt"));
    combo.setCurrentIndex(0);

    // Opening the list shows the category entry again, and the edit field
    // keeps what it showed.
    combo.showPopup();
    EXPECT_EQ(combo.itemText(0), EntryOf(Expected[0]));
    EXPECT_EQ(combo.lineEdit()->text(), ImagesMasks);
    EXPECT_EQ(combo.count(), 12);
    combo.hidePopup();

    // Events of another sender are not ours.
    combo.setItemText(1, QStringLiteral("plain"));
    QComboBox other;
    // The other combo box is passed as sender. A rebuild would turn row 1 back into the Video
    // entry, so "plain" proves that nothing was touched.
    h->MaskComboBoxDropDown(&other);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("plain"));
    combo.setCurrentIndex(2);
    h->MaskComboBoxSelect(&other);
    // Had the selection been handled, row 2 would now hold the bare audio masks.
    EXPECT_EQ(combo.itemText(2), EntryOf(Expected[2]));
}

TEST_F(FileCategories, PlainComboBoxSelection)
{
    // Any combo box can be taken over; only the drop-down needs the owner's help.
    ASSERT_TRUE(WriteFile(IniPath, ""));
    QComboBox combo;
    TMaskComboBoxHelper *h = TMaskComboBoxHelper::For(&combo);
    h->TakeOverComboBox(IniPath, true);
    // Row 10 is the last category, the catch-all with the masks *.*.
    combo.setCurrentIndex(10);
    emit combo.activated(10);
    EXPECT_EQ(combo.currentText(), QStringLiteral("*.*"));
    // A plain QComboBox does not tell the helper that its list opens, so its owner has to make
    // this call; choosing a row works without help through the activated signal.
    h->MaskComboBoxDropDown(&combo);
    EXPECT_EQ(combo.itemText(10), QStringLiteral("[All] *.*"));
}

// First take-over of a process without an ini: built-in categories, an empty
// history, nothing written; a later take-over (not forced) then does not read.
static int FirstTakeOverScenario()
{
    // The parent test passes the path through the environment, as the child is started without
    // arguments.
    const QString iniPath = qEnvironmentVariable("TROVE_MASK_INI");
    TMaskComboBox combo;
    TMaskComboBoxHelper *h = TMaskComboBoxHelper::For(&combo);
    h->TakeOverComboBox(iniPath, false);
    if (!TMaskComboBoxHelper::FilterStrings || !TMaskComboBoxHelper::FilterStrings->isEmpty())
        return 10;
    // With no file there, the take-over must still fill the rows, but it must not create the ini.
    if (combo.count() != 11 || QFileInfo::exists(iniPath))
        return 11;
    if (!WriteFile(iniPath, "[DefaultMaskCategoriesEx]\nUserFilterString=*.later\n"))
        return 12;
    // The file now has a history, but this call does not force a read, so the rows have to stay at
    // 11. Only the forced call after it may bring in *.later as row 11.
    h->TakeOverComboBox(iniPath, false);
    if (combo.count() != 11 || !TMaskComboBoxHelper::FilterStrings->isEmpty())
        return 13;
    h->TakeOverComboBox(iniPath, true);
    if (combo.count() != 12 || combo.itemText(11) != QStringLiteral("*.later"))
        return 14;
    return 0;
}
// The name has to match the value of TROVE_TEST_CHILD that the test below sets.
TROVE_CHILD_SCENARIO("mask-first-takeover", FirstTakeOverScenario);

// Starts this same test program again as a child, since other tests in this process may have done
// take-overs already and the scenario is about the first one.
TEST_F(FileCategories, FirstTakeOverWithoutIni)
{
    TScopedEnv child("TROVE_TEST_CHILD", "mask-first-takeover");
    TScopedEnv ini("TROVE_MASK_INI", IniPath.toUtf8());
    const TRunResult r = testsupport::Run(QCoreApplication::applicationFilePath(), {});
    // An exit code from 10 to 14 names the step of the scenario that failed.
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
}
