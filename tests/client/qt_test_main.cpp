// GoogleTest main with a QApplication, so widgets and the event loop are real.

#include <gtest/gtest.h>

#include <QApplication>

#include "client/controls/client_style.h"

int main(int argc, char** argv) {
    // Test discovery and the PostgreSQL registrations (whose ENVIRONMENT names the cluster only)
    // come without it; widgets never need a display here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvane::client::InstallClientStyle();  // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
