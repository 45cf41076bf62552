// Focus test, application commands and the old-file cleaner thread.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "foundation/TLCommons.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

using namespace testsupport;

namespace {

// Two minutes, in milliseconds. This is only an upper limit: a passing run leaves the wait as soon
// as the object is destroyed.
constexpr int kGenerousWaitMs = 120000;

// Spins this thread's event loop until the object is gone (or a generous
// deadline passes, which only a hang reaches).
bool WaitUntilFreed(const QPointer<QObject> &object)
{
    // An object that is already gone will not emit destroyed again, so waiting for it would last
    // the whole deadline.
    if (object.isNull())
        return true;
    QEventLoop loop;
    QObject::connect(object.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    // The loop is also the timer's context object, so when destroyed ends the wait first, the
    // pending shot is dropped together with the loop and never reaches a dead object.
    QTimer::singleShot(kGenerousWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Tells the two ways out of the loop apart: the pointer is null after destroyed, and still set
    // when the deadline ended the wait.
    return object.isNull();
}

// Writes a one-byte file. The age is a relative date as touch understands it, such as "40 days
// ago"; null leaves the file as new as the moment it was written. A failed ASSERT returns from
// this helper only, so the calling test runs on with the failure recorded.
void MakeFile(const QString &path, const char *age = nullptr)
{
    ASSERT_TRUE(WriteFile(path, "x")) << path.toStdString();
    if (age) {
        const TRunResult r = testsupport::Run(
            QStringLiteral("touch"), {QStringLiteral("-h"), QStringLiteral("-d"), QString::fromLatin1(age), path});
        ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Focus

TEST(TLCanFocus, ControlAndItsWindowMustBothAllowIt)
{
    struct Case
    {
        const char *Name;
        // Brings a fresh form and its edit into the state under test; both start enabled and not
        // yet shown.
        std::function<void(QWidget &form, QLineEdit &edit)> Prepare;
        bool Expected;
    };
    const Case cases[] = {
        {"enabled visible control on a hidden form", [](QWidget &, QLineEdit &) {}, false},
        {"shown form", [](QWidget &form, QLineEdit &) { form.show(); }, true},
        {"disabled form",
         [](QWidget &form, QLineEdit &) {
             // The form is shown first here and in the cases below, so that the one property
             // changed afterwards is the only reason left for a false result.
             form.show();
             form.setEnabled(false);
         },
         false},
        {"disabled control",
         [](QWidget &form, QLineEdit &edit) {
             form.show();
             edit.setEnabled(false);
         },
         false},
        {"hidden control",
         [](QWidget &form, QLineEdit &edit) {
             form.show();
             edit.hide();
         },
         false},
        {"control that takes no focus",
         [](QWidget &form, QLineEdit &edit) {
             form.show();
             edit.setFocusPolicy(Qt::NoFocus);
         },
         false},
    };
    for (const Case &c : cases) {
        QWidget form;
        // The form owns the edit as its child and destroys it at the end of each round, so there
        // is no delete and no state carries over to the next case.
        QLineEdit *edit = new QLineEdit(&form);
        c.Prepare(form, *edit);
        EXPECT_EQ(TLCanFocus(edit), c.Expected) << c.Name;
    }
    EXPECT_FALSE(TLCanFocus(nullptr));

    // Without a parent, the control and its window are the same widget, so showing it satisfies
    // both sides of the test at once.
    QLineEdit window; // a control that is its own window
    EXPECT_FALSE(TLCanFocus(&window));
    window.show();
    EXPECT_TRUE(TLCanFocus(&window));
}

// ---------------------------------------------------------------------------
// Application commands

TEST(AppCommands, CommandIsBits16To27OfTheParameter)
{
    // The command is what remains after a shift by 16 and a mask of 0xFFF. 0x12345678 shifts to
    // 0x1234 and masks to 0x234; 0x800E0000 shifts to 0x800E and masks to 0x00E, which is 14. The
    // mask also removes the ones that sign extension puts above bit 31.
    const std::pair<intptr_t, int> cases[] = {
        {intptr_t(0x800E0000), 14},           // device bits masked
        {intptr_t(int32_t(0x800E0000u)), 14}, // the same, sign-extended
        {intptr_t(0x000E0000), 14},           {intptr_t(0x00010000), 1}, {intptr_t(0x12345678), 0x234},
        {intptr_t(0xFFFF0000u), 0xFFF},       {intptr_t(0x0000FFFF), 0}, {0, 0},
    };
    for (const auto &[lParam, command] : cases)
        EXPECT_EQ(GetAppCommandLParam(lParam), command) << std::hex << lParam;
}

TEST(AppCommands, KeysGiveTheirCommandOnPress)
{
    // Play and the play/pause toggle share one command, while pause has its own. Zero stands for a
    // key without a command.
    const std::pair<Qt::Key, int> cases[] = {
        {Qt::Key_Back, APPCOMMAND_BROWSER_BACKWARD},
        {Qt::Key_Forward, APPCOMMAND_BROWSER_FORWARD},
        {Qt::Key_Refresh, APPCOMMAND_BROWSER_REFRESH},
        {Qt::Key_HomePage, APPCOMMAND_BROWSER_HOME},
        {Qt::Key_VolumeMute, APPCOMMAND_VOLUME_MUTE},
        {Qt::Key_VolumeDown, APPCOMMAND_VOLUME_DOWN},
        {Qt::Key_VolumeUp, APPCOMMAND_VOLUME_UP},
        {Qt::Key_MediaNext, APPCOMMAND_MEDIA_NEXTTRACK},
        {Qt::Key_MediaPrevious, APPCOMMAND_MEDIA_PREVIOUSTRACK},
        {Qt::Key_MediaStop, APPCOMMAND_MEDIA_STOP},
        {Qt::Key_MediaPlay, APPCOMMAND_MEDIA_PLAY_PAUSE},
        {Qt::Key_MediaTogglePlayPause, APPCOMMAND_MEDIA_PLAY_PAUSE},
        {Qt::Key_MediaPause, APPCOMMAND_MEDIA_PAUSE},
        {Qt::Key_A, 0},
        {Qt::Key_Escape, 0},
    };
    for (const auto &[key, command] : cases) {
        const QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        const QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        EXPECT_EQ(AppCommandFromKeyEvent(&press), command) << key;
        // The release of the same key must give zero, or one keystroke would carry its command
        // twice.
        EXPECT_EQ(AppCommandFromKeyEvent(&release), 0) << key;
    }
    EXPECT_EQ(AppCommandFromKeyEvent(nullptr), 0);
}

TEST(AppCommands, BackAndForwardButtonsGiveTheirCommandOnRelease)
{
    const std::pair<Qt::MouseButton, int> cases[] = {
        {Qt::BackButton, APPCOMMAND_BROWSER_BACKWARD},
        {Qt::ForwardButton, APPCOMMAND_BROWSER_FORWARD},
        {Qt::LeftButton, 0},
        {Qt::MiddleButton, 0},
    };
    const QPointF at(5, 5);
    for (const auto &[button, command] : cases) {
        const QMouseEvent press(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
        // On release the button is named as the cause but is no longer among those held down, so
        // the command has to come from button() and not from buttons().
        const QMouseEvent release(QEvent::MouseButtonRelease, at, at, button, Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(AppCommandFromMouseEvent(&release), command) << button;
        EXPECT_EQ(AppCommandFromMouseEvent(&press), 0) << button;
    }
    EXPECT_EQ(AppCommandFromMouseEvent(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Old-file cleaner

TEST(DeleteOldFilesThread, ConstructorNormalisesFolderAndExtension)
{
    // The root gains a closing slash only if it is not empty and lacks one; the extension gains a
    // leading dot if needed and is lowered in case.
    const struct
    {
        const char *Root, *Extension, *WantRoot, *WantExtension;
    } cases[] = {
        {"/cache/tiles", "PNG", "/cache/tiles/", ".png"},
        {"/cache/tiles/", ".Png", "/cache/tiles/", ".png"},
        {"/cache", ".png", "/cache/", ".png"},
        {"", "jpg", "", ".jpg"}, // no root does not become "/"
    };
    for (const auto &c : cases) {
        // The fourth argument chooses recursion and the fifth creates the thread suspended, so the
        // object can be inspected without any folder being touched.
        auto *t = new TDeleteOldFilesThread(QString::fromUtf8(c.Root), QString::fromUtf8(c.Extension), 30, true, true);
        EXPECT_EQ(t->RootFolder(), QString::fromUtf8(c.WantRoot)) << c.Root;
        EXPECT_EQ(t->Extension(), QString::fromUtf8(c.WantExtension)) << c.Extension;
        EXPECT_FALSE(t->isRunning());
        delete t; // never started: nothing frees it
    }
}

TEST(DeleteOldFilesThread, DeletesOldMatchingFilesAndNeverFollowsLinks)
{
    for (const bool recursive : {true, false}) {
        SCOPED_TRACE(recursive ? "recursive" : "this level only");
        // Each round needs its own tree, because the round before it has deleted files.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("cache"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        // Parents stand before their children, so each call has just one level to create.
        for (const QString &d : {root, root + QStringLiteral("/sub"), root + QStringLiteral("/sub/deeper"),
                                 root + QStringLiteral("/nothing here"), outside})
            ASSERT_TRUE(NativeCreateDir(d)) << d.toStdString();

        // The limit used below is 30 days: 40 is past it, while the 29 of almost.png falls one day
        // short.
        const char *old = "40 days ago";
        MakeFile(root + QStringLiteral("/old.png"), old);
        MakeFile(root + QStringLiteral("/OLD CASE.PNG"), old);
        MakeFile(root + QStringLiteral("/fresh.png"));
        MakeFile(root + QStringLiteral("/almost.png"), "29 days ago");
        MakeFile(root + QStringLiteral("/old.txt"), old);
        MakeFile(root + QStringLiteral("/old.png.bak"), old);
        MakeFile(root + QStringLiteral("/sub/deep.png"), old);
        MakeFile(root + QStringLiteral("/sub/deeper/deepest.png"), old);
        MakeFile(root + QStringLiteral("/sub/fresh.png"));
        // Links out of the tree: a folder link and a file link, both old.
        MakeFile(outside + QStringLiteral("/elsewhere.png"), old);
        MakeFile(outside + QStringLiteral("/target.png"), old);
        ASSERT_TRUE(NativeCreateSymlink(outside, root + QStringLiteral("/linked folder")));
        ASSERT_TRUE(NativeCreateSymlink(outside + QStringLiteral("/target.png"), root + QStringLiteral("/link.png")));
        // Dates the links themselves, not their targets. With fresh links, their survival could be
        // put down to age; now it shows that links are left alone.
        ASSERT_EQ(testsupport::Run(QStringLiteral("touch"),
                                   {QStringLiteral("-h"), QStringLiteral("-d"), QString::fromLatin1(old),
                                    root + QStringLiteral("/linked folder"), root + QStringLiteral("/link.png")})
                      .ExitCode,
                  0);

        // The root has no closing slash and the extension no dot, so this run also relies on the
        // constructor's normalising. The thread is not suspended, so no start() is needed.
        QPointer<QObject> t = new TDeleteOldFilesThread(root, QStringLiteral("png"), 30, recursive, false);
        // The files may be checked only once the thread has ended, so a timeout stops the test
        // here.
        ASSERT_TRUE(WaitUntilFreed(t)) << "the thread did not end and free itself";

        EXPECT_FALSE(NativePathExists(root + QStringLiteral("/old.png")));
        EXPECT_FALSE(NativePathExists(root + QStringLiteral("/OLD CASE.PNG")));
        EXPECT_TRUE(NativePathExists(root + QStringLiteral("/fresh.png")));
        EXPECT_TRUE(NativePathExists(root + QStringLiteral("/almost.png")));
        EXPECT_TRUE(NativePathExists(root + QStringLiteral("/old.txt")));
        EXPECT_TRUE(NativePathExists(root + QStringLiteral("/old.png.bak")));
        // The file must be gone when recursive is true and still there when it is false, hence the
        // negation.
        EXPECT_EQ(NativePathExists(root + QStringLiteral("/sub/deep.png")), !recursive);
        EXPECT_EQ(NativePathExists(root + QStringLiteral("/sub/deeper/deepest.png")), !recursive);
        EXPECT_TRUE(NativePathExists(root + QStringLiteral("/sub/fresh.png")));
        // This file is old and matches the extension, so a recursive walk through the folder link
        // would have deleted it.
        EXPECT_TRUE(NativePathExists(outside + QStringLiteral("/elsewhere.png")));
        EXPECT_TRUE(NativePathExists(outside + QStringLiteral("/target.png")));
        EXPECT_TRUE(NativeIsSymlink(root + QStringLiteral("/linked folder")));
        // Name and age both match here, so being a link is all that keeps it.
        EXPECT_TRUE(NativeIsSymlink(root + QStringLiteral("/link.png")));
    }
}

TEST(DeleteOldFilesThread, EndsAndFreesItselfWhenThereIsNothingToDo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Old enough to go, so only its extension protects it.
    MakeFile(dir.filePath(QStringLiteral("old.txt")), "40 days ago");
    ASSERT_TRUE(NativeCreateDir(dir.filePath(QStringLiteral("empty"))));

    // Four ways to have no work: no matching file, an empty folder, a folder that does not exist
    // and a null path. Each must still end in the thread freeing itself.
    const QString roots[] = {dir.path(), dir.filePath(QStringLiteral("empty")), dir.filePath(QStringLiteral("missing")),
                             QString()};
    for (const QString &root : roots) {
        QPointer<QObject> t = new TDeleteOldFilesThread(root, QStringLiteral(".png"), 30, true, false);
        EXPECT_TRUE(WaitUntilFreed(t)) << root.toStdString();
    }
    EXPECT_TRUE(NativePathExists(dir.filePath(QStringLiteral("old.txt"))));
}

TEST(DeleteOldFilesThread, SuspendedThreadRunsWhenStarted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tile.png"));
    MakeFile(file, "40 days ago");
    auto *t = new TDeleteOldFilesThread(dir.path(), QStringLiteral("png"), 30, false, true);
    // The guard becomes null when the thread frees itself, whereas the plain pointer would dangle.
    // After start() only the guard may be used.
    QPointer<QObject> guard = t;
    EXPECT_TRUE(NativePathExists(file)); // nothing happens before start
    t->start();
    ASSERT_TRUE(WaitUntilFreed(guard));
    EXPECT_FALSE(NativePathExists(file));
}
