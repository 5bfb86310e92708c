#include "editor/SpectroscopeComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    for (auto& level : spectrum)
        level *= decayPerTick;

    repaint();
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

        const auto m = spectrum[(size_t) i] / (float) fftSize;
        const auto db = m > 0.0f ? 20.0f * std::log10 (m) : -1000.0f;
        const auto level = db > -100.0f ? db + 90.0f : -10.0f;
        outline.lineTo (x, h - h * level / 78.0f);
    }

    outline.lineTo (w, h);
    const auto rounded = outline.createPathWithRoundedCorners (std::numeric_limits<float>::max());

    g.setColour (fillColour);
    g.fillPath (rounded);
    g.setColour (fillColour.brighter (0.1f));
    g.strokePath (rounded, juce::PathStrokeType (1.0f));
}
