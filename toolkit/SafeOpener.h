#pragma once

#include <juce_core/juce_core.h>

namespace kestra
{
/** The one way the editor opens things on the desktop: a folder in the file manager, a file
    in its program, a web page in the browser. Each starts the desktop's opener "xdg-open"
    (found on PATH) with the path or address as one argument of its own, never through a
    shell, so a name such as `x$(touch pwned)` is only ever a name.

    Only existing files and folders (given by their absolute paths) and "https://" addresses
    are opened; anything else is refused with a message. The opener runs beside the plug-in;
    finished openers are collected on later calls. [message thread] */
class SafeOpener
{
public:
    /** Opens the folder itself, or the folder that holds the file ("Show in Folder"). */
    static juce::Result showInFolder (const juce::File& fileOrFolder);

    /** Opens an existing file or folder with the desktop's program for it. */
    static juce::Result open (const juce::File& fileOrFolder);

    /** Opens an "https://" address in the desktop's browser. */
    static juce::Result openLink (const juce::String& address);

    /** Whether the text is an "https://" address with a host and no blanks or control
        characters. */
    static bool isOpenableLink (const juce::String& address);

private:
    static juce::Result start (const juce::String& argument);
};
} // namespace kestra
