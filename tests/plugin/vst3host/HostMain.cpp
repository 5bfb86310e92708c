#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "plugin/embedding/DesktopSettings.h"
#include "plugin/embedding/WindowManager.h"
#include "support/ChildProcesses.h"
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

int main (int argc, char** argv)
{
    vesk::test::prepareXlib();

    // Before any thread starts: the framework then reads the desktop's settings from the
    // display instead of forking a settings program, in this host and in the plug-in.
    const vesk::embedding::DesktopSettings desktopSettings;

    ::testing::InitGoogleTest (&argc, argv);

    const auto withWindowManager = argc == 3 && std::string (argv[1]) == "--window-manager";

    if (argc != 2 && ! withWindowManager)
    {
        std::cerr << "usage: " << argv[0] << " [gtest options] [--window-manager] <path to the .vst3 bundle>\n";
        return 2;
    }

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]);
    if (! bundle.isDirectory())
    {
        std::cerr << "no VST3 bundle at " << bundle.getFullPathName() << "\n";
        return 2;
    }

    vesk::vst3host::setBundleUnderTest (bundle);

    // The plug-in writes its settings under HOME and XDG_DATA_HOME.
    vesk::test::TemporaryUserFolders userFolders;

    // Editors then open under a window manager, as on a desktop.
    std::unique_ptr<vesk::embedding::WindowManager> windowManager;

    if (withWindowManager)
    {
        windowManager = std::make_unique<vesk::embedding::WindowManager>();

        if (! windowManager->isRunning())
        {
            std::cerr << "the window manager (openbox) did not start\n";
            return 2;
        }
    }
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    // A child still running now would outlive the host.
    windowManager.reset();

    if (vesk::test::reapLeftoverChildren() > 0)
        result = 1;

    return result;
}
