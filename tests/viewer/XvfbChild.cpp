/*
 * Runs the test executable a second time, as a child process on a private X server, so that a
 * scenario gets real X windows whatever platform the parent test runs on. A missing tool or a
 * server that does not come up becomes a skip reason, while a child that does not start or finish
 * shows in the output and flags of the result. The two helpers at the end check window parentage
 * through the text xwininfo prints.
 */
#include "XvfbChild.h"

#include "../support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

namespace viewertest {

TXvfbChildResult RunChildScenarioUnderXvfb(const char *scenario, const QProcessEnvironment &extra, int timeoutMs)
{
    TXvfbChildResult result;
    if (testsupport::BuiltWithThreadSanitizer()) {
        result.SkipReason = QStringLiteral("X11 libraries are not built for the thread sanitizer");
        return result;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) {
        result.SkipReason = QStringLiteral("needs Xvfb and xwininfo");
        return result;
    }
    // The server picks a free display and writes its number to our pipe.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000)) {
        result.SkipReason = QStringLiteral("Xvfb did not start");
        return result;
    }
    // Covers each return below. The child is declared later and so is destroyed earlier, which
    // ends the client before its server is stopped.
    const auto stopServer = qScopeGuard([&] {
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000))
            xvfb.kill();
    });
    QByteArray display;
    testsupport::WaitFor(
        [&] {
            // The number may arrive in pieces, so it is collected until its newline; a server that
            // exits ends the wait early.
            display += xvfb.readAllStandardOutput();
            return display.contains('\n') || xvfb.state() == QProcess::NotRunning;
        },
        30000);
    if (!display.contains('\n')) {
        result.SkipReason = QStringLiteral("the X server did not start");
        return result;
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    // Set after the extra environment, so a caller cannot override these three variables by
    // accident.
    env.insert(QStringLiteral("TROVE_TEST_CHILD"), QString::fromLatin1(scenario));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(5000)) {
        result.Output = "the test child did not start";
        return result;
    }
    result.Ended = child.waitForFinished(timeoutMs);
    if (!result.Ended)
        child.kill();
    result.ExitCode = child.exitCode();
    result.Output = child.readAll();
    return result;
}

QString XId(uint64_t id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

bool XChildOf(const QString &parent, const QString &child)
{
    const QByteArray tree =
        testsupport::Run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), parent}, 5000)
            .StdOut;
    // The blank after the id keeps 0x1a from matching a longer id such as 0x1a5.
    return tree.contains(child.toLatin1() + ' ');
}

} // namespace viewertest
