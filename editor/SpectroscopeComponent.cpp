#include "editor/SpectroscopeComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** The held magnitude of a bin at the floor: anything at or below it is drawn as the floor. */
const float floorMagnitude = (float) SpectroscopeComponent::fftSize * std::pow (10.0f, SpectroscopeComponent::floorDb / 20.0f);
} // namespace

SpectroscopeComponent::SpectroscopeComponent (SpectroscopeFeed& source) : feed (source)
{
    setSize (700, 200);
}

SpectroscopeComponent::~SpectroscopeComponent()
{
    stop();
}

void SpectroscopeComponent::start()
{
    // The first tick draws the display, whatever it holds.
    showsLevels = true;
    startTimer (tickMs);
    feed.setDisplayRunning (true);
}

void SpectroscopeComponent::stop()
{
    stopTimer();
    feed.setDisplayRunning (false);
}

void SpectroscopeComponent::setColours (juce::Colour line, juce::Colour fill)
{
    lineColour = line;
    fillColour = fill;
}

void SpectroscopeComponent::timerCallback()
{
    if (feed.takeFrame (fftData.data()))
    {
        std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
        window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
        forwardFFT.performFrequencyOnlyForwardTransform (fftData.data());

        for (int i = 0; i < numBins; ++i)
            spectrum[(size_t) i] = std::max (spectrum[(size_t) i], fftData[(size_t) i]);
    }

    auto aboveFloor = false;

    // A level that reaches the floor stays there as 0, which draws the same and decays for free.
    for (auto& level : spectrum)
    {
        level *= decayPerTick;

        if (level > floorMagnitude)
            aboveFloor = true;
        else
            level = 0.0f;
    }

    // Silence looks the same tick after tick: only the tick that reaches it repaints.
    if (aboveFloor || showsLevels)
        repaint();

    showsLevels = aboveFloor;
}

void SpectroscopeComponent::paint (juce::Graphics& g)
{
    if (! isTimerRunning())
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto rate = getSampleRate();

    juce::Path clip;
    clip.addRoundedRectangle (getLocalBounds().toFloat(), 7.0f);
    g.reduceClipRegion (clip);

    juce::Path outline;
    outline.startNewSubPath (0.0f, h);
    auto previousColumn = std::numeric_limits<int>::min();

    for (int i = 0; i < numBins; ++i)
    {
        const auto f = i * rate / fftSize;
        const auto position = f > 0.01 ? std::log (f / 20.0) / std::log (1000.0) : 0.0;
        const auto x = (float) position * w;

        // The first bin of each pixel column stands for the column.
        if ((int) x == previousColumn)
            continue;

        previousColumn = (int) x;

        const auto held = spectrum[(size_t) i];
        const auto level = held > floorMagnitude ? 20.0f * std::log10 (held / (float) fftSize) + 90.0f : -10.0f;
        outline.lineTo (x, h - h * level / 78.0f);
    }

    outline.lineTo (w, h);
    const auto rounded = outline.createPathWithRoundedCorners (std::numeric_limits<float>::max());

    g.setColour (fillColour);
    g.fillPath (rounded);
    g.setColour (fillColour.brighter (0.1f));
    g.strokePath (rounded, juce::PathStrokeType (1.0f));
}
