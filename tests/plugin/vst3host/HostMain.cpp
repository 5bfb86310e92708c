#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>

namespace
{
// Bare Xvfb answers some of the framework's requests with harmless errors; Xlib's default
// handler would end the process on them.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// The plug-in writes its settings under HOME and XDG_DATA_HOME, so both point into a
// temporary folder before the bundle is loaded.
struct TemporaryUserFolders
{
    TemporaryUserFolders()
    {
        char pattern[] = "/tmp/vesk-vst3host-XXXXXX";
        if (auto* created = mkdtemp (pattern))
        {
            root = created;
            const auto home = root + "/home";
            const auto data = root + "/data";
            const auto temp = root + "/tmp";
            for (const auto& path : { home, data, temp })
                juce::File (path).createDirectory();
            setenv ("HOME", home.toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", data.toRawUTF8(), 1);
            setenv ("TMPDIR", temp.toRawUTF8(), 1);
        }
    }

    ~TemporaryUserFolders()
    {
        if (root.isNotEmpty())
            juce::File (root).deleteRecursively();
    }

    juce::String root;
};
} // namespace

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);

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

    TemporaryUserFolders userFolders;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    return result;
}
