// The viewer manager of the main process: the framing of the link's
// messages, the request handler over records made by the test, the record
// operations, the socket's access, and the process-end events with short
// real children (how they ended included).
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "ui/TLSkins.h"
#include "viewer/TLListerManager.h"
#include "viewer/TLViewerIPC.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

using testsupport::TScopedEnv;
using testsupport::WaitFor;

namespace {

// Each manager gets a socket of its own in a private runtime folder.
class ListerManagerTest : public ::testing::Test
{
protected:
    // The order matters: the folder must exist and be closed to others, and XDG_RUNTIME_DIR must
    // point to it, before the manager is constructed. Otherwise the manager would start out with
    // the runtime folder of the user running the tests.
    void SetUp() override
    {
        ASSERT_TRUE(FRun.isValid());
        ::chmod(QFile::encodeName(FRun.path()).constData(), 0700);
        FEnv = std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(FRun.path()));
        // The counter lives across all tests of the process, so each manager gets a name of its
        // own: TL_71, then TL_72, and so on.
        static int seq = 0;
        Manager = std::make_unique<TTLListerManager>(QStringLiteral("TL_7") + QString::number(++seq));
        // Stands in for asking the window system. A record counts as having a window when its
        // handle is not 0 and the test has left WindowsAlive on, so one flag can make all viewers'
        // windows vanish.
        Manager->SetWindowProbe([this](const TIPCProcess &r) { return r.ProcessMainformHandle != 0 && WindowsAlive; });
        // Collects the pushed messages so that tests can count and inspect them in order without a
        // viewer connected. Of each message just the identifiers and two values are kept.
        Manager->SetPushSink([this](TIPCProcess &r, const TTLIPCMessage &m) {
            Pushes.push_back({r.ID, m.ID, m.Text(QStringLiteral("msg")), m.Text(QStringLiteral("wparam"))});
        });
    }
    // The manager goes first, while the environment and the runtime folder are still in place;
    // those members are destroyed later, with the fixture. The probe and the sink also use members
    // of the fixture, so they must not outlive it.
    void TearDown() override { Manager.reset(); }

    // Adds a record with no process behind it. The default handle is not 0, so the window probe
    // takes the viewer as having a window; pass 0 for one that has not reported its window yet.
    // The manager takes the record over, so use the returned reference only while the record is in
    // the list.
    TIPCProcess &AddFake(const QString &id, const QStringList &files, QWidget *host = nullptr, bool embedded = false,
                         uint64_t handle = 77)
    {
        auto r = std::make_unique<TIPCProcess>();
        r->ID = id;
        r->FileList = files;
        r->EmbedParent = host;
        r->Embedded = embedded;
        r->ProcessMainformHandle = handle;
        return Manager->AddRecord(std::move(r));
    }

    // Passes a request with a single value straight to the handler, without the socket, and
    // returns the answer. An empty answer means that the handler had nothing to say.
    TTLIPCMessage Ask(const QString &id, const QString &key, const QString &value)
    {
        TTLIPCMessage q;
        q.ID = id;
        q.SetText(key, value);
        TTLIPCMessage a;
        Manager->HandleRequest(q, a);
        return a;
    }

    struct TPush
    {
        // Kind is the message's ID, such as "resize" or "close", not its TTLIPCKind. Rec is the
        // identifier of the viewer the message was meant for.
        QString Rec, Kind, Msg, WParam;
    };
    QTemporaryDir FRun;
    std::unique_ptr<TScopedEnv> FEnv;
    std::unique_ptr<TTLListerManager> Manager;
    std::vector<TPush> Pushes;
    bool WindowsAlive = true;
};

// Writes the values in their order as "name=value" joined by blanks, so that a whole answer can be
// compared at once. Booleans appear as #T and #F to keep them apart from the text "True", which a
// Boolean also gives when it is read as text.
QString Names(const TTLIPCMessage &m)
{
    QStringList n;
    for (const TTLIPCMessage::TValue &v : m.Values())
        n << v.Name + QLatin1Char('=') + (v.IsBool ? (v.Bool ? QStringLiteral("#T") : QStringLiteral("#F")) : v.Text);
    return n.join(QLatin1Char(' '));
}

} // namespace

TEST(ViewerIPCFrame, RoundTripKeepsTextsBooleansAndUnpairedSurrogates)
{
    TTLIPCMessage m;
    m.Kind = TTLIPCKind::ipcPush;
    m.ID = QStringLiteral("46000.5_1");
    // A file name that is not UTF-8 carries a lone surrogate: it must survive.
    const QString odd = QStringLiteral("/tmp/a") + QChar(0xDC80) + QStringLiteral("\u00e9.txt");
    m.SetText(QStringLiteral("list_0"), odd);
    m.SetText(QStringLiteral("empty"), QString());
    m.SetBool(QStringLiteral("closequery"), true);
    // One whole frame followed by the first five bytes of another, as a read from a stream may
    // deliver them.
    QByteArray buf = TLEncodeIPCFrame(m) + TLEncodeIPCFrame(m).left(5);
    TTLIPCMessage out;
    ASSERT_EQ(TLTakeIPCFrame(buf, out), TTLIPCTake::ipcFrame);
    EXPECT_EQ(out.Kind, TTLIPCKind::ipcPush);
    EXPECT_EQ(out.ID, m.ID);
    EXPECT_EQ(out.Text(QStringLiteral("list_0")), odd);
    // A value that is present but empty must not be taken for a missing one, so presence is asked
    // for and not the text.
    EXPECT_TRUE(out.Has(QStringLiteral("empty")));
    EXPECT_TRUE(out.Bool(QStringLiteral("closequery")));
    EXPECT_EQ(out.Text(QStringLiteral("closequery")), QStringLiteral("True"));
    // Half a frame waits for the rest.
    EXPECT_EQ(TLTakeIPCFrame(buf, out), TTLIPCTake::ipcNeedMore);
    // The whole frame was removed from the buffer, and the partial one is left untouched: its four
    // length bytes and the kind byte. The caller can append what arrives later and try again.
    EXPECT_EQ(buf.size(), 5);
}

TEST(ViewerIPCFrame, MalformedFramesAreRefused)
{
    TTLIPCMessage good;
    good.ID = QStringLiteral("x");
    good.SetText(QStringLiteral("list"), QStringLiteral("ready"));
    const QByteArray frame = TLEncodeIPCFrame(good);
    // Puts a correct length in front of a body, four bytes with the highest first. The bodies
    // built with it are then refused for their content and not for a wrong length.
    const auto withLength = [](QByteArray body) {
        QByteArray f(4, '\0');
        qToBigEndian(uint32_t(body.size()), f.data());
        return f + body;
    };
    QByteArray badKind = frame;
    // Byte 4 is the kind, right after the four length bytes.
    badKind[4] = char(9);
    // The old length is cut off and a new one will count the two extra bytes. The frame is then
    // complete by its length, and the parser has to notice by itself that something is left after
    // the last value.
    QByteArray trailing = frame.mid(4) + "zz";
    QByteArray textTooLong = frame;
    // The identifier claims more code units than the frame holds.
    qToBigEndian(uint32_t(0x7fffffff), textTooLong.data() + 5);
    // The sizes 15 and 14 must be given because the bytes contain NULs; a QByteArray made from the
    // bare literal would end at the first one.
    QByteArray badBool = withLength(QByteArray("\x01\0\0\0\0\0\0\0\x01\0\0\0\0\x01\x07", 15));
    QByteArray badType = withLength(QByteArray("\x01\0\0\0\0\0\0\0\x01\0\0\0\0\x05", 14));
    QByteArray huge(4, '\0');
    // Just the length is in the buffer. It must be refused at once, since waiting for the rest
    // would let the buffer grow up to a size that is not allowed.
    qToBigEndian(uint32_t(kTLIPCMaxFrame + 1), huge.data());
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"zero length", QByteArray(4, '\0')},
        {"longer than allowed", huge},
        {"unknown kind", badKind},
        {"bytes after the values", withLength(trailing)},
        {"text past the end", textTooLong},
        {"Boolean not 0 or 1", badBool},
        {"unknown value type", badType},
    };
    for (const auto &c : cases) {
        // A copy, because TLTakeIPCFrame changes the buffer it is given.
        QByteArray buf = c.second;
        TTLIPCMessage out;
        EXPECT_EQ(TLTakeIPCFrame(buf, out), TTLIPCTake::ipcMalformed) << c.first;
    }
}

// Each row sets up one record (or none), sends one request and checks the answer, the events
// raised, the message pushed and whether the viewer is embedded afterwards.
TEST_F(ListerManagerTest, HandlerTable)
{
    QWidget host;
    bool closeHandler = true;
    // Key and Value form the request; the five flags after them set the scene, and the rest is
    // what must come of it.
    struct TRow
    {
        const char *Key, *Value;
        bool Record, HasHost, Embedded, Alive, CloseHandler;
        const char *Answer; // names and values of the answer
        int EmbTerm;        // OnEmbeddedProcessTerminate raised
        int CloseQuery;     // OnEmbeddedProcessCloseQuery raised (with the host)
        const char *Pushed; // pushed message kind, "" for none
        bool EmbeddedAfter;
    };
    // winId gives the host a native window, so there is a real number to compare with. It differs
    // from run to run, which is why the rows say HOST and the loop fills it in.
    const QString hostId = QString::number(uint64_t(host.winId()));
    // Neighbouring rows mostly differ in one condition. A close query goes to the host's handler
    // if there is a host and a handler, and otherwise a "close" is pushed to the viewer; with its
    // window gone neither happens and the answer is empty. Values are compared exactly: "True"
    // embeds a viewer, "true" does not.
    const std::vector<TRow> rows = {
        {"list", "ready", true, false, false, true, true, "list_0=/d/a.txt list_1=/d/B.txt", 0, 0, "", false},
        {"list", "nope", true, false, false, true, true, "", 0, 0, "", false},
        {"list", "ready", false, false, false, true, true, "", 0, 0, "", false},
        {"myhandle", "12345", true, false, false, true, true, "", 0, 0, "", false},
        {"embedded", "True", true, true, false, true, true, "parenthandle=HOST", 0, 0, "resize", true},
        {"embedded", "True", true, false, false, true, true, "", 0, 0, "", false},
        {"embedded", "True", true, true, false, false, true, "", 0, 0, "", false},
        {"embedded", "true", true, true, false, true, true, "", 0, 0, "", false},
        {"detachingembeddedwindow", "ready", true, true, true, true, true, "detachingembeddedwindow=#T", 1, 0, "",
         false},
        {"detachingembeddedwindow", "ready", true, true, true, false, true, "", 0, 0, "", true},
        {"closequery", "ready", true, true, true, true, true, "closequery=#T", 0, 1, "", true},
        {"closequery", "ready", true, true, true, true, false, "closequery=#T", 0, 0, "close", true},
        {"closequery", "ready", true, false, false, true, true, "closequery=#T", 0, 0, "close", false},
        {"closequery", "ready", true, true, true, false, true, "", 0, 0, "", true},
        {"skin", "ready", true, false, false, true, true, "skin=SKIN", 0, 0, "", false},
        {"filename", "ready", true, true, true, true, true, "filename=/d/shown.txt", 0, 0, "", true},
        {"searchparams", "ready", true, false, false, true, true, "searchparams=101needle", 0, 0, "", false},
    };
    // A start that fails still leaves its search for the viewers.
    Manager->SetViewerExecutable(QStringLiteral("/nonexistent/viewer"));
    Manager->CreateNewTLLister({}, false, false, nullptr, QStringLiteral("101needle"));
    for (const TRow &row : rows) {
        SCOPED_TRACE(std::string(row.Key) + "=" + row.Value);
        // Leaves no record from the row before, so that "id1" is unique and index 0 is this row's
        // record.
        Manager->Clear();
        Pushes.clear();
        WindowsAlive = row.Alive;
        closeHandler = row.CloseHandler;
        int embTerm = 0, closeQuery = 0, term = 0;
        void *closeSender = nullptr;
        // Starts at -1 so that an event that did not come cannot be mistaken for one raised over
        // an empty list.
        int listSizeAtEvent = -1;
        Manager->SetOnProcessTerminate([&](void *) { ++term; });
        Manager->SetOnEmbeddedProcessTerminate([&](void *s) {
            EXPECT_EQ(s, Manager.get());
            listSizeAtEvent = int(Manager->ProcessList().size());
            ++embTerm;
        });
        // An empty function takes the handler off again, which is how the row without a handler
        // gets its push instead of an event.
        if (closeHandler)
            Manager->SetOnEmbeddedProcessCloseQuery([&](void *s) {
                closeSender = s;
                ++closeQuery;
            });
        else
            Manager->SetOnEmbeddedProcessCloseQuery({});
        if (row.Record) {
            TIPCProcess &r = AddFake(QStringLiteral("id1"), {QStringLiteral("/d/a.txt"), QStringLiteral("/d/B.txt")},
                                     row.HasHost ? &host : nullptr, row.Embedded);
            r.EmbedFilename = QStringLiteral("/d/shown.txt");
        }
        // The request names "id1" even when the row has no record, which makes it a request from
        // an unknown viewer.
        const TTLIPCMessage a =
            Ask(QStringLiteral("id1"), QString::fromLatin1(row.Key), QString::fromLatin1(row.Value));
        QString expected = QString::fromLatin1(row.Answer);
        expected.replace(QStringLiteral("HOST"), hostId);
        expected.replace(QStringLiteral("SKIN"), SkinManager().CurrentSkinName());
        EXPECT_EQ(Names(a), expected);
        EXPECT_EQ(a.Kind, TTLIPCKind::ipcAnswer);
        EXPECT_EQ(embTerm, row.EmbTerm);
        EXPECT_EQ(closeQuery, row.CloseQuery);
        // Detaching raises the embedded event alone. The plain terminate event must stay silent in
        // each row, since no process ends here.
        EXPECT_EQ(term, 0);
        if (row.CloseQuery) {
            // The sender is the host widget here, while the embedded terminate event passes the
            // manager, so handlers cannot treat the two alike.
            EXPECT_EQ(closeSender, &host);
        }
        if (row.EmbTerm) {
            // The record stays, as a stand-alone viewer without a host.
            EXPECT_EQ(listSizeAtEvent, 1);
            EXPECT_FALSE(Manager->ProcessList()[0]->EmbedParent);
            EXPECT_TRUE(Manager->ProcessList()[0]->EmbedFilename.isEmpty());
        }
        // Looks at the kind of the last push; no push at all reads as an empty text, matching the
        // "" in the rows.
        const QString pushed = Pushes.empty() ? QString() : Pushes.back().Kind;
        EXPECT_EQ(pushed, QString::fromLatin1(row.Pushed));
        if (row.Record) {
            EXPECT_EQ(Manager->IsProcessEmbedded(0), row.EmbeddedAfter);
        }
        if (row.Record && QLatin1String(row.Key) == QLatin1String("myhandle")) {
            // The handle arrives as decimal text and replaces the 77 that AddFake had set.
            EXPECT_EQ(Manager->ProcessList()[0]->ProcessMainformHandle, 12345u);
        }
    }
    // The handlers refer to variables of the loop body that no longer exist, so they must be gone
    // before TearDown destroys the manager.
    Manager->SetOnProcessTerminate({});
    Manager->SetOnEmbeddedProcessTerminate({});
    Manager->SetOnEmbeddedProcessCloseQuery({});
}

TEST_F(ListerManagerTest, OneRequestWithListAndSkinAnswersOnlyTheSkin)
{
    AddFake(QStringLiteral("v1"), {QStringLiteral("/d/a.txt")});
    TTLIPCMessage q;
    q.ID = QStringLiteral("v1");
    q.SetText(QStringLiteral("list"), QStringLiteral("ready"));
    q.SetText(QStringLiteral("skin"), QStringLiteral("ready"));
    TTLIPCMessage a;
    Manager->HandleRequest(q, a);
    // The viewer's files are missing from the answer although its record has one: when both keys
    // come together, the skin answer replaces the list. A viewer that wants both has to ask twice.
    EXPECT_EQ(Names(a), QStringLiteral("skin=") + SkinManager().CurrentSkinName());
}

TEST_F(ListerManagerTest, UnknownIdentifierGetsAnEmptyAnswerAndChangesNothing)
{
    Manager->SetViewerExecutable(QStringLiteral("/nonexistent/viewer"));
    Manager->CreateNewTLLister({}, false, false, nullptr, QStringLiteral("000secret"));
    // The handle starts at 0 so that a "myhandle" from the wrong identifier would show up as 99 in
    // this record. The search set before it would likewise show if it were handed out to a
    // stranger.
    AddFake(QStringLiteral("v1"), {QStringLiteral("/d/a.txt")}, nullptr, false, 0);
    for (const char *key : {"list", "myhandle", "embedded", "detachingembeddedwindow", "closequery", "skin", "filename",
                            "searchparams"}) {
        const TTLIPCMessage a =
            Ask(QStringLiteral("v2"), QString::fromLatin1(key),
                QLatin1String(key) == QLatin1String("myhandle") ? QStringLiteral("99") : QStringLiteral("ready"));
        EXPECT_TRUE(a.IsEmpty()) << key << " " << Names(a).toStdString();
    }
    EXPECT_EQ(Manager->ProcessList()[0]->ProcessMainformHandle, 0u);
    EXPECT_TRUE(Pushes.empty());
}

// A viewer is matched by the first entry of its list or, when embedded, by the file its host
// shows. With true as the second argument an embedded viewer is emptied instead of removed.
TEST_F(ListerManagerTest, DeleteProcessByNameIgnoresCaseAndSparesEmbeddedViewersWhenAsked)
{
    QWidget host;
    AddFake(QStringLiteral("a"), {QStringLiteral("/d/Photo.JPG"), QStringLiteral("/d/x")});
    AddFake(QStringLiteral("b"), {QStringLiteral("/d/other")});
    TIPCProcess &emb = AddFake(QStringLiteral("c"), {QStringLiteral("/d/first")}, &host, true);
    // Differs in case from the first viewer's "Photo.JPG", and both differ from the name passed
    // below, so one call has to find the two of them.
    emb.EmbedFilename = QStringLiteral("/d/photo.jpg");

    // Embedded and only to be emptied: it stays, told to show nothing.
    Manager->DeleteProcess(QStringLiteral("/D/PHOTO.jpg"), true);
    ASSERT_EQ(Manager->ProcessList().size(), 2);
    EXPECT_EQ(Manager->ProcessList()[0]->ID, QStringLiteral("b"));
    EXPECT_EQ(Manager->ProcessList()[1]->ID, QStringLiteral("c"));
    EXPECT_TRUE(emb.EmbedFilename.isEmpty());
    ASSERT_EQ(Pushes.size(), 1u);
    EXPECT_EQ(Pushes[0].Rec, QStringLiteral("c"));
    // Message numbers travel as decimal text, so 0x5F5 is compared as "1525".
    EXPECT_EQ(Pushes[0].Msg, QString::number(0x5F5));

    // A second entry of a list does not select a viewer; the first does.
    Manager->DeleteProcess(QStringLiteral("/d/x"), false);
    EXPECT_EQ(Manager->ProcessList().size(), 2);
    // With false an embedded viewer is removed as well. It is found through its list, as its
    // EmbedFilename was emptied above. Its record leaves the list here, so emb must not be used
    // any more.
    Manager->DeleteProcess(QStringLiteral("/D/FIRST"), false);
    ASSERT_EQ(Manager->ProcessList().size(), 1);
    EXPECT_EQ(Manager->ProcessList()[0]->ID, QStringLiteral("b"));
}

TEST_F(ListerManagerTest, HostQueriesIndexesAndBroadcasts)
{
    QWidget host, otherHost;
    AddFake(QStringLiteral("a"), {QStringLiteral("/d/a")});
    TIPCProcess &emb = AddFake(QStringLiteral("b"), {QStringLiteral("/d/b")}, &host, true);
    emb.EmbedFilename = QStringLiteral("/d/sub/shown.txt");
    emb.MainformTitle = QStringLiteral("shown.txt");

    EXPECT_TRUE(Manager->ContainsChild(&host));
    EXPECT_FALSE(Manager->ContainsChild(&otherHost));
    // The result is an index into ProcessList. It is good until the list changes, as removing an
    // earlier record moves the later ones down.
    EXPECT_EQ(Manager->ContainedChildIdx(&host), 1);
    EXPECT_EQ(Manager->ContainedChildIdx(&otherHost), -1);
    EXPECT_EQ(Manager->GetProcessFilenameInHost(&host, true), QStringLiteral("/d/sub/shown.txt"));
    // The flag chooses between the full path and the bare file name.
    EXPECT_EQ(Manager->GetProcessFilenameInHost(&host, false), QStringLiteral("shown.txt"));
    EXPECT_EQ(Manager->GetProcessFilenameInHost(&otherHost, true), QString());
    EXPECT_EQ(Manager->GetProcessMainformTitle(1), QStringLiteral("shown.txt"));
    // Two records make 2 the first index out of range. Such an index gives an empty title or
    // false, so callers may pass on the -1 of ContainedChildIdx.
    EXPECT_EQ(Manager->GetProcessMainformTitle(2), QString());
    EXPECT_FALSE(Manager->IsProcessEmbedded(2));
    EXPECT_FALSE(Manager->IsProcessEmbedded(-1));
    EXPECT_TRUE(Manager->IsProcessEmbedded(1));

    Manager->UpdateLang(1036);
    Manager->UpdateSkin(QStringLiteral("Dark"));
    Manager->EmbeddedOnActivate(&host);
    Manager->EmbeddedOnActivate(&otherHost);
    Manager->PostMessageToProcessByHost(TTLViewerMessage{0x319, 0, 14 << 16}, &host);
    // The language and the skin go to both viewers (pushes 0 to 3), the activation to the one in
    // the host (4), the posted message to the same one (5). The host without a viewer adds
    // nothing.
    ASSERT_EQ(Pushes.size(), 6u);
    EXPECT_EQ(Pushes[0].Msg, QString::number(0x5F7));
    EXPECT_EQ(Pushes[0].WParam, QStringLiteral("1036"));
    EXPECT_EQ(Pushes[2].Msg, QString::number(0x5F4));
    EXPECT_EQ(Pushes[4].Msg, QString::number(0x5F6));
    EXPECT_EQ(Pushes[4].Rec, QStringLiteral("b"));
    EXPECT_EQ(Pushes[5].Msg, QString::number(0x319));

    // A viewer whose window is gone is not told about a file.
    Pushes.clear();
    WindowsAlive = false;
    Manager->EmbeddedChangeFile(&host, QStringLiteral("/d/new"));
    EXPECT_TRUE(Pushes.empty());
    // The record keeps the old name as well. Storing the new one would make the manager report a
    // file that the viewer was not told to show.
    EXPECT_EQ(emb.EmbedFilename, QStringLiteral("/d/sub/shown.txt"));

    Manager->ClearButEmbedded();
    ASSERT_EQ(Manager->ProcessList().size(), 1);
    EXPECT_EQ(Manager->ProcessList()[0]->ID, QStringLiteral("b"));
    Manager->Clear();
    EXPECT_TRUE(Manager->ProcessList().isEmpty());
}

TEST_F(ListerManagerTest, CommandLineAndIdentifiers)
{
    QWidget host;
    // The host alone decides the argument checked below: this record is not marked as embedded yet
    // and still gets "-1", while the one without a host gets "0".
    TIPCProcess &a = AddFake(QStringLiteral("x"), {}, &host);
    a.DeleteFileOnExit = true;
    const QStringList args = Manager->ViewerArguments(a);
    // The viewer reads these by position, so both their number and their order are fixed: the
    // switch, the host flag, the server name, the record's identifier and whether to delete the
    // file on exit.
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0], QStringLiteral("-TLViewerIPC"));
    EXPECT_EQ(args[1], QStringLiteral("-1"));
    EXPECT_EQ(args[2], Manager->ServerName());
    EXPECT_TRUE(TLIsViewerServerName(args[2]));
    EXPECT_EQ(args[3], QStringLiteral("x"));
    EXPECT_EQ(args[4], QStringLiteral("1"));
    TIPCProcess &b = AddFake(QStringLiteral("y"), {});
    EXPECT_EQ(Manager->ViewerArguments(b)[1], QStringLiteral("0"));
    EXPECT_EQ(Manager->ViewerArguments(b)[4], QStringLiteral("0"));

    // Starts in one moment still get identifiers of their own, without blanks.
    Manager->Clear();
    Manager->SetViewerExecutable(QStringLiteral("/bin/true"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Manager->CreateNewTLLister({QStringLiteral("/d/a")}, false, false, nullptr, QString()));
    QStringList ids;
    for (const TIPCProcess *r : Manager->ProcessList())
        ids << r->ID;
    ids.removeDuplicates();
    // Compared with the list's own size and not with 3, because these children end at once and a
    // record may already be gone. What counts is that no two records share an identifier.
    EXPECT_EQ(ids.size(), Manager->ProcessList().size());
    for (const QString &id : ids)
        EXPECT_FALSE(id.contains(QLatin1Char(' ')));
}

TEST_F(ListerManagerTest, AFailedStartLeavesNoRecordAndSaysWhy)
{
    Manager->SetViewerExecutable(QStringLiteral("/nonexistent/trovelander"));
    EXPECT_FALSE(Manager->CreateNewTLLister({QStringLiteral("/d/a")}, false, true, nullptr, QString()));
    EXPECT_TRUE(Manager->ProcessList().isEmpty());
    // The return value says just that the start failed; the reason must be fetched from here. The
    // record made for the viewer must not stay behind, or the list would hold a viewer that will
    // never end.
    EXPECT_FALSE(Manager->LastStartError().isEmpty());
}

TEST_F(ListerManagerTest, AViewerThatEndsRaisesItsEventOnceAfterItsRecordIsGone)
{
    QWidget host;
    Manager->SetViewerExecutable(QStringLiteral("/bin/true"));
    int term = 0, embTerm = 0;
    qsizetype sizeAtEvent = -1;
    Manager->SetOnProcessTerminate([&](void *s) {
        EXPECT_EQ(s, Manager.get());
        // The size is taken inside the event, because a handler may look at the list and must not
        // find the ended viewer in it.
        sizeAtEvent = Manager->ProcessList().size();
        ++term;
    });
    Manager->SetOnEmbeddedProcessTerminate([&](void *) { ++embTerm; });
    ASSERT_TRUE(Manager->CreateNewTLLister({QStringLiteral("/d/a")}, false, false, nullptr, QString()));
    ASSERT_TRUE(WaitFor([&] { return term > 0; }, 10000));
    EXPECT_EQ(sizeAtEvent, 0);
    // The same program, now with a host. That alone turns its end into the embedded event,
    // although the child never asked to be embedded.
    ASSERT_TRUE(Manager->CreateNewTLLister({QStringLiteral("/d/b")}, false, false, &host, QString()));
    ASSERT_TRUE(WaitFor([&] { return embTerm > 0; }, 10000));
    // Nothing more comes.
    WaitFor([] { return false; }, 200);
    // Still 1 after the second viewer, so an embedded one does not raise the plain event too. The
    // extra wait before this gives a second event for the same end time to arrive.
    EXPECT_EQ(term, 1);
    EXPECT_EQ(embTerm, 1);
    EXPECT_TRUE(Manager->ProcessList().isEmpty());
}

TEST_F(ListerManagerTest, ANewViewerForAHostEndsTheOldOneWithoutEvents)
{
    QWidget host;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A viewer stand-in that stays until it is ended.
    const QString stay = dir.filePath(QStringLiteral("stay.sh"));
    // With exec the sleep takes over the shell's process. The process id read below is then that
    // of the sleep itself, and ending it leaves nothing running.
    ASSERT_TRUE(testsupport::WriteFile(stay, "#!/bin/sh\nexec sleep 30\n"));
    ::chmod(QFile::encodeName(stay).constData(), 0755);
    Manager->SetViewerExecutable(stay);
    // One counter for both events, as neither may come when the manager itself ends a viewer.
    int events = 0;
    Manager->SetOnProcessTerminate([&](void *) { ++events; });
    Manager->SetOnEmbeddedProcessTerminate([&](void *) { ++events; });
    ASSERT_TRUE(Manager->CreateNewTLLister({QStringLiteral("/d/a")}, false, false, &host, QString()));
    const QString oldId = Manager->ProcessList()[0]->ID;
    // Read now, because the record and its process object are gone once the second viewer has
    // started.
    const qint64 pid = Manager->ProcessList()[0]->JvProcess->processId();
    ASSERT_TRUE(Manager->CreateNewTLLister({QStringLiteral("/d/b")}, false, false, &host, QString()));
    // One viewer for the host, the new one; the old process went (it had no
    // window to be asked, so it was ended at once).
    ASSERT_EQ(Manager->ProcessList().size(), 1);
    EXPECT_EQ(Manager->ContainedChildIdx(&host), 0);
    EXPECT_NE(Manager->ProcessList()[0]->ID, oldId);
    // Signal 0 sends nothing and just asks whether the process exists. An ended child counts as
    // existing until its parent has collected it, so this also shows that the manager did so.
    EXPECT_TRUE(WaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 5000));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(events, 0);
    Manager->Clear();
    // Clear ends the remaining viewer, which is still running, and this too is the manager's own
    // doing and raises no event.
    EXPECT_EQ(events, 0);
}

TEST_F(ListerManagerTest, SocketIsTheUsersOnlyAndDropsMalformedFrames)
{
    const QString path = Manager->ServerPath();
    ASSERT_FALSE(path.isEmpty());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // 077 covers the rights of the group and of others. Mode 0700 leaves 0 here, while 0755 would
    // leave 055 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::getuid());

    AddFake(QStringLiteral("v1"), {QStringLiteral("/d/a.txt")});
    // Sends the bytes and waits for either a whole answer or the end of the connection. It returns
    // whether an answer came, so false together with a closed socket means that the server hung
    // up.
    const auto ask = [&](QLocalSocket &s, const QByteArray &bytes, TTLIPCMessage &out) {
        s.write(bytes);
        s.flush();
        QByteArray buf;
        bool got = false;
        WaitFor([&] {
            // An answer may come in pieces, so they are gathered until a frame is complete. Once
            // one is taken, the buffer is not parsed again and out keeps its content.
            buf += s.readAll();
            if (!got)
                got = TLTakeIPCFrame(buf, out) == TTLIPCTake::ipcFrame;
            return got || s.state() != QLocalSocket::ConnectedState;
        });
        return got;
    };
    QLocalSocket bad;
    bad.connectToServer(path);
    ASSERT_TRUE(bad.waitForConnected(2000));
    TTLIPCMessage out;
    // The length of 3 matches the three bytes that follow, so the server has a complete frame and
    // cannot just wait for more. The size 7 is given because the literal starts with NULs.
    EXPECT_FALSE(ask(bad, QByteArray("\0\0\0\x03\x01\x02\x03", 7), out));
    EXPECT_TRUE(WaitFor([&] { return bad.state() == QLocalSocket::UnconnectedState; }));

    // The server goes on answering well-formed requests.
    QLocalSocket good;
    // A new connection, since the first was closed. It shows that one client's bad frame costs
    // that client its connection and leaves the others alone.
    good.connectToServer(path);
    ASSERT_TRUE(good.waitForConnected(2000));
    TTLIPCMessage q;
    q.ID = QStringLiteral("v1");
    q.SetText(QStringLiteral("list"), QStringLiteral("ready"));
    ASSERT_TRUE(ask(good, TLEncodeIPCFrame(q), out));
    EXPECT_EQ(out.Kind, TTLIPCKind::ipcAnswer);
    EXPECT_EQ(out.Text(QStringLiteral("list_0")), QStringLiteral("/d/a.txt"));
}

// How a viewer ended, as its terminate event reads it: a crash or a kill by a
// signal, or a non-zero exit, is a failure naming the file the viewer showed
// (the host's file, else its list's entry its caption names, else the first);
// a viewer closed normally is none. Outside the event nothing is said.
TEST_F(ListerManagerTest, TheTerminateEventSaysHowTheViewerEndedAndWhatItShowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes an executable script and returns its path. It uses EXPECT because ASSERT returns
    // without a value, which a function that returns a path cannot do.
    const auto standIn = [&](const char *name, const char *body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(testsupport::WriteFile(path, QByteArray("#!/bin/sh\n") + body + "\n"));
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    };
    // Because of exec, the signal sent below hits the one process there is, and how that process
    // died is what the manager sees.
    const QString stays = standIn("stays.sh", "exec sleep 30");
    const QStringList files{QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")};
    // A failure carries either a signal or an exit code, and the other one stays 0. The file shown
    // depends on the caption: "b.txt" picks the second list entry, an empty caption falls back to
    // the first, and the host's file goes before both.
    const struct
    {
        const char *name;
        QString program;
        int killWith;      // sent by the test; 0: the stand-in ends by itself
        bool embedded;     // the host has given it /d/c.txt since
        const char *title; // its caption
        bool failed;
        int signal, exitCode;
        const char *shown;
    } cases[] = {
        {"closed", standIn("zero.sh", "exit 0"), 0, false, "", false, 0, 0, "/d/a.txt"},
        {"failed to start its window", standIn("three.sh", "exit 3"), 0, false, "", true, 0, 3, "/d/a.txt"},
        {"crashed", stays, SIGSEGV, false, "b.txt", true, SIGSEGV, 0, "/d/b.txt"},
        {"killed", stays, SIGKILL, false, "", true, SIGKILL, 0, "/d/a.txt"},
        {"aborted in a host", stays, SIGABRT, true, "c.txt", true, SIGABRT, 0, "/d/c.txt"},
    };
    for (const auto &c : cases) {
        QWidget host;
        Manager->SetViewerExecutable(c.program);
        int events = 0;
        TTLViewerEnd seen;
        // The end is copied during the event because it cannot be read afterwards; the check after
        // the wait finds no failure there any more.
        const auto record = [&](void *) {
            ++events;
            seen = Manager->LastProcessEnd();
        };
        Manager->SetOnProcessTerminate(record);
        Manager->SetOnEmbeddedProcessTerminate(record);
        ASSERT_TRUE(Manager->CreateNewTLLister(files, false, false, c.embedded ? &host : nullptr, QString())) << c.name;
        TIPCProcess &rec = *Manager->ProcessList().first();
        rec.MainformTitle = QString::fromLatin1(c.title);
        if (c.embedded)
            rec.EmbedFilename = QStringLiteral("/d/c.txt");
        if (c.killWith)
            ASSERT_EQ(::kill(pid_t(rec.JvProcess->processId()), c.killWith), 0) << c.name;
        ASSERT_TRUE(WaitFor([&] { return events > 0; }, 10000)) << c.name;
        WaitFor([] { return false; }, 100);
        EXPECT_EQ(events, 1) << c.name;
        EXPECT_EQ(seen.Failed, c.failed) << c.name;
        EXPECT_EQ(seen.Signal, c.signal) << c.name;
        EXPECT_EQ(seen.ExitCode, c.exitCode) << c.name;
        EXPECT_EQ(seen.FileName, QString::fromLatin1(c.shown)) << c.name;
        EXPECT_FALSE(Manager->LastProcessEnd().Failed) << c.name;
        // The handlers refer to events and seen, which end with this pass, so they are taken off
        // before the next one starts.
        Manager->SetOnProcessTerminate({});
        Manager->SetOnEmbeddedProcessTerminate({});
    }
}
