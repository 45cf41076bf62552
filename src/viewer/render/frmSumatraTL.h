// The PDF view of the viewer: the document rendered in this process, one
// document at a time, following the frame's size.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfView;

// How a display-mode index of the settings shows pages: one at a time or a
// continuous strip, fitted to the width or to the whole page.
struct TPdfDisplayMode
{
    bool Continuous;
    bool FitWholePage;
};
TPdfDisplayMode PdfDisplayModeOf(int index);

class TfrmSumatra : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSumatra(QWidget *parent = nullptr);
    ~TfrmSumatra() override;

    // Shows the document (an empty name closes). The second argument is the
    // renderer to use and is kept only for the record: the renderer is built
    // in. False when the document is missing or cannot be read; the view is
    // then empty.
    bool open(const QString &wsFilename, const QString &wsSumatraPath = QString());
    // Ends the showing of the document; TerminateSumatra is kept for the
    // callers and changes nothing, no outside program being involved.
    void Close(bool TerminateSumatra = true);
    bool IsLoaded() const { return bSumatraLoaded; }
    QString FilePath() const { return FFilePath; }
    void SetSumatraPath(const QString &Value) { FSumatraPath = Value; }

    // "Dark" or "Light": the colour around the pages.
    void SetTheme(bool Dark);
    // The settings' display-mode index.
    void SetDefaultDisplayMode(int Index);

    QPdfDocument *Document() const { return FDocument; }
    QPdfView *View() const { return FView; }
    QWidget *pnlSumatra = nullptr;

private:
    QString FSumatraPath;
    QString FFilePath;
    bool bSumatraLoaded = false;
    QPdfDocument *FDocument = nullptr;
    QPdfView *FView = nullptr;
};
