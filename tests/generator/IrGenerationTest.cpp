/*
 * Tests IrGeneration, which turns GeneratorSettings into an impulse response built from seeded
 * noise: an early part, a gap, and a late part that can pass through a filter sweep, followed by
 * output filters. Most tests render the whole response with generate. Helpers render the early or
 * late part alone and measure band power with an FFT to check the filters. RecordingMonitor stands
 * in for the caller's stop request by counting polls per stage, and a PartCache is checked against
 * uncached renders.
 */
#include <gtest/gtest.h>

#include "generator/IrGeneration.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <map>

namespace
{
using Settings = GeneratorSettings;
using Buffer = juce::AudioBuffer<float>;

/** Records the stages reached and how often the stop request is polled in each; asks to stop
    once a chosen stage is reached. */
struct RecordingMonitor : IrGeneration::Monitor
{
    // Each poll is counted under the stage last reported. From the first poll at or after
    // stopAtStage it asks to stop; the default of 100 lies beyond stage 8, the last stage the
    // tests see.
    bool shouldStop() override
    {
        ++polls[stage];
        return stage >= stopAtStage;
    }

    void reachedStage (float newStage) override { stage = newStage; }

    float stage = 0.0f;
    float stopAtStage = 100.0f;
    std::map<float, int> polls;
};

/** The first sample index at which two buffers differ, or -1. */
int firstDifference (const Buffer& a, const Buffer& b)
{
    // Only the overlap is compared, so a longer buffer whose start matches counts as no
    // difference. The channels scanned are those of the first buffer.
    const auto length = juce::jmin (a.getNumSamples(), b.getNumSamples());

    for (int i = 0; i < length; ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;

    return -1;
}

/** Power per bin of one channel in a frequency band, from one FFT of the stretch. */
double bandPower (const Buffer& audio, int start, int length, double lowHz, double highHz)
{
    // The FFT size is the next power of two at or above the stretch, so 56723 samples give order
    // 16 and 65536 points, the rest zero-padded. The vector holds twice the size because JUCE's
    // frequency-only transform works in place on 2 × size floats.
    const auto order = (int) std::ceil (std::log2 ((double) length));
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::vector<float> window ((size_t) length);
    std::copy (audio.getReadPointer (0, start), audio.getReadPointer (0, start) + length, data.begin());

    // A Hann window keeps loud bands from leaking into the quiet band measured.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) length,
                                                              juce::dsp::WindowingFunction<float>::hann, false);

    for (int i = 0; i < length; ++i)
        data[(size_t) i] *= window[(size_t) i];

    fft.performFrequencyOnlyForwardTransform (data.data());

    double power = 0.0;
    int bins = 0;

    // Bin 0 (DC) and the bins from Nyquist up are skipped. A bin's frequency is its index times
    // the sample rate over the FFT size.
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const auto hz = bin * IrGeneration::sampleRate / size;

        if (hz >= lowHz && hz <= highHz)
        {
            power += (double) data[(size_t) bin] * data[(size_t) bin];
            ++bins;
        }
    }

    // Averaging per bin lets bands of different widths be compared. jmax stops a band with no bins
    // from dividing by zero, so it returns 0.
    return power / juce::jmax (1, bins);
}

double decibels (double powerRatio)
{
    return 10.0 * std::log10 (powerRatio);
}

/** The normalised value of a sweep frequency (1 Hz to 20 kHz, logarithmic). */
float sweepPosition (double hz)
{
    // The inverse of the sweep mapping: 1000 Hz gives log 1000 / log 20000 ≈ 0.697, and 20000 Hz
    // gives 1.
    return (float) (std::log (hz) / std::log (20000.0));
}

using PartRenderer = bool (*) (Buffer&, const Settings&, const IrGeneration::Lengths&, juce::Random&, IrGeneration::Monitor&);

/** One part alone, drawn from a fresh noise source of the settings' seed. */
Buffer renderPart (const Settings& settings, PartRenderer render)
{
    Buffer part;
    juce::Random random (settings.seed);
    IrGeneration::Monitor unattended;
    // The renderer returns false when stopped, so true confirms that a whole part came back.
    EXPECT_TRUE (render (part, settings, IrGeneration::computeLengths (settings), random, unattended));
    return part;
}

Buffer earlyPart (const Settings& settings)
{
    return renderPart (settings, IrGeneration::renderEarlyPart);
}

Buffer latePart (const Settings& settings)
{
    return renderPart (settings, IrGeneration::renderLatePart);
}

/** A dense late part with no envelope and a sweep that stands still at one frequency. */
Settings steadyFilterSettings (double hz, int filterType)
{
    // Density 1 fills every sample, fade-in 0 and fade-out 1 leave the envelope flat, and equal
    // start and end positions hold the sweep at hz. The filter type index is spread over 0 to 1 in
    // sevenths.
    Settings s;
    s.stereo = false;
    s.set (Settings::tailDensity, 1.0f);
    s.set (Settings::tailFadeIn, 0.0f);
    s.set (Settings::tailFadeOut, 1.0f);
    s.set (Settings::tailResonance, 0.0f);
    s.set (Settings::tailFreqStart, sweepPosition (hz));
    s.set (Settings::tailFreqEnd, sweepPosition (hz));
    s.set (Settings::tailFilterType, (float) filterType / 7.0f);
    return s;
}
} // namespace

//==============================================================================
TEST (IrGeneration, lengthsOfTheResponse)
{
    struct Case
    {
        float erLength, erGap, tailLength;
        int early, gap, late, total;
    };

    // The rows fit early = erLength × 22050, gap = erGap × 2 × early and late = tailLength³ ×
    // 1323000, each truncated, with the total as their sum. For example, 0.35³ × 1323000 =
    // 56723.6, which gives 56723.
    const Case cases[] {
        { 0.1f, 0.5f, 0.35f, 2205, 2205, 56723, 61133 }, // the defaults
        { 0.0f, 0.5f, 0.35f, 0, 0, 56723, 56723 },
        { 0.1f, 0.5f, 0.0f, 2205, 2205, 0, 4410 },
        { 0.1f, 1.0f, 0.35f, 2205, 4410, 56723, 63338 },
        { 0.1f, 0.0f, 0.35f, 2205, 0, 56723, 58928 },
        { 0.0f, 0.5f, 0.0f, 0, 0, 0, 0 },
        { 1.0f, 1.0f, 1.0f, 22050, 44100, 1323000, 1389150 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.erLength) + " " + juce::String (c.erGap) + " " + juce::String (c.tailLength));
        Settings s;
        s.set (Settings::erLength, c.erLength);
        s.set (Settings::erGap, c.erGap);
        s.set (Settings::tailLength, c.tailLength);

        const auto lengths = IrGeneration::computeLengths (s);
        EXPECT_EQ (lengths.early, c.early);
        EXPECT_EQ (lengths.gap, c.gap);
        EXPECT_EQ (lengths.late, c.late);
        EXPECT_EQ (lengths.total(), c.total);
    }

    Settings silent;
    silent.set (Settings::erLength, 0.0f);
    silent.set (Settings::tailLength, 0.0f);
    // With both parts at zero the response is empty, not a buffer of silence.
    EXPECT_EQ (IrGeneration::generate (silent).getNumSamples(), 0);
}

TEST (IrGeneration, defaultsGiveAStereoResponseThatEndsInSilence)
{
    const Settings defaults;
    const auto response = IrGeneration::generate (defaults);
    ASSERT_EQ (response.getNumChannels(), 2);
    ASSERT_EQ (response.getNumSamples(), 61133);

    // After the late part only the decay of the 1 Hz bass cut remains: no noise, far below
    // -80 dBFS.
    const auto silentStart = 2205 + 56723;
    // The late part begins at the 2205-sample gap and runs for 56723 samples, so only the last
    // 2205 samples lie beyond it. This getMagnitude overload takes a start and a count across all
    // channels, so the first 2205 samples, the early part, must be loud.
    EXPECT_GT (response.getMagnitude (0, 2205), 0.1f);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LT (response.getMagnitude (c, silentStart, 2205), 1.0e-4f);

        // Neighbouring samples that differ by under 1e-6 show a smooth decay with no noise left in
        // it.
        for (int i = silentStart + 1; i < response.getNumSamples(); ++i)
            ASSERT_NEAR (response.getSample (c, i), response.getSample (c, i - 1), 1.0e-6f) << i;
    }

    EXPECT_FALSE (std::equal (response.getReadPointer (0), response.getReadPointer (0) + 61133, response.getReadPointer (1)))
        << "the two channels carry noise of their own";
}

TEST (IrGeneration, sameSettingsGiveTheSameSamples)
{
    const Settings a;
    EXPECT_TRUE (sameSamples (IrGeneration::generate (a), IrGeneration::generate (a)));

    auto otherSeed = a;
    otherSeed.seed = a.seed + 1;
    EXPECT_EQ (firstDifference (IrGeneration::generate (a), IrGeneration::generate (otherSeed)), 0);

    auto mono = a;
    mono.stereo = false;
    const auto monoResponse = IrGeneration::generate (mono);
    EXPECT_EQ (monoResponse.getNumChannels(), 1);
    EXPECT_TRUE (sameSamples (monoResponse, IrGeneration::generate (mono)));
}

TEST (IrGeneration, theLatePartStartsAfterTheGap)
{
    // Changing only "Tail Gain" leaves everything before the late part as it was.
    struct Case
    {
        float erLength, erGap;
        int gap;
    };

    // Tail gain only scales the late part, so the first differing sample is where the late part
    // starts. erGap 0.25 gives 0.25 × 4410 = 1102.5, truncated to 1102, and no early part gives no
    // gap.
    const Case cases[] { { 0.1f, 0.5f, 2205 }, { 0.1f, 1.0f, 4410 }, { 0.1f, 0.25f, 1102 }, { 0.0f, 0.5f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gap);
        Settings a;
        a.set (Settings::erLength, c.erLength);
        a.set (Settings::erGap, c.erGap);
        auto b = a;
        b.set (Settings::tailGain, 0.3f);

        EXPECT_EQ (firstDifference (IrGeneration::generate (a), IrGeneration::generate (b)), c.gap);
    }
}

TEST (IrGeneration, theCacheNeverChangesTheSamples)
{
    struct Step
    {
        const char* what;
        std::function<void (Settings&)> change;
    };

    // The steps are cumulative, each changing what the step before left. The cache therefore sees
    // edits to single parts, the early part removed and restored, and finally a full reset.
    const Step steps[] {
        { "defaults", [] (Settings&) {} },
        { "tail gain", [] (Settings& s) { s.set (Settings::tailGain, 0.5f); } },
        { "early gain", [] (Settings& s) { s.set (Settings::erGain, 0.3f); } },
        { "early fade", [] (Settings& s) { s.set (Settings::erFadeOut, 0.2f); } },
        { "early density", [] (Settings& s) { s.set (Settings::erDensity, 0.9f); } },
        { "early length", [] (Settings& s) { s.set (Settings::erLength, 0.2f); } },
        { "tail end", [] (Settings& s) { s.set (Settings::tailFreqEnd, 0.3f); } },
        { "seed", [] (Settings& s) { s.seed = 7; } },
        { "mono", [] (Settings& s) { s.stereo = false; } },
        { "sweep off", [] (Settings& s) { s.set (Settings::tailFilterSweep, 0.0f); } },
        { "no early part", [] (Settings& s) { s.set (Settings::erLength, 0.0f); } },
        { "early part again", [] (Settings& s) { s.set (Settings::erLength, 0.1f); } },
        { "top cut", [] (Settings& s) { s.set (Settings::topCut, 0.2f); } },
        { "back to defaults", [] (Settings& s) { s = Settings(); } },
    };

    IrGeneration::PartCache cache;
    IrGeneration::Monitor unattended;
    Settings settings;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (settings);
        const auto cached = IrGeneration::generate (settings, unattended, &cache);
        ASSERT_TRUE (cached.has_value());
        EXPECT_TRUE (sameSamples (*cached, IrGeneration::generate (settings)));
    }

    // A render stopped halfway leaves nothing half made behind.
    RecordingMonitor stopInTheTail;
    // Stage 3 is the sweep. The render cut short there must return nothing, and the next render of
    // the same settings must match an uncached one.
    stopInTheTail.stopAtStage = 3.0f;
    settings.set (Settings::tailGain, 0.1f);
    EXPECT_FALSE (IrGeneration::generate (settings, stopInTheTail, &cache).has_value());
    EXPECT_TRUE (sameSamples (*IrGeneration::generate (settings, unattended, &cache), IrGeneration::generate (settings)));
}

TEST (IrGeneration, fourPoleTypesFilterTwiceAndTwoPoleTypesOnce)
{
    struct Case
    {
        const char* name;
        int twoPoleType;
        double stopLowHz, stopHighHz;
    };

    // A steady filter at 1 kHz, measured in a narrow band where it attenuates strongly.
    const Case cases[] { { "LowPass", 0, 7500.0, 8500.0 }, { "HighPass", 2, 100.0, 120.0 }, { "BandPass", 4, 8000.0, 9000.0 } };

    // Even type indices are 2-pole filters, and the index after each is the 4-pole form of the
    // same kind. Each band lies well inside the stop region of a filter set to 1 kHz.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto unfiltered = steadyFilterSettings (1000.0, c.twoPoleType);
        // With the sweep off, the late part is plain noise, which serves as the reference for each
        // filtered render.
        unfiltered.set (Settings::tailFilterSweep, 0.0f);

        const auto reference = latePart (unfiltered);
        // All three renders share the seed and tail length, so their noise and length match and
        // their band powers compare directly.
        const auto length = reference.getNumSamples();
        const auto referencePower = bandPower (reference, 0, length, c.stopLowHz, c.stopHighHz);
        const auto twoPole = decibels (bandPower (latePart (steadyFilterSettings (1000.0, c.twoPoleType)), 0, length, c.stopLowHz, c.stopHighHz) / referencePower);
        const auto fourPole = decibels (bandPower (latePart (steadyFilterSettings (1000.0, c.twoPoleType + 1)), 0, length, c.stopLowHz, c.stopHighHz) / referencePower);

        EXPECT_LT (twoPole, -12.0);
        // A 4-pole filter filters twice, doubling the 2-pole attenuation in decibels, so a 2-pole
        // cut of -20 dB must be about -40 dB, within 1 dB.
        EXPECT_NEAR (fourPole, 2.0 * twoPole, 1.0);
    }
}

TEST (IrGeneration, theSweepGlidesFromTheStartToTheEndFrequency)
{
    auto s = steadyFilterSettings (20000.0, 0);
    s.set (Settings::tailFreqEnd, sweepPosition (200.0));
    // Tail length 0.5 gives 0.125 × 1323000 = 165375 late samples, so each tenth is 16537 samples.
    s.set (Settings::tailLength, 0.5f);
    const auto part = latePart (s);
    const auto tenth = part.getNumSamples() / 10;

    // Brightness is the power at 5–10 kHz over the power at 20–150 Hz. A lowpass gliding from 20
    // kHz down to 200 Hz passes both bands at first and removes the top band by the end.
    auto brightness = [&part, tenth] (int start)
    { return decibels (bandPower (part, start, tenth, 5000.0, 10000.0) / bandPower (part, start, tenth, 20.0, 150.0)); };

    EXPECT_GT (brightness (0), -3.0) << "open at the start";
    EXPECT_LT (brightness (9 * tenth), -40.0) << "closed at the end";
}

TEST (IrGeneration, sweepOffGivesPlainEnvelopedNoise)
{
    auto s = steadyFilterSettings (1000.0, 1);
    s.set (Settings::tailFilterSweep, 0.0f);
    const auto plain = latePart (s);

    // Flat and uniform: white noise of the tail gain, at most half of it either way.
    const auto gain = s.getGain (Settings::tailGain);
    // Uniform noise spanning the tail gain g peaks at no more than g/2 and has an RMS of g/√12.
    // Equal power at 8–12 kHz and at 200–2000 Hz shows that the noise is white.
    EXPECT_LE (plain.getMagnitude (0, plain.getNumSamples()), 0.5f * gain);
    EXPECT_NEAR (plain.getRMSLevel (0, 0, plain.getNumSamples()), gain / std::sqrt (12.0f), 0.01f * gain);
    EXPECT_NEAR (decibels (bandPower (plain, 0, plain.getNumSamples(), 8000.0, 12000.0)
                           / bandPower (plain, 0, plain.getNumSamples(), 200.0, 2000.0)),
                 0.0, 1.0);

    // None of the sweep's settings reach it.
    const std::pair<Settings::Parameter, float> sweepChanges[] { { Settings::tailFreqStart, 0.1f }, { Settings::tailFreqEnd, 0.9f },
                                                                 { Settings::tailResonance, 1.0f }, { Settings::tailFilterType, 0.5f } };

    for (const auto& [parameter, value] : sweepChanges)
    {
        auto changed = s;
        changed.set (parameter, value);
        EXPECT_TRUE (sameSamples (latePart (changed), plain)) << Settings::getParameterName (parameter);
    }

    // The tail's fade-out then shapes it.
    auto faded = s;
    faded.set (Settings::tailFadeOut, 0.0f);
    const auto fadedPart = latePart (faded);
    const auto quarter = fadedPart.getNumSamples() / 4;
    EXPECT_LT (fadedPart.getRMSLevel (0, 3 * quarter, quarter), 0.5f * fadedPart.getRMSLevel (0, 0, quarter));
    EXPECT_EQ (fadedPart.getSample (0, fadedPart.getNumSamples() - 1), 0.0f);
}

TEST (IrGeneration, roomEqChangesNothing)
{
    const Settings none;
    const auto reference = IrGeneration::generate (none);

    for (int entry = 0; entry < Settings::getRoomEqChoices().size(); ++entry)
    {
        auto s = none;
        // Room EQ entries step in eighths, each landing exactly on one choice index, and none may
        // change the rendered samples.
        s.set (Settings::roomEq, (float) entry / 8.0f);
        ASSERT_EQ (s.getChoiceIndex (Settings::roomEq), entry);
        EXPECT_TRUE (sameSamples (IrGeneration::generate (s), reference)) << Settings::getRoomEqChoices()[entry];
    }
}

TEST (IrGeneration, densitySetsTheSpacingOfTheNoise)
{
    Settings s;
    s.set (Settings::erLength, 1.0f);
    s.set (Settings::erFadeOut, 1.0f);

    // Early length 1 gives 22050 samples and fade-out 1 leaves them unfaded, so a zero sample
    // could only come from density.
    s.set (Settings::erDensity, 1.0f);
    const auto dense = earlyPart (s);
    ASSERT_EQ (dense.getNumSamples(), 22050);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dense.getNumSamples(); ++i)
            ASSERT_NE (dense.getSample (c, i), 0.0f) << c << " " << i;

    s.set (Settings::erDensity, 0.0f);
    const auto sparse = earlyPart (s);

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        std::vector<int> hits;

        for (int i = 0; i < sparse.getNumSamples(); ++i)
            if (sparse.getSample (c, i) != 0.0f)
                hits.push_back (i);

        ASSERT_GE (hits.size(), 3u);
        EXPECT_EQ (hits.front(), 0) << "every channel starts with noise";

        // About 0.1 s apart, each gap varied by the random walk of its countdown.
        for (size_t h = 1; h < hits.size(); ++h)
            EXPECT_NEAR (hits[h] - hits[h - 1], 4410, 2000);
    }

    // Sparse noise is raised by up to 1, so that it is heard even at no gain: the gain is the
    // knob's plus the sparseness.
    s.set (Settings::erGain, 0.0f);
    // The factor of 2 means the default knob contributes 1 and full sparseness another 1, against
    // 0 + 1 with the knob at zero.
    const auto sparseWithoutGain = earlyPart (s);

    for (int i = 0; i < sparse.getNumSamples(); ++i)
        ASSERT_EQ (sparse.getSample (0, i), 2.0f * sparseWithoutGain.getSample (0, i)) << i;
}

TEST (IrGeneration, fadeOutAtOneLeavesThePartsUnfaded)
{
    struct Case
    {
        const char* part;
        Settings::Parameter fadeOut;
        Settings::Parameter density;
        Buffer (*render) (const Settings&);
    };

    const Case cases[] { { "early", Settings::erFadeOut, Settings::erDensity, earlyPart },
                         { "late", Settings::tailFadeOut, Settings::tailDensity, latePart } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.part);
        Settings s;
        // Full density makes the last sample nonzero unless a fade reaches it, and fade-in 0
        // leaves the start untouched.
        s.set (c.density, 1.0f);
        s.set (Settings::tailFadeIn, 0.0f);

        s.set (c.fadeOut, 1.0f);
        const auto unfaded = c.render (s);
        const auto last = unfaded.getNumSamples() - 1;
        EXPECT_NE (unfaded.getSample (0, last), 0.0f);

        // Fade-out 0.5 starts the fade halfway, so sample 1 matches the unfaded render while the
        // last sample is brought to 0.
        s.set (c.fadeOut, 0.5f);
        const auto faded = c.render (s);
        EXPECT_EQ (faded.getSample (0, last), 0.0f);
        EXPECT_EQ (faded.getSample (0, 1), unfaded.getSample (0, 1)) << "the fade-out starts halfway";
    }
}

TEST (IrGeneration, everyLongLoopPollsTheStopRequestWithinABlock)
{
    Settings s;
    s.set (Settings::tailFilterType, 1.0f / 7.0f);
    const auto lengths = IrGeneration::computeLengths (s);
    const auto block = IrGeneration::samplesPerStopCheck;

    RecordingMonitor monitor;
    ASSERT_TRUE (IrGeneration::generate (s, monitor).has_value());
    EXPECT_EQ (monitor.stage, 8.0f);

    // Each loop polls at least once per samplesPerStopCheck samples. The factor 2 matches the two
    // channels of the default stereo render.
    EXPECT_GE (monitor.polls[1.0f], 2 * lengths.early / block) << "early noise";
    EXPECT_GE (monitor.polls[2.0f], 2 * lengths.late / block) << "late noise";
    EXPECT_GE (monitor.polls[3.0f], lengths.late / block) << "sweep";
    EXPECT_GE (monitor.polls[7.0f], 2 * lengths.total() / block) << "output filters";

    // A stop request ends the render at its next poll.
    for (const auto stage : { 1.0f, 2.0f, 3.0f, 7.0f })
    {
        SCOPED_TRACE (stage);
        RecordingMonitor stopping;
        stopping.stopAtStage = stage;
        // shouldStop returns true from the first poll in the chosen stage, so exactly one poll is
        // counted there and no later stage is reached.
        EXPECT_FALSE (IrGeneration::generate (s, stopping).has_value());
        EXPECT_EQ (stopping.stage, stage);
        EXPECT_EQ (stopping.polls[stage], 1);
    }
}
