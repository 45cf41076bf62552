/*
 * Builds the player's controls and drives a media back-end through FMMWrapper. Open closes the
 * item before, asks OpenMedia for a back-end and hands it callbacks; MMWrapperOnOpen then enables
 * the controls and starts TimerMM, whose ticks copy position, duration and play state to the
 * toolbar. The seek bar works both ways, and FPosUpdatedByTimer tells the program's own changes
 * from the user's. Playback flags, the sound tap and the chosen visual type meet in SetHasVideo,
 * which picks what is visible, and in UpdateVisualsRunning, which decides whether it draws.
 */
#include "media/frmMMPlayerDS.h"

#include "foundation/libWindowsOSFunctions.h"
#include "media/MMProtocols.h"
#include "media/MMTagATLWrapper.h"
#include "media/TLAudioAnalysis.h"
#include "media/TLDisplayRender.h"
#include "media/frmBeatDrop.h"
#include "media/frmPopupVol.h"
#include "platform/core/TLMessages.h"
#include "platform/lang/TLLanguage.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// It is both the timer's period and the unit of the seek bar, so at normal speed the bar moves
// about one step a tick. A medium of 60000 ms gives a bar that ends at 400.
constexpr int kTimerInterval = 150;    // ms per step of the seek bar
constexpr int kWMPlayFullScreen = 100; // posted to itself: back to full screen after a track change
// Speeds in percent, divided by 100 before they go to the engine. 100 must stay in the list, as
// the menu starts with that item checked.
constexpr int kSpeedTags[] = {25, 50, 75, 100, 125, 150, 175, 200};

// The action belongs to owner. The name is copied into the action, so a temporary's bytes may be
// passed, as the speed items do.
QAction *MakeAction(QObject *owner, const char *name, const QString &caption, const QString &hint = QString())
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    return a;
}

// The style's standard icon stands in when the desktop's icon theme lacks the name.
QIcon ThemeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

} // namespace

// ---------------------------------------------------------------------------
// The seek bar

TTLTrackBarMM::TTLTrackBarMM(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

void TTLTrackBarMM::mousePressEvent(QMouseEvent *e)
{
    // With a handler set, the slider's own press handling is skipped; otherwise a click on the
    // groove would also move the bar by a page.
    if (e->button() == Qt::LeftButton && OnLeftPress) {
        OnLeftPress(int(e->position().x()));
        e->accept();
        return;
    }
    QSlider::mousePressEvent(e);
}

void TTLTrackBarMM::mouseReleaseEvent(QMouseEvent *e)
{
    QSlider::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && OnLeftRelease)
        OnLeftRelease();
}

// ---------------------------------------------------------------------------
// Construction

TfrmMMPlayer::TfrmMMPlayer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMMPlayer1"));
    // The order counts: the toolbar code fills tbCtrls from the layout, and the popup shares the
    // audio and subtitle menus made with the toolbar and hangs on the video panel from the layout.
    BuildLayout();
    BuildToolbar();
    BuildPopup();

    TimerMM = new QTimer(this);
    TimerMM->setObjectName(QStringLiteral("TimerMM"));
    TimerMM->setInterval(kTimerInterval);
    connect(TimerMM, &QTimer::timeout, this, &TfrmMMPlayer::TimerMMTimer);
    dr = std::make_unique<TDisplayRender>();
    dr->SetRenderMode(0);
    FVisualFeed = std::make_unique<TPcmVisualFeed>(this);
    // The feed gets a plain pointer; dr keeps the ownership. Whoever makes a new renderer must
    // hand it over again, as PrepareStrip does.
    FVisualFeed->SetRenderer(dr.get());
    FVisualFeed->OnRendered = [this] {
        // Nothing to draw for a viewer that is not shown.
        if (parentWidget() && parentWidget()->isVisible() && pnlOscillo->isVisible())
            imgOscilloscope->setPixmap(QPixmap::fromImage(dr->VideoBuffer));
    };
    // The visualiser frame keeps this pointer and passes it to the views it makes, so the ring
    // must outlive a running view.
    frmBeatDrop->SetPcmRing(&FVisualFeed->Ring());

    // The popup is made when there is none yet, and its callbacks then lead to this player. The
    // destructor empties the pointer again if this player is the parent.
    if (!frmPopupVolume) {
        frmPopupVolume = new TfrmPopupVolume(this);
        frmPopupVolume->OnVolumeChange = [this](TfrmPopupVolume *) { OnVolumeChange(); };
        frmPopupVolume->OnMuteToggled = [this](TfrmPopupVolume *) { OnMuteToggled(); };
        frmPopupVolume->SetVolumePercentLevel(50);
    }
    ClearStrip();
    BuildFrameworkItems();
    TBXItFramework->setEnabled(true);
    SpTBXTrackBarMM->setEnabled(false);
    DisableUntilOpen();
    // Brings the new frame into the closed state. It comes last because Close touches the toolbar,
    // the labels, the timer, the feed and the visualiser, which must exist by then.
    Close(false);
}

TfrmMMPlayer::~TfrmMMPlayer()
{
    // The tap is taken off and the visuals are stopped while the feed and the child widgets still
    // exist; the wrapper is closed and deleted after that.
    Close(true);
    if (FMMWrapper) {
        FMMWrapper->Close();
        delete FMMWrapper;
        FMMWrapper = nullptr;
    }
    // The popup is a child and dies with this widget, so the pointer must not be left behind for a
    // later player to find.
    if (frmPopupVolume && frmPopupVolume->parent() == this)
        frmPopupVolume = nullptr;
}

void TfrmMMPlayer::BuildLayout()
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    pnlView = new QWidget(this);
    pnlView->setObjectName(QStringLiteral("pnlView"));
    auto *viewLay = new QVBoxLayout(pnlView);
    viewLay->setContentsMargins(0, 0, 0, 0);
    PnlVideoOut = new QWidget(pnlView);
    PnlVideoOut->setObjectName(QStringLiteral("PnlVideoOut"));
    PnlVideoOut->setCursor(Qt::PointingHandCursor);
    PnlVideoOut->setAutoFillBackground(true);
    QPalette black = PnlVideoOut->palette();
    black.setColor(QPalette::Window, Qt::black);
    PnlVideoOut->setPalette(black);
    PnlVideoOut->installEventFilter(this);
    PnlVideoOut->setContextMenuPolicy(Qt::CustomContextMenu);
    viewLay->addWidget(PnlVideoOut, 1);
    auto *outLay = new QVBoxLayout(PnlVideoOut);
    outLay->setContentsMargins(0, 0, 0, 0);
    ImgAlbumCoverVis = new QLabel(PnlVideoOut);
    ImgAlbumCoverVis->setObjectName(QStringLiteral("ImgAlbumCoverVis"));
    ImgAlbumCoverVis->setAlignment(Qt::AlignCenter);
    // A label with a pixmap asks for at least the picture's size. The explicit minimum lets the
    // panel shrink below a large cover.
    ImgAlbumCoverVis->setMinimumSize(1, 1);
    ImgAlbumCoverVis->installEventFilter(this);
    ImgAlbumCoverVis->hide();
    outLay->addWidget(ImgAlbumCoverVis);
    frmBeatDrop = new TfrmBeatDrop(PnlVideoOut);
    frmBeatDrop->setObjectName(QStringLiteral("frmBeatDrop"));
    // Cover and visualiser start hidden in the same panel; SetHasVideo and itAudioVisClick show
    // the one that fits.
    frmBeatDrop->hide();
    outLay->addWidget(frmBeatDrop);
    ImgNoCoverArt = new QLabel(pnlView);
    ImgNoCoverArt->setObjectName(QStringLiteral("ImgNoCoverArt"));
    ImgNoCoverArt->setPixmap(ThemeIcon("audio-x-generic", QStyle::SP_MediaVolume).pixmap(256, 256));
    ImgNoCoverArt->hide();
    lay->addWidget(pnlView, 1);

    pnlControls = new QWidget(this);
    pnlControls->setObjectName(QStringLiteral("pnlControls"));
    pnlControls->setAutoFillBackground(true);
    auto *ctrlLay = new QVBoxLayout(pnlControls);
    ctrlLay->setContentsMargins(2, 2, 2, 2);
    ctrlLay->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    pnlTags = new QWidget(pnlControls);
    pnlTags->setObjectName(QStringLiteral("pnlTags"));
    auto *tagsLay = new QHBoxLayout(pnlTags);
    tagsLay->setContentsMargins(0, 0, 0, 0);
    ImgAlbumCover = new QLabel(pnlTags);
    ImgAlbumCover->setObjectName(QStringLiteral("ImgAlbumCover"));
    ImgAlbumCover->setFixedSize(64, 64);
    ImgAlbumCover->setScaledContents(true);
    tagsLay->addWidget(ImgAlbumCover);
    auto *stack = new QVBoxLayout;
    stack->setSpacing(0);
    lblTrackArtistTitle = new QLabel(pnlTags);
    lblTrackArtistTitle->setObjectName(QStringLiteral("lblTrackArtistTitle"));
    // Titles come from files and may contain angle brackets; automatic detection could take them
    // for rich text.
    lblTrackArtistTitle->setTextFormat(Qt::PlainText);
    QFont big = lblTrackArtistTitle->font();
    big.setBold(true);
    lblTrackArtistTitle->setFont(big);
    SpTBXTrackBarMM = new TTLTrackBarMM(pnlTags);
    SpTBXTrackBarMM->setObjectName(QStringLiteral("SpTBXTrackBarMM"));
    SpTBXTrackBarMM->setRange(0, 100);
    SpTBXTrackBarMM->setToolTip(TLText("TLViewMMTrackBarHint"));
    lblTrackAlbum = new QLabel(pnlTags);
    lblTrackAlbum->setObjectName(QStringLiteral("lblTrackAlbum"));
    lblTrackAlbum->setTextFormat(Qt::PlainText);
    lblTrackTime = new QLabel(pnlTags);
    lblTrackTime->setObjectName(QStringLiteral("lblTrackTime"));
    stack->addWidget(lblTrackArtistTitle);
    stack->addWidget(SpTBXTrackBarMM);
    stack->addWidget(lblTrackAlbum);
    stack->addWidget(lblTrackTime);
    tagsLay->addLayout(stack, 1);
    row->addWidget(pnlTags);
    pnlOscillo = new QWidget(pnlControls);
    pnlOscillo->setObjectName(QStringLiteral("pnlOscillo"));
    auto *oscLay = new QVBoxLayout(pnlOscillo);
    oscLay->setContentsMargins(0, 0, 0, 0);
    imgOscilloscope = new QLabel(pnlOscillo);
    imgOscilloscope->setObjectName(QStringLiteral("imgOscilloscope"));
    imgOscilloscope->setToolTip(TLText("TLViewMMOscilloHint"));
    imgOscilloscope->setMinimumSize(40, 40);
    imgOscilloscope->installEventFilter(this);
    oscLay->addWidget(imgOscilloscope);
    pnlOscillo->hide();
    row->addWidget(pnlOscillo, 1);
    row->addStretch(0);
    ctrlLay->addLayout(row);
    pnlCtrlVol = new QWidget(pnlControls);
    pnlCtrlVol->setObjectName(QStringLiteral("pnlCtrlVol"));
    pnlCtrlVol->setMinimumWidth(160);
    auto *volLay = new QHBoxLayout(pnlCtrlVol);
    volLay->setContentsMargins(0, 0, 0, 0);
    tbCtrls = new QToolBar(pnlCtrlVol);
    tbCtrls->setObjectName(QStringLiteral("tbCtrls"));
    tbCtrls->setToolButtonStyle(Qt::ToolButtonIconOnly);
    volLay->addWidget(tbCtrls);
    ctrlLay->addWidget(pnlCtrlVol);
    lay->addWidget(pnlControls);

    SpTBXTrackBarMM->OnLeftPress = [this](int X) {
        if (!FMMWrapper)
            return;
        // A tick during the press would pull the bar back to the playing position. setValue then
        // raises valueChanged, which does the seek, and Seek shows the new position itself because
        // the timer is off.
        TimerMM->stop();
        SpTBXTrackBarMM->setValue(
            SeekClickPosition(X, SpTBXTrackBarMM->width(), SpTBXTrackBarMM->minimum(), SpTBXTrackBarMM->maximum()));
    };
    SpTBXTrackBarMM->OnLeftRelease = [this] {
        // Paused or stopped, the timer was not running before the press and stays off.
        if (FMMWrapper && FIsPlaying)
            TimerMM->start();
    };
    connect(SpTBXTrackBarMM, &QSlider::valueChanged, this, [this](int v) {
        // The flag keeps out the changes made by the program, which would otherwise be sent back
        // to the engine as seeks. A user's step 200 becomes 200 * 150 = 30000 ms; the product is
        // made in 64 bits.
        if (!FPosUpdatedByTimer && FMMWrapper)
            Seek(int64_t(v) * kTimerInterval);
    });
}

void TfrmMMPlayer::BuildToolbar()
{
    TBXItPlay = MakeAction(this, "TBXItPlay", TLText("TLViewMMPlay"), TLText("TLViewMMPlayHint"));
    TBXItPlay->setIcon(ThemeIcon("media-playback-start", QStyle::SP_MediaPlay));
    connect(TBXItPlay, &QAction::triggered, this, &TfrmMMPlayer::Play);
    TBXItPause = MakeAction(this, "TBXItPause", TLText("TLViewMMPause"), TLText("TLViewMMPauseHint"));
    TBXItPause->setIcon(ThemeIcon("media-playback-pause", QStyle::SP_MediaPause));
    connect(TBXItPause, &QAction::triggered, this, &TfrmMMPlayer::Pause);
    TBXItStop = MakeAction(this, "TBXItStop", TLText("TLViewMMStop"), TLText("TLViewMMStopHint"));
    TBXItStop->setIcon(ThemeIcon("media-playback-stop", QStyle::SP_MediaStop));
    connect(TBXItStop, &QAction::triggered, this, [this] { Stop(true); });
    TBXItStepBackw = MakeAction(this, "TBXItStepBackw", TLText("TLViewMMPrevious"), TLText("TLViewMMPreviousHint"));
    TBXItStepBackw->setIcon(ThemeIcon("media-skip-backward", QStyle::SP_MediaSkipBackward));
    connect(TBXItStepBackw, &QAction::triggered, this, &TfrmMMPlayer::TBXItStepBackwClick);
    TBXItStepForw = MakeAction(this, "TBXItStepForw", TLText("TLViewMMNext"), TLText("TLViewMMNextHint"));
    TBXItStepForw->setIcon(ThemeIcon("media-skip-forward", QStyle::SP_MediaSkipForward));
    connect(TBXItStepForw, &QAction::triggered, this, &TfrmMMPlayer::TBXItStepForwClick);
    itRepeat = MakeAction(this, "itRepeat", TLText("TLViewMMRepeat"), TLText("TLViewMMRepeatHint"));
    itRepeat->setIcon(ThemeIcon("media-playlist-repeat", QStyle::SP_BrowserReload));
    itRepeat->setCheckable(true);
    // Connected to toggled and not to triggered, so a setChecked from code reaches RepeatList as
    // well.
    connect(itRepeat, &QAction::toggled, this, [this](bool on) { RepeatList = on; });
    itXXSecsMinus = MakeAction(this, "itXXSecsMinus", QStringLiteral("15s"));
    connect(itXXSecsMinus, &QAction::triggered, this, &TfrmMMPlayer::itXXSecsMinusClick);
    itXXSecsPlus = MakeAction(this, "itXXSecsPlus", QStringLiteral("30s"));
    connect(itXXSecsPlus, &QAction::triggered, this, &TfrmMMPlayer::itXXSecsPlusClick);

    mnuSpeed = new QMenu(this);
    mnuSpeed->setObjectName(QStringLiteral("mnuSpeedRate"));
    auto *speedGroup = new QActionGroup(this);
    for (int tag : kSpeedTags) {
        // The number is padded to three digits, so tag 25 gives itSpeedRate025. The tag itself
        // travels in the item's data and is what SpeedItemClick reads.
        const QByteArray name = QByteArrayLiteral("itSpeedRate") + QByteArray::number(tag).rightJustified(3, '0');
        QAction *it = MakeAction(this, name.constData(), SpeedCaption(tag));
        it->setData(tag);
        it->setCheckable(true);
        it->setChecked(tag == 100);
        // The group is exclusive: checking one speed unchecks the one before.
        speedGroup->addAction(it);
        mnuSpeed->addAction(it);
        SpeedItems.push_back(it);
    }
    connect(mnuSpeed, &QMenu::triggered, this, &TfrmMMPlayer::SpeedItemClick);
    itSpeedRateMenu = MakeAction(this, "itSpeedRateMenu", SpeedCaption(100));
    itSpeedRateMenu->setMenu(mnuSpeed);

    itVolume = MakeAction(this, "itVolume", TLText("TLViewMMVolume"));
    itVolume->setIcon(ThemeIcon("audio-volume-high", QStyle::SP_MediaVolume));
    connect(itVolume, &QAction::triggered, this, [this] { itVolumeClick(itVolume); });
    TBXItFullScr = MakeAction(this, "TBXItFullScr", TLText("TLViewMMFullscreen"), TLText("TLViewMMFullscreenHint"));
    TBXItFullScr->setIcon(ThemeIcon("view-fullscreen", QStyle::SP_TitleBarMaxButton));
    connect(TBXItFullScr, &QAction::triggered, this, &TfrmMMPlayer::TBXItFullScrClick);

    mnuAudio = new QMenu(this);
    mnuAudio->setObjectName(QStringLiteral("mnuAudio"));
    connect(mnuAudio, &QMenu::aboutToShow, this, [this] {
        if (!FMMWrapper)
            return;
        // Asked anew at each opening of the menu, since the engine may have changed the stream
        // meanwhile. The comparison is by stream id, which FillStreamMenu put in the data, not by
        // place in the menu.
        const int current = FMMWrapper->GetAudioCurrent();
        for (QAction *a : mnuAudio->actions())
            a->setChecked(a->data().toInt() == current);
    });
    connect(mnuAudio, &QMenu::triggered, this, [this](QAction *a) {
        if (FMMWrapper)
            FMMWrapper->SetAudioCurrent(a->data().toInt());
    });
    ItAudioList = MakeAction(this, "ItAudioList", TLText("TLViewMMAudio"), TLText("TLViewMMAudioHint"));
    ItAudioList->setMenu(mnuAudio);
    mnuSubtitles = new QMenu(this);
    mnuSubtitles->setObjectName(QStringLiteral("mnuSubtitles"));
    connect(mnuSubtitles, &QMenu::aboutToShow, this, [this] {
        if (!FMMWrapper)
            return;
        const int current = FMMWrapper->GetSubtitleCurrent();
        for (QAction *a : mnuSubtitles->actions())
            a->setChecked(a->data().toInt() == current);
    });
    connect(mnuSubtitles, &QMenu::triggered, this, [this](QAction *a) {
        if (FMMWrapper)
            FMMWrapper->SetSubtitleCurrent(a->data().toInt());
    });
    itSubtitles = MakeAction(this, "itSubtitles", TLText("TLViewMMSubtitles"), TLText("TLViewMMSubtitlesHint"));
    itSubtitles->setMenu(mnuSubtitles);

    mnuVis = new QMenu(this);
    mnuVis->setObjectName(QStringLiteral("mnuVisList"));
    auto *visGroup = new QActionGroup(this);
    itAudioVisNone = MakeAction(this, "itAudioVisNone", TLText("TLViewMMVisNone"));
    itAudioVisCovertArt = MakeAction(this, "itAudioVisCovertArt", TLText("TLViewMMVisCover"));
    itAudioVisShow = MakeAction(this, "itAudioVisShow", TLText("TLViewMMVisShow"));
    for (QAction *a : {itAudioVisNone, itAudioVisCovertArt, itAudioVisShow}) {
        a->setCheckable(true);
        visGroup->addAction(a);
        mnuVis->addAction(a);
        // triggered answers the user alone; the setChecked calls elsewhere in this class do not
        // come back through here.
        connect(a, &QAction::triggered, this, [this, a] { itAudioVisClick(a); });
    }
    itAudioVisShow->setChecked(true);
    mnuVis->addSeparator();
    itBeatDropNextPresetSoftCut = MakeAction(this, "itBeatDropNextPresetSoftCut", TLText("TLViewMMPresetSoft"));
    itBeatDropNextPresetHardCut = MakeAction(this, "itBeatDropNextPresetHardCut", TLText("TLViewMMPresetHard"));
    itBeatDropPreviousPreset = MakeAction(this, "itBeatDropPreviousPreset", TLText("TLViewMMPresetPrev"));
    itBeatDropShowHidePresetTitle = MakeAction(this, "itBeatDropShowHidePresetTitle", TLText("TLViewMMPresetTitle"));
    itBeatDropShowHidePresetTitle->setCheckable(true);
    for (QAction *a : {itBeatDropNextPresetSoftCut, itBeatDropNextPresetHardCut, itBeatDropPreviousPreset,
                       itBeatDropShowHidePresetTitle})
        mnuVis->addAction(a);
    connect(itBeatDropNextPresetSoftCut, &QAction::triggered, this, [this] {
        if (frmBeatDrop->isVisible())
            frmBeatDrop->PresetNextSoftCut();
    });
    connect(itBeatDropNextPresetHardCut, &QAction::triggered, this, [this] {
        if (frmBeatDrop->isVisible())
            frmBeatDrop->PresetNextHardCut();
    });
    connect(itBeatDropPreviousPreset, &QAction::triggered, this, [this] {
        if (frmBeatDrop->isVisible())
            frmBeatDrop->PresetPrevious();
    });
    // The item has toggled itself by now, so the wanted state is passed on and not a request to
    // flip.
    connect(itBeatDropShowHidePresetTitle, &QAction::triggered, this,
            [this](bool on) { SetAudioVisBeatDropShowPresetName(on); });
    // The preset commands speak to our own visualiser, which only a back-end
    // that hands us its sound can feed.
    connect(mnuVis, &QMenu::aboutToShow, this, [this] {
        const bool tap = HasTap();
        for (QAction *a : {itBeatDropNextPresetSoftCut, itBeatDropNextPresetHardCut, itBeatDropPreviousPreset,
                           itBeatDropShowHidePresetTitle})
            a->setVisible(tap);
    });
    itVisList = MakeAction(this, "itVisList", TLText("TLViewMMVisList"), TLText("TLViewMMVisListHint"));
    itVisList->setMenu(mnuVis);

    mnuFramework = new QMenu(this);
    mnuFramework->setObjectName(QStringLiteral("mnuFramework"));
    connect(mnuFramework, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : mnuFramework->actions())
            a->setChecked(a->data().toInt() == int(MMFramework));
    });
    connect(mnuFramework, &QMenu::triggered, this, &TfrmMMPlayer::FrameworkItemClick);
    TBXItFramework = MakeAction(this, "TBXItFramework", TLText("TLViewMMFrameworks"), TLText("TLViewMMFrameworksHint"));
    TBXItFramework->setMenu(mnuFramework);

    for (QAction *a :
         {TBXItPlay, TBXItPause, TBXItStop, TBXItStepBackw, TBXItStepForw, itRepeat, itXXSecsMinus, itXXSecsPlus,
          itSpeedRateMenu, itVolume, TBXItFullScr, ItAudioList, itSubtitles, itVisList, TBXItFramework})
        tbCtrls->addAction(a);
    for (QAction *a : {itSpeedRateMenu, ItAudioList, itSubtitles, itVisList, TBXItFramework}) {
        // The button exists once the action has been added to the toolbar, so this loop must
        // follow the one above.
        if (auto *b = qobject_cast<QToolButton *>(tbCtrls->widgetForAction(a))) {
            // These actions carry a menu and no triggered handler; a click anywhere on the button
            // opens the menu.
            b->setPopupMode(QToolButton::InstantPopup);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    for (QAction *a : {itXXSecsMinus, itXXSecsPlus})
        if (auto *b = qobject_cast<QToolButton *>(tbCtrls->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void TfrmMMPlayer::BuildPopup()
{
    PopupMMedia = new QMenu(this);
    PopupMMedia->setObjectName(QStringLiteral("PopupMMedia"));
    mmPlay = MakeAction(this, "mmPlay", TLText("TLViewMMPlay"));
    connect(mmPlay, &QAction::triggered, this, &TfrmMMPlayer::Play);
    mmPause = MakeAction(this, "mmPause", TLText("TLViewMMPause"));
    connect(mmPause, &QAction::triggered, this, &TfrmMMPlayer::Pause);
    mmStop = MakeAction(this, "mmStop", TLText("TLViewMMStop"));
    connect(mmStop, &QAction::triggered, this, [this] { Stop(true); });
    mmStepForth = MakeAction(this, "mmStepForth", TLText("TLViewMMNextTrack"));
    connect(mmStepForth, &QAction::triggered, this, &TfrmMMPlayer::TBXItStepForwClick);
    mmStepBack = MakeAction(this, "mmStepBack", TLText("TLViewMMPreviousTrack"));
    connect(mmStepBack, &QAction::triggered, this, &TfrmMMPlayer::TBXItStepBackwClick);
    mmXXSecsMinus = MakeAction(this, "mmXXSecsMinus", QStringLiteral("-15s"));
    connect(mmXXSecsMinus, &QAction::triggered, this, &TfrmMMPlayer::itXXSecsMinusClick);
    mmXXSecsPlus = MakeAction(this, "mmXXSecsPlus", QStringLiteral("+30s"));
    connect(mmXXSecsPlus, &QAction::triggered, this, &TfrmMMPlayer::itXXSecsPlusClick);
    mmFullScreen = MakeAction(this, "mmFullScreen", TLText("TLViewMMFullScreenItem"));
    mmFullScreen->setCheckable(true);
    connect(mmFullScreen, &QAction::triggered, this, &TfrmMMPlayer::TBXItFullScrClick);
    mmAudio = MakeAction(this, "mmAudio", TLText("TLViewMMAudio"));
    // The same menu object hangs on the toolbar button and on this item, so one filling and one
    // set of handlers serve both.
    mmAudio->setMenu(mnuAudio);
    mmSubtitles = MakeAction(this, "mmSubtitles", TLText("TLViewMMSubtitles"));
    mmSubtitles->setMenu(mnuSubtitles);
    PopupMMedia->addActions({mmPlay, mmPause, mmStop, mmStepForth, mmStepBack});
    PopupMMedia->addSeparator();
    PopupMMedia->addActions({mmXXSecsMinus, mmXXSecsPlus});
    PopupMMedia->addSeparator();
    PopupMMedia->addAction(mmFullScreen);
    PopupMMedia->addSeparator();
    PopupMMedia->addActions({mmAudio, mmSubtitles});
    connect(PopupMMedia, &QMenu::aboutToShow, this, &TfrmMMPlayer::PopupMMediaPopup);
    // The signal's point is relative to the video panel, while popup wants screen coordinates.
    connect(PnlVideoOut, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMMedia->popup(PnlVideoOut->mapToGlobal(p)); });
}

void TfrmMMPlayer::BuildFrameworkItems()
{
    auto *group = new QActionGroup(this);
    // The number is index into CMMFrameWorks and enum value at once, so the kinds from mmselDS to
    // mmselVLC must stay without gaps and in the order of the names. If no kind is available the
    // menu stays empty and TimerMMTimer turns the button off.
    for (int kind = mmselDS; kind <= mmselVLC; ++kind) {
        // A kind this system has no engine for is not offered.
        if (!MMFrameworkAvailable(TMMSelection(kind)))
            continue;
        QAction *a = new QAction(CMMFrameWorks[kind], this);
        a->setObjectName(QStringLiteral("itFramework%1").arg(kind));
        a->setData(kind);
        a->setCheckable(true);
        group->addAction(a);
        mnuFramework->addAction(a);
    }
}

// ---------------------------------------------------------------------------
// Small pure helpers

int TfrmMMPlayer::SeekClickPosition(int X, int Width, int Min, int Max)
{
    // So narrow a bar has no track left between its margins, and a width of 14 would divide by
    // zero below.
    if (Width <= 14)
        return Min;
    // 7 pixels are taken off at both ends. With a width of 214 and a range of 0 to 400, X = 107
    // gives 100 / 200 * 400 = 200; X = 3 gives -8.
    const double pos = double(Min) + double(X - 7) / double(Width - 14) * double(Max - Min);
    // The default rounding mode rounds halves to even.
    const double rounded = std::nearbyint(pos);
    // Clicks in the margins land outside the range and are pulled to its ends, so the -8 above
    // becomes 0. Rounding to even makes 2.5 a 2 and 3.5 a 4.
    return int(std::clamp(rounded, double(Min), double(Max)));
}

// Two decimals are printed in the user's locale and then trimmed: with a decimal point, 25 gives
// 0.25x, 150 gives 1.5x and 100 goes from 1.00 through 1. to 1x. Zeros are cut only when a decimal
// sign is found, so digits of the whole part stay.
QString TfrmMMPlayer::SpeedCaption(int Tag)
{
    QString s = QLocale().toString(Tag / 100.0, 'f', 2);
    const QString dec = QLocale().decimalPoint();
    if (s.contains(dec)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(dec))
            s.chop(dec.size());
    }
    return s + QLatin1Char('x');
}

// Parts of a second are dropped: 3725999 ms is 3725 s and gives 01:02:05. Hours do not wrap at 24
// and grow to three digits from 100 on. Negative times count as 0.
QString TfrmMMPlayer::FormatTrackTime(int64_t MSec)
{
    if (MSec < 0)
        MSec = 0;
    const int64_t secs = MSec / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// Opening and closing

void TfrmMMPlayer::DisableUntilOpen()
{
    // MMWrapperOnOpen turns the transport buttons on again. The stream menus wait for
    // FillStreamMenu to find streams, and the seek bar waits for ShowCanSeek.
    for (QAction *a : {TBXItFullScr, TBXItPlay, TBXItPause, TBXItStop, ItAudioList, itSubtitles, mmAudio, mmSubtitles})
        a->setEnabled(false);
    SpTBXTrackBarMM->setEnabled(false);
}

bool TfrmMMPlayer::Open(PTLPlaylistItem PItem)
{
    LastError.clear();
    // Done before the item is checked, so a failed Open also ends what was playing. False keeps a
    // running visualiser alive between two tracks.
    Close(false);
    // A protocol address has no file to look for and skips the existence test.
    if (!PItem || (!QFileInfo::exists(PItem->FilePath) && !IsMMProtocol(PItem->FilePath)))
        return false;
    try {
        // Set before the engine is asked and kept when it fails, so that choosing another
        // framework can try the same item again.
        CurrentPLItem = PItem;
        UpdateTrackMeta();
        DisableUntilOpen();
        TimerMM->stop();
        itRepeat->setChecked(RepeatList);
        FPosUpdatedByTimer = false;

        // Callbacks may arrive before this assignment has happened, so the handlers work with the
        // sender they are given.
        FMMWrapper = ::OpenMedia(
            PItem->FilePath, PnlVideoOut, [this](TBaseMMWrapper *s) { MMWrapperOnOpen(s); },
            [this](TBaseMMWrapper *s) { MMWrapperOnError(s); }, [this](TBaseMMWrapper *s) { MMWrapperOnEnd(s); },
            [this](TBaseMMWrapper *s) { MMWrapperOnMultiAudio(s); },
            [this](TBaseMMWrapper *s) { MMWrapperOnSubsFound(s); },
            [this](TBaseMMWrapper *s, bool tap) { MMWrapperOnFilterGraphChanged(s, tap); }, MMFramework);
        if (!FMMWrapper)
            return false;
        // A back-end may have offered its sound while it opened already.
        if (HasTap() && !FTapActive)
            SetTapActive(FMMWrapper, true);
        FMMWrapper->SetPanelControl(pnlControls);
        FMMWrapper->SetPopupMenu(PopupMMedia);
        FMMWrapper->SetBlockScreenSaverInFullScreen(FBlckScrsvrFullscr);
        FMMWrapper->OnMediaChangedFullscreenStatus = [this](TBaseMMWrapper *s) { MMWrapperOnFullscreenChanged(s); };
        FMMWrapper->SetHideMouseCursorInFullScreen(FHideMouseCurFullscr);
        FMMWrapper->OnClick = [this](TBaseMMWrapper *) { MMOutputClick(); };
        frmBeatDrop->OnBeatDropClicked = [this](TfrmBeatDrop *) { MMOutputClick(); };
        frmBeatDrop->OnBeatDropFailed = [this](TfrmBeatDrop *) { OnBeatDropFailed(); };
        // The new engine knows nothing of the choices made so far. Setting the stored values again
        // applies the visual type, the preset title and, below, the strip and the speed.
        SetAudioVisualType(FAudioVisualType);
        SetAudioVisBeatDropShowPresetName(FAudioVisBeatDropShowPresetName);
        PrepareStrip();
        FMMWrapper->SetSpeedRate(FSpeedRate);
    } catch (const std::exception &e) {
        // What a back-end throws ends here as a text for the caller, together with the false
        // result.
        LastError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void TfrmMMPlayer::Close(bool FreeBeatDrop)
{
    TimerMM->stop();
    // The tap goes first, so that the engine no longer feeds the ring while the rest is taken
    // down.
    SetTapActive(FMMWrapper, false);
    Stop(FreeBeatDrop);
    if (FMMWrapper)
        FMMWrapper->Close();
    AllowSleep();
    ClearStrip();
    CurrentPLItem = nullptr;
    lblTrackTime->clear();
    lblTrackArtistTitle->clear();
    lblTrackAlbum->clear();
    // After Stop and not before it: Stop runs TimerMMTimer, which can turn the seek controls on
    // again while the item is still set.
    for (QAction *a : tbCtrls->actions())
        a->setEnabled(false);
    // These work without an open item: stepping to another file, choosing the framework, volume
    // and repeat.
    for (QAction *a : {TBXItStepBackw, TBXItStepForw, TBXItFramework, itVolume, itRepeat})
        a->setEnabled(true);
    SpTBXTrackBarMM->setEnabled(false);
}

void TfrmMMPlayer::UpdateTrackMeta()
{
    if (!CurrentPLItem)
        return;
    // Cleared first, because the paths below fill just the fields they have data for, and the
    // previous track's album or cover would stay.
    lblTrackArtistTitle->clear();
    lblTrackAlbum->clear();
    ImgAlbumCover->clear();
    ImgAlbumCoverVis->clear();
    const int idx = TLPlaylistManager()->IndexOfItem(CurrentPLItem);
    // The order protects each step: tags are loaded for a valid playlist index, and AudioFile is
    // looked at once loading has worked. An item outside the playlist is shown by its file name.
    const bool tags = idx >= 0 && TLPlaylistManager()->LoadTags(idx) && CurrentPLItem->AudioFile;
    // Unreadable tags: the file's name stands for the track.
    if (!tags) {
        lblTrackArtistTitle->setText(CurrentPLItem->Filename);
        return;
    }
    const TTLAudioFiles &t = *CurrentPLItem->AudioFile;
    // Artist and title give "Artist -- Title", a title alone stands by itself. An artist without a
    // title leaves the text empty, and the file name is used.
    QString text = t.Title();
    if (!t.Title().isEmpty() && !t.Artist().isEmpty())
        text = t.Artist() + QStringLiteral(" -- ") + t.Title();
    if (text.isEmpty())
        text = CurrentPLItem->Filename;
    lblTrackArtistTitle->setText(text);
    if (!t.Album().isEmpty())
        lblTrackAlbum->setText(TLFillPercentS(TLText("TLViewMMAlbum"), {t.Album()}));
    if (const QImage *pic = t.PictureCount() > 0 ? t.GetPicture(0) : nullptr) {
        const QPixmap pm = QPixmap::fromImage(*pic);
        ImgAlbumCover->setPixmap(pm);
        // The panel may still be tiny, so the cover is scaled for at least 64 by 64. The shape is
        // kept, and one side may come out smaller.
        ImgAlbumCoverVis->setPixmap(
            pm.scaled(PnlVideoOut->size().expandedTo(QSize(64, 64)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// ---------------------------------------------------------------------------
// Events of the back-end

void TfrmMMPlayer::MMWrapperOnOpen(TBaseMMWrapper *Sender)
{
    if (!Sender)
        return;
    // The engine may report success while OpenMedia is still running; the sender is then taken
    // over here so that the rest has a back-end to ask.
    if (!FMMWrapper)
        FMMWrapper = Sender;
    for (QAction *a : {TBXItPlay, TBXItPause, TBXItStop, TBXItFullScr})
        a->setEnabled(true);
    SetHasVideo();
    const bool hasPicture = CurrentPLItem && CurrentPLItem->AudioFile && CurrentPLItem->AudioFile->PictureCount() > 0;
    if (!FMMWrapper->HasVideo() && !hasPicture) {
        ImgAlbumCover->setPixmap(ImgNoCoverArt->pixmap());
        ImgAlbumCoverVis->setPixmap(ImgNoCoverArt->pixmap());
    }
    CurrentMediaDuration = FMMWrapper->MediaDurationMSec();
    // setValue and a shrinking maximum both raise valueChanged. Without the flag, resetting the
    // bar for a new medium would seek in it.
    FPosUpdatedByTimer = true;
    SpTBXTrackBarMM->setValue(0);
    SpTBXTrackBarMM->setMaximum(int(CurrentMediaDuration / kTimerInterval));
    FPosUpdatedByTimer = false;
    ShowCanSeek();
    itSpeedRateMenu->setEnabled(true);
    ApplyVolume();
    // Called once directly so that time and buttons are right at once and not after the first
    // interval.
    TimerMMTimer();
    TimerMM->start();
    FIsPlaying = true;
    FIsPaused = FIsStopped = false;
    // The flags were set after that tick, so the decision whether to draw is made again with them.
    UpdateVisualsRunning();
    PreventSleep();
    if (OnMediaOpen)
        OnMediaOpen(this);
}

void TfrmMMPlayer::MMWrapperOnError(TBaseMMWrapper *Sender)
{
    if (!Sender)
        return;
    // An empty message from the back-end leaves an earlier one in place. The frame stays as it is;
    // what follows a failure is up to the OnMediaError handler.
    if (!Sender->LastError().isEmpty())
        LastError = Sender->LastError();
    if (OnMediaError)
        OnMediaError(this);
}

void TfrmMMPlayer::MMWrapperOnEnd(TBaseMMWrapper *Sender)
{
    if (!Sender || !MMNeedNextFile)
        return;
    // A list of one item has nothing to step to, so repeat plays the same medium again without
    // opening it anew.
    if (TLPlaylistManager()->Count() < 2 && RepeatList) {
        Play();
        return;
    }
    // Remembered before the screen is left, because Stop also returns to the normal window and the
    // state could not be asked for afterwards.
    const bool wasFull = PlayingFullScreen();
    if (wasFull)
        PlayNormalScreen();
    Stop(false);
    // A medium whose length is 0 does not report its end this way. The handler may open the next
    // track before it returns.
    if (CurrentMediaDuration != 0 && OnMediaEnded)
        OnMediaEnded(this);
    // Posted and not called, so the switch happens in the event loop, after the handler and the
    // back-end's own callback have returned.
    if (wasFull && FMMWrapper)
        QCoreApplication::postEvent(this, new TLMessageEvent(kWMPlayFullScreen));
}

void TfrmMMPlayer::FillStreamMenu(bool Audio)
{
    if (!FMMWrapper)
        return;
    const int count = Audio ? FMMWrapper->AudioCount() : FMMWrapper->SubtitleCount();
    // With no streams the menu and its buttons are left as they are; DisableUntilOpen has turned
    // them off for the new item.
    if (count < 1)
        return;
    QMenu *menu = Audio ? mnuAudio : mnuSubtitles;
    menu->clear();
    auto *group = new QActionGroup(menu);
    for (int i = 0; i < count; ++i) {
        // The engine's id can differ from the index i. It goes into the item's data, where the
        // menu handlers read it to compare and to select.
        const int id = Audio ? FMMWrapper->AudioID(i) : FMMWrapper->SubtitleID(i);
        QString caption = (Audio ? FMMWrapper->AudioDescription(i) : FMMWrapper->SubtitleDescription(i)).trimmed();
        // A stream without a description is named by its id in the user's language.
        if (caption.isEmpty())
            caption = TLFillPercentS(TLText(Audio ? "TLViewMMAudioNum" : "TLViewMMSubtitleNum"), {QString::number(id)});
        QAction *a = menu->addAction(caption);
        a->setData(id);
        a->setCheckable(true);
        group->addAction(a);
    }
    (Audio ? ItAudioList : itSubtitles)->setEnabled(true);
    (Audio ? mmAudio : mmSubtitles)->setEnabled(true);
}

void TfrmMMPlayer::MMWrapperOnMultiAudio(TBaseMMWrapper *Sender)
{
    if (Sender)
        FillStreamMenu(true);
}

void TfrmMMPlayer::MMWrapperOnSubsFound(TBaseMMWrapper *Sender)
{
    if (Sender)
        FillStreamMenu(false);
}

void TfrmMMPlayer::MMWrapperOnFilterGraphChanged(TBaseMMWrapper *Sender, bool TapAvailable)
{
    // Raised while the back-end opens (before it is ours) or later.
    SetTapActive(Sender, TapAvailable);
    // A tap that comes or goes changes who draws the visuals, so visibility is worked out again as
    // soon as there is a back-end.
    if (FMMWrapper)
        SetHasVideo();
}

void TfrmMMPlayer::MMWrapperOnFullscreenChanged(TBaseMMWrapper *Sender)
{
    if (!Sender)
        return;
    // The back-end cannot change while its picture fills the screen.
    TBXItFramework->setVisible(!Sender->GetFullScreen());
    // Full screen can also end from the engine's side, so the check mark follows the report and
    // not the click.
    mmFullScreen->setChecked(Sender->GetFullScreen());
}

// ---------------------------------------------------------------------------
// Timer, seeking, speed

void TfrmMMPlayer::TimerMMTimer()
{
    if (!FMMWrapper)
        return;
    // Pause and Stop call this method with the timer already stopped, to refresh the display; they
    // must not renew the block on sleep that they are about to lift.
    if (TimerMM->isActive())
        PreventSleep();
    const int64_t duration = FMMWrapper->MediaDurationMSec();
    // Some media tell their length after they have started. The bar's end follows, guarded because
    // a smaller maximum can move the value and would look like a user's seek.
    if (duration != CurrentMediaDuration) {
        CurrentMediaDuration = duration;
        FPosUpdatedByTimer = true;
        SpTBXTrackBarMM->setMaximum(int(duration / kTimerInterval));
        FPosUpdatedByTimer = false;
    }
    if (FMMWrapper->HasVideo() != TBXItFullScr->isEnabled())
        SetHasVideo();
    // An engine may learn only after the start that the medium can seek
    // (closed, the frame keeps its controls off).
    if (CurrentPLItem && FMMWrapper->CanSeek() != SpTBXTrackBarMM->isEnabled())
        ShowCanSeek();
    ShowPosition(FMMWrapper->GetMediaPositionMSec());
    const TMMState state = FMMWrapper->GetPlayState();
    tbCtrls->setUpdatesEnabled(false);
    // Play is offered when stopped or paused and Pause when playing. In other states, such as
    // before the engine is ready, neither is shown.
    TBXItPlay->setVisible(state == mmsStopped || state == mmsPaused);
    TBXItPause->setVisible(state == mmsPlaying);
    // The popup's items copy what was just set, so toolbar and popup offer the same command.
    mmPlay->setVisible(TBXItPlay->isVisible());
    mmPause->setVisible(TBXItPause->isVisible());
    TBXItFramework->setEnabled(!mnuFramework->isEmpty());
    TBXItFramework->setText(MMFrameworkFriendlyName());
    tbCtrls->setUpdatesEnabled(true);
    // The engine pauses, ends or starts by itself too.
    UpdateVisualsRunning();
}

void TfrmMMPlayer::ShowCanSeek()
{
    // FMMWrapper must not be null here; both callers have made sure of it.
    const bool canSeek = FMMWrapper->CanSeek();
    SpTBXTrackBarMM->setEnabled(canSeek);
    itXXSecsMinus->setEnabled(canSeek);
    itXXSecsPlus->setEnabled(canSeek);
}

void TfrmMMPlayer::ShowPosition(int64_t MSec)
{
    lblTrackTime->setText(FormatTrackTime(MSec) + QStringLiteral(" -- ") + FormatTrackTime(CurrentMediaDuration));
    // At 61000 ms the bar goes to step 406, which stands for 60900 ms. Without the flag that
    // change would be taken for a seek and throw playback back by 100 ms.
    FPosUpdatedByTimer = true;
    SpTBXTrackBarMM->setValue(int(MSec / kTimerInterval));
    FPosUpdatedByTimer = false;
}

void TfrmMMPlayer::Seek(int64_t MSec)
{
    if (!FMMWrapper)
        return;
    // A step past either end would ask the engine for a place the medium
    // does not have.
    MSec = std::max<int64_t>(MSec, 0);
    // The upper end is applied when the length is known. With a length of 0, clamping would send
    // each seek to the start.
    if (CurrentMediaDuration > 0)
        MSec = std::min(MSec, CurrentMediaDuration);
    FMMWrapper->SetMediaPositionMSec(MSec);
    // Without the timer (paused, stopped, the bar held) nothing else would
    // show where the seek went; engines may take a moment to report it.
    if (!TimerMM->isActive())
        ShowPosition(MSec);
}

void TfrmMMPlayer::itXXSecsMinusClick()
{
    // Near the start this goes below zero: at 4000 ms it asks for -11000, which Seek turns into 0.
    if (FMMWrapper)
        Seek(FMMWrapper->GetMediaPositionMSec() - 15000);
}

void TfrmMMPlayer::itXXSecsPlusClick()
{
    // Near the end Seek limits the step: at 100000 of 120000 ms it goes to 120000 and not to
    // 130000.
    if (FMMWrapper)
        Seek(FMMWrapper->GetMediaPositionMSec() + 30000);
}

void TfrmMMPlayer::SetSpeedCaption()
{
    // The caption is taken from the checked item, so the check marks must be settled before this
    // is called.
    for (QAction *a : SpeedItems)
        if (a->isChecked())
            itSpeedRateMenu->setText(a->text());
}

void TfrmMMPlayer::SpeedItemClick(QAction *Item)
{
    if (!FMMWrapper || !Item)
        return;
    const double wanted = Item->data().toInt() / 100.0;
    SetSpeedRate(wanted);
    // The engine may run at another speed than the one asked for. If 2.0 was chosen and 1.5 is
    // reported, the item 150 is checked in its place; a reported speed without an item leaves the
    // clicked one checked.
    if (FSpeedRate != wanted) {
        for (QAction *a : SpeedItems)
            if (a->data().toInt() == int(std::lround(FSpeedRate * 100)))
                a->setChecked(true);
    }
    SetSpeedCaption();
}

void TfrmMMPlayer::SetSpeedRate(double Value)
{
    if (!FMMWrapper) {
        // Kept for later: Open passes the stored speed to the next back-end.
        FSpeedRate = Value;
        return;
    }
    FMMWrapper->SetSpeedRate(Value);
    // What is remembered is the engine's own report, which SpeedItemClick compares with the wish.
    const double reported = FMMWrapper->GetSpeedRate();
    // The engines keep the pitch themselves at other speeds.
    FSpeedRate = reported == Value ? Value : reported;
}

// ---------------------------------------------------------------------------
// Transport

void TfrmMMPlayer::Play()
{
    if (FMMWrapper) {
        TimerMM->start();
        FMMWrapper->Play();
        PreventSleep();
    }
    // Brings back a visualiser that Stop(true) closed. One that still runs is left alone, since
    // open returns at once when a view is loaded.
    if (frmBeatDrop->isVisible())
        frmBeatDrop->open(FBeatDropPath, 0);
    FIsPlaying = true;
    FIsPaused = FIsStopped = false;
    UpdateVisualsRunning();
}

void TfrmMMPlayer::Pause()
{
    if (FMMWrapper) {
        FMMWrapper->Pause();
        // The timer is stopped before the direct refresh, which therefore shows the paused state
        // without blocking sleep again.
        TimerMM->stop();
        TimerMMTimer();
        AllowSleep();
    }
    FIsPaused = true;
    FIsPlaying = FIsStopped = false;
    UpdateVisualsRunning();
}

void TfrmMMPlayer::Stop(bool FreeBeatDrop)
{
    // Full screen is left first, while the engine still has its picture to move back.
    PlayNormalScreen();
    if (FMMWrapper) {
        FMMWrapper->Stop();
        TimerMM->stop();
        TimerMMTimer();
        AllowSleep();
    }
    // True comes from the user's stop commands and from the destructor. Between tracks it is
    // false, and the visualiser keeps its presets instead of loading anew.
    if (FreeBeatDrop && frmBeatDrop->isVisible())
        frmBeatDrop->Close();
    FIsStopped = true;
    FIsPlaying = FIsPaused = false;
    UpdateVisualsRunning();
}

TMMState TfrmMMPlayer::PlaybackState() const
{
    return FMMWrapper ? FMMWrapper->GetPlayState() : mmsUninitialized;
}

bool TfrmMMPlayer::PlayingFullScreen() const
{
    return FMMWrapper && FMMWrapper->GetFullScreen();
}

void TfrmMMPlayer::PlayFullScreen()
{
    if (FMMWrapper && !FMMWrapper->GetFullScreen())
        FMMWrapper->SetFullScreen(true);
}

void TfrmMMPlayer::PlayNormalScreen()
{
    if (!FMMWrapper)
        return;
    if (FMMWrapper->GetFullScreen())
        FMMWrapper->SetFullScreen(false);
    if (FOwnerForm)
        FOwnerForm->activateWindow();
}

void TfrmMMPlayer::TBXItFullScrClick()
{
    if (PlayingFullScreen())
        PlayNormalScreen();
    else
        PlayFullScreen();
}

void TfrmMMPlayer::TBXItStepBackwClick()
{
    // Stopping also brings the normal window back before the owner looks for another file.
    if (PlayingFullScreen())
        Stop(false);
    if (MMNeedPrevFile)
        MMNeedPrevFile(this);
}

void TfrmMMPlayer::TBXItStepForwClick()
{
    if (PlayingFullScreen())
        Stop(false);
    if (MMNeedNextFile)
        MMNeedNextFile(this);
}

void TfrmMMPlayer::MMOutputClick()
{
    // Clicks on the video panel, the cover, the visualiser and the engine's own output end here.
    // The engine's state decides, not the flags, as it can pause or end by itself; in states other
    // than playing and paused a click does nothing.
    switch (PlaybackState()) {
    case mmsPlaying:
        Pause();
        break;
    case mmsPaused:
        Play();
        break;
    default:
        break;
    }
}

void TfrmMMPlayer::PopupMMediaPopup()
{
    const bool have = FMMWrapper != nullptr;
    const std::pair<QAction *, QAction *> twins[] = {
        {mmPlay, TBXItPlay},          {mmPause, TBXItPause},          {mmStop, TBXItStop},
        {mmStepForth, TBXItStepForw}, {mmStepBack, TBXItStepBackw},   {mmFullScreen, TBXItFullScr},
        {mmXXSecsPlus, itXXSecsPlus}, {mmXXSecsMinus, itXXSecsMinus},
    };
    // An item follows its toolbar twin and needs a back-end besides. The step items are therefore
    // off before the first medium, though their buttons are on.
    for (const auto &[item, twin] : twins)
        item->setEnabled(have && twin->isEnabled());
    mmFullScreen->setChecked(PlayingFullScreen());
}

void TfrmMMPlayer::FrameworkItemClick(QAction *Item)
{
    if (!Item || PlayingFullScreen())
        return;
    MMFramework = TMMSelection(Item->data().toInt());
    // After Close there is nothing to open again: the choice waits for the
    // next item.
    if (CurrentPLItem)
        Open(CurrentPLItem);
}

QString TfrmMMPlayer::MMFrameworkFriendlyName() const
{
    return FMMWrapper ? CMMFrameWorks[MMFramework] : QString();
}

// ---------------------------------------------------------------------------
// Volume

void TfrmMMPlayer::ApplyVolume()
{
    if (!FMMWrapper || !frmPopupVolume)
        return;
    // Percent is divided by 10 for the engine, so 50 is sent as 5. Muting sends 0 and leaves the
    // popup's level untouched, which is how unmuting finds the old volume again.
    FMMWrapper->SetMediaVolume10(frmPopupVolume->Muted() ? 0 : frmPopupVolume->VolumePercentLevel() / 10);
}

void TfrmMMPlayer::OnVolumeChange()
{
    ApplyVolume();
}

void TfrmMMPlayer::OnMuteToggled()
{
    ApplyVolume();
    if (FMMWrapper && frmPopupVolume) {
        const QIcon icon = frmPopupVolume->Muted() ? ThemeIcon("audio-volume-muted", QStyle::SP_MediaVolumeMuted)
                                                   : ThemeIcon("audio-volume-high", QStyle::SP_MediaVolume);
        itVolume->setIcon(icon);
    }
}

void TfrmMMPlayer::itVolumeClick(QObject *Sender)
{
    if (!frmPopupVolume)
        return;
    frmPopupVolume->setFont(font());
    QPoint at;
    if (Sender == itVolume && tbCtrls->widgetForAction(itVolume)) {
        QWidget *b = tbCtrls->widgetForAction(itVolume);
        // The popup's lower edge meets the button's upper edge: a button at (300, 600) and a popup
        // 120 high give (300, 480). For other senders its top left corner goes to the player's
        // centre.
        at = b->mapToGlobal(QPoint(0, 0)) - QPoint(0, frmPopupVolume->height());
    } else
        at = mapToGlobal(rect().center());
    frmPopupVolume->move(at);
    frmPopupVolume->show();
}

// ---------------------------------------------------------------------------
// Visualisation and the strip

bool TfrmMMPlayer::HasTap() const
{
    return FMMWrapper && FMMWrapper->OffersPcmTap();
}

void TfrmMMPlayer::SetTapActive(TBaseMMWrapper *Wrapper, bool On)
{
    // The wrapper is a parameter because the engine can offer its sound before FMMWrapper is set.
    if (On) {
        // The back-end calls this on its audio thread: it only copies.
        if (Wrapper)
            Wrapper->SetPcmTap(FVisualFeed->Ring().TapFn());
        FVisualFeed->PrepareForMedia();
    } else if (Wrapper && FTapActive)
        Wrapper->SetPcmTap(nullptr);
    // Set before the visuals are judged, since UpdateVisualsRunning reads it.
    FTapActive = On;
    UpdateVisualsRunning();
}

// The strip and the visualiser draw only while sound plays: paused,
// stopped, at the end or after a failed open there is nothing new to show,
// and the visualiser's pictures cost a core under software GL.
void TfrmMMPlayer::UpdateVisualsRunning()
{
    // The flag and the engine's state must agree: the flag alone stays on when the engine reaches
    // the end by itself, and the state alone could say playing before MMWrapperOnOpen has set the
    // frame up.
    const bool sound = FMMWrapper && FIsPlaying && FMMWrapper->GetPlayState() == mmsPlaying;
    if (sound && FTapActive) {
        // This runs on each timer tick, so a feed that is already active is not started again.
        if (!FVisualFeed->Active())
            FVisualFeed->Start();
    } else
        FVisualFeed->Stop();
    // The visualiser follows the sound alone; whether it is open at all depends on the tap and is
    // settled in SetHasVideo.
    frmBeatDrop->SetSoundPlaying(sound);
}

void TfrmMMPlayer::SetHasVideo()
{
    if (!FMMWrapper)
        return;
    const bool video = FMMWrapper->HasVideo();
    const bool tap = HasTap();
    itVisList->setEnabled(!video);
    // Our own visualiser needs sound from the tap, no video and the matching choice.
    const bool visualiser = tap && !video && FAudioVisualType == vtAudioVisualizer;
    frmBeatDrop->setVisible(visualiser);
    ImgAlbumCoverVis->setVisible(!video && FAudioVisualType == vtAlbumCover);
    // The engine's output shows video. For sound it shows its own visualisation when one is wanted
    // but there is no tap to feed ours; with cover or none it is hidden.
    FMMWrapper->VisualisationShowHide(video || (FAudioVisualType == vtAudioVisualizer && !visualiser));
    pnlOscillo->setVisible(tap);
    if (visualiser) {
        frmBeatDrop->raise();
        // Called again on later updates too; a loaded view makes open return without effect.
        frmBeatDrop->open(FBeatDropPath, 0);
    } else
        frmBeatDrop->Close();
}

void TfrmMMPlayer::SetAudioVisualType(TVisualType Value)
{
    // Stored before the click handler runs, because that returns early without a back-end or with
    // video. The choice then waits for the next sound file.
    FAudioVisualType = Value;
    QAction *item = Value == vtNone ? itAudioVisNone : Value == vtAlbumCover ? itAudioVisCovertArt : itAudioVisShow;
    item->setChecked(true);
    itAudioVisClick(item);
}

void TfrmMMPlayer::itAudioVisClick(QAction *Item)
{
    if (!FMMWrapper || FMMWrapper->HasVideo())
        return;
    const bool show = Item == itAudioVisShow;
    for (QAction *a : {itBeatDropNextPresetSoftCut, itBeatDropNextPresetHardCut, itBeatDropPreviousPreset,
                       itBeatDropShowHidePresetTitle})
        a->setEnabled(show);
    ImgAlbumCoverVis->setVisible(Item == itAudioVisCovertArt);
    Item->setChecked(true);
    FAudioVisualType = Item == itAudioVisNone ? vtNone : Item == itAudioVisCovertArt ? vtAlbumCover : vtAudioVisualizer;
    if (!show) {
        frmBeatDrop->Close();
        // Hidden as well as closed, since Play opens the visualiser again whenever its frame is
        // visible.
        frmBeatDrop->hide();
        FMMWrapper->VisualisationShowHide(false);
        return;
    }
    // Without a tap the engine draws its own visualisation. With one ours is opened, unless its
    // frame is already visible.
    if (!HasTap())
        FMMWrapper->VisualisationShowHide(true);
    else if (!frmBeatDrop->isVisible()) {
        frmBeatDrop->show();
        frmBeatDrop->raise();
        frmBeatDrop->open(FBeatDropPath, 0);
    }
}

void TfrmMMPlayer::OnBeatDropFailed()
{
    itAudioVisCovertArt->setChecked(true);
    // Goes the way of a user's click: it closes the failed view, shows the cover and stores that
    // choice, so the next track does not start the visualiser again by itself.
    itAudioVisClick(itAudioVisCovertArt);
}

void TfrmMMPlayer::SetAudioVisBeatDropShowPresetName(bool Value)
{
    FAudioVisBeatDropShowPresetName = Value;
    itBeatDropShowHidePresetTitle->setChecked(Value);
    // The frame offers a toggle and no setter. Calling it when the states already agree would turn
    // the title the wrong way.
    if (frmBeatDrop->PresetNameShowing() != Value)
        frmBeatDrop->PresetShowHideTitle();
}

void TfrmMMPlayer::SetBeatDropPath(const QString &Path)
{
    FBeatDropPath = Path;
    // A running view keeps its folder; the new one is used at the next start.
    frmBeatDrop->SetBeatDropPath(Path);
}

void TfrmMMPlayer::SetOscilloRenderMode(int Value)
{
    // Modes run from 0 to 9 and anything else becomes 0. A click on the strip adds 1, so after 9
    // the 10 falls back to 0 and the modes go round.
    FoscilloRM = Value > 9 || Value < 0 ? 0 : Value;
    if (dr)
        dr->SetRenderMode(uint8_t(FoscilloRM));
}

void TfrmMMPlayer::imgOscilloscopeClick()
{
    SetOscilloRenderMode(FoscilloRM + 1);
}

namespace {
// The renderer speaks the settings' colour numbers (0x00BBGGRR, clNone for
// none).
TColor ToTColor(const QColor &c)
{
    if (!c.isValid())
        return clNone;
    // Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x000080FF. Transparency is
    // dropped.
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}
} // namespace

void TfrmMMPlayer::SetWaveFFTRendererColors(const QColor &Background, const QColor &ChannelRight,
                                            const QColor &ChannelLeft, const QColor &ChannelMiddel,
                                            const QColor &Peaks2And3, const QColor &ChannelDiff, bool AllowClNone)
{
    if (!dr)
        return;
    dr->AllowClNoneColor = AllowClNone;
    dr->SetColorBackground(ToTColor(Background));
    dr->SetColoChannelRight(ToTColor(ChannelRight));
    dr->SetColorChannelLeft(ToTColor(ChannelLeft));
    dr->SetColorChannelMiddel(ToTColor(ChannelMiddel));
    dr->SetColorPeaks2And3(ToTColor(Peaks2And3));
    dr->SetColorChannelDiff(ToTColor(ChannelDiff));
    // An invalid background means none was chosen, and the empty strip then takes the palette's
    // button colour. It is repainted at once, as no new picture may come while nothing plays.
    FStripBrush = Background.isValid() ? Background : palette().color(QPalette::Button);
    ClearStrip();
}

void TfrmMMPlayer::ClearStrip()
{
    // At least one pixel each way, because a pixmap without area is null and cannot be filled.
    const QSize size = imgOscilloscope->size().expandedTo(QSize(1, 1));
    QPixmap pm(size);
    pm.fill(FStripBrush.isValid() ? FStripBrush : palette().color(QPalette::Button));
    imgOscilloscope->setPixmap(pm);
}

void TfrmMMPlayer::SizeStrip()
{
    if (!dr)
        return;
    const QSize size = imgOscilloscope->size().expandedTo(QSize(1, 1));
    // Renderer and feed get the same size, so the picture that is drawn fits the strip it is made
    // for.
    dr->SetRendedRect(QRect(QPoint(0, 0), size));
    FVisualFeed->SetStripSize(size.width(), size.height());
}

void TfrmMMPlayer::PrepareStrip()
{
    if (!dr) {
        dr = std::make_unique<TDisplayRender>();
        FVisualFeed->SetRenderer(dr.get());
    }
    // Size and mode are set again for each medium, as a renderer made just above has neither.
    SizeStrip();
    dr->SetRenderMode(uint8_t(FoscilloRM));
    FVisualFeed->PrepareForMedia();
    ClearStrip();
}

// ---------------------------------------------------------------------------
// Qt events

void TfrmMMPlayer::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The tags take two fifths of the width, 400 of 1000 pixels. The cover is kept square at the
    // panel's height, but not below 32.
    pnlTags->setFixedWidth(2 * width() / 5);
    const int side = std::max(32, pnlTags->height());
    ImgAlbumCover->setFixedSize(side, side);
    if (FMMWrapper)
        FMMWrapper->AdjustAspectRatio();
    SizeStrip();
}

bool TfrmMMPlayer::event(QEvent *e)
{
    // The message MMWrapperOnEnd posted to this frame. If no back-end is there by now, or it fills
    // the screen already, PlayFullScreen does nothing.
    if (e->type() == TLMessageEventType(kWMPlayFullScreen)) {
        PlayFullScreen();
        return true;
    }
    return QWidget::event(e);
}

bool TfrmMMPlayer::eventFilter(QObject *watched, QEvent *e)
{
    // The type is tested before the cast, which is valid for mouse events alone. The event is not
    // consumed, so the widget still gets its release.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (watched == PnlVideoOut || watched == ImgAlbumCoverVis)
            MMOutputClick();
        else if (watched == imgOscilloscope)
            imgOscilloscopeClick();
    } else if (e->type() == QEvent::Resize && watched == PnlVideoOut && FMMWrapper)
        FMMWrapper->AdjustAspectRatio();
    return QWidget::eventFilter(watched, e);
}

void TfrmMMPlayer::changeEvent(QEvent *e)
{
    // The album line holds translated text around the name, so it is built again in the new
    // language.
    if (e->type() == QEvent::LanguageChange)
        UpdateTrackMeta();
    QWidget::changeEvent(e);
}
