// The thumbnail plug-in host: loads the configured plug-ins (shared objects
// with the C interface of TLXPluginABI.h) and hands a file to the first
// plug-in, in load order, that serves its extension.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class TTLPlugin
{
public:
    // Loads the library and asks whether it is one of our plug-ins; an
    // invalid library is unloaded at once.
    explicit TTLPlugin(const QString &pluginPath);
    ~TTLPlugin(); // unloads the library
    TTLPlugin(const TTLPlugin &) = delete;
    TTLPlugin &operator=(const TTLPlugin &) = delete;

    // Asks the plug-in for a thumbnail of the file at thumb's size (a 32-bit
    // picture the caller made). Calls into one plug-in are serialised.
    bool HandleThumb(const QString &filePath, QImage &thumb);

    void *TLPIHandle = nullptr; // dlopen handle; nil when not loaded
    QString TLPIName;           // "<library file name> : <name the plug-in gives>"
    bool IsValidTLXPlugin = false;
    QStringList Extensions; // with their dots, sorted without regard to case

private:
    std::mutex FCallLock;
};

class TTLPluginManagment
{
public:
    TTLPluginManagment() = default;
    ~TTLPluginManagment() = default;

    // Loads the plug-in; when valid, it serves extList (extensions with their
    // dots) and the answer is true; otherwise it is dropped.
    bool TestAndHandleTLX(const QString &pluginPath, const QStringList &extList);
    // The first plug-in whose extensions include the file's (compared without
    // regard to case) is asked; false when none serves it or the file has no
    // extension.
    bool GiveMeThumbForThisFile(const QString &filePath, QImage &thumb);

    std::vector<std::unique_ptr<TTLPlugin>> TLPlugins; // in load order
};

// The library path of a configured plug-in: <programFolder>/Plugins/<name>;
// empty when the name is not a plain file name (a separator, "." or "..").
QString TLXPluginPath(const QString &programFolder, const QString &name);
