#include "ProcessorTestHelpers.h"
#include "support/AllocationTrap.h"
#include "support/AudioFileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace irSwapTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Status = Processor::IrLoadStatus;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

enum class Format { wav, aiff, flac };

/** Writes a decaying noise IR of the given channels and length in the format. */
juce::File writeIr (const juce::File& folder, const juce::String& name, Format format, int channels, int length,
                    juce::int64 seed = 1)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;

    if (format == Format::wav)
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == Format::aiff)
        audioFormat = std::make_unique<juce::AiffAudioFormat>();
    else
        audioFormat = std::make_unique<juce::FlacAudioFormat>();

    auto file = folder.getChildFile (name + audioFormat->getFileExtensions()[0]);
    file.deleteFile();
    auto ir = vesk::test::makeNoise (channels, length, seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.5f * std::exp (-6.0f * (float) i / (float) length));

    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, 24, {}, 0));

    if (writer == nullptr)
    {
        ADD_FAILURE() << "no writer for " << name;
        return file;
    }

    writer->writeFromAudioSampleBuffer (ir, 0, length);
    return file;
}

std::unique_ptr<Processor> makeProcessor (bool audioThreadLoads, bool buffering)
{
    auto p = std::make_unique<Processor>();
    p->loadIrInAudioThread = audioThreadLoads;
    p->presetLoadBuffering = buffering;
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** Runs the swap machine and its fade over blocks of ones until the slot is idle again;
    returns the states seen block by block and the faded signal. */
struct SwapRun
{
    std::vector<IrHandOver::State> states;
    std::vector<float> signal;
};

SwapRun runSwap (Processor& p, int slot)
{
    SwapRun run;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int guard = 0; guard < 200000 && ! p.irHandOver.isIdle (slot); ++guard)
    {
        p.advanceIRSwap (slot);
        run.states.push_back (p.irHandOver.getState (slot));

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, blockSize);

        p.irHandOver.applyFade (slot, block.getArrayOfWritePointers(), 2, blockSize);
        run.signal.insert (run.signal.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);

        if (p.irLoaderThreads[(size_t) slot]->isLoading() || p.engines[(size_t) slot]->isBusy())
            juce::Thread::sleep (1); // a loader works meanwhile; not a timing assumption
    }

    EXPECT_EQ (p.irHandOver.getState (slot), IrHandOver::State::idle);
    return run;
}

std::vector<IrHandOver::State> distinct (const std::vector<IrHandOver::State>& states)
{
    std::vector<IrHandOver::State> result;

    for (auto s : states)
        if (result.empty() || result.back() != s)
            result.push_back (s);

    return result;
}

/** The engine's output for a unit impulse followed by silence, once it adopted its new pair. */
std::vector<float> impulseResponseOf (kestra::ConvolverEngine& engine, int numBlocks)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, blockSize);

    engine.serveResetRequest();

    for (int b = 0; b < numBlocks; ++b)
    {
        block.clear();

        if (b == 0)
            block.setSample (0, 0, 1.0f), block.setSample (1, 0, 1.0f);

        engine.convolve (block.getWritePointer (0), block.getWritePointer (1), blockSize, nullptr);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    return out;
}
} // namespace

//==============================================================================
struct FileCase
{
    const char* name;
    Format format;
    int channels;          // 0: the case writes its own file
    Status expected;
    bool loadsIntoSlot;    // the new IR plays (else the previous one keeps playing, or none)
};

class IrFileTable : public ::testing::TestWithParam<FileCase> {};

TEST_P (IrFileTable, loadReportsItsRealOutcome)
{
    const auto& c = GetParam();
    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (true, false);
    auto& engine = *p->engines[0];

    const auto previous = writeIr (folder.get(), "previous", Format::wav, 2, 4800, 7);
    p->setIrPath (0, previous.getFullPathName());
    ASSERT_TRUE (p->loadIR (0, false).wasOk());
    const auto previousLength = engine.getProcessedLength();

    juce::File file;
    const juce::String name (c.name);

    if (name == "missing")
        file = folder.get().getChildFile ("gone.wav");
    else if (name == "zero-length")
        (file = folder.get().getChildFile ("empty.wav")).create();
    else if (name == "truncated header")
    {
        const auto whole = writeIr (folder.get(), "whole", Format::wav, 2, 4800);
        juce::MemoryBlock bytes;
        whole.loadFileAsData (bytes);
        file = folder.get().getChildFile ("truncated.wav");
        file.replaceWithData (bytes.getData(), 30);
    }
    else if (name == "absurd length")
    {
        const auto whole = writeIr (folder.get(), "claims", Format::wav, 2, 480);
        juce::MemoryBlock bytes;
        whole.loadFileAsData (bytes);
        auto* data = static_cast<juce::uint8*> (bytes.getData());

        for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, "data", 4) == 0)
            {
                const juce::uint32 huge = 0x7ffffff0u;
                std::memcpy (data + i + 4, &huge, 4);
                break;
            }

        file = folder.get().getChildFile ("absurd.wav");
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
    else if (c.channels == 0)
    {
        // Files the framework's readers would take and misread: refused, the slot keeps its IR.
        using namespace vesk::test::AudioFileBytes;
        const auto fmt = format (1, 1, 48000, 16);
        const auto bytes = name == "lying chunk" ? wave ({ fmt, int16Samples (1, 480, 9000), chunk ("bext", juce::MemoryBlock ("x", 1), 1u << 20) })
                         : name == "float of 16 bits" ? wave ({ format (0xfffe, 1, 48000, 16, 3), int16Samples (1, 480, 9000) })
                         : name == "samples of 1e38" ? wave ({ format (3, 1, 48000, 32), float32Samples ({ 1.0e38f, -1.0e38f, 0.5f }) })
                         : plainWave (1, 240);
        file = folder.get().getChildFile (name.replaceCharacter (' ', '-') + ".wav");
        ASSERT_TRUE (writeTo (file, bytes)) << name;
    }
    else
        file = writeIr (folder.get(), name.replaceCharacter (' ', '-'), c.format, c.channels, 9600);

    p->setIrPath (0, file.getFullPathName());
    const auto result = p->loadIR (0, false);

    EXPECT_EQ (result.wasOk(), c.expected == Status::loaded) << result.getErrorMessage();
    EXPECT_EQ (p->getIrLoadStatus (0), c.expected);
    EXPECT_EQ (p->getIrPath (0), file.getFullPathName()); // the request is never erased
    EXPECT_EQ (p->getIrLoadMessage (0).isEmpty(), c.expected == Status::loaded);

    if (c.loadsIntoSlot)
    {
        EXPECT_EQ (p->getLoadedIrPath (0), file.getFullPathName());
        EXPECT_TRUE (engine.isReady());
        EXPECT_NE (engine.getProcessedLength(), previousLength);
        EXPECT_EQ (p->irFileSampleRate[0].load(), rate);
    }
    else if (c.expected == Status::missing)
    {
        EXPECT_TRUE (p->getLoadedIrPath (0).isEmpty()); // loads again when back
        EXPECT_TRUE (engine.hasResetRequest() || ! engine.isReady());
    }
    else
    {
        EXPECT_EQ (p->getLoadedIrPath (0), previous.getFullPathName()); // a retry happens
        EXPECT_TRUE (engine.isReady());
        EXPECT_FALSE (engine.hasResetRequest());
        EXPECT_EQ (engine.getProcessedLength(), previousLength);
    }

    const auto isQuad = c.channels == 4 && c.loadsIntoSlot;
    EXPECT_EQ (Processor::isTrueStereoMarker (p->getIrPath (1)), isQuad);
    EXPECT_EQ (p->irHandOver.getState (1), isQuad ? IrHandOver::State::requested : IrHandOver::State::idle);
    EXPECT_EQ (p->convolutionModeParameter->getIndex() == 4, isQuad);
}

INSTANTIATE_TEST_SUITE_P (Files, IrFileTable, ::testing::Values (
    FileCase { "mono", Format::wav, 1, Status::loaded, true },
    FileCase { "stereo", Format::aiff, 2, Status::loaded, true },
    FileCase { "four channels", Format::flac, 4, Status::loaded, true },
    FileCase { "three channels", Format::wav, 3, Status::failed, false },
    FileCase { "five channels", Format::flac, 5, Status::failed, false },
    FileCase { "missing", Format::wav, 0, Status::missing, false },
    FileCase { "zero-length", Format::wav, 0, Status::failed, false },
    FileCase { "truncated header", Format::wav, 0, Status::failed, false },
    FileCase { "absurd length", Format::wav, 0, Status::failed, false },
    FileCase { "lying chunk", Format::wav, 0, Status::failed, false },
    FileCase { "float of 16 bits", Format::wav, 0, Status::failed, false },
    FileCase { "samples of 1e38", Format::wav, 0, Status::failed, false },
    FileCase { "rate of 1 Hz", Format::wav, 0, Status::failed, false }));

TEST (IrLoad, samePathWithoutForceReadsNothingAndMissingFilesReturn)
{
    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (true, false);
    const auto file = writeIr (folder.get(), "ir", Format::wav, 2, 4800);
    p->setIrPath (0, file.getFullPathName());
    ASSERT_TRUE (p->loadIR (0, false).wasOk());
    const auto length = p->engines[0]->getProcessedLength();

    // Replaced by a file that would fail to load: an unforced load does not read it.
    writeIr (folder.get(), "ir", Format::wav, 3, 2400);
    EXPECT_TRUE (p->loadIR (0, false).wasOk());
    EXPECT_EQ (p->getIrLoadStatus (0), Status::loaded);
    EXPECT_EQ (p->engines[0]->getProcessedLength(), length);
    EXPECT_TRUE (p->loadIR (0, true).failed());

    // Gone while loaded: the periodic check unloads and marks it, the path stays.
    file.deleteFile();
    EXPECT_TRUE (p->loadIR (0, false).failed());
    EXPECT_EQ (p->getIrLoadStatus (0), Status::missing);
    EXPECT_EQ (p->getIrPath (0), file.getFullPathName());

    // Back again: the next check loads it.
    writeIr (folder.get(), "ir", Format::wav, 2, 4800);
    EXPECT_TRUE (p->loadIR (0, false).wasOk());
    EXPECT_EQ (p->getIrLoadStatus (0), Status::loaded);
    EXPECT_TRUE (p->engines[0]->isReady());
}

//==============================================================================
struct SwapCase
{
    bool buffering;
    bool audioThreadLoads;
    std::vector<IrHandOver::State> states;
    int fadeOutSamples;
    int fadeInSamples;
};

class IrSwapSequence : public ::testing::TestWithParam<SwapCase> {};

TEST_P (IrSwapSequence, fadesOutResetsLoadsAndFadesIn)
{
    const auto& c = GetParam();
    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (c.audioThreadLoads, c.buffering);
    const auto file = writeIr (folder.get(), "swap", Format::aiff, 2, 4800);

    p->requestIRSwap (0, file.getFullPathName(), false);
    const auto run = runSwap (*p, 0);

    EXPECT_EQ (distinct (run.states), c.states);
    EXPECT_TRUE (p->engines[0]->isReady());
    EXPECT_EQ (p->getLoadedIrPath (0), file.getFullPathName());
    EXPECT_GT (p->irHandOver.getLastSwapDurationMs (0), 0.0);

    // The fade-out reaches the floor after its length (within one step), silence holds
    // through reset and load, and the fade-in takes its own length.
    const auto& s = run.signal;
    const auto firstSilent = (int) (std::find (s.begin(), s.end(), 0.0f) - s.begin());
    EXPECT_NEAR (firstSilent, c.fadeOutSamples, 1);

    int lastSilent = firstSilent;

    for (int i = firstSilent; i < (int) s.size(); ++i)
        if (s[(size_t) i] == 0.0f)
            lastSilent = i;

    const auto firstFull = (int) (std::find (s.begin() + lastSilent, s.end(), 1.0f) - s.begin());
    EXPECT_NEAR (firstFull - lastSilent, c.fadeInSamples, 1);

    for (int i = lastSilent + 1; i < firstFull; ++i)
        ASSERT_GT (s[(size_t) i], s[(size_t) i - 1]);

    if (c.buffering)
    {
        const auto pauseBlocks = std::count (run.states.begin(), run.states.end(), IrHandOver::State::pausing);
        // The block that enters the pause, then eleven steps from 10 x block size down past 0.
        EXPECT_EQ (pauseBlocks, 12);
    }
}

using State = IrHandOver::State;
const std::vector<State> unbufferedSwap { State::fadingOut, State::startingLoad, State::awaitingLoad, State::fadingIn, State::idle };
const std::vector<State> bufferedSwap { State::fadingOut, State::pausing, State::startingLoad, State::awaitingLoad,
                                        State::fadingIn, State::idle };

INSTANTIATE_TEST_SUITE_P (Settings, IrSwapSequence, ::testing::Values (
    SwapCase { false, true, unbufferedSwap, 1200, 1200 },
    SwapCase { true, true, bufferedSwap, 4800, 4320 },
    SwapCase { false, false, unbufferedSwap, 1200, 1200 },
    SwapCase { true, false, bufferedSwap, 4800, 4320 }));

// The swap machine asks the slot's loader, which runs from the processor's construction on, with
// one semaphore post: the audio thread never starts, stops or waits for a thread, so the whole
// swap costs it no heap call, no lock and no condition broadcast.
TEST (IrSwap, theAudioThreadOnlySignalsTheLoader)
{
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "the trap is left out of sanitizer builds";

    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (false, false);
    ASSERT_TRUE (p->irLoaderThreads[0]->isThreadRunning());
    p->requestIRSwap (0, writeIr (folder.get(), "signalled", Format::wav, 2, 4800).getFullPathName(), false);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    block.clear();
    p->processBlock (block, midi);

    vesk::test::AllocationTrap::Counts seen;
    {
        const vesk::test::AllocationTrap trap;

        for (int guard = 0; guard < 20000 && ! p->irHandOver.isIdle (0); ++guard)
        {
            block.clear();
            p->processBlock (block, midi);

            if (p->irLoaderThreads[0]->isLoading() || p->engines[0]->isBusy())
                juce::Thread::sleep (1); // the loader works meanwhile
        }

        seen = trap.counts();
    }

    EXPECT_EQ (p->irHandOver.getState (0), IrHandOver::State::idle);
    EXPECT_TRUE (p->engines[0]->isReady());
    EXPECT_EQ (seen, vesk::test::AllocationTrap::onlyWakes (1)); // the loader's
}

TEST (IrSwap, loaderThreadAndAudioThreadLoadTheSameIr)
{
    vesk::test::ScopedTempFolder folder;
    const auto file = writeIr (folder.get(), "same", Format::flac, 2, 6000, 3);
    std::vector<std::vector<float>> outputs;

    for (const auto audioThreadLoads : { false, true })
    {
        auto p = makeProcessor (audioThreadLoads, false);
        p->requestIRSwap (0, file.getFullPathName(), false);
        runSwap (*p, 0);
        outputs.push_back (impulseResponseOf (*p->engines[0], 30));
    }

    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    EXPECT_GT (std::abs (outputs[0][0]) + std::abs (outputs[0][100]), 0.0f);

    for (size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_EQ (outputs[0][i], outputs[1][i]) << i;
}

TEST (IrSwap, fourChannelFileRunsSecondSlotThroughItsOwnSwap)
{
    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (false, false);
    const auto file = writeIr (folder.get(), "quad", Format::wav, 4, 4800);

    p->requestIRSwap (0, file.getFullPathName(), false);
    runSwap (*p, 0);
    ASSERT_EQ (p->irHandOver.getState (1), IrHandOver::State::requested);
    EXPECT_FALSE (p->engines[1]->isReady());

    const auto run = runSwap (*p, 1);
    EXPECT_EQ (distinct (run.states), unbufferedSwap);
    EXPECT_NE (std::find (run.signal.begin(), run.signal.end(), 0.0f), run.signal.end());
    EXPECT_TRUE (p->engines[1]->isReady());
    EXPECT_TRUE (Processor::isTrueStereoMarker (p->getLoadedIrPath (1)));

    // The halves differ: channels 3-4 reached IR 2.
    EXPECT_NE (impulseResponseOf (*p->engines[0], 4), impulseResponseOf (*p->engines[1], 4));

    // A preset's backslash form is recognised too and never read as a file.
    p->setIrPath (1, ".\\TrueStereoQuad");
    EXPECT_TRUE (p->loadIR (1, true).wasOk());
    EXPECT_TRUE (p->engines[1]->isReady());
}

// A four-channel file asked for in both slots at once, as a preset or a host state asks: IR 2's
// swap waits for the second half instead of fading back in with its old IR and swapping again
// when IR 1's load hands the half over. The file is long, so that IR 1's load takes a while.
struct QuadSwapCase
{
    bool audioThreadLoads;
    bool buffering;
};

class QuadSwap : public ::testing::TestWithParam<QuadSwapCase> {};

TEST_P (QuadSwap, secondSlotSwapsOnceToTheNewHalf)
{
    const auto& c = GetParam();
    constexpr int quadLength = 96000;
    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (c.audioThreadLoads, c.buffering);
    vesk::test::setChoice (*p, "Convolution Mode", "TRUE STEREO");

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<IrHandOver::State> secondSlotStates;

    const auto runUntilIdle = [&]
    {
        secondSlotStates.clear();

        for (int guard = 0; guard < 20000 && (! p->irHandOver.isIdle (0) || ! p->irHandOver.isIdle (1)); ++guard)
        {
            block.clear();
            p->processBlock (block, midi);
            secondSlotStates.push_back (p->irHandOver.getState (1));

            for (int slot = 0; slot < 2; ++slot)
                if (p->irLoaderThreads[(size_t) slot]->isLoading() || p->engines[(size_t) slot]->isBusy())
                    juce::Thread::sleep (1); // a loader works meanwhile; not a timing assumption
        }
    };

    p->requestIRSwap (0, writeIr (folder.get(), "old 1", Format::wav, 2, 2400, 5).getFullPathName(), false);
    p->requestIRSwap (1, writeIr (folder.get(), "old 2", Format::wav, 2, 2400, 6).getFullPathName(), false);
    runUntilIdle();
    ASSERT_EQ (p->engines[1]->getProcessedLength(), 2400);

    p->requestIRSwap (0, writeIr (folder.get(), "quad", Format::wav, 4, quadLength, 7).getFullPathName(), false);
    p->requestIRSwap (1, Processor::trueStereoMarker, false);
    runUntilIdle();

    const auto states = distinct (secondSlotStates);
    EXPECT_EQ (std::count (states.begin(), states.end(), IrHandOver::State::fadingOut), 1) << "IR 2 faded out more than once";
    ASSERT_EQ (p->irHandOver.getState (1), IrHandOver::State::idle);
    EXPECT_EQ (p->engines[1]->getProcessedLength(), quadLength);
    EXPECT_EQ (p->engines[0]->getProcessedLength(), quadLength);
}

INSTANTIATE_TEST_SUITE_P (Loaders, QuadSwap, ::testing::Values (QuadSwapCase { false, false }, QuadSwapCase { false, true },
                                                                 QuadSwapCase { true, false }, QuadSwapCase { true, true }));

// The hand-over of IR 1's four-channel file asks IR 2 for its swap while IR 2 may already be in
// one (asked for with IR 1's, it starts as soon as the half is there): that swap takes the half
// with its load if it has not loaded yet. Only one that has loaded already is asked for again.
TEST (IrSwap, aSwapOnItsWayToItsLoadIsNotStartedOverByTheHalfsHandOver)
{
    using SwapState = IrHandOver::State;

    struct Case
    {
        SwapState whenAsked;
        int fadeOuts;
    };

    for (const auto& c : { Case { SwapState::requested, 1 }, Case { SwapState::fadingOut, 1 }, Case { SwapState::pausing, 1 },
                           Case { SwapState::startingLoad, 1 }, Case { SwapState::awaitingLoad, 2 },
                           Case { SwapState::fadingIn, 2 }, Case { SwapState::idle, 1 } })
    {
        SCOPED_TRACE ((int) c.whenAsked);
        IrHandOver handOver;
        handOver.prepare (rate, blockSize, true);
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<SwapState> states;

        const auto runBlock = [&]
        {
            block.clear();
            handOver.step (1, {}, true);
            handOver.applyFade (1, block.getArrayOfWritePointers(), 2, blockSize);
            states.push_back (handOver.getState (1));
        };

        if (c.whenAsked != SwapState::idle)
        {
            handOver.request (1);
            states.push_back (handOver.getState (1));

            for (int guard = 0; guard < 1000 && handOver.getState (1) != c.whenAsked; ++guard)
                runBlock();

            ASSERT_EQ (handOver.getState (1), c.whenAsked);
        }

        handOver.requestUnlessLoadIsAhead (1);
        states.push_back (handOver.getState (1));

        for (int guard = 0; guard < 1000 && ! handOver.isIdle (1); ++guard)
            runBlock();

        const auto seen = distinct (states);
        EXPECT_TRUE (handOver.isIdle (1));
        EXPECT_EQ (std::count (seen.begin(), seen.end(), SwapState::fadingOut), c.fadeOuts);
    }
}

TEST (IrSwap, fourChannelFileThroughSecondSlotIsRefused)
{
    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (true, false);
    p->setIrPath (1, writeIr (folder.get(), "quad", Format::wav, 4, 4800).getFullPathName());
    EXPECT_TRUE (p->loadIR (1, false).failed());
    EXPECT_EQ (p->getIrLoadStatus (1), Status::failed);
    EXPECT_FALSE (p->engines[1]->isReady());
}

TEST (IrSwap, housekeepingLoadsPendingPathsWhileNoAudioArrives)
{
    vesk::test::ScopedTempFolder folder;
    auto p = makeProcessor (false, false);
    const auto file = writeIr (folder.get(), "idle", Format::wav, 1, 2400);
    p->setIrPath (1, file.getFullPathName());

    for (int tick = 1; tick <= 5; ++tick)
    {
        p->timerCallback (3);
        EXPECT_EQ (p->housekeepingTicks.load(), tick);
        EXPECT_FALSE (p->isTimerRunning (2));
    }

    p->timerCallback (3);
    EXPECT_EQ (p->housekeepingTicks.load(), -5);
    EXPECT_TRUE (p->isTimerRunning (1));
    EXPECT_TRUE (p->isTimerRunning (2));

    // The re-check hands the load to the slot's loader: the host's thread gets back before the
    // file is read, however long it is (here the build is held at its start until released).
    juce::WaitableEvent released (true);
    p->onLoaderBuildStarting = [&released] (int) { while (! released.wait (10) && ! juce::Thread::currentThreadShouldExit()) {} };

    p->timerCallback (1);
    p->timerCallback (2);
    EXPECT_FALSE (p->isTimerRunning (1));
    EXPECT_FALSE (p->isTimerRunning (2));
    EXPECT_FALSE (p->engines[1]->isReady()) << "the re-check loaded the IR on the timer's thread";
    EXPECT_TRUE (p->irLoaderThreads[1]->isLoading());

    released.signal();
    ASSERT_TRUE (p->irHandOver.awaitSilentBuilds (10000));
    EXPECT_TRUE (p->engines[1]->isReady());
    EXPECT_EQ (p->getLoadedIrPath (1), file.getFullPathName());
    p->onLoaderBuildStarting = nullptr;
}

TEST (IrSwap, everyInstanceKeepsHouseOnTheTickTheyShare)
{
    const auto others = HousekeepingClock::getNumSubscribers();
    auto a = makeProcessor (false, false);
    auto b = makeProcessor (false, false);
    ASSERT_EQ (HousekeepingClock::getNumSubscribers(), others + 2);

    for (int tick = 0; tick < 6; ++tick)
        HousekeepingClock::tickNow();

    for (auto* p : { a.get(), b.get() })
    {
        EXPECT_EQ (p->housekeepingTicks.load(), -5);
        EXPECT_TRUE (p->isTimerRunning (1));
        EXPECT_TRUE (p->isTimerRunning (2));
    }

    b.reset();
    EXPECT_EQ (HousekeepingClock::getNumSubscribers(), others + 1);
    HousekeepingClock::tickNow();
    EXPECT_EQ (a->housekeepingTicks.load(), -4);

    a.reset();
    EXPECT_EQ (HousekeepingClock::getNumSubscribers(), others);
}

TEST (IrSwap, aTickCallbackMayEndAnotherSubscription)
{
    // Each ends the other: whichever the tick serves first, the other is never called.
    std::unique_ptr<HousekeepingClock::Subscription> first, second;
    int firstTicks = 0, secondTicks = 0;
    first = HousekeepingClock::subscribe ([&] { ++firstTicks; second.reset(); });
    second = HousekeepingClock::subscribe ([&] { ++secondTicks; first.reset(); });

    HousekeepingClock::tickNow();
    HousekeepingClock::tickNow();
    EXPECT_EQ (firstTicks + secondTicks, 2);
    EXPECT_TRUE (firstTicks == 0 || secondTicks == 0);
}

TEST (IrSwap, destructionDuringALoadJoinsTheLoader)
{
    vesk::test::ScopedTempFolder folder;
    const auto file = writeIr (folder.get(), "long", Format::wav, 2, 96000);

    for (int round = 0; round < 4; ++round)
    {
        auto p = makeProcessor (false, false);
        p->requestIRSwap (0, file.getFullPathName(), false);

        juce::AudioBuffer<float> block (2, blockSize);

        for (int guard = 0; guard < 1000 && p->irHandOver.getState (0) != IrHandOver::State::awaitingLoad; ++guard)
        {
            p->advanceIRSwap (0);
            p->irHandOver.applyFade (0, block.getArrayOfWritePointers(), 2, blockSize);
        }

        ASSERT_EQ (p->irHandOver.getState (0), IrHandOver::State::awaitingLoad);

        p.reset(); // must neither hang nor leave the loader touching freed engines
    }
}
} // namespace irSwapTests
