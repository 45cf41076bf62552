/*
 * Plain widgets that fill the places of the panel's crumb bar, folder tree and drive bar. The
 * crumb bar shows its folder in a label and swaps in a line edit while a path is typed; the typed
 * path only goes out through OnNewPath, and the bar changes when SetPIDL or SetPath is called.
 * Those two keep the path and the owned item list in step, and hit testing cuts and measures
 * crumbs from them on each call. The tree and drive bar each hold a hidden, named widget.
 */
#include "panel/frmLVNavHosts.h"

#include "foundation/libTLPIDLFcts.h"
#include "ui/TLSkins.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

// ---- Crumb bar stand-in -------------------------------------------------------

TPanelCrumbBarStub::TPanelCrumbBarStub(QWidget *parent) : TPanelCrumbBar(parent)
{
    setObjectName(QStringLiteral("TLCrumbBar1"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(PxlDPI(4), PxlDPI(2), PxlDPI(4), PxlDPI(2));
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("lblCrumbPath"));
    FLabel->setTextFormat(Qt::PlainText);
    // Ignoring the text's width lets the panel be narrower than a long path.
    FLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("edCrumbPath"));
    FEdit->hide();
    lay->addWidget(FLabel, 1);
    lay->addWidget(FEdit, 1);
    // A typed path is the bar's own way to a new folder.
    QObject::connect(FEdit, &QLineEdit::returnPressed, this, [this] {
        // The text must be read before editing ends, because SetEditing puts the current path back
        // into the edit and the typed one would be lost.
        const QString typed = FEdit->text();
        SetEditing(false);
        if (OnNewPath)
            OnNewPath(this, typed, nullptr);
    });
}

void TPanelCrumbBarStub::SetActive(bool active)
{
    FActive = active;
    QFont f = FLabel->font();
    f.setBold(active);
    FLabel->setFont(f);
}

void TPanelCrumbBarStub::SetEditing(bool editing)
{
    // Asking for the state already held does nothing, so the begin and end callbacks fire once per
    // real change even though PathHasChanged ends editing every time.
    if (editing == FEditing)
        return;
    FEditing = editing;
    // Done in both directions: an edit starts from the current path, and abandoned text does not
    // linger.
    FEdit->setText(FPath);
    FEdit->setVisible(editing);
    FLabel->setVisible(!editing);
    if (editing && OnBeginEdit)
        OnBeginEdit(this);
    if (!editing && OnEndEdit)
        OnEndEdit(this);
}

TPanelCrumbBarStub::~TPanelCrumbBarStub()
{
    PIDLFreeAndNil(FPIDL);
}

namespace {

// A virtual folder's parsing name ("::{GUID}") means nothing to a reader:
// the bar shows its display name, and keeps the parsing name as its path.
bool IsVirtualParsingName(const QString &path)
{
    return path.startsWith(QLatin1String("::"));
}

} // namespace

void TPanelCrumbBarStub::SetPIDL(PCItemIDList pidl)
{
    FShownByPIDL = true;
    // The bar keeps a clone that it frees itself; the caller's list stays the caller's.
    PItemIDList copy = ILClone(pidl);
    PIDLFreeAndNil(FPIDL);
    FPIDL = copy;
    FPath = GetPathNameFromAbsoluteID(pidl);
    const QString shown = IsVirtualParsingName(FPath) ? GetDisplayNameFromAbsoluteID(pidl) : QString();
    // Without a display name the label falls back to the path, so a virtual folder is not left
    // blank.
    FLabel->setText(shown.isEmpty() ? FPath : shown);
}

void TPanelCrumbBarStub::SetPath(const QString &path)
{
    FShownByPIDL = false;
    // Dropping the list also switches the crumbs off, since Crumbs wants both a list and a leading
    // slash.
    PIDLFreeAndNil(FPIDL);
    FPath = path;
    const QString shown = IsVirtualParsingName(FPath) ? GetDisplayNameFromAbsolutePath(FPath) : QString();
    FLabel->setText(shown.isEmpty() ? FPath : shown);
}

void TPanelCrumbBarStub::SetHint(const QString &hint)
{
    FHint = hint;
    setToolTip(hint);
    FLabel->setToolTip(hint);
}

QString TPanelCrumbBarStub::Text() const
{
    return FLabel->text();
}

QStringList TPanelCrumbBarStub::Crumbs() const
{
    QStringList crumbs;
    // Only a folder of the file system shown by its list has crumbs.
    if (!FPIDL || !FPath.startsWith(u'/'))
        return crumbs;
    crumbs << QStringLiteral("/");
    qsizetype at = 1;
    while (at < FPath.size()) {
        qsizetype end = FPath.indexOf(u'/', at);
        if (end < 0)
            end = FPath.size();
        // Skips the empty piece between doubled slashes. "/home/user" gives "/", "/home" and
        // "/home/user".
        if (end > at)
            crumbs << FPath.left(end);
        at = end + 1;
    }
    return crumbs;
}

QRect TPanelCrumbBarStub::CrumbRect(int32_t index) const
{
    const QStringList crumbs = Crumbs();
    if (index < 0 || index >= crumbs.size() || FLabel->isHidden())
        return {};
    // A crumb covers its name and the separator after it; the root the
    // leading separator.
    const qsizetype from = index == 0 ? 0 : crumbs[index - 1].size() + (index == 1 ? 0 : 1);
    // For "/home/user" the three crumbs cover the characters 0 to 1, 1 to 6 and 6 to 10, end
    // excluded, so they meet without a gap.
    const qsizetype to = index + 1 < crumbs.size() ? crumbs[index].size() + (index == 0 ? 0 : 1) : FPath.size();
    const QFontMetrics fm = FLabel->fontMetrics();
    const QRect text = FLabel->contentsRect();
    // Both edges are measured from the start of the path, so one crumb's right edge is the next
    // one's left.
    const int left = text.left() + fm.horizontalAdvance(FPath.left(from));
    const int right = text.left() + fm.horizontalAdvance(FPath.left(to));
    const QRect inLabel(QPoint(left, text.top()), QPoint(right - 1, text.bottom()));
    // Moves the result from label to bar coordinates. A crumb wholly cut off by the bar's edge
    // becomes empty and cannot be hit.
    return inLabel.translated(FLabel->pos()).intersected(rect());
}

bool TPanelCrumbBarStub::GetHitInfo(QPoint point, PItemIDList &pidl, QString &path)
{
    const QStringList crumbs = Crumbs();
    for (int32_t i = 0; i < crumbs.size(); ++i) {
        if (!CrumbRect(i).contains(point))
            continue;
        FHighlightedCrumb = crumbs[i];
        path = crumbs[i];
        pidl = GetPIDLFromPath(path);
        return true;
    }
    // A miss returns false but still hands out the bar's own folder, with a cloned list that the
    // caller has to free.
    FHighlightedCrumb.clear();
    path = FPath;
    pidl = ILClone(FPIDL);
    return false;
}

// ---- Tree and drive bar stand-ins -----------------------------------------------

TPanelShellTreeStub::TPanelShellTreeStub(QWidget *parent) : FControl(new QWidget(parent))
{
    FControl->setObjectName(QStringLiteral("frmShellTree1"));
    FControl->hide();
}

TPanelDriveBarStub::TPanelDriveBarStub(QWidget *parent) : FControl(new QWidget(parent))
{
    FControl->setObjectName(QStringLiteral("FrmPanelDrive1"));
    FControl->hide();
    // Starts at the default, the same base that ApplyTextScale scales from.
    FButtonHeight = DefaultButtonHeight();
}

int32_t TPanelDriveBarStub::DefaultButtonHeight() const
{
    return PxlDPI(22);
}
