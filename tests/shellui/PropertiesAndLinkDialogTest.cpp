/*
 * Exercises two dialogs against real files in a temporary folder that also holds the XDG home. The
 * properties tests open a modeless window, read its labels by object name and deliver deferred
 * deletes by hand, because no event loop runs between test steps. The link tests mostly replace
 * the dialog by a script that supplies target and name, then look at what appeared in the
 * destination folder. The last one drives the real modal dialog from timers that fire inside its
 * own loop.
 */
#include "shellui/TLLinkDialog.h"
#include "shellui/TLPropertiesDialog.h"

#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/xdg/TLXdg.h"

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFontMetrics>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Show records the dialogs it opens, so a test that leaves early on a failed ASSERT still gets its
// windows closed.
class PropertiesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FRoot = FTmp.path();
        FXdg = std::make_unique<TScopedXdgHome>(FRoot + QStringLiteral("/xdg"));
    }
    void TearDown() override
    {
        // A dialog that already deleted itself has turned its QPointer null. The others only post
        // their deletion when closed, and the call after the loop delivers it.
        for (const QPointer<QDialog> &d : FDialogs)
            if (d)
                d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QDialog *Show(const QString &path)
    {
        TOwnedPidl pidl(GetPIDLFromPath(path));
        EXPECT_NE(pidl.P, nullptr) << path.toStdString();
        QDialog *dlg = pidl.P ? ShowItemProperties(nullptr, pidl.P) : nullptr;
        FDialogs << dlg;
        return dlg;
    }

    // A label that does not exist yields a text containing its name instead of a null access, so a
    // failed comparison tells which control was absent.
    static QString Text(QDialog *dlg, const char *name)
    {
        auto *l = dlg->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    QTemporaryDir FTmp;
    QString FRoot;
    std::unique_ptr<TScopedXdgHome> FXdg;
    QList<QPointer<QDialog>> FDialogs;
};

TEST_F(PropertiesDialogTest, FileShowsItsFacts)
{
    // A name that would be markup if labels took rich text.
    const QString name = QStringLiteral("<b>bold&amp; co.txt");
    const QString path = FRoot + u'/' + name;
    ASSERT_TRUE(WriteFile(path, QByteArray(1234, 'x')));
    // chmod sets the mode exactly, whatever the umask: 6 is read and write for the owner, 4 is
    // read for the group, 0 is nothing for others.
    ASSERT_EQ(::chmod(ToNativePath(path).constData(), 0640), 0);

    QPointer<QDialog> dlg = Show(path);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->objectName(), QStringLiteral("frmTLProperties"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(Text(dlg, "lblName"), name);
    EXPECT_EQ(dlg->findChild<QLabel *>(QStringLiteral("lblName"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(dlg, "lblType"), XdgMimeTypeComment(QStringLiteral("text/plain")));
    EXPECT_EQ(Text(dlg, "lblLocation"), FRoot);
    EXPECT_TRUE(Text(dlg, "lblSize").contains(QLocale().toString(1234))) << Text(dlg, "lblSize").toStdString();
    const passwd *me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_TRUE(Text(dlg, "lblPermissions").startsWith(QStringLiteral("-rw-r----- ")));
    EXPECT_TRUE(Text(dlg, "lblPermissions").contains(QString::fromLocal8Bit(me->pw_name) + u':'));
    for (const char *date : {"lblModified", "lblAccessed", "lblCreated"})
        EXPECT_FALSE(Text(dlg, date).isEmpty()) << date;
    auto *target = dlg->findChild<QLabel *>(QStringLiteral("lblLinkTarget"));
    ASSERT_NE(target, nullptr);
    // isVisibleTo asks whether the row would show if the dialog did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(target->isVisibleTo(dlg)) << "no link, no target row";

    dlg->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull()) << "frees itself when closed";
}

// At its default size the window shows its whole caption (beside the window
// manager's buttons) and every value on one line.
TEST_F(PropertiesDialogTest, DefaultSizeFitsTheCaptionAndTheValues)
{
    const QString path = FRoot + QStringLiteral("/quarterly report, final draft - target.txt");
    ASSERT_TRUE(WriteFile(path, QByteArray(123456, 'x')));
    QPointer<QDialog> dlg = Show(path);
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    QFont titleFont = dlg->font();
    titleFont.setBold(true);
    // Icon, minimise, maximise and close: about 150 pixels on common desktops.
    EXPECT_GE(dlg->width(), QFontMetrics(titleFont).horizontalAdvance(dlg->windowTitle()) + 150)
        << dlg->windowTitle().toStdString();
    for (const char *name : {"lblName", "lblType", "lblLocation", "lblSize", "lblModified", "lblPermissions"}) {
        auto *l = dlg->findChild<QLabel *>(QLatin1String(name));
        ASSERT_NE(l, nullptr) << name;
        // A label narrower than its text would wrap or cut it. The next check maps the right edge
        // into dialog coordinates, since a wide enough label can still stick out.
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name << ": " << l->text().toStdString();
        EXPECT_LE(l->mapTo(dlg, QPoint(l->width(), 0)).x(), dlg->width()) << name;
    }
}

TEST_F(PropertiesDialogTest, SymlinkShowsItsTarget)
{
    ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("/d")));
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/d/real.txt"), "abc"));
    const QString link = FRoot + QStringLiteral("/link");
    // The link text is relative to the folder of the link, not to the working directory, yet the
    // dialog must show the absolute path.
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("d/real.txt"), link));

    QDialog *dlg = Show(link);
    ASSERT_NE(dlg, nullptr);
    auto *target = dlg->findChild<QLabel *>(QStringLiteral("lblLinkTarget"));
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->isVisibleTo(dlg));
    EXPECT_EQ(target->text(), FRoot + QStringLiteral("/d/real.txt"));
    EXPECT_EQ(Text(dlg, "lblName"), QStringLiteral("link"));
}

TEST_F(PropertiesDialogTest, FolderIsCountedOffTheUserInterfaceThread)
{
    const QString dir = FRoot + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub/deeper")));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/a"), QByteArray(100, 'a')));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/sub/b"), QByteArray(200, 'b')));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/sub/deeper/c"), QByteArray(3000, 'c')));
    // A loop back to the top and a link to a big file: counted as items,
    // never followed.
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral(".."), dir + QStringLiteral("/sub/loop")));
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/big"), QByteArray(50000, 'x')));
    ASSERT_TRUE(NativeCreateSymlink(FRoot + QStringLiteral("/big"), dir + QStringLiteral("/big-link")));

    QDialog *dlg = Show(dir);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, "lblType"), XdgFolderTypeName());
    // The count arrives through events on this thread, so they must be processed while the label
    // still says counting. After sixty seconds the wait ends and the checks below fail.
    QDeadlineTimer guard(60000);
    while (Text(dlg, "lblSize").contains(QStringLiteral("counting")) && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString size = Text(dlg, "lblSize");
    // 100 + 200 + 3000 bytes make 3300; neither the 50000 bytes behind big-link nor the links' own
    // sizes are added.
    EXPECT_TRUE(size.contains(QLocale().toString(3300))) << size.toStdString();
    // The files are a, sub/b, sub/deeper/c and the two links sub/loop and big-link; the folders
    // are sub and sub/deeper. The top folder does not count itself.
    EXPECT_TRUE(size.contains(QStringLiteral("5 files, 2 folders"))) << size.toStdString();
}

TEST_F(PropertiesDialogTest, ClosingDuringACountIsSafe)
{
    // A big folder that is still being counted when the window goes.
    QDialog *dlg = Show(QStringLiteral("/usr"));
    ASSERT_NE(dlg, nullptr);
    dlg->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Twenty short rounds of events give a late result of the count a chance to arrive after its
    // window is gone. There is nothing to compare; a crash would be the failure.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    SUCCEED();
}

// The size and permission labels are not created at all for a virtual folder, unlike the link
// target row of a plain file, which exists but is hidden.
TEST_F(PropertiesDialogTest, VirtualItemsShowNameAndTypeOnly)
{
    TOwnedPidl trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    QPointer<QDialog> dlg = ShowItemProperties(nullptr, trash.P);
    FDialogs << dlg;
    ASSERT_TRUE(dlg);
    EXPECT_EQ(Text(dlg, "lblName"), GetDisplayNameFromAbsoluteID(trash.P));
    EXPECT_FALSE(Text(dlg, "lblType").isEmpty());
    EXPECT_EQ(dlg->findChild<QLabel *>(QStringLiteral("lblSize")), nullptr);
    EXPECT_EQ(dlg->findChild<QLabel *>(QStringLiteral("lblPermissions")), nullptr);
}

// The item list is made while the file exists and the file is deleted afterwards, so the list is
// well formed but names nothing. The answer must be null, not an empty window.
TEST_F(PropertiesDialogTest, UnreadableItemsGiveNoWindow)
{
    const QString path = FRoot + QStringLiteral("/gone.txt");
    ASSERT_TRUE(WriteFile(path, "x"));
    TOwnedPidl pidl(GetPIDLFromPath(path));
    ASSERT_NE(pidl.P, nullptr);
    ASSERT_TRUE(NativeDeleteFile(path));
    EXPECT_EQ(ShowItemProperties(nullptr, pidl.P), nullptr);
    EXPECT_EQ(ShowItemProperties(nullptr, nullptr), nullptr);
}

class LinkDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FRoot = FTmp.path();
        FXdg = std::make_unique<TScopedXdgHome>(FRoot + QStringLiteral("/xdg"));
        FDest = FRoot + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(FDest));
        ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("/src/folder")));
        ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/src/doc.txt"), "doc"));
    }
    // The script is held outside the fixture and captures this, so it has to be removed before the
    // object is destroyed.
    void TearDown() override { SetCreateLinkDialogScriptForTests({}); }

    // The next dialog answers target and name (OK), or cancels.
    void Answer(const QString &target, const QString &name, bool ok = true)
    {
        // The arguments are captured by copy because the script runs after Answer has returned.
        // Target and name go back through the references t and n, and the result plays the part of
        // the OK button.
        SetCreateLinkDialogScriptForTests([=, this](const QString &dest, QString &t, QString &n) {
            FAskedFor = dest;
            t = target;
            n = name;
            return ok;
        });
    }

    QStringList DestItems() const
    {
        // The System flag makes QDir list broken symlinks too, so a link wrongly made to a
        // nonexistent target would still be seen.
        return QDir(FDest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    QTemporaryDir FTmp;
    QString FRoot, FDest, FAskedFor;
    std::unique_ptr<TScopedXdgHome> FXdg;
};

TEST_F(LinkDialogTest, PathTargetsBecomeSymlinksUnderFreeNames)
{
    TMessageApiDouble messages;
    const QString doc = FRoot + QStringLiteral("/src/doc.txt");
    ASSERT_TRUE(WriteFile(FDest + QStringLiteral("/doc.txt"), "someone else's"));

    struct Case
    {
        QString Target, Name, Made, PointsAt;
    };
    // The order matters, since each case leaves its link in the same folder. Case 1 takes doc
    // (2).txt, so case 2, whose blanks are trimmed, gets doc (3).txt. Case 3 starts from FDest:
    // dest/../src/folder is src/folder, and the trailing slash is dropped. Case 4 takes My folder,
    // which leaves My folder (2) for the last.
    const QList<Case> cases = {
        {doc, QString(), QStringLiteral("doc (2).txt"), doc},
        {QStringLiteral("  ") + doc + QStringLiteral("  "), QString(), QStringLiteral("doc (3).txt"), doc},
        {QStringLiteral("../src/folder/"), QString(), QStringLiteral("folder"), FRoot + QStringLiteral("/src/folder")},
        {QStringLiteral("file://") + FRoot + QStringLiteral("/src/folder"), QStringLiteral("My folder"),
         QStringLiteral("My folder"), FRoot + QStringLiteral("/src/folder")},
        {doc, QStringLiteral("My folder"), QStringLiteral("My folder (2)"), doc},
    };
    for (const Case &c : cases) {
        Answer(c.Target, c.Name);
        const QString made = ShowCreateLinkDialog(nullptr, FDest);
        EXPECT_EQ(FAskedFor, FDest);
        EXPECT_EQ(made, FDest + u'/' + c.Made) << c.Target.toStdString();
        EXPECT_TRUE(NativeIsSymlink(made));
        EXPECT_EQ(GetLinkTarget(made), c.PointsAt);
    }
    EXPECT_EQ(ReadFile(FDest + QStringLiteral("/doc.txt")), QByteArray("someone else's"));
    EXPECT_TRUE(messages.Calls().isEmpty());
}

TEST_F(LinkDialogTest, UrlsAndVirtualFoldersBecomeDesktopLinks)
{
    TMessageApiDouble messages;
    TOwnedPidl trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    const QString trashName = GetDisplayNameFromAbsoluteID(trash.P);

    Answer(QStringLiteral("https://example.org/some/page?q=1"), QString());
    const QString web = ShowCreateLinkDialog(nullptr, FDest);
    EXPECT_EQ(web, FDest + QStringLiteral("/example.org.desktop"));
    Answer(QStringLiteral("https://example.org/other"), QStringLiteral("example.org.desktop"));
    // A typed name that already ends in .desktop gets no second ending, and the number goes in
    // front of it because example.org.desktop is taken.
    EXPECT_EQ(ShowCreateLinkDialog(nullptr, FDest), FDest + QStringLiteral("/example.org (2).desktop"));
    Answer(QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"), QString());
    const QString bin = ShowCreateLinkDialog(nullptr, FDest);
    EXPECT_EQ(bin, FDest + u'/' + trashName + QStringLiteral(".desktop"));

    for (const QString &made : {web, bin}) {
        const TRunResult v = testsupport::Run(QStringLiteral("desktop-file-validate"), {made});
        EXPECT_EQ(v.ExitCode, 0) << v.StdOut.toStdString() << v.StdErr.toStdString();
        EXPECT_TRUE(IsDesktopLinkFile(made));
    }
    EXPECT_EQ(GetLinkTarget(web), QStringLiteral("https://example.org/some/page?q=1"));
    TOwnedPidl back(GetLinkPIDL(bin));
    EXPECT_TRUE(back.P && ILIsEqual(back.P, trash.P));
    TXdgDesktopEntry e;
    ASSERT_TRUE(XdgReadDesktopEntry(web, e));
    EXPECT_EQ(e.Name, QStringLiteral("example.org"));
    EXPECT_TRUE(messages.Calls().isEmpty());
}

TEST_F(LinkDialogTest, RefusalsMakeNothing)
{
    TMessageApiDouble messages;
    struct Case
    {
        QString Target, Name;
        bool Ok;
        int Messages;
    };
    // The first three fail on the target, which does not exist or is blank. The next two fail on
    // the name, as neither a/b nor .. can name a new entry of the folder. Cancelling stays silent
    // even with a valid target.
    const QList<Case> cases = {
        {FRoot + QStringLiteral("/src/missing.txt"), QString(), true, 1},
        {QStringLiteral("no/such/thing"), QString(), true, 1},
        {QStringLiteral("   "), QString(), true, 1},
        {FRoot + QStringLiteral("/src/doc.txt"), QStringLiteral("a/b"), true, 1},
        {FRoot + QStringLiteral("/src/doc.txt"), QStringLiteral(".."), true, 1},
        {FRoot + QStringLiteral("/src/doc.txt"), QString(), false, 0}, // cancelled
    };
    for (const Case &c : cases) {
        messages.ClearCalls();
        Answer(c.Target, c.Name, c.Ok);
        EXPECT_EQ(ShowCreateLinkDialog(nullptr, FDest), QString()) << c.Target.toStdString();
        EXPECT_EQ(messages.Calls().size(), c.Messages) << c.Target.toStdString();
    }
    EXPECT_TRUE(DestItems().isEmpty()) << DestItems().join(u',').toStdString();
    // A destination that is no folder is refused before anything is asked.
    FAskedFor.clear();
    // A valid answer is in place, so the empty result comes from the destination, which is a file
    // here. FAskedFor was cleared because earlier cases had filled it.
    Answer(FRoot + QStringLiteral("/src/doc.txt"), QString());
    EXPECT_EQ(ShowCreateLinkDialog(nullptr, FRoot + QStringLiteral("/src/doc.txt")), QString());
    EXPECT_TRUE(FAskedFor.isEmpty());
}

TEST_F(LinkDialogTest, TheDialogItselfFillsTheNameFromTheTarget)
{
    const QString doc = FRoot + QStringLiteral("/src/doc.txt");
    QString seenName;
    // Starts as true, the value the test rejects, so the check also fails if the timer code never
    // reaches the button.
    bool okEnabledWhenEmpty = true;
    // No script is installed here, so the real dialog opens and blocks in its modal loop. The zero
    // timer fires once that loop processes events, which is why it must be set up before the call.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg || dlg->objectName() != QLatin1String("frmCreateLink")) {
            ADD_FAILURE() << "no create-link dialog";
            if (dlg)
                dlg->reject();
            return;
        }
        auto *target = dlg->findChild<QLineEdit *>(QStringLiteral("edtTarget"));
        auto *ok = dlg->findChild<QPushButton *>(QStringLiteral("btnOK"));
        EXPECT_NE(dlg->findChild<QPushButton *>(QStringLiteral("btnBrowse")), nullptr);
        EXPECT_NE(dlg->findChild<QPushButton *>(QStringLiteral("btnCancel")), nullptr);
        if (!target || !ok) {
            ADD_FAILURE() << "controls missing";
            dlg->reject();
            return;
        }
        okEnabledWhenEmpty = ok->isEnabled();
        target->setText(doc);
        seenName = dlg->findChild<QLineEdit *>(QStringLiteral("edtName"))->text();
        ok->click();
    });
    // Whatever happens above, the modal loop ends.
    QTimer guard;
    // If the code above does not end the dialog, this rejects it after 30 seconds, and the checks
    // below fail instead of the run hanging.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    guard.start(30000);

    const QString made = ShowCreateLinkDialog(nullptr, FDest);
    EXPECT_FALSE(okEnabledWhenEmpty);
    EXPECT_EQ(seenName, QStringLiteral("doc.txt"));
    EXPECT_EQ(made, FDest + QStringLiteral("/doc.txt"));
    EXPECT_EQ(GetLinkTarget(made), doc);
}

} // namespace
