// The file manager's executable maps only what its panes use: the viewer's
// renderers (PDF, the code view) live in the viewer's own executable, which
// the main one hands viewer starts to, and the web engine (Qml and Quick
// under it) in a module that executable loads for a web page.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QFile>

namespace {

// The shared libraries the dynamic loader maps for an executable, every
// level of dependencies included.
QByteArray LoadedLibraries(const QString &executable)
{
    const testsupport::TRunResult r = testsupport::Run(QStringLiteral("ldd"), {executable});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    return r.StdOut;
}

TEST(ProcessSplit, OnlyTheViewerExecutableLinksTheRenderers)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    const QString viewer = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander-viewer");
    const QString web = QStringLiteral(TROVE_BINARY_DIR "/src/libtrovelander-web.so");
    ASSERT_TRUE(QFile::exists(program));
    ASSERT_TRUE(QFile::exists(viewer)) << "the viewer's executable is built beside the program";
    const QByteArray main = LoadedLibraries(program);
    const QByteArray renderers = LoadedLibraries(viewer);
    ASSERT_TRUE(main.contains("libQt6Widgets")) << main.constData();
    for (const char *library : {"libQt6WebEngine", "libQt6Qml", "libQt6Quick", "libQt6Pdf", "libqscintilla2"}) {
        EXPECT_FALSE(main.contains(library)) << library << " in the file manager's process";
    }
    for (const char *library : {"libQt6Pdf", "libqscintilla2"})
        EXPECT_TRUE(renderers.contains(library)) << library << " missing from the viewer";
    // The web engine comes with the module the viewer loads for a web page.
    ASSERT_TRUE(QFile::exists(web)) << "the web view's module is built beside the viewer";
    for (const char *library : {"libQt6WebEngine", "libQt6Qml", "libQt6Quick"})
        EXPECT_FALSE(renderers.contains(library)) << library << " linked into the viewer";
    EXPECT_TRUE(LoadedLibraries(web).contains("libQt6WebEngineWidgets"));
}

// The working database's library is mapped by the duplicate finder's
// executable alone, which the main one hands "-TLDupFinder" starts to.
TEST(ProcessSplit, OnlyTheDupFinderExecutableLinksTheDatabase)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    const QString finder = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander-dupfinder");
    ASSERT_TRUE(QFile::exists(finder)) << "the duplicate finder's executable is built beside the program";
    EXPECT_FALSE(LoadedLibraries(program).contains("libsqlite3"));
    EXPECT_TRUE(LoadedLibraries(finder).contains("libsqlite3"));
}

} // namespace
