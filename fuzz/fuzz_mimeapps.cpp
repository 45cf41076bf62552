// mimeapps.list is shared by every desktop program: any bytes must read
// without fault, and setting a default application must change only the
// lines of that type, keep every other line as it was, and read back.
#include "FuzzSupport.h"

#include "platform/xdg/TLXdg.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

const QString kType = QStringLiteral("text/plain");
const QString kApp = QStringLiteral("fuzz-editor.desktop");

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Every XDG folder in the work folder: the fuzzer never touches the
    // user's own associations.
    const QByteArray root = QFile::encodeName(fuzzsupport::WorkFolder());
    for (const char *sub : {"/config", "/data", "/data/applications", "/sysconfig", "/sysdata"})
        QDir().mkpath(QFile::decodeName(root + sub));
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CONFIG_DIRS", root + "/sysconfig");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_DATA_DIRS", root + "/sysdata");
    qputenv("XDG_CURRENT_DESKTOP", "Fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QString list = fuzzsupport::WorkFolder() + QStringLiteral("/config/mimeapps.list");
    const QByteArray before(reinterpret_cast<const char *>(bytes), qsizetype(size));
    if (!fuzzsupport::WriteBytes(list, before.constData(), size))
        std::abort();
    (void)XdgApplicationsForMimeType(kType);
    (void)XdgDefaultApplicationId(kType);

    if (!XdgSetDefaultApplication(kType, kApp))
        std::abort(); // the file is there and readable: it must be written
    const QByteArray after = ReadAll(list);

    // Lines about other types (and every comment) stay byte for byte.
    QSet<QByteArray> kept;
    for (const QByteArray &l : after.split('\n'))
        kept.insert(l);
    for (const QByteArray &l : before.split('\n'))
        if (!l.contains(kType.toLatin1()) && !kept.contains(l))
            std::abort();

    // And it reads back.
    if (XdgReadKeyFileGroup(list, QStringLiteral("Default Applications")).value(kType) != kApp)
        std::abort();
    if (!XdgReadKeyFileGroup(list, QStringLiteral("Added Associations")).value(kType).split(u';').contains(kApp))
        std::abort();
    if (XdgReadKeyFileGroup(list, QStringLiteral("Removed Associations")).value(kType).split(u';').contains(kApp))
        std::abort();
    return 0;
}
