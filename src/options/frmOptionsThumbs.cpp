// The Thumbnails and Diff pages of the options dialog.
#include "options/frmOptions.h"

#include "options/TColorEdit.h"
#include "settings/TLSettingKeys.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLSkins.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TrovelanderSetting;

namespace {

// The slider offers the sizes the setting takes.
constexpr int kThumbMin = kThumbSizeMin;
constexpr int kThumbMax = kThumbSizeMax;

} // namespace

// Turns a stored size in screen pixels into a slider position in 96 dpi units, rounded to the
// nearest whole number and then held within the slider's range. At 144 dpi a stored 150 becomes
// 150 * 96 / 144 = 100 before that limit. A dpi of zero or less counts as 96.
int32_t TTLOptions::ThumbPositionOf(int32_t storedSize, int32_t dpi)
{
    return qBound(kThumbMin, MulDiv(storedSize, 96, dpi > 0 ? dpi : 96), kThumbMax);
}

// The way back: position 100 at 144 dpi gives 150 pixels. Nothing is clamped here, so the position
// has to be in the slider's range already.
int32_t TTLOptions::ThumbSizeOf(int32_t position, int32_t dpi)
{
    return MulDiv(position, dpi > 0 ? dpi : 96, 96);
}

// ---- Thumbnails ----------------------------------------------------------------------------------

void TTLOptions::BuildThumbsPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("System thumbnails"), page);
    group->setObjectName(QStringLiteral("gbIExtractImage"));
    auto *g = new QVBoxLayout(group);
    rgIExtractImage = new QButtonGroup(group);
    rgIExtractImage->setObjectName(QStringLiteral("rgIExtractImage"));
    const char *choices[] = {"Always try to get system thumbnails first", "Use system thumbnails if internal fails",
                             "Never use system thumbnails"};
    for (int i = 0; i < 3; ++i) {
        auto *rb = new QRadioButton(QLatin1String(choices[i]), group);
        rb->setObjectName(QStringLiteral("rgIExtractImage%1").arg(i));
        // The button id is the number kept in ThIExtractPrior, so moving a caption would change
        // what a saved 0, 1 or 2 means.
        rgIExtractImage->addButton(rb, i);
        g->addWidget(rb);
    }
    // idClicked reports the user's clicks and not setChecked, so filling the page in
    // TSVignettesShow does not count as an edit.
    connect(rgIExtractImage, &QButtonGroup::idClicked, this, [this] { SimpleApplyEnable(); });
    v->addWidget(group);

    chkThumbInInfoTip = new QCheckBox(QStringLiteral("Show thumbnail in infotips"), page);
    chkThumbInInfoTip->setObjectName(QStringLiteral("chkThumbInInfoTip"));
    connect(chkThumbInInfoTip, &QCheckBox::clicked, this, [this] { SimpleApplyEnable(); });
    v->addWidget(chkThumbInInfoTip);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Size of the thumbnails"), page));
    trckThumb = new QSlider(Qt::Horizontal, page);
    trckThumb->setObjectName(QStringLiteral("trckThumb"));
    // Done before valueChanged is connected, because setting a range can move the slider's value
    // and would then run the handler.
    trckThumb->setRange(kThumbMin, kThumbMax);
    trckThumb->setPageStep(16);
    trckThumb->setTickPosition(QSlider::TicksBelow);
    trckThumb->setTickInterval(25);
    sizeRow->addWidget(trckThumb, 1);
    lblThumbSizeValue = new QLabel(page);
    lblThumbSizeValue->setObjectName(QStringLiteral("lblThumbSizeValue"));
    lblThumbSizeValue->setMinimumWidth(PxlDPI(32));
    sizeRow->addWidget(lblThumbSizeValue);
    v->addLayout(sizeRow);
    // Until the loader has set the position, a change only counts as an edit.
    connect(trckThumb, &QSlider::valueChanged, this, [this] {
        // TSVignettesShow raises the flag after its own setValue. Until then the label and the
        // preview are left alone here, as the loader refreshes both itself.
        if (FThumbHandlerAttached)
            TntEdThWidthChange();
        else
            SimpleApplyEnable();
    });

    pnlThumbPreview = new QWidget(page);
    pnlThumbPreview->setObjectName(QStringLiteral("pnlThumbPreview"));
    pnlThumbPreview->setMinimumHeight(PxlDPI(kThumbMax) + 4);
    img32Thumb = new QLabel(pnlThumbPreview);
    img32Thumb->setObjectName(QStringLiteral("img32Thumb"));
    img32Thumb->setFrameShape(QFrame::Box);
    img32Thumb->setAutoFillBackground(true);
    img32Thumb->setBackgroundRole(QPalette::Mid);
    v->addWidget(pnlThumbPreview, 1);
    // No layout manages the frame inside this panel. It is centred by hand from the panel's width,
    // so a resize makes its place stale; the filter lets the dialog see such events.
    pnlThumbPreview->installEventFilter(this);
}

// Loads the page once. Later calls return at once, so edits not yet applied survive when the page
// is shown again.
void TTLOptions::TSVignettesShow()
{
    if (FLoaded[opThumbs])
        return;
    FLoaded[opThumbs] = true;
    // button() returns null for an unknown id. A stored value outside 0 to 2 thus leaves nothing
    // chosen, and ApplyThumbsPage then keeps that value.
    if (QAbstractButton *b = rgIExtractImage->button(ThIExtractPrior))
        b->setChecked(true);
    chkThumbInInfoTip->setChecked(ThumbnailInInfotip);
    const int pos = ThumbPositionOf(ThumbSize, ScreenDpi());
    trckThumb->setValue(pos);
    // Raised after setValue so that loading does not run TntEdThWidthChange. The label and the
    // frame therefore need the explicit refresh that follows.
    FThumbHandlerAttached = true;
    lblThumbSizeValue->setText(QString::number(trckThumb->value()));
    UpdateFakeThumbSizePos();
}

void TTLOptions::TntEdThWidthChange()
{
    const int pos = trckThumb->value();
    // Compares in slider units: with ThumbSize 150 at 144 dpi, position 100 is the stored size and
    // adds no edit. Returning to it does not take back an edit already counted.
    if (pos != MulDiv(ThumbSize, 96, ScreenDpi()))
        SimpleApplyEnable();
    lblThumbSizeValue->setText(QString::number(pos));
    UpdateFakeThumbSizePos();
}

void TTLOptions::UpdateFakeThumbSizePos()
{
    // The preview shows the size in real screen pixels. A side of 150 in a panel 400 wide puts the
    // frame at x = 125.
    const int side = ThumbSizeOf(trckThumb->value(), ScreenDpi());
    img32Thumb->resize(side, side);
    img32Thumb->move((pnlThumbPreview->width() - side) / 2, 2);
}

void TTLOptions::ApplyThumbsPage()
{
    ThumbSize = ThumbSizeOf(trckThumb->value(), ScreenDpi());
    // checkedId() is -1 while nothing is chosen, and that must not overwrite the setting.
    if (rgIExtractImage->checkedId() >= 0)
        ThIExtractPrior = rgIExtractImage->checkedId();
    ThumbnailInInfotip = chkThumbInInfoTip->isChecked();
}

// ---- Diff -----------------------------------------------------------------------------------------

void TTLOptions::BuildDiffPage(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    auto *colors = new QGroupBox(QStringLiteral("Diff colors"), page);
    colors->setObjectName(QStringLiteral("gbDiffColors"));
    auto *g = new QGridLayout(colors);
    clredMissing = new TColorEdit(colors);
    clredMissing->setObjectName(QStringLiteral("clredMissing"));
    clredModified = new TColorEdit(colors);
    clredModified->setObjectName(QStringLiteral("clredModified"));
    g->addWidget(clredMissing, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Color for missing elements"), colors), 0, 1);
    g->addWidget(clredModified, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Color for modified elements"), colors), 1, 1);
    g->setColumnStretch(1, 1);
    for (TColorEdit *e : {clredMissing, clredModified}) {
        WireColorEdit(e);
        connect(e, &TColorEdit::Changed, this, [this] { SimpleApplyEnable(); });
    }
    v->addWidget(colors);

    chkUseExternalDiffTool = new QCheckBox(QStringLiteral("Use an external diff tool"), page);
    chkUseExternalDiffTool->setObjectName(QStringLiteral("chkUseExternalDiffTool"));
    v->addWidget(chkUseExternalDiffTool);
    auto *pathLabel = new QLabel(QStringLiteral("Select the external tool you want to use in the editbox below"), page);
    // No member holds this label: chkUseExternalDiffToolClick finds it by this object name. With
    // another name it would silently be skipped there and never greyed.
    pathLabel->setObjectName(QStringLiteral("lblExtDiffPath"));
    v->addWidget(pathLabel);
    auto *pathRow = new QHBoxLayout;
    btnedExternalDiffToolPath = new QLineEdit(page);
    btnedExternalDiffToolPath->setObjectName(QStringLiteral("btnedExternalDiffToolPath"));
    btnExternalDiffToolPath = new QToolButton(page);
    btnExternalDiffToolPath->setObjectName(QStringLiteral("btnExternalDiffToolPath"));
    btnExternalDiffToolPath->setText(QStringLiteral("..."));
    pathRow->addWidget(btnedExternalDiffToolPath, 1);
    pathRow->addWidget(btnExternalDiffToolPath);
    v->addLayout(pathRow);
    // %1 and %2 are meant to be read by the user as they stand, so this text must not go through
    // arg().
    lblExtDiffParams = new QLabel(
        QStringLiteral("In the below editbox, define the command line parameters of the external tool.\n"
                       "Example: /switch1 %1 /switch2 %2.\n"
                       " - %1 refers to the item to compare from the focused panel.\n"
                       " - %2 is the item from the opposite panel.\n"
                       "If left empty, Trovelander will use \"%1 %2\" by default without additional parameters."),
        page);
    lblExtDiffParams->setObjectName(QStringLiteral("lblExtDiffParams"));
    v->addWidget(lblExtDiffParams);
    edExternalDiffToolParams = new QLineEdit(page);
    edExternalDiffToolParams->setObjectName(QStringLiteral("edExternalDiffToolParams"));
    v->addWidget(edExternalDiffToolParams);
    v->addStretch(1);

    // toggled also fires when code changes the state, so loading and clicking both reach the
    // handler.
    connect(chkUseExternalDiffTool, &QCheckBox::toggled, this, [this] { chkUseExternalDiffToolClick(); });
    connect(btnExternalDiffToolPath, &QToolButton::clicked, this, [this] {
        // Browsing starts in the folder of the path now in the edit. An empty result leaves that
        // text as it was.
        const QString chosen = OpenDialog(QFileInfo(btnedExternalDiffToolPath->text()).absolutePath());
        if (!chosen.isEmpty())
            btnedExternalDiffToolPath->setText(chosen);
    });
}

void TTLOptions::TScomparateurShow()
{
    if (FLoaded[opDiff])
        return;
    FLoaded[opDiff] = true;
    // Setting a colour edit runs its handler, as a choice would.
    clredMissing->SetSelectedColor(ColorMissing, true);
    clredModified->SetSelectedColor(ColorModified, true);
    // The setting names the internal tool and the box the external one, so the value is negated
    // here and again in ApplyDiffPage.
    chkUseExternalDiffTool->setChecked(!UseInternalDiffTool);
    // setChecked sends no signal when the state stays the same. A new box is unchecked, so with
    // the internal tool in use the path fields would stay enabled without this call.
    chkUseExternalDiffToolClick();
    btnedExternalDiffToolPath->setText(PathOfExternalDiffTool);
    edExternalDiffToolParams->setText(ParamsOfExternalDiffTool);
}

void TTLOptions::chkUseExternalDiffToolClick()
{
    // Does not count as an edit of its own.
    const bool on = chkUseExternalDiffTool->isChecked();
    // The list type is spelled out because the pointers have different widget types. Disabled
    // fields keep their text.
    for (QWidget *w : std::initializer_list<QWidget *>{findChild<QLabel *>(QStringLiteral("lblExtDiffPath")),
                                                       btnedExternalDiffToolPath, btnExternalDiffToolPath,
                                                       edExternalDiffToolParams, lblExtDiffParams})
        if (w)
            w->setEnabled(on);
}

void TTLOptions::ApplyDiffPage()
{
    ColorMissing = clredMissing->SelectedColor();
    ColorModified = clredModified->SelectedColor();
    UseInternalDiffTool = !chkUseExternalDiffTool->isChecked();
    // Path and parameters are stored even with the box unchecked, so they are still there when the
    // external tool is chosen again.
    PathOfExternalDiffTool = btnedExternalDiffToolPath->text();
    ParamsOfExternalDiffTool = edExternalDiffToolParams->text();
}
