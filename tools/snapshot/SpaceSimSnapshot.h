#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeskConvolver2AudioProcessor;

/** The SPACE SIM page on its strip of the window background, where the window places it, over
    the processor's room engine with its start-up room. */
std::unique_ptr<juce::Component> makeSpaceSimSnapshot (VeskConvolver2AudioProcessor&);
