/*
 * Implements the base processor's fixed answers to the host: the accepted bus layouts, the name,
 * the one program named after the current preset, two bypass requests merged into one crossfader,
 * the VST3 tail notice, and the rate and block-size pair published under a version counter so that
 * readers on other threads see one preparation's values together.
 */
#include "processor/KestraProcessor.h"

#include "processor/PresetDocument.h"

#include <cmath>
#include <thread>

KestraProcessor::KestraProcessor() = default;

KestraProcessor::~KestraProcessor() = default;

bool KestraProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    const auto in = layout.getMainInputChannels();
    const auto out = layout.getMainOutputChannels();

    // Accepts mono to mono, or mono or stereo into stereo; for example, stereo in with mono out is
    // refused.
    return (in == 1 && out == 1) || ((in == 1 || in == 2) && out == 2);
}

const juce::String KestraProcessor::getName() const
{
    return "Vesk Convolver 2";
}

const juce::String KestraProcessor::getProgramName (int)
{
    const auto name = PresetDocument::fileNameOf (currentPresetPath);
    const auto withoutExtension = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    return withoutExtension.trim().isNotEmpty() ? withoutExtension : juce::String ("Default");
}

void KestraProcessor::setBypass (bool engage)
{
    bypassRequested = engage;
    // Both setters pass the OR of both requests, so releasing one keeps the bypass while the other
    // still asks.
    bypassCrossfader.setBypass (isBypassEngaged());
}

void KestraProcessor::setHostBypass (bool engage)
{
    hostBypassRequested = engage;
    bypassCrossfader.setBypass (isBypassEngaged());
}

bool KestraProcessor::tellHostOfTailChange()
{
    const auto seconds = getTailLengthSeconds();

    // An unchanged tail asks nothing of the host.
    if (seconds == toldTailSeconds)
        return false;

    toldTailSeconds = seconds;
    vst3ComponentHandler.requestLatencyAndTailReread();
    return true;
}

KestraProcessor::HostSpec KestraProcessor::getHostSpec() const noexcept
{
    for (;;)
    {
        const auto before = hostSpecVersion.load();
        const HostSpec spec { specSampleRate.load(), specBlockSize.load() };

        // An odd version means a store is under way, and a changed one means a store ran between
        // the loads; either way it reads again.
        if ((before & 1u) == 0 && hostSpecVersion.load() == before)
            return spec;

        std::this_thread::yield();
    }
}

void KestraProcessor::setHostSpec (HostSpec spec) noexcept
{
    // The version is odd during the stores and even after, which lets getHostSpec reject a
    // half-written pair.
    hostSpecVersion.fetch_add (1);
    specSampleRate.store (spec.sampleRate);
    specBlockSize.store (spec.maximumBlockSize);
    hostSpecVersion.fetch_add (1);

    hostSampleRate = spec.sampleRate;
    hostBlockSize = spec.maximumBlockSize;
}

void KestraProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    vst3ComponentHandler.set (handler);
}
