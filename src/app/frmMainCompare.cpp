// The main window's compare commands: two items chosen from the selections
// of both panes, or the folders both panes show, handed to the compare tool.
#include "app/frmMain.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "models/frmLVControler.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTabWidget>

using namespace TrovelanderSetting;

namespace {

// One side of a comparison: the item and the pane it came from.
struct TDiffSide
{
    QString Path;
    PFSItem Item = nullptr;
    TFrame2 *Pane = nullptr;
    bool IsFolder = false;
    bool Empty() const { return Path.isEmpty(); }
};

TDiffSide SideOfIndex(TFrame2 *pane, int32_t i)
{
    TDiffSide s;
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    // The parent entry stands for no item of its own.
    if (!c || i < 0 || i >= c->Count() || c->ItemIsUpDirDotDot(i))
        return s;
    s.Path = c->ItemFileName(i, true);
    s.Item = c->GetItemFSItem(i);
    s.Pane = pane;
    s.IsFolder = c->ItemFolder(i);
    return s;
}

QList<TDiffSide> SelectedSides(TFrame2 *pane)
{
    QList<TDiffSide> sides;
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c)
        return sides;
    for (int32_t i = 0; i < c->Count(); ++i)
        if (c->ItemSelected(i)) {
            TDiffSide s = SideOfIndex(pane, i);
            if (!s.Empty())
                sides.append(s);
        }
    return sides;
}

TDiffSide FocusedSide(TFrame2 *pane)
{
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    return c ? SideOfIndex(pane, c->GetFocusedItemIndex()) : TDiffSide();
}

// Focuses the item named like `path` in the pane and answers it; when there
// is none, the pane's focus goes back where it was and its focused item is
// answered.
TDiffSide FocusNamesake(TFrame2 *pane, const QString &path, bool &found)
{
    found = false;
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c)
        return {};
    const int32_t previous = c->GetFocusedItemIndex();
    const QString name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
    found = !name.isEmpty() && c->SetFocusedByFileName(name);
    if (!found && previous >= 0)
        c->SetFocusedItem(previous);
    return FocusedSide(pane);
}

// A side that is no file or folder on disk (an archive, FTP or virtual
// item) becomes a real file through its pane; false when that fails.
bool MakeReal(TDiffSide &side)
{
    if (NativeFileExists(side.Path) || NativeDirectoryExists(side.Path))
        return true;
    TFrmLVControler *c = side.Pane ? side.Pane->Controler() : nullptr;
    if (!c || !side.Item)
        return false;
    const std::unique_ptr<QStringList> real = c->ForceFSItemToRealShellAndReturnList(side.Item, true, true, false);
    if (!real || real->size() != 1)
        return false;
    side.Path = real->constFirst();
    return true;
}

// The folder of a pane as a path on disk: an archive or FTP folder is
// extracted into a fresh work folder first (empty when that fails; the work
// folder is then gone again). Work tells whether the answer is such a folder.
QString RealPathOfPane(TFrame2 *pane, bool &work)
{
    work = false;
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c)
        return {};
    auto *nonFS = dynamic_cast<TCommonNonWinFSFrmLVModel *>(c->ModelInUse());
    if (!nonFS)
        return c->Path();
    const QString folder = CreateFolderInTemp();
    if (folder.isEmpty())
        return {};
    const QString destination = IncludeTrailingPathDelimiter(folder);
    // Every item of the listing but the parent entry, by its path inside
    // the archive or on the server.
    QStringList items;
    for (int32_t i = 0; i < c->Count(); ++i)
        if (!c->ItemIsUpDirDotDot(i))
            if (PFSItem item = c->GetItemFSItem(i))
                items.append(item->FullPath());
    work = true;
    if (items.isEmpty() || nonFS->ExtractItems(items, destination, true, false, false))
        return destination; // an empty folder compares as one
    // Whatever part arrived is of no use.
    NativeRemoveTree(folder);
    work = false;
    return {};
}

// Starts the compare tool on the two paths; false (after saying why) when it
// could not be started.
bool StartDiffProcess(TfrmMainGui *win, const QString &pathA, const QString &pathB)
{
    QString program;
    QStringList arguments;
    const QString external = PathOfExternalDiffTool.trimmed();
    if (!UseInternalDiffTool && !external.isEmpty() && NativeFileExists(external)) {
        program = external;
        arguments = TLExternalDiffArguments(ParamsOfExternalDiffTool, pathA, pathB);
    } else {
        program = QCoreApplication::applicationFilePath();
        arguments = {QStringLiteral("-TLDiff"), pathA, pathB};
    }
    if (win->OnStartDetachedForTests) {
        if (win->OnStartDetachedForTests(program, arguments))
            return true;
        ShellExecuteResult(win, 2);
        return false;
    }
    const int code = ExecuteProgram(program, arguments, QString());
    if (code > 32)
        return true;
    ShellExecuteResult(win, code);
    return false;
}

} // namespace

QStringList TLExternalDiffArguments(const QString &paramsTemplate, const QString &pathA, const QString &pathB)
{
    QStringList args = QProcess::splitCommand(paramsTemplate);
    bool hasA = false;
    bool hasB = false;
    for (QString &arg : args) {
        // One pass, so a path holding "%1" or "%2" itself stays as it is.
        QString out;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg.at(i) == u'%' && i + 1 < arg.size() && (arg.at(i + 1) == u'1' || arg.at(i + 1) == u'2')) {
                const bool a = arg.at(i + 1) == u'1';
                out += a ? pathA : pathB;
                (a ? hasA : hasB) = true;
                ++i;
            } else {
                out += arg.at(i);
            }
        }
        arg = out;
    }
    if (!hasA)
        args.append(pathA);
    if (!hasB)
        args.append(pathB);
    return args;
}

void TfrmMainGui::CreateCompareActions()
{
    if (!Act(QStringLiteral("actDiff")))
        NewAction(QStringLiteral("actDiff"), QStringLiteral("Compare items"), [this] { ActDiffExecute(); });
    if (!Act(QStringLiteral("actDiffPaths")))
        NewAction(QStringLiteral("actDiffPaths"), QStringLiteral("Compare listed paths"),
                  [this] { ActDiffPathsExecute(); });
}

void TfrmMainGui::ActDiffExecute()
{
    TFrame2 *foc = FrmLVFocused;
    TFrame2 *sla = foc ? FrmLVSlave() : nullptr;
    if (!foc || !sla || foc == sla)
        return;
    const QList<TDiffSide> focSel = SelectedSides(foc);
    const QList<TDiffSide> slaSel = SelectedSides(sla);
    TDiffSide a;
    TDiffSide b;
    int rule = 0;
    bool found = false;
    if (focSel.size() >= 2) {
        rule = 0;
        a = focSel.at(0);
        b = focSel.at(1);
    } else if (focSel.size() == 1 && !slaSel.isEmpty()) {
        rule = 1;
        a = focSel.at(0);
        b = slaSel.at(0);
    } else if (focSel.size() == 1) {
        a = focSel.at(0);
        b = FocusNamesake(sla, a.Path, found);
        rule = found ? 2 : 3;
    } else if (slaSel.size() >= 2) {
        rule = 4;
        a = slaSel.at(0);
        b = slaSel.at(1);
    } else if (slaSel.size() == 1) {
        b = slaSel.at(0);
        a = FocusNamesake(foc, b.Path, found);
        rule = found ? 5 : 6;
    } else {
        a = FocusedSide(foc);
        b = a.Empty() ? FocusedSide(sla) : FocusNamesake(sla, a.Path, found);
        rule = found ? 7 : 8;
    }
    // A is always the left pane's item.
    const bool activeOnRight = PcRight ? PcRight->isAncestorOf(foc) : foc == Frame22;
    if (activeOnRight && rule != 0 && rule != 4)
        std::swap(a, b);

    if (a.Empty() || b.Empty()) {
        MessageBox(TLText("TLDiffErrSelect2ItemsToCompare"), MB_ICONERROR);
        return;
    }
    if (a.IsFolder != b.IsFolder) {
        MessageBox(TLText("TLDiffErrNotSameType"), MB_ICONERROR);
        return;
    }
    for (TDiffSide *side : {&a, &b})
        if (!MakeReal(*side)) {
            MessageBox(TLText("TLOpsEndError"), MB_ICONERROR);
            return;
        }
    StartDiffTool(a.Path, b.Path);
}

void TfrmMainGui::ActDiffPathsExecute()
{
    TFrame2 *foc = FrmLVFocused;
    TFrame2 *sla = foc ? FrmLVSlave() : nullptr;
    if (!foc || !sla || foc == sla)
        return;
    for (TFrame2 *pane : {foc, sla}) {
        TFrmLVControler *c = pane->Controler();
        if (!c)
            return;
        // A shell folder that is no folder on disk (Computer, Trash, ...)
        // has nothing to compare.
        if (!dynamic_cast<TCommonNonWinFSFrmLVModel *>(c->ModelInUse()) && c->PathIsVirtualFolder()) {
            MessageBox(TLText("TLDiffErrVirtualFolder"), MB_ICONERROR);
            return;
        }
    }
    bool workA = false, workB = false;
    QString a = RealPathOfPane(foc, workA);
    QString b = a.isEmpty() ? QString() : RealPathOfPane(sla, workB);
    const bool activeOnRight = PcRight ? PcRight->isAncestorOf(foc) : foc == Frame22;
    if (activeOnRight) {
        std::swap(a, b);
        std::swap(workA, workB);
    }
    // The compare window removes the work folders when it closes; until it
    // runs they are ours. The program's own window only: another tool may
    // return at once while it still reads them (they go with the old ones).
    const auto dropWork = [&] {
        for (const auto &[path, work] : {std::pair{a, workA}, std::pair{b, workB}})
            if (work && !path.isEmpty())
                NativeRemoveTree(ExcludeTrailingPathDelimiter(path));
    };
    // A failed extraction starts nothing: a compare with an empty side
    // would only show everything as missing.
    if (a.isEmpty() || b.isEmpty()) {
        dropWork();
        MessageBox(TLText("TLOpsEndError"), MB_ICONERROR);
        return;
    }
    if (!StartDiffProcess(this, a, b))
        dropWork();
}

void TfrmMainGui::StartDiffTool(const QString &pathA, const QString &pathB)
{
    StartDiffProcess(this, pathA, pathB);
}
