// What a change of an IR's rate does to its sound and what it costs: through the convolver
// engine, as a slot loads an IR whose rate differs from the host's or pitches it.
//
// Per pair of rates: how far below an in-band tone of equal level a tone above the new Nyquist
// frequency comes out (fold-back), how far below a 20 kHz tone its image comes out when
// upsampling, the largest deviation of the pass band (20 Hz to 20 kHz) from the level rule, where
// a unit impulse at sample 0 peaks and its level at low frequencies, and how much of an IR with a
// quiet lead-in (3 ms of noise at -60 dB before its direct sound) falls before sample 0.
// Then the same for pitch settings, and the time a rebuild takes: a 10 s stereo IR at 96 kHz for
// a host at 48 kHz, the longest IR the product takes, and how soon a rebuild gives up when its
// thread is asked to stop.

#include "engine/ConvolverEngine.h"
#include "support/IrEditSets.h"
#include "support/ToneLevels.h"
#include "benchmarks/support/WallClock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <vector>

namespace
{
using namespace vesk::test;

kestra::IrEditParameters unchanged (float pitch = 0.5f)
{
    auto parameters = unchangedIrEdit();
    parameters.pitch = pitch;
    return parameters;
}

juce::AudioBuffer<float> processedAt (const juce::AudioBuffer<float>& ir, double fileRate, double hostRate, float pitch = 0.5f)
{
    kestra::ConvolverEngine engine;
    engine.loadImpulseResponse (ir, fileRate, hostRate, 512.0, 1.0f, unchanged (pitch));
    return *engine.getProcessedIr();
}

float pitchForSemitones (double semitones) { return (float) (0.5 + semitones / 72.0); }

double levelAgainstInBandTone (double toneHz, double fileRate, double hostRate, float pitch = 0.5f)
{
    const auto length = (int) (fileRate / 4.0);
    const auto tone = processedAt (makeTone (toneHz, fileRate, length), fileRate, hostRate, pitch);
    const auto reference = processedAt (makeTone (1000.0, fileRate, length), fileRate, hostRate, pitch);
    return decibels (rms (tone, 0) / rms (reference, 0));
}

double worstPassBandDeviation (double from, double to)
{
    double worst = 0.0;

    for (const auto toneHz : { 20.0, 1000.0, 10000.0, 16000.0, 18000.0, 20000.0 })
    {
        const auto out = processedAt (makeTone (toneHz, from, (int) from), from, to);
        const auto deviation = decibels (toneAmplitude (out, 0, toneHz, to) / (from / to));
        worst = std::abs (deviation) > std::abs (worst) ? deviation : worst;
    }

    return worst;
}

juce::AudioBuffer<float> unitImpulse (int length)
{
    juce::AudioBuffer<float> impulse (1, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    return impulse;
}

/** The sum of the samples: the level at the lowest frequencies, 1 for a unit impulse converted
    whole. */
double sum (const juce::AudioBuffer<float>& buffer)
{
    double total = 0.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        total += buffer.getSample (0, i);

    return total;
}

/** Of an IR with 3 ms of noise at -60 dB ahead of its direct sound and a decaying tail, the part
    of its energy that its conversion puts before sample 0 (in dB): what the same IR converted
    behind 10 ms of silence holds in those 10 ms. */
double lostBeforeSampleZero (double from, double to)
{
    juce::AudioBuffer<float> ir (1, (int) (0.21 * from));
    ir.clear();
    juce::Random random (42);
    const auto lead = (int) (0.01 * from), onset = lead + (int) (0.003 * from);

    for (int i = lead; i < ir.getNumSamples(); ++i)
    {
        const auto noise = 2.0f * random.nextFloat() - 1.0f;
        ir.setSample (0, i, noise * (i < onset ? 0.001f : 0.1f * std::exp (-20.0f * (float) (i - onset) / (float) from)));
    }

    ir.setSample (0, onset, 1.0f);
    const auto out = processedAt (ir, from, to);
    double before = 0.0;

    for (int i = 0; i < (int) (0.01 * to); ++i)
        before += (double) out.getSample (0, i) * (double) out.getSample (0, i);

    return 10.0 * std::log10 (std::max (1.0e-30, before / energy (out, 0)));
}

void printQuality()
{
    std::printf ("Rate pairs (through the engine):\n");
    std::printf ("  %-18s %10s %10s %10s %5s %10s %10s\n", "from -> to", "fold dB", "image dB", "band dB", "peak",
                 "direct dB", "lost dB");

    for (const auto from : commonRates)
    {
        for (const auto to : commonRates)
        {
            if (from == to)
                continue;

            juce::String fold ("-"), image ("-");

            if (from > to)
                fold = juce::String (std::max (levelAgainstInBandTone (betweenNyquistFrequencies (from, to), from, to),
                                               levelAgainstInBandTone (1.05 * 0.5 * to, from, to)), 1);
            else
            {
                const auto out = processedAt (makeTone (20000.0, from, (int) (from / 4.0)), from, to);
                image = juce::String (decibels (toneAmplitude (out, 0, from - 20000.0, to) / toneAmplitude (out, 0, 20000.0, to)), 1);
            }

            const auto impulse = processedAt (unitImpulse ((int) (from / 10.0)), from, to);

            std::printf ("  %6.1f -> %6.1f kHz %10s %10s %+10.3f %5d %+10.3f %10.1f\n", from / 1000.0, to / 1000.0,
                         fold.toRawUTF8(), image.toRawUTF8(), worstPassBandDeviation (from, to), peakIndex (impulse, 0),
                         decibels (std::abs (sum (impulse))), lostBeforeSampleZero (from, to));
        }
    }
}

void printPitch()
{
    std::printf ("\nPitch, IR at 48 kHz for a host at 48 kHz:\n");
    std::printf ("  %-10s %-40s %10s %5s\n", "semitones", "tone", "dB", "peak");

    struct Case { double semitones, toneHz; };

    for (const auto& c : { Case { 12.0, 15000.0 }, Case { 7.0, 18000.0 }, Case { -5.0, 20000.0 }, Case { -12.0, 16000.0 } })
    {
        const auto pitch = pitchForSemitones (c.semitones);
        const auto moved = c.toneHz * std::pow (2.0, c.semitones / 12.0);
        const auto peak = peakIndex (processedAt (unitImpulse (4800), 48000.0, 48000.0, pitch), 0);
        double level;
        juce::String what;

        if (moved > 24000.0)
        {
            level = levelAgainstInBandTone (c.toneHz, 48000.0, 48000.0, pitch);
            what << c.toneHz / 1000.0 << " kHz -> " << moved / 1000.0 << " kHz, against 1 kHz";
        }
        else
        {
            const auto out = processedAt (makeTone (c.toneHz, 48000.0, 24000), 48000.0, 48000.0, pitch);
            const auto imageHz = foldedFrequency (2.0 * 24000.0 * std::pow (2.0, c.semitones / 12.0) - moved, 48000.0);
            level = decibels (toneAmplitude (out, 0, imageHz, 48000.0) / toneAmplitude (out, 0, moved, 48000.0));
            what << "image at " << imageHz / 1000.0 << " kHz of " << c.toneHz / 1000.0 << " kHz";
        }

        std::printf ("  %+10.0f %-40s %10.1f %5d\n", c.semitones, what.toRawUTF8(), level, peak);
    }
}

juce::AudioBuffer<float> decayingNoise (int numChannels, int length, double rate)
{
    juce::AudioBuffer<float> ir (numChannels, length);
    juce::Random random (7);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, (2.0f * random.nextFloat() - 1.0f) * std::exp (-6.9f * (float) i / (float) length)
                                    * (float) (1.0 / std::sqrt (rate)));

    return ir;
}

void printRebuildTimes()
{
    std::printf ("\nRebuild (load of a stereo IR, decaying noise), median of 5 runs:\n");

    struct Case { const char* what; double seconds, from, to, semitones; };
    const Case cases[] { { "10 s, 96 -> 48 kHz", 10.0, 96000.0, 48000.0, 0.0 },
                         { "10 s, 96 -> 48 kHz, pitch -12", 10.0, 96000.0, 48000.0, -12.0 },
                         { "10 s, 96 -> 48 kHz, pitch +12", 10.0, 96000.0, 48000.0, 12.0 },
                         { "10 s, 48 -> 48 kHz", 10.0, 48000.0, 48000.0, 0.0 },
                         { "60 s, 96 -> 192 kHz (longest)", 60.0, 96000.0, 192000.0, 0.0 },
                         { "60 s, 192 -> 48 kHz", 60.0, 192000.0, 48000.0, 0.0 } };

    // The wall clock, and the CPU time of the loading thread, which a busy machine leaves alone.
    const auto threadCpuMs = []
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return 1000.0 * (double) now.tv_sec + 1.0e-6 * (double) now.tv_nsec;
    };

    std::printf ("  %-32s %12s %12s\n", "", "wall ms", "CPU ms");

    for (const auto& c : cases)
    {
        const auto ir = decayingNoise (2, (int) (c.seconds * c.from), c.from);
        kestra::ConvolverEngine engine;
        const auto parameters = unchanged (pitchForSemitones (c.semitones));
        std::vector<double> cpu;
        const auto ms = vesk::benchmark::medianMs (5, [] {}, [&]
        {
            const auto start = threadCpuMs();
            engine.loadImpulseResponse (ir, c.from, c.to, 512.0, 1.0f, parameters);
            cpu.push_back (threadCpuMs() - start);
        });

        std::printf ("  %-32s %12.1f %12.1f\n", c.what, ms, vesk::benchmark::median (cpu));
    }
}

/** Loads one IR on its own thread, which is asked to stop after a while. */
struct LoadThread : juce::Thread
{
    LoadThread (kestra::ConvolverEngine& e, const juce::AudioBuffer<float>& i) : juce::Thread ("Load"), engine (e), ir (i) {}

    void run() override { engine.loadImpulseResponse (ir, 96000.0, 192000.0, 512.0, 1.0f, unchanged()); }

    kestra::ConvolverEngine& engine;
    const juce::AudioBuffer<float>& ir;
};

void printGiveUps()
{
    std::printf ("\nGiving up: a load of the longest IR (60 s, 96 -> 192 kHz) whose thread is asked to stop\n");
    const auto ir = decayingNoise (2, (int) (60.0 * 96000.0), 96000.0);
    std::vector<double> waits;

    for (int afterMs = 5; afterMs < 1500; afterMs += afterMs < 100 ? 15 : 50)
    {
        kestra::ConvolverEngine engine;
        LoadThread thread (engine, ir);
        thread.startThread();
        juce::Thread::sleep (afterMs);
        const auto asked = vesk::benchmark::milliseconds();
        const auto step = engine.getProgress();
        thread.signalThreadShouldExit();
        thread.waitForThreadToExit (-1);
        waits.push_back (vesk::benchmark::milliseconds() - asked);
        std::printf ("  asked after %4d ms, at step %4.1f: ended %.2f ms later\n", afterMs, step, waits.back());
    }

    std::printf ("  longest: %.2f ms\n", *std::max_element (waits.begin(), waits.end()));
}
} // namespace

int main (int argc, char** argv)
{
    // With no argument every part; else the parts named: quality, pitch, times, giveups.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto wanted = [argc, argv] (const char* part)
    {
        return argc < 2 || std::any_of (argv + 1, argv + argc, [part] (const char* a) { return juce::String (a) == part; });
    };

    if (wanted ("quality"))
        printQuality();

    if (wanted ("pitch"))
        printPitch();

    if (wanted ("times"))
        printRebuildTimes();

    if (wanted ("giveups"))
        printGiveUps();

    return 0;
}
