// Embedding needs a real X server: these tests start a private Xvfb and run
// a scenario of the test executable on it, with the xcb platform.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>

namespace viewertest {

struct TXvfbChildResult
{
    // Non-empty when the test cannot run here (no Xvfb, no xwininfo, no server).
    QString SkipReason;
    bool Ended = false;
    int ExitCode = -1;
    QByteArray Output;
};

// Starts Xvfb on a free display, runs the child scenario of this executable
// on it with the extra environment, waits up to timeoutMs, stops the server.
TXvfbChildResult RunChildScenarioUnderXvfb(const char *scenario, const QProcessEnvironment &extra, int timeoutMs);

// The X id as xwininfo prints it.
QString XId(uint64_t id);
// Whether an X window lists another among its children.
bool XChildOf(const QString &parent, const QString &child);

} // namespace viewertest
