// Drops onto a panel over real folders, through Qt's drag events: the list
// (items and empty space), the crumb bar, the side-pane buttons and the
// folder tabs; the effect by keys, by file system and by what the source
// offers; links and contents without item lists; and what a drag from the
// panel carries.
#include "test_frame_fixture.h"

#include "fileops/frmFileOp.h"
#include "foundation/libShellLink.h"
#include "foundation/uClipboardFiles.h"
#include "models/uDragDropAdapters.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QStyleHints>
#include <QTabBar>
#include <QTcpServer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// What the confirmation dialog was filled with.
struct TDialogSeen
{
    QStringList Sources;
    QString Target;
    TOperationBetweenFrames Operation = opNone;
};

// What one simulated drag led to, copied out of the events while they still exist. An action is
// recorded only for an accepted event and is Qt::IgnoreAction otherwise, so checking the action
// alone also checks that the event was accepted.
struct TDragResult
{
    bool EnterAccepted = false;
    Qt::DropAction MoveAction = Qt::IgnoreAction; // after the last move
    bool DropAccepted = false;
    Qt::DropAction DropAction = Qt::IgnoreAction;
};

// The device number of a path's file system, or dev_t(-1) when stat fails, so a path that cannot
// be read does not pass for one on a real device.
dev_t DeviceOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// The panel shows dst while the dragged files lie in its sibling src, so a plain drop is a real
// transfer between two folders. dst holds one file and one folder, which gives the tests an item
// that is no target, one that is, and free space below both.
class DropTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Src = MakeDir(QStringLiteral("src"));
        Dst = MakeDir(QStringLiteral("dst"));
        MakeFile(QStringLiteral("src/a.txt"), "a");
        MakeFile(QStringLiteral("src/b.txt"), "b");
        Inner = MakeDir(QStringLiteral("dst/inner"));
        MakeFile(QStringLiteral("dst/f.txt"), "f");
        // Stands in for showing the dialog: it notes what the panel filled in and answers at once,
        // as a modal dialog would stop the test. The lambda holds this fixture, so it must not
        // outlive it.
        TformFileOp::SetShowInterceptorForTests([this](TformFileOp &d, bool) {
            TDialogSeen seen;
            for (const TFileOperated &item : d.Items())
                seen.Sources << GetPathNameFromAbsoluteID(item.FullPIDL);
            // A dialog without a target is noted as an empty string, which no test takes for a
            // folder.
            seen.Target = d.PIDLTarget ? GetPathNameFromAbsoluteID(d.PIDLTarget) : QString();
            seen.Operation = d.OperationType;
            Dialogs << seen;
            // The answer is a refusal, so the dragged files stay where they are and a loop can
            // drop the same ones again in its next case.
            return int(QDialog::Rejected);
        });
        MakeFrame();
        Frame->show();
        Frame->ChangePath(Dst);
        // The tests compute pointer positions from item and crumb rectangles, so events still
        // queued from showing and filling the panel are handled first.
        QApplication::processEvents();
        // A fatal failure in SetUp keeps the test body from running, so no drop is tried over the
        // wrong folder.
        ASSERT_EQ(Frame->Path(), Dst);
    }
    void TearDown() override
    {
        // Taken out before anything else is torn down, because the interceptor is shared by all
        // dialogs and still points to this fixture.
        TformFileOp::SetShowInterceptorForTests({});
        // Override cursors form a stack for the whole application. Popping until it is empty keeps
        // one left by a failed hover test out of the next test, which expects none.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        FrameTest::TearDown();
    }

    // Our own drag data of paths: our list type plus text/uri-list.
    static std::unique_ptr<QMimeData> OwnDrag(const QStringList &paths)
    {
        // Built by the same source class that a drag from the panel uses, so these tests drop
        // exactly the formats the panel itself hands out.
        TDropPIDLSource source;
        for (const QString &p : paths)
            source.PIDLs.push_back(GetPIDLFromPath(p));
        return std::unique_ptr<QMimeData>(source.MakeMimeData());
    }
    // Another program's: text/uri-list only.
    static std::unique_ptr<QMimeData> ForeignDrag(const QStringList &paths)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime->setUrls(urls);
        return mime;
    }
    static std::unique_ptr<QMimeData> LinkDrag(const QString &url, const QString &title)
    {
        auto mime = std::make_unique<QMimeData>();
        const QString text = url + u'\n' + title;
        QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        mime->setData(QStringLiteral("text/x-moz-url"), utf16);
        return mime;
    }

    // Enter, move over each point, then drop on the last or leave.
    TDragResult Drag(QWidget *w, const QList<QPoint> &points, const QMimeData &mime, bool drop = true,
                     Qt::KeyboardModifiers keys = Qt::NoModifier,
                     Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        // The list of points must not be empty. sendEvent returns after the widget has handled the
        // event, so each answer can be read on the next line. Moves are sent even if the enter was
        // refused, which Qt itself would not do.
        TDragResult r;
        QDragEnterEvent enter(points.front(), offered, &mime, Qt::LeftButton, keys);
        QApplication::sendEvent(w, &enter);
        r.EnterAccepted = enter.isAccepted();
        for (const QPoint &p : points) {
            QDragMoveEvent move(p, offered, &mime, Qt::LeftButton, keys);
            QApplication::sendEvent(w, &move);
            // Each move overwrites the one before, so only the answer at the last point counts. A
            // refused event may still carry a proposed action, hence the look at isAccepted first.
            r.MoveAction = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        }
        // The drop is sent even when the last move was refused, so tests of refusals also check
        // the drop handler's own decision and not just the hover's.
        if (drop) {
            QDropEvent d(QPointF(points.back()), offered, &mime, Qt::LeftButton, keys);
            QApplication::sendEvent(w, &d);
            r.DropAccepted = d.isAccepted();
            r.DropAction = d.isAccepted() ? d.dropAction() : Qt::IgnoreAction;
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(w, &leave);
        }
        return r;
    }

    // Item views get their drag events on the viewport, and item positions are in its coordinates.
    // It is asked for anew on each call, so it belongs to whichever list view is current.
    QWidget *Viewport() const { return Frame->ListLayer()->CurrentListView()->viewport(); }
    QPoint ItemPoint(const QString &name) const
    {
        // An item without a visible rectangle fails the test here, where otherwise the drag would
        // go to a meaningless point.
        const QRect r = Frame->ListLayer()->GetDisplayRect(IndexOf(name));
        EXPECT_FALSE(r.isEmpty()) << name.toStdString();
        return QPoint(r.left() + 10, r.center().y());
    }
    // Free space is looked for near the bottom edge, which works as long as the folder is short
    // enough not to fill the view. The hit test confirms that no item lies there.
    QPoint EmptyPoint() const
    {
        const QRect vp = Viewport()->rect();
        const QPoint p(vp.center().x(), vp.bottom() - 4);
        EXPECT_EQ(Frame->ListLayer()->GetItemAt(p.x(), p.y()), -1);
        return p;
    }
    TTLCrumbBar &Crumbs() const { return *Frame->CrumbBar(); }
    // Compares whole path strings, so the folder must be written just as the bar gives it. The
    // result is -1 when no crumb stands for it.
    int CrumbIndex(const QString &folder) const
    {
        for (int i = 0; i < Crumbs().CrumbCount(); ++i)
            if (Crumbs().CrumbPath(i) == folder)
                return i;
        return -1;
    }
    // Where a crumb's button lies in the bar's coordinates.
    QRect CrumbRect(int i) const
    {
        // A crumb without a button yields an empty rectangle, which CrumbPoint reports. mapTo
        // gives the right place even if the button is not a direct child of the bar.
        QToolButton *b = Crumbs().CrumbButton(i);
        return b ? QRect(b->mapTo(&Crumbs(), QPoint(0, 0)), b->size()) : QRect();
    }
    // Drags are sent to the bar and not to a crumb's button, so the point is in bar coordinates
    // and the bar has to find the crumb under it.
    QPoint CrumbPoint(const QString &folder) const
    {
        const int i = CrumbIndex(folder);
        EXPECT_GE(i, 0) << folder.toStdString();
        const QRect r = CrumbRect(i);
        EXPECT_FALSE(r.isEmpty());
        return r.center();
    }
    // The crumb the bar shows highlighted under a drag (empty when none).
    QString HighlightedCrumb() const
    {
        // The highlight is the checked state of the crumb's button; the first checked one from the
        // left is returned.
        for (int i = 0; i < Crumbs().CrumbCount(); ++i)
            if (Crumbs().CrumbButton(i)->isChecked())
                return Crumbs().CrumbPath(i);
        return QString();
    }
    // Keeps the order of the names, which matters because the results are compared as lists.
    QStringList Paths(std::initializer_list<const char *> names, const QString &folder) const
    {
        QStringList out;
        for (const char *n : names)
            out << folder + u'/' + QLatin1String(n);
        return out;
    }
    static QStringList Entries(const QString &folder)
    {
        // Hidden entries are included because a written file may start with a dot, as the link
        // test expects. Sorting by name gives a fixed order to compare with.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // All three are absolute paths under the test folder: the folder dragged from, the folder
    // shown, and the folder item inside the shown one.
    QString Src, Dst, Inner;
    // One entry for each time the dialog would have been shown. Tests that run several cases clear
    // it before each, so a size of one means that this drop asked once.
    QList<TDialogSeen> Dialogs;
};

// ---- The list ----------------------------------------------------------------------------

TEST_F(DropTest, ItemsDroppedOnTheListGoIntoTheFolderOrTheFolderItemUnderThePointer)
{
    const QStringList items = Paths({"a.txt", "b.txt"}, Src);
    const auto mime = OwnDrag(items);
    struct Case
    {
        const char *what;
        QPoint at;
        QString target;
    };
    const QList<Case> cases = {
        {"empty space", EmptyPoint(), Dst},
        {"a folder item", ItemPoint(QStringLiteral("inner")), Inner},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs.clear();
        // Ctrl is held because both folders are on one file system, where a drop without keys
        // would move. The copy thus shows that the key reached the decision.
        const TDragResult r = Drag(Viewport(), {c.at}, *mime, true, Qt::ControlModifier);
        EXPECT_TRUE(r.EnterAccepted);
        EXPECT_EQ(r.MoveAction, Qt::CopyAction);
        EXPECT_EQ(r.DropAction, Qt::CopyAction);
        ASSERT_EQ(Dialogs.size(), 1);
        EXPECT_EQ(Dialogs[0].Sources, items);
        EXPECT_EQ(Dialogs[0].Target, c.target);
        EXPECT_EQ(Dialogs[0].Operation, opCopy);
        // The drag state must be gone after a drop, or the next drag would start with the items of
        // the last one.
        EXPECT_FALSE(Frame->DragOver);
        EXPECT_EQ(Frame->DragData(), nullptr);
    }
}

TEST_F(DropTest, TheFolderItemUnderTheDragIsHighlightedUntilTheDragLeaves)
{
    const auto mime = ForeignDrag(Paths({"a.txt"}, Src));
    const int inner = IndexOf(QStringLiteral("inner"));
    // The events are sent one by one here, as the highlight has to be checked between them and the
    // Drag helper shows only the outcome.
    QDragEnterEvent enter(ItemPoint(QStringLiteral("inner")), Qt::CopyAction | Qt::MoveAction, mime.get(),
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &enter);
    EXPECT_TRUE(Ctl().ItemBolded(inner));
    EXPECT_TRUE(Frame->DragOver);
    ASSERT_NE(Frame->DragData(), nullptr);
    EXPECT_EQ(Frame->DragData()->PIDLs.size(), 1u);
    QDragMoveEvent overEmpty(EmptyPoint(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &overEmpty);
    // Moving to free space inside the same viewport sends no leave event, so the move itself has
    // to take the highlight off.
    EXPECT_FALSE(Ctl().ItemBolded(inner));
    QDragMoveEvent back(ItemPoint(QStringLiteral("inner")), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &back);
    EXPECT_TRUE(Ctl().ItemBolded(inner));
    QDragLeaveEvent leave;
    QApplication::sendEvent(Viewport(), &leave);
    EXPECT_FALSE(Ctl().ItemBolded(inner));
    EXPECT_FALSE(Frame->DragOver);
    EXPECT_EQ(Frame->DragData(), nullptr);
    EXPECT_TRUE(Dialogs.isEmpty());
}

// The effect follows the keys, then the file systems (move on the same one,
// copy across), and never is one the source does not offer.
TEST_F(DropTest, TheEffectFollowsKeysFileSystemsAndWhatTheSourceOffers)
{
    // /dev/shm is a memory file system on every Linux with glibc.
    QTemporaryDir other(QStringLiteral("/dev/shm/trove-drop-XXXXXX"));
    // The folder may be impossible to make, or may share its file system with the test folder. In
    // both cases there is nothing to cross, and the rows that need it are left out.
    const bool haveOther = other.isValid() && DeviceOf(other.path()) != DeviceOf(Dst);
    QString far;
    if (haveOther) {
        far = other.path() + QStringLiteral("/far.txt");
        ASSERT_TRUE(WriteFile(far, "far"));
    }
    const QString near = Src + QStringLiteral("/a.txt");
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    struct Case
    {
        const char *what;
        bool far;
        Qt::KeyboardModifiers keys;
        Qt::DropActions offered;
        Qt::DropAction action;
        TOperationBetweenFrames operation;
    };
    // Rows marked far drag the file in the memory file system, the others src/a.txt. In the row
    // "source offers link only, Ctrl" the key asks for a copy, the source does not offer one, and
    // the drop falls back to the link it does offer.
    const QList<Case> cases = {
        {"same file system", false, Qt::NoModifier, all, Qt::MoveAction, opMoveRename},
        {"Ctrl", false, Qt::ControlModifier, all, Qt::CopyAction, opCopy},
        {"Shift", false, Qt::ShiftModifier, all, Qt::MoveAction, opMoveRename},
        {"Ctrl+Shift", false, Qt::ControlModifier | Qt::ShiftModifier, all, Qt::LinkAction, opLink},
        {"source offers copy only", false, Qt::NoModifier, Qt::CopyAction, Qt::CopyAction, opCopy},
        {"source offers link only, Ctrl", false, Qt::ControlModifier, Qt::LinkAction, Qt::LinkAction, opLink},
        {"other file system", true, Qt::NoModifier, all, Qt::CopyAction, opCopy},
        {"other file system, Shift", true, Qt::ShiftModifier, all, Qt::MoveAction, opMoveRename},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.far && !haveOther)
            continue;
        Dialogs.clear();
        const QString item = c.far ? far : near;
        const auto mime = ForeignDrag({item});
        const TDragResult r = Drag(Viewport(), {EmptyPoint()}, *mime, true, c.keys, c.offered);
        EXPECT_EQ(r.MoveAction, c.action);
        EXPECT_EQ(r.DropAction, c.action);
        ASSERT_EQ(Dialogs.size(), 1);
        EXPECT_EQ(Dialogs[0].Sources, QStringList{item});
        EXPECT_EQ(Dialogs[0].Operation, c.operation);
    }
    // Skipping comes after the loop so that the rows for one file system have run. A failure among
    // them still fails the test, since a skip does not hide it.
    if (!haveOther)
        GTEST_SKIP() << "no second file system for the cross-volume rows";
}

TEST_F(DropTest, ItemsOfTheShownFolderDroppedOnItsEmptySpaceAreRefused)
{
    // f.txt already lies in the shown folder, so dropping it on free space there would move it
    // onto itself.
    const auto mime = OwnDrag({Dst + QStringLiteral("/f.txt")});
    const TDragResult r = Drag(Viewport(), {EmptyPoint()}, *mime);
    EXPECT_FALSE(r.DropAccepted);
    EXPECT_EQ(r.MoveAction, Qt::IgnoreAction);
    EXPECT_TRUE(Dialogs.isEmpty());
    // The folder must be unchanged, which also rules out a second copy made without asking.
    EXPECT_EQ(Entries(Dst), (QStringList{QStringLiteral("f.txt"), QStringLiteral("inner")}));
}

// A link dragged from a browser becomes a link entry in the folder; its
// address is never fetched.
TEST_F(DropTest, ALinkDroppedOnTheListBecomesALinkEntryAndNothingIsFetched)
{
    // A server listening on a free local port acts as the link's address: if the panel tried to
    // fetch it, a connection would be waiting here.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.iso").arg(server.serverPort());
    // The title is shaped like a path leading out of the folder. Each slash becomes an underscore,
    // so "../../-rf" turns into ".._.._-rf" and the entry stays in the shown folder.
    const auto mime = LinkDrag(url, QStringLiteral("../../-rf"));
    const TDragResult r = Drag(Viewport(), {EmptyPoint()}, *mime);
    EXPECT_TRUE(r.DropAccepted);
    const QString entry = Dst + QStringLiteral("/.._.._-rf.desktop");
    // Comparing the whole listing shows that the entry is the only thing added.
    EXPECT_EQ(Entries(Dst),
              (QStringList{QStringLiteral(".._.._-rf.desktop"), QStringLiteral("f.txt"), QStringLiteral("inner")}));
    EXPECT_TRUE(IsDesktopLinkFile(entry));
    EXPECT_EQ(GetLinkTarget(entry), url);
    // A fetch queued by the drop, and the server's notice of a connection, would both need the
    // event loop, so it runs once before the check.
    QApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(Dialogs.isEmpty());
}

// Dragged text becomes a text file and a dragged picture an image file in
// the folder, under a name of their own made safe (no separator, no leading
// dash or dot, no control character, at most 255 bytes), never over an
// existing file; the list shows them at once and no address is fetched.
TEST_F(DropTest, DraggedTextAndPicturesBecomeFilesWithSafeNames)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray png;
    {
        QImage img(4, 3, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer b(&png);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        ASSERT_TRUE(img.save(&b, "PNG"));
    }
    const QString text = QStringLiteral("../-rf \u0001notes\nsecond line\n");
    // The expected name keeps 64 of these characters, which is 128 bytes and 132 with ".txt", well
    // within the limit of 255.
    const QString longLine = QString(300, u'\u00e9'); // 600 bytes in UTF-8
    // The name comes from the last part of the path without the query, and the ending from the
    // data's type: "holiday.jpg?size=big" with PNG data gives "holiday.png".
    const QString pictureUrl = QStringLiteral("http://127.0.0.1:%1/pics/holiday.jpg?size=big").arg(server.serverPort());
    const auto textDrag = [](const QString &t) {
        auto m = std::make_shared<QMimeData>();
        m->setText(t);
        return m;
    };
    const auto pictureDrag = [&](const QString &address) {
        auto m = std::make_shared<QMimeData>();
        m->setData(QStringLiteral("image/png"), png);
        if (!address.isEmpty()) {
            // The title differs from the address in its capital letter, so the expected lower-case
            // name shows that the address was used and not the title.
            const QString moz = address + u'\n' + QStringLiteral("Holiday");
            m->setData(QStringLiteral("text/x-moz-url"),
                       QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
        }
        return m;
    };
    struct Case
    {
        const char *What;
        std::shared_ptr<QMimeData> Mime;
        QString Expected;
        QByteArray Content;
    };
    // The order of the rows matters: the second drops the same text while the first row's file is
    // still there, and so must get the "(2)" name.
    const QList<Case> cases = {
        {"text", textDrag(text), QStringLiteral("_-rf _notes.txt"), text.toUtf8()},
        {"the same text again", textDrag(text), QStringLiteral("_-rf _notes (2).txt"), text.toUtf8()},
        {"a leading dash", textDrag(QStringLiteral("-n x")), QStringLiteral("_n x.txt"), QByteArray("-n x")},
        {"a long first line", textDrag(longLine), QString(64, u'\u00e9') + QStringLiteral(".txt"), longLine.toUtf8()},
        {"a picture with its address", pictureDrag(pictureUrl), QStringLiteral("holiday.png"), png},
        {"a picture alone", pictureDrag(QString()),
         XdgMimeTypeComment(QStringLiteral("image/png")) + QStringLiteral(".png"), png},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QStringList before = Entries(Dst);
        const TDragResult r = Drag(Viewport(), {EmptyPoint()}, *c.Mime);
        EXPECT_TRUE(r.DropAccepted);
        // What is left after taking away the earlier entries is what this drop made. It must be
        // exactly one file, so an extra or overwritten one shows up.
        QStringList added = Entries(Dst);
        for (const QString &e : before)
            added.removeOne(e);
        ASSERT_EQ(added, QStringList{c.Expected});
        QFile f(Dst + u'/' + c.Expected);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes must match exactly: the picture is stored as it was dragged, not decoded and
        // encoded again.
        EXPECT_EQ(f.readAll(), c.Content);
        // No events are handled between the drop and this check, so the panel must have read the
        // folder again within the drop itself.
        EXPECT_GE(IndexOf(c.Expected), 0) << "listed at once";
    }
    EXPECT_TRUE(Dialogs.isEmpty());
    QApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
}

// ---- The crumb bar -----------------------------------------------------------------------

TEST_F(DropTest, ItemsDroppedOnACrumbGoIntoThatCrumbsFolder)
{
    ASSERT_NE(Crumbs().PIDL(), nullptr);
    const QStringList items = Paths({"a.txt", "b.txt"}, Src);
    const auto mime = OwnDrag(items);
    struct Case
    {
        const char *what;
        Qt::KeyboardModifiers keys;
        TOperationBetweenFrames operation;
    };
    // The test folder and src share a file system, so the row without keys expects a move.
    for (const Case &c : {Case{"no keys", Qt::NoModifier, opMoveRename}, Case{"Ctrl", Qt::ControlModifier, opCopy},
                          Case{"Ctrl+Shift", Qt::ControlModifier | Qt::ShiftModifier, opLink}}) {
        SCOPED_TRACE(c.what);
        Dialogs.clear();
        // The crumb is the parent of the shown folder, so a target of W can only have come from
        // the crumb and not from the list.
        const TDragResult r = Drag(&Crumbs(), {CrumbPoint(W)}, *mime, true, c.keys);
        EXPECT_TRUE(r.DropAccepted);
        ASSERT_EQ(Dialogs.size(), 1);
        EXPECT_EQ(Dialogs[0].Sources, items);
        EXPECT_EQ(Dialogs[0].Target, W);
        EXPECT_EQ(Dialogs[0].Operation, c.operation);
        EXPECT_TRUE(HighlightedCrumb().isEmpty());
    }

    // The crumb of the items' own folder takes nothing.
    Dialogs.clear();
    const QStringList fromDst = {Dst + QStringLiteral("/f.txt")};
    // f.txt is already in that folder, so the crumb refuses it just as the list's free space does.
    EXPECT_FALSE(Drag(&Crumbs(), {CrumbPoint(Dst)}, *OwnDrag(fromDst)).DropAccepted);
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(DropTest, TheCrumbUnderTheDragIsHighlightedAndItsFolderDecidesTheEffect)
{
    const auto mime = OwnDrag({Dst + QStringLiteral("/f.txt")});
    QDragEnterEvent enter(CrumbPoint(W), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Crumbs(), &enter);
    EXPECT_EQ(HighlightedCrumb(), W);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    // The crumb of the item's own folder is no target.
    QDragMoveEvent overOwn(CrumbPoint(Dst), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                           Qt::NoModifier);
    QApplication::sendEvent(&Crumbs(), &overOwn);
    // The highlight follows the pointer even to a crumb that refuses the items; only the event's
    // acceptance tells whether a drop would work.
    EXPECT_EQ(HighlightedCrumb(), Dst);
    EXPECT_FALSE(overOwn.isAccepted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&Crumbs(), &leave);
    EXPECT_TRUE(HighlightedCrumb().isEmpty());
    EXPECT_EQ(Frame->DragData(), nullptr);
}

TEST_F(DropTest, ADropOnTheEmptyPartOfTheCrumbBarGoesIntoTheShownFolderNeverOntoAnItem)
{
    const QStringList items = Paths({"a.txt"}, Src);
    const QRect last = CrumbRect(Crumbs().CrumbCount() - 1);
    const QPoint empty(Crumbs().width() - 3, last.center().y());
    // The point lies three pixels inside the bar's right edge. This makes sure that it is beyond
    // the last crumb, or the drop would test a crumb instead.
    ASSERT_GT(empty.x(), last.right());
    // The list's own highlight on "inner" must not draw the drop there.
    const auto mime = OwnDrag(items);
    QDragEnterEvent overInner(ItemPoint(QStringLiteral("inner")), Qt::CopyAction, mime.get(), Qt::LeftButton,
                              Qt::ControlModifier);
    // No leave event follows, so "inner" is still highlighted in the list when the drag turns up
    // over the crumb bar.
    QApplication::sendEvent(Viewport(), &overInner);
    ASSERT_TRUE(Ctl().ItemBolded(IndexOf(QStringLiteral("inner"))));

    const TDragResult r = Drag(&Crumbs(), {empty}, *mime, true, Qt::ControlModifier);
    EXPECT_EQ(r.MoveAction, Qt::CopyAction);
    EXPECT_TRUE(r.DropAccepted);
    ASSERT_EQ(Dialogs.size(), 1);
    // The target is the shown folder and not "inner", which would be the result if the bar's drop
    // used the list's highlighted item.
    EXPECT_EQ(Dialogs[0].Target, Dst);
    EXPECT_EQ(Dialogs[0].Sources, items);
}

// Contents and links without item lists are written into the crumb's folder.
TEST_F(DropTest, ALinkDroppedOnACrumbIsWrittenIntoThatFolder)
{
    const auto mime = LinkDrag(QStringLiteral("https://example.org/page"), QStringLiteral("Page"));
    const TDragResult r = Drag(&Crumbs(), {CrumbPoint(W)}, *mime);
    EXPECT_TRUE(r.DropAccepted);
    // The entry is looked for in the crumb's folder, not in the shown one, and is named after the
    // link's title.
    EXPECT_TRUE(IsDesktopLinkFile(W + QStringLiteral("/Page.desktop")));
    EXPECT_EQ(GetLinkTarget(W + QStringLiteral("/Page.desktop")), QStringLiteral("https://example.org/page"));
    EXPECT_TRUE(Dialogs.isEmpty());
}

// ---- The side-pane buttons -------------------------------------------------------------------

TEST_F(DropTest, HoveringASidePaneButtonOpensThePaneWhenItsTimerFires)
{
    // The timer field is the number under which the panel runs the hover timer of that button; the
    // same number goes to PanelTimerActive and WMTIMER.
    struct Case
    {
        QToolButton *button;
        QWidget *pane;
        int timer;
    };
    const auto mime = OwnDrag({Src + QStringLiteral("/a.txt")});
    for (const Case &c : {Case{Frame->spShellTree, Frame->svTree, 1}, Case{Frame->spShellDrives, Frame->svDrives, 4}}) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        ASSERT_TRUE(c.pane->isHidden());
        const QPoint mid = c.button->rect().center();
        QDragEnterEvent enter(mid, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.button, &enter);
        // The first hover offers no action, but starts the timer and sets the button's "tag" mark.
        // Later moves find the mark set and are accepted with a copy, though no drop is meant.
        EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
        EXPECT_TRUE(Frame->PanelTimerActive(c.timer));
        EXPECT_EQ(c.button->property("tag").toInt(), 1);
        QDragMoveEvent again(mid, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c.button, &again);
        EXPECT_TRUE(again.isAccepted());
        EXPECT_EQ(again.dropAction(), Qt::CopyAction);

        // The timer's tick (2 s in real life) opens the pane and ends the hover.
        Frame->WMTIMER(c.timer);
        EXPECT_FALSE(c.pane->isHidden());
        EXPECT_FALSE(Frame->PanelTimerActive(c.timer));
        EXPECT_EQ(c.button->property("tag").toInt(), 0);
        // An override cursor set during the hover must be gone once the pane is open, or it would
        // stay for the whole application.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // With the pane open a hover offers nothing and starts no timer;
        // a drop there does nothing.
        const TDragResult r = Drag(c.button, {mid}, *mime);
        EXPECT_FALSE(r.DropAccepted);
        EXPECT_FALSE(Frame->PanelTimerActive(c.timer));
    }
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(DropTest, LeavingASidePaneButtonEarlyStopsTheTimerAndOpensNothing)
{
    const auto mime = ForeignDrag({Src + QStringLiteral("/a.txt")});
    // With the last argument false the helper ends in a leave event: one enter, one move, then out
    // again before the timer has fired.
    const TDragResult r = Drag(Frame->spShellTree, {QPoint(2, 2)}, *mime, false);
    EXPECT_EQ(r.MoveAction, Qt::CopyAction); // the mark is set after the first hover
    EXPECT_FALSE(Frame->PanelTimerActive(1));
    EXPECT_EQ(Frame->spShellTree->property("tag").toInt(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Frame->svTree->isHidden());
    // Nothing stays that could fire later.
    QApplication::processEvents();
    EXPECT_TRUE(Frame->svTree->isHidden());
}

// ---- The folder tabs ----------------------------------------------------------------------------

TEST_F(DropTest, ItemsDroppedOnATabGoIntoItsFolderAndAFolderBesideTheTabsOpensOne)
{
    PItemIDList src = GetPIDLFromPath(Src), inner = GetPIDLFromPath(Inner);
    // An index of -1 adds the tab at the end, so "inner", added second, becomes the last tab, at
    // count - 1.
    Frame->TabFolder->SetTabInfos(-1, src, QString(), QString(), QStringLiteral("src"), 0, 0, true, 0, false, true,
                                  false, -1);
    Frame->TabFolder->SetTabInfos(-1, inner, QString(), QString(), QStringLiteral("inner"), 0, 0, true, 0, false, true,
                                  true, -1);
    // The test frees its own item lists at once, and the tabs go on being used below.
    PIDLFreeAndNil(src);
    PIDLFreeAndNil(inner);
    TFolderTabSet *tabs = Frame->TCFolderTabs;
    // Tabs as wide as their captions leave room beside them.
    tabs->SetAutoFit(false);
    // The tab positions used below depend on the size, so the widget gets a fixed width and the
    // height that fits it.
    tabs->resize(600, tabs->heightForWidth(600));
    const int count = tabs->Count();
    // The panel may have tabs of its own besides the two added here, so later checks count from
    // this number and not from a fixed one.
    ASSERT_GE(count, 2);
    ASSERT_EQ(Frame->TabFolder->Count(), count);
    const int active = Frame->TabFolder->ActiveIndex();

    const QStringList items = {Dst + QStringLiteral("/f.txt")};
    const TDragResult onTab =
        Drag(tabs, {tabs->TabRect(count - 1).center()}, *OwnDrag(items), true, Qt::ControlModifier);
    EXPECT_EQ(onTab.DropAction, Qt::CopyAction);
    ASSERT_EQ(Dialogs.size(), 1);
    EXPECT_EQ(Dialogs[0].Target, Inner);
    EXPECT_EQ(Dialogs[0].Sources, items);
    EXPECT_EQ(Dialogs[0].Operation, opCopy);

    // Beside the tabs a single folder is linked as a new tab, a file is not.
    const QPoint beside(tabs->TabRect(count - 1).right() + 50, tabs->TabRect(count - 1).center().y());
    // Makes sure that the point, 50 pixels right of the last tab, hits none; otherwise the drop
    // would go into a tab's folder.
    ASSERT_EQ(tabs->TabAt(beside), -1);
    EXPECT_FALSE(Drag(tabs, {beside}, *OwnDrag(items)).DropAccepted);
    const TDragResult folder = Drag(tabs, {beside}, *OwnDrag({Src}));
    EXPECT_EQ(folder.MoveAction, Qt::LinkAction);
    EXPECT_EQ(folder.DropAction, Qt::LinkAction);
    ASSERT_EQ(Frame->TabFolder->Count(), count + 1);
    // The new tab was added behind the others, so its index is the old count.
    EXPECT_EQ(Frame->TabFolder->Items(count)->Path, Src);
    EXPECT_EQ(Frame->TabFolder->ActiveIndex(), active); // opened in the background
    // Still only the dialog of the first drop: opening a tab moves no files and so asks nothing.
    EXPECT_EQ(Dialogs.size(), 1);
}

// ---- A drag from the panel ---------------------------------------------------------------------

TEST_F(DropTest, ADragFromThePanelCarriesTheSelectedPathsAsAUriListAndOurItemLists)
{
    Frame->ChangePath(Src);
    std::unique_ptr<QMimeData> carried;
    // Takes the place of the real drag, which would run an event loop of its own until the button
    // is released. Only the data is kept, made while the source is sure to exist.
    Ctl().ModelInUseForThisFS()->DragRunnerForTests = [&](TDropPIDLSource *source) {
        carried.reset(source->MakeMimeData());
    };
    // Both files are selected and the press lands on one of them, so the drag has to carry the
    // whole selection.
    Ctl().SetItemSelected(IndexOf(QStringLiteral("a.txt")), true);
    Ctl().SetItemSelected(IndexOf(QStringLiteral("b.txt")), true);
    // Events made by the test do not change the real state of the mouse, so the panel is told that
    // the left button is down.
    Frame->QueryMouseButtons = [] { return Qt::MouseButtons(Qt::LeftButton); };
    const QPoint from = ItemPoint(QStringLiteral("a.txt"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(Viewport()->mapToGlobal(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &press);
    // Two pixels more than the distance at which Qt takes a press and move for a drag, whatever
    // the platform's setting is.
    const QPoint to = from + QPoint(QGuiApplication::styleHints()->startDragDistance() + 2, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(Viewport()->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &move);
    ASSERT_NE(carried, nullptr);
    EXPECT_TRUE(carried->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(carried->hasFormat(QString::fromLatin1(kTLPIDLListMimeType)));
    QStringList paths;
    for (const QUrl &u : carried->urls())
        paths << u.toLocalFile();
    EXPECT_EQ(paths, Paths({"a.txt", "b.txt"}, Src));
    // Our own lists read back to the same items.
    const auto back = TDropComboTarget::FromMimeData(*carried);
    ASSERT_EQ(back->PIDLs.size(), 2u);
    EXPECT_EQ(GetPathNameFromAbsoluteID(back->PIDLs[1]), Src + QStringLiteral("/b.txt"));
    // Ends the press, so that the view is not left with a button held down when the panel is
    // closed.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(Viewport()->mapToGlobal(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &release);
}

} // namespace
