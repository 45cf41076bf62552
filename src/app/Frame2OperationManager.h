// The four routes of an operation from one pane onto another (or onto
// itself): between two file-system panes the caller's own file-operation
// request does the work; as soon as an archive or FTP pane takes part the
// route asks its own question and moves the items through a fresh work
// folder in the program's temporary folder, which it always removes again.
// The routes keep no state between calls. User-interface thread only.
#pragma once

#include "foundation/libFileFolderFcts.h"
#include "platform/shellns/TLItemIDList.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TFrame2;

// One pane as the routes see it. The main window hands real panes through
// TFrame2OperationSide; tests hand recording stand-ins.
class TOperationPane
{
public:
    virtual ~TOperationPane() = default;

    // The pane shows a file-system folder (shell or search results), not an
    // archive or FTP folder.
    virtual bool IsWindowsFS() const = 0;
    virtual QString FPath() const = 0;
    virtual PCItemIDList GetPIDL() const = 0;
    virtual bool FShowSystemAndHidden() const = 0;
    virtual void RefreshListIfChangeInFolder() = 0;

    // An operation of this pane's items towards another pane's controller.
    virtual bool QueryFileOpFromOuterFrame(TOperationPane *target, TOperationBetweenFrames operation, bool backGround,
                                           bool partOfSerie, bool srcIsParentFolder) = 0;
    // The same towards a folder given by its list.
    virtual bool QueryFileOpFromOuterFrame(PCItemIDList target, TOperationBetweenFrames operation, bool backGround,
                                           bool partOfSerie, bool srcIsParentFolder) = 0;
    // Archive bridges: on the selection, or on a list of file paths.
    virtual bool DoArchiveSelected(PCItemIDList target, bool backGround, bool partOfSerie, bool srcIsParentFolder) = 0;
    virtual bool DoArchiveSelected(PCItemIDList target, const QStringList &items, bool backGround,
                                   bool partOfSerie) = 0;
    virtual bool UnArchiveSelected(PCItemIDList target, bool backGround, bool partOfSerie) = 0;
    virtual bool UnArchiveSelected(PCItemIDList target, const QStringList &items, bool backGround,
                                   bool partOfSerie) = 0;

    // What the receiving model allows.
    virtual bool CanCreateDir() = 0;
    virtual bool IsItemRenamable() = 0;
    virtual uint32_t GetNbrOfFiles() = 0;

    // A move out of an archive or FTP pane: the items chosen now (their
    // paths inside the pane's folder), extracted into the target pane
    // (reporting which of them really were), then deleted from this pane.
    // The selection may change while the copy runs, so the list travels.
    virtual QStringList CaptureItemsForOperation() = 0;
    virtual bool ExtractItems(TOperationPane *target, const QStringList &items, bool backGround,
                              QStringList &extracted) = 0;
    virtual bool DeleteItems(const QStringList &items, bool backGround) = 0;
};

// What the routes need of the window around them.
struct TOperationRouteEnv
{
    std::function<void()> Beep;            // a plain system beep
    std::function<void()> FocusMainWindow; // after every route that is not file system to file system
};

namespace Frame2OperationManager {

bool WinFS2WinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                 bool srcIsParentFolder, const TOperationRouteEnv &env);
bool WinFS2NonWinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                    bool srcIsParentFolder, const TOperationRouteEnv &env);
bool NonWinFS2WinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                    const TOperationRouteEnv &env);
bool NonWinFS2NonWinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                       const TOperationRouteEnv &env);

// Chooses the route by what each pane shows; the main window takes the
// keyboard focus after every route that involves an archive or FTP pane.
void Dispatch(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
              bool srcIsParentFolder, const TOperationRouteEnv &env);

// The text of a router question with the receiver's path in place of "%s".
QString QuestionText(const char *constName, const QString &receiverPath);

} // namespace Frame2OperationManager

// A real pane for the routes.
class TFrame2OperationSide : public TOperationPane
{
public:
    explicit TFrame2OperationSide(TFrame2 *pane) : FPane(pane) {}
    TFrame2 *Pane() const { return FPane; }

    bool IsWindowsFS() const override;
    QString FPath() const override;
    PCItemIDList GetPIDL() const override;
    bool FShowSystemAndHidden() const override;
    void RefreshListIfChangeInFolder() override;
    bool QueryFileOpFromOuterFrame(TOperationPane *target, TOperationBetweenFrames operation, bool backGround,
                                   bool partOfSerie, bool srcIsParentFolder) override;
    bool QueryFileOpFromOuterFrame(PCItemIDList target, TOperationBetweenFrames operation, bool backGround,
                                   bool partOfSerie, bool srcIsParentFolder) override;
    bool DoArchiveSelected(PCItemIDList target, bool backGround, bool partOfSerie, bool srcIsParentFolder) override;
    bool DoArchiveSelected(PCItemIDList target, const QStringList &items, bool backGround, bool partOfSerie) override;
    bool UnArchiveSelected(PCItemIDList target, bool backGround, bool partOfSerie) override;
    bool UnArchiveSelected(PCItemIDList target, const QStringList &items, bool backGround, bool partOfSerie) override;
    bool CanCreateDir() override;
    bool IsItemRenamable() override;
    uint32_t GetNbrOfFiles() override;
    QStringList CaptureItemsForOperation() override;
    bool ExtractItems(TOperationPane *target, const QStringList &items, bool backGround,
                      QStringList &extracted) override;
    bool DeleteItems(const QStringList &items, bool backGround) override;

private:
    TFrame2 *FPane;
};
