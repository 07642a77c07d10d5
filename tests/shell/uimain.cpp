#include "shell/ui/velapplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // test discovery runs without the test environment: no screen is needed either way
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TVELApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
