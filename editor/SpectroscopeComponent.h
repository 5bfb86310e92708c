#pragma once

#include "processor/SpectroscopeFeed.h"
#include "toolkit/FrameTimer.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The spectrum of an IR slot's audio behind its EQ curves: a filled outline of the magnitude
    spectrum on the logarithmic 20 Hz .. 20 kHz axis, with a peak hold that loses about 3 dB
    per tick.

    The samples come from the slot's SpectroscopeFeed, which the processor owns and the audio
    thread fills. A 70 ms tick takes the newest published frame, transforms it (Hann window,
    4096 points) and repaints what the picture changes: the rows the outline reaches, before or
    now. The ticks ride the frames of the editor's window (kestra::FrameTimer), so they add no
    wake-up of their own.

    On silence the display rests: once every level has decayed to the floor and the floor is
    drawn, a tick only looks whether a frame with signal came (a silent frame, whose every bin
    lies at the floor, is dropped without a transform) and does nothing else until one does;
    that tick shows it. While stopped the feed collects nothing and the display draws nothing.
    [message thread]
*/
class SpectroscopeComponent : public juce::Component
{
public:
    /** The feed must outlive the component. Built stopped, 700 x 200. */
    explicit SpectroscopeComponent (SpectroscopeFeed&);
    ~SpectroscopeComponent() override;

    /** Starts the ticks and the feed. */
    void start();
    /** Stops both. */
    void stop();
    bool isRunning() const noexcept { return ticks.isTimerRunning(); }

    /** Whether every level lies at the floor, drawn so, and no signal came since: a tick then
        does nothing but look for a frame with signal. */
    bool isResting() const noexcept { return resting; }

    void setColours (juce::Colour line, juce::Colour fill);

    /** One tick: takes a waiting frame with signal into the peak hold, lets the hold decay by
        decayPerTick and repaints the rows from the outline's highest point, then or now, to the
        bottom; nothing when it showed every level at the floor and still does. */
    void timerCallback();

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
    bool resting = false;
    kestra::FrameTimer ticks { *this, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE (SpectroscopeComponent)
};
