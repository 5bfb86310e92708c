#pragma once

#include <juce_core/juce_core.h>

namespace vesk::library
{
/** The one check for a name a person typed that becomes one component of a path: a bank
    folder, a preset file (before its extension), any name of that kind elsewhere.

    Refused, each with a message that says why: an empty name or one of blanks only, a "/",
    a leading "." (the item would be hidden, and "." and ".." name other folders), control
    characters (line breaks, tabs, ...), and a name that together with suffix is longer than
    a file name may be (TextLimits::maximumNameBytes: 255 bytes of UTF-8). what names the
    thing in the message ("Bank", "Preset"); suffix is what the path adds after the name
    (".mvp"), or nothing.

    The result's error message is the text to show. [any thread] */
juce::Result checkNameForPath (const juce::String& name, const juce::String& what, const juce::String& suffix = {});
} // namespace vesk::library
