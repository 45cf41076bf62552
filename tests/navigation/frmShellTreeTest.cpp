// The folder tree of a panel's side pane over real folders: lazy expansion,
// hidden folders, the selection delay, rename in place, drags out and drops in.
#include "navigation/frmShellTree.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/uDragDropAdapters.h"
#include "platform/nativefs/TLNativeFS.h"
#include "shellui/uShellContextMenu.h"

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testsupport::WaitFor;

// ---- A namespace that shows zip files as folders --------------------------------
// Until archives are browsed, no folder of the namespace lists a file among its
// folders. This decorator over the real Desktop makes the folders of one path
// answer as a namespace that browses archives does: its zip files are listed
// with the folders and carry the folder attribute.

bool IsZipName(const QString &name)
{
    // Goes by the end of the name alone, in any letter case; the content of the file is not looked
    // at.
    return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

// Filter over a real enumerator that was asked for files as well as folders. It lets folders and
// zip names through and drops the other files, so the caller sees archives among the folders.
class TZipEnum : public IEnumIDList
{
public:
    explicit TZipEnum(std::unique_ptr<IEnumIDList> real) : FReal(std::move(real)) {}
    // Reads on until an entry passes or the real enumerator ends. A list that passes goes to the
    // caller, who then owns it. fd may be null, but the filter needs the data in any case, so it
    // reads into a local and copies it out on request.
    bool Next(PItemIDList *pidl, WIN32_FIND_DATAW *fd) override
    {
        WIN32_FIND_DATAW f;
        PItemIDList p = nullptr;
        while (FReal->Next(&p, &f)) {
            if (f.IsDirectory() || IsZipName(f.cFileName)) {
                *pidl = p;
                if (fd)
                    *fd = f;
                return true;
            }
            // A rejected list reaches no one else, so it is freed here before the next one is
            // fetched.
            ILFree(p);
        }
        return false;
    }

private:
    std::unique_ptr<IEnumIDList> FReal;
};

class TDelegatingFolder : public IShellFolder
{
public:
    TDelegatingFolder(TShellFolderPtr real, QString zipFolder)
        : FReal(std::move(real)), FZipFolder(std::move(zipFolder))
    {
    }
    PCItemIDList GetCurFolder() const override { return FReal->GetCurFolder(); }
    QString FileSystemPath() const override { return FReal->FileSystemPath(); }
    HRESULT ParseDisplayName(const QString &name, PItemIDList *pidl, uint32_t *attributes) override
    {
        return FReal->ParseDisplayName(name, pidl, attributes);
    }
    HRESULT EnumObjects(uint32_t flags, std::unique_ptr<IEnumIDList> *enumerator) override
    {
        // Folders other than the chosen one are listed exactly as the real folder lists them.
        if (!Zips())
            return FReal->EnumObjects(flags, enumerator);
        std::unique_ptr<IEnumIDList> real;
        // SHCONTF_NONFOLDERS is added because a caller that wants folders only would otherwise
        // never see the zip files. TZipEnum then takes the remaining files out again. If the real
        // call fails, its result is passed on and the caller's enumerator stays untouched.
        const HRESULT hr = FReal->EnumObjects(flags | SHCONTF_NONFOLDERS, &real);
        if (SUCCEEDED(hr))
            *enumerator = std::make_unique<TZipEnum>(std::move(real));
        return hr;
    }
    HRESULT BindToObject(PCItemIDList pidl, TShellFolderPtr *folder) override
    {
        TShellFolderPtr real;
        const HRESULT hr = FReal->BindToObject(pidl, &real);
        // Each folder reached from here is wrapped again. The tree walks down from the Desktop one
        // step at a time, and without this the first step would hand out a plain folder and the
        // chosen path would never show its zips.
        if (SUCCEEDED(hr) && real)
            *folder = std::make_shared<TDelegatingFolder>(real, FZipFolder);
        return hr;
    }
    HRESULT CompareIDs(intptr_t lParam, PCItemIDList a, PCItemIDList b) override
    {
        return FReal->CompareIDs(lParam, a, b);
    }
    HRESULT GetAttributesOf(uint32_t count, const PCItemIDList *items, uint32_t *inOut) override
    {
        // inOut carries the question in and the answer out, so the question is kept before the
        // real folder overwrites it. The folder attribute is added only if it was asked for, and
        // only for a query about a single item.
        const uint32_t asked = *inOut;
        const HRESULT hr = FReal->GetAttributesOf(count, items, inOut);
        if (Zips() && count == 1 && IsZipName(GetDisplayName(FReal, items[0], SHGDN_INFOLDER)))
            *inOut |= asked & SFGAO_FOLDER;
        return hr;
    }
    HRESULT GetDisplayNameOf(PCItemIDList pidl, uint32_t flags, QString *name) override
    {
        return FReal->GetDisplayNameOf(pidl, flags, name);
    }
    bool GetFindData(PCItemIDList pidl, WIN32_FIND_DATAW *fd) override { return FReal->GetFindData(pidl, fd); }
    bool GetAttributesFromFindData(PCItemIDList pidl, const WIN32_FIND_DATAW &fd, uint32_t *inOut) override
    {
        const uint32_t asked = *inOut;
        // When the real folder cannot answer from the find data, the decorator does not answer
        // either, and inOut gets no extra bit.
        if (!FReal->GetAttributesFromFindData(pidl, fd, inOut))
            return false;
        if (Zips() && IsZipName(fd.cFileName))
            *inOut |= asked & SFGAO_FOLDER;
        return true;
    }
    bool GetIconOf(PCItemIDList pidl, uint32_t gilFlags, int *index) override
    {
        return FReal->GetIconOf(pidl, gilFlags, index);
    }

private:
    // True for the one folder with exactly this path, not for folders below it. An empty
    // FZipFolder switches the decoration off; without that test it would match a folder that
    // reports an empty path.
    bool Zips() const { return !FZipFolder.isEmpty() && FReal->FileSystemPath() == FZipFolder; }
    TShellFolderPtr FReal;
    QString FZipFolder;
};

// ---- Fixture ---------------------------------------------------------------------

class ShellTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        InitGlobalVariables();
        // The temporary folder may be reached through a symbolic link. Tests compare paths as
        // strings with those worked out from lists, so the root is resolved once here.
        Root = QDir(Tmp.path()).canonicalPath();
    }

    // Called by each test after it has made its folders, since the tree reads the disk from here
    // on. The setting for hidden folders goes in before InitShellTree so that the first reading
    // already follows it. Handlers are bound afterwards, when the tree exists.
    void Init(bool showHidden = false)
    {
        Tree = std::make_unique<TframeShellTree>();
        Tree->resize(400, 900);
        Tree->SetShowHidden(showHidden);
        Tree->InitShellTree();
        Tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Tree.get()));
    }

    QString MakeDir(const QString &rel)
    {
        const QString p = Root + QLatin1Char('/') + rel;
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
    QString MakeFile(const QString &rel, const QByteArray &content = "x")
    {
        const QString p = Root + QLatin1Char('/') + rel;
        // Missing parent folders are made on the way, so one call is enough for a file several
        // levels down.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(p).path()));
        EXPECT_TRUE(testsupport::WriteFile(p, content));
        return p;
    }

    // Selects the folder of path (expanding down to it); answers the selected node.
    PShellNode Select(const QString &path)
    {
        TPidlGuard pidl(GetPIDLFromPath(path));
        EXPECT_NE(pidl.P, nullptr) << path.toStdString();
        // The tree only borrows the list, which the guard frees at the end of this function. What
        // comes back is the node that is current afterwards; it need not be the folder asked for,
        // as with a file or a folder that is gone.
        Tree->SelectNodeByPIDL(pidl.P);
        return Tree->GetShellNode(Tree->TreeView->currentIndex());
    }
    // Goes through the view and not straight to the node, so the folder is read by the same path
    // as when the user opens it.
    void ExpandInView(PShellNode node) { Tree->TreeView->expand(Tree->NodeIndex(node)); }

    // A point of the view below its last row: the tree is made tall enough
    // for one, whatever else lies in the folders on the way.
    QPoint EmptySpot()
    {
        QTreeView *v = Tree->TreeView;
        int rows = 0, rowHeight = 0;
        // indexBelow steps through the rows as the view shows them, open branches included, so
        // rows counts exactly what takes up height.
        for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i)) {
            ++rows;
            rowHeight = std::max(rowHeight, v->visualRect(i).height());
        }
        // For example, 30 rows of 20 pixels need 800. With a viewport of 700 the widget grows by
        // the missing 100, which leaves 200 pixels free below the last row.
        const int needed = rows * rowHeight + 200;
        if (v->viewport()->height() < needed)
            Tree->resize(Tree->width(), Tree->height() + needed - v->viewport()->height());
        // Scrolled to the top, the rows end where the sum above says, and a point 20 pixels above
        // the lower edge lies below them all.
        v->verticalScrollBar()->setValue(0);
        return QPoint(5, v->viewport()->height() - 20);
    }

    static QStringList Texts(PShellNode node)
    {
        QStringList l;
        for (const auto &c : node->Children)
            l << c->Text;
        return l;
    }
    static QString PathOf(PCItemIDList pidl) { return pidl ? GetPathNameFromAbsoluteID(pidl) : QString(); }
    // Finds a direct child by its exact text, or gives null. The pointer is borrowed from the
    // parent's list, so it is good only as long as the parent keeps that child.
    static PShellNode Child(PShellNode node, const QString &text)
    {
        for (const auto &c : node->Children)
            if (c->Text == text)
                return c.get();
        return nullptr;
    }

    QTemporaryDir Tmp;
    QString Root;
    std::unique_ptr<TframeShellTree> Tree;
};

TEST_F(ShellTreeTest, DesktopIsOpenAtOnceAndFoldersAreReadOnlyWhenExpanded)
{
    MakeDir(QStringLiteral("a/b/deep"));
    MakeDir(QStringLiteral("a/C"));
    // The names are chosen so that a plain comparison of character codes would put C before b. The
    // expected order b, C, c2 comes out only when letter case is not what decides.
    MakeDir(QStringLiteral("a/c2"));
    MakeFile(QStringLiteral("a/file.txt"));
    Init();
    ASSERT_NE(Tree->TreeView, nullptr);
    EXPECT_EQ(Tree->TreeView->objectName(), QStringLiteral("TreeView"));

    PShellNode desktop = Tree->FirstNode();
    ASSERT_NE(desktop, nullptr);
    EXPECT_TRUE(desktop->Expanded);
    EXPECT_TRUE(Tree->TreeView->isExpanded(Tree->NodeIndex(desktop)));
    EXPECT_TRUE(Texts(desktop).contains(QStringLiteral("Computer"))) << Texts(desktop).join(u',').toStdString();
    for (const auto &c : desktop->Children)
        EXPECT_FALSE(c->Expanded) << c->Text.toStdString(); // nothing below the Desktop read yet
    // Each folder's own order, whatever its names say.
    auto inFolderOrder = [](PShellNode n) {
        for (size_t i = 1; i < n->Children.size(); ++i)
            if (CustomSortProc(n->Children[i - 1].get(), n->Children[i].get()) > 0)
                return false;
        return true;
    };
    EXPECT_TRUE(inFolderOrder(desktop)) << Texts(desktop).join(u',').toStdString();

    PShellNode a = Select(Root + QStringLiteral("/a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(PathOf(a->FullPIDL), Root + QStringLiteral("/a"));
    // Selecting a folder opens the way down to it but does not read the folder itself. It has no
    // child nodes yet, but still claims to have children, because otherwise the view would offer
    // nothing to expand.
    EXPECT_FALSE(a->Expanded);
    EXPECT_TRUE(a->Children.empty());
    EXPECT_TRUE(Tree->TreeView->model()->hasChildren(Tree->NodeIndex(a)));

    // The view's expansion reads the folder: folders only, in the folder's own order.
    ExpandInView(a);
    EXPECT_TRUE(a->Expanded);
    // file.txt is missing from the list because the tree shows only folders.
    EXPECT_EQ(Texts(a), (QStringList{QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("c2")}));
    EXPECT_EQ(Tree->TreeView->model()->rowCount(Tree->NodeIndex(a)), 3);
    EXPECT_TRUE(inFolderOrder(a));
    for (const auto &c : a->Children) {
        EXPECT_FALSE(c->Expanded);
        EXPECT_TRUE(c->Children.empty());
        // Each node holds its list in two forms: the full one from the Desktop and the last
        // element relative to its parent. The two must agree, and the parent's list must be the
        // direct parent of the child's.
        EXPECT_TRUE(ILIsEqual(c->SimplePIDL, ILFindLastID(c->FullPIDL)));
        EXPECT_TRUE(ILIsParent(a->FullPIDL, c->FullPIDL, true));
    }
}

// Expanding a folder with nothing in it takes its mark away; one whose only
// folder-like children are archives keeps the mark and shows nothing.
TEST_F(ShellTreeTest, ExpandMarkAfterReadingTheFolder)
{
    MakeDir(QStringLiteral("p/empty"));
    MakeFile(QStringLiteral("p/filesonly/a.txt"));
    MakeFile(QStringLiteral("p/ziponly/pack.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    const QString zipOnly = Root + QStringLiteral("/p/ziponly");

    const TShellFolderPtr realDesktop = TLDesktopFolder;
    // The swap has to come before Init, because the tree takes its folders from this global when
    // it is built. The guard puts the real Desktop back even when an assertion leaves the test
    // early, so later tests do not see the zips.
    TLDesktopFolder = std::make_shared<TDelegatingFolder>(realDesktop, zipOnly);
    const auto restore = qScopeGuard([&] { TLDesktopFolder = realDesktop; });
    Init();

    PShellNode p = Select(Root + QStringLiteral("/p"));
    ASSERT_NE(p, nullptr);
    ExpandInView(p);
    ASSERT_EQ(Texts(p), (QStringList{QStringLiteral("empty"), QStringLiteral("filesonly"), QStringLiteral("ziponly")}));

    struct TCase
    {
        const char *Name;
        // Whether the expand mark is still there after the folder was read. None of the three gets
        // a child node, so the mark is all that sets ziponly apart: its archive was listed among
        // the folders but is no folder for the tree.
        bool MarkAfter;
    } const cases[] = {{"empty", false}, {"filesonly", false}, {"ziponly", true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        PShellNode n = Child(p, QString::fromLatin1(c.Name));
        ASSERT_NE(n, nullptr);
        const QModelIndex index = Tree->NodeIndex(n);
        EXPECT_TRUE(Tree->TreeView->model()->hasChildren(index)); // every folder may have some until read
        ExpandInView(n);
        EXPECT_TRUE(n->Expanded);
        EXPECT_TRUE(n->Children.empty());
        EXPECT_EQ(Tree->TreeView->model()->hasChildren(index), c.MarkAfter);
    }
}

TEST_F(ShellTreeTest, FolderTestOfTheTree)
{
    const QString dir = MakeDir(QStringLiteral("d"));
    const QString file = MakeFile(QStringLiteral("f.txt"));
    const QString zip = MakeFile(QStringLiteral("z.zip"), "PK");
    // A link to a folder counts as a folder, although the link itself is a file system entry of
    // another kind.
    ASSERT_TRUE(NativeCreateSymlink(dir, Root + QStringLiteral("/linkdir")));
    const QString dangling = Root + QStringLiteral("/dangling");
    ASSERT_TRUE(NativeCreateSymlink(Root + QStringLiteral("/missing"), dangling));

    struct TCase
    {
        QString Path;
        bool Folder;
    } const cases[] = {{dir, true}, {file, false}, {zip, false}, {Root + QStringLiteral("/linkdir"), true}};
    for (const TCase &c : cases) {
        TPidlGuard pidl(GetPIDLFromPath(c.Path));
        ASSERT_NE(pidl.P, nullptr) << c.Path.toStdString();
        EXPECT_EQ(IsRealOrVirtualFolder(pidl.P), c.Folder) << c.Path.toStdString();
    }
    EXPECT_FALSE(IsRealOrVirtualFolder(nullptr));
    EXPECT_TRUE(IsRealOrVirtualFolder(TLDesktopVirtPIDL));
    ASSERT_NE(TLMyComputerPIDL, nullptr);
    EXPECT_TRUE(IsRealOrVirtualFolder(TLMyComputerPIDL));

    // The element below a parent on the way to a list, and the list past its first element.
    TPidlGuard deep(GetPIDLFromPath(dir));
    TPidlGuard parent(GetParentPIDL(deep.P));
    // The guards free what these calls return. ILFindChild gives one element, relative to the
    // parent, and not the whole rest of the way.
    TPidlGuard child(ILFindChild(parent.P, deep.P));
    ASSERT_NE(child.P, nullptr);
    EXPECT_EQ(ILGetCount(child.P), 1);
    EXPECT_TRUE(ILIsEqual(child.P, ILFindLastID(deep.P)));
    TPidlGuard grandParent(GetParentPIDL(parent.P));
    // From two levels up the result is again a single element: the step from the grandparent
    // towards deep, which is the last element of the parent's own list. The tree goes down to a
    // folder in steps like this one.
    TPidlGuard step(ILFindChild(grandParent.P, deep.P));
    EXPECT_TRUE(ILIsEqual(step.P, ILFindLastID(parent.P)));
    EXPECT_EQ(ILFindChild(deep.P, deep.P), nullptr);   // nothing below itself
    EXPECT_EQ(ILFindChild(deep.P, parent.P), nullptr); // not above
    TPidlGuard other(GetPIDLFromPath(file));
    EXPECT_EQ(ILFindChild(deep.P, other.P), nullptr);
    EXPECT_EQ(ILFindChild(nullptr, deep.P), nullptr);
    EXPECT_EQ(ILRemoveFirst(nullptr), nullptr);
    EXPECT_EQ(ILRemoveFirst(TLDesktopVirtPIDL), nullptr);
    // Taking off the first element leaves a list that is one shorter. Null and the Desktop's list,
    // which have no first element, give null.
    EXPECT_EQ(ILGetCount(ILRemoveFirst(deep.P)), ILGetCount(deep.P) - 1);
}

TEST_F(ShellTreeTest, HiddenFoldersFollowTheSetting)
{
    MakeDir(QStringLiteral("h/.hidden"));
    MakeDir(QStringLiteral("h/shown"));
    Init(false);
    PShellNode h = Select(Root + QStringLiteral("/h"));
    ASSERT_NE(h, nullptr);
    ExpandInView(h);
    EXPECT_EQ(Texts(h), QStringList{QStringLiteral("shown")});

    Tree->SetShowHidden(true);
    EXPECT_TRUE(Tree->ShowHidden());
    // The node is looked up again after each change of the setting, because the test does not
    // count on the old pointer surviving it.
    h = Select(Root + QStringLiteral("/h"));
    ASSERT_NE(h, nullptr);
    ExpandInView(h);
    EXPECT_EQ(Texts(h), (QStringList{QStringLiteral(".hidden"), QStringLiteral("shown")}));
    // Hidden folders that are shown are marked as cut; ordinary ones beside them are not.
    EXPECT_TRUE(Child(h, QStringLiteral(".hidden"))->Cut);
    EXPECT_FALSE(Child(h, QStringLiteral("shown"))->Cut);

    Tree->SetShowHidden(false);
    h = Select(Root + QStringLiteral("/h"));
    ExpandInView(h);
    EXPECT_EQ(Texts(h), QStringList{QStringLiteral("shown")});
}

TEST_F(ShellTreeTest, SelectingByListFindsHiddenFoldersAndTheFolderOfAFile)
{
    MakeDir(QStringLiteral("s/.secret/inner"));
    MakeDir(QStringLiteral("s/open"));
    const QString file = MakeFile(QStringLiteral("s/open/readme.txt"));
    Init(false);

    // The setting hides .secret, yet a selection that leads through it must succeed. The tree adds
    // the missing node on the way, marked as hidden and sorted in among its siblings.
    PShellNode inner = Select(Root + QStringLiteral("/s/.secret/inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(PathOf(inner->FullPIDL), Root + QStringLiteral("/s/.secret/inner"));
    // Compares addresses: GetFullPIDL hands out the selected node's own list and not a copy, so
    // the caller must not free it.
    EXPECT_EQ(Tree->GetFullPIDL(), inner->FullPIDL);
    PShellNode secret = inner->Parent;
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->Text, QStringLiteral(".secret"));
    EXPECT_TRUE(secret->Cut);
    EXPECT_EQ(Texts(secret->Parent), (QStringList{QStringLiteral(".secret"), QStringLiteral("open")}));
    EXPECT_TRUE(Tree->TreeView->isExpanded(Tree->NodeIndex(secret)));

    // A file is no tree folder: its folder is selected.
    PShellNode open = Select(file);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(PathOf(open->FullPIDL), Root + QStringLiteral("/s/open"));

    // A folder gone from disk: the deepest node on its way.
    PShellNode s = Select(Root + QStringLiteral("/s"));
    // The list is put together while the node for open still exists. The refresh below rereads the
    // folder, and the pointer to that node must not be used after it.
    TPidlGuard gone(ILCombine(s->FullPIDL, ILFindLastID(open->FullPIDL)));
    ASSERT_TRUE(QDir(Root + QStringLiteral("/s/open")).removeRecursively());
    // Makes the tree forget the removed folder. The selection then finds no node for the last
    // element and stops at s.
    Tree->RefreshNode(Tree->NodeIndex(s));
    Tree->SelectNodeByPIDL(gone.P);
    EXPECT_EQ(PathOf(Tree->GetFullPIDL()), Root + QStringLiteral("/s"));
}

TEST_F(ShellTreeTest, QuickMovesReportOnlyTheFolderWhereTheSelectionRests)
{
    for (int i = 0; i < 7; ++i)
        MakeDir(QStringLiteral("k/sub%1").arg(i));
    Init();
    std::vector<QString> reported;
    Tree->OnNodeSelect = [&](PCItemIDList pidl) { reported.push_back(PathOf(pidl)); };

    PShellNode k = Select(Root + QStringLiteral("/k"));
    ASSERT_NE(k, nullptr);
    // Waits for the report of the first selection, so that it cannot arrive later and be counted
    // with those of the key presses.
    ASSERT_TRUE(WaitFor([&] { return reported.size() == 1; }, 3000));
    ExpandInView(k);
    // Puts the current row on sub0 as a starting point without a report. The skip covers exactly
    // one change.
    Tree->SkipNextChange();
    Tree->TreeView->selectionModel()->setCurrentIndex(Tree->NodeIndex(k->Children[0].get()),
                                                      QItemSelectionModel::ClearAndSelect);
    reported.clear();
    Tree->TreeView->setFocus();

    auto *restTimer = Tree->findChild<QTimer *>(QStringLiteral("Timer2"));
    // The timer is found by its object name, so renaming it in the tree breaks this test and the
    // others that look it up.
    ASSERT_NE(restTimer, nullptr);
    EXPECT_EQ(restTimer->interval(), 500);
    // Five steps down from sub0 end on sub5, with sub6 still below. Each key press comes well
    // within the 500 ms and starts the wait again, so the four folders passed on the way are not
    // reported.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(Tree->TreeView, Qt::Key_Down);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(restTimer->isActive()); // counting from the last key
    ASSERT_TRUE(WaitFor([&] { return !reported.empty(); }, 3000));
    EXPECT_FALSE(restTimer->isActive()); // nothing left that could report again
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], Root + QStringLiteral("/k/sub5"));
}

TEST_F(ShellTreeTest, SkipNextChangeFollowsThePaneWithoutNavigatingIt)
{
    MakeDir(QStringLiteral("f/one"));
    MakeDir(QStringLiteral("f/two"));
    Init();
    int reports = 0;
    QString last;
    Tree->OnNodeSelect = [&](PCItemIDList pidl) {
        ++reports;
        last = PathOf(pidl);
    };
    // Meant for a pane that has already changed its folder: the tree follows, but must not send
    // the pane there a second time. The request is used up by the next change, as the check after
    // Select shows.
    Tree->SkipNextChange();
    // Gets to the folder through several levels, yet this must count as one change; otherwise a
    // second one would be reported.
    Select(Root + QStringLiteral("/f/one"));
    EXPECT_FALSE(Tree->SkipsNextChange()); // one change swallowed
    auto *restTimer = Tree->findChild<QTimer *>(QStringLiteral("Timer2"));
    ASSERT_NE(restTimer, nullptr);
    EXPECT_FALSE(restTimer->isActive()); // no report on its way
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 0);

    // The change after it is reported.
    Tree->TreeView->setFocus();
    // From one the next row is its sibling two. Its report shows that the skip did not last beyond
    // a single change.
    QTest::keyClick(Tree->TreeView, Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return reports == 1; }, 3000));
    EXPECT_EQ(last, Root + QStringLiteral("/f/two"));
}

TEST_F(ShellTreeTest, RenameInPlace)
{
    MakeDir(QStringLiteral("r/old/kid"));
    MakeDir(QStringLiteral("r/taken"));
    Init();
    // Stands in for the message boxes, which would otherwise wait for a user, and records each one
    // for the checks below.
    testsupport::TMessageApiDouble dialogs;
    QStringList events;
    Tree->OnNodeEditBegin = [&](QObject *) { events << QStringLiteral("begin"); };
    Tree->OnNodeEditEnd = [&](QObject *) { events << QStringLiteral("end"); };
    Tree->OnNodeSelect = [&](PCItemIDList pidl) { events << QStringLiteral("select:") + PathOf(pidl); };

    PShellNode r = Select(Root + QStringLiteral("/r"));
    ExpandInView(r);
    PShellNode node = Child(r, QStringLiteral("old"));
    ASSERT_NE(node, nullptr);
    // The child is read while its parent still has the old name. After the rename its list would
    // lead to a folder that no longer exists, which is what the check on kid further down is
    // about.
    ExpandInView(node); // a child listed under the old name
    ASSERT_EQ(Texts(node), QStringList{QStringLiteral("kid")});

    // Types text into the editor the tree opens (F2) and ends it with key.
    auto renameTo = [&](const QString &text, int key = Qt::Key_Return) {
        const QModelIndex index = Tree->NodeIndex(node);
        Tree->TreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        Tree->TreeView->setFocus();
        // Let the selection's own report pass.
        auto *restTimer = Tree->findChild<QTimer *>(QStringLiteral("Timer2"));
        // A selection report that is still waiting would land among the events of the edit and
        // upset their order. An empty answer means that the tree did not come to rest or that no
        // editor opened.
        if (!restTimer || !QTest::qWaitFor([&] { return !restTimer->isActive(); }, 5000))
            return QString();
        events.clear();
        // Closed editors are deleted later by the event loop. Without this call the search below
        // could find the editor of the edit before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // editors of earlier edits
        QTest::keyClick(Tree->TreeView, Qt::Key_F2);
        auto *editor = Tree->TreeView->findChild<QLineEdit *>();
        if (!editor)
            return QString();
        const QString shown = editor->text();
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key(key));
        QCoreApplication::processEvents();
        // Answers the text that the editor showed when it opened, which should be the old name,
        // and not the text typed here.
        return shown;
    };

    // Same name: only the end of the edit.
    EXPECT_EQ(renameTo(QStringLiteral("old")), QStringLiteral("old"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("begin"), QStringLiteral("end")}));
    EXPECT_TRUE(NativeDirectoryExists(Root + QStringLiteral("/r/old")));

    // A name that is taken, or would move the folder: refused, old name kept.
    for (const QString &bad : {QStringLiteral("taken"), QStringLiteral("../escaped")}) {
        SCOPED_TRACE(bad.toStdString());
        dialogs.ClearCalls();
        renameTo(bad);
        EXPECT_EQ(node->Text, QStringLiteral("old"));
        EXPECT_TRUE(NativeDirectoryExists(Root + QStringLiteral("/r/old")));
        EXPECT_FALSE(NativeDirectoryExists(Root + QStringLiteral("/escaped")));
        EXPECT_TRUE(NativeDirectoryExists(Root + QStringLiteral("/r/taken")));
        ASSERT_EQ(dialogs.Calls().size(), 1);
        // value() gives an empty string for an index past the end, so a list that is too short
        // fails the check and is not read out of bounds. The entry between begin and end is not
        // looked at.
        EXPECT_EQ(events.value(0), QStringLiteral("begin"));
        EXPECT_EQ(events.value(2), QStringLiteral("end"));
    }

    // Esc gives up: nothing renamed, and the host hears the end of the edit.
    renameTo(QStringLiteral("never"), Qt::Key_Escape);
    // No select event between the two: the host is told that the edit is over but is given no
    // folder to go to.
    EXPECT_EQ(events, (QStringList{QStringLiteral("begin"), QStringLiteral("end")}));
    EXPECT_FALSE(NativeDirectoryExists(Root + QStringLiteral("/r/never")));

    // A new name: renamed on disk, reported at once, the lists follow it.
    dialogs.ClearCalls();
    renameTo(QStringLiteral("new"));
    EXPECT_TRUE(dialogs.Calls().isEmpty());
    EXPECT_FALSE(NativeDirectoryExists(Root + QStringLiteral("/r/old")));
    EXPECT_TRUE(NativeDirectoryExists(Root + QStringLiteral("/r/new/kid")));
    EXPECT_EQ(node->Text, QStringLiteral("new"));
    EXPECT_EQ(PathOf(node->FullPIDL), Root + QStringLiteral("/r/new"));
    EXPECT_TRUE(ILIsEqual(node->SimplePIDL, ILFindLastID(node->FullPIDL)));
    EXPECT_EQ(node->SimplePIDL, ILFindLastID(node->FullPIDL)); // a view into FullPIDL, not a copy
    // The order matters to a host: the new path is reported before the end of the edit, so it
    // already knows the new name when the edit is closed.
    EXPECT_EQ(events, (QStringList{QStringLiteral("begin"), QStringLiteral("select:") + Root + QStringLiteral("/r/new"),
                                   QStringLiteral("end")}));
    // Expands the folder again after the rename. The child's list must now start with the new
    // name, although the child was first read under the old one.
    ExpandInView(node);
    ASSERT_EQ(node->Children.size(), 1u);
    EXPECT_EQ(PathOf(node->Children[0]->FullPIDL), Root + QStringLiteral("/r/new/kid"));

    // And back to the old name, which is no longer the item's name.
    renameTo(QStringLiteral("old"));
    EXPECT_TRUE(NativeDirectoryExists(Root + QStringLiteral("/r/old/kid")));
    EXPECT_EQ(node->Text, QStringLiteral("old"));

    // The Desktop and the namespace's own folders cannot be renamed.
    events.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Asks for the edit directly, without a key press. No editor appears and the host hears no
    // begin, so it will not wait for an end either.
    Tree->TreeView->edit(Tree->NodeIndex(Tree->FirstNode()));
    EXPECT_EQ(Tree->TreeView->findChild<QLineEdit *>(), nullptr);
    EXPECT_TRUE(events.isEmpty());
}

// Drags are driven by sending the drag events Qt would send to the view: a
// real QDrag needs a pressed button and a windowing system's drag loop.
class ShellTreeDropTest : public ShellTreeTest
{
protected:
    QPoint CentreOf(PShellNode node)
    {
        const QModelIndex index = Tree->NodeIndex(node);
        // Scrolling has to come before the rectangle is asked for, because visualRect gives
        // positions relative to what the viewport shows at that moment.
        Tree->TreeView->scrollTo(index);
        return Tree->TreeView->visualRect(index).center();
    }
    // The viewport is the widget that receives drag events in a scroll area, not the view itself.
    // sendEvent returns when the event has been handled, so the caller can read the accepted state
    // and the drop action at once.
    void Send(QEvent &e) { QCoreApplication::sendEvent(Tree->TreeView->viewport(), &e); }
    static constexpr Qt::DropActions kAll = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
};

TEST_F(ShellTreeDropTest, ADragRestingOnAFolderOpensIt)
{
    MakeDir(QStringLiteral("t/closed/inside"));
    MakeDir(QStringLiteral("t/other"));
    const QString dragged = MakeFile(QStringLiteral("elsewhere/file.txt"));
    Init();
    PShellNode t = Select(Root + QStringLiteral("/t"));
    ExpandInView(t);
    PShellNode closed = Child(t, QStringLiteral("closed"));
    PShellNode other = Child(t, QStringLiteral("other"));
    ASSERT_TRUE(closed && other);
    ASSERT_FALSE(closed->Expanded);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dragged)});
    // Taken before the centre of the node, because EmptySpot may resize the tree and scrolls it to
    // the top, and either would make a position found earlier wrong.
    const QPoint empty = EmptySpot();
    const QPoint at = CentreOf(closed);
    QDragEnterEvent enter(at, kAll, &mime, Qt::LeftButton, Qt::NoModifier);
    Send(enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(Tree->IsDragging);
    EXPECT_EQ(Tree->BoldedNode, closed);
    EXPECT_TRUE(closed->Bolded);
    EXPECT_EQ(Tree->DropTargetNode(), closed);
    // -1 means that the node has not been asked yet. The answer is kept on the node so that
    // further moves over it need not ask again, and it goes back to -1 when the drag leaves the
    // node.
    EXPECT_NE(closed->LastDropEffect, -1);
    EXPECT_NE(enter.dropAction(), Qt::IgnoreAction); // a file may go into a folder

    // Moving off the items forgets the node; coming back asks again.
    QDragMoveEvent off(empty, kAll, &mime, Qt::LeftButton, Qt::NoModifier);
    Send(off);
    EXPECT_EQ(Tree->BoldedNode, nullptr);
    EXPECT_FALSE(closed->Bolded);
    EXPECT_EQ(closed->LastDropEffect, -1);
    QDragMoveEvent back(at, kAll, &mime, Qt::LeftButton, Qt::NoModifier);
    Send(back);
    EXPECT_TRUE(closed->Bolded);
    EXPECT_NE(closed->LastDropEffect, -1);

    // Resting there opens the folder (2 s).
    ASSERT_TRUE(WaitFor([&] { return closed->Expanded; }, 6000));
    EXPECT_TRUE(Tree->TreeView->isExpanded(Tree->NodeIndex(closed)));
    EXPECT_EQ(Texts(closed), QStringList{QStringLiteral("inside")});
    EXPECT_FALSE(other->Expanded);

    // A drag that leaves the view must clear all it has set: the dragging flag, the bold node and
    // the target's list.
    QDragLeaveEvent leave;
    Send(leave);
    EXPECT_FALSE(Tree->IsDragging);
    EXPECT_FALSE(closed->Bolded);
    EXPECT_EQ(Tree->DropTargetNode(), nullptr);
    EXPECT_EQ(Tree->treeDropPIDLTarget1, nullptr);
}

TEST_F(ShellTreeDropTest, DropsHandTheirItemsToTheHost)
{
    MakeDir(QStringLiteral("d/target"));
    const QString f1 = MakeFile(QStringLiteral("src/one.txt"));
    const QString f2 = MakeFile(QStringLiteral("src/two.txt"));
    Init();
    PShellNode d = Select(Root + QStringLiteral("/d"));
    ExpandInView(d);
    PShellNode target = Child(d, QStringLiteral("target"));
    ASSERT_NE(target, nullptr);

    struct TResult
    {
        int Items = 0, NoPIDL = 0;
        QString Target;
        QStringList Paths;
        bool HadData = false;
    } got;
    auto dropOn = [&](const QMimeData &mime) {
        // Starts from zero for each drop, so the counts below are those of a single drop.
        got = TResult();
        const QPoint at = CentreOf(target);
        // A drop is preceded by an enter event, as in a real drag; that is where the tree learns
        // the data and the node under the mouse.
        QDragEnterEvent enter(at, kAll, &mime, Qt::LeftButton, Qt::NoModifier);
        Send(enter);
        QDropEvent drop(QPointF(at), kAll, &mime, Qt::LeftButton, Qt::NoModifier);
        Send(drop);
    };
    auto bindNoPIDL = [&] {
        Tree->OnDropDataNoPIDL = [&](TDropComboTarget *data, PItemIDList targetID) {
            ++got.NoPIDL;
            got.HadData = data != nullptr;
            got.Target = PathOf(targetID);
            // The target's list belongs to the handler from here on, so it is freed once its path
            // has been noted.
            ILFree(targetID);
        };
    };
    auto bindItems = [&] {
        Tree->OnDropItems = [&](PItemIDList targetPIDL, const TIDListArray &items, int32_t) {
            ++got.Items;
            got.Target = PathOf(targetPIDL);
            for (PItemIDList p : items)
                got.Paths << PathOf(p);
            ILFree(targetPIDL);
            // The handler owns the lists but gets the array as const, so the array is copied to be
            // passed to ILFreeArray. The copy holds the same pointers, and each list is freed
            // once.
            TIDListArray owned = items;
            ILFreeArray(owned);
        };
    };

    QMimeData text;
    text.setText(QStringLiteral("some words"));

    // Text without the items' handler: nobody hears of it.
    bindNoPIDL();
    dropOn(text);
    EXPECT_EQ(got.NoPIDL, 0);

    // With both handlers bound: the data without lists, for the target folder.
    bindItems();
    dropOn(text);
    EXPECT_EQ(got.NoPIDL, 1);
    EXPECT_EQ(got.Items, 0);
    EXPECT_TRUE(got.HadData);
    EXPECT_EQ(got.Target, Root + QStringLiteral("/d/target"));

    // Files: one absolute list per item, the target's list, owned by the host.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(f1), QUrl::fromLocalFile(f2)});
    dropOn(files);
    EXPECT_EQ(got.Items, 1);
    EXPECT_EQ(got.NoPIDL, 0);
    EXPECT_EQ(got.Target, Root + QStringLiteral("/d/target"));
    // The items arrive in the order of the URLs and with full paths, so the host needs nothing
    // else to find them.
    EXPECT_EQ(got.Paths, (QStringList{f1, f2}));

    // Outside any node: nothing.
    got = TResult();
    const QPoint empty = EmptySpot();
    QDragEnterEvent enterNowhere(empty, kAll, &files, Qt::LeftButton, Qt::NoModifier);
    Send(enterNowhere);
    QDropEvent nowhere(QPointF(empty), kAll, &files, Qt::LeftButton, Qt::NoModifier);
    Send(nowhere);
    EXPECT_EQ(got.Items + got.NoPIDL, 0);
    EXPECT_FALSE(Tree->IsDragging);
}

TEST_F(ShellTreeDropTest, DraggingAFolderOutOffersItsList)
{
    MakeDir(QStringLiteral("o/moveme"));
    Init();
    QStringList dragged;
    // Takes the place of the drag loop, which would wait for a windowing system. It gets the
    // finished source and notes the paths that it offers.
    Tree->DragRunnerForTests = [&](TDropPIDLSource *source) {
        for (PItemIDList p : source->PIDLs)
            dragged << PathOf(p);
    };
    PShellNode o = Select(Root + QStringLiteral("/o"));
    ExpandInView(o);
    PShellNode node = Child(o, QStringLiteral("moveme"));
    ASSERT_NE(node, nullptr);

    auto dragFrom = [&](PShellNode n) {
        dragged.clear();
        const QPoint at = CentreOf(n);
        QWidget *vp = Tree->TreeView->viewport();
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
        // A press becomes a drag only after the mouse has moved further than this distance; five
        // pixels more leave no doubt.
        const int far = QApplication::startDragDistance() + 5;
        // Built by hand so that the event says that the left button is held during the move. No
        // button changes at this moment, hence NoButton as the button that caused it.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(far, far)),
                         vp->mapToGlobal(QPointF(at + QPoint(far, far))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
        // Ends the press, so that the next call does not start with a button still down.
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at + QPoint(far, far));
    };
    dragFrom(node);
    EXPECT_EQ(dragged, QStringList{Root + QStringLiteral("/o/moveme")});
    dragFrom(Tree->FirstNode());
    EXPECT_TRUE(dragged.isEmpty()); // the Desktop has nowhere to be dragged from
}

TEST_F(ShellTreeTest, ContextMenuOwnEntries)
{
    MakeDir(QStringLiteral("m/sub/inner"));
    Init();
    PShellNode m = Select(Root + QStringLiteral("/m"));
    ExpandInView(m);
    PShellNode sub = Child(m, QStringLiteral("sub"));
    ExpandInView(sub);
    ASSERT_TRUE(sub->Expanded);
    QStringList searched;
    Tree->OnsearchInFolder = [&](QObject *, const QStringList &paths) { searched = paths; };

    int32_t answer = 0;
    QStringList captions;
    // Replaces the menu's own loop: it notes the captions and answers with the entry that the test
    // wants chosen, so no menu waits for a user.
    SetCtxtMenuTrackerForTests([&](QMenu &menu, QPoint) {
        captions.clear();
        for (QAction *a : menu.actions())
            captions << a->text();
        return answer;
    });
    // The tracker is kept outside this test and refers to local variables of it. It has to be
    // taken out on every way out, or a later menu would call into a finished function.
    const auto untrack = qScopeGuard([] { SetCtxtMenuTrackerForTests(nullptr); });
    auto popupOn = [&](PShellNode n, int32_t choice) {
        answer = choice;
        const QModelIndex index = Tree->NodeIndex(n);
        // The menu takes a position and not a node, so the row must be scrolled into view before
        // its centre is worked out.
        Tree->TreeView->scrollTo(index);
        Tree->TreeViewContextPopup(Tree->TreeView->visualRect(index).center());
    };

    popupOn(sub, CtxtMenuOwnEntry0); // Refresh: read again on the next expansion
    EXPECT_TRUE(captions.contains(QStringLiteral("Refresh")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Open in list")));
    EXPECT_FALSE(sub->Expanded);
    EXPECT_TRUE(sub->Children.empty());

    popupOn(sub, CtxtMenuOwnEntry1); // Open in list: selected, reported after the rest
    EXPECT_EQ(PathOf(Tree->GetFullPIDL()), Root + QStringLiteral("/m/sub"));

    popupOn(sub, CtxtMenuFind);
    EXPECT_EQ(searched, QStringList{Root + QStringLiteral("/m/sub")});

    // A right-click on empty space: no menu.
    captions.clear();
    // captions was emptied just before. It is filled only when the tracker runs, so an empty list
    // shows that no menu was built.
    Tree->TreeViewContextPopup(EmptySpot());
    EXPECT_TRUE(captions.isEmpty());
}

TEST_F(ShellTreeTest, AFolderThatCannotBeReadSaysWhyAndMayBeTriedAgain)
{
    MakeDir(QStringLiteral("e/vanishing/x"));
    Init();
    testsupport::TMessageApiDouble dialogs;
    PShellNode e = Select(Root + QStringLiteral("/e"));
    ExpandInView(e);
    PShellNode v = Child(e, QStringLiteral("vanishing"));
    ASSERT_NE(v, nullptr);
    // The folder goes after its node was listed, so the tree still offers it and finds out only
    // when it tries to read it.
    ASSERT_TRUE(QDir(Root + QStringLiteral("/e/vanishing")).removeRecursively());

    const QModelIndex index = Tree->NodeIndex(v);
    ExpandInView(v);
    // The message may come from the event loop after expand() has returned, hence the wait. The
    // mask 0xF0 then picks out the bits of the type that hold the icon.
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls().isEmpty(); }, 3000));
    EXPECT_EQ(dialogs.Calls()[0].Type & 0xF0, 0x40u); // the information icon
    EXPECT_FALSE(v->Expanded);
    EXPECT_FALSE(Tree->TreeView->isExpanded(index));
    // A failed reading does not count as read: the node stays closed and can still fetch, which is
    // what lets a later attempt succeed.
    EXPECT_TRUE(Tree->TreeView->model()->canFetchMore(index));

    // During a drag nothing is shown.
    dialogs.ClearCalls();
    // Set by hand to stand for a drag in progress. The expansion still fails and answers false,
    // but no message box may get in the way of the mouse.
    Tree->IsDragging = true;
    EXPECT_FALSE(Tree->TreeViewExpanding(v));
    QTest::qWait(50); // a message that should not come: a short look is enough
    EXPECT_TRUE(dialogs.Calls().isEmpty());
    Tree->IsDragging = false;

    // Back on disk: the next expansion reads it.
    MakeDir(QStringLiteral("e/vanishing/y"));
    ExpandInView(v);
    EXPECT_TRUE(v->Expanded);
    EXPECT_EQ(Texts(v), QStringList{QStringLiteral("y")});
}

TEST_F(ShellTreeTest, DestroyAndInitAgain)
{
    MakeDir(QStringLiteral("g/a"));
    Init();
    Select(Root + QStringLiteral("/g/a"));
    // Afterwards the tree is empty but usable: both queries answer null, and a selection finds
    // nothing and does no harm.
    Tree->DestroyShellTree();
    EXPECT_EQ(Tree->FirstNode(), nullptr);
    EXPECT_EQ(Tree->GetFullPIDL(), nullptr);
    Tree->SelectNodeByPIDL(TLMyComputerPIDL); // nothing to select in an empty tree
    // The same widget is filled a second time. The Desktop node must be back, and a selection must
    // again find its way down to a real folder.
    Tree->InitShellTree();
    ASSERT_NE(Tree->FirstNode(), nullptr);
    PShellNode a = Select(Root + QStringLiteral("/g/a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(PathOf(a->FullPIDL), Root + QStringLiteral("/g/a"));
}

} // namespace
