// The playlist writers: the bytes they write, the names they write to, round
// trips through the readers, the temporary-then-rename road, and VLC's own
// reader playing what they wrote.
#include "media/TLPlayListsMngr.h"

#include "TestSupport.h"
#include "fileops/TLSafeFileWriter.h"
#include "platform/core/TLExceptions.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "test_PlaylistFixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace playlistfixtures;

namespace {

QByteArray ReadBytes(const QString &path)
{
    const std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    return f ? f->readAll() : QByteArray();
}

// Two songs whose files do not exist (no tags can be read for them) and an
// address of a kind no tag reader knows (empty tags, duration 0).
void FillUntagged(TTLPlaylistManager &m)
{
    m.AssignList(
        {QStringLiteral("/music/a b.mp3"), QStringLiteral("http://radio.example/x"), QStringLiteral("Été.mp3")});
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(PlaylistWriters, M3UBytesTable)
{
    const struct
    {
        bool utf8, bom, extended;
        QByteArray expected;
    } cases[] = {
        {true, true, true,
         QByteArray(
             "\xEF\xBB\xBF#EXTM3U\r\n/music/a "
             "b.mp3\r\n#EXTINF:0,http://radio.example/x\r\nhttp://radio.example/x\r\n\xC3\x89t\xC3\xA9.mp3\r\n")},
        {true, false, true,
         QByteArray(
             "#EXTM3U\r\n/music/a "
             "b.mp3\r\n#EXTINF:0,http://radio.example/x\r\nhttp://radio.example/x\r\n\xC3\x89t\xC3\xA9.mp3\r\n")},
        {true, false, false, QByteArray("/music/a b.mp3\r\nhttp://radio.example/x\r\n\xC3\x89t\xC3\xA9.mp3\r\n")},
        // The system code page has no mark.
        {false, true, true,
         QByteArray(
             "#EXTM3U\r\n/music/a "
             "b.mp3\r\n#EXTINF:0,http://radio.example/x\r\nhttp://radio.example/x\r\n\xC3\x89t\xC3\xA9.mp3\r\n")},
    };
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TTLPlaylistManager m;
    FillUntagged(m);
    for (const auto &c : cases) {
        const QString path = tmp.filePath(QStringLiteral("out.m3u8"));
        EXPECT_TRUE(m.SaveToM3U(path, c.utf8, c.bom, c.extended, false));
        EXPECT_EQ(ReadBytes(path), c.expected) << c.utf8 << c.bom << c.extended;
        // Items whose tags cannot be read are asked again next time.
        EXPECT_FALSE(m.PlayListItem(0)->IsTagsLoaded);
    }
}

TEST(PlaylistWriters, ForceExtensionTable)
{
    const struct
    {
        const char *name;
        int kind; // 0 M3U8, 1 M3U, 2 XSPF
        bool force;
        const char *written;
    } cases[] = {
        {"noext", 0, true, "noext.m3u8"},
        {"a.txt", 1, true, "a.txt.m3u"},
        {"b.M3U8", 0, true, "b.M3U8"},
        {"c.m3u", 0, true, "c.m3u.m3u8"},
        {"d.m3u8", 1, true, "d.m3u8.m3u"},
        {"e.m3u", 1, true, "e.m3u"},
        {"f", 0, false, "f"},
        {"g", 2, true, "g.xspf"},
        {"h.XSPF", 2, true, "h.XSPF"},
        {"i.xml", 2, true, "i.xml.xspf"},
        {"j.xml", 2, false, "j.xml"},
    };
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TTLPlaylistManager m;
    FillUntagged(m);
    for (const auto &c : cases) {
        const QString path = tmp.filePath(QString::fromUtf8(c.name));
        if (c.kind == 2)
            EXPECT_TRUE(m.SaveToXSPF(path, c.force));
        else
            EXPECT_TRUE(m.SaveToM3U(path, c.kind == 0, false, true, c.force));
        const QString written = tmp.filePath(QString::fromUtf8(c.written));
        EXPECT_TRUE(NativeFileExists(written)) << c.name;
        EXPECT_EQ(m.PlaylistPath(), written) << c.name;
        if (written != path) {
            EXPECT_FALSE(NativePathExists(path)) << c.name;
        }
    }
    // The saved-without-extension M3U8 has no mark and starts with the header.
    EXPECT_TRUE(ReadBytes(tmp.filePath(QStringLiteral("noext.m3u8"))).startsWith("#EXTM3U\r\n"));
}

TEST(PlaylistWriters, SimpleListEncodingsTable)
{
    static const char16_t kUtf16[] = u"a b.mp3\r\nhttp://radio.example/x\r\n\u00C9t\u00E9.mp3\r\n";
    const QByteArray utf16le = QByteArray("\xFF\xFE", 2) +
                               QByteArray(reinterpret_cast<const char *>(kUtf16), sizeof(kUtf16) - sizeof(char16_t));
    const struct
    {
        TEncoding encoding;
        QByteArray expected;
    } cases[] = {
        {TEncoding::ANSI(), QByteArray("a b.mp3\r\nhttp://radio.example/x\r\n\xC3\x89t\xC3\xA9.mp3\r\n")},
        {TEncoding::UTF8(), QByteArray("a b.mp3\r\nhttp://radio.example/x\r\n\xC3\x89t\xC3\xA9.mp3\r\n")},
        {TEncoding::Unicode(), utf16le},
        {TEncoding::BigEndianUnicode(), QByteArray()},
    };
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TTLPlaylistManager m;
    FillUntagged(m);
    const QString before = m.PlaylistPath();
    for (const auto &c : cases) {
        const QString path = tmp.filePath(QStringLiteral("names.txt"));
        EXPECT_TRUE(m.SaveToFile(path, c.encoding));
        const QByteArray bytes = ReadBytes(path);
        if (c.encoding == TEncoding::BigEndianUnicode()) {
            ASSERT_TRUE(bytes.startsWith("\xFE\xFF"));
            // Big-endian: the little-endian form with every pair swapped.
            QByteArray swapped = cases[2].expected;
            for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
                std::swap(swapped[i], swapped[i + 1]);
            EXPECT_EQ(bytes, swapped);
        } else {
            EXPECT_EQ(bytes, c.expected) << int(c.encoding.Kind());
        }
    }
    EXPECT_EQ(m.PlaylistPath(), before);
}

// What was written reads back to the same paths: names with blanks, "&",
// "#", "%", letters beyond ASCII and bytes that are not UTF-8 at all.
TEST(PlaylistWriters, RoundTrips)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    const QStringList paths{d + QStringLiteral("/a b & c.mp3"), d + QStringLiteral("/x#1 100%.ogg"),
                            d + QStringLiteral("/Müsik/Ünïcode ☃ 日本.flac"),
                            FromNativePath(ToNativePath(d) + "/\xE9t\xE9.mp3"),
                            QStringLiteral("http://radio.example/live?a=1&b=2")};
    TTLPlaylistManager writer;
    writer.AssignList(paths);

    const struct
    {
        const char *name;
        int form; // 0 M3U8 + BOM, 1 M3U8, 2 XSPF
    } forms[] = {{"bom.m3u8", 0}, {"plain.m3u8", 1}, {"list.xspf", 2}};
    for (const auto &f : forms) {
        const QString path = d + u'/' + QString::fromUtf8(f.name);
        if (f.form == 2)
            ASSERT_TRUE(writer.SaveToXSPF(path, true));
        else
            ASSERT_TRUE(writer.SaveToM3U(path, true, f.form == 0, true, true));
        TTLPlaylistManager reader;
        EXPECT_EQ(reader.DetectPlaylistType(path), f.form == 2 ? ptXSPF : ptM3U) << f.name;
        ASSERT_TRUE(reader.LoadFromAnyFile(path)) << f.name;
        EXPECT_EQ(reader.FilePathsAsStrings(), paths) << f.name;
    }
    // The XSPF holds the shape players expect.
    const QString xspf = QString::fromUtf8(ReadBytes(d + QStringLiteral("/list.xspf")));
    EXPECT_TRUE(xspf.startsWith(QStringLiteral("<?xml"))) << xspf.toStdString();
    EXPECT_TRUE(xspf.contains(QStringLiteral("<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">")))
        << xspf.toStdString();
    EXPECT_TRUE(xspf.contains(QStringLiteral("<title>list</title>")));
    EXPECT_TRUE(xspf.contains(QStringLiteral("<location>file://") +
                              QString::fromLatin1(QUrl::toPercentEncoding(d, "/")) +
                              QStringLiteral("/a%20b%20%26%20c.mp3</location>")))
        << xspf.toStdString();
    EXPECT_TRUE(xspf.contains(QStringLiteral("<title>a b &amp; c.mp3</title>")));
    EXPECT_TRUE(xspf.contains(QStringLiteral("<location>http://radio.example/live?a=1&amp;b=2</location>")));
}

// A save goes into a temporary beside the target and replaces the old file
// in one rename: nothing of ours is left behind, and a save that cannot
// happen leaves no file under the name.
TEST(PlaylistWriters, TemporaryThenRename)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString target = tmp.filePath(QStringLiteral("list.m3u8"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    TTLPlaylistManager m;
    FillUntagged(m);
    ASSERT_TRUE(m.SaveToM3U(target, true, false, false, false));
    EXPECT_EQ(ReadBytes(target), QByteArray("/music/a b.mp3\r\nhttp://radio.example/x\r\n\xC3\x89t\xC3\xA9.mp3\r\n"));
    ASSERT_TRUE(m.SaveToXSPF(tmp.filePath(QStringLiteral("list.xspf")), false));
    ASSERT_TRUE(m.SaveToFile(tmp.filePath(QStringLiteral("names.txt")), TEncoding::UTF8()));
    EXPECT_EQ(FilesIn(tmp.path()),
              (QStringList{QStringLiteral("list.m3u8"), QStringLiteral("list.xspf"), QStringLiteral("names.txt")}));

    const QString missing = tmp.filePath(QStringLiteral("no/such/folder/list.m3u"));
    EXPECT_THROW(m.SaveToM3U(missing, false, false, true, false), EWriteError);
    EXPECT_THROW(m.SaveToXSPF(tmp.filePath(QStringLiteral("no/x.xspf")), false), EWriteError);
    EXPECT_FALSE(m.SaveToFile(tmp.filePath(QStringLiteral("no/x.txt")), TEncoding::UTF8()));
    EXPECT_EQ(m.PlaylistPath(), tmp.filePath(QStringLiteral("list.xspf")));
    // A folder in the way: the folder stays, no temporary is left.
    const QString folder = tmp.filePath(QStringLiteral("taken.m3u"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_THROW(m.SaveToM3U(folder, false, false, true, false), EWriteError);
    EXPECT_TRUE(NativeDirectoryExists(folder));
    for (const QString &name : FilesIn(tmp.path()))
        EXPECT_FALSE(TSafeFileWriter::IsTemporaryName(name.toUtf8().constData(), name.toUtf8().size()))
            << name.toStdString();
}

namespace {

// The local files VLC's player opened and played to their end, in order,
// for a playlist file. VLC refuses to run as root: then it runs as nobody.
QStringList FilesVlcPlayed(const QString &playlist, QString *log)
{
    QStringList args{QStringLiteral("--play-and-exit"),
                     QStringLiteral("--aout=adummy"),
                     QStringLiteral("--vout=dummy"),
                     QStringLiteral("--intf=dummy"),
                     QStringLiteral("--no-media-library"),
                     QStringLiteral("-vv"),
                     playlist};
    QString program = QStringLiteral("cvlc");
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            return {};
        args = QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                           QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                           QStringLiteral("--clear-groups"),
                           QStringLiteral("env"),
                           QStringLiteral("HOME=/tmp"),
                           program} +
               args;
        program = QStringLiteral("setpriv");
    }
    const TToolRun run = RunTool(program, args);
    *log = QString::fromUtf8(run.Err + run.Out);
    QStringList played;
    static const QRegularExpression opened(QStringLiteral("main input debug: `([^']+)' successfully opened"));
    auto it = opened.globalMatch(*log);
    while (it.hasNext()) {
        const QString local = QUrl::fromEncoded(it.next().captured(1).toUtf8()).toLocalFile();
        if (local != playlist)
            played << local;
    }
    if (log->count(QStringLiteral("main input debug: EOF reached")) < played.size() + 1)
        played << QStringLiteral("(not every input reached its end)");
    return played;
}

} // namespace

// The files written are playlists another player reads: VLC's own reader
// plays every entry of each form, in order.
TEST(PlaylistWriters, VlcPlaysWhatWasWritten)
{
    if (!HaveTool("cvlc") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "needs cvlc and ffmpeg";
    if (::geteuid() == 0 && !HaveTool("setpriv"))
        GTEST_SKIP() << "needs setpriv to run VLC as another user";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    // Other users (VLC runs as nobody under root) read the fixtures.
    QFile::setPermissions(d, QFile::permissions(d) | QFileDevice::ReadOther | QFileDevice::ExeOther |
                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    const QStringList tones{d + QStringLiteral("/one & two.wav"), d + QStringLiteral("/Été ☃.wav")};
    ASSERT_TRUE(MakeTone(tones[0], 0.2, 440));
    ASSERT_TRUE(MakeTone(tones[1], 0.2, 660));
    TTLPlaylistManager m;
    m.AssignList(tones);

    const struct
    {
        const char *name;
        int form; // 0 M3U8 + BOM, 1 M3U8, 2 M3U, 3 XSPF
    } forms[] = {{"bom.m3u8", 0}, {"plain.m3u8", 1}, {"system.m3u", 2}, {"list.xspf", 3}};
    for (const auto &f : forms) {
        const QString path = d + u'/' + QString::fromUtf8(f.name);
        if (f.form == 3)
            ASSERT_TRUE(m.SaveToXSPF(path, false));
        else
            ASSERT_TRUE(m.SaveToM3U(path, f.form != 2, f.form == 0, true, false));
        for (const QString &file : FilesIn(d))
            QFile::setPermissions(d + u'/' + file, QFile::permissions(d + u'/' + file) | QFileDevice::ReadOther);
        QString log;
        EXPECT_EQ(FilesVlcPlayed(path, &log), tones) << f.name << "\n" << log.right(3000).toStdString();
    }
}
