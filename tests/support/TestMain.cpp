// Test main: one QApplication per test process, offscreen, so widget and
// non-widget tests share one set-up.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
