#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace kestra
{
/** The drawn waveform of an impulse response held in memory, with the fade-in and fade-out of
    the IR envelope over it. The waveform comes from an audio thumbnail fed from the component's
    own copy of the samples, never from a file; the fades are drawn with the envelope's own gain
    rule (IrEnvelope::CurveGains), so the lines show what is heard. [message thread; the fade
    values are atomics] */
class InternalFadeAudioThumbnailComponent : public juce::Component,
                                            public juce::AsyncUpdater
{
public:
    /** resolution: source samples per thumbnail sample. */
    explicit InternalFadeAudioThumbnailComponent (int resolution);
    ~InternalFadeAudioThumbnailComponent() override;

    /** Copies the samples (unless source is this component's own buffer) and applies the gain:
        1 leaves them, 0 silences them, anything else multiplies. Fewer than 2 samples, or no
        channel, clear the waveform without a repaint; otherwise the thumbnail takes the whole
        copy at the rate, and notify repaints asynchronously. */
    void setSource (const juce::AudioBuffer<float>& source, bool notify, double sampleRate, float gain);

    void paint (juce::Graphics&) override;
    void handleAsyncUpdate() override;

    /** The fade lines for a drawing width x height pixels: the gain at x, 0..1, is drawn at
        y = height x (1 - gain). Only the points within the visible x range (and one beyond each
        end) are added, so a view zoomed two thousand times strokes no more than it shows. An
        empty path when there is no fade. */
    juce::Path createFadeInPath (int width, float height, juce::Range<int> visible) const;
    juce::Path createFadeOutPath (int width, float height, juce::Range<int> visible) const;

    const juce::AudioThumbnail& getThumbnail() const noexcept { return thumbnail; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

    // The IR envelope's five values (fractions of the IR's length, curves 0..1, range in dB).
    std::atomic<float> fadeInLength { 0.0f };
    std::atomic<float> fadeOutStart { 1.0f };
    std::atomic<float> fadeInCurve { 0.5f };
    std::atomic<float> fadeOutCurve { 0.5f };
    std::atomic<float> curveRange { 80.0f };

    /** Whether the fade lines are drawn; the owner switches it and repaints. */
    bool showFades = true;
    /** The colour of the fade lines; the owner may replace it and repaint. */
    juce::Colour fadeColour { juce::Colour (0xffbe5a22).darker (0.2f) };

    static constexpr juce::uint32 waveformColour = 0xff828486;

private:
    juce::AudioFormatManager formatManager; // stays empty: the samples come from memory
    juce::AudioThumbnailCache cache { 5 };
    juce::AudioThumbnail thumbnail;
    juce::AudioBuffer<float> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalFadeAudioThumbnailComponent)
};

/** The waveform view of one IR slot: the drawn waveform inside a horizontal viewport, zoomed by
    the mouse wheel with Ctrl or Alt held (1 to 2000 times, around the point under the mouse),
    and a playhead line that follows the slot's preview.

    The owner feeds it the engine's processed-IR snapshot (setSource), the slot's fade values
    (setFades) and the preview's position (followPreview). [message thread] */
class FadeAudioThumbnailComponent : public juce::Component,
                                    public juce::Timer
{
public:
    /** resolution: source samples per thumbnail sample (the waveform window passes 10). */
    explicit FadeAudioThumbnailComponent (int resolution);
    ~FadeAudioThumbnailComponent() override;

    /** Shows the samples at the rate with the display gain; stores the rate and the length. */
    void setSource (const juce::AudioBuffer<float>& source, bool notify, double newSampleRate, float gain);

    /** The same for an engine's processed-IR snapshot, which is held while it is copied; a null
        snapshot shows silence. */
    void setSource (std::shared_ptr<const juce::AudioBuffer<float>> snapshot, bool notify, double newSampleRate, float gain);

    /** A silent mono IR of 500 samples at 44100 Hz. */
    void setSilentSource();

    /** The envelope's values in its own order; repaints the waveform. */
    void setFades (float fadeInLength, float fadeInCurve, float fadeOutStart, float fadeOutCurve, float curveRange);

    /** One refresh of the playhead from the preview player: its read position in samples and
        whether it reached its end. The line shows and its 20 ms timer runs while the position
        lies strictly inside the IR; the end, or a negative position, takes it away. */
    void followPreview (double readPosition, bool reachedEnd);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;

    /** Places the playhead line at playPosition. */
    void timerCallback() override;

    float getZoom() const noexcept { return zoom.load(); }
    float getScrollPosition() const noexcept { return scrollPosition.load(); }
    InternalFadeAudioThumbnailComponent& getInner() noexcept { return *thumbnailComponent; }
    juce::Viewport& getViewport() noexcept { return *viewport; }

    static constexpr float minimumZoom = 1.0f, maximumZoom = 2000.0f;
    static constexpr int playheadIntervalMs = 20;

    /** The playhead line; a hidden child until a preview plays. */
    juce::DrawableRectangle playheadMarker;
    /** The preview's position in samples, as last followed. */
    double playPosition = 1e-10;
    /** Rate and length in samples of the shown IR. */
    double sampleRate = 44100.0;
    double numSamples = 1.0;

private:
    void resetPlayhead();

    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<InternalFadeAudioThumbnailComponent> thumbnailComponent; // shown by the viewport, owned here
    std::atomic<float> zoom { 1.0f };
    std::atomic<float> scrollPosition { 0.0f }; // left edge of the view, as a fraction of the inner width

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeAudioThumbnailComponent)
};
} // namespace kestra
