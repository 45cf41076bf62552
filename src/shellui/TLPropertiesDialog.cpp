#include "shellui/TLPropertiesDialog.h"

#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uUiThreadPost.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"
#include "ui/TLSkins.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <deque>
#include <grp.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// At the 96-dpi design size.
constexpr int kMinWidth = 420;
// The window manager's icon and buttons beside the caption.
constexpr int kTitleBarControls = 160;

QString ParentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (path == QLatin1String("/"))
        return {};
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString UserName(uint32_t uid)
{
    std::vector<char> buf(16384);
    passwd pw, *found = nullptr;
    if (::getpwuid_r(uid_t(uid), &pw, buf.data(), buf.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString GroupName(uint32_t gid)
{
    std::vector<char> buf(16384);
    group gr, *found = nullptr;
    if (::getgrgid_r(gid_t(gid), &gr, buf.data(), buf.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// "drwxr-xr-x" as ls shows it, special bits included.
QString PermissionsText(uint32_t mode)
{
    QString s(10, u'-');
    if (S_ISDIR(mode))
        s[0] = u'd';
    else if (S_ISLNK(mode))
        s[0] = u'l';
    else if (S_ISCHR(mode))
        s[0] = u'c';
    else if (S_ISBLK(mode))
        s[0] = u'b';
    else if (S_ISFIFO(mode))
        s[0] = u'p';
    else if (S_ISSOCK(mode))
        s[0] = u's';
    const char rwx[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            s[i + 1] = QLatin1Char(rwx[i]);
    auto special = [&s](int pos, bool set, char withX, char withoutX) {
        if (set)
            s[pos] = QLatin1Char(s[pos] == u'-' ? withoutX : withX);
    };
    special(3, mode & S_ISUID, 's', 'S');
    special(6, mode & S_ISGID, 's', 'S');
    special(9, mode & S_ISVTX, 't', 'T');
    return s;
}

QString SizeWithBytesText(uint64_t bytes)
{
    const QLocale loc;
    const qint64 b = qint64(std::min<uint64_t>(bytes, uint64_t(INT64_MAX)));
    return loc.formattedDataSize(b, 1, QLocale::DataSizeTraditionalFormat) + QStringLiteral(" (") +
           TLText("TLPropBytes").replace(QLatin1String("%s"), loc.toString(b)) + u')';
}

// What a folder count shares with its dialog. The worker posts to Receiver
// only under Lock, and the dialog clears Receiver under Lock when it goes,
// so nothing is ever posted to a dialog being destroyed.
struct TFolderCount
{
    std::mutex Lock;
    QObject *Receiver = nullptr;
    std::atomic<bool> Cancel{false};
};

class TPropertiesDialog : public QDialog
{
public:
    explicit TPropertiesDialog(QWidget *owner) : QDialog(owner) {}
    ~TPropertiesDialog() override { StopCount(); }

    void StartCount(const QString &folder, QLabel *sizeLabel)
    {
        FCount = std::make_shared<TFolderCount>();
        FCount->Receiver = this;
        QPointer<QLabel> label(sizeLabel);
        auto post = [label](const std::shared_ptr<TFolderCount> &state, uint64_t bytes, uint64_t files,
                            uint64_t folders, bool done) {
            std::lock_guard<std::mutex> guard(state->Lock);
            if (!state->Receiver)
                return;
            PostToUiThread(
                [label, bytes, files, folders, done] {
                    if (!label)
                        return;
                    QString text = SizeWithBytesText(bytes) + QStringLiteral(", ") +
                                   TLText("TLPropFolderContent")
                                       .replace(QLatin1String("%files"), QLocale().toString(qulonglong(files)))
                                       .replace(QLatin1String("%folders"), QLocale().toString(qulonglong(folders)));
                    if (!done)
                        text += QStringLiteral(" ") + TLText("TLPropCalculating");
                    label->setText(text);
                },
                state->Receiver);
        };
        std::thread([state = FCount, folder, post]() mutable {
            uint64_t bytes = 0, files = 0, folders = 0, seen = 0;
            std::deque<QString> pending{folder};
            while (!pending.empty() && !state->Cancel) {
                const QString dir = pending.front();
                pending.pop_front();
                TNativeDirReader reader(dir);
                WIN32_FIND_DATAW fd;
                while (!state->Cancel && reader.Next(fd)) {
                    // A link is counted as an item but never followed: a
                    // link to a parent folder would count for ever.
                    if (fd.IsSymlink()) {
                        ++files;
                    } else if (fd.IsDirectory()) {
                        ++folders;
                        pending.push_back(dir == QLatin1String("/") ? u'/' + fd.cFileName : dir + u'/' + fd.cFileName);
                    } else {
                        ++files;
                        bytes += uint64_t(fd.FileSize());
                    }
                    if (++seen % 4096 == 0)
                        post(state, bytes, files, folders, false);
                }
            }
            if (!state->Cancel)
                post(state, bytes, files, folders, true);
            // The shared state is let go of in the user-interface thread, where
            // the dialog writes it: it is never freed under the dialog's hands.
            PostToUiThread([last = std::move(state)] {});
        }).detach();
    }

private:
    void StopCount()
    {
        if (!FCount)
            return;
        FCount->Cancel = true;
        std::lock_guard<std::mutex> guard(FCount->Lock);
        FCount->Receiver = nullptr;
    }

    std::shared_ptr<TFolderCount> FCount;
};

// Wide enough for the caption in the title bar (the window manager's
// buttons and icon beside it) and for the value texts on one line where the
// screen allows; a word-wrapped label alone asks for a narrow column.
QSize DefaultSize(QDialog *dlg)
{
    QFont titleFont = dlg->font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(dlg->windowTitle()) + PxlDPI(kTitleBarControls);
    int valuesWidth = 0;
    int captionsWidth = 0;
    const auto *form = dlg->findChild<QFormLayout *>();
    for (int row = 0; form && row < form->rowCount(); ++row) {
        if (QLayoutItem *caption = form->itemAt(row, QFormLayout::LabelRole); caption && caption->widget())
            captionsWidth = std::max(captionsWidth, caption->widget()->sizeHint().width());
        if (QLayoutItem *value = form->itemAt(row, QFormLayout::FieldRole); value && value->widget())
            if (auto *label = qobject_cast<QLabel *>(value->widget()))
                valuesWidth = std::max(valuesWidth, label->fontMetrics().horizontalAdvance(label->text()));
    }
    const QMargins m = dlg->layout()->contentsMargins();
    const int contentWidth = m.left() + captionsWidth + (form ? form->horizontalSpacing() : 0) + valuesWidth + m.right();
    int width = std::max({PxlDPI(kMinWidth), titleWidth, contentWidth});
    if (const QScreen *screen = dlg->screen())
        width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    width = std::max(width, dlg->minimumSizeHint().width());
    const int height = dlg->layout()->hasHeightForWidth() ? dlg->layout()->totalHeightForWidth(width)
                                                           : dlg->sizeHint().height();
    return {width, std::max(height, dlg->minimumSizeHint().height())};
}

QString DateText(const FILETIME &ft)
{
    const QDateTime dt = FileTimeToDateTime(ft);
    return dt.isValid() ? QLocale().toString(dt, QLocale::ShortFormat) : QString();
}

} // namespace

QDialog *ShowItemProperties(QWidget *owner, PCItemIDList absolute)
{
    if (!absolute)
        return nullptr;
    const QString name = GetDisplayNameFromAbsoluteID(absolute);
    const QString path = GetPathNameFromAbsoluteID(absolute);
    // File-system items are named by their path, virtual ones by "::{GUID}";
    // the attribute test cannot tell once the item is gone.
    const bool fileSystem = path.startsWith(u'/');
    WIN32_FIND_DATAW fd;
    if (fileSystem ? !NativeFindFirst(path, fd) : name.isEmpty())
        return nullptr;

    auto *dlg = new TPropertiesDialog(owner);
    dlg->setObjectName(QStringLiteral("frmTLProperties"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setModal(false);
    dlg->setWindowTitle(TLText("TLPropTitle").replace(QLatin1String("%s"), name));

    auto *form = new QFormLayout;
    // Room between caption and value and between the rows: a dense grid of
    // path and date texts is hard to read.
    form->setHorizontalSpacing(PxlDPI(12));
    form->setVerticalSpacing(PxlDPI(6));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto addRow = [dlg, form](const char *objectName, const char *caption, const QString &text) {
        auto *value = new QLabel(dlg);
        value->setObjectName(QLatin1String(objectName));
        // File names may look like markup: never let them be read as such.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setText(text);
        form->addRow(TLText(caption), value);
        return value;
    };

    addRow("lblName", "TLPropName", name);
    if (!fileSystem) {
        addRow("lblType", "TLPropType", IsFolder(absolute) ? TLText("TLPropVirtualFolder") : QString());
    } else {
        const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
        const bool isDir = fd.IsDirectory();
        addRow("lblType", "TLPropType",
               isDir ? XdgFolderTypeName() : XdgMimeTypeComment(XdgMimeTypeForFileName(fileName)));
        addRow("lblLocation", "TLPropLocation", ParentOf(path));
        QLabel *size = addRow("lblSize", "TLPropSize",
                              isDir ? TLText("TLPropCalculating") : SizeWithBytesText(uint64_t(fd.FileSize())));
        addRow("lblModified", "TLPropModified", DateText(fd.ftLastWriteTime));
        addRow("lblAccessed", "TLPropAccessed", DateText(fd.ftLastAccessTime));
        addRow("lblCreated", "TLPropCreated", DateText(fd.ftCreationTime));
        addRow("lblPermissions", "TLPropPermissions",
               PermissionsText(fd.Mode) + QStringLiteral("  ") + UserName(fd.Uid) + u':' + GroupName(fd.Gid));
        const QString target = GetLinkTarget(path);
        QLabel *linkTarget = addRow("lblLinkTarget", "TLPropLinkTarget", target);
        form->setRowVisible(linkTarget, !target.isEmpty());
        // The folder (or the folder a link points at) is counted; links
        // inside it are not followed.
        if (isDir)
            dlg->StartCount(path, size);
    }

    auto *buttons = new QDialogButtonBox(dlg);
    QPushButton *close = buttons->addButton(TLText("TLPropClose"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::close);

    auto *layout = new QVBoxLayout(dlg);
    layout->setContentsMargins(PxlDPI(14), PxlDPI(14), PxlDPI(14), PxlDPI(10));
    layout->setSpacing(PxlDPI(12));
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);
    dlg->resize(DefaultSize(dlg));
    dlg->show();
    return dlg;
}
