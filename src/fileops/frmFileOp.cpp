#include "fileops/frmFileOp.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "imaging/clsTLImageList.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

TformFileOp::TShowInterceptor &ShowInterceptor()
{
    static TformFileOp::TShowInterceptor interceptor;
    return interceptor;
}

// File-system items are named by their path, the others by the name the
// address bar would show.
QString ItemPathName(const TShellFolderPtr &parent, PCItemIDList relative)
{
    if (!parent || !relative)
        return {};
    return GetDisplayName(parent, relative, IsFileSystem(parent, relative) ? SHGDN_FORPARSING : SHGDN_FORADDRESSBAR);
}

QString TargetName(PCItemIDList target)
{
    if (!target)
        return {};
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (!ILIsEmpty(target) && SUCCEEDED(SHBindToParent(target, TLDesktopFolder, &parent, &last)) && parent)
        return ItemPathName(parent, last);
    return GetDisplayNameFromAbsoluteID(target);
}

// True when p lies inside the bytes of list.
bool PointsInto(PCItemIDList p, PCItemIDList list)
{
    if (!p || !list)
        return false;
    const auto *begin = reinterpret_cast<const char *>(list);
    const auto *at = reinterpret_cast<const char *>(p);
    return at >= begin && at < begin + ILGetSize(list);
}

} // namespace

void TformFileOp::SetShowInterceptorForTests(TShowInterceptor interceptor)
{
    ShowInterceptor() = std::move(interceptor);
}

// The settings file and section (layout, recent destinations) are read by
// the full dialog of the copy engine; this one has nothing to keep.
TformFileOp::TformFileOp(QWidget *owner, const QString &, const QString &) : QDialog(owner)
{
    InitGlobalVariables();
    setObjectName(QStringLiteral("formFileOp"));
    setWindowTitle(TLText("frmFileOpCaption"));

    FList = new QTreeWidget(this);
    FList->setObjectName(QStringLiteral("lvItems"));
    FList->setRootIsDecorated(false);
    FList->setColumnCount(2);
    FList->setHeaderLabels({TLText("frmFileOpColName"), TLText("frmFileOpColPath")});
    FList->header()->setStretchLastSection(true);
    FList->setSelectionMode(QAbstractItemView::NoSelection);

    FTargetLabel = new QLabel(this);
    FTargetLabel->setObjectName(QStringLiteral("lblTarget"));
    FTargetLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    FBtnOK = new QPushButton(TLText("frmFileOpBtnOK"), this);
    FBtnOK->setObjectName(QStringLiteral("btnOK"));
    FBtnOK->setDefault(true);
    FBtnCancel = new QPushButton(TLText("frmFileOpBtnCancel"), this);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addWidget(FTargetLabel);
    layout->addLayout(buttons);

    connect(FBtnOK, &QPushButton::clicked, this, &TformFileOp::OKClicked);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 320);
}

TformFileOp::~TformFileOp()
{
    if (OnFrmFileOpDestroyed)
        OnFrmFileOpDestroyed(this);
    // SimplePIDL points into FullPIDL: only FullPIDL is ours to free.
    for (TFileOperated &item : FItems) {
        ILFree(item.FullPIDL);
        item.FullPIDL = nullptr;
        item.SimplePIDL = nullptr;
    }
    ILFree(PIDLTarget);
    PIDLTarget = nullptr;
}

int32_t TformFileOp::AddFOToList()
{
    FItems.append(TFileOperated());
    return int32_t(FItems.size() - 1);
}

void TformFileOp::ListFOParams(int32_t index, const TShellFolderPtr &parentFolder, PCItemIDList simplePIDL,
                               PItemIDList fullPIDL, int32_t imageIndex, bool sort)
{
    if (index < 0 || index >= FItems.size()) {
        ILFree(fullPIDL); // ours all the same
        return;
    }
    TFileOperated &item = FItems[index];
    if (item.FullPIDL != fullPIDL)
        ILFree(item.FullPIDL);
    item.FullPIDL = fullPIDL;
    // Never a list of the caller's: the record must not outlive what it points to.
    item.SimplePIDL = PointsInto(simplePIDL, fullPIDL) ? simplePIDL : ILFindLastID(fullPIDL);
    item.ParentFolder = parentFolder;
    item.ImageIndex = imageIndex;
    if (item.ImageIndex == -1 && fullPIDL)
        item.ImageIndex = GetShellIconIndex(parentFolder, item.SimplePIDL, fullPIDL);
    item.IsVirtual = fullPIDL && ILIsVirtual(fullPIDL);
    item.DisplayName = parentFolder && item.SimplePIDL ? GetDisplayName(parentFolder, item.SimplePIDL, SHGDN_NORMAL)
                                                       : GetDisplayNameFromAbsoluteID(fullPIDL);
    item.FilePath = parentFolder ? ItemPathName(parentFolder, item.SimplePIDL) : GetPathNameFromAbsoluteID(fullPIDL);
    if (!sort)
        return;
    std::stable_sort(FItems.begin(), FItems.end(), [](const TFileOperated &a, const TFileOperated &b) {
        const int byPath = a.FilePath.compare(b.FilePath, Qt::CaseInsensitive);
        if (byPath != 0)
            return byPath < 0;
        return a.DisplayName.compare(b.DisplayName, Qt::CaseInsensitive) < 0;
    });
    RefreshList();
}

void TformFileOp::RefreshList()
{
    FList->clear();
    const auto style = TImgListStyle(FSmLVILHandle);
    for (const TFileOperated &item : std::as_const(FItems)) {
        auto *row = new QTreeWidgetItem(FList, {item.DisplayName, item.FilePath});
        if (item.ImageIndex >= 0) {
            const QImage icon = ImgLstExtractIcoWithAlpha(item.ImageIndex, 16, 16, style);
            if (!icon.isNull())
                row->setIcon(0, QIcon(QPixmap::fromImage(icon)));
        }
    }
    FList->resizeColumnToContents(0);
    FTargetLabel->setText(TargetName(PIDLTarget));
}

void TformFileOp::FireCreatedOnce()
{
    if (FCreatedFired)
        return;
    FCreatedFired = true;
    if (OnFrmFileOpCreated)
        OnFrmFileOpCreated(this);
}

void TformFileOp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FireCreatedOnce();
}

int TformFileOp::ShowModal()
{
    RefreshList();
    if (const TShowInterceptor interceptor = ShowInterceptor()) {
        FireCreatedOnce();
        return interceptor(*this, true);
    }
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

void TformFileOp::ShowNonModal(QWidget *popupParent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (popupParent && popupParent != parentWidget())
        setParent(popupParent, windowFlags());
    setWindowModality(Qt::NonModal);
    setModal(false);
    RefreshList();
    if (const TShowInterceptor interceptor = ShowInterceptor()) {
        FireCreatedOnce();
        interceptor(*this, false);
        return;
    }
    show();
    raise();
    activateWindow();
}

bool TformFileOp::LaunchOperation()
{
    TFileOperationRequest request;
    request.Operation = OperationType;
    for (const TFileOperated &item : std::as_const(FItems))
        if (item.Allowed && item.FullPIDL)
            request.Sources.push_back(item.FullPIDL);
    request.Target = PIDLTarget;
    request.Background = DoOnBackGround;
    if (request.Sources.empty() || !RequestFileOperation(request))
        return false;
    // A callback may close the dialog: nothing of it is touched once it is gone.
    QPointer<TformFileOp> self(this);
    if (OnFrmFileOpLaunched)
        OnFrmFileOpLaunched(this);
    // The request runs the operation (or queues it with the engine, which
    // re-reads the panels itself); the follow-up of this start is due now.
    if (self && ActionToPerformAtTerminate)
        ActionToPerformAtTerminate();
    return true;
}

void TformFileOp::OKClicked()
{
    QPointer<TformFileOp> self(this);
    if (LaunchOperation()) {
        if (self)
            accept();
        return;
    }
    MessageBox(TLText("TLOpsTrdErrUnk"), MB_OK | MB_ICONERROR);
    if (self)
        reject();
}
