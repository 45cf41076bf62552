#include "foundation/libShellNew.h"

#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/xdg/TLXdgUserDirs.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QVector<TFileNew> FileNewDescription;
bool bShellNewLoaded = false;

namespace {

TShellNewIconProvider &IconProvider()
{
    static TShellNewIconProvider provider;
    return provider;
}

QIcon IconOfKind(int tag)
{
    const int index = ShellNewIconIndex(tag);
    return IconProvider() && index >= 0 ? IconProvider()(index) : QIcon();
}

// Candidate names give up after this many; a folder holding that many
// "New File (n)" is more likely a loop than a user.
constexpr int kMaxCandidates = 100000;

QStringList TemplateFolders()
{
    QStringList out;
    const QString user = XdgUserDir(QStringLiteral("TEMPLATES"));
    // An unset TEMPLATES falls back to $HOME, which is no templates folder.
    if (!user.isEmpty() && user != QString::fromLocal8Bit(qgetenv("HOME")))
        out << user;
    QString dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &d : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        const QString t = d + QStringLiteral("/templates");
        if (!out.contains(t))
            out << t;
    }
    return out;
}

QString ExtensionOf(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    return dot > 0 ? fileName.mid(dot) : QString();
}

QString Candidate(const QString &folder, const QString &base, int n, const QString &ext)
{
    QString dir = folder;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + base + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) + ext;
}

// Tries the free names in order; create() makes the item exclusively and
// answers false with errno EEXIST when the name is taken, so a name taken
// between our test and our creation moves us on instead of replacing.
QString CreateAtFreeName(const QString &folder, const QString &base, const QString &ext,
                         const std::function<bool(const QString &)> &create)
{
    if (base.isEmpty() || base.contains(u'/') || base.contains(QChar(0)) || ext.contains(u'/'))
        return {};
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const QString path = Candidate(folder, base, n, ext);
        if (NativePathExists(path))
            continue;
        if (create(path))
            return path;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool CreateEmptyFile(const QString &path)
{
    // writer: a new empty file made exclusively; there is no data to lose
    const int fd = NativeOpen(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool WriteNewFile(const QString &path, const QByteArray &data)
{
    // A new item made exclusively and removed when its write fails: no old file is at stake.
    // writer: a new file of its own, and this layer lies below the safe writer
    const int fd = NativeOpen(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return false;
    const bool ok = NativeWriteAll(fd, data.constData(), size_t(data.size()));
    ::close(fd);
    if (!ok) {
        NativeDeleteFile(path);
        errno = EIO;
    }
    return ok;
}

} // namespace

void ResetFileNewListForTests()
{
    FileNewDescription.clear();
    bShellNewLoaded = false;
}

void LoadFileNewList()
{
    if (bShellNewLoaded)
        return;
    bShellNewLoaded = true;

    QMimeDatabase mimeDb;
    QSet<QString> seen; // a user template hides a system one of the same name
    struct Found
    {
        QString name;
        TFileNew entry;
    };
    QVector<Found> found;
    for (const QString &folder : TemplateFolders()) {
        TNativeDirReader reader(folder);
        if (!reader.IsOpen())
            continue;
        WIN32_FIND_DATAW fd;
        while (reader.Next(fd)) {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const QString path = folder + u'/' + fd.cFileName;
            // Pipes and devices cannot be copied as templates.
            if (!NativeIsRegularFile(path) || seen.contains(fd.cFileName))
                continue;
            seen.insert(fd.cFileName);
            QMimeType mime;
            if (auto file = NativeOpenFile(path, QIODevice::ReadOnly))
                mime = mimeDb.mimeTypeForFileNameAndData(fd.cFileName, file.get());
            else
                mime = mimeDb.mimeTypeForFile(fd.cFileName, QMimeDatabase::MatchExtension);
            TFileNew e;
            e.Extension = ExtensionOf(fd.cFileName);
            e.FileType = mime.comment();
            // Without its description the database answers the type's own
            // name ("text/plain"), which is no name for a new file.
            if (e.FileType.isEmpty() || e.FileType == mime.name())
                e.FileType = QFileInfo(fd.cFileName).completeBaseName();
            e.IconeIndex = TTLIconRegistry::Instance().IndexForMimeType(mime.name());
            e.CreationMode = cmFileName;
            e.CreationMedium = path;
            e.RegistryKey = folder;
            found.push_back({fd.cFileName, e});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    for (const Found &f : found)
        FileNewDescription.push_back(f.entry);
}

void SetShellNewIconProvider(TShellNewIconProvider provider)
{
    IconProvider() = std::move(provider);
}

int ReturnLNKIcons()
{
    // Shortcuts made here are symbolic links.
    return TTLIconRegistry::Instance().IndexForMimeType(QStringLiteral("inode/symlink"));
}

int ShellNewIconIndex(int tag)
{
    TTLIconRegistry &icons = TTLIconRegistry::Instance();
    switch (tag) {
    case ShellNewTagSimpleFile:
        // What the new file is: empty, of no other type.
        return icons.IndexForMimeType(QMimeDatabase().mimeTypeForData(QByteArray()).name());
    case ShellNewTagFolder:
        return icons.IndexForMimeType(QStringLiteral("inode/directory"));
    case ShellNewTagShortcut:
        return ReturnLNKIcons();
    default:
        return tag >= 0 && tag < FileNewDescription.size() ? FileNewDescription[tag].IconeIndex : -1;
    }
}

bool PopulateMenuItem(QMenu *submenu, const std::function<void(QAction *)> &onClick)
{
    LoadFileNewList();
    if (!submenu)
        return true;
    submenu->clear();
    auto add = [&](const QString &text, int tag) {
        QAction *a = submenu->addAction(IconOfKind(tag), text);
        a->setData(tag);
        if (onClick)
            QObject::connect(a, &QAction::triggered, submenu, [onClick, a] { onClick(a); });
    };
    add(TLText("TLCommSimpleFile"), ShellNewTagSimpleFile);
    add(TLText("TLCommFolder"), ShellNewTagFolder);
    add(TLText("TLCommShortcut"), ShellNewTagShortcut);
    submenu->addSeparator()->setData(ShellNewTagSeparator);
    for (int i = 0; i < FileNewDescription.size(); ++i) {
        const TFileNew &e = FileNewDescription[i];
        add(e.FileType + QStringLiteral(" [") + e.Extension + u']', i);
    }
    return true;
}

bool PopulateCombobox(QComboBox *comboBox)
{
    LoadFileNewList();
    if (!comboBox)
        return true;
    comboBox->clear();
    comboBox->addItem(IconOfKind(ShellNewTagSimpleFile), TLText("TLCommSimpleFile"));
    comboBox->addItem(IconOfKind(ShellNewTagFolder), TLText("TLCommFolder"));
    comboBox->addItem(IconOfKind(ShellNewTagShortcut), TLText("TLCommShortcut"));
    for (int i = 0; i < FileNewDescription.size(); ++i) {
        const TFileNew &e = FileNewDescription[i];
        comboBox->addItem(IconOfKind(i), e.FileType + QStringLiteral(" [") + e.Extension + u']');
    }
    return true;
}

QString OnShellNewRequest(int tag, const QString &destFolder, const QString &name)
{
    LoadFileNewList();
    if (destFolder.isEmpty())
        return {};
    if (tag == ShellNewTagSimpleFile)
        return CreateAtFreeName(destFolder, name.isEmpty() ? QStringLiteral("New File") : name, {}, CreateEmptyFile);
    if (tag == ShellNewTagFolder)
        return CreateAtFreeName(destFolder, name.isEmpty() ? QStringLiteral("New Folder") : name, {},
                                [](const QString &p) { return NativeCreateDir(p); });
    if (tag == ShellNewTagShortcut)
        return {}; // the link dialog of the item actions makes shortcuts
    if (tag < 0 || tag >= FileNewDescription.size())
        return {};
    const TFileNew e = FileNewDescription[tag];
    // A type name is a description, never a path.
    const QString base = name.isEmpty() ? QStringLiteral("New ") + QString(e.FileType).replace(u'/', u' ') : name;
    switch (e.CreationMode) {
    case cmNullFile:
        return CreateAtFreeName(destFolder, base, e.Extension, CreateEmptyFile);
    case cmFileName:
        return CreateAtFreeName(destFolder, base, e.Extension, [&e](const QString &p) {
            return NativeCopyFile(e.CreationMedium, p, /*overwrite=*/false);
        });
    case cmDataData:
        return CreateAtFreeName(destFolder, base, e.Extension,
                                [&e](const QString &p) { return WriteNewFile(p, e.CreationData); });
    case cmDataString:
        return CreateAtFreeName(destFolder, base, e.Extension, [&e](const QString &p) {
            QByteArray bytes;
            bytes.reserve(e.CreationMedium.size());
            for (QChar c : e.CreationMedium)
                bytes.append(char(c.unicode() & 0xFF));
            return WriteNewFile(p, bytes);
        });
    default:
        // No source makes commands on this system; running one would mean a
        // command line from outside, so it is refused.
        return {};
    }
}
