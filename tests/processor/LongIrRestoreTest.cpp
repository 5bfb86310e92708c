#include "PresetTestSupport.h"

#include <functional>

namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

constexpr int hostBlockSize = 512;

/** A four-channel IR of a few seconds at 192 kHz: decaying noise, loud from its first sample. */
juce::File writeLongQuadIr (const juce::File& folder)
{
    constexpr double rate = 192000.0;
    const auto length = (int) (3.0 * rate);
    auto ir = makeNoise (4, length, 41);

    for (int c = 0; c < 4; ++c)
    {
        auto* samples = ir.getWritePointer (c);

        for (int i = 0; i < length; ++i)
            samples[i] *= 0.5f * std::exp (-3.0f * (float) i / (float) length);
    }

    return writeWavFile (folder.getChildFile ("Cathedral.wav"), ir, rate, 24);
}

juce::AudioBuffer<float> processOneBlock (Processor& p, bool impulse)
{
    juce::AudioBuffer<float> block (2, hostBlockSize);
    block.clear();

    if (impulse)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, 0, 1.0f);

    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    return block;
}

bool loadersIdle (const Processor& p)
{
    for (int s = 0; s < Processor::numSlots; ++s)
        if (p.irLoaderThreads[(size_t) s]->isLoading() || p.engines[(size_t) s]->isBusy())
            return false;

    return true;
}

/** What a host does between loading a project and playing it: the message loop runs, here until
    both slots' loaders are done (a generous bound for slow builds). */
bool waitForTheLoaders (const Processor& p)
{
    for (int i = 0; i < 6000 && ! loadersIdle (p); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return loadersIdle (p);
}

/** Prepares the processor at 48 kHz and restores a state naming the IR in slot 1, whose build
    the caller holds. */
void restoreHeldWhilePrepared (Processor& p, const juce::File& ir)
{
    PresetFixture source;
    source.processor->setIrPath (0, ir.getFullPathName());
    const auto state = stateOf (*source.processor);

    p.prepareToPlay (48000.0, hostBlockSize);
    p.setStateInformation (state.getData(), (int) state.getSize());
}

/** Once every build has ended, IR 1 holds the three-second file built for a preparation at
    96 kHz with blocks of 256 samples. */
void expectBuiltForTheNewPreparation (Processor& p)
{
    ASSERT_TRUE (p.irHandOver.awaitSilentBuilds (30000));
    ASSERT_TRUE (waitForTheLoaders (p));
    ASSERT_TRUE (p.engines[0]->isReady());
    EXPECT_EQ (p.engines[0]->getHostSampleRate(), 96000.0);
    EXPECT_EQ (p.engines[0]->getBlockSizes().head, 256);
    EXPECT_EQ (p.engines[0]->getProcessedLength(), (juce::int64) (3.0 * 96000.0));
}

float peakOf (const juce::AudioBuffer<float>& block)
{
    return std::max (block.getMagnitude (0, 0, block.getNumSamples()), block.getMagnitude (1, 0, block.getNumSamples()));
}

/** The largest difference between two blocks, against the reference's peak. */
float differenceFrom (const juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& reference)
{
    float error = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            error = std::max (error, std::abs (block.getSample (c, i) - reference.getSample (c, i)));

    const auto peak = peakOf (reference);
    return peak > 0.0f ? error / peak : 1.0f;
}
} // namespace

// A project holding a long IR opens: the host's thread gets back from the restore long before
// the IR is built (hosts load instance after instance on it), the build goes on on the slots'
// loaders, and playback that starts after it has the reverb whole from its first block. Playback
// that starts while the IR is being built hears nothing of the slot until the IR is ready (no
// dry signal, no half-built IR) and then fades it in.
TEST (LongIrRestore, theHostIsNotHeldAndTheReverbIsWholeOnceBuilt)
{
    ScopedTempFolder temp;
    const auto ir = writeLongQuadIr (temp.get());

    PresetFixture source;
    auto& a = *source.processor;
    a.setIrPath (0, ir.getFullPathName());
    a.setIrPath (1, Processor::trueStereoMarker); // as a state saved after the file loaded holds it
    setChoice (a, "Convolution Mode", "TRUE STEREO");
    hearOnlyTheConvolution (a);
    const auto state = stateOf (a);

    // The reference: the same state restored before preparation, which builds it at once.
    const auto referenceFor = [&state] (double rate, int blockSize)
    {
        PresetFixture fixture;
        auto& r = *fixture.processor;
        r.setStateInformation (state.getData(), (int) state.getSize());
        r.prepareToPlay (rate, blockSize);
        EXPECT_TRUE (r.engines[0]->isReady() && r.engines[1]->isReady());
        return processOneBlock (r, true);
    };

    const auto at48k = referenceFor (48000.0, hostBlockSize);
    const auto at96k = referenceFor (96000.0, hostBlockSize);
    ASSERT_GT (peakOf (at48k), 0.01f);

    struct Case
    {
        const char* name;
        double rate;                               // the rate the host plays at in the end
        std::function<void (Processor&)> between;  // after the restore returned, before the build ended
        bool fadesIn;                              // audio started before the build ended
    };

    const auto restore = [&state] (Processor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); };

    const Case cases[] {
        { "played after the build", 48000.0, [] (Processor&) {}, false },
        { "restored twice in a row", 48000.0, restore, false },
        { "prepared for another rate meanwhile", 96000.0, [] (Processor& p) { p.prepareToPlay (96000.0, hostBlockSize); }, false },
        { "played while it is built", 48000.0, [] (Processor& p)
          {
              const auto block = processOneBlock (p, true);
              EXPECT_LT (peakOf (block), 1.0e-6f) << "the slot sounded before its IR was ready";
          },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture target;
        auto& p = *target.processor;
        hearOnlyTheConvolution (p);
        p.prepareToPlay (48000.0, hostBlockSize);
        HeldBuild held (p);

        restore (p);
        EXPECT_FALSE (p.engines[0]->isReady()) << "the restore waited for the whole build";
        EXPECT_TRUE (p.irLoaderThreads[0]->isLoading()) << "no build goes on after the restore";

        c.between (p);
        held.release();

        if (c.fadesIn)
        {
            // The host goes on playing while the IR is built (a block about every 10 ms, as a
            // host keeps them coming); the swaps wait for the build and fade each IR in.
            bool fadedIn[2] {};

            for (int b = 0; b < 6000 && (! p.irHandOver.isIdle (0) || ! p.irHandOver.isIdle (1)); ++b)
            {
                processOneBlock (p, false);

                for (int s = 0; s < 2; ++s)
                    fadedIn[s] = fadedIn[s] || p.irHandOver.getState (s) == IrHandOver::State::fadingIn;

                if (! loadersIdle (p))
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }

            EXPECT_TRUE (fadedIn[0] && fadedIn[1]) << "an IR came in without its fade";
        }

        ASSERT_TRUE (waitForTheLoaders (p));

        EXPECT_EQ (p.irHandOver.getState (0), IrHandOver::State::idle);
        EXPECT_EQ (p.irHandOver.getState (1), IrHandOver::State::idle);
        ASSERT_TRUE (p.engines[0]->isReady() && p.engines[1]->isReady());
        EXPECT_LT (differenceFrom (processOneBlock (p, true), c.rate == 48000.0 ? at48k : at96k), 1.0e-4f);
    }
}

// A host may close a project while its IRs are still being built: the instance goes at once,
// and nothing of it runs on.
TEST (LongIrRestore, anInstanceDestroyedWhileItsIrIsBuiltGoesAtOnce)
{
    ScopedTempFolder temp;
    PresetFixture target;
    HeldBuild held (*target.processor);
    restoreHeldWhilePrepared (*target.processor, writeLongQuadIr (temp.get()));
    EXPECT_TRUE (target.processor->irLoaderThreads[0]->isLoading());
    target.processor.reset();
}

// The host prepares again (a new rate and block size) while the restore's build runs: the build
// reads the pair once, whichever preparation it sees, and the preparation has the IR built again
// for its own pair, so the slot ends up built for the rate and block size the host plays at.
TEST (LongIrRestore, aPreparationDuringTheBuildLeavesTheIrBuiltForItsRateAndBlockSize)
{
    ScopedTempFolder temp;
    PresetFixture target;
    auto& p = *target.processor;
    HeldBuild held (p);
    restoreHeldWhilePrepared (p, writeLongQuadIr (temp.get()));

    held.release();
    p.prepareToPlay (96000.0, 256);

    expectBuiltForTheNewPreparation (p);
}

// The host prepares again (a new rate and block size) while a swap's load runs on the slot's
// loader, as when playback stops during a swap and the host changes its rate: the preparation
// leaves the load to the loader instead of loading the file on the host's thread (or waiting
// there for the running load), and the slot ends up built for the pair the host plays at.
TEST (LongIrRestore, aPreparationDuringASwapsLoadLeavesTheIrBuiltForItsRateAndBlockSize)
{
    ScopedTempFolder temp;
    PresetFixture target;
    auto& p = *target.processor;
    p.prepareToPlay (48000.0, hostBlockSize);
    processOneBlock (p, false);

    HeldBuild held (p);
    p.requestIRSwap (0, writeLongQuadIr (temp.get()).getFullPathName(), false);

    for (int b = 0; b < 100 && p.irHandOver.getState (0) != IrHandOver::State::awaitingLoad; ++b)
        processOneBlock (p, false);

    ASSERT_EQ (p.irHandOver.getState (0), IrHandOver::State::awaitingLoad);
    ASSERT_TRUE (p.irLoaderThreads[0]->isLoading());
    const auto lengthBefore = p.engines[0]->getProcessedLength();

    p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (p.engines[0]->getProcessedLength(), lengthBefore) << "the preparation loaded the IR on the host's thread";

    held.release();
    expectBuiltForTheNewPreparation (p);
}
