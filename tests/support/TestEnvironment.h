#pragma once

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace vesk::test
{
/** Makes the process safe for showing windows on a bare X server: Xlib is made thread-safe
    and its errors are ignored (bare Xvfb answers some of the framework's requests with harmless
    errors, and Xlib's default handler would end the process on them). Call first in main. */
inline void prepareXlib()
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

/** Points HOME, XDG_DATA_HOME and TMPDIR into one temporary folder for the object's lifetime,
    so nothing a test (or a plug-in it loads) writes reaches the real user folders. */
class TemporaryUserFolders
{
public:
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

private:
    juce::String root;

    JUCE_DECLARE_NON_COPYABLE (TemporaryUserFolders)
};
} // namespace vesk::test
