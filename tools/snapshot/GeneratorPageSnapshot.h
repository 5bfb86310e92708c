#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The GENERATOR page on the window's background, where the window places it (the page's
    top left at 10, 10 of the picture, 1079 x 254 at scale 1): at rest after construction, or
    in the middle of a render with a knob's value bubble open, AUTO GENERATE on and the output
    going to IR 2. */
namespace GeneratorPageSnapshot
{
std::unique_ptr<juce::Component> make (bool rendering);
}
