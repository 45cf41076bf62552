#include "ui/TLAppTitle.h"

#include <QGuiApplication>

namespace {

QString &Title()
{
    static QString title;
    return title;
}

} // namespace

QString TLApplicationTitle()
{
    return Title().isNull() ? QGuiApplication::applicationDisplayName() : Title();
}

void SetTLApplicationTitle(const QString &title)
{
    Title() = title.isNull() ? QStringLiteral("") : title;
    // An empty display name ends every title, so Qt appends nothing.
    QGuiApplication::setApplicationDisplayName(QStringLiteral(""));
}
