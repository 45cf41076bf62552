/*
 * Tests the file-association handlers against real desktop tools, in a throwaway XDG tree whose
 * fake applications just record the arguments they get. The base fixture writes the desktop
 * entries and the user's mimeapps.list, then builds the MIME cache; tests load handlers through
 * the shared manager, which fills its cache and the fixture's image collection. Expected values
 * come partly from gio and xdg-mime and partly from fixed lists, so agreement on a wrong answer is
 * also noticed. A derived fixture adds the menu helper and covers menus, clicks and the chooser
 * dialog. Launches and file watching are asynchronous, so results are awaited by running the event
 * loop, and teardown must free the manager before the next test.
 */
#include "shellui/TLChooseApplication.h"
#include "shellui/uAssocHandlers.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>

#include <set>

using namespace testsupport;

namespace {

// Processes events until pred holds; the deadline only guards against a hang.
template <typename Pred> bool WaitUntil(Pred pred, int ms = 30000)
{
    // The predicate is tested before the deadline, so a condition that already holds returns true
    // without processing any event, and one met during the last pass still counts. Callbacks from
    // loader threads and file watchers arrive through processEvents, so a plain sleep here would
    // never see them.
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// The ids gio lists under one heading of `gio mime TYPE`.
QStringList GioList(const QString &mime, const QString &heading)
{
    // The parser relies on the layout of gio's output: headings start at the left margin and the
    // ids below them are indented by a tab. An unindented line switches collection on or off, so
    // ids under another heading, such as the recommended ones, are left out. If the command prints
    // nothing, the result is an empty list.
    const TRunResult r = testsupport::Run(QStringLiteral("gio"), {QStringLiteral("mime"), mime});
    QStringList out;
    bool in = false;
    for (const QString &line : QString::fromUtf8(r.StdOut).split(u'\n')) {
        if (line.startsWith(u'\t')) {
            if (in)
                out << line.trimmed();
        } else {
            in = line.startsWith(heading);
        }
    }
    return out;
}

// Fixture XDG folders with fake applications. Each application's Exec is a
// small recorder writing its arguments, one per line, into out-<name>.
class AssocHandlers : public ::testing::Test
{
protected:
    // Declared first, so it is destroyed last: the folder is removed after the other members that
    // refer to paths inside it are gone.
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;
    std::unique_ptr<TScopedEnv> Desktop, Session;
    // Handed to the manager by address, so it has to outlive the loads; TearDown frees the manager
    // while this member still exists.
    TImageCollection Images;

    QString Root() const { return Tmp.path(); }
    QString Apps() const { return Root() + QStringLiteral("/usr/share/applications"); }
    QString UserMimeapps() const { return Root() + QStringLiteral("/home/.config/mimeapps.list"); }
    QString Out(const QString &app) const { return Root() + QStringLiteral("/out-") + app; }
    QString Docs() const { return Root() + QStringLiteral("/docs"); }

    // Writes one desktop entry and derives the output name from the part of the id before the
    // first dot: alpha.desktop gets "Exec=<root>/bin/rec <root>/out-alpha %f". The extra lines
    // follow Exec inside the same group, so they can add keys but must not open a new group first.
    // A failed assertion leaves this method, not SetUp.
    void App(const QString &id, const QByteArray &extra)
    {
        const QString name = id.section(u'.', 0, 0);
        ASSERT_TRUE(WriteFile(Apps() + u'/' + id, "[Desktop Entry]\nType=Application\nExec=" +
                                                      (Root() + QStringLiteral("/bin/rec ") + Out(name)).toUtf8() +
                                                      " %f\n" + extra));
    }

    // The environment guards come first, so that child processes started from here on, including
    // update-desktop-database below, inherit the fixture's settings.
    void SetUp() override
    {
        Home = std::make_unique<TScopedXdgHome>(Root());
        // A generic desktop, so xdg-mime answers from the files themselves.
        Desktop = std::make_unique<TScopedEnv>("XDG_CURRENT_DESKTOP", QByteArray());
        Session = std::make_unique<TScopedEnv>("DESKTOP_SESSION", QByteArray());
        QDir().mkpath(Root() + QStringLiteral("/bin"));
        QDir().mkpath(Apps());
        QDir().mkpath(Docs());
        const QString rec = Root() + QStringLiteral("/bin/rec");
        // The recorder writes to a .part file and renames it when complete. Tests wait for the
        // output file to exist and read it at once; without the rename they could catch it half
        // written. Since each argument gets its own line, a path that was split on its way here
        // would show up as several lines.
        ASSERT_TRUE(WriteFile(rec, "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                   "\"$out.part\" && mv \"$out.part\" \"$out\"\n"));
        QFile::setPermissions(rec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // From here on each entry stands for one case of the lookup. Alpha is the ordinary
        // application and the user's default; the tests expect its unlocalised name.
        App(QStringLiteral("alpha.desktop"), "Name=Alpha\nName[de]=Alfa\nIcon=text-x-generic\nMimeType=text/plain;\n");
        // NoDisplay keeps an application out of menus of programs but not out of the associations,
        // so beta is expected among the handlers. Hidden, in the next entry, counts as deleted.
        App(QStringLiteral("beta.desktop"), "Name=beta\nMimeType=text/plain;\nNoDisplay=true\n");
        App(QStringLiteral("hidden.desktop"), "Name=Hidden\nMimeType=text/plain;\nHidden=true\n");
        App(QStringLiteral("tryx.desktop"), "Name=Tryx\nTryExec=no-such-program-tl\nMimeType=text/plain;\n");
        App(QStringLiteral("removed.desktop"), "Name=Removed\nMimeType=text/plain;\n");
        // Has no MimeType, so its link to text/plain comes solely from the user's Added
        // Associations. Its icon path does not exist, which exercises the fallback picture.
        App(QStringLiteral("added.desktop"), "Name=Added\nIcon=/no/such/icon.png\n");
        App(QStringLiteral("csrc.desktop"), "Name=Csrc\nMimeType=text/x-csrc;\n");
        // Claims no type at all: it must not appear as a handler for .txt, yet the chooser has to
        // offer it.
        App(QStringLiteral("gamma.desktop"), "Name=Gamma\n");
        App(QStringLiteral("noname.desktop"), "MimeType=text/plain;\n");
        // The comment line at the top is there to be found again after the chooser has rewritten
        // the default. Removed Associations overrides the MimeType line of removed.desktop.
        ASSERT_TRUE(WriteFile(UserMimeapps(), "# the user's own choices\n"
                                              "[Default Applications]\ntext/plain=alpha.desktop\n\n"
                                              "[Added Associations]\ntext/plain=added.desktop;\n\n"
                                              "[Removed Associations]\ntext/plain=removed.desktop;\n"));
        // Builds mimeinfo.cache from the MimeType lines, which is where gio finds the applications
        // of a type. It has to run after the last entry is written, or later ones would be missing
        // from the cache.
        ASSERT_EQ(testsupport::Run(QStringLiteral("update-desktop-database"), {Apps()}).ExitCode, 0);
    }

    void TearDown() override
    {
        // The hook is static and may hold a lambda that captures a finished test's locals by
        // reference, so it must not survive into the next test.
        TLChooseApplication::ExecHookForTests = nullptr;
        // The manager is a singleton: freeing it gives the next test an empty cache, no watchers
        // and a thread count that starts at 0, which the exact counts below depend on.
        TAssocHandlerManager::FreeInstance();
        // Terminated watchers are freed by the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Session.reset();
        Desktop.reset();
        Home.reset();
    }

    // Loads with the last argument true, which finishes the work before the call returns, so the
    // cache can be read straight away without running events. The result is null for an extension
    // that has no handlers.
    PAssocHandlerList LoadTxt(const QString &ext = QStringLiteral(".txt"))
    {
        TAssocHandlerManager::Instance()->LoadHandlersAsync(ext, nullptr, &Images, true);
        return TAssocHandlerManager::Instance()->GetCachedHandlers(ext);
    }

    // Returns the position that InvokeHandlerByIndex and the menu entries use as well. A null list
    // gives -1, the same as an id that is absent.
    static int IndexOf(const PAssocHandlerList &list, const QString &id)
    {
        for (qsizetype i = 0; list && i < list->size(); ++i)
            if (list->at(i)->DesktopId == id)
                return int(i);
        return -1;
    }
};

TEST_F(AssocHandlers, HandlersAreGiosRegisteredApplicationsSortedByName)
{
    const PAssocHandlerList list = LoadTxt();
    ASSERT_TRUE(list);
    // Sets, because gio's order is not the order by name that is checked separately below.
    std::set<QString> ours, gio;
    for (const PAssocHandler &h : *list)
        ours.insert(h->DesktopId);
    for (const QString &id : GioList(QStringLiteral("text/plain"), QStringLiteral("Registered applications")))
        gio.insert(id);
    // gio lists the entry without a name too; a handler needs one.
    gio.erase(QStringLiteral("noname.desktop"));
    EXPECT_EQ(ours, gio);
    // The fixed set guards against both sides being wrong in the same way. It shows beta kept
    // despite NoDisplay, added gained through the user's list, and hidden, tryx, removed and
    // noname left out.
    EXPECT_EQ(ours, (std::set<QString>{"added.desktop", "alpha.desktop", "beta.desktop"}));

    // Sorted by name in the locale's order; case-sensitive.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (qsizetype i = 1; i < list->size(); ++i)
        EXPECT_LE(collator.compare(list->at(i - 1)->sName, list->at(i)->sName), 0);

    const PAssocHandler alpha = list->at(IndexOf(list, QStringLiteral("alpha.desktop")));
    EXPECT_EQ(alpha->sName, QStringLiteral("Alpha"));
    // Just the program: the recorder's output argument and the %f placeholder of the Exec line are
    // not part of the path.
    EXPECT_EQ(alpha->sPath, Root() + QStringLiteral("/bin/rec"));
    EXPECT_EQ(alpha->sIconLocation, QStringLiteral("text-x-generic"));
    EXPECT_EQ(alpha->DesktopFile, Apps() + QStringLiteral("/alpha.desktop"));
    EXPECT_TRUE(alpha->bIsRecommended);

    // Image names follow the enumeration order (.txt_0 .. .txt_n-1), stay
    // with their handlers after sorting, and are in the collection at their
    // sizes; an icon that does not exist still draws.
    std::set<QString> names;
    for (const PAssocHandler &h : *list) {
        EXPECT_TRUE(h->sImage16NameInColl.startsWith(QStringLiteral(".txt_")));
        // Chopping three characters removes "_16": ".txt_0_16" becomes ".txt_0" and then
        // ".txt_0_32".
        EXPECT_EQ(h->sImage32NameInColl, h->sImage16NameInColl.chopped(3) + QStringLiteral("_32"));
        names.insert(h->sImage16NameInColl);
        EXPECT_EQ(Images.Image(h->sImage16NameInColl).width(), 16) << h->DesktopId.toStdString();
        EXPECT_EQ(Images.Image(h->sImage32NameInColl).width(), 32) << h->DesktopId.toStdString();
    }
    // Three handlers use the numbers 0 to 2 without gaps or repeats. The set ignores which handler
    // has which number, as sorting may separate number and position.
    EXPECT_EQ(names, (std::set<QString>{".txt_0_16", ".txt_1_16", ".txt_2_16"}));
}

TEST_F(AssocHandlers, ParentTypesAndDefaultAgreeWithTheDesktopTools)
{
    // A C source is a text file: the text applications follow its own.
    const PAssocHandlerList list = LoadTxt(QStringLiteral(".c"));
    ASSERT_TRUE(list);
    std::set<QString> ours, gio;
    for (const PAssocHandler &h : *list) {
        ours.insert(h->DesktopId);
        // Only csrc claims text/x-csrc itself. Applications that are reached through the parent
        // type text/plain are listed but not recommended.
        EXPECT_EQ(h->bIsRecommended, h->DesktopId == QLatin1String("csrc.desktop")) << h->DesktopId.toStdString();
    }
    for (const QString &id : GioList(QStringLiteral("text/x-csrc"), QStringLiteral("Registered applications")))
        gio.insert(id);
    gio.erase(QStringLiteral("noname.desktop"));
    EXPECT_EQ(ours, gio);
    EXPECT_TRUE(ours.count(QStringLiteral("csrc.desktop")));

    const TRunResult xdg = testsupport::Run(
        QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    EXPECT_EQ(XdgDefaultApplicationId(QStringLiteral("text/plain")), QString::fromUtf8(xdg.StdOut).trimmed());
    // Pinned to a value because the comparison above would also hold if both sides were blank.
    EXPECT_EQ(QString::fromUtf8(xdg.StdOut).trimmed(), QStringLiteral("alpha.desktop"));
}

TEST_F(AssocHandlers, InvokingPassesTheFileAsOneArgumentWithoutAShell)
{
    const PAssocHandlerList list = LoadTxt();
    const int alpha = IndexOf(list, QStringLiteral("alpha.desktop"));
    ASSERT_GE(alpha, 0);
    // The name holds blanks, quotes, a command substitution and a semicolon. A shell would split
    // it or run the touch command, leaving a file called pwned behind.
    const QString file = Docs() + QStringLiteral("/a \"b\" $(touch pwned) ;c.txt");
    ASSERT_TRUE(WriteFile(file, "x"));
    TAssocHandlerManager *m = TAssocHandlerManager::Instance();

    // Nothing for a blank path, a negative or too large index, a missing
    // file or an extension that was never loaded.
    EXPECT_FALSE(m->InvokeHandlerByIndex(QStringLiteral(".txt"), alpha, QStringLiteral("  ")));
    EXPECT_FALSE(m->InvokeHandlerByIndex(QStringLiteral(".txt"), -1, file));
    // The size is the first index past the end, so this is the boundary case.
    EXPECT_FALSE(m->InvokeHandlerByIndex(QStringLiteral(".txt"), int(list->size()), file));
    EXPECT_FALSE(m->InvokeHandlerByIndex(QStringLiteral(".txt"), alpha, Docs() + QStringLiteral("/missing.txt")));
    EXPECT_FALSE(m->InvokeHandlerByIndex(QStringLiteral(".TXT"), alpha, file)); // keys are case-sensitive
    EXPECT_FALSE(m->InvokeHandler(nullptr, file));

    ASSERT_TRUE(m->InvokeHandlerByIndex(QStringLiteral(".txt"), alpha, file));
    ASSERT_TRUE(WaitUntil([&] { return NativeFileExists(Out(QStringLiteral("alpha"))); }));
    // One line equal to the whole path proves a single, unchanged argument; splitting at blanks
    // would have given several lines.
    EXPECT_EQ(ReadFile(Out(QStringLiteral("alpha"))), file.toUtf8() + '\n');
    // A stray touch would write to the working directory of the started process, so the likely
    // candidates are checked: the document's folder, the test's own directory and the root.
    EXPECT_FALSE(QFile::exists(Docs() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(Root() + QStringLiteral("/pwned")));
}

TEST_F(AssocHandlers, LoadsAreSkippedWithoutCollectionOrReceiverAndCacheHitsUseNoThread)
{
    TAssocHandlerManager *m = TAssocHandlerManager::Instance();
    int calls = 0;
    auto onReady = [&](QObject *, const QString &, const PAssocHandlerList &) { ++calls; };
    m->LoadHandlersAsync(QStringLiteral(".txt"), onReady, nullptr, true);
    // A missing callback cancels the asynchronous load alone. LoadTxt passes none either, but
    // loads synchronously and fetches the list from the cache.
    m->LoadHandlersAsync(QStringLiteral(".txt"), nullptr, &Images, false);
    EXPECT_EQ(m->LoaderThreadsStarted(), 0);
    EXPECT_FALSE(m->GetCachedHandlers(QStringLiteral(".txt")));

    PAssocHandlerList first;
    m->LoadHandlersAsync(
        QStringLiteral(".txt"),
        [&](QObject *sender, const QString &ext, const PAssocHandlerList &l) {
            EXPECT_EQ(sender, m);
            EXPECT_EQ(ext, QStringLiteral(".txt"));
            first = l;
        },
        &Images, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(m->LoaderThreadsStarted(), 1);

    // The second menu for .txt: answered from the cache, before the call
    // returns, with the same list and no new thread.
    PAssocHandlerList second;
    m->LoadHandlersAsync(
        QStringLiteral(".txt"),
        [&](QObject *, const QString &, const PAssocHandlerList &l) {
            // The cache hit is answered with the lock held; reading the
            // cache again from here must not deadlock.
            EXPECT_EQ(m->GetCachedHandlers(QStringLiteral(".txt")), l);
            second = l;
        },
        &Images, false);
    // Compares the shared pointers, so this demands the same list object and not merely equal
    // contents.
    EXPECT_EQ(second, first);
    EXPECT_EQ(m->LoaderThreadsStarted(), 1);
    // Watchers are counted per cached extension, not per load.
    EXPECT_EQ(m->WatcherCount(), 1);
}

TEST_F(AssocHandlers, OverlappingLoadsOfOneExtensionShareTheStoredList)
{
    TAssocHandlerManager *m = TAssocHandlerManager::Instance();
    QList<PAssocHandlerList> got;
    auto onReady = [&](QObject *, const QString &, const PAssocHandlerList &l) { got << l; };
    // Neither call waits and no events run in between, so the second one finds the cache still
    // empty and starts a thread of its own. Whichever result is stored first must then serve both
    // callbacks.
    m->LoadHandlersAsync(QStringLiteral(".txt"), onReady, &Images, false);
    m->LoadHandlersAsync(QStringLiteral(".txt"), onReady, &Images, false);
    EXPECT_EQ(m->LoaderThreadsStarted(), 2);
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 2; }));
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(m->GetCachedHandlers(QStringLiteral(".txt")), got[0]);
    // The dropped list is freed at once: only the cache and the test hold it.
    got[1].reset();
    // The two owners are got[0] and the cache. A higher count would mean that a loader or a
    // pending callback still keeps the list alive.
    EXPECT_EQ(got[0].use_count(), 2);
    EXPECT_EQ(m->WatcherCount(), 1);
    // Two images per handler, 16 and 32 pixels: three handlers make 6. A larger count would mean
    // that the dropped load had left its pictures in the collection.
    EXPECT_EQ(Images.Count(), 2 * int(got[0]->size()));
}

TEST_F(AssocHandlers, EditingTheUsersMimeappsListDropsTheCachedLists)
{
    TAssocHandlerManager *m = TAssocHandlerManager::Instance();
    QStringList events;
    m->OnCacheClearForExt = [&](QObject *, const QString &ext, bool done) {
        events << ext + (done ? QStringLiteral(":done") : QStringLiteral(":start"));
    };
    m->OnExtInvalidated = [&](QObject *, const QString &ext) { events << ext + QStringLiteral(":invalidated"); };
    const PAssocHandlerList before = LoadTxt();
    ASSERT_TRUE(before);
    ASSERT_GE(IndexOf(before, QStringLiteral("alpha.desktop")), 0);
    EXPECT_FALSE(LoadTxt(QStringLiteral(".zzqx-none"))); // no handler: no list, but cached and watched
    EXPECT_EQ(m->WatcherCount(), 2);
    // Taken before the change, because the name is needed to check that the picture has gone along
    // with the cached list.
    const QString image0 = before->first()->sImage16NameInColl;
    ASSERT_TRUE(Images.Contains(image0));

    // The user takes Alpha off text files, as a settings tool would:
    // replacing the file.
    const QString tmp = UserMimeapps() + QStringLiteral(".new");
    ASSERT_TRUE(WriteFile(tmp, "[Removed Associations]\ntext/plain=removed.desktop;alpha.desktop;\n"));
    // The rename puts a different file under the old name. A watch tied to the old file itself
    // would stop reporting here, so this also tests that replacement is noticed.
    ASSERT_TRUE(NativeRename(tmp, UserMimeapps()));

    // Waits for both extensions since one edit drops both lists, and the test does not depend on
    // which goes first.
    ASSERT_TRUE(WaitUntil([&] {
        return events.contains(QStringLiteral(".txt:invalidated")) &&
               events.contains(QStringLiteral(".zzqx-none:invalidated"));
    }));
    const qsizetype at = events.indexOf(QStringLiteral(".txt:start"));
    ASSERT_GE(at, 0);
    // Three consecutive events: nothing from the other extension may fall between start, done and
    // invalidated.
    EXPECT_EQ(events.mid(at, 3), (QStringList{".txt:start", ".txt:done", ".txt:invalidated"}));
    EXPECT_FALSE(m->GetCachedHandlers(QStringLiteral(".txt")));
    EXPECT_FALSE(Images.Contains(image0));
    EXPECT_EQ(m->WatcherCount(), 0);

    // The next load reads the associations again.
    const PAssocHandlerList after = LoadTxt();
    ASSERT_TRUE(after);
    EXPECT_EQ(IndexOf(after, QStringLiteral("alpha.desktop")), -1);
    // Two first loads, .txt and .zzqx-none, plus the reload of .txt. The extension without
    // handlers cost a thread as well.
    EXPECT_EQ(m->LoaderThreadsStarted(), 3);
}

TEST_F(AssocHandlers, ALoadOvertakenByAChangeReadsAgain)
{
    TAssocHandlerManager *m = TAssocHandlerManager::Instance();
    PAssocHandlerList got;
    bool ready = false;
    m->LoadHandlersAsync(
        QStringLiteral(".txt"),
        [&](QObject *, const QString &, const PAssocHandlerList &l) {
            got = l;
            ready = true;
        },
        &Images, false);
    // The change lands (and is reported) while the loader may already have
    // read the old file: its list must not be the one kept.
    ASSERT_TRUE(WriteFile(UserMimeapps(), "[Removed Associations]\ntext/plain=alpha.desktop;\n"));
    // Invalidates directly instead of waiting for the file watcher, so the change is reported
    // while the load is still outstanding, since its callback needs the event loop.
    m->InvalidateCacheFor(QStringLiteral(".txt"));
    ASSERT_TRUE(WaitUntil([&] { return ready; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(IndexOf(got, QStringLiteral("alpha.desktop")), -1);
    EXPECT_EQ(m->GetCachedHandlers(QStringLiteral(".txt")), got);
    // One thread for the overtaken read and one for the repeat. The callback receives the repeated
    // result, which is also the one in the cache.
    EXPECT_EQ(m->LoaderThreadsStarted(), 2);
}

TEST_F(AssocHandlers, InvalidatingEverythingRaisesTheEventsAroundEachExtension)
{
    TAssocHandlerManager *m = TAssocHandlerManager::Instance();
    LoadTxt();
    LoadTxt(QStringLiteral(".c"));
    QStringList events;
    m->OnBeforeCacheClear = [&](QObject *) { events << QStringLiteral("before"); };
    m->OnAfterCacheClear = [&](QObject *) { events << QStringLiteral("after"); };
    m->OnCacheClearForExt = [&](QObject *, const QString &ext, bool done) {
        events << ext + (done ? QStringLiteral(":done") : QStringLiteral(":start"));
    };
    m->InvalidateCacheFor(QStringLiteral(".nothing")); // not cached: only the two events
    EXPECT_EQ(events, (QStringList{".nothing:start", ".nothing:done"}));
    events.clear();
    m->InvalidateAllCache();
    // .c was loaded after .txt but is reported first, so the order is by extension and not by
    // load. The outer pair of events surrounds the whole run, and a single invalidation, as above,
    // does not raise it.
    EXPECT_EQ(events, (QStringList{"before", ".c:start", ".c:done", ".txt:start", ".txt:done", "after"}));
    EXPECT_EQ(Images.Count(), 0);
    EXPECT_EQ(m->WatcherCount(), 0);
}

// Adds a menu helper whose callback plays the owner of the menu. It reads Clicked and Abort at the
// moment of the click, so a test can change them between clicks without building the menu again.
class AssocMenus : public AssocHandlers
{
protected:
    QString Clicked;
    bool Abort = true;
    std::unique_ptr<TAssocHandlerSpTBXHelper> Helper;

    void SetUp() override
    {
        AssocHandlers::SetUp();
        Helper = std::make_unique<TAssocHandlerSpTBXHelper>([this](QObject *, QString &path, bool &abort) {
            path = Clicked;
            abort = Abort;
        });
        QImage more(16, 16, QImage::Format_ARGB32_Premultiplied);
        more.fill(Qt::red);
        Helper->MoreLabelImage16 = more;
        Helper->MoreLabelImage32 = more.scaled(32, 32);
    }
    void TearDown() override
    {
        // The helper's callback captures this fixture, and the helper goes before the base class
        // frees the manager.
        Helper.reset();
        AssocHandlers::TearDown();
    }
    // Turns a menu or toolbar into comparable text: "-" for a separator, otherwise the caption,
    // "#" and the action's data. Alpha at index 1 gives "Alpha#1"; an action without data, such as
    // the label, ends in a bare "#".
    static QStringList Layout(const QWidget *w)
    {
        QStringList out;
        for (const QAction *a : w->actions())
            out << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + u'#' + (a->data().isValid() ? a->data().toString() : QString()));
        return out;
    }
};

TEST_F(AssocMenus, MenuHasLabelDefaultFirstOthersAndChooseEntry)
{
    const PAssocHandlerList list = LoadTxt();
    ASSERT_TRUE(list);
    QMenu menu;
    // Must be gone afterwards: populating replaces the old content instead of appending to it.
    menu.addAction(QStringLiteral("stale entry"));
    // The first flag asks for the Choose entry, the second for the default application on top.
    Helper->PopulateSubMenuItem(&menu, QStringLiteral(".txt"), &Images, 32, true, true);

    QStringList expected{QStringLiteral("Open with…#")};
    const int alpha = IndexOf(list, QStringLiteral("alpha.desktop"));
    // The data is the index in the sorted list, not the position in the menu. With Added, Alpha
    // and beta, the menu reads Alpha#1, a separator, Added#0, beta#2. Choose carries -1, which is
    // no valid list index.
    expected << QStringLiteral("Alpha#%1").arg(alpha) << QStringLiteral("-");
    for (qsizetype i = 0; i < list->size(); ++i)
        if (i != alpha)
            expected << list->at(i)->sName + u'#' + QString::number(i);
    expected << QStringLiteral("-") << QStringLiteral("Choose…#-1");
    EXPECT_EQ(Layout(&menu), expected);

    const QList<QAction *> actions = menu.actions();
    EXPECT_FALSE(actions.first()->isEnabled());
    EXPECT_EQ(actions[1]->toolTip(), list->at(alpha)->sPath);
    EXPECT_FALSE(actions[1]->icon().isNull());
    EXPECT_TRUE(Images.Contains(QStringLiteral("TL_More_16")));
    EXPECT_TRUE(Images.Contains(QStringLiteral("TL_More_32")));
    EXPECT_EQ(actions.last()->icon().availableSizes().value(0), QSize(32, 32));

    // Without the default button: list order, no leading separator; the
    // 16-pixel images below a height of 32.
    Helper->PopulatePopupMenu(&menu, QStringLiteral(".txt"), &Images, 16, false, false);
    QStringList plain{QStringLiteral("Open with…#")};
    for (qsizetype i = 0; i < list->size(); ++i)
        plain << list->at(i)->sName + u'#' + QString::number(i);
    EXPECT_EQ(Layout(&menu), plain);
    EXPECT_EQ(menu.actions()[1]->icon().availableSizes().value(0), QSize(16, 16));

    QToolBar bar;
    Helper->PopulateToolbar(&bar, QStringLiteral(".txt"), &Images, 16, true, true);
    EXPECT_EQ(Layout(&bar), expected);
    // A null target must simply be tolerated; the test passes if these two calls return.
    Helper->PopulateToolbar(nullptr, QStringLiteral(".txt"), &Images, 16, true, true);
    Helper->PopulatePopupMenu(nullptr, QStringLiteral(".txt"), &Images, 16, true, true);
}

TEST_F(AssocMenus, ExtensionWithoutHandlerGivesTheLabelAndChooseOnly)
{
    EXPECT_FALSE(LoadTxt(QStringLiteral(".zzqx-none")));
    QMenu menu;
    // The default is requested, but there is no handler to put first, so neither an entry nor a
    // separator appears for it.
    Helper->PopulateSubMenuItem(&menu, QStringLiteral(".zzqx-none"), &Images, 16, false, true);
    EXPECT_EQ(Layout(&menu), (QStringList{"Open with…#"}));
    // The separator in front of Choose stays even though no application precedes it.
    Helper->PopulateSubMenuItem(&menu, QStringLiteral(".zzqx-none"), &Images, 16, true, true);
    EXPECT_EQ(Layout(&menu), (QStringList{"Open with…#", "-", "Choose…#-1"}));
}

TEST_F(AssocMenus, ClicksRunOnlyWhenTheOwnerSuppliesAFile)
{
    const PAssocHandlerList list = LoadTxt();
    QMenu menu;
    Helper->PopulateSubMenuItem(&menu, QStringLiteral(".txt"), &Images, 16, true, true);
    QAction *alpha = menu.actions()[1];
    ASSERT_EQ(alpha->text(), QStringLiteral("Alpha"));
    const QString file = Docs() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(WriteFile(file, "x"));

    QString chooserFile;
    // Stands in for running the dialog, so the click returns at once instead of blocking in a
    // modal loop, and notes which file the chooser was given.
    TLChooseApplication::ExecHookForTests = [&](TLChooseApplication *d) {
        chooserFile = d->FilePath();
        return 0;
    };
    Clicked = file;
    Abort = true; // the owner did not clear Abort: nothing happens
    // Both kinds of entry are clicked, as an application and the chooser each have to respect
    // Abort.
    alpha->trigger();
    menu.actions().last()->trigger();
    EXPECT_TRUE(chooserFile.isEmpty());

    Abort = false;
    alpha->trigger();
    ASSERT_TRUE(WaitUntil([&] { return NativeFileExists(Out(QStringLiteral("alpha"))); }));
    EXPECT_EQ(ReadFile(Out(QStringLiteral("alpha"))), file.toUtf8() + '\n');

    menu.actions().last()->trigger(); // "Choose…"
    EXPECT_EQ(chooserFile, file);
}

TEST_F(AssocMenus, ChooserListsTheTypesApplicationsFirstAndCanMakeOneTheDefault)
{
    const QString file = Docs() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(WriteFile(file, "x"));
    TLChooseApplication dlg(file);
    EXPECT_EQ(dlg.objectName(), QStringLiteral("frmChooseApplication"));
    for (const char *name : {"lstApplications", "edtFilter", "chkUseAsDefault", "btnOK", "btnCancel"})
        EXPECT_TRUE(dlg.findChild<QWidget *>(QLatin1String(name))) << name;

    QStringList ids;
    // Rows that cannot be selected are passed over; the remaining ones carry their desktop id in
    // UserRole.
    for (int i = 0; i < dlg.lstApplications->count(); ++i)
        if (dlg.lstApplications->item(i)->flags() & Qt::ItemIsSelectable)
            ids << dlg.lstApplications->item(i)->data(Qt::UserRole).toString();
    const QStringList registered = XdgApplicationsForMimeType(QStringLiteral("text/plain"));
    ASSERT_FALSE(registered.isEmpty());
    // The type's own applications must come first and in the order of the lookup; the rest follow.
    EXPECT_EQ(ids.mid(0, registered.size()), registered);
    // Every shown application once; hidden, unrunnable and NoDisplay-only
    // entries of other types are not offered.
    EXPECT_TRUE(ids.contains(QStringLiteral("gamma.desktop")));
    EXPECT_EQ(ids.count(QStringLiteral("alpha.desktop")), 1);
    EXPECT_FALSE(ids.contains(QStringLiteral("hidden.desktop")));
    EXPECT_FALSE(ids.contains(QStringLiteral("tryx.desktop")));

    // Upper case on purpose: the filter ignores case, and the remaining match becomes the
    // selection without a click.
    dlg.edtFilter->setText(QStringLiteral("GAM"));
    EXPECT_EQ(dlg.SelectedDesktopId(), QStringLiteral("gamma.desktop"));
    EXPECT_FALSE(dlg.SelectApplication(QStringLiteral("alpha.desktop"))); // filtered out
    dlg.chkUseAsDefault->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));

    ASSERT_TRUE(WaitUntil([&] { return NativeFileExists(Out(QStringLiteral("gamma"))); }));
    EXPECT_EQ(ReadFile(Out(QStringLiteral("gamma"))), file.toUtf8() + '\n');
    const QByteArray list = ReadFile(UserMimeapps());
    // The comment and the removed association must outlast the save, so the default is merged into
    // the user's file and not written as a new one.
    EXPECT_TRUE(list.contains("# the user's own choices")) << list.constData();
    EXPECT_TRUE(list.contains("text/plain=removed.desktop;")) << list.constData();
    EXPECT_EQ(QString::fromUtf8(
                  testsupport::Run(QStringLiteral("xdg-mime"),
                                   {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")})
                      .StdOut)
                  .trimmed(),
              QStringLiteral("gamma.desktop"));
    // Gamma's entry names no type, so its registration for text/plain can come only from what the
    // dialog saved.
    EXPECT_TRUE(GioList(QStringLiteral("text/plain"), QStringLiteral("Registered applications"))
                    .contains(QStringLiteral("gamma.desktop")));
}

TEST_F(AssocMenus, ChooserSaysWhenTheDefaultCannotBeSavedAndStillOpens)
{
    const QString file = Docs() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(WriteFile(file, "x"));
    // Where the file should be there is a folder: the write fails, also as root.
    ASSERT_TRUE(QFile::remove(UserMimeapps()));
    ASSERT_TRUE(QDir().mkpath(UserMimeapps()));
    // Created before the dialog is accepted, so the error message is recorded here instead of
    // waiting for a user.
    TMessageApiDouble messages;
    TLChooseApplication dlg(file);
    ASSERT_TRUE(dlg.SelectApplication(QStringLiteral("gamma.desktop")));
    dlg.chkUseAsDefault->setChecked(true);
    dlg.accept();
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_TRUE(messages.Calls()[0].Text.contains(UserMimeapps()));
    EXPECT_EQ(messages.Calls()[0].Type, MB_OK | MB_ICONERROR);
    // Failing to save the default must not keep the file from being opened with the chosen
    // application.
    ASSERT_TRUE(WaitUntil([&] { return NativeFileExists(Out(QStringLiteral("gamma"))); }));
    // The obstructing folder has to be still there: the failed save must not replace or delete it.
    EXPECT_TRUE(NativeDirectoryExists(UserMimeapps()));
}

} // namespace
