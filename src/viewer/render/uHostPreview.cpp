#include "viewer/render/uHostPreview.h"

#include "imaging/ImageExtractShell.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/xdg/TLXdg.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kDefaultTimeoutMs = 5000;
constexpr int kDecodeLimitMB = 128;
constexpr qint64 kMaxOutputBytes = qint64(32) * 1024 * 1024;
std::atomic<int> gTimeoutMs{kDefaultTimeoutMs};

struct TThumbnailerEntry
{
    QString File, TryExec, Exec;
    QStringList MimeTypes;
};

// The entries of the XDG data folders; a file name in an earlier folder
// hides the same name in later ones.
QList<TThumbnailerEntry> ThumbnailerEntries(const QMimeDatabase &db)
{
    QStringList folders{XdgDataHome()};
    folders << XdgDataDirs();
    QList<TThumbnailerEntry> out;
    QStringList seen;
    for (const QString &base : folders) {
        const QDir dir(base + QStringLiteral("/thumbnailers"));
        const QStringList names = dir.entryList({QStringLiteral("*.thumbnailer")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            if (seen.contains(name))
                continue;
            seen << name;
            const QString file = dir.filePath(name);
            const QHash<QString, QString> g = XdgReadKeyFileGroup(file, QStringLiteral("Thumbnailer Entry"));
            TThumbnailerEntry t;
            t.File = file;
            t.TryExec = g.value(QStringLiteral("TryExec"));
            t.Exec = g.value(QStringLiteral("Exec"));
            if (t.Exec.isEmpty())
                continue;
            for (const QString &m : g.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts)) {
                const QMimeType mt = db.mimeTypeForName(m.trimmed());
                t.MimeTypes << (mt.isValid() ? mt.name() : m.trimmed());
            }
            out << t;
        }
    }
    return out;
}

QString ProgramPath(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (program.startsWith(u'/'))
        return ::access(ToNativePath(program).constData(), X_OK) == 0 ? program : QString();
    return XdgExecProgramPath(program);
}

// The file's type and the types it derives from, most specific first.
QStringList TypesOf(const QString &path, const QMimeDatabase &db)
{
    std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!f)
        return {};
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const QMimeType mt = db.mimeTypeForFileNameAndData(name, f.get());
    if (!mt.isValid() || mt.isDefault())
        return {};
    return QStringList{mt.name()} + mt.allAncestors();
}

bool FindThumbnailer(const QString &path, TThumbnailerEntry &found)
{
    if (!NativeFileExists(path))
        return false;
    QMimeDatabase db;
    const QStringList types = TypesOf(path, db);
    if (types.isEmpty())
        return false;
    const QList<TThumbnailerEntry> entries = ThumbnailerEntries(db);
    for (const QString &type : types)
        for (const TThumbnailerEntry &t : entries) {
            if (!t.MimeTypes.contains(type))
                continue;
            if (!t.TryExec.isEmpty() && ProgramPath(t.TryExec).isEmpty())
                continue;
            found = t;
            return true;
        }
    return false;
}

// Exec with its field codes filled; empty when one cannot be.
QStringList ExpandExec(const QString &exec, const QString &path, const QString &output, int size)
{
    QStringList out;
    for (const QString &arg : XdgSplitExec(exec)) {
        QString a;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != u'%' || i + 1 >= arg.size()) {
                a += arg[i];
                continue;
            }
            switch (arg[++i].unicode()) {
            case 'i':
                // A name that is no UTF-8 would change on its way.
                if (HasEscapedBytes(path))
                    return {};
                a += path;
                break;
            case 'u':
                a += QString::fromLatin1(ThumbnailUriForPath(path));
                break;
            case 'o':
                a += output;
                break;
            case 's':
                a += QString::number(size);
                break;
            case '%':
                a += u'%';
                break;
            default:
                break;
            }
        }
        out << a;
    }
    return out;
}

// Runs the thumbnailer into output; a thumbnailer is a parser of untrusted
// files, so it gets its own process group, dies with us, and is killed with
// all it started when it overruns.
bool RunThumbnailer(const QString &program, const QStringList &args)
{
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    proc.start();
    if (!proc.waitForStarted())
        return false;
    const qint64 pid = proc.processId();
    if (!proc.waitForFinished(gTimeoutMs.load())) {
        // The leader is not reaped yet, so its group id still names it.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        proc.kill();
        proc.waitForFinished(-1);
        return false;
    }
    return proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

QImage ReadOutput(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxOutputBytes)
        return {};
    QImageReader reader(&f);
    reader.setAllocationLimit(kDecodeLimitMB);
    return reader.read();
}

} // namespace

QString GetPreviewHandlerCLSID(const QString &)
{
    return {};
}

QString GetThumbnailPreviewCLSID(const QString &AFilePath)
{
    TThumbnailerEntry t;
    return FindThumbnailer(AFilePath, t) ? t.File : QString();
}

bool IsFileSupported(const QString &FilePath, TPreviewType &aPreviewType)
{
    if (!GetPreviewHandlerCLSID(FilePath).isEmpty()) {
        aPreviewType = ptPreviewHandler;
        return true;
    }
    if (!GetThumbnailPreviewCLSID(FilePath).isEmpty()) {
        aPreviewType = ptThumbnail;
        return true;
    }
    // Never the answer of the file checked before.
    aPreviewType = ptNone;
    return false;
}

void SetPreviewThumbnailerTimeout(int ms)
{
    gTimeoutMs = ms > 0 ? ms : kDefaultTimeoutMs;
}

// ---------------------------------------------------------------------------

THostThumbnail::THostThumbnail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HostThumbnail"));
}

void THostThumbnail::SetFilePath(const QString &Value)
{
    FFilePath = Value;
    FLoaded = false;
    AThumb = QImage();
    TThumbnailerEntry t;
    if (FindThumbnailer(Value, t)) {
        QSize box = size();
        if (parentWidget() && box.width() < parentWidget()->width())
            box = parentWidget()->size();
        const int side = qBound(128, qMax(box.width(), box.height()), 1024);
        QTemporaryDir work;
        if (work.isValid()) {
            const QString output = work.filePath(QStringLiteral("thumb.png"));
            const QStringList argv = ExpandExec(t.Exec, Value, output, side);
            const QString program = argv.isEmpty() ? QString() : ProgramPath(argv.front());
            if (!program.isEmpty() && RunThumbnailer(program, argv.mid(1)))
                AThumb = ReadOutput(output);
        }
    }
    FLoaded = !AThumb.isNull();
    update();
}

void THostThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (AThumb.isNull()) {
        // The thumbnailer gave nothing: say so rather than show a blank.
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, TLText("TLViewNoPreview"));
        return;
    }
    QSize shown = AThumb.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, AThumb);
}

THostPreviewHandler::THostPreviewHandler(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HostPreviewHandler"));
}

void THostPreviewHandler::SetFilePath(const QString &Value)
{
    FFilePath = Value;
    FLoaded = false;
    FPreviewGUIDStr = GetPreviewHandlerCLSID(Value);
    update();
}

void THostPreviewHandler::paintEvent(QPaintEvent *)
{
    if (!FPreviewGUIDStr.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, TLText("TLViewNoPreview"));
}
