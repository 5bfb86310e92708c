#include "editor/SpectroscopeComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** The held magnitude of a bin at the floor: anything at or below it is drawn as the floor. */
const float floorMagnitude = (float) SpectroscopeComponent::fftSize * std::pow (10.0f, SpectroscopeComponent::floorDb / 20.0f);

/** No bin of a frame whose samples all stay within this reaches the floor: with the window's
    weights adding up to the frame's length, a bin's magnitude is at most the peak times that
    length (half of it here, a margin for the transform's rounding). */
const float silentPeak = 0.5f * floorMagnitude / (float) SpectroscopeComponent::fftSize;

bool holdsSignal (const float* frame)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (frame, SpectroscopeComponent::fftSize);
    return juce::jmax (-range.getStart(), range.getEnd()) > silentPeak;
}

/** The drawn level of a held magnitude: 0 on the bottom edge, 78 on the top edge. */
float levelOf (float held)
{
    return held > floorMagnitude ? 20.0f * std::log10 (held / (float) SpectroscopeComponent::fftSize) + 90.0f : -10.0f;
}

float yForLevel (float level, float height)
{
    return height - height * level / 78.0f;
}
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
    // The first tick draws the whole display, whatever it holds.
    shownTop = 0.0f;
    resting = false;
    ticks.startTimer (tickMs);
    feed.setDisplayRunning (true);
}

void SpectroscopeComponent::stop()
{
    ticks.stopTimer();
    feed.setDisplayRunning (false);
}

void SpectroscopeComponent::setColours (juce::Colour line, juce::Colour fill)
{
    lineColour = line;
    fillColour = fill;
}

void SpectroscopeComponent::timerCallback()
{
    // A frame is taken even while resting, so that the audio side publishes the next one.
    const auto signal = feed.takeFrame (fftData.data()) && holdsSignal (fftData.data());

    if (resting && ! signal)
        return;

    if (signal)
    {
        std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
        window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
        forwardFFT.performFrequencyOnlyForwardTransform (fftData.data());

        for (int i = 0; i < numBins; ++i)
            spectrum[(size_t) i] = std::max (spectrum[(size_t) i], fftData[(size_t) i]);
    }

    auto highest = 0.0f;

    // A level that reaches the floor stays there as 0, which draws the same and decays for free.
    for (auto& level : spectrum)
    {
        level *= decayPerTick;

        if (level > floorMagnitude)
            highest = std::max (highest, level);
        else
            level = 0.0f;
    }

    // The outline runs along the bottom and reaches no higher than its highest level, so only
    // the rows from the highest point shown before or now down to the bottom change. Levels
    // drawn below the bottom edge, the floor among them, change nothing that shows.
    const auto top = yForLevel (levelOf (highest), (float) getHeight());
    const auto changedTop = std::min (top, shownTop) - (float) outlineMargin;

    if (changedTop < (float) getHeight())
        repaint (getLocalBounds().withTop ((int) std::floor (juce::jmax (0.0f, changedTop))));

    shownTop = top;
    resting = highest <= 0.0f && changedTop >= (float) getHeight();
}

void SpectroscopeComponent::paint (juce::Graphics& g)
{
    if (! isRunning())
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

        outline.lineTo (x, yForLevel (levelOf (spectrum[(size_t) i]), h));
    }

    outline.lineTo (w, h);
    const auto rounded = outline.createPathWithRoundedCorners (std::numeric_limits<float>::max());

    g.setColour (fillColour);
    g.fillPath (rounded);
    g.setColour (fillColour.brighter (0.1f));
    g.strokePath (rounded, juce::PathStrokeType (1.0f));
}
