#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TestEnvironment.h"

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    vesk::test::prepareXlib();

    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " [gtest options] <path to the .vst3 bundle>\n";
        return 2;
    }

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! bundle.isDirectory())
    {
        std::cerr << "no VST3 bundle at " << bundle.getFullPathName() << "\n";
        return 2;
    }

    vesk::vst3host::setBundleUnderTest (bundle);

    // The plug-in writes its settings under HOME and XDG_DATA_HOME.
    vesk::test::TemporaryUserFolders userFolders;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    return result;
}
