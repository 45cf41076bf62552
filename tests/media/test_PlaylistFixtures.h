// Media made at test time for the playlist and tag tests: short tones and
// tagged files by ffmpeg and metaflac, and the outside tools' answers.
#pragma once

#include <QByteArray>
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

} // namespace playlistfixtures
