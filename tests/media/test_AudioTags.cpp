// Tags, audio values and covers read from files ffmpeg and metaflac make at
// test time, each compared with what ffprobe reads from the same file.
#include "media/MMTagATLWrapper.h"

#include "TestSupport.h"
#include "imaging/ImageExtractShell.h"
#include "platform/core/TLExceptions.h"
#include "test_PlaylistFixtures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <apetag.h>
#include <wavpackfile.h>

#include <cmath>

using namespace playlistfixtures;

namespace {

// What ffprobe says of a file.
struct TProbe
{
    // Turns true only at the end of Probe, once ffprobe has run. Check it before reading the other
    // fields, which otherwise hold their defaults.
    bool Ok = false;
    QMap<QString, QString> Tags; // lower-case keys, format and stream tags
    double Duration = 0;
    int SampleRate = 0;
    int Channels = 0;
    qint64 Size = 0;
    qint64 BitRate = 0;
    QSize Picture; // the attached picture's size, empty without one
};

// Runs ffprobe once with JSON output and copies out what the tests compare: first the container's
// "format" object, then each stream. Audio streams give the rate, channels and more tags, and a
// stream marked as an attached picture gives the cover's size.
TProbe Probe(const QString &path)
{
    TProbe p;
    const TToolRun run =
        RunTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                 QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!run.Ran)
        return p;
    // Output that does not parse gives an empty object, and each lookup below then yields an empty
    // text or zero instead of failing.
    const QJsonObject root = QJsonDocument::fromJson(run.Out).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    // Lower-casing lets "TITLE" from one container and "title" from another land on the same key.
    // insert() replaces an earlier value, so where both have a key, the tag added last stays.
    const auto addTags = [&p](const QJsonObject &tags) {
        for (auto it = tags.begin(); it != tags.end(); ++it)
            p.Tags.insert(it.key().toLower(), it.value().toString());
    };
    addTags(format.value(QStringLiteral("tags")).toObject());
    p.Duration = format.value(QStringLiteral("duration")).toString().toDouble();
    p.Size = format.value(QStringLiteral("size")).toString().toLongLong();
    p.BitRate = format.value(QStringLiteral("bit_rate")).toString().toLongLong();
    for (const QJsonValue &v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() == u"audio") {
            p.SampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
            p.Channels = s.value(QStringLiteral("channels")).toInt();
            // Ogg and Opus files carry their tags on the audio stream and not on the container, so
            // the format tags alone would leave their titles empty.
            addTags(s.value(QStringLiteral("tags")).toObject());
        } else if (s.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt() ==
                   1) {
            // Reached only for a stream whose attached_pic flag is 1. An ordinary video stream
            // leaves Picture as it was.
            p.Picture = QSize(s.value(QStringLiteral("width")).toInt(), s.value(QStringLiteral("height")).toInt());
        }
    }
    p.Ok = true;
    return p;
}

// Appends v as four bytes, highest first, whatever the machine's byte order. For example 64
// becomes 00 00 00 40.
void PutBE32(QByteArray &b, quint32 v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// A Vorbis comment's picture: the FLAC picture block, base64.
QByteArray BlockPicture(const QByteArray &png, const QSize &size)
{
    // The fields have no names or separators, so a reader finds each one by its position and by
    // the lengths before the texts. Changing the order or a length shifts all that follows.
    QByteArray b;
    PutBE32(b, 3); // front cover
    // The byte length of "image/png" below; it must change together with that text.
    PutBE32(b, 9);
    b.append("image/png");
    // Length of the description: zero, so no description bytes follow and the width comes next.
    PutBE32(b, 0);
    PutBE32(b, size.width());
    PutBE32(b, size.height());
    // Colour depth in bits per pixel, then the number of palette colours, which is 0 for a picture
    // without a palette.
    PutBE32(b, 24);
    PutBE32(b, 0);
    PutBE32(b, png.size());
    b.append(png);
    // A comment value is text, and it is also passed on ffmpeg's command line, so the raw bytes
    // with their NULs could not be used.
    return b.toBase64();
}

// Width and height differ on purpose of the comparison: a reader that swaps them gives 48x64 and
// fails.
const QSize kCoverSize(64, 48);
// Compared exactly, not within a tolerance, so each cover has to reach its file without lossy
// re-encoding.
const QColor kCoverColour(200, 30, 40);
// The snowman lies outside Latin-1, so the title survives only if writer and reader both handle
// Unicode.
const QString kTitle = QStringLiteral("Tïtle ☃");

// The media files are made once for the whole suite and shared through static members, while the
// thumbnail cache is set up anew for each test. A test should leave the shared files unchanged and
// put files of its own under other names in Dir.
class AudioTags : public ::testing::Test
{
protected:
    // Without the tools this returns before Dir is made, and SetUp takes the null Dir as its sign
    // to skip. The fixtures are built in one chain of && whose result goes into Made, so the first
    // failing step stops the rest.
    static void SetUpTestSuite()
    {
        if (!HaveTool("ffmpeg") || !HaveTool("ffprobe") || !HaveTool("metaflac"))
            return;
        Dir = new QTemporaryDir;
        const QString d = Dir->path();
        QImage cover(kCoverSize, QImage::Format_RGB32);
        cover.fill(kCoverColour);
        Cover = d + QStringLiteral("/cover.png");
        cover.save(Cover);
        QFile png(Cover);
        png.open(QIODevice::ReadOnly);
        // The very bytes of the saved PNG are read back, so that the covers embedded by hand, in
        // the Vorbis comments and the APE tag, match the file that ffmpeg and metaflac import.
        const QByteArray coverBytes = png.readAll();
        const QStringList tags{
            QStringLiteral("-metadata"),     QStringLiteral("title=") + kTitle, QStringLiteral("-metadata"),
            QStringLiteral("artist=Ärtist"), QStringLiteral("-metadata"),       QStringLiteral("album=B"),
            QStringLiteral("-metadata"),     QStringLiteral("genre=Rock"),      QStringLiteral("-metadata"),
            QStringLiteral("date=2021"),     QStringLiteral("-metadata"),       QStringLiteral("track=3/12")};
        const QStringList blockPicture{QStringLiteral("-metadata"),
                                       QStringLiteral("METADATA_BLOCK_PICTURE=") +
                                           QString::fromLatin1(BlockPicture(coverBytes, kCoverSize))};
        // Goes directly after the first "-i" and its file: the cover becomes input 1, and the two
        // maps take the streams of both inputs. Copying the codecs keeps the PNG, and so its exact
        // colour.
        const QStringList attach{QStringLiteral("-i"),   Cover,
                                 QStringLiteral("-map"), QStringLiteral("0"),
                                 QStringLiteral("-map"), QStringLiteral("1"),
                                 QStringLiteral("-c"),   QStringLiteral("copy")};
        // The M4A is stereo: for mono AAC ffmpeg writes 2 into the sample
        // entry's channel field, which is what a tag reader sees.
        Made = MakeTone(d + QStringLiteral("/plain.mp3"), 2, 440, tags) &&
               RunTool(QStringLiteral("ffmpeg"),
                       QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                   QStringLiteral("error"), QStringLiteral("-i"), d + QStringLiteral("/plain.mp3")} +
                           attach +
                           QStringList{QStringLiteral("-id3v2_version"), QStringLiteral("3"),
                                       d + QStringLiteral("/cover.mp3")})
                   .Ran &&
               MakeTone(d + QStringLiteral("/plain.flac"), 2, 440, tags) &&
               QFile::copy(d + QStringLiteral("/plain.flac"), d + QStringLiteral("/cover.flac")) &&
               RunTool(QStringLiteral("metaflac"),
                       {QStringLiteral("--import-picture-from=") + Cover, d + QStringLiteral("/cover.flac")})
                   .Ran &&
               MakeTone(d + QStringLiteral("/plain.m4a"), 2, 440,
                        QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"),
                                    QStringLiteral("2")} +
                            tags) &&
               RunTool(QStringLiteral("ffmpeg"),
                       QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                   QStringLiteral("error"), QStringLiteral("-i"), d + QStringLiteral("/plain.m4a")} +
                           attach +
                           QStringList{QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                                       d + QStringLiteral("/cover.m4a")})
                   .Ran &&
               MakeTone(d + QStringLiteral("/cover.ogg"), 2, 440,
                        QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")} + tags + blockPicture) &&
               MakeTone(d + QStringLiteral("/cover.opus"), 2, 440,
                        QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus")} + tags + blockPicture) &&
               MakeTone(d + QStringLiteral("/plain.wv"), 2, 440,
                        QStringList{QStringLiteral("-c:a"), QStringLiteral("wavpack")} + tags) &&
               MakeTone(d + QStringLiteral("/plain.wma"), 2, 440,
                        QStringList{QStringLiteral("-c:a"), QStringLiteral("wmav2")} + tags) &&
               AddApeCover(d + QStringLiteral("/plain.wv"), d + QStringLiteral("/cover.wv"), coverBytes);
        // WAV: the tags in the RIFF INFO list, in an ID3 chunk, or some in
        // each; AIFF: in its ID3 chunk.
        const QStringList infoTags{QStringLiteral("-metadata"), QStringLiteral("title=Info title"),
                                   QStringLiteral("-metadata"), QStringLiteral("artist=Info artist"),
                                   QStringLiteral("-metadata"), QStringLiteral("album=Info album"),
                                   QStringLiteral("-metadata"), QStringLiteral("date=1999")};
        // Title, artist and date clash with infoTags on purpose, and album is left out, so
        // both.wav shows which chunk wins and which one fills the gap.
        const QStringList id3Tags{QStringLiteral("-metadata"), QStringLiteral("title=ID3 title"),
                                  QStringLiteral("-metadata"), QStringLiteral("artist=ID3 artist"),
                                  QStringLiteral("-metadata"), QStringLiteral("date=2021")};
        // Keeps ffmpeg from adding its own encoder tag, which would put an INFO list into a file
        // whose tags are to come from its ID3 chunk.
        const QStringList noInfo{QStringLiteral("-fflags"), QStringLiteral("+bitexact")};
        // Starts from the earlier result, so one failure above skips all of these. Each
        // AddId3Chunk follows the MakeTone that creates its file.
        Made =
            Made && MakeTone(Path("info.wav"), 2, 440, tags) && MakeTone(Path("id3.wav"), 2, 440, noInfo) &&
            AddId3Chunk(Path("id3.wav"), tags) && MakeTone(Path("both.wav"), 2, 440, infoTags) &&
            AddId3Chunk(Path("both.wav"), id3Tags) &&
            MakeTone(Path("id3.aiff"), 2, 440, tags + QStringList{QStringLiteral("-write_id3v2"), QStringLiteral("1")});
    }
    // ffmpeg writes no cover into APE tags: TagLib's writer adds one
    // ("Cover Art (Front)" = file name, NUL, picture), which ffprobe reads
    // as the file's attached picture.
    static bool AddApeCover(const QString &from, const QString &to, const QByteArray &png)
    {
        // Works on a copy, so that plain.wv keeps no cover. QFile::copy does not overwrite: an
        // existing target makes this return false.
        if (!QFile::copy(from, to))
            return false;
        TagLib::WavPack::File file(QFile::encodeName(to).constData());
        if (!file.isValid())
            return false;
        // The explicit length 10 takes the nine characters of "cover.png" and the NUL that ends
        // the literal. That NUL is what separates the name from the picture.
        const QByteArray item = QByteArray("cover.png", 10) + png;
        // The argument true creates the APE tag if the file has none. The vector gets its length
        // explicitly because PNG data contains zero bytes.
        file.APETag(true)->setData("Cover Art (Front)", TagLib::ByteVector(item.constData(), uint(item.size())));
        return file.save();
    }
    static void TearDownTestSuite()
    {
        // Destroying the QTemporaryDir also removes the files. Deleting a null Dir, when the tools
        // were lacking, does nothing.
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override
    {
        // Has to come first: the lines below use Dir. A skip or a fatal failure here keeps the
        // test body from running.
        if (!Dir)
            GTEST_SKIP() << "needs ffmpeg, ffprobe and metaflac";
        ASSERT_TRUE(Made) << "the fixtures could not be made";
        // Thumbnails asked for go into a cache of the test's own.
        Home = std::make_unique<testsupport::TScopedXdgHome>(Dir->path() + QStringLiteral("/xdg"));
    }
    void TearDown() override { Home.reset(); }
    // Needs Dir to be set, so it can be used in the suite's setup only after Dir is created.
    static QString Path(const char *name) { return Dir->path() + u'/' + QString::fromUtf8(name); }

    std::unique_ptr<testsupport::TScopedXdgHome> Home;
    static inline QTemporaryDir *Dir = nullptr;
    static inline QString Cover;
    static inline bool Made = false;
};

} // namespace

// Every format's texts, audio values and cover agree with ffprobe.
TEST_F(AudioTags, MatchFfprobe)
{
    // ffmpeg writes the year as a free "date" item into APE and ASF tags,
    // not as their year field: there the year is not compared.
    const struct
    {
        const char *file;
        // True asks for exactly one picture equal to the one made. False makes no claim that there
        // is none, since a thumbnail may stand in for it.
        bool cover;
        bool year;
    } cases[] = {
        {"plain.mp3", false, true}, {"cover.mp3", true, true}, {"plain.flac", false, true}, {"cover.flac", true, true},
        {"plain.m4a", false, true}, {"cover.m4a", true, true}, {"cover.ogg", true, true},   {"cover.opus", true, true},
        {"plain.wv", false, false}, {"cover.wv", true, false}, {"plain.wma", false, false}, {"info.wav", false, true},
        {"id3.wav", false, true},   {"id3.aiff", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = Path(c.file);
        const TProbe probe = Probe(path);
        ASSERT_TRUE(probe.Ok);
        const TTLAudioFiles tags(path);
        EXPECT_EQ(tags.FilePath(), path);
        EXPECT_EQ(tags.Title(), probe.Tags.value(QStringLiteral("title")));
        // Checked against the written title as well, because a tag missing from both readers would
        // compare equal as two empty texts.
        EXPECT_EQ(tags.Title(), kTitle);
        EXPECT_EQ(tags.Artist(), probe.Tags.value(QStringLiteral("artist")));
        EXPECT_EQ(tags.Album(), probe.Tags.value(QStringLiteral("album")));
        EXPECT_EQ(tags.Genre(), probe.Tags.value(QStringLiteral("genre")));
        if (c.year) {
            EXPECT_EQ(tags.Year(), QStringLiteral("2021"));
        }
        // Both forms pass: the number with its total, or the number alone.
        EXPECT_TRUE(tags.Track() == QStringLiteral("3/12") || tags.Track() == QStringLiteral("3"))
            << tags.Track().toStdString();
        // Allows a second either way, so a reader giving 2 where ffprobe gives 2.6 still passes.
        EXPECT_LE(std::abs(tags.DurationSec() - probe.Duration), 1.0) << probe.Duration;
        EXPECT_EQ(tags.SampleRate(), probe.SampleRate);
        EXPECT_EQ(tags.Channels(), probe.Channels);
        EXPECT_EQ(tags.FileSize(), probe.Size);
        EXPECT_GT(tags.Bitrate(), 0);
        if (c.cover) {
            // A default QSize is -1 by -1 and not valid, so this makes sure ffprobe found the
            // picture before its size is compared.
            ASSERT_TRUE(probe.Picture.isValid());
            ASSERT_EQ(tags.PictureCount(), 1);
            const QImage *picture = tags.GetPicture(0);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->size(), probe.Picture);
            EXPECT_EQ(picture->pixelColor(10, 10), kCoverColour);
        }
        // The count is itself the first index past the end, so this holds for files with and
        // without pictures.
        EXPECT_EQ(tags.GetPicture(tags.PictureCount()), nullptr);
        EXPECT_EQ(tags.GetPicture(-1), nullptr);
    }
}

// A WAV with tags in both places: a field of the ID3 chunk wins over the
// same field of the RIFF INFO list, which still gives the fields the ID3
// chunk lacks.
TEST_F(AudioTags, WavPrefersItsId3ChunkFieldByField)
{
    const TTLAudioFiles tags(Path("both.wav"));
    EXPECT_EQ(tags.Title(), QStringLiteral("ID3 title"));
    EXPECT_EQ(tags.Artist(), QStringLiteral("ID3 artist"));
    EXPECT_EQ(tags.Year(), QStringLiteral("2021"));
    // Only the INFO list of this file has an album, so this value shows the fallback; the three
    // above show the ID3 chunk winning.
    EXPECT_EQ(tags.Album(), QStringLiteral("Info album"));
}

// Reading anew forgets the old cover; a type no reader knows keeps what was
// read and has no picture; a known type that cannot be read throws.
TEST_F(AudioTags, SetFilePathAndUnknownTypes)
{
    TTLAudioFiles tags(Path("cover.flac"));
    ASSERT_EQ(tags.PictureCount(), 1);
    tags.SetFilePath(Path("plain.flac"));
    EXPECT_EQ(tags.FilePath(), Path("plain.flac"));
    EXPECT_EQ(tags.Title(), kTitle);
    // This file does not exist yet, and still nothing is thrown, unlike for the missing .mp3
    // below: an unknown type is turned away without the file being needed.
    tags.SetFilePath(Dir->path() + QStringLiteral("/notes.txt"));
    EXPECT_EQ(tags.FilePath(), Path("plain.flac"));
    EXPECT_EQ(tags.Title(), kTitle);
    EXPECT_EQ(tags.PictureCount(), 0);
    EXPECT_EQ(tags.GetPicture(0), nullptr);

    QFile text(Dir->path() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio\n");
    text.close();
    // A fresh object has no earlier values to keep, so every field must be empty or zero. Even the
    // size stays 0, though the file holds 10 bytes.
    const TTLAudioFiles unknown(text.fileName());
    EXPECT_TRUE(unknown.FilePath().isEmpty());
    EXPECT_TRUE(unknown.Title().isEmpty());
    EXPECT_TRUE(unknown.Artist().isEmpty());
    EXPECT_TRUE(unknown.Album().isEmpty());
    EXPECT_TRUE(unknown.Year().isEmpty());
    EXPECT_TRUE(unknown.Genre().isEmpty());
    EXPECT_TRUE(unknown.Track().isEmpty());
    EXPECT_EQ(unknown.DurationSec(), 0);
    EXPECT_EQ(unknown.SampleRate(), 0);
    EXPECT_EQ(unknown.Channels(), 0);
    EXPECT_EQ(unknown.Bitrate(), 0);
    EXPECT_EQ(unknown.FileSize(), 0);
    EXPECT_EQ(unknown.PictureCount(), 0);
    EXPECT_EQ(unknown.GetPicture(0), nullptr);

    EXPECT_THROW({ const TTLAudioFiles t(Dir->path() + QStringLiteral("/missing.mp3")); }, Exception);
    // Has a known extension but content of another kind, so the failure comes from parsing and not
    // from a missing file.
    QFile fake(Dir->path() + QStringLiteral("/text.flac"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("this is no FLAC stream at all\n");
    fake.close();
    EXPECT_THROW({ const TTLAudioFiles t(fake.fileName()); }, Exception);
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. The reader has to refuse it without waiting, or the test would hang.
    const QString fifo = Dir->path() + QStringLiteral("/pipe.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW({ const TTLAudioFiles t(fifo); }, Exception);
}

// A file of a known type without a cover of its own shows the desktop's
// thumbnail of it, when an installed thumbnailer can make one.
TEST_F(AudioTags, ThumbnailStandsInForAMissingCover)
{
    const QString video = Path("clip.mp4");
    // Makes a one-second clip with a test pattern and a tone. Its picture is an ordinary video
    // stream, not an attached cover, so any picture found must be a thumbnail.
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                         QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc=size=160x120:rate=10:duration=1"), QStringLiteral("-f"),
                         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"),
                         QStringLiteral("-shortest"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video})
                    .Ran);
    // Thumbnailers belong to the machine the test runs on, so the lack of one is a skip and not a
    // failure.
    if (InstalledThumbnailerFor(video).isEmpty())
        GTEST_SKIP() << "no installed thumbnailer for MP4 video";
    const TTLAudioFiles tags(video);
    ASSERT_EQ(tags.PictureCount(), 1);
    const QImage *thumb = tags.GetPicture(0);
    ASSERT_NE(thumb, nullptr);
    EXPECT_FALSE(thumb->isNull());
    // The limit is on the longer side, so it holds for wide and tall thumbnails alike.
    EXPECT_LE(std::max(thumb->width(), thumb->height()), 600);
    EXPECT_EQ(tags.GetPicture(1), nullptr);
}
