#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TestEnvironment.h"
#include "tests/plugin/embedding/DesktopSettings.h"

int main (int argc, char** argv)
{
    vesk::test::prepareXlib();

    // Before any thread starts: the framework then reads the desktop's settings from the
    // display instead of forking a settings program while the tests' threads run.
    const vesk::embedding::DesktopSettings desktopSettings;

    vesk::test::TemporaryUserFolders userFolders;
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    return result;
}
