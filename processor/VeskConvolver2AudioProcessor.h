#pragma once

#include "engine/ConvolverEngine.h"
#include "processor/GlobalSettingsKeys.h"
#include "processor/KestraParameterBool.h"
#include "processor/KestraParameterChoice.h"
#include "processor/KestraParameterFloat.h"
#include "processor/KestraProcessor.h"

#include <array>
#include <utility>

/** The host-facing processor of the product. */
class VeskConvolver2AudioProcessor : public KestraProcessor
{
public:
    VeskConvolver2AudioProcessor();
    ~VeskConvolver2AudioProcessor() override;

    bool hasEditor() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Keeps buffers and convolvers until the next prepareToPlay or destruction. */
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The change callback of every parameter. Runs on whichever thread set the value, the
        audio thread included, so it only hands over: a "Snapshot" change stores the requested
        snapshot index, any other change sets parametersDirty. Never allocates or locks. */
    void onParameterChanged (const juce::String& name, float normalisedValue) noexcept;

    /** Reads every global setting into its field. [message thread] */
    void loadGlobalSettings();

    /** Writes the product settings from their fields; keys another instance saved meanwhile are
        kept unless this instance changed them too. [message thread] */
    void saveGlobalSettings();

    /** The raw IR length in seconds and the IR file's sample rate of a slot (0 or 1), as the trim
        texts show them; ParameterTexts::noIrLength while the slot holds no IR. [any thread] */
    std::pair<double, double> getSlotIrLength (int slot) const;

    //==============================================================================
    // Rows of the parameter tables.
    enum SlotRow
    {
        preDelayRow = 0, gainRow, pitchRow, startRow, endRow, fadeInRow, fadeInCurveRow, fadeOutRow,
        fadeOutCurveRow, reverseRow, phaseInvertRow, balanceRow, mixRow, outputRow, irBypassRow,
        eqHighPassQRow = 16, eqHighPassFreqRow, eqBand1GainRow, eqBand1FreqRow, eqBand1QRow, eqBand2GainRow,
        eqBand2FreqRow, eqBand2QRow, eqBand3GainRow, eqBand3FreqRow, eqBand3QRow, eqLowPassQRow,
        eqLowPassFreqRow, eqEnableRow, numSlotRows
    };

    enum FilterRow { filterModeRow = 0, filterTypeRow, filterCutoffRow, filterResonanceRow, filterEnableRow, numFilterRows };

    enum LfoRow { lfoWaveRow = 0, lfoPhaseRow, lfoRateRow, lfoSyncRow, lfoDestinationRow, lfoAmountRow, lfoEnableRow, numLfoRows };

    /** Entries of chorusParameters and phaserParameters. */
    enum ModulationEffectEntry { effectRate = 0, effectDepth, effectFeedback, effectMix, effectEnable, numModulationEffectEntries };

    enum CompressorEntry { compressorThreshold = 0, compressorRatio, compressorAttack, compressorRelease, compressorEnable, numCompressorEntries };

    enum WaveshaperEntry { waveshaperShape = 0, waveshaperCeiling, waveshaperMix, waveshaperEnable, numWaveshaperEntries };

    static constexpr int numSlots = 2;
    static constexpr int numLfos = 4;

    //==============================================================================
    // The parameters, in the framework's ownership; these pointers reach them. Rows of mixed
    // kinds hold the common base: `value` reads directly, and rows of floats or bools may be
    // cast to their class for the ramps.
    kestra::KestraParameterBool* irLinkParameter = nullptr;
    std::array<std::array<kestra::KestraParameter*, numSlots>, numSlotRows> slotParameters {};        // row 15 unused
    std::array<std::array<kestra::KestraParameter*, numSlots>, numFilterRows> filterParameters {};
    std::array<kestra::KestraParameter*, numModulationEffectEntries> chorusParameters {};
    std::array<kestra::KestraParameter*, numModulationEffectEntries> phaserParameters {};
    std::array<kestra::KestraParameter*, numCompressorEntries> compressorParameters {};
    std::array<kestra::KestraParameter*, numWaveshaperEntries> waveshaperParameters {};
    kestra::KestraParameterChoice* convolutionModeParameter = nullptr;
    std::array<std::array<kestra::KestraParameter*, numLfos>, numLfoRows> lfoParameters {};
    kestra::KestraParameterFloat* wetParameter = nullptr;
    kestra::KestraParameterFloat* dryParameter = nullptr;
    kestra::KestraParameterBool* bypassParameter = nullptr;
    kestra::KestraParameterChoice* snapshotParameter = nullptr;

    /** Number of real convolution modes the editor offers. */
    int convolutionModeCount = 0;

    /** The engines of IR 1 and IR 2: raw and processed IR, parameter set and convolvers of each
        slot. Built by the constructor, destroyed with the processor. */
    std::array<std::unique_ptr<kestra::ConvolverEngine>, numSlots> engines;

    /** Snapshot index asked for by the last "Snapshot" change, or -1; the message thread takes it
        and recalls the snapshot. */
    std::atomic<int> requestedSnapshot { -1 };

    //==============================================================================
    // Global settings (product file). Fields that other threads read (the audio path, the IR
    // loaders, parameter texts on host threads) are relaxed atomics; the rest belong to the
    // message thread.
    RelaxedAtomic<bool> loadIrInAudioThread { false };
    RelaxedAtomic<bool> presetLoadBuffering { false };
    bool updateParametersOnMouseRelease = false;
    bool loadIrOnly = false;
    bool loadIrOnlyIntoSlot = false;
    bool searchForPhotos = true;
    bool searchSubfolders = false;
    RelaxedAtomic<bool> autoGain { true };
    RelaxedAtomic<bool> softClip { false };
    RelaxedAtomic<bool> muteIrWhenBypassed { false };
    bool photoVisible = false;
    bool showFadeCurves = true;
    bool showAdditionalInfo = false;
    RelaxedAtomic<int> startEndUnit { 0 };  // 1 milliseconds, 2 samples, else percent
    RelaxedAtomic<int> pitchUnit { 0 };     // 0 length factor, else semitones
    int browserSize = 0;
    int browserBankSize = 154;
    int browserCategorySize = 154;
    juce::String browserLayout;
    std::array<juce::String, 5> customSearchPaths;
    bool askForIr2 = true;
    juce::File exportFile;
    bool exportAutoIncrement = true;
    bool exportOverwrite = true;
    bool exportOverrideStartEnd = false;
    bool exportTrimSilence = false;
    bool exportAutoGain = true;
    bool exportNormalize = false;
    double exportSampleRate = 48000.0;
    int exportBitRate = 24;
    int exportFormat = 1;
    int exportClip = 1;

private:
    std::unique_ptr<juce::XmlElement> getParameterStateXml() const;
    void applyParameterStateXml (const juce::XmlElement&);

    GlobalSettingsKeys settingsKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskConvolver2AudioProcessor)
};
