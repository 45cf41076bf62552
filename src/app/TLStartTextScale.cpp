#include "app/TLStartTextScale.h"

#include "settings/TLSettingsGeneral.h"

#include <QFont>
#include <QGuiApplication>

namespace {

int32_t ReadDefaultGUIFontPointSize()
{
    const QFont font = QGuiApplication::font();
    if (font.pointSize() > 0)
        return font.pointSize();
    if (font.pixelSize() > 0) {
        // The same conversion as the settings' default font size, so a size
        // the user never changed equals the base exactly.
        const int points = qRound(font.pixelSize() * 72.0 / TrovelanderSetting::MainWindowDesktopGeometry().ScreenDpi);
        if (points > 0)
            return points;
    }
    return 9;
}

} // namespace

int32_t TLDefaultGUIFontPointSize()
{
    // Without a GUI application there is no desktop font yet; that answer is
    // not kept, so a call made too early does not fix the base for good.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 9;
    static const int32_t size = ReadDefaultGUIFontPointSize();
    return size;
}

int32_t TLStartTextScale(int32_t systemScale, int32_t guiFontSize, int32_t baseFontSize)
{
    if (systemScale != 100)
        return systemScale;
    if (guiFontSize <= 0 || baseFontSize <= 0 || guiFontSize == baseFontSize)
        return 100;
    return int32_t(int64_t(guiFontSize) * 100 / baseFontSize);
}
