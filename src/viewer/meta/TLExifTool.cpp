#include "viewer/meta/TLExifTool.h"

#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char *const kGroupNames[TETGroupCount] = {"Audio",    "Author", "Camera",   "Device", "Document",
                                                "ExifTool", "Image",  "Location", "Other",  "Preview",
                                                "Printing", "Time",   "Unknown",  "Video"};

// The text form of a JSON value as it goes into a tag line: numbers as the
// tool printed them (integers without a fraction), lists joined by ", ".
QString JsonText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)) && d > -9.0e15 && d < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &e : v.toArray())
            if (!e.isArray() && !e.isObject())
                parts << JsonText(e);
        return parts.join(QStringLiteral(", "));
    }
    default:
        return QString();
    }
}

// The member names of the answer's groups and of their tags, in the order
// the tool wrote them (a parsed JSON object keeps them sorted instead).
struct TKeyOrder
{
    QStringList Groups;
    QList<QStringList> Tags; // per entry of Groups
};

QString DecodeJsonString(const QByteArray &raw)
{
    // Tag names are plain: only a name with escapes needs the parser.
    if (!raw.contains('\\'))
        return QString::fromUtf8(raw.constData() + 1, raw.size() - 2);
    const QJsonDocument d = QJsonDocument::fromJson("[" + raw + "]");
    return d.isArray() ? d.array().at(0).toString() : QString();
}

TKeyOrder ScanKeyOrder(const QByteArray &text)
{
    TKeyOrder order;
    int depth = 0; // 1: the array, 2: the file's object, 3: a group's object
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            const qsizetype start = i;
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            const qsizetype end = i; // at the closing quote
            qsizetype j = end + 1;
            while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
                ++j;
            if (j < n && text[j] == ':' && (depth == 2 || depth == 3)) {
                const QString key = DecodeJsonString(text.mid(start, end - start + 1));
                if (depth == 2) {
                    order.Groups << key;
                    order.Tags.append(QStringList());
                } else if (!order.Tags.isEmpty())
                    order.Tags.last() << key;
            }
        } else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
    }
    return order;
}

// Finds a marker that starts a line (at the buffer's start or after a line
// feed) and is followed by a line end; -1 when absent. EndOut receives the
// index after the line end.
qsizetype FindLineMarker(const QByteArray &buf, const QByteArray &marker, qsizetype from, qsizetype *endOut)
{
    qsizetype at = from;
    while ((at = buf.indexOf(marker, at)) >= 0) {
        const bool lineStart = at == 0 || buf[at - 1] == '\n';
        qsizetype after = at + marker.size();
        if (after < buf.size() && buf[after] == '\r')
            ++after;
        if (lineStart && after < buf.size() && buf[after] == '\n') {
            if (endOut)
                *endOut = after + 1;
            return at;
        }
        ++at;
    }
    return -1;
}

QString TagLine(const QString &name, const TDescValNum &t)
{
    QString line = name + QLatin1Char('=') + t.Description + QLatin1Char('=') + t.Value;
    if (t.HasNumericValue)
        line += QLatin1Char('=') + t.NumericValue;
    return line;
}

} // namespace

QString ExifEscapeLine(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar ch : Text) {
        switch (ch.unicode()) {
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

TExifToolStayOpen::TExifToolStayOpen() = default;

TExifToolStayOpen::~TExifToolStayOpen()
{
    CloseExifTool();
}

QString TExifToolStayOpen::GroupName(TETGroupCategories Group)
{
    return QString::fromLatin1(kGroupNames[Group]);
}

int TExifToolStayOpen::GetGroupListIdx(const QString &Name)
{
    for (int i = 0; i < TETGroupCount; ++i)
        if (Name == QLatin1String(kGroupNames[i]))
            return i;
    return -1;
}

void TExifToolStayOpen::SetExifToolPath(const QString &Value)
{
    if (FExifToolPath.isEmpty())
        FExifToolPath = Value;
}

QString TExifToolStayOpen::DefaultExifToolPath()
{
    QString dir = TrovelanderSetting::TLExePath;
    if (dir.isEmpty() && QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (!dir.isEmpty()) {
        const QString beside = dir + QStringLiteral("Resources/ExifTool/exiftool");
        const QFileInfo fi(beside);
        if (fi.isFile() && fi.isExecutable())
            return beside;
    }
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

void TExifToolStayOpen::SetPipeToWriteTo(intptr_t Value)
{
    if (FManagePipes)
        throw Exception(QStringLiteral("Cannot assign pipes if ManagePipes is true"));
    FPipeToWriteTo = Value;
}

void TExifToolStayOpen::SetPipeToReadFrom(intptr_t Value)
{
    if (FManagePipes)
        throw Exception(QStringLiteral("Cannot assign pipes if ManagePipes is true"));
    FPipeToReadFrom = Value;
}

void TExifToolStayOpen::SetProcessFromOutside(uint64_t Value)
{
    if (FManagePipes)
        throw Exception(QStringLiteral("Cannot assign process if ManagePipes is true"));
    FProcessFromOutside = Value;
}

qint64 TExifToolStayOpen::InternalProcess() const
{
    return FProcess ? FProcess->processId() : 0;
}

bool TExifToolStayOpen::ProcessRuns() const
{
    return FProcess && FProcess->state() == QProcess::Running;
}

bool TExifToolStayOpen::StartupET(bool aManagePipes)
{
    Q_UNUSED(aManagePipes); // the pipes of another process cannot be adopted
    FManagePipes = true;
    if (FETIsStarted && ProcessRuns())
        return true;
    CloseExifTool();
    FLastError.clear();
    if (FExifToolPath.isEmpty()) {
        FLastError = QStringLiteral("ExifTool was not found");
        return false;
    }
    auto proc = std::make_unique<QProcess>();
    proc->setProgram(FExifToolPath);
    proc->setArguments({QStringLiteral("-stay_open"), QStringLiteral("true"), QStringLiteral("-@"), QStringLiteral("-"),
                        QStringLiteral("-common_args"), QStringLiteral("-g2"), QStringLiteral("-c"),
                        QStringLiteral("%2d %2d' %2.8f"), QStringLiteral("-charset"), QStringLiteral("filename=UTF-8"),
                        QStringLiteral("-d"), QStringLiteral("%c"), QStringLiteral("-json"), QStringLiteral("-l"),
                        QStringLiteral("--b")});
    // Its complaints (a missing file, say) would fill an unread pipe.
    proc->setStandardErrorFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    proc->setChildProcessModifier([parent] {
        // The tool ends with us, whichever way we go.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    proc->start(QIODevice::ReadWrite);
    if (!proc->waitForStarted(5000)) {
        FLastError = proc->errorString();
        return false;
    }
    FProcess = std::move(proc);
    FETIsStarted = true;
    FFreshProcess = true;
    FPending.clear();
    ++FStartCount;
    return true;
}

void TExifToolStayOpen::CloseExifTool()
{
    if (!FProcess) {
        FETIsStarted = false;
        return;
    }
    // The process belongs to the thread that started it; that thread stops it.
    if (FProcess->thread() != QThread::currentThread())
        return;
    if (FProcess->state() == QProcess::Running) {
        FProcess->write("-stay_open\nFalse\n-execute\n");
        FProcess->waitForBytesWritten(1000);
        FProcess->closeWriteChannel();
        if (!FProcess->waitForFinished(5000)) {
            FProcess->kill();
            FProcess->waitForFinished(1000);
        }
    }
    FProcess.reset();
    FETIsStarted = false;
    FPending.clear();
}

void TExifToolStayOpen::ClearGroups()
{
    for (TGroup &g : FGroups) {
        g.Present = false;
        g.Tags.clear();
    }
}

bool TExifToolStayOpen::ExchangeRequest(const QString &FileName, QByteArray &Answer)
{
    Answer.clear();
    const uint64_t no = ++FRequestNo;
    const QByteArray num = QByteArray::number(quint64(no));
    const QByteArray ack = "{ack" + num + "}";
    const QByteArray ready = "{ready" + num + "}";
    // One argument per line; the echo comes back before the file is read.
    const QByteArray request =
        "-echo1\n" + ack + "\n" + ToNativePath(FileName) + "\n-lang\n" + FLanguage.toUtf8() + "\n-execute" + num + "\n";
    if (FProcess->write(request) != request.size() || !FProcess->waitForBytesWritten(5000))
        qWarning().noquote() << "ExifTool::Error - WritePipeOut failed with message :\n" + FProcess->errorString();

    QElapsedTimer clock;
    clock.start();
    // A fresh process spends its first moments starting up, which is no
    // sign of a silent tool: it gets the overall time-out for its first byte.
    const qint64 firstByteMs = FFreshProcess ? OverallTimeoutMs : qint64(FirstBytePolls) * 20;
    FFreshProcess = false;

    qsizetype ackEnd = -1;
    for (;;) {
        FPending += FProcess->readAllStandardOutput();
        qsizetype end = 0;
        if (ackEnd < 0 && FindLineMarker(FPending, ack, 0, &end) >= 0) {
            // Whatever came before is what earlier requests left behind.
            FPending.remove(0, end);
            ackEnd = 0;
        }
        if (ackEnd >= 0) {
            const qsizetype at = FindLineMarker(FPending, ready, 0, &end);
            if (at >= 0) {
                Answer = FPending.left(at);
                FPending.remove(0, end);
                return true;
            }
        }
        if (QThread::currentThread()->isInterruptionRequested()) {
            // The program is ending: no answer is waited for any more.
            FLastError = QStringLiteral("ExifTool gave no answer");
            return false;
        }
        if (FProcess->state() != QProcess::Running) {
            FLastError = QStringLiteral("ExifTool ended");
            FETIsStarted = false;
            return false;
        }
        const qint64 limit = ackEnd < 0 ? firstByteMs : OverallTimeoutMs;
        const qint64 left = limit - clock.elapsed();
        if (left <= 0) {
            if (ackEnd < 0) {
                // The answer may still come; its number marks it as stale.
                FLastError = QStringLiteral("ExifTool gave no answer");
            } else {
                // Stuck on this file (a pipe or a device, say): only a new
                // process will answer the next request.
                FLastError = QStringLiteral("ExifTool did not finish");
                FProcess->kill();
                FProcess->waitForFinished(1000);
                FProcess.reset();
                FETIsStarted = false;
                FPending.clear();
            }
            return false;
        }
        FProcess->waitForReadyRead(int(qMin<qint64>(left, ackEnd < 0 ? 20 : 100)));
    }
}

bool TExifToolStayOpen::GetExifInfo(const QString &FileName)
{
    ClearGroups();
    FLastError.clear();
    FCurrentFilename = FileName;
    // The tool reads one argument per line: a line break would split the
    // name into arguments of its own (options that write files among them).
    if (FileName.contains(QLatin1Char('\n')) || FileName.contains(QLatin1Char('\r'))) {
        FLastError = TLText("TLExifErrFileNameLineBreak");
        return false;
    }
    if (FileName.isEmpty()) {
        FLastError = TLText("TLArcErrERead");
        return false;
    }
    if (!FETIsStarted || !ProcessRuns()) {
        if (!StartupET(FManagePipes))
            return false;
    }
    // An absolute path never starts with "-", so it is never read as an option.
    const QString path = QFileInfo(FileName).absoluteFilePath();
    QByteArray answer;
    if (!ExchangeRequest(path, answer))
        return false;
    ParseJSON(answer);
    return answer.count('\n') + (answer.endsWith('\n') ? 0 : 1) > 1;
}

void TExifToolStayOpen::ParseJSON(const QByteArray &Answer)
{
    ClearGroups();
    if (Answer.count('\n') + (Answer.endsWith('\n') ? 0 : 1) < 2)
        return;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1 ||
        !doc.array().at(0).isObject())
        return;
    const QJsonObject file = doc.array().at(0).toObject();
    const TKeyOrder order = ScanKeyOrder(Answer);
    for (qsizetype gi = 0; gi < order.Groups.size(); ++gi) {
        const int idx = GetGroupListIdx(order.Groups[gi]);
        if (idx < 0)
            continue;
        TGroup &group = FGroups[idx];
        group.Present = true;
        const QJsonObject tags = file.value(order.Groups[gi]).toObject();
        for (const QString &name : order.Tags[gi]) {
            const QJsonValue v = tags.value(name);
            if (!v.isObject())
                continue;
            const QJsonObject o = v.toObject();
            TDescValNum t;
            t.InternalName = ExifEscapeLine(name);
            t.Description = ExifEscapeLine(JsonText(o.value(QLatin1String("desc"))));
            t.Value = ExifEscapeLine(JsonText(o.value(QLatin1String("val"))));
            t.HasNumericValue = o.contains(QLatin1String("num"));
            if (t.HasNumericValue)
                t.NumericValue = ExifEscapeLine(JsonText(o.value(QLatin1String("num"))));
            t.Exists = true;
            group.Tags.push_back(std::move(t));
        }
    }
}

QStringList TExifToolStayOpen::Tags(TETGroupCategories Group) const
{
    const TGroup &g = FGroups[Group];
    if (!g.Present)
        return {};
    QStringList lines{GroupName(Group)};
    for (const TDescValNum &t : g.Tags)
        lines << TagLine(t.InternalName, t);
    return lines;
}

QStringList TExifToolStayOpen::TagsAll() const
{
    QStringList all;
    for (int i = 0; i < TETGroupCount; ++i)
        all << Tags(TETGroupCategories(i));
    return all;
}

QStringList TExifToolStayOpen::TagsSelectedGroups() const
{
    QStringList all;
    for (TETGroupCategories g : FSelectedGroups)
        all << Tags(g);
    return all;
}

TDescValNum TExifToolStayOpen::GetExifInfoRecord(TETGroupCategories Group, const QString &Tag) const
{
    if (Group < 0 || Group >= TETGroupCount)
        return {};
    for (const TDescValNum &t : FGroups[Group].Tags)
        if (t.InternalName.compare(Tag, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

TDescValNum TExifToolStayOpen::GetExifInfoRecord(const QString &GroupName, const QString &Tag) const
{
    const int idx = GetGroupListIdx(GroupName);
    return idx < 0 ? TDescValNum{} : GetExifInfoRecord(TETGroupCategories(idx), Tag);
}

bool TExifToolStayOpen::LoadMultimediaInfoET(const QString &FileName, QStringList &Lst, TExifPairs *Pairs)
{
    Lst.clear();
    if (Pairs)
        Pairs->clear();
    const auto add = [&](const QString &name, const QString &value) {
        Lst << name + QLatin1Char('=') + value;
        if (Pairs)
            Pairs->append({name, value});
    };
    if (!GetExifInfo(FileName)) {
        // A refused name says why; anything else is a read error.
        const QString why = FileName.contains(QLatin1Char('\n')) || FileName.contains(QLatin1Char('\r'))
                                ? TLText("TLExifErrFileNameLineBreak")
                                : TLText("TLArcErrERead");
        add(TLText("TLUnexpectedError"), why);
        return false;
    }
    for (TETGroupCategories g : FSelectedGroups) {
        if (!FGroups[g].Present)
            continue;
        const QString caption = g == CatOther ? QStringLiteral("General") : GroupName(g);
        add(caption, QStringLiteral("-"));
        // The path keeps its own separators here.
        for (const TDescValNum &t : FGroups[g].Tags)
            add(QStringLiteral("   ") + t.Description, t.Value);
    }
    return true;
}

TExifToolStayOpen &ExifToolWrapper()
{
    static TExifToolStayOpen *wrapper = [] {
        auto *w = new TExifToolStayOpen;
        w->SetExifToolPath(TExifToolStayOpen::DefaultExifToolPath());
        w->SetSelectedGroups(
            {CatOther, CatAuthor, CatImage, CatAudio, CatVideo, CatLocation, CatDocument, CatCamera, CatTime});
        w->SetLanguage(QStringLiteral("en"));
        // The metadata reader's thread alone starts and stops the tool; the
        // reader stops it while the application still exists. Should the
        // process end another way, the tool ends with it (PR_SET_PDEATHSIG).
        return w;
    }();
    return *wrapper;
}
