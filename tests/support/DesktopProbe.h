#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::test
{
/** Whether the framework's desktop has been started in this process. Starting it connects to
    the display and asks the system for its dark-mode setting (a child process), which plug-in
    instances without an editor must not pay for.

    The framework only offers Desktop::getInstance(), which starts it. Its instance pointer is
    read through an explicit template instantiation, the one place where the language lets code
    name a private member; nothing else of the framework's internals is used. */
bool desktopExists();

namespace detail
{
juce::Desktop** desktopInstanceSlot();

template <juce::Desktop** slot>
struct DesktopInstanceSlot
{
    friend juce::Desktop** desktopInstanceSlot() { return slot; }
};

template struct DesktopInstanceSlot<&juce::Desktop::instance>;
} // namespace detail

inline bool desktopExists()
{
    return *detail::desktopInstanceSlot() != nullptr;
}
} // namespace vesk::test
