// The system preview of a file: what the desktop can draw for it. In-window
// preview handlers of other programs do not exist on this desktop, so that
// look-up always answers nothing; the desktop's thumbnailers (the
// "*.thumbnailer" entries of the XDG data folders) draw a picture of the
// file, which is shown scaled into the view.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

enum TPreviewType : int
{
    ptNone = 0,
    ptPreviewHandler = 1,
    ptThumbnail = 2
};

// The class of an in-window preview handler for the file: always empty here.
QString GetPreviewHandlerCLSID(const QString &AFilePath);
// The thumbnailer entry (its file path) that serves the file's type or one
// of the types it derives from; empty when none does.
QString GetThumbnailPreviewCLSID(const QString &AFilePath);
// A preview handler before a thumbnailer. An unsupported file answers false
// and ptNone.
bool IsFileSupported(const QString &FilePath, TPreviewType &aPreviewType);

// How long a thumbnailer may run before it is killed with everything it
// started (milliseconds; 0 or less restores the default of 5 s).
void SetPreviewThumbnailerTimeout(int ms);

// Shows the file's thumbnail, made by its thumbnailer at the control's size,
// scaled proportionally and centred.
class THostThumbnail : public QWidget
{
    Q_OBJECT
public:
    explicit THostThumbnail(QWidget *parent = nullptr);
    // Records the path and makes the picture (runs the thumbnailer).
    void SetFilePath(const QString &Value);
    QString FilePath() const { return FFilePath; }
    bool IsLoaded() const { return FLoaded; }
    const QImage &Thumb() const { return AThumb; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString FFilePath;
    bool FLoaded = false;
    QImage AThumb;
};

// The control for a file without a preview: "No preview available.",
// centred. (A file with an in-window handler would be drawn here; none
// exists on this desktop.)
class THostPreviewHandler : public QWidget
{
    Q_OBJECT
public:
    explicit THostPreviewHandler(QWidget *parent = nullptr);
    void SetFilePath(const QString &Value);
    QString FilePath() const { return FFilePath; }
    bool IsLoaded() const { return FLoaded; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString FPreviewGUIDStr;
    QString FFilePath;
    bool FLoaded = false;
};
