// Media files made at test time by ffmpeg and sox in a temporary folder:
// short tones, a small film with two audio and two subtitle tracks, a file
// that only libvlc decodes here, and broken files.
#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace mediafixtures {

inline bool Ffmpeg(const QStringList &args)
{
    QStringList all{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    all << args;
    return testsupport::Run(QStringLiteral("ffmpeg"), all).ExitCode == 0;
}

// A stereo sine tone; the extension picks the format (.mp3, .flac, .ogg,
// .wav, .m4a ...). Empty on failure.
inline QString MakeTone(const QString &dir, const QString &name, double seconds = 2.0, int frequency = 440)
{
    const QString out = QDir(dir).filePath(name);
    QStringList args{QStringLiteral("-f"),  QStringLiteral("lavfi"),
                     QStringLiteral("-i"),  QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds),
                     QStringLiteral("-ac"), QStringLiteral("2")};
    if (name.endsWith(QLatin1String(".ogg")))
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    if (name.endsWith(QLatin1String(".m4a")))
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << out;
    return Ffmpeg(args) ? out : QString();
}

// A test-pattern film (VP8 in Matroska) with two Vorbis audio tracks
// (English; German, titled "Kommentar") and two SubRip subtitle tracks. Empty on failure.
inline QString MakeFilm(const QString &dir, double seconds = 2.0, const QString &name = QStringLiteral("film.mkv"))
{
    const QDir d(dir);
    for (const char *srt : {"a.srt", "b.srt"}) {
        QFile f(d.filePath(QString::fromLatin1(srt)));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(
            QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n%1\n\n")
                .arg(QLatin1String(srt) == QLatin1String("a.srt") ? QStringLiteral("Hello") : QStringLiteral("Hallo"))
                .toUtf8());
    }
    const QString secs = QString::number(seconds);
    const QString out = d.filePath(name);
    // No argument holds a space; the two subtitle files follow as inputs 3
    // and 4.
    QStringList args = QStringLiteral("-f lavfi -i testsrc=duration=%1:size=160x120:rate=25"
                                      " -f lavfi -i sine=frequency=440:duration=%1"
                                      " -f lavfi -i sine=frequency=660:duration=%1")
                           .arg(secs)
                           .split(QLatin1Char(' '));
    args << QStringLiteral("-i") << d.filePath(QStringLiteral("a.srt")) << QStringLiteral("-i")
         << d.filePath(QStringLiteral("b.srt"));
    args << QStringLiteral("-map 0 -map 1 -map 2 -map 3 -map 4 -c:v libvpx -b:v 200k -c:a libvorbis -c:s srt"
                           " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger"
                           " -metadata:s:a:1 title=Kommentar"
                           " -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger")
                .split(QLatin1Char(' '));
    args << out;
    return Ffmpeg(args) ? out : QString();
}

// A moving test pattern without sound (Theora in Ogg, quick to make).
// Empty on failure.
inline QString MakeMovingPattern(const QString &dir, double seconds,
                                 const QString &name = QStringLiteral("pattern.ogv"))
{
    const QString out = QDir(dir).filePath(name);
    return Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=duration=%1:size=160x120:rate=25").arg(seconds), QStringLiteral("-c:v"),
                   QStringLiteral("libtheora"), out})
               ? out
               : QString();
}

// Sound in a codec that the GStreamer plugins of the base system do not
// decode (AAC) but libvlc does.
inline QString MakeOnlyVlcPlays(const QString &dir, double seconds = 1.0)
{
    return MakeTone(dir, QStringLiteral("only-vlc.m4a"), seconds);
}

// Bytes that look like no media at all, under a media file's name.
inline QString MakeBroken(const QString &dir, const QString &name = QStringLiteral("broken.mp3"))
{
    const QString out = QDir(dir).filePath(name);
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) % 251));
    return testsupport::WriteFile(out, junk) ? out : QString();
}

// A tone made by sox (the extension picks the format). Empty on failure.
inline QString MakeSoxTone(const QString &dir, const QString &name, double seconds = 1.0)
{
    const QString out = QDir(dir).filePath(name);
    const QStringList args{QStringLiteral("-n"),    QStringLiteral("-c"),     QStringLiteral("2"),
                           QStringLiteral("-r"),    QStringLiteral("44100"),  out,
                           QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                           QStringLiteral("440")};
    return testsupport::Run(QStringLiteral("sox"), args).ExitCode == 0 ? out : QString();
}

// A PNG picture under a sound file's name.
inline QString MakePictureNamedAsSound(const QString &dir, const QString &name = QStringLiteral("picture.mp3"))
{
    const QString png = QDir(dir).filePath(QStringLiteral("picture-source.png"));
    const QString out = QDir(dir).filePath(name);
    if (!Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc=size=64x64:duration=1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                 png}))
        return {};
    return QFile::copy(png, out) ? out : QString();
}

// A real film's header (everything before its first cluster of data)
// followed by random bytes: the container opens, its data is noise.
inline QString MakeFilmHeaderWithNoise(const QString &dir, const QString &name = QStringLiteral("noise.mkv"))
{
    const QString film = MakeFilm(dir, 1.0, QStringLiteral("noise-source.mkv"));
    QFile f(film);
    if (film.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const qsizetype cluster = bytes.indexOf(QByteArray::fromHex("1F43B675"));
    if (cluster <= 0)
        return {};
    QByteArray noise(200000, Qt::Uninitialized);
    QRandomGenerator random(4711);
    for (char &c : noise)
        c = char(random.bounded(256));
    const QString out = QDir(dir).filePath(name);
    return testsupport::WriteFile(out, bytes.left(cluster) + noise) ? out : QString();
}

} // namespace mediafixtures
