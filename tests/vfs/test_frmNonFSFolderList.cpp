// The archive panel model behind a real panel controller: choosing the
// handler, opening, browsing, typed paths, leaving, re-reading, and the rows
// as the panel shows them.
#include "ArchiveModelFixture.h"

#include "models/clsTLColumnHeader.h"
#include "platform/lang/TLLanguage.h"

using namespace archivemodeltest;
using testsupport::WriteFile;

namespace {

TEST_F(ArchiveModelTest, OpensByItStartingWithUpRowAndBackAtRootFocusesTheArchive)
{
    const QString arc = MakeArchive(QStringLiteral("a.zip"), Standard());
    MakeController();
    Ctl->SetPath(Root, false);
    Ctl->SetPath(arc, false);
    ASSERT_EQ(Ctl->ModelInUse(), Model);
    EXPECT_EQ(Model->CurrentNonWinFSName, arc);
    EXPECT_EQ(Model->Address, arc + u'/');
    EXPECT_EQ(GetPathNameFromAbsoluteID(Model->FullPIDL), arc);
    // ".." first, folders, then files; the implied folder "pics" is there.
    EXPECT_EQ(Names(), (QStringList{"..", "docs", "pics", "readme.md", "zero.bin"}));
    EXPECT_EQ(Model->NbrOfFolders, 2);
    EXPECT_EQ(Model->NbrOfFiles, 2);
    EXPECT_EQ(Model->TotFileSize, 5000);
    EXPECT_EQ(Lv.Count, 5);
    EXPECT_EQ(Lv.UpdateDepth, 0);
    // At the root ".." leads to the folder holding the archive.
    EXPECT_EQ(GetPathNameFromAbsoluteID(Model->Items(0)->FullID()), Root);
    QString why;
    EXPECT_TRUE(Model->IsConsistent(&why)) << why.toStdString();

    // Into a folder and back: the folder left is focused.
    Ctl->SetFocusedItem(Row(QStringLiteral("docs")));
    Ctl->EnterOrDblClickPressed(Row(QStringLiteral("docs")));
    EXPECT_EQ(Names(), (QStringList{"..", "sub", "a.txt"}));
    EXPECT_EQ(Model->Address, arc + QStringLiteral("/docs"));
    EXPECT_FALSE(Model->Items(0)->HasFullID());
    Ctl->Back();
    EXPECT_EQ(Focused(), QStringLiteral("docs"));
    EXPECT_EQ(Model->Address, arc + u'/');

    // Back at the root leaves: the folder, with the archive focused.
    Ctl->Back();
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(GetPathNameFromAbsoluteID(Ctl->FullPIDL()), Root);
    EXPECT_EQ(Focused(), QStringLiteral("a.zip"));
    EXPECT_EQ(Model->NonWinFSHandler, nullptr);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(ArchiveModelTest, EnterOnAnArchiveInAShellPaneOpensItLikeAFolder)
{
    MakeArchive(QStringLiteral("a.zip"), Standard());
    MakeArchive(QStringLiteral("b.7z"), {MemFile(QStringLiteral("x"))});
    // No program registered and a name no registry entry lists: found by content.
    MakeArchive(QStringLiteral("noext"), {MemFile(QStringLiteral("y"))});
    MakeController();
    struct Case
    {
        QString Name;
        QStringList Rows;
    };
    const Case cases[] = {
        {"a.zip", {"..", "docs", "pics", "readme.md", "zero.bin"}}, {"b.7z", {"..", "x"}}, {"noext", {"..", "y"}}};
    for (const Case &c : cases) {
        Ctl->SetPath(Root, false);
        const int row = Row(c.Name);
        ASSERT_GE(row, 0) << c.Name.toStdString();
        Ctl->SetFocusedItem(row);
        Ctl->EnterOrDblClickPressed(row);
        EXPECT_EQ(Ctl->ModelInUse(), Model) << c.Name.toStdString();
        EXPECT_EQ(Names(), c.Rows) << c.Name.toStdString();
    }
}

TEST_F(ArchiveModelTest, HandlerChoiceFollowsTheRegistryOrderExtensionsAndCapabilities)
{
    MakeController();
    const QString zip = MakeArchive(QStringLiteral("a.zip"), {});
    const QString odd = MakeArchive(QStringLiteral("a.odd"), {});
    const QString txt = Root + QStringLiteral("/t.txt");
    ASSERT_TRUE(WriteFile(txt, kArchiveMagic)); // an archive's content under a registered text name
    using Reg = QList<TrovelanderSetting::TNonWinFSIniRecord>;
    struct Case
    {
        const char *What;
        Reg Registry;
        QString File;
        bool Force;
        bool Handler;
        int Probes; // CanYouHandleThis calls
        QString PIPath;
    };
    const QString missing = Root + QStringLiteral("/gone.wcx");
    const Case cases[] = {
        {"by extension, not asked", {BuiltIn("7z;zip")}, zip, false, true, 0, "TROVELANDER.TLX"},
        {"extension listed nowhere", {BuiltIn("7z")}, zip, false, false, 0, {}},
        {"missing plug-in skipped, next entry",
         {BuiltIn("zip", 192, missing), BuiltIn("zip", 192, "trovelander.tlx")},
         zip,
         false,
         true,
         0,
         "trovelander.tlx"},
        {"type 0 never", {BuiltIn("zip", 192, "TROVELANDER.TLX", 0)}, zip, false, false, 0, {}},
        {"type 0 never, forced", {BuiltIn("zip", 192, "TROVELANDER.TLX", 0)}, zip, true, false, 0, {}},
        {"plug-in entries wait for their handler",
         {BuiltIn("zip", 192, "TROVELANDER.TLX", 1)},
         zip,
         false,
         false,
         0,
         {}},
        {"forced: by content, whatever the extension", {BuiltIn("7z")}, odd, true, true, 1, "TROVELANDER.TLX"},
        {"forced: no detection capability, never asked", {BuiltIn("7z", 128)}, odd, true, false, 0, {}},
        {"no program registered: by content", {BuiltIn("7z")}, odd, false, true, 1, "TROVELANDER.TLX"},
        {"registered program, unknown extension: none", {BuiltIn("7z")}, txt, false, false, 0, {}},
        {"registered program, forced: by content", {BuiltIn("7z")}, txt, true, true, 1, "TROVELANDER.TLX"},
    };
    for (const Case &c : cases) {
        TrovelanderSetting::arrNonWinFSIniRec = c.Registry;
        Store.CanYouHandleCalls = 0;
        TPidlGuard pidl(GetPIDLFromPath(c.File));
        std::unique_ptr<TBaseNonWinFS> h(Model->DoYouHandleThisNonFS(pidl.P, c.Force));
        EXPECT_EQ(h != nullptr, c.Handler) << c.What;
        EXPECT_EQ(Store.CanYouHandleCalls, c.Probes) << c.What;
        if (h) {
            EXPECT_EQ(h->NonFSPIPath(), c.PIPath) << c.What;
        }
        EXPECT_EQ(Model->LastNonWinFSTested, c.Handler ? c.File : QString()) << c.What;
    }
}

TEST_F(ArchiveModelTest, SameItemIDListReusesTheKeptHandlerOtherwiseTestsByContentOrRefuses)
{
    const QString arc = MakeArchive(QStringLiteral("a.zip"), Standard());
    const QString plain = Root + QStringLiteral("/plain.zip");
    ASSERT_TRUE(WriteFile(plain, "not an archive"));
    MakeController();
    TPidlGuard pidl(GetPIDLFromPath(arc));
    ASSERT_TRUE(Model->DoYouHandleThisNonFSAndKeepHandler(pidl.P, false));
    const TBaseNonWinFS *kept = Model->NonWinFSHandler;
    Store.CanYouHandleCalls = 0;
    ASSERT_TRUE(Model->SetPath(pidl.P, nullptr, 0));
    EXPECT_EQ(Model->NonWinFSHandler, kept);
    EXPECT_EQ(Store.CanYouHandleCalls, 0);

    // Another list: tested again by content; a file that is no archive is
    // refused with the message, and the model keeps what it showed.
    TPidlGuard other(GetPIDLFromPath(plain));
    EXPECT_FALSE(Model->SetPath(other.P, nullptr, 0));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLArcUnkFormatCaption"));
    EXPECT_EQ(Dlg.Calls()[0].Title, QStringLiteral("Unsupported archive type"));
    EXPECT_EQ(Dlg.Calls()[0].Icon, tiError);
    EXPECT_EQ(Model->NonWinFSHandler, kept);
    EXPECT_EQ(Model->Count(), 5);
}

TEST_F(ArchiveModelTest, AnArchiveThatCannotBeReadSendsThePanelBackAndSaysWhichArchive)
{
    const QString arc = MakeArchive(QStringLiteral("bad.zip"), Standard());
    ASSERT_TRUE(WriteFile(arc, "MEMARX damaged"));
    MakeController();
    Ctl->SetPath(Root, false);
    // Extension accepted, reading fails: the panel stays on the folder, and
    // the user is told which archive did not open (and the handler's why).
    Ctl->SetFocusedItem(Row(QStringLiteral("bad.zip")));
    Ctl->EnterOrDblClickPressed(Row(QStringLiteral("bad.zip")));
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(GetPathNameFromAbsoluteID(Ctl->FullPIDL()), Root);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_TRUE(Dlg.Calls()[0].Text.contains(arc)) << Dlg.Calls()[0].Text.toStdString();
    EXPECT_EQ(Dlg.Calls()[0].Type, uint32_t(MB_ICONERROR));
    EXPECT_EQ(Lv.UpdateDepth, 0);
}

TEST_F(ArchiveModelTest, TypedPathsInsideTheArchive)
{
    QList<TMemoryEntry> e = Standard();
    e << MemFolder(QStringLiteral("docs/sub/deeper")) << MemFolder(QStringLiteral("Docs"))
      << MemFolder(QStringLiteral("sub"));
    const QString arc = MakeArchive(QStringLiteral("a.zip"), e);
    MakeController();
    // A path into the archive from anywhere: archive first, then the inside.
    Ctl->SetPath(arc + QStringLiteral("/docs/sub"), false);
    ASSERT_EQ(Ctl->ModelInUse(), Model);
    EXPECT_EQ(Model->InternalPath(), QStringLiteral("docs/sub"));

    struct Case
    {
        QString From; // inner folder before typing ("" root)
        QString Typed;
        QString Lands;
    };
    const Case cases[] = {
        {"", "docs/sub", "docs/sub"},                 // relative at the root
        {"docs", "sub/deeper", "docs/sub/deeper"},    // two components below a subfolder
        {"docs", "../pics", "pics"},                  // a sibling
        {"docs/sub", "  deeper ", "docs/sub/deeper"}, // blanks trimmed
        {"docs/sub", "/pics", "pics"},                // absolute inside the archive
        {"pics", "/Docs", "Docs"},                    // names differ by case: two folders
        {"pics", "/docs", "docs"},
        {"docs", "/sub", "sub"}, // from the root, although docs/sub exists too
    };
    for (const Case &c : cases) {
        Ctl->SetPath(arc + u'/' + c.From, false);
        ASSERT_EQ(Model->InternalPath(), c.From) << c.Typed.toStdString();
        Ctl->SetPath(c.Typed, false);
        EXPECT_EQ(Ctl->ModelInUse(), Model) << c.Typed.toStdString();
        EXPECT_EQ(Model->InternalPath(), c.Lands) << c.Typed.toStdString();
        EXPECT_EQ(Model->Address, arc + u'/' + c.Lands) << c.Typed.toStdString();
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    // A text beginning with the delimiter is not relative; the model keeps it.
    QString t = QStringLiteral("/docs");
    EXPECT_FALSE(Model->IsThisPathRelative(t));
    EXPECT_EQ(t, QStringLiteral("/docs"));
    QString nowhere = QStringLiteral("no/such");
    EXPECT_FALSE(Model->IsThisPathRelative(nowhere));
    EXPECT_FALSE(Model->IsThisPathAbsolute(nowhere));
}

TEST_F(ArchiveModelTest, ReReadsAfterTheArchiveIsReplacedAndLeavesWhenItIsDeleted)
{
    const QString arc = MakeArchive(QStringLiteral("a.zip"), Standard());
    MakeController();
    Ctl->SetPath(arc + QStringLiteral("/docs"), false);
    Ctl->SetFocusedItem(Row(QStringLiteral("a.txt")));

    // Replaced by another archive of the same name: same folder, same focus.
    QList<TMemoryEntry> next = Standard();
    next << MemFile(QStringLiteral("docs/new.txt"));
    MakeArchive(QStringLiteral("a.zip"), next);
    Ctl->ReReadSource();
    EXPECT_EQ(Ctl->ModelInUse(), Model);
    EXPECT_EQ(Model->InternalPath(), QStringLiteral("docs"));
    EXPECT_EQ(Names(), (QStringList{"..", "sub", "a.txt", "new.txt"}));
    EXPECT_EQ(Focused(), QStringLiteral("a.txt"));

    // Deleted: the panel returns to the folder that held it.
    ASSERT_TRUE(QFile::remove(arc));
    EXPECT_FALSE(Model->IsPathStillAvailable());
    Ctl->ReReadSource();
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
    EXPECT_EQ(GetPathNameFromAbsoluteID(Ctl->FullPIDL()), Root);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

TEST_F(ArchiveModelTest, AnEmptyArchiveShowsOnlyTheUpRow)
{
    const QString arc = MakeArchive(QStringLiteral("empty.zip"), {});
    MakeController();
    Ctl->SetPath(arc, false);
    ASSERT_EQ(Ctl->ModelInUse(), Model);
    EXPECT_EQ(Names(), QStringList{".."});
    EXPECT_EQ(Model->NbrOfFiles, 0);
    EXPECT_EQ(Model->NbrOfFolders, 0);
    EXPECT_EQ(Model->TotFileSize, 0);
    // Opening ".." leaves.
    Ctl->SetFocusedItem(0);
    Ctl->EnterOrDblClickPressed(0);
    EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS());
}

TEST_F(ArchiveModelTest, ColumnsCellTextsAndLongNames)
{
    QList<TMemoryEntry> e = Standard();
    const QString longName = QString(300, u'n');
    e << MemFile(longName, 1, 1);
    const QString arc = MakeArchive(QStringLiteral("a.zip"), e);
    MakeController();
    Ctl->SetPath(arc, false);

    // The handler's columns, the name column widened.
    TTLColumnHeader *h = Lv.GetTLColumnHeaders();
    ASSERT_EQ(h->Count(), 8);
    EXPECT_EQ(h->ColumnItem(0)->Width, 300);

    auto text = [this](const QString &row, int col) {
        QString t = QStringLiteral("untouched");
        Ctl->GetNodeText(Row(row), col, t, sfByte);
        return t;
    };
    Ctl->InitNodes(0, Ctl->Count() - 1);
    EXPECT_EQ(text("..", 0), QStringLiteral(".."));
    // Typed as in a folder pane, without the handler's internal name.
    EXPECT_EQ(text("..", 2), QStringLiteral("[up]"));
    for (int c = 3; c <= 7; ++c)
        EXPECT_EQ(text("..", c), QString()) << c;
    EXPECT_EQ(text("readme.md", 0), QStringLiteral("readme.md"));
    EXPECT_EQ(text("readme.md", 1), GetFormattedSize(5000, sfByte));
    EXPECT_EQ(text("readme.md", 3), GetFormattedSize(1000, sfByte));
    EXPECT_EQ(text("readme.md", 4), QString::number(0x1234));
    EXPECT_EQ(text("readme.md", 6), QStringLiteral("Deflate"));
    EXPECT_EQ(text("zero.bin", 4), QStringLiteral("0"));
    // A folder shows the size of what it holds once prepared for display.
    EXPECT_EQ(text("docs", 1), GetFormattedSize(107, sfByte));
    // Past the rows: untouched.
    QString t = QStringLiteral("untouched");
    Ctl->GetNodeText(99, 0, t, sfByte);
    EXPECT_EQ(t, QStringLiteral("untouched"));

    // The full name in the row, cut in the find data only.
    PFSItem item = Ctl->GetItemFSItem(Row(longName));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->DisplayName.size(), 300);
    EXPECT_EQ(item->FileData.cFileName.size(), 256);

    // Full item names: the archive, "/", the path from its root, whatever
    // folder is shown.
    Ctl->SetPath(arc + QStringLiteral("/docs/sub"), false);
    EXPECT_EQ(Ctl->ItemFileName(Row(QStringLiteral("deep.txt")), true), arc + QStringLiteral("/docs/sub/deep.txt"));
    EXPECT_EQ(Ctl->ItemFileName(Row(QStringLiteral("deep.txt")), false), QStringLiteral("deep.txt"));
}

TEST_F(ArchiveModelTest, SortingKeepsTheUpRowFirstAndTheFocus)
{
    QList<TMemoryEntry> e;
    e << MemFile(QStringLiteral("b"), 300, 10) << MemFile(QStringLiteral("a"), 200, 30)
      << MemFile(QStringLiteral("c"), 100, 20) << MemFolder(QStringLiteral("f"));
    e[0].CRC = 3;
    e[1].CRC = 10;
    e[2].CRC = 2;
    e[0].Time = UInt64ToFileTime(3);
    e[1].Time = UInt64ToFileTime(1);
    e[2].Time = UInt64ToFileTime(2);
    const QString arc = MakeArchive(QStringLiteral("s.zip"), e);
    MakeController();
    Ctl->SetPath(arc, false);
    Ctl->SetFocusedItem(Row(QStringLiteral("c")));
    struct Case
    {
        int Column;
        bool Asc;
        QStringList Rows;
    };
    const Case cases[] = {
        {0, true, {"..", "f", "a", "b", "c"}}, {0, false, {"..", "f", "c", "b", "a"}},
        {1, true, {"..", "f", "c", "a", "b"}}, {3, true, {"..", "f", "b", "c", "a"}},
        {4, true, {"..", "f", "c", "b", "a"}}, {5, true, {"..", "f", "a", "c", "b"}},
    };
    for (const Case &c : cases) {
        Model->SetSortOrderAsc(c.Asc);
        Ctl->SortList(c.Column);
        EXPECT_EQ(Names(), c.Rows) << c.Column;
        EXPECT_EQ(Focused(), QStringLiteral("c")) << c.Column;
        for (int i = 0; i < Model->Count(); ++i)
            EXPECT_EQ(Model->Items(i)->IndexInList, i);
    }
}

TEST_F(ArchiveModelTest, HintsCapabilitiesMenuAnswerAndLanguageChange)
{
    const QString arc = MakeArchive(QStringLiteral("a.zip"), Standard());
    MakeController();
    Ctl->SetPath(arc, false);
    EXPECT_EQ(Ctl->GetNodeHintText(0), TLText("TLListParentFolder"));
    const int readme = Row(QStringLiteral("readme.md"));
    const QString hint = Ctl->GetNodeHintText(readme);
    EXPECT_TRUE(hint.startsWith(QStringLiteral("readme.md"))) << hint.toStdString();
    EXPECT_EQ(Ctl->GetItemFSItem(readme)->Details().sInfoTip, hint);
    Model->LanguageHasChanged();
    EXPECT_TRUE(Ctl->GetItemFSItem(readme)->Details().sInfoTip.isEmpty());

    // A read-only handler: copy only, never on "..".
    bool ren, mov, cop, rec, del, par;
    Ctl->GetItemCapabilities(readme, ren, mov, cop, rec, del, par);
    EXPECT_EQ((std::vector<bool>{ren, mov, cop, rec, del, par}),
              (std::vector<bool>{false, false, true, false, false, false}));
    Ctl->GetItemCapabilities(0, ren, mov, cop, rec, del, par);
    EXPECT_FALSE(cop);
    EXPECT_FALSE(Ctl->ItemRenamable(readme));
    EXPECT_EQ(Ctl->ContextMenuPopUp(QPoint(), false, nullptr), kOwnMenuNoEdit);
    EXPECT_FALSE(Ctl->CanCreateDir());

    // The archive has no PIDLs of its own to enumerate; its folders are listed.
    TIDListArray none;
    EXPECT_THROW(Model->EnumeratePIDL(nullptr, false, false, none), Exception);
    std::unique_ptr<QStringList> folders;
    ASSERT_TRUE(Model->EnumeratePath(QStringLiteral("docs"), true, true, false, folders));
    EXPECT_EQ(*folders, QStringList{"docs/sub"});
}

} // namespace
