#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kestra
{
/** The framework's tooltip window for a component and everything inside it, which exists only
    while the pointer is over the component.

    The framework's tooltip window asks where the pointer is every 123 ms for as long as it
    exists, over the component or not: an idle editor kept waking its host for it. This makes it
    when the pointer enters the component and lets it go when the pointer leaves, so tips show
    as before while the pointer is there and nothing runs for them otherwise. [message thread]
*/
class HoverTooltips : private juce::MouseListener
{
public:
    /** Tips show delayMs after the pointer came to rest on a component that has one. */
    HoverTooltips (juce::Component& area, int delayMs);
    ~HoverTooltips() override;

    /** The tooltip window while the pointer is over the area, else null. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::Component& area;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
} // namespace kestra
