#include "app/TLApplication.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <cstdio>
#include <exception>

namespace {

constexpr int kMaxLogLines = 1000;
constexpr int kRuleLength = 81;

void Report(const TTLExceptionSink &sink, const TTLExceptionInfo &info)
{
    if (sink) {
        // A failing sink must not turn one caught exception into an escaping one.
        try {
            sink(info);
        } catch (...) {
        }
        return;
    }
    // No log window yet (start-up, other roles): say it where a developer looks.
    std::fprintf(stderr, "%s: %s (%s)\n", qPrintable(TLText("TLUnexpectedError")), qPrintable(info.Message),
                 qPrintable(info.SenderClass));
}

} // namespace

void TLReportCurrentException(const char *senderClass, const TTLExceptionSink &sink)
{
    TTLExceptionInfo info;
    info.SenderClass = QString::fromLatin1(senderClass ? senderClass : "");
    try {
        throw;
    } catch (const Exception &e) {
        info.Message = e.Message();
    } catch (const std::exception &e) {
        info.Message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Not an exception object: there is no message to show.
    }
    Report(sink, info);
}

QStringList TLExceptionLogEntry(const QDateTime &when, const TTLExceptionInfo &info)
{
    return {FormatDateTimeText(when) + QStringLiteral(" - ") + TLText("TLUnexpectedError"), info.Message,
            info.SenderClass, QString(kRuleLength, u'-')};
}

void TLAppendExceptionLog(QPlainTextEdit *memo, const QStringList &entry)
{
    if (!memo)
        return;
    // An empty document still has one (empty) block; it holds no line.
    const int lines = memo->document()->isEmpty() ? 0 : memo->document()->blockCount();
    if (lines > kMaxLogLines)
        memo->clear();
    for (const QString &line : entry)
        memo->appendPlainText(line);
}

void TLLogExceptionToMemo(QPlainTextEdit *memo, const TTLExceptionInfo &info)
{
    TLAppendExceptionLog(memo, TLExceptionLogEntry(QDateTime::currentDateTime(), info));
}

TTLApplication::TTLApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { FTerminated = true; });
}

TTLApplication::~TTLApplication()
{
    FTerminated = true;
}

TTLApplication *TTLApplication::Instance()
{
    return qobject_cast<TTLApplication *>(QCoreApplication::instance());
}

bool TTLApplication::Terminated() const
{
    return FTerminated || QCoreApplication::closingDown();
}

bool TTLApplication::notify(QObject *receiver, QEvent *event)
{
    return TLNotifyGuarded(
        receiver, [&] { return QApplication::notify(receiver, event); }, [this] { return Terminated(); },
        FExceptionSink);
}
