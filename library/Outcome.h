#pragma once

#include <juce_core/juce_core.h>

namespace vesk::library
{
/** What a user action on the library came to: done, or a problem for the person, as the title
    and text of the message box that reports it ("Problem renaming Bank", ...). The core never
    shows a box itself; the component that called it does. */
struct Outcome
{
    juce::String title;     // empty when there is nothing to report
    juce::String message;

    static Outcome done() { return {}; }
    static Outcome problem (const juce::String& title, const juce::String& message) { return { title, message }; }

    bool isProblem() const noexcept { return title.isNotEmpty(); }
    bool wasDone() const noexcept { return title.isEmpty(); }
};
} // namespace vesk::library
