// The playlist model: its list operations, the format detection, the eight
// readers over the hand-made files in tests/data/media/playlists, and the
// rule that makes an entry a path.
#include "media/TLPlayListsMngr.h"

#include "TestSupport.h"
#include "platform/core/TLExceptions.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The macro must expand to a string literal, because the compiler joins it to the text after it
// before QStringLiteral sees the result.
const QString kDir = QStringLiteral(TROVE_TEST_DATA_DIR "/media/playlists");
// Put into a list before a load, so that a load that leaves the list alone can be told from one
// that empties it. It is absolute, so no playlist folder is ever put in front of it.
const QString kSentinel = QStringLiteral("/kept/sentinel.mp3");

QString Fixture(const char *name)
{
    return kDir + u'/' + QString::fromUtf8(name);
}

// Turns a table row into the full paths a load should give. Only "{dir}" is replaced, so
// "{dir}/a.mp3" becomes a path in the fixture folder, while URLs, Windows paths and other absolute
// paths pass through unchanged.
QStringList Expand(std::initializer_list<const char *> entries)
{
    QStringList out;
    for (const char *e : entries)
        out << QString::fromUtf8(e).replace(QStringLiteral("{dir}"), kDir);
    return out;
}

} // namespace

// The steps build on one list: each index and count below depends on the additions and removals
// before it, so a step put in between shifts the numbers that follow.
TEST(PlaylistManager, ListOperations)
{
    TTLPlaylistManager m;
    // A blank or null path is refused with -1 and takes no row, which is why the first real path
    // still gets index 0.
    EXPECT_EQ(m.AddPlaylistItemPath(QStringLiteral(" \t ")), -1);
    EXPECT_EQ(m.AddPlaylistItemPath(QString()), -1);
    EXPECT_EQ(m.AddPlaylistItemPath(QStringLiteral("/music/a b.mp3")), 0);
    EXPECT_EQ(m.AddPlaylistItemPath(QStringLiteral("http://radio.example/live")), 1);
    EXPECT_EQ(m.AddPlaylistItemPath(QStringLiteral("relative.ogg")), 2);
    ASSERT_EQ(m.Count(), 3);

    const PTLPlaylistItem first = m.PlayListItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Filename, QStringLiteral("a b.mp3"));
    EXPECT_EQ(first->FilePath, QStringLiteral("/music/a b.mp3"));
    EXPECT_FALSE(first->IsMMProtocol);
    EXPECT_FALSE(first->IsTagsLoaded);
    EXPECT_EQ(first->AudioFile, nullptr);
    EXPECT_FALSE(first->Selected);
    // A URL keeps its whole text as the file name, where a path is cut to its last part. This
    // pointer is used only until row 1 is removed further down.
    const PTLPlaylistItem url = m.PlayListItem(1);
    EXPECT_TRUE(url->IsMMProtocol);
    EXPECT_EQ(url->Filename, QStringLiteral("http://radio.example/live"));
    EXPECT_EQ(m.PlayListItem(2)->Filename, QStringLiteral("relative.ogg"));

    EXPECT_EQ(m.PlayListItem(3), nullptr);
    EXPECT_EQ(m.PlayListItem(-1), nullptr);
    EXPECT_EQ(m.IndexOfItem(url), 1);
    // A lookup goes by the item itself: one that was never added gives -1, as does a null pointer.
    TTLPlayListItem stranger;
    EXPECT_EQ(m.IndexOfItem(&stranger), -1);
    EXPECT_EQ(m.IndexOfItem(nullptr), -1);

    auto own = std::make_unique<TTLPlayListItem>();
    own->FilePath = QStringLiteral("/x.mp3");
    // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
    // Finding it again at index 3 shows that the list holds this very object and not a copy.
    const TTLPlayListItem *ownRaw = own.get();
    EXPECT_EQ(m.AddPlaylistItem(std::move(own)), 3);
    EXPECT_EQ(m.IndexOfItem(ownRaw), 3);
    EXPECT_EQ(m.AddPlaylistItem(nullptr), -1);

    // The last name is empty because the hand-made item had only its FilePath set, and
    // AddPlaylistItem does not work out a Filename from it as AddPlaylistItemPath does.
    EXPECT_EQ(m.FileNamesAsStrings(),
              (QStringList{QStringLiteral("a b.mp3"), QStringLiteral("http://radio.example/live"),
                           QStringLiteral("relative.ogg"), QString()}));
    EXPECT_EQ(m.FilePathsAsStrings(),
              (QStringList{QStringLiteral("/music/a b.mp3"), QStringLiteral("http://radio.example/live"),
                           QStringLiteral("relative.ogg"), QStringLiteral("/x.mp3")}));

    // With four items the valid rows are 0 to 3, so 4 is one past the end; both calls must change
    // nothing.
    m.RemovePlaylistItem(4);
    m.RemovePlaylistItem(-1);
    EXPECT_EQ(m.Count(), 4);
    // Taking out row 1 closes the gap: the items behind it move up by one, and the hand-made item
    // goes from 3 to 2.
    m.RemovePlaylistItem(1);
    EXPECT_EQ(m.FilePathsAsStrings(), (QStringList{QStringLiteral("/music/a b.mp3"), QStringLiteral("relative.ogg"),
                                                   QStringLiteral("/x.mp3")}));
    EXPECT_EQ(m.IndexOfItem(ownRaw), 2);

    // Three items are left, so 3 is again just past the end.
    EXPECT_FALSE(m.LoadTags(3));
    EXPECT_FALSE(m.LoadTags(-1));

    // AssignList replaces what was there and drops blank strings: three strings give two items.
    m.AssignList({QStringLiteral("one.mp3"), QStringLiteral("  "), QStringLiteral("two.mp3")});
    EXPECT_EQ(m.FilePathsAsStrings(), (QStringList{QStringLiteral("one.mp3"), QStringLiteral("two.mp3")}));
    m.ClearPlaylist();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.PlayListItem(0), nullptr);
}

TEST(PlaylistManager, OneInstanceForTheProcess)
{
    EXPECT_NE(TLPlaylistManager(), nullptr);
    EXPECT_EQ(TLPlaylistManager(), TLPlaylistManager());
}

// Playlists written on Windows and on Linux, URLs and the odd forms people
// meet, for a playlist in /lists.
TEST(PlaylistManager, MakeAbsolutePathTable)
{
    // An entry is trimmed first, and its form then decides. A drive letter needs a separator after
    // the colon to count as absolute, so "C:drive-relative.mp3" lands under /lists. Backslashes
    // turn into slashes in relative and rooted entries, but drive and server paths keep them.
    // "&amp;" and percent codes are decoded in file URLs only, a host other than localhost becomes
    // "//server/...", and ".." is not folded away.
    const struct
    {
        const char *entry;
        const char *expected;
    } cases[] = {
        {"a.mp3", "/lists/a.mp3"},
        {"  sub\\b.flac \t", "/lists/sub/b.flac"},
        {"sub/c.ogg", "/lists/sub/c.ogg"},
        {"../up.mp3", "/lists/../up.mp3"},
        {"/music/abs.mp3", "/music/abs.mp3"},
        {"C:\\Music\\win.mp3", "C:\\Music\\win.mp3"},
        {"d:/Music/win.mp3", "d:/Music/win.mp3"},
        {"C:drive-relative.mp3", "/lists/C:drive-relative.mp3"},
        {"\\\\server\\share\\n.mp3", "\\\\server\\share\\n.mp3"},
        {"\\rooted\\r.mp3", "/rooted/r.mp3"},
        {"http://radio.example/a?x=1&amp;y=2", "http://radio.example/a?x=1&amp;y=2"},
        {"rtsp://cam/1", "rtsp://cam/1"},
        {"mailto:x", "/lists/mailto:x"},
        {"file:///music/My%20Song%20&amp;%20more.mp3", "/music/My Song & more.mp3"},
        {"FILE://localhost/music/caf%C3%A9.mp3", "/music/café.mp3"},
        {"file://LocalHost/music/x%23y.mp3", "/music/x#y.mp3"},
        {"file://server/share/x.mp3", "//server/share/x.mp3"},
        {"file://nopath", "file://nopath"},
        {"  file:///music/trimmed.mp3  ", "/music/trimmed.mp3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTLPlaylistManager::MakeAbsolutePath(QStringLiteral("/lists"), QString::fromUtf8(c.entry)),
                  QString::fromUtf8(c.expected))
            << c.entry;
    // A playlist in the root folder must not give "//a.mp3".
    EXPECT_EQ(TTLPlaylistManager::MakeAbsolutePath(QStringLiteral("/"), QStringLiteral("a.mp3")),
              QStringLiteral("/a.mp3"));
    // Percent bytes that are not UTF-8 name the file whose name has those
    // very bytes.
    const QString latin =
        TTLPlaylistManager::MakeAbsolutePath(QStringLiteral("/lists"), QStringLiteral("file:///music/%E9t%E9.mp3"));
    // The comparison is on the native bytes, since 0xE9 alone is not valid UTF-8. The escapes end
    // where they should because "t" and "." are not hex digits; a letter from a to f right after
    // one would be read as part of it.
    EXPECT_EQ(ToNativePath(latin), QByteArray("/music/\xE9t\xE9.mp3"));
}

TEST(PlaylistManager, DetectionTable)
{
    // The name alone does not settle the type: header.txt is an M3U and unknown.txt is nothing,
    // and .wvx files fall on both sides too. A detected type does not promise a good load either:
    // broken.xspf and empty.mpcpl are recognised here, yet ReadersTable expects them to fail.
    const struct
    {
        const char *file;
        TTLPlaylistType type;
    } cases[] = {
        {"extended.m3u", ptM3U},      {"plain_lf.m3u", ptM3U},
        {"names.m3u8", ptM3U},        {"utf16le.m3u", ptM3U},
        {"header.txt", ptM3U},        {"list.bsl", ptM3U},
        {"list.pls", ptPLS},          {"utf16be.pls", ptPLS},
        {"list.asx", ptASX},          {"noclose.asx", ptASX},
        {"notasx.wvx", ptUnk},        {"asx_after_blank.wvx", ptASX},
        {"plain.wvx", ptUnk},         {"list.xspf", ptXSPF},
        {"xxe.xspf", ptXSPF},         {"broken.xspf", ptXSPF},
        {"list.wpl", ptWPL},          {"xxe.wpl", ptWPL},
        {"list.zpl", ptWPL},          {"list.mpcpl", ptMPCPL},
        {"wrongcase.mpcpl", ptMPCPL}, {"empty.mpcpl", ptMPCPL},
        {"list.lap", ptLAP},          {"library.xml", ptiTunesXML},
        {"noloc.xml", ptiTunesXML},   {"noextension", ptiTunesXML},
        {"unknown.txt", ptUnk},       {"dot.", ptUnk},
    };
    TTLPlaylistManager m;
    for (const auto &c : cases)
        EXPECT_EQ(m.DetectPlaylistType(Fixture(c.file)), c.type) << c.file;
}

// Every fixture through the user's road (LoadFromAnyFile): the entries it
// gives, or, when it gives none or fails, the playlist left as it was.
TEST(PlaylistManager, ReadersTable)
{
    // The result and the entries are separate answers. only_header.m3u and wrongcase.mpcpl load
    // with true though they give no entry, while a false result goes with an empty list in each
    // row.
    const struct
    {
        const char *file;
        bool result;
        QStringList entries; // empty: the playlist keeps the sentinel
    } cases[] = {
        {"extended.m3u", true,
         Expand({"{dir}/a.mp3", "{dir}/sub/b.flac", "/music/c.ogg", "http://radio.example/stream",
                 "{dir}/#not a directive", "/music/My Song & more.mp3", "C:\\Music\\win.mp3",
                 "\\\\server\\share\\n.mp3", "/rooted/r.mp3"})},
        {"plain_lf.m3u", true, Expand({"{dir}/one.mp3", "{dir}/two.mp3", "{dir}/three.mp3"})},
        {"mac_cr.m3u", true, Expand({"{dir}/one.mp3", "{dir}/two.mp3"})},
        {"names.m3u8", true, Expand({"{dir}/Müsik/Ünïcode ☃.mp3", "{dir}/日本語.flac"})},
        {"names_bom.m3u", true, Expand({"{dir}/Müsik/Grüße.mp3"})},
        {"cp1252.m3u", true, Expand({"{dir}/café €uro.mp3", "{dir}/naïve.ogg"})},
        {"utf16le.m3u", true, Expand({"{dir}/Été.mp3", "{dir}/nuit.ogg"})},
        {"header.txt", true, Expand({"{dir}/x.mp3"})},
        {"list.bsl", true, Expand({"{dir}/b.mp3"})},
        {"only_header.m3u", true, {}},
        {"list.pls", true, Expand({"{dir}/second.mp3", "{dir}/first.mp3", "http://radio.example/x"})},
        {"utf16be.pls", true, Expand({"{dir}/Été.mp3"})},
        {"list.asx", true,
         Expand({"{dir}/first.wma", "{dir}/second.wmv", "{dir}/third.mp3", "http://radio.example/live"})},
        {"noclose.asx", true, Expand({"{dir}/good.mp3", "{dir}/last.mp3"})},
        {"notasx.wvx", false, {}},
        {"asx_after_blank.wvx", true, Expand({"{dir}/x.wmv"})},
        {"plain.wvx", false, {}},
        {"list.xspf", true,
         Expand({"/music/A b &amp; c.mp3", "/music/Tom & Jerry.mp3", "{dir}/relative/d.ogg",
                 "http://radio.example/s?a=1&b=2", "/music/café.flac"})},
        {"broken.xspf", false, {}},
        {"nolocation.xspf", false, {}},
        {"laughs.xspf", false, {}},
        {"xxe.xspf", true, Expand({"/music/a.mp3", "/music/b.mp3"})},
        {"xxe.wpl", false, {}},
        {"list.wpl", true, Expand({"{dir}/../Music/one.wma", "D:\\Music\\two.wma", "{dir}/three & four.mp3"})},
        {"nosrc.wpl", false, {}},
        {"list.zpl", true, Expand({"{dir}/z.mp3"})},
        {"list.mpcpl", true, Expand({"C:\\Music\\a,b,c.mp3", "{dir}/rel, with comma.mp3", "{dir}/upper.mp3"})},
        {"wrongcase.mpcpl", true, {}},
        {"empty.mpcpl", false, {}},
        {"list.lap", true, Expand({"{dir}/first.mp3", "{dir}/sub/second.mp3"})},
        {"library.xml", true, Expand({"/music/Tom & Jerry.mp3", "/music/second.m4a"})},
        {"noloc.xml", false, {}},
        {"noextension", false, {}},
        {"unknown.txt", false, {}},
        {"missing.m3u", false, {}},
    };
    for (const auto &c : cases) {
        // A new manager for each file, so that neither entries nor a playlist path can carry over
        // from the row before.
        TTLPlaylistManager m;
        m.AddPlaylistItemPath(kSentinel);
        EXPECT_EQ(m.LoadFromAnyFile(Fixture(c.file)), c.result) << c.file;
        EXPECT_EQ(m.FilePathsAsStrings(), c.entries.isEmpty() ? QStringList{kSentinel} : c.entries) << c.file;
        // The path follows the result, not the entries: after only_header.m3u it names that file
        // although the sentinel is still the only item, and after missing.m3u it stays empty.
        EXPECT_EQ(m.PlaylistPath(), c.result ? Fixture(c.file) : QString()) << c.file;
    }
}

// Playlists are untrusted: an external entity is neither read from disk nor
// fetched, and its reference adds nothing to the text.
TEST(PlaylistManager, ExternalEntitiesAreNotResolved)
{
    QFile hostname(QStringLiteral("/etc/hostname"));
    ASSERT_TRUE(hostname.open(QIODevice::ReadOnly));
    // The line break at the end is trimmed off, as a name with it would not match inside an entry.
    const QString secret = QString::fromUtf8(hostname.readAll()).trimmed();
    // An empty name would be found in every string and make the checks below meaningless, so the
    // test needs a machine with a host name in this file.
    ASSERT_FALSE(secret.isEmpty());

    for (const char *file : {"xxe.xspf", "xxe.wpl"}) {
        TTLPlaylistManager m;
        m.AddPlaylistItemPath(kSentinel);
        // The result is left aside because the two files differ: ReadersTable expects xxe.xspf to
        // load and xxe.wpl to be refused, which leaves only the sentinel to look at.
        m.LoadFromAnyFile(Fixture(file));
        for (const QString &entry : m.FilePathsAsStrings()) {
            EXPECT_FALSE(entry.contains(secret)) << file << ": " << entry.toStdString();
            EXPECT_FALSE(entry.contains(QStringLiteral("evil"))) << file;
        }
    }
}

// The readers that report their errors throw for a file they cannot read;
// the others answer false. A pipe named like a playlist blocks nobody.
TEST(PlaylistManager, UnreadableFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A folder cannot be read as a file even by root, so the outcome does not depend on who runs
    // the tests.
    const QString folder = tmp.filePath(QStringLiteral("folder.xspf"));
    ASSERT_TRUE(QDir().mkdir(folder));
    TTLPlaylistManager m;
    m.AddPlaylistItemPath(kSentinel);
    EXPECT_THROW(m.LoadFromXSPF(folder), Exception);
    EXPECT_THROW(m.LoadFromASX(folder), Exception);
    EXPECT_THROW(m.LoadFromiTunesXML(folder), Exception);
    EXPECT_FALSE(m.LoadFromM3U(folder));
    EXPECT_FALSE(m.LoadFromPLS(folder));
    EXPECT_FALSE(m.LoadFromMPCPL(folder));
    EXPECT_FALSE(m.LoadFromLAP(folder));
    EXPECT_FALSE(m.LoadFromWPL(folder));
    // The folder on which LoadFromXSPF throws gives a plain false here, whereas the pipe named
    // .xspf below does throw through this same call.
    EXPECT_FALSE(m.LoadFromAnyFile(folder));

    const QString fifo = tmp.filePath(QStringLiteral("pipe.m3u"));
    // Nothing ever writes to the pipe, so an ordinary blocking open for reading would wait forever
    // and hang the test instead of failing it.
    ASSERT_EQ(mkfifo(ToNativePath(fifo).constData(), 0600), 0);
    EXPECT_FALSE(m.LoadFromAnyFile(fifo));
    const QString fifoXml = tmp.filePath(QStringLiteral("pipe.xspf"));
    ASSERT_EQ(mkfifo(ToNativePath(fifoXml).constData(), 0600), 0);
    EXPECT_THROW(m.LoadFromAnyFile(fifoXml), Exception);
    // One manager went through all the failed loads, so this single check covers them together:
    // none may add to the list or clear it.
    EXPECT_EQ(m.FilePathsAsStrings(), QStringList{kSentinel});
}
