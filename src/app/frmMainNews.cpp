// The main window's news drop-downs: the feed is fetched once per process
// off the interface thread, and its first entries become a drop-down at the
// right end of the ribbon's tab row and its twin at the end of the menu bar.
#include "app/frmMain.h"

#include "app/SplashForm.h"
#include "foundation/TLWebAddress.h"
#include "launcher/uRSSFeed.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

constexpr int kMaxNewsItems = 7;

// A label and its drop-down, side by side in a corner.
QWidget *NewsCorner(QWidget *parent, const char *labelName, const char *buttonName, QLabel *&label,
                    QToolButton *&button)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QLatin1String(buttonName) + QLatin1String("Box"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(4);
    label = new QLabel(QStringLiteral("Latest news:"), box);
    label->setObjectName(QLatin1String(labelName));
    label->hide();
    button = new QToolButton(box);
    button->setObjectName(QLatin1String(buttonName));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setAutoRaise(true);
    button->hide();
    layout->addWidget(label);
    layout->addWidget(button);
    return box;
}

// Feed texts are the site's words: shown as text, never as markup, with
// "&" kept from becoming a mnemonic.
QString MenuCaption(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8).simplified().replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString EntryHint(const TRSSFeedEntryRec &entry)
{
    QStringList lines;
    for (const QByteArray *field : {&entry.Title, &entry.PubDate, &entry.Link})
        lines << QString::fromUtf8(*field).simplified().toHtmlEscaped();
    // Rich text by declaration, so a title that looks like markup is shown
    // as the characters it is.
    return QStringLiteral("<qt>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

TRSSFeedFetcher *NewsFetcher()
{
    return TRSSFeedFetcher::RSSFetchInstance(TLText("TLWebSiteFeed").trimmed().toLocal8Bit());
}

} // namespace

void TfrmMainGui::CreateNewsControls()
{
    if (btnRSSDropDown || !tcRibbon || !tbMainMenu)
        return;
    tcRibbon->setCornerWidget(NewsCorner(tcRibbon, "lblLastPosts", "btnRSSDropDown", lblLastPosts, btnRSSDropDown),
                              Qt::TopRightCorner);
    tbMainMenu->setCornerWidget(
        NewsCorner(tbMainMenu, "lblLastPosts1", "btnRSSDropDown1", lblLastPosts1, btnRSSDropDown1), Qt::TopRightCorner);
    for (QToolButton *b : {btnRSSDropDown, btnRSSDropDown1})
        connect(b, &QToolButton::clicked, this, [this] { btnRSSDropDown1Click(0); });
}

void TfrmMainGui::IdleNews()
{
    if (!btnRSSDropDown || (Splash && Splash->isVisible()))
        return;
    if (!TrovelanderSetting::AutoGetNewsRSS) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{btnRSSDropDown, lblLastPosts, btnRSSDropDown1, lblLastPosts1})
            w->hide();
        return;
    }
    // Without a feed address there is nothing to ask the network for.
    if (!TLIsWebAddress(QUrl(TLText("TLWebSiteFeed").trimmed(), QUrl::StrictMode)))
        return;
    TRSSFeedFetcher *fetcher = NewsFetcher();
    if (!fetcher->IsFetchCompleted()) {
        if (!fetcher->IsThreadRunning()) {
            // The end of the fetch wakes the loop, so the next idle moment
            // finds the entries.
            if (!FNewsWakeConnected)
                connect(fetcher, &QThread::finished, this, [] {});
            FNewsWakeConnected = true;
            fetcher->StartFetch();
        }
        return;
    }
    // Built once; the twin counts as shown even while its bar is hidden
    // (the ribbon layout hides the menu bar).
    if (!btnRSSDropDown1->isHidden())
        return;
    const TRSSFeedRec &items = fetcher->FeedItems();
    if (items.isEmpty()) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{btnRSSDropDown, lblLastPosts, btnRSSDropDown1, lblLastPosts1})
            w->hide();
        return;
    }

    auto *menu = new QMenu(btnRSSDropDown);
    menu->setObjectName(QStringLiteral("mnuRSSNews"));
    menu->setToolTipsVisible(true);
    btnRSSDropDown->setText(MenuCaption(items.first().Title));
    btnRSSDropDown->setToolTip(EntryHint(items.first()));
    for (int32_t i = 0; i < qMin<int32_t>(items.size(), kMaxNewsItems); ++i) {
        QAction *a = menu->addAction(MenuCaption(items[i].Title));
        a->setObjectName(QStringLiteral("itRSSNews%1").arg(i));
        a->setToolTip(EntryHint(items[i]));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { btnRSSDropDown1Click(i); });
    }
    menu->addSeparator();
    if (QAction *visit = Act(QStringLiteral("itVisitWebSite")))
        menu->addAction(visit);
    btnRSSDropDown->setMenu(menu);
    btnRSSDropDown->show();
    // The twin shows the same entries.
    btnRSSDropDown1->setText(btnRSSDropDown->text());
    btnRSSDropDown1->setToolTip(btnRSSDropDown->toolTip());
    btnRSSDropDown1->setMenu(menu);
    btnRSSDropDown1->show();
}

void TfrmMainGui::btnRSSDropDown1Click(int32_t tag)
{
    TRSSFeedFetcher *fetcher = NewsFetcher();
    if (!fetcher->IsFetchCompleted() || tag < 0 || tag >= fetcher->FeedItems().size())
        return;
    // A feed may link anywhere; only web pages go to the browser.
    const QUrl url(QString::fromUtf8(fetcher->FeedItems()[tag].Link).trimmed(), QUrl::StrictMode);
    if (!TLIsWebAddress(url))
        return;
    if (OnOpenUrlForTests)
        OnOpenUrlForTests(url);
    else
        QDesktopServices::openUrl(url);
}
