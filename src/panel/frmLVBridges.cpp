// Small members that connect a panel with its neighbours: the default report
// columns the settings keep, the crumb bar's path and edit events, the
// reaction to mounts coming and going, the disk gauge and the FTP log's
// colours.
#include "panel/frmLV.h"

#include "models/clsTLColumnHeader.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSyncsAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsPanes.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QDir>
#include <QModelIndex>

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

bool DefaultColumnIndex(int32_t columnIndex)
{
    return columnIndex >= ctName && columnIndex <= ctAttributes;
}

bool IsPermutation(const std::array<int32_t, 8> &order)
{
    std::array<bool, 8> seen{};
    for (int32_t c : order) {
        if (c < 0 || c > 7 || seen[size_t(c)])
            return false;
        seen[size_t(c)] = true;
    }
    return true;
}

// Paints the panel's disk gauge in place of the style's progress bar.
class TDiskGaugePainter : public QObject
{
public:
    TDiskGaugePainter(TFrame2 *frame, QProgressBar *gauge) : QObject(gauge), FFrame(frame), FGauge(gauge) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == FGauge && e->type() == QEvent::Paint) {
            QPainter p(FGauge);
            FFrame->pbDiskGaugeDraw(p, FGauge->rect().adjusted(0, 0, -1, -1));
            return true;
        }
        if (watched == FGauge && e->type() == QEvent::MouseButtonRelease) {
            FFrame->pbDiskGaugeClick(FGauge);
            return false;
        }
        return false;
    }

private:
    TFrame2 *FFrame;
    QProgressBar *FGauge;
};

// Colours the FTP log's lines: server replies by their code, our commands in
// the skin's text colour; one line, centred vertically, no prefix handling.
class TFTPLogDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option->features &= ~QStyleOptionViewItem::WrapText;
        const bool selected = option->state & QStyle::State_Selected;
        const QColor c =
            TFrame2::FTPLogLineColor(option->text, selected, ThemeColorToQColor(GetThemeColor(ccNormalText)));
        if (c.isValid())
            option->palette.setColor(QPalette::Text, c);
    }
};

} // namespace

void TFrame2::InstallFTPLogColours()
{
    if (spTBXlbFTPLog)
        spTBXlbFTPLog->setItemDelegate(new TFTPLogDelegate(spTBXlbFTPLog));
}

// ---- Default report columns -------------------------------------------------------

void TFrame2::SetDefaultColumnSize(int32_t columnIndex, int32_t size)
{
    TTLColumnHeader *cols = frmLVSyncsManager1 ? frmLVSyncsManager1->TLColumnHeaders() : nullptr;
    if (!cols || !DefaultColumnIndex(columnIndex))
        return;
    // A width the settings give when none was stored is no choice of the
    // user's: the column keeps the width its usual content needs.
    const QList<int32_t> &unchosen = TrovelanderSetting::DefaultColumnsWidthLV();
    if (columnIndex < unchosen.size() && size == unchosen.at(columnIndex))
        return;
    cols->ColDefaultTitleSizes[size_t(columnIndex)] = size;
    // The header is built once with the default columns and not rebuilt for
    // the next folder: a stored width would otherwise never be seen.
    TLVReportColumns *columns = frmLVSyncsManager1->ReportColumns();
    if (cols->IsDefaultColumns && columns && columnIndex < columns->ColumnCount()) {
        columns->SetWidth(columnIndex, size);
        columns->FillWithNameColumn();
    }
}

int32_t TFrame2::GetDefaultColumnSize(int32_t columnIndex) const
{
    TTLColumnHeader *cols = frmLVSyncsManager1 ? frmLVSyncsManager1->TLColumnHeaders() : nullptr;
    if (!cols || !DefaultColumnIndex(columnIndex))
        return 0;
    return cols->ColDefaultTitleSizes[size_t(columnIndex)];
}

void TFrame2::SetColumnOrdering(int32_t columnIndex, int32_t order)
{
    TTLColumnHeader *cols = frmLVSyncsManager1 ? frmLVSyncsManager1->TLColumnHeaders() : nullptr;
    if (!cols || !DefaultColumnIndex(columnIndex))
        return;
    cols->ColOrdering[size_t(columnIndex)] = order;
    // The header re-reads the order from the view whenever it shows the
    // default columns, so an order that is only stored would be lost at the
    // next folder: once the stored order is whole again, the view takes it.
    if (cols->IsDefaultColumns && cols->myLV && cols->myLV->ColumnCount() >= 8 && IsPermutation(cols->ColOrdering))
        for (int position = 0; position < 8; ++position)
            cols->myLV->SetColumnPosition(cols->ColOrdering[size_t(position)], position);
}

QString TFrame2::GetColumnOrderAsString() const
{
    TTLColumnHeader *cols = frmLVSyncsManager1 ? frmLVSyncsManager1->TLColumnHeaders() : nullptr;
    return cols ? cols->GetColumnsArrayAsString() : QStringLiteral("01234567");
}

// ---- Mounts, crumb bar --------------------------------------------------------------

void TFrame2::UpdateVolumeList()
{
    PCItemIDList shown = MyFrmLVControler ? MyFrmLVControler->FullPIDL() : nullptr;
    if (shown && TLMyComputerPIDL && ILIsEqual(shown, TLMyComputerPIDL)) {
        ChangeInFolder = true;
        RefreshListIfChangeInFolder();
    }
    if (FrmPanelDrive1)
        FrmPanelDrive1->Populate(true);
    // Volumes hang below the tree's top node: that one is read again.
    if (frmShellTree1)
        frmShellTree1->RefreshNode(frmShellTree1->NodeIndex(frmShellTree1->FirstNode()));
}

namespace {

// A typed local path (absolute, or relative to the pane's folder `here`) of
// which nothing exists, not even an archive holding it.
bool TypedPathIsMissing(const QString &typed, const QString &here)
{
    // Server addresses and shell names are for the models to judge; any
    // other text, "://" in it or not, is a path here, and it is missing when
    // the nearest thing of it that exists is a folder. A file on the way is
    // an archive, whose inside the archive's model reads.
    if (typed.isEmpty() || TFrmLVControler::IsServerAddress(typed) || typed.startsWith(QLatin1String("::")))
        return false;
    QString path = typed;
    if (!path.startsWith(QLatin1Char('/'))) {
        if (!here.startsWith(QLatin1Char('/')))
            return false;
        path = here + QLatin1Char('/') + path;
    }
    path = QDir::cleanPath(path);
    if (NativePathExists(path))
        return false;
    for (QString up = path; up.size() > 1;) {
        up = up.left(std::max<qsizetype>(up.lastIndexOf(QLatin1Char('/')), 1));
        if (NativePathExists(up))
            return NativeDirectoryExists(up);
    }
    return true;
}

} // namespace

void TFrame2::TLCrumbBar1NewPath(QObject *, const QString &newPath, PCItemIDList newPIDL)
{
    if (!MyFrmLVControler)
        return;
    if (newPIDL) {
        PCItemIDList current = MyFrmLVControler->FullPIDL();
        const bool parent = current && ILIsParent(newPIDL, current, false) && !ILIsEqual(newPIDL, current);
        TPidlGuard left(parent ? ILClone(current) : nullptr);
        MyFrmLVControler->SetPath(newPIDL, nullptr, 0);
        if (left.P)
            MyFrmLVControler->SetFocusedByParenthood(left.P);
    } else {
        QString path = newPath;
        // An address keeps its slashes: "ftp://" is no folder "ftp:".
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')) && !TFrmLVControler::IsServerAddress(path))
            path.chop(1);
        if (TypedPathIsMissing(path, FPath)) {
            // Opening the nearest folder that exists would pass for the
            // place asked for: the user hears why and the pane stays.
            MessageBoxWithTitle(TLFillPercentS(TLText("TLListPathNotFound"), {path}), TLText("TLListCannotBrowseTitle"),
                                CommonButtons({tcbOk}), tiError);
            FocusListControl();
            return;
        }
        MyFrmLVControler->SetPath(path, false);
    }
    FocusListControl();
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->MakeVisible(frmLVSyncsManager1->GetFocusedItemIndex(), false);
    NotifyProperty(pcFrame2Focused, true);
    PathHasChanged();
}

void TFrame2::TLCrumbBar1BeginEdit(QObject *)
{
    // The list takes the focus from wherever it was, then the bar's edit box
    // takes it for the typing.
    FocusListControl();
    if (TLCrumbBar1)
        if (auto *edit = TLCrumbBar1->findChild<QLineEdit *>(); edit && edit->isVisible())
            edit->setFocus(Qt::OtherFocusReason);
    NotifyProperty(pcFrame2Focused, false);
}

void TFrame2::TLCrumbBar1EndEdit(QObject *)
{
    NotifyProperty(pcFrame2Focused, true);
    FocusListControl();
}

// ---- Disk gauge ------------------------------------------------------------------------

void TFrame2::pbDiskGaugeClick(QObject *)
{
    if (OnQueryMoreDiskInfos)
        OnQueryMoreDiskInfos(this);
}

TFrame2::TDiskGaugeFill TFrame2::DiskGaugeFill(int32_t minimum, int32_t maximum, int32_t position, QRect rect)
{
    TDiskGaugeFill out;
    position = std::clamp(position, std::min(minimum, maximum), std::max(minimum, maximum));
    if (minimum < maximum && minimum < position) {
        out.Percent = static_cast<int32_t>(int64_t(position) * 100 / (int64_t(maximum) - minimum));
        out.Filled = QRect(rect.left(), rect.top(), rect.width() * out.Percent / 100, rect.height());
    }
    return out;
}

void TFrame2::pbDiskGaugeDraw(QPainter &canvas, QRect rect)
{
    if (!pbDiskGauge)
        return;
    const TDiskGaugeFill fill =
        DiskGaugeFill(pbDiskGauge->minimum(), pbDiskGauge->maximum(), pbDiskGauge->value(), rect);
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::white);
    canvas.drawRect(rect);
    if (!fill.Filled.isEmpty()) {
        canvas.setBrush(ProgressColor(static_cast<uint8_t>(fill.Percent)));
        canvas.drawRect(fill.Filled);
    }
    pbDiskGauge->setFormat(QString::number(fill.Percent) + QLatin1Char('%'));
}

void TFrame2::InstallDiskGaugePainter()
{
    if (pbDiskGauge)
        pbDiskGauge->installEventFilter(new TDiskGaugePainter(this, pbDiskGauge));
}

// ---- FTP log ---------------------------------------------------------------------------

QColor TFrame2::FTPLogLineColor(const QString &line, bool selected, QColor normalText)
{
    if (line.isEmpty() || selected)
        return QColor();
    if (line.startsWith(QLatin1Char('<'))) {
        // Replies carry their code after the first " : "; 4xx and 5xx are errors.
        const qsizetype sep = line.indexOf(QLatin1String(" : "));
        const QChar code = sep >= 0 && sep + 3 < line.size() ? line.at(sep + 3) : QChar();
        return code == QLatin1Char('4') || code == QLatin1Char('5') ? QColor(Qt::red) : QColor(Qt::darkGreen);
    }
    if (line.startsWith(QLatin1Char('>')))
        return normalText;
    return QColor();
}
