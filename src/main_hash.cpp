// The hash tool's executable, `trovelander-hash`: "-TLHash <file, folder or
// list file>" opens the hash window. The main executable hands such a start
// on to this one, so a hash tool's process maps none of the libraries the
// main window's panes draw with (Qt OpenGL for the cover flow).
#include "app/TLApplication.h"
#include "app/TLFirstPaintReport.h"
#include "app/TLProcessRoles.h"
#include "hashtool/frmHashes.h"

#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

// Start-up measurements: the computation starts at once and the report comes
// when the first file's values are on the screen.
void WatchFirstHashRow(TformHashes &form)
{
    const TLFirstPaintRequest &request = TLFirstPaintRequestOfProcess();
    if (!request.Wanted())
        return;
    TLFirstPaintSide side;
    side.Surfaces.push_back(form.VTV->viewport());
    side.Rows = [&form] { return int32_t(HashedRowCount(form)); };
    std::vector<TLFirstPaintSide> sides;
    sides.push_back(std::move(side));
    auto *watcher = new TTLFirstPaintWatcher(request, std::move(sides), &form);
    watcher->NoteShowing();
    // The values go to standard output, so a measurement can check them.
    form.OnFirstResultRow = [&form] {
        for (const THashInput *entry : form.HashList)
            if (!entry->Hashes.isEmpty()) {
                for (const THashResult &r : entry->Hashes)
                    std::printf("hash_value %s=%s\n", qPrintable(r.HashName), qPrintable(r.HashValue));
                std::fflush(stdout);
                return;
            }
    };
    QTimer::singleShot(0, &form, [&form] { form.btnComputeHashesClick(); });
}

int RunHashTool(const QStringList &tokens)
{
    const TLRoleChoice role = TLChooseProcessRole(tokens);
    if (role.Role != TLProcessRole::prHash) {
        std::fprintf(stderr, "%s: starts with -TLHash <file or folder> only.\n", TLHashExecutableName);
        return 2;
    }
    return RunHashProcess(tokens, WatchFirstHashRow);
}

} // namespace

int main(int argc, char **argv)
{
    // Read before anything else runs, and taken out of the environment.
    TLFirstPaintRequestOfProcess();
    return TLRunApplication(argc, argv, RunHashTool);
}
