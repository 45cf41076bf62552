// Playlists that name playlists: read in their places in every format the
// manager reads, each file once, so that a playlist naming itself or
// playlists naming each other come to an end; an empty result is said so.
#include "media/TLPlayListsMngr.h"

#include "TestSupport.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const QString kSentinel = QStringLiteral("/kept/sentinel.mp3");

// The files of one case: name and content, "{dir}" standing for the folder;
// a content of "->target" makes a symbolic link to target.
using TFiles = std::vector<std::pair<const char *, const char *>>;

class PlaylistNesting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path();
    }
    // A folder of its own for each case of a table.
    void NewFolder(const char *name)
    {
        Folder = Dir.filePath(QString::fromUtf8(name).replace(u' ', u'_'));
        ASSERT_TRUE(QDir().mkpath(Folder));
    }
    QString Path(const QString &name) const { return Folder + u'/' + name; }
    void Write(const TFiles &files)
    {
        for (const auto &[name, content] : files) {
            QString text = QString::fromUtf8(content);
            text.replace(QStringLiteral("{dir}"), Folder);
            const QString path = Path(QString::fromUtf8(name));
            if (text.startsWith(QStringLiteral("->")))
                ASSERT_TRUE(QFile::link(text.mid(2), path)) << name;
            else
                ASSERT_TRUE(testsupport::WriteFile(path, text.toUtf8())) << name;
        }
    }
    QStringList Paths(const QStringList &names) const
    {
        QStringList out;
        for (const QString &n : names)
            out << Path(n);
        return out;
    }
    QTemporaryDir Dir;
    QString Folder;
};

} // namespace

// A playlist is followed into the playlists it names, each file once per
// load: what leads back into a playlist read already, or names one a second
// time, adds nothing. When nothing is left, the playlist stays as it was and
// the manager says the file gave nothing.
TEST_F(PlaylistNesting, NestedPlaylistsAreReadInTheirPlacesOncePerLoad)
{
    const struct
    {
        const char *name;
        TFiles files;
        const char *load;
        QStringList entries; // empty: nothing to play, the sentinel stays
    } cases[] = {
        {"itself", {{"self.m3u", "#EXTM3U\nself.m3u\n"}}, "self.m3u", {}},
        {"itself and a song", {{"self.m3u", "#EXTM3U\nself.m3u\nsong.mp3\n"}}, "self.m3u", {"song.mp3"}},
        {"itself by other names",
         {{"self.m3u8", "#EXTM3U\n./self.m3u8\nfile://{dir}/self.m3u8\nlink.m3u\nsong.mp3\n"},
          {"link.m3u", "->self.m3u8"}},
         "self.m3u8",
         {"song.mp3"}},
        {"a pair", {{"a.m3u", "b.m3u\none.mp3\n"}, {"b.m3u", "a.m3u\ntwo.mp3\n"}}, "a.m3u", {"two.mp3", "one.mp3"}},
        {"a pair and nothing else", {{"a.m3u", "#EXTM3U\nb.m3u\n"}, {"b.m3u", "#EXTM3U\na.m3u\n"}}, "a.m3u", {}},
        {"three formats in a ring",
         {{"a.pls", "[playlist]\nFile1=b.xspf\nFile2=a1.mp3\n"},
          {"b.xspf", "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                     "<track><location>c.wpl</location></track><track><location>b1.mp3</location></track>"
                     "</trackList></playlist>"},
          {"c.wpl", "<?wpl version=\"1.0\"?><smil><body><seq><media src=\"a.pls\"/><media src=\"c1.mp3\"/>"
                    "</seq></body></smil>"}},
         "a.pls",
         {"c1.mp3", "b1.mp3", "a1.mp3"}},
        {"only the header", {{"header.m3u", "#EXTM3U\n"}}, "header.m3u", {}},
        {"nested once",
         {{"top.m3u8", "#EXTM3U\nx.mp3\ninner.m3u\ny.mp3\n"}, {"inner.m3u", "i1.mp3\ni2.mp3\n"}},
         "top.m3u8",
         {"x.mp3", "i1.mp3", "i2.mp3", "y.mp3"}},
        {"the same playlist twice",
         {{"show.m3u", "intro.m3u\nsong.mp3\nintro.m3u\n"}, {"intro.m3u", "jingle.mp3\n"}},
         "show.m3u",
         {"jingle.mp3", "song.mp3"}},
        {"an empty playlist inside",
         {{"outer.m3u", "empty.m3u\nsong.mp3\n"}, {"empty.m3u", "#EXTM3U\n"}},
         "outer.m3u",
         {"song.mp3"}},
        // Entries named like playlists that are none stay entries, as often
        // as they are named: the viewer shows them as the files they are.
        {"no playlist after all",
         {{"list.m3u", "notes.txt\ngone.m3u\nplain.wvx\nnotes.txt\n"},
          {"notes.txt", "just text\n"},
          {"plain.wvx", "text\n"}},
         "list.m3u",
         {"notes.txt", "gone.m3u", "plain.wvx", "notes.txt"}},
    };
    for (const auto &c : cases) {
        NewFolder(c.name);
        Write(c.files);
        TTLPlaylistManager m;
        m.AddPlaylistItemPath(kSentinel);
        EXPECT_TRUE(m.LoadFromAnyFile(Path(QString::fromUtf8(c.load)))) << c.name;
        EXPECT_EQ(m.LastLoadGaveNoEntry(), c.entries.isEmpty()) << c.name;
        EXPECT_EQ(m.FilePathsAsStrings(), c.entries.isEmpty() ? QStringList{kSentinel} : Paths(c.entries)) << c.name;
    }

    // A playlist larger than the viewer opens is no playlist inside one either.
    NewFolder("too big");
    Write({{"list.m3u", "big.m3u\n"}, {"big.m3u", "#EXTM3U\nsong.mp3\n"}});
    ASSERT_EQ(::truncate(ToNativePath(Path(QStringLiteral("big.m3u"))).constData(), TLPlaylistSizeLimit + 1), 0);
    TTLPlaylistManager m;
    ASSERT_TRUE(m.LoadFromAnyFile(Path(QStringLiteral("list.m3u"))));
    EXPECT_EQ(m.FilePathsAsStrings(), Paths({"big.m3u"}));
}

// Every format the manager reads goes through the same rule: a playlist of
// each kind naming itself and a song gives the song, and names another
// playlist that is read in its place.
TEST_F(PlaylistNesting, EveryFormatNamingItselfGivesItsOtherEntries)
{
    Write({{"inner.m3u", "#EXTM3U\ninner.mp3\n"}});
    const struct
    {
        const char *file;
        const char *content;
    } cases[] = {
        {"self.m3u", "#EXTM3U\nself.m3u\ninner.m3u\nsong.mp3\n"},
        {"self.m3u8", "self.m3u8\ninner.m3u\nsong.mp3\n"},
        {"self.bsl", "self.bsl\ninner.m3u\nsong.mp3\n"},
        {"self.txt", "#EXTM3U\nself.txt\ninner.m3u\nsong.mp3\n"},
        {"self.pls", "[playlist]\nFile1=self.pls\nFile2=inner.m3u\nFile3=song.mp3\n"},
        {"self.asx", "<asx version=\"3.0\"><entry><ref href=\"self.asx\"/></entry><entry><ref href=\"inner.m3u\"/>"
                     "</entry><entry><ref href=\"song.mp3\"/></entry></asx>"},
        {"self.wax", "<asx version=\"3.0\"><entry><ref href=\"self.wax\"/><ref href=\"inner.m3u\"/>"
                     "<ref href=\"song.mp3\"/></entry></asx>"},
        {"self.wvx", "<asx version=\"3.0\"><entry><ref href=\"self.wvx\"/><ref href=\"inner.m3u\"/>"
                     "<ref href=\"song.mp3\"/></entry></asx>"},
        {"self.xspf", "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                      "<track><location>file://{dir}/self.xspf</location></track>"
                      "<track><location>inner.m3u</location></track>"
                      "<track><location>song.mp3</location></track></trackList></playlist>"},
        {"self.wpl", "<?wpl version=\"1.0\"?><smil><body><seq><media src=\"self.wpl\"/><media src=\"inner.m3u\"/>"
                     "<media src=\"song.mp3\"/></seq></body></smil>"},
        {"self.zpl", "<?zpl version=\"2.0\"?><smil><body><seq><media src=\"self.zpl\"/><media src=\"inner.m3u\"/>"
                     "<media src=\"song.mp3\"/></seq></body></smil>"},
        {"self.mpcpl", "MPCPLAYLIST\n1,type,0\n1,filename,self.mpcpl\n2,filename,inner.m3u\n3,filename,song.mp3\n"},
        {"self.lap", ">N self\nself.lap\ninner.m3u\nsong.mp3\n"},
        {"self.xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict>"
                     "<key>1</key><dict><key>Location</key><string>file://localhost{dir}/self.xml</string></dict>"
                     "<key>2</key><dict><key>Location</key><string>file://localhost{dir}/inner.m3u</string></dict>"
                     "<key>3</key><dict><key>Location</key><string>file://localhost{dir}/song.mp3</string></dict>"
                     "</dict></dict></plist>"},
    };
    for (const auto &c : cases) {
        Write({{c.file, c.content}});
        TTLPlaylistManager m;
        EXPECT_TRUE(m.LoadFromAnyFile(Path(QString::fromUtf8(c.file)))) << c.file;
        EXPECT_EQ(m.FilePathsAsStrings(), Paths({"inner.mp3", "song.mp3"})) << c.file;
    }
}

// However long a chain of distinct playlists, or however often playlists
// name each other, reading ends: the outer levels are read, no entry left is
// a playlist the viewer would open again, and a playlist named thousands of
// times over gives its songs once.
TEST_F(PlaylistNesting, DeepChainsAndWideRepetitionsStayBounded)
{
    constexpr int kChain = 200;
    for (int i = 0; i < kChain; ++i)
        ASSERT_TRUE(testsupport::WriteFile(Path(QStringLiteral("p%1.m3u").arg(i)),
                                           QStringLiteral("p%1.m3u\ns%2.mp3\n").arg(i + 1).arg(i).toUtf8()));
    TTLPlaylistManager m;
    ASSERT_TRUE(m.LoadFromAnyFile(Path(QStringLiteral("p0.m3u"))));
    const QStringList chain = m.FilePathsAsStrings();
    for (const char *outer : {"s0.mp3", "s1.mp3", "s2.mp3", "s3.mp3"})
        EXPECT_TRUE(chain.contains(Path(QString::fromUtf8(outer)))) << outer;
    EXPECT_LT(chain.size(), kChain);
    for (const QString &entry : chain)
        EXPECT_TRUE(entry.endsWith(QStringLiteral(".mp3"))) << entry.toStdString();

    // 1500 x 1500 names of a playlist with one song.
    constexpr int kWide = 1500;
    QByteArray top, wide;
    for (int i = 0; i < kWide; ++i) {
        top += "wide.m3u\n";
        wide += "leaf.m3u\n";
    }
    ASSERT_TRUE(testsupport::WriteFile(Path(QStringLiteral("top.m3u")), top + "top.mp3\n"));
    ASSERT_TRUE(testsupport::WriteFile(Path(QStringLiteral("wide.m3u")), wide));
    ASSERT_TRUE(testsupport::WriteFile(Path(QStringLiteral("leaf.m3u")), "leaf.mp3\n"));
    ASSERT_TRUE(m.LoadFromAnyFile(Path(QStringLiteral("top.m3u"))));
    EXPECT_EQ(m.FilePathsAsStrings(), Paths({"leaf.mp3", "top.mp3"}));
}
