/*
 * Tests the zoomable waveform thumbnail by driving it directly rather than through a window. A
 * fixture loads noise into an 800 by 120 view and sends it wheel events with chosen modifiers. The
 * drawn fade paths are compared point by point with the gains IrEnvelope gives a buffer of ones.
 * The playhead is stepped by calling followPreview and timerCallback by hand. setSource is checked
 * for scaling by gain, for sample rate and length, and for its behaviour with tiny and missing
 * sources. Fade paths are built through getInner with an explicit width, height and visible pixel
 * range, so they need no painting.
 */
#include "engine/IrEnvelope.h"
#include "toolkit/FadeAudioThumbnailComponent.h"

#include "support/TestHelpers.h"
#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// The fading waveform thumbnail: the wheel zoom around the mouse, the fade lines against the
// engine's own envelope, the playhead during a preview, and what a source does to the view.

using kestra::FadeAudioThumbnailComponent;

namespace
{
// The view's size at zoom 1; the tests expect the inner content to be zoom × viewWidth wide.
constexpr int viewWidth = 800, viewHeight = 120;

struct Thumbnail
{
    // Each fixture owns its view, so every test starts at zoom 1 with the view at position 0.
    FadeAudioThumbnailComponent view { 10 };

    // By default the source is two channels of 48000 samples at 48000 Hz, one second of audio.
    explicit Thumbnail (int numSamples = 48000)
    {
        view.setSource (vesk::test::makeNoise (2, numSamples, 99), true, 48000.0, 1.0f);
        view.setBounds (0, 0, viewWidth, viewHeight);
    }

    // Builds a mouse event at (mouseX, 50) with the given modifiers, ctrl by default. It hands
    // only a vertical wheel delta straight to mouseWheelMove.
    void wheel (float mouseX, float deltaY, juce::ModifierKeys mods = juce::ModifierKeys::ctrlModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> position (mouseX, 50.0f);
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, &view, &view, now, position, now, 0, false);
        // Value-initialised, so deltaX and the other fields are zero and only deltaY acts.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        view.mouseWheelMove (event, details);
    }

    // The inner content's width in pixels.
    int innerWidth() { return view.getInner().getWidth(); }
    int viewX() { return view.getViewport().getViewPositionX(); }
};

/** The drawn points of a path, in order. */
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator i (path); i.next();)
        if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (i.x1, i.y1);

    return points;
}

/** The gains the engine gives a buffer of ones of that length. */
std::vector<float> engineGains (int numSamples, float fadeIn, float fadeInCurve, float fadeOut, float fadeOutCurve, float range)
{
    juce::AudioBuffer<float> ones (1, numSamples);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, numSamples);

    IrEnvelope envelope;
    envelope.set (fadeIn, fadeInCurve, fadeOut, fadeOutCurve, range);
    envelope.applyToBuffer (ones, numSamples);

    return { ones.getReadPointer (0), ones.getReadPointer (0) + numSamples };
}
} // namespace

//==============================================================================
TEST (FadeAudioThumbnail, wheelZoomNeedsCtrlOrAltAndStaysWithinItsLimits)
{
    Thumbnail t;

    // Without ctrl or alt the wheel leaves the zoom at 1.
    t.wheel (400.0f, 3.0f, juce::ModifierKeys());
    EXPECT_EQ (t.view.getZoom(), 1.0f);

    // A wheel delta of 10 zooms ten times.
    t.wheel (400.0f, 10.0f, juce::ModifierKeys::altModifier);
    EXPECT_NEAR (t.view.getZoom(), 10.0f, 1e-3f);
    // Zoom 10 makes the content 8000 pixels wide.
    EXPECT_EQ (t.innerWidth(), 10 * viewWidth);

    // Thirty steps of 2 would go past the limit, so the zoom stops at maximumZoom. The width check
    // shows that limit is 2000, giving 1,600,000 pixels.
    for (int i = 0; i < 30; ++i)
        t.wheel (400.0f, 2.0f);

    EXPECT_EQ (t.view.getZoom(), FadeAudioThumbnailComponent::maximumZoom);
    EXPECT_EQ (t.innerWidth(), 2000 * viewWidth);

    // Zooming back out stops at minimumZoom, which gives an 800-pixel content, with scroll and
    // view position back at 0.
    for (int i = 0; i < 30; ++i)
        t.wheel (400.0f, -2.0f);

    EXPECT_EQ (t.view.getZoom(), FadeAudioThumbnailComponent::minimumZoom);
    EXPECT_EQ (t.view.getScrollPosition(), 0.0f);
    EXPECT_EQ (t.viewX(), 0);
    EXPECT_EQ (t.innerWidth(), viewWidth);
}

// Before each wheel step, the content fraction under the mouse is taken as (viewX + mouseX) /
// innerWidth. After the step, that fraction of the new width must lie within 2 pixels of viewX +
// mouseX. For example, at mouse 400 the fraction is (0 + 400) / 800 = 0.5.
TEST (FadeAudioThumbnail, thePointUnderTheMouseStaysUnderIt)
{
    struct Step { float mouseX, deltaY; };
    const Step steps[] { { 400.0f, 10.0f }, { 100.0f, 7.0f }, { 650.0f, 13.0f }, { 20.0f, 0.2f }, { 780.0f, -4.0f },
                         { 333.0f, 9.0f }, { 500.0f, 0.2f }, { 250.0f, -6.0f }, { 610.0f, 8.0f }, { 90.0f, -25.0f } };

    Thumbnail t;
    auto stepsChecked = 0;

    for (const auto& s : steps)
    {
        SCOPED_TRACE ("mouse " + juce::String (s.mouseX) + ", delta " + juce::String (s.deltaY));
        const auto fractionBefore = ((double) t.viewX() + s.mouseX) / t.innerWidth();
        t.wheel (s.mouseX, s.deltaY);

        // The view position that keeps the point: at zoom 10 the earlier example gives 0.5 × 8000
        // − 400 = 3600.
        const auto wantedViewX = fractionBefore * t.innerWidth() - s.mouseX;
        const auto limit = (double) (t.innerWidth() - viewWidth);

        // The viewport keeps its view inside the content, and zoom 1 shows the start: only
        // otherwise can the point stay.
        if (wantedViewX < 0.0 || wantedViewX > limit || t.view.getZoom() == FadeAudioThumbnailComponent::minimumZoom)
            continue;

        const auto fractionAfter = ((double) t.viewX() + s.mouseX) / t.innerWidth();
        EXPECT_NEAR (fractionAfter * t.innerWidth(), fractionBefore * t.innerWidth(), 2.0);
        ++stepsChecked;
    }

    // At least six of the ten steps must be checkable, so the skipped cases cannot hide a broken
    // zoom.
    EXPECT_GE (stepsChecked, 6);
}

//==============================================================================
// The drawn fade must be the one heard: at several settings every drawn point lies on the
// engine's envelope (drawn over 800 pixels, applied over 6400 samples).
TEST (FadeAudioThumbnail, fadeLinesFollowTheEnginesEnvelope)
{
    struct Case { float fadeIn, fadeInCurve, fadeOut, fadeOutCurve, range; };
    const Case cases[] {
        { 0.25f, 0.5f, 1.0f, 0.5f, 80.0f },  { 0.25f, 0.0f, 1.0f, 0.5f, 80.0f },  { 0.5f, 1.0f, 1.0f, 0.5f, 80.0f },
        { 0.125f, 0.25f, 1.0f, 0.5f, 40.0f }, { 1.0f, 0.75f, 1.0f, 0.5f, 80.0f },  { 0.25f, 1.0f, 1.0f, 0.5f, 200.0f },
        { 0.25f, 0.0f, 1.0f, 0.5f, 1000.0f }, { 0.0f, 0.5f, 0.8f, 0.9f, 80.0f },   { 0.0f, 0.5f, 0.5f, 0.5f, 80.0f },
        { 0.0f, 0.5f, 0.0f, 0.1f, 80.0f },    { 0.0f, 0.5f, 0.75f, 0.0f, 60.0f },
    };

    // Eight samples per pixel: fade-in pixel p is compared with sample 8p.
    constexpr int width = 800, samplesPerPixel = 8, numSamples = width * samplesPerPixel;
    constexpr float height = 100.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("in " + juce::String (c.fadeIn) + "/" + juce::String (c.fadeInCurve) + ", out " + juce::String (c.fadeOut)
                      + "/" + juce::String (c.fadeOutCurve) + ", range " + juce::String (c.range));

        FadeAudioThumbnailComponent view (10);
        view.setFades (c.fadeIn, c.fadeInCurve, c.fadeOut, c.fadeOutCurve, c.range);
        const auto heard = engineGains (numSamples, c.fadeIn, c.fadeInCurve, c.fadeOut, c.fadeOutCurve, c.range);
        const juce::Range<int> everything (0, width);

        const auto fadeIn = pointsOf (view.getInner().createFadeInPath (width, height, everything));
        const auto fadeOut = pointsOf (view.getInner().createFadeOutPath (width, height, everything));
        // A fade-in over fraction f draws one point per pixel across f × 800 plus one more: 0.25
        // gives 201 points, and 0 gives none. A fade-out at 0.8 gives 161 points, and 1.0 gives
        // none.
        ASSERT_EQ (fadeIn.size(), c.fadeIn > 0.0f ? (size_t) std::lround (c.fadeIn * width) + 1 : 0u);
        ASSERT_EQ (fadeOut.size(), c.fadeOut < 1.0f ? (size_t) std::lround ((1.0f - c.fadeOut) * width) + 1 : 0u);

        // Past the IR's last sample the fade has ended: the gain there is 1.
        const auto heardAt = [&heard] (int sample) { return juce::isPositiveAndBelow (sample, numSamples) ? heard[(size_t) sample] : 1.0f; };

        // The path's y grows downward from full gain at 0, so 1 − y / height is the drawn gain.
        // With fade-in 1.0 the last point, pixel 800, maps to sample 6400, one past the buffer.
        for (const auto& point : fadeIn)
        {
            const auto pixel = juce::roundToInt (point.x);
            EXPECT_NEAR (1.0f - point.y / height, heardAt (pixel * samplesPerPixel), 2e-4f) << "fade-in pixel " << pixel;
        }

        for (const auto& point : fadeOut)
        {
            // Fade-out points are counted from the right edge: x = 800 is the last sample, 6399,
            // and each pixel further left is 8 samples earlier.
            const auto fromEnd = width - juce::roundToInt (point.x);
            EXPECT_NEAR (1.0f - point.y / height, heardAt (numSamples - 1 - fromEnd * samplesPerPixel), 2e-4f)
                << "fade-out pixel " << fromEnd << " from the end";
        }
    }
}

// Sweeps the curve from 0 to 1 in steps of 0.025 at an uneven size, 411 by 185. Every point of
// both fades must stay within 0..width and 0..height.
TEST (FadeAudioThumbnail, fadeLinesStayOnTheComponentAtEveryCurve)
{
    constexpr int width = 411;
    constexpr float height = 185.0f;

    for (int step = 0; step <= 40; ++step)
    {
        const auto curve = (float) step / 40.0f;
        FadeAudioThumbnailComponent view (10);
        view.setFades (0.4f, curve, 0.6f, curve, 80.0f);

        for (const auto& path : { view.getInner().createFadeInPath (width, height, { 0, width }),
                                  view.getInner().createFadeOutPath (width, height, { 0, width }) })
        {
            ASSERT_FALSE (path.isEmpty()) << curve;
            for (const auto& point : pointsOf (path))
            {
                EXPECT_TRUE (point.y >= 0.0f && point.y <= height && point.x >= 0.0f && point.x <= (float) width)
                    << "curve " << curve << " at " << point.x << ", " << point.y;
            }
        }
    }
}

// The path spans 1,600,000 pixels, the width at maximum zoom, with 400000 to 400800 visible. It
// covers only those pixels plus one on each side, 399999 to 400801, which makes 803 points.
TEST (FadeAudioThumbnail, aZoomedViewStrokesOnlyWhatItShows)
{
    FadeAudioThumbnailComponent view (10);
    view.setFades (1.0f, 0.3f, 1.0f, 0.5f, 80.0f);

    const auto points = pointsOf (view.getInner().createFadeInPath (1600000, 100.0f, { 400000, 400800 }));
    ASSERT_EQ (points.size(), 803u);
    EXPECT_EQ (points.front().x, 399999.0f);
    EXPECT_EQ (points.back().x, 400801.0f);
}

// Fade-in 0 with fade-out 1 gives two empty paths. With no audio loaded (total length 0), a
// fade-in of 0.5 must still be drawn: more than 150 strong pixels near the fade colour.
TEST (FadeAudioThumbnail, noFadeDrawsNoLineAndAnEmptyViewStillDrawsTheFades)
{
    FadeAudioThumbnailComponent view (10);
    EXPECT_TRUE (view.getInner().createFadeInPath (400, 100.0f, { 0, 400 }).isEmpty());
    EXPECT_TRUE (view.getInner().createFadeOutPath (400, 100.0f, { 0, 400 }).isEmpty());

    view.setBounds (0, 0, 400, 100);
    view.setFades (0.5f, 0.5f, 1.0f, 0.5f, 80.0f);
    EXPECT_EQ (view.getInner().getThumbnail().getTotalLength(), 0.0);

    const auto image = vesk::test::snapshot (view);
    const auto fade = view.getInner().fadeColour;
    // Matches within 8 in red and green, ignores blue, and needs alpha above 200, so faint
    // antialiased edges are left out.
    auto fadePixels = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 200 && std::abs (pixel.getRed() - fade.getRed()) < 8
                                                              && std::abs (pixel.getGreen() - fade.getGreen()) < 8)
                ++fadePixels;

    EXPECT_GT (fadePixels, 150);
    // The fade colour is fixed, so the count above tests a known colour.
    EXPECT_EQ (fade, juce::Colour (0xff9e4b1c));
}

//==============================================================================
TEST (FadeAudioThumbnail, playheadFollowsThePreview)
{
    // With 10000 samples, preview positions map to simple fractions: 2500 is a quarter of the
    // view.
    constexpr int numSamples = 10000;
    Thumbnail t (numSamples);
    auto& marker = t.view.playheadMarker;
    const auto markerX = [&marker] { return marker.getRectangle().topLeft.x; };

    EXPECT_FALSE (marker.isVisible());

    // A position inside the source shows the marker and starts the timer. The marker moves only
    // when timerCallback runs, which is called by hand here.
    t.view.followPreview (2500.0, false);
    EXPECT_TRUE (marker.isVisible());
    EXPECT_TRUE (t.view.isTimerRunning());
    t.view.timerCallback();
    // A quarter of 800 is 200, and the marker's left edge sits 0.75 to its left, at 199.25. Its
    // bottom is 2 pixels above the view's bottom, at 118.
    EXPECT_NEAR (markerX(), viewWidth * 0.25f - 0.75f, 1e-3f);
    EXPECT_EQ (marker.getRectangle().bottomLeft.y, (float) viewHeight - 2.0f);

    // Zoomed ten times around the middle, the line stays on the sample it shows.
    t.wheel (400.0f, 10.0f);
    t.view.followPreview (5100.0, false);
    t.view.timerCallback();
    // At zoom 10 the content is 8000 wide, so sample 5100 sits at 4080. The marker sits there,
    // less the view position and 0.75, and must land inside the visible 800 pixels.
    const auto contentX = t.innerWidth() * 5100.0f / numSamples;
    EXPECT_NEAR (markerX(), contentX - (float) t.viewX() - 0.75f, 1e-2f);
    EXPECT_GT (markerX(), 0.0f);
    EXPECT_LT (markerX(), (float) viewWidth);

    // The last sample and the end of the preview take the line away.
    t.view.followPreview (numSamples - 1.0, false);
    // Position 9999, the last sample, hides the marker and stops the timer.
    EXPECT_FALSE (marker.isVisible());
    EXPECT_FALSE (t.view.isTimerRunning());

    t.view.followPreview (300.0, false);
    EXPECT_TRUE (marker.isVisible());
    // A true second argument hides the marker and resets playPosition to 0, as a negative position
    // also does.
    t.view.followPreview (300.0, true);
    EXPECT_FALSE (marker.isVisible());
    EXPECT_EQ (t.view.playPosition, 0.0);

    t.view.followPreview (300.0, false);
    t.view.followPreview (-5.0, false);
    EXPECT_FALSE (marker.isVisible());
    EXPECT_EQ (t.view.playPosition, 0.0);
}

TEST (FadeAudioThumbnail, sourcesAreCopiedWithTheirDisplayGain)
{
    // Two channels of 1000 noise samples, used for every case below.
    const auto ir = vesk::test::makeNoise (2, 1000, 5);

    struct Case { float gain; float expectedFactor; };
    // The shown buffer must equal the source times the gain exactly. A gain of 0 gives silence,
    // and 4 must give four times the samples.
    for (const auto& c : { Case { 1.0f, 1.0f }, Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f }, Case { 4.0f, 4.0f } })
    {
        FadeAudioThumbnailComponent view (10);
        view.setSource (ir, false, 96000.0, c.gain);
        const auto& shown = view.getInner().getBuffer();
        ASSERT_EQ (shown.getNumSamples(), 1000);
        EXPECT_EQ (shown.getSample (1, 123), ir.getSample (1, 123) * c.expectedFactor) << c.gain;
        EXPECT_EQ (view.numSamples, 1000.0);
        EXPECT_EQ (view.sampleRate, 96000.0);
        // The thumbnail's length is in seconds: 1000 samples at 96000 Hz.
        EXPECT_NEAR (view.getInner().getThumbnail().getTotalLength(), 1000.0 / 96000.0, 1e-9);
    }

    FadeAudioThumbnailComponent view (10);
    view.setSource (ir, true, 48000.0, 1.0f);
    // After a one-sample source, the thumbnail reports a total length of 0.
    view.setSource (juce::AudioBuffer<float> (1, 1), true, 48000.0, 1.0f);
    EXPECT_EQ (view.getInner().getThumbnail().getTotalLength(), 0.0);

    // A null shared source falls back to 500 silent samples at 44100 Hz.
    view.setSource (std::shared_ptr<const juce::AudioBuffer<float>>(), true, 48000.0, 1.0f);
    EXPECT_EQ (view.numSamples, 500.0);
    EXPECT_EQ (view.sampleRate, 44100.0);
    EXPECT_EQ (view.getInner().getBuffer().getMagnitude (0, 500), 0.0f);

    const auto snapshot = std::make_shared<const juce::AudioBuffer<float>> (ir);
    // The shared snapshot is scaled by 2 into the view's own buffer, while the snapshot keeps its
    // original samples.
    view.setSource (snapshot, true, 48000.0, 2.0f);
    EXPECT_EQ (view.getInner().getBuffer().getSample (0, 7), 2.0f * ir.getSample (0, 7));
    EXPECT_EQ (snapshot->getSample (0, 7), ir.getSample (0, 7));
}
