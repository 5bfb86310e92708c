#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** 0xff727a81 brighter (0.16), that is 0xff858c92: connector lines, frames and separators. */
juce::Colour connectorColour();
} // namespace kestra

/** A connector that ties a knob to what it affects: a dot at the lower left, a line along the
    bottom and up the right edge. */
class FadeLink : public juce::Component
{
public:
    FadeLink();
    void paint (juce::Graphics&) override;
};

/** A horizontal connector along the top with a dot at its left end. */
class StraightLink : public juce::Component
{
public:
    StraightLink();
    void paint (juce::Graphics&) override;
};

/** A vertical connector line, 3 pixels in from the left. */
class StraightLine : public juce::Component
{
public:
    StraightLine();
    void paint (juce::Graphics&) override;
};
