#include "processor/VeskConvolver2AudioProcessor.h"

#include "processor/ParameterSet.h"
#include "processor/ParameterTexts.h"

VeskConvolver2AudioProcessor::VeskConvolver2AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (auto& engine : engines)
    {
        engine = std::make_unique<kestra::ConvolverEngine>();
        engine->pitchMode = 1;
    }

    loadGlobalSettings();

    roomSimulator = std::make_unique<BackgroundProcess>();
    roomSimulator->setParameters (makeDefaultRoom().createCopy(), false);

    ParameterSet::create (*this);

    for (int s = 0; s < numSlots; ++s)
    {
        irSwapState[(size_t) s].store (-1);
        irFileSampleRate[(size_t) s] = 0.0;
        swapDurationMs[(size_t) s] = 0.0;
        irLoadStatus[(size_t) s].store ((int) IrLoadStatus::none);
        irReading[(size_t) s].store (false);
        irLoaderThreads[(size_t) s] = std::make_unique<VeskThread> (s, this);
        previewActive[(size_t) s].store (false);
        eqModulated[(size_t) s].store (false);
        previewResetRequest[(size_t) s].store (false);
    }

    startTimer (3, 200);
}

VeskConvolver2AudioProcessor::~VeskConvolver2AudioProcessor()
{
    stopTimer (1);
    stopTimer (2);
    stopTimer (3);

    // A load checks for exit in every wait, so the join is short; nothing a loader touches may
    // go before it has ended.
    for (auto& loader : irLoaderThreads)
        loader->signalThreadShouldExit();

    for (auto& loader : irLoaderThreads)
    {
        loader->waitForThreadToExit (-1);
        loader->clearOwner();
    }
}

void VeskConvolver2AudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto usable = sampleRate > 0.0 && std::isfinite (sampleRate) && maximumBlockSize > 0;
    hostSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    hostBlockSize = maximumBlockSize > 0 ? maximumBlockSize : 256;

    resizeWorkBuffers (hostBlockSize);

    for (auto* p : getParameters())
    {
        if (p == snapshotParameter)
            continue;

        if (auto* f = dynamic_cast<kestra::KestraParameterFloat*> (p))
        {
            f->plainRamp.reset (hostSampleRate);
            f->normalisedRamp.reset (hostSampleRate);
        }
        else if (auto* b = dynamic_cast<kestra::KestraParameterBool*> (p))
        {
            b->ramp.reset (hostSampleRate);
        }
    }

    bypassCrossfader.prepare (hostSampleRate);

    const auto buffered = presetLoadBuffering.load() ? 1.0 : 0.0;

    for (int s = 0; s < numSlots; ++s)
    {
        auto& fadeOut = swapFadeOut[(size_t) s];
        fadeOut.setLength ((25.0 + 75.0 * buffered) / 1000.0, hostSampleRate);
        fadeOut.direction = LinearFade::Direction::falling;
        fadeOut.gain = fadeOut.floorGain;

        auto& fadeIn = swapFadeIn[(size_t) s];
        fadeIn.setLength ((25.0 + 65.0 * buffered) / 1000.0, hostSampleRate);
        fadeIn.direction = LinearFade::Direction::rising;
        fadeIn.gain = 1.0f;

        eqSections[(size_t) s].prepare (hostSampleRate);
        slotBypassCrossfaders[(size_t) s].prepare (hostSampleRate);

        for (auto& stage : irFilters[(size_t) s])
            stage.prepare (hostSampleRate);
    }

    for (auto& lfo : lfoOscillators)
        lfo.prepare (hostSampleRate);

    for (auto& player : previewPlayers)
        player.setHostSampleRate (hostSampleRate);

    const auto current = DspParameterPush::read (*this);

    for (int s = 0; s < numSlots; ++s)
    {
        eqSections[(size_t) s].setParameters (true, false, current.slots[(size_t) s].eq);
        eqSections[(size_t) s].snapToTargets();
    }

    // The convolvers depend on rate and block size: record the pair they are built for.
    if (usable && (hostSampleRate != loadedSampleRate || hostBlockSize != loadedBlockSize))
    {
        loadedSampleRate = hostSampleRate;
        loadedBlockSize = hostBlockSize;
        loadIR (0, true);
        loadIR (1, true);
    }

    updateDSPParameters();
    applyDSPParameters();

    // Snapped after the push, so targets that changed before this preparation do not glide.
    outputStage.waveshaperDrive.reset (hostSampleRate);
    outputStage.waveshaperCeiling.reset (hostSampleRate);

    for (auto& line : preDelayLines)
        line.prepare (hostSampleRate);

    reset();
    parametersDirty.store (false);
}

void VeskConvolver2AudioProcessor::resizeWorkBuffers (int newBlockSize)
{
    const auto fit = [newBlockSize] (juce::AudioBuffer<float>& buffer, int channels)
    {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != newBlockSize)
            buffer.setSize (channels, newBlockSize, false, true, true);
    };

    fit (stereoWorkBuffer, 2);
    fit (dryBuffer, 2);
    fit (chainDryBuffer, 2);

    for (auto& buffer : slotBuffers)
        fit (buffer, 2);

    for (auto& buffer : lfoSignalBuffers)
        fit (buffer, 1);

    outputStage.prepare (hostSampleRate, newBlockSize);
}

void VeskConvolver2AudioProcessor::reset()
{
    outputStage.reset();
}

void VeskConvolver2AudioProcessor::updateDSPParameters() noexcept
{
    if (! parameterPush.post (DspParameterPush::read (*this)))
        parametersDirty.store (true);
}

void VeskConvolver2AudioProcessor::applyDSPParameters() noexcept
{
    parameterPush.applyPending (*this);
}

void VeskConvolver2AudioProcessor::processOutputStage (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    OutputStage::Controls controls;
    controls.compressorOn = compressorParameters[compressorEnable]->value.load() >= 0.5f;
    controls.compressorThresholdNormalised = compressorParameters[compressorThreshold]->getValue();
    controls.waveshaperOn = waveshaperParameters[waveshaperEnable]->value.load() >= 0.5f;
    controls.waveshaperMix = &static_cast<kestra::KestraParameterFloat*> (waveshaperParameters[waveshaperMix])->plainRamp;
    controls.wet = &wetParameter->plainRamp;
    controls.dry = &dryParameter->plainRamp;
    controls.softClip = softClip.load();

    outputStage.process (block, dryBuffer, numSamples, controls, bypassCrossfader);
}

void VeskConvolver2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    housekeepingTicks.store (0, std::memory_order_relaxed);

    // Until the signal path stands the processor passes its input through.
    feedMonoInputToAllOutputs (buffer);
}

juce::AudioProcessorEditor* VeskConvolver2AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void VeskConvolver2AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A host's bypass passes the dry signal, in every layout.
    feedMonoInputToAllOutputs (buffer);
}

void VeskConvolver2AudioProcessor::feedMonoInputToAllOutputs (juce::AudioBuffer<float>& buffer) const noexcept
{
    const auto numInputs = getTotalNumInputChannels();

    for (int c = numInputs; c < buffer.getNumChannels(); ++c)
    {
        if (numInputs > 0)
            buffer.copyFrom (c, 0, buffer, 0, 0, buffer.getNumSamples());
        else
            buffer.clear (c, 0, buffer.getNumSamples());
    }
}

//==============================================================================
namespace
{
// An XML document with root "params", one element per room key, in standard Base64.
const char* const defaultRoomBase64 =
    "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4KCjxwYXJhbXM+CiAgPHJvb21feCB2YWx1ZT0iMTQuNTky"
    "NTk5NjU2NjIyMDQiIG1pbl92YWx1ZT0iMS4wIiBtYXhfdmFsdWU9IjUwLjAiLz4KICA8cm9vbV95IHZhbHVlPSIxNC41OTI1"
    "OTk2NTY2MjIwNCIgbWluX3ZhbHVlPSIxLjAiIG1heF92YWx1ZT0iNTAuMCIvPgogIDxyb29tX3ogdmFsdWU9IjE0LjQ4MTY5"
    "OTY1OTQyMzYxIiBtaW5fdmFsdWU9IjEuMCIgbWF4X3ZhbHVlPSI1MC4wIi8+CiAgPGxpc3RlbmVyX3ggdmFsdWU9IjMuMTc5"
    "Njk5ODAwOTY2NzczIiBtaW5fdmFsdWU9Ii0yNS4wIiBtYXhfdmFsdWU9IjI1LjAiLz4KICA8bGlzdGVuZXJfeSB2YWx1ZT0i"
    "My4xMzA5OTk4MDIxOTcwMzkiIG1pbl92YWx1ZT0iLTI1LjAiIG1heF92YWx1ZT0iMjUuMCIvPgogIDxsaXN0ZW5lcl96IHZh"
    "bHVlPSIzLjI2NjI0OTc2Mjc5NzA4OCIgbWluX3ZhbHVlPSItMjUuMCIgbWF4X3ZhbHVlPSIyNS4wIi8+CiAgPHNvdXJjZV94"
    "IHZhbHVlPSItMi42NTUyMDAwNTE2MzEyNTUiIG1pbl92YWx1ZT0iLTI1LjAiIG1heF92YWx1ZT0iMjUuMCIvPgogIDxzb3Vy"
    "Y2VfeSB2YWx1ZT0iLTIuNTQ1MzAwMDU0NDA3NTYyIiBtaW5fdmFsdWU9Ii0yNS4wIiBtYXhfdmFsdWU9IjI1LjAiLz4KICA8"
    "c291cmNlX3ogdmFsdWU9Ii0yLjQ2OTM1MDA5MjMwOTQ2OSIgbWluX3ZhbHVlPSItMjUuMCIgbWF4X3ZhbHVlPSIyNS4wIi8+"
    "CiAgPHdhbGxfMV9tYXQgdmFsdWU9IjgiLz4KICA8d2FsbF8yX21hdCB2YWx1ZT0iOCIvPgogIDx3YWxsXzNfbWF0IHZhbHVl"
    "PSI5Ii8+CiAgPHdhbGxfNF9tYXQgdmFsdWU9IjciLz4KICA8d2FsbF81X21hdCB2YWx1ZT0iOCIvPgogIDx3YWxsXzZfbWF0"
    "IHZhbHVlPSI4Ii8+CiAgPHJlZmxlY3Rpb25fZGVwdGggdmFsdWU9IjEwIiBtaW5fdmFsdWU9IjAuMCIgbWF4X3ZhbHVlPSI1"
    "MC4wIi8+CiAgPHNhbXBsZV9yYXRlIHZhbHVlPSI0NDEwMC4wIi8+CiAgPGxhdGVfcmVmbGVjdGlvbnMgdmFsdWU9IjEiLz4K"
    "ICA8c3BhdGlhbF9tb2RlIHZhbHVlPSIxIi8+CjwvcGFyYW1zPgo=";
} // namespace

juce::ValueTree VeskConvolver2AudioProcessor::makeDefaultRoom()
{
    juce::MemoryOutputStream bytes;
    const auto text = juce::Base64::convertFromBase64 (bytes, defaultRoomBase64) ? bytes.toUTF8() : juce::String();

    if (const auto xml = juce::parseXML (text))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

//==============================================================================
// The host state holds one attribute per parameter in a "STATE" element: a choice its entry's
// text, any other parameter its normalised value. "Snapshot" is not part of a sound.

std::unique_ptr<juce::XmlElement> VeskConvolver2AudioProcessor::getParameterStateXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("VeskConvolver2_SETTINGS");
    auto* state = root->createNewChildElement ("STATE");

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (p);

        if (parameter == nullptr || parameter == snapshotParameter)
            continue;

        if (dynamic_cast<kestra::KestraParameterChoice*> (parameter) != nullptr)
            state->setAttribute (parameter->getParameterID(), parameter->getCurrentValueAsText());
        else
            state->setAttribute (parameter->getParameterID(), (double) parameter->getValue());
    }

    return root;
}

void VeskConvolver2AudioProcessor::applyParameterStateXml (const juce::XmlElement& root)
{
    const auto* state = root.getChildByName ("STATE");

    if (state == nullptr)
        return;

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (p);

        if (parameter == nullptr || parameter == snapshotParameter)
            continue;

        const auto& id = parameter->getParameterID();
        float normalised;

        if (dynamic_cast<kestra::KestraParameterChoice*> (parameter) != nullptr)
            normalised = parameter->getValueForText (state->getStringAttribute (id));
        else
            normalised = (float) state->getDoubleAttribute (id, parameter->getDefaultValue());

        parameter->setValue (std::isfinite (normalised) ? juce::jlimit (0.0f, 1.0f, normalised)
                                                        : parameter->getDefaultValue());
    }

    parametersDirty = true;
}

void VeskConvolver2AudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    copyXmlToBinary (*getParameterStateXml(), destination);
}

void VeskConvolver2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Foreign, empty, truncated or corrupt blocks leave the state as it is.
    const auto root = getXmlFromBinary (data, sizeInBytes);

    if (root == nullptr)
        return;

    const juce::ScopedLock audioLock (getCallbackLock());
    applyParameterStateXml (*root);
}

//==============================================================================
void VeskConvolver2AudioProcessor::onParameterChanged (const juce::String& name, float normalisedValue) noexcept
{
    if (name == "Snapshot")
    {
        requestedSnapshot.store (juce::roundToInt (juce::jlimit (0.0f, 1.0f, normalisedValue) * 9.0f));
        return;
    }

    parametersDirty.store (true);
}

void VeskConvolver2AudioProcessor::loadGlobalSettings()
{
    settingsKeys.load (*this);
}

void VeskConvolver2AudioProcessor::saveGlobalSettings()
{
    settingsKeys.save (*this);
}

std::pair<double, double> VeskConvolver2AudioProcessor::getSlotIrLength (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots) || engines[(size_t) slot] == nullptr)
        return { ParameterTexts::noIrLength, 0.0 };

    const auto& engine = *engines[(size_t) slot];
    const auto seconds = engine.getRawLengthSeconds();

    if (seconds == ParameterTexts::noIrLength)
        return { ParameterTexts::noIrLength, 0.0 };

    return { seconds, engine.getIrFileSampleRate() };
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeskConvolver2AudioProcessor();
}

//==============================================================================
// IR loading and swap

namespace
{
constexpr int readingWaits = 15;       // bounded wait for another load of the slot: 15 x 110 ms
constexpr int readingWaitMs = 110;
constexpr int trueStereoModeIndex = 4; // "TRUE STEREO"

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
    irPaths[(size_t) slot] = path;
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
        irPaths[(size_t) slot] = path;

        if (reload)
            loadedIrPaths[(size_t) slot] = {};
    }

    irSwapState[(size_t) slot].store (0);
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

juce::Result VeskConvolver2AudioProcessor::loadIR (int slot, bool force)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return juce::Result::fail ("No such IR slot.");

    auto& engine = *engines[(size_t) slot];
    const auto path = getIrPath (slot);

    // IR 2's marker stands for channels 3-4 of IR 1's four-channel file, never for a file.
    if (isTrueStereoMarker (path))
        return slot == 1 && quadHalfPending.load() ? loadTrueStereoHalf() : juce::Result::ok();

    const auto previous = getLoadedIrPath (slot);
    const auto fileAtPath = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto fileExists = fileAtPath != juce::File() && fileAtPath.existsAsFile();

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
                    irSwapState[1].store (0);

                    if (convolutionModeParameter != nullptr)
                    {
                        const auto& range = convolutionModeParameter->getNormalisableRange();
                        const auto index = (float) trueStereoModeIndex;
                        convolutionModeParameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (index)));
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
    const auto loading = loader.isThreadRunning();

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
            loadIR (slot, false);
        else
            loader.startThread();
    };

    const auto loadState = buffered ? 3 : 2;
    const auto waitState = loadState + 1;
    const auto fadeInState = waitState + 1;

    if (state == 0)
    {
        if (busy || loading)
            return;

        swapStartMs = juce::Time::getMillisecondCounterHiRes();
        swapFadeOut[(size_t) slot].restart();
        next = 1;
    }
    else if (state == 1)
    {
        if (! swapFadeOut[(size_t) slot].isFinished() || loading || engine.isResetting() || (! buffered && busy))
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
        if (engine.isBusy() || loader.isThreadRunning())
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

void VeskConvolver2AudioProcessor::applyIRSwapFade (int slot, float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto state = irSwapState[(size_t) slot].load();
    const auto fadeInState = presetLoadBuffering.load() ? 5 : 4;

    if (state >= 1 && state < fadeInState)
        swapFadeOut[(size_t) slot].apply (channels, numChannels, numSamples);
    else if (state == fadeInState)
        swapFadeIn[(size_t) slot].apply (channels, numChannels, numSamples);
}

void VeskConvolver2AudioProcessor::timerCallback (int timerID)
{
    if (timerID == 3)
    {
        updateTailLength();

        if (housekeepingTicks.load() + 1 > 5)
        {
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
        loadIR (timerID - 1, false);
        stopTimer (timerID);
    }
}

void VeskConvolver2AudioProcessor::updateTailLength()
{
    double longest = 0.0;

    for (const auto& engine : engines)
        if (engine->isReady())
            longest = juce::jmax (longest, engine->getProcessedLengthSeconds());

    double preDelay = 0.0;

    for (const auto& line : preDelayLines)
        preDelay = juce::jmax (preDelay, (double) line.getDelayTarget() / hostSampleRate);

    setTailLengthSeconds (longest > 0.0 ? longest + preDelay : 0.0);
}

//==============================================================================
// The IR slot chain

namespace
{
constexpr int serialModeIndex = 1;        // "SERIAL": IR 1 feeds IR 2
constexpr int filterModePreIr = 0;
constexpr int filterModePostIr = 2;
constexpr int lastEqDestination = 12;     // LFO destinations 0..12 aim at the EQ
constexpr int cutoffDestination = 13, resonanceDestination = 14, balanceDestination = 15,
              mixDestination = 16, outputDestination = 17;

int indexOf (const kestra::KestraParameter* parameter) noexcept
{
    return juce::roundToInt (parameter->value.load());
}

bool isOn (const kestra::KestraParameter* parameter) noexcept
{
    return parameter->value.load() >= 0.5f;
}

LinearRamp& boolRamp (kestra::KestraParameter* parameter) noexcept
{
    return static_cast<kestra::KestraParameterBool*> (parameter)->ramp;
}

kestra::KestraParameterFloat& floatParameter (kestra::KestraParameter* parameter) noexcept
{
    return *static_cast<kestra::KestraParameterFloat*> (parameter);
}

/** The Output gain for a normalised position: (2p)^2 up to the middle, then 1 + 6 (p - 0.5). */
float outputGainForPosition (float p) noexcept
{
    if (p <= 0.0f)
        return 0.0f;

    if (p >= 1.0f)
        return 4.0f;

    return p <= 0.5f ? (2.0f * p) * (2.0f * p) : 1.0f + 6.0f * (p - 0.5f);
}
} // namespace

void VeskConvolver2AudioProcessor::routeSlotLfos (int slot, int numSamples, int& cutoffLfo, int& resonanceLfo,
                                                  int& balanceLfo, int& mixLfo, int& outputLfo, bool& modulated) noexcept
{
    auto& eq = eqSections[(size_t) slot];

    for (int source = 0; source < 2; ++source)
    {
        const auto k = slot + 2 * source; // the slot's A LFO, then its B LFO
        const auto* signal = lfoSignalBuffers[(size_t) k].getReadPointer (0);

        if (! isOn (lfoParameters[lfoEnableRow][(size_t) k]))
        {
            eq.setModulation (source, -1, nullptr, 0);
            continue;
        }

        const auto d = indexOf (lfoParameters[lfoDestinationRow][(size_t) k]);

        if (d <= lastEqDestination)
        {
            eq.setModulation (source, d, signal, numSamples);
            eqModulated[(size_t) slot].store (true);
            continue;
        }

        eq.setModulation (source, -1, nullptr, 0);

        if (d == cutoffDestination)          { cutoffLfo = k; modulated = true; }
        else if (d == resonanceDestination)  { resonanceLfo = k; modulated = true; }
        else if (d == balanceDestination)    balanceLfo = k;
        else if (d == mixDestination)        mixLfo = k;
        else if (d == outputDestination)     outputLfo = k;
    }
}

void VeskConvolver2AudioProcessor::processSlotEq (int slot, float* left, float* right, int numSamples) noexcept
{
    auto& eq = eqSections[(size_t) slot];
    auto& enable = boolRamp (slotParameters[eqEnableRow][(size_t) slot]);

    if (! enable.isSmoothing())
    {
        if (enable.target.load() > 0.0f)
            for (int i = 0; i < numSamples; ++i)
                eq.processSample (left[i], right[i], i);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = enable.getNextValue();
        auto l = left[i], r = right[i];
        eq.processSample (l, r, i);
        left[i] = g * l + (1.0f - g) * left[i];
        right[i] = g * r + (1.0f - g) * right[i];
    }
}

void VeskConvolver2AudioProcessor::processIRFilter (int slot, float* left, float* right, int numSamples, bool modulated,
                                                    int cutoffLfo, int resonanceLfo) noexcept
{
    auto& stages = irFilters[(size_t) slot];
    const auto fourPole = irFilterFourPole[(size_t) slot];
    auto& enable = boolRamp (filterParameters[filterEnableRow][(size_t) slot]);

    const auto blend = [&stages, fourPole] (float g, float& l, float& r)
    {
        for (int n = 0; n < (fourPole ? 2 : 1); ++n)
        {
            l = g * stages[(size_t) n].processSampleSmoothed (l, 0) + (1.0f - g) * l;
            r = g * stages[(size_t) n].processSampleSmoothed (r, 1) + (1.0f - g) * r;
        }
    };

    if (modulated)
    {
        const auto cutoffBase = filterParameters[filterCutoffRow][(size_t) slot]->getValue();
        const auto resonanceBase = 0.98f * filterParameters[filterResonanceRow][(size_t) slot]->getValue();
        const auto* cutoffSignal = cutoffLfo >= 0 ? lfoSignalBuffers[(size_t) cutoffLfo].getReadPointer (0) : nullptr;
        const auto* resonanceSignal = resonanceLfo >= 0 ? lfoSignalBuffers[(size_t) resonanceLfo].getReadPointer (0) : nullptr;

        for (int i = 0; i < numSamples; ++i)
        {
            if (cutoffSignal != nullptr)
            {
                const auto x = cutoffBase + cutoffSignal[i];
                const auto hz = x < 0.0f ? 20.0f : (x > 1.0f ? 20000.0f : std::exp (2.9957323f + 6.907755f * x));

                for (auto& stage : stages)
                    stage.setCutoff (hz);
            }

            if (resonanceSignal != nullptr)
                for (auto& stage : stages)
                    stage.setResonance (resonanceBase + resonanceSignal[i]);

            blend (enable.getNextValue(), left[i], right[i]);
        }

        return;
    }

    if (enable.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            blend (enable.getNextValue(), left[i], right[i]);

        return;
    }

    if (enable.target.load() > 0.0f)
    {
        stages[0].processStereo (left, right, numSamples);

        if (fourPole)
            stages[1].processStereo (left, right, numSamples);
    }
}

void VeskConvolver2AudioProcessor::processIRChain (int slot, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto s = (size_t) slot;
    auto& buffer = slotBuffers[s];
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto& engine = *engines[s];

    if (slotBypassCrossfaders[s].settled)
    {
        const auto serial = convolutionModeParameter->getIndex() == serialModeIndex;

        if (muteIrWhenBypassed.load() && (! serial || slot == 1))
            buffer.clear (0, numSamples);

        // The EQ keeps running on silence so its ramps and state are current when the slot returns.
        chainDryBuffer.clear (0, numSamples);
        processSlotEq (slot, chainDryBuffer.getWritePointer (0), chainDryBuffer.getWritePointer (1), numSamples);
        return;
    }

    for (int c = 0; c < 2; ++c)
        chainDryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    eqModulated[s].store (false);

    int cutoffLfo = -1, resonanceLfo = -1, balanceLfo = -1, mixLfo = -1, outputLfo = -1;
    bool modulated = false;
    routeSlotLfos (slot, numSamples, cutoffLfo, resonanceLfo, balanceLfo, mixLfo, outputLfo, modulated);

    if (previewActive[s].load())
        return;

    const auto filterMode = indexOf (filterParameters[filterModeRow][s]);

    if (filterMode == filterModePreIr)
        processIRFilter (slot, left, right, numSamples, modulated, cutoffLfo, resonanceLfo);

    preDelayLines[s].process (left, right, numSamples);

    advanceIRSwap (slot);

    if (! engine.serveResetRequest())
    {
        engine.advanceRebuildCycle();
        engine.convolve (left, right, numSamples, &boolRamp (slotParameters[irBypassRow][s]));
        engine.applyRebuildFade (buffer.getArrayOfWritePointers(), 2, numSamples);
        engine.countDownRebuild (numSamples);
    }

    applyIRSwapFade (slot, buffer.getArrayOfWritePointers(), 2, numSamples);
    processSlotEq (slot, left, right, numSamples);

    if (filterMode == filterModePostIr)
        processIRFilter (slot, left, right, numSamples, modulated, cutoffLfo, resonanceLfo);

    auto& output = floatParameter (slotParameters[outputRow][s]);
    auto& balance = floatParameter (slotParameters[balanceRow][s]).normalisedRamp;
    auto& mix = floatParameter (slotParameters[mixRow][s]).plainRamp;
    const auto* outputSignal = outputLfo >= 0 ? lfoSignalBuffers[(size_t) outputLfo].getReadPointer (0) : nullptr;
    const auto* balanceSignal = balanceLfo >= 0 ? lfoSignalBuffers[(size_t) balanceLfo].getReadPointer (0) : nullptr;
    const auto* mixSignal = mixLfo >= 0 ? lfoSignalBuffers[(size_t) mixLfo].getReadPointer (0) : nullptr;
    const auto* dryLeft = chainDryBuffer.getReadPointer (0);
    const auto* dryRight = chainDryBuffer.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // An LFO on Output moves the knob's position, so it follows the knob's gain curve.
        const auto gain = outputSignal == nullptr ? output.plainRamp.getNextValue()
                                                  : outputGainForPosition (output.normalisedRamp.getNextValue() + outputSignal[i]);
        left[i] *= gain;
        right[i] *= gain;

        const auto b = balance.getNextValue() + (balanceSignal != nullptr ? balanceSignal[i] : 0.0f);

        if (b < 0.0f)
            right[i] = 0.0f;
        else if (b > 1.0f)
            left[i] = 0.0f;
        else if (b < 0.5f)
            right[i] *= 2.0f * b;
        else
            left[i] *= 2.0f * (1.0f - b);

        const auto m = juce::jlimit (0.0f, 1.0f, mix.getNextValue() + (mixSignal != nullptr ? mixSignal[i] : 0.0f));
        left[i] = dryLeft[i] + m * (left[i] - dryLeft[i]);
        right[i] = dryRight[i] + m * (right[i] - dryRight[i]);
    }

    slotBypassCrossfaders[s].process (buffer, chainDryBuffer, numSamples);
}

//==============================================================================
void VeskConvolver2AudioProcessor::auditionSlot (int slot, bool on)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    auto& player = previewPlayers[(size_t) slot];

    if (on)
    {
        // The processed IR is already at the host rate.
        player.start (engines[(size_t) slot]->getProcessedIr(), hostSampleRate);
        previewResetRequest[(size_t) slot].store (true);
    }
    else
    {
        player.stop();
    }

    previewActive[(size_t) slot].store (on);
}
