#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** Boards that show the LFO boxes and the routing pop-up for a screenshot. */
namespace LfoRoutingSnapshots
{
/** The LFOs page's four panels, each with its titled LFO box in the window's colours: IR 1 - LFO A
    a sine, IR 2 - LFO A a square, IR 1 - LFO B a saw down, IR 2 - LFO B sample and hold. */
std::unique_ptr<juce::Component> makeLfoPage (VeskConvolver2AudioProcessor&);

/** The routing pop-up on its backdrop, shown in a convolution mode (0 "SINGLE" to 5 "MID/SIDE")
    with IR 1 the edited slot. */
std::unique_ptr<juce::Component> makeRouting (VeskConvolver2AudioProcessor&, int mode);
} // namespace LfoRoutingSnapshots
