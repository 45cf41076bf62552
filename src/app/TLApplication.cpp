#include "app/TLApplication.h"

#include "app/TLProcessRoles.h"
#include "app/TLProgramServices.h"
#include "app/UHandleNonCMDParams.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uUiThreadPost.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppIcon.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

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

// The message of the exception being handled (call it inside a catch block only).
QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Not an exception object: there is no message to show.
    }
    return {};
}

// Throws EFOpenError, naming the file, when the main ini exists but is no
// regular file (a pipe, a device, a folder, or a link to one): reading it
// could block or fail, and saving would put a file in its place.
void CheckSettingsFile(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(ToNativePath(path).constData(), &st) != 0)
        return; // missing: the defaults, written on the first save
    if (!S_ISREG(st.st_mode))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
}

} // namespace

void TLReportCurrentException(const char *senderClass, const TTLExceptionSink &sink)
{
    TTLExceptionInfo info;
    info.SenderClass = QString::fromLatin1(senderClass ? senderClass : "");
    info.Message = CurrentExceptionMessage();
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
    PrepareUiThreadPost();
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

int TLRunRole(const TTLProcessRole &role)
{
    try {
        TrovelanderSetting::InitGlobalVariables();
        InitGlobalVariables();
        InstallProgramServices();
        TLSetLanguage(int(TLStartupLanguageID(TrovelanderSetting::TLIniFolderPath, TrovelanderSetting::TLIniFilePath)),
                      TrovelanderSetting::TLExePath + QStringLiteral("Lang"));
        CheckSettingsFile(TrovelanderSetting::TLIniFilePath);
        return role(TLArgumentTokens(QCoreApplication::arguments()));
    } catch (...) {
        const QString message = CurrentExceptionMessage();
        const QString text = message.isEmpty() ? TLText("TLUnexpectedError") : message;
        std::fprintf(stderr, "Trovelander: %s\n", qPrintable(text));
        try {
            ShowMessage(text, true);
        } catch (...) {
            // Said on standard error already.
        }
        return 1;
    }
}

int TLRunApplication(int &argc, char **argv, const TTLProcessRole &role)
{
    // Fontconfig reads its configuration and font caches, a tenth of the
    // start, on a thread while the application object connects to the
    // display; the first text measured finds them read. Fontconfig's own
    // initialisation is thread-safe (a second caller waits or finds it done).
    std::thread fontConfig;
    try {
        fontConfig = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
        // No thread: Qt reads it on first use.
    }
    int result = 0;
    {
        // Exceptions escaping an event handler are logged, never shown in a box.
        TTLApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Trovelander"));
        QApplication::setApplicationVersion(QStringLiteral(TROVE_VERSION));
        // Every window of every role shows the program's icon in its title bar.
        TLInstallAppIcon();
        result = TLRunRole(role);
        // Before the application object takes the font database down.
        if (fontConfig.joinable())
            fontConfig.join();
    }
    return result;
}
