// The viewer's executable, `trovelander-viewer`: "-TLViewer <file> [N/D]"
// opens a viewer window alone, "-TLViewerIPC ..." one that the main window
// started and talks to. The main executable hands both switches on to this
// one, so only a viewer process maps the renderers' libraries (PDF, code
// view, and the web engine's module once a web page is shown).
#include "app/TLApplication.h"
#include "app/TLFirstPaintReport.h"
#include "app/TLProcessRoles.h"
#include "shellui/uAssocHandlers.h"
#include "viewer/TLATBinHex.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLListerManager.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <cstdio>
#include <memory>

// Qt WebEngine's own library, which this process loads for a web page, frees
// some objects with a size that differs from the one they were made with;
// under AddressSanitizer that check is off in this process alone, since the
// sanitizer cannot limit it to one library.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

namespace {

// Start-up measurements: the viewer says when its file view first shows the file.
void WatchFirstPaint(TTLQuickViewer &form)
{
    const TLFirstPaintRequest &request = TLFirstPaintRequestOfProcess();
    TFrmViewer *frame = form.FrmViewerOut;
    if (!request.Wanted() || !frame || !frame->ATViewer1 || !frame->ATViewer1->TLBinHex())
        return;
    TLFirstPaintSide side;
    side.Surfaces.push_back(frame->ATViewer1->TLBinHex()->viewport());
    side.Rows = [frame] { return int32_t(frame->LongFileName().isEmpty() ? 0 : 1); };
    std::vector<TLFirstPaintSide> sides;
    sides.push_back(std::move(side));
    (new TTLFirstPaintWatcher(request, std::move(sides), &form))->NoteShowing();
}

// One viewer form, and the process ends when it closes. It shares nothing
// with the main window but the link, so either can die without taking the
// other along.
int RunViewer(const QStringList &tokens)
{
    const TLRoleChoice role = TLChooseProcessRole(tokens);
    if (role.Role != TLProcessRole::prViewer) {
        std::fprintf(stderr, "%s: starts with -TLViewer <file> or -TLViewerIPC only.\n", TLViewerExecutableName);
        return 2;
    }
    QGuiApplication::setApplicationDisplayName(role.Title);
    int result = 0;
    {
        auto form = std::make_unique<TTLQuickViewer>(tokens.mid(1));
        if (form->Started()) {
            WatchFirstPaint(*form);
            form->ShowViewer();
            result = QApplication::exec();
        }
    }
    // The open-with lists may still be loading: their threads end before
    // the statics they use go.
    TAssocHandlerManager::FreeInstance();
    FreeViewerIniKeeper();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // Read before anything else runs, and taken out of the environment.
    TLFirstPaintRequestOfProcess();
    return TLRunApplication(argc, argv, RunViewer);
}
