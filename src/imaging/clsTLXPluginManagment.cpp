#include "imaging/clsTLXPluginManagment.h"

#include "imaging/TLXPluginABI.h"
#include "platform/nativefs/TLNativePath.h"

#include <QFileInfo>

#include <algorithm>
#include <dlfcn.h>

namespace {

// A plug-in's name is shown in the settings; anything longer is not a name
// but a text without its terminator.
constexpr int kMaxNameLength = 1024;

QString CopyPluginText(const uint16_t *text)
{
    if (!text)
        return {};
    int n = 0;
    while (n < kMaxNameLength && text[n] != 0)
        ++n;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), n);
}

template <typename Fn> Fn Export(void *handle, const char *name)
{
    if (!handle)
        return nullptr;
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

TTLPlugin::TTLPlugin(const QString &pluginPath)
{
    // A name without a separator would make dlopen search the system's
    // library folders; plug-ins load only from the path they are given.
    if (!pluginPath.contains(QLatin1Char('/')))
        return;
    const QByteArray native = ToNativePath(pluginPath);
    // RTLD_LOCAL: two plug-ins exporting the same four names must not
    // resolve to each other's functions.
    TLPIHandle = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!TLPIHandle)
        return;

    bool isPlugin = false;
    try {
        if (auto isForTL = Export<TLXIsPluginForTLFn>(TLPIHandle, "IsPluginForTL"))
            isPlugin = isForTL() != 0;
        if (isPlugin) {
            if (auto pluginName = Export<TLXPluginNameFn>(TLPIHandle, "PluginName")) {
                const uint16_t *slot = nullptr;
                pluginName(&slot);
                TLPIName = QFileInfo(pluginPath).fileName() + QStringLiteral(" : ") + CopyPluginText(slot);
                IsValidTLXPlugin = true;
            }
        }
    } catch (...) {
        IsValidTLXPlugin = false;
    }
    if (!IsValidTLXPlugin) {
        dlclose(TLPIHandle);
        TLPIHandle = nullptr;
    }
}

TTLPlugin::~TTLPlugin()
{
    std::lock_guard lock(FCallLock);
    if (TLPIHandle)
        dlclose(TLPIHandle);
    TLPIHandle = nullptr;
}

bool TTLPlugin::HandleThumb(const QString &filePath, QImage &thumb)
{
    // Plug-ins are written for one caller at a time; the worker thread and the
    // user-interface thread may both ask for thumbnails.
    std::lock_guard lock(FCallLock);
    auto giveView = Export<TLXDoYouGiveViewForThumbnailFn>(TLPIHandle, "DoYouGiveViewForThumbnail");
    if (!giveView)
        return false;
    auto view = Export<TLXViewForThumbnailFn>(TLPIHandle, "ViewForThumbnail");
    try {
        if (giveView() == 0)
            return false;
        if (!view || thumb.isNull())
            return false;
        if (thumb.format() != QImage::Format_RGB32)
            thumb = QImage(thumb.size(), QImage::Format_RGB32);
        if (thumb.isNull())
            return false;
        thumb.fill(Qt::white);
        TLXPixmap target{thumb.width(), thumb.height(), int32_t(thumb.bytesPerLine()),
                         reinterpret_cast<uint32_t *>(thumb.bits())};
        const bool drew = view(reinterpret_cast<const uint16_t *>(filePath.utf16()), &target) != 0;
        if (thumb.isNull())
            return false;
        // RGB32 promises opaque pixels; a plug-in may have left alpha at 0.
        for (int y = 0; y < thumb.height(); ++y) {
            auto *row = reinterpret_cast<uint32_t *>(thumb.scanLine(y));
            for (int x = 0; x < thumb.width(); ++x)
                row[x] |= 0xFF000000u;
        }
        return drew;
    } catch (...) {
        return false;
    }
}

bool TTLPluginManagment::TestAndHandleTLX(const QString &pluginPath, const QStringList &extList)
{
    auto plugin = std::make_unique<TTLPlugin>(pluginPath);
    if (!plugin->IsValidTLXPlugin)
        return false;
    plugin->Extensions = extList;
    std::sort(plugin->Extensions.begin(), plugin->Extensions.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    TLPlugins.push_back(std::move(plugin));
    return true;
}

bool TTLPluginManagment::GiveMeThumbForThisFile(const QString &filePath, QImage &thumb)
{
    // The extension as the file name ends: from its last dot, dot included.
    const qsizetype nameStart = filePath.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = filePath.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        return false;
    const QString ext = filePath.mid(dot);
    for (const auto &plugin : TLPlugins)
        if (plugin->Extensions.contains(ext, Qt::CaseInsensitive))
            return plugin->HandleThumb(filePath, thumb);
    return false;
}

QString TLXPluginPath(const QString &programFolder, const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Plugins/") + name;
}
