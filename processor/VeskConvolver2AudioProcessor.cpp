#include "processor/VeskConvolver2AudioProcessor.h"

#include "editor/EQWrapperEditor.h"
#include "editor/VeskConvolver2ProcessorEditor.h"

#include "processor/ParameterSet.h"
#include "processor/PresetDocument.h"
#include "processor/SafeXml.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/ProcessorAccess.h"
#include "processor/ParameterTexts.h"
#include "toolkit/EmbeddedFonts.h"

VeskConvolver2AudioProcessor::VeskConvolver2AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Replaced by the start-up preset's path when that file exists.
    currentPresetPath = "Default";

    // The loaders run from here on, so that the audio thread only has to wake them.
    for (int s = 0; s < numSlots; ++s)
    {
        irLoaderThreads[(size_t) s] = std::make_unique<VeskThread> (s, this);
        irLoaderThreads[(size_t) s]->startThread();
    }

    setBypass (false);
    loadGlobalSettings();

    while (snapshots.size() < numSnapshots)
        snapshots.add ("0");

    roomSimulator = std::make_unique<BackgroundProcess>();
    roomSimulator->setParameters (makeDefaultRoom().createCopy(), false);

    for (int s = 0; s < numSlots; ++s)
    {
        eqModulated[(size_t) s].store (false);
        engines[(size_t) s]->pitchMode = 1;
    }

    for (int s = 0; s < numSlots; ++s)
    {
        previewActive[(size_t) s].store (false);
        previewResetRequest[(size_t) s].store (false);
        irFileSampleRate[(size_t) s] = 0.0;
        irLoadStatus[(size_t) s].store ((int) IrLoadStatus::none);
        irReading[(size_t) s].store (false);
    }

    ParameterSet::create (*this);
    audioThreadChanges.resize (getParameters().size());
    listSmoothedParameters();
    loadDefaultPreset();

    // Setting every parameter above also set "Snapshot"; that is no request to recall one.
    requestedSnapshot.store (-1);
    heldSnapshot.store (snapshotParameter->getIndex());
    updateSnapshotValues();

    for (auto& engine : engines)
        engine->deliverChangesFromOwnerTimer();

    housekeeping = HousekeepingClock::subscribe ([this]
    {
        timerCallback (3);
        reportSettingsSaveProblems();
    });
    startTimer (messagePollTimerId, messagePollTimerMs);
}

VeskConvolver2AudioProcessor::~VeskConvolver2AudioProcessor()
{
    housekeeping.reset();
    stopTimer (1);
    stopTimer (2);
    stopTimer (messagePollTimerId);

    // A load checks for exit in every wait, so the join is short; nothing a loader touches may
    // go before it has ended. Both are asked first, so that their loads give up together.
    for (auto& loader : irLoaderThreads)
        loader->signalThreadShouldExit();

    for (auto& loader : irLoaderThreads)
    {
        loader->stop();
        loader->clearOwner();
    }

    for (auto& engine : engines)
        if (engine->isReady())
            engine->resetConvolvers();

    holdExtractedPicture ({});

    // Components before the styles they may still be drawn with, which are built after them.
    for (auto& editor : eqEditors)
        editor.reset();

    sharedData.reset();
}

void VeskConvolver2AudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto usable = sampleRate > 0.0 && std::isfinite (sampleRate) && maximumBlockSize > 0;
    setHostSpec ({ sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0,
                   maximumBlockSize > 0 ? maximumBlockSize : 256 });
    tailInputChanges.fetch_add (1); // the tail in seconds follows the rate through the pre-delays

    resizeWorkBuffers (hostBlockSize);
    bypassCrossfader.prepare (hostSampleRate);
    inputFadeAfterBypass.setLength (BypassCrossfader::fadeSeconds, hostSampleRate);
    inputFadeAfterBypass.finish();
    restedInBypass = false; // reset() below clears what rang, and an activation fades nothing in
    irHandOver.prepare (hostSampleRate, hostBlockSize, presetLoadBuffering.load());

    for (int s = 0; s < numSlots; ++s)
    {
        eqSections[(size_t) s].prepare (hostSampleRate);
        auto& eqSwitch = eqSwitches[(size_t) s];
        eqSwitch.fade.prepare (hostSampleRate);
        eqSwitch.fade.jumpTo (slotParameters[eqEnableRow][(size_t) s]->value.load() > 0.0f);
        eqSwitch.blend.prepare (hostSampleRate);
        eqSwitch.blend.awaken();
        irFilterSwitching[(size_t) s].prepare (hostSampleRate);
        spectroscopeFeeds[(size_t) s].setSampleRate (hostSampleRate);
        slotBypassCrossfaders[(size_t) s].prepare (hostSampleRate);

        for (auto& stage : irFilters[(size_t) s])
            stage.prepare (hostSampleRate);
    }

    for (auto& player : previewPlayers)
        player.setHostSampleRate (hostSampleRate);

    snapEqSectionsToParameters();

    // The convolvers depend on rate and block size: record the pair they are built for. A
    // swap asked for before audio starts is served here, with no block to fade.
    if (usable)
    {
        const auto rebuild = hostSampleRate != loadedSampleRate || hostBlockSize != loadedBlockSize;
        loadedSampleRate = hostSampleRate;
        loadedBlockSize = hostBlockSize;
        audioFlow.store (AudioFlow::standingStill);

        for (int s = 0; s < numSlots; ++s)
        {
            const auto loaderBusy = irLoaderThreads[(size_t) s]->isLoading();

            if (loaderBusy || silentBuildUnderWay (s))
            {
                // A load runs on the slot's loader (a restore's build, the re-check's, or a
                // swap's load): rather than wait for it here, the loader builds once more for
                // this rate and block size after it, and the swap asked for keeps the build
                // before from being taken as done. IR 2 waiting for IR 1's four-channel file
                // gets its half from IR 1's new build.
                if (rebuild && (loaderBusy || irHandOver.silentBuildsOf (s) > 0))
                {
                    setLoadedIrPath (s, {});
                    irHandOver.request (s);
                    startSilentBuild (s);
                }
            }
            else if (rebuild || irHandOver.getState (s) == IrHandOver::State::requested)
            {
                loadIRWhileSilent (s, rebuild);
            }
        }
    }

    settleSignalPath();

    for (auto& line : preDelayLines)
        line.prepare (hostSampleRate);

    reset();
    parametersDirty.store (false);
}

void VeskConvolver2AudioProcessor::releaseResources()
{
    noteAudioStopped();
}

void VeskConvolver2AudioProcessor::settleSignalPath() noexcept
{
    // Whatever was posted before goes first, so no older values arrive after these.
    applyDSPParameters();
    const auto targets = DspParameterPush::read (*this);
    DspParameterPush::apply (targets, *this);

    for (auto* p : getParameters())
    {
        if (p == snapshotParameter)
            continue;

        if (auto* f = dynamic_cast<kestra::KestraParameterFloat*> (p))
            f->resetRamps (hostSampleRate);
        else if (auto* b = dynamic_cast<kestra::KestraParameterBool*> (p))
            b->resetRamp (hostSampleRate);
    }

    bypassRequested = targets.bypassed;
    bypassCrossfader.jumpTo (isBypassEngaged());

    for (size_t s = 0; s < (size_t) numSlots; ++s)
    {
        const auto& slot = targets.slots[s];
        slotBypassCrossfaders[s].jumpTo (slot.irBypassed);
        preDelayLines[s].snapToTarget();

        for (auto& stage : irFilters[s])
        {
            if (slot.cutoffFromParameter)
                stage.setCutoffImmediate (slot.filterCutoffHz);

            if (slot.resonanceFromParameter)
                stage.setResonanceImmediate (slot.filterResonance);

            stage.updateCoefficients();
        }
    }

    snapEqSectionsToParameters();
    eqSnapRequested.store (false);

    outputStage.snapToTargets();

    for (auto& lfo : lfoOscillators)
        lfo.prepare (hostSampleRate);
}

void VeskConvolver2AudioProcessor::listSmoothedParameters()
{
    using ProcessorAccess::floatParameter;

    for (size_t s = 0; s < (size_t) numSlots; ++s)
    {
        for (const auto row : { outputRow, balanceRow, mixRow })
            smoothedParameters.add (floatParameter (slotParameters[(size_t) row][s]));

        // The one switch whose ramp the signal path reads: the other sections fade by switch
        // fades of their own, which read the switch's value.
        smoothedParameters.add (*static_cast<kestra::KestraParameterBool*> (slotParameters[(size_t) irBypassRow][s]));
    }

    smoothedParameters.add (*wetParameter);
    smoothedParameters.add (*dryParameter);
    smoothedParameters.add (floatParameter (waveshaperParameters[waveshaperMix]));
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
    resetRequested.store (true);
}

void VeskConvolver2AudioProcessor::clearSignalHistory() noexcept
{
    outputStage.reset();

    for (int s = 0; s < numSlots; ++s)
    {
        preDelayLines[(size_t) s].clear();
        eqSections[(size_t) s].resetState();

        for (auto& stage : irFilters[(size_t) s])
        {
            stage.reset();
            stage.updateCoefficients();
        }

        // Served by the slot chain before its next convolution; a long-tail block the
        // background thread is computing meanwhile is discarded, never raced.
        engines[(size_t) s]->requestConvolverReset();
    }
}

void VeskConvolver2AudioProcessor::updateDSPParameters() noexcept
{
    if (! parameterPush.post (DspParameterPush::read (*this)))
        parametersDirty.store (true);
}

void VeskConvolver2AudioProcessor::applyDSPParameters (const BlockStart& now) noexcept
{
    parameterPush.applyPending (*this, now);
    smoothedParameters.beginBlock (now);

    // An applied preset asks for its EQ values without a glide.
    if (eqSnapRequested.exchange (false))
        snapEqSectionsToParameters();
}

void VeskConvolver2AudioProcessor::processOutputStage (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    OutputStage::Controls controls;
    controls.compressorOn = ProcessorAccess::isOn (compressorParameters[compressorEnable]);
    controls.waveshaperOn = ProcessorAccess::isOn (waveshaperParameters[waveshaperEnable]);
    controls.waveshaperMix = &ProcessorAccess::floatParameter (waveshaperParameters[waveshaperMix]).plainRamp;
    controls.wet = &wetParameter->plainRamp;
    controls.dry = &dryParameter->plainRamp;
    controls.softClip = softClip.load();

    outputStage.process (block, dryBuffer, numSamples, controls, bypassCrossfader);
}

juce::AudioProcessorEditor* VeskConvolver2AudioProcessor::createEditor()
{
    // The first editor of a process pays for the desktop, the fonts and the pictures: the
    // pictures decode on other threads meanwhile. Later editors find all of them in place.
    kestra::EmbeddedImages::BackgroundDecoding pictures;

    if (editorLookAndFeel == nullptr)
    {
        editorLookAndFeel = std::make_unique<kestra::KestraLookAndFeel>();
        listLookAndFeel = std::make_unique<ListLookAndFeel>();
        navigationLookAndFeel = std::make_unique<NavigationLookAndFeel>();
    }

    kestra::EmbeddedFonts::load();
    createEqEditors();
    pictures.wait();
    return new VeskConvolver2ProcessorEditor (*this);
}

void VeskConvolver2AudioProcessor::createEqEditors()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (int s = 0; s < numSlots; ++s)
        if (eqEditors[(size_t) s] == nullptr)
            eqEditors[(size_t) s] = std::make_unique<EQWrapperEditor> (spectroscopeFeeds[(size_t) s]);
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
    if (const auto xml = SafeXml::parse (PresetDocument::fromBase64 (defaultRoomBase64), SafeXml::Kind::preset))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

//==============================================================================
void VeskConvolver2AudioProcessor::loadGlobalSettings()
{
    settingsKeys.load (*this);
}

bool VeskConvolver2AudioProcessor::saveGlobalSettings()
{
    const auto saved = settingsKeys.save (*this);
    reportSetAsideSettingsFiles();
    return saved;
}

void VeskConvolver2AudioProcessor::reportSetAsideSettingsFiles()
{
    if (const auto message = describeSetAsideSettingsFiles (kestra::takeSetAsideSettingsFiles()); message.isNotEmpty())
        userInteraction->showNotice ("Settings file could not be read", message);
}

juce::String VeskConvolver2AudioProcessor::describeSetAsideSettingsFiles (const std::vector<kestra::SetAsideSettingsFile>& files)
{
    juce::String message;

    for (const auto& file : files)
        message << "The settings file \"" << file.original.getFullPathName() << "\" could not be read"
                << (file.reason.isNotEmpty() ? " (" + file.reason + ")" : juce::String()) << ", so its settings "
                << "started from their defaults. It was kept as \"" << file.keptAs.getFileName()
                << "\" in the same folder, and a new settings file was written.\n\n";

    return message.trimEnd();
}

void VeskConvolver2AudioProcessor::reportSettingsSaveProblems()
{
    // The list is the process's: it waits for an instance whose editor can show it, rather than
    // going to one that has no window to show it in.
    if (getActiveEditor() == nullptr)
        return;

    // The settings worker writes after the save that asked for it: a file it had to keep aside
    // is told here.
    reportSetAsideSettingsFiles();

    if (const auto message = describeSettingsSaveProblems (kestra::takeSettingsSaveProblems()); message.isNotEmpty())
        userInteraction->showNotice ("Problem saving Settings", message);
}

juce::String VeskConvolver2AudioProcessor::describeSettingsSaveProblems (const std::vector<kestra::SettingsSaveProblem>& problems)
{
    juce::String message;

    for (const auto& problem : problems)
        message << "The settings could not be written to \"" << problem.file.getFullPathName() << "\": " << problem.reason
                << " They stay in effect, and go into the file with the next save that can write it.\n\n";

    return message.trimEnd();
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
