#pragma once

#include "engine/ConvolverEngine.h"
#include "engine/LfoOscillator.h"
#include "engine/Playback.h"
#include "engine/PreDelayLine.h"
#include "engine/StateVariableFilter.h"
#include "generator/BackgroundProcess.h"
#include "generator/GeneratorSettings.h"
#include "generator/RenderedIrFile.h"
#include "processor/DspParameterPush.h"
#include "processor/EqSection.h"
#include "processor/GlobalSettingsKeys.h"
#include "processor/HousekeepingClock.h"
#include "processor/IrFilterSwitching.h"
#include "processor/IrHandOver.h"
#include "processor/OutputStage.h"
#include "processor/PresetDocument.h"
#include "processor/ParameterChangeMarks.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/SharedData.h"
#include "processor/SmoothedParameters.h"
#include "processor/SnapshotValues.h"
#include "processor/SpectroscopeFeed.h"
#include "processor/StateRestoring.h"
#include "processor/KestraParameterBool.h"
#include "processor/KestraParameterChoice.h"
#include "processor/KestraParameterFloat.h"
#include "processor/KestraProcessor.h"
#include "processor/LateWorkReporting.h"
#include "processor/OfflineWaits.h"
#include "processor/UserInteraction.h"
#include "processor/VeskThread.h"
#include "toolkit/KestraLookAndFeel.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/NavigationLookAndFeel.h"
#include "toolkit/PluginNotifications.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

class EQWrapperEditor;

/** The host-facing processor of the product. */
class VeskConvolver2AudioProcessor : public KestraProcessor,
                                    public juce::MultiTimer,
                                    public StateRestoring,
                                    public LateWorkReporting
{
public:
    VeskConvolver2AudioProcessor();
    ~VeskConvolver2AudioProcessor() override;

    bool hasEditor() const override { return true; }

    /** Fixes the rate and block size (44100 Hz and 256 samples stand in for values that are not
        positive), sizes the work buffers, sets every ramp, fade, filter, EQ and LFO to the rate,
        pushes the parameters and resets the effects, so the first block starts without a glide.
        [host's preparation thread, while no block runs] */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Asks for every state that rings to be cleared: the convolvers' signal history, the
        pre-delay lines, the IR filters, the EQs and the effects. The audio thread clears them
        at the start of its next block, so that silence in then gives silence out. Lock-free.
        [any thread] */
    void reset() override;
    /** Keeps buffers and convolvers until the next prepareToPlay or destruction; audio now
        stands still. */
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass (the VST3 client calls this instead of processBlock while its bypass
        parameter is on): the same block, with the global bypass engaged as the "Bypass"
        parameter engages it, so that the host's bypass crossfades and rests as that one does.
        [audio thread] */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** What a block of numSamples samples does at its start, before any sample: reads the host's
        transport, aligns the synced LFOs, follows IR Link, pushes the parameters when any changed,
        and has the DSP objects and the smoothed parameters take up what was published, timed by
        this block start. [audio thread] */
    void startBlock (int numSamples) noexcept;

    /** One block of two-channel audio, in place, through the whole signal path: the block's
        dry copy and LFO signals, then either a slot's IR preview or both slot chains in the
        arrangement of "Convolution Mode", then the effects and output stage. While the global
        bypass rests, the block passes untouched and nothing advances; the first block after it
        starts the signal path from silence, as reset() does, with its input fading in over the
        bypass crossfade. numSamples may be 0 and must not exceed the prepared block size.
        [audio thread] */
    void processStereoBlock (juce::AudioBuffer<float>& block, int numSamples) noexcept;

    /** Keeps the normalised values of IR 2's linked parameters, so that unlinking restores
        them. [audio thread, or the thread that applies a preset] */
    void backupIR2Parameters() noexcept;

    /** Makes the editor's styles and the slots' EQ editors when they are missing and has the
        editor's pictures decoded (once a process), then the editor. [message thread] */
    juce::AudioProcessorEditor* createEditor() override;

    /** Makes the EQ editor of each slot that has none. [message thread] */
    void createEqEditors();

    /** The preset document of the current sound with the host state's root attributes and the
        "Snapshot" parameter's entry, in the framework's binary XML form. Its texts are bounded as
        they are written, so that it never grows past PresetDocument::maximumStateBytes, which the
        plug-in's reader takes. [the host's state thread] */
    void getStateInformation (juce::MemoryBlock&) override;

    /** restoreState() without its answer. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Applies a host state: every parameter as saved ("Snapshot" too, without recalling a
        snapshot), and the signal path starts at the restored values with no glide or fade. Files
        are read, IR paths resolved and pictures extracted before the audio callback lock is
        taken; the lock is held only to apply. A block that is no state of ours (empty, foreign,
        damaged) changes nothing and gives false. Texts are bounded as they come in (TextLimits):
        one longer than any path is dropped, the snapshot list keeps its ten slots.
        [the host's state thread] */
    bool restoreState (const void* data, int sizeInBytes) override;

    /** Pushes the parameters into the DSP objects and puts every ramp, fade and crossfade of
        the signal path at its target at once (parameter ramps, global and slot bypass, EQ, IR
        filters, pre-delay, wave shaper, LFO levels), so that the next block starts where the
        parameters stand. [while no block runs: preparation, or holding the callback lock] */
    void settleSignalPath() noexcept;

    /** Hands smoothedParameters the parameters whose ramps the signal path reads sample by
        sample. [constructor, once the parameters exist] */
    void listSmoothedParameters();

    /** Sizes the block-sized buffers of the signal path to two channels (the LFO signals to one)
        of newBlockSize samples and prepares the effects for it. Called by prepareToPlay after the
        rate is stored. */
    void resizeWorkBuffers (int newBlockSize);

    /** Reads every parameter into the targets of the DSP objects and hands them to the audio
        thread, which adopts them in applyDSPParameters(). Wait-free; should another thread be
        pushing at the same moment, parametersDirty is set so that the next block pushes again.
        [any thread] */
    void updateDSPParameters() noexcept;

    /** Writes the newest pushed targets into the DSP objects, if any arrived since the last call,
        and has the smoothed parameters take up their values: everything a writer published since
        the last block start, seen at the block start now (its glides timed by it; an unknown one
        makes every change a step). [audio thread, at the start of a block; or while no block
        runs] */
    void applyDSPParameters (const BlockStart& now = {}) noexcept;

    /** Runs the effects and output stage over the first numSamples of the two-channel block,
        against dryBuffer (the block's input, used up) and the global bypass crossfader.
        [audio thread] */
    void processOutputStage (juce::AudioBuffer<float>& block, int numSamples) noexcept;

    //==============================================================================
    /** The change callback of every parameter. Runs on whichever thread set the value, the
        audio thread included, so it only hands over: a "Snapshot" change to another entry than
        the one it held stores the requested snapshot index (recallAutomatedSnapshot() takes it),
        any other change sets parametersDirty. Never allocates or locks. */
    void onParameterChanged (const juce::String& name, float normalisedValue) noexcept;

    /** The thread a change of the plug-in's own comes from. */
    enum class SetterThread
    {
        audio,  // inside processBlock
        other   // the message thread or a host's thread
    };

    /** The plug-in sets a parameter by itself (IR Link, snapshot recall, presets, the
        randomiser, the editor), and the host hears of it as an edit with a gesture, so that its
        controller, its automation and a saved project show what the sound uses.
        From the audio thread the value takes effect at once and the host is told from the
        message thread within a tick of the message poll, since the framework's notifying set takes
        locks; from any other thread the framework's notifying set runs at once. */
    void setParameterFromPlugin (juce::AudioProcessorParameter& parameter, float normalisedValue,
                                 SetterThread thread = SetterThread::other);

    //==============================================================================
    // Presets, host state, snapshots and clipboard.
    //
    // One XML document holds a whole sound: every parameter but "Snapshot", both IR paths, the
    // photo, the slot the editor shows, the generator values and the room ("SPACESIM"). Preset
    // files, the host state, the snapshots and the clipboard all carry it.

    /** A new document of the current sound. With relativePaths, IR and photo paths are written
        relative to the folder of currentPresetFile (the file about to be written).
        [message thread, or the host's state thread] */
    std::unique_ptr<juce::XmlElement> getPresetXML (bool relativePaths) const;

    /** A new document of the current sound for a preset file about to be written at presetFile
        (which need not be the current preset): IR and photo paths relative to its folder.
        [message thread] */
    std::unique_ptr<juce::XmlElement> getPresetXMLFor (const juce::File& presetFile) const;

    /** Applies a document. Null, or a root that is no preset's, changes nothing at all; a
        preset document without "STATE" only its descriptive attributes. fromFile: paths are
        taken against the folder of currentPresetFile, "Bypass" and locked parameters keep their
        values, and "LoadIRonly" skips parameters unless fullLoad. When the values were applied,
        IR 2's link backup takes the document's slot-2 values and IR 2 is linked at once while
        "IR Link" is on; with "STATE", both EQ sections then take the parameter values without a
        glide, the next block pushes every value and both slots get a swap request. Values reach
        the host as the plug-in's own edits.
        [message thread; restoreState() runs the same steps with the callback lock held only
        around applying] */
    void setPresetXML (const juce::XmlElement* document, bool fromFile, bool fullLoad);

    /** Reads and applies a preset file; it becomes the current preset. A file that holds no
        preset this system can read (no path, missing, no regular file, larger than a preset may
        be, damaged, another document) is refused: nothing changes, the current preset and its
        file included, and the result says why, for the caller to tell the person.
        [message thread] */
    juce::Result loadPresetFile (const juce::String& path);

    /** Applies the start-up preset of the samples folder with everything in it, and makes its
        values the parameters' defaults; without that file every parameter returns to its
        default. [message thread] */
    void loadDefaultPreset();

    /** The start-up preset's file in the samples folder (it need not exist). [message thread] */
    juce::File getDefaultPresetFile();

    /** Turns backslashes into "/" and drops a leading drive ("C:" to "Z:"), so that paths saved
        on another system can be looked for here. */
    static void normaliseIrPath (juce::String& path);

    /** Stores the current sound in snapshot slot 0..9. A document larger than a preset may be
        is refused, the slot kept as it was, and the result says why; by construction none is.
        [message thread] */
    juce::Result storeSnapshot (int slot);

    /** Applies snapshot slot 0..9 like the host state, except that a slot keeps the IR it holds
        when the snapshot names the same file (a change of its IR-edit values rebuilds it as any
        edit does), a parameter that holds the snapshot's value is left alone, and the values
        glide as any change of them does. An empty slot changes nothing. An entry larger than a
        preset may be is refused from its length alone, changing nothing; one that holds no
        preset document applies nothing (it still counts as recalled). Either way the result
        says why; host automation has nobody to tell and ignores it. [message thread] */
    juce::Result recallSnapshot (int slot);

    /** Recalls the snapshot that automation of "Snapshot" asked for, if any, at the start of a
        block: the snapshot's values are set here, from the decoded table, so they land in this
        block whatever the other threads do; the message poll then does the rest of the recall
        (IR paths, photo, room, generator values, the texts). When the snapshot names another IR,
        an offline render waits for that rest, so that the swap starts in this block too.
        Allocates, locks and waits for nothing in real time. [audio thread] */
    void recallAutomatedSnapshot() noexcept;

    /** The current sound as XML text on the clipboard (refused, as storeSnapshot, when larger
        than a preset may be); the clipboard's text applied like the host state, refused when it
        holds no preset document. The results say why. [message thread] */
    juce::Result copyPresetToClipboard();
    juce::Result pastePresetFromClipboard();

    /** Tells the person something that needs no answer (a refusal the caller was given), as an
        alert in the open editor. [message thread] */
    void showNotice (const juce::String& title, const juce::String& message);

    /** Both EQ sections take the current parameter values at once, without a glide.
        [audio thread, or while no block runs] */
    void snapEqSectionsToParameters() noexcept;

    /** Replaces how the processor asks the person (prompts, file choice, clipboard); tests
        answer through it. [message thread] */
    void setUserInteraction (std::unique_ptr<UserInteraction> interaction);

    /** The message thread's look for what other threads left for it: a requested snapshot,
        parameter changes the host must hear of, a new tail a VST3 host must read again, and both engines' change messages and given-up
        convolvers. The housekeeping timer looks every 200 ms; once a look finds something, this
        timer looks every 20 ms until it has found nothing for a second, so that a burst of
        changes is served promptly and a steady state costs no wake-ups. A request made on the
        message thread (a snapshot) starts it at once. */
    static constexpr int messagePollTimerId = 4;
    static constexpr int messagePollTimerMs = 20;
    static constexpr int quietPollsBeforeStopping = 50;
    static constexpr int numSnapshots = PresetDocument::numSnapshots;
    static constexpr const char* defaultPresetFileName = "Default.mvp";

    /** Reads every global setting into its field. [message thread] */
    void loadGlobalSettings();

    /** Hands the product settings from their fields to the settings worker; keys another
        instance saved meanwhile are kept unless this instance changed them too. False while the
        file's writes fail. Then tells the person of any settings file set aside because it could
        not be read. [message thread] */
    bool saveGlobalSettings();

    /** One notice, through the user interaction, of the settings files that any settings store
        of the process has renamed aside since the last notice; nothing when there are none.
        Whoever saves settings outside saveGlobalSettings calls it afterwards; what the worker
        keeps aside later, the housekeeping tick tells. [message thread] */
    void reportSetAsideSettingsFiles();

    /** One notice of the settings writes of the process that failed and that nobody has told of
        yet (the settings worker writes after the save that asked), each file's once until one of
        its writes succeeds, and one of the settings files kept aside meanwhile; the housekeeping
        tick looks, while this instance's editor is open. [message thread] */
    void reportSettingsSaveProblems();

    /** What the person is told of settings files that could not be written: a paragraph each;
        empty when there are none. */
    static juce::String describeSettingsSaveProblems (const std::vector<kestra::SettingsSaveProblem>&);

    /** What the person is told of settings files that could not be read and were kept aside: a
        paragraph each; empty when there are none. */
    static juce::String describeSetAsideSettingsFiles (const std::vector<kestra::SetAsideSettingsFile>&);

    /** The raw IR length in seconds and the IR file's sample rate of a slot (0 or 1), as the trim
        texts show them; ParameterTexts::noIrLength while the slot holds no IR. [any thread] */
    std::pair<double, double> getSlotIrLength (int slot) const;

    //==============================================================================
    // IR loading and swap.
    //
    // A new IR is asked for with requestIRSwap() (message thread). The audio thread's swap
    // machine (irHandOver, stepped by advanceIRSwap()) fades the slot out, resets its
    // convolvers, has the slot's VeskThread load the file (or loads it itself with
    // "LoadIRinAudioThread"), waits for the load and fades back in. While no audio arrives,
    // timer 3 has both slots re-checked on their loaders through timers 1 and 2.
    //
    // The fades serve a swap while audio runs. An IR that is in place before audio starts (loaded
    // by preparation, by a state or preset applied while audio stands still, or by the re-check)
    // is simply there from the first block: its swap request is done with, without fades.
    // Rendering offline, a block waits for a slot's late load or build instead of playing
    // around it, so an offline render never depends on how long a build takes.
    //
    // Path texts are guarded by a spin lock held only to copy a string; a load of one slot
    // owns that slot's raw IR through irReading, taken by exchange.

    /** Outcome of a slot's last load, for the editor. */
    enum class IrLoadStatus { none, loaded, missing, failed };

    /** Loads the slot's IR path when it differs from the path loaded last, or when forced.
        One or two channels load into the slot's engine; four channels (through IR 1 only) load
        channels 1-2 into IR 1 and hand channels 3-4 to IR 2, which takes them through its own
        swap, and switch "Convolution Mode" to "TRUE STEREO". A missing file unloads the slot
        but keeps its path and marks it missing; any other failure keeps the previous IR
        playing. On failure the loaded path no longer names the requested file, so the next
        load retries it. Returns the real outcome. The host hears of the mode switch as of any
        change the plug-in makes; thread says whether the caller is the audio thread.
        [loader thread, message thread, preparation, or the audio thread with "LoadIRinAudioThread"] */
    juce::Result loadIR (int slot, bool force, SetterThread thread = SetterThread::other);

    /** loadIR() while no block runs, or while audio stands still: a swap asked for before the
        load is then done with, so that the first block plays the new IR whole instead of fading
        it out and in again. A swap asked for meanwhile, or one the audio thread has begun, runs
        as usual; so does one whose load failed other than for a missing file (it is retried).
        [preparation, a slot's loader running a build of startSilentBuild(), or timers 1 and 2] */
    juce::Result loadIRWhileSilent (int slot, bool force);

    /** How long a restore or a preset load may take on its thread before it leaves the IRs it
        builds while audio stands still to the loaders (a host wants its thread back within 50 ms). */
    static constexpr int silentBuildWaitMs = 40;

    /** While audio stands still, has the slot's loader build the slot's IR as loadIRWhileSilent()
        does, so that the first block after it plays the new IR whole; irHandOver counts it until
        it ends. A block that arrives in real time before the build ends finds the slot's swap
        pending: the swap then holds the slot silent until the build is done and fades the IR in.
        [the thread applying a state or preset, preparation, timers 1 and 2, a loader] */
    void startSilentBuild (int slot);

    /** Called on a slot's loader as each load asked of it begins (a silent build, or a swap's
        load); empty unless a test holds the load there to see what happens meanwhile. Set while
        no load runs. */
    std::function<void (int slot)> onLoaderBuildStarting;

    /** What a loader does for each load asked of it: a build asked for by startSilentBuild()
        through loadIRWhileSilent(), else loadIR(). [the slot's loader thread] */
    void loadOnLoaderThread (int slot);

    /** Whether audio stands still: no block since preparation or
        releaseResources(), or none for as long as timer 3 waits before it takes over. [any thread] */
    bool audioStandsStill() const noexcept { return audioFlow.load() == AudioFlow::standingStill; }

    /** One step of the slot's swap (IrHandOver::step), carrying out what it asks. Rendering
        offline, it first waits for whatever late work of the slot's threads the step would wait
        for, and waits for a load it asks of the slot's loader before it returns.
        [audio thread, once per block and slot] */
    void advanceIRSwap (int slot) noexcept;

    /** Timer 3 (housekeeping while no audio arrives, every 200 ms on the tick all instances
        share), the one-shot timers 1 and 2 that load a pending IR into slot 1 and slot 2, and the
        message poll. [message thread] */
    void timerCallback (int timerID) override;

    /** What the message poll does; returns whether it found anything. [message thread] */
    bool pollAudioThreadHandOvers();

    /** Looks every 20 ms from now on, until a second passes with nothing found. [message thread] */
    void startMessagePoll();

    /** Sets the slot's path and asks for a swap; reload also reads an unchanged path again.
        [message thread] */
    void requestIRSwap (int slot, const juce::String& path, bool reload);

    /** Loads a file a page rendered into the slot, as requestIRSwap (slot, path, true) does.
        Renders pile up (AUTO GENERATE makes one per pause in an edit), so the render this one
        replaces in the slot is deleted, but only when nothing may name it: it went to a new
        file of its own, no document (host state, preset, snapshot, clipboard) was built while
        it was in a slot, and no slot holds it now. A file the person chose is never deleted.
        [message thread] */
    void loadRenderedIr (int slot, const juce::File& file, RenderedIrFile::Destination);

    juce::String getIrPath (int slot) const;
    void setIrPath (int slot, const juce::String& path);
    juce::String getLoadedIrPath (int slot) const;
    void setLoadedIrPath (int slot, const juce::String& path);

    IrLoadStatus getIrLoadStatus (int slot) const noexcept { return (IrLoadStatus) irLoadStatus[(size_t) slot].load(); }
    /** The reason of the slot's last failed or missing load; empty otherwise. [any thread but audio] */
    juce::String getIrLoadMessage (int slot) const;

    /** Whether the path is slot 2's stand-in for the second half of IR 1's four-channel file. */
    static bool isTrueStereoMarker (const juce::String& path) noexcept;

    /** Runs slot s over the first numSamples of its slot buffer, in place: LFO routing, the
        filter before the IR, pre-delay, the swap step, the engine's reset and rebuild cycle,
        convolution, the rebuild and swap fades, EQ, the spectroscope feed, the filter after the
        IR, Output, Balance and Mix, and the slot's bypass crossfade against its input.
        numSamples must not exceed the prepared block size. [audio thread] */
    void processIRChain (int slot, int numSamples) noexcept;

    /** The slot's IR filter over one block where it runs at the place (IrFilterSwitching): per
        sample while an LFO drives cutoff or resonance (LFO indexes 0..3, or -1) or while it is
        switched in or out, else block-wise. [audio thread] */
    void processIRFilter (int slot, IrFilterSwitching::Place where, float* left, float* right, int numSamples, int cutoffLfo,
                          int resonanceLfo) noexcept;

    /** Starts (on) or stops auditioning slot s's processed IR: its player gets the processed
        IR at the host rate and previewResetRequest is set; previewActive follows on.
        [message thread] */
    void auditionSlot (int slot, bool on);

    static constexpr const char* trueStereoMarker = "./TrueStereoQuad";

    /** How long the output may go on sounding once the input stops, in seconds, with the
        current settings and IRs: every pre-delay, IR, filter and EQ band the signal passes in
        the convolution mode's arrangement, then the effects' delays and feedback, each ringing
        part given the time to fall from the loudest the chain can make it to 1e-7. Infinite
        when a feedback loop never dies away. A few microseconds; allocates, locks and waits for
        nothing. [any thread] */
    double estimateTailSeconds() const noexcept;

    /** The tail hosts are told: estimateTailSeconds() rounded up by roundTailUp(). It is worked
        out on the calling thread whenever anything it depends on (a parameter, a slot's IR, the
        rate) changed since the last answer, so that a host asking right after an edit, a state
        load or an IR swap hears what is about to play. Allocates, locks and waits for nothing,
        so hosts may ask on their audio thread. [any thread] */
    double getTailLengthSeconds() const override;

    /** A tail rounded up to a step of a quarter octave from 1 ms (0 and infinity stay). A VST3
        host reads a new tail only by restarting the plug-in, so small changes while a knob
        turns had better not change what it is told. */
    static double roundTailUp (double seconds);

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
    // Transport and IR Link, read and followed at the start of every block.

    /** The synced LFO periods in sixtieths of a quarter note, "16 BARS" to "1/32"; the rate is
        tempo / entry Hz. */
    static constexpr std::array<double, 21> tempoSyncDivisions { 3840.0, 1920.0, 960.0, 720.0, 480.0, 240.0, 180.0,
                                                                 160.0, 120.0, 90.0, 80.0, 60.0, 45.0, 40.0, 30.0,
                                                                 22.5, 20.0, 15.0, 11.25, 10.0, 7.5 };

    /** The IR 1 parameters that IR Link mirrors onto IR 2, in the order of irLinkBackup. */
    static constexpr std::array<SlotRow, 11> irLinkRows { preDelayRow, gainRow, pitchRow, startRow, endRow, fadeInRow,
                                                          fadeInCurveRow, fadeOutRow, fadeOutCurveRow, reverseRow,
                                                          phaseInvertRow };

    /** Host tempos outside this range are taken as its nearest end, so that no host value can
        make the LFOs' arithmetic run away. */
    static constexpr double lowestTempo = 1.0, highestTempo = 1000.0;

    // The IR's photo: embedded art (searchInside) or a JPEG beside the file; empty when none or "SearchForPhotos" is off. [message thread]
    juce::String extractEmbeddedPicture (const juce::File& irFile, bool searchInside);

    //==============================================================================
    // The processor's members, in the order they are built (and, reversed, torn down). The
    // editor reads and writes many of them directly; the processor owns them all.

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

    // The current preset.
    juce::File currentPresetFile;                           // base of relative paths in a loaded file
    std::array<std::unique_ptr<juce::FileChooser>, 2> locateChooser; // of the missing-IR prompts
    juce::String bankName { "Factory" };                    // "Bank"
    juce::String categoryName, presetTags, presetRating, presetAuthor;
    juce::String browserLayout;                             // "BrowserLayout"

    // The signal path's DSP objects and work buffers, all sized by prepareToPlay.
    std::array<PreDelayLine, numSlots> preDelayLines;       // "Pre-Delay n", before the convolution

    /** What the slots' EQ displays show of the audio: each slot's signal after its EQ, handed
        over frame by frame. The displays themselves are components, made on the message thread
        by the editor; these feeds outlive every editor. */
    std::array<SpectroscopeFeed, numSlots> spectroscopeFeeds;

    /** The slots' EQ editors: components, so made on the message thread with the first editor
        (createEqEditors), never by the constructor, which a host may run on another thread while
        its message thread waits. They are kept until the processor goes, so the EQ keeps its
        place between editor sessions; windows borrow them through EQWrapperEditor's
        WindowAttachment. Empty until the first editor opens. */
    std::array<std::unique_ptr<EQWrapperEditor>, numSlots> eqEditors;
    std::array<EqSection, numSlots> eqSections;

    /** How an EQ comes into its slot's signal and leaves it (switchCrossfade). [audio thread] */
    struct EqSwitch
    {
        SwitchFade fade;
        SwitchBlend blend;
        bool heardSilence = false; // while its slot was bypassed
    };

    std::array<EqSwitch, numSlots> eqSwitches;
    OutputStage outputStage;                                // compressor, chorus, phaser, wave shaper, output
    std::array<std::array<StateVariableFilter, 2>, numSlots> irFilters; // stage 2 serves the 4-pole types
    std::array<bool, numSlots> irFilterFourPole {};
    std::array<IrFilterSwitching, numSlots> irFilterSwitching; // [audio thread]
    std::array<std::unique_ptr<VeskThread>, numSlots> irLoaderThreads;

    /** The space simulator's room engine; it lives as long as the processor, so the room survives
        closing the editor. [message thread] */
    std::unique_ptr<BackgroundProcess> roomSimulator;

    juce::AudioBuffer<float> chainDryBuffer;                // a slot's input inside its chain
    std::array<juce::AudioBuffer<float>, numSlots> slotBuffers;

    /** The engines of IR 1 and IR 2: raw and processed IR, parameter set and convolvers of each
        slot. Their convolvers' background threads start with them and sleep until an IR arrives. */
    std::array<std::unique_ptr<kestra::ConvolverEngine>, numSlots> engines { std::make_unique<kestra::ConvolverEngine>(),
                                                                            std::make_unique<kestra::ConvolverEngine>() };

    /** Number of real convolution modes the editor offers. */
    int convolutionModeCount = 0;

    juce::String photoFile;                                 // "PhotoFile"
    int currentIrSlot = 0;                                  // slot the editor shows, "CurrentIRinEditor"
    int currentPage = 0;                                    // the editor's page, kept while it is closed

    /** Both slots' swaps and silent builds: whoever wants a new IR in a slot writes its path and
        calls request(); the editor reads the states and swap durations. */
    IrHandOver irHandOver;

    /** What an offline render waits for, and for how long: a load's waits add up to at most
        offlineWaits.boundMs, after which the render goes on without it. */
    OfflineWaits offlineWaits;

    // LateWorkReporting
    bool hasLateWorkReport() const noexcept override { return offlineWaits.hasReport(); }
    juce::String takeLateWorkReport() override { return offlineWaits.takeReport(); }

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
    std::array<juce::String, 5> customSearchPaths;
    bool askForIr2 = true;

    std::array<BypassCrossfader, numSlots> slotBypassCrossfaders;       // "IR Bypass n"
    std::array<std::atomic<bool>, numSlots> previewActive;              // a preview plays instead of the slot
    std::array<std::atomic<bool>, numSlots> previewResetRequest;        // the next preview block first resets the slot
    std::array<kestra::Playback, numSlots> previewPlayers;              // IR 1, IR 2

    /** The IR generator's values ("Generator_" n). Until a preset brings its own they are those
        of a new GENERATOR page, so that a fresh instance shows the page's defaults and its state
        comes back unchanged when restored and saved again. */
    juce::Array<float> generatorValues = GeneratorSettings().toValueArray();
    /** Count and defaults of the generator values a document may hold: what a document that
        lacks an entry stands for. */
    juce::Array<float> defaultGeneratorValues = defaultGeneratorValueList();

    std::array<RelaxedAtomic<double>, numSlots> irFileSampleRate;       // of the last loaded file, 0 before
    // IR Link's state: the audio thread follows it, and applying a preset sets it while audio runs.
    std::array<RelaxedAtomic<float>, 11> irLinkBackup { 0.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f }; // IR 2's linked values from before the link
    RelaxedAtomic<int> irLinkEngaged { 0 };                 // 1 while IR 2 mirrors IR 1

    /** The settings page's tail block size: 1 for "Auto", otherwise the size in samples. */
    int tailSizeSelection = 1;

    std::array<juce::AudioBuffer<float>, numLfos> lfoSignalBuffers;     // one block per LFO, channel 0
    std::array<LfoOscillator, numLfos> lfoOscillators;                  // IR1-A, IR2-A, IR1-B, IR2-B
    std::array<std::atomic<bool>, numSlots> eqModulated;                // an LFO drove the slot's EQ this block

    // Export settings (product file).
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

    /** Snapshot index asked for by the last "Snapshot" change, or -1. The audio thread takes it
        at its next block; while no blocks arrive, the message poll takes it and recalls the
        snapshot there. */
    std::atomic<int> requestedSnapshot { -1 };

    /** The entry "Snapshot" holds as its change callback last saw it: writing it again asks for
        no recall. */
    std::atomic<int> heldSnapshot { 0 };

    /** The update and news notifier; nothing starts a check. [message thread] */
    kestra::PluginNotifications notifier { "VeskConvolver2" };

    // The editor's styles, made with the first editor: a style starts the framework's desktop
    // (it pins the embedded fonts as the default typeface), which an instance without an editor
    // must not pay for. They outlive every editor, whose components drop them first.
    std::unique_ptr<kestra::KestraLookAndFeel> editorLookAndFeel;
    std::unique_ptr<ListLookAndFeel> listLookAndFeel;
    std::unique_ptr<NavigationLookAndFeel> navigationLookAndFeel;

    /** The editor's pictures, shared by every processor of the process. */
    std::shared_ptr<SharedData> sharedData = SharedData::getInstance();

private:
    // Steps of the audio callback. [audio thread]
    enum class HostBypass { off, on };
    void processBlockWith (juce::AudioBuffer<float>& buffer, HostBypass hostBypass);
    void readTransport() noexcept;
    double getBlockTempo() const noexcept;
    void syncTempoLfos() noexcept;
    void followIrLink() noexcept;

    /** Slot 2's linked parameters take slot 1's values, each only when that changes it. */
    void mirrorIrLink (SetterThread thread);
    void setLinkedParameter (SlotRow row, float normalisedValue, SetterThread thread);
    void processLayout (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void playPreview (juce::AudioBuffer<float>& block, int numSamples) noexcept;
    void routeSlots (juce::AudioBuffer<float>& block, int numSamples) noexcept;

    /** The room the space simulator starts with, parsed from its stored text; an invalid tree
        when the text does not decode. */
    static juce::ValueTree makeDefaultRoom();

    static juce::Array<float> defaultGeneratorValueList();

    /** How a document is applied. */
    struct DocumentUse
    {
        bool fromFile = false;  // a preset file: paths against its folder, "Bypass" and locks kept, "LoadIRonly" holds
        bool fullLoad = false;  // "LoadIRonly" does not hold
        bool recall = false;    // a snapshot: held IRs and values stay, and nothing snaps that would glide
        bool valuesSet = false; // the audio thread set the values and IR Link's state already
    };

    /** What applying a document needs from the file system, found before anything is applied:
        the resolved IR paths, the photo and the room. */
    struct PresetFiles
    {
        std::array<juce::String, 2> irPaths;     // resolved; empty, a file, or the true-stereo marker
        std::array<bool, 2> irMissing {};        // the person is to be asked where the file went
        std::array<juce::String, 2> missingIrs;  // what names a missing file: its path, or a text that is no path
        std::array<juce::String, 2> whyUnreadable; // for a file that is there but out of reach: the system's reason
        juce::String photo;
        bool hasRoom = false;
        juce::ValueTree room;                    // invalid when the text does not decode
    };

    /** Resolves the document's IR paths, finds its photo and decodes its room. Reads files and
        may write an extracted picture; changes nothing of the processor. */
    PresetFiles resolvePresetFiles (const juce::XmlElement& document, bool fromFile);

    /** The document of the current sound, with relativePaths taken against folder; the caller
        holds presetLock. */
    std::unique_ptr<juce::XmlElement> buildPresetXML (bool relativePaths, const juce::File& folder) const;

    /** A document about to be built names both slots' paths: their renders are kept for good.
        [presetLock] */
    void forgetNamedRenders() const;

    /** The steps of setPresetXML after resolvePresetFiles: applyPresetDocument sets everything
        the audio path and the parameters see (the host state holds the callback lock around it
        alone) and returns the slots it asked to swap; finishPresetLoad then hands the room over,
        asks for missing IRs and, while audio stands still, has the swapped slots' IRs built,
        waiting for them until silentBuildWaitMs after startedMs. */
    std::array<bool, numSlots> applyPresetDocument (const juce::XmlElement& document, const PresetFiles& files, const DocumentUse& use);
    void finishPresetLoad (const PresetFiles& files, const std::array<bool, numSlots>& swapped, double startedMs);

    void applyPresetParameters (const juce::XmlElement& state, const DocumentUse& use, bool legacy);

    /** Sets "Snapshot" to the entry a host state holds, recalling nothing. */
    void restoreSnapshotParameter (const juce::XmlElement& root);

    /** The path an IR slot ends up with: as written when a file is there, else normalised, else
        found by name in the custom search paths; missing tells whether to ask for the file, and
        whyUnreadable, for a file that is there but out of reach (in a folder of another user),
        why it can't be read. */
    juce::String resolveIrPath (juce::String path, const juce::String& attributeText, bool& missing,
                                juce::String& whyUnreadable) const;
    /** Asks where the slot's IR went, or, with whyUnreadable, tells why it can't be read and asks
        for another. */
    void promptForMissingIr (int slot, const juce::String& path, const juce::String& whyUnreadable);
    void locateMissingIr (int slot, const juce::String& path, const juce::String& whyUnreadable);

    /** setPresetXML() as the use says. */
    void applyDocument (const juce::XmlElement* document, const DocumentUse& use);

    /** Applies a snapshot's or the clipboard's text; fails, saying why, when it holds no preset
        document (what was refused still gets to applyDocument(), which then changes nothing). */
    juce::Result applyDocumentText (const juce::String& text, const DocumentUse& use);

    /** recallSnapshot(), but with valuesSet the values and IR Link's state are left as the audio
        thread set them. [message thread] */
    juce::Result recallSnapshot (int slot, bool valuesSet);

    /** Recalls the snapshot a "Snapshot" change asked for while no blocks arrive, if any; returns
        whether one was. [message thread, the message poll] */
    bool recallRequestedSnapshot();

    /** Does what is left of a recall the audio thread took, if any; returns whether there was.
        [message thread, the message poll; or the audio thread when that is the message thread] */
    bool finishAutomatedRecall();

    /** Makes the decoded snapshot table follow the snapshot texts. [presetLock] */
    void updateSnapshotValues();

    /** The entry of a snapshot text for the decoded table. */
    SnapshotValues::Entry decodeSnapshot (const juce::String& text) const;

    /** The normalised value a document's "STATE" gives the parameter. */
    float documentValueOf (const kestra::KestraParameter& parameter, const juce::XmlElement& state, bool legacy) const;

    /** Whether the slot holds the IR at path, or is on its way to it: the same path, and a load
        took it or a swap is under way. */
    bool holdsIr (int slot, const juce::String& path) const;

    /** The key of a slot's path for SnapshotValues: either form of the true-stereo marker keys as
        the marker. */
    static std::uint64_t irPathKey (const juce::String& path);

    SnapshotValues snapshotValues;                        // the snapshots' values, for the audio thread
    std::array<std::atomic<std::uint64_t>, numSlots> irPathKeys {}; // irPathKey() of each slot's irPath

    /** What the message poll is to do of the recall the audio thread took last, or -1: the
        snapshot's index, plus recallWhole when the audio thread set none of its values (the
        decoded table had none for it). finishingSnapshot is set while the message thread does it. */
    std::atomic<int> snapshotToFinish { -1 };
    std::atomic<bool> finishingSnapshot { false };
    static constexpr int recallWhole = 0x100;

    /** Tells the host of the values the audio thread set by itself since the last call, each as a
        gesture around the value; returns whether there were any. [message thread, the message poll] */
    bool notifyHostOfAudioThreadChanges();

    int quietPolls = 0; // message polls in a row that found nothing [message thread]

    /** Held while a whole sound is read or applied, and around the snapshot list. Hosts may
        save and restore their state on a thread of their own while the plug-in's message thread
        recalls a snapshot or loads a preset. Never taken by the audio thread; taken before the
        callback lock where both are needed. */
    juce::CriticalSection presetLock;

    /** Per slot, the render loadRenderedIr put there last while no document has named it yet;
        building a document forgets the renders it names. [presetLock] */
    mutable std::array<juce::String, numSlots> unnamedRenders;

    /** Makes path (an extracted picture, or nothing) the one this processor holds. The picture
        it held before is deleted once no processor of the process holds it: no document ever
        names an extracted picture (it comes out of the IR file again), so one that no instance
        shows is of no use. [any thread] */
    void holdExtractedPicture (const juce::String& path);

    juce::String heldPicture;   // the extracted picture this processor holds [holdExtractedPicture's lock]

    std::unique_ptr<UserInteraction> userInteraction { std::make_unique<SystemUserInteraction> (this) };
    std::atomic<bool> eqSnapRequested { false };     // the audio thread snaps the EQs at its next push
    ParameterChangeMarks audioThreadChanges;         // set by the audio thread, told to the host by the message poll
    std::unique_ptr<HousekeepingClock::Subscription> housekeeping; // runs timer 3, and the settings reports, on the tick all instances share

    /** The thread on which a host state restore is setting "Snapshot" (no recall follows that
        change); no thread otherwise. */
    std::atomic<std::thread::id> snapshotRestoringThread {};

    std::atomic<bool> resetRequested { false };      // the audio thread clears every ringing state at its next block

    // The end of a rested global bypass (processStereoBlock). [audio thread]
    bool restedInBypass = false;                     // a block passed untouched since the last one processed
    LinearFade inputFadeAfterBypass { 1.0f / 441.0f, 1.0f, 0.0f, LinearFade::Direction::rising }; // the signal path's input after the rest

    /** Whether audio flows: no preparation yet; prepared, no block since preparation,
        releaseResources() or the housekeeping timer's take-over; blocks arriving. */
    enum class AudioFlow { unprepared, standingStill, running };
    std::atomic<AudioFlow> audioFlow { AudioFlow::unprepared }; // running: set by every block

    /** Running becomes standing still (preparation sets it outright). [any thread but audio] */
    void noteAudioStopped() noexcept;

    /** What the tail depends on besides the parameters' values, which tailInputChanges counts. */
    struct TailInputs
    {
        std::uint32_t changes = 0;                   // tailInputChanges
        std::array<juce::int64, numSlots> irLengths {}; // each slot's processed IR, -1 while it holds none

        bool operator== (const TailInputs& other) const noexcept
        {
            return changes == other.changes && irLengths == other.irLengths;
        }
    };

    TailInputs readTailInputs() const noexcept;

    std::atomic<std::uint32_t> tailInputChanges { 0 }; // bumped by every parameter change and preparation
    mutable juce::SpinLock tailCacheLock;            // only ever tried: a caller that finds it taken works out its own answer
    mutable std::optional<TailInputs> cachedTailInputs; // what the cached tail was worked out from [holding tailCacheLock]
    mutable double cachedTailSeconds = 0.0;          // [holding tailCacheLock]

    /** What reset() asks for. [audio thread] */
    void clearSignalHistory() noexcept;

    /** The engine's input gain for a file's samples: 1 without Auto Gain; with it, -1 (the
        engine normalises) for one or two channels, and for four the one gain that normalises the
        whole true-stereo set, which both slots share so that its halves keep their balance.
        [loading thread] */
    float inputGainFor (const juce::AudioBuffer<float>& file) const;

    juce::Result loadOneOrTwoChannels (int slot, const juce::AudioBuffer<float>& ir, double fileSampleRate, float inputGain,
                                       HostSpec spec);
    juce::Result loadTrueStereoHalf (HostSpec spec);
    void processSlotEq (int slot, float* left, float* right, int numSamples) noexcept;
    void routeSlotLfos (int slot, int numSamples, int& cutoffLfo, int& resonanceLfo, int& balanceLfo,
                        int& mixLfo, int& outputLfo) noexcept;
    void handOverTrueStereoHalf (const juce::AudioBuffer<float>& quad, float inputGain);
    bool acquireIrReading (int slot);
    void recordIrLoad (int slot, IrLoadStatus status, const juce::String& message);

    /** A build started by startSilentBuild() will change what the slot plays: the slot's own, or
        for IR 2 holding the true-stereo marker, IR 1's, which hands IR 2 its half. [any thread] */
    bool silentBuildUnderWay (int slot) const noexcept;

    /** Rendering offline (the render mode the block took), waits until waitsFor() is false: the
        block then sounds as it would had every build landed in time. The waits for one load of the
        slot add up to at most offlineWaits.boundMs; past that the block, and the slot's later
        blocks, play as they would in real time. Returns at once in real time, having called
        nothing. [audio thread] */
    template <typename Condition>
    void awaitLateWorkWhenOffline (int slot, Condition&& waitsFor) noexcept
    {
        offlineWaits.await (slot, waitsFor, [this] { pauseForLateWork(); });
    }

    /** One pause of an offline wait. [audio thread] */
    void pauseForLateWork() noexcept;

    /** Whether anything the slot's threads do is outstanding: a load asked of its loader, a
        silent build, the engine held by a load, rebuild or unload, or a rebuild for an edit.
        [audio thread] */
    bool slotHasLateWork (int slot) const noexcept;

    /** What the slot's loader and engine are doing, for its swap step. [audio thread] */
    IrHandOver::SlotActivity readSlotActivity (int slot) const noexcept;

    GlobalSettingsKeys settingsKeys;
    DspParameterPush parameterPush;
    SmoothedParameters smoothedParameters; // those whose ramps the signal path reads
    BlockClock blockClock;                 // the audio thread's block starts, which time the glides

    mutable juce::SpinLock irPathLock;               // guards the three texts below
    std::array<juce::String, 2> irPaths, loadedIrPaths, irLoadMessages;
    std::array<std::atomic<int>, 2> irLoadStatus;
    std::array<std::atomic<bool>, 2> irReading;      // a load owns the slot's rawIr
    std::array<juce::AudioBuffer<float>, 2> rawIr;   // every channel of the slot's file, while a load uses it
    juce::AudioBuffer<float> quadSplitBuffer;        // channels 3-4 of a four-channel file, for IR 2
    float quadSplitInputGain = 1.0f;                 // the input gain IR 1 took for the file, for IR 2's half
    std::atomic<bool> quadHalfPending { false };     // quadSplitBuffer waits for IR 2's load
    std::atomic<bool> secondSlotFollowsQuad { false }; // IR 2's path is the true-stereo marker

    /** Writes a slot's path. [holding irPathLock] */
    void storeIrPath (int slot, const juce::String& path);

    /** IR 2 stands for the second half of IR 1's four-channel file while IR 1's swap, which reads
        that file, still runs and the half has not arrived: IR 2's swap then waits to begin, so
        that it swaps once, to the new half, instead of fading back in with its old one.
        [audio thread] */
    bool awaitsTrueStereoHalf (int slot) const noexcept;

    /** Rendering offline, the first block after audio stood still waits for the restore's build
        of IR 1, which may hand IR 2 its half of a four-channel file only then: IR 2, of which
        nothing has sounded since, can still take it as a build of that restore would have, whole
        from this block, rather than in a swap that fades it in. [audio thread, before the slot's
        swap step] */
    bool takesTrueStereoHalfSilently (int slot) const noexcept;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VeskConvolver2AudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskConvolver2AudioProcessor)
};
