// The viewer frame: one widget that owns every renderer of a viewer process
// and decides, for each file, folder or address it is given, which of them
// shows it and in which mode. The viewer process's window fills its client
// area with it.
//
// The media player comes later and is a stand-in for now: the frame still
// takes its whole decision, then shows a notice above the binary layout of
// the file, so a chosen mode never leaves an empty pane.
#pragma once

#include "settings/TLSettingsStores.h"
#include "viewer/meta/TLExifTool.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class TTLOptions;
class QComboBox;
class QEvent;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProcess;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;
class TFrmPrevHdlr;
class TFrmViewer;
class TTLATViewer;
class TTLImageView;
class TTLStaticMapView;
class TTLWebView;
class TframeFolderStats;
class TfrmScintilla;
class TfrmSumatra;
class TfrmMMPlayer;
class QAbstractItemModel;

// The layout of the bar of programs that can open the file (declared with
// the viewer settings).
enum TTLOpenWithMode : int;

// What the content of a file looks like, judged from its first block.
enum class TViewerContentKind
{
    None,
    Binary,
    Text,
    Hex,
    Unicode,
    RTF,
    Web,
    Media,
    Plugin
};

// The renderers of the frame that are not its own text view, and the
// readers the decision consults. The frame calls these and nothing else
// for them, so a test can put its own set in and see each choice.
class TFrmViewerRenderers
{
public:
    virtual ~TFrmViewerRenderers();
    // The code view's attempt to take the shown file in a text-like mode
    // (Text, Unicode, RTF, Web); true when it did.
    virtual bool TryWithScintilla(TFrmViewer &frame, TTLViewerMode mode);
    // A preview handler is registered for the file name.
    virtual bool PreviewHandlerSupports(const QString &fileName);
    // Loads a playlist file into the frame's list and opens its first
    // entry; false when the file is no playlist.
    virtual bool OpenPlaylist(TFrmViewer &frame, const QString &path);
    // The PDF view can be had.
    virtual bool PdfViewerExists();
    // Opens the file for reading and closes it again: 0, or the error number.
    virtual int ProbeRead(const QString &path);
    // Reports the renderer that now shows the path (its objectName) and the
    // mode it was asked for; a stand-in reports its own name and then the
    // binary view it falls back to.
    virtual void RendererShown(TFrmViewer &frame, TTLViewerMode mode, const QString &renderer);
};

class TFrmViewer : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmViewer(QWidget *parent = nullptr);
    ~TFrmViewer() override;

    // --- The list and opening -------------------------------------------------
    // Replaces the list by the given paths (nullptr: nothing to open) and opens
    // the first one. With DeleteFilesOnDestroy, the listed files that lie in
    // the program's temporary folder are deleted when the list is replaced or
    // the frame goes.
    bool OpenFileList(const QStringList *List, bool DeleteFilesOnDestroy);
    // Shows a file, folder, "::{" item or streaming address; empty: nothing.
    bool Open(const QString &Text);
    void Clear();
    // Hides and empties every renderer but Keep (nullptr: none kept; the frame
    // itself: none kept either).
    void CloseAllViews(QObject *Keep);
    // Re-opens the playlist file in the given mode, detection switched off.
    void ForceViewMode(TTLViewerMode ViewMode);
    TTLOpenWithMode OpenWithFinalMode() const;
    // Asks about a removed or changed file; the viewer process calls it when
    // its window becomes active.
    void ReloadIfNeeded();
    void UpdateGUIInfoAndMenu();
    // Deletes the paths that are regular files strictly inside the program's
    // own temporary folder, and then the "Tmp<n>" work folder of the first
    // one when it is left empty. Anything else is left alone.
    static void KillFilesViewedInTmp(const QStringList &List);
    void CheckSetFocus() {}
    // Outside programs the viewer starts (before their start) die with this
    // process, and with the frame at the latest.
    void AssignToJob(QProcess &Process);

    // --- Commands ---------------------------------------------------------------
    void TBXItPrevClick();
    void TBXItNextClick();
    void TBXItExitClick();
    void TBXItDetachClick();
    void TBXItPrintClick();
    // Application command codes (previous/next track, media keys); true when
    // handled.
    bool HandleAppCommand(int Code);

    // --- Mode entries (Sender: the toolbar item, nullptr when Open calls) --------
    void TBXItModeTextClick(QObject *Sender);
    void TBXItModeBinaireClick(QObject *Sender);
    void TBXItModeHexaClick(QObject *Sender);
    void TBXItModeUnicodeClick(QObject *Sender);
    void TBXItModeUHexClick(QObject *Sender);
    void TBXItModeRtfClick(QObject *Sender);
    void TBXItModeMMClick(QObject *Sender);
    void TBXItModeOLEClick(QObject *Sender);
    void TBXItModeWebClick(QObject *Sender);
    void TBXItModeSumatraPDFClick(QObject *Sender);
    void TBXItModeWLXClick(QObject *Sender);
    void ShowAsImage();
    void ShowAsAudioVideo();
    void WatchFileForChanges(const QString &FilePath);

    // --- Bars and options ---------------------------------------------------------
    void FrameResize();
    void ApplyTextScale(int32_t OldPercent, int32_t NewPercent);
    // The options dialog on its Viewers page alone (no tree), with this
    // viewer's mode names; afterwards the "Open with" layout is read again.
    void TBXItOptionsClick();
    // Tests: runs with the shown dialog instead of its modal loop.
    std::function<void(TTLOptions &dialog)> OnOptionsDialogForTests;
    void TBXItNonVisibleCharClick();
    void TBXItWordWrapClick();
    void TBXItShowMinimapOnCodeClick();
    void ScintillaOnCloseMinimap();
    // Applies the viewer settings to the text view.
    void UpdateViewerSettings();
    // The skin's colours, put on the views (the viewer process calls it after
    // every skin change).
    void CommitColorChanges(bool IsDarkerTheme);
    void lblCurFileClick();
    void lblCurFileMouseUp(Qt::MouseButton Button, const QPoint &Pos);
    void edCurFileExit();

    // --- Properties ---------------------------------------------------------------
    QString FilePlaying() const { return FLongFilePath; }
    QString LongFileName() const { return FLongFileName; }
    QString Extension() const { return FExtension; }
    TTLViewerMode CurrentMode() const { return FCurrentMode; }
    // The mode as the text view's layout counts: Text shows a UTF-16 file
    // in the 16-bit layout, and then counts as Unicode.
    TTLViewerMode TextLayoutMode() const;
    TTLViewerMode ModeToUse() const { return FModeToUse; }
    int64_t FileSize() const { return FFileSize; }
    bool StartMMPaused() const { return FStartMMPaused; }
    void SetStartMMPaused(bool v) { FStartMMPaused = v; }
    bool ForceFocusInTextMode() const { return FForceFocusInTextMode; }
    void SetForceFocusInTextMode(bool v) { FForceFocusInTextMode = v; }
    bool RealPlayListPlaying() const { return FRealPlayListPlaying; }
    // The paths of the frame's list, which is the process-wide playlist.
    QStringList PlayList() const;
    int32_t CurrentIdxFromList() const { return FCurrentIdxFromList; }
    int32_t PreviousCurrentIdxFromList() const { return FPreviousCurrentIdxFromList; }
    // The playlist file whose entries are listed (empty when none).
    QString PlaylistPath() const;
    bool FileHasChanged() const { return FFileHasChanged; }
    bool FileDoesntExistButKeepIt() const { return FFileDoesntExistButKeepIt; }
    int64_t SavSelStart() const { return FSavSelStart; }
    int64_t SavSelLength() const { return FSavSelLength; }
    int64_t SavPos() const { return FSavPos; }
    // The notice a stand-in shows above the binary view, or above the text
    // of a page the web view cannot draw (empty when none).
    QString StandInNotice() const;
    // Captions of the visible plain mode items, in toolbar order, as the
    // options dialog gets them.
    QStringList ListViewerModes() const;
    // What the last "Preferences" handed to the options dialog.
    const QStringList &LastListViewerModes() const { return FListViewerModes; }
    // Replaces the renderer set (tests); the frame owns it.
    void SetRenderers(std::unique_ptr<TFrmViewerRenderers> renderers);
    TFrmViewerRenderers &Renderers() const { return *FRenderers; }

    // Sizes the text scale sets (16/32 image lists, map list, handler lists,
    // bar height).
    int32_t ImageList16Size() const { return FImgList16; }
    int32_t ImageList32Size() const { return FImgList32; }
    int32_t MapImageListSize() const { return FImgListMap; }
    int32_t HandlerImageList16Size() const { return FImgListHandler16; }
    int32_t HandlerImageList32Size() const { return FImgListHandler32; }
    int32_t PlayerImageList16Size() const { return FImgListPlayer16; }

    // Colours given by the viewer process.
    QColor FColorForeGround, FColorBackGround, FColorForeGroundSel, FColorBackGroundSel, FColorForeGroundFoc,
        FColorBackGroundFoc, FColorPanelBackGround, FColorPanelForeGround, FColorAccent;
    void SetWaveFFTRendererColors(const QColor &Background, const QColor &ChannelRight, const QColor &ChannelLeft,
                                  const QColor &ChannelMiddle, const QColor &Peaks2And3, const QColor &ChannelDiff,
                                  bool AllowClNone);

    // The last search of the find bar (handed over by the viewer process).
    QString FLastSearchContent;
    bool FLastSearchWholeWord = false, FLastSearchCaseSensitive = false, FLastSearchHexa = false,
         FLastSearchHighlightAll = false;

    // The process forces a layout of the handler bar (compact when embedded).
    TTLOpenWithMode OpenWithModeOverride = TTLOpenWithMode(0);
    TTLOpenWithMode OpenWithModeIni = TTLOpenWithMode(0);

    // Events (the frame is the sender).
    std::function<void(TFrmViewer *)> OnFileOpened;
    std::function<void(TFrmViewer *)> OnDetachQuery;
    std::function<void(TFrmViewer *)> OnCloseQuery;
    // True while the player shows full screen (no player yet: never).
    std::function<bool()> IsPlayerFullScreen;
    // The viewer process tells whether the frame's parent is its main form.
    bool ParentIsMainForm = true;

    // The language table: ExifTool language ("" = unchanged) and PDF-viewer
    // language of a language identifier.
    struct TLangCodes
    {
        QString ExifTool;
        QString Pdf;
    };
    static TLangCodes LanguageCodes(int LangId);
    // Unicode mode reports bytes; the frame keeps characters.
    struct TSavedPlace
    {
        int64_t SelStart, SelLength, Pos;
    };
    static TSavedPlace PlaceFromView(int64_t SelStart, int64_t SelLength, int64_t Pos, bool Unicode);

    // ===== Playlist pane and the player (frmViewerPlaylist.cpp) =====
    // Loads a playlist file into the list and opens its first entry; false
    // when it is too big, no playlist, or empty (which it says).
    bool OpenPlaylist(const QString &Filepath);
    void UpdatelvPlaylist();
    void SpItPlaylistOpenClick();
    void SpItPlaylistSaveClick();
    void SpItPlaylistAddClick();
    void SpItPlaylistRemoveClick();
    void lvPlaylistNodeDblClick(int Index);
    void DropFilesOnPlaylist(const QStringList &Files);
    void ShowPlaylistPane(bool Show);
    // Writes the list by the save dialog's filter (1-based, in its order).
    bool SavePlaylistAs(const QString &FileName, int FilterIndex);
    static QStringList PlaylistOpenFilters();
    static QStringList PlaylistSaveFilters();
    // What removing the selected entries does to the shown one.
    struct TPlaylistRemoval
    {
        int32_t NewCurrent = -1;      // index of the shown entry afterwards
        bool CurrentRemoved = false;  // the shown entry was among them
        bool OpenReplacement = false; // a neighbour is opened in its place
        bool CloseAll = false;        // nothing is left to show
        int32_t Remaining = 0;
    };
    static TPlaylistRemoval PlanPlaylistRemoval(const std::vector<bool> &Selected, int32_t Current);
    // The player reported a failure of its back-end.
    void OnMMError();
    // Stop, play and pause of the media keys; true when handled.
    bool HandleMediaCommand(int Code);
    // The playlist dialogs (a test answers them): open (Save false) or save
    // (Save true; FilterIndex in and out, 1-based); empty: cancelled.
    std::function<QString(bool Save, const QStringList &Filters, int *FilterIndex)> AskPlaylistPath;
    QWidget *SpDockPnlPlaylist = nullptr;
    QToolBar *SpTBXToolbar2 = nullptr;
    QAction *SpItPlaylistOpen = nullptr, *SpItPlaylistSave = nullptr, *SpItPlaylistAdd = nullptr,
            *SpItPlaylistRemove = nullptr, *TBXItShowPlaylist = nullptr;
    QTreeView *lvPlaylist = nullptr;
    TfrmMMPlayer *frmMMPlayer1 = nullptr;

    // ===== Code view and its File-menu commands (frmViewerCode.cpp) =====
    // The code view's attempt behind the renderer seam's TryWithScintilla.
    bool TryWithScintillaCore(TTLViewerMode mode);
    void UseLexer(const QString &Lexername);
    void ReloadScintillaStyles();
    void CreateSubMenuAllLexers();
    void AdjustLexerMenu();
    void AdjustMainMenu();
    bool ReturnSaveAsPath(QString &Filepath);
    void SpTBXNoLexerClick(QObject *Sender);
    void SpTBXLexerChosenClick(QObject *Sender);
    void SpTBXMenuOpenClick();
    void SpTBXMenuSaveAsClick();
    void SpTBXMenuSaveSelectionAsClick();
    void SpTBXMenuExportHTMLClick();
    TfrmScintilla *frmScintilla = nullptr;
    QAction *SpTBXMenuOpen = nullptr, *SpTBXMenuSaveSelectionAs = nullptr, *SpTBXNoLexer = nullptr;
    // "Lexer" of the status bar, and the Edit menu's lexer submenu.
    QMenu *SpTBXLexers = nullptr, *SpTBXLexerThisFile = nullptr, *SpTBXAllLexers = nullptr,
          *SpTBXSubpopLexers = nullptr;
    QToolButton *btnLexers = nullptr; // shows SpTBXLexers in the status bar
    // The file dialogs of these commands (a test answers them): the chosen
    // path (empty: cancelled), and the chosen files (empty: cancelled).
    // Filters are Qt name filters; the given one is preselected.
    std::function<QString(const QString &StartPath, const QStringList &Filters, int SelectedFilter)> AskSavePath;
    std::function<QStringList(const QString &StartPath, const QStringList &Filters)> AskOpenPaths;
    // Files above this size are not coloured (they go to the text view).
    static constexpr int64_t kCodeViewSizeLimit = 262144000;
    // The Save as target: a chosen name without extension takes the viewed
    // file's (with its dot).
    static QString SaveAsTarget(const QString &Chosen, const QString &ViewedExtensionDot);
    // The all-lexers menu's letter groups: a new group whenever the first
    // character differs (exactly) from the previous language's.
    static std::vector<std::pair<QString, QStringList>> GroupLexersByLetter(const QStringList &Languages);

    // ===== Find bar and go-to (frmViewerSearch.cpp) =====
    void SpTBXpopFindClick();
    void SpTBXpopFindNextClick();
    void SpTBXpopFindPrevClick();
    void btnFindDoneClick();
    void SpTBXpopGotoClick();
    QWidget *pnlSearch = nullptr;
    QToolButton *btnFindPrev = nullptr, *btnFindNext = nullptr, *btnFindHexa = nullptr,
                *btnFindHighlightAll = nullptr, *btnFindMatchCase = nullptr, *btnFindWholeWord = nullptr,
                *btnFindDone = nullptr;
    QComboBox *cbFindValue = nullptr;
    QAction *SpTBXpopFind = nullptr, *SpTBXpopFindNext = nullptr, *SpTBXpopFindPrev = nullptr,
            *SpTBXpopGoto = nullptr, *ActFindNextOnKeyEnter = nullptr;

    // ===== Edit, copy, code-page and open-with menus; status bar
    //       (frmViewerMenus.cpp, frmViewerStatus.cpp) =====
    void CheckSetStatusBar();
    QMenu *SpTBXMenuEdit = nullptr, *SpTBXPopupMenuTexts = nullptr, *SpTBXSubpopCodepage = nullptr,
          *SpTBXCodepage = nullptr, *SpTBXMenuOpenWith = nullptr, *smItOpenWithCompact = nullptr;
    QAction *SpTBXPopSelectLine = nullptr, *SpTBXpopSelectAll = nullptr, *SpTBXSaveSelToFile = nullptr,
            *SpTBXpopCopy = nullptr, *SpTBXpopCopyHexVal = nullptr, *SpTBXpopCopyHexaView = nullptr;
    QToolBar *tbAssocHandlers = nullptr, *tbAssocHandlersCompact = nullptr;
    QLabel *stb1lblRow = nullptr, *stb1lblColumn = nullptr, *stb1lblOffset = nullptr, *stb1lblSelect = nullptr,
           *stb1lblFileSize = nullptr, *stb1lblEOL = nullptr, *stb1lbCodePage = nullptr;
    QToolButton *btnCodepage = nullptr; // shows SpTBXCodepage in the status bar
    // The code-page menu: its items carry their tag as data (-1, -2: the
    // UTF-16 byte orders; 0..130: the code-page table).
    void CreateCodepageMenu();
    void SpTBXCodepageChosenClick(QObject *Sender);
    void SpTBXCodepagePopup();
    void SpTBXpopCopyClick();
    void SpTBXpopCopyHexValClick();
    void SpTBXpopCopyHexaViewClick();
    void SpTBXpopSelectAllClick();
    void SpTBXPopSelectLineClick();
    // Bytes per character of the text view's layout.
    int CharSize() const;
    // A position at a character's first byte (even in the Unicode layouts).
    int64_t NormalizedPos(int64_t APos) const;
    // Shows and enables the Edit commands for the control they work on
    // (nullptr: left as they are).
    void SpTBXMenuEditPopup();
    void SpTBXPopupMenuTextsPopup(QObject *Control);
    void AdjustPopupMenu(QObject *TextViewer);
    // The open-with menus fill themselves when they open.
    void OpenWithCompactInitPopup(QMenu *Menu);
    void AssHndlrOnBeforeHandlerClick(QString &Filepath, bool &Abort);
    void AssHndlrOnCacheClear(const QString &Extension, bool ClearingDone);
    void AssHndlrOnHandlersReady(const QString &AExtension);
    QToolButton *btnOpenWithCompact = nullptr; // shows smItOpenWithCompact on the compact bar

    // ===== Metadata pane (frmViewerMetadata.cpp) =====
    // Reads the shown file's metadata when the list is empty (or always
    // when forced) and fills the pane; a GPS position goes to the map.
    // The tool answers in the background: the pane fills, the map is asked
    // for and a picture is turned when the answer comes (MetadataRead).
    void ReadMetadata(bool Force);
    // A read of the shown file is on its way.
    bool MetadataPending() const { return FMetadataPending; }
    QTreeView *VSTMetadata = nullptr;
    QMenu *SpTBXPopupMenuMetaData = nullptr;
    QAction *itCopyMetaLine = nullptr, *itCopyMetaAll = nullptr, *TBXItShowInfo = nullptr;
    const QStringList &MetadataList() const { return FMetadataList; }
    // The clipboard texts of the pane: per line the name, then ":" for a
    // group caption (value "-"), else ": " (Tab: a tab) and the value; CRLF
    // after each line.
    static QString MetadataCopyText(const QStringList &Names, const QStringList &Values, bool Tab);
    void itCopyMetaLineClick();
    void itCopyMetaAllClick();

    // ===== Map of a GPS position (frmViewerMap.cpp) =====
    // Shows the map of the position (degrees, north and east positive) or
    // hides the map panel.
    void ShowMapPosition(double Latitude, double Longitude);
    void HideMap();
    QWidget *pnlMap = nullptr;
    TTLStaticMapView *ImgMap = nullptr;
    QToolButton *btnMapProvider = nullptr;
    QLabel *lblOSMCopyright = nullptr;
    // The picture's click (opens its web map) and the provider button (the
    // maps settings, then the metadata and the map read again).
    void ImgMapClick();
    void btnMapProviderClick();
    // The attribution under the map for a service and tile.
    void SetMapAttribution(int Service, int32_t Column, int32_t Row);

    // ===== Image, web, system-preview and PDF renderers (frmViewerRender.cpp) =====
    // The web mode's rule for a link the user clicked: an existing local
    // file is shown in the view; a web or mail address goes to the desktop's
    // default program; nothing else happens.
    void WebBeforeNavigate2(QObject *Sender, const class QUrl &URL, bool &Cancel);
    TTLImageView *Image32 = nullptr;
    TTLWebView *WebView = nullptr;
    TFrmPrevHdlr *FrmPrevHdlr = nullptr;
    TfrmSumatra *frmSumatra = nullptr;

    // ===== Layout shared by all of the above (frmViewer.cpp) =====
    QMenuBar *SpTBXMenuBar = nullptr;
    QMenu *SpTBXMenuFile = nullptr;
    // Renderers on the left, the metadata pane on the right.
    QSplitter *SpSplitterViewers = nullptr;
    QWidget *dckpnlMetadata = nullptr;
    // The status bar's two rows.
    QWidget *pnlStatusBars = nullptr, *stb1 = nullptr, *stb2 = nullptr;

    // Controls, by the names the tests look for.
    TTLATViewer *ATViewer1 = nullptr;
    TframeFolderStats *frameFolderStats1 = nullptr;
    QWidget *pnlMainViewFile = nullptr;
    QWidget *PnlCurFile = nullptr;
    QLabel *lblCurFile = nullptr;
    QLineEdit *edCurFile = nullptr;
    QLabel *lblStandIn = nullptr; // the notice of a stand-in renderer
    QToolBar *TBXTbVwMain = nullptr;
    QAction *TBXItModeText = nullptr, *TBXItModeBinaire = nullptr, *TBXItModeHexa = nullptr,
            *TBXItModeUnicode = nullptr, *TBXItModeUHex = nullptr, *TBXItModeRtf = nullptr, *TBXItModeMM = nullptr,
            *TBXItModeOLE = nullptr, *TBXItModeWeb = nullptr, *TBXItModeSumatraPDF = nullptr, *TBXItModeWLX = nullptr,
            *SpTBXItModeCarousel = nullptr;
    QAction *TBXItPrev = nullptr, *TBXItNext = nullptr, *TBXItExit = nullptr, *TBXItDetach = nullptr;
    QAction *TBXItNonVisibleChar = nullptr, *TBXItWordWrap = nullptr, *TBXItShowMinimapOnCode = nullptr,
            *TBXItPrint = nullptr, *TBXItOptions = nullptr;
    QAction *SpTBXMenuSaveAs = nullptr, *SpTBXMenuExportHTML = nullptr;
    QFileSystemWatcher *ATFileNotification = nullptr;

signals:
    // The shown file's metadata arrived and the pane shows it.
    void MetadataRead();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Each area builds its controls into the shared layout and hides or
    // empties its renderer when another view takes over (Keep: the view
    // that stays; the frame itself: none).
    void CreateCodeViewParts();
    void CloseCodeView(QObject *Keep);
    void CreateSearchParts();
    void CloseFindBar();
    void CreateEditMenus();
    void CreateStatusBar();
    void CreateMetadataPane();
    void ClearMetadata();
    void CreateMapPanel();
    void CreateRendererParts();
    void CloseRendererViews(QObject *Keep);
    void CreatePlaylistPane();
    void CreatePlayer();
    void ClosePlayer(QObject *Keep);
    void RepaintPlaylist();
    void FocusCurrentPlaylistEntry();
    void EnablePrevNext();
    bool PlaylistEventFilter(QObject *Watched, QEvent *E);
    // A turned video plays through libvlc, which alone applies the turn.
    bool VideoNeedsVLC() const;
    void ApplyVideoRotationRule();
    QAbstractItemModel *FPlaylistModel = nullptr;

    // ----- private state of the code view area (frmViewerCode.cpp) -----
    void CreateCodeView();
    void OnCodeViewUpdateUI();
    // Wrap, non-printable characters and the minimap of the settings.
    void UpdateCodeViewSettings();
    // Whether the code view, or the text view, is the view shown (the Edit
    // menu, the find bar and go-to act on it).
    bool CodeViewShowing() const;
    bool TextViewShowing() const;
    QString LexersFolder() const;
    // Writes the bytes as the whole target through the safe writer, so a
    // failure leaves no truncated file; false (and a message) on failure.
    bool WriteWholeFile(const QString &Path, const QByteArray &Bytes);
    // ----- end of the code view area -----
    // ----- private state of the find bar and go-to (frmViewerSearch.cpp) -----
    // The find bar and go-to act on the code view when it shows, else on
    // the text view when it shows.
    void SetFindResultFeedback(bool Value, bool Wrapped);
    void cbFindValueChange(const QString &Text);
    // Enter or Escape in the input box; true when consumed.
    bool cbFindValueKeyPress(int Key);
    void ActFindNextOnKeyEnterExecute();
    void btnFindHexaClick();
    void btnFindHighlightAllClick();
    void btnFindMatchCaseClick();
    void btnFindWholeWordClick();
    // The find options of the settings into the FLastSearch fields.
    void LoadFindOptionsFromSettings();
    void SizeFindToggles();
    // Find: from the menu the value starts empty, from Find Next it is the
    // last one searched.
    void OpenFindBar(bool FromFindNext);
    int64_t SearchStartPosition(bool Backward) const;
    QWidget *pnlFindOptions = nullptr;
    QObject *FFindKeyFilter = nullptr;
    // ----- end of the find bar area -----
    // ----- private state of the menus and status bar (frmViewerMenus.cpp, frmViewerStatus.cpp) -----
    // The handler bar: emptied when another file opens, shown in its layout
    // and filled when the file is shown.
    void ClearHandlerBars();
    void FinishHandlerBar();
    QObject *EditMenuTarget() const;
    // The text context menu opens on the control (once hooked, kept).
    void GiveTextsMenu(QWidget *Control);
    // Images of the handlers, shared by the bars and menus of the frame
    // (shared: the manager may still hold it while the frame goes).
    std::shared_ptr<class TImageCollection> ImageCollectionAssocHandlers;
    class TAssocHandlerSpTBXHelper *FAssocHandlersHelper = nullptr;
    QList<QAction *> FCodepageItems;
    QList<QMenu *> FCodepageFamilies;
    // ----- end of the menus area -----
    // ----- private state of the metadata pane (frmViewerMetadata.cpp) -----
    class QStandardItemModel *FMetadataModel = nullptr;
    // The name and value of each line of FMetadataList, split where the
    // tool split them (a description may hold "=").
    QStringList FMetadataNames, FMetadataValues;
    void FillMetadataTree();
    void MetadataArrived(const struct TMetadataAnswer &Answer);
    // Turns the shown picture as its orientation tag says (once).
    void ApplyImageOrientation();
    bool FMetadataPending = false;
    QString FMetadataPendingFile;
    QString FMetadataLanguage = QStringLiteral("en");
    TDescValNum FMetadataOrientation;
    TDescValNum FMetadataRotation;
    // The picture shown waits for its orientation tag.
    bool FOrientationWanted = false;
    // ----- end of the metadata area -----
    // ----- private state of the map (frmViewerMap.cpp) -----
    // The request of the shown file and the attribution request of its
    // picture; dropping them drops their answers.
    QPointer<QObject> FMapRequester, FMapAttributionReply;
    // ----- end of the map area -----
    // ----- private state of the renderers (frmViewerRender.cpp) -----
    // ----- end of the renderers area -----

    void ApplyThemeColorsToText();
    // The encoding the text layouts use for the shown file: found when the
    // file is opened, changed only by the user's choice in the code-page
    // menu, so mode switches keep it.
    enum TTextUtf16 : int
    {
        tuNone,
        tuLE,
        tuBE
    };
    void DetectTextEncoding(const QString &path);
    TTextUtf16 FTextUtf16 = tuNone;
    int FTextCodePage = 65001;
    void CreateToolbar();
    void CreateCurFileBar();
    void ApplyMode(TTLViewerMode mode);
    // The command of a mode's toolbar item, without the decision around it.
    void RunModeCommand(TTLViewerMode mode);
    void Finishing();
    bool CommonPrologue(TTLViewerMode mode, QObject *keep);
    void EnterTextLayout(TTLViewerMode mode);
    void RestorePlace();
    void CheckModeItem(QAction *item);
    void ShowStandIn(TTLViewerMode mode, const QString &renderer, const QString &notice);
    void HideStandIn();
    // Web mode where the web view cannot draw: the page's source in the
    // text-like view its name calls for, under a notice.
    void ShowWebSource();
    void StepList(int delta);
    void OnWatchedPathChanged(const QString &path);
    void StopWatching();
    void OnViewPositionChanged();
    void SetPathFields(const QString &path);

    std::unique_ptr<TFrmViewerRenderers> FRenderers;
    TTLViewerMode FModeToUse = vTLmodeText;
    TTLViewerMode FCurrentMode = vTLmodeText;
    QString FLongFilePath, FLongFileName, FExtension, FExtensionDot;
    int64_t FFileSize = 0;
    int32_t FCurrentIdxFromList = -1, FPreviousCurrentIdxFromList = -1;
    bool FKillFilesOnDestroy = false;
    bool FShowMMError = false;
    bool FForceLexer = false;
    QString FForceLexerName, FLastLexerUsed;
    bool FFileIsUTF8 = false;
    int64_t FSavSelStart = 0, FSavSelLength = 0, FSavPos = 0;
    // The same place in the view's own units (bytes in every layout), which
    // is what restoring needs.
    int64_t FSavRawSelStart = 0, FSavRawSelLength = 0, FSavRawPos = 0;
    QStringList FListViewerModes;
    std::vector<QPointer<QProcess>> FJobProcesses;
    std::vector<uint8_t> FMMFrmwrkOrder{0, 1, 2};
    int32_t FMMFrmwrkUsed = 0;
    bool FForceFocusInTextMode = false;
    bool FFileHasChanged = false;
    bool FFileDoesntExistButKeepIt = false;
    QStringList FMetadataList;
    bool FRealPlayListPlaying = false;
    // OpenPlaylist is opening the playlist's first entry.
    bool FOpeningPlaylist = false;
    // OpenPlaylist said the playlist was empty.
    bool FPlaylistWasEmpty = false;
    bool FCheckingReload = false;
    bool FStartMMPaused = false;
    bool FPreviewHandlerFlag = false;
    bool FRestoringPlace = false;
    QString FVersionInfo;
    struct TFileStamp
    {
        bool Exists = false;
        int64_t Size = -1;
        uint64_t Inode = 0, Device = 0;
        int64_t MTimeNs = 0;
    };
    static TFileStamp StampOf(const QString &path);
    QString FWatchedFile;
    class QTimer *FReloadCheckTimer = nullptr;
    TFileStamp FWatchedStamp;
    QColor FColorWaveFFT[6];
    int32_t FImgList16 = 16, FImgList32 = 32, FImgListMap = 23, FImgListHandler16 = 16, FImgListHandler32 = 32,
            FImgListPlayer16 = 16;
    // The mode whose stand-in shows over the binary view (valid while the
    // notice shows), so a reload shows the notice again.
    TTLViewerMode FStandInMode = vTLmodeBinary;
};
