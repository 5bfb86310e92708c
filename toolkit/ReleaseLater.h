#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestra
{
/** Deletes a component that releases itself (an overlay that left its parent) from the message
    loop, outside the click or the destructor that made it leave, then runs afterRelease.

    The component is owned from this call on: a message the framework drops unrun (it shuts down
    when a host closes its last instance) still deletes it, without afterRelease. One deleted
    by somebody else meanwhile is not deleted again, and afterRelease still runs. [message thread]
*/
void releaseLater (juce::Component& component, std::function<void()> afterRelease = {});
} // namespace kestra
