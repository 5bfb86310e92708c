#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** Boards that show the about card for a screenshot. */
namespace AboutSnapshots
{
/** The about card shown over the 1100 x 700 window background; with the bubble after four
    presses on the logo band when withBubble is set. */
std::unique_ptr<juce::Component> makeAbout (VeskConvolver2AudioProcessor&, bool withBubble);
} // namespace AboutSnapshots
