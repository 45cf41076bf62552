// Test main: one QApplication per test process, offscreen, so widget and
// non-widget tests share one set-up.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/uUiThreadPost.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The viewer manager starts viewers from the running executable: in a
    // test process that is this one, which must then not run every test again.
    if (argc > 1 && qstrncmp(argv[1], "-TLViewer", 9) == 0) {
        std::fprintf(stderr, "a test executable is no viewer\n");
        return 2;
    }
    // Web pages shown by tests need this before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QByteArray child = qgetenv("TROVE_TEST_CHILD");
    if (!child.isEmpty()) {
        const testsupport::TChildScenario scenario = testsupport::FindChildScenario(child);
        if (!scenario) {
            std::fprintf(stderr, "unknown child scenario %s\n", child.constData());
            return 2;
        }
        return scenario();
    }
#if defined(__SANITIZE_THREAD__)
    // Qt hands large smooth image scalings to its thread pool, whose hand-overs
    // go through Qt's own (uninstrumented) locks: one thread keeps the scaling
    // in the calling thread, where the sanitizer can follow it.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // A folder count a test started may still run: it ends before the
    // process tears its statics down.
    WaitForDetachedWorkers(30000);
    return rc;
}
