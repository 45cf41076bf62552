/*
 * Shows a dialog that lists the installed applications for one file, narrows them by a filter text
 * and starts the chosen one with that file. Fill builds the rows once and stores each
 * application's desktop id under kIdRole; ApplyFilter then only hides and shows rows. Headings are
 * rows without item flags, so the selectable flag tells applications from headings. The id goes
 * from the selected row through SelectedDesktopId to UpdateButtons, which enables OK, and to
 * accept, which reads the entry again, stores the default if asked and starts it.
 */
#include "shellui/TLChooseApplication.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "imaging/TLIconTheme.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/xdg/TLXdg.h"
#include "ui/SynTaskDialogExt.h"

#include <QCheckBox>
#include <QCollator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

// When set, Run calls this in place of exec, so a test can work the dialog without a modal loop.
std::function<int(TLChooseApplication *)> TLChooseApplication::ExecHookForTests;

namespace {

constexpr int kIdRole = Qt::UserRole;

// An absolute path is rendered as it is and a bare name goes through the icon theme. An empty
// name, a failed lookup or a file that cannot be rendered all end at the general application icon.
QIcon AppIcon(const QString &icon)
{
    QImage img;
    if (icon.startsWith(u'/')) {
        img = RenderIconFile(icon, 16);
    } else if (!icon.isEmpty()) {
        const QString file = IconThemeLookup(icon, 16);
        if (!file.isEmpty())
            img = RenderIconFile(file, 16);
    }
    if (img.isNull())
        img = RenderIconIndex(siApplication, 16);
    return QIcon(QPixmap::fromImage(img));
}

QListWidgetItem *HeadingItem(const QString &text)
{
    auto *item = new QListWidgetItem(text);
    // Without flags the row cannot be selected, and the loops below use just that to know a
    // heading.
    item->setFlags(Qt::NoItemFlags);
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
    return item;
}

} // namespace

// The type comes from the file's name alone; the contents are not looked at here.
TLChooseApplication::TLChooseApplication(const QString &filePath, QWidget *parent)
    : QDialog(parent), FFilePath(filePath), FMimeType(XdgMimeTypeForFileName(ExtractFileName(filePath)))
{
    setObjectName(QStringLiteral("frmChooseApplication"));
    setWindowTitle(TLText("TLChooseAppTitle"));

    auto *prompt =
        new QLabel(TLText("TLChooseAppPrompt").replace(QLatin1String("%s"), ExtractFileName(filePath)), this);
    // A file name such as "a<b>c.txt" could otherwise be taken for rich text and lose part of its
    // name.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);

    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(TLText("TLChooseAppFilter"));
    edtFilter->setClearButtonEnabled(true);

    lstApplications = new QListWidget(this);
    lstApplications->setObjectName(QStringLiteral("lstApplications"));
    lstApplications->setSelectionMode(QAbstractItemView::SingleSelection);

    QString typeName = XdgMimeTypeComment(FMimeType);
    // A type without a description is shown by its MIME name.
    if (typeName.isEmpty())
        typeName = FMimeType;
    chkUseAsDefault = new QCheckBox(TLText("TLChooseAppUseAsDefault").replace(QLatin1String("%s"), typeName), this);
    chkUseAsDefault->setObjectName(QStringLiteral("chkUseAsDefault"));

    btnOK = new QPushButton(TLText("TLChooseAppOK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(TLText("TLChooseAppCancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edtFilter);
    layout->addWidget(lstApplications, 1);
    layout->addWidget(chkUseAsDefault);
    layout->addLayout(buttons);
    resize(420, 480);

    connect(edtFilter, &QLineEdit::textChanged, this, &TLChooseApplication::ApplyFilter);
    connect(lstApplications, &QListWidget::itemSelectionChanged, this, &TLChooseApplication::UpdateButtons);
    // Activation of a row counts as OK, but only on an application.
    connect(lstApplications, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (item && (item->flags() & Qt::ItemIsSelectable))
            accept();
    });
    connect(btnOK, &QPushButton::clicked, this, &TLChooseApplication::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TLChooseApplication::reject);

    // Filled after the buttons and connections exist, because selecting the first row already
    // calls UpdateButtons. The call after it covers a list with no application, where no selection
    // signal comes.
    Fill();
    UpdateButtons();
}

void TLChooseApplication::Fill()
{
    const QStringList registered = XdgApplicationsForMimeType(FMimeType);
    QList<TXdgDesktopEntry> all = XdgAllApplications();
    QCollator collator;
    // Compared by the rules of the user's language and not by character code, so case and accents
    // fall where a reader expects them.
    std::sort(all.begin(), all.end(), [&](const TXdgDesktopEntry &a, const TXdgDesktopEntry &b) {
        return collator.compare(a.Name, b.Name) < 0;
    });
    auto add = [this](const TXdgDesktopEntry &e) {
        auto *item = new QListWidgetItem(AppIcon(e.Icon), e.Name.isEmpty() ? e.Id : e.Name);
        item->setData(kIdRole, e.Id);
        item->setToolTip(e.Comment.isEmpty() ? e.Id : e.Comment);
        lstApplications->addItem(item);
    };
    // The type's own applications first, in order of preference; they may
    // be NoDisplay helpers that the full list leaves out.
    QSet<QString> shown;
    // With nothing registered for the type there are no headings, just the one sorted list.
    if (!registered.isEmpty()) {
        lstApplications->addItem(HeadingItem(TLText("TLChooseAppRecommended")));
        for (const QString &id : registered) {
            TXdgDesktopEntry e;
            // An id whose entry cannot be read is passed over and not marked as shown.
            if (!XdgReadApplication(id, e))
                continue;
            add(e);
            shown.insert(id);
        }
        lstApplications->addItem(HeadingItem(TLText("TLChooseAppOther")));
    }
    // An application already listed as recommended is not repeated under the second heading.
    for (const TXdgDesktopEntry &e : std::as_const(all))
        if (!shown.contains(e.Id))
            add(e);
    // The first application is selected, so Enter opens with it at once.
    for (int i = 0; i < lstApplications->count(); ++i) {
        // Passes over a heading: with recommended applications row 0 is the heading and row 1 gets
        // selected.
        if (lstApplications->item(i)->flags() & Qt::ItemIsSelectable) {
            lstApplications->setCurrentRow(i);
            break;
        }
    }
}

void TLChooseApplication::ApplyFilter(const QString &text)
{
    const QString needle = text.trimmed();
    for (int i = 0; i < lstApplications->count(); ++i) {
        QListWidgetItem *item = lstApplications->item(i);
        // Headings go away while a filter is set, since the groups below them may be empty, and
        // return when it is cleared.
        if (!(item->flags() & Qt::ItemIsSelectable)) {
            item->setHidden(!needle.isEmpty());
            continue;
        }
        // The desktop id counts too: "viewer" finds an application named "Pictures" whose id is
        // "org.example.viewer.desktop".
        const bool match = needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive) ||
                           item->data(kIdRole).toString().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!match);
        // A hidden row must not stay selected, or the search below would not move the selection to
        // a row the user can see.
        if (!match && item->isSelected())
            item->setSelected(false);
    }
    // A selection that still matches is kept; otherwise the first visible application takes over,
    // so Enter works while typing. With no match nothing is selected and OK goes grey.
    if (lstApplications->selectedItems().isEmpty()) {
        for (int i = 0; i < lstApplications->count(); ++i) {
            QListWidgetItem *item = lstApplications->item(i);
            if (!item->isHidden() && (item->flags() & Qt::ItemIsSelectable)) {
                lstApplications->setCurrentItem(item);
                break;
            }
        }
    }
    UpdateButtons();
}

void TLChooseApplication::UpdateButtons()
{
    btnOK->setEnabled(!SelectedDesktopId().isEmpty());
}

QString TLChooseApplication::SelectedDesktopId() const
{
    const QList<QListWidgetItem *> sel = lstApplications->selectedItems();
    // A hidden row counts as no selection, so what the user cannot see is never started.
    if (sel.isEmpty() || sel.first()->isHidden())
        return {};
    return sel.first()->data(kIdRole).toString();
}

bool TLChooseApplication::SelectApplication(const QString &desktopId)
{
    for (int i = 0; i < lstApplications->count(); ++i) {
        QListWidgetItem *item = lstApplications->item(i);
        // A row the filter hides is not found, so the result can be false for an application that
        // is in the list.
        if (!item->isHidden() && item->data(kIdRole).toString() == desktopId) {
            lstApplications->setCurrentItem(item);
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

void TLChooseApplication::accept()
{
    const QString id = SelectedDesktopId();
    // Leaving without QDialog::accept keeps the dialog open, here and when the entry can no longer
    // be read.
    if (id.isEmpty())
        return;
    TXdgDesktopEntry entry;
    // Read afresh, as the entry may have changed or gone since the list was filled.
    if (!XdgReadApplication(id, entry))
        return;
    // The start goes ahead either way; a choice that was not saved is said.
    if (chkUseAsDefault->isChecked() && !XdgSetDefaultApplication(FMimeType, id))
        MessageBox(TLText("TLChooseAppErrDefault")
                       .replace(QLatin1String("%s"), XdgConfigHome() + QStringLiteral("/mimeapps.list")),
                   MB_OK | MB_ICONERROR);
    // The dialog closes as accepted whatever the start returns, so success has to be judged by
    // FLastStartCode and not by the result of Run.
    FLastStartCode = ExecuteDesktopEntry(this, entry.FilePath, {FFilePath});
    QDialog::accept();
}

int TLChooseApplication::Run()
{
    if (ExecHookForTests)
        return ExecHookForTests(this);
    return exec();
}
