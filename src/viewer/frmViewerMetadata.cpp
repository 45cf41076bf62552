// The viewer frame's metadata pane: the shown file's tags as ExifTool reads
// them, grouped under captions, with a popup menu that copies them.
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"
#include "viewer/meta/TLExifTool.h"
#include "viewer/meta/TLMetadataReader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>

// Builds the tree, its popup menu and the toolbar switch, and ties them to language and preference
// changes. The pane with its layout and the main toolbar must exist already, and the options
// action too if its command is to trigger a new read.
void TFrmViewer::CreateMetadataPane()
{
    dckpnlMetadata->setWindowTitle(TLText("frmViewerdckpnlMetadata"));
    VSTMetadata = new QTreeView(dckpnlMetadata);
    VSTMetadata->setObjectName(QStringLiteral("VSTMetadata"));
    FMetadataModel = new QStandardItemModel(0, 2, VSTMetadata);
    VSTMetadata->setModel(FMetadataModel);
    // The rows form a flat list, so nothing needs branch marks or expanding.
    VSTMetadata->setRootIsDecorated(false);
    VSTMetadata->setUniformRowHeights(true);
    VSTMetadata->setItemsExpandable(false);
    VSTMetadata->setSelectionBehavior(QAbstractItemView::SelectRows);
    VSTMetadata->setSelectionMode(QAbstractItemView::SingleSelection);
    VSTMetadata->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VSTMetadata->setContextMenuPolicy(Qt::CustomContextMenu);
    VSTMetadata->header()->setStretchLastSection(false);
    VSTMetadata->header()->setSectionsMovable(false);
    VSTMetadata->setColumnWidth(0, 110);
    VSTMetadata->setColumnWidth(1, 250);
    dckpnlMetadata->layout()->addWidget(VSTMetadata);
    // The tree takes the height that the fixed map panel leaves.
    if (auto *box = qobject_cast<QBoxLayout *>(dckpnlMetadata->layout()))
        box->setStretchFactor(VSTMetadata, 1);

    SpTBXPopupMenuMetaData = new QMenu(VSTMetadata);
    SpTBXPopupMenuMetaData->setObjectName(QStringLiteral("SpTBXPopupMenuMetaData"));
    itCopyMetaLine = SpTBXPopupMenuMetaData->addAction(TLText("frmVieweritCopyMetaLine"));
    itCopyMetaLine->setObjectName(QStringLiteral("itCopyMetaLine"));
    itCopyMetaAll = SpTBXPopupMenuMetaData->addAction(TLText("frmVieweritCopyMetaAll"));
    itCopyMetaAll->setObjectName(QStringLiteral("itCopyMetaAll"));
    // Without a current row there is nothing for the single-line copy to take.
    connect(SpTBXPopupMenuMetaData, &QMenu::aboutToShow, this,
            [this] { itCopyMetaLine->setEnabled(VSTMetadata->currentIndex().isValid()); });
    connect(itCopyMetaLine, &QAction::triggered, this, [this] { itCopyMetaLineClick(); });
    connect(itCopyMetaAll, &QAction::triggered, this, [this] { itCopyMetaAllClick(); });
    connect(VSTMetadata, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The row under the pointer becomes current before the menu opens, so the copy command
        // takes that row. A click on empty space keeps the earlier one.
        const QModelIndex at = VSTMetadata->indexAt(pos);
        if (at.isValid())
            VSTMetadata->setCurrentIndex(at);
        // A scrolling view reports this position in coordinates of its viewport, so the viewport
        // does the mapping.
        SpTBXPopupMenuMetaData->popup(VSTMetadata->viewport()->mapToGlobal(pos));
    });

    TBXItShowInfo = new QAction(TLText("frmViewerTBXItShowInfo"), this);
    TBXItShowInfo->setObjectName(QStringLiteral("TBXItShowInfo"));
    TBXItShowInfo->setToolTip(TLText("frmViewerTBXItShowInfoHint"));
    TBXItShowInfo->setStatusTip(TLText("frmViewerTBXItShowInfoHint"));
    TBXItShowInfo->setCheckable(true);
    // Set before the toggled signal is connected, so building the pane does not write the setting.
    TBXItShowInfo->setChecked(true);
    TBXTbVwMain->addAction(TBXItShowInfo);
    connect(TBXItShowInfo, &QAction::toggled, this, [this](bool on) {
        dckpnlMetadata->setVisible(on);
        if (ViewerIniKeeper)
            ViewerIniKeeper->ViMMShowMetadataPane = on;
    });

    auto *lang = new TTLLanguageController(this);
    lang->AddProperty(dckpnlMetadata, "windowTitle", QStringLiteral("frmViewerdckpnlMetadata"));
    lang->AddProperty(TBXItShowInfo, "text", QStringLiteral("frmViewerTBXItShowInfo"));
    lang->AddProperty(TBXItShowInfo, "toolTip", QStringLiteral("frmViewerTBXItShowInfoHint"));
    lang->AddProperty(itCopyMetaLine, "text", QStringLiteral("frmVieweritCopyMetaLine"));
    lang->AddProperty(itCopyMetaAll, "text", QStringLiteral("frmVieweritCopyMetaAll"));
    connect(lang, &TTLLanguageController::DKLangLanguageChanged, this, [this] {
        // The tool answers in the interface's language where it has one.
        const QString code = LanguageCodes(TLCurrentLanguageID()).ExifTool;
        // A language without a code of its own keeps the one used before.
        if (!code.isEmpty())
            FMetadataLanguage = code;
        // Forced, because the list is already filled with names in the former language.
        ReadMetadata(true);
    });
    // The preferences command empties the list; the file is read again
    // under the new settings.
    if (TBXItOptions)
        connect(TBXItOptions, &QAction::triggered, this, [this] { ReadMetadata(false); });
    // Also sets the column headings, which is why it runs with no data yet.
    FillMetadataTree();
}

// The three lists are emptied together, since FillMetadataTree takes differing sizes as a sign
// that it must split the lines itself.
void TFrmViewer::ClearMetadata()
{
    FMetadataList.clear();
    FMetadataNames.clear();
    FMetadataValues.clear();
    FillMetadataTree();
}

// Asks the reader for the shown file's tags. With Force a request is made even if a list is there
// or an answer is due. Without it, a request needs an empty list and no pending answer for the
// same file.
void TFrmViewer::ReadMetadata(bool Force)
{
    if (Force)
        FMetadataList.clear();
    // The answer for this file is on its way: asking again would only wait longer.
    const bool waiting = FMetadataPending && FMetadataPendingFile == FLongFilePath;
    if (FMetadataList.isEmpty() && (Force || !waiting)) {
        FMetadataNames.clear();
        FMetadataValues.clear();
        FMetadataOrientation = TDescValNum();
        FMetadataRotation = TDescValNum();
        if (!FLongFilePath.isEmpty()) {
            // Marked before the request is made, because MetadataArrived clears the mark.
            FMetadataPending = true;
            FMetadataPendingFile = FLongFilePath;
            const QString code = LanguageCodes(TLCurrentLanguageID()).ExifTool;
            FMetadataLanguage = code.isEmpty() ? FMetadataLanguage : code;
            TTLMetadataReader::Instance().Request(this, FLongFilePath, FMetadataLanguage,
                                                  [this](const TMetadataAnswer &a) { MetadataArrived(a); });
        } else {
            // With no file there is nothing to wait for, so an outstanding request is cancelled
            // and the map goes too.
            FMetadataPending = false;
            TTLMetadataReader::Instance().Cancel(this);
            HideMap();
        }
    }
    // Runs before the answer comes, so the rows of the former file disappear at once.
    FillMetadataTree();
}

// Takes over an answer and brings tree, map and rotation up to date. An answer for a file that is
// no longer shown is dropped.
void TFrmViewer::MetadataArrived(const TMetadataAnswer &Answer)
{
    // Only the latest request is answered: nothing else is on its way now.
    FMetadataPending = false;
    if (Answer.FileName != FLongFilePath)
        return;
    FMetadataList = Answer.Lines;
    FMetadataNames.clear();
    FMetadataValues.clear();
    // Name and value come apart already, so a "=" inside a value does no harm here.
    for (const auto &[name, value] : Answer.Pairs) {
        FMetadataNames << name;
        FMetadataValues << value;
    }
    FMetadataOrientation = Answer.Orientation;
    FMetadataRotation = Answer.Rotation;
    bool lonOk = false, latOk = false;
    const double lonDeg = Answer.Longitude.NumericValue.toDouble(&lonOk);
    const double latDeg = Answer.Latitude.NumericValue.toDouble(&latOk);
    if (Answer.Longitude.HasNumericValue && Answer.Latitude.HasNumericValue && lonOk && latOk)
        ShowMapPosition(latDeg, lonDeg);
    else
        HideMap();
    FillMetadataTree();
    if (FOrientationWanted)
        ApplyImageOrientation();
    ApplyVideoRotationRule();
    // Emitted last, so that receivers find the lists, tree and rotation already updated.
    emit MetadataRead();
}

// Rebuilds all rows from the name and value lists. It does nothing before the pane is created.
void TFrmViewer::FillMetadataTree()
{
    if (!FMetadataModel)
        return;
    // Lines that did not come from the tool (none now) split at their first "=".
    if (FMetadataNames.size() != FMetadataList.size()) {
        FMetadataNames.clear();
        FMetadataValues.clear();
        for (const QString &line : std::as_const(FMetadataList)) {
            // "Comment=a=b" gives the name "Comment" and the value "a=b". A line without "="
            // becomes a name with an empty value.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            FMetadataNames << (eq < 0 ? line : line.left(eq));
            FMetadataValues << (eq < 0 ? QString() : line.mid(eq + 1));
        }
    }
    FMetadataModel->removeRows(0, FMetadataModel->rowCount());
    FMetadataModel->setRowCount(FMetadataNames.size());
    for (qsizetype i = 0; i < FMetadataNames.size(); ++i) {
        for (int col = 0; col < 2; ++col) {
            const QString &text = col == 0 ? FMetadataNames[i] : FMetadataValues[i];
            auto *item = new QStandardItem(text);
            item->setToolTip(text);
            item->setEditable(false);
            FMetadataModel->setItem(int(i), col, item);
        }
    }
    FMetadataModel->setHorizontalHeaderLabels({TLText("TLListColName"), TLText("TLListColAttrs")});
}

// Joins names and values into lines that end in CR LF, the last one included. With Tab, "Width"
// and "640" give "Width", a tab and "640", otherwise "Width: 640". The value "-" marks a caption
// row, so "EXIF" with "-" gives "EXIF:". Extra entries in the longer list are left out.
QString TFrmViewer::MetadataCopyText(const QStringList &Names, const QStringList &Values, bool Tab)
{
    QString text;
    for (qsizetype i = 0; i < Names.size() && i < Values.size(); ++i) {
        text += Names[i];
        if (Values[i] == QLatin1String("-"))
            text += QLatin1Char(':');
        else
            text += (Tab ? QStringLiteral("\t") : QStringLiteral(": ")) + Values[i];
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TFrmViewer::itCopyMetaLineClick()
{
    const QModelIndex cur = VSTMetadata ? VSTMetadata->currentIndex() : QModelIndex();
    // The row is checked against the list as well, since it is used as an index into it.
    if (!cur.isValid() || cur.row() >= FMetadataNames.size()) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setText(
        MetadataCopyText({FMetadataNames[cur.row()]}, {FMetadataValues[cur.row()]}, true));
}

void TFrmViewer::itCopyMetaAllClick()
{
    // The full copy uses ": " between name and value, while the single line above uses a tab.
    QApplication::clipboard()->setText(MetadataCopyText(FMetadataNames, FMetadataValues, false));
}
