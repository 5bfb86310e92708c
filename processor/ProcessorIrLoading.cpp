#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/RegularFile.h"
#include "processor/PresetDocument.h"
#include "processor/ProcessorAccess.h"

// IR loading and swap

namespace
{
constexpr int readingWaits = 15;       // bounded wait for another load of the slot: 15 x 110 ms
constexpr int readingWaitMs = 110;

/** Sleeps up to ms in 10 ms steps; false when the calling thread was asked to exit. */
bool sleepUnlessExiting (int ms)
{
    for (int waited = 0; waited < ms; waited += 10)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        juce::Thread::sleep (10);
    }

    return ! juce::Thread::currentThreadShouldExit();
}
} // namespace

bool VeskConvolver2AudioProcessor::isTrueStereoMarker (const juce::String& path) noexcept
{
    return path == "./TrueStereoQuad" || path == ".\\TrueStereoQuad";
}

juce::String VeskConvolver2AudioProcessor::getIrPath (int slot) const
{
    const juce::SpinLock::ScopedLockType lock (irPathLock);
    return irPaths[(size_t) slot];
}

void VeskConvolver2AudioProcessor::setIrPath (int slot, const juce::String& path)
{
    const juce::SpinLock::ScopedLockType lock (irPathLock);
    storeIrPath (slot, path);
}

void VeskConvolver2AudioProcessor::storeIrPath (int slot, const juce::String& path)
{
    irPaths[(size_t) slot] = path;

    if (slot == 1)
        secondSlotFollowsQuad.store (isTrueStereoMarker (path));
}

bool VeskConvolver2AudioProcessor::awaitsTrueStereoHalf (int slot) const noexcept
{
    // IR 1's swap state is read after IR 2's: a request sets IR 1's first.
    return slot == 1 && secondSlotFollowsQuad.load() && ! quadHalfPending.load() && irSwapState[0].load() != -1;
}

juce::String VeskConvolver2AudioProcessor::getLoadedIrPath (int slot) const
{
    const juce::SpinLock::ScopedLockType lock (irPathLock);
    return loadedIrPaths[(size_t) slot];
}

void VeskConvolver2AudioProcessor::setLoadedIrPath (int slot, const juce::String& path)
{
    const juce::SpinLock::ScopedLockType lock (irPathLock);
    loadedIrPaths[(size_t) slot] = path;
}

juce::String VeskConvolver2AudioProcessor::getIrLoadMessage (int slot) const
{
    const juce::SpinLock::ScopedLockType lock (irPathLock);
    return irLoadMessages[(size_t) slot];
}

void VeskConvolver2AudioProcessor::recordIrLoad (int slot, IrLoadStatus status, const juce::String& message)
{
    {
        const juce::SpinLock::ScopedLockType lock (irPathLock);
        irLoadMessages[(size_t) slot] = message;
    }

    irLoadStatus[(size_t) slot].store ((int) status);
}

void VeskConvolver2AudioProcessor::requestIRSwap (int slot, const juce::String& path, bool reload)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    {
        const juce::SpinLock::ScopedLockType lock (irPathLock);
        storeIrPath (slot, path);

        if (reload)
            loadedIrPaths[(size_t) slot] = {};
    }

    markSwapRequested (slot);
}

void VeskConvolver2AudioProcessor::markSwapRequested (int slot) noexcept
{
    // Counted first: whoever sees the state at 0 sees this request counted.
    swapRequests[(size_t) slot].fetch_add (1);
    irSwapState[(size_t) slot].store (0);
}

void VeskConvolver2AudioProcessor::loadRenderedIr (int slot, const juce::File& file, RenderedIrFile::Destination destination)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    const juce::ScopedLock presetScope (presetLock);
    const auto path = file.getFullPathName();
    const auto isOwnFile = destination == RenderedIrFile::Destination::newFile;
    const auto replaced = std::exchange (unnamedRenders[(size_t) slot], isOwnFile ? path : juce::String());

    requestIRSwap (slot, path, true);

    if (replaced.isEmpty() || replaced == path)
        return;

    for (int other = 0; other < numSlots; ++other)
        if (getIrPath (other) == replaced || unnamedRenders[(size_t) other] == replaced)
            return;

    juce::File (replaced).deleteFile();
}

void VeskConvolver2AudioProcessor::forgetNamedRenders() const
{
    for (auto& render : unnamedRenders)
        for (int slot = 0; slot < numSlots; ++slot)
            if (render.isNotEmpty() && render == getIrPath (slot))
                render.clear();
}

juce::Result VeskConvolver2AudioProcessor::loadIRWhileSilent (int slot, bool force)
{
    auto& state = irSwapState[(size_t) slot];
    auto& requests = swapRequests[(size_t) slot];

    // Read before the load reads the path: a request counted by then names a path the load takes.
    const auto request = requests.load();
    const auto requested = state.load() == 0;
    auto result = loadIR (slot, force);

    const auto settled = result.wasOk() || getIrLoadStatus (slot) == IrLoadStatus::missing;

    if (requested && settled && requests.load() == request)
    {
        // Only a swap that has not begun is done with; one asked for in the meantime keeps its
        // request, whenever it came.
        auto expected = 0;

        if (state.compare_exchange_strong (expected, -1) && requests.load() != request)
            state.store (0);
    }

    return result;
}

void VeskConvolver2AudioProcessor::noteAudioStopped() noexcept
{
    auto running = AudioFlow::running;
    audioFlow.compare_exchange_strong (running, AudioFlow::standingStill);
}

bool VeskConvolver2AudioProcessor::acquireIrReading (int slot)
{
    for (int wait = 0; wait <= readingWaits; ++wait)
    {
        if (! irReading[(size_t) slot].exchange (true))
            return true;

        if (wait == readingWaits || ! sleepUnlessExiting (readingWaitMs))
            break;
    }

    return false;
}

juce::Result VeskConvolver2AudioProcessor::loadOneOrTwoChannels (int slot, const juce::AudioBuffer<float>& ir,
                                                                 double fileSampleRate)
{
    const auto targets = DspParameterPush::read (*this);
    return engines[(size_t) slot]->loadImpulseResponse (ir, fileSampleRate, hostSampleRate, (double) hostBlockSize,
                                                        autoGain.load() ? -1.0f : 1.0f,
                                                        targets.slots[(size_t) slot].irEdit);
}

void VeskConvolver2AudioProcessor::handOverTrueStereoHalf (const juce::AudioBuffer<float>& quad)
{
    // IR 2 owns its half while it reads it; the buffer keeps its storage when large enough.
    quadSplitBuffer.setSize (2, quad.getNumSamples(), false, false, true);

    for (int c = 0; c < 2; ++c)
        quadSplitBuffer.copyFrom (c, 0, quad, c + 2, 0, quad.getNumSamples());

    quadHalfPending.store (true);
}

juce::Result VeskConvolver2AudioProcessor::loadTrueStereoHalf()
{
    if (! acquireIrReading (1))
        return juce::Result::fail ("IR 2 is still being loaded.");

    auto result = juce::Result::ok();

    if (quadHalfPending.exchange (false))
    {
        result = loadOneOrTwoChannels (1, quadSplitBuffer, irFileSampleRate[0].load());

        if (result.wasOk())
            irFileSampleRate[1] = irFileSampleRate[0].load();
        else
            quadHalfPending.store (true); // the next load of IR 2 tries again
    }

    irReading[1].store (false);
    recordIrLoad (1, result.wasOk() ? IrLoadStatus::loaded : IrLoadStatus::failed, result.getErrorMessage());
    return result;
}

juce::Result VeskConvolver2AudioProcessor::loadIR (int slot, bool force, SetterThread thread)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return juce::Result::fail ("No such IR slot.");

    auto& engine = *engines[(size_t) slot];
    const auto path = getIrPath (slot);

    // IR 2's marker stands for channels 3-4 of IR 1's four-channel file, never for a file.
    if (isTrueStereoMarker (path))
        return slot == 1 && quadHalfPending.load() ? loadTrueStereoHalf() : juce::Result::ok();

    const auto previous = getLoadedIrPath (slot);
    const auto fileAtPath = PresetDocument::fileAt (path);
    const auto fileExists = kestra::isRegularFile (fileAtPath);

    if (path != previous || force)
    {
        setLoadedIrPath (slot, path);

        if (path.isEmpty())
        {
            engine.unloadImpulseResponse();
            recordIrLoad (slot, IrLoadStatus::none, {});
            return juce::Result::ok();
        }

        if (! fileExists)
        {
            // The path stays (a project saved now keeps its reference); nothing counts as
            // loaded, so the file loads again once asked for or back.
            setLoadedIrPath (slot, {});
            engine.unloadImpulseResponse();
            const auto message = "The impulse response file is missing: " + path;
            recordIrLoad (slot, IrLoadStatus::missing, message);
            return juce::Result::fail (message);
        }

        auto result = juce::Result::ok();

        if (! acquireIrReading (slot))
        {
            result = juce::Result::fail ("The slot is still being loaded.");
        }
        else
        {
            auto& raw = rawIr[(size_t) slot];
            double fileRate = 0.0;
            result = engine.readImpulseResponseFile (fileAtPath, raw, fileRate, hostSampleRate);

            if (result.wasOk() && raw.getNumChannels() == 4 && slot != 0)
                result = juce::Result::fail ("A four-channel impulse response loads through IR 1.");

            if (result.wasOk())
                result = loadOneOrTwoChannels (slot, raw, fileRate); // the engine takes channels 1-2

            if (result.wasOk())
            {
                irFileSampleRate[(size_t) slot] = fileRate;

                if (raw.getNumChannels() == 4)
                {
                    if (acquireIrReading (1))
                    {
                        handOverTrueStereoHalf (raw);
                        irReading[1].store (false);
                    }

                    setIrPath (1, trueStereoMarker);
                    setLoadedIrPath (1, trueStereoMarker);
                    markSwapRequested (1);

                    if (convolutionModeParameter != nullptr)
                    {
                        const auto& range = convolutionModeParameter->getNormalisableRange();
                        const auto index = (float) ProcessorAccess::trueStereoMode;
                        setParameterFromPlugin (*convolutionModeParameter, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (index)), thread);
                    }
                }
            }

            irReading[(size_t) slot].store (false);
        }

        if (result.failed())
        {
            // The previous IR keeps playing, and the loaded path names it again so that the
            // next load retries the requested file.
            setLoadedIrPath (slot, previous);
            recordIrLoad (slot, IrLoadStatus::failed, result.getErrorMessage());
            return result;
        }

        recordIrLoad (slot, IrLoadStatus::loaded, {});
        return result;
    }

    if (path.isNotEmpty() && fileExists)
        return juce::Result::ok();

    engine.unloadImpulseResponse();

    if (path.isEmpty())
        return juce::Result::ok();

    setLoadedIrPath (slot, {});
    const auto message = "The impulse response file is missing: " + path;
    recordIrLoad (slot, IrLoadStatus::missing, message);
    return juce::Result::fail (message);
}

void VeskConvolver2AudioProcessor::advanceIRSwap (int slot) noexcept
{
    auto& stateField = irSwapState[(size_t) slot];
    auto& engine = *engines[(size_t) slot];
    auto& loader = *irLoaderThreads[(size_t) slot];
    const auto buffered = presetLoadBuffering.load();
    const auto busy = engine.isBusy();
    const auto loading = loader.isLoading();

    auto state = stateField.load();
    auto next = state;

    const auto resetSlot = [&engine]
    {
        if (engine.isReady())
            engine.resetConvolvers();
    };

    const auto load = [this, slot, &loader]
    {
        if (loadIrInAudioThread.load())
            loadIR (slot, false, SetterThread::audio);
        else
            loader.requestLoad();
    };

    // A buffered swap pauses in state 2, so its later states come one step later.
    const auto fadeInState = swapFadeInState();
    const auto waitState = fadeInState - 1;
    const auto loadState = waitState - 1;

    // A build begun while audio stood still goes on: the swap fades out (or, when nothing has
    // sounded since, is silent at once) and waits for it instead of playing on meanwhile.
    const auto silentBuild = silentBuildUnderWay (slot);

    if (state == 0)
    {
        // Nothing sounded before this block, so a slot with an IR in place starts with it (the
        // build may just have put it there); the swap begins with the next block if still asked for.
        if (silentBuild && blockFollowsStandstill && engine.isReady())
            return;

        if (! silentBuild && (busy || loading || awaitsTrueStereoHalf (slot)))
            return;

        swapStartMs = juce::Time::getMillisecondCounterHiRes();
        setSwapFadeLengths (slot); // "PresetLoadBuffering" may have changed since the last swap
        swapFadeOut[(size_t) slot].restart();

        if (swapSilenced[(size_t) slot] || (silentBuild && blockFollowsStandstill))
            swapFadeOut[(size_t) slot].finish();

        next = 1;
    }
    else if (state == 1)
    {
        if (! swapFadeOut[(size_t) slot].isFinished() || loading || silentBuild || engine.isResetting()
            || (! buffered && busy))
            return;

        resetSlot();

        if (buffered)
            swapPauseSamples = 10 * hostBlockSize;

        next = 2;
    }
    else if (buffered && state == 2)
    {
        if (swapPauseSamples >= 0)
        {
            swapPauseSamples -= hostBlockSize;
            return;
        }

        next = 3;
    }
    else if (state == loadState)
    {
        load();
        next = waitState;
    }
    else if (state == waitState)
    {
        if (engine.isBusy() || loader.isLoading())
            return;

        swapFadeIn[(size_t) slot].restart();
        next = fadeInState;
    }
    else if (state == fadeInState)
    {
        if (! swapFadeIn[(size_t) slot].isFinished())
            return;

        swapDurationMs[(size_t) slot] = juce::Time::getMillisecondCounterHiRes() - swapStartMs;
        next = -1;
    }
    else
    {
        return;
    }

    // A request that arrived meanwhile (state 0 again) wins over this step.
    stateField.compare_exchange_strong (state, next);
}

void VeskConvolver2AudioProcessor::setSwapFadeLengths (int slot) noexcept
{
    const auto buffered = presetLoadBuffering.load() ? 1.0 : 0.0;
    swapFadeOut[(size_t) slot].setLength ((25.0 + 75.0 * buffered) / 1000.0, hostSampleRate);
    swapFadeIn[(size_t) slot].setLength ((25.0 + 65.0 * buffered) / 1000.0, hostSampleRate);
}

void VeskConvolver2AudioProcessor::applyIRSwapFade (int slot, float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto state = irSwapState[(size_t) slot].load();
    const auto fadeInState = swapFadeInState();

    auto& silenced = swapSilenced[(size_t) slot];

    // A swap asked for again while the slot is silent for the one before keeps it silent.
    if ((state >= 1 && state < fadeInState) || (state == 0 && silenced))
    {
        swapFadeOut[(size_t) slot].applyOrFinish (channels, numChannels, numSamples);
        silenced = swapFadeOut[(size_t) slot].isFinished();
    }
    else
    {
        if (state == fadeInState)
            swapFadeIn[(size_t) slot].applyOrFinish (channels, numChannels, numSamples);

        silenced = false;
    }
}

void VeskConvolver2AudioProcessor::timerCallback (int timerID)
{
    if (timerID == 3)
    {
        if (! isTimerRunning (messagePollTimerId) && pollAudioThreadHandOvers())
            startMessagePoll();

        if (housekeepingTicks.load() + 1 > 5)
        {
            noteAudioStopped();
            housekeepingTicks.store (-5);
            updateDSPParameters();
            startTimer (1, 5);
            startTimer (2, 5);
        }
        else
        {
            housekeepingTicks.fetch_add (1);
        }
    }
    else if (timerID == 1 || timerID == 2)
    {
        // A build the loader runs while audio stands still settles the slot itself (IR 2 with
        // the true-stereo marker waits for IR 1's build to hand it its half).
        if (! silentBuildUnderWay (timerID - 1))
            loadIRWhileSilent (timerID - 1, false);

        stopTimer (timerID);
    }
    else if (timerID == messagePollTimerId)
    {
        if (pollAudioThreadHandOvers())
            quietPolls = 0;
        else if (++quietPolls >= quietPollsBeforeStopping)
            stopTimer (messagePollTimerId);
    }
}

bool VeskConvolver2AudioProcessor::pollAudioThreadHandOvers()
{
    auto found = recallRequestedSnapshot();
    found = notifyHostOfAudioThreadChanges() || found;
    found = tellHostOfTailChange() || found;

    for (auto& engine : engines)
        found = engine->deliverChanges() || found;

    return found;
}

void VeskConvolver2AudioProcessor::startMessagePoll()
{
    quietPolls = 0;

    if (! isTimerRunning (messagePollTimerId))
        startTimer (messagePollTimerId, messagePollTimerMs);
}
