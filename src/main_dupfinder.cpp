// The duplicate finder's executable, `trovelander-dupfinder`:
// "-TLDupFinder <folder>" opens the finder's window. The main executable
// hands such a start on to this one, so only a finder process maps the
// working database's library.
#include "app/TLApplication.h"
#include "app/TLFirstPaintReport.h"
#include "app/TLProcessRoles.h"
#include "dupfinderui/formDupFinder.h"
#include "shellui/uAssocHandlers.h"

#include <QAction>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Start-up measurements: the finder scans its folder at once, lists the
// duplicate content, and reports when the groups are on the screen; the
// groups go to standard output, so a measurement can compare them.
void WatchFirstGroups(TformDupFinder &form)
{
    const TLFirstPaintRequest &request = TLFirstPaintRequestOfProcess();
    if (!request.Wanted())
        return;
    TLFirstPaintSide side;
    side.Surfaces.push_back(form.VTV->viewport());
    side.Rows = [&form] { return int32_t(form.VTV->topLevelItemCount()); };
    std::vector<TLFirstPaintSide> sides;
    sides.push_back(std::move(side));
    form.CloseWithoutQuestion = request.Quit;
    auto *watcher = new TTLFirstPaintWatcher(request, std::move(sides), &form);
    watcher->NoteShowing();
    form.OnGroupsShown = [&form] {
        for (int g = 0; g < form.VTV->topLevelItemCount(); ++g) {
            QTreeWidgetItem *group = form.VTV->topLevelItem(g);
            std::printf("group");
            for (int i = 0; i < group->childCount(); ++i)
                std::printf("\t%s", group->child(i)->text(5).toUtf8().constData());
            std::printf("\n");
        }
        std::fflush(stdout);
    };
    // The scan's end enables the show items: the content listing follows
    // once the scan's worker has wound up.
    QObject::connect(form.itShowDupsContent, &QAction::changed, &form, [&form] {
        if (!form.itShowDupsContent->isEnabled() || form.itShowDupsContent->isChecked() || !form.DuplicateFinder())
            return;
        form.itShowDupsContent->setChecked(true);
        auto *poll = new QTimer(&form);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, &form, [&form, poll] {
            if (form.DuplicateFinder() && form.DuplicateFinder()->IsRunning())
                return;
            poll->deleteLater();
            poll->stop();
            if (form.DuplicateFinder())
                form.ShowItems(ttContent);
        });
        poll->start();
    });
    QTimer::singleShot(0, &form, [&form] { form.btnScanClick(); });
}

int RunFinder(const QStringList &tokens)
{
    const TLRoleChoice role = TLChooseProcessRole(tokens);
    if (role.Role != TLProcessRole::prDupFinder) {
        std::fprintf(stderr, "%s: starts with -TLDupFinder <folder> only.\n", TLDupFinderExecutableName);
        return 2;
    }
    const int result = RunDupFinderProcess(tokens, WatchFirstGroups);
    // The open-with lists may still be loading: their threads end before
    // the statics they use go.
    TAssocHandlerManager::FreeInstance();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // Read before anything else runs, and taken out of the environment.
    TLFirstPaintRequestOfProcess();
    return TLRunApplication(argc, argv, RunFinder);
}
