#include "launcher/uAppBarLaunch.h"

#include "launcher/uAppBar.h"

#include <QAction>
#include <QFileInfo>

bool IsExecutableTarget(const QString &)
{
    return false;
}

QString AppBarFileDescription(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString AppBarPkexecPath()
{
    return {};
}

QStringList AppBarArguments(const QString &, const QStringList &droppedPaths)
{
    return droppedPaths;
}

void TAppBar::OnAppBarItemClick(QAction *Sender)
{
    ExecuteApp(IndexOfAction(Sender));
}

void TAppBar::ExecuteApp(int) {}

PCItemIDList TAppBar::ExecuteAppWithParams(int, const TIDListArray &, int, const QStringList &)
{
    return nullptr;
}

bool TAppBar::IsFSFolder(const TShellFolderPtr &, PCItemIDList)
{
    return false;
}
