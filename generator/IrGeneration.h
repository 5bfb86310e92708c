#pragma once

#include "generator/GeneratorSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** The IR generator's algorithm: an early part and a late part of seeded, gated white noise,
    each scaled and enveloped, the late part optionally swept by a resonant filter, added into
    one response that passes a bass-cut and a top-cut filter.

    generate() is a pure function of the settings: the same settings give the same samples,
    whatever ran before. All of it runs on the caller's thread.
*/
namespace IrGeneration
{
constexpr double sampleRate = 44100.0;

/** The sweep's resonance is the "Tail Resonance" setting times this: it stops short of 1, so
    that its Q stays finite. */
constexpr float sweepResonanceScale = 0.98f;

/** Samples between two polls of the stop request in every long loop. */
constexpr int samplesPerStopCheck = 50;

/** The layout of a response, in samples: the early part from 0, the late part from `gap`, and
    `early` silent samples after the late part (fewer when the late part overlaps the early
    one's end). */
struct Lengths
{
    int early = 0;
    int gap = 0;
    int late = 0;
    float lateSeconds = 0.0f;

    int total() const noexcept { return early + gap + late; }
};

Lengths computeLengths (const GeneratorSettings&);

/** What a render obeys and reports while it runs. The stages, which the page shows as
    stage / 10: 0.5 started, 1 set up, 2 early part ready, 3 late noise made, 4 late part swept,
    5 late part ready, 6 early part added, 7 late part added, 8 output filtered. */
class Monitor
{
public:
    virtual ~Monitor() = default;
    /** Polled every samplesPerStopCheck samples or sooner; true ends the render. */
    virtual bool shouldStop() { return false; }
    virtual void reachedStage (float) {}
};

/** The last early and late parts with what they were made from, so that a render that changes
    only one part's settings makes only that part again. Only generate() reads or writes it;
    owned by one render thread. */
struct PartCache
{
    struct Part
    {
        std::vector<double> key;         // what the part was made from; empty while unfinished
        juce::AudioBuffer<float> buffer;
    };

    Part early, late;
    juce::Random randomAfterEarly;       // the noise source as the early part left it
};

/** The response of the settings: total() samples, one channel, or two when STEREO is on; no
    samples when the total is 0. Empty (std::nullopt) when the monitor asked to stop.
    The cache, when given, only saves work: the samples are those of a render without it. */
std::optional<juce::AudioBuffer<float>> generate (const GeneratorSettings&, Monitor&, PartCache* = nullptr);

/** generate() without stop requests, progress or cache. */
juce::AudioBuffer<float> generate (const GeneratorSettings&);

//==============================================================================
// The steps of generate(), for callers that look at one part.

/** The early part (early-length samples) as it is added into the response; drawn from random,
    which it advances. False when stopped. */
bool renderEarlyPart (juce::AudioBuffer<float>& part, const GeneratorSettings&, const Lengths&,
                      juce::Random& random, Monitor&);

/** The late part (late-length samples) as it is added into the response, drawn from random
    after the early part's draws. False when stopped. */
bool renderLatePart (juce::AudioBuffer<float>& part, const GeneratorSettings&, const Lengths&,
                     juce::Random& random, Monitor&);

/** The bass cut (high-pass) and then the top cut (low-pass) over every channel. False when
    stopped. */
bool applyOutputFilters (juce::AudioBuffer<float>& response, const GeneratorSettings&, Monitor&);
} // namespace IrGeneration
