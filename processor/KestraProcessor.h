#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Ramps.h"
#include "engine/RelaxedAtomic.h"
#include "processor/GlobalSettings.h"
#include "processor/Vst3ComponentHandler.h"

#include <atomic>
#include <cstdint>

/** The in-house processor base: bus layouts, the fixed answers to the host, host rate and
    block size, the global bypass crossfader, editor settings and the settings store.

    juce::AudioProcessor is a virtual base, so the most derived class constructs it with its
    buses. As a VST3 client extension it receives the VST3 host's component handler, through
    which a new tail reaches VST3 hosts.
*/
class KestraProcessor : public virtual juce::AudioProcessor,
                        public juce::VST3ClientExtensions
{
public:
    KestraProcessor();
    ~KestraProcessor() override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    const juce::String getName() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** No tail: a processor that rings says how long. */
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** The one program is the current preset: its file name without extension, or "Default"
        (hosts and validators want every program named). [host's main thread] */
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }

    /** Engages (true) or releases (false) the global bypass crossfade for the "Bypass"
        parameter. [audio thread] */
    virtual void setBypass (bool engage);

    /** The same for the host's own bypass (the VST3 client's bypass parameter). The crossfade
        rests in bypass while either asks for it. [audio thread] */
    void setHostBypass (bool engage);

    /** Whether the "Bypass" parameter or the host asks for the bypass. */
    bool isBypassEngaged() const noexcept { return bypassRequested || hostBypassRequested; }

    /** Asks a VST3 host to read the tail again when getTailLengthSeconds() differs from what it
        answered when last asked here: such a host reads the tail only when the plug-in restarts.
        A CLAP host hears of a new tail from the CLAP client itself. Returns whether the tail
        had changed. [message thread] */
    bool tellHostOfTailChange();

    /** The framework's VST3 client hands over the host's handler. [message thread] */
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    /** The rate and maximum block size of the last preparation. */
    struct HostSpec
    {
        double sampleRate = 44100.0;
        int maximumBlockSize = 256;
    };

    /** Both values of the same preparation, even while one stores new ones: an IR build takes one
        such snapshot as it starts and builds for it throughout, so that it never mixes a new rate
        with an old block size. [any thread but audio] */
    HostSpec getHostSpec() const noexcept;

    /** Stores the pair (also into hostSampleRate and hostBlockSize). [preparation] */
    void setHostSpec (HostSpec spec) noexcept;

    //==============================================================================
    bool bypassRequested = false;           // last value passed to setBypass
    bool hostBypassRequested = false;       // last value passed to setHostBypass
    BypassCrossfader bypassCrossfader;      // processed against dry for "Bypass"
    juce::String currentPresetPath;         // "Preset" of the host state
    double uiScale = 1.0;                   // editor scale, 0.5 .. 2.0
    juce::String customSamplesPath;
    std::atomic<int> housekeepingTicks { 0 }; // counted by the housekeeping timer, zeroed per block
    juce::StringArray lockedParameterNames;
    juce::String parameterLockText;
    juce::StringArray snapshots;
    juce::String snapshotText;
    int currentSnapshot = -1;
    RelaxedAtomic<double> hostSampleRate { 44100.0 }; // set by prepareToPlay; timers and loaders read it meanwhile
    RelaxedAtomic<int> hostBlockSize { 256 };  // the host's maximum block size, set by prepareToPlay
    double loadedSampleRate = 22050.123;    // rate the IRs were last loaded for (no real rate)
    int loadedBlockSize = 542;              // block size the IRs were last loaded for (no real size)
    juce::AudioBuffer<float> stereoWorkBuffer; // two-channel work buffer of the mono layouts
    juce::AudioBuffer<float> dryBuffer;     // the block's unprocessed input
    std::atomic<bool> parametersDirty { false }; // set by any thread, taken by the audio thread
    int uiRefreshIntervalMs = 55;
    bool leftHandedMouse = false;
    bool accelerateGui = false;
    kestra::GlobalSettings globalSettings;
    juce::AudioPlayHead::CurrentPositionInfo lastPositionInfo; // last transport read; starts at 120 BPM, 4/4, stopped

private:
    // The pair behind getHostSpec(), written by one preparation at a time: odd while it changes.
    std::atomic<std::uint32_t> hostSpecVersion { 0 };
    std::atomic<double> specSampleRate { 44100.0 };
    std::atomic<int> specBlockSize { 256 };

    double toldTailSeconds = 0.0;           // the tail at the last tellHostOfTailChange() [message thread]
    Vst3ComponentHandler vst3ComponentHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraProcessor)
};
