// The main form of a viewer process: a thin shell around one viewer frame.
// It checks the command line, talks to the main process over the viewer
// link ("-TLViewerIPC"), embeds itself into a preview page of the main
// window when asked (X11) and detaches again, follows the main process's
// pushed events, tiles several stand-alone viewers, and closes itself or
// asks the main process to close it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QWindow;
class TFrmViewer;
class TTLIPCMessage;
class TTLLanguageController;
class TTLViewerIPCClient;

// What the command line of a viewer process asks for.
struct TTLViewerStartArgs
{
    enum TMode
    {
        vsaInvalid,
        vsaStandAlone, // "-TLViewer" <path> [position]
        vsaLinked      // "-TLViewerIPC" <del> <server> <id> <embed> [3 ExifTool numbers]
    };
    TMode Mode = vsaInvalid;
    QString Path;        // stand-alone: the path to show
    QString PositionArg; // stand-alone: the tiling position ("N/D"), empty when none given
    bool HasPositionArg = false;
    bool DeleteFilesOnExit = false;
    QString ServerName;
    uint64_t ParentAppHandle = 0;
    QString ID;
    bool EmbedRequested = false;
    bool AdoptExifTool = false; // the three extra numbers were given
    int Count = 0;              // arguments after the program
};

// Checks the arguments after the program path (entry 0 is the switch).
// Stand-alone: at least the path, which must be an existing file or folder;
// the position is the first further argument of the form "N/D", else the
// first further argument (a skin name given before the position is passed
// over). Linked: exactly 5 or 8 arguments and a server name of ours.
TTLViewerStartArgs TLCheckViewerArguments(const QStringList &Args);

// Tiling of several stand-alone viewers: viewer N of D. Accepted only when
// the text holds "/", 1 <= N <= D.
bool ParseInstancePos(const QString &Text, int32_t &N, int32_t &D);
// The cell of viewer N of D on the work area; false when the position is
// refused or a cell would be smaller than 400 x 300.
bool GetMultiInstancesRect(const QString &PosNum, const QRect &WorkArea, QRect &Rect);
// The same on the work area of the screen nearest to the given widget (the
// primary screen when none).
bool GetMultiInstancesRect(const QString &PosNum, QRect &Rect, const QWidget *Near = nullptr);

// The search handed over by the main process: three flag characters (case,
// whole word, hexadecimal: "1" on) and the text. False (nothing changes) when
// there is no text after the flags.
struct TTLViewerSearchParams
{
    bool CaseSensitive = false;
    bool WholeWord = false;
    bool Hexa = false;
    QString Text;
};
bool TLParseSearchParams(const QString &Value, TTLViewerSearchParams &Out);

// The size of a viewer that is not embedded: three quarters of the screen.
QSize TLThreeQuarterSize(const QSize &Screen);

class TTLQuickViewer : public QWidget
{
    Q_OBJECT
public:
    // Args: the arguments after the program path. Creation runs the whole
    // start (settings, frame, skin, arguments, link); Started() tells whether
    // it got through. On a failure the message has been shown and the form
    // has asked to close.
    explicit TTLQuickViewer(const QStringList &Args, QWidget *parent = nullptr);
    ~TTLQuickViewer() override;

    bool Started() const { return FStarted; }
    // Shows the form (three quarters of the screen, tiled or embedded) and
    // opens the start list.
    void ShowViewer();

    void UpdateSkin(const QString &SkinName);
    void RestituteFocusIfEmbedded();

    // The frame's events.
    void FrameFileOpened();
    void FrameDetachQuery();
    void FrameCloseQuery();
    // The application became active (or the main window was): the change check.
    void CheckForChanges();

    TFrmViewer *FrmViewerOut = nullptr;
    std::unique_ptr<TTLViewerIPCClient> IPCClient;
    std::unique_ptr<QStringList> Filelist;
    bool DeleteFilesOnDestroy = false;
    uint64_t FParentAppHandle = 0;
    bool FEmbedded = false;
    uint64_t HwndToRestituteFocus = 0;
    QString FMultiInstancePosNum;
    bool FOnFileChangedMessageShowing = false;
    uint64_t FRichEditHandle = 0;
    bool FScintillaSkinned = false;
    const TTLViewerStartArgs &StartArgs() const { return FArgs; }
    // Whether the window really sits inside the host's window (X11 only).
    bool IsReparented() const { return FForeignParent != nullptr; }
    // The notice shown when a preview cannot be embedded on this display.
    QLabel *lblEmbedNotice = nullptr;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool RunStart(const QStringList &Args);
    void FailStart(const QString &Text, const QString &Title);
    bool Ask(const QString &Name, const QString &Value, TTLIPCMessage &Answer);
    void EmbedInto(uint64_t ParentHandle);
    // Puts a window that was made anew (a view that draws through the
    // graphics card makes Qt replace the window) back inside the host's
    // window, and tells the main window its new id.
    void KeepEmbedded();
    void SetEmbeddedItems(bool Embedded);
    void PushReceived(const TTLIPCMessage &Message);
    void HandleViewerMessage(uint32_t Msg, int64_t WParam, int64_t LParam);
    void FileChangedWhileEmbedded();
    void SizeThreeQuarters();
    bool EscapePressed();

    TTLViewerStartArgs FArgs;
    bool FStarted = false;
    bool FDestroying = false;
    QWindow *FForeignParent = nullptr; // the host window while embedded (ours to delete)
    // The window was made anew while shown and put back at once: the main
    // window has yet to hear its id.
    bool FNewHandleToSend = false;
    TTLLanguageController *FLang = nullptr;
};

// The process's viewer form (null when this process has none).
extern TTLQuickViewer *TLQuickViewer;
