// The playlist's tags: read once per item, asked again while they cannot be
// read, and written into "#EXTINF" lines and XSPF tracks.
#include "media/MMTagATLWrapper.h"
#include "media/TLPlayListsMngr.h"

#include "TestSupport.h"
#include "platform/nativefs/TLNativeFS.h"
#include "test_PlaylistFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace playlistfixtures;

namespace {

QStringList Tagged(const char *title, const char *artist)
{
    QStringList args;
    if (title)
        args << QStringLiteral("-metadata") << QStringLiteral("title=") + QString::fromUtf8(title);
    if (artist)
        args << QStringLiteral("-metadata") << QStringLiteral("artist=") + QString::fromUtf8(artist);
    args << QStringLiteral("-metadata") << QStringLiteral("album=Al & bum");
    return args;
}

QString ReadText(const QString &path)
{
    const std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    return f ? QString::fromUtf8(f->readAll()) : QString();
}

} // namespace

// A file that is not there yet gets no tag object and is asked again; once
// read, the object stays and is not read again.
TEST(PlaylistTags, LoadTagsRetriesUntilReadable)
{
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "needs ffmpeg";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString song = tmp.filePath(QStringLiteral("later.mp3"));
    TTLPlaylistManager m;
    m.AddPlaylistItemPath(song);
    const PTLPlaylistItem item = m.PlayListItem(0);

    EXPECT_TRUE(m.LoadTags(0));
    EXPECT_FALSE(item->IsTagsLoaded);
    EXPECT_EQ(item->AudioFile, nullptr);

    ASSERT_TRUE(MakeTone(song, 1, 440, Tagged("Later", "Someone")));
    EXPECT_TRUE(m.LoadTags(0));
    EXPECT_TRUE(item->IsTagsLoaded);
    ASSERT_NE(item->AudioFile, nullptr);
    EXPECT_EQ(item->AudioFile->Title(), QStringLiteral("Later"));
    const TTLAudioFiles *first = item->AudioFile.get();

    // Read once: the file going away changes nothing.
    ASSERT_TRUE(QFile::remove(song));
    EXPECT_TRUE(m.LoadTags(0));
    EXPECT_EQ(item->AudioFile.get(), first);
    EXPECT_FALSE(m.LoadTags(1));
}

// "#EXTINF:<seconds>,<artist - title>" for items whose tags are read; the
// file name when both are blank; the separator even without an artist; no
// line for items without tags. XSPF tracks carry the same tags.
TEST(PlaylistTags, ExtendedM3UAndXSPFCarryTags)
{
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "needs ffmpeg";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    const QString both = d + QStringLiteral("/both.mp3");
    const QString titleOnly = d + QStringLiteral("/title only.mp3");
    const QString none = d + QStringLiteral("/untitled.flac");
    ASSERT_TRUE(MakeTone(both, 2, 440, Tagged("Söng", "Ärtist")));
    ASSERT_TRUE(MakeTone(titleOnly, 2, 440, Tagged("Lonely", nullptr)));
    ASSERT_TRUE(MakeTone(none, 3, 440, {QStringLiteral("-metadata"), QStringLiteral("title=  ")}));
    const QString missing = d + QStringLiteral("/missing.mp3");
    TTLPlaylistManager m;
    m.AssignList({both, titleOnly, none, missing});

    const QString m3u = d + QStringLiteral("/list.m3u8");
    ASSERT_TRUE(m.SaveToM3U(m3u, true, false, true, false));
    EXPECT_EQ(ReadText(m3u), QStringLiteral("#EXTM3U\r\n"
                                            "#EXTINF:2,Ärtist - Söng\r\n") +
                                 both + QStringLiteral("\r\n#EXTINF:2, - Lonely\r\n") + titleOnly +
                                 QStringLiteral("\r\n#EXTINF:3,untitled.flac\r\n") + none + QStringLiteral("\r\n") +
                                 missing + QStringLiteral("\r\n"));

    const QString xspf = d + QStringLiteral("/list.xspf");
    ASSERT_TRUE(m.SaveToXSPF(xspf, false));
    const QString xml = ReadText(xspf);
    const QString tracks = xml.mid(xml.indexOf(QStringLiteral("<trackList>")));
    EXPECT_TRUE(tracks.contains(QStringLiteral("<title>Söng</title>\n      <creator>Ärtist</creator>\n      "
                                               "<album>Al &amp; bum</album>\n      <duration>2000</duration>")))
        << xml.toStdString();
    EXPECT_TRUE(tracks.contains(QStringLiteral("<title>Lonely</title>\n      <album>Al &amp; bum</album>")))
        << xml.toStdString();
    // A blank title is still a title there (the "#EXTINF" line took the
    // file name); no creator or album.
    EXPECT_TRUE(tracks.contains(QStringLiteral("<title>  </title>\n      <duration>3000</duration>")))
        << xml.toStdString();
    EXPECT_TRUE(tracks.contains(QStringLiteral("<title>missing.mp3</title>\n    </track>"))) << xml.toStdString();
    EXPECT_EQ(tracks.count(QStringLiteral("<creator>")), 1);
}
