// The viewer frame's mode entries: the text-like layouts of the text view,
// the image, web, system-preview and PDF renderers, and the modes whose
// renderers come later, which show a notice above the binary layout of the
// file.
#include "viewer/frmViewer.h"

#include "media/TLPlayListsMngr.h"

#include "foundation/TLCommons.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLCodePages.h"
#include "viewer/frmViewerIni.h"

#include "imaging/ImageExtractShell.h"
#include "imaging/libDrawing.h"
#include "ui/TLSkins.h"
#include "viewer/meta/TLExifTool.h"
#include "viewer/render/TLImageView.h"
#include "viewer/render/TLWebView.h"
#include "viewer/render/frmPreviewHandler.h"
#include "viewer/render/frmSumatraTL.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

namespace {

TATViewerMode LayoutOf(TTLViewerMode mode)
{
    switch (mode) {
    case vTLmodeBinary:
        return vmodeBinary;
    case vTLmodeHex:
        return vmodeHex;
    case vTLmodeUnicode:
        return vmodeUnicode;
    case vTLmodeUHex:
        return vmodeUHex;
    case vTLmodeRTF:
        return vmodeRTF;
    default:
        return vmodeText;
    }
}

} // namespace

TTLViewerMode TFrmViewer::TextLayoutMode() const
{
    if (FCurrentMode == vTLmodeText && FTextUtf16 != tuNone && ATViewer1 && ATViewer1->TLBinHex()->CharSize() == 2)
        return vTLmodeUnicode;
    return FCurrentMode;
}

void TFrmViewer::DetectTextEncoding(const QString &path)
{
    // No mark and not UTF-8: the legacy single-byte page of the system.
    FTextUtf16 = tuNone;
    FTextCodePage = kCodePageSystemAnsi;
    switch (AutoDetectCharacterSet(path).Kind()) {
    case TEncoding::ekUnicode:
        FTextUtf16 = tuLE;
        break;
    case TEncoding::ekBigEndianUnicode:
        FTextUtf16 = tuBE;
        break;
    case TEncoding::ekUTF8:
        FTextCodePage = 65001;
        break;
    case TEncoding::ekAnsi:
        break;
    }
}

bool TFrmViewer::CommonPrologue(TTLViewerMode mode, QObject *keep)
{
    if (FLongFilePath.isEmpty()) {
        CloseAllViews(this);
        return false;
    }
    CloseAllViews(keep);
    if (FRealPlayListPlaying && NativeFileExists(TLPlaylistManager()->PlaylistPath())) {
        // Show the playlist file's own content rather than playing the list.
        ForceViewMode(mode);
        return false;
    }
    return true;
}

void TFrmViewer::CheckModeItem(QAction *item)
{
    if (item)
        item->setChecked(true);
}

void TFrmViewer::EnterTextLayout(TTLViewerMode mode)
{
    // The view reports its reset place while it opens; the place to come
    // back to is the one from before.
    const int64_t selStart = FSavRawSelStart, selLength = FSavRawSelLength, pos = FSavRawPos;
    FRestoringPlace = true;
    // A UTF-16 text is text only in the 16-bit layout.
    const bool wideText = mode == vTLmodeText && FTextUtf16 != tuNone;
    ATViewer1->SetMode(wideText ? vmodeUnicode : LayoutOf(mode));
    ATViewer1->SetTextEncoding(FTextCodePage);
    ATViewer1->Open(FLongFilePath);
    // Opening reads the byte order from the mark; the one found for the
    // file, or chosen since, stays.
    if (FTextUtf16 != tuNone)
        ATViewer1->TLBinHex()->SetUnicodeBigEndian(FTextUtf16 == tuBE);
    ATViewer1->SetSelection(selStart, selLength, true);
    ATViewer1->SetPosOffset(pos);
    if (mode == vTLmodeHex || mode == vTLmodeUHex)
        ATViewer1->TLBinHex()->horizontalScrollBar()->setValue(0);
    ATViewer1->show();
    FRestoringPlace = false;
    FRenderers->RendererShown(*this, mode, ATViewer1->objectName());
    if (FForceFocusInTextMode && ATViewer1->isVisible() && ATViewer1->isEnabled())
        ATViewer1->TLBinHex()->setFocus(Qt::OtherFocusReason);
}

void TFrmViewer::TBXItModeTextClick(QObject *Sender)
{
    if (FLongFilePath.isEmpty()) {
        CloseAllViews(this);
        return;
    }
    if (FRealPlayListPlaying && NativeFileExists(TLPlaylistManager()->PlaylistPath())) {
        ForceViewMode(vTLmodeText);
        return;
    }
    if (!(Sender == TBXItModeText && FCurrentMode == vTLmodeUnicode && FFileIsUTF8) &&
        FRenderers->TryWithScintilla(*this, vTLmodeText)) {
        WatchFileForChanges(FLongFilePath);
        return;
    }
    CloseAllViews(ATViewer1);
    EnterTextLayout(vTLmodeText);
    CheckModeItem(TBXItModeText);
    FCurrentMode = vTLmodeText;
    OnViewPositionChanged();
    UpdateGUIInfoAndMenu();
    WatchFileForChanges(FLongFilePath);
}

void TFrmViewer::TBXItModeBinaireClick(QObject *)
{
    if (!CommonPrologue(vTLmodeBinary, ATViewer1))
        return;
    EnterTextLayout(vTLmodeBinary);
    ATViewer1->update();
    CheckModeItem(TBXItModeBinaire);
    FCurrentMode = vTLmodeBinary;
    OnViewPositionChanged();
    UpdateGUIInfoAndMenu();
    WatchFileForChanges(FLongFilePath);
}

void TFrmViewer::TBXItModeHexaClick(QObject *)
{
    if (!CommonPrologue(vTLmodeHex, ATViewer1))
        return;
    EnterTextLayout(vTLmodeHex);
    CheckModeItem(TBXItModeHexa);
    FCurrentMode = vTLmodeHex;
    OnViewPositionChanged();
    UpdateGUIInfoAndMenu();
    WatchFileForChanges(FLongFilePath);
}

void TFrmViewer::TBXItModeUnicodeClick(QObject *)
{
    if (!CommonPrologue(vTLmodeUnicode, ATViewer1))
        return;
    if (!FRenderers->TryWithScintilla(*this, vTLmodeUnicode)) {
        EnterTextLayout(vTLmodeUnicode);
        CheckModeItem(TBXItModeUnicode);
        FCurrentMode = vTLmodeUnicode;
        OnViewPositionChanged();
        UpdateGUIInfoAndMenu();
    }
    WatchFileForChanges(FLongFilePath);
}

void TFrmViewer::TBXItModeUHexClick(QObject *)
{
    if (!CommonPrologue(vTLmodeUHex, ATViewer1))
        return;
    EnterTextLayout(vTLmodeUHex);
    CheckModeItem(TBXItModeUHex);
    FCurrentMode = vTLmodeUHex;
    OnViewPositionChanged();
    UpdateGUIInfoAndMenu();
    WatchFileForChanges(FLongFilePath);
}

void TFrmViewer::TBXItModeRtfClick(QObject *)
{
    if (!CommonPrologue(vTLmodeRTF, ATViewer1))
        return;
    const int64_t selStart = FSavRawSelStart, selLength = FSavRawSelLength, pos = FSavRawPos;
    FRestoringPlace = true;
    ATViewer1->SetMode(vmodeRTF);
    // A real rich-text document is drawn as its author saw it; any other
    // file forced into this mode keeps the viewer's colours.
    ATViewer1->SetRtfBlackOnWhite(FExtension.toUpper() == QLatin1String("RTF"));
    ATViewer1->Open(FLongFilePath);
    ATViewer1->SetPosOffset(pos);
    ATViewer1->SetSelection(selStart, selLength, true);
    ATViewer1->show();
    FRestoringPlace = false;
    FRenderers->RendererShown(*this, vTLmodeRTF, ATViewer1->objectName());
    if (FForceFocusInTextMode && ATViewer1->isEnabled())
        ATViewer1->setFocus(Qt::OtherFocusReason);
    CheckModeItem(TBXItModeRtf);
    FCurrentMode = vTLmodeRTF;
    OnViewPositionChanged();
    UpdateGUIInfoAndMenu();
    WatchFileForChanges(FLongFilePath);
}

// ---------------------------------------------------------------------------
// Stand-ins

void TFrmViewer::ShowStandIn(TTLViewerMode mode, const QString &renderer, const QString &notice)
{
    FRenderers->RendererShown(*this, mode, renderer);
    FStandInMode = mode;
    QString text = notice;
    if (NativeFileExists(FLongFilePath)) {
        // The file itself is still worth seeing: its bytes, under the notice.
        const bool restoring = FRealPlayListPlaying;
        FRealPlayListPlaying = false;
        TBXItModeBinaireClick(nullptr);
        FRealPlayListPlaying = restoring;
    } else {
        // An address: there are no bytes to show, only the notice.
        CloseAllViews(nullptr);
        text = TLFillPercentS(TLText("TLViewStandInStream"), {FLongFilePath});
    }
    lblStandIn->setText(text);
    lblStandIn->show();
}

void TFrmViewer::HideStandIn()
{
    lblStandIn->hide();
    lblStandIn->clear();
}

void TFrmViewer::TBXItModeMMClick(QObject *)
{
    // Nothing to play or show without a path.
    if (FLongFilePath.isEmpty())
        return;
    if (ImageFileExtensions.Contains(FExtension))
        ShowAsImage();
    else
        ShowAsAudioVideo();
    CheckModeItem(TBXItModeMM);
    UpdateGUIInfoAndMenu();
}

void TFrmViewer::ShowAsImage()
{
    // An address has no bytes to decode.
    if (!NativeFileExists(FLongFilePath)) {
        ShowStandIn(vTLmodeImage, QStringLiteral("Image32"),
                    TLFillPercentS(TLText("TLViewStandInNotice"), {TLText("TLViewStandInImage")}));
        return;
    }
    CloseAllViews(Image32);
    Image32->SetBackground(FColorBackGround);
    Image32->show();
    FRenderers->RendererShown(*this, vTLmodeImage, Image32->objectName());
    QSize box(1920, 1080);
    if (const QScreen *s = screen())
        box = s->size();

    // The image library reads the picture at full size; the desktop's
    // thumbnails come last, as they stop at 1024 pixels and would show a
    // photo blurred. Only they arrive turned already.
    bool fromShell = false;
    bool loaded = Image32->LoadFromFile(FLongFilePath, box);
    if (!loaded) {
        TThumbRequestFormats own;
        own.Width = box.width();
        own.Height = box.height();
        own.AllowIcon = false;
        QString dim;
        if (ExtractThumbGX(FLongFilePath, dim, own) && own.HasBitmap()) {
            QImage canvas(own.Width, own.Height, QImage::Format_ARGB32);
            canvas.fill(Qt::white);
            QPainter p(&canvas);
            own.DrawWithTransparency(p, 0, 0, own.Bitmap->width(), own.Bitmap->height(), false);
            p.end();
            Image32->SetBitmap(canvas);
            loaded = true;
        }
    }
    if (!loaded) {
        TThumbRequestFormats shell;
        shell.Width = box.width();
        shell.Height = box.height();
        shell.AllowIcon = false;
        if (ExtractImage(FLongFilePath, shell, 0) && shell.HasBitmap()) {
            Image32->SetBitmap(*shell.Bitmap);
            loaded = fromShell = true;
        }
    }
    if (!loaded) {
        // Nothing reads it: its bytes, then (the entry of a playlist being
        // played, not the playlist file).
        CloseAllViews(this);
        const bool playing = FRealPlayListPlaying;
        FRealPlayListPlaying = false;
        TBXItModeBinaireClick(nullptr);
        FRealPlayListPlaying = playing;
        return;
    }
    FCurrentMode = vTLmodeImage;
    if (!fromShell && !Image32->IsAnimated()) {
        // The picture shows at once; it turns when the tool has told how.
        FOrientationWanted = true;
        ReadMetadata(false);
        if (!FMetadataPending)
            ApplyImageOrientation();
    }
    if (FForceFocusInTextMode && Image32->isEnabled())
        Image32->setFocus(Qt::OtherFocusReason);
}

void TFrmViewer::ApplyImageOrientation()
{
    FOrientationWanted = false;
    if (FCurrentMode != vTLmodeImage || !Image32->isVisibleTo(this))
        return;
    const TDescValNum &tag = FMetadataOrientation;
    if (tag.Exists && tag.HasNumericValue)
        Image32->ApplyOrientationTag(OrientationFromNumericText(tag.NumericValue));
}

void TFrmViewer::TBXItModeOLEClick(QObject *)
{
    if (!CommonPrologue(vTLmodeOLE, FrmPrevHdlr))
        return;
    FrmPrevHdlr->show();
    FRenderers->RendererShown(*this, vTLmodeOLE, FrmPrevHdlr->objectName());
    FrmPrevHdlr->Open(FLongFilePath);
    CheckModeItem(TBXItModeOLE);
    FCurrentMode = vTLmodeOLE;
    if (FForceFocusInTextMode && FrmPrevHdlr->isEnabled())
        FrmPrevHdlr->setFocus(Qt::OtherFocusReason);
    UpdateGUIInfoAndMenu();
}

void TFrmViewer::TBXItModeWebClick(QObject *)
{
    if (WebView->CannotDraw()) {
        ShowWebSource();
        return;
    }
    if (!CommonPrologue(vTLmodeWeb, WebView))
        return;
    WebView->Open(FLongFilePath);
    WebView->show();
    FRenderers->RendererShown(*this, vTLmodeWeb, WebView->objectName());
    CheckModeItem(TBXItModeWeb);
    FCurrentMode = vTLmodeWeb;
    if (FForceFocusInTextMode && WebView->isEnabled())
        WebView->setFocus(Qt::OtherFocusReason);
    UpdateGUIInfoAndMenu();
}

void TFrmViewer::ShowWebSource()
{
    // A picture in web mode (an animated GIF) has no source worth reading:
    // the picture view shows it whole.
    if (ImageFileExtensions.Contains(FExtension)) {
        TBXItModeMMClick(nullptr);
        return;
    }
    TBXItModeTextClick(nullptr);
    if (FLongFilePath.isEmpty() || (FCurrentMode != vTLmodeText && FCurrentMode != vTLmodeUnicode))
        return;
    // A reload comes back here through web mode, notice and all.
    FStandInMode = vTLmodeWeb;
    lblStandIn->setText(TLText("TLViewWebCannotDraw"));
    lblStandIn->show();
}

void TFrmViewer::WebBeforeNavigate2(QObject *, const QUrl &URL, bool &Cancel)
{
    switch (WebLinkVerdict(URL)) {
    case TWebNavVerdict::Allow:
        Cancel = false;
        break;
    case TWebNavVerdict::Desktop:
        Cancel = true;
        WebView->OpenExternal(URL);
        break;
    case TWebNavVerdict::Refuse:
        // Other schemes could start any program registered for them.
        Cancel = true;
        break;
    }
}

void TFrmViewer::TBXItModeSumatraPDFClick(QObject *)
{
    if (!CommonPrologue(vTLmodeSumatra, frmSumatra))
        return;
    frmSumatra->show();
    FRenderers->RendererShown(*this, vTLmodeSumatra, frmSumatra->objectName());
    frmSumatra->SetTheme(CurrentThemeIsDarker());
    if (!frmSumatra->open(FLongFilePath)) {
        // The renderer said no at once: the bytes are shown rather than an
        // empty pane without a word.
        frmSumatra->hide();
        TBXItModeBinaireClick(nullptr);
        return;
    }
    CheckModeItem(TBXItModeSumatraPDF);
    FCurrentMode = vTLmodeSumatra;
    UpdateGUIInfoAndMenu();
}

void TFrmViewer::TBXItModeWLXClick(QObject *)
{
    if (!CommonPrologue(vTLmodeWLX, nullptr))
        return;
    ShowStandIn(vTLmodeWLX, QStringLiteral("ATViewer1.WLX"),
                TLFillPercentS(TLText("TLViewStandInNotice"), {TLText("TLViewStandInPlugin")}));
}
