// The application object of every process role, and the log of unexpected
// exceptions.
//
// An exception that escapes an event handler must not cross Qt's event loop
// (Qt's own frames are not written for it) and must never stop the user with a
// message box. TTLApplication catches it where Qt hands the event over
// (notify) and passes it to a sink, which the main window points at its
// "Events Log" memo. While the application is terminating, such exceptions are
// dropped.
#pragma once

#include <QApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QPlainTextEdit;

// One caught exception as the log shows it.
struct TTLExceptionInfo
{
    QString Message;     // the exception's message; empty for one that is no exception object
    QString SenderClass; // the class name of the object the event was for
};

using TTLExceptionSink = std::function<void(const TTLExceptionInfo &)>;

// Hands the exception being handled (call it inside a catch block only) to
// sink, or to standard error when there is none yet. senderClass names the
// class of the object the event was for.
void TLReportCurrentException(const char *senderClass, const TTLExceptionSink &sink);

// Runs deliver() and catches whatever it throws: unless terminating() then
// answers true, the exception is reported as above. The result is deliver()'s,
// or false after an exception. This is the body of TTLApplication::notify,
// kept apart so tests can drive it without replacing the process's
// application object.
template <typename TDeliver, typename TTerminating>
bool TLNotifyGuarded(QObject *receiver, TDeliver &&deliver, TTerminating &&terminating, const TTLExceptionSink &sink)
{
    // Taken before the delivery: a handler may delete its own object and then throw.
    const char *senderClass = receiver ? receiver->metaObject()->className() : "";
    try {
        return deliver();
    } catch (...) {
        if (!terminating())
            TLReportCurrentException(senderClass, sink);
        return false;
    }
}

// The four lines of one log entry: the date and time, " - " and
// TLUnexpectedError; the message; the sender's class name; 81 "-".
QStringList TLExceptionLogEntry(const QDateTime &when, const TTLExceptionInfo &info);

// Appends an entry to a log memo. A memo of more than 1000 lines is cleared
// first, so the log never grows without end.
void TLAppendExceptionLog(QPlainTextEdit *memo, const QStringList &entry);
// The same with the entry made for now.
void TLLogExceptionToMemo(QPlainTextEdit *memo, const TTLExceptionInfo &info);

class TTLApplication : public QApplication
{
    Q_OBJECT
public:
    TTLApplication(int &argc, char **argv);
    ~TTLApplication() override;

    // The process's application object when it is a TTLApplication.
    static TTLApplication *Instance();

    bool notify(QObject *receiver, QEvent *event) override;

    // Whoever sets a sink that refers to a window clears it (an empty sink)
    // before that window goes.
    void SetExceptionSink(TTLExceptionSink sink) { FExceptionSink = std::move(sink); }
    const TTLExceptionSink &ExceptionSink() const { return FExceptionSink; }

    // True once the event loop is ending (quit asked for, or the application
    // is being torn down).
    bool Terminated() const;

private:
    TTLExceptionSink FExceptionSink;
    bool FTerminated = false;
};

using TTLProcessRole = std::function<int(const QStringList &tokens)>;

// The start of a role once the application object exists: the settings
// locations, the program's services, the language, a check that the main
// ini is a regular file when it exists, then role(tokens) with the process's
// argument tokens.
// Its result is the exit code. A start that cannot go on (an exception
// escaping it, a settings file that is no regular file) says why on standard
// error and in an error box and ends with exit code 1, never as a clean end.
int TLRunRole(const TTLProcessRole &role);

// The frame of every executable's main(): the application object (named
// "Trovelander"), the font configuration read meanwhile on a thread of its
// own, and TLRunRole.
int TLRunApplication(int &argc, char **argv, const TTLProcessRole &role);
