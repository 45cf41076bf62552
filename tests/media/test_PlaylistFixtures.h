// Media made at test time for the playlist and tag tests: short tones and
// tagged files by ffmpeg and metaflac, and the outside tools' answers.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace playlistfixtures {

struct TToolRun
{
    bool Ran = false; // started and ended by itself, with exit code 0
    QByteArray Out;
    QByteArray Err;
};

// Runs a tool with an argument list (no shell); a generous deadline, since
// the suite runs on a loaded machine.
inline TToolRun RunTool(const QString &program, const QStringList &args, int deadlineMs = 60000)
{
    TToolRun run;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(deadlineMs)) {
        run.Err = p.errorString().toUtf8();
        return run;
    }
    if (!p.waitForFinished(deadlineMs)) {
        p.kill();
        p.waitForFinished();
    }
    run.Out = p.readAllStandardOutput();
    run.Err = p.readAllStandardError();
    run.Ran = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return run;
}

inline bool HaveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// A sine tone of the given length made by ffmpeg; extra arguments go
// before the output name (codec, metadata). True when ffmpeg made it.
inline bool MakeTone(const QString &path, double seconds, int frequency = 440, const QStringList &extra = {})
{
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"),    QStringLiteral("-y"),
                     QStringLiteral("-f"),       QStringLiteral("lavfi"),
                     QStringLiteral("-i"),       QStringLiteral("sine=f=%1:d=%2").arg(frequency).arg(seconds)};
    args << extra << path;
    return RunTool(QStringLiteral("ffmpeg"), args).Ran;
}

// Gives a WAV an "id3 " chunk with the ID3v2 tag that ffmpeg writes for the
// given "-metadata" arguments (this ffmpeg's WAV writer keeps tags in the
// RIFF INFO list only; its MP3 writer makes the tag, which moves over as it
// is). True when done.
inline bool AddId3Chunk(const QString &wav, const QStringList &metadata)
{
    const QString mp3 = wav + QStringLiteral(".id3.mp3");
    if (!MakeTone(mp3, 0.1, 440, metadata + QStringList{QStringLiteral("-id3v2_version"), QStringLiteral("3")}))
        return false;
    QFile source(mp3);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = source.read(10);
    if (head.size() != 10 || !head.startsWith("ID3"))
        return false;
    // The tag's size after its header, seven bits a byte.
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (uchar(head[i]) & 0x7F);
    const QByteArray tag = head + source.read(size);
    if (tag.size() != size + 10)
        return false;
    auto le32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xFF);
        return b;
    };
    QFile out(wav);
    if (!out.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = out.readAll();
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return false;
    bytes += "id3 " + le32(quint32(tag.size())) + tag;
    if (tag.size() % 2)
        bytes += '\0';
    bytes.replace(4, 4, le32(quint32(bytes.size() - 8)));
    return out.seek(0) && out.write(bytes) == bytes.size();
}

} // namespace playlistfixtures
