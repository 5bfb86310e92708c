#include "editor/SpectroscopeComponent.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include "support/RepaintCounter.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

// The spectroscope and its feed: what a frame shows, how the hold decays, how frames are
// dropped, and the processor's audio thread feeding it while the display runs.

namespace
{
using Spectrum = std::array<float, SpectroscopeComponent::numBins>;

/** Blocks of a sine on both channels (or one), continuing its phase from block to block. */
struct SineSource
{
    double frequencyHz, sampleRate;
    float amplitude = 0.5f;
    int position = 0;

    juce::AudioBuffer<float> next (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const auto s = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * position / sampleRate);

            for (int c = 0; c < numChannels; ++c)
                block.setSample (c, i, s);
        }

        return block;
    }
};

int peakBin (const Spectrum& spectrum)
{
    return (int) std::distance (spectrum.begin(), std::max_element (spectrum.begin(), spectrum.end()));
}

int expectedBin (double frequencyHz, double sampleRate)
{
    return juce::roundToInt (frequencyHz * SpectroscopeComponent::fftSize / sampleRate);
}

void pushFrames (SpectroscopeFeed& feed, SineSource& sine, int frames, int numChannels = 2)
{
    for (int i = 0; i < frames * SpectroscopeFeed::frameSize / 512; ++i)
        feed.pushSamples (sine.next (numChannels, 512), 512);
}
} // namespace

TEST (Spectroscope, aSineShowsItsPeakInItsBin)
{
    struct Case { double rate, frequency; };

    for (const auto c : { Case { 44100.0, 1000.0 }, Case { 48000.0, 440.0 }, Case { 96000.0, 5000.0 }, Case { 44100.0, 15000.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz at " << c.rate);
        SpectroscopeFeed feed;
        feed.setSampleRate (c.rate);
        SpectroscopeComponent display (feed);
        display.start();

        SineSource sine { c.frequency, c.rate };
        pushFrames (feed, sine, 1);
        display.timerCallback();

        EXPECT_EQ (peakBin (display.getSpectrum()), expectedBin (c.frequency, c.rate));
        EXPECT_EQ (display.getSampleRate(), c.rate);
    }
}

TEST (Spectroscope, thePeakHoldDecaysByAFactorOf0707PerTick)
{
    SpectroscopeFeed feed;
    SpectroscopeComponent display (feed);
    display.start();

    SineSource loud { 1000.0, 44100.0, 0.5f };
    pushFrames (feed, loud, 1);
    display.timerCallback();

    const auto bin = expectedBin (1000.0, 44100.0);
    auto held = display.getSpectrum()[(size_t) bin];
    ASSERT_GT (held, 0.0f);

    for (int tick = 0; tick < 5; ++tick)
    {
        display.timerCallback();
        EXPECT_NEAR (display.getSpectrum()[(size_t) bin] / held, 0.707f, 1.0e-6f);
        held = display.getSpectrum()[(size_t) bin];
    }

    // A quieter frame does not pull the hold down faster than the decay.
    SineSource quiet { 1000.0, 44100.0, 0.001f };
    pushFrames (feed, quiet, 1);
    display.timerCallback();
    EXPECT_NEAR (display.getSpectrum()[(size_t) bin] / held, 0.707f, 1.0e-6f);

    // Silence: every level reaches the floor (-100 dB of the full-scale frame).
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();

    for (int tick = 0; tick < 60; ++tick)
    {
        for (int i = 0; i < 8; ++i)
            feed.pushSamples (silence, 512);

        display.timerCallback();
    }

    for (const auto level : display.getSpectrum())
        ASSERT_LE (20.0f * std::log10 (std::max (level, 1.0e-30f) / 4096.0f), -100.0f);
}

TEST (Spectroscope, aBehindDisplayDropsWholeFramesInsteadOfQueueingThem)
{
    SpectroscopeFeed feed;
    SpectroscopeComponent display (feed);
    display.start();

    // Three frames while the display takes none: the first stays published, the others drop.
    SineSource first { 1000.0, 44100.0 }, second { 3000.0, 44100.0 }, third { 5000.0, 44100.0 };
    pushFrames (feed, first, 1);
    pushFrames (feed, second, 1);
    pushFrames (feed, third, 1);
    display.timerCallback();
    EXPECT_EQ (peakBin (display.getSpectrum()), expectedBin (1000.0, 44100.0));
    EXPECT_LT (display.getSpectrum()[(size_t) expectedBin (3000.0, 44100.0)], 1.0f);

    // Taken: the next whole frame is published.
    for (int tick = 0; tick < 40; ++tick)
        display.timerCallback();

    pushFrames (feed, third, 1);
    display.timerCallback();
    EXPECT_EQ (peakBin (display.getSpectrum()), expectedBin (5000.0, 44100.0));
}

TEST (Spectroscope, monoBuffersAndAStoppedDisplayCollectNothing)
{
    SpectroscopeFeed feed;
    SpectroscopeComponent display (feed);
    display.setSize (700, 200);
    display.setColours (juce::Colours::white, juce::Colours::white);

    SineSource sine { 1000.0, 44100.0 };
    pushFrames (feed, sine, 2);   // stopped
    display.start();
    pushFrames (feed, sine, 2, 1); // mono

    std::array<float, SpectroscopeFeed::frameSize> frame {};
    EXPECT_FALSE (feed.takeFrame (frame.data()));
    display.timerCallback();

    for (const auto level : display.getSpectrum())
        ASSERT_EQ (level, 0.0f);

    display.stop();
    EXPECT_FALSE (feed.isDisplayRunning());
    EXPECT_EQ (vesk::test::paintUnclipped (display).pixelsInside, 0);
}

TEST (Spectroscope, theOutlineRisesAtTheSinesFrequencyOnly)
{
    SpectroscopeFeed feed;
    SpectroscopeComponent display (feed);
    display.setSize (700, 200);
    display.setColours (juce::Colours::white, juce::Colours::white);
    display.start();

    juce::AudioBuffer<float> silence (2, SpectroscopeFeed::frameSize);
    silence.clear();
    feed.pushSamples (silence, SpectroscopeFeed::frameSize);
    display.timerCallback();
    EXPECT_EQ (vesk::test::paintUnclipped (display).pixelsInside, 0);   // every level below the bottom

    SineSource sine { 1000.0, 44100.0, 0.1f };
    pushFrames (feed, sine, 1);
    display.timerCallback();

    const auto image = vesk::test::snapshot (display);
    const auto columnHeight = [&image] (int x)
    {
        int filled = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            filled += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return filled;
    };

    // x = ln (f / 20) / ln (1000) x width
    const auto sineX = juce::roundToInt (std::log (1000.0 / 20.0) / std::log (1000.0) * 700.0);
    EXPECT_GT (columnHeight (sineX), 100);
    EXPECT_EQ (columnHeight (sineX + 150), 0);
    EXPECT_EQ (columnHeight (sineX - 150), 0);
}

namespace
{
/** A display laid out and shown as the EQ editor shows it, its repaints counted from here on. */
struct ShownDisplay
{
    ShownDisplay()
    {
        display.setSize (700, 200);
        display.setColours (juce::Colours::white, juce::Colours::white);
        display.setVisible (true);
        repaints.reset();
    }

    SpectroscopeFeed feed;
    SpectroscopeComponent display { feed };
    vesk::test::RepaintCounter repaints { display };
};
} // namespace

TEST (Spectroscope, repaintsWhatThePictureChangesAndNothingOnSilentTicks)
{
    ShownDisplay shown;
    auto& [feed, display, repaints] = shown;

    // Started, it draws itself once; then silent ticks leave the screen alone.
    display.start();
    display.timerCallback();
    EXPECT_EQ (repaints.count(), 1);

    repaints.reset();

    for (int tick = 0; tick < 50; ++tick)
        display.timerCallback();

    EXPECT_EQ (repaints.count(), 0) << "no signal";

    juce::AudioBuffer<float> silence (2, SpectroscopeFeed::frameSize);
    silence.clear();
    feed.pushSamples (silence, SpectroscopeFeed::frameSize);
    display.timerCallback();
    EXPECT_EQ (repaints.count(), 0) << "a silent frame";

    // A signal shows at the next tick. Every tick of its decay repaints every pixel it changes,
    // until the floor is drawn; after that the ticks repaint nothing.
    SineSource sine { 1000.0, 44100.0, 0.5f };
    pushFrames (feed, sine, 1);
    auto before = vesk::test::snapshot (display);
    auto ticksWithRepaints = 0;

    for (int tick = 0; tick < 100; ++tick)
    {
        SCOPED_TRACE (tick);
        repaints.reset();
        display.timerCallback();
        const auto after = vesk::test::snapshot (display);
        juce::Rectangle<int> changed;

        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (after.getPixelAt (x, y) != before.getPixelAt (x, y))
                    changed = changed.getUnion ({ x, y, 1, 1 });

        if (tick == 0)
        {
            EXPECT_GT (changed.getHeight(), 100) << "the sine's peak rises";
        }

        EXPECT_TRUE (changed.isEmpty() || repaints.getAreas().containsRectangle (changed)) << changed.toString();
        ticksWithRepaints += repaints.count() > 0 ? 1 : 0;
        before = after;
    }

    EXPECT_GT (ticksWithRepaints, 20) << "about 3 dB a tick from near full scale to the bottom edge";
    EXPECT_LT (ticksWithRepaints, 40);
    EXPECT_EQ (vesk::test::paintUnclipped (display).pixelsInside, 0) << "the floor, below the bottom edge";
}

//==============================================================================
namespace
{
struct LayoutCase
{
    int inputs, outputs;
};

/** A processor with no IR, whose slot 1 passes its input to the EQ and the feed. */
std::unique_ptr<VeskConvolver2AudioProcessor> makeProcessor (LayoutCase layout, double rate, int blockSize)
{
    auto p = std::make_unique<VeskConvolver2AudioProcessor>();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.inputs));
    buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.outputs));
    EXPECT_TRUE (p->setBusesLayout (buses));
    p->prepareToPlay (rate, blockSize);
    return p;
}
} // namespace

TEST (SpectroscopeFeed, theProcessorFeedsTheSlotsSignalAndMonoMatchesStereo)
{
    constexpr double rate = 48000.0;
    float peakOfStereo = 0.0f;

    for (const auto layout : { LayoutCase { 2, 2 }, LayoutCase { 1, 1 }, LayoutCase { 1, 2 } })
    {
        SCOPED_TRACE (testing::Message() << layout.inputs << " in, " << layout.outputs << " out");
        auto p = makeProcessor (layout, rate, 480);
        auto& feed = p->spectroscopeFeeds[0];
        EXPECT_EQ (feed.getSampleRate(), rate);

        SpectroscopeComponent display (feed);
        display.start();

        SineSource sine { 2000.0, rate, 0.25f };
        juce::MidiBuffer midi;

        for (int block = 0; block < 40; ++block)
        {
            auto buffer = sine.next (layout.outputs, 480);
            p->processBlock (buffer, midi);
        }

        display.timerCallback();
        const auto bin = expectedBin (2000.0, rate);
        EXPECT_EQ (peakBin (display.getSpectrum()), bin);

        // A mono input runs as two equal channels: the same level as stereo, not half or double.
        const auto peak = display.getSpectrum()[(size_t) bin];

        if (peakOfStereo == 0.0f)
            peakOfStereo = peak;
        else
            EXPECT_NEAR (peak / peakOfStereo, 1.0f, 0.01f);
    }
}

TEST (SpectroscopeFeed, aDisplayRunsWhileAnotherThreadProcesses)
{
    constexpr double rate = 44100.0;
    auto p = makeProcessor ({ 2, 2 }, rate, 256);
    SpectroscopeComponent display (p->spectroscopeFeeds[0]);
    display.setSize (700, 200);
    display.start();

    // The audio thread plays on until the display has shown a few of its frames, however the
    // two threads are scheduled (a loaded machine may run every block before the display's first
    // tick); a display that never shows one ends the play at a bound.
    std::atomic<bool> finished { false };
    std::atomic<int> framesShown { 0 };
    std::thread audio ([&]
    {
        SineSource sine { 3000.0, rate, 0.25f };
        juce::MidiBuffer midi;

        for (int block = 0; block < 2000 || (framesShown < 10 && block < 200000); ++block)
        {
            auto buffer = sine.next (2, 256);
            p->processBlock (buffer, midi);
        }

        finished = true;
    });

    // The display's ticks, as fast as they come, and a paint now and then, meanwhile; each
    // tick that took a frame shows the sine's bin.
    juce::Array<int> shownBins;

    for (int tick = 0; ! finished; ++tick)
    {
        const auto before = display.getSpectrum();
        display.timerCallback();
        const auto& after = display.getSpectrum();

        // Without a frame every level only decays (or drops to the floor's 0).
        if (! std::equal (after.begin(), after.end(), before.begin(), [] (float a, float b) { return a <= b * SpectroscopeComponent::decayPerTick; }))
        {
            shownBins.addIfNotAlreadyThere (peakBin (after));
            ++framesShown;
        }

        if (tick % 50 == 0)
            vesk::test::snapshot (display);
    }

    audio.join();
    EXPECT_EQ (shownBins, juce::Array<int> { expectedBin (3000.0, rate) });
}

TEST (Spectroscope, restsOnSilenceOnTheClockAndWakesAtTheFirstTickAfterASignal)
{
    kestra::ControlTimers::ManualClock clock;
    ShownDisplay shown;
    auto& [feed, display, repaints] = shown;
    display.start();

    juce::AudioBuffer<float> silence (2, SpectroscopeFeed::frameSize);
    silence.clear();
    // Quiet enough that no bin of it reaches the floor: as silent as silence.
    juce::AudioBuffer<float> hiss (2, SpectroscopeFeed::frameSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < hiss.getNumSamples(); ++i)
            hiss.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * 2.0e-6f);

    SineSource sine { 1000.0, 44100.0, 0.5f };
    pushFrames (feed, sine, 1);
    clock.advance (SpectroscopeComponent::tickMs);
    EXPECT_FALSE (display.isResting());
    EXPECT_EQ (peakBin (display.getSpectrum()), expectedBin (1000.0, 44100.0));

    auto ticks = 0;

    while (! display.isResting() && ticks < 200)
    {
        feed.pushSamples (silence, silence.getNumSamples());
        clock.advance (SpectroscopeComponent::tickMs);
        ++ticks;
    }

    ASSERT_TRUE (display.isResting()) << "the decay reaches the floor";
    EXPECT_GT (ticks, 20);
    EXPECT_EQ (vesk::test::paintUnclipped (display).pixelsInside, 0) << "the floor is drawn before it rests";

    // Resting: silent frames are taken (so the audio side can publish the next) and change
    // nothing, whatever else the ticks do.
    for (const auto* frame : { &silence, &hiss, &silence })
    {
        repaints.reset();
        feed.pushSamples (*frame, frame->getNumSamples());
        clock.advance (SpectroscopeComponent::tickMs);
        float taken[SpectroscopeFeed::frameSize];
        EXPECT_FALSE (feed.takeFrame (taken)) << "the frame was taken";
        EXPECT_TRUE (display.isResting());
        EXPECT_EQ (repaints.count(), 0);
        EXPECT_TRUE (std::all_of (display.getSpectrum().begin(), display.getSpectrum().end(), [] (float level) { return level == 0.0f; }));
    }

    // A signal wakes it at the next tick, which shows the signal.
    repaints.reset();
    SineSource other { 3000.0, 44100.0, 0.5f };
    pushFrames (feed, other, 1);
    clock.advance (SpectroscopeComponent::tickMs - 1);
    EXPECT_TRUE (display.isResting()) << "not before its tick";
    clock.advance (1);
    EXPECT_FALSE (display.isResting());
    EXPECT_EQ (peakBin (display.getSpectrum()), expectedBin (3000.0, 44100.0));
    EXPECT_GT (repaints.count(), 0);
}
