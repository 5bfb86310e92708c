/*
 * Checks what prepareToPlay does with the host's rate and block size. Unusable values fall back, a
 * rate of 44100 or a block of 256, each on its own. The two helpers check that the work buffers
 * match the prepared block and that the output stage runs over it without going non-finite. Other
 * tests check that the loaded rate and block pair changes only on a real change, that ramps and
 * glides finish within preparation, that swap fades take their length from the buffering setting,
 * and that an IR reloaded at a new rate is band-limited.
 */
#include "ProcessorTestHelpers.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Processor = VeskConvolver2AudioProcessor;

using vesk::test::setPlain;

void expectBuffersSized (Processor& p, int blockSize)
{
    // The five stereo work buffers must have two channels and exactly the prepared block length,
    // so a block of that size cannot overrun them.
    for (const auto* buffer : { &p.stereoWorkBuffer, &p.dryBuffer, &p.chainDryBuffer, &p.slotBuffers[0], &p.slotBuffers[1] })
    {
        EXPECT_EQ (buffer->getNumChannels(), 2);
        EXPECT_EQ (buffer->getNumSamples(), blockSize);
    }

    // Each LFO signal buffer holds one channel of one block.
    for (const auto& buffer : p.lfoSignalBuffers)
    {
        EXPECT_EQ (buffer.getNumChannels(), 1);
        EXPECT_EQ (buffer.getNumSamples(), blockSize);
    }
}

/** Runs the output stage over a block of the prepared size: nothing may overrun or go non-finite. */
void expectOutputStageRuns (Processor& p)
{
    juce::AudioBuffer<float> block (2, p.hostBlockSize);
    block.clear();
    // A single impulse at the first sample, so the stage processes a signal that is not silent.
    block.setSample (0, 0, 1.0f);
    p.dryBuffer.clear();
    p.processOutputStage (block, block.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
}
} // namespace

TEST (PrepareToPlay, unusableRatesAndBlockSizesFallBackAndReloadNothing)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { double rate; int block; double expectedRate; int expectedBlock; };
    // Rate and block fall back separately: a block of -64 with a usable 96000 keeps 96000 and uses
    // 256, and a NaN rate with 128 becomes 44100 and keeps 128.
    const Case cases[] {
        { 0.0, 0, 44100.0, 256 },
        { -48000.0, 512, 44100.0, 512 },
        { 48000.0, 0, 48000.0, 256 },
        { 96000.0, -64, 96000.0, 256 },
        { nan, 128, 44100.0, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.block << " samples");
        Processor p;
        p.prepareToPlay (c.rate, c.block);

        EXPECT_EQ (p.hostSampleRate, c.expectedRate);
        EXPECT_EQ (p.hostBlockSize, c.expectedBlock);
        // The loaded pair keeps the values this test expects when nothing was accepted, so no IR
        // reload is started.
        EXPECT_EQ (p.loadedSampleRate, 22050.123);
        EXPECT_EQ (p.loadedBlockSize, 542);
        EXPECT_EQ (p.eqSections[0].getSampleRate(), c.expectedRate);
        // No parameter update is left pending after a fallback preparation.
        EXPECT_FALSE (p.parametersDirty.load());
        expectBuffersSized (p, c.expectedBlock);
        expectOutputStageRuns (p);
    }
}

TEST (PrepareToPlay, theLoadedPairFollowsOnlyChangesOfRateOrBlockSize)
{
    struct Step { double rate; int block; double loadedRate; int loadedBlock; };
    // Each step compares the new call with the pair from the previous accepted call, so a repeated
    // call changes nothing.
    const Step steps[] {
        { 48000.0, 512, 48000.0, 512 },
        { 48000.0, 512, 48000.0, 512 },
        { 48000.0, 256, 48000.0, 256 }, // a block size change alone counts
        { 0.0, 0, 48000.0, 256 },       // unusable values leave the pair alone
        { 44100.0, 256, 44100.0, 256 },
    };

    Processor p;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << s.rate << " Hz, " << s.block << " samples");
        p.prepareToPlay (s.rate, s.block);
        EXPECT_EQ (p.loadedSampleRate, s.loadedRate);
        EXPECT_EQ (p.loadedBlockSize, s.loadedBlock);
    }
}

TEST (PrepareToPlay, theFirstBlockAfterPreparationHasNoGlide)
{
    Processor p;
    p.prepareToPlay (44100.0, 256);

    // Changes made while no audio runs start glides, and are pushed by the next preparation.
    setPlain (p, "EQ Band2 Gain 1", 9.0f);
    setPlain (p, "EQ LowPass Freq 2", 5000.0f);
    setPlain (p, "Waveshaper Shape", 0.5f);
    setPlain (p, "Waveshaper Ceiling", 0.25f);
    p.wetParameter->setValue (0.9f);
    p.slotParameters[Processor::mixRow][1]->setValue (0.2f);
    dynamic_cast<kestra::KestraParameterBool*> (p.slotParameters[Processor::eqEnableRow][0])->setValue (0.0f);
    // Applying the changes here starts their glides, which the next preparation must settle.
    p.updateDSPParameters();

    p.prepareToPlay (48000.0, 512);

    for (auto* parameter : p.getParameters())
    {
        if (auto* f = dynamic_cast<kestra::KestraParameterFloat*> (parameter))
        {
            EXPECT_FALSE (f->plainRamp.isSmoothing()) << f->getName (100);
            EXPECT_FALSE (f->normalisedRamp.isSmoothing()) << f->getName (100);
            // 480 steps at the new 48000 Hz rate is 10 ms, so the ramp length is worked out again
            // from the new rate.
            EXPECT_EQ (f->plainRamp.steps.load(), 480) << f->getName (100);
        }
        else if (auto* b = dynamic_cast<kestra::KestraParameterBool*> (parameter))
        {
            EXPECT_FALSE (b->ramp.isSmoothing()) << b->getName (100);
        }
    }

    EXPECT_FALSE (p.eqSections[0].isGliding());
    EXPECT_FALSE (p.eqSections[1].isGliding());
    // The EQ's current value equals the parameter's stored value exactly, so the first block
    // starts at the target value with no glide.
    EXPECT_EQ (p.eqSections[0].getCurrentValue (EqSection::band2Gain), p.slotParameters[Processor::eqBand2GainRow][0]->value.load());
    EXPECT_EQ (p.eqSections[1].getCurrentValue (EqSection::lowPassFrequency),
               p.slotParameters[Processor::eqLowPassFreqRow][1]->value.load());
    EXPECT_NEAR (p.eqSections[1].getCurrentValue (EqSection::lowPassFrequency), 5000.0f, 1.0f);

    EXPECT_FALSE (p.outputStage.waveshaperDrive.isSmoothing());
    EXPECT_FLOAT_EQ (p.outputStage.waveshaperDrive.current.load(), 10.1f);
    EXPECT_FALSE (p.outputStage.waveshaperCeiling.isSmoothing());
    EXPECT_FLOAT_EQ (p.outputStage.waveshaperCeiling.current.load(), 0.25f);
    EXPECT_EQ (p.outputStage.waveshaperDrive.steps.load(), 480);

    EXPECT_FALSE (p.bypassCrossfader.isFading());
    EXPECT_FALSE (p.slotBypassCrossfaders[0].isFading());
}

TEST (PrepareToPlay, swapFadeLengthsFollowTheBufferingSetting)
{
    struct Case { bool buffering; double rate; double outSeconds, inSeconds; };
    const Case cases[] {
        { false, 48000.0, 0.025, 0.025 },
        { true, 48000.0, 0.1, 0.09 },
        { true, 22050.0, 0.1, 0.09 },
    };

    for (const auto& c : cases)
    {
        Processor p;
        p.presetLoadBuffering = c.buffering;
        p.prepareToPlay (c.rate, 256);

        for (int s = 0; s < Processor::numSlots; ++s)
        {
            const auto& fadeOut = p.irHandOver.getFadeOut (s);
            const auto& fadeIn = p.irHandOver.getFadeIn (s);
            // Step is 1 / (seconds × rate). For example, 0.025 s at 48000 Hz is 1 / 1200, and 0.1
            // s at 22050 Hz is 1 / 2205.
            EXPECT_FLOAT_EQ (fadeOut.step, (float) (1.0 / (c.outSeconds * c.rate)));
            EXPECT_FLOAT_EQ (fadeIn.step, (float) (1.0 / (c.inSeconds * c.rate)));
            // Both fades start finished at their resting ends, the fade-out falling and the
            // fade-in rising, so no swap is in progress after preparation.
            EXPECT_TRUE (fadeOut.isFalling() && fadeOut.isFinished());
            EXPECT_TRUE (! fadeIn.isFalling() && fadeIn.isFinished());
        }
    }
}

TEST (PrepareToPlay, aProjectReopenedAtAnotherRateHasItsIrsConvertedBandLimited)
{
    // A 96 kHz IR holding a 1 kHz and a 40 kHz tone: at 44.1 kHz the 40 kHz tone would fold to
    // 4.1 kHz.
    vesk::test::ScopedTempFolder folder;
    auto ir = vesk::test::makeTone (1000.0, 96000.0, 24000, 2, 0.5f);
    const auto high = vesk::test::makeTone (40000.0, 96000.0, 24000, 2, 0.5f);

    // The 40 kHz tone is mixed into both channels on top of the 1 kHz tone.
    for (int c = 0; c < 2; ++c)
        ir.addFrom (c, 0, high, c, 0, ir.getNumSamples());

    const auto file = vesk::test::writeWavFile (folder.get().getChildFile ("tones.wav"), ir, 96000.0);

    Processor p;
    p.prepareToPlay (96000.0, 512);
    p.setIrPath (0, file.getFullPathName());
    ASSERT_TRUE (p.loadIR (0, false).wasOk());

    p.prepareToPlay (44100.0, 512);
    const auto processed = *p.engines[0]->getProcessedIr();
    // 24000 samples at 96 kHz last 0.25 s, which is 11025 samples at 44.1 kHz. This shows the IR
    // was converted to the new rate and not only reinterpreted.
    ASSERT_EQ (processed.getNumSamples(), 11025);

    for (int c = 0; c < 2; ++c)
    {
        const auto kept = vesk::test::toneAmplitude (processed, c, 1000.0, 44100.0);
        ASSERT_GT (kept, 0.0);
        // If the IR were resampled without filtering, energy would show up at 4.1 kHz. Requiring
        // it to be at least 100 dB below the kept 1 kHz tone shows the conversion filtered out
        // content above the new Nyquist frequency.
        EXPECT_LE (vesk::test::decibels (vesk::test::toneAmplitude (processed, c, 4100.0, 44100.0) / kept), -100.0);
    }
}
