// File operations from end to end: keys pressed in the real window, the
// confirmation dialog shown and answered OK, the worker doing the work on
// real files, and both panes re-read afterwards.
#include "test_main_view_fixture.h"

#include "app/frmCreateItem.h"
#include "fileops/frmFileOp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using mainview::MainViewTest;

QByteArray Sha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

class FileOpsEndToEnd : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // The dialog as the user sees it, answered with OK.
        TformFileOp::SetShowInterceptorForTests([this](TformFileOp &d, bool) {
            d.show();
            QCoreApplication::processEvents();
            Dialogs << d.OperationType;
            d.btOK->click();
            return d.result();
        });
    }
    void TearDown() override
    {
        TformFileOp::SetShowInterceptorForTests(nullptr);
        TformCreateItem::SetShowInterceptorForTests(nullptr);
        MainViewTest::TearDown();
    }

    // Left pane on a folder of three files (active, list focused), right pane
    // on an empty one.
    TfrmMainGui &Start()
    {
        Left = W + QStringLiteral("/left");
        Right = W + QStringLiteral("/right");
        EXPECT_TRUE(QDir().mkpath(Left));
        EXPECT_TRUE(QDir().mkpath(Right));
        for (int i = 0; i < 3; ++i) {
            QByteArray content;
            for (int k = 0; k < 20000 + i; ++k)
                content.append(char('a' + (k * 7 + i) % 26));
            EXPECT_TRUE(testsupport::WriteFile(Left + QStringLiteral("/doc%1.txt").arg(i), content));
        }
        TfrmMainGui &w = Open(1100, 650);
        ShowOn(w, Left, Right);
        w.activateWindow();
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &w; }));
        ListOf(w.Frame21)->setFocus();
        EXPECT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
        Activate(w, w.Frame21);
        QObject::connect(w.Act(QStringLiteral("ActRefreshBoth")), &QAction::triggered, &w, [this] { ++Refreshes; });
        return w;
    }
    // Picks items by mouse as a user does: a click focuses the first name,
    // Ctrl+click on another selects both. One name stays focused only (an
    // operation then takes the focused item).
    void Pick(TFrame2 *pane, const QStringList &names)
    {
        QAbstractItemView *view = ListOf(pane);
        bool first = true;
        for (const QString &name : names) {
            const int row = IndexOf(pane, name);
            ASSERT_GE(row, 0) << qPrintable(name);
            const QRect r = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              r.center());
            first = false;
        }
        QCoreApplication::processEvents();
        TFrmLVControler *c = pane->Controler();
        for (int i = 0; i < c->Count(); ++i)
            ASSERT_EQ(c->ItemSelected(i), names.size() > 1 && names.contains(c->ItemFileName(i, false)))
                << qPrintable(c->ItemFileName(i, false));
        ASSERT_EQ(c->ItemFileName(pane->ListLayer()->GetFocusedItemIndex(), false), names.last());
    }
    void Key(TfrmMainGui &w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A window manager gives the window back its activation when a dialog
        // closes; the offscreen platform leaves none active, and a window of
        // the operation that just ended may still take it: asked again until
        // the list has the focus.
        QAbstractItemView *list = ListOf(w.Frame21);
        ASSERT_TRUE(WaitFor([&] {
            if (list->hasFocus())
                return true;
            w.activateWindow();
            list->setFocus();
            return false;
        })) << "active window: "
            << WindowName(QApplication::activeWindow()) << ", modal: " << WindowName(QApplication::activeModalWidget())
            << ", popup: " << WindowName(QApplication::activePopupWidget());
        QTest::keyClick(ListOf(w.Frame21), key, mods);
        QCoreApplication::processEvents();
    }
    static std::string WindowName(const QWidget *window)
    {
        if (!window)
            return "none";
        return std::string(window->metaObject()->className()) + " \"" + window->objectName().toStdString() + "\"";
    }
    static QStringList Listed(TFrame2 *pane)
    {
        QStringList out;
        TFrmLVControler *c = pane->Controler();
        for (int i = 0; i < c->Count(); ++i)
            if (!c->ItemIsUpDirDotDot(i))
                out << c->ItemFileName(i, false);
        out.sort();
        return out;
    }
    // Whether trash-list (the trash tools of the desktop) lists this original path.
    static bool InTrashList(const QString &path)
    {
        const testsupport::TRunResult r = testsupport::Run(QStringLiteral("trash-list"), {});
        return r.ExitCode == 0 && QString::fromLocal8Bit(r.StdOut).split(QLatin1Char('\n')).filter(path).size() == 1;
    }

    QString Left, Right;
    QList<TOperationBetweenFrames> Dialogs;
    int Refreshes = 0;
};

TEST_F(FileOpsEndToEnd, CopyMoveRecycleDeleteAndCreateFromTheKeyboard)
{
    TfrmMainGui &w = Start();
    const QString doc0 = Left + QStringLiteral("/doc0.txt"), doc1 = Left + QStringLiteral("/doc1.txt");
    const QByteArray sum0 = Sha256(doc0), sum1 = Sha256(doc1);

    // F5: two of the three files to the other pane.
    Pick(w.Frame21, {QStringLiteral("doc0.txt"), QStringLiteral("doc1.txt")});
    if (const QByteArray dir = qgetenv("TROVE_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(QFile::decodeName(dir) + QStringLiteral("/before-f5.png"));
    Key(w, Qt::Key_F5);
    ASSERT_EQ(Dialogs, QList<TOperationBetweenFrames>{opCopy});
    ASSERT_TRUE(WaitFor([&] { return Refreshes == 1; }, 15000)) << "the panes are re-read once the copy ends";
    EXPECT_EQ(Sha256(Right + QStringLiteral("/doc0.txt")), sum0);
    EXPECT_EQ(Sha256(Right + QStringLiteral("/doc1.txt")), sum1);
    EXPECT_EQ(Listed(w.Frame22), (QStringList{QStringLiteral("doc0.txt"), QStringLiteral("doc1.txt")}));
    EXPECT_EQ(Listed(w.Frame21).size(), 3) << "the sources stay";
    EXPECT_TRUE(w.Frame21->stbLbl2->text().startsWith(QStringLiteral("0 ")))
        << "the selection went into the snapshot when the copy started";
    if (const QByteArray dir = qgetenv("TROVE_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(QFile::decodeName(dir) + QStringLiteral("/after-f5.png"));

    // F6: the third file moves.
    Pick(w.Frame21, {QStringLiteral("doc2.txt")});
    Key(w, Qt::Key_F6);
    ASSERT_TRUE(WaitFor([&] { return Refreshes == 2; }, 15000));
    EXPECT_FALSE(QFileInfo::exists(Left + QStringLiteral("/doc2.txt")));
    EXPECT_TRUE(QFileInfo::exists(Right + QStringLiteral("/doc2.txt")));
    EXPECT_EQ(Listed(w.Frame21).size(), 2);
    EXPECT_EQ(Listed(w.Frame22).size(), 3);

    // Del: to the trash, where the desktop's trash tools find it.
    Pick(w.Frame21, {QStringLiteral("doc0.txt")});
    Key(w, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return Refreshes == 3; }, 15000));
    EXPECT_FALSE(QFileInfo::exists(doc0));
    EXPECT_TRUE(InTrashList(doc0));

    // Shift+Del: gone for good, not in the trash.
    Pick(w.Frame21, {QStringLiteral("doc1.txt")});
    Key(w, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Refreshes == 4; }, 15000));
    EXPECT_FALSE(QFileInfo::exists(doc1));
    EXPECT_FALSE(InTrashList(doc1));
    EXPECT_TRUE(Listed(w.Frame21).isEmpty());
    EXPECT_EQ(Dialogs, (QList<TOperationBetweenFrames>{opCopy, opMoveRename, opRecycle, opKill}));

    // F7: a typed path below the pane's folder.
    TformCreateItem::SetShowInterceptorForTests([](TformCreateItem &d) {
        d.edItemName->setText(QStringLiteral("made/by/f7"));
        d.btnOK->click();
        return d.result();
    });
    Key(w, Qt::Key_F7);
    EXPECT_TRUE(QFileInfo(Left + QStringLiteral("/made/by/f7")).isDir());
    EXPECT_TRUE(WaitFor([&] { return Listed(w.Frame21) == QStringList{QStringLiteral("made")}; }));
}

// Links, pipes and hard links are items like any other: a dangling link is
// copied as a link, trashed and deleted; a pipe is made again; two names of
// one file stay one file. The copy is compared with what cp -a makes of the
// same selection.
TEST_F(FileOpsEndToEnd, LinksPipesAndHardLinksCopyTrashAndDeleteFromThePanes)
{
    const QString left = W + QStringLiteral("/left");
    const QString target = W + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(left));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(testsupport::WriteFile(target + QStringLiteral("/inside.txt"), "inside"));
    auto native = [](const QString &p) { return QFile::encodeName(p); };
    ASSERT_EQ(::symlink("nowhere", native(left + QStringLiteral("/dangling")).constData()), 0);
    ASSERT_EQ(::symlink("gone/too", native(left + QStringLiteral("/dangling2")).constData()), 0);
    ASSERT_EQ(::symlink(native(target).constData(), native(left + QStringLiteral("/dirlink")).constData()), 0);
    ASSERT_EQ(::mkfifo(native(left + QStringLiteral("/fifo")).constData(), 0640), 0);
    ASSERT_TRUE(testsupport::WriteFile(left + QStringLiteral("/hard1"), "two names"));
    ASSERT_EQ(::link(native(left + QStringLiteral("/hard1")).constData(),
                     native(left + QStringLiteral("/hard2")).constData()),
              0);
    TfrmMainGui &w = Start();
    const QStringList copied = {QStringLiteral("dangling"), QStringLiteral("dirlink"), QStringLiteral("fifo"),
                                QStringLiteral("hard1"), QStringLiteral("hard2")};

    // F5: no question about a transfer through the clipboard, the copy itself.
    Pick(w.Frame21, copied);
    Key(w, Qt::Key_F5);
    ASSERT_EQ(Dialogs, QList<TOperationBetweenFrames>{opCopy});
    ASSERT_TRUE(WaitFor([&] { return Refreshes == 1; }, 15000));
    EXPECT_TRUE(Dlg.Calls().isEmpty()) << qPrintable(Dlg.Calls().value(0).Text);
    const QString ref = W + QStringLiteral("/ref");
    ASSERT_TRUE(QDir().mkpath(ref));
    QStringList cpArgs{QStringLiteral("-a")};
    for (const QString &n : copied)
        cpArgs << left + u'/' + n;
    ASSERT_EQ(testsupport::Run(QStringLiteral("cp"), cpArgs << ref).ExitCode, 0);
    // The one difference, by design: a link to a folder selected for a copy
    // is copied as the folder it leads to.
    EXPECT_EQ(testsupport::ReadFile(Right + QStringLiteral("/dirlink/inside.txt")), "inside");
    EXPECT_TRUE(QFileInfo(Right + QStringLiteral("/dirlink")).isDir() &&
                !QFileInfo(Right + QStringLiteral("/dirlink")).isSymLink());
    // diff calls any two pipes different ("is a fifo while ... is a fifo"):
    // the listing below compares them.
    const testsupport::TRunResult diff =
        testsupport::Run(QStringLiteral("diff"), {"-r", "--no-dereference", "--exclude=dirlink", ref, Right});
    QStringList differences = QString::fromLocal8Bit(diff.StdOut + diff.StdErr).split(u'\n', Qt::SkipEmptyParts);
    differences.removeIf([](const QString &line) { return line.endsWith(QStringLiteral("/fifo is a fifo")); });
    EXPECT_TRUE(differences.isEmpty()) << qPrintable(differences.join(u'\n'));
    auto listing = [](const QString &root) {
        const testsupport::TRunResult r =
            testsupport::Run(QStringLiteral("find"), {root, "-mindepth", "1", "-not", "-path", root + "/dirlink*",
                                                      "-printf", "%y %m %n %P %l\\n"});
        QStringList lines = QString::fromLocal8Bit(r.StdOut).split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };
    EXPECT_EQ(listing(Right), listing(ref));
    EXPECT_EQ(listing(Right).size(), 4);

    // Del: a dangling link, the pipe and one of the two names to the trash.
    Pick(w.Frame21, {QStringLiteral("dangling"), QStringLiteral("fifo"), QStringLiteral("hard1")});
    Key(w, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return Refreshes == 2; }, 15000));
    for (const char *n : {"/dangling", "/fifo", "/hard1"}) {
        EXPECT_FALSE(QFileInfo(left + QLatin1String(n)).isSymLink() || QFileInfo::exists(left + QLatin1String(n))) << n;
        EXPECT_TRUE(InTrashList(left + QLatin1String(n))) << n;
    }

    // Shift+Del: the other dangling link, the link to the folder (never what
    // it leads to) and the other name, for good.
    Pick(w.Frame21, {QStringLiteral("dangling2"), QStringLiteral("dirlink"), QStringLiteral("hard2")});
    Key(w, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Refreshes == 3; }, 15000));
    for (const char *n : {"/dangling2", "/dirlink", "/hard2"}) {
        EXPECT_FALSE(QFileInfo(left + QLatin1String(n)).isSymLink() || QFileInfo::exists(left + QLatin1String(n))) << n;
        EXPECT_FALSE(InTrashList(left + QLatin1String(n))) << n;
    }
    EXPECT_EQ(testsupport::ReadFile(target + QStringLiteral("/inside.txt")), "inside");
    EXPECT_EQ(Listed(w.Frame21).filter(QStringLiteral("doc")).size(), 3);
    EXPECT_EQ(Listed(w.Frame21).size(), 3);
    EXPECT_EQ(Dialogs, (QList<TOperationBetweenFrames>{opCopy, opRecycle, opKill}));
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

} // namespace
