#include "generator/IrGeneration.h"

#include "engine/IrEnvelope.h"
#include "engine/StateVariableFilter.h"

#include <cmath>

namespace IrGeneration
{
namespace
{
using Settings = GeneratorSettings;

constexpr float envelopeRangeDb = 80.0f;

// The output filters are gentle: Q just above 0.5.
constexpr float outputFilterResonance = 0.01f;

int channelsOf (const Settings& settings) noexcept
{
    return settings.stereo ? 2 : 1;
}

/** Noise at a spacing set by the density: every sample at density 1, one about every 0.1 s at
    density 0, each gap varied by a random walk of the countdown. */
bool fillGatedNoise (juce::AudioBuffer<float>& part, int length, float density, juce::Random& random, Monitor& monitor)
{
    const auto openness = 1.0f - density;
    const auto spacing = (int) (openness * openness * openness * 0.1f * (float) sampleRate);

    for (int channel = 0; channel < part.getNumChannels(); ++channel)
    {
        auto* samples = part.getWritePointer (channel);
        int countdown = 0;

        for (int i = 0; i < length; ++i)
        {
            if (i % samplesPerStopCheck == 0 && monitor.shouldStop())
                return false;

            if (countdown > 0)
            {
                --countdown;

                if (random.nextBool())
                    countdown += random.nextInt (juce::Range<int> (-15, 15));

                samples[i] = 0.0f;
            }
            else
            {
                samples[i] = random.nextFloat() - 0.5f;
                countdown = spacing;
            }
        }
    }

    return true;
}

/** A part's gated noise at the part's gain, before its envelope: the buffer is sized for the
    part (keeping its memory where it can). */
bool makeScaledNoise (juce::AudioBuffer<float>& part, const Settings& settings, int length,
                      Settings::Parameter densityParameter, Settings::Parameter gainParameter, juce::Random& random,
                      Monitor& monitor)
{
    const auto density = settings.get (densityParameter);
    part.setSize (channelsOf (settings), length, false, false, true);
    part.clear();

    if (! fillGatedNoise (part, length, density, random, monitor))
        return false;

    // Sparse noise is raised, by up to 1 at density 0.
    part.applyGain (0, length, settings.getGain (gainParameter) + (1.0f - density));
    return ! monitor.shouldStop();
}

void applyEnvelope (juce::AudioBuffer<float>& part, int length, float fadeIn, float fadeInCurve, float fadeOut,
                    float fadeOutCurve)
{
    IrEnvelope envelope;
    envelope.set (fadeIn, fadeInCurve, fadeOut, fadeOutCurve, envelopeRangeDb);
    envelope.applyToBuffer (part, length);
}

/** The resonant filter over the late part, its cutoff gliding exponentially from the start to
    the end frequency; the 4-pole types run a second stage in series. */
bool sweepLatePart (juce::AudioBuffer<float>& part, const Settings& settings, int length, Monitor& monitor)
{
    const auto type = settings.getChoiceIndex (Settings::tailFilterType);
    const auto stages = type % 2 == 1 ? 2 : 1;
    const auto startHz = settings.getFrequency (Settings::tailFreqStart);
    const auto endHz = settings.getFrequency (Settings::tailFreqEnd);

    StateVariableFilter filters[2];

    for (auto& filter : filters)
    {
        filter.prepare (sampleRate);
        filter.setType (StateVariableFilter::outputForFilterType (type));
        filter.reset();
        filter.setCutoffImmediate (startHz);
        filter.setResonanceImmediate (settings.get (Settings::tailResonance) * sweepResonanceScale);
        filter.updateCoefficients();
    }

    const auto logStart = std::log ((double) startHz);
    const auto logEnd = std::log ((double) endHz);
    const auto channels = part.getNumChannels();
    auto* const* samples = part.getArrayOfWritePointers();

    for (int i = 0; i < length; ++i)
    {
        if (i % samplesPerStopCheck == 0 && monitor.shouldStop())
            return false;

        // The glide position falls from just under 1 to 0 at the last sample.
        const auto position = 1.0 - (double) (i + 1) / (double) length;
        const auto cutoff = (float) std::exp (logEnd + position * (logStart - logEnd));

        for (int stage = 0; stage < stages; ++stage)
        {
            filters[stage].setCutoff (cutoff);

            for (int channel = 0; channel < channels; ++channel)
                samples[channel][i] = filters[stage].processSampleSmoothed (samples[channel][i], channel);
        }
    }

    return true;
}

/** One filter over every channel of the response, polling the stop request between blocks. */
bool filterResponse (StateVariableFilter& filter, juce::AudioBuffer<float>& response, Monitor& monitor)
{
    const auto length = response.getNumSamples();

    for (int start = 0; start < length; start += samplesPerStopCheck)
    {
        if (monitor.shouldStop())
            return false;

        const auto count = juce::jmin (samplesPerStopCheck, length - start);

        if (response.getNumChannels() == 2)
            filter.processStereo (response.getWritePointer (0, start), response.getWritePointer (1, start), count);
        else
            filter.processMono (response.getWritePointer (0, start), count, 0);
    }

    return true;
}

std::vector<double> earlyKey (const Settings& settings, const Lengths& lengths)
{
    return { (double) channelsOf (settings), (double) settings.seed, (double) lengths.early,
             settings.get (Settings::erDensity), settings.get (Settings::erGain),
             settings.get (Settings::erFadeOut), settings.get (Settings::erFadeOutCurve) };
}

/** Everything the late part depends on, including what sets the noise source's state when the
    late part starts: the early part's draws. */
std::vector<double> lateKey (const Settings& settings, const Lengths& lengths)
{
    std::vector<double> key { (double) channelsOf (settings), (double) settings.seed, (double) lengths.early,
                              settings.get (Settings::erDensity), (double) lengths.late, settings.isSweepOn() ? 1.0 : 0.0 };

    for (auto p : { Settings::tailDensity, Settings::tailGain, Settings::tailFadeIn, Settings::tailFadeInCurve,
                    Settings::tailFadeOut, Settings::tailFadeOutCurve, Settings::tailFreqStart, Settings::tailFreqEnd,
                    Settings::tailResonance, Settings::tailFilterType })
        key.push_back (settings.get (p));

    return key;
}

/** Reports the stage and polls the stop request; true when the render goes on. */
bool reach (Monitor& monitor, float stage)
{
    monitor.reachedStage (stage);
    return ! monitor.shouldStop();
}
} // namespace

//==============================================================================
Lengths computeLengths (const Settings& settings)
{
    // Single precision throughout, so that the default settings give the documented lengths.
    Lengths lengths;
    lengths.early = (int) (settings.get (Settings::erLength) * 0.5f * (float) sampleRate);
    lengths.gap = (int) (2.0f * (float) lengths.early * settings.get (Settings::erGap));

    const auto tail = settings.get (Settings::tailLength);
    lengths.lateSeconds = 30.0f * tail * tail * tail;
    lengths.late = (int) ((float) sampleRate * lengths.lateSeconds);
    return lengths;
}

bool renderEarlyPart (juce::AudioBuffer<float>& part, const Settings& settings, const Lengths& lengths,
                      juce::Random& random, Monitor& monitor)
{
    if (! makeScaledNoise (part, settings, lengths.early, Settings::erDensity, Settings::erGain, random, monitor))
        return false;

    applyEnvelope (part, lengths.early, 0.0f, 0.5f, settings.get (Settings::erFadeOut), settings.get (Settings::erFadeOutCurve));
    return true;
}

bool renderLatePart (juce::AudioBuffer<float>& part, const Settings& settings, const Lengths& lengths,
                     juce::Random& random, Monitor& monitor)
{
    const auto length = lengths.late;

    if (! makeScaledNoise (part, settings, length, Settings::tailDensity, Settings::tailGain, random, monitor)
        || ! reach (monitor, 3.0f))
        return false;

    if (settings.isSweepOn() && ! sweepLatePart (part, settings, length, monitor))
        return false;

    if (! reach (monitor, 4.0f))
        return false;

    applyEnvelope (part, length, settings.get (Settings::tailFadeIn), settings.get (Settings::tailFadeInCurve),
                   settings.get (Settings::tailFadeOut), settings.get (Settings::tailFadeOutCurve));
    return true;
}

bool applyOutputFilters (juce::AudioBuffer<float>& response, const Settings& settings, Monitor& monitor)
{
    StateVariableFilter bassCut, topCut;
    const std::pair<StateVariableFilter*, Settings::Parameter> filters[] { { &bassCut, Settings::bassCut },
                                                                           { &topCut, Settings::topCut } };

    for (const auto& [filter, parameter] : filters)
    {
        filter->prepare (sampleRate);
        filter->setType (parameter == Settings::bassCut ? StateVariableFilter::highPass : StateVariableFilter::lowPass);
        filter->reset();
        filter->setCutoffImmediate (settings.getFrequency (parameter));
        filter->setResonanceImmediate (outputFilterResonance);
        filter->updateCoefficients();

        if (! filterResponse (*filter, response, monitor))
            return false;
    }

    return true;
}

//==============================================================================
std::optional<juce::AudioBuffer<float>> generate (const Settings& settings, Monitor& monitor, PartCache* cache)
{
    const auto lengths = computeLengths (settings);
    const auto channels = channelsOf (settings);

    if (lengths.total() <= 0)
        return juce::AudioBuffer<float> (channels, 0);

    PartCache localParts;
    auto& parts = cache != nullptr ? *cache : localParts;

    // Every render starts the noise afresh from the seed; the early part draws first.
    juce::Random random (settings.seed);

    if (! reach (monitor, 0.5f) || ! reach (monitor, 1.0f))
        return std::nullopt;

    if (lengths.early > 0)
    {
        auto key = earlyKey (settings, lengths);

        if (parts.early.key == key)
        {
            random = parts.randomAfterEarly;
        }
        else
        {
            parts.early.key.clear();

            if (! renderEarlyPart (parts.early.buffer, settings, lengths, random, monitor))
                return std::nullopt;

            parts.early.key = std::move (key);
            parts.randomAfterEarly = random;
        }
    }

    if (! reach (monitor, 2.0f))
        return std::nullopt;

    if (lengths.late > 0)
    {
        auto key = lateKey (settings, lengths);

        if (parts.late.key != key)
        {
            parts.late.key.clear();

            if (! renderLatePart (parts.late.buffer, settings, lengths, random, monitor))
                return std::nullopt;

            parts.late.key = std::move (key);
        }
    }

    if (! reach (monitor, 5.0f))
        return std::nullopt;

    juce::AudioBuffer<float> response (channels, lengths.total());
    response.clear();

    if (lengths.early > 0)
        for (int channel = 0; channel < channels; ++channel)
            response.addFrom (channel, 0, parts.early.buffer, channel, 0, lengths.early);

    if (! reach (monitor, 6.0f))
        return std::nullopt;

    // The late part starts `gap` samples in: over the early part's end while the gap is shorter
    // than the early part, after a pause when it is longer.
    if (lengths.late > 0)
        for (int channel = 0; channel < channels; ++channel)
            response.addFrom (channel, lengths.gap, parts.late.buffer, channel, 0, lengths.late);

    if (! reach (monitor, 7.0f) || ! applyOutputFilters (response, settings, monitor))
        return std::nullopt;

    monitor.reachedStage (8.0f);
    return response;
}

juce::AudioBuffer<float> generate (const Settings& settings)
{
    Monitor unattended;
    return *generate (settings, unattended);
}
} // namespace IrGeneration
