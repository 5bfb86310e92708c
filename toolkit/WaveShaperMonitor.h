#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The axes, ticks and grid behind the wave-shaper curve. Ticks and grid lines are spaced by
    the width alone: the monitor is square. Takes no mouse clicks. */
class MonitorGrid : public juce::Component
{
public:
    MonitorGrid();
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where the axes cross; the middle of the component after each resize. */
    juce::Point<float> centre { 100.0f, 100.0f };
};

/** The transfer curve of the effects section's wave shaper, input left to right and output
    bottom to top, drawn from the drive and ceiling values of its two parameters; a veil
    covers it while the shaper is off. */
class WaveShaperMonitor : public juce::Component
{
public:
    WaveShaperMonitor();
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Stores the normalised "Waveshaper Shape" and "Waveshaper Ceiling" values, rebuilds the
        curve for the current size and repaints. Owners call it when either value changed. */
    void setCurve (float newShape, float newCeiling);

    /** Stores the flag; repaints when it changed. */
    void setActive (bool shouldBeActive);

    /** The values the curve was last built from. */
    float shape = 0.123f, ceiling = 0.456f;
    bool active = true;
    /** 400 points from input -1 to about +1; point-symmetric about centre. */
    juce::Path curve;
    /** The middle of the component, set by resized (which does not rebuild the curve). */
    juce::Point<float> centre;
    juce::Point<float> offset;
};
