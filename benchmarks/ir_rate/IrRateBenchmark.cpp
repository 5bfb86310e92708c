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
//
// Through the resampler itself: how exact the start of a conversion is at ratios up to 192 (an IR
// loud from its first sample against the same IR behind a little silence), and the threads a
// conversion starts and the bits it gives in the environment the benchmark runs in (run it with
// and without the library's SOXR_* variables and compare). Through the export: what a loud 96 kHz
// IR exported at 44.1 kHz holds at full scale, and how far its clipping takes it from the
// conversion it stands for.

#include "engine/ConvolverEngine.h"
#include "engine/IrResampler.h"
#include "library/IrExport.h"
#include "support/IrEditSets.h"
#include "support/ToneLevels.h"
#include "benchmarks/support/WallClock.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <set>
#include <vector>

#include <unistd.h>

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

/** The CPU time of the calling thread, which a busy machine leaves alone. */
double threadCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return 1000.0 * (double) now.tv_sec + 1.0e-6 * (double) now.tv_nsec;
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

    // The wall clock, and the CPU time of the loading thread.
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

void printConversionTimes()
{
    std::printf ("\nConversion alone (kestra::resampleChannels, a stereo IR of decaying noise), CPU time of the\n"
                 "converting thread, median of 9 runs:\n");

    struct Case { const char* what; double seconds, from, to; };

    for (const auto& c : { Case { "10 s, 96 -> 48 kHz", 10.0, 96000.0, 48000.0 }, Case { "10 s, 96 -> 44.1 kHz", 10.0, 96000.0, 44100.0 },
                           Case { "10 s, 44.1 -> 48 kHz", 10.0, 44100.0, 48000.0 }, Case { "10 s, 48 -> 96 kHz", 10.0, 48000.0, 96000.0 },
                           Case { "10 s, 48 kHz up a fifth (pitch)", 10.0, 48000.0, 48000.0 * std::pow (2.0, 7.0 / 12.0) },
                           Case { "10 s, 8 -> 384 kHz", 10.0, 8000.0, 384000.0 }, Case { "60 s, 96 -> 192 kHz", 60.0, 96000.0, 192000.0 } })
    {
        const auto ir = decayingNoise (2, (int) (c.seconds * c.from), c.from);
        juce::AudioBuffer<float> out (2, (int) std::ceil (ir.getNumSamples() * c.to / c.from));
        std::vector<double> cpu;

        for (int run = 0; run < 9; ++run)
        {
            const auto start = threadCpuMs();
            kestra::resampleChannels (ir, ir.getNumSamples(), out, out.getNumSamples(), 2, c.from, c.to);
            cpu.push_back (threadCpuMs() - start);
        }

        std::printf ("  %-32s %10.1f ms\n", c.what, vesk::benchmark::median (cpu));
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
/** Through the one resampler, the source whole, at the length the engine gives it. */
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& source, double from, double to)
{
    juce::AudioBuffer<float> out (source.getNumChannels(), (int) std::ceil (source.getNumSamples() * to / from));
    kestra::resampleChannels (source, source.getNumSamples(), out, out.getNumSamples(), source.getNumChannels(), from, to);
    return out;
}

void printStart()
{
    std::printf ("\nStart: an IR loud from its first sample against the same IR behind the fewest input samples of\n"
                 "silence that make whole output samples; the largest difference, dB of the peak\n");

    struct Case { int from, to; };

    for (const auto& c : { Case { 48000, 96000 }, Case { 44100, 384000 }, Case { 16000, 384000 }, Case { 8000, 384000 },
                           Case { 6000, 384000 }, Case { 4000, 384000 }, Case { 2000, 384000 }, Case { 44100, 48000 },
                           Case { 96000, 44100 }, Case { 768000, 22050 } })
    {
        juce::AudioBuffer<float> ir (1, std::max (64, c.from / 20));
        juce::Random random (5);

        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (0, i, (2.0f * random.nextFloat() - 1.0f) * 0.3f * std::exp (-5.0f * (float) i / (float) ir.getNumSamples()));

        ir.setSample (0, 0, 1.0f);

        const auto shiftIn = c.from / std::gcd (c.from, c.to), shiftOut = c.to / std::gcd (c.from, c.to);
        juce::AudioBuffer<float> shifted (1, shiftIn + ir.getNumSamples());
        shifted.clear();
        shifted.copyFrom (0, shiftIn, ir, 0, 0, ir.getNumSamples());

        const auto alone = resampled (ir, c.from, c.to), behind = resampled (shifted, c.from, c.to);
        auto largest = 0.0f;

        for (int i = 0; i < alone.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (alone.getSample (0, i) - behind.getSample (0, shiftOut + i)));

        std::printf ("  %6.1f -> %6.1f kHz (x%7.3f) %8.1f dB\n", c.from / 1000.0, c.to / 1000.0, (double) c.to / c.from,
                     decibels (largest / alone.getMagnitude (0, 0, alone.getNumSamples())));
    }
}

void printThreads()
{
    std::printf ("\nThreads and bits: a stereo IR converted 96 -> 44.1 kHz, 8 -> 384 kHz and up a fifth\n");

    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, "SOXR_", 5) == 0 || std::strncmp (*variable, "OMP_", 4) == 0)
            std::printf ("  environment: %s\n", *variable);

    const auto threads = []
    {
        std::set<std::string> ids;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
            ids.insert (entry.path().filename().string());
        return ids;
    };

    juce::AudioBuffer<float> ir (2, 9600);
    juce::Random random (3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

    const auto before = threads();
    std::uint64_t hash = 1469598103934665603ull;

    for (const auto& [from, to] : { std::pair { 96000.0, 44100.0 }, std::pair { 8000.0, 384000.0 }, std::pair { 48000.0, 48000.0 * std::pow (2.0, 7.0 / 12.0) } })
    {
        const auto out = resampled (ir, from, to);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                std::uint32_t bits;
                const auto sample = out.getSample (c, i);
                std::memcpy (&bits, &sample, sizeof (bits));
                hash = (hash ^ bits) * 1099511628211ull;
            }
        }
    }

    const auto after = threads();
    std::printf ("  threads before %zu, after %zu; bits (FNV-1a of every sample) %016llx\n", before.size(), after.size(),
                 (unsigned long long) hash);
}

/** The energy up to 20 kHz of channel 0 of the signal less gain times the other (none: the
    signal alone). */
double energyTo20kHz (const juce::AudioBuffer<float>& signal, const juce::AudioBuffer<float>* other, double gain, double rate)
{
    const auto length = signal.getNumSamples();
    auto order = 1;

    while ((1 << order) < length)
        ++order;

    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order), 0.0f);

    for (int i = 0; i < length; ++i)
        data[(size_t) i] = (float) (signal.getSample (0, i) - (other != nullptr ? gain * other->getSample (0, i) : 0.0));

    fft.performFrequencyOnlyForwardTransform (data.data());
    double sum = 0.0;

    for (int bin = 0; bin <= (int) (20000.0 / rate * (1 << order)); ++bin)
        sum += (double) data[(size_t) bin] * data[(size_t) bin];

    return sum;
}

/** Of channel 0 of a file, what is not the reference at the gain that fits it best (a change of
    level, as Normalize makes, is no distortion), up to 20 kHz, against the reference there. */
double distortionDb (const juce::AudioBuffer<float>& file, const juce::AudioBuffer<float>& reference)
{
    double cross = 0.0, power = 0.0;

    for (int i = 0; i < reference.getNumSamples(); ++i)
    {
        cross += (double) file.getSample (0, i) * reference.getSample (0, i);
        power += (double) reference.getSample (0, i) * reference.getSample (0, i);
    }

    const auto gain = cross / power;
    const auto ratio = energyTo20kHz (file, &reference, gain, 44100.0) / (gain * gain * energyTo20kHz (reference, nullptr, 0.0, 44100.0));
    return 10.0 * std::log10 (std::max (1.0e-30, ratio));
}

void printExport()
{
    namespace IrExport = vesk::library::IrExport;
    std::printf ("\nExport: a stereo 96 kHz IR (decaying tones below 8 kHz, 0.5 s) peaking at -4.4 dBFS, exported at\n"
                 "44.1 kHz: samples at full scale in the file (beyond it, kept, in floating point), its peak, and its\n"
                 "distortion up to 20 kHz: what is not the conversion it stands for (the same export as 32-bit\n"
                 "floating point, Clip Off) at the gain that fits it best\n");

    constexpr double rate = 96000.0;
    auto ir = std::make_shared<juce::AudioBuffer<float>> (2, 48000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir->getNumSamples(); ++i)
        {
            double sum = 0.0, k = 0.0;
            for (const auto hz : { 180.0, 730.0, 2300.0, 5100.0, 7600.0 })
                sum += std::sin (juce::MathConstants<double>::twoPi * hz * i / rate + 0.7 * (k++ + 3.0 * c));
            ir->setSample (c, i, (float) (sum * std::exp (-4.0 * i / ir->getNumSamples())));
        }

    ir->applyGain (juce::Decibels::decibelsToGain (-4.4f) / ir->getMagnitude (0, ir->getNumSamples()));

    const auto folder = juce::File::createTempFile ("ir_rate");
    folder.createDirectory();
    IrExport::Monitor monitor;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto exported = [&] (int bits, int clip, bool normalise, const juce::String& name)
    {
        IrExport::Options options;
        options.source = ir;
        options.sourceSampleRate = rate;
        options.sampleRate = 44100.0;
        options.bitDepth = bits;
        options.clip = clip;
        options.normalise = normalise;
        options.compensateLoadGain = false;
        options.target = folder.getChildFile (name + ".wav");
        const auto result = IrExport::run (options, monitor);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (result.file));
        juce::AudioBuffer<float> audio (2, reader != nullptr ? (int) reader->lengthInSamples : 0);

        if (reader != nullptr)
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        return audio;
    };

    const auto reference = exported (32, IrExport::clipOff, false, "reference");
    std::printf ("  %-24s %12s %10s %14s\n", "", "full scale", "peak dBFS", "distortion dB");

    struct Case { int bits, clip; bool normalise; const char* what; };

    for (const auto& c : { Case { 16, IrExport::clipOff, false, "16-bit, Clip Off" }, Case { 24, IrExport::clipOff, false, "24-bit, Clip Off" },
                           Case { 16, IrExport::hardClip, false, "16-bit, Hard" }, Case { 24, IrExport::hardClip, false, "24-bit, Hard" },
                           Case { 16, IrExport::softClip, false, "16-bit, Soft" }, Case { 24, IrExport::softClip, false, "24-bit, Soft" },
                           Case { 24, IrExport::clipOff, true, "24-bit, Normalize" }, Case { 32, IrExport::clipOff, false, "32-bit float, Clip Off" } })
    {
        const auto audio = exported (c.bits, c.clip, c.normalise, c.what);
        const auto fullScale = c.bits == 32 ? 1.0f : 1.0f - std::ldexp (1.0f, 1 - c.bits);
        auto atFullScale = 0;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                atFullScale += (c.bits == 32 ? std::abs (audio.getSample (ch, i)) > fullScale : std::abs (audio.getSample (ch, i)) >= fullScale) ? 1 : 0;

        std::printf ("  %-24s %12d %+10.2f %14.1f\n", c.what, atFullScale,
                     decibels (std::max (audio.getMagnitude (0, 0, audio.getNumSamples()), audio.getMagnitude (1, 0, audio.getNumSamples()))),
                     distortionDb (audio, reference));
    }

    folder.deleteRecursively();
}
} // namespace

int main (int argc, char** argv)
{
    // With no argument every part; else the parts named: quality, pitch, times, giveups,
    // conversion, start, threads, export.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto wanted = [argc, argv] (const char* part)
    {
        return argc < 2 || std::any_of (argv + 1, argv + argc, [part] (const char* a) { return juce::String (a) == part; });
    };

    const std::pair<const char*, void (*)()> parts[] { { "quality", printQuality }, { "pitch", printPitch },
                                                       { "times", printRebuildTimes }, { "giveups", printGiveUps },
                                                       { "conversion", printConversionTimes }, { "start", printStart },
                                                       { "threads", printThreads }, { "export", printExport } };

    for (const auto& [name, print] : parts)
        if (wanted (name))
            print();

    return 0;
}
