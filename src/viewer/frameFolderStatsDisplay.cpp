// The statistics page of the folder-statistics frame: the display pass over
// a finished scan, the verbose log, text scaling and skin colours.
#include "viewer/frameFolderStats.h"

#include "folderstats/uFolderStats.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLFileCategories.h"
#include "ui/TLSkins.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// "#,##0"
QString Thousands(int64_t n)
{
    // The option is cleared on a local copy, so digits are grouped even when the application's
    // default locale omits separators, and that default stays untouched.
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    return loc.toString(qlonglong(n));
}

// DumpActivity indexes this table with the TFolderActivityStatus value, and uses the same value
// for the items of the two hidden combo boxes. All three must therefore keep the order of that
// enumeration.
constexpr QRgb kActivityColors[4] = {qRgb(0x6B, 0x72, 0x80), qRgb(0xD9, 0x77, 0x06), qRgb(0x05, 0x96, 0x69),
                                     qRgb(0xDC, 0x26, 0x26)};

// A folder without files has no modification time to show.
const QString kNoDate = QStringLiteral("\u2014");

// Here n is the new percentage and o the old one: 40 pixels going from 100 to 150 become 40 * 150
// / 100 = 60. o must not be 0, which ApplyTextScale checks before it scales anything.
int ScaleInt(int value, int32_t n, int32_t o)
{
    return MulDiv(value, n, o);
}

// A font defined in pixels reports a point size of -1 and is left alone. The lower bound of 1 is
// there because QFont rejects sizes of 0 or less.
void ScaleFont(QWidget *w, int32_t n, int32_t o)
{
    QFont f = w->font();
    if (f.pointSize() > 0) {
        f.setPointSize(std::max(1, MulDiv(f.pointSize(), n, o)));
        w->setFont(f);
    }
}

// The height a card was given, or the one its content asks for: a page not
// shown yet has no laid-out height to scale.
int DesignHeight(const QWidget *w)
{
    // Once ApplyTextScale has given a widget a minimum height, the next scaling starts from that
    // figure and no longer from the size hint.
    return w->minimumHeight() > 0 ? w->minimumHeight() : w->sizeHint().height();
}

// Sets an absolute size, unlike ScaleFont, and so also replaces a font that was defined in pixels.
void SetPointSize(QWidget *w, int size)
{
    QFont f = w->font();
    f.setPointSize(std::max(1, size));
    w->setFont(f);
}

} // namespace

// Takes ownership of s, which must not be null because the parts below dereference it.
// FScannedFolder must already name the folder the figures belong to, since the summary shows it.
void TframeFolderStats::DumpStats(TFolderStats *s)
{
    // Passing the object already held simply displays it again. Without this test reset() would
    // delete that object and leave the frame pointing at freed memory.
    if (s != FScannedFolderAStats.get())
        FScannedFolderAStats.reset(s);
    FHasResults = true;
    // The parts take no argument and read FScannedFolderAStats, so they have to run after the new
    // statistics are stored.
    DumpRootSummary();
    DumpCharts();
    DumpNotableItems();
    DumpAttributes();
    DumpActivity();
    if (FDisplayVerboseLog)
        DumpVerboseLog();
}

void TframeFolderStats::DumpRootSummary()
{
    const TFolderStats &s = *FScannedFolderAStats;
    // The system root has no name of its own: the name stays empty.
    QString path = FScannedFolder;
    // QFileInfo::fileName() is empty for a path ending in a slash, so "/data/docs//" is cut to
    // "/data/docs" and yields "docs". The length test keeps "/" itself from becoming an empty
    // string.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    lblRootName->setText(path == QLatin1String("/") ? QString() : QFileInfo(path).fileName());
    lblRootPath->setText(FScannedFolder);
    FetchFolderIconToImage(imgRootIcon);
    lblRootSummaryTotSizeVal->setText(GetFormattedSize(double(s.TotalSize()), sfDynamic));
    lblRootSummaryFilesVal->setText(Thousands(s.FileCount()));
    lblRootSummaryFoldersVal->setText(Thousands(s.FolderCount()));
    lblRootSummaryDepthMaxVal->setText(Thousands(s.MaxDepth()));
    lblRootSummaryMostRecentDate->setText(
        s.FileCount() > 0 ? QLocale().toString(fromDays(s.NewestDate()), QLocale::ShortFormat) : kNoDate);
}

// Rebuilds both charts from nothing, so a repeated pass does not add to earlier figures. The pie
// is ordered by file count; the bars keep the order of the size buckets.
void TframeFolderStats::DumpCharts()
{
    const TFolderStats &s = *FScannedFolderAStats;
    TFileCategoryManager *cats = TFileCategoryManager::Instance();
    TypeSeries->clear();
    struct TSlice
    {
        QString Name;
        int32_t Count;
    };
    // The slices are collected first because their order and percentages depend on the complete
    // list and its total.
    std::vector<TSlice> slices;
    int64_t total = 0;
    for (int32_t i = 0; i < cats->GetCount(); ++i) {
        const TFileCategory *c = cats->GetCategory(i);
        // A category added after the scan began has no figures in it.
        int32_t count = 0;
        // When the statistics do not know the category, the exception leaves count at 0 and the
        // test below drops it, so the rest of the chart is still built.
        try {
            count = s.CategoryCount(c);
        } catch (const EStatsRangeError &) {
        }
        if (count <= 0)
            continue;
        // The category with the internal name "allmask" takes its caption from the language text
        // for others instead of its own name. The comparison ignores case.
        const QString name = c->InternalName().compare(QLatin1String("allmask"), Qt::CaseInsensitive) == 0
                                 ? TLText("TLMaskCatOthers")
                                 : TFileCategoryManager::LocalizedName(c->InternalName(), c->Name());
        slices.push_back({name, count});
        // The shares are relative to the sum of the counts shown in the pie, not to FileCount().
        total += count;
    }
    // A stable sort keeps categories with equal counts in the category manager's order, so their
    // legend entries do not swap places between passes.
    std::stable_sort(slices.begin(), slices.end(), [](const TSlice &a, const TSlice &b) { return a.Count > b.Count; });
    for (const TSlice &sl : slices) {
        // Just the label is rounded; the slice gets the raw count and keeps its exact angle. Three
        // categories with one file each read 33% apiece, so the labels need not add up to 100.
        QPieSlice *slice = TypeSeries->append(
            QStringLiteral("%1 (%2%)").arg(sl.Name).arg(StatsPercentage(sl.Count, double(total))), sl.Count);
        // The legend carries the labels with their shares; labels drawn on
        // the slices would overlap on every small slice.
        slice->setLabelVisible(false);
    }

    SizeSeries->clear();
    QStringList categories;
    // The set belongs to this function until SizeSeries takes it over in append(). When no bucket
    // has files it is never handed over and is deleted below.
    auto *set = new QBarSet(QString());
    for (const TSizeBucket &b : s.GetSizeBuckets()) {
        if (b.Count < 1)
            continue;
        QString label = b.LabelText;
        label.remove(u' ');
        // The category and its bar value are added together, since the chart pairs them by
        // position; a skipped bucket adds neither. The value is a whole percentage: 1 of 8 files
        // is 12.5 and becomes 12, halves going to the even number. A bucket rounded to 0 still
        // shows its count in the label.
        categories << QStringLiteral("%1 (%2)").arg(label).arg(b.Count);
        *set << (s.FileCount() < 1 ? 0 : std::nearbyint(double(b.Count) / s.FileCount() * 100.0));
    }
    // Cleared even when nothing follows, so the bucket names of an earlier scan do not remain on
    // the axis.
    SizeAxisLeft->clear();
    if (categories.isEmpty())
        delete set;
    else {
        SizeAxisLeft->append(categories);
        SizeSeries->append(set);
    }
}

// Each caption is filled from its saved template and not from the label's current text, which has
// lost its placeholders after the first pass. The values must follow the order of the
// placeholders, for the largest file its name and then its size.
void TframeFolderStats::DumpNotableItems()
{
    const TFolderStats &s = *FScannedFolderAStats;
    // HasLargest() is asked before LargestFile() is read. Without a largest file the name is empty
    // and the size shows the dash.
    const QString largestName = s.HasLargest() ? QFileInfo(s.LargestFile().FullPath).fileName() : QString();
    const QString largestSize = s.HasLargest() ? GetFormattedSize(double(s.LargestFile().Size), sfDynamic) : kNoDate;
    lblNotableItemsLargestFile->setText(TLFillPercentS(FSavLblNotableItemsLargestFile, {largestName, largestSize}));
    lblNotableItemsZeroByte->setText(TLFillPercentS(FSavLblNotableItemsZeroByte, {Thousands(s.ZeroByteCount())}));
    lblNotableItemsNoExt->setText(TLFillPercentS(FSavLblNotableItemsNoExt, {Thousands(s.NoExtensionCount())}));
    lblNotableItemsEmptyFolders->setText(
        TLFillPercentS(FSavLblNotableItemsEmptyFolders, {Thousands(s.EmptyFolders().size())}));
}

void TframeFolderStats::DumpAttributes()
{
    const TFolderStats &s = *FScannedFolderAStats;
    lblAttrHiddenVal->setText(Thousands(s.HiddenCount()));
    lblAttrReadOnlyVal->setText(Thousands(s.ReadOnlyCount()));
    lblAttrCompressedVal->setText(Thousands(s.CompressedCount()));
    lblAttrEncryptedVal->setText(Thousands(s.EncryptedCount()));
    lblAttrSystemVal->setText(Thousands(s.SystemCount()));
    // The first count is widened before the addition, so the sum is formed in 64 bits.
    lblAttrReparseVal->setText(Thousands(int64_t(s.ReparsePointFolderCount()) + s.ReparsePointFileCount()));
}

void TframeFolderStats::DumpActivity()
{
    const TFolderStats &s = *FScannedFolderAStats;
    lblActivityLastVal->setText(s.FileCount() > 0 ? FormatDateTimeText(fromDays(s.NewestDate())) : kNoDate);
    // StatsPercentage returns 0 for a total of 0, so a tree without files shows "0 (0%)" and needs
    // no test here.
    lblActivityModified7dVal->setText(QStringLiteral("%1 (%2%)")
                                          .arg(Thousands(s.Last7dCount()))
                                          .arg(StatsPercentage(s.Last7dCount(), s.FileCount())));
    lblActivityNotModified1yVal->setText(QStringLiteral("%1 (%2%)")
                                             .arg(Thousands(s.More1YCount()))
                                             .arg(StatsPercentage(s.More1YCount(), s.FileCount())));
    // The status is used directly as an index for the colour, the level name and the tagline, so
    // both combo boxes must have been filled before this runs.
    const TFolderActivityStatus status = s.ActivityStatus();
    FActivityColor = QColor::fromRgb(kActivityColors[status]);
    const QString level = cbActivityLevels->itemText(status);
    const QString tagline = QStringLiteral("(") + cboActivityLevelTagline->itemText(status) + u')';
    lblRootActivity->setText(level);
    lblActivityLevel->setText(level);
    lblRootActivityTag->setText(tagline);
    lblActivityTagline->setText(tagline);
    // Kept in a field so that the bar can be laid out again without the statistics, as
    // ApplyTextScale does.
    FActivityScore = s.ActivityScore();
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    // The text shows the rounded score as it is; the limit of 0 to 100 applies to the bar alone.
    lblActivityLevelPct->setText(loc.toString(qlonglong(std::nearbyint(FActivityScore))) + u'%');
    // Both calls read the fields set above, so they come last.
    ApplyActivityColor();
    LayoutActivityBar();
}

// Colours the labels through their palettes and the bar through a style sheet, where the single
// arg() fills both places marked %1. lblActivityTagline is left out and keeps its normal text
// colour.
void TframeFolderStats::ApplyActivityColor()
{
    for (QLabel *l : {lblRootActivity, lblRootActivityTag, lblActivityLevel}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, FActivityColor);
        l->setPalette(p);
    }
    shpActivityLevelProgress->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %1; "
                                                           "border-radius: 4px; }")
                                                .arg(FActivityColor.name()));
}

// Sizes the bar as a share of its track: a track of 200 pixels and a score of 62.5 give 125. It
// must run again whenever the track's width or the score changes. Until a scan sets a score, the
// bar has no width.
void TframeFolderStats::LayoutActivityBar()
{
    // Keeps the bar inside its track, whatever score the statistics report.
    const double clamped = std::clamp(FActivityScore, 0.0, 100.0);
    const int w = int(std::nearbyint(pnlActivityLevelProgress->width() * clamped / 100.0));
    shpActivityLevelProgress->setGeometry(0, 0, w, pnlActivityLevelProgress->height());
}

// Writes the figures as plain lines with fixed captions that are not translated, and names
// categories by Name() instead of the localized name used in the pie.
void TframeFolderStats::DumpVerboseLog()
{
    const TFolderStats &s = *FScannedFolderAStats;
    auto date = [](double d) { return FormatDateTimeText(fromDays(d)); };
    Log(QStringLiteral("=== OVERVIEW ==="));
    Log(QStringLiteral("Files: %1").arg(s.FileCount()));
    Log(QStringLiteral("Folders: %1").arg(s.FolderCount()));
    Log(QStringLiteral("Reparse Pts: %1 Folders, %2 Files")
            .arg(s.ReparsePointFolderCount())
            .arg(s.ReparsePointFileCount()));
    Log(QStringLiteral("Total size: ") + Thousands(int64_t(s.TotalSize())));
    Log(QStringLiteral("Max depth: %1").arg(s.MaxDepth()));
    Log(QString());
    Log(QStringLiteral("=== DATES ==="));
    Log(QStringLiteral("Oldest: ") + (s.FileCount() > 0 ? date(s.OldestDate()) : kNoDate));
    Log(QStringLiteral("Newest: ") + (s.FileCount() > 0 ? date(s.NewestDate()) : kNoDate));
    Log(QString());
    Log(QStringLiteral("=== CATEGORIES ==="));
    TFileCategoryManager *cats = TFileCategoryManager::Instance();
    // Categories without files are listed too, unlike in the pie. One the statistics do not know
    // throws at the first call, so both figures stay 0 and it is logged as such.
    for (int32_t i = 0; i < cats->GetCount(); ++i) {
        const TFileCategory *c = cats->GetCategory(i);
        int32_t count = 0;
        uint64_t size = 0;
        try {
            count = s.CategoryCount(c);
            size = s.CategorySize(c);
        } catch (const EStatsRangeError &) {
        }
        Log(QStringLiteral("%1: %2 files (%3 bytes)").arg(c->Name()).arg(count).arg(Thousands(int64_t(size))));
    }
    Log(QString());
    Log(QStringLiteral("=== ACTIVITY ==="));
    Log(QStringLiteral("< 24h: %1").arg(s.Last24hCount()));
    Log(QStringLiteral("< 7d : %1").arg(s.Last7dCount()));
    Log(QStringLiteral("< 30d: %1").arg(s.Last30dCount()));
    Log(QStringLiteral("Score: ") + QString::number(s.ActivityScore(), 'f', 2));
    Log(QString());
    Log(QStringLiteral("=== HIGHLIGHTS ==="));
    Log(QStringLiteral("Largest file: ") + (s.HasLargest() ? s.LargestFile().FullPath : QString()));
    Log(QStringLiteral("Size: ") + Thousands(int64_t(s.HasLargest() ? s.LargestFile().Size : 0)));
    Log(QStringLiteral("Zero byte files: %1").arg(s.ZeroByteCount()));
    Log(QStringLiteral("No extension files: %1").arg(s.NoExtensionCount()));
    Log(QStringLiteral("Empty folders: %1").arg(s.EmptyFolders().size()));
    Log(QString());
    Log(QStringLiteral("=== SIZE DISTRIBUTION ==="));
    // Lists empty buckets as well and keeps one decimal, so 1 of 8 files reads 12.5 here but 12 in
    // the chart.
    for (const TSizeBucket &b : s.GetSizeBuckets())
        Log(QStringLiteral("%1 : %2 files (%3%)")
                .arg(b.LabelText)
                .arg(b.Count)
                .arg(s.FileCount() > 0 ? double(b.Count) / s.FileCount() * 100.0 : 0.0, 0, 'f', 1));
    Log(QString());
}

// Scales from the sizes now in effect, not from stored design values. OldScalePercent must
// therefore be the scale last applied, or the sizes drift away from the intended ones.
void TframeFolderStats::ApplyTextScale(int32_t OldScalePercent, int32_t NewScalePercent)
{
    const int32_t o = OldScalePercent, n = NewScalePercent;
    // Equal scales leave nothing to do, and a zero or negative one would give a division by zero
    // or meaningless sizes.
    if (o == n || o <= 0 || n <= 0)
        return;
    pnlTbTop->setFixedHeight(ScaleInt(pnlTbTop->height(), n, o));
    for (QWidget *w : {static_cast<QWidget *>(btnDetach), static_cast<QWidget *>(btnClose)})
        w->setFixedWidth(ScaleInt(w->width(), n, o));
    // Just the minimum is raised here, so the layout may still make the panel taller when its
    // content needs it.
    pnlRootSummaryPathActivity->setMinimumHeight(ScaleInt(DesignHeight(pnlRootSummaryPathActivity), n, o));
    imgRootIcon->setFixedWidth(ScaleInt(imgRootIcon->width(), n, o));
    for (QWidget *w : {pnlCharts, pnlNotableItems, pnlActivityLevel})
        w->setMinimumHeight(ScaleInt(DesignHeight(w), n, o));
    pnlActivityLevelProgress->setFixedWidth(ScaleInt(pnlActivityLevelProgress->width(), n, o));
    // The cards and the scan page's buttons keep a 10-pixel margin out of
    // the scaling.
    for (QWidget *w : {pnlRootSummary, pnlAttr, pnlActivity})
        w->setMinimumHeight(ScaleInt(DesignHeight(w) - 10, n, o) + 10);
    // With a size hint 90 pixels wide, going from 100 to 150 gives (90 - 10) * 150 / 100 + 10 =
    // 130.
    for (QPushButton *b : {btnVirtProperties, btnCancel, btnScanFolder})
        b->setMinimumSize(ScaleInt(b->sizeHint().width() - 10, n, o) + 10,
                          ScaleInt(b->sizeHint().height() - 10, n, o) + 10);

    // The scaled size of lblRootActivity is the base for the labels below. It is read once, before
    // the loop gives that label its new size; reading it later would scale twice. From 9 points at
    // 100 to 200, g is 18, the root name gets 20 and the two taglines 16.
    const int g = std::max(1, MulDiv(lblRootActivity->font().pointSize(), n, o));
    SetPointSize(lblRootName, int(std::nearbyint(g * 10.0 / 9.0)));
    SetPointSize(lblRootActivityTag, int(std::nearbyint(g * 8.0 / 9.0)));
    SetPointSize(lblActivityTagline, int(std::nearbyint(g * 8.0 / 9.0)));
    for (QWidget *w : std::initializer_list<QWidget *>{
             lblRootActivity, lblRootSummaryTotSizeVal, lblRootSummaryFilesVal, lblRootSummaryFoldersVal,
             lblRootSummaryDepthMaxVal, lblRootSummaryMostRecentDate, lblChartFileTypes, lblChartFileSizes,
             lblNotableItemsTitle, lblAttrTitle, lblActivityTitle, lblActivityLevel})
        SetPointSize(w, g);
    // The chart, its legend, the axis labels and the bar labels each hold a font of their own, so
    // each is scaled separately. Fonts without a point size keep their size.
    for (QChartView *v : {ChartFileTypes, ChartFileSizes}) {
        QFont f = v->chart()->font();
        if (f.pointSize() > 0)
            f.setPointSize(std::max(1, MulDiv(f.pointSize(), n, o)));
        v->chart()->setFont(f);
    }
    QFont legend = ChartFileTypes->chart()->legend()->font();
    if (legend.pointSize() > 0) {
        legend.setPointSize(std::max(1, MulDiv(legend.pointSize(), n, o)));
        ChartFileTypes->chart()->legend()->setFont(legend);
    }
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(SizeAxisLeft), static_cast<QAbstractAxis *>(SizeAxisBottom)}) {
        QFont f = axis->labelsFont();
        if (f.pointSize() > 0) {
            f.setPointSize(std::max(1, MulDiv(f.pointSize(), n, o)));
            axis->setLabelsFont(f);
        }
    }
    // Before the first scan with files the series may hold no set, and the loop then does nothing.
    for (QBarSet *set : SizeSeries->barSets()) {
        QFont f = set->labelFont();
        if (f.pointSize() > 0) {
            f.setPointSize(std::max(1, MulDiv(f.pointSize(), n, o)));
            set->setLabelFont(f);
        }
    }
    ScaleFont(lblProgress, n, o);
    // The track got a new width above, so the bar inside it has to be measured again.
    LayoutActivityBar();
}

// Reads the colours of the current skin and pushes them into the charts, separators and progress
// bar, so it has to be called again after a skin change. The activity colours come from a fixed
// table and are not touched.
void TframeFolderStats::RefreshStatsSkin()
{
    const QColor back = ThemeColorToQColor(GetThemeColor(ccNormalBackground));
    const QColor text = ThemeColorToQColor(GetThemeColor(ccNormalText));
    for (QChartView *v : {ChartFileTypes, ChartFileSizes}) {
        // The chart and the view around it paint separate backgrounds; setting one alone would
        // leave a border in another colour.
        v->chart()->setBackgroundBrush(back);
        v->setBackgroundBrush(back);
    }
    ChartFileTypes->chart()->legend()->setLabelColor(text);
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(SizeAxisLeft), static_cast<QAbstractAxis *>(SizeAxisBottom)}) {
        axis->setLabelsColor(text);
        axis->setLinePenColor(text);
    }
    SizeSeries->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    for (QBarSet *set : SizeSeries->barSets())
        set->setLabelColor(text);
    // The folder icon is fetched again only when there is a folder to fetch it for.
    if (!FScannedFolder.isEmpty())
        FetchFolderIconToImage(imgRootIcon);

    // Separators: 30 % of the skin's separator colour over 70 % of its panel.
    const TSpTBXSkinOptions &skin = SkinManager().CurrentSkin();
    const TSpTBXSkinOptionEntry &sepEntry = skin.Options(skncSeparator, sknsNormal).Body;
    const TSpTBXSkinOptionEntry &panelEntry = skin.Options(skncPanel, sknsNormal).Body;
    // A skin may leave the entry empty or without a colour; the widget's own palette then supplies
    // it, here and for the panel.
    const QColor separator = sepEntry.IsEmpty() || sepEntry.Color1 == clNone ? palette().color(QPalette::Mid)
                                                                             : ThemeColorToQColor(sepEntry.Color1);
    const QColor panel = panelEntry.IsEmpty() || panelEntry.Color1 == clNone ? palette().color(QPalette::Window)
                                                                             : ThemeColorToQColor(panelEntry.Color1);
    // The ratio is the weight of the second colour. A channel of 100 in the separator and 200 in
    // the panel gives 100 * 0.3 + 200 * 0.7 = 170.
    const QColor lineColor = BlendColors(separator, panel, 0.7);
    // The lines are found by their shared object name at any depth below the frame, so a new
    // separator must carry that name to receive the colour.
    for (QFrame *line : findChildren<QFrame *>(QStringLiteral("shpSeparator"))) {
        QPalette p = line->palette();
        p.setColor(QPalette::Window, lineColor);
        line->setPalette(p);
    }
    QPalette spin = ActivityIndicator1->palette();
    spin.setColor(QPalette::Highlight, text);
    ActivityIndicator1->setPalette(spin);
}
