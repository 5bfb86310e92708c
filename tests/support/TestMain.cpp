#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
// Bare Xvfb answers some of the framework's requests with harmless errors; Xlib's default
// handler would end the process on them.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// Every test runs with HOME, XDG_DATA_HOME and TMPDIR inside one temporary folder, so nothing a test
// does can reach the real user folders.
struct TemporaryUserFolders
{
    TemporaryUserFolders()
    {
        char pattern[] = "/tmp/vesk-tests-XXXXXX";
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

    TemporaryUserFolders userFolders;
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    return result;
}
