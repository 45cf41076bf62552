/*
 * Presents a folder's statistics in two stacked pages: a scan page that offers the folder and
 * shows progress, and a statistics page of cards, charts and figures. SetFolderToScan picks the
 * folder and decides which buttons appear; a click leads through Scan to a worker thread that
 * fills the TFolderStats owned here. The worker's callbacks drive the rest: progress reports are
 * thinned out before they reach the label, and the finish or error handler lets the thread go and
 * puts the controls back to idle. A non-null FScanThread means a scan is running, which blocks a
 * second one and keeps a language change from reading half-written statistics.
 */
#include "viewer/frameFolderStats.h"

#include "folderstats/uFolderScanner.h"
#include "foundation/ImageExtract.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/libDrawing.h"
#include "platform/lang/TLLanguage.h"
#include "shellui/TLPropertiesDialog.h"
#include "ui/TLLanguageController.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

// Plain text format keeps Qt from taking a folder name or path that looks like HTML as markup.
// Captions pass an empty name because nothing looks them up.
QLabel *NewLabel(QWidget *parent, const char *name, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    return l;
}

void SetBold(QWidget *w)
{
    // font() gives a read-only reference, so the change is made on a copy and set back; size and
    // family stay as they were.
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

// A separator line one pixel thick; the skin refresh recolours them.
QFrame *NewSeparator(QWidget *parent, bool horizontal)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("shpSeparator"));
    line->setFrameShape(QFrame::NoFrame);
    // Without a frame shape the line draws nothing itself: it is visible only through its filled
    // background, so its colour comes from the palette.
    line->setAutoFillBackground(true);
    if (horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// Empty and missing paths and plain files all give false, so callers need no check of their own
// before asking.
bool IsDirectory(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir(); // links followed
}

} // namespace

TframeFolderStats::TframeFolderStats(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameFolderStats1"));
    // Has to exist before the pages are built, since both builders register their texts with it.
    FLang = new TTLLanguageController(this);
    FProgressTimer = new QTimer(this);
    // One shot per start: the timer only delivers a progress report that came too early to be
    // shown, and ScanProgress starts it again when needed.
    FProgressTimer->setSingleShot(true);
    FProgressTimer->setInterval(40);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { ShowPendingProgress(); });
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    TCMain = new QStackedWidget(this);
    TCMain->setObjectName(QStringLiteral("TCMain"));
    lay->addWidget(TCMain);
    // The order of these two calls fixes the page numbers used elsewhere: 0 is the scan page, 1
    // the statistics page.
    TCMain->addWidget(BuildScanPage());
    TCMain->addWidget(BuildStatsPage());
    // Connected only after both pages exist, because the handler reads the tile labels and refills
    // the combo boxes that BuildStatsPage creates.
    connect(FLang, &TTLLanguageController::DKLangLanguageChanged, this, [this] { DKLangLanguageChanged(); });
    SaveTileTemplates();
    TCMain->setCurrentIndex(0);
    RefreshStatsSkin();
}

TframeFolderStats::~TframeFolderStats()
{
    // The worker writes the statistics and queues notifications for the
    // thread object: stop it, wait for it, and free the thread with its
    // queued notifications before the statistics go.
    if (FScanThread) {
        FScanThread->Cancel();
        delete FScanThread;
        FScanThread = nullptr;
    }
}

QWidget *TframeFolderStats::BuildScanPage()
{
    auto *page = new QWidget(TCMain);
    page->setObjectName(QStringLiteral("tsScan"));
    auto *col = new QVBoxLayout(page);
    // This stretch and the equal one at the end keep the column of controls in the vertical middle
    // of the page.
    col->addStretch(1);
    btnVirtProperties = new QPushButton(page);
    btnVirtProperties->setObjectName(QStringLiteral("btnVirtProperties"));
    FLang->AddProperty(btnVirtProperties, "text", QStringLiteral("TLStatsOpenProperties"));
    imgRoot64 = NewLabel(page, "imgRoot64", Qt::AlignCenter);
    imgRoot64->setFixedSize(64, 64);
    lblFolderToScan = NewLabel(page, "lblFolderToScan", Qt::AlignCenter);
    // An explicit minimum overrides the one derived from the text; otherwise a long path would
    // keep the whole frame from getting narrower.
    lblFolderToScan->setMinimumWidth(1);
    btnScanFolder = new QPushButton(page);
    btnScanFolder->setObjectName(QStringLiteral("btnScanFolder"));
    FLang->AddProperty(btnScanFolder, "text", QStringLiteral("TLStatsInspect"));
    ActivityIndicator1 = new QProgressBar(page);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->setRange(0, 1); // turns (range 0..0) only while scanning
    ActivityIndicator1->setTextVisible(false);
    ActivityIndicator1->setFixedSize(160, 8);
    btnCancel = new QPushButton(page);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    FLang->AddProperty(btnCancel, "text", QStringLiteral("TLStatsCancel"));
    lblProgress = NewLabel(page, "lblProgress", Qt::AlignCenter);
    lblProgress->setMinimumWidth(1);
    for (QWidget *w : std::initializer_list<QWidget *>{btnVirtProperties, imgRoot64, lblFolderToScan, btnScanFolder,
                                                       ActivityIndicator1, btnCancel, lblProgress})
        col->addWidget(w, 0, Qt::AlignHCenter);
    col->addStretch(1);
    // Only the icon and the folder label start visible. SetFolderToScan brings up the first two
    // buttons, and btnScanFolderClick the three controls that belong to a running scan.
    btnVirtProperties->hide();
    btnScanFolder->hide();
    ActivityIndicator1->hide();
    btnCancel->hide();
    lblProgress->hide();
    connect(btnScanFolder, &QPushButton::clicked, this, [this] { btnScanFolderClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnVirtProperties, &QPushButton::clicked, this, [this] { btnVirtPropertiesClick(); });
    return page;
}

// Builds the page once, with empty value labels. Each card registers its captions with FLang,
// while the value labels stored in members are left to be filled from the results. The hidden
// combo boxes at the end only hold texts.
QWidget *TframeFolderStats::BuildStatsPage()
{
    auto *page = new QWidget(TCMain);
    page->setObjectName(QStringLiteral("tsStats"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    pnlTbTop = new QWidget(page);
    pnlTbTop->setObjectName(QStringLiteral("pnlTbTop"));
    pnlTbTop->setFixedHeight(28);
    auto *top = new QHBoxLayout(pnlTbTop);
    top->setContentsMargins(4, 2, 4, 2);
    top->addStretch(1);
    btnDetach = new QPushButton(pnlTbTop);
    btnDetach->setObjectName(QStringLiteral("btnDetach"));
    btnDetach->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    btnDetach->setFixedWidth(28);
    FLang->AddProperty(btnDetach, "toolTip", QStringLiteral("TLViewFolderStatsDetach"));
    btnClose = new QPushButton(pnlTbTop);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnClose->setFixedWidth(28);
    FLang->AddProperty(btnClose, "toolTip", QStringLiteral("TLViewFolderStatsClose"));
    // The viewer process shows them only while it is embedded.
    btnDetach->hide();
    btnClose->hide();
    top->addWidget(btnDetach);
    top->addWidget(btnClose);
    col->addWidget(pnlTbTop);

    ScrollBoxStats = new QScrollArea(page);
    ScrollBoxStats->setObjectName(QStringLiteral("ScrollBoxStats"));
    // Lets the cards follow the width of the viewport instead of staying at their own preferred
    // size.
    ScrollBoxStats->setWidgetResizable(true);
    ScrollBoxStats->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(ScrollBoxStats);
    auto *cards = new QVBoxLayout(body);
    ScrollBoxStats->setWidget(body);
    col->addWidget(ScrollBoxStats, 1);

    // Makes a centred label whose text follows the language. It is returned so that a caller can
    // still change it, as the attributes card does with the alignment.
    auto caption = [this](QWidget *parent, const char *constant) {
        QLabel *l = NewLabel(parent, "", Qt::AlignCenter);
        FLang->AddProperty(l, "text", QLatin1String(constant));
        return l;
    };
    auto title = [this](QWidget *parent, const char *name, const char *constant) {
        QLabel *l = NewLabel(parent, name);
        SetBold(l);
        FLang->AddProperty(l, "text", QLatin1String(constant));
        return l;
    };

    // Header card
    pnlRootSummary = new QWidget(body);
    pnlRootSummary->setObjectName(QStringLiteral("pnlRootSummary"));
    auto *hdr = new QVBoxLayout(pnlRootSummary);
    pnlRootSummaryPathActivity = new QWidget(pnlRootSummary);
    pnlRootSummaryPathActivity->setObjectName(QStringLiteral("pnlRootSummaryPathActivity"));
    auto *pathRow = new QHBoxLayout(pnlRootSummaryPathActivity);
    pathRow->setContentsMargins(0, 0, 0, 0);
    imgRootIcon = NewLabel(pnlRootSummaryPathActivity, "imgRootIcon", Qt::AlignCenter);
    imgRootIcon->setFixedSize(48, 48);
    pathRow->addWidget(imgRootIcon);
    auto *names = new QVBoxLayout();
    lblRootName = NewLabel(pnlRootSummaryPathActivity, "lblRootName");
    SetBold(lblRootName);
    lblRootPath = NewLabel(pnlRootSummaryPathActivity, "lblRootPath");
    lblRootPath->setMinimumWidth(1);
    names->addWidget(lblRootName);
    names->addWidget(lblRootPath);
    pathRow->addLayout(names, 1);
    auto *levels = new QVBoxLayout();
    lblRootActivity = NewLabel(pnlRootSummaryPathActivity, "lblRootActivity", Qt::AlignRight | Qt::AlignVCenter);
    SetBold(lblRootActivity);
    lblRootActivityTag = NewLabel(pnlRootSummaryPathActivity, "lblRootActivityTag", Qt::AlignRight | Qt::AlignVCenter);
    levels->addWidget(lblRootActivity);
    levels->addWidget(lblRootActivityTag);
    pathRow->addLayout(levels);
    hdr->addWidget(pnlRootSummaryPathActivity);
    hdr->addWidget(NewSeparator(pnlRootSummary, true));
    auto *figures = new QGridLayout();
    // Holds the addresses of the member pointers, so the loop below can create each label and
    // store it in its member. The entries must stay in the same order as figureNames.
    const std::pair<const char *, QLabel **> figureCells[] = {
        {"TLStatsTotalSize", &lblRootSummaryTotSizeVal},        {"TLStatsFiles", &lblRootSummaryFilesVal},
        {"TLStatsFolders", &lblRootSummaryFoldersVal},          {"TLStatsMaxDepth", &lblRootSummaryDepthMaxVal},
        {"TLStatsLastModified", &lblRootSummaryMostRecentDate},
    };
    const char *figureNames[] = {"lblRootSummaryTotSizeVal", "lblRootSummaryFilesVal", "lblRootSummaryFoldersVal",
                                 "lblRootSummaryDepthMaxVal", "lblRootSummaryMostRecentDate"};
    // Values sit in the even columns and separators in the odd ones. For the third figure column
    // enters as 3, the separator takes 3, the label and its caption take 4, and figureNames[4 / 2]
    // gives the third name. The first figure gets no separator, so the five figures end in column
    // 8.
    int column = 0;
    for (const auto &[constant, label] : figureCells) {
        if (column)
            figures->addWidget(NewSeparator(pnlRootSummary, false), 0, column++, 2, 1);
        *label = NewLabel(pnlRootSummary, figureNames[column / 2], Qt::AlignCenter);
        SetBold(*label);
        figures->addWidget(*label, 0, column);
        figures->addWidget(caption(pnlRootSummary, constant), 1, column++);
    }
    hdr->addLayout(figures);
    cards->addWidget(pnlRootSummary);

    // Charts card
    pnlCharts = new QWidget(body);
    pnlCharts->setObjectName(QStringLiteral("pnlCharts"));
    pnlCharts->setMinimumHeight(300);
    auto *charts = new QGridLayout(pnlCharts);
    lblChartFileTypes = title(pnlCharts, "lblChartFileTypes", "TLStatsFileTypes");
    lblChartFileSizes = title(pnlCharts, "lblChartFileSizes", "TLStatsFileSizes");
    auto *pieChart = new QChart();
    pieChart->setObjectName(QStringLiteral("ChartFileTypesChart"));
    TypeSeries = new QPieSeries(pieChart);
    TypeSeries->setObjectName(QStringLiteral("TypeSeries"));
    pieChart->addSeries(TypeSeries);
    pieChart->legend()->setAlignment(Qt::AlignRight);
    // Long type names may be cut off in the legend; the tooltip then shows the full text.
    pieChart->legend()->setShowToolTips(true);
    pieChart->setAnimationOptions(QChart::NoAnimation);
    // The view takes ownership of the chart, and the chart of its series, so none of them is
    // deleted by hand.
    ChartFileTypes = new QChartView(pieChart, pnlCharts);
    ChartFileTypes->setObjectName(QStringLiteral("ChartFileTypes"));
    ChartFileTypes->setRenderHint(QPainter::Antialiasing);
    auto *barChart = new QChart();
    SizeSeries = new QHorizontalBarSeries(barChart);
    SizeSeries->setObjectName(QStringLiteral("SizeSeries"));
    SizeSeries->setLabelsVisible(true);
    // Qt replaces @value with the bar's number and keeps the percent sign: a value of 42 reads
    // "42%".
    SizeSeries->setLabelsFormat(QStringLiteral("@value%"));
    barChart->addSeries(SizeSeries);
    SizeAxisLeft = new QBarCategoryAxis(barChart);
    SizeAxisBottom = new QValueAxis(barChart);
    // The bars are percentages, so the scale is fixed; it does not stretch to the longest bar.
    SizeAxisBottom->setRange(0, 100);
    SizeAxisBottom->setLabelFormat(QStringLiteral("%d%"));
    SizeAxisLeft->setGridLineVisible(false);
    SizeAxisBottom->setGridLineVisible(false);
    // Both axes must belong to the chart, and the series too, before attachAxis can link them; the
    // order of these calls matters.
    barChart->addAxis(SizeAxisLeft, Qt::AlignLeft);
    barChart->addAxis(SizeAxisBottom, Qt::AlignBottom);
    SizeSeries->attachAxis(SizeAxisLeft);
    SizeSeries->attachAxis(SizeAxisBottom);
    barChart->legend()->hide();
    barChart->setAnimationOptions(QChart::NoAnimation);
    ChartFileSizes = new QChartView(barChart, pnlCharts);
    ChartFileSizes->setObjectName(QStringLiteral("ChartFileSizes"));
    ChartFileSizes->setRenderHint(QPainter::Antialiasing);
    charts->addWidget(lblChartFileTypes, 0, 0);
    charts->addWidget(lblChartFileSizes, 0, 1);
    charts->addWidget(ChartFileTypes, 1, 0);
    charts->addWidget(ChartFileSizes, 1, 1);
    charts->setRowStretch(1, 1);
    // The pie shares its side with a legend of labels.
    charts->setColumnStretch(0, 4);
    charts->setColumnStretch(1, 3);
    cards->addWidget(pnlCharts);

    // Notable items
    pnlNotableItems = new QWidget(body);
    pnlNotableItems->setObjectName(QStringLiteral("pnlNotableItems"));
    auto *notable = new QGridLayout(pnlNotableItems);
    lblNotableItemsTitle = title(pnlNotableItems, "lblNotableItemsTitle", "TLStatsNotableItems");
    notable->addWidget(lblNotableItemsTitle, 0, 0, 1, 4);
    notable->addWidget(NewSeparator(pnlNotableItems, true), 1, 0, 1, 4);
    const std::tuple<const char *, const char *, QLabel **> tiles[] = {
        {"lblNotableItemsLargestFile", "TLStatsLargestFile", &lblNotableItemsLargestFile},
        {"lblNotableItemsZeroByte", "TLStatsZeroByteFiles", &lblNotableItemsZeroByte},
        {"lblNotableItemsNoExt", "TLStatsNoExtension", &lblNotableItemsNoExt},
        {"lblNotableItemsEmptyFolders", "TLStatsEmptyFolders", &lblNotableItemsEmptyFolders},
    };
    column = 0;
    for (const auto &[name, constant, label] : tiles) {
        *label = NewLabel(pnlNotableItems, name, Qt::AlignCenter);
        (*label)->setWordWrap(true);
        (*label)->setMinimumWidth(1);
        // The translated text goes into the tile label itself, with no separate caption.
        // SaveTileTemplates later reads it back from there.
        FLang->AddProperty(*label, "text", QLatin1String(constant));
        notable->addWidget(*label, 2, column);
        notable->setColumnStretch(column++, 1);
    }
    cards->addWidget(pnlNotableItems);

    // Attributes
    pnlAttr = new QWidget(body);
    pnlAttr->setObjectName(QStringLiteral("pnlAttr"));
    auto *attr = new QGridLayout(pnlAttr);
    lblAttrTitle = title(pnlAttr, "lblAttrTitle", "TLStatsAttributes");
    attr->addWidget(lblAttrTitle, 0, 0, 1, 6);
    attr->addWidget(NewSeparator(pnlAttr, true), 1, 0, 1, 6);
    const std::tuple<const char *, const char *, QLabel **> attrs[] = {
        {"lblAttrReadOnlyVal", "TLStatsReadOnly", &lblAttrReadOnlyVal},
        {"lblAttrHiddenVal", "TLStatsHidden", &lblAttrHiddenVal},
        {"lblAttrEncryptedVal", "TLStatsEncrypted", &lblAttrEncryptedVal},
        {"lblAttrCompressedVal", "TLStatsCompressed", &lblAttrCompressedVal},
        {"lblAttrReparseVal", "TLStatsReparsePoints", &lblAttrReparseVal},
        {"lblAttrSystemVal", "TLStatsSystem", &lblAttrSystemVal},
    };
    int i = 0;
    for (const auto &[name, constant, label] : attrs) {
        // Fills downwards in two rows, each entry taking a caption column and a value column.
        // Entry 3 gets row 2 + 1 = 3 and col2 = 2, so its caption is in column 2 and its value in
        // column 3. Six entries use six columns, the span given to the title and separator; more
        // entries would need a wider span.
        const int row = 2 + i % 2, col2 = (i / 2) * 2;
        QLabel *cap = caption(pnlAttr, constant);
        // Undoes the centring of the shared caption helper, so that captions line up on the left
        // and values on the right.
        cap->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        attr->addWidget(cap, row, col2);
        *label = NewLabel(pnlAttr, name, Qt::AlignRight | Qt::AlignVCenter);
        attr->addWidget(*label, row, col2 + 1);
        ++i;
    }
    cards->addWidget(pnlAttr);

    // Activity
    pnlActivity = new QWidget(body);
    pnlActivity->setObjectName(QStringLiteral("pnlActivity"));
    auto *act = new QGridLayout(pnlActivity);
    lblActivityTitle = title(pnlActivity, "lblActivityTitle", "TLStatsActivity");
    act->addWidget(lblActivityTitle, 0, 0, 1, 3);
    act->addWidget(NewSeparator(pnlActivity, true), 1, 0, 1, 3);
    const std::tuple<const char *, const char *, QLabel **> acts[] = {
        {"lblActivityLastVal", "TLStatsLastActivity", &lblActivityLastVal},
        {"lblActivityModified7dVal", "TLStatsModified7Days", &lblActivityModified7dVal},
        {"lblActivityNotModified1yVal", "TLStatsNotModified1Year", &lblActivityNotModified1yVal},
    };
    // Here the caption is in row 2 with its value below it in row 3; the level panel then spans
    // all three columns in row 4.
    column = 0;
    for (const auto &[name, constant, label] : acts) {
        act->addWidget(caption(pnlActivity, constant), 2, column);
        *label = NewLabel(pnlActivity, name, Qt::AlignCenter);
        SetBold(*label);
        act->addWidget(*label, 3, column);
        act->setColumnStretch(column++, 1);
    }
    pnlActivityLevel = new QWidget(pnlActivity);
    pnlActivityLevel->setObjectName(QStringLiteral("pnlActivityLevel"));
    auto *levelRow = new QHBoxLayout(pnlActivityLevel);
    lblActivityLevel = NewLabel(pnlActivityLevel, "lblActivityLevel");
    SetBold(lblActivityLevel);
    lblActivityTagline = NewLabel(pnlActivityLevel, "lblActivityTagline");
    pnlActivityLevelProgress = new QWidget(pnlActivityLevel);
    pnlActivityLevelProgress->setObjectName(QStringLiteral("pnlActivityLevelProgress"));
    pnlActivityLevelProgress->setFixedSize(200, 12);
    // The bar is a plain child of the 200 by 12 track with no layout around it, so its geometry is
    // set by hand. It starts with no width and thus shows nothing.
    shpActivityLevelProgress = new QFrame(pnlActivityLevelProgress);
    shpActivityLevelProgress->setObjectName(QStringLiteral("shpActivityLevelProgress"));
    shpActivityLevelProgress->setGeometry(0, 0, 0, 12);
    lblActivityLevelPct = NewLabel(pnlActivityLevel, "lblActivityLevelPct", Qt::AlignCenter);
    lblActivityLevelPct->setMinimumWidth(80);
    levelRow->addWidget(lblActivityLevel);
    levelRow->addWidget(lblActivityTagline, 1);
    levelRow->addWidget(pnlActivityLevelProgress);
    levelRow->addWidget(lblActivityLevelPct);
    act->addWidget(pnlActivityLevel, 4, 0, 1, 3);
    cards->addWidget(pnlActivity);

    MemoLog = new QPlainTextEdit(body);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setMinimumHeight(200);
    MemoLog->hide();
    cards->addWidget(MemoLog);
    cards->addStretch(1);

    // Never shown: this box and the next serve as lists of translated texts.
    cbActivityLevels = new QComboBox(page);
    cbActivityLevels->setObjectName(QStringLiteral("cbActivityLevels"));
    cbActivityLevels->hide();
    cboActivityLevelTagline = new QComboBox(page);
    cboActivityLevelTagline->setObjectName(QStringLiteral("cboActivityLevelTagline"));
    cboActivityLevelTagline->hide();
    FillActivityLists();
    return page;
}

// Refills both lists in the same order, so one index selects a level and its tagline: index 0
// gives TLStatsLevelCold and TLStatsTaglineCold, index 3 the two texts for Hot. Clearing first
// lets it run again after a language change without doubling the entries.
void TframeFolderStats::FillActivityLists()
{
    cbActivityLevels->clear();
    cboActivityLevelTagline->clear();
    for (const char *level : {"Cold", "Warm", "Active", "Hot"}) {
        cbActivityLevels->addItem(TLText(QStringLiteral("TLStatsLevel") + QLatin1String(level)));
        cboActivityLevelTagline->addItem(TLText(QStringLiteral("TLStatsTagline") + QLatin1String(level)));
    }
}

// Takes whatever the tiles show at this moment as their templates. Both callers therefore run it
// before any call of DumpStats.
void TframeFolderStats::SaveTileTemplates()
{
    FSavLblNotableItemsLargestFile = lblNotableItemsLargestFile->text();
    FSavLblNotableItemsZeroByte = lblNotableItemsZeroByte->text();
    FSavLblNotableItemsNoExt = lblNotableItemsNoExt->text();
    FSavLblNotableItemsEmptyFolders = lblNotableItemsEmptyFolders->text();
}

// Log drops lines while this is off, so switching it on during a scan shows only the lines that
// follow. Switching it off hides the memo but keeps its text until the next scan clears it.
void TframeFolderStats::SetDisplayVerboseLog(bool value)
{
    FDisplayVerboseLog = value;
    MemoLog->setVisible(value);
}

void TframeFolderStats::SetFolderToScan(const QString &Folder)
{
    // Naming the same folder again leaves the current page in view, so finished statistics are not
    // hidden.
    if (Folder != FScannedFolder)
        TCMain->setCurrentIndex(0);
    // This only asks the worker to stop. FScanThread stays set until the last notification
    // arrives, and until then Scan refuses to start another one.
    if (FScanThread)
        btnCancelClick();
    // Must be set before the icon is fetched below, because FetchFolderIconToImage reads the path
    // from this member.
    FScannedFolder = Folder;
    FVirtpathPIDL.Reset(Folder.isEmpty() ? nullptr : GetPIDLFromPath(Folder));
    // Both buttons start out hidden and disabled, so each branch below only has to turn on what
    // its kind of folder allows.
    btnVirtProperties->setEnabled(false);
    btnVirtProperties->hide();
    btnScanFolder->setEnabled(false);
    btnScanFolder->hide();
    // Tells whether the parent shell folder of the item can be bound. The last item is returned
    // only because the call demands it; it is not used.
    auto hasPropertiesSheet = [this] {
        InitGlobalVariables();
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        return FVirtpathPIDL.P && SUCCEEDED(SHBindToParent(FVirtpathPIDL.P, TLDesktopFolder, &parent, &last)) && parent;
    };
    // The prefix marks a shell folder named by its class id rather than by a file system path. It
    // can offer a display name and properties, but the scan button stays hidden since there is no
    // directory to walk.
    if (Folder.startsWith(QLatin1String("::{"))) {
        if (FVirtpathPIDL.P) {
            lblFolderToScan->setText(GetDisplayNameFromAbsoluteID(FVirtpathPIDL.P));
            const bool sheet = hasPropertiesSheet();
            btnVirtProperties->setEnabled(sheet);
            btnVirtProperties->setVisible(sheet);
            FetchFolderIconToImage(imgRoot64);
        } else {
            imgRoot64->clear();
            lblFolderToScan->clear();
        }
    } else if (IsDirectory(Folder)) {
        // For a real directory an item list is enough to offer the properties; the parent is not
        // tested here.
        btnVirtProperties->setEnabled(FVirtpathPIDL.P != nullptr);
        btnVirtProperties->setVisible(FVirtpathPIDL.P != nullptr);
        lblFolderToScan->setText(Folder);
        FetchFolderIconToImage(imgRoot64);
        btnScanFolder->setEnabled(true);
        btnScanFolder->show();
    } else {
        // Neither a shell folder nor an existing directory, an empty name included: the page goes
        // blank and both buttons stay hidden.
        imgRoot64->clear();
        lblFolderToScan->clear();
    }
}

// Modal: the caller goes on only after the user has closed the box.
void TframeFolderStats::PlainMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("FolderStatsMessage"));
    box.exec();
}

void TframeFolderStats::btnScanFolderClick()
{
    // Checked again because the folder may have gone since it was chosen. The test comes before
    // any control changes, so returning here leaves the page as it was.
    if (!IsDirectory(FScannedFolder)) {
        PlainMessage(TLText("TLDupNoValidFolder"));
        return;
    }
    // Stays disabled until ReturnToIdle, so a second click cannot reach Scan while the first scan
    // runs.
    btnScanFolder->setEnabled(false);
    btnCancel->show();
    lblProgress->clear();
    lblProgress->show();
    ActivityIndicator1->setRange(0, 0);
    ActivityIndicator1->show();
    // Paint the disabled button, Cancel and the spinner before the walk.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Scan(FScannedFolder);
}

// Returns as soon as the worker has started; the results come through the callbacks. It does
// nothing but show a message when the folder is invalid or a scan is still running.
void TframeFolderStats::Scan(const QString &RootFolder)
{
    if (!IsDirectory(RootFolder)) {
        PlainMessage(QStringLiteral("Invalid folder"));
        return;
    }
    if (FScanThread) {
        PlainMessage(QStringLiteral("Scan already running"));
        return;
    }
    MemoLog->clear();
    FPendingProgress = {};
    // With 0 here the first report is far more than 40 ms "later" and shows at once.
    FLastProgressShown = 0;
    Log(QStringLiteral("--- SCAN START ---"));
    Log(QStringLiteral("Path: ") + RootFolder);
    Log(QString());
    FScannedFolder = RootFolder;
    FScannedFolderAStats.reset();
    // Cleared before the worker starts, so that a change of language does not present statistics
    // that are still being filled.
    FHasResults = false;
    FScannedFolderAStats = std::make_unique<TFolderStats>();
    // The thread gets a bare pointer while the frame keeps ownership, so the statistics have to
    // outlive the worker; the destructor keeps to that order.
    FScanThread = new TFolderScanThread(RootFolder, FScannedFolderAStats.get());
    // All three callbacks are set before start(), so no early notification is missed. They touch
    // widgets and must therefore run on the GUI thread.
    FScanThread->OnProgress = [this](TFolderScanThread *s, const QString &p, uint64_t f, uint64_t d, uint64_t t) {
        ScanProgress(s, p, f, d, t);
    };
    FScanThread->OnFinished = [this](TFolderScanThread *s, TFileIndex *i, TFolderStats *st) { ScanFinished(s, i, st); };
    FScanThread->OnError = [this](TFolderScanThread *s, const QString &m) { ScanError(s, m); };
    FScanThread->start();
}

void TframeFolderStats::Log(const QString &line)
{
    if (FDisplayVerboseLog) // the memo shows exactly then
        MemoLog->appendPlainText(line);
}

void TframeFolderStats::ScanProgress(TFolderScanThread *, const QString &, uint64_t FileCount, uint64_t FolderCount,
                                     uint64_t TotalSize)
{
    // Overwrites the waiting report rather than queueing it: the counts are totals, so an older
    // report has nothing to add.
    FPendingProgress = {FileCount, FolderCount, TotalSize, true};
    // A tree of many small folders sends thousands of reports a second:
    // the label shows the latest every 40 ms, and always the last one.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With the last update at 1000 ms, a report at 1050 shows at once. One at 1020 starts the
    // timer, which fires at about 1060 with the newest counts. A running timer is not restarted,
    // or a steady stream of reports would keep pushing it back.
    if (now - FLastProgressShown >= 40)
        ShowPendingProgress();
    else if (!FProgressTimer->isActive())
        FProgressTimer->start();
}

void TframeFolderStats::ShowPendingProgress()
{
    // When called directly, this makes the waiting timer shot needless; without it the timer would
    // fire again for nothing.
    FProgressTimer->stop();
    if (!FPendingProgress.Pending)
        return;
    const TPendingProgress &p = FPendingProgress;
    // The arguments fill the placeholders in order: all items, folders, files, size. Ten files in
    // three folders are passed as 13, 3 and 10.
    lblProgress->setText(TLText("TLDupStageScan") + u' ' +
                         TLFillPercentS(TLText("TLListStats"),
                                        {QString::number(p.Files + p.Folders), QString::number(p.Folders),
                                         QString::number(p.Files), GetFormattedSize(double(p.TotalSize), sfDynamic)}));
    FPendingProgress.Pending = false;
    FLastProgressShown = QDateTime::currentMSecsSinceEpoch();
}

// Cancelled scans end here too. They skip DumpStats and the page change, so partial statistics are
// not presented and the scan page stays.
void TframeFolderStats::ScanFinished(TFolderScanThread *Sender, TFileIndex *, TFolderStats *AStats)
{
    // Also stops the timer, so no late shot updates the label after the scan has ended.
    ShowPendingProgress();
    const bool cancelled = Sender->Cancelled();
    Log(cancelled ? QStringLiteral("--- SCAN CANCELLED ---") : QStringLiteral("--- SCAN DONE ---"));
    Log(QString());
    if (!cancelled) {
        // Filled before the page is switched, so the page comes up with the new results.
        DumpStats(AStats);
        TCMain->setCurrentIndex(1);
    }
    FreeScanThread();
    ReturnToIdle();
}

void TframeFolderStats::ScanError(TFolderScanThread *, const QString &ErrorMsg)
{
    ShowPendingProgress();
    Log(QStringLiteral("ERROR: ") + ErrorMsg);
    FreeScanThread();
    // Hides lblProgress, so it has to run before the error text is written there and shown.
    ReturnToIdle();
    // The log is hidden unless asked for: the error stays readable on the
    // scan page too.
    lblProgress->setText(QStringLiteral("ERROR: ") + ErrorMsg);
    lblProgress->show();
}

void TframeFolderStats::FreeScanThread()
{
    // Called from the thread's own last notification: its worker is ending.
    // The thread goes with its index once this event is handled, so the
    // statistics page paints before the index of a large tree is freed.
    FScanThread->deleteLater();
    // Cleared at once although the object lives on until the event loop deletes it: a new scan may
    // start from here, and cancelling has no effect any more.
    FScanThread = nullptr;
}

// Enables the scan button but does not show it. Whether it is visible was decided by
// SetFolderToScan, and a shell folder chosen during the scan must not get it back.
void TframeFolderStats::ReturnToIdle()
{
    ActivityIndicator1->setRange(0, 1);
    ActivityIndicator1->hide();
    btnCancel->hide();
    lblProgress->hide();
    btnScanFolder->setEnabled(true);
}

// Changes no control itself: the page returns to idle when the worker reports its end. Without a
// running scan it does nothing.
void TframeFolderStats::btnCancelClick()
{
    if (FScanThread)
        FScanThread->Cancel();
}

void TframeFolderStats::btnVirtPropertiesClick()
{
    if (FVirtpathPIDL.P)
        ShowItemProperties(this, FVirtpathPIDL.P);
}

void TframeFolderStats::FetchFolderIconToImage(QLabel *image)
{
    // The label's fixed size sets the size requested, so the same method serves the 64 pixel icon
    // and the 48 pixel one.
    TThumbRequestFormats thumb;
    thumb.Width = image->width();
    thumb.Height = image->height();
    thumb.AllowIcon = true;
    if (!ExtractThumbForFilename(FScannedFolder, thumb) || !thumb.HasBitmap())
        return; // the image keeps what it showed
    const qreal dpr = image->devicePixelRatioF();
    // The pixmap is sized in device pixels: a 64 pixel label at a ratio of 1.5 gets 96 by 96.
    // Setting the ratio on it lets the painting below keep using the label's own coordinates.
    QPixmap pm(QSize(image->width(), image->height()) * dpr);
    pm.setDevicePixelRatio(dpr);
    // Transparent parts of the icon show this colour, so it must match the panel behind; an
    // unfilled pixmap would have undefined content.
    pm.fill(pnlRootSummaryPathActivity->palette().color(QPalette::Window));
    QPainter p(&pm);
    thumb.DrawWithTransparency(p, 0, 0, std::min(thumb.Width, image->width()), std::min(thumb.Height, image->height()),
                               false);
    // The painter must let go of the pixmap before the label takes it.
    p.end();
    image->setPixmap(pm);
}

void TframeFolderStats::DKLangLanguageChanged()
{
    // Templates and level texts are renewed first, so that statistics already on show are written
    // again in the new language. During a scan this is skipped because the worker is writing to
    // the same object.
    SaveTileTemplates();
    FillActivityLists();
    if (FHasResults && FScannedFolderAStats && !FScanThread)
        DumpStats(FScannedFolderAStats.get());
}

void TframeFolderStats::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutActivityBar();
}

// A total of 0 gives 0 instead of a division by zero. By default nearbyint rounds halves to the
// even number: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. Nothing is capped, so a
// value above the total gives more than 100.
int32_t StatsPercentage(double value, double total)
{
    if (total == 0)
        return 0;
    return int32_t(std::nearbyint(value / total * 100.0));
}

// Ratio 0 gives the first colour and 1 the second; 0.25 between 0 and 200 gives 50. The ratio must
// stay within 0 to 1, since a channel outside 0 to 255 makes the QColor invalid. Alpha is not
// carried over: the result is opaque.
QColor BlendColors(const QColor &first, const QColor &second, double ratio)
{
    auto mix = [ratio](int a, int b) { return int(std::nearbyint(a * (1.0 - ratio) + b * ratio)); };
    return QColor(mix(first.red(), second.red()), mix(first.green(), second.green()), mix(first.blue(), second.blue()));
}
