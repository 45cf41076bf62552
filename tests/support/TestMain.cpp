// Test main: one QApplication per test process, offscreen, so widget and
// non-widget tests share one set-up.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/uUiThreadPost.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

#if defined(__SANITIZE_THREAD__)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>

// Qt starts child processes with a vfork-style clone (CLONE_VM): the child
// runs in our address space until it executes the program. This compiler's
// ThreadSanitizer treats every clone as a fork and runs its child-side
// bookkeeping in that shared memory, which resets the parent's own state:
// later locks of the starting thread go unseen and every lock hand-over with
// it is then reported as a race. Such clones go straight to the C library;
// real forks still pass through the sanitizer.
extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    pid_t *parentTid = va_arg(ap, pid_t *);
    void *tls = va_arg(ap, void *);
    pid_t *childTid = va_arg(ap, pid_t *);
    va_end(ap);
    using TClone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const TClone libcClone = [] {
        void *libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc ? reinterpret_cast<TClone>(::dlsym(libc, "clone")) : nullptr;
    }();
    static const TClone next = reinterpret_cast<TClone>(::dlsym(RTLD_NEXT, "clone"));
    const TClone real = (flags & CLONE_VM) && libcClone ? libcClone : next;
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program starts its other roles (viewer, duplicate finder, hash
    // tool, compare window, a new instance) from the running executable: in a
    // test process that is this one, which must then not run every test
    // again. A copy that did would be detached, start copies of its own and
    // keep the test run's output open, so the run would never end.
    // Child scenarios take such arguments on purpose, but never a viewer's.
    const bool role = argc > 1 && (qstrnicmp(argv[1], "-TL", 3) == 0 || qstricmp(argv[1], "-New") == 0);
    if (role && (qEnvironmentVariableIsEmpty("TROVE_TEST_CHILD") || qstrncmp(argv[1], "-TLViewer", 9) == 0)) {
        std::fprintf(stderr, "a test executable takes no program role (%s)\n", argv[1]);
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
