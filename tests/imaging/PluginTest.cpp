// The plug-in host with real shared objects built from
// fixture_plugins/tlx_fixture.c into TROVE_TLX_PLUGIN_DIR.
#include "imaging/clsTLXPluginManagment.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace {

const QString kPluginDir = QStringLiteral(TROVE_TLX_PLUGIN_DIR);
// One level up from the build's plug-in folder, because TLXPluginPath appends "/Plugins" itself.
// It must stay below kPluginDir, from which it is initialised.
const QString kProgramFolder = QFileInfo(kPluginDir).path();

QString PluginPath(const char *name)
{
    return TLXPluginPath(kProgramFolder, QString::fromLatin1(name) + QStringLiteral(".so"));
}

// RTLD_NOLOAD answers a handle only for a library that is already in the process, so asking never
// loads it. A successful answer adds a reference, and without the dlclose the library would stay
// loaded and spoil the unloading tests.
bool IsLoaded(const QString &path)
{
    if (path.isEmpty())
        return false; // dlopen would answer the program itself
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Reads one of the fixture's exported counters while the host has it loaded.
int ExportedInt(const char *plugin, const char *symbol)
{
    void *h = dlopen(QFile::encodeName(PluginPath(plugin)).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) {
        ADD_FAILURE() << plugin << " is not loaded";
        return -1;
    }
    // The value is copied out before dlclose, as the counter lives in the library's own memory.
    const int value = static_cast<std::atomic_int *>(dlsym(h, symbol))->load();
    dlclose(h);
    return value;
}

// The count lives as long as the library stays loaded. The tests compare with absolute numbers,
// which works because each host unloads its plug-ins when it goes.
int Calls(const char *plugin)
{
    return ExportedInt(plugin, "tlx_calls");
}

QString LastPath(const char *plugin)
{
    void *h = dlopen(QFile::encodeName(PluginPath(plugin)).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return {};
    const auto *p = static_cast<const char16_t *>(dlsym(h, "tlx_last_path"));
    // fromUtf16 copies the text up to its terminating zero, so the string stays valid after
    // dlclose.
    const QString s = QString::fromUtf16(p);
    dlclose(h);
    return s;
}

// The size tells the host what is wanted. The pixels are uninitialised, so a test may read them
// only after a successful call.
QImage Box()
{
    return QImage(8, 6, QImage::Format_RGB32);
}

} // namespace

TEST(TLXPlugin, OnlyTheFirstPluginServingAnExtensionIsAsked)
{
    TTLPluginManagment host;
    ASSERT_TRUE(host.TestAndHandleTLX(PluginPath("tlx_red"), {QStringLiteral(".psd")}));
    ASSERT_TRUE(host.TestAndHandleTLX(PluginPath("tlx_blue"),
                                      {QStringLiteral(".xcf"), QStringLiteral(".PSD"), QStringLiteral(".abc")}));
    ASSERT_EQ(host.TLPlugins.size(), 2u);
    // The display name joins file name and the plug-in's own name. The dash and the umlaut-free
    // rest must come through as Unicode.
    EXPECT_EQ(host.TLPlugins[0]->TLPIName, QStringLiteral("tlx_red.so : Rot\u2013Maler"));
    EXPECT_EQ(host.TLPlugins[1]->TLPIName, QStringLiteral("tlx_blue.so : Blue"));
    // Sorted without regard to case, with the spelling kept: by character code ".PSD" would come
    // before ".abc".
    EXPECT_EQ(host.TLPlugins[1]->Extensions, QStringList({".abc", ".PSD", ".xcf"}));

    for (int i = 0; i < 3; ++i) {
        QImage thumb = Box();
        ASSERT_TRUE(host.GiveMeThumbForThisFile(QStringLiteral("/pics/photo.psd"), thumb));
        EXPECT_EQ(thumb.size(), QSize(8, 6));
        // (7, 5) is the last pixel of the 8 x 6 box, so the picture was filled to its end.
        EXPECT_EQ(thumb.pixel(7, 5), 0xFFFF0000u);
    }
    EXPECT_EQ(Calls("tlx_red"), 3);
    // The second plug-in serves the extension too, but registration order decides and it is not
    // called.
    EXPECT_EQ(Calls("tlx_blue"), 0);

    QImage thumb = Box();
    ASSERT_TRUE(host.GiveMeThumbForThisFile(QStringLiteral("/pics/layers.xcf"), thumb));
    EXPECT_EQ(thumb.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(Calls("tlx_blue"), 1);
}

TEST(TLXPlugin, ExtensionAsTheFileNameEndsComparedWithoutCase)
{
    TTLPluginManagment host;
    ASSERT_TRUE(host.TestAndHandleTLX(PluginPath("tlx_red"), {QStringLiteral(".PSD")}));
    // What counts is the text from the last dot of the file name. "/pics/.psd" is served although
    // nothing precedes the dot; in "/pics.psd/photo" the dot belongs to the folder.
    const std::pair<const char *, bool> cases[] = {
        {"/pics/photo.psd", true},     {"/pics/PHOTO.Psd", true},     {"/pics/.psd", true},
        {"/pics/photo.psd.gz", false}, {"/pics/psd", false},          {"/pics.psd/photo", false},
        {"/pics/photo", false},        {"/pics/photo.", false},       {"", false},
    };
    int offered = 0;
    for (const auto &[path, served] : cases) {
        QImage thumb = Box();
        EXPECT_EQ(host.GiveMeThumbForThisFile(QString::fromUtf8(path), thumb), served) << path;
        offered += served;
        // Checked after each path: a refused one must not even reach the plug-in.
        EXPECT_EQ(Calls("tlx_red"), offered) << path;
    }

    // The plug-in gets the full path as it stands, in UTF-16.
    const QString name = QStringLiteral("/pics/Stra\u00DFe \u65E5\u672C.psd");
    QImage thumb = Box();
    ASSERT_TRUE(host.GiveMeThumbForThisFile(name, thumb));
    EXPECT_EQ(LastPath("tlx_red"), name);
}

TEST(TLXPlugin, InvalidLibrariesAreUnloadedAndDropped)
{
    QTemporaryDir dir;
    const QString notALibrary = dir.path() + QStringLiteral("/Plugins/text.so");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Plugins")));
    ASSERT_TRUE(testsupport::WriteFile(notALibrary, "not an ELF file"));

    const QString cases[] = {
        PluginPath("tlx_not_plugin"),                             // IsPluginForTL answers false
        PluginPath("tlx_no_name"),                                // no PluginName
        TLXPluginPath(kProgramFolder, QStringLiteral("absent.so")), // does not load
        notALibrary,
        QString(),
    };
    TTLPluginManagment host;
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(host.TestAndHandleTLX(path, {QStringLiteral(".psd")}));
        EXPECT_TRUE(host.TLPlugins.empty());
        // Refusing is not enough: a library that did load must be out of the process again.
        EXPECT_FALSE(IsLoaded(path));

        // Built without the host, to show that the plug-in object itself gives up the library and
        // clears its handle.
        TTLPlugin plugin(path);
        EXPECT_FALSE(plugin.IsValidTLXPlugin);
        EXPECT_EQ(plugin.TLPIHandle, nullptr);
    }
    QImage thumb = Box();
    EXPECT_FALSE(host.GiveMeThumbForThisFile(QStringLiteral("/pics/photo.psd"), thumb));
}

TEST(TLXPlugin, AnsweringNotNowEndsTheSearch)
{
    TTLPluginManagment host;
    ASSERT_TRUE(host.TestAndHandleTLX(PluginPath("tlx_not_now"), {QStringLiteral(".psd")}));
    ASSERT_TRUE(host.TestAndHandleTLX(PluginPath("tlx_red"), {QStringLiteral(".psd")}));
    QImage thumb = Box();
    EXPECT_FALSE(host.GiveMeThumbForThisFile(QStringLiteral("/pics/photo.psd"), thumb));
    // Zero calls on both: the first plug-in was not asked for a picture, and the search did not
    // move on to the second, which could have delivered one.
    EXPECT_EQ(Calls("tlx_not_now"), 0);
    EXPECT_EQ(Calls("tlx_red"), 0);
}

TEST(TLXPlugin, UnloadedWithTheHost)
{
    {
        // The inner block ends the host's life before the last check.
        TTLPluginManagment host;
        ASSERT_TRUE(host.TestAndHandleTLX(PluginPath("tlx_blue"), {QStringLiteral(".psd")}));
        EXPECT_TRUE(IsLoaded(PluginPath("tlx_blue")));
    }
    EXPECT_FALSE(IsLoaded(PluginPath("tlx_blue")));
}

TEST(TLXPlugin, CallsIntoOnePluginAreSerialised)
{
    TTLPluginManagment host;
    ASSERT_TRUE(host.TestAndHandleTLX(PluginPath("tlx_slow"), {QStringLiteral(".psd")}));
    // Atomic because both threads add to it.
    std::atomic_int served{0};
    // The threads share the host, but each call has a picture of its own, so the plug-in is the
    // only thing they compete for.
    auto ask = [&] {
        for (int i = 0; i < 5; ++i) {
            QImage thumb = Box();
            served += host.GiveMeThumbForThisFile(QStringLiteral("/pics/photo.psd"), thumb) ? 1 : 0;
        }
    };
    std::thread a(ask), b(ask);
    a.join();
    b.join();
    EXPECT_EQ(served.load(), 10);
    EXPECT_EQ(Calls("tlx_slow"), 10);
    // Two threads with five calls each make ten, yet the plug-in never saw more than one caller
    // inside at a time.
    EXPECT_EQ(ExportedInt("tlx_slow", "tlx_max_inside"), 1);
}

TEST(TLXPlugin, PluginPathOnlyInsideThePluginsFolder)
{
    // With or without a trailing slash the program folder gives the same path.
    EXPECT_EQ(TLXPluginPath(QStringLiteral("/opt/tl"), QStringLiteral("psd.so")), "/opt/tl/Plugins/psd.so");
    EXPECT_EQ(TLXPluginPath(QStringLiteral("/opt/tl/"), QStringLiteral("psd.so")), "/opt/tl/Plugins/psd.so");
    // Only a bare file name is accepted; a refusal is an empty string. In the last name a C string
    // would end at the zero character, so the file opened would differ from the name given.
    const QString refused[] = {
        QString(),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("../evil.so"),
        QStringLiteral("/usr/lib/evil.so"),
        QStringLiteral("sub/evil.so"),
        QStringLiteral("evil.so") + QChar(0) + QStringLiteral(".txt"),
    };
    for (const QString &name : refused)
        EXPECT_EQ(TLXPluginPath(QStringLiteral("/opt/tl"), name), QString()) << name.toStdString();
}
