#include "ui/TLAppIcon.h"

#include <QApplication>

// The resource lives in a static library: nothing references its initialiser,
// so it is registered by hand before the first use.
static void InitTrovelanderResource()
{
    Q_INIT_RESOURCE(trovelander);
}

namespace {

void EnsureResources()
{
    static const bool registered = (InitTrovelanderResource(), true);
    (void)registered;
}

} // namespace

QString TLAppIconPath()
{
    EnsureResources();
    return QStringLiteral(":/trovelander/trovelander.svg");
}

QString TLToolbarMoreLightIconPath()
{
    EnsureResources();
    return QStringLiteral(":/trovelander/toolbar-more-light.svg");
}

QIcon TLAppIcon()
{
    return QIcon(TLAppIconPath());
}

QIcon TLAppAdminIcon()
{
    EnsureResources();
    return QIcon(QStringLiteral(":/trovelander/trovelander-admin.svg"));
}

void TLInstallAppIcon()
{
    QApplication::setWindowIcon(TLAppIcon());
}
