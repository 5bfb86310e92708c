#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether a page lies hidden in the window that holds it: its periodic refresh then rests, so
    that the pages that are not shown wake nothing. A page on its own (no parent) counts as
    shown. [message thread] */
inline bool isHiddenInParent (const juce::Component& page)
{
    return page.getParentComponent() != nullptr && ! page.isVisible();
}
