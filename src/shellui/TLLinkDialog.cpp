/*
 * Makes a shortcut in a folder from a target and a name given as text. ShowCreateLinkDialog checks
 * the folder, gets the two texts from RunDialog or from the test script, and hands them to
 * MakeLink. ResolveTarget turns the target text into a URL or a namespace item, together with a
 * default name: the dialog uses it to propose a name while the user types, and MakeLink calls it
 * again for the real target. MakeLink then chooses the kind of link file and tries numbered names
 * until one can be created.
 */
#include "shellui/TLLinkDialog.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "ui/SynTaskDialogExt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>

namespace {

// Holds the test script for the whole process. While the function is empty, ShowCreateLinkDialog
// shows the real dialog.
TCreateLinkDialogScript &Script()
{
    static TCreateLinkDialogScript script;
    return script;
}

// A typed URL: a scheme of two letters or more (one letter would be a
// drive-like name) followed by ":".
bool LooksLikeUrl(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    // Also covers a text without a colon, where indexOf gives -1. "c:/x" has its colon at 1 and is
    // refused here.
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text[i];
        const bool ok = c.isLetter() || (i > 0 && (c.isDigit() || c == u'+' || c == u'-' || c == u'.'));
        // isLetter accepts letters of every script, but a URL scheme is ASCII only.
        if (!ok || c.unicode() > 127)
            return false;
    }
    return QUrl(text, QUrl::StrictMode).isValid();
}

QString LocalPathOfFileUrl(const QString &text)
{
    const QUrl u(text);
    if (u.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return {};
    return FromNativePath(QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1()));
}

// "/home/docs/" gives "docs". "/" keeps its only slash in the loop and gives an empty text, so
// callers need a fallback name.
QString LastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

// A name the user may see and keep: no folder separators, no NUL, not "."
// or "..".
bool IsValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// "a/b" becomes "a_b". A name that no replacement can rescue, such as "..", comes back empty so
// that the caller tries its next source.
QString SanitisedName(QString name)
{
    name.replace(u'/', u'_').replace(QChar(0), u'_');
    return IsValidName(name) ? name : QString();
}

// What a typed target stands for.
struct TLinkTarget
{
    QString Url;                // a URL outside the namespace
    PItemIDList Pidl = nullptr; // or an item of it
    QString DefaultName;
    // The struct owns Pidl. A copy would free it twice, so it is handed around by reference.
    ~TLinkTarget() { ILFree(Pidl); }
};

// Relative paths are taken from the destination folder (nothing here has
// a current folder of its own).
bool ResolveTarget(const QString &text, const QString &destFolder, TLinkTarget &out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (t.startsWith(QLatin1String("::{"))) {
        out.Pidl = ShellParseAbsoluteName(t);
        out.DefaultName = out.Pidl ? GetDisplayNameFromAbsoluteID(out.Pidl) : QString();
        return out.Pidl != nullptr;
    }
    if (!t.startsWith(u'/') && LooksLikeUrl(t)) {
        const QString local = LocalPathOfFileUrl(t);
        if (local.isEmpty()) {
            out.Url = t;
            const QUrl u(t);
            // The first usable name wins: the host, then the last part of the path, then the
            // scheme. "news:comp.lang" has no host and is named "comp.lang".
            out.DefaultName = SanitisedName(u.host());
            if (out.DefaultName.isEmpty())
                out.DefaultName = SanitisedName(LastComponent(u.path()));
            if (out.DefaultName.isEmpty())
                out.DefaultName = SanitisedName(u.scheme());
            return true;
        }
        // A file URL goes on as a plain path, so it gets a link to the item and not a URL entry.
        t = local;
    }
    if (!t.startsWith(u'/'))
        t = destFolder + u'/' + t;
    // Normalised before the name is taken from it, so that a target such as "../b" is named after
    // the item it leads to.
    const QString path = LexicallyNormalAbsolutePath(t);
    out.Pidl = GetPIDLFromPath(path);
    if (!out.Pidl)
        return false;
    out.DefaultName = SanitisedName(LastComponent(path));
    // The root folder has no last component and takes its display name instead.
    if (out.DefaultName.isEmpty())
        out.DefaultName = SanitisedName(GetDisplayNameFromAbsoluteID(out.Pidl));
    return true;
}

void ShowError(const QString &text)
{
    MessageBoxWithTitle(text, TLText("TLLinkDlgTitle"), CommonButtons({tcbOk}), tiError);
}

// Writes the link under the first free name: Name, Name (2), Name (3) ...
// Each try creates exclusively, so a concurrent creator never loses its file.
QString MakeLink(const QString &destFolder, const QString &targetText, const QString &nameText)
{
    TLinkTarget target;
    // Only texts arrive here, so the target is resolved afresh, against the same folder the dialog
    // used for its proposal.
    if (!ResolveTarget(targetText, destFolder, target)) {
        ShowError(TLText("TLLinkDlgTargetNotFound").replace(QLatin1String("%s"), targetText.trimmed()));
        return {};
    }
    QString base = nameText.trimmed().isEmpty() ? target.DefaultName : nameText.trimmed();
    if (!IsValidName(base)) {
        ShowError(TLText("TLLinkDlgInvalidName").replace(QLatin1String("%s"), base));
        return {};
    }
    const bool desktopEntry = !target.Url.isEmpty() || ShellLinkNeedsDesktopEntry(target.Pidl);
    QString suffix;
    if (desktopEntry) {
        suffix = QStringLiteral(".desktop");
        // A typed "Site.desktop" loses its ending here because the suffix is added again below.
        // The shortened text is also the name passed on for the desktop entry.
        if (base.endsWith(suffix, Qt::CaseInsensitive))
            base.chop(suffix.size());
    }
    // A number goes before the extension, so a link to "a.txt" stays a ".txt".
    QString stem = base, ext = suffix;
    if (!desktopEntry) {
        const qsizetype dot = base.lastIndexOf(u'.');
        // A dot at position 0 starts a hidden name, not an extension: ".profile" becomes ".profile
        // (2)", while "a.tar.gz" becomes "a.tar (2).gz".
        if (dot > 0) {
            stem = base.left(dot);
            ext = base.mid(dot);
        }
    }
    const QString folder = destFolder.endsWith(u'/') ? destFolder : destFolder + u'/';
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = folder + stem + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) + ext;
        const bool made = target.Url.isEmpty()
                              ? CreateShellLink(target.Pidl, desktopEntry ? base : QString(), candidate)
                              : CreateDesktopLinkFile(target.Url, base, QString(), candidate);
        if (made)
            return candidate;
        // Only a name already taken leads to the next number; other failures would repeat for each
        // candidate. errno is tested first, before NativePathExists can change it.
        if (errno != EEXIST || !NativePathExists(candidate))
            break;
    }
    ShowError(TLText("TLLinkDlgCreateFailed").replace(QLatin1String("%s"), destFolder));
    return {};
}

bool RunDialog(QWidget *owner, const QString &destFolder, QString &target, QString &name)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("frmCreateLink"));
    dlg.setWindowTitle(TLText("TLLinkDlgTitle"));

    auto *edtTarget = new QLineEdit(&dlg);
    edtTarget->setObjectName(QStringLiteral("edtTarget"));
    auto *btnBrowse = new QPushButton(TLText("TLLinkDlgBrowse"), &dlg);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    auto *edtName = new QLineEdit(&dlg);
    edtName->setObjectName(QStringLiteral("edtName"));

    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(edtTarget, 1);
    targetRow->addWidget(btnBrowse);
    auto *form = new QFormLayout;
    form->addRow(TLText("TLLinkDlgTarget"), targetRow);
    form->addRow(TLText("TLLinkDlgName"), edtName);

    auto *buttons = new QDialogButtonBox(&dlg);
    QPushButton *btnOK = buttons->addButton(TLText("TLLinkDlgOK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    QPushButton *btnCancel = buttons->addButton(TLText("TLLinkDlgCancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dlg);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The name follows the target until the user types one of their own.
    auto nameTouched = std::make_shared<bool>(false);
    // textEdited fires for typing only, not for setText, so the proposals written below do not
    // count as the user's own name.
    QObject::connect(edtName, &QLineEdit::textEdited, &dlg, [nameTouched] { *nameTouched = true; });
    QObject::connect(edtTarget, &QLineEdit::textChanged, &dlg,
                     [edtName, btnOK, nameTouched, destFolder](const QString &text) {
                         // Any text that is not blank enables OK. Whether the target exists is
                         // decided in MakeLink, which reports it.
                         btnOK->setEnabled(!text.trimmed().isEmpty());
                         if (*nameTouched)
                             return;
                         TLinkTarget t;
                         // A target that does not resolve, as when a path is half typed, empties
                         // the proposed name. An empty name makes MakeLink use the default.
                         edtName->setText(ResolveTarget(text, destFolder, t) ? t.DefaultName : QString());
                     });
    QObject::connect(btnBrowse, &QPushButton::clicked, &dlg, [&dlg, edtTarget, destFolder] {
        const QString picked = QFileDialog::getOpenFileName(&dlg, TLText("TLLinkDlgTitle"), destFolder);
        // setText raises textChanged, so a picked file also updates the name and the OK button.
        if (!picked.isEmpty())
            edtTarget->setText(picked);
    });

    if (dlg.exec() != QDialog::Accepted)
        return false;
    target = edtTarget->text();
    name = edtName->text();
    return true;
}

} // namespace

QString ShowCreateLinkDialog(QWidget *owner, const QString &destFolder)
{
    if (!destFolder.startsWith(u'/') || !NativeDirectoryExists(destFolder))
        return {};
    QString target, name;
    // The script replaces only the input; the checks and the writing in MakeLink are the same for
    // both ways.
    const bool ok = Script() ? Script()(destFolder, target, name) : RunDialog(owner, destFolder, target, name);
    if (!ok)
        return {};
    return MakeLink(destFolder, target, name);
}

// Passing an empty function brings the real dialog back.
void SetCreateLinkDialogScriptForTests(TCreateLinkDialogScript script)
{
    Script() = std::move(script);
}
