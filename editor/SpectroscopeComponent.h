#pragma once

#include "processor/SpectroscopeFeed.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The spectrum of an IR slot's audio behind its EQ curves: a filled outline of the magnitude
    spectrum on the logarithmic 20 Hz .. 20 kHz axis, with a peak hold that loses about 3 dB
    per tick.

    The samples come from the slot's SpectroscopeFeed, which the processor owns and the audio
    thread fills. A 70 ms timer takes the newest published frame, transforms it (Hann window,
    4096 points) and repaints what the picture changes: the rows the outline reaches, before or
    now. Once every level has decayed to the floor, the floor is drawn once and silent ticks
    repaint nothing. While the timer is stopped the feed collects nothing and the display draws
    nothing. [message thread]
*/
class SpectroscopeComponent : public juce::Component,
                              public juce::Timer
{
public:
    /** The feed must outlive the component. Built stopped, 700 x 200. */
    explicit SpectroscopeComponent (SpectroscopeFeed&);
    ~SpectroscopeComponent() override;

    /** Starts the timer and the feed. */
    void start();
    /** Stops both. */
    void stop();

    void setColours (juce::Colour line, juce::Colour fill);

    /** One tick: takes a waiting frame into the peak hold, lets the hold decay by decayPerTick
        and repaints the rows from the outline's highest point, then or now, to the bottom;
        nothing when it showed every level at the floor and still does. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr int tickMs = 70;
    static constexpr float decayPerTick = 0.707f;
    /** Levels at or below this (dB of a full-scale frame) are drawn as the floor. */
    static constexpr float floorDb = -100.0f;

    /** The displayed magnitudes, bin by bin (bin i at i x rate / fftSize Hz). */
    const std::array<float, numBins>& getSpectrum() const noexcept { return spectrum; }

    /** The rate the feed's samples run at, which places the bins on the axis. */
    double getSampleRate() const noexcept { return feed.getSampleRate(); }

    juce::Colour lineColour;
    juce::Colour fillColour { juce::Colours::transparentBlack };

private:
    SpectroscopeFeed& feed;
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, numBins> spectrum {};
    juce::dsp::FFT forwardFFT { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    /** The highest row the outline reached at the last tick (below the bottom edge while every
        level lies there); 0 before the first tick since the start. */
    float shownTop = 0.0f;
    /** Rows above an outline's highest point that its stroke and smoothing may touch. */
    static constexpr int outlineMargin = 2;

    JUCE_DECLARE_NON_COPYABLE (SpectroscopeComponent)
};
