#include "processor/VeskConvolver2AudioProcessor.h"

#include "engine/Cancellation.h"
#include "engine/IrRebuildSteps.h"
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
    irPathKeys[(size_t) slot].store (irPathKey (path));

    if (slot == 1)
        secondSlotFollowsQuad.store (isTrueStereoMarker (path));
}

std::uint64_t VeskConvolver2AudioProcessor::irPathKey (const juce::String& path)
{
    return (std::uint64_t) (isTrueStereoMarker (path) ? juce::String (trueStereoMarker) : path).hashCode64();
}

bool VeskConvolver2AudioProcessor::holdsIr (int slot, const juce::String& path) const
{
    const juce::SpinLock::ScopedLockType lock (irPathLock);
    const auto& held = irPaths[(size_t) slot];
    const auto same = held == path || (isTrueStereoMarker (held) && isTrueStereoMarker (path));
    return same && (loadedIrPaths[(size_t) slot] == held || ! irHandOver.isIdle (slot));
}

bool VeskConvolver2AudioProcessor::awaitsTrueStereoHalf (int slot) const noexcept
{
    // IR 1's swap state is read after IR 2's: a request sets IR 1's first.
    return slot == 1 && secondSlotFollowsQuad.load() && ! quadHalfPending.load() && ! irHandOver.isIdle (0);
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

    irHandOver.request (slot);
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
    // Noted before the load reads the path: a request made by then names a path the load takes.
    const auto start = irHandOver.noteLoadStarting (slot);
    auto result = loadIR (slot, force);
    irHandOver.finishLoadWhileSilent (slot, start, result.wasOk() || getIrLoadStatus (slot) == IrLoadStatus::missing);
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

float VeskConvolver2AudioProcessor::inputGainFor (const juce::AudioBuffer<float>& file) const
{
    if (! autoGain.load())
        return 1.0f;

    // Each half normalised on its own would play a quieter pair as loud as the other.
    if (file.getNumChannels() == 4)
        return kestra::computeNormalisationGain (file, 4, [] { return juce::Thread::currentThreadShouldExit(); });

    return -1.0f;
}

juce::Result VeskConvolver2AudioProcessor::loadOneOrTwoChannels (int slot, const juce::AudioBuffer<float>& ir,
                                                                 double fileSampleRate, float inputGain, HostSpec spec)
{
    const auto targets = DspParameterPush::read (*this);
    return engines[(size_t) slot]->loadImpulseResponse (ir, fileSampleRate, spec.sampleRate, (double) spec.maximumBlockSize,
                                                        inputGain, targets.slots[(size_t) slot].irEdit);
}

void VeskConvolver2AudioProcessor::handOverTrueStereoHalf (const juce::AudioBuffer<float>& quad, float inputGain)
{
    // IR 2 owns its half while it reads it; the buffer keeps its storage when large enough. A
    // loader asked to stop gives up between pieces of a long file.
    quadSplitInputGain = inputGain;
    quadSplitBuffer.setSize (2, quad.getNumSamples(), false, false, true);

    const auto copied = kestra::workInChunks (quad.getNumSamples(), [] { return juce::Thread::currentThreadShouldExit(); },
                                              [this, &quad] (int start, int count)
                                              {
                                                  for (int c = 0; c < 2; ++c)
                                                      quadSplitBuffer.copyFrom (c, start, quad, c + 2, start, count);
                                              });

    if (copied)
        quadHalfPending.store (true);
}

juce::Result VeskConvolver2AudioProcessor::loadTrueStereoHalf (HostSpec spec)
{
    if (! acquireIrReading (1))
        return juce::Result::fail ("IR 2 is still being loaded.");

    auto result = juce::Result::ok();

    if (quadHalfPending.exchange (false))
    {
        result = loadOneOrTwoChannels (1, quadSplitBuffer, irFileSampleRate[0].load(), quadSplitInputGain, spec);

        if (result.wasOk())
        {
            irFileSampleRate[1] = irFileSampleRate[0].load();
            quadSplitBuffer = {}; // the engine holds its own copy
        }
        else
        {
            quadHalfPending.store (true); // the next load of IR 2 tries again
        }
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
        return slot == 1 && quadHalfPending.load() ? loadTrueStereoHalf (getHostSpec()) : juce::Result::ok();

    const auto previous = getLoadedIrPath (slot);
    const auto fileAtPath = PresetDocument::fileAt (path);
    const auto fileExists = kestra::isRegularFile (fileAtPath);

    if (path != previous || force)
    {
        setLoadedIrPath (slot, path);

        // One snapshot of rate and block size for the whole build, taken once the loaded path
        // names this load: a preparation that changes them later clears that path before it has
        // the slot built again, and one that changed them sooner is what the snapshot sees.
        const auto spec = getHostSpec();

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
            const auto whyUnreadable = kestra::whyOutOfReach (fileAtPath);
            const auto message = whyUnreadable.isEmpty() ? "The impulse response file is missing: " + path
                                                         : "The impulse response file can't be read (" + whyUnreadable + "): " + path;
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
            result = engine.readImpulseResponseFile (fileAtPath, raw, fileRate, spec.sampleRate);

            if (result.wasOk() && raw.getNumChannels() == 4 && slot != 0)
                result = juce::Result::fail ("A four-channel impulse response loads through IR 1.");

            const auto inputGain = result.wasOk() ? inputGainFor (raw) : 1.0f;

            if (result.wasOk())
                result = loadOneOrTwoChannels (slot, raw, fileRate, inputGain, spec); // the engine takes channels 1-2

            if (result.wasOk())
            {
                irFileSampleRate[(size_t) slot] = fileRate;

                if (raw.getNumChannels() == 4)
                {
                    auto handedOver = false;

                    if (acquireIrReading (1))
                    {
                        handOverTrueStereoHalf (raw, inputGain);
                        handedOver = quadHalfPending.load();
                        irReading[1].store (false);
                    }

                    setIrPath (1, trueStereoMarker);
                    setLoadedIrPath (1, trueStereoMarker);

                    // IR 2 takes its half in a swap of its own. One asked for together with this
                    // load (a preset or state naming both) goes on as soon as the half is handed
                    // over, maybe before this line: asking again would fade IR 2 out a second
                    // time, while it is still on its way to the load, or once it has the half.
                    if (! handedOver || quadHalfPending.load())
                        irHandOver.requestUnlessLoadIsAhead (1);

                    if (convolutionModeParameter != nullptr)
                    {
                        const auto& range = convolutionModeParameter->getNormalisableRange();
                        const auto index = (float) ProcessorAccess::trueStereoMode;
                        setParameterFromPlugin (*convolutionModeParameter, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (index)), thread);
                    }
                }
            }

            // The engine holds its own copy: the file's samples (the whole file, up to hundreds of
            // megabytes) go here, on the loading thread, rather than stay until the instance goes.
            raw = {};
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

bool VeskConvolver2AudioProcessor::takesTrueStereoHalfSilently (int slot) const noexcept
{
    // In real time IR 2 may be sounding meanwhile, so its half comes in its own swap, which fades.
    return slot == 1 && offlineWaits.isOffline() && irHandOver.followsStandstill()
           && irHandOver.getState (slot) == IrHandOver::State::requested && secondSlotFollowsQuad.load()
           && quadHalfPending.load() && ! silentBuildUnderWay (slot) && ! irLoaderThreads[(size_t) slot]->isLoading();
}

IrHandOver::SlotActivity VeskConvolver2AudioProcessor::readSlotActivity (int slot) const noexcept
{
    const auto& engine = *engines[(size_t) slot];

    IrHandOver::SlotActivity activity;
    activity.loaderBusy = irLoaderThreads[(size_t) slot]->isLoading();
    activity.engineBusy = engine.isBusy();
    activity.engineResetting = engine.isResetting();
    activity.engineReady = engine.isReady();
    activity.silentBuild = silentBuildUnderWay (slot);
    activity.awaitsOtherSlot = awaitsTrueStereoHalf (slot);
    return activity;
}

void VeskConvolver2AudioProcessor::advanceIRSwap (int slot) noexcept
{
    const auto buffered = presetLoadBuffering.load();
    auto activity = readSlotActivity (slot);

    const auto awaitLateWork = [&]
    {
        awaitLateWorkWhenOffline (slot, [&]
        {
            activity = readSlotActivity (slot);
            return irHandOver.waitsForLateWork (slot, activity, buffered);
        });
    };

    awaitLateWork();

    if (takesTrueStereoHalfSilently (slot))
    {
        startSilentBuild (slot);
        awaitLateWork();
    }

    switch (irHandOver.step (slot, activity, buffered))
    {
        case IrHandOver::Action::resetConvolvers:
            if (auto& engine = *engines[(size_t) slot]; engine.isReady())
                engine.resetConvolvers();
            break;

        case IrHandOver::Action::loadIr:
            if (loadIrInAudioThread.load())
            {
                loadIR (slot, false, SetterThread::audio);
            }
            else
            {
                irLoaderThreads[(size_t) slot]->requestLoad();

                // Offline, the load ends in the block that asked for it (silent, at the fade's
                // floor), as a load in the audio thread does: it reads this block's parameter
                // values, never automation the host applies for the next block.
                awaitLateWork();
            }
            break;

        case IrHandOver::Action::none:
        default:
            break;
    }
}

void VeskConvolver2AudioProcessor::pauseForLateWork() noexcept
{
    // A block that waits is no pause in the audio: the housekeeping must not take over.
    housekeepingTicks.store (0, std::memory_order_relaxed);

    // Offline the host waits for the block anyway, and what the slot's threads do takes
    // milliseconds to seconds: a short sleep between looks costs nothing that counts.
    juce::Thread::sleep (1);
}

bool VeskConvolver2AudioProcessor::slotHasLateWork (int slot) const noexcept
{
    const auto activity = readSlotActivity (slot);
    return activity.loaderBusy || activity.silentBuild || activity.engineBusy || engines[(size_t) slot]->isRebuildRunning();
}

void VeskConvolver2AudioProcessor::timerCallback (int timerID)
{
    if (timerID == 3)
    {
        if (! isTimerRunning (messagePollTimerId) && pollAudioThreadHandOvers())
            startMessagePoll();

        if (housekeepingTicks.load() + 1 > 5)
        {
            // Offline, a pause between blocks says nothing about the audio: a host that renders
            // slowly (a busy machine, a slow disk) must get the render it gets going straight
            // through, in which a state loaded midway swaps its IRs in rather than having them
            // built as if audio had stopped.
            if (! isNonRealtime())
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
        // The re-check runs on the slot's loader, as a restore's build does: a file that came
        // back may be long, and the host's thread must not wait for it. A build already under
        // way settles the slot itself (IR 2 with the true-stereo marker waits for IR 1's build to
        // hand it its half).
        if (! silentBuildUnderWay (timerID - 1))
            startSilentBuild (timerID - 1);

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
    found = finishAutomatedRecall() || found;
    found = notifyHostOfAudioThreadChanges() || found;
    found = tellHostOfTailChange() || found;

    for (auto& engine : engines)
        found = engine->deliverChanges() || found;

    // VST3 gives a plug-in no log of the host's: an offline render that went on without a load
    // is told on the standard error stream, which hosts that keep their plug-ins' output show.
    // A client whose host has a log (CLAP) takes the report itself.
    if (wrapperType == wrapperType_VST3 && offlineWaits.hasReport())
    {
        juce::Logger::outputDebugString (offlineWaits.takeReport());
        found = true;
    }

    return found;
}

void VeskConvolver2AudioProcessor::startMessagePoll()
{
    quietPolls = 0;

    if (! isTimerRunning (messagePollTimerId))
        startTimer (messagePollTimerId, messagePollTimerMs);
}
