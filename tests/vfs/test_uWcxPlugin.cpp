// The packer plug-in handler driven by a real plug-in library built with the
// tests (fake_wcx): listing, extraction through the worker, progress,
// cancel, refusal of a second run, hostile names, and the registry's choice.
#include "vfs/uWcxPlugin.h"

#include "TestSupport.h"

#include "fileops/frmFileOperationsProgress.h"
#include "settings/TLSettingsStores.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/uTrdNonFS.h"
#include "vfs/uVfsServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Acknowledges the error dialogs of a run, recording their texts.
class TErrorCollector
{
public:
    // Polls from a timer because a modal dialog runs its own nested event loop, in which timers
    // still fire. The collector must therefore exist before the run whose dialogs it is to answer.
    TErrorCollector()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Act(); });
        FTimer.start();
    }
    // Stops the timer first, so no dialog is handled once the silent sound player has been taken
    // away.
    ~TErrorCollector()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSoundPlayer({});
    }
    // One entry per confirmation dialog: the label text, a line break, then the log text. Other
    // dialogs are closed without leaving an entry, so the size counts reported problems.
    QStringList Errors;

private:
    // Handles at most one dialog per tick, the active modal one. Stacked dialogs are worked off
    // from the top in later ticks.
    void Act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        // Marked before the click, since a further tick may find the same dialog still closing.
        // Without the mark its text would be recorded twice and the tests that expect exactly one
        // error would fail.
        modal->setProperty("answered", true);
        if (auto *dlg = qobject_cast<TfrmConfirmDialog *>(modal)) {
            Errors << dlg->lblText->text() + QStringLiteral("\n") + dlg->MemLog->toPlainText();
            // Either branch ends the dialog's nested loop; a dialog left open would block the
            // test.
            if (dlg->btnOK->isVisible())
                dlg->btnOK->click();
            else
                dlg->reject();
            return;
        }
        // A modal widget that is no QDialog is left alone.
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
    }
    QTimer FTimer;
};

// DOS date and time of 2021-03-04 05:06:08 (local).
constexpr uint32_t kDosTime = ((2021u - 1980u) << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 4u;

// Googletest builds a new fixture for each test, so each one starts with an empty directory of its
// own and archive names may repeat between tests.
class WcxPlugin : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, which would otherwise write to an unusable path.
    void SetUp() override { ASSERT_TRUE(Tmp.isValid()); }

    // Writes the signature line and then one line per entry: name, size, attributes, DOS time and
    // an optional word that changes how the fake plug-in treats the entry. The file is closed, and
    // so flushed, when the function returns; the caller can open the archive at once.
    QString MakeArchive(const QString &name, const QStringList &lines)
    {
        const QString p = Tmp.path() + u'/' + name;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("FAKEWCX\n");
        for (const QString &l : lines)
            f.write(l.toUtf8() + '\n');
        return p;
    }

    // Creates missing parents too, as "out/inner" needs, and accepts a folder that is already
    // there.
    QString Folder(const QString &name)
    {
        const QString p = Tmp.path() + u'/' + name;
        QDir().mkpath(p);
        return p;
    }

    // The marker tells a missing file from an empty one and shows up readably in a failed
    // comparison.
    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Waits (bounded) for a background run started by start() to end.
    static bool WaitEnd(bool &ended)
    {
        // Processes events instead of sleeping, so that timers in this thread, the error
        // collector's among them, keep firing while the run goes on. After 60 seconds it gives up
        // and returns false.
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A few more rounds deliver what was still queued when the flag was set.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return ended;
    }

    // Compares the full path exactly, case included, and yields null when there is no match;
    // callers assert on that before they dereference.
    static PFSItem Find(TArcWCXNonWinFS &h, const QString &path)
    {
        // as_const avoids the non-const begin(), which could detach a shared Qt container.
        for (PFSItem i : std::as_const(h.FullArcTLNonWinFSList))
            if (i->FullPath() == path)
                return i;
        return nullptr;
    }

    // Removes the directory with its contents when the fixture goes. Handlers are locals of the
    // test bodies and are gone by then.
    QTemporaryDir Tmp;
};

TEST_F(WcxPlugin, ListingReadsEveryHeaderField)
{
    const QString arc =
        MakeArchive(QStringLiteral("pack.fwx"),
                    {QStringLiteral("docs/|0|16|0"), QStringLiteral("docs/a.txt|5|32|%1").arg(kDosTime),
                     QStringLiteral("big.iso|3000000000|32|0"), QStringLiteral("deep/x/link.lnk|1|0|0")});
    TArcWCXNonWinFS h;
    h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    // The entry list outlives the closed archive; the lookups below all run on it.
    h.CloseNonWinFS();
    EXPECT_EQ(h.NonWinFSType(), nwtARCWCX);
    EXPECT_EQ(h.NonFSCaps(), PK_CAPS_BY_CONTENT | PK_CAPS_MULTIPLE);
    EXPECT_EQ(h.FPluginName, QStringLiteral("fake_wcxwcx"));

    PFSItem docs = Find(h, QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    EXPECT_TRUE(docs->IsFolder);
    PFSItem a = Find(h, QStringLiteral("docs/a.txt"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->DisplayName, QStringLiteral("a.txt"));
    EXPECT_EQ(a->Details().UnpSize, 5);
    // The archive line holds no host system, method, version or checksum, so these values come
    // from the plug-in's header data.
    EXPECT_EQ(a->Details().HostOS, QStringLiteral("3"));
    EXPECT_EQ(a->Details().Method, QStringLiteral("8"));
    EXPECT_EQ(a->Details().UnpVer, 20);
    // 0xDEADBEEF does not fit a positive int32_t; the cast gives -559038737, the same 32 bits read
    // as signed.
    EXPECT_EQ(a->Details().FileCRC, int32_t(0xDEADBEEF));
    // DOS time counts seconds in steps of two: the stored 4 stands for 8 seconds. An odd second
    // could not survive the round trip.
    EXPECT_EQ(FileTimeToDateTime(a->Details().FileTime), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::LocalTime));
    // 32-bit sizes of 2 GiB and more are no negative numbers.
    PFSItem big = Find(h, QStringLiteral("big.iso"));
    ASSERT_NE(big, nullptr);
    // Read as a signed 32-bit number, 3000000000 would come out as -1294967296.
    EXPECT_EQ(big->Details().UnpSize, int64_t(3000000000));
    EXPECT_EQ(big->Details().PackSize, int64_t(1500000000));
    // No DOS time: the archive's own time.
    EXPECT_EQ(FileTimeToDateTime(big->Details().FileTime).toSecsSinceEpoch(),
              QFileInfo(arc).lastModified().toSecsSinceEpoch());
    PFSItem lnk = Find(h, QStringLiteral("deep/x/link.lnk"));
    ASSERT_NE(lnk, nullptr);
    // The entry's attribute field is 0, so within its line just the name marks it as a link.
    EXPECT_TRUE(lnk->IsLink);
    // Folders the names only imply are there to browse.
    EXPECT_TRUE(h.FolderExistsInArc(QStringLiteral("deep/x")));
}

TEST_F(WcxPlugin, EmptyNameAndNonUtf8Names)
{
    // Written by hand because MakeArchive encodes its lines as UTF-8 and would turn the single
    // byte E9 into C3 A9.
    const QString arc = Tmp.path() + QStringLiteral("/single.gzz");
    QFile f(arc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("FAKEWCX\n|4|0|0\ncaf\xe9.txt|1|0|0\n");
    f.close();
    TArcWCXNonWinFS h;
    h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    h.CloseNonWinFS();
    // The entry without a name takes that of the archive, less its extension: single.gzz gives
    // "single".
    EXPECT_NE(Find(h, QStringLiteral("single")), nullptr);
    // A lone E9 followed by a dot is not valid UTF-8 and is read as the Latin-1 character instead.
    EXPECT_NE(Find(h, QString::fromUtf8("caf\u00e9.txt")), nullptr);
    // The fallback works byte by byte: C3 A9 is still decoded as one UTF-8 character although the
    // invalid FF in the same text becomes U+00FF.
    EXPECT_EQ(WcxTextToString("\xc3\xa9-\xff"), QString::fromUtf8("\u00e9-\u00ff"));
}

TEST_F(WcxPlugin, HeaderErrorKeepsTheEntriesReadBefore)
{
    // The "!error 12" line makes the plug-in fail at the third header, so three.txt is never read.
    const QString arc =
        MakeArchive(QStringLiteral("broken.fwx"), {QStringLiteral("one.txt|1|0|0"), QStringLiteral("two.txt|1|0|0"),
                                                   QStringLiteral("!error 12"), QStringLiteral("three.txt|1|0|0")});
    TArcWCXNonWinFS h;
    h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
    // Caught by hand rather than with EXPECT_THROW, because the message is compared as well.
    try {
        h.OpenNonWinFS(arc);
        ADD_FAILURE() << "no error raised";
    } catch (const ENonWinFSError &e) {
        EXPECT_EQ(e.Message(), TArcBaseNonWinFS::ErrorMessage(12));
    }
    EXPECT_EQ(h.GetLastErrorMsg(), TArcBaseNonWinFS::ErrorMessage(12));
    EXPECT_NE(Find(h, QStringLiteral("one.txt")), nullptr);
    EXPECT_NE(Find(h, QStringLiteral("two.txt")), nullptr);
    EXPECT_EQ(Find(h, QStringLiteral("three.txt")), nullptr);
    // No CloseNonWinFS call comes before this check: the failed open has to close the archive
    // itself.
    EXPECT_EQ(h.hArcData, nullptr) << "the archive stays open";

    // An archive the plug-in does not know.
    const QString other = Tmp.path() + QStringLiteral("/other.fwx");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("something else\n");
    f.close();
    // A new handler, so the error text checked below cannot be left over from the first archive.
    TArcWCXNonWinFS h2;
    h2.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
    EXPECT_THROW(h2.OpenNonWinFS(other), ENonWinFSError);
    EXPECT_EQ(h2.GetLastErrorMsg(), TArcBaseNonWinFS::ErrorMessage(14));
}

TEST_F(WcxPlugin, MissingEntriesLeaveTheHandlerUnusable)
{
    const QString arc = MakeArchive(QStringLiteral("p.fwx"), {QStringLiteral("a.txt|3|0|0")});
    {
        TArcWCXNonWinFS h;
        h.SetNonFSPIPath(Tmp.path() + QStringLiteral("/no-such.wcx"));
        // A library that cannot be loaded is no exception here; it shows in the empty list, the
        // type nwtNone and the null handle.
        EXPECT_NO_THROW(h.OpenNonWinFS(arc));
        EXPECT_TRUE(h.FullArcTLNonWinFSList.isEmpty());
        EXPECT_EQ(h.NonWinFSType(), nwtNone);
        EXPECT_EQ(h.WCXHandle, nullptr);
    }
    {
        // No detection entry: not recognised, library released.
        TArcWCXNonWinFS h;
        h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX_MIN));
        EXPECT_FALSE(h.CanYouHandleThis(arc));
        EXPECT_EQ(h.NonWinFSType(), nwtNone);
        EXPECT_EQ(h.WCXHandle, nullptr);
    }
    {
        TArcWCXNonWinFS h;
        h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
        // Detection works on a handler that has not opened any archive.
        EXPECT_TRUE(h.CanYouHandleThis(arc));
        EXPECT_FALSE(h.CanYouHandleThis(Tmp.path() + QStringLiteral("/missing")));
    }
    {
        // No progress entry: the extraction writes nothing and reports nothing.
        TErrorCollector user;
        TArcWCXNonWinFS h;
        h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX_MIN));
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        h.CloseNonWinFS();
        const QString dest = Folder(QStringLiteral("min-out"));
        bool ended = false;
        // True means that the run has started, not that anything was extracted. The end callback
        // must come even when the plug-in cannot be used for extraction.
        ASSERT_TRUE(h.GetFiles(
            nullptr, QString(), dest, QString(), QStringLiteral("*.*"), [&ended] { ended = true; }, true, true));
        ASSERT_TRUE(WaitEnd(ended));
        EXPECT_FALSE(h.LastOperationOnError());
        EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/a.txt")));
        EXPECT_TRUE(user.Errors.isEmpty());
    }
}

TEST_F(WcxPlugin, ExtractionWritesInsideTheDestinationOnly)
{
    // Attribute 16 marks a folder and 1 a read-only file. The last two names try to leave the
    // destination, one by climbing up, the other by an absolute path.
    const QString arc = MakeArchive(QStringLiteral("x.fwx"),
                                    {QStringLiteral("sub/|0|16|0"), QStringLiteral("sub/a.txt|7|1|%1").arg(kDosTime),
                                     QStringLiteral("b.txt|3|0|0|pct"), QStringLiteral("../evil.txt|4|0|0"),
                                     QStringLiteral("/etc-evil|4|0|0")});
    TErrorCollector user;
    TArcWCXNonWinFS h;
    h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    h.CloseNonWinFS();
    // Two levels deep, so that "../evil.txt" would land in "out", still within the temporary
    // directory, where the check below looks for it.
    const QString dest = Folder(QStringLiteral("out/inner"));
    bool ended = false;
    ASSERT_TRUE(h.GetFiles(
        nullptr, QString(), dest, QString(), QStringLiteral("*.*"), [&ended] { ended = true; }, true, true));
    ASSERT_TRUE(WaitEnd(ended));
    // The fake plug-in fills a file with its entry name up to the stated size: the first 7
    // characters of "sub/a.txt" are "sub/a.t".
    EXPECT_EQ(ReadAll(dest + QStringLiteral("/sub/a.txt")), "sub/a.t");
    EXPECT_EQ(ReadAll(dest + QStringLiteral("/b.txt")), "b.t");
    const QFileInfo a(dest + QStringLiteral("/sub/a.txt"));
    EXPECT_EQ(a.lastModified(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::LocalTime));
    // Root may write in spite of the permission bits, so for that user the check passes
    // regardless.
    EXPECT_FALSE(a.isWritable() && ::geteuid() != 0) << "read-only attribute not applied";
    EXPECT_FALSE(QFileInfo::exists(Tmp.path() + QStringLiteral("/out/evil.txt")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc-evil")));
    // The refused names are the run's problems, shown at its end.
    EXPECT_TRUE(h.LastOperationOnError());
    ASSERT_FALSE(user.Errors.isEmpty());
    EXPECT_TRUE(user.Errors.join(u'\n').contains(QStringLiteral("../evil.txt")));
    EXPECT_FALSE(h.IsOperationThreadRunning());
}

TEST_F(WcxPlugin, CancelAbortsAndASecondRunIsRefusedMeanwhile)
{
    // One entry that completes, one slow enough to be cancelled midway, and one that must not be
    // reached.
    const QString arc = MakeArchive(QStringLiteral("slow.fwx"),
                                    {QStringLiteral("first.txt|2|0|0"), QStringLiteral("slow.bin|100|0|0|slow"),
                                     QStringLiteral("never.txt|2|0|0")});
    TErrorCollector user;
    TArcWCXNonWinFS h;
    h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    h.CloseNonWinFS();
    const QString dest = Folder(QStringLiteral("slow-out"));
    bool ended = false;
    ASSERT_TRUE(h.GetFiles(
        nullptr, QString(), dest, QString(), QStringLiteral("*.*"), [&ended] { ended = true; }, true, true));
    // GetFiles returns while the worker is still busy.
    EXPECT_TRUE(h.IsOperationThreadRunning());

    // A second handler on the same plug-in is refused with a beep.
    int beeps = 0;
    // The hook is static and thus shared by the handlers. It captures a local by reference and has
    // to be cleared before that local goes out of scope.
    TArcBaseNonWinFS::BeepHook = [&beeps] { ++beeps; };
    TArcWCXNonWinFS other;
    other.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
    // Listing through the same plug-in is still allowed during the run; the refusal concerns
    // GetFiles.
    ASSERT_NO_THROW(other.OpenNonWinFS(arc));
    other.CloseNonWinFS();
    EXPECT_FALSE(other.GetFiles(nullptr, QString(), Folder(QStringLiteral("second")), QString(), QStringLiteral("*.*"),
                                {}, true, true));
    EXPECT_EQ(beeps, 1);
    TArcBaseNonWinFS::BeepHook = {};

    QElapsedTimer t;
    t.start();
    bool cancelled = false;
    // The slow entry is under way once the file it is written into exists
    // (a temporary: the entry gets its name only when whole).
    const auto slowStarted = [&dest] {
        // The temporary's name starts with a dot, so QDir::Hidden is needed to see it. The same
        // test serves after the run to show that it was removed.
        return !QDir(dest).entryList({QStringLiteral(".trovelander-part-*")}, QDir::Files | QDir::Hidden).isEmpty();
    };
    while (!ended && t.elapsed() < 60000) {
        // Cancelling earlier could stop the run before first.txt is complete, and the checks below
        // need that file.
        if (!cancelled && slowStarted()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // The progress window is not handed out by GetFiles, so it is looked up by type among
            // the top-level widgets.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<TfrmFileOpProgr *>(w))
                    p->SetCancel(true);
            cancelled = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(WaitEnd(ended));
    // Fails if the run ended before the slow entry was ever seen, in which case the checks below
    // would prove nothing about cancelling.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(h.LastOperationOnError());
    // What was finished before the cancel stays.
    EXPECT_EQ(ReadAll(dest + QStringLiteral("/first.txt")), "fi");
    // The broken-off entry would pass for whole under its name.
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/slow.bin")));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/never.txt")));
    EXPECT_FALSE(slowStarted()) << "its temporary is left";
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(user.Errors.first().startsWith(QStringLiteral("Function aborted")));
    EXPECT_FALSE(h.IsOperationThreadRunning());
}

// The plug-in writes each file by name into a temporary of the safe writer:
// the file takes its name (over the old one when asked) only once the
// plug-in reported it whole, and one it broke off never shows there.
TEST_F(WcxPlugin, AnEntryGetsItsNameOnlyWholeAndABrokenOneLeavesTheOldFile)
{
    // Old tells whether data.bin already exists in the destination before the run.
    struct TRow
    {
        const char *Name;
        const char *Behaviour;
        bool Old;
    };
    const TRow rows[] = {
        {"broken over an old file", "broken", true},
        {"broken under a new name", "broken", false},
        {"whole over an old file", "", true},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name);
        // Wrapped in a QByteArray to compare the characters; two plain char pointers would be
        // compared by address.
        const bool broken = QByteArray(row.Behaviour) == "broken";
        const QString dest = Folder(QString::fromLatin1(row.Name));
        // An empty behaviour just leaves the fifth field blank, which gives a normal extraction.
        const QString arc = MakeArchive(QString::fromLatin1(row.Name) + QStringLiteral(".fwx"),
                                        {QStringLiteral("first.txt|5|0|0"),
                                         QStringLiteral("data.bin|200000|0|%1|%2").arg(kDosTime).arg(row.Behaviour)});
        const QString target = dest + QStringLiteral("/data.bin");
        // Differs from the new file in both length and content, so a partial overwrite would be
        // noticed.
        const QByteArray old(150000, 'o');
        if (row.Old) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        // Created anew for each row, so the error count starts at zero.
        TErrorCollector user;
        TArcWCXNonWinFS h;
        h.SetNonFSPIPath(QStringLiteral(TROVE_FAKE_WCX));
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        h.CloseNonWinFS();
        bool ended = false;
        ASSERT_TRUE(h.GetFiles(
            nullptr, QString(), dest, QString(), QStringLiteral("*.*"), [&ended] { ended = true; }, true, true));
        ASSERT_TRUE(WaitEnd(ended));
        EXPECT_EQ(ReadAll(dest + QStringLiteral("/first.txt")), "first");
        if (broken) {
            EXPECT_TRUE(h.LastOperationOnError());
            EXPECT_EQ(user.Errors.size(), 1);
            // Compared inside EXPECT_TRUE so that a failure does not print 150000 bytes.
            if (row.Old)
                EXPECT_TRUE(ReadAll(target) == old) << "the old file was not kept whole";
            else
                EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            EXPECT_FALSE(h.LastOperationOnError());
            EXPECT_TRUE(user.Errors.isEmpty());
            const QByteArray data = ReadAll(target);
            EXPECT_EQ(data.size(), 200000);
            // The 8 characters of "data.bin" repeated 25000 times make up the 200000 bytes.
            EXPECT_TRUE(data.startsWith("data.bindata.bin"));
            EXPECT_EQ(QFileInfo(target).lastModified(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::LocalTime));
        }
        // Hidden files are listed too, so a leftover temporary would break the comparison. The
        // list comes sorted by name, hence data.bin before first.txt.
        EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  broken && !row.Old ? QStringList{QStringLiteral("first.txt")}
                                     : QStringList({QStringLiteral("data.bin"), QStringLiteral("first.txt")}));
    }
}

TEST_F(WcxPlugin, ProgressCallbackCountsBytesAndPercent)
{
    // No thread is started; the object merely holds the counters and the stop flag that the
    // callback works on.
    TTrdNonFS trd;
    trd.CurFilenameFrom = QStringLiteral("Dir/File.bin");
    trd.CurFileVolToHandle = 1000;
    char same[] = "dir/file.BIN";
    char other[] = "x";
    {
        // Ties the callback to trd until the block ends. The last call of the test comes after
        // that and must leave trd alone.
        const TWcxCallbackThreadScope scope(&trd);
        EXPECT_EQ(MyProcessDataProc(same, 100), 1);
        // Positive sizes add up while the name stays the same, letter case ignored: 100 + 50 =
        // 150.
        EXPECT_EQ(MyProcessDataProc(same, 50), 1);
        EXPECT_EQ(trd.CurFileVolDone, 150);
        EXPECT_EQ(MyProcessDataProc(other, 30), 1);
        // Another name starts the count afresh, giving 30 and not 180.
        EXPECT_EQ(trd.CurFileVolDone, 30);
        EXPECT_EQ(MyProcessDataProc(same, -25), 1);
        // A negative size is a percentage that replaces the count: 25 % of 1000 is 250.
        EXPECT_EQ(trd.CurFileVolDone, 250);
        EXPECT_EQ(MyProcessDataProc(same, -101), 1);
        // -101 lies beyond 100 percent and is ignored, yet the run goes on.
        EXPECT_EQ(trd.CurFileVolDone, 250);
        trd.TerminateThread();
        // 0 tells the plug-in to stop, and the 10 bytes are no longer counted.
        EXPECT_EQ(MyProcessDataProc(same, 10), 0);
        EXPECT_EQ(trd.CurFileVolDone, 250);
    }
    // Outside a run the callback touches nothing.
    EXPECT_EQ(MyProcessDataProc(same, 10), 1);
}

TEST_F(WcxPlugin, RegistryPicksThePluginByExtensionAndByContent)
{
    using namespace TrovelanderSetting;
    // The plug-in list is global, so it is saved here and put back at the end for the tests that
    // follow.
    const QList<TNonWinFSIniRecord> saved = arrNonWinFSIniRec;
    InstallVirtualFileSystems();
    TNonWinFSIniRecord rec;
    // Semicolons separate the extensions; a.fwz below matches the second one.
    rec.Extensions = QStringLiteral("fwx;fwz");
    rec.PackerPath = QStringLiteral(TROVE_FAKE_WCX);
    rec.Capabilities = PK_CAPS_BY_CONTENT | PK_CAPS_MULTIPLE;
    rec.PIType = 1;
    arrNonWinFSIniRec = {rec};

    const QString byExt = MakeArchive(QStringLiteral("a.fwz"), {QStringLiteral("a.txt|1|0|0")});
    // Same content as the first archive, but an extension that is not registered, so just its
    // content can identify it.
    const QString byContent = MakeArchive(QStringLiteral("a.bin"), {QStringLiteral("a.txt|1|0|0")});
    TNonFSArchiveFolderList model;
    // The caller owns the handler returned, hence the unique_ptr.
    std::unique_ptr<TBaseNonWinFS> h(model.DoYouHandleThisNonFSW(byExt, false));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(dynamic_cast<TArcWCXNonWinFS *>(h.get()), nullptr);
    EXPECT_EQ(h->NonFSPIPath(), QStringLiteral(TROVE_FAKE_WCX));
    // With false as second argument the extension alone decides; with true, as in the next call,
    // the plug-in is also asked about the content.
    EXPECT_EQ(model.DoYouHandleThisNonFSW(byContent, false), nullptr);
    h.reset(model.DoYouHandleThisNonFSW(byContent, true));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(dynamic_cast<TArcWCXNonWinFS *>(h.get()), nullptr);
    // A file the plug-in does not recognise.
    const QString plain = Tmp.path() + QStringLiteral("/plain.bin");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello\n");
    f.close();
    EXPECT_EQ(model.DoYouHandleThisNonFSW(plain, true), nullptr);
    arrNonWinFSIniRec = saved;
}

} // namespace
