/*
 * Checks how document templates are found, offered in a menu and a combo box, and turned into new
 * files or folders. The process-wide FileNewDescription list links these steps: a tag of zero or
 * more is an index into it, while -3, -2 and -1 stand for the fixed entries simple file, folder
 * and shortcut. OnShellNewRequest takes such a tag and returns the path it made, or an empty
 * string when it refuses. Since the list is read just once, the fixture has to reset it around
 * each test.
 */
#include "foundation/libShellNew.h"
#include "platform/nativefs/TLNativeFS.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>

#include <thread>

using namespace testsupport;

namespace {

// A home whose Templates folder holds two templates, and a system data folder
// with one more plus a duplicate of a user template's name.
class ShellNewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FHome = std::make_unique<TScopedXdgHome>(FTmp.path());
        // A folder name other than the usual one shows that the scan follows user-dirs.dirs and
        // does not assume "Templates".
        ASSERT_TRUE(WriteFile(FTmp.path() + QStringLiteral("/home/.config/user-dirs.dirs"),
                              "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"));
        FTemplates = FTmp.path() + QStringLiteral("/home/Vorlagen");
        ASSERT_TRUE(QDir().mkpath(FTemplates));
        ASSERT_TRUE(QDir().mkpath(FTmp.path() + QStringLiteral("/usr/share/templates")));
        ASSERT_TRUE(WriteFile(FTemplates + QStringLiteral("/Letter.txt"), "Dear reader,\n"));
        ASSERT_TRUE(WriteFile(FTemplates + QStringLiteral("/plan"), "no extension here\n"));
        // Same name as the user's template but other content, so it would show if the wrong one
        // were used.
        ASSERT_TRUE(WriteFile(FTmp.path() + QStringLiteral("/usr/share/templates/Letter.txt"), "system\n"));
        ASSERT_TRUE(WriteFile(FTmp.path() + QStringLiteral("/usr/share/templates/Page.html"),
                              "<html><body></body></html>\n"));
        FDest = FTmp.path() + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(FDest));
        // An earlier test in the same process may have filled the list; without the reset its
        // templates would still be there and the scan would not run again.
        ResetFileNewListForTests();
    }
    void TearDown() override
    {
        // Leaves no entries behind that point into this test's folder, which is about to be
        // deleted.
        ResetFileNewListForTests();
        FHome.reset();
    }

    // Loads the list if needed and returns the first entry with this extension, written with its
    // dot, or empty for templates without one. The index also serves as the tag for
    // OnShellNewRequest. A miss gives -1, which is the shortcut's tag, so callers must check for
    // zero or more before using it.
    int IndexOfExt(const QString &ext)
    {
        LoadFileNewList();
        for (int i = 0; i < FileNewDescription.size(); ++i)
            if (FileNewDescription[i].Extension == ext)
                return i;
        return -1;
    }

    QTemporaryDir FTmp;
    std::unique_ptr<TScopedXdgHome> FHome;
    QString FTemplates;
    QString FDest;
};

TEST_F(ShellNewTest, TemplatesFillMenuAndComboInOrder)
{
    QMenu menu;
    QList<int> clicked;
    ASSERT_TRUE(PopulateMenuItem(&menu, [&](QAction *a) { clicked << a->data().toInt(); }));

    // Sorted by name without regard to case; the user's "Letter.txt" hides
    // the system's template of the same name.
    ASSERT_EQ(FileNewDescription.size(), 3);
    const TFileNew &letter = FileNewDescription[0];
    EXPECT_EQ(letter.Extension, QStringLiteral(".txt"));
    EXPECT_EQ(letter.CreationMode, cmFileName);
    EXPECT_EQ(letter.CreationMedium, FTemplates + QStringLiteral("/Letter.txt"));
    EXPECT_FALSE(letter.FileType.isEmpty());
    EXPECT_GE(letter.IconeIndex, 0);
    EXPECT_EQ(FileNewDescription[1].Extension, QStringLiteral(".html"));
    EXPECT_EQ(FileNewDescription[2].Extension, QString());
    EXPECT_EQ(FileNewDescription[2].CreationMedium, FTemplates + QStringLiteral("/plan"));

    const QList<QAction *> actions = menu.actions();
    // Three fixed entries and a separator come first, so template i sits at position 4 + i.
    ASSERT_EQ(actions.size(), 4 + FileNewDescription.size());
    const QList<QPair<QString, int>> fixed = {
        {QStringLiteral("Simple file"), -3}, {QStringLiteral("Folder"), -2}, {QStringLiteral("Shortcut"), -1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->text(), fixed[i].first);
        EXPECT_EQ(actions[i]->data().toInt(), fixed[i].second);
    }
    EXPECT_TRUE(actions[3]->isSeparator());
    // The separator carries a tag far outside the list, and OnShellNewRequest refuses that number.
    EXPECT_EQ(actions[3]->data().toInt(), 99999);
    for (int i = 0; i < FileNewDescription.size(); ++i) {
        const TFileNew &e = FileNewDescription[i];
        // A template without an extension still gets its brackets, so its text ends in " []".
        EXPECT_EQ(actions[4 + i]->text(), e.FileType + QStringLiteral(" [") + e.Extension + QStringLiteral("]"));
        EXPECT_EQ(actions[4 + i]->data().toInt(), i);
    }
    // Position 1 is Folder with tag -2, and position 5 is 4 + 1, the template with index 1.
    actions[1]->trigger();
    actions[5]->trigger();
    EXPECT_EQ(clicked, (QList<int>{-2, 1}));

    // Filling again replaces the entries instead of adding to them.
    ASSERT_TRUE(PopulateMenuItem(&menu, {}));
    EXPECT_EQ(menu.actions().size(), 4 + FileNewDescription.size());

    QComboBox combo;
    ASSERT_TRUE(PopulateCombobox(&combo));
    // The combo box has no separator, so its templates start at 3 where the menu's start at 4.
    // Code that maps a position to a template must not mix the two.
    ASSERT_EQ(combo.count(), 3 + FileNewDescription.size());
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Simple file"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("Shortcut"));
    EXPECT_EQ(combo.itemText(3), menu.actions()[4]->text());
}

TEST_F(ShellNewTest, ListIsReadOncePerProcess)
{
    LoadFileNewList();
    const int before = FileNewDescription.size();
    // Added after the first load. Neither a second load, nor filling a menu, nor a request may
    // pick it up.
    ASSERT_TRUE(WriteFile(FTemplates + QStringLiteral("/Later.odt"), "x"));
    LoadFileNewList();
    QMenu menu;
    PopulateMenuItem(&menu, {});
    OnShellNewRequest(-3, FDest, {});
    EXPECT_EQ(FileNewDescription.size(), before);
}

TEST_F(ShellNewTest, FreeNamesAndContent)
{
    const int txt = IndexOfExt(QStringLiteral(".txt"));
    ASSERT_GE(txt, 0);
    // The description depends on the system's type database, so it is set by hand to make the
    // names below predictable.
    FileNewDescription[txt].FileType = QStringLiteral("Text Document");

    const QString d = FDest + u'/';
    ASSERT_TRUE(WriteFile(d + QStringLiteral("New Text Document.txt"), "first"));
    ASSERT_TRUE(WriteFile(d + QStringLiteral("New Text Document (2).txt"), "second"));
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("New Folder")));
    ASSERT_TRUE(WriteFile(d + QStringLiteral("Report.txt"), "mine"));
    // A dangling link takes its name: creating through it would write elsewhere.
    ASSERT_TRUE(NativeCreateSymlink(FTmp.path() + QStringLiteral("/nowhere"), d + QStringLiteral("New File")));

    struct Case
    {
        int tag;
        QString name;
        QString expected;
    };
    // With no name given, the name is "New" plus the type. The plain name and (2) are taken for
    // the text template, so it gets (3). The number goes before a template's extension, giving
    // "Report (2).txt"; a simple file has no extension of its own, so "Report.txt" is numbered at
    // the very end.
    const QList<Case> cases = {
        {txt, {}, QStringLiteral("New Text Document (3).txt")},
        {-2, {}, QStringLiteral("New Folder (2)")},
        {-3, {}, QStringLiteral("New File (2)")},
        {txt, QStringLiteral("Report"), QStringLiteral("Report (2).txt")},
        {-3, QStringLiteral("Report.txt"), QStringLiteral("Report.txt (2)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(OnShellNewRequest(c.tag, FDest, c.name), d + c.expected);
    }
    EXPECT_TRUE(NativeDirectoryExists(d + QStringLiteral("New Folder (2)")));
    EXPECT_EQ(ReadFile(d + QStringLiteral("New Text Document (3).txt")), QByteArray("Dear reader,\n"));
    EXPECT_EQ(ReadFile(d + QStringLiteral("Report (2).txt")), QByteArray("Dear reader,\n"));
    EXPECT_EQ(ReadFile(d + QStringLiteral("New File (2)")), QByteArray());
    // Nothing already there was touched.
    EXPECT_EQ(ReadFile(d + QStringLiteral("New Text Document.txt")), QByteArray("first"));
    EXPECT_EQ(ReadFile(d + QStringLiteral("New Text Document (2).txt")), QByteArray("second"));
    EXPECT_EQ(ReadFile(d + QStringLiteral("Report.txt")), QByteArray("mine"));
    // The dangling link counted as a taken name and nothing was written through it.
    EXPECT_FALSE(NativePathExists(FTmp.path() + QStringLiteral("/nowhere")));

    const int plain = IndexOfExt(QString());
    ASSERT_GE(plain, 0);
    const QString made = OnShellNewRequest(plain, FDest, QStringLiteral("notes"));
    // An empty extension adds nothing, not even a dot, and the template's content is still copied.
    EXPECT_EQ(made, d + QStringLiteral("notes"));
    EXPECT_EQ(ReadFile(made), QByteArray("no extension here\n"));
}

TEST_F(ShellNewTest, RefusalsCreateNothing)
{
    LoadFileNewList();
    // With three templates the valid indexes are 0 to 2, so n is the first one past the end.
    const int n = FileNewDescription.size();
    EXPECT_EQ(OnShellNewRequest(-1, FDest, {}), QString()); // shortcuts: the link dialog's work
    EXPECT_EQ(OnShellNewRequest(n, FDest, {}), QString());
    EXPECT_EQ(OnShellNewRequest(99999, FDest, {}), QString());
    // A typed name with a path in it is refused outright, whereas a slash in a type's description
    // is replaced.
    EXPECT_EQ(OnShellNewRequest(-3, FDest, QStringLiteral("../escape")), QString());
    EXPECT_EQ(OnShellNewRequest(-3, FDest + QStringLiteral("/missing"), {}), QString());
    // A template that vanished after the scan gives no path and no empty file.
    ASSERT_TRUE(NativeDeleteFile(FTemplates + QStringLiteral("/plan")));
    // Sorting by name puts "plan" last, so n - 1 is the template just deleted. The list still
    // holds it, and the request has to notice when it copies.
    EXPECT_EQ(OnShellNewRequest(n - 1, FDest, {}), QString());
    // QDir::System adds broken links and special files, so such leftovers would be found as well.
    EXPECT_TRUE(QDir(FDest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
}

// A type whose description holds a "/" (the database answers "text/plain"
// when it has no description) still names a file inside the destination.
TEST_F(ShellNewTest, TypeNamesNeverBecomePaths)
{
    const int i = IndexOfExt(QStringLiteral(".txt"));
    ASSERT_GE(i, 0);
    FileNewDescription[i].FileType = QStringLiteral("text/plain");
    // With this folder in place, a slash kept in the name would give the valid path "New
    // text/plain.txt", and the file would quietly land one level too deep.
    ASSERT_TRUE(QDir().mkpath(FDest + QStringLiteral("/New text")));
    const QString made = OnShellNewRequest(i, FDest, {});
    // The slash becomes a space, so the description stays readable and the file stays directly in
    // the destination.
    EXPECT_EQ(made, FDest + QStringLiteral("/New text plain.txt"));
    EXPECT_TRUE(QDir(FDest + QStringLiteral("/New text")).isEmpty());
}

// Two creators racing on the same names: every item gets its own name and
// none replaces another's.
TEST_F(ShellNewTest, ConcurrentCreatorsNeverShareOrOverwrite)
{
    // Also loads the shared list before the threads start, so they find it ready.
    const int txt = IndexOfExt(QStringLiteral(".txt"));
    ASSERT_GE(txt, 0);
    constexpr int kPerThread = 60;
    QStringList madeA, madeB;
    QStringList foldersA, foldersB;
    // Each thread appends to its own two lists, so the test needs no lock; the destination folder
    // is what they contend for.
    auto work = [&](QStringList &files, QStringList &folders) {
        for (int i = 0; i < kPerThread; ++i) {
            files << OnShellNewRequest(txt, FDest, QStringLiteral("Race"));
            folders << OnShellNewRequest(-2, FDest, QStringLiteral("Dir"));
        }
    };
    // std::thread copies its arguments, so std::ref is needed for the results to reach the lists
    // declared above.
    std::thread a(work, std::ref(madeA), std::ref(foldersA));
    std::thread b(work, std::ref(madeB), std::ref(foldersB));
    a.join();
    b.join();

    const QStringList files = madeA + madeB;
    const QStringList folders = foldersA + foldersB;
    // Equal names would collapse in the set and leave fewer than 120. Failed calls return empty
    // strings, which the loop below catches even if there was just one.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), 2 * kPerThread);
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()).size(), 2 * kPerThread);
    for (const QString &f : files) {
        ASSERT_FALSE(f.isEmpty());
        // Each path must name a file with the template's full text, not just a reserved empty one.
        EXPECT_EQ(ReadFile(f), QByteArray("Dear reader,\n")) << f.toStdString();
    }
    for (const QString &f : folders)
        EXPECT_TRUE(NativeDirectoryExists(f)) << f.toStdString();
    // 120 files and 120 folders make 240, so no visible extra entry was left behind by a lost
    // race.
    EXPECT_EQ(QDir(FDest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4 * kPerThread);
}

} // namespace
