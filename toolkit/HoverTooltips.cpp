#include "toolkit/HoverTooltips.h"

namespace kestra
{
HoverTooltips::HoverTooltips (juce::Component& c, int delay) : area (c), delayMs (delay)
{
    area.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    area.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (window != nullptr)
        return;

    window = std::make_unique<juce::TooltipWindow> (&area, delayMs);
    window->setOpaque (false);
}

void HoverTooltips::mouseExit (const juce::MouseEvent& event)
{
    // The framework names the component the pointer went to before it sends the exit, so the
    // pointer is still over the area while it moves from one of its children to another.
    auto* under = event.source.getComponentUnderMouse();

    if (window == nullptr || event.eventComponent == window.get() || under == &area || area.isParentOf (under))
        return;

    window.reset();
}
} // namespace kestra
