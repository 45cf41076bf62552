// The Tools menu's "System tools": a new link in the active pane's folder,
// the search page, and the desktop's own tools (run dialog, display, software,
// date and time, the end-of-session dialog, window arrangement). The desktop
// tools are whatever of a list of known desktop programs is installed; an item
// with none of them is not offered. The end of the session is only ever the
// desktop's own dialog, never a direct power-off.
#include "app/frmMain.h"

#include "app/frmMainSearch.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "ui/SynTaskDialogExt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

namespace {

// One way to start a desktop tool: a program and its arguments.
struct TToolCommand
{
    const char *Program;
    QList<const char *> Arguments;
};

struct TSystemTool
{
    const char *Name;
    const char *Caption;
    // Needs the active pane (its folder is the tool's working folder).
    bool NeedsPane;
    // First installed wins; empty for the items this window carries out itself.
    QList<TToolCommand> Commands;
};

const QList<TSystemTool> &SystemTools()
{
    static const QList<TSystemTool> tools = {
        {"TLNewShortcut1", "New shortcut", true, {}},
        {"TLFindFiles1", "Find files", true, {}},
        {"TLRun1",
         "Run dialog box",
         false,
         {{"xfce4-appfinder", {"--collapsed"}},
          {"krunner", {}},
          {"lxqt-runner", {}},
          {"mate-panel", {"--run-dialog"}}}},
        {"TLDisplayProps1",
         "Display properties",
         true,
         {{"gnome-control-center", {"display"}},
          {"xfce4-display-settings", {}},
          {"kcmshell6", {"kcm_kscreen"}},
          {"kcmshell5", {"kcm_kscreen"}},
          {"lxqt-config-monitor", {}},
          {"mate-display-properties", {}},
          {"arandr", {}}}},
        {"TLAddRemove1",
         "Installed software",
         true,
         {{"gnome-software", {"--mode=installed"}}, {"plasma-discover", {"--mode", "Installed"}}}},
        {"TLTimeProps1",
         "Date and time properties",
         false,
         {{"gnome-control-center", {"datetime"}},
          {"kcmshell6", {"kcm_clock"}},
          {"kcmshell5", {"clock"}},
          {"mate-time-admin", {}},
          {"time-admin", {}}}},
        // The desktop's own dialog, where the user confirms or cancels.
        {"TLShutDown1",
         "Shut down",
         false,
         {{"gnome-session-quit", {"--power-off"}},
          {"xfce4-session-logout", {}},
          {"lxqt-leave", {}},
          {"mate-session-save", {"--shutdown-dialog"}}}},
        {"ileHorizontal1", "Tile horizontally", false, {}},
        {"ileVertical1", "Tile vertically", false, {}},
        {"Cascade1", "Cascade", false, {}},
        {"MinimizeAll1",
         "Minimize all",
         false,
         {{"wmctrl", {"-k", "on"}}, {"xdotool", {"key", "--clearmodifiers", "super+d"}}}},
    };
    return tools;
}

// The installed program of a tool and its arguments; empty program when none.
std::pair<QString, QStringList> InstalledCommand(const TSystemTool &tool)
{
    for (const TToolCommand &c : tool.Commands) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(c.Program));
        if (program.isEmpty())
            continue;
        QStringList args;
        for (const char *a : c.Arguments)
            args << QLatin1String(a);
        return {program, args};
    }
    return {};
}

bool CarriedOutHere(const TSystemTool &tool)
{
    return qstrcmp(tool.Name, "TLNewShortcut1") == 0 || qstrcmp(tool.Name, "TLFindFiles1") == 0;
}

// The first name for a new link to target in folder that nothing holds yet.
QString FreeLinkName(const QString &folder, const QString &target)
{
    QString base = target;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    base = base.mid(base.lastIndexOf(u'/') + 1);
    if (base.isEmpty())
        base = QStringLiteral("root");
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    for (int n = 1; n < 10000; ++n) {
        const QString candidate =
            dir + base + (n == 1 ? QStringLiteral(" (link)") : QStringLiteral(" (link %1)").arg(n));
        if (!NativePathExists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

void TfrmMainGui::CreateSystemToolsActions()
{
    if (Act(QStringLiteral("TLNewShortcut1")))
        return;
    for (const TSystemTool &tool : SystemTools()) {
        const TSystemTool *t = &tool;
        QAction *a = NewAction(QLatin1String(tool.Name), QLatin1String(tool.Caption),
                               [this, t] { RunSystemTool(QLatin1String(t->Name)); });
        a->setVisible(CarriedOutHere(tool) || !InstalledCommand(tool).first.isEmpty());
    }
}

void TfrmMainGui::UpdateSystemToolsItems()
{
    for (const TSystemTool &tool : SystemTools())
        if (QAction *a = Act(QLatin1String(tool.Name))) {
            a->setVisible(CarriedOutHere(tool) || !InstalledCommand(tool).first.isEmpty());
            a->setEnabled(!tool.NeedsPane || (FrmLVFocused && !FrmLVFocused->SearchMode()));
        }
}

void TfrmMainGui::RunSystemTool(const QString &name)
{
    const auto it = std::find_if(SystemTools().begin(), SystemTools().end(),
                                 [&](const TSystemTool &t) { return name == QLatin1String(t.Name); });
    if (it == SystemTools().end())
        return;
    TFrame2 *pane = FrmLVFocused;
    if (it->NeedsPane && (!pane || pane->SearchMode()))
        return;
    const QString folder = pane ? pane->Path() : QString();

    if (name == QLatin1String("TLFindFiles1")) {
        SearchInFolder(*this, pane, {folder});
        return;
    }
    if (name == QLatin1String("TLNewShortcut1")) {
        // A link to an item the user names, made in the pane's folder.
        QString target;
        if (!InputQuery(QStringLiteral("New shortcut"), TLText("TLSysToolsNewShortcutPrompt"), target))
            return;
        target = target.trimmed();
        if (target.startsWith(QLatin1String("~/")))
            target = QDir::homePath() + target.mid(1);
        if (target.isEmpty() || !target.startsWith(u'/') || !NativePathExists(target)) {
            MessageBox(TLText("TLErrFileNotFound") + QStringLiteral("\r\n") + target, MB_OK | MB_ICONERROR);
            return;
        }
        const QString link = FreeLinkName(folder, target);
        if (link.isEmpty() || !NativeCreateSymlink(target, link)) {
            MessageBox(TLFillPercentS(TLText("TLSysToolsErrLink"), {link.isEmpty() ? folder : link}),
                       MB_OK | MB_ICONERROR);
            return;
        }
        pane->RefreshListIfChangeInFolder();
        return;
    }
    const auto [program, args] = InstalledCommand(*it);
    if (program.isEmpty())
        return;
    if (OnStartSystemToolForTests) {
        OnStartSystemToolForTests(program, args, folder);
        return;
    }
    if (!QProcess::startDetached(program, args, folder))
        QApplication::beep();
}
