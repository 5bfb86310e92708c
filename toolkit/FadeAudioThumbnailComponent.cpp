/*
 * Draws an impulse response's waveform with fade-in and fade-out curves over it, inside a
 * horizontally scrolling viewport that the outer component zooms. The outer component forwards
 * sources and fade settings to the inner one. The inner one copies the samples into its own
 * buffer, feeds them to an AudioThumbnail and repaints asynchronously; it reads the fade settings
 * from atomics at paint time. A timer moves the playhead marker while followPreview reports a read
 * position inside the buffer. Zoom and scroll position are stored as fractions and turned into
 * pixels in resized().
 */
#include "toolkit/FadeAudioThumbnailComponent.h"

#include "engine/IrEnvelope.h"

#include <cmath>

namespace kestra
{
namespace
{
    /** The gains of a fade drawn over numPoints pixels, point by point: 0 at point 0, the
        envelope's gain k at point k, 1 at the end of the fade. */
    class DrawnFade
    {
    public:
        DrawnFade (float curve, float rangeDb, int numPoints) noexcept
            : gains (curve, rangeDb, numPoints), length (numPoints)
        {
        }

        double next() noexcept
        {
            // Point 0 is pinned to 0 without drawing a gain from the envelope, and every point
            // from length on gives 1.
            const auto k = point++;

            if (k == 0)
                return 0.0;

            return k >= length ? 1.0 : gains.next();
        }

    private:
        IrEnvelope::CurveGains gains;
        int length;
        int point = 0;
    };

    /** The path through (xOf (k), height x (1 - gain k)) for k = 0 .. numPoints, keeping only
        the points whose x lies within the visible range widened by one pixel. */
    template <typename XOf>
    juce::Path createFadePath (float curve, float rangeDb, int numPoints, float height, juce::Range<int> visible, XOf xOf)
    {
        juce::Path path;

        // A zero or negative point count gives an empty path.
        if (numPoints <= 0)
            return path;

        DrawnFade fade (curve, rangeDb, numPoints);
        // The one-pixel margin on each side keeps segments that cross into the clip area from just
        // outside it.
        const auto firstVisible = (float) visible.getStart() - 1.0f;
        const auto lastVisible = (float) visible.getEnd() + 1.0f;
        auto started = false;

        // numPoints + 1 points, the last at gain 1. Gains are drawn even for skipped points, so
        // fade.next() stays in step with k.
        for (int k = 0; k <= numPoints; ++k)
        {
            const auto gain = fade.next();
            const auto x = xOf (k);

            if (x < firstVisible || x > lastVisible)
                continue;

            // Gain 0 sits at the bottom (y = height) and gain 1 at the top.
            const juce::Point<float> point (x, height * (float) (1.0 - gain));

            if (started)
                path.lineTo (point);
            else
                path.startNewSubPath (point);

            // The first kept point starts the subpath, and every later one extends it.
            started = true;
        }

        return path;
    }
} // namespace

//==============================================================================
InternalFadeAudioThumbnailComponent::InternalFadeAudioThumbnailComponent (int resolution)
    : thumbnail (resolution, formatManager, cache)
{
}

InternalFadeAudioThumbnailComponent::~InternalFadeAudioThumbnailComponent()
{
    // A pending update is cancelled, so handleAsyncUpdate never runs on a destroyed component.
    cancelPendingUpdate();
}

void InternalFadeAudioThumbnailComponent::setSource (const juce::AudioBuffer<float>& source, bool notify,
                                                     double sampleRate, float gain)
{
    // Passing the component's own buffer skips the copy.
    if (&source != &buffer)
        buffer.makeCopyOf (source);

    // A gain of 0 clears the buffer, and a gain of 1 leaves it untouched.
    if (gain == 0.0f)
        buffer.clear();
    else if (gain != 1.0f)
        buffer.applyGain (gain);

    // With fewer than 2 samples or no channels, the thumbnail is only cleared and no update is
    // triggered, even when notify is set.
    if (buffer.getNumSamples() < 2 || buffer.getNumChannels() == 0)
    {
        thumbnail.clear();
        return;
    }

    // The thumbnail is reset to the buffer's shape and then gets the whole buffer as one block
    // from sample 0.
    thumbnail.reset (buffer.getNumChannels(), sampleRate, buffer.getNumSamples());
    thumbnail.addBlock (0, buffer, 0, buffer.getNumSamples());

    if (notify)
        triggerAsyncUpdate();
}

void InternalFadeAudioThumbnailComponent::paint (juce::Graphics& g)
{
    if (thumbnail.getTotalLength() > 0.0)
    {
        g.setColour (juce::Colour (waveformColour));
        // Inset by 1 px, the whole length, vertical zoom 1.
        thumbnail.drawChannels (g, getLocalBounds().reduced (1), 0.0, thumbnail.getTotalLength(), 1.0f);
    }

    if (! showFades)
        return;

    // Only the clipped horizontal range is turned into path points.
    const auto visible = g.getClipBounds().getHorizontalRange();
    const auto height = (float) getHeight();
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    g.setColour (fadeColour);
    g.strokePath (createFadeInPath (getWidth(), height, visible), stroke);
    g.strokePath (createFadeOutPath (getWidth(), height, visible), stroke);
}

void InternalFadeAudioThumbnailComponent::handleAsyncUpdate()
{
    repaint();
}

juce::Path InternalFadeAudioThumbnailComponent::createFadeInPath (int width, float height, juce::Range<int> visible) const
{
    const auto length = fadeInLength.load();

    // No fade-in is drawn for a length of 0 or less.
    if (length <= 0.0f)
        return {};

    // IrEnvelope::getFadeLength turns the fraction and the width into the number of points.
    const auto numPoints = IrEnvelope::getFadeLength ((double) length, width);
    return createFadePath (fadeInCurve.load(), curveRange.load(), numPoints, height, visible,
                           [] (int k) { return (float) k; });
}

juce::Path InternalFadeAudioThumbnailComponent::createFadeOutPath (int width, float height, juce::Range<int> visible) const
{
    const auto start = fadeOutStart.load();

    // A fade-out starting at or after the end draws nothing.
    if (start >= 1.0f)
        return {};

    const auto numPoints = IrEnvelope::getFadeLength ((double) (1.0f - start), width);
    // x = width - k puts point 0, at gain 0, on the right edge, so the curve rises leftwards.
    return createFadePath (fadeOutCurve.load(), curveRange.load(), numPoints, height, visible,
                           [width] (int k) { return (float) (width - k); });
}

//==============================================================================
FadeAudioThumbnailComponent::FadeAudioThumbnailComponent (int resolution)
    : viewport (std::make_unique<juce::Viewport> (juce::String())),
      thumbnailComponent (std::make_unique<InternalFadeAudioThumbnailComponent> (resolution))
{
    addAndMakeVisible (*viewport);
    // false: the viewport does not delete the inner component, which the unique_ptr owns.
    viewport->setViewedComponent (thumbnailComponent.get(), false);
    // Only the horizontal scroll bar is shown.
    viewport->setScrollBarsShown (false, true, false, false);
    viewport->setScrollBarThickness (8);
    viewport->getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffabb9c4).withAlpha (0.35f));

    playheadMarker.setFill (juce::Colours::white.withAlpha (0.65f));
    // Hidden until followPreview reports a position inside the buffer.
    addChildComponent (playheadMarker);
}

FadeAudioThumbnailComponent::~FadeAudioThumbnailComponent()
{
    stopTimer();
    // Detached, so the viewport holds no pointer to the inner component while the members are
    // destroyed.
    viewport->setViewedComponent (nullptr, false);
}

void FadeAudioThumbnailComponent::setSource (const juce::AudioBuffer<float>& source, bool notify, double newSampleRate,
                                             float gain)
{
    thumbnailComponent->setSource (source, notify, newSampleRate, gain);
    sampleRate = newSampleRate;
    // numSamples is what timerCallback uses to turn playPosition into x.
    numSamples = (double) source.getNumSamples();
}

void FadeAudioThumbnailComponent::setSource (std::shared_ptr<const juce::AudioBuffer<float>> snapshot, bool notify,
                                             double newSampleRate, float gain)
{
    if (snapshot == nullptr)
        setSilentSource();
    else
        setSource (*snapshot, notify, newSampleRate, gain);
}

void FadeAudioThumbnailComponent::setSilentSource()
{
    // 500 silent samples at 44.1 kHz give a flat line rather than an empty thumbnail.
    juce::AudioBuffer<float> silence (1, 500);
    silence.clear();
    setSource (silence, true, 44100.0, 1.0f);
}

void FadeAudioThumbnailComponent::setFades (float fadeInLength, float fadeInCurve, float fadeOutStart, float fadeOutCurve,
                                            float curveRange)
{
    auto& inner = *thumbnailComponent;
    inner.fadeInLength.store (fadeInLength);
    inner.fadeInCurve.store (fadeInCurve);
    inner.fadeOutStart.store (fadeOutStart);
    inner.fadeOutCurve.store (fadeOutCurve);
    inner.curveRange.store (curveRange);
    // The fade values are atomics read in paint, and the repaint makes the new values show.
    inner.repaint();
}

void FadeAudioThumbnailComponent::followPreview (double readPosition, bool reachedEnd)
{
    if (reachedEnd)
    {
        // At the end the playhead is reset, and nothing more happens.
        if (playPosition != -1.0)
            resetPlayhead();

        return;
    }

    // An unchanged position changes nothing.
    if (readPosition == playPosition)
        return;

    // A negative position resets the playhead.
    if (readPosition < 0.0)
    {
        resetPlayhead();
        return;
    }

    playPosition = readPosition;
    // Strictly between the first and last sample: with 1000 samples, positions 0 and 999 count as
    // outside.
    const auto inside = readPosition > 0.0 && readPosition < numSamples - 1.0;

    // The timer starts and stops only on a change of state, so repeated calls do not restart its
    // count.
    if (inside && ! isTimerRunning())
    {
        playheadMarker.setVisible (true);
        startTimer (playheadIntervalMs);
    }
    else if (! inside && isTimerRunning())
    {
        playheadMarker.setVisible (false);
        stopTimer();
    }
}

void FadeAudioThumbnailComponent::resetPlayhead()
{
    playPosition = 0.0;

    if (isTimerRunning())
    {
        playheadMarker.setVisible (false);
        stopTimer();
    }
}

void FadeAudioThumbnailComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without a modifier the wheel belongs to the viewport, which scrolls.
    if (! (e.mods.isCtrlDown() || e.mods.isAltDown()))
        return;

    // Zooms in log space: each unit of deltaY moves log10 of the zoom by 0.1, so zoom 1 with
    // deltaY 1 becomes about 1.26.
    auto z = std::pow (10.0f, 0.1f * wheel.deltaY + std::log10 (zoom.load()));

    // Below the minimum, the zoom is held at the minimum and the view returns to the start.
    if (z < minimumZoom)
    {
        zoom = minimumZoom;
        scrollPosition = 0.0f;
    }
    else
    {
        z = juce::jmin (z, maximumZoom);
        zoom = z;

        if (z == minimumZoom)
        {
            scrollPosition = 0.0f;
        }
        else
        {
            // The fraction of the IR under the mouse stays under the mouse.
            const auto mouseX = e.position.x;
            const auto innerWidth = (float) juce::jmax (1, thumbnailComponent->getWidth());
            const auto viewX = (float) viewport->getViewPositionX();
            // scrollPosition is the fraction of the inner width at the left edge. With an inner
            // width of 400, a view width of 200, viewX 100 and mouseX 50, the mouse's fraction is
            // 0.375; at z = 3 the inner width becomes 600, so scrollPosition = 0.375 - 50/600 ≈
            // 0.292, which gives viewX 175, and 175 + 50 = 225 = 0.375 × 600.
            scrollPosition = (viewX + mouseX) / innerWidth - mouseX / (z * (float) juce::jmax (1, viewport->getWidth()));
        }
    }

    // Applies the new zoom and scroll position to the bounds.
    resized();
}

void FadeAudioThumbnailComponent::resized()
{
    const auto bounds = getLocalBounds();
    // The inner width is the zoom times the outer width.
    thumbnailComponent->setBounds (bounds.withWidth (juce::jmax (0, juce::roundToInt (zoom.load() * (float) getWidth()))));
    viewport->setBounds (bounds);
    // The stored fraction becomes a pixel position at the new width.
    viewport->setViewPosition (juce::roundToInt (scrollPosition.load() * (float) thumbnailComponent->getWidth()), 0);
}

void FadeAudioThumbnailComponent::timerCallback()
{
    // At position 0 or less, the marker is not moved.
    if (playPosition <= 0.0)
        return;

    // The marker spans x to x + 1.5, so the offset of -0.75 centres it on the position; with no
    // samples it sits on 0.
    auto x = -0.75f;

    // The viewport shifts the inner component left as it scrolls, so adding its x converts to this
    // component's coordinates.
    if (numSamples > 0.0)
        x = (float) thumbnailComponent->getWidth() * (float) playPosition / (float) numSamples
            + (float) thumbnailComponent->getX() - 0.75f;

    // Three points: a 1.5 px top edge narrowing down to 2 px above the bottom.
    playheadMarker.setRectangle ({ { x, 1.0f }, { x + 1.5f, 1.0f }, { x, (float) getHeight() - 2.0f } });
}
} // namespace kestra
